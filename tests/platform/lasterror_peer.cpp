// A separate shared library that sets the thread's last error, as an
// outside library does; the base test loads it with dlopen.
#include "zplat/winbase.h"

extern "C" __attribute__((visibility("default"))) void zeltPeerSetLastError(DWORD code) { SetLastError(code); }
