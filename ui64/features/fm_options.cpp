// The installed-options module (row 5): all its work is its dialog hook on
// the installed-options page of the device sheet. The option list's entries
// are switched through the option rules; the tray list shows each tray's
// paper, orientation and media, and the controls under it edit the
// selected tray's settings.
#include "features/fm_options.h"

#include <algorithm>

#include "control_kinds.h"
#include "dialogs/dialog_change.h"
#include "features/feature_module.h"
#include "fm_dialog_hooks.h"
#include "model/rules.h"
#include "pictures/pictures.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/item_states.h"
#include "model/model_queries.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"
#include "settings/tray_override_table.h"
#include "settings/validation.h"

// The tray ordinal table of the chapters module (a set of trays is a
// 32-bit mask by these ordinals).
struct TrayOrdinalRow;
int32_t FmTrayOrdinal(WORD valueId);
const TrayOrdinalRow* FmTrayOrdinalRow(WORD valueId);

namespace {

constexpr WORD kPageOptions = 1011;
// Controls of the page.
constexpr WORD kOptionList = 2164;
constexpr WORD kTrayList = 2166;
constexpr WORD kPaperChoice = 2168;
constexpr WORD kMediaChoice = 2170;
constexpr WORD kPortrait = 2173;
constexpr WORD kLandscape = 2175;
constexpr WORD kTrayLock = 2551;
constexpr WORD kDefaults = 2176;
// Settings.
constexpr WORD kItemOptionList = 1588;
constexpr WORD kItemTrayList = 1589;
constexpr WORD kItemPaperChoice = 1590;
constexpr WORD kItemMediaChoice = 1591;
constexpr WORD kItemOrientation = 1592;
constexpr WORD kItemTrayLock = 1598;
constexpr WORD kItemMachineTypeFeed = 235;
constexpr WORD kItemOutputRemote = 10062;
constexpr WORD kItemTrayField0 = 10111;
constexpr WORD kItemTrayOrient0 = 10143;
constexpr WORD kItemTrayPaper0 = 10175;
constexpr WORD kItemTrayMedia0 = 10207;
constexpr WORD kItemTrayLock0 = 10239;
constexpr WORD kItemOutPaperSize = 46;  // rdmOutPaperSize
constexpr WORD kItemMediaType = 54;     // rdmMediaType
// Bitmaps and strings.
constexpr int kBitmapUnticked = 7001, kBitmapUntickedDisabled = 7002, kBitmapTicked = 7003,
              kBitmapTickedDisabled = 7004;
constexpr int kBitmapFeedPortrait = 6193, kBitmapFeedLandscape = 6194;
constexpr UINT kColumnTitles = 6001;  // 6001-6004
constexpr size_t kTextUnits = 256;

const void* bitmapId(int id) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(id)); }

bool controlDisabled(const ControlDef* c) { return (c->state & 0xC) != 0; }

uint64_t modelValue(DrvContext* ctx, WORD id) { return ItemGet(ctx, id, nullptr); }

// The ordinal of a tray value, or -1 for a tray the ordinal table does not
// list: such a tray has no per-tray settings here, rather than those of
// the tray of ordinal 0.
int trayOrdinal(WORD valueId) {
  if (valueId == 0 || FmTrayOrdinalRow(valueId) == FmTrayOrdinalRow(0)) return -1;
  const int32_t o = FmTrayOrdinal(valueId);
  return o >= 0 && o < 32 ? o : -1;
}

// The string that names a tray's paper or media. Those settings hold the
// printer's paper and media codes but have no value list of their own, so
// a code is named through the list of the job's setting that holds the
// same codes; a code that list does not know draws nothing rather than the
// unrelated string its number would name.
UINT trayCodeString(DrvContext* ctx, WORD trayItem, WORD namedBy) {
  const uint64_t raw = ItemGetRaw(ctx, trayItem, nullptr);
  const uint64_t model = ItemGet(ctx, trayItem, nullptr);
  if (model != raw) return static_cast<UINT>(model);  // a list of its own names it
  if (raw == 0) return 0;
  const uint64_t id = ItemMapStoredValue(ctx, ItemFind(ctx, namedBy), raw);
  return id != raw ? static_cast<UINT>(id) : 0;
}

// The ordinal of the tray list's current tray, or -1.
int currentOrdinal(DrvContext* ctx) { return trayOrdinal(static_cast<WORD>(modelValue(ctx, kItemTrayList))); }

ControlDef* controlOf(DrvContext* ctx, PageDef* page, WORD id) { return CtxFindControlByDlgId(ctx, page, id); }

