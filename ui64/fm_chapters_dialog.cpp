// The chapter and cover dialogs: the chapters module's dialog hook for the
// covers and inserts sheet (1042), the cover, insert, back cover and
// reverse cover dialogs (1030, 1031, 1043, 4014) and the chapter dialog
// (1044), and its commands 300-302: add entries from the typed page text,
// delete the selected entry, delete them all.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dialogs/dialog_change.h"
#include "features/fm_chapters.h"
#include "fm_dialog_hooks.h"
#include "kinds/kinds.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "pictures/pictures.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/item_states.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"
#include "settings/validation.h"
#include "storage/data_folders.h"
#include "zplat/wingdi_paint.h"

namespace {

// The page ids FmChapDialogHook switches on. Two of its pages, the covers sheet and the chapter
// dialog, share FmChapPageHook, and the other four share FmCoverPageHook.
enum : WORD {
  kPageCover = 1030,
  kPageMark = 1031,
  kPageCovers = 1042,
  kPageBackCover = 1043,
  kPageChapter = 1044,
  kPageReverseCover = 4014,
};
enum : WORD {
  kCtlPageEdit = 2776,
  kCtlChapterTray = 2771,
  kCtlChapterList = 2800,
  kCtlSheetList = 2813,
  kCtlChapterSwitch = 2726,
};
enum : WORD {
  kItemDefaultSource = 13,
  kItemFuncSelectChapter = 69,
  kItemCoverDefTray = 10276,
  kItemMpDefTray = 10277,
  kItemReverseCoverDefTray = 10288,
};
enum : UINT {
  kMsgBadCharacter = 12049,
  kMsgBadPages = 10073,
  kMsgTooMany = 10065,
  kMsgDeleteOne = 10064,
  kMsgDeleteAll = 12001,
  kMsgSourceTray = 10074,
};
// Sizes the block AddCommand allocates and is the bound the add step in ParsePages enforces, so
// the two must keep using the same constant.
constexpr int32_t kPageListEntries = 512;
// Units of the page text read (without the terminator).
constexpr size_t kPageTextUnits = 512;
constexpr int32_t kAutoSource = 7;  // DMBIN_AUTO

// ---- Messages ---------------------------------------------------------------------

int ShowMessage(DrvContext* ctx, PageDef* page, UINT id, UINT style) {
  // The text goes through the work area's shared scratch buffer, so ctx->work must be set; the
  // commands and the page hook check that before they get here. Emptying the buffer first means a
  // string that does not load cannot show what an earlier use left there. The result is the button
  // pressed, which the delete commands compare with IDOK.
  WCHAR* text = ctx->work->scratch;
  text[0] = 0;
  ResLoadString(ctx, id, text, kScratchUnits, 1);
  return MessageBoxW(page ? page->window : nullptr, text, PdataGetPrinterName(ctx), style);
}

// Returns a pointer into the page's own control array, not a copy, or null when the page, its
// controls or the id is absent.
ControlDef* FindControl(PageDef* page, WORD id) {
  if (!page || !page->controls) return nullptr;
  for (int i = 0; i < page->controlCount; ++i)
    if (page->controls[i].controlId == id) return &page->controls[i];
  return nullptr;
}

// Prefers the window recorded in the control definition and falls back to asking the dialog for
// the id. A null result is normal while no dialog window exists; Repaint and SelectListEntry then
// do nothing.
HWND ListWindow(PageDef* page) {
  if (const ControlDef* c = FindControl(page, kCtlChapterList); c && c->window) return c->window;
  return page && page->window ? GetDlgItem(page->window, kCtlChapterList) : nullptr;
}

void FocusPageEdit(PageDef* page) {
  if (page && page->window)
    if (HWND edit = GetDlgItem(page->window, kCtlPageEdit)) SetFocus(edit);
}

void Repaint(PageDef* page, BOOL erase) {
  if (HWND list = ListWindow(page)) InvalidateRect(list, nullptr, erase);
}

void SelectListEntry(PageDef* page, int32_t index) {
  if (HWND list = ListWindow(page)) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Narrowing to 16 bits and widening again extends the sign, so a stored 0xFFFF comes back as -1.
// Tray values compared with this result need the same treatment.
int32_t Raw16(DrvContext* ctx, WORD id) { return static_cast<int16_t>(ItemGetRaw(ctx, id, nullptr)); }

// ---- Tray choices -----------------------------------------------------------------------

// One choice's text and whether the rules offer it.
struct Choice {
  // Serves three ends: the string id of the displayed text, the combo entry's item data, and the
  // input to FmTrayOrdinal.
  WORD value;
  // The choice turned back into the item's stored form; its low 16 bits are what the mark tests
  // compare with a default tray.
  uint64_t stored;
};

// The offered choices of the control's option node, in node order.
std::vector<Choice> OfferedChoices(DrvContext* ctx, const ControlDef* control) {
  std::vector<Choice> out;
  const OptionNode* node = control->node;
  // The walk ends at a null choice or at a choice value of 0, whichever comes first. Rules are
  // evaluated only for choices that carry some, and an excluded choice is left out of the list
  // entirely instead of being shown disabled.
  for (const BYTE* c = MdlNodeValues(node); c; c = ItemNextChoice(node, c)) {
    const RuleItem* rules = nullptr;
    const WORD value = ItemChoiceValue(node, c, &rules);
    if (value == 0) break;
    if (rules && RuleIsExcluded(node, value, ctx)) continue;
    out.push_back({value, ItemUnmapValue(ctx, control->item, value)});
  }
  return out;
}

void AddChoice(DrvContext* ctx, HWND combo, WORD value, UINT mark) {
  WCHAR text[160] = {};
  // The name is limited to 96 of the 160 units so that the three spaces and the mark behind it
  // still have room; the mark then gets whatever remains, 160 - n.
  ResLoadString(ctx, value, text, 96, 1);
  if (mark) {
    size_t n = 0;
    while (text[n]) ++n;
    text[n++] = u' ';
    text[n++] = u' ';
    text[n++] = u' ';
    ResLoadString(ctx, mark, text + n, 160 - n, 1);
  }
  const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  // The item data is attached at the index the combo returned, which need not be the end of the
  // list if the combo sorts. CB_ERR and CB_ERRSPACE are negative, so a failed insertion gets no
  // data.
  if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), value);
}

