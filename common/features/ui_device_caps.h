// The device-capabilities entry point as the printer-interface library
// answers it: what an application learns through DeviceCapabilities.
#pragma once

#include "zplat/zplat.h"

// The capability indices this driver answers (the Windows DC_ numbers).
#ifndef DC_PAPERS
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COLORDEVICE 32
#endif

// Answers one device-capability query.
//   printer  in: the queue (needed by every answer but the template's)
//   device   in, ignored: the device name
//   index    in: the DC_ index, taken as 16 bits
//   output   out, optional: the entries of the answer (NULL: count only);
//            sized by the caller from a count-only call
//   devmode  in, optional: the application's DEVMODE, merged into the
//            capability context before a list is built; dmSize +
//            dmDriverExtra bytes must be readable
// Returns the count or value of the answer; -1 for an index this driver
// does not answer, an unreadable queue or DEVMODE, a failed build or merge,
// or a list the model cannot give.
int32_t UiDeviceCapabilities(HANDLE printer, const WCHAR* device, WORD index, void* output, const DEVMODEW* devmode);
