// The font substitution dialogs (1009 and its user-mode twin 4004): the
// TrueType list with each face's printer font, the printer-font list, and
// the defaults button; and the font-family walk the watermark module's font
// choices share.
#include "fm_font_dialog.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "control_kinds.h"
#include "dialogs/dialog_change.h"
#include "dialogs/dialog_proc.h"
#include "fm_dialog_hooks.h"
#include "settings/page_lookup.h"
#include "settings/context.h"

namespace {

constexpr WORD kPageFonts = 1009;
constexpr WORD kPageUserFonts = 4004;
constexpr WORD kPrinterFontList = 2384;
constexpr WORD kTrueTypeList = 2385;
constexpr WORD kDefaultsButton = 2386;
constexpr WORD kSelectedText = 2383;      // page 1009
constexpr WORD kUserSelectedText = 2291;  // page 4004
// The substitution table's count is a signed 16-bit setting.
constexpr LRESULT kMaxRows = 0x7FFF;
#ifndef WM_SETREDRAW
constexpr UINT WM_SETREDRAW = 0x000B;
#endif

size_t BoundedLength(const WCHAR* s, size_t max) {
  size_t n = 0;
  while (s && n < max && s[n]) ++n;
  return n;
}

// At most `max` units of `s`, never ending in half of a surrogate pair.
size_t WholeUnits(const WCHAR* s, size_t max) {
  size_t n = BoundedLength(s, max);
  if (n == max && n > 0 && s[n] && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
  return n;
}

// Printer-font names compare exactly, over at most their 32 units.
bool SameName(const WCHAR* a, const WCHAR* b) {
  for (size_t i = 0; i < kFontNameUnits; ++i) {
    if (a[i] != b[i]) return false;
    if (!a[i]) return true;
  }
  return true;
}

bool IsVertical(const WCHAR* face) { return face && face[0] == u'@'; }

HWND ControlWindow(DrvContext* ctx, PageDef* page, WORD id) {
  ControlDef* c = page ? CtxFindControlByDlgId(ctx, page, id) : nullptr;
  return c ? c->window : nullptr;
}

// An entry's text, read only when it fits an entry of ours; "" else.
LRESULT ReadEntry(HWND list, LRESULT index, WCHAR* out) {
  out[0] = 0;
  const LRESULT len = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (len < 0 || len >= kFmFontEntryUnits) return -1;
  const LRESULT got = SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(out));
  if (got < 0) out[0] = 0;
  out[kFmFontEntryUnits - 1] = 0;
  return got;
}

// The substitute of an entry (from unit 34), "" for a shorter text.
const WCHAR* SubstituteOf(const WCHAR* entry) {
  return BoundedLength(entry, kFmFontSubstAt) == static_cast<size_t>(kFmFontSubstAt) ? entry + kFmFontSubstAt : u"";
}

// Sets the selected-face texts of both pages to the first 32 units of the
// entry.
void ShowSelectedFace(DrvContext* ctx, PageDef* page, const WCHAR* entry) {
  WCHAR face[kFontNameUnits + 1] = {};
  std::memcpy(face, entry, BoundedLength(entry, kFontNameUnits) * sizeof(WCHAR));
  for (WORD id : {kSelectedText, kUserSelectedText})
    if (HWND w = ControlWindow(ctx, page, id)) SetWindowTextW(w, face);
}

// The printer-font list follows the TrueType selection: the first entry
// whose text equals the substitute exactly (the list's own search ignores
// case, and the table's lookup does not).
void FollowSelection(DrvContext* ctx, PageDef* page, HWND fonts, const WCHAR* substitute) {
  if (!fonts) return;
  const LRESULT count = SendMessageW(fonts, LB_GETCOUNT, 0, 0);
  WCHAR name[kFmFontEntryUnits];
  LRESULT found = -1;
  for (LRESULT i = 0; i < count && found < 0; ++i)
    if (ReadEntry(fonts, i, name) >= 0 && SameName(name, substitute)) found = i;
  SendMessageW(fonts, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
  ControlDef* c = CtxFindControlByDlgId(ctx, page, kPrinterFontList);
  if (found >= 0 && c && !IsWindowEnabled(fonts)) SendMessageW(fonts, LB_SETTOPINDEX, static_cast<WPARAM>(found), 0);
}

// ---- Drawing ------------------------------------------------------------------

struct RowColours {
  COLORREF oldText;
  COLORREF oldBack;
};

RowColours FillRow(const DRAWITEMSTRUCT* d, bool disabled) {
  int back = COLOR_WINDOW, text = COLOR_MENUTEXT;
  if (disabled) {
    back = COLOR_BTNFACE;
    text = COLOR_GRAYTEXT;
  } else if (d->itemState & ODS_SELECTED) {
    back = COLOR_HIGHLIGHT;
    text = COLOR_HIGHLIGHTTEXT;
  }
  RowColours saved{SetTextColor(d->hDC, GetSysColor(text)), SetBkColor(d->hDC, GetSysColor(back))};
  FillRect(d->hDC, &d->rcItem, GetSysColorBrush(back));
  return saved;
}

void DrawRowText(HDC dc, int x, const RECT& row, const WCHAR* text, size_t units) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text, static_cast<int>(units), &size);
  const int y = row.top + ((row.bottom - row.top) - size.cy) / 2;
  RECT clip{x, row.top, row.right, row.bottom};
  ExtTextOutW(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &clip, text, static_cast<UINT>(units), nullptr);
}

