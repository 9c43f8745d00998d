// The job type module's command and event hooks and its computed items,
// shared by the three libraries. The dialog side (the job type,
// authentication, version and hidden-function dialogs) lives with the
// printer-interface library; the two commands and the event that need a
// shown page reach it through the library seam FmJobDialogCommands.
#include "features/fm_job.h"

#include "device/bidi_query.h"
#include "device/job_control.h"
#include "features/fm_codes.h"
#include "features/fm_hooks.h"
#include "model/model_queries.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/item_queries.h"
#include "settings/lookup_tables.h"
#include "settings/page_def.h"
#include "settings/page_lookup.h"
#include "settings/units.h"
#include "storage/storage_classes.h"
#include "storage/user_lists.h"

namespace {

constexpr WORD kItemCopies = 12;                 // dmCopies
constexpr WORD kItemSeparationSheetCycle = 411;  // rdmSeparationSheetCycle
constexpr WORD kItemAdjustPosVer = 701;          // rdmAjstPosVer
constexpr WORD kItemAdjustPosHor = 702;          // rdmAjstPosHor
constexpr WORD kItemCutPosAdjust = 708;          // rdmCutPosAdjst
constexpr WORD kItemCtrlCopyGuard = 541;         // rdmFunc2SelectUICtrlCopyGuard
constexpr WORD kItemCtrlWaterMark = 542;         // rdmFunc2SelectUICtrlWaterMark
constexpr WORD kJudgeSeparationCycle = 1446;     // wdmJudgeHookUcf90

// The colour-matching slots, in the order of their flag bits 1, 2, 4, 8.
constexpr WORD kMatchingItems[4] = {133, 981, 982, 983};

// The controls the control locks hide on the edit page.
constexpr WORD kEditPage = 1003;
constexpr WORD kCopyGuardControls[] = {2928, 2929, 2974, 0};
constexpr WORD kWatermarkControls[] = {2088, 2089, 2090, 2091, 2092, 2406, 2407, 0};

bool Listed(const WORD* ids, WORD id) {
  for (; *ids; ++ids)
    if (*ids == id) return true;
  return false;
}

// Event 32: the model's default of the setting, as its stored value when
// the setting keeps a value list and its option is a list type.
int64_t ModelDefault(DrvContext* ctx, const ContextItem* item) {
  const WORD id = static_cast<WORD>(item->id);
  const DWORD def = MdlGetDefaultValue(id, ctx);
  if (item->valueInfo && item->valueInfo->valueList && (MdlGetOptionType(id, ctx) & 1))
    return static_cast<int64_t>(ItemUnmapValue(ctx, item, def));
  return static_cast<int64_t>(def);
}

// Event 66: the copy-guard and watermark controls of the edit page are
// hidden while their control lock is on.
void HideLockedControl(DrvContext* ctx, const FmPageControlEvent* e) {
  if (!e->page || !e->control || e->page->pageId != kEditPage) return;
  const WORD id = e->control->controlId;
  const bool hide = (ItemGetRaw(ctx, kItemCtrlCopyGuard, nullptr) && Listed(kCopyGuardControls, id)) ||
                    (ItemGetRaw(ctx, kItemCtrlWaterMark, nullptr) && Listed(kWatermarkControls, id));
  if (hide) e->control->state = static_cast<WORD>((e->control->state & ~3u) | 1u);
}

// The shown page's window, which owns the device query's wait dialog.
HWND ShownPageWindow(DrvContext* ctx) {
  PageDef* page = CtxFindPage(ctx, ctx->currentPage);
  return page ? page->window : nullptr;
}

}  // namespace

void FmJobSetSeparationCycle(DrvContext* ctx) {
  const auto copies = static_cast<int16_t>(ItemGetRaw(ctx, kItemCopies, nullptr));
  if (copies > 0) ItemSetRaw(ctx, kItemSeparationSheetCycle, static_cast<uint64_t>(static_cast<int64_t>(copies)));
}

void FmJobClampAdjustItem(DrvContext* ctx, WORD settingId) {
  for (const AdjustRangeRow* r = TblAdjustRanges(); r && r->item; ++r) {
    if (r->item != settingId) continue;
    const bool metric = ItemIsMetricUnit(ctx) != 0;
    const int16_t lo = metric ? r->metricMin : r->inchMin;
    const int16_t hi = metric ? r->metricMax : r->inchMax;
    const auto v = static_cast<int16_t>(ItemGetRaw(ctx, settingId, nullptr));
    if (v < lo) ItemSetRaw(ctx, settingId, static_cast<uint64_t>(static_cast<int64_t>(lo)));
    else if (v > hi) ItemSetRaw(ctx, settingId, static_cast<uint64_t>(static_cast<int64_t>(hi)));
    return;
  }
}

