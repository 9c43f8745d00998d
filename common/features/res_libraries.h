// The resource libraries a context holds.
#pragma once

#include "settings/context.h"

// Frees the context's language and neutral resource libraries and clears them.
void ResFreeResourceDlls(DrvContext* ctx);