// marks(choice) -> the mark string id, 0 for none.
template <typename Marks>
int FillChoice(DrvContext* ctx, PageDef* page, ControlDef* control, Marks marks) {
  // A control with an item but no choices has its combo emptied, so no old entries stay behind.
  // Every path returns 1, with or without a window to fill.
  if (!control->item || !control->node || !MdlNodeValues(control->node)) {
    if (control->item && control->window) SendMessageW(control->window, CB_RESETCONTENT, 0, 0);
    return 1;
  }
  if (!control->window) return 1;
  SendMessageW(control->window, CB_RESETCONTENT, 0, 0);
  for (const Choice& c : OfferedChoices(ctx, control)) AddChoice(ctx, control->window, c.value, marks(c));
  // Must follow the filling: CB_RESETCONTENT dropped the earlier selection along with the entries.
  CtlComboSelectValue(ctx, page, control);
  return 1;
}

}  // namespace

// Fills a tray combo and marks the choice that matches the default tray held in defaultItem. The
// mark needs bidiBit to be set in the bidi function flags; without it the same choices appear
// unmarked.
int FmChapFillTrayChoice(DrvContext* ctx, PageDef* page, ControlDef* control, WORD defaultItem, DWORD bidiBit,
                         UINT markId) {
  // Raw16 may have extended a sign into the upper bits, so the comparison below masks both sides
  // to 16 bits: a default of -1 still matches a stored 0xFFFF.
  const auto d = static_cast<uint64_t>(static_cast<int64_t>(Raw16(ctx, defaultItem)));
  const bool bidi = (CtxGetBidiFunc(ctx) & bidiBit) != 0;
  return FillChoice(ctx, page, control,
                    [&](const Choice& c) -> UINT { return bidi && (c.stored & 0xFFFF) == (d & 0xFFFF) ? markId : 0; });
}