void EndRow(const DRAWITEMSTRUCT* d, const RowColours& saved) {
  SetTextColor(d->hDC, GetSysColor(COLOR_MENUTEXT));
  SetBkColor(d->hDC, saved.oldBack);
  if ((d->itemAction & ODA_FOCUS) || (d->itemState & ODS_FOCUS)) DrawFocusRect(d->hDC, &d->rcItem);
}

// One row of either list; the TrueType list in two columns with a divider.
LRESULT DrawRow(HWND list, const DRAWITEMSTRUCT* d, bool twoColumns) {
  if (!d || !(d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS))) return 1;
  const bool disabled = !IsWindowEnabled(list) || (d->itemState & ODS_DISABLED);
  WCHAR text[kFmFontEntryUnits] = {};
  if (d->itemID != static_cast<UINT>(-1)) ReadEntry(list, static_cast<LRESULT>(d->itemID), text);
  if (d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    const RowColours saved = FillRow(d, disabled);
    const RECT& r = d->rcItem;
    DrawRowText(d->hDC, r.left, r, text, BoundedLength(text, kFontNameUnits));
    if (twoColumns) {
      const int x = (r.left + r.right) / 2;
      MoveToEx(d->hDC, x - 1, r.top, nullptr);
      LineTo(d->hDC, x - 1, r.bottom);
      const WCHAR* sub = SubstituteOf(text);
      DrawRowText(d->hDC, x, r, sub, BoundedLength(sub, kFontNameUnits));
      MoveToEx(d->hDC, r.left, r.bottom - 1, nullptr);
      LineTo(d->hDC, r.right, r.bottom - 1);
    }
    EndRow(d, saved);
  } else if (d->itemState & ODS_FOCUS) {
    DrawFocusRect(d->hDC, &d->rcItem);
  }
  return 1;
}

// ---- The two lists ------------------------------------------------------------------

void InitPrinterFonts(DrvContext* ctx, HWND fonts) {
  if (!fonts) return;
  SendMessageW(fonts, WM_SETREDRAW, FALSE, 0);
  SendMessageW(fonts, LB_RESETCONTENT, 0, 0);
  const int32_t count = DmDeviceFontCount(ctx);
  WCHAR name[kFontNameUnits + 1];
  for (int32_t i = 0; i < count; ++i) {
    DmGetDeviceFontName(ctx, i, name);
    if (IsVertical(name)) continue;
    SendMessageW(fonts, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  SendMessageW(fonts, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(fonts, nullptr, TRUE);
}

void InitTrueTypeList(DrvContext* ctx, PageDef* page, HWND list) {
  if (!list) return;
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  FmFontEnumerate(ctx, list, kFmFontAppendEntry);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  WCHAR entry[kFmFontEntryUnits];
  ReadEntry(list, 0, entry);
  ShowSelectedFace(ctx, page, entry);
  if (HWND fonts = ControlWindow(ctx, page, kPrinterFontList)) {
    SendMessageW(fonts, LB_SETTOPINDEX, 0, 0);
    SendMessageW(fonts, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  }
  InvalidateRect(list, nullptr, TRUE);
}

void TellSheet(PageDef* page) {
  if (page && page->window) SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
}

// A printer font was chosen: the selected TrueType entry takes it.
void TakePrinterFont(DrvContext* ctx, PageDef* page, HWND fonts) {
  HWND list = ControlWindow(ctx, page, kTrueTypeList);
  if (!list || !fonts) return;
  const LRESULT face = SendMessageW(list, LB_GETCURSEL, 0, 0);
  const LRESULT font = SendMessageW(fonts, LB_GETCURSEL, 0, 0);
  if (face < 0 || font < 0) return;
  WCHAR entry[kFmFontEntryUnits], name[kFmFontEntryUnits], next[kFmFontEntryUnits];
  if (ReadEntry(list, face, entry) < 0 || ReadEntry(fonts, font, name) < 0) return;
  entry[kFmFontSubstAt] = 0;
  FmFontEntryText(next, entry, name);
  SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(face), reinterpret_cast<LPARAM>(next));
  SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(face + 1), 0);
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(face), 0);
  FmFontStoreTable(ctx, list);
  TellSheet(page);
}

void TrueTypeSelected(DrvContext* ctx, PageDef* page, HWND list) {
  const LRESULT sel = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (sel < 0) return;
  WCHAR entry[kFmFontEntryUnits];
  if (ReadEntry(list, sel, entry) < 0) return;
  ShowSelectedFace(ctx, page, entry);
  FollowSelection(ctx, page, ControlWindow(ctx, page, kPrinterFontList), SubstituteOf(entry));
}

}  // namespace

