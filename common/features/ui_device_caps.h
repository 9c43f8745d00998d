// The device-capabilities entry point as the printer-interface library
// answers it: what an application learns through DeviceCapabilities.
#pragma once

#include "zplat/zplat.h"

// The capability indices this driver answers (the Windows DC_ numbers).
enum : WORD {
  DC_FIELDS = 1,
  DC_PAPERS = 2,
  DC_PAPERSIZE = 3,
  DC_MINEXTENT = 4,
  DC_MAXEXTENT = 5,
  DC_BINS = 6,
  DC_DUPLEX = 7,
  DC_SIZE = 8,
  DC_EXTRA = 9,
  DC_VERSION = 10,
  DC_DRIVER = 11,
  DC_BINNAMES = 12,
  DC_ENUMRESOLUTIONS = 13,
  DC_FILEDEPENDENCIES = 14,
  DC_TRUETYPE = 15,
  DC_PAPERNAMES = 16,
  DC_ORIENTATION = 17,
  DC_COPIES = 18,
  DC_BINADJUST = 19,
  DC_EMF_COMPLIANT = 20,
  DC_DATATYPE_PRODUCED = 21,
  DC_COLLATE = 22,
  DC_MANUFACTURER = 23,
  DC_MODEL = 24,
  DC_PERSONALITY = 25,
  DC_PRINTRATE = 26,
  DC_PRINTRATEUNIT = 27,
  DC_PRINTERMEM = 28,
  DC_MEDIAREADY = 29,
  DC_STAPLE = 30,
  DC_PRINTRATEPPM = 31,
  DC_COLORDEVICE = 32,
  DC_NUP = 33,
};
constexpr int DCTT_BITMAP = 1;
constexpr int DCTT_SUBDEV = 4;
constexpr int PRINTRATEUNIT_PPM = 1;

// Answers one device-capability query.
//   printer  in: the queue (needed by every answer but the template's)
//   device   in, ignored: the device name
//   index    in: the DC_ index, taken as 16 bits
//   output   out, optional: the entries of the answer (NULL: count only);
//            sized by the caller from a count-only call, which answers the
//            count the fill writes
//   devmode  in, optional: the application's DEVMODE, merged into the
//            capability context before a list is built; dmSize +
//            dmDriverExtra bytes must be readable
// Returns the count or value of the answer; -1 for an index this driver
// does not answer, an unreadable queue, a failed per-user check, build or
// merge, or a list the model cannot give.
int32_t UiDeviceCapabilities(HANDLE printer, const WCHAR* device, WORD index, void* output, const DEVMODEW* devmode);
