// The list view in report view (columns, items, states, notifications on
// every state change, owner-drawn rows) and the paint record that reads an
// owner's drawing back as text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zplat/host.h"
#include "zplat/paint_host.h"
#include "zplat/zplat.h"

namespace {

// One LVN_ITEMCHANGING / LVN_ITEMCHANGED as the parent heard it.
struct Change {
  UINT code;
  int item;
  UINT oldState;
  UINT newState;
  // The item's own lParam, which tells rows apart whatever their index: makeList's callers give
  // row 0 the value 2, row 1 the value 3.
  LPARAM param;
  // Memberwise equality, so that a test can compare a whole vector of changes, order included.
  bool operator==(const Change&) const = default;
};

// What the parent window heard and how it is to answer. The fixture owns one, and parentProc
// reaches it through g_parent.
struct Parent {
  std::vector<Change> changes;
  // Returned for LVN_ITEMCHANGING alone; TRUE refuses the change.
  LRESULT changingAnswer = FALSE;
  UINT measured = 0;  // the row height the owner answers (0: does not)
};
// Set between SetUp and TearDown. While it is null, parentProc leaves WM_NOTIFY and WM_MEASUREITEM
// to DefWindowProcW.
Parent* g_parent = nullptr;

// Stands in for a dialog that owns the list: it records state notifications, answers the row
// height when one is set, and draws the rows of an owner-drawn list.
LRESULT CALLBACK parentProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_parent && msg == WM_NOTIFY) {
    // Every notification begins with an NMHDR, so hdr may be read through this type at once; the
    // other fields hold meaning only after the code is checked.
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
    if (nm->hdr.code == LVN_ITEMCHANGING || nm->hdr.code == LVN_ITEMCHANGED) {
      g_parent->changes.push_back({nm->hdr.code, nm->iItem, nm->uOldState, nm->uNewState, nm->lParam});
      if (nm->hdr.code == LVN_ITEMCHANGING) return g_parent->changingAnswer;
    }
    return 0;
  }
  if (g_parent && msg == WM_MEASUREITEM && g_parent->measured) {
    reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = g_parent->measured;
    return TRUE;
  }
  if (msg == WM_DRAWITEM) {
    // An owner as the driver's dialogs are: a filled row, one text per
    // column at the cell's left edge, a focus rectangle.
    const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    FillRect(dis->hDC, &dis->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkColor(dis->hDC, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetTextColor(dis->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    LONG left = dis->rcItem.left;
    // Drawn right to left: the record still lists the cells in column order.
    std::vector<RECT> cells;
    // Each cell starts where the one before ends, so the edges must be worked out left to right
    // before drawing in reverse. With two 80 pixel columns and a row starting at 0 they are 0 to
    // 80 and 80 to 160.
    for (int c = 0; c < 2; ++c) {
      const LONG w = static_cast<LONG>(SendMessageW(dis->hwndItem, LVM_GETCOLUMNWIDTH, c, 0));
      cells.push_back(RECT{left, dis->rcItem.top, left + w, dis->rcItem.bottom});
      left += w;
    }
    for (int c = 1; c >= 0; --c) {
      // Zeroed, so the length taken below finds a terminator even if no text is written.
      WCHAR buf[32] = {};
      LVITEMW it{};
      it.iSubItem = c;
      it.pszText = buf;
      it.cchTextMax = 32;
      SendMessageW(dis->hwndItem, LVM_GETITEMTEXTW, dis->itemID, reinterpret_cast<LPARAM>(&it));
      ExtTextOutW(dis->hDC, cells[c].left, cells[c].top, ETO_OPAQUE | ETO_CLIPPED, &cells[c], buf,
                  static_cast<UINT>(std::char_traits<char16_t>::length(buf)), nullptr);
    }
    // Comes last, because the opaque cells would paint over a rectangle drawn earlier.
    if (dis->itemState & ODS_FOCUS) DrawFocusRect(dis->hDC, &dis->rcItem);
    return TRUE;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

// Gives each test a fresh interface, a visible parent window and an empty record of what that
// parent heard.
class ListView : public ::testing::Test {
 protected:
  void SetUp() override {
    zplat::ui::reset();
    // Registering the same class twice fails, so it is done once per process; this relies on
    // reset() keeping window classes. The flag is set after the assertion, so a failed
    // registration is tried again by the next test.
    static bool registered = false;
    if (!registered) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = parentProc;
      wc.lpszClassName = u"ListViewTestParent";
      ASSERT_NE(RegisterClassExW(&wc), 0);
      registered = true;
    }
    parent = CreateWindowExW(0, u"ListViewTestParent", u"", WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(parent, nullptr);
    // Connected after creation, so messages sent while the window is being made are not recorded.
    g_parent = &heard;
  }
  void TearDown() override {
    // Disconnected first: destroying the windows may still send messages, and the record dies with
    // the fixture.
    g_parent = nullptr;
    DestroyWindow(parent);
    zplat::ui::reset();
  }
  // A report view with columns "Tray" and "Paper" (80 pixels each) and
  // the rows given as {tray, paper, lParam}.
  HWND makeList(DWORD style, const std::vector<std::tuple<std::u16string, std::u16string, LPARAM>>& rows) {
    // For a child window the menu argument carries the control id; 9 is the number that the
    // scripted choose actions use to find this list.
    HWND lv = CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | style, 0,
                              0, 200, 120, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(9)), nullptr, nullptr);
    LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH};
    col.cx = 80;
    col.pszText = const_cast<LPWSTR>(u"Tray");
    EXPECT_EQ(SendMessageW(lv, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col)), 0);
    col.pszText = const_cast<LPWSTR>(u"Paper");
    EXPECT_EQ(SendMessageW(lv, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&col)), 1);
    for (const auto& [tray, paper, param] : rows) {
      LVITEMW it{LVIF_TEXT | LVIF_PARAM};
      it.iItem = 1000;  // past the end: appended
      it.pszText = const_cast<LPWSTR>(tray.c_str());
      it.lParam = param;
      // The requested index 1000 is not where the row lands, so the returned index is used to set
      // the second column.
      const auto at = SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
      LVITEMW sub{};
      sub.iSubItem = 1;
      sub.pszText = const_cast<LPWSTR>(paper.c_str());
      EXPECT_TRUE(SendMessageW(lv, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub)));
    }
    return lv;
  }
  // Runs the actions in a message loop that the script ends.
  void runScript(std::vector<zplat::ui::Action> actions) {
    // Appended last, so the quit message is posted after the caller's actions and GetMessageW then
    // returns 0, ending the loop.
    actions.push_back(zplat::ui::call([](void*) { PostQuitMessage(0); }, nullptr));
    zplat::ui::setScript(std::move(actions));
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  }
  HWND parent = nullptr;
  Parent heard;
};