void repaint(ControlDef* c) {
  if (c && c->window) InvalidateRect(c->window, nullptr, TRUE);
}

// Tells the property sheet that the page changed.
void pageChanged(PageDef* page) {
  if (page && page->window) SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
}

// Whether a notification or command names `control`.
bool isFrom(const ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND) return LOWORD(wParam) == control->controlId;
  if (msg == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    return header && (header->idFrom == control->controlId || (control->window && header->hwndFrom == control->window));
  }
  return false;
}

int textHeight(HDC dc) {
  TEXTMETRICW tm{};
  return GetTextMetricsW(dc, &tm) ? tm.tmHeight : 13;
}

// Text at `x`, vertically centred in `cell`, opaque and clipped to it.
void cellText(HDC dc, const RECT& cell, int x, const WCHAR* text) {
  const int y = cell.top + (cell.bottom - cell.top - textHeight(dc)) / 2;
  size_t n = 0;
  while (text[n]) ++n;
  ExtTextOutW(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &cell, text, static_cast<UINT>(n), nullptr);
}

// ---- The option list ------------------------------------------------------------------

bool conditionHolds(DrvContext* ctx, const OptionRule* rule) {
  return rule && rule->condition && rule->condition->item &&
         modelValue(ctx, static_cast<WORD>(rule->condition->item)) == rule->condition->value;
}

// Writes the settings of `list` (zero-ended) by model value.
void applyList(DrvContext* ctx, const OptionItemValue* list) {
  for (; list && list->item; ++list) ItemSet(ctx, static_cast<WORD>(list->item), list->value);
}

// Switches an option on by its setting (and second setting) alone.
void setOn(DrvContext* ctx, const OptionRule* rule) {
  ItemSet(ctx, static_cast<WORD>(rule->item), rule->value);
  if (rule->item2) ItemSet(ctx, static_cast<WORD>(rule->item2), rule->value2);
}

