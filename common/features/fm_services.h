// Services of the feature modules that the graphics, setup, device and
// dialog code call by name: the chapter table, the colour-profile control,
// the preset list (features/fm_presets.h) and the custom-size tray ranges.
#pragma once

#include "features/fm_chapters.h"
#include "features/fm_presets.h"
#include "settings/context.h"
#include "settings/page_def.h"

// FmChapGetEntry and FmCmmFileControl: fm_chapters.h.
// Sets the three chapter default trays to the setting of device tray code 3.
void FmChapResetDefaultTrays(DrvContext* ctx);
// The custom-size range (1200-dpi dots) of a tray and orientation: of the
// length (`length` 1) or the width (0). Returns 1 with the range, else 0.
int FmSizeGetTrayRange(DrvContext* ctx, int32_t tray, int32_t orientation, int32_t* maximum, int32_t* minimum,
                       int32_t length);