namespace {

// The chapter tray choice: three marks, each by the printer's default tray
// for that use or by the model's tray mask.
int FillChapterTrayChoice(DrvContext* ctx, PageDef* page, ControlDef* control) {
  const int32_t trayMax = static_cast<int32_t>(ItemGetRaw(ctx, kChapItemTrayMax, nullptr) & 0xFF);
  const DWORD bidi = CtxGetBidiFunc(ctx);
  int32_t d[3];
  uint64_t m[3];
  for (int k = 0; k < 3; ++k) {
    // Default tray items are read only up to the count in trayMax. With trayMax 2, k = 0 and 1 are
    // read and k = 2 is not.
    d[k] = trayMax >= k + 1 ? Raw16(ctx, static_cast<WORD>(kChapItemDefTray1 + k)) : 0;
    ContextItem* sep = nullptr;
    ItemGetRaw(ctx, static_cast<WORD>(kChapItemSep1 + k), &sep);
    // This mapped value is used as a bit mask over tray ordinals. An item that is not found gives
    // 0, which matches no tray.
    m[k] = sep ? ItemGetMappedValue(ctx, sep) : 0;
  }
  static const UINT kMarks[3] = {912, 913, 914};
  return FillChoice(ctx, page, control, [&](const Choice& c) -> UINT {
    // Sign-extended in the same way as Raw16, so that s and d[k] compare equal for values with the
    // top bit set.
    const int32_t s = static_cast<int16_t>(c.stored);
    // Turns the tray's ordinal into its mask bit, so ordinal 3 gives 8. The & 31 keeps the shift
    // count between 0 and 31.
    const uint64_t bit = uint64_t{1} << (FmTrayOrdinal(c.value) & 31);
    // The first k that matches wins, so a choice gets at most one mark even if it fits several
    // uses. The flag tested is 4, 8 or 16 for k = 0, 1 or 2; the mask test does not depend on
    // these flags.
    for (int k = 0; k < 3; ++k)
      if ((s == d[k] && (bidi & (DWORD{4} << k))) || (m[k] & bit)) return kMarks[k];
    return 0;
  });
}

// Feeds the tray labels the ordinal of the item's current mapped value, with 0 standing in when
// the control has no item.
int TrayOfLabel(DrvContext* ctx, const ControlDef* control) {
  return control->item ? FmTrayOrdinal(static_cast<WORD>(ItemGetMappedValue(ctx, control->item))) : 0;
}

// ---- The chapter list -----------------------------------------------------------------

void DrawLine(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

}  // namespace

// Paints one row of five columns: row number, page or range, kind, tray and side. The content
// comes from the chapter table by row index and not from the list box's strings, so a change to
// the table needs a repaint but no change to the rows.
int FmChapDrawListItem(DrvContext* ctx, PageDef* page, ControlDef* control, const DRAWITEMSTRUCT* item) {
  (void)control;
  if (!item || !item->hDC) return 1;
  HDC dc = item->hDC;
  const RECT r = item->rcItem;
  // Item -1 (an empty list with the focus) has no entry to draw.
  const bool hasEntry = item->itemID != static_cast<UINT>(-1);
  // A pure focus change skips the repaint and goes straight to the focus rectangle at the end.
  if (hasEntry && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) {
    // On the covers sheet the rows are always grey on the button face, and a selected row looks
    // like the others.
    const bool sheet = page && page->pageId == kPageCovers;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const int back = sheet ? COLOR_BTNFACE : selected ? COLOR_HIGHLIGHT : COLOR_WINDOW;
    FillRect(dc, &r, GetSysColorBrush(back));
    SetTextColor(dc, GetSysColor(sheet ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    const COLORREF oldBack = SetBkColor(dc, GetSysColor(back));

    WCHAR texts[5][64] = {};
    const auto index = static_cast<int32_t>(item->itemID);
    // The last column's buffer is borrowed as byte space for the number, which is then widened
    // into column 0: itemID 11 becomes "12".
    std::snprintf(reinterpret_cast<char*>(texts[4]), sizeof texts[4], "%d", index + 1);
    for (int i = 0;; ++i) {
      texts[0][i] = static_cast<unsigned char>(reinterpret_cast<char*>(texts[4])[i]);
      if (!texts[0][i]) break;
    }
    // Clears the borrowed bytes; otherwise they would be drawn as wide characters in the side
    // column of rows that load no side text.
    std::memset(texts[4], 0, sizeof texts[4]);
    const ChapterEntry* e = FmChapEntryAt(ctx, index);
    // Rows beyond the entries in use stop here, showing their number and four blank columns.
    if (e && e->page != 0) {
      if (e->kind == 3) {
        // Kind 3 shows its stored range text instead of the page number, and the next line
        // guarantees a terminator after 16 units.
        std::memcpy(texts[1], e->range, sizeof e->range);
        texts[1][16] = 0;
      } else {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", e->page);
        for (int i = 0; digits[i]; ++i) texts[1][i] = static_cast<WCHAR>(digits[i]);
      }
      static const UINT kKinds[4] = {906, 907, 908, 13770};
      static const UINT kSides[3] = {915, 909, 910};
      // A kind or side outside the lists draws empty.
      if (e->kind < 4) ResLoadString(ctx, kKinds[e->kind], texts[2], 64, 1);
      // Tray and side are filled in for kinds 0 and 3 alone; for other kinds these two columns
      // stay blank.
      if (e->kind == 0 || e->kind == 3) {
        ContextItem* tray = ItemFind(ctx, kChapItemTray);
        const auto value = static_cast<UINT>(
            tray ? ItemMapStoredValue(ctx, tray, static_cast<uint64_t>(static_cast<int64_t>(e->tray))) : 0);
        if (value) ResLoadString(ctx, value, texts[3], 64, 1);
        if (e->side < 3) ResLoadString(ctx, kSides[e->side], texts[4], 64, 1);
      }
    }
    const int w = r.left + r.right;
    // Column positions are fractions of 320, multiplied before dividing so integer division loses
    // little. With w = 640 the columns start at 0, 48, 100, 284 and 492.
    const int starts[5] = {0, w * 24 / 320, w * 50 / 320, w * 142 / 320, w * 246 / 320};
    for (int col = 0; col < 5; ++col) {
      int units = 0;
      while (texts[col][units]) ++units;
      SIZE size = {};
      GetTextExtentPoint32W(dc, texts[col], units, &size);
      // The box runs to the row's right edge, not to the next column. Since ETO_OPAQUE fills it,
      // each later column paints over the overflow of the one before, which is why the columns
      // must be drawn left to right.
      RECT box = {starts[col], r.top, r.right, r.bottom};
      const int y = r.top + ((r.bottom - r.top) - size.cy) / 2;
      ExtTextOutW(dc, starts[col], y, ETO_OPAQUE | ETO_CLIPPED, &box, texts[col], static_cast<UINT>(units), nullptr);
      // The separator sits one pixel before the column, outside the box just painted, so it has to
      // come after the previous column's text and is not covered by later ones.
      if (col > 0) DrawLine(dc, starts[col] - 1, r.top, starts[col] - 1, r.bottom);
    }
    DrawLine(dc, r.left, r.bottom - 1, r.right, r.bottom - 1);
    SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    // The device context belongs to the list box, so the background colour found on entry is put
    // back.
    SetBkColor(dc, oldBack);
  }
  // DrawFocusRect inverts pixels, so drawing it a second time at the same place removes it. That
  // lets one call serve both gaining and losing the focus, and it must come after the background
  // fill when the row is repainted.
  if ((item->itemAction & ODA_FOCUS) || (item->itemState & ODS_FOCUS)) DrawFocusRect(dc, &r);
  return 1;
}

// ---- Hooks of the pages -------------------------------------------------------------------

LRESULT FmCoverPageHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam) {
  if (!control) return 0;
  // A command counts only for the control it came from; one sent by another control is left
  // unhandled.
  if (msg == WM_COMMAND && LOWORD(wParam) != control->controlId) return 0;
  switch (control->controlId) {
    case 2440:
    case 2752:
      return msg == WM_INITDIALOG ? FmChapFillTrayChoice(ctx, page, control, kItemCoverDefTray, 1, 916) : 0;
    case 2443:
      return msg == WM_INITDIALOG ? FmChapFillTrayChoice(ctx, page, control, kItemMpDefTray, 2, 911) : 0;
    case 2846:
      return msg == WM_INITDIALOG ? FmChapFillTrayChoice(ctx, page, control, kItemReverseCoverDefTray, 64, 919) : 0;
    case 2458:
    case 2462:
    case 2518:
    case 2754:
    case 2847:
      return DlgPaintTrayLabelSizeType(ctx, page, control, msg, TrayOfLabel(ctx, control));
    case 2459:
    case 2519:
    case 2760:
    case 2848:
      return DlgPaintTrayLabelSize(ctx, page, control, msg, TrayOfLabel(ctx, control));
    case 2463:
      return DlgPaintTrayLabelText(ctx, page, control, msg, TrayOfLabel(ctx, control));
    default:
      return 0;
  }
}

namespace {

// Entries of the list: the limit's worth of placeholder rows, drawn by the
// owner from the table.
LRESULT InitList(DrvContext* ctx, ControlDef* control) {
  HWND list = control->window;
  if (list) SendMessageW(list, LB_RESETCONTENT, 0, 0);
  CtxBroadcastRecheck(ctx);
  // Cancel puts the count back to what the dialog began with, unless a
  // delete saves another.
  ctx->work->chapterSavedCount = FmChapGetCount(ctx);
  if (!list) return 1;
  FmChapTable(ctx);
  // The row count is the limit, not the number of entries, so a row's index is also its table
  // index, and adding or deleting entries leaves the list box's rows alone.
  const int32_t rows = FmChapLimit(ctx);
  for (int32_t i = 0; i < rows; ++i) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"ABCDEFG"));
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  InvalidateRect(list, nullptr, TRUE);
  return 1;
}

// Switching chapters on while an entry prints from the job's own source
// tray: one warning, and the switch goes ahead.
void WarnSourceTray(DrvContext* ctx, PageDef* page, ControlDef* control) {
  if (!control->window || SendMessageW(control->window, BM_GETCHECK, 0, 0) != BST_CHECKED) return;
  // The button must already show checked while the stored switch still reads 0, so this has to run
  // before the new state is stored. Without entries there is nothing to warn about.
  if (ItemGetRaw(ctx, kItemFuncSelectChapter, nullptr) != 0 || FmChapGetCount(ctx) == 0) return;
  const int32_t source = Raw16(ctx, kItemDefaultSource);
  if (source == kAutoSource) return;
  // The null entry ends the loop, and the first match returns at once, so several matching entries
  // still give one message.
  for (int32_t i = 0;; ++i) {
    const ChapterEntry* e = FmChapGetEntry(ctx, i);
    if (!e) return;
    if (e->tray == source) {
      ShowMessage(ctx, page, kMsgSourceTray, MB_ICONWARNING);
      return;
    }
  }
}

}  // namespace

