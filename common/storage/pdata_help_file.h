// The driver's help file name: from the driver information record and as
// recorded in printer data ("HelpFileName"). Its two letters before the
// extension name the language the driver was installed in.
#pragma once

#include <cstddef>

#include "settings/context.h"

// The file part (after the last backslash) of the driver's help file, from
// the context's DRIVER_INFO_3 when the build kept one, else fetched from the
// spooler for the context's printer and released again.
//   reserved  ignored
//   buffer    out: the file name, terminated; untouched on failure
//   units     in: capacity of buffer in UTF-16 units
//   ctx       in: context
// Returns 1 when copied; 0 when there is no record, no help file, no
// backslash in it, a missing argument, or the name does not fit (a cut name
// would name another file).
int PdataGetHelpFileName(void* reserved, WCHAR* buffer, size_t units, DrvContext* ctx);
// Reads printer data "HelpFileName" of the context's printer.
//   buffer  out: the value as a terminated text (empty on failure)
//   bytes   in: capacity of buffer in bytes; whole UTF-16 units are read
// Returns 1 when read; 0 for a missing buffer, a size below one unit, a
// failed read, or a value without a terminator that fills the buffer.
int PdataReadHelpFileName(WCHAR* buffer, DWORD bytes, DrvContext* ctx);
// The same for a bare printer handle.
int PdataReadHelpFileNameEx(WCHAR* buffer, DWORD bytes, HANDLE printer);
// The graphics library's reader of printer data "LogFileName" (the print
// log's file name), with the rules of PdataReadHelpFileName.
//   buffer  out: the value as a terminated text (empty on failure)
//   bytes   in: capacity of buffer in bytes; whole UTF-16 units are read
// Returns 1 when read; 0 as PdataReadHelpFileName.
int GrPdataReadLogFileName(WCHAR* buffer, DWORD bytes, DrvContext* ctx);
