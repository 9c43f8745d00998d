// Combo and list kinds, the hidden-function list, the tab control and the
// settings tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kinds_fixture.h"
#include "../resource_library.h"
#include "model/model_queries.h"
#include "settings/item.h"
#include "settings/item_states.h"

namespace {

using zelt::test::KindsTest;

class ListKinds : public KindsTest {};

std::vector<LRESULT> dataOf(HWND window, UINT count, UINT get) {
  std::vector<LRESULT> data;
  const LRESULT n = SendMessageW(window, count, 0, 0);
  for (LRESULT i = 0; i < n; ++i) data.push_back(SendMessageW(window, get, static_cast<WPARAM>(i), 0));
  return data;
}

TEST_F(ListKinds, ComboOffersTheValuesInModelOrderAndSelectsTheCurrentOne) {
  ControlDef c = bind("ZLD_dmOrientation", 43, u"ComboBox", CBS_DROPDOWNLIST);
  ASSERT_NE(c.item, nullptr);
  CtlListFill(ctx, page, &c);
  const std::vector<LRESULT> data = dataOf(c.window, CB_GETCOUNT, CB_GETITEMDATA);
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(SendMessageW(c.window, CB_GETCURSEL, 0, 0), 0);
  // The user picks the second entry: written through the option change.
  SendMessageW(c.window, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(CtlComboCommand(ctx, page, &c, MAKEWPARAM(3000, CBN_SELCHANGE), 0), 1);
  EXPECT_EQ(static_cast<LRESULT>(value(c)), data[1]);
  // A page that is not the current one changes nothing.
  ctx->currentPage = 1001;
  SendMessageW(c.window, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(CtlComboCommand(ctx, page, &c, MAKEWPARAM(3000, CBN_SELCHANGE), 0), 0);
  EXPECT_EQ(static_cast<LRESULT>(value(c)), data[1]);
  // A value no entry has clears a combo's selection; a choice keeps it.
  ItemSetRaw(ctx, static_cast<WORD>(c.item->id), 0x7777);
  CtlComboSelectValue(ctx, page, &c);
  EXPECT_EQ(SendMessageW(c.window, CB_GETCURSEL, 0, 0), -1);
  ControlDef choice = bind("ZLD_dmOrientation", 48, u"ComboBox", CBS_DROPDOWNLIST, 3001);
  ItemSetMappedValue(ctx, choice.item, static_cast<uint64_t>(data[1]));
  CtlListFill(ctx, page, &choice);
  EXPECT_EQ(SendMessageW(choice.window, CB_GETCURSEL, 0, 0), 1);
  ItemSetRaw(ctx, static_cast<WORD>(c.item->id), 0x7777);
  CtlChoiceSelectValue(ctx, page, &choice);
  EXPECT_EQ(SendMessageW(choice.window, CB_GETCURSEL, 0, 0), 1);
}

// The combo's own procedure under the subclass one, counting the resets.
WNDPROC g_comboProc = nullptr;
int g_resets = 0;
LRESULT CALLBACK countingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == CB_RESETCONTENT) ++g_resets;
  return CallWindowProcW(g_comboProc, window, message, wParam, lParam);
}

// A bound combo filled again with the entries it shows keeps them; one
// whose entries someone else touched, or a new window, is filled anew.
TEST_F(ListKinds, ComboRefillKeepsEntriesOnlyWhileNobodyElseChangedThem) {
  ControlDef c = bind("ZLD_dmOrientation", 43, u"ComboBox", CBS_DROPDOWNLIST);
  ASSERT_NE(c.item, nullptr);
  auto spy = [&](HWND window) {
    g_comboProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&countingProc)));
  };
  spy(c.window);
  g_resets = 0;
  CtlInitControl(ctx, page, &c);
  const std::vector<LRESULT> filled = dataOf(c.window, CB_GETCOUNT, CB_GETITEMDATA);
  ASSERT_EQ(filled.size(), 2u);
  ASSERT_EQ(g_resets, 1);
  // The same entries: kept, and the selection set as a refill leaves it.
  SendMessageW(c.window, CB_SETCURSEL, 1, 0);
  CtlInitControl(ctx, page, &c);
  EXPECT_EQ(g_resets, 1);
  EXPECT_EQ(dataOf(c.window, CB_GETCOUNT, CB_GETITEMDATA), filled);
  EXPECT_EQ(SendMessageW(c.window, CB_GETCURSEL, 0, 0), 0);
  // Entries changed by another hand are filled again, whichever message did it.
  for (UINT touch : {CB_SETITEMDATA, CB_DELETESTRING, CB_ADDSTRING}) {
    SendMessageW(c.window, touch, touch == CB_ADDSTRING ? 0 : 1,
                 touch == CB_ADDSTRING ? reinterpret_cast<LPARAM>(u"x") : 0x55);
    CtlInitControl(ctx, page, &c);
    EXPECT_EQ(dataOf(c.window, CB_GETCOUNT, CB_GETITEMDATA), filled) << touch;
  }
  EXPECT_EQ(g_resets, 4);
  // A value no entry has: selected as after a refill (none), kept or not.
  ItemSetRaw(ctx, static_cast<WORD>(c.item->id), 0x7777);
  for (WORD kind : {43, 48}) {
    c.kind = kind;
    SendMessageW(c.window, CB_SETCURSEL, 1, 0);
    CtlInitControl(ctx, page, &c);
    EXPECT_EQ(SendMessageW(c.window, CB_GETCURSEL, 0, 0), -1) << kind;
  }
  EXPECT_EQ(g_resets, 4);
  // A new window for the control (the next sheet) starts empty and is filled.
  DestroyWindow(c.window);
  c.window = bind("ZLD_dmOrientation", 43, u"ComboBox", CBS_DROPDOWNLIST).window;
  c.oldProc = nullptr;
  spy(c.window);
  CtlInitControl(ctx, page, &c);
  EXPECT_EQ(dataOf(c.window, CB_GETCOUNT, CB_GETITEMDATA), filled);
  EXPECT_EQ(g_resets, 5);
  DestroyWindow(c.window);  // before the ControlDef it carries goes
}