LRESULT FmChapPageHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!control || !ctx || !ctx->work) return 0;
  if (msg == WM_COMMAND && LOWORD(wParam) != control->controlId) return 0;
  switch (control->controlId) {
    case kCtlPageEdit:
      if (msg == WM_INITDIALOG && page->pageId == kPageChapter) {
        ContextItem* item = control->item ? control->item : ItemFind(ctx, kChapItemPage);
        // Item and window are both emptied because AddCommand reads the item, not the edit window;
        // clearing the window alone would leave the old text to be added.
        ItemSetText(ctx, item, u"");
        if (control->window) SetWindowTextW(control->window, u"");
      }
      return 0;
    case 2782:
      return DlgPaintTrayLabelSize(ctx, page, control, msg, TrayOfLabel(ctx, control));
    case 2772:
    case 2462:
      return DlgPaintTrayLabelSizeType(ctx, page, control, msg, TrayOfLabel(ctx, control));
    case 2463:
      return DlgPaintTrayLabelText(ctx, page, control, msg, TrayOfLabel(ctx, control));
    case kCtlChapterList:
    case kCtlSheetList:
      if (msg == WM_DRAWITEM)
        return FmChapDrawListItem(ctx, page, control, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      if (msg == WM_INITDIALOG) return InitList(ctx, control);
      // LB_SETCURSEL sends no LBN_SELCHANGE, so this refresh follows the user's own selection
      // changes and not those made by SelectListEntry.
      if (msg == WM_COMMAND && HIWORD(wParam) == LBN_SELCHANGE) DlgRefreshPage(ctx, page, 1);
      return 0;
    case kCtlChapterSwitch:
      if (msg == WM_COMMAND) WarnSourceTray(ctx, page, control);
      return 0;
    case kCtlChapterTray:
      return msg == WM_INITDIALOG ? FillChapterTrayChoice(ctx, page, control) : 0;
    default:
      return 0;
  }
}

