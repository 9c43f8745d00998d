// The resource libraries a context holds: the language library of the
// display language and the neutral library of language-free bitmaps.
#pragma once

#include "settings/context.h"

// The context's language resource library, loaded on first use from the
// path the settings storage builds (SfileGetLanguageDllPath) and kept in the
// context until ResFreeResourceDlls.
//   ctx  in-out: the context; its langLibrary is set by a successful load
// Returns the module, or NULL when there is no context, no path or the load
// fails (a later call tries again).
HMODULE ResLoadLanguageDll(DrvContext* ctx);
// The same for the neutral library (SfileGetNeutralDllPath, neutralLibrary).
HMODULE ResLoadNeutralDll(DrvContext* ctx);
// Frees the context's language and neutral resource libraries and clears them.
void ResFreeResourceDlls(DrvContext* ctx);

// A bitmap of the neutral library by name (or integer id); NULL when the
// library cannot be loaded or lacks it.
HBITMAP ResLoadBitmapByName(DrvContext* ctx, const WCHAR* name);
// Draws icon `iconId` of the language library at (x, y) of `dc`; nothing
// without a DC, a library or the icon.
void ResDrawIconAt(DrvContext* ctx, HDC dc, int x, int y, WORD iconId);
// Draws icon `iconId` at the origin of `window`'s client area; a NULL
// window does nothing.
void ResDrawIconOnWindow(DrvContext* ctx, HWND window, WORD iconId);
