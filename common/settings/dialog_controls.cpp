// Dialog-control lookups: the control that shows an item, the bitmaps of
// image-choice values, control hints, and which sub-dialogs mark the sheet
// changed.
#include <iterator>

#include "settings/context.h"
#include "settings/lookup_tables.h"
#include "settings/page_def.h"

namespace {

// clang-format off
const ItemControlRow kItemControls[] = {
    {13, 1002, 2007},   // dmDefaultSource
    {54, 1002, 2064},   // rdmMediaType
    {53, 1002, 2066},   // rdmOutputTrayID
    {8, 1002, 2017},    // dmPaperSize
    {46, 1002, 2053},   // rdmOutPaperSize
    {209, 1002, 2041},  // rdmPrnMethod
    {65, 1042, 2071},   // rdmFuncSelectCover
    {64, 1042, 2073},   // rdmFuncSelectMark
    {128, 1038, 2633},  // rdmAdjustMode
    {129, 1038, 2635},  // rdmAdjustObject
    {37, 1001, 2001},   // rdmPresetNo
    {0, 0, 0},
};

const ChoiceBitmapRow kChoices[] = {
    {2937, 13137, 7447, 7451, 0},
    {2937, 13138, 7446, 7450, 0},
    {2937, 13139, 7445, 7449, 0},
    {2937, 13140, 7448, 7452, 0},
    {0, 0, 0, 0, 0},
};

constexpr WORD kNoText = 0xFFFF;
const ControlHintRow kHints[] = {
    {2003, 13187}, {2140, 13191}, {2143, 13189}, {2144, 13190}, {2502, 13192},
    {2503, 13193}, {2792, 13194}, {2802, 13195}, {2803, 13196},
    {2037, kNoText}, {2038, kNoText}, {2079, kNoText}, {2080, kNoText}, {2096, kNoText},
    {2097, kNoText}, {2114, kNoText}, {2115, kNoText}, {2714, kNoText}, {2715, kNoText},
    {2002, kNoText}, {2922, kNoText}, {2923, kNoText}, {3114, kNoText}, {3115, kNoText},
    {0, 0},
};
// clang-format on
static_assert(std::size(kItemControls) == kItemControlRows + 1);
static_assert(std::size(kChoices) == 5);
static_assert(std::size(kHints) == 25);

constexpr WORD kControlDisabledBits = 0x000C;

const ChoiceBitmapRow* findChoice(const ControlDef* control, WORD value) {
  if (!control || value == 0) return nullptr;
  for (const ChoiceBitmapRow* row = kChoices; row->value != 0; ++row)
    if (row->control == control->controlId && row->value == value) return row;
  return nullptr;
}

}  // namespace

int TblDialogMarksChange(WORD dialogId) { return dialogId == 1020 || dialogId == 1025 ? 0 : 1; }

const ItemControlRow* TblItemControls(void) { return kItemControls; }

const ChoiceBitmapRow* TblChoiceBitmaps(void) { return kChoices; }

int32_t TblChoiceBitmap(const ControlDef* control, WORD value) {
  const ChoiceBitmapRow* row = findChoice(control, value);
  if (!row) return 0;
  if (row->disabledBitmap != 0 && (control->state & kControlDisabledBits) != 0) return row->disabledBitmap;
  return row->bitmap;
}

int32_t TblChoiceExtra(const ControlDef* control, WORD value) {
  const ChoiceBitmapRow* row = findChoice(control, value);
  return row ? row->extra : 0;
}

const ControlHintRow* TblControlHints(void) { return kHints; }

void CtxSetControlHint(DrvContext* ctx, const ControlDef* control) {
  if (!ctx || !ctx->work) return;
  ctx->work->hintStringId = 0;
  if (!control || control->controlId == 0) return;
  for (const ControlHintRow* row = kHints; row->control != 0; ++row) {
    if (row->control == control->controlId) {
      ctx->work->hintStringId = row->hintId;
      return;
    }
  }
}

void CtxClearControlHint(DrvContext* ctx) {
  if (ctx && ctx->work) ctx->work->hintStringId = 0;
}