// Returns "?" when the read fails, which keeps a missing row distinct from an empty cell. Texts
// are cut at 31 characters plus the terminator.
std::u16string textOf(HWND lv, int item, int column) {
  WCHAR buf[32] = {};
  LVITEMW it{LVIF_TEXT};
  it.iItem = item;
  it.iSubItem = column;
  it.pszText = buf;
  it.cchTextMax = 32;
  return SendMessageW(lv, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) ? std::u16string(buf) : u"?";
}

TEST_F(ListView, ItemsKeepTextsPerColumnAndTheirParam) {
  HWND lv = makeList(0, {{u"Tray 1", u"A4", 2}, {u"Tray 2", u"Letter", 3}});
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(textOf(lv, 1, 0), u"Tray 2");
  EXPECT_EQ(textOf(lv, 1, 1), u"Letter");
  EXPECT_EQ(textOf(lv, 2, 0), u"?");  // past the end
  LVITEMW it{LVIF_PARAM};
  it.iItem = 1;
  ASSERT_TRUE(SendMessageW(lv, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
  EXPECT_EQ(it.lParam, 3);
  EXPECT_EQ(SendMessageW(lv, LVM_GETCOLUMNWIDTH, 1, 0), 80);
  // Inserting items notifies nobody; deleting all empties the list.
  EXPECT_TRUE(heard.changes.empty());
  EXPECT_TRUE(SendMessageW(lv, LVM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListView, EveryStateChangeAsksThenTellsTheParentProgrammaticOnesToo) {
  HWND lv = makeList(0, {{u"Tray 1", u"A4", 2}, {u"Tray 2", u"Letter", 3}});
  LVITEMW state{};
  // The mask names the bits to change and state gives their new values, so the same mask with
  // state 0 clears the selection further down.
  state.stateMask = LVIS_SELECTED;
  state.state = LVIS_SELECTED;
  EXPECT_TRUE(SendMessageW(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state)));
  EXPECT_EQ(heard.changes, (std::vector<Change>{{LVN_ITEMCHANGING, 1, 0, LVIS_SELECTED, 3},
                                                {LVN_ITEMCHANGED, 1, 0, LVIS_SELECTED, 3}}));
  // The same state again is no change: nobody is told.
  heard.changes.clear();
  EXPECT_TRUE(SendMessageW(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state)));
  EXPECT_TRUE(heard.changes.empty());
  // A parent that answers TRUE keeps the old state.
  heard.changingAnswer = TRUE;
  state.state = 0;
  EXPECT_FALSE(SendMessageW(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state)));
  EXPECT_EQ(SendMessageW(lv, LVM_GETITEMSTATE, 1, LVIS_SELECTED), LVIS_SELECTED);
  heard.changingAnswer = FALSE;
  // Index -1: every item.
  heard.changes.clear();
  state.stateMask = LVIS_SELECTED;
  state.state = 0;
  EXPECT_TRUE(SendMessageW(lv, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state)));
  EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTEDCOUNT, 0, 0), 0);
  // One asking and one telling, both for row 1. Row 0 was not selected, so clearing it is no
  // change.
  EXPECT_EQ(heard.changes.size(), 2u);
  EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
}

