// Combo and list kinds, the hidden-function and preset icon lists, the tab
// control and the settings tree (kinds 42-50, 104 and 105).
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "control_kinds.h"
#include "dialogs/dialog_later.h"
#include "kinds.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_states.h"
#include "settings/name_tables.h"
#include "settings/page_lookup.h"
#include "settings/res_string_lists.h"
#include "settings/res_strings.h"
#include "storage/user_lists.h"
#include "zplat/beep.h"

namespace {

constexpr size_t kTextUnits = 1025;
constexpr int kHiddenFunctionEntries = 96;

struct ListMessages {
  UINT reset, add, setData, getData, count, setCursel, getCursel, getText, getTextLen;
  int err;
};
constexpr ListMessages kListBox{LB_RESETCONTENT, LB_ADDSTRING, LB_SETITEMDATA, LB_GETITEMDATA, LB_GETCOUNT,
                                LB_SETCURSEL,    LB_GETCURSEL, LB_GETTEXT,     LB_GETTEXTLEN,  LB_ERR};
constexpr ListMessages kComboBox{CB_RESETCONTENT, CB_ADDSTRING, CB_SETITEMDATA, CB_GETITEMDATA, CB_GETCOUNT,
                                 CB_SETCURSEL,    CB_GETCURSEL, CB_GETLBTEXT,   CB_GETLBTEXTLEN, CB_ERR};

bool isCombo(const ControlDef* control) { return control->kind == 43 || control->kind == 48; }
const ListMessages& messagesOf(const ControlDef* control) { return isCombo(control) ? kComboBox : kListBox; }

// The value compared with the entries: the combos of 16-bit settings
// compare the low half only.
int64_t wantedData(DrvContext* ctx, const ControlDef* control) {
  const uint64_t value = ItemGetMappedValue(ctx, control->item);
  const unsigned type = ItemType(control->item);
  if (isCombo(control) && (type == 2 || type == 5)) return static_cast<int64_t>(value & 0xFFFF);
  return static_cast<int32_t>(value);
}

int64_t entryData(HWND window, const ListMessages& m, LRESULT index, bool low16) {
  const LRESULT data = SendMessageW(window, m.getData, static_cast<WPARAM>(index), 0);
  return low16 ? static_cast<int64_t>(data & 0xFFFF) : static_cast<int32_t>(data);
}

// What the list was last filled with, kept while nothing but this file
// has changed its entries: a refill of the same entries is passed over and
// the entry of a value is found without asking the window. The mark on the
// control says the record still holds; binding the control to a window and
// any message that may change the entries take it away.
struct ListRecord {
  HWND window = nullptr;
  std::vector<WORD> values;   // the entries' item data, in the list's order
  std::u16string texts;       // the entries' texts, each ended by a 0
  bool textless = false;      // filled without texts (kinds 47 and 49)
  ULONGLONG settled = 0;      // the texts' library serial when no text was substituted, else 0
};

// Contexts come and go: the records are dropped all at once past this many
// (a control without its record is simply filled again).
constexpr size_t kMaxRecords = 4096;
std::mutex g_recordsLock;
std::unordered_map<const ControlDef*, ListRecord> g_records;

bool recorded(const ControlDef* control) { return (control->marks & kCtlMarkListRecorded) != 0; }

// Only a window our subclass procedure runs sees every message that might
// change its entries: the record is kept and trusted for no other.
bool watched(const ControlDef* control) {
  return GetWindowLongPtrW(control->window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CtlSubclassProc);
}

// The index of the first entry whose item data is `wanted` as the list
// holds it; -2 when the list must be asked.
LRESULT recordedEntry(const ControlDef* control, int64_t wanted) {
  if (!recorded(control) || !watched(control)) return -2;
  std::lock_guard lock(g_recordsLock);
  const auto it = g_records.find(control);
  if (it == g_records.end() || it->second.window != control->window) return -2;
  const std::vector<WORD>& values = it->second.values;
  for (size_t i = 0; i < values.size(); ++i)
    if (static_cast<int64_t>(values[i]) == wanted) return static_cast<LRESULT>(i);
  return -1;
}

LRESULT findEntry(DrvContext* ctx, const ControlDef* control, int64_t wanted) {
  const LRESULT known = recordedEntry(control, wanted);
  if (known != -2) return known;
  const ListMessages& m = messagesOf(control);
  const unsigned type = ItemType(control->item);
  const bool low16 = isCombo(control) && (type == 2 || type == 5);
  const LRESULT count = SendMessageW(control->window, m.count, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (entryData(control->window, m, i, low16) == wanted) return i;
  (void)ctx;
  return -1;
}

// Selects the entry of the current value; clears the selection when none
// matches unless `keep`. `selected` is the list's selection when the caller
// knows it, else -2 (the list is asked).
void selectCurrent(DrvContext* ctx, const ControlDef* control, bool keep, LRESULT selected = -2) {
  const ListMessages& m = messagesOf(control);
  const LRESULT at = findEntry(ctx, control, wantedData(ctx, control));
  if (at < 0) {
    if (!keep) SendMessageW(control->window, m.setCursel, static_cast<WPARAM>(-1), 0);
    return;
  }
  if (selected == -2) selected = SendMessageW(control->window, m.getCursel, 0, 0);
  if (selected != at)
    SendMessageW(control->window, m.setCursel, static_cast<WPARAM>(at), 0);
}

bool excluded(DrvContext* ctx, const OptionNode* node, const BYTE* choice, WORD* value) {
  const RuleItem* rules = nullptr;
  *value = ItemChoiceValue(node, choice, &rules);
  return rules && RuleIsExcluded(node, *value, ctx);
}

// Adds an entry and, when it was added, its value as item data.
void addEntry(HWND window, const ListMessages& m, const WCHAR* text, WORD value) {
  const LRESULT at = SendMessageW(window, m.add, 0, reinterpret_cast<LPARAM>(text));
  if (at >= 0) SendMessageW(window, m.setData, static_cast<WPARAM>(at), value);
}

// The restriction refusal of a value the rules disable: shown over the
// control; true when the value is refused.
bool refuseRestricted(DrvContext* ctx, ControlDef* control, int64_t value) {
  const auto* status = static_cast<const KindDataStatus*>(CtlGetKindData(control, 4));
  if (!status || !status->refuse || !control->restrictionId || !control->node) return false;
  if (!RuleGetControlState(control->node, static_cast<WORD>(value & 0xFFFF), ctx)) return false;
  WCHAR text[kTextUnits] = {};
  ResLoadString(ctx, control->restrictionId, text, kTextUnits, 1);
  MessageBoxW(control->window, text, u"Information", MB_ICONINFORMATION);
  return true;
}

void sheetChanged(PageDef* page) {
  if (page && page->window)
    SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
}

}  // namespace

void CtlListForget(ControlDef* control) {
  if (control) control->marks &= ~kCtlMarkListRecorded;
}

void CtlListNoteChange(ControlDef* control, UINT message) {
  if (!control) return;
  switch (message) {
    // Questions and the selection leave the entries as they are.
    case CB_GETCOUNT:
    case CB_GETCURSEL:
    case CB_SETCURSEL:
    case CB_GETITEMDATA:
    case CB_GETLBTEXT:
    case CB_GETLBTEXTLEN:
    case CB_GETDROPPEDSTATE:
    case CB_GETITEMHEIGHT:
    case LB_GETCOUNT:
    case LB_GETCURSEL:
    case LB_SETCURSEL:
    case LB_GETITEMDATA:
    case LB_GETTEXT:
    case LB_GETTEXTLEN:
    case LB_GETITEMHEIGHT:
    case LB_GETTOPINDEX:
      return;
    default:
      if ((message >= 0x140 && message < 0x170) || (message >= 0x180 && message < 0x1C0) || message == WM_DESTROY ||
          message == WM_NCDESTROY)
        control->marks &= ~kCtlMarkListRecorded;
      return;
  }
}

LRESULT CtlListFill(DrvContext* ctx, PageDef* /*page*/, ControlDef* control) {
  if (!control || !control->item || !control->node || !control->window) return 0;
  const ListMessages& m = messagesOf(control);
  ListRecord wanted;
  wanted.window = control->window;
  wanted.textless = control->kind == 47 || control->kind == 49;
  wanted.values.reserve(16);
  const OptionNode* node = control->node;
  for (const BYTE* c = MdlNodeValues(node); c; c = ItemNextChoice(node, c)) {
    WORD value = 0;
    const bool out = excluded(ctx, node, c, &value);
    if (value == 0) break;
    if (out) continue;
    wanted.values.push_back(value);
  }
  // An entry without text is empty; the texts are loaded only when they
  // are needed (a combo's record may already tell them).
  bool loaded = false;
  auto loadTexts = [&] {
    if (loaded) return;
    loaded = true;
    if (wanted.textless) {
      wanted.texts.assign(wanted.values.size(), u'\0');
      return;
    }
    wanted.texts.reserve(256);
    const ResListOrigin origin = ResLoadStringList(ctx, wanted.values.data(), wanted.values.size(), &wanted.texts);
    wanted.settled = origin.live ? 0 : origin.serial;
  };
  // A combo showing these very entries keeps them: only the selection is
  // set as a refill would leave it. (A list box's scroll position would
  // move with a refill, so it is always filled.) Texts loaded from the same
  // read of the same library without substitution are the texts recorded,
  // so they are compared only when that cannot be told.
  bool same = false;
  if (isCombo(control) && recorded(control) && watched(control)) {
    bool candidate = false;
    bool textsKnown = false;
    ULONGLONG settled = 0;
    {
      std::lock_guard lock(g_recordsLock);
      const auto it = g_records.find(control);
      if (it != g_records.end() && it->second.window == wanted.window && it->second.values == wanted.values &&
          it->second.textless == wanted.textless) {
        candidate = true;
        textsKnown = wanted.textless || wanted.values.empty();
        settled = it->second.settled;
      }
    }
    if (candidate && !textsKnown && settled && ResStringListSerial(ctx) == settled) textsKnown = true;
    if (candidate && !textsKnown) {
      loadTexts();
      std::lock_guard lock(g_recordsLock);
      const auto it = g_records.find(control);
      textsKnown = it != g_records.end() && it->second.window == wanted.window &&
                   it->second.values == wanted.values && it->second.texts == wanted.texts;
    }
    same = candidate && textsKnown;
  }
  if (same) {
    // A refill leaves no selection until the select step finds the value.
    const bool keep = control->kind == 48 && !(control->item->state & kItemStateChangeMask);
    if (keep && findEntry(ctx, control, wantedData(ctx, control)) < 0) {
      if (SendMessageW(control->window, m.getCursel, 0, 0) != -1)
        SendMessageW(control->window, m.setCursel, static_cast<WPARAM>(-1), 0);
      return 0;
    }
    selectCurrent(ctx, control, keep);
    return 0;
  }
  loadTexts();
  control->marks &= ~kCtlMarkListRecorded;
  SendMessageW(control->window, m.reset, 0, 0);
  // The record holds only when every entry went where the adds said, in
  // order (no sorted list, no refused add).
  bool inOrder = true;
  const WCHAR* text = wanted.texts.data();
  for (size_t i = 0; i < wanted.values.size(); ++i) {
    const LRESULT at = SendMessageW(control->window, m.add, 0, reinterpret_cast<LPARAM>(text));
    if (at >= 0) SendMessageW(control->window, m.setData, static_cast<WPARAM>(at), wanted.values[i]);
    if (at != static_cast<LRESULT>(i)) inOrder = false;
    text += std::char_traits<char16_t>::length(text) + 1;
  }
  // A list our procedure watched through the reset and every add holds no
  // selection: the reset cleared it and an add after it moves none.
  LRESULT selected = -2;
  if (inOrder && watched(control)) {
    std::lock_guard lock(g_recordsLock);
    if (g_records.size() >= kMaxRecords) g_records.clear();
    g_records[control] = std::move(wanted);
    control->marks |= kCtlMarkListRecorded;
    selected = -1;
  }
  // The list box of kind 42 is selected by its refresh.
  if (control->kind == 42) return 0;
  selectCurrent(ctx, control, control->kind == 48 && !(control->item->state & kItemStateChangeMask), selected);
  return 0;
}

void CtlComboSelectValue(DrvContext* ctx, PageDef* /*page*/, ControlDef* control) {
  if (control && control->item && control->window) selectCurrent(ctx, control, false);
}

void CtlListSelectValue(DrvContext* ctx, PageDef* /*page*/, ControlDef* control) {
  if (control && control->item && control->window) selectCurrent(ctx, control, false);
}

void CtlChoiceSelectValue(DrvContext* ctx, PageDef* /*page*/, ControlDef* control) {
  if (!control || !control->item || !control->window) return;
  // Only a setting that moved is shown again; the selection is never cleared.
  if ((control->item->state & kItemStateChangeMask) != kItemStateChanged) return;
  selectCurrent(ctx, control, true);
}

LRESULT CtlComboCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM /*lParam*/) {
  if (HIWORD(wParam) != CBN_SELCHANGE || !control || !control->item || !control->window || !page) return 0;
  if (!ctx || page->pageId != ctx->currentPage) return 0;
  const uint64_t old = ItemGetMappedValue(ctx, control->item);
  const LRESULT at = SendMessageW(control->window, CB_GETCURSEL, 0, 0);
  if (at < 0) return 0;
  const auto value = static_cast<uint64_t>(SendMessageW(control->window, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
  if (refuseRestricted(ctx, control, static_cast<int64_t>(value))) {
    selectCurrent(ctx, control, false);
    return 1;
  }
  if (value == old) {
    DlgChangeOption(ctx, page, control, 0, 0);
    return 1;
  }
  DlgChangeOption(ctx, page, control, value, 1);
  if (ItemGetMappedValue(ctx, control->item) != old) {
    FmRecord<kFmEventChoiceChanged> event{control};
    CtxBroadcastEvent(ctx, kFmEventChoiceChanged, &event);
  }
  return 1;
}

LRESULT CtlListCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM /*lParam*/) {
  if (HIWORD(wParam) != LBN_SELCHANGE || !control || !control->item || !control->window) return 0;
  const LRESULT at = SendMessageW(control->window, LB_GETCURSEL, 0, 0);
  if (at < 0) return 0;
  const auto value = static_cast<uint64_t>(SendMessageW(control->window, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
  if (value == ItemGetMappedValue(ctx, control->item)) return 0;
  if (refuseRestricted(ctx, control, static_cast<int64_t>(value))) {
    selectCurrent(ctx, control, false);
    return 1;
  }
  DlgChangeOption(ctx, page, control, value, 1);
  return 1;
}

LRESULT CtlHiddenFunctionMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                                 LPARAM /*lParam*/) {
  if (!control || !control->window) return 0;
  if (message != WM_LBUTTONUP && !(message == WM_CHAR && wParam == VK_SPACE)) return 0;
  const auto* list = static_cast<const KindDataSettingList*>(CtlGetKindData(control, 349));
  const LRESULT at = SendMessageW(control->window, LB_GETCURSEL, 0, 0);
  // Only the list's 96 entries name settings; a further entry toggles nothing.
  if (list && at >= 0 && at < kHiddenFunctionEntries && (control->state & 0xC) == 0) {
    const WORD id = list->ids[at];
    ItemSet(ctx, id, ItemGet(ctx, id, nullptr) ? 0 : 1);
    InvalidateRect(control->window, nullptr, FALSE);
  }
  sheetChanged(page);
  return 0;
}

LRESULT CtlPresetListFill(DrvContext* ctx, PageDef* /*page*/, ControlDef* control) {
  if (!control || !control->item || !control->node || !control->window) return 0;
  SendMessageW(control->window, LB_RESETCONTENT, 0, 0);
  const int limit = UlistGetPresetCount(ctx);
  const OptionNode* node = control->node;
  int entries = 0;
  for (const BYTE* c = MdlNodeValues(node); c && entries < limit; c = ItemNextChoice(node, c)) {
    const WORD value = ItemChoiceValue(node, c, nullptr);
    if (value == 0) break;
    WCHAR text[kTextUnits] = {};
    ResLoadString(ctx, value, text, kTextUnits, 1);
    addEntry(control->window, kListBox, text, value);
    ++entries;
  }
  selectCurrent(ctx, control, false);
  return 0;
}

LRESULT CtlPresetListCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM /*lParam*/) {
  if (HIWORD(wParam) != LBN_SELCHANGE || !control || !control->item || !control->window) return 0;
  const LRESULT at = SendMessageW(control->window, LB_GETCURSEL, 0, 0);
  if (at < 0) return 0;
  const LRESULT length = SendMessageW(control->window, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0);
  if (length < 0 || length >= static_cast<LRESULT>(kTextUnits)) return 0;
  WCHAR key[kTextUnits] = {};
  SendMessageW(control->window, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(key));
  const auto data = static_cast<uint64_t>(SendMessageW(control->window, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
  UlistPresetSnapshot(ctx, nullptr, kUlistSnapshotFree);
  const int depth = CtxSnapshotDepth(ctx);
  CtxPushSnapshot(ctx);
  // A refused push (the stack is full or memory short) loads nothing: the
  // current settings stay and so does the selection.
  if (CtxSnapshotDepth(ctx) == depth) {
    MessageBeep(static_cast<UINT>(-1));
    selectCurrent(ctx, control, false);
    return 1;
  }
  // Once for the choice (the fallback to the first entry below included):
  // a save that died after its rename is finished before the load.
  UlistRepairPendingPresetSave(ctx);
  UlistLoadPreset(ctx, key);
  ItemSetMappedValue(ctx, control->item, data);
  if (DlgChangeOption(ctx, page, control, 0, 0)) {
    CtxPopSnapshot(ctx, 1);
    MessageBeep(static_cast<UINT>(-1));
    WCHAR first[kTextUnits] = {};
    if (SendMessageW(control->window, LB_GETTEXTLEN, 0, 0) < static_cast<LRESULT>(kTextUnits) &&
        SendMessageW(control->window, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first)) >= 0) {
      UlistLoadPreset(ctx, first);
      ItemSetMappedValue(ctx, control->item, static_cast<uint64_t>(SendMessageW(control->window, LB_GETITEMDATA, 0, 0)));
    }
    if (ItemGet(ctx, 362, nullptr) || ItemGet(ctx, 363, nullptr))
      DlgRunTransacts(ctx, page, control->node, control->postCommand);
    selectCurrent(ctx, control, false);
  } else {
    CtxPopSnapshot(ctx, 0);
  }
  DlgRefreshPage(ctx, page, 1);
  return 1;
}

namespace {

// Type 6, one tab: caption string id, control count, the u16 control ids.
struct TabRow {
  WORD caption;
  SHORT count;
  const WORD* ids;
};
static_assert(sizeof(TabRow) == 16);

void showTab(const ControlDef* control, const PageDef* page, LRESULT shown) {
  const auto* tabs = static_cast<const KindDataTabs*>(CtlGetKindData(control, 6));
  if (!tabs || !tabs->rows || !page || !page->window) return;
  const auto* rows = static_cast<const TabRow*>(tabs->rows);
  // Hide the others first: a control listed under the shown tab and under
  // another one ends up shown.
  for (SHORT k = 0; k < tabs->count; ++k)
    if (k != shown)
      for (SHORT i = 0; rows[k].ids && i < rows[k].count; ++i)
        if (HWND item = GetDlgItem(page->window, rows[k].ids[i])) ShowWindow(item, SW_HIDE);
  if (shown >= 0 && shown < tabs->count)
    for (SHORT i = 0; rows[shown].ids && i < rows[shown].count; ++i)
      if (HWND item = GetDlgItem(page->window, rows[shown].ids[i])) ShowWindow(item, SW_SHOW);
}

}  // namespace

LRESULT CtlTabFill(DrvContext* ctx, PageDef* page, ControlDef* control) {
  const auto* tabs = static_cast<const KindDataTabs*>(CtlGetKindData(control, 6));
  if (!tabs || !tabs->rows || !control->window) return 0;
  const auto* rows = static_cast<const TabRow*>(tabs->rows);
  for (SHORT k = 0; k < tabs->count; ++k) {
    WCHAR text[kTextUnits] = {};
    ResLoadString(ctx, rows[k].caption, text, kTextUnits, 1);
    TCITEMW item{TCIF_TEXT | TCIF_PARAM};
    item.pszText = text;
    item.lParam = reinterpret_cast<LPARAM>(ctx);
    SendMessageW(control->window, TCM_INSERTITEMW, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&item));
  }
  showTab(control, page, 0);
  return 0;
}

LRESULT CtlTabMessage(DrvContext* /*ctx*/, PageDef* page, ControlDef* control, UINT message, WPARAM /*wParam*/,
                      LPARAM lParam) {
  if (message != WM_NOTIFY || !control || !control->window) return 0;
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!header || header->hwndFrom != control->window || header->code != TCN_SELCHANGE) return 0;
  showTab(control, page, SendMessageW(control->window, TCM_GETCURSEL, 0, 0));
  return 0;
}

