// Context services that ask the host: print-server synchronisation, the
// read-only mark of a settings file, the host process and the help format.
#pragma once

#include "settings/context.h"

// Runs one print-server synchronisation when its feature bit is set in this
// build: bit 0 the shared ini (off), bit 7 the settings (on).
//   bit       in: the feature bit, 0 or 7
//   reserved  ignored
//   ctx       in: the context
// Returns the synchronisation's result; 0 when it was not run (another bit,
// or a bit that is off).
int CtxRunServerSync(unsigned bit, void* reserved, DrvContext* ctx);

// Whether a settings file may be written: 0 when its section named after the
// printer holds "Readonly" = 1, else 1.
//   ctx   in: the context (names the section)
//   path  in: the settings file
// Returns 1 or 0.
int CtxIsFileWritable(DrvContext* ctx, const WCHAR* path);

// 1 when the host process is the shell: its module path equals the Windows
// folder followed by "explorer.exe", compared without case.
int SysIsExplorerProcess(void);

// 1 when the model's help is compiled HTML help, 0 for WinHelp (bit 0 of the
// model record's help-flag word); 0 without a context or model record.
int CtxUsesHtmlHelp(DrvContext* ctx);