TEST_F(ListView, ClickAndChooseSelectOneRowTellingTheOldRowFirst) {
  HWND lv = makeList(0, {{u"Tray 1", u"A4", 2}, {u"Tray 2", u"Letter", 3}, {u"Tray 3", u"A3", 4}});
  // The header takes the first 20 pixels; rows are 17 high: y = 40 is row 1.
  SendMessageW(lv, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 40));
  EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
  EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 1);
  heard.changes.clear();
  runScript({zplat::ui::chooseIndex(9, 2)});
  EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
  // Two pairs: row 1 loses its state, then row 2 gains it. Entries 1 and 3 are the LVN_ITEMCHANGED
  // halves, and selection and focus move together in one change.
  ASSERT_EQ(heard.changes.size(), 4u);
  EXPECT_EQ(heard.changes[1], (Change{LVN_ITEMCHANGED, 1, LVIS_SELECTED | LVIS_FOCUSED, 0, 3}));
  EXPECT_EQ(heard.changes[3], (Change{LVN_ITEMCHANGED, 2, 0, LVIS_SELECTED | LVIS_FOCUSED, 4}));
  runScript({zplat::ui::choose(9, u"Tray 1")});
  EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
  // An index past the end is a failed action, and nothing changes.
  heard.changes.clear();
  std::vector<std::string> failed;
  zplat::ui::setStallHandler(
      [](const std::string& why, void* out) { static_cast<std::vector<std::string>*>(out)->push_back(why); }, &failed);
  // The rows are 0 to 2, so 3 is the first index past the end.
  runScript({zplat::ui::chooseIndex(9, 3)});
  // Replaced before the local vector it points to goes away; from here a stall fails the test.
  zplat::ui::setStallHandler([](const std::string& why, void*) { ADD_FAILURE() << "user interface: " << why; },
                             nullptr);
  EXPECT_EQ(failed, (std::vector<std::string>{"control 9 has no item #3"}));
  EXPECT_TRUE(heard.changes.empty());
}

TEST_F(ListView, OwnerDrawnRowsReadBackAsTextInColumnOrder) {
  // Must be set before the list is made, since the height is asked for when an owner-drawn list is
  // created.
  heard.measured = 18;
  HWND lv = makeList(LVS_OWNERDRAWFIXED, {{u"Tray 1", u"A4", 2}, {u"Tray 2", u"Letter", 3}});
  LVITEMW state{};
  state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
  SetFocus(lv);
  // Drops whatever was drawn earlier, so the records read below come from the UpdateWindow call,
  // which paints without a message loop.
  zplat::paint::clearPaintRecords();
  UpdateWindow(lv);
  const auto items = zplat::paint::drawnItems(lv);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].texts, (std::vector<std::u16string>{u"Tray 1", u"A4"}));
  EXPECT_EQ(items[1].texts, (std::vector<std::u16string>{u"Tray 2", u"Letter"}));
  // Row 1 lies under the header at the owner's height, drawn selected and
  // focused; its texts carry the rectangle, options and colours.
  bool focus = false, fill = false;
  // The checks inside run just for records that turn up, so the two flags prove afterwards that a
  // focus rectangle and a fill were there.
  for (const auto& r : items[1].records) {
    if (r.kind == zplat::paint::PaintRecord::Focus) focus = true;
    if (r.kind == zplat::paint::PaintRecord::Fill) {
      fill = true;
      EXPECT_EQ(r.backColour, GetSysColor(COLOR_HIGHLIGHT));
      // The header's 20 pixels plus row 0 at 18 put row 1 at 38 to 56. The right edge is 160, the
      // sum of the columns, not the list's width of 200.
      EXPECT_EQ(r.rect.top, 20 + 18);
      EXPECT_EQ(r.rect.bottom, 20 + 36);
      EXPECT_EQ(r.rect.right, 160);
    }
    if (r.kind == zplat::paint::PaintRecord::Text && r.text == u"Letter") {
      EXPECT_EQ(r.options, static_cast<UINT>(ETO_OPAQUE | ETO_CLIPPED));
      EXPECT_EQ(r.rect.left, 80);
      EXPECT_EQ(r.textColour, GetSysColor(COLOR_HIGHLIGHTTEXT));
      EXPECT_EQ(r.backColour, GetSysColor(COLOR_HIGHLIGHT));
      EXPECT_EQ(r.window, lv);
      EXPECT_EQ(r.item, 1);
    }
  }
  EXPECT_TRUE(focus);
  EXPECT_TRUE(fill);
  // Only the latest drawing of an item counts.
  LVITEMW sub{};
  sub.iSubItem = 1;
  sub.pszText = const_cast<LPWSTR>(u"A5");
  // The records are not cleared this time, so row 0 has been drawn twice; its texts must be the
  // new pair, not four strings.
  SendMessageW(lv, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&sub));
  UpdateWindow(lv);
  EXPECT_EQ(zplat::paint::drawnItems(lv)[0].texts, (std::vector<std::u16string>{u"Tray 1", u"A5"}));
}

}  // namespace
