// The settings lock module's dialog side: the lock dialog, which shows the
// recorded locked values and asks before it closes with OK, and the lock
// status dialog, whose summary is rebuilt whenever it paints.
#include <cstring>

#include "control_kinds.h"
#include "dialogs/dialog_change.h"
#include "features/fm_lock.h"
#include "features/fm_summary.h"
#include "fm_dialog_hooks.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_states.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"
#include "storage/data_folders.h"

namespace {

constexpr WORD kLockDialog = 4031;
constexpr WORD kStatusDialog = 4032;
constexpr WORD kStatusText = 3164;
constexpr WORD kSwitchLocks = 2;
constexpr UINT kMsgConfirm = 12034;

enum : WORD {
  kCtlResolutionLock = 3147,
  kCtlNupAll = 3151,
  kCtlDefault = 3158,
  kCtlTrayText = 3142,
  kCtlPrintTypeText = 3144,
  kCtlMediaText = 3146,
  kCtlNupText = 3150,
  kCtlColorText = 3154,
};
enum : WORD {
  kItemDefaultSource = 13,
  kItemColor = 15,
  kItemMediaType = 54,
  kItemNupPostKind = 91,
  kItemPrnMethod = 209,
  kItemLocked001 = 1233,  // wdmLock001Info
  kItemLocked003 = 1235,
  kItemLocked007 = 1239,
  kBitResolution = 10425,
  kBitNupAll = 10422,
  kItemLockResolutionBoth = 10434,
};
constexpr WORD kEditPage = 1003;
constexpr WORD kNupChoice = 2083;
constexpr size_t kTextUnits = 1025;

void SetText(PageDef* page, WORD id, const WCHAR* text) {
  HWND window = page && page->window ? GetDlgItem(page->window, id) : nullptr;
  if (window) SetWindowTextW(window, text);
}

// The string of a recorded value, through the value list of its setting.
void ValueText(DrvContext* ctx, WORD recorded, WORD setting, WCHAR* out) {
  out[0] = 0;
  ContextItem* item = ItemFind(ctx, setting);
  if (!item) return;
  const uint64_t id = ItemMapStoredValue(ctx, item, ItemGetRaw(ctx, recorded, nullptr));
  if (id) ResLoadString(ctx, static_cast<UINT>(id), out, kTextUnits, 1);
}

// Every N-up kind the rules offer now (the all-kinds lock), or the recorded
// one. Entries that do not fit in 1,024 characters are left out.
void ShowNupText(DrvContext* ctx, PageDef* page) {
  WCHAR text[kTextUnits] = {};
  if (ItemGetRaw(ctx, kBitNupAll, nullptr) == 0) {
    ValueText(ctx, kItemLocked003, kItemNupPostKind, text);
    SetText(page, kCtlNupText, text);
    return;
  }
  PageDef* edit = CtxFindPage(ctx, kEditPage);
  const ControlDef* choice = edit ? CtxFindControlByDlgId(ctx, edit, kNupChoice) : nullptr;
  const OptionNode* node = choice && choice->item ? choice->node : nullptr;
  size_t length = 0;
  for (const BYTE* c = node ? MdlNodeValues(node) : nullptr; c; c = ItemNextChoice(node, c)) {
    const RuleItem* rules = nullptr;
    const WORD value = ItemChoiceValue(node, c, &rules);
    if (value == 0) break;
    if (rules && RuleIsExcluded(node, value, ctx)) continue;
    WCHAR entry[kTextUnits] = {};
    ResLoadString(ctx, value, entry, kTextUnits, 1);
    const size_t n = zplat::wstr::u16nlen(entry, kTextUnits);
    const size_t separator = length ? 2 : 0;
    if (length + separator + n > kTextUnits - 1) continue;
    if (separator) text[length++] = u'\r', text[length++] = u'\n';
    std::memcpy(text + length, entry, n * sizeof(WCHAR));
    length += n;
    text[length] = 0;
  }
  SetText(page, kCtlNupText, text);
}

void FillValueTexts(DrvContext* ctx, PageDef* page) {
  WCHAR text[kTextUnits];
  const struct {
    WORD control, recorded, setting;
  } rows[] = {{kCtlTrayText, kItemLocked001, kItemDefaultSource},
              {kCtlMediaText, kItemLocked001 + 1, kItemMediaType},
              {kCtlPrintTypeText, kItemLocked001 + 5, kItemPrnMethod},
              {kCtlColorText, kItemLocked001 + 7, kItemColor}};
  for (const auto& r : rows) {
    ValueText(ctx, r.recorded, r.setting, text);
    SetText(page, r.control, text);
  }
  ShowNupText(ctx, page);
}

bool Ticked(PageDef* page, WORD id) {
  HWND box = page && page->window ? GetDlgItem(page->window, id) : nullptr;
  return box && SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

LRESULT Command(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam) {
  const WORD id = LOWORD(wParam);
  if (!control) {
    if (id != IDOK) return 0;
    WCHAR* text = ctx->work->scratch;
    text[0] = 0;
    ResLoadString(ctx, kMsgConfirm, text, kScratchUnits, 1);
    if (MessageBoxW(page->window, text, PdataGetPrinterName(ctx), MB_ICONWARNING | MB_OKCANCEL) != IDOK) return 1;
    ItemSetRaw(ctx, kItemLocked007, ItemGetRaw(ctx, kItemLockResolutionBoth, nullptr));
    ctx->work->lockChanged = 1;
    return 0;
  }
  // The framework offers a page's command to the hooks once per control in
  // table order: only the control the command names is clicked, else a
  // click on a box after 3147 would be taken as one on 3147 and never reach
  // its own box.
  if (id != control->controlId) return 0;
  switch (control->controlId) {
    case kCtlResolutionLock: {
      const bool ticked = Ticked(page, kCtlResolutionLock);
      CtlDispatchCommand(ctx, page, control, wParam, lParam);
      ItemSetRaw(ctx, kBitResolution, ticked ? 1 : 0);
      return 1;
    }
    case kCtlNupAll: {
      const uint64_t old = ItemGetRaw(ctx, kBitNupAll, nullptr) ? 1 : 0;
      if ((Ticked(page, kCtlNupAll) ? 1u : 0u) == old) return 0;
      CtlDispatchCommand(ctx, page, control, wParam, lParam);
      ItemSetRaw(ctx, kBitNupAll, old ? 0 : 1);
      ShowNupText(ctx, page);
      DlgRefreshPage(ctx, page, 0);
      return 1;
    }
    case kCtlDefault:
      CtlDispatchCommand(ctx, page, control, wParam, lParam);
      ShowNupText(ctx, page);
      DlgRefreshPage(ctx, page, 0);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

ZELT_FM_DIALOG(FmLockDialogHook) {
  (void)state;
  if (!ctx || !ctx->work || !page || !TblIsSwitchOn(ctx, kSwitchLocks, nullptr)) return 0;
  if (page->pageId == kStatusDialog) {
    if (control && control->controlId == kStatusText && msg == WM_PAINT) FmSummaryBuildText(ctx, page, control);
    return 0;
  }
  if (page->pageId != kLockDialog) return 0;
  if (msg == WM_INITDIALOG && !control) {
    FillValueTexts(ctx, page);
    FmLockLoadPresetName(ctx);
    return 0;
  }
  if (msg == WM_COMMAND) return Command(ctx, page, control, wParam, lParam);
  return 0;
}

uint64_t FmLockDialogTakes() { return FmTakeBit(WM_INITDIALOG) | FmTakeBit(WM_COMMAND) | FmTakeBit(WM_PAINT); }