LRESULT drawOption(DrvContext* ctx, PageDef* page, ControlDef* control, const DRAWITEMSTRUCT* dis) {
  const auto v = static_cast<DWORD>(dis->itemData);
  HDC dc = dis->hDC;
  if ((dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) && v != 0 && dis->itemID != static_cast<UINT>(-1)) {
    const OptionRule* rule = FmOptFindRule(v, 0);
    bool disabled = controlDisabled(control);
    if (rule) disabled = disabled || conditionHolds(ctx, rule);
    else if (v >= 285 && v <= 288) disabled = disabled || modelValue(ctx, kItemOutputRemote) == 0;
    const bool on = rule && FmOptIsOn(ctx, rule);
    const int bitmap = disabled ? (on ? kBitmapTickedDisabled : kBitmapUntickedDisabled)
                                : (on ? kBitmapTicked : kBitmapUnticked);
    const COLORREF oldBack = SetBkColor(dc, GetSysColor(disabled ? COLOR_BTNFACE : COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
    WCHAR text[kTextUnits] = {};
    ResLoadString(ctx, v, text, kTextUnits, 1);
    cellText(dc, dis->rcItem, dis->rcItem.left + 2 * textHeight(dc), text);
    const int half = (dis->rcItem.bottom - dis->rcItem.top) / 2;
    DlgDrawBitmap(ctx, page, control, dc, &dis->rcItem, 0, half, bitmapId(bitmap), kPicTransparentShowsTarget | kPicCentreY, 0);
    SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    SetBkColor(dc, oldBack);
  }
  if ((dis->itemAction & ODA_FOCUS) || (dis->itemState & ODS_FOCUS)) DrawFocusRect(dc, &dis->rcItem);
  return 1;
}

void reloadTrays(DrvContext* ctx, PageDef* page) {
  ControlDef* trays = controlOf(ctx, page, kTrayList);
  if (!trays || !trays->window) return;
  SendMessageW(trays->window, LVM_DELETEALLITEMS, 0, 0);
  CtlInitControl(ctx, page, trays);
}

LRESULT switchOption(DrvContext* ctx, PageDef* page, ControlDef* control) {
  const LRESULT sel = control->window ? SendMessageW(control->window, LB_GETCURSEL, 0, 0) : LB_ERR;
  const auto v = sel >= 0 ? static_cast<DWORD>(SendMessageW(control->window, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0)) : 0;
  const OptionRule* rule = FmOptFindRule(v, 0);
  if (rule && !controlDisabled(control) && !conditionHolds(ctx, rule)) {
    if (!FmOptIsOn(ctx, rule)) {
      setOn(ctx, rule);
      applyList(ctx, rule->firstItems);
    } else {
      // Kept as the rule table has it: the off value is 1 - the on value,
      // and an off-list may write the on value back (the memory entry).
      ItemSet(ctx, static_cast<WORD>(rule->item), 1 - static_cast<uint64_t>(rule->value));
      applyList(ctx, rule->secondItems);
    }
    const int result = FmOptResolveDependencies(ctx, rule);
    if (rule->flagB || (result & 2)) repaint(control);
    if (rule->flagA || (result & 1)) reloadTrays(ctx, page);
  }
  ItemSet(ctx, kItemOptionList, 0);
  CtlDispatchCommand(ctx, page, control, MAKEWPARAM(control->controlId, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(control->window));
  pageChanged(page);
  DlgRefreshPage(ctx, page, 0);
  return 0;
}

LRESULT optionList(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DRAWITEM:
      return lParam ? drawOption(ctx, page, control, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) : 0;
    case WM_LBUTTONUP: return switchOption(ctx, page, control);
    case WM_CHAR: return wParam == 0x20 ? switchOption(ctx, page, control) : 0;
    default: return 0;
  }
}

// ---- The tray list ------------------------------------------------------------------------

// 3c: the controls under the tray list show tray `o`.
void showTray(DrvContext* ctx, PageDef* page, int o) {
  if (o < 0) return;
  ItemSet(ctx, kItemPaperChoice, modelValue(ctx, static_cast<WORD>(kItemTrayPaper0 + o)));
  ItemSet(ctx, kItemMediaChoice, modelValue(ctx, static_cast<WORD>(kItemTrayMedia0 + o)));
  ItemSet(ctx, kItemOrientation, modelValue(ctx, static_cast<WORD>(kItemTrayOrient0 + o)) ? kLandscape : kPortrait);
  ItemSet(ctx, kItemTrayLock, modelValue(ctx, static_cast<WORD>(kItemTrayLock0 + o)));
  (void)page;
}

bool excluded(DrvContext* ctx, const OptionNode* node, WORD v) { return RuleIsExcluded(node, v, ctx) != 0; }

// A tray the rules exclude may still be there through the override table:
// the first row naming it, unless both its values are excluded.
bool presentThroughOverride(DrvContext* ctx, const OptionNode* node, WORD v) {
  for (const TrayOverrideRow* row = TblValueStringOverrides(); row && row->valueId; ++row)
    if (row->valueId == v || row->substitute == v)
      return !(excluded(ctx, node, row->valueId) && excluded(ctx, node, row->substitute));
  return false;
}

LRESULT initTrays(DrvContext* ctx, PageDef* page, ControlDef* control) {
  HWND list = control->window;
  if (!list) return 1;
  if (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0 || (ctx->work && ctx->work->refreshRunning)) return 1;
  while (SendMessageW(list, LVM_DELETECOLUMN, 0, 0)) {
  }
  RECT client{};
  GetClientRect(list, &client);
  for (int i = 0; i < 4; ++i) {
    WCHAR title[kTextUnits] = {};
    ResLoadString(ctx, kColumnTitles + static_cast<UINT>(i), title, kTextUnits, 1);
    LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH | LVCF_FMT};
    col.fmt = LVCFMT_LEFT;
    col.cx = (client.right - client.left) / 4;
    col.pszText = title;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
  }
  ItemSet(ctx, kItemTrayList, 2);
  const OptionNode* node = control->node;
  bool first = true;
  int inserted = 0;
  for (const BYTE* c = node ? MdlNodeValues(node) : nullptr; c; c = ItemNextChoice(node, c)) {
    const WORD v = ItemChoiceValue(node, c, nullptr);
    if (v == 0) break;
    bool present = true;
    if (excluded(ctx, node, v)) {
      present = presentThroughOverride(ctx, node, v);
    } else {
      WCHAR text[kTextUnits] = {};
      ResLoadString(ctx, v, text, kTextUnits, 1);
      // The first tray listed becomes the list's value, and is shown selected.
      LVITEMW item{LVIF_TEXT | LVIF_PARAM | LVIF_STATE};
      item.iItem = inserted;
      item.pszText = text;
      item.lParam = v;
      item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      item.state = first ? LVIS_SELECTED | LVIS_FOCUSED : 0;
      if (SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) >= 0) ++inserted;
      if (first) ItemSet(ctx, kItemTrayList, v);
      first = false;
    }
    const int o = trayOrdinal(v);
    if (o >= 0) ItemSet(ctx, static_cast<WORD>(kItemTrayField0 + o), present ? 1 : 0);
  }
  showTray(ctx, page, currentOrdinal(ctx));
  return 1;
}