LRESULT CtlSettingsTreeFill(DrvContext* ctx, PageDef* /*page*/, ControlDef* control) {
  if (!ctx || !control || !control->window || !ctx->pages) return 0;
  SendMessageW(control->window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  const auto* pages = static_cast<const PageDef*>(ctx->pages->rows);
  for (WORD p = 0; pages && p < ctx->pages->count; ++p) {
    const PageDef& page = pages[p];
    std::u16string name;
    if (page.name) {
      const int n = MultiByteToWideChar(CP_ACP, 0, page.name, -1, nullptr, 0);
      if (n > 0) {
        name.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_ACP, 0, page.name, -1, name.data(), n);
        name.resize(static_cast<size_t>(n - 1));
      }
    }
    TVINSERTSTRUCTW root{};
    root.hParent = TVI_ROOT;
    root.hInsertAfter = TVI_LAST;
    root.item.mask = TVIF_TEXT | TVIF_PARAM;
    root.item.pszText = name.data();
    root.item.lParam = reinterpret_cast<LPARAM>(ctx);
    auto parent = reinterpret_cast<HTREEITEM>(
        SendMessageW(control->window, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&root)));
    for (SHORT i = 0; parent && page.controls && i < page.controlCount; ++i) {
      const ControlDef& c = page.controls[i];
      WCHAR text[kTextUnits] = {};
      const SymbolDef* symbol = TblFindSymbolById(c.symbol);
      if (symbol && symbol->name) {
        WCHAR symbolName[512] = {};
        MultiByteToWideChar(CP_ACP, 0, symbol->name, -1, symbolName, 511);
        const int64_t value = c.item ? static_cast<int32_t>(ItemGetMappedValue(ctx, c.item)) : 0;
        swprintf(text, kTextUnits, u"%s\uFF1A%d", symbolName, static_cast<int>(value));
      } else {
        swprintf(text, kTextUnits, u"none");
      }
      TVINSERTSTRUCTW entry{};
      entry.hParent = parent;
      entry.hInsertAfter = TVI_LAST;
      entry.item.mask = TVIF_TEXT | TVIF_PARAM;
      entry.item.pszText = text;
      entry.item.lParam = reinterpret_cast<LPARAM>(ctx);
      SendMessageW(control->window, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&entry));
    }
  }
  return 0;
}
