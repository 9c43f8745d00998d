// The resource libraries a context holds.
#pragma once

#include "settings/context.h"

// The context's language resource library, loaded on first use from the
// path the settings storage builds (SfileGetLanguageDllPath) and kept in the
// context until ResFreeResourceDlls.
//   ctx  in-out: the context; its langLibrary is set by a successful load
// Returns the module, or NULL when there is no context, no path or the load
// fails (a later call tries again).
HMODULE ResLoadLanguageDll(DrvContext* ctx);
// Frees the context's language and neutral resource libraries and clears them.
void ResFreeResourceDlls(DrvContext* ctx);
