// Read passes: one operation's reads of the machine's state taken once.
#pragma once

#include "zplat/wintypes.h"

// ---- Extension: a read pass ---------------------------------------------------
// Not Windows calls. Between zplat_BeginReadPass() and the matching
// zplat_EndReadPass(), this thread's reads of the machine settings, of the
// spooler's printers, drivers and printer data, of registry keys, of the
// mapped drives' folders and of where an ini file lies are answered from
// what the pass read first, without asking the file system again whether it
// changed. Any write of this process (a file, a folder, printer data, a
// registry value, an ini key, the machine) ends that reuse: the next read
// checks its source again. A change another process makes while the pass is
// open may be seen only by the next pass; each read stays whole (a file is
// never seen half-written). Passes nest: the outermost End ends the pass.
// End without a Begin does nothing.
ZPLAT_API void WINAPI zplat_BeginReadPass(void);
ZPLAT_API void WINAPI zplat_EndReadPass(void);