ZELT_FM_DIALOG(FmChapDialogHook) {
  (void)state;
  if (!page) return 0;
  switch (page->pageId) {
    case kPageCover:
    case kPageMark:
    case kPageBackCover:
    case kPageReverseCover:
      return FmCoverPageHook(ctx, page, control, msg, wParam);
    case kPageCovers:
    case kPageChapter:
      return FmChapPageHook(ctx, page, control, msg, wParam, lParam);
    default:
      return 0;
  }
}

// ---- Adding entries (command 300) --------------------------------------------------------

namespace {

// Where a page text's parse ended: 0 done, else the message.
struct PageList {
  int32_t* pages;          // kPageListEntries, ended by the first 0
  WCHAR (*texts)[16];      // the display text of each page
  // Number of filled slots, the same for both arrays; entry k's page and text share the index k.
  int32_t count;
};

// AddCommand tests the whole text with this before parsing, so ParsePages sees digits, commas and
// hyphens alone; even a space is refused.
bool IsPageChar(WCHAR c) { return (c >= u'0' && c <= u'9') || c == u',' || c == u'-'; }


bool Listed(const PageList& l, int32_t page) {
  for (int32_t i = 0; i < l.count; ++i)
    if (l.pages[i] == page) return true;
  return false;
}

// The caller's buffer must hold 16 units: at most 15 characters and the terminator. Equal ends
// give a single number, so a range typed as 5-5 is shown as "5".
void SetText(WCHAR* out, int32_t a, int32_t b) {
  char text[24];
  if (a == b) std::snprintf(text, sizeof text, "%d", a);
  else std::snprintf(text, sizeof text, "%d-%d", a, b);
  int i = 0;
  for (; text[i] && i < 15; ++i) out[i] = static_cast<WCHAR>(text[i]);
  out[i] = 0;
}

// The page text into the list: ranges first (expanded, or one entry each
// for kind 3), then the single pages, each page once. Returns 0 or the
// message of the first fault.
UINT ParsePages(const WCHAR* text, bool keepRanges, int32_t limit, PageList* list) {
  // A half-open stretch of the caller's text, which is not copied and must outlive the parse.
  struct Element {
    const WCHAR* from;
    const WCHAR* to;
  };
  std::vector<Element> elements;
  const WCHAR* p = text;
  // Empty text is no fault: the list stays empty, and AddCommand then neither adds nor reports.
  if (!*p) return 0;
  while (true) {
    const WCHAR* end = p;
    while (*end && *end != u',') ++end;
    elements.push_back({p, end});
    if (!*end) break;
    p = end + 1;
    if (!*p) break;  // a trailing ',' after the last element
  }
  // One trailing comma was forgiven above, so "3,8-6," yields the two elements "3" and "8-6". A
  // doubled comma, a leading one or a comma alone leaves an empty element and is refused.
  for (const Element& e : elements)
    if (e.from == e.to) return kMsgBadPages;
  auto add = [&](int32_t page, int32_t last) -> UINT {
    // Guards the fixed arrays, independently of the chapter limit, which the range steps check
    // separately.
    if (list->count >= kPageListEntries) return kMsgTooMany;
    list->pages[list->count] = page;
    SetText(list->texts[list->count], page, last);
    ++list->count;
    return 0;
  };
  // Ranges.
  for (const Element& e : elements) {
    const WCHAR* dash = std::find(e.from, e.to, u'-');
    if (dash == e.to) continue;
    // Refuses "-5", "5-" and "1-2-3": a range needs exactly one hyphen with something on both
    // sides.
    if (dash == e.from || dash + 1 == e.to || std::find(dash + 1, e.to, u'-') != e.to) return kMsgBadPages;
    int32_t a = FmChapPageNumber(e.from, dash), b = FmChapPageNumber(dash + 1, e.to);
    // A reversed range is accepted, so 8-6 means 6 to 8. After the swap, testing the low end
    // against the first page and the high end against the last covers both ends.
    if (a > b) std::swap(a, b);
    if (a < kChapterFirstPage || b > kChapterLastPage) return kMsgBadPages;
    if (keepRanges) {
      // A kept range takes one slot however many pages it spans: 6-8 is stored as page 6 with the
      // text "6-8".
      if (list->count >= limit) return kMsgTooMany;
      if (UINT m = add(a, b)) return m;
      continue;
    }
    for (int32_t page = a; page <= b; ++page) {
      // Duplicates are skipped before the limit is tested, so overlap costs nothing: "1-3,2-4"
      // makes four entries, 1 to 4.
      if (Listed(*list, page)) continue;
      if (list->count >= limit) return kMsgTooMany;
      if (UINT m = add(page, page)) return m;
    }
  }
  // Single pages.
  for (const Element& e : elements) {
    if (std::find(e.from, e.to, u'-') != e.to) continue;
    const int32_t page = FmChapPageNumber(e.from, e.to);
    if (page < kChapterFirstPage || page > kChapterLastPage) return kMsgBadPages;
    // Ranges went in first, so in "3,1-5" the single 3 is already listed and is dropped here.
    if (Listed(*list, page)) continue;
    if (UINT m = add(page, page)) return m;
  }
  return 0;
}

// Steps 8 and 9 through the module's merge, then what the dialog shows: a
// refusal's message with the focus back on the page edit, or the last new
// entry selected. 0 when added, 1 after a message.
int AddPages(DrvContext* ctx, PageDef* page, const PageList& list) {
  UINT refusal = 0;
  // A nonzero result means the pages were not added; refusal then carries the message id, if there
  // is one.
  if (FmChapAddPages(ctx, list.pages, list.texts, list.count, &refusal)) {
    // A scratch allocation that failed shows nothing.
    if (refusal) ShowMessage(ctx, page, refusal, MB_ICONWARNING);
    FocusPageEdit(page);
    Repaint(page, FALSE);
    return 1;
  }
  SelectListEntry(page, FmChapGetCount(ctx) - 1);
  Repaint(page, TRUE);
  return 0;
}

// Returns 1 on every path, so the result does not tell whether entries were added; the user learns
// that from the message or the list.
int AddCommand(DrvContext* ctx) {
  PageDef* page = CtxFindPage(ctx, kPageChapter);
  if (!page || !ctx->work) return 1;
  // The text as at most 512 units.
  WCHAR text[kPageTextUnits + 1] = {};
  ControlDef* edit = FindControl(page, kCtlPageEdit);
  ContextItem* item = edit && edit->item ? edit->item : ItemFind(ctx, kChapItemPage);
  if (!item) return 1;
  ItemGetTextN(ctx, item, text, kPageTextUnits + 1);
  text[kPageTextUnits] = 0;
  // One block holds both arrays, page numbers first and display texts behind them, and a single
  // SysFreeBlock at the end releases it. No path may return between the allocation and that call.
  const size_t listBytes = sizeof(int32_t) * kPageListEntries + sizeof(WCHAR[16]) * kPageListEntries;
  auto* block = static_cast<BYTE*>(SysAllocZero(listBytes));
  if (!block) return 1;
  PageList list{reinterpret_cast<int32_t*>(block),
                reinterpret_cast<WCHAR(*)[16]>(block + sizeof(int32_t) * kPageListEntries), 0};
  UINT fault = 0;
  for (const WCHAR* c = text; *c && !fault; ++c)
    if (!IsPageChar(*c)) fault = kMsgBadCharacter;
  // Kind 3 keeps each typed range as one entry; other kinds expand it into single pages.
  const bool keepRanges = (ItemGetRaw(ctx, kChapItemKind, nullptr) & 0xFF) == 3;
  if (!fault) fault = ParsePages(text, keepRanges, FmChapLimit(ctx), &list);
  // A fault discards the whole list, including pages parsed before it, so a bad text adds nothing.
  if (fault) {
    ShowMessage(ctx, page, fault, MB_ICONWARNING);
    FocusPageEdit(page);
  } else if (list.count > 0) {
    // Ascending; the display texts move with their pages.
    std::vector<int32_t> order(static_cast<size_t>(list.count));
    for (int32_t k = 0; k < list.count; ++k) order[k] = k;
    // Sorts indexes instead of the pages themselves. "3,6-8" parses to 6, 7, 8, 3, giving the
    // order 3, 0, 1, 2 and so 3, 6, 7, 8. Being stable, it keeps kept ranges with the same first
    // page in typed order.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return list.pages[a] < list.pages[b]; });
    std::vector<int32_t> pages(order.size());
    std::vector<std::array<WCHAR, 16>> texts(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
      // Copied out first because writing back in place would overwrite slots that the order still
      // has to read.
      pages[k] = list.pages[order[k]];
      std::memcpy(texts[k].data(), list.texts[order[k]], sizeof(WCHAR[16]));
    }
    for (size_t k = 0; k < order.size(); ++k) {
      list.pages[k] = pages[k];
      std::memcpy(list.texts[k], texts[k].data(), sizeof(WCHAR[16]));
    }
    AddPages(ctx, page, list);
  }
  SysFreeBlock(block);
  return 1;
}

// ---- Deleting (commands 301 and 302) --------------------------------------------------------

int DeleteSelected(DrvContext* ctx) {
  PageDef* page = CtxFindPage(ctx, kPageChapter);
  if (!page || !ctx->work) return 1;
  if (ShowMessage(ctx, page, kMsgDeleteOne, MB_OKCANCEL) != IDOK) return 1;
  HWND list = ListWindow(page);
  // Without a list window, or with nothing selected, s is -1 (LB_ERR).
  const int32_t s = list ? static_cast<int32_t>(SendMessageW(list, LB_GETCURSEL, 0, 0)) : -1;
  const int32_t j = FmChapRemoveEntry(ctx, s);
  // A negative result means no entry was removed, so selection and display stay as they are.
  if (j < 0) return 1;
  // The selection stays on the same row unless s equals the returned index, when it moves up one:
  // s = 4 with j = 4 selects 3, s = 2 with j = 4 stays at 2, and row 0 stays at 0.
  SelectListEntry(page, s == j && j > 0 ? j - 1 : s);
  Repaint(page, TRUE);
  return 1;
}

int DeleteAll(DrvContext* ctx) {
  PageDef* page = CtxFindPage(ctx, kPageChapter);
  if (!page || !ctx->work) return 1;
  if (ShowMessage(ctx, page, kMsgDeleteAll, MB_OKCANCEL) != IDOK) return 1;
  FmChapRemoveAll(ctx);
  SelectListEntry(page, 0);
  Repaint(page, TRUE);
  return 1;
}

}  // namespace

const ChapterDialogCommands* FmChapUiDialogCommands(void) {
  // Initialised by position, so the order must match the fields of ChapterDialogCommands. The
  // table is static, so the returned pointer stays valid and callers do not free it.
  static const ChapterDialogCommands commands{AddCommand, DeleteSelected, DeleteAll};
  return &commands;
}
