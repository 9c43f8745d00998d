// The spooler's services for code it loads (print providers, drivers).
#pragma once

#include "zplat/wintypes.h"

// Puts the calling thread on the spooler's own identity (the local system:
// an administrator with its own profile and HKCU) and returns a token of
// the client's, or NULL on failure.
ZPLAT_API HANDLE WINAPI RevertToPrinterSelf(void);
// Puts the thread back on the client's identity from RevertToPrinterSelf's
// token, and closes the token. ERROR_INVALID_HANDLE for another handle.
ZPLAT_API BOOL WINAPI ImpersonatePrinterClient(HANDLE hToken);
