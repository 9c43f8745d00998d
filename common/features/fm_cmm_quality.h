// The colour module's print-quality and colour-adjustment part: the
// rebinding of the colour controls to the whole-page or per-object
// settings, the user quality sets' commands and the picture events.
#pragma once

#include <cstdint>

#include "settings/context.h"
#include "settings/page_def.h"

struct ControlDef;

// One row of the rebinding table: a control of a page and the setting it
// shows for the whole page (command 107) and for text (101), line art (102)
// and images (103). A row without settings is the sample picture, whose
// kind data the set's picture record replaces. The table ends with a zero
// row.
struct FmCmmRebindRow {
  WORD page;
  WORD control;
  WORD settings[4];  // common, text, line art, image; all 0 for the picture
};
// The 20 rows and the zero row; `count` receives 21.
const FmCmmRebindRow* FmCmmRebindTable(int* count);
// The picture record of a set (0 common, 1 text, 2 line art, 3 image): a
// sample record (type 1) naming the set's brightness, contrast, saturation
// and red, green and blue balance settings.
const KindDataSample* FmCmmPictureRecord(int set);
// Binds every listed control of the context to set `set`'s settings (and
// the picture to its record), marking each rebound setting changed.
void FmCmmRebind(DrvContext* ctx, int set);

// The quality codes 100-110, 308, 310, 311 and 325. Returns 1 for those,
// 0 for any other code.
int FmCmmQualityCommand(DrvContext* ctx, WORD code);
// Events 56 (the density sample's index) and 58 (the density bars run
// backwards): 1 for every control, 0 without a record.
int FmCmmQualityEvent(DrvContext* ctx, DWORD code, void* param);

// Refreshes page `pageId` of the context (0: its current page) where the
// library has pages to refresh; elsewhere nothing happens.
void FmCmmRefreshPage(DrvContext* ctx, WORD pageId);
