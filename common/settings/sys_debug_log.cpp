// Diagnostics for events the driver survives but someone may want to know
// about (a refused name, an abandoned mutex).
#include "settings/sys_env.h"

void SysDebugLog(const WCHAR* text) {
#if defined(_WIN32)
  OutputDebugStringW(text);
#else
  // This platform has no debugger log; the events stay silent.
  (void)text;
#endif
}