LRESULT drawTray(DrvContext* ctx, PageDef* page, ControlDef* control, const DRAWITEMSTRUCT* dis) {
  HDC dc = dis->hDC;
  if (dis->itemID == static_cast<UINT>(-1)) return 1;
  if (dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    const bool disabled = controlDisabled(control);
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    const int back = disabled ? COLOR_BTNFACE : selected ? COLOR_HIGHLIGHT : COLOR_WINDOW;
    const int fore = disabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
    const COLORREF oldBack = SetBkColor(dc, GetSysColor(back));
    const COLORREF oldText = SetTextColor(dc, GetSysColor(fore));
    WCHAR name[kTextUnits] = {};
    LVITEMW item{LVIF_TEXT | LVIF_PARAM};
    item.iItem = static_cast<int>(dis->itemID);
    item.pszText = name;
    item.cchTextMax = static_cast<int>(kTextUnits);
    SendMessageW(dis->hwndItem, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    const int o = trayOrdinal(static_cast<WORD>(item.lParam));
    LONG left = dis->rcItem.left;
    for (int cell = 0; cell < 4; ++cell) {
      const LONG width = static_cast<LONG>(SendMessageW(dis->hwndItem, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(cell), 0));
      const RECT r{left, dis->rcItem.top, left + width, dis->rcItem.bottom};
      left += width;
      WCHAR text[kTextUnits] = {};
      if (cell == 0) std::copy(name, name + kTextUnits, text);
      // A tray without ordinal has no settings of its own: its cells stay empty.
      else if (o >= 0 && cell == 1)
        ResLoadString(ctx, trayCodeString(ctx, static_cast<WORD>(kItemTrayPaper0 + o), kItemOutPaperSize), text, kTextUnits, 1);
      else if (o >= 0 && cell == 3)
        ResLoadString(ctx, trayCodeString(ctx, static_cast<WORD>(kItemTrayMedia0 + o), kItemMediaType), text, kTextUnits, 1);
      if (cell == 2) {
        HBRUSH brush = CreateSolidBrush(GetSysColor(back));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        if (o >= 0) {
          const bool turned = (modelValue(ctx, static_cast<WORD>(kItemTrayOrient0 + o)) != 0) ==
                              (modelValue(ctx, kItemMachineTypeFeed) == 1);
          DlgDrawBitmap(ctx, page, control, dc, &r, width / 2, (r.bottom - r.top) / 2,
                        bitmapId(turned ? kBitmapFeedLandscape : kBitmapFeedPortrait), kPicCentreX | kPicCentreY, 0);
        }
        continue;
      }
      cellText(dc, r, r.left, text);
    }
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
  }
  if ((dis->itemAction & ODA_FOCUS) || (dis->itemState & ODS_FOCUS)) DrawFocusRect(dc, &dis->rcItem);
  return 1;
}

LRESULT trayList(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: return initTrays(ctx, page, control);
    case WM_DRAWITEM:
      return lParam ? drawTray(ctx, page, control, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) : 0;
    case WM_COMMAND: return isFrom(control, msg, wParam, lParam) ? 1 : 0;
    case WM_NOTIFY: {
      if (!isFrom(control, msg, wParam, lParam)) return 0;
      const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
      if (nm->hdr.code != LVN_ITEMCHANGED) return 1;
      CtxBroadcastRecheck(ctx);
      const auto value = static_cast<WORD>(nm->lParam);
      if ((nm->uNewState & LVIS_SELECTED) && value != modelValue(ctx, kItemTrayList)) {
        ItemSet(ctx, kItemTrayList, value);
        showTray(ctx, page, trayOrdinal(value));
        DlgRefreshPage(ctx, page, 0);
      }
      return 1;
    }
    default: return 0;
  }
}

// ---- Per-tray edits -----------------------------------------------------------------------

