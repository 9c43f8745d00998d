// The colour module's quality part. Per-object adjustment keeps one set of
// controls and rebinds them: the table below says which setting each
// colour control shows for the whole page and for each drawing object.
#include "features/fm_cmm_quality.h"

#include "features/dialog_services.h"
#include "features/fm_codes.h"
#include "features/fm_events.h"
#include "model/model_queries.h"
#include "settings/item.h"
#include "settings/item_queries.h"
#include "settings/page_lookup.h"
#include "storage/user_lists.h"

namespace {

enum : WORD {
  kItemAdjustMode = 128,
  kItemAdjustObject = 129,
  kItemIcmType = 131,
  kItemIcmIntent = 132,
  kItemUseUserMacro = 176,
  kItemUserPrintMacro = 179,
  kItemDensityText = 604,
  kItemDensityLine = 605,
  kItemDensityImage = 606,
};
constexpr WORD kIntentItems[4] = {kItemIcmIntent, 978, 979, 980};
constexpr WORD kPageQuality = 1006;
constexpr WORD kControlModeChoice = 2632, kControlIntent = 2574, kControlDensityType = 3029;
constexpr WORD kControlSetList = 2134, kControlDensitySample = 3039;
constexpr WORD kDensityBars[3] = {3032, 3035, 3038};
// Stored values of rdmUserPrintMacro that name the user sets 0-7.
constexpr uint64_t kMacroFirst = 32, kMacroLast = 39;

// clang-format off
// Columns: page, control; the setting for the whole page (107), text
// (101), line art (102), image (103). A row "as" another takes its settings.
const FmCmmRebindRow kRebind[] = {
    {1021, 2258, {137, 987, 988, 989}},     // dithering
    {1021, 2256, {133, 981, 982, 983}},     // colour matching
    {1021, 2260, {134, 984, 985, 986}},     // grey mode
    {1021, 2574, {132, 978, 979, 980}},     // intent
    {1021, 2820, {163, 1072, 1088, 1104}},  // colour revision
    {1038, 2264, {138, 990, 991, 992}},     // brightness bar
    {1038, 2267, {139, 993, 994, 995}},     // contrast bar
    {1038, 2270, {140, 996, 997, 998}},     // saturation bar
    {1038, 2273, {141, 999, 1000, 1001}},   // red balance bar
    {1038, 2275, {142, 1002, 1003, 1004}},  // green balance bar
    {1038, 2277, {143, 1005, 1006, 1007}},  // blue balance bar
    {1038, 2263, {138, 990, 991, 992}},     // brightness edit, as 2264
    {1038, 2266, {139, 993, 994, 995}},     // contrast edit, as 2267
    {1038, 2269, {140, 996, 997, 998}},     // saturation edit, as 2270
    {1038, 2272, {141, 999, 1000, 1001}},   // red balance edit, as 2273
    {1038, 2274, {142, 1002, 1003, 1004}},  // green balance edit, as 2275
    {1038, 2276, {143, 1005, 1006, 1007}},  // blue balance edit, as 2277
    {1038, 2249, {0, 0, 0, 0}},             // sample picture: the set's record
    {4010, 2256, {133, 981, 982, 983}},     // colour matching, as row 2
    {4010, 2574, {132, 978, 979, 980}},     // intent, as row 4
    {0, 0, {0, 0, 0, 0}},
};
// The sample picture's record per set: brightness, contrast, saturation,
// red, green and blue balance.
const KindDataSample kPictures[4] = {
    {1, {0, 0}, {138, 139, 140, 141, 142, 143}},
    {1, {0, 0}, {990, 993, 996, 999, 1002, 1005}},
    {1, {0, 0}, {991, 994, 997, 1000, 1003, 1006}},
    {1, {0, 0}, {992, 995, 998, 1001, 1004, 1007}},
};
// clang-format on
static_assert(sizeof kRebind / sizeof kRebind[0] == 21);

// The set of command 101-103 or 107.
int SetOf(WORD code) { return code == BUILT_IN_FUNC_ALL ? 0 : 1 + (code - BUILT_IN_FUNC_TEXT); }

// Binds `control` to setting `id`: the setting's option node comes along
// when the model describes one, else the control keeps its node.
void Bind(DrvContext* ctx, ControlDef* control, WORD id) {
  ContextItem* item = ItemFind(ctx, id);
  if (!item) return;
  control->item = item;
  if (const OptionNode* node = MdlFindOptionNode(id, ctx)) control->node = const_cast<OptionNode*>(node);
  // The next page refresh initialises the control again.
  item->state = (item->state & ~kItemStateChangeMask) | kItemStateChanged;
}

// A choice's setting := -1 and no entry selected.
void ClearChoice(DrvContext* ctx, ControlDef* control) {
  if (!control) return;
  if (control->item) ItemSetRaw(ctx, static_cast<WORD>(control->item->id), ~uint64_t{0});
  if (control->window) SendMessageW(control->window, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

uint64_t Raw(DrvContext* ctx, WORD id) { return ItemGetRaw(ctx, id, nullptr); }

void RebindIntent(DrvContext* ctx) {
  DlgRunPostChangeCommand(ctx, BUILT_IN_FUNC_RESET);
  ControlDef* intent = CtxFindControlByDlgId(ctx, nullptr, kControlIntent);
  if (!intent || Raw(ctx, kItemAdjustMode) == 0) return;
  const uint64_t type = Raw(ctx, kItemIcmType);
  if (type == 0) {
    Bind(ctx, intent, kIntentItems[0]);
  } else if (type == 1 || type == 2) {
    const uint64_t object = Raw(ctx, kItemAdjustObject);
    Bind(ctx, intent, kIntentItems[object == 0 ? 1 : object == 1 ? 2 : 3]);
  }
}

// Command 310: the user-set list follows rdmUserPrintMacro.
void FollowMacro(DrvContext* ctx) {
  PageDef* page = CtxFindPage(ctx, kPageQuality);
  ControlDef* list = page ? CtxFindControlByDlgId(ctx, page, kControlSetList) : nullptr;
  const uint64_t v = Raw(ctx, kItemUserPrintMacro);
  if (!list || v < kMacroFirst || v > kMacroLast) return;
  const int n = static_cast<int>(v - kMacroFirst);
  if (list->window && SendMessageW(list->window, LB_GETCURSEL, 0, 0) != n)
    SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(n), 0);
  if (Raw(ctx, kItemUseUserMacro) == 1) UlistLoadQualityByIndex(ctx, n);
  FmCmmRefreshPage(ctx, kPageQuality);
}

}  // namespace

const FmCmmRebindRow* FmCmmRebindTable(int* count) {
  if (count) *count = static_cast<int>(sizeof kRebind / sizeof kRebind[0]);
  return kRebind;
}

const KindDataSample* FmCmmPictureRecord(int set) { return set >= 0 && set < 4 ? &kPictures[set] : nullptr; }

void FmCmmRebind(DrvContext* ctx, int set) {
  if (!ctx || set < 0 || set > 3) return;
  for (const FmCmmRebindRow* row = kRebind; row->page; ++row) {
    PageDef* page = CtxFindPage(ctx, row->page);
    ControlDef* control = page ? CtxFindControlByDlgId(ctx, page, row->control) : nullptr;
    if (!control) continue;
    if (row->settings[0]) {
      Bind(ctx, control, row->settings[set]);
      continue;
    }
    // The picture's settings follow the set; only the context's copy of the
    // page changes, the records stay constant.
    control->kindData = &kPictures[set];
    for (WORD id : kPictures[set].entries)
      if (ContextItem* item = ItemFind(ctx, id)) item->state = (item->state & ~kItemStateChangeMask) | kItemStateChanged;
  }
}

int FmCmmQualityCommand(DrvContext* ctx, WORD code) {
  switch (code) {
    case BUILT_IN_FUNC_RESET:
      ClearChoice(ctx, CtxFindControlByDlgId(ctx, nullptr, kControlModeChoice));
      return 1;
    case BUILT_IN_FUNC_TEXT:
    case BUILT_IN_FUNC_FIG:
    case BUILT_IN_FUNC_PICT:
    case BUILT_IN_FUNC_ALL:
      FmCmmRebind(ctx, SetOf(code));
      return 1;
    case BUILT_IN_FUNC_TEXT_R:
    case BUILT_IN_FUNC_FIG_R:
    case BUILT_IN_FUNC_PICT_R:
    case BUILT_IN_FUNC_ALL_R:
      DlgRunPostChangeCommand(ctx, static_cast<WORD>(code == BUILT_IN_FUNC_ALL_R ? BUILT_IN_FUNC_ALL : code - 3));
      DlgRunPostChangeCommand(ctx, BUILT_IN_FUNC_RESET);
      DlgRunPostChangeCommand(ctx, BUILT_IN_FUNC_ICM);
      return 1;
    case BUILT_IN_FUNC_OBJECT: {
      const uint64_t object = Raw(ctx, kItemAdjustObject);
      if (object <= 2) DlgRunPostChangeCommand(ctx, static_cast<WORD>(BUILT_IN_FUNC_TEXT_R + object));
      DlgRunPostChangeCommand(ctx, BUILT_IN_FUNC_ICM);
      return 1;
    }
    case BUILT_IN_FUNC_ICM:
      RebindIntent(ctx);
      return 1;
    case BUILT_IN_FUNC_TONERSAVE_DENSITY_TYPE:
      ClearChoice(ctx, CtxFindControlByDlgId(ctx, nullptr, kControlDensityType));
      return 1;
    case BUILT_IN_FUNC_QUALITY_CHG_LIST:
      FollowMacro(ctx);
      return 1;
    case BUILT_IN_FUNC_QUALITY_READ_DEFAULT_NAME: {
      const int32_t set = ItemGetUserMacroNumber(ctx);
      if (set != -1) UlistLoadQualityDisplayName(ctx, set);
      return 1;
    }
    case BUILT_IN_FUNC_QUALITY_WRITE_FILE: {
      const uint64_t v = Raw(ctx, kItemUserPrintMacro);
      if (Raw(ctx, kItemUseUserMacro) == 1 && v >= kMacroFirst && v <= kMacroLast)
        UlistSaveQualityByIndex(ctx, static_cast<int>(v - kMacroFirst));
      return 1;
    }
    default:
      return 0;
  }
}

int FmCmmQualityEvent(DrvContext* ctx, DWORD code, void* param) {
  if (!param) return 0;
  if (code == kFmEventSampleIndex) {
    auto* e = static_cast<FmSampleIndexEvent*>(param);
    if (e->control && e->control->controlId == kControlDensitySample) {
      const WORD setting = e->valueId == 6990   ? kItemDensityImage
                           : e->valueId == 6982 ? kItemDensityText
                           : e->valueId == 7668 ? kItemDensityLine
                                                : 0;
      if (setting) {
        const uint64_t v = Raw(ctx, setting);
        if (v <= 2) e->answer = v == 0 ? 25 : v == 1 ? 13 : 0;
      }
    }
    return 1;
  }
  if (code == kFmEventBarReversed) {
    auto* e = static_cast<FmControlValueEvent*>(param);
    if (e->control)
      for (WORD bar : kDensityBars)
        if (e->control->controlId == bar) e->value = 1;
    return 1;
  }
  return 0;
}

// The libraries without pages refresh none; the printer-interface library
// defines the real one beside its page refresh.
[[gnu::weak]] void FmCmmRefreshPage(DrvContext*, WORD) {}