void FmJobRestoreMatchingSlots(DrvContext* ctx, PageDef* page) {
  if (!ctx || !ctx->work || !page || !(page->flags & kPageNestedSheet)) return;
  CmmWork& cmm = ctx->work->cmm;
  for (int i = 0; i < 4; ++i)
    if (cmm.slotFlags & (1u << i)) ItemSetRaw(ctx, kMatchingItems[i], cmm.slots[i]);
  CtxBroadcastEvent(ctx, kFmEventCmmChanged, nullptr);
  const int32_t quality = ItemGetUserMacroNumber(ctx);
  if (quality != -1) UlistSaveQualityByIndex(ctx, quality);
  FmRecord<kFmEventDialogKept> kept{page};
  CtxBroadcastEvent(ctx, kFmEventDialogKept, &kept);
}

void FmJobClearMatchingSlots(DrvContext* ctx, PageDef* page) {
  if (!ctx || !ctx->work || !page || !(page->flags & kPageNestedSheet)) return;
  ctx->work->cmm.slotFlags = 0;
}

ZELT_FM_COMMAND(FmJobCommandHook) {
  (void)state;
  if (!ctx) return 0;
  switch (code) {
    case BUILT_IN_FUNC_VERSION:
      BidiQueryOptions(ctx, ShownPageWindow(ctx));
      JcReadItemsOnce(ctx, 1);
      return 1;
    case BUILT_IN_FUNC_CALL_ALERT:
      if (const FmJobDialogSide* side = FmJobDialogCommands()) side->callAlert(ctx);
      return 1;
    case BUILT_IN_FUNC_CORRECT_ADJUSTPOSVER:
      FmJobClampAdjustItem(ctx, kItemAdjustPosVer);
      return 1;
    case BUILT_IN_FUNC_CORRECT_ADJUSTPOSHOR:
      FmJobClampAdjustItem(ctx, kItemAdjustPosHor);
      return 1;
    case BUILT_IN_FUNC_CORRECT_CUTPOSADJUST:
      FmJobClampAdjustItem(ctx, kItemCutPosAdjust);
      return 1;
    case BUILT_IN_FUNC_COPYCOPIESTOSEPSHEETCYCLECOPIES:
      FmJobSetSeparationCycle(ctx);
      return 1;
    default:
      return 0;
  }
}

// Event 30 (whether the rules' excluded resolutions are listed too) is
// answered 0, which is the raiser's own start value: the hook leaves it
// alone and does not take it, so the quick caps keep their answer.
ZELT_FM_EVENT(FmJobEventHook) {
  (void)state;
  if (code == kPdataEventByNameQuery) return PdataReplyByNameSilent(code, param);
  if (!ctx) return 0;
  switch (code) {
    case kFmEventHiddenFunction: {
      // Handled whatever the caller flag says.
      const auto* e = static_cast<FmRecord<kFmEventHiddenFunction>*>(param);
      const FmJobDialogSide* side = FmJobDialogCommands();
      if (e && side && CtxGetCallSrc(ctx) == 1) side->hiddenFunction(ctx, e->page, e->control);
      return 1;
    }
    case kFmEventBidiRun:
      if (auto* e = static_cast<FmRecord<kFmEventBidiRun>*>(param)) e->result = BidiQueryWithDialog(ctx, e->owner);
      return 1;
    case kFmEventOptionQueryStart:
    case kFmEventFitPaper:
      if (param) static_cast<FmAnswerEvent*>(param)->answer = 1;
      return 1;
    case kFmEventFieldDefault: {
      auto* e = static_cast<FmRecord<kFmEventFieldDefault>*>(param);
      if (e && e->item) e->value = ModelDefault(ctx, e->item);
      return 1;
    }
    case kFmEventDialogRolledBack:
      if (param) FmJobRestoreMatchingSlots(ctx, static_cast<FmPageEvent*>(param)->page);
      return 1;
    case kFmEventDialogKept:
      if (param) FmJobClearMatchingSlots(ctx, static_cast<FmPageEvent*>(param)->page);
      return 1;
    case kFmEventControlShown:
      if (param) HideLockedControl(ctx, static_cast<FmPageControlEvent*>(param));
      return 1;
    case kFmEventChoiceChanged:
      if (auto* e = static_cast<FmControlEvent*>(param); e && e->control) e->control->marks |= 2u;
      return 1;
    default:
      return 0;
  }
}

uint32_t FmJobJudgeHookItem(DrvContext* ctx, WORD id) {
  // Reads the working buffer alone: the quick caps' kept answer relies on
  // that (its key holds the buffer, not module state).
  if (id != kJudgeSeparationCycle) return 0;
  const auto copies = static_cast<int16_t>(ItemGetRaw(ctx, kItemCopies, nullptr));
  const auto cycle = static_cast<int16_t>(ItemGetRaw(ctx, kItemSeparationSheetCycle, nullptr));
  return copies < cycle ? 1 : 0;
}
