// Storage services the settings core calls: the printer's section name and
// the names the driver records in printer data.
#pragma once

#include <cstddef>

#include "zplat/zplat.h"

// Rewrites a connection's name "\\server\printer" in place as the short
// server name and the printer name the spooler's directory record
// ("DsSpooler": "shortServerName", "printerName") gives, so that one printer
// keeps one section name however the server is spelled. Only on Windows
// Vista and later and only for a name that begins with "\\".
//   printer  in: printer handle
//   name     in-out: the queue name; unchanged when a value is missing or
//            empty or the result would not fit
//   units    in: size of `name` in UTF-16 units
void PdataNormalizeServerName(HANDLE printer, WCHAR* name, size_t units);

// Reads the queue name the driver recorded ("ZELTPrinterName").
//   printer  in: printer handle
//   buffer   out: 261 units, always terminated when the read succeeds
// Returns 1 when read; 0 for a NULL buffer or a failed read.
int PdataReadPrinterName(HANDLE printer, WCHAR* buffer);