LRESULT trayEdit(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  const WORD id = control->controlId;
  const int o = currentOrdinal(ctx);
  ControlDef* trays = controlOf(ctx, page, kTrayList);
  if (id == kPortrait || id == kLandscape) {
    if ((msg != WM_COMMAND && msg != WM_PAINT) || (msg == WM_COMMAND && LOWORD(wParam) != id)) return 0;
    if (msg == WM_COMMAND) CtlDispatchCommand(ctx, page, control, wParam, lParam);
    // The group's value names the checked button. A value that names
    // neither (a setting that cannot hold the button ids) is no answer: a
    // refresh then writes nothing, and a click goes by the button clicked,
    // so a tray's orientation is never taken from a value that means none.
    const uint64_t group = modelValue(ctx, kItemOrientation);
    const bool named = group == kPortrait || group == kLandscape;
    if (!named && msg == WM_PAINT) return 0;
    const uint64_t v = (named ? group : id) == kPortrait ? 0 : 1;
    if (o >= 0 && (modelValue(ctx, static_cast<WORD>(kItemTrayOrient0 + o)) != v || msg == WM_COMMAND)) {
      ItemSet(ctx, static_cast<WORD>(kItemTrayOrient0 + o), v);
      repaint(trays);
    }
    if (msg == WM_PAINT) return 0;
    pageChanged(page);
    DlgRefreshPage(ctx, page, 1);
    return 1;
  }
  if (msg != WM_COMMAND || LOWORD(wParam) != id) return 0;
  if ((id == kPaperChoice || id == kMediaChoice) && HIWORD(wParam) != CBN_SELCHANGE) return 0;
  CtlDispatchCommand(ctx, page, control, wParam, lParam);
  if (id == kDefaults) {
    pageChanged(page);
    repaint(controlOf(ctx, page, kOptionList));
    reloadTrays(ctx, page);
    DlgRefreshPage(ctx, page, 1);
    return 1;
  }
  // Each edit writes the selected tray's own setting, and only that one.
  if (o >= 0) {
    const WORD from = id == kPaperChoice ? kItemPaperChoice : id == kMediaChoice ? kItemMediaChoice : kItemTrayLock;
    const WORD to = static_cast<WORD>((id == kPaperChoice ? kItemTrayPaper0 : id == kMediaChoice ? kItemTrayMedia0
                                                                                                  : kItemTrayLock0) + o);
    ItemSet(ctx, to, modelValue(ctx, from));
  }
  repaint(trays);
  return 1;
}

}  // namespace

const OptionRule* FmOptFindRule(DWORD optionId, DWORD machineCode) {
  if (optionId == 0) return nullptr;
  for (const OptionRule* row = TblInstalledOptions(machineCode); row && row->optionId; ++row)
    if (row->optionId == optionId) return row;
  return nullptr;
}

int FmOptIsOn(DrvContext* ctx, const OptionRule* rule) {
  if (!ctx || !rule || rule->optionId == 0) return 0;
  if (modelValue(ctx, static_cast<WORD>(rule->item)) != rule->value) return 0;
  if (rule->item2 && modelValue(ctx, static_cast<WORD>(rule->item2)) != rule->value2) return 0;
  return 1;
}

int FmOptResolveDependencies(DrvContext* ctx, const OptionRule* switched) {
  if (!ctx) return 0;
  int result = 0;
  for (const OptionRule* row = TblInstalledOptions(0); row && row->optionId; ++row) {
    if (!row->prerequisites || !FmOptIsOn(ctx, row)) continue;
    bool met = false;
    for (const OptionPrerequisite* p = row->prerequisites; p->item && !met; ++p)
      met = FmOptIsOn(ctx, FmOptFindRule(p->optionId, 0)) != 0;
    if (met) continue;
    const OptionPrerequisite* pick = row->prerequisites;
    const OptionRule* rule = FmOptFindRule(pick->optionId, 0);
    if (rule == switched || !rule) {
      // The second of the list, when there is one.
      rule = pick[1].item ? FmOptFindRule(pick[1].optionId, 0) : nullptr;
    }
    if (!rule) continue;
    setOn(ctx, rule);
    if (rule->flagA) result |= 1;
    if (rule->flagB) result |= 2;
  }
  return result;
}

uint64_t FmOptDialogTakes(void) {
  uint64_t mask = 0;
  for (UINT msg : {WM_INITDIALOG, WM_DRAWITEM, WM_LBUTTONUP, WM_CHAR, WM_NOTIFY, WM_COMMAND, WM_PAINT})
    mask |= FmTakeBit(msg);
  return mask;
}

LRESULT FmOptPageHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!ctx || !page || !control) return 0;
  switch (control->controlId) {
    case kOptionList: return optionList(ctx, page, control, msg, wParam, lParam);
    case kTrayList: return trayList(ctx, page, control, msg, wParam, lParam);
    case kPaperChoice:
    case kMediaChoice:
    case kPortrait:
    case kLandscape:
    case kTrayLock:
    case kDefaults: return trayEdit(ctx, page, control, msg, wParam, lParam);
    default: return 0;
  }
}

ZELT_FM_DIALOG(FmOptDialogHook) {
  (void)state;
  if (!page || page->pageId != kPageOptions) return 0;
  return FmOptPageHook(ctx, page, control, msg, wParam, lParam);
}
