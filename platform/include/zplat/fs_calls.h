// How many file-system calls the platform made for this thread.
#pragma once

#include "zplat/wintypes.h"

// ---- Extension: the platform's file-system calls ------------------------------
// Not a Windows call. The number of calls this thread has made to the host's
// file system through the platform (status, opens, reads, folder listings,
// watches, the change queue's reads) since it began. A caller compares two
// counts around work that should be answered from what the platform keeps.
ZPLAT_API ULONGLONG WINAPI zplat_FsCallCount(void);