std::vector<std::u16string> textsOf(HWND window) {
  std::vector<std::u16string> texts;
  const LRESULT n = SendMessageW(window, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    WCHAR text[1025] = {};
    SendMessageW(window, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    texts.emplace_back(text);
  }
  return texts;
}

// A kept combo shows its entries' texts as they are now: another language
// library, the same file rewritten (likely at the freed handle). A library
// giving the same texts keeps the entries.
TEST_F(ListKinds, ComboRefillShowsTheTextsOfNow) {
  CreateDirectoryW(u"C:\\Strings", nullptr);
  ControlDef c = bind("ZLD_rdmMediaType", 43, u"ComboBox", CBS_DROPDOWNLIST);
  ASSERT_NE(c.item, nullptr);
  g_comboProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(c.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&countingProc)));
  g_resets = 0;
  std::vector<WORD> ids;
  for (const BYTE* choice = MdlNodeValues(c.node); choice; choice = ItemNextChoice(c.node, choice)) {
    const WORD id = ItemChoiceValue(c.node, choice, nullptr);
    if (id == 0) break;
    ids.push_back(id);
  }
  auto textOfId = [](const char16_t* mark, LRESULT id) {
    const std::string digits = std::to_string(id);
    return mark + std::u16string(digits.begin(), digits.end());
  };
  auto install = [&](const char16_t* mark, const char16_t* path) {
    zelt::test::ResourceLibrary library;
    for (WORD id : ids) library.string(id, textOfId(mark, id));
    library.installAsLanguage(ctx, path);
  };
  auto expected = [&](const char16_t* mark) {
    std::vector<std::u16string> texts;
    for (LRESULT data : dataOf(c.window, CB_GETCOUNT, CB_GETITEMDATA)) texts.push_back(textOfId(mark, data));
    return texts;
  };
  install(u"a", u"C:\\Strings\\A.dll");
  CtlInitControl(ctx, page, &c);
  const std::vector<LRESULT> values = dataOf(c.window, CB_GETCOUNT, CB_GETITEMDATA);
  ASSERT_GE(values.size(), 2u);
  EXPECT_EQ(textsOf(c.window), expected(u"a"));
  struct Step {
    const char16_t* mark;  // the library's texts begin with it; nullptr: the library stays
    const char16_t* path;
    int resets;            // fills so far
  };
  const Step steps[] = {
      {nullptr, nullptr, 1},                     // nothing changed: kept
      {u"b", u"C:\\Strings\\B.dll", 2},          // another library
      {nullptr, nullptr, 2},                     // kept again
      {u"c", u"C:\\Strings\\B.dll", 3},          // the same file rewritten
      {u"c", u"C:\\Strings\\C.dll", 3},          // another library, the same texts
  };
  const char16_t* mark = u"a";
  for (const Step& step : steps) {
    if (step.mark) install(mark = step.mark, step.path);
    CtlInitControl(ctx, page, &c);
    EXPECT_EQ(dataOf(c.window, CB_GETCOUNT, CB_GETITEMDATA), values);
    EXPECT_EQ(textsOf(c.window), expected(mark)) << g_resets;
    EXPECT_EQ(g_resets, step.resets);
  }
  DestroyWindow(c.window);  // before the ControlDef it carries goes
}

