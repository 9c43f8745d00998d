// Defaults the reset takes from the host rather than the model: the default
// font face, the character sets of the ANSI code page and the driver
// identifier of the defaults ini.
#pragma once

#include "settings/context.h"

// Copies the default font face into `dest` (at least 32 units, terminated).
void CtxDefaultFontName(DrvContext* ctx, WCHAR* dest);
// Mask 1 sets rdmAuthUserNameCharSet (613), mask 2 rdmAuthPasswordCharSet
// (614) from the ANSI code page. Returns the second step's result or 0.
int ItemSetAuthCharsets(DrvContext* ctx, int mask);
// Sets item `id` to the character set of the ANSI code page.
uint64_t ItemSetCharsetFromCodePage(DrvContext* ctx, WORD id);
// Sets rdmDriverID (684) from "DriverID" of the defaults ini.
int ItemLoadDriverId(DrvContext* ctx);
