// The list view ("SysListView32") in report view: columns, items with a
// text per column, an lParam and the selected and focused states, rows
// drawn by the control or, with LVS_OWNERDRAWFIXED, by the owner through
// WM_DRAWITEM (ODT_LISTVIEW, itemData = the item's lParam; doc). Every
// change of an item's state, whether the user's or a program's
// (LVM_SETITEMSTATE, LVM_SETITEMW), first asks the parent with
// LVN_ITEMCHANGING, which keeps the old state by answering TRUE, then
// tells it with LVN_ITEMCHANGED (doc). Inserting and deleting items notify
// nobody here. The header is not a window of its own: a strip of
// kHeaderHeight pixels at the top of the client area (ours), absent with
// LVS_NOCOLUMNHEADER.
#include <algorithm>
#include <map>
#include <memory>

#include "ui_internal.h"
#include "zplat/wingdi_paint.h"

namespace zplat::uisys {
namespace {

using Lock = zplat::uisys::UiGuard;

// Only headerOf reads this, so painting, hit testing and scrolling all agree on where the first
// row begins.
constexpr LONG kHeaderHeight = 20;  // ours
// Also the height offered to the owner in WM_MEASUREITEM, so it stands when the owner leaves the
// structure as it was.
constexpr UINT kRowHeight = 17;     // ours, without an owner's WM_MEASUREITEM

struct Column {
  std::u16string text;
  int width = 0;
  int fmt = LVCFMT_LEFT;
};

// `texts` grows only as far as the highest column ever set, so it may be shorter than the column
// list, and every reader checks its size before indexing. Once the item is inserted, `state` is
// written only by changeState, which does the asking and telling.
struct Item {
  std::vector<std::u16string> texts;  // per column; missing ones are ""
  LPARAM param = 0;
  UINT state = 0;
  int image = 0;
};

// All that the control remembers for one window. `top` is the index of the first row drawn, and
// the items above it are scrolled out of view. `rowHeight` must stay at least 1, because hit
// testing and LVM_ENSUREVISIBLE divide by it.
struct View {
  std::vector<Column> columns;
  std::vector<Item> items;
  UINT rowHeight = kRowHeight;
  int top = 0;
  DWORD extended = 0;
};

// The map is allocated once and never freed, so a window that goes away during static destruction
// still finds it.
std::map<HWND, View>& views() {
  static auto* m = new std::map<HWND, View>;
  return *m;
}

// Makes an empty View at the first use of a window, so no message has to come before the others.
// The map is shared by all list views: hold the lock for as long as the reference is used.
View& viewOf(HWND h) { return views()[h]; }

// An unknown window gives 0, which headerOf takes as a list outside report view, hence without a
// header.
DWORD styleOf(HWND h) {
  Window* w = find(h);
  return w ? w->style : 0;
}

LONG headerOf(HWND h) {
  const DWORD style = styleOf(h);
  return (style & LVS_TYPEMASK) == LVS_REPORT && !(style & LVS_NOCOLUMNHEADER) ? kHeaderHeight : 0;
}

// `capacity` counts the terminator: "Hello" into a buffer of 4 gives "Hel" and the closing zero. A
// null buffer or a capacity of 0 or less writes nothing at all.
void copyText(const std::u16string& text, LPWSTR buffer, int capacity) {
  if (!buffer || capacity <= 0) return;
  size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
}

// Columns skipped on the way are filled with empty texts: setting column 3 of an item that has one
// text leaves it with four. A null text clears the cell.
void setText(Item& item, size_t column, LPCWSTR text) {
  if (item.texts.size() <= column) item.texts.resize(column + 1);
  item.texts[column] = text ? text : u"";
}

// The whole client area needs painting (the lock may be held: it is
// taken again).
void invalidate(HWND h) { InvalidateRect(h, nullptr, TRUE); }

// Sends a list-view notification to the parent; its answer.
LRESULT notify(HWND h, UINT code, int item, UINT newState, UINT oldState, UINT changed, LPARAM param) {
  // Without a parent the answer is 0, which changeState reads as consent, so such a list still
  // changes its states.
  HWND parent = GetParent(h);
  if (!parent) return 0;
  NMLISTVIEW nm{};
  nm.hdr = NMHDR{h, static_cast<UINT_PTR>(GetDlgCtrlID(h)), code};
  nm.iItem = item;
  nm.iSubItem = 0;
  nm.uNewState = newState;
  nm.uOldState = oldState;
  nm.uChanged = changed;
  nm.lParam = param;
  return SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// Puts the bits of `mask` of item `index` to `state`, asking and telling
// the parent; the window lock is never held across the notifications, as
// the parent may read or change the list in its answer. False when the
// item is gone or the parent kept the old state.
bool changeState(HWND h, int index, UINT state, UINT mask) {
  UINT old;
  LPARAM param;
  {
    // The old state and the lParam are copied out here, since no reference into the list may be
    // kept while the parent is asked.
    Lock lk(lock());
    View& v = viewOf(h);
    if (index < 0 || index >= static_cast<int>(v.items.size())) return false;
    old = v.items[index].state;
    param = v.items[index].param;
  }
  // Bits outside `mask` survive: with selected and focused set (3), a state of 0 under the mask
  // LVIS_SELECTED (2) gives 1, still focused.
  const UINT next = (old & ~mask) | (state & mask);
  // Nothing to change counts as success and notifies nobody. userSelect relies on this when it
  // sweeps over every row: only those that really change reach the parent.
  if (next == old) return true;
  if (notify(h, LVN_ITEMCHANGING, index, next, old, LVIF_STATE, param)) return false;
  {
    // The view is looked up again because the parent's answer may have inserted or deleted items,
    // and that can move the vector's storage.
    Lock lk(lock());
    View& v = viewOf(h);
    // The parent may have emptied the list while it was asked.
    if (index >= static_cast<int>(v.items.size())) return false;
    v.items[index].state = next;
    invalidate(h);
  }
  // Sent only after the new state is stored and the lock released, so a parent that reads the item
  // now sees the new value. Its answer is ignored.
  notify(h, LVN_ITEMCHANGED, index, next, old, LVIF_STATE, param);
  return true;
}

// The user's pick of row `index`: in a single-selection list (and for a
// click, in any) every other row loses the selection and the focus first,
// then the row takes both (doc: the old row's change is told first).
void userSelect(HWND h, int index) {
  // The count is taken once, before any notification. If the parent shortens the list meanwhile,
  // changeState's own bounds check turns the missing rows away.
  size_t count;
  {
    Lock lk(lock());
    count = viewOf(h).items.size();
  }
  // hitRow's -1, for a click on the header or below the last row, ends here and leaves the
  // selection as it was.
  if (index < 0 || static_cast<size_t>(index) >= count) return;
  for (size_t i = 0; i < count; ++i)
    if (static_cast<int>(i) != index) changeState(h, static_cast<int>(i), 0, LVIS_SELECTED | LVIS_FOCUSED);
  changeState(h, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// With columns, a row is as wide as their sum, whatever the window's width: columns of 100 and 50
// give 150. Without columns it fills the client area.
LONG widthOf(const View& v, LONG client) {
  LONG w = 0;
  for (const Column& c : v.columns) w += c.width;
  return v.columns.empty() ? client : w;
}

// Row `index`'s bounds in client coordinates.
RECT rowRect(HWND h, const View& v, int index, LONG clientWidth) {
  // With a header of 20, rows of 17 and `top` at 2, row 5 spans 20 + 3 * 17 = 71 to 88. A row
  // above `top` gets a position above the first visible row, possibly negative.
  const LONG header = headerOf(h);
  const LONG y = header + (index - v.top) * static_cast<LONG>(v.rowHeight);
  return RECT{0, y, widthOf(v, clientWidth), y + static_cast<LONG>(v.rowHeight)};
}

void paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT client{};
  GetClientRect(h, &client);
  // Painting works on a copy, so the lock is free while the owner handles WM_DRAWITEM and may send
  // messages to this list. What the owner changes then shows only at the next paint.
  View v;
  HFONT font = nullptr;
  {
    Lock lk(lock());
    v = viewOf(h);
    if (Window* w = find(h)) font = w->font;
  }
  const DWORD style = styleOf(h);
  const bool focused = GetFocus() == h;
  const bool enabled = IsWindowEnabled(h);
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  const LONG header = headerOf(h);
  if (header) {
    // The strip covers the whole client width, also to the right of the last column.
    RECT strip{0, 0, client.right, header};
    FillRect(dc, &strip, GetSysColorBrush(COLOR_BTNFACE));
    LONG x = 0;
    SetBkMode(dc, TRANSPARENT);
    for (const Column& c : v.columns) {
      RECT cell{x + 4, 0, x + c.width - 2, header};
      DrawTextW(dc, c.text.c_str(), static_cast<int>(c.text.size()), &cell, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
      x += c.width;
    }
  }
  const UINT id = static_cast<UINT>(GetDlgCtrlID(h));
  HWND parent = GetParent(h);
  // Starts at the first visible row and stops at the first one wholly below the client area, so a
  // row cut off by the bottom edge is still drawn.
  for (int i = v.top; i < static_cast<int>(v.items.size()); ++i) {
    RECT row = rowRect(h, v, i, client.right);
    if (row.top >= client.bottom) break;
    const Item& item = v.items[i];
    const bool selected = (item.state & LVIS_SELECTED) != 0;
    // The owner gets one call per row with the bounds of all columns together, and the control
    // draws neither highlight nor text itself.
    if (style & LVS_OWNERDRAWFIXED) {
      UINT state = selected ? ODS_SELECTED : 0;
      // The item keeps its focused state while another window has the keyboard focus, so the owner
      // is told of it only when this list has the focus too.
      if (focused && (item.state & LVIS_FOCUSED)) state |= ODS_FOCUS;
      if (!enabled) state |= ODS_DISABLED;
      DRAWITEMSTRUCT dis{ODT_LISTVIEW, id, static_cast<UINT>(i), ODA_DRAWENTIRE, state, h, dc, row,
                         static_cast<ULONG_PTR>(item.param)};
      if (parent) SendMessageW(parent, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&dis));
      continue;
    }
    // Without LVS_SHOWSELALWAYS the highlight disappears while the list lacks the focus, though
    // the item stays selected. An owner-drawn row is reported as selected in either case.
    const bool shown = selected && (focused || (style & LVS_SHOWSELALWAYS));
    if (shown) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetBkMode(dc, TRANSPARENT);
    // Disabled comes first: a selected row in a disabled list gets grey text even on the
    // highlight.
    SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT : shown ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    LONG x = 0;
    // At least one pass, so that a list without columns still shows each item's first text across
    // the row.
    const size_t columns = std::max<size_t>(v.columns.size(), 1);
    for (size_t c = 0; c < columns; ++c) {
      const LONG width = v.columns.empty() ? row.right : v.columns[c].width;
      RECT cell{x + 2, row.top, x + width - 2, row.bottom};
      // A cell without a text stays blank, but `x` still advances, so later cells keep their
      // place. DT_NOPREFIX shows an ampersand in an item's text as it is instead of underlining
      // the next letter.
      if (c < item.texts.size())
        DrawTextW(dc, item.texts[c].c_str(), static_cast<int>(item.texts[c].size()), &cell,
                  DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
      x += width;
    }
  }
  if (oldFont) SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

// Only the height counts, so a click to the right of the last column still finds its row. With a
// header of 20, rows of 17 and `top` at 3, y = 60 gives 3 + 40 / 17 = row 5.
int hitRow(HWND h, LONG y) {
  Lock lk(lock());
  const View& v = viewOf(h);
  const LONG header = headerOf(h);
  // Must come before the division, which rounds toward zero: y = 10 under a header of 20 would
  // give -10 / 17 = 0 and pick the top row.
  if (y < header) return -1;
  const int row = v.top + static_cast<int>((y - header) / static_cast<LONG>(v.rowHeight));
  return row < static_cast<int>(v.items.size()) ? row : -1;
}

}  // namespace

// False means only that there is no such row; a row without any text gives true and an empty
// string.
bool listViewItemText(HWND h, size_t index, std::u16string& text) {
  Lock lk(lock());
  View& v = viewOf(h);
  if (index >= v.items.size()) return false;
  text = v.items[index].texts.empty() ? std::u16string() : v.items[index].texts[0];
  return true;
}

size_t listViewItemCount(HWND h) {
  Lock lk(lock());
  return viewOf(h).items.size();
}

LRESULT CALLBACK listViewProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      if (styleOf(h) & LVS_OWNERDRAWFIXED) {
        // The owner sets the row height once (doc).
        HWND parent = GetParent(h);
        RECT r{};
        GetClientRect(h, &r);
        // The structure starts with the default height, and the lock is taken only after the
        // parent has answered.
        MEASUREITEMSTRUCT mis{ODT_LISTVIEW, static_cast<UINT>(GetDlgCtrlID(h)), 0, static_cast<UINT>(r.right),
                              kRowHeight, 0};
        if (parent) SendMessageW(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        Lock lk(lock());
        // A height of 0 from the owner becomes 1, or hitRow would divide by zero.
        viewOf(h).rowHeight = std::max<UINT>(mis.itemHeight, 1);
      }
      return 0;
    }
    case LVM_INSERTCOLUMNW: {
      auto* col = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (!col) return -1;
      Lock lk(lock());
      View& v = viewOf(h);
      Column c;
      if ((col->mask & LVCF_TEXT) && col->pszText) c.text = col->pszText;
      if (col->mask & LVCF_WIDTH) c.width = std::max(col->cx, 0);
      if (col->mask & LVCF_FMT) c.fmt = col->fmt;
      // An index past the end appends, and so does -1, which is a huge number as a WPARAM. The
      // index really used is returned.
      const auto at = static_cast<size_t>(std::min<WPARAM>(wParam, v.columns.size()));
      v.columns.insert(v.columns.begin() + static_cast<std::ptrdiff_t>(at), c);
      // Items keep their texts by column: a new column's cells start empty.
      for (Item& item : v.items)
        if (at < item.texts.size()) item.texts.insert(item.texts.begin() + static_cast<std::ptrdiff_t>(at), u"");
      invalidate(h);
      return static_cast<LRESULT>(at);
    }
    case LVM_DELETECOLUMN: {
      Lock lk(lock());
      View& v = viewOf(h);
      if (wParam >= v.columns.size()) return FALSE;
      v.columns.erase(v.columns.begin() + static_cast<std::ptrdiff_t>(wParam));
      // The cells go with their column. Otherwise, after deleting column 1 of "a", "b", "c", the
      // text "b" would appear under the column that belonged to "c".
      for (Item& item : v.items)
        if (wParam < item.texts.size()) item.texts.erase(item.texts.begin() + static_cast<std::ptrdiff_t>(wParam));
      invalidate(h);
      return TRUE;
    }
    case LVM_GETCOLUMNW:
    case LVM_SETCOLUMNW: {
      auto* col = reinterpret_cast<LVCOLUMNW*>(lParam);
      Lock lk(lock());
      View& v = viewOf(h);
      if (!col || wParam >= v.columns.size()) return FALSE;
      Column& c = v.columns[wParam];
      if (msg == LVM_SETCOLUMNW) {
        if ((col->mask & LVCF_TEXT) && col->pszText) c.text = col->pszText;
        if (col->mask & LVCF_WIDTH) c.width = std::max(col->cx, 0);
        if (col->mask & LVCF_FMT) c.fmt = col->fmt;
        invalidate(h);
        return TRUE;
      }
      if (col->mask & LVCF_TEXT) copyText(c.text, col->pszText, col->cchTextMax);
      if (col->mask & LVCF_WIDTH) col->cx = c.width;
      if (col->mask & LVCF_FMT) col->fmt = c.fmt;
      // No subitem number is stored: the answer is the column's current index.
      if (col->mask & LVCF_SUBITEM) col->iSubItem = static_cast<int>(wParam);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
      Lock lk(lock());
      View& v = viewOf(h);
      return wParam < v.columns.size() ? v.columns[wParam].width : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
      Lock lk(lock());
      View& v = viewOf(h);
      if (wParam >= v.columns.size()) return FALSE;
      // The width is the low word read as signed, so 0xFFFF is -1 and becomes 0.
      v.columns[wParam].width = std::max(static_cast<int>(static_cast<short>(LOWORD(lParam))), 0);
      invalidate(h);
      return TRUE;
    }
    case LVM_INSERTITEMW: {
      auto* it = reinterpret_cast<const LVITEMW*>(lParam);
      // An item is created through its first column only; the other cells are filled afterwards
      // with LVM_SETITEMTEXTW or LVM_SETITEMW.
      if (!it || it->iSubItem != 0 || it->iItem < 0) return -1;
      Lock lk(lock());
      View& v = viewOf(h);
      Item item;
      if (it->mask & LVIF_TEXT) setText(item, 0, it->pszText);
      if (it->mask & LVIF_PARAM) item.param = it->lParam;
      // Stored directly, without asking the parent. Bits missing from `stateMask` are dropped.
      if (it->mask & LVIF_STATE) item.state = it->state & it->stateMask;
      if (it->mask & LVIF_IMAGE) item.image = it->iImage;
      const int at = std::min(it->iItem, static_cast<int>(v.items.size()));  // past the end: appended (doc)
      v.items.insert(v.items.begin() + at, item);
      invalidate(h);
      return at;
    }
    case LVM_SETITEMW:
    case LVM_SETITEMTEXTW: {
      auto* it = reinterpret_cast<const LVITEMW*>(lParam);
      if (!it) return FALSE;
      // LVM_SETITEMTEXTW names the row in wParam and always means the text, so the structure's own
      // `iItem` and `mask` are not read for it.
      const int index = msg == LVM_SETITEMW ? it->iItem : static_cast<int>(static_cast<INT_PTR>(wParam));
      const UINT mask = msg == LVM_SETITEMW ? it->mask : LVIF_TEXT;
      {
        Lock lk(lock());
        View& v = viewOf(h);
        if (index < 0 || index >= static_cast<int>(v.items.size()) || it->iSubItem < 0) return FALSE;
        if (it->iSubItem > 0 && (mask & ~LVIF_TEXT) != 0) return FALSE;  // a subitem has only its text
        Item& item = v.items[index];
        if (mask & LVIF_TEXT) setText(item, static_cast<size_t>(it->iSubItem), it->pszText);
        if (mask & LVIF_PARAM) item.param = it->lParam;
        if (mask & LVIF_IMAGE) item.image = it->iImage;
        invalidate(h);
      }
      // Runs once the lock is released, as changeState notifies the parent. Text, lParam and image
      // are already stored by then and remain even when the parent refuses the new state and FALSE
      // is returned.
      if (mask & LVIF_STATE) return changeState(h, index, it->state, it->stateMask) ? TRUE : FALSE;
      return TRUE;
    }
    case LVM_GETITEMW: {
      auto* it = reinterpret_cast<LVITEMW*>(lParam);
      Lock lk(lock());
      View& v = viewOf(h);
      if (!it || it->iItem < 0 || it->iItem >= static_cast<int>(v.items.size()) || it->iSubItem < 0) return FALSE;
      const Item& item = v.items[it->iItem];
      if (it->mask & LVIF_TEXT)
        copyText(static_cast<size_t>(it->iSubItem) < item.texts.size() ? item.texts[it->iSubItem] : std::u16string(),
                 it->pszText, it->cchTextMax);
      if (it->mask & LVIF_PARAM) it->lParam = item.param;
      if (it->mask & LVIF_STATE) it->state = item.state & it->stateMask;
      if (it->mask & LVIF_IMAGE) it->iImage = item.image;
      return TRUE;
    }
    case LVM_GETITEMTEXTW: {
      auto* it = reinterpret_cast<LVITEMW*>(lParam);
      Lock lk(lock());
      View& v = viewOf(h);
      const auto index = static_cast<INT_PTR>(wParam);
      if (!it || index < 0 || index >= static_cast<INT_PTR>(v.items.size()) || it->iSubItem < 0) return 0;
      const Item& item = v.items[index];
      const std::u16string text =
          static_cast<size_t>(it->iSubItem) < item.texts.size() ? item.texts[it->iSubItem] : std::u16string();
      copyText(text, it->pszText, it->cchTextMax);
      // The length copied, without the terminator: a text of 10 characters into a buffer of 4
      // returns 3.
      return it->pszText && it->cchTextMax > 0 ? static_cast<LRESULT>(std::min<size_t>(text.size(), it->cchTextMax - 1))
                                               : 0;
    }
    case LVM_SETITEMSTATE: {
      auto* it = reinterpret_cast<const LVITEMW*>(lParam);
      if (!it) return FALSE;
      const auto index = static_cast<INT_PTR>(wParam);
      if (index != -1) return changeState(h, static_cast<int>(index), it->state, it->stateMask) ? TRUE : FALSE;
      // -1: every item (doc).
      size_t count;
      {
        Lock lk(lock());
        count = viewOf(h).items.size();
      }
      // Each item is asked about and told separately, and a refusal for one neither stops the rest
      // nor changes the TRUE returned.
      for (size_t i = 0; i < count; ++i) changeState(h, static_cast<int>(i), it->state, it->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE: {
      Lock lk(lock());
      View& v = viewOf(h);
      return wParam < v.items.size() ? static_cast<LRESULT>(v.items[wParam].state & static_cast<UINT>(lParam)) : 0;
    }
    case LVM_GETNEXTITEM: {
      Lock lk(lock());
      View& v = viewOf(h);
      const auto start = static_cast<int>(static_cast<INT_PTR>(wParam));
      const UINT want = static_cast<UINT>(lParam) & (LVNI_SELECTED | LVNI_FOCUSED);
      // The search begins after `start`, so -1 covers the whole list. With rows 2 and 5 selected,
      // a start of 2 and LVNI_SELECTED give 5.
      for (int i = std::max(start + 1, 0); i < static_cast<int>(v.items.size()); ++i) {
        const UINT s = v.items[i].state;
        // An item must have every state asked for; when neither is asked for, the very next row is
        // the answer.
        if (((want & LVNI_SELECTED) && !(s & LVIS_SELECTED)) || ((want & LVNI_FOCUSED) && !(s & LVIS_FOCUSED))) continue;
        return i;
      }
      return -1;
    }
    case LVM_GETITEMCOUNT: {
      Lock lk(lock());
      return static_cast<LRESULT>(viewOf(h).items.size());
    }
    case LVM_GETSELECTEDCOUNT: {
      Lock lk(lock());
      const View& v = viewOf(h);
      return std::count_if(v.items.begin(), v.items.end(), [](const Item& i) { return (i.state & LVIS_SELECTED) != 0; });
    }
    case LVM_DELETEITEM: {
      Lock lk(lock());
      View& v = viewOf(h);
      if (wParam >= v.items.size()) return FALSE;
      v.items.erase(v.items.begin() + static_cast<std::ptrdiff_t>(wParam));
      // Keeps `top` on an existing row, or painting would start past the end and show none: with
      // 10 items and `top` at 9, a deletion brings it to 8. An emptied list goes back to 0.
      v.top = std::min(v.top, std::max(static_cast<int>(v.items.size()) - 1, 0));
      invalidate(h);
      return TRUE;
    }
    case LVM_DELETEALLITEMS: {
      Lock lk(lock());
      View& v = viewOf(h);
      v.items.clear();
      v.top = 0;
      invalidate(h);
      return TRUE;
    }
    case LVM_GETITEMRECT: {
      auto* rc = reinterpret_cast<RECT*>(lParam);
      RECT client{};
      GetClientRect(h, &client);
      Lock lk(lock());
      View& v = viewOf(h);
      if (!rc || wParam >= v.items.size()) return FALSE;
      // On entry `left` says which part is wanted, so it must be read before the rectangle is
      // overwritten.
      const LONG which = rc->left;
      RECT r = rowRect(h, v, static_cast<int>(wParam), client.right);
      // The label is the first column's cell.
      if (which == LVIR_LABEL && !v.columns.empty()) r.right = r.left + v.columns[0].width;
      // Items are drawn without an icon, so its rectangle has no width.
      if (which == LVIR_ICON) r.right = r.left;
      *rc = r;
      return TRUE;
    }
    case LVM_ENSUREVISIBLE: {
      RECT client{};
      GetClientRect(h, &client);
      Lock lk(lock());
      View& v = viewOf(h);
      const auto index = static_cast<INT_PTR>(wParam);
      if (index < 0 || index >= static_cast<INT_PTR>(v.items.size())) return FALSE;
      // Counts only rows that fit whole. A client height of 190 with a header of 20 and rows of 17
      // holds 10; to show row 15 from `top` 0, `top` becomes 6 and rows 6 to 15 are visible.
      const int rows = std::max<int>(1, static_cast<int>((client.bottom - headerOf(h)) / static_cast<LONG>(v.rowHeight)));
      if (index < v.top) v.top = static_cast<int>(index);
      else if (index >= v.top + rows) v.top = static_cast<int>(index) - rows + 1;
      invalidate(h);
      return TRUE;
    }
    case LVM_REDRAWITEMS: {
      Lock lk(lock());
      invalidate(h);
      return TRUE;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      Lock lk(lock());
      View& v = viewOf(h);
      const DWORD old = v.extended;
      // A mask of 0 means that all bits are replaced. Otherwise, an old style of 0x21 with mask
      // 0x20 and value 0 leaves 0x01.
      const DWORD mask = wParam ? static_cast<DWORD>(wParam) : ~DWORD{0};
      v.extended = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: {
      Lock lk(lock());
      return viewOf(h).extended;
    }
    // Picks a row the way a click does, with the same notifications, but without moving the focus
    // or checking that the window is enabled.
    case kChooseItem: {
      if (wParam >= listViewItemCount(h)) return -1;
      userSelect(h, static_cast<int>(wParam));
      return 0;
    }
    case WM_LBUTTONDOWN: {
      SetFocus(h);
      if (!IsWindowEnabled(h)) return 0;
      userSelect(h, hitRow(h, static_cast<SHORT>(HIWORD(lParam))));
      return 0;
    }
    case WM_KEYDOWN: {
      if (wParam != VK_DOWN && wParam != VK_UP) return 0;
      int next;
      {
        Lock lk(lock());
        View& v = viewOf(h);
        if (v.items.empty()) return 0;
        // With no focused row, Down gives 0 and Up gives -2, and the clamp takes both to the first
        // row. At either end the clamp stays on the same row, and if that row alone is already
        // selected and focused, nobody is notified.
        int at = -1;
        for (size_t i = 0; i < v.items.size() && at < 0; ++i)
          if (v.items[i].state & LVIS_FOCUSED) at = static_cast<int>(i);
        next = std::clamp(at + (wParam == VK_DOWN ? 1 : -1), 0, static_cast<int>(v.items.size()) - 1);
      }
      // Called outside the lock, since userSelect sends notifications.
      userSelect(h, next);
      return 0;
    }
    // The highlight depends on which window has the focus, so both changes need a repaint.
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      Lock lk(lock());
      invalidate(h);
      return 0;
    }
    case WM_PAINT: paint(h); return 0;
    // Drops the window's entry, so that a later window given the same handle does not inherit its
    // items. The lock is released before DefWindowProcW runs.
    case WM_NCDESTROY: {
      Lock lk(lock());
      views().erase(h);
      break;
    }
    default: break;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace zplat::uisys