// The substitution table's rows by face, the first row of a face winning as
// in DmFindFontSubst's walk: a walk over a thousand faces looks each up
// once instead of walking the table for each.
struct FmFontSubstIndex {
  std::unordered_map<std::u16string, std::u16string> byFace;
  WCHAR firstFont[kFontNameUnits + 1] = {};
};

namespace {

void BuildIndex(DrvContext* ctx, FmFontSubstIndex& index) {
  DmGetDeviceFontName(ctx, 0, index.firstFont);
  const auto* table = static_cast<const FontSubstEntry*>(CtxGetVarTable(ctx, kItemFontTable, nullptr));
  const int32_t rows = CtxVarTableRows(ctx, kItemFontTable);
  for (int32_t i = 0; table && i < rows; ++i) {
    const FontSubstEntry& e = table[i];
    std::u16string face(e.trueTypeFace, BoundedLength(e.trueTypeFace, kFontNameUnits));
    index.byFace.try_emplace(std::move(face), e.deviceFont, BoundedLength(e.deviceFont, kFontNameUnits));
  }
}

// The substitute of `face` (at most 31 units, terminated) as the table
// gives it.
void SubstituteFor(const FmFontEnumParam* p, const WCHAR* face, WCHAR* out) {
  if (!p->index) {
    DmFindFontSubst(p->ctx, face, out);
    return;
  }
  const auto it = p->index->byFace.find(std::u16string(face));
  const WCHAR* found = it != p->index->byFace.end() ? it->second.c_str() : p->index->firstFont;
  const size_t n = BoundedLength(found, kFontNameUnits);
  std::memcpy(out, found, n * sizeof(WCHAR));
  out[n] = 0;
}

}  // namespace

WCHAR* FmFontEntryText(WCHAR* out, const WCHAR* face, const WCHAR* substitute) {
  if (!out) return out;
  for (int i = 0; i < kFmFontEntryUnits; ++i) out[i] = 0;
  size_t n = WholeUnits(face, kFmFontFaceUnits);
  // A face's own trailing blanks are the padding's: the stored face loses
  // them, so the entry is the same whichever way the face came.
  std::memcpy(out, face, n * sizeof(WCHAR));
  for (size_t i = n; i < static_cast<size_t>(kFmFontFaceUnits); ++i) out[i] = u' ';
  out[31] = u' ';
  out[32] = u'>';
  out[33] = u' ';
  std::memcpy(out + kFmFontSubstAt, substitute, WholeUnits(substitute, kFontNameUnits) * sizeof(WCHAR));
  return out;
}

int CALLBACK FmFontEnumProc(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM param) {
  auto* p = reinterpret_cast<FmFontEnumParam*>(param);
  if (!p || !font || !p->list || !(type & TRUETYPE_FONTTYPE) || IsVertical(font->lfFaceName)) return 1;
  // The face as the logical font holds it, cut at 31 units whatever the
  // enumeration handed over.
  WCHAR face[kFmFontFaceUnits + 1] = {};
  std::memcpy(face, font->lfFaceName, WholeUnits(font->lfFaceName, kFmFontFaceUnits) * sizeof(WCHAR));
  if (!face[0]) return 1;
  if (p->append == kFmFontAppendFace) {
    const LRESULT at = SendMessageW(p->list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face));
    if (at >= 0) SendMessageW(p->list, CB_SETITEMDATA, static_cast<WPARAM>(at), at);
    return 1;
  }
  WCHAR substitute[kFontNameUnits + 1];
  SubstituteFor(p, face, substitute);
  SendMessageW(p->list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FmFontEntryText(p->text, face, substitute)));
  return 1;
}

