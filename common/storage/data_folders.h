// Names the context keeps: driver name and language codes.
#pragma once

#include "settings/context.h"

// The context's driver name buffer, filled on first use from the printer
// information, else the model record's default driver name.
WCHAR* PdataGetDriverName(DrvContext* ctx);
// The code of the installed help file's language into the context's
// language-code buffer ("us" when unknown); returns the buffer.
WCHAR* SfileGetInstallLanguageCode(DrvContext* ctx);
