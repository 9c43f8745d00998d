// Copies of DEVMODE records across the public layouts (188, 212 and 220
// public bytes) and the conversion modes of the spooler's DrvConvertDevMode.
//
// A record is recognised by its dmSize alone:
//   dmSize   spec version   layout
//   188      0x320          up to dmDisplayFrequency (3.51)
//   212      0x400          adds the ICM, media and dither fields
//   220      0x401          adds dmPanningWidth/Height: this driver's form
//   other    the record's own dmSpecVersion
// The private part starts at byte dmSize and is dmDriverExtra bytes long.
//
// Every read of a source stays inside dmSize + dmDriverExtra of that source
// and, for the N forms, inside the byte count the caller knows it holds. A
// source whose dmSize is below 72 (it would not even hold its own size
// fields) is refused. After any copy that takes private bytes, the section
// bases that fall inside the destination's private part are rewritten to
// 0, 1236 and 6500, so a foreign record can never move an item.
#pragma once

#include <cstddef>

#include "zplat/zplat.h"

struct DrvContext;

// The DrvConvertDevMode modes this driver knows.
#ifndef CDM_CONVERT
#define CDM_CONVERT 0x01
#define CDM_CONVERT351 0x02
#define CDM_DRIVER_DEFAULT 0x04
#endif

// The fixed part every record must hold: through dmDriverExtra.
constexpr size_t kDmMinRecordBytes = 72;
// The 3.51 form produced by CDM_CONVERT351.
constexpr WORD kDm351Size = 188;
constexpr WORD kDm351DriverVersion = 0x350;

// The dmSpecVersion implied by a record's dmSize (see above).
//   record  in: a record of at least 72 bytes, or NULL
// Returns the version, 0 for NULL.
WORD DmGetSpecVersion(const DEVMODEW* record);

// Copies a current-layout record (dmSize 220) or any 0x320 record into a
// destination whose dmSize, dmDriverExtra and dmDriverVersion are set; the
// destination keeps those three and gets the dmSpecVersion of its own size.
//   source       in: the record; its own sizes are trusted
//   destination  in-out: holds dmSize + dmDriverExtra bytes
// Returns the public plus private bytes copied, or -1 (nothing changed) for
// NULL, an unknown version, a source of another layout or dmSize below 72.
int DmCopyConvert(const DEVMODEW* source, DEVMODEW* destination);
// As DmCopyConvert, reading no more than `sourceBytes` bytes of the source.
int DmCopyConvertN(const DEVMODEW* source, size_t sourceBytes, DEVMODEW* destination);
// DmCopyConvert under the name other subsystems use (source, destination).
int DmConvertCopy(const DEVMODEW* source, DEVMODEW* destination);

// Copies a caller's record of any layout into a driver buffer. The public
// part is always taken; the private part only when it is exactly 1016 bytes
// with the destination's dmDriverVersion, or, for a 0x320 record, when it
// holds at least 1016 bytes (any driver version).
//   source       in: the caller's record; its own sizes are trusted
//   destination  in-out: the driver's buffer (dmSize/extra/version set)
// Returns the bytes copied; -1 when the private part was not taken (the
// public part has been copied and the destination's private part is as it
// was), also for NULL or a source below 72 bytes (nothing copied then).
int DmCopyIncoming(const DEVMODEW* source, DEVMODEW* destination);
// As DmCopyIncoming, reading no more than `sourceBytes` bytes of the source:
// a private part cut short by the buffer counts as not there.
int DmCopyIncomingN(const DEVMODEW* source, size_t sourceBytes, DEVMODEW* destination);

// Fills a caller's output record from the working record in the layout of
// the caller's reference record.
//   working    in: the context's record (dmSize 220, extra 1016)
//   reference  in, optional: the caller's input record (its header is read)
//   output     out: precondition: it holds the dmSize + dmDriverExtra bytes
//              of the form chosen (the caller sized it by the mode-0 answer)
//   ctx        in, optional: item 615 rdmHidden3Func0 is read from it
// Returns 1 copied, 0 the copy refused, -1 for a NULL output or working.
int DmCopyOutgoing(const DEVMODEW* working, const DEVMODEW* reference, DEVMODEW* output, DrvContext* ctx);

// The conversion part of DrvConvertDevMode.
//   printerName  in: unused
//   input        in: the record to convert (mode 1, 2)
//   output       out: the converted record
//   size         in-out: bytes of the output buffer; the bytes needed or
//                written come back
//   mode         in: CDM_CONVERT, CDM_CONVERT351, CDM_DRIVER_DEFAULT
// Returns 1 converted; 2 the caller must produce the record itself (mode 4
// with room: the entry point writes the default record; unknown modes);
// 0 with ERROR_INSUFFICIENT_BUFFER (size set to the bytes needed) or
// ERROR_INVALID_PARAMETER as the thread's last error.
int DmConvertForSpooler(const WCHAR* printerName, const DEVMODEW* input, DEVMODEW* output, DWORD* size, DWORD mode);