int FmFontEnumerate(DrvContext* ctx, HWND list, int append) {
  if (!list) return 0;
  const UINT countMsg = append == kFmFontAppendFace ? CB_GETCOUNT : LB_GETCOUNT;
  const LRESULT before = SendMessageW(list, countMsg, 0, 0);
  WCHAR text[kFmFontEntryUnits];
  FmFontSubstIndex index;
  if (append == kFmFontAppendEntry) BuildIndex(ctx, index);
  FmFontEnumParam param{ctx, list, text, append, append == kFmFontAppendEntry ? &index : nullptr};
  HDC dc = GetDC(nullptr);
  if (!dc) return 0;
  EnumFontFamiliesW(dc, nullptr, FmFontEnumProc, reinterpret_cast<LPARAM>(&param));
  ReleaseDC(nullptr, dc);
  const LRESULT after = SendMessageW(list, countMsg, 0, 0);
  return after > before ? static_cast<int>(after - before) : 0;
}

void FmFontStoreTable(DrvContext* ctx, HWND list) {
  const LRESULT n = list ? SendMessageW(list, LB_GETCOUNT, 0, 0) : -1;
  if (n < 0) return;
  WCHAR first[kFontNameUnits + 1];
  DmGetDeviceFontName(ctx, 0, first);
  // One read of each entry: the rows whose substitute is not the first
  // printer font, in list order, at most what the count can hold.
  std::vector<FontSubstEntry> rows;
  WCHAR entry[kFmFontEntryUnits];
  for (LRESULT i = 0; i < n && static_cast<LRESULT>(rows.size()) < kMaxRows; ++i) {
    if (ReadEntry(list, i, entry) < 0) continue;
    const WCHAR* sub = SubstituteOf(entry);
    if (SameName(sub, first)) continue;
    FontSubstEntry& e = rows.emplace_back();
    std::memset(&e, 0, sizeof e);
    size_t face = BoundedLength(entry, kFontNameUnits);
    while (face > 0 && entry[face - 1] == u' ') --face;
    std::memcpy(e.trueTypeFace, entry, face * sizeof(WCHAR));
    std::memcpy(e.deviceFont, sub, BoundedLength(sub, kFontNameUnits) * sizeof(WCHAR));
  }
  // A table without rows is still a table: every face takes the first
  // printer font. Only a failed allocation reloads the printer's table.
  const size_t count = rows.size();
  auto* table = static_cast<FontSubstEntry*>(SysAllocZero(sizeof(FontSubstEntry) * (count ? count : 1)));
  if (!table) {
    DmSetFontSubstTable(ctx, 0, nullptr);
    return;
  }
  if (count) std::memcpy(table, rows.data(), sizeof(FontSubstEntry) * count);
  if (!DmSetFontSubstTable(ctx, static_cast<int32_t>(count), table)) SysFreeBlock(table);
}

LRESULT FmFontPageHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!control || !page) return 0;
  const WORD id = control->controlId;
  if (msg == WM_COMMAND && LOWORD(wParam) != id) return 0;
  if (id == kPrinterFontList) {
    if (msg == WM_INITDIALOG) {
      InitPrinterFonts(ctx, control->window);
      return 1;
    }
    if (msg == WM_DRAWITEM) return DrawRow(control->window, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), false);
    if (msg == WM_COMMAND && DlgNotifyCode(wParam) == LBN_SELCHANGE) {
      TakePrinterFont(ctx, page, control->window);
      return 1;
    }
    return 0;
  }
  if (id == kTrueTypeList) {
    if (msg == WM_INITDIALOG) {
      InitTrueTypeList(ctx, page, control->window);
      return 1;
    }
    if (msg == WM_DRAWITEM) return DrawRow(control->window, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), true);
    if (msg == WM_COMMAND && DlgNotifyCode(wParam) == LBN_SELCHANGE) {
      TrueTypeSelected(ctx, page, control->window);
      return 1;
    }
    return 0;
  }
  if (id == kDefaultsButton && msg == WM_COMMAND) {
    DmSetFontSubstTable(ctx, 0, nullptr);
    if (ControlDef* list = CtxFindControlByDlgId(ctx, page, kTrueTypeList)) CtlInitControl(ctx, page, list);
    TellSheet(page);
    DlgRefreshPage(ctx, page, 1);
    return 1;
  }
  return 0;
}

ZELT_FM_DIALOG(FmFontDialogHook) {
  (void)state;
  if (!page || (page->pageId != kPageFonts && page->pageId != kPageUserFonts)) return 0;
  return FmFontPageHook(ctx, page, control, msg, wParam, lParam);
}
