// The system control classes: Button, Static, Edit, ListBox and ComboBox.
// They keep their state (check, text, selection, items) and send the
// notifications Windows documents for user input; a programmatic change
// (BM_SETCHECK, LB_SETCURSEL, CB_SETCURSEL) notifies nobody, while
// WM_SETTEXT on a single-line edit sends EN_UPDATE and EN_CHANGE (doc).
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

#include "ui_internal.h"
#include "zplat/winbase.h"

namespace zplat::uisys {
namespace {

using Lock = zplat::uisys::UiGuard;

// Folds A to Z only; other letters, accented or Cyrillic ones for instance, are compared by code
// unit. The list order and the item searches both rest on this.
char16_t lowerOf(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// An empty prefix matches any string, so a prefix search with an empty key hits the first item it
// visits.
bool startsWithNoCase(const std::u16string& s, const std::u16string& prefix) {
  if (prefix.size() > s.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lowerOf(s[i]) != lowerOf(prefix[i])) return false;
  return true;
}

bool equalNoCase(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && startsWithNoCase(a, b);
}

// Where one string is the start of the other, the shorter sorts first: "ab" against "ABC" gives
// -1, "b" against "A" gives 1 and "Ab" against "aB" gives 0.
int compareNoCase(const std::u16string& a, const std::u16string& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    char16_t x = lowerOf(a[i]), y = lowerOf(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Holds the lock for the read alone and hands back a copy, so callers can go on to send messages
// without it. A window that is not found reads as style 0, on which each single-flag test fails.
DWORD styleOf(HWND h) {
  Lock lk(lock());
  Window* w = find(h);
  return w ? w->style : 0;
}

HWND parentOf(HWND h) {
  Lock lk(lock());
  Window* w = find(h);
  return w ? w->parent : nullptr;
}

UINT idOf(HWND h) {
  Lock lk(lock());
  Window* w = find(h);
  return w ? static_cast<UINT>(w->id) : 0;
}

// WM_MEASUREITEM to the parent; answers the item height it set. The
// control's parent and id are read under one hold of the lock.
UINT measureItem(HWND control, UINT ctlType, UINT itemID, ULONG_PTR data) {
  HWND parent = nullptr;
  UINT id = 0;
  {
    Lock lk(lock());
    if (Window* w = find(control)) parent = w->parent, id = static_cast<UINT>(w->id);
  }
  RECT r{};
  GetClientRect(control, &r);
  // The parent fills this struct in place. The height starts at 13, so that is the answer when
  // there is no parent or the parent leaves the field alone. The message goes out after the lock
  // is released, since the parent's handler may call back into this control.
  MEASUREITEMSTRUCT mis{ctlType, id, itemID, static_cast<UINT>(r.right), 13, data};
  if (parent) SendMessageW(parent, WM_MEASUREITEM, id, reinterpret_cast<LPARAM>(&mis));
  return mis.itemHeight;
}

// Sends WM_DRAWITEM while the caller's device context is open. The action is ODA_DRAWENTIRE for
// whatever reason the paint came, so the parent has to draw the whole item, including its
// selected, focused or disabled look, from the state bits.
void drawItem(HWND control, UINT ctlType, UINT itemID, UINT state, HDC dc, const RECT& rc, ULONG_PTR data) {
  HWND parent = parentOf(control);
  DRAWITEMSTRUCT dis{ctlType, idOf(control), itemID, ODA_DRAWENTIRE, state, control, dc, rc, data};
  if (parent) SendMessageW(parent, WM_DRAWITEM, idOf(control), reinterpret_cast<LPARAM>(&dis));
}

// The button types that own a check mark. For other types BM_SETCHECK is ignored and BM_GETCHECK
// answers 0.
bool isCheckType(DWORD style) {
  DWORD t = style & BS_TYPEMASK;
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_RADIOBUTTON || t == BS_3STATE || t == BS_AUTO3STATE ||
         t == BS_AUTORADIOBUTTON;
}

// The auto radio buttons of `button`'s group: the siblings from the nearest
// WS_GROUP at or before it up to the next WS_GROUP (doc).
std::vector<HWND> radioGroupOf(HWND button) {
  Lock lk(lock());
  std::vector<HWND> group;
  Window* w = find(button);
  Window* p = w ? find(w->parent) : nullptr;
  if (!p) return group;
  auto& sib = p->children;
  auto at = std::find(sib.begin(), sib.end(), button);
  // The walk starts at the button itself, so one that carries WS_GROUP opens its own group. With
  // no WS_GROUP before it, the walk ends at the parent's first child.
  auto first = at;
  while (first != sib.begin() && !(find(*first)->style & WS_GROUP)) --first;
  // The first sibling is exempt from the stop test because it normally carries WS_GROUP itself.
  // With siblings A (WS_GROUP), B, C and D (WS_GROUP), asking for C walks back to A, collects A, B
  // and C and stops at D. Siblings of other kinds inside the range are passed over and do not end
  // the group.
  for (auto it = first; it != sib.end(); ++it) {
    if (it != first && (find(*it)->style & WS_GROUP)) break;
    Window* s = find(*it);
    if (s->kind == Kind::Button && (s->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) group.push_back(*it);
  }
  return group;
}

// Updates the check before BN_CLICKED goes out, so a parent that asks for BM_GETCHECK in its
// handler sees the new state. The non-automatic check and radio types match neither branch: for
// them the parent gets the click and sets the check itself.
void buttonClicked(HWND h) {
  DWORD style = styleOf(h);
  DWORD type = style & BS_TYPEMASK;
  if (type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE) {
    LRESULT c = SendMessageW(h, BM_GETCHECK, 0, 0);
    // A two-state box turns any nonzero check into unchecked. A three-state box steps 0, 1, 2 and
    // back to 0; a stored value outside that range also goes back to 0.
    LRESULT next = type == BS_AUTOCHECKBOX ? (c ? BST_UNCHECKED : BST_CHECKED) : (c == 0 ? 1 : c == 1 ? 2 : 0);
    SendMessageW(h, BM_SETCHECK, static_cast<WPARAM>(next), 0);
  } else if (type == BS_AUTORADIOBUTTON) {
    // The group is a copied list of handles, so these messages are sent without the window lock.
    // Clearing the others sends the parent nothing; it hears one BN_CLICKED, from the button that
    // was clicked.
    for (HWND other : radioGroupOf(h))
      if (other != h) SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
  }
  notifyParent(h, BN_CLICKED);
}

// Shared by buttons and statics, which have a single thing to draw: the item number and item data
// passed on are both 0. The parent must finish drawing before its handler returns, as EndPaint
// follows at once.
void paintOwnerDraw(HWND h, UINT ctlType) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT rc{};
  GetClientRect(h, &rc);
  UINT state = IsWindowEnabled(h) ? 0 : ODS_DISABLED;
  if (GetFocus() == h) state |= ODS_FOCUS;
  drawItem(h, ctlType, 0, state, dc, rc, 0);
  EndPaint(h, &ps);
}

// ---- list storage shared by the list and combo boxes ----

bool hasStrings(const Window& w) {
  // An owner-drawn control without its HASSTRINGS style stores the caller's value per item instead
  // of text. The kind is tested first because list and combo boxes have their own style bits for
  // the same idea.
  if (w.kind == Kind::ListBox)
    return !(w.style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (w.style & LBS_HASSTRINGS);
  return !(w.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (w.style & CBS_HASSTRINGS);
}

bool sorted(const Window& w) {
  return w.kind == Kind::ListBox ? (w.style & LBS_SORT) != 0 : (w.style & CBS_SORT) != 0;
}

bool ownerDrawVariable(const Window& w) {
  return (w.style & (w.kind == Kind::ListBox ? LBS_OWNERDRAWVARIABLE : CBS_OWNERDRAWVARIABLE)) != 0;
}

// The item messages listMessage answers, one operation per message of
// either code set; every other message passes it by without the window lock
// (most a control hears are others), told apart by one switch.
enum class ListOp {
  None, Add, Insert, Delete, Reset, Count, SetCursel, GetCursel, GetText, GetTextLen,
  GetData, SetData, FindPrefix, FindExact, Select, SetHeight, GetHeight,
};

constexpr ListOp listOpOf(UINT msg) {
  switch (msg) {
    case LB_ADDSTRING: return ListOp::Add;
    case LB_INSERTSTRING: return ListOp::Insert;
    case LB_DELETESTRING: return ListOp::Delete;
    case LB_RESETCONTENT: return ListOp::Reset;
    case LB_GETCOUNT: return ListOp::Count;
    case LB_SETCURSEL: return ListOp::SetCursel;
    case LB_GETCURSEL: return ListOp::GetCursel;
    case LB_GETTEXT: return ListOp::GetText;
    case LB_GETTEXTLEN: return ListOp::GetTextLen;
    case LB_GETITEMDATA: return ListOp::GetData;
    case LB_SETITEMDATA: return ListOp::SetData;
    case LB_FINDSTRING: return ListOp::FindPrefix;
    case LB_FINDSTRINGEXACT: return ListOp::FindExact;
    case LB_SELECTSTRING: return ListOp::Select;
    case LB_SETITEMHEIGHT: return ListOp::SetHeight;
    case LB_GETITEMHEIGHT: return ListOp::GetHeight;
    default: return ListOp::None;
  }
}

constexpr ListOp comboOpOf(UINT msg) {
  switch (msg) {
    case CB_ADDSTRING: return ListOp::Add;
    case CB_INSERTSTRING: return ListOp::Insert;
    case CB_DELETESTRING: return ListOp::Delete;
    case CB_RESETCONTENT: return ListOp::Reset;
    case CB_GETCOUNT: return ListOp::Count;
    case CB_SETCURSEL: return ListOp::SetCursel;
    case CB_GETCURSEL: return ListOp::GetCursel;
    case CB_GETLBTEXT: return ListOp::GetText;
    case CB_GETLBTEXTLEN: return ListOp::GetTextLen;
    case CB_GETITEMDATA: return ListOp::GetData;
    case CB_SETITEMDATA: return ListOp::SetData;
    case CB_FINDSTRING: return ListOp::FindPrefix;
    case CB_FINDSTRINGEXACT: return ListOp::FindExact;
    case CB_SELECTSTRING: return ListOp::Select;
    case CB_SETITEMHEIGHT: return ListOp::SetHeight;
    case CB_GETITEMHEIGHT: return ListOp::GetHeight;
    default: return ListOp::None;
  }
}

// Item messages common to both; `lb` tells which code set the caller speaks.
[[gnu::noinline]] bool listOperation(HWND h, ListOp op, WPARAM wParam, LPARAM lParam, bool lb, LRESULT& result) {
  // LB_ERR and CB_ERR are both -1, so one value serves either control. In the returns below the
  // comma expression stores the answer in result and then yields true, which tells the caller the
  // message was handled.
  const LRESULT err = -1;
  auto textArg = [&]() { return lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string(); };

  // Adding stands apart from the other operations because it may have to send WM_MEASUREITEM. It
  // works in two steps: insert under the lock, then measure and store the height. The index, the
  // data and the measure flag are carried out of the locked block for the second step.
  if (op == ListOp::Add || op == ListOp::Insert) {
    int index;
    bool measure;
    ULONG_PTR data;
    {
      Lock lk(lock());
      Window* w = find(h);
      if (!w) return result = err, true;
      ListItem item;
      // The storage kind decides how lParam is read: as a pointer to text that is copied, or as a
      // plain value kept as it came.
      if (hasStrings(*w))
        item.text = textArg();
      else
        item.data = static_cast<ULONG_PTR>(lParam);
      item.height = w->itemHeight;
      int n = static_cast<int>(w->items.size());
      if (op == ListOp::Insert) {
        index = static_cast<int>(static_cast<INT_PTR>(wParam));
        // Insert takes -1 as "at the end", and an index equal to the count is accepted too. It
        // goes where it is told even in a sorted control; the sort style matters to Add alone.
        if (index == -1) index = n;
        if (index < 0 || index > n) return result = err, true;
      } else if (sorted(*w) && hasStrings(*w)) {
        // A linear search for the first item greater than the new one, so equal strings keep the
        // order in which they were added: adding "PEAR" to "Apple", "pear" gives index 2.
        index = 0;
        while (index < n && compareNoCase(w->items[index].text, item.text) <= 0) ++index;
      } else {
        index = n;
      }
      data = item.data;
      w->items.insert(w->items.begin() + index, std::move(item));
      // Keeps the selection on the same item when the new one lands at or before it: with item 1
      // selected, inserting at 0 or 1 moves cursel to 2. No selection, -1, is below any index and
      // stays -1.
      if (w->cursel >= index) ++w->cursel;
      measure = ownerDrawVariable(*w);
    }
    if (measure) {
      UINT height = measureItem(h, lb ? ODT_LISTBOX : ODT_COMBOBOX, static_cast<UINT>(index), data);
      Lock lk(lock());
      // The lock was free while the parent answered, and its handler may have destroyed the
      // control or removed items. The window is therefore looked up again and the index checked
      // against the present size.
      if (Window* w = find(h); w && index < static_cast<int>(w->items.size())) w->items[index].height = height;
    }
    InvalidateRect(h, nullptr, TRUE);
    return result = index, true;
  }

  // The remaining operations send no message, so a single hold of the lock covers each from lookup
  // to answer.
  Lock lk(lock());
  Window* w = find(h);
  if (!w) return result = err, true;
  int n = static_cast<int>(w->items.size());
  // Going through the signed type lets -1 in wParam arrive as -1 rather than a huge index. For the
  // search operations this same value is the item to start after.
  int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  bool valid = index >= 0 && index < n;
  if (op == ListOp::Delete) {
    if (!valid) return result = err, true;
    w->items.erase(w->items.begin() + index);
    // Deleting the selected item leaves no selection. Deleting one before it shifts the index
    // down: with cursel 3, deleting item 1 gives 2. The answer is the number of items left.
    if (w->cursel == index)
      w->cursel = -1;
    else if (w->cursel > index)
      --w->cursel;
    return result = n - 1, true;
  }
  if (op == ListOp::Reset) {
    w->items.clear();
    w->cursel = -1;
    w->topIndex = 0;
    // For a combo box the window title is the text of its selection field, so emptying the list
    // empties that as well.
    if (!lb) w->title.clear();
    return result = 0, true;
  }
  if (op == ListOp::Count) return result = n, true;
  if (op == ListOp::SetCursel) {
    // No notification: only the user's choice notifies (doc).
    if (!valid) {
      // Any index outside the list, including a deliberate -1, clears the selection and answers
      // -1; a caller that passes -1 should not read the answer as a failure.
      w->cursel = -1;
      for (auto& it : w->items) it.selected = false;
      // A drop-down list can show nothing but an item's text, so its field is cleared with the
      // selection. The editable combo types keep what stands in the field. The low two style bits
      // hold the combo type.
      if (!lb && (w->style & 3) == CBS_DROPDOWNLIST) w->title.clear();
      return result = err, true;
    }
    w->cursel = index;
    for (int i = 0; i < n; ++i) w->items[i].selected = i == index;
    if (!lb) w->title = w->items[index].text;
    w->invalid = true;
    return result = index, true;
  }
  if (op == ListOp::GetCursel) return result = w->cursel, true;
  if (op == ListOp::GetText) {
    if (!valid) return result = err, true;
    auto* buf = reinterpret_cast<LPWSTR>(lParam);
    // For items without text the buffer receives the stored value itself, pointer-sized, and the
    // answer is that size in bytes.
    if (!hasStrings(*w)) {
      if (buf) std::memcpy(buf, &w->items[index].data, sizeof(ULONG_PTR));
      return result = sizeof(ULONG_PTR), true;
    }
    const auto& t = w->items[index].text;
    if (buf) {
      std::copy(t.begin(), t.end(), buf);
      // The message carries no buffer size, so the caller must provide room for the text and this
      // terminator, having asked for the length first. The answer leaves the terminator out.
      buf[t.size()] = 0;
    }
    return result = static_cast<LRESULT>(t.size()), true;
  }
  if (op == ListOp::GetTextLen) return result = valid ? static_cast<LRESULT>(w->items[index].text.size()) : err, true;
  if (op == ListOp::GetData) return result = valid ? static_cast<LRESULT>(w->items[index].data) : err, true;
  if (op == ListOp::SetData) {
    if (!valid) return result = err, true;
    w->items[index].data = static_cast<ULONG_PTR>(lParam);
    return result = TRUE, true;
  }
  if (op == ListOp::FindPrefix || op == ListOp::FindExact || op == ListOp::Select) {
    std::u16string key = textArg();
    // Searches begin after the given item; -1, or an index outside the list, means from the top.
    int start = index < -1 || index >= n ? -1 : index;
    for (int k = 1; k <= n; ++k) {
      // Wraps around so that the start item is tried last: with 4 items and start 2 the order is
      // 3, 0, 1, 2, and with start -1 it is 0, 1, 2, 3. With no items the loop body does not run,
      // so the modulo is not reached with zero.
      int i = (start + k) % n;
      const auto& t = w->items[i].text;
      bool hit = op == ListOp::FindExact ? equalNoCase(t, key) : startsWithNoCase(t, key);
      if (!hasStrings(*w)) hit = w->items[i].data == static_cast<ULONG_PTR>(lParam);
      if (!hit) continue;
      // Select matches by prefix, as the plain search does, and then makes the hit the selection.
      // A miss leaves the old selection as it was.
      if (op == ListOp::Select) {
        w->cursel = i;
        for (int j = 0; j < n; ++j) w->items[j].selected = j == i;
        if (!lb) w->title = t;
      }
      return result = i, true;
    }
    return result = err, true;
  }
  if (op == ListOp::SetHeight) {
    if (wParam > 255 && lb) return result = err, true;
    w->itemHeight = static_cast<UINT>(LOWORD(lParam));
    return result = 0, true;
  }
  if (op == ListOp::GetHeight) return result = w->itemHeight, true;
  // Reached for ListOp::None alone, which listMessage has already filtered out.
  return false;
}

// Inline in the procedures: most messages a list or combo box hears are no
// item message, and pass by without the item code's prologue.
[[gnu::always_inline]] inline bool listMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, bool lb,
                                               LRESULT& result) {
  // Each control answers its own code set. A CB_ code sent to a list box maps to None here and
  // ends up in the default procedure, and the same holds for an LB_ code sent to a combo box.
  const ListOp op = lb ? listOpOf(msg) : comboOpOf(msg);
  if (op == ListOp::None) return false;
  return listOperation(h, op, wParam, lParam, lb, result);
}

// An edit's text is its window title, so the selection offsets and the limit count UTF-16 units of
// that string.
std::u16string& textOf(Window& w) { return w.title; }

// Password characters set by EM_SETPASSWORDCHAR (0: shown in clear). An
// ES_PASSWORD edit that was never given one shows the black circle of
// version 6 of the common controls (doc).
std::map<HWND, char16_t>& passwordChars() {
  // Built at the first call. The map has no lock of its own: those who use it hold the window
  // lock. An entry lives until WM_NCDESTROY removes it, so that a later window given the same
  // handle does not inherit the character.
  static std::map<HWND, char16_t> m;
  return m;
}

constexpr char16_t kDefaultPasswordChar = 0x25CF;

char16_t passwordCharOf(HWND h) {
  Lock lk(lock());
  auto it = passwordChars().find(h);
  // A stored entry wins over the style, even when it is 0.
  if (it != passwordChars().end()) return it->second;
  Window* w = find(h);
  return w && (w->style & ES_PASSWORD) ? kDefaultPasswordChar : 0;
}

// The clipboard's text, or empty when it has none.
std::u16string clipboardText(HWND h) {
  std::u16string text;
  if (!OpenClipboard(h)) return text;
  if (HANDLE mem = GetClipboardData(CF_UNICODETEXT)) {
    auto* p = static_cast<const char16_t*>(GlobalLock(mem));
    // Reads up to the terminator but not beyond the block, which may be larger than the text or
    // lack a terminator. A block of 4 units holding "ab", a zero and something else gives "ab".
    size_t n = GlobalSize(mem) / sizeof(char16_t), len = 0;
    while (p && len < n && p[len]) ++len;
    if (p) text.assign(p, len);
    GlobalUnlock(mem);
  }
  CloseClipboard();
  return text;
}

// The edit's selected text.
std::u16string selectedText(HWND h) {
  Lock lk(lock());
  Window* w = find(h);
  if (!w) return {};
  DWORD n = static_cast<DWORD>(w->title.size());
  // The ends may stand in either order, as EM_SETSEL stores them as given, and both are held to
  // the text length. With selStart 5 and selEnd 2 in a text of 10 units, a is 2, b is 5 and three
  // units are returned.
  DWORD a = std::min({w->selStart, w->selEnd, n}), b = std::min(std::max(w->selStart, w->selEnd), n);
  return w->title.substr(a, b - a);
}

void copyToClipboard(HWND h, const std::u16string& text) {
  if (!OpenClipboard(h)) return;
  // Emptying makes this window the clipboard's owner, and by the Windows rules that comes before
  // setting new data.
  EmptyClipboard();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  if (mem) {
    auto* p = static_cast<char16_t*>(GlobalLock(mem));
    std::copy(text.begin(), text.end(), p);
    p[text.size()] = 0;
    GlobalUnlock(mem);
    // From here the block belongs to the clipboard, so it is unlocked beforehand and not freed
    // here.
    SetClipboardData(CF_UNICODETEXT, mem);
  }
  CloseClipboard();
}

// Call with the lock released, after the new text is stored: the parent's handlers commonly read
// the text back.
void editChanged(HWND h) {
  notifyParent(h, EN_UPDATE);
  notifyParent(h, EN_CHANGE);
}

// Replaces the edit's selection with `text` as typing would; false when
// nothing changed (read-only, a refused character, the limit).
bool editReplace(HWND h, const std::u16string& text, bool typed) {
  bool max, changed;
  {
    Lock lk(lock());
    Window* w = find(h);
    if (!w) return false;
    // The read-only and digits-only tests apply to typed characters. The paste, cut, clear,
    // backspace and delete paths test read-only themselves before they come here, while
    // EM_REPLACESEL is let through on a read-only edit.
    if (typed && (w->style & ES_READONLY)) return false;
    if (typed && (w->style & ES_NUMBER))
      for (char16_t c : text)
        if (c < u'0' || c > u'9') return false;
    auto& t = textOf(*w);
    DWORD a = std::min<DWORD>(std::min(w->selStart, w->selEnd), static_cast<DWORD>(t.size()));
    DWORD b = std::min<DWORD>(std::max(w->selStart, w->selEnd), static_cast<DWORD>(t.size()));
    // The selected text is on its way out, so it does not count against the limit. With limit 10,
    // 9 units of text, 2 of them selected and 5 to insert, 7 are kept, there is room for 3, and
    // the last 2 are cut off.
    size_t kept = t.size() - (b - a);
    // Text set by WM_SETTEXT may already exceed the limit; without this test the unsigned
    // subtraction would wrap to an enormous room.
    size_t room = w->limit > kept ? w->limit - kept : 0;
    std::u16string put = text.substr(0, room);
    max = put.size() < text.size();
    // Removing a selection counts as a change even when nothing is put in its place. An empty
    // insert at a bare caret does not, and then neither the modified flag nor the parent is
    // touched.
    changed = !put.empty() || a != b;
    if (changed) {
      t.replace(a, b - a, put);
      // Both ends move behind the inserted text, so the next typed character follows it instead of
      // replacing it.
      w->selStart = w->selEnd = a + static_cast<DWORD>(put.size());
      w->modified = true;
      w->invalid = true;
    }
  }
  // The notifications wait until the lock is released, because the parent may send messages back
  // to this edit from its handlers. Text that was cut short yields EN_MAXTEXT first and then, if
  // part of it went in, the change pair.
  if (max) notifyParent(h, EN_MAXTEXT);
  if (changed) editChanged(h);
  return changed;
}

}  // namespace

LRESULT CALLBACK buttonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      if (!IsWindowEnabled(h)) return 0;
      SetFocus(h);
      {
        Lock lk(lock());
        // Pushed is what links press to release: WM_LBUTTONUP clicks only if it finds this bit.
        // Capture is taken so that the release reaches the button even when the pointer has left
        // it.
        if (Window* w = find(h)) w->buttonState |= BST_PUSHED;
      }
      SetCapture(h);
      return 0;
    case WM_LBUTTONUP: {
      bool pushed;
      {
        Lock lk(lock());
        Window* w = find(h);
        pushed = w && (w->buttonState & BST_PUSHED);
        if (w) w->buttonState &= ~static_cast<UINT>(BST_PUSHED);
      }
      // Capture is given up before the click is reported, as the parent may open a dialog from its
      // handler and that needs the mouse.
      if (GetCapture() == h) ReleaseCapture();
      if (pushed && IsWindowEnabled(h)) buttonClicked(h);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (styleOf(h) & BS_NOTIFY) notifyParent(h, BN_DOUBLECLICKED);
      return 0;
    case BM_CLICK:
      // Plays a press and a release through the same code as the mouse. On a disabled button the
      // press returns early without setting the pushed bit, and the release itself tests for a
      // disabled button again.
      SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      SendMessageW(h, WM_LBUTTONUP, 0, 0);
      return 0;
    case BM_GETCHECK: {
      Lock lk(lock());
      Window* w = find(h);
      return w && isCheckType(w->style) ? w->check : 0;
    }
    case BM_SETCHECK: {
      // Check boxes and radio buttons keep whatever state they are given
      // (observed): the dialogs store their own values there.
      Lock lk(lock());
      Window* w = find(h);
      if (w && isCheckType(w->style)) w->check = static_cast<LONG_PTR>(wParam), w->invalid = true;
      return 0;
    }
    case BM_GETSTATE: {
      Lock lk(lock());
      Window* w = find(h);
      // Only the low two bits of the check are shown, because the higher ones belong to the button
      // state: pushed is 4 and focus is 8. A checked, pushed and focused button gives 1 + 4 + 8 =
      // 13, and a stored check value of 5 shows as 1.
      return w ? (isCheckType(w->style) ? (w->check & 3) : 0) | w->buttonState : 0;
    }
    case BM_SETSTATE: {
      Lock lk(lock());
      if (Window* w = find(h))
        w->buttonState = wParam ? (w->buttonState | BST_PUSHED) : (w->buttonState & ~static_cast<UINT>(BST_PUSHED));
      return 0;
    }
    case BM_SETSTYLE: {
      Lock lk(lock());
      // The button's own styles live in the low word. The high word holds the general window
      // styles, such as WS_GROUP and WS_VISIBLE, and must survive the change.
      if (Window* w = find(h)) w->style = (w->style & 0xFFFF0000u) | LOWORD(wParam);
      return 0;
    }
    case BM_SETIMAGE: {
      Lock lk(lock());
      Window* w = find(h);
      if (!w) return 0;
      // The handle is swapped and the old one returned; nothing is destroyed here, so both images
      // stay the caller's to free.
      HANDLE old = w->image;
      w->image = reinterpret_cast<HANDLE>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: {
      Lock lk(lock());
      Window* w = find(h);
      return w ? reinterpret_cast<LRESULT>(w->image) : 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      {
        Lock lk(lock());
        if (Window* w = find(h))
          w->buttonState = msg == WM_SETFOCUS ? (w->buttonState | BST_FOCUS) : (w->buttonState & ~static_cast<UINT>(BST_FOCUS));
      }
      // Focus and double-click notices need BS_NOTIFY, while BN_CLICKED is sent without it.
      if (styleOf(h) & BS_NOTIFY) notifyParent(h, msg == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
      return 0;
    }
    case WM_KEYUP:
      if (wParam == VK_SPACE) buttonClicked(h);
      return 0;
    case WM_PAINT:
      if ((styleOf(h) & BS_TYPEMASK) == BS_OWNERDRAW) {
        paintOwnerDraw(h, ODT_BUTTON);
        return 0;
      }
      break;
    default: break;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

LRESULT CALLBACK staticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // Without SS_NOTIFY the static lets the mouse through to what lies beneath. The click cases
    // test the style again because such a message can also be sent to the window directly.
    case WM_NCHITTEST: return (styleOf(h) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONUP:
      if (styleOf(h) & SS_NOTIFY) notifyParent(h, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (styleOf(h) & SS_NOTIFY) notifyParent(h, STN_DBLCLK);
      return 0;
    case STM_SETICON:
    case STM_SETIMAGE: {
      Lock lk(lock());
      Window* w = find(h);
      if (!w) return 0;
      // A bitmap static takes bitmaps only (doc).
      if (msg == STM_SETIMAGE && (w->style & SS_TYPEMASK) == SS_BITMAP && wParam != IMAGE_BITMAP) return 0;
      HANDLE old = w->image;
      // STM_SETICON brings the icon in wParam; STM_SETIMAGE has the image type there and the
      // handle in lParam. As with buttons, the previous handle goes back to the caller.
      w->image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? static_cast<LPARAM>(wParam) : lParam);
      w->invalid = true;
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
    case STM_GETIMAGE: {
      Lock lk(lock());
      Window* w = find(h);
      return w ? reinterpret_cast<LRESULT>(w->image) : 0;
    }
    case WM_PAINT: {
      DWORD type = styleOf(h) & SS_TYPEMASK;
      if (type == SS_OWNERDRAW) {
        paintOwnerDraw(h, ODT_STATIC);
        return 0;
      }
      if (type == SS_BITMAP) {
        HANDLE bitmap;
        {
          Lock lk(lock());
          Window* w = find(h);
          bitmap = w ? w->image : nullptr;
        }
        PAINTSTRUCT ps;
        // The paint bracket runs even with no image set: by the Windows rules BeginPaint is what
        // clears the update region, and without it WM_PAINT would keep coming.
        HDC dc = BeginPaint(h, &ps);
        if (bitmap) recordDraw("StaticBitmap", dc, 0, 0, reinterpret_cast<ULONG_PTR>(bitmap), nullptr);
        EndPaint(h, &ps);
        return 0;
      }
      if (type == SS_ICON) {
        HICON icon;
        {
          Lock lk(lock());
          Window* w = find(h);
          icon = w ? static_cast<HICON>(w->image) : nullptr;
        }
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        if (icon) DrawIcon(dc, 0, 0, icon);
        EndPaint(h, &ps);
        return 0;
      }
      break;
    }
    default: break;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

LRESULT CALLBACK editProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETTEXT: {
      bool multiline;
      {
        Lock lk(lock());
        Window* w = find(h);
        if (!w) return FALSE;
        auto* text = reinterpret_cast<LPCWSTR>(lParam);
        w->title = text ? text : u"";
        // New text puts the caret at the start and counts as unmodified, so EM_GETMODIFY reports
        // only what came after it. These fields are set before the parent is told.
        w->selStart = w->selEnd = 0;
        w->modified = false;
        w->invalid = true;
        multiline = (w->style & ES_MULTILINE) != 0;
      }
      // A multi-line edit does not tell of a WM_SETTEXT (doc).
      if (!multiline) editChanged(h);
      return TRUE;
    }
    case WM_CHAR: {
      char16_t c = static_cast<char16_t>(wParam);
      if (c == 8) {  // backspace: the selection, else the unit before the caret
        {
          Lock lk(lock());
          Window* w = find(h);
          if (!w || (w->style & ES_READONLY)) return 0;
          if (w->selStart == w->selEnd) {
            if (w->selStart == 0) return 0;
            // Backspace is done by widening the empty selection one unit to the left and deleting
            // it: in "abc" with the caret at 3, the selection becomes 2 to 3 and the text "ab". At
            // position 0 there is nothing to take, and the case above returns without a notice.
            w->selStart -= 1;
          }
        }
        editReplace(h, u"", false);
        return 0;
      }
      if (c == u'\r' && !(styleOf(h) & ES_MULTILINE)) return 0;
      // Ctrl combinations reach the edit as characters below 32, such as 3 for Ctrl+C, and would
      // otherwise be inserted. Enter and Tab are let through.
      if (c < 32 && c != u'\r' && c != u'\t') return 0;
      // Enter is stored as carriage return and line feed, so it takes two units of the limit.
      editReplace(h, c == u'\r' ? std::u16string(u"\r\n") : std::u16string(1, c), true);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_DELETE) {
        {
          Lock lk(lock());
          Window* w = find(h);
          if (!w || (w->style & ES_READONLY)) return 0;
          if (w->selStart == w->selEnd) {
            if (w->selEnd >= w->title.size()) return 0;
            // The mirror of backspace: an empty selection grows one unit to the right. In "abc"
            // with the caret at 1, the selection becomes 1 to 2 and the text "ac". At the end of
            // the text nothing happens.
            w->selEnd += 1;
          }
        }
        editReplace(h, u"", false);
      }
      return 0;
    case EM_SETSEL: {
      Lock lk(lock());
      Window* w = find(h);
      if (!w) return 0;
      DWORD n = static_cast<DWORD>(w->title.size());
      auto s = static_cast<INT_PTR>(wParam), e = static_cast<INT_PTR>(lParam);
      if (s == -1) {
        w->selStart = w->selEnd = std::min(w->selEnd, n);  // deselect (doc)
        return 0;
      }
      // Positions past the text are pulled back to its end, and a negative end means the end of
      // the text. For 5 units, (0, -1) selects everything and (3, 99) selects 3 to 5. An end
      // before the start is stored as given; readers sort the two.
      w->selStart = static_cast<DWORD>(std::clamp<INT_PTR>(s, 0, n));
      w->selEnd = e < 0 ? n : static_cast<DWORD>(std::clamp<INT_PTR>(e, 0, n));
      return 0;
    }
    case EM_GETSEL: {
      Lock lk(lock());
      Window* w = find(h);
      if (!w) return 0;
      DWORD a = std::min(w->selStart, w->selEnd), b = std::max(w->selStart, w->selEnd);
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
      // The return value has just 16 bits for each position, so for texts beyond 65535 units only
      // the two pointers carry the full numbers. Either pointer may be null.
      return MAKELPARAM(a, b);
    }
    case EM_REPLACESEL:
      editReplace(h, lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string(), false);
      return 0;
    case EM_LIMITTEXT: {
      // Bounds what the user types or pastes; text already there and text
      // set by WM_SETTEXT stay whole (doc). 0 is the largest limit of the
      // edit's kind (doc).
      Lock lk(lock());
      if (Window* w = find(h))
        w->limit = wParam ? static_cast<UINT>(wParam) : ((w->style & ES_MULTILINE) ? 0xFFFFFFFFu : 0x7FFFFFFEu);
      return 0;
    }
    case EM_SETPASSWORDCHAR: {
      Lock lk(lock());
      Window* w = find(h);
      if (!w || (w->style & ES_MULTILINE)) return 0;  // single-line edits only (doc)
      passwordChars()[h] = static_cast<char16_t>(wParam);
      // The style bit follows the stored character, so that a character of 0 both shows the text
      // in clear and drops ES_PASSWORD.
      w->style = wParam ? (w->style | ES_PASSWORD) : (w->style & ~static_cast<DWORD>(ES_PASSWORD));
      w->invalid = true;
      return 0;
    }
    case EM_GETPASSWORDCHAR: return passwordCharOf(h);
    case WM_PASTE: {
      if (styleOf(h) & ES_READONLY) return 0;
      std::u16string text = clipboardText(h);
      // A single-line edit takes the first line only (observed).
      if (!(styleOf(h) & ES_MULTILINE)) text = text.substr(0, text.find_first_of(u"\r\n"));
      // An empty paste must stop here: editReplace would take empty text as an order to delete the
      // selection.
      if (!text.empty()) editReplace(h, text, false);
      return 0;
    }
    case WM_COPY:
    case WM_CUT: {
      // A password edit gives nothing away (doc).
      if (passwordCharOf(h)) return 0;
      copyToClipboard(h, selectedText(h));
      // The copy comes before the removal, which would leave no selection to read. On a read-only
      // edit a cut acts as a copy.
      if (msg == WM_CUT && !(styleOf(h) & ES_READONLY)) editReplace(h, u"", false);
      return 0;
    }
    case WM_CLEAR:
      if (!(styleOf(h) & ES_READONLY)) editReplace(h, u"", false);
      return 0;
    case WM_NCDESTROY: {
      Lock lk(lock());
      // Leaves the switch rather than returning, so the default procedure still gets this last
      // message.
      passwordChars().erase(h);
      break;
    }
    case EM_GETLIMITTEXT: {
      Lock lk(lock());
      Window* w = find(h);
      return w ? w->limit : 0;
    }
    case EM_SETREADONLY: {
      Lock lk(lock());
      if (Window* w = find(h)) w->style = wParam ? (w->style | ES_READONLY) : (w->style & ~static_cast<DWORD>(ES_READONLY));
      return TRUE;
    }
    case EM_GETMODIFY: {
      Lock lk(lock());
      Window* w = find(h);
      return w && w->modified;
    }
    case EM_SETMODIFY: {
      Lock lk(lock());
      if (Window* w = find(h)) w->modified = wParam != 0;
      return 0;
    }
    case WM_SETFOCUS: notifyParent(h, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: notifyParent(h, EN_KILLFOCUS); return 0;
    case WM_LBUTTONDOWN: SetFocus(h); return 0;
    default: break;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

LRESULT CALLBACK listBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r;
  if (listMessage(h, msg, wParam, lParam, true, r)) return r;
  // The style is looked up at each call, and a list box without LBS_NOTIFY tells its parent none
  // of these events.
  auto notify = [&](UINT code) {
    if (styleOf(h) & LBS_NOTIFY) notifyParent(h, code);
  };
  switch (msg) {
    case WM_CREATE:
      if (styleOf(h) & LBS_OWNERDRAWFIXED) {
        // With a fixed height the parent is asked once, at creation. Lists of variable height are
        // asked for each item as it is added.
        UINT height = measureItem(h, ODT_LISTBOX, 0, 0);
        Lock lk(lock());
        if (Window* w = find(h)) w->itemHeight = height;
      }
      return 0;
    // Stands for a choice made by the user, and so notifies the parent where LB_SETCURSEL is
    // silent. An index of -1 is huge in the unsigned wParam and fails the range test. The notice
    // goes out once the new selection is stored and the lock released.
    case kChooseItem: {
      {
        Lock lk(lock());
        Window* w = find(h);
        if (!w || wParam >= w->items.size()) return LB_ERR;
        w->cursel = static_cast<int>(wParam);
        for (size_t i = 0; i < w->items.size(); ++i) w->items[i].selected = i == wParam;
        w->invalid = true;
      }
      notify(LBN_SELCHANGE);
      return 0;
    }
    case WM_KEYDOWN: {
      int next;
      {
        Lock lk(lock());
        Window* w = find(h);
        if (!w || w->items.empty() || (wParam != VK_DOWN && wParam != VK_UP)) return 0;
        // Clamping keeps the move inside the list: at the last item Down yields the same index,
        // and the next line returns without a notice. With no selection both keys land on item 0,
        // Down from -1 + 1 and Up from -2 raised to 0.
        next = std::clamp(w->cursel + (wParam == VK_DOWN ? 1 : -1), 0, static_cast<int>(w->items.size()) - 1);
        if (next == w->cursel) return 0;
      }
      // Goes through the choice message, so keyboard and direct choices store and notify alike.
      return SendMessageW(h, kChooseItem, static_cast<WPARAM>(next), 0);
    }
    case LB_SETSEL: {
      Lock lk(lock());
      Window* w = find(h);
      if (!w) return LB_ERR;
      auto index = static_cast<INT_PTR>(lParam);
      // An index of -1 sets or clears the flag on all items at once. The flags are kept apart from
      // cursel, which this message does not move.
      if (index == -1) {
        for (auto& it : w->items) it.selected = wParam != 0;
        return 0;
      }
      if (index < 0 || index >= static_cast<INT_PTR>(w->items.size())) return LB_ERR;
      w->items[index].selected = wParam != 0;
      return 0;
    }
    case LB_GETSEL: {
      Lock lk(lock());
      Window* w = find(h);
      if (!w || wParam >= w->items.size()) return LB_ERR;
      return w->items[wParam].selected ? 1 : 0;
    }
    case LB_GETSELCOUNT: {
      Lock lk(lock());
      Window* w = find(h);
      // The count has a meaning for multiple-selection lists alone; a single-selection list
      // answers LB_ERR.
      if (!w || !(w->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))) return LB_ERR;
      return std::count_if(w->items.begin(), w->items.end(), [](const ListItem& i) { return i.selected; });
    }
    case LB_SETTOPINDEX: {
      Lock lk(lock());
      Window* w = find(h);
      if (!w || (wParam >= w->items.size() && !w->items.empty())) return LB_ERR;
      w->topIndex = static_cast<int>(wParam);
      return 0;
    }
    case LB_GETTOPINDEX: {
      Lock lk(lock());
      Window* w = find(h);
      return w ? w->topIndex : LB_ERR;
    }
    case LB_GETITEMRECT: {
      Lock lk(lock());
      Window* w = find(h);
      auto* rc = reinterpret_cast<RECT*>(lParam);
      if (!w || !rc || wParam >= w->items.size()) return LB_ERR;
      // Counts from the top item with the control's one height: item 5 with top 3 and height 13
      // runs from 26 to 39. Items above the top one get a negative y.
      LONG y = (static_cast<LONG>(wParam) - w->topIndex) * static_cast<LONG>(w->itemHeight);
      *rc = RECT{0, y, w->rect.right - w->rect.left, y + static_cast<LONG>(w->itemHeight)};
      return 0;
    }
    case WM_SETFOCUS: notify(LBN_SETFOCUS); return 0;
    case WM_KILLFOCUS: notify(LBN_KILLFOCUS); return 0;
    case WM_LBUTTONDOWN: SetFocus(h); return 0;
    case WM_LBUTTONDBLCLK: notify(LBN_DBLCLK); return 0;
    case WM_PAINT:
      if (styleOf(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        // Works on a copy of the items, because each WM_DRAWITEM runs the parent's code without
        // the lock held, and that code may change the list in the middle of the loop.
        std::vector<ListItem> items;
        int cursel = -1;
        UINT height = 13;
        {
          Lock lk(lock());
          Window* w = find(h);
          if (w) items = w->items, cursel = w->cursel, height = w->itemHeight;
        }
        RECT client{};
        GetClientRect(h, &client);
        LONG y = 0;
        for (size_t i = 0; i < items.size() && y < client.bottom; ++i) {
          // A height of 0 stands for "none of its own" and falls back to the control's height.
          LONG ih = static_cast<LONG>(items[i].height ? items[i].height : height);
          UINT state = items[i].selected || static_cast<int>(i) == cursel ? ODS_SELECTED : 0;
          drawItem(h, ODT_LISTBOX, static_cast<UINT>(i), state, dc, RECT{0, y, client.right, y + ih}, items[i].data);
          y += ih;
        }
        EndPaint(h, &ps);
        return 0;
      }
      break;
    default: break;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

LRESULT CALLBACK comboBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r;
  if (listMessage(h, msg, wParam, lParam, false, r)) return r;
  switch (msg) {
    case WM_CREATE:
      if (styleOf(h) & CBS_OWNERDRAWFIXED) {
        // The selection field first, then the list's items (doc).
        measureItem(h, ODT_COMBOBOX, static_cast<UINT>(-1), 0);
        // Both questions are put to the parent, but just this second answer is kept, as the height
        // of the list's items.
        UINT height = measureItem(h, ODT_COMBOBOX, 0, 0);
        Lock lk(lock());
        if (Window* w = find(h)) w->itemHeight = height;
      }
      return 0;
    case kChooseItem: {
      {
        Lock lk(lock());
        Window* w = find(h);
        if (!w || wParam >= w->items.size()) return CB_ERR;
        w->dropped = true;
      }
      // The order a mouse choice in the dropped list gives (ours).
      notifyParent(h, CBN_DROPDOWN);
      {
        Lock lk(lock());
        Window* w = find(h);
        // Checked a second time because programs often fill the list in their CBN_DROPDOWN
        // handler, which has just run. The first test's window pointer and item count can no
        // longer be relied on.
        if (!w || wParam >= w->items.size()) return CB_ERR;
        w->cursel = static_cast<int>(wParam);
        for (size_t i = 0; i < w->items.size(); ++i) w->items[i].selected = i == wParam;
        // Selection, text and closed state are all stored before the three notices below, so their
        // handlers read the new choice.
        w->title = w->items[wParam].text;
        w->dropped = false;
        w->invalid = true;
      }
      notifyParent(h, CBN_SELENDOK);
      notifyParent(h, CBN_CLOSEUP);
      notifyParent(h, CBN_SELCHANGE);
      return 0;
    }
    case WM_KEYDOWN: {
      int next;
      {
        Lock lk(lock());
        Window* w = find(h);
        if (!w || w->items.empty() || (wParam != VK_DOWN && wParam != VK_UP)) return 0;
        next = std::clamp(w->cursel + (wParam == VK_DOWN ? 1 : -1), 0, static_cast<int>(w->items.size()) - 1);
        if (next == w->cursel) return 0;
        // Arrow keys move the selection without opening the list, so the parent gets CBN_SELCHANGE
        // alone and none of the drop-down notices.
        w->cursel = next;
        w->title = w->items[next].text;
      }
      notifyParent(h, CBN_SELCHANGE);
      return 0;
    }
    case WM_CHAR: {
      {
        Lock lk(lock());
        Window* w = find(h);
        // A drop-down list has no edit field, so typed characters are ignored.
        if (!w || (w->style & 3) == CBS_DROPDOWNLIST) return 0;
        if (wParam == 8) {
          if (!w->title.empty()) w->title.pop_back();
        } else if (wParam >= 32) {
          w->title.push_back(static_cast<char16_t>(wParam));
        } else {
          return 0;
        }
        // Typed text no longer stands for an item, so the selection is dropped even if the text
        // happens to equal one.
        w->cursel = -1;
      }
      notifyParent(h, CBN_EDITUPDATE);
      notifyParent(h, CBN_EDITCHANGE);
      return 0;
    }
    case CB_SHOWDROPDOWN: {
      bool changed;
      {
        Lock lk(lock());
        Window* w = find(h);
        if (!w) return TRUE;
        // The parent hears of real transitions only: showing a list that is already open sends
        // nothing.
        changed = w->dropped != (wParam != 0);
        w->dropped = wParam != 0;
      }
      if (changed) notifyParent(h, wParam ? CBN_DROPDOWN : CBN_CLOSEUP);
      return TRUE;
    }
    case CB_SETTOPINDEX: {
      Lock lk(lock());
      Window* w = find(h);
      if (!w || wParam >= w->items.size()) return CB_ERR;
      w->topIndex = static_cast<int>(wParam);
      return 0;
    }
    case CB_GETTOPINDEX: {
      Lock lk(lock());
      Window* w = find(h);
      return w ? w->topIndex : CB_ERR;
    }
    case CB_GETDROPPEDSTATE: {
      Lock lk(lock());
      Window* w = find(h);
      return w && w->dropped;
    }
    case CB_GETDROPPEDCONTROLRECT: {
      auto* rc = reinterpret_cast<RECT*>(lParam);
      if (!rc) return CB_ERR;
      GetWindowRect(h, rc);
      Lock lk(lock());
      Window* w = find(h);
      // Adds the dropped list's height below the control, eight items at most: 3 items of height
      // 13 add 39, and 20 items add 104.
      if (w) rc->bottom += static_cast<LONG>(w->itemHeight * std::min<size_t>(w->items.size(), 8));
      return TRUE;
    }
    case CB_LIMITTEXT: {
      Lock lk(lock());
      if (Window* w = find(h)) w->limit = wParam ? static_cast<UINT>(wParam) : 0x7FFFFFFE;
      return TRUE;
    }
    case WM_SETFOCUS: notifyParent(h, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS: notifyParent(h, CBN_KILLFOCUS); return 0;
    case WM_LBUTTONDOWN: SetFocus(h); return 0;
    case WM_PAINT:
      if (styleOf(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        int cursel = -1;
        ULONG_PTR data = 0;
        {
          Lock lk(lock());
          Window* w = find(h);
          if (w) {
            cursel = w->cursel;
            if (cursel >= 0 && cursel < static_cast<int>(w->items.size())) data = w->items[cursel].data;
          }
        }
        RECT client{};
        GetClientRect(h, &client);
        // Draws the selection field, not the list. Without a selection the item number is -1 as
        // unsigned, and the data stays 0; the parent has to expect that value.
        drawItem(h, ODT_COMBOBOX, static_cast<UINT>(cursel), 0x1000 /* ODS_COMBOBOXEDIT */, dc, client, data);
        EndPaint(h, &ps);
        return 0;
      }
      break;
    default: break;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace zplat::uisys