TEST_F(ListKinds, ListReselectingTheCurrentValueDoesNothing) {
  ControlDef c = bind("ZLD_dmCollate", 42, u"ListBox", LBS_NOTIFY, 3000, 120, 60);
  ASSERT_NE(c.item, nullptr);
  CtlListFill(ctx, page, &c);
  EXPECT_EQ(SendMessageW(c.window, LB_GETCURSEL, 0, 0), -1);  // kind 42 selects on refresh
  CtlListSelectValue(ctx, page, &c);
  const LRESULT current = SendMessageW(c.window, LB_GETCURSEL, 0, 0);
  ASSERT_GE(current, 0);
  EXPECT_EQ(CtlListCommand(ctx, page, &c, MAKEWPARAM(3000, LBN_SELCHANGE), 0), 0);
  SendMessageW(c.window, LB_SETCURSEL, static_cast<WPARAM>(1 - current), 0);
  EXPECT_EQ(CtlListCommand(ctx, page, &c, MAKEWPARAM(3000, LBN_SELCHANGE), 0), 1);
  EXPECT_EQ(static_cast<LRESULT>(value(c)), SendMessageW(c.window, LB_GETITEMDATA, static_cast<WPARAM>(1 - current), 0));
}

TEST_F(ListKinds, HiddenFunctionToggleUsesItsNinetySixEntriesOnly) {
  ControlDef c = bind(nullptr, 49, u"ListBox", LBS_NOTIFY, 3000, 120, 400);
  KindDataSettingList list{};
  list.ids[0] = 349;
  for (int i = 1; i < 96; ++i) list.ids[i] = static_cast<WORD>(349 + i % 32);
  c.kindData = &list;
  for (int i = 0; i < 100; ++i) {
    const LRESULT at = SendMessageW(c.window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
    SendMessageW(c.window, LB_SETITEMDATA, static_cast<WPARAM>(at), 1);
  }
  ItemSet(ctx, 349, 0);
  SendMessageW(c.window, LB_SETCURSEL, 0, 0);
  EXPECT_EQ(CtlHiddenFunctionMessage(ctx, page, &c, WM_LBUTTONUP, 0, 0), 0);  // the list sees it too
  EXPECT_EQ(ItemGet(ctx, 349, nullptr), 1u);
  CtlHiddenFunctionMessage(ctx, page, &c, WM_CHAR, VK_SPACE, 0);
  EXPECT_EQ(ItemGet(ctx, 349, nullptr), 0u);
  // Entry 97 names no setting: nothing toggles, nothing is read past the record.
  SendMessageW(c.window, LB_SETCURSEL, 97, 0);
  CtlHiddenFunctionMessage(ctx, page, &c, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(ItemGet(ctx, 349, nullptr), 0u);
  // A disabled list toggles nothing.
  c.state = 0x4;
  SendMessageW(c.window, LB_SETCURSEL, 0, 0);
  CtlHiddenFunctionMessage(ctx, page, &c, WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(ItemGet(ctx, 349, nullptr), 0u);
}

// A control listed under the selected tab and under another one is shown.
TEST_F(ListKinds, TabShowsItsControlsAndTheSelectedTabWins) {
  HWND a = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, page->window,
                           reinterpret_cast<HMENU>(UINT_PTR{11}), nullptr, nullptr);
  HWND b = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, page->window,
                           reinterpret_cast<HMENU>(UINT_PTR{12}), nullptr, nullptr);
  HWND shared = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, page->window,
                                reinterpret_cast<HMENU>(UINT_PTR{13}), nullptr, nullptr);
  static const WORD first[] = {11, 13}, second[] = {13, 12};
  struct Row {
    WORD caption;
    SHORT count;
    const WORD* ids;
  };
  static const Row rows[] = {{1, 2, first}, {2, 2, second}};
  const KindDataTabs tabs = {6, 2, rows};
  ControlDef c = bind(nullptr, 104, u"SysTabControl32", 0, 3000, 200, 100);
  c.kindData = &tabs;
  CtlTabFill(ctx, page, &c);
  EXPECT_EQ(SendMessageW(c.window, TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_TRUE(IsWindowVisible(a));
  EXPECT_FALSE(IsWindowVisible(b));
  EXPECT_TRUE(IsWindowVisible(shared));
  SendMessageW(c.window, TCM_SETCURSEL, 1, 0);
  NMHDR hdr{c.window, 3000, TCN_SELCHANGE};
  EXPECT_EQ(CtlTabMessage(ctx, page, &c, WM_NOTIFY, 3000, reinterpret_cast<LPARAM>(&hdr)), 0);
  EXPECT_FALSE(IsWindowVisible(a));
  EXPECT_TRUE(IsWindowVisible(b));
  EXPECT_TRUE(IsWindowVisible(shared));
}

TEST_F(ListKinds, SettingsTreeListsEveryPageWithItsControls) {
  ControlDef c = bind(nullptr, 105, u"SysTreeView32", 0, 3000, 200, 200);
  CtlSettingsTreeFill(ctx, page, &c);
  auto next = [&](UINT how, HTREEITEM from) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(c.window, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
  };
  auto text = [&](HTREEITEM item) {
    WCHAR buf[256] = {};
    TVITEMW it{TVIF_TEXT, item};
    it.pszText = buf;
    it.cchTextMax = 256;
    SendMessageW(c.window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return std::u16string(buf);
  };
  HTREEITEM root = next(TVGN_ROOT, nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(text(root), u"ZLD_IDD_PRESET");
  int roots = 0;
  for (HTREEITEM r = root; r; r = next(TVGN_NEXT, r)) ++roots;
  EXPECT_EQ(roots, ctx->pages->count);
  // The icon list of the first page shows its symbol, the colon and its value.
  const std::u16string first = text(next(TVGN_CHILD, root));
  EXPECT_EQ(first.rfind(u"ZLD_IDC_PRESET_ICONLIST\uFF1A", 0), 0u) << std::string(first.begin(), first.end());
  // Filling again replaces the tree.
  const LRESULT count = SendMessageW(c.window, TVM_GETCOUNT, 0, 0);
  CtlSettingsTreeFill(ctx, page, &c);
  EXPECT_EQ(SendMessageW(c.window, TVM_GETCOUNT, 0, 0), count);
}

}  // namespace
