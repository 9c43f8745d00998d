// The installed-options module on the full sample: the option list switched
// through the option rules with the dependency pass, the tray list with
// each tray's paper, orientation and media, and the per-tray edits. The
// page's controls are windows of the test's own making under a page window
// that hands its drawing and notifications to the module's hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_kinds.h"
#include "features/fm_chapters.h"
#include "features/fm_options.h"
#include "fm_dialog_hooks.h"
#include "model/model_queries.h"
#include "sample_pages.h"
#include "settings/item.h"
#include "settings/item_states.h"
#include "settings/name_tables.h"
#include "settings/page_lookup.h"
#include "zplat/paint_host.h"
#include "zplat/host.h"

namespace zelt::test {
namespace {

// Settings by name.
enum : WORD {
  kBank = 10020,
  kLCT1 = 10018,
  kLCT2 = 10019,
  kSource13 = 10027,
  kMemory = 10012,
  kTrayList = 1589,
  kPaperChoice = 1590,
  kMediaChoice = 1591,
  kOrientation = 1592,
  kTrayLockChoice = 1598,
  kTrayField0 = 10111,
  kTrayOrient0 = 10143,
  kTrayPaper0 = 10175,
  kTrayMedia0 = 10207,
  kTrayLock0 = 10239,
};

DrvContext* g_ctx = nullptr;
PageDef* g_page = nullptr;

// The page window: its controls' drawing and notifications go to the
// module's hook as the dialog procedure hands them on. As in a dialog, the
// answer to a notification is not the procedure's result (DWLP_MSGRESULT
// stays 0): a list view's change is not refused.
LRESULT CALLBACK pageProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_ctx && g_page && (msg == WM_DRAWITEM || msg == WM_NOTIFY)) {
    const WORD id = msg == WM_DRAWITEM ? LOWORD(wParam)
                                       : static_cast<WORD>(reinterpret_cast<const NMHDR*>(lParam)->idFrom);
    if (ControlDef* c = CtxFindControlByDlgId(g_ctx, g_page, id)) {
      const LRESULT r = FmOptDialogHook(g_ctx, g_page, c, msg, wParam, lParam, nullptr);
      return msg == WM_NOTIFY ? 0 : r;
    }
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

class OptionsModule : public SamplePagesTest {
 protected:
  void SetUp() override {
    SamplePagesTest::SetUp();
    static bool registered = false;
    if (!registered) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = pageProc;
      wc.lpszClassName = u"OptionsTestPage";
      ASSERT_NE(RegisterClassExW(&wc), 0);
      registered = true;
    }
    page = CtxFindPage(ctx, 1011);
    ASSERT_NE(page, nullptr);
    page->window = CreateWindowExW(0, u"OptionsTestPage", u"", WS_VISIBLE, 0, 0, 400, 400, nullptr, nullptr, nullptr,
                                   nullptr);
    ctx->currentPage = page->pageId;
    g_ctx = ctx;
    g_page = page;
    options = make(2164, u"ListBox", LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 300, 120);
    trays = make(2166, u"SysListView32", LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDRAWFIXED, 320, 120);
    // The tray list offers the sample's own trays (the page binds the node
    // once the control names its setting).
    trays->node = nodeOf("ZLD_IDC_OPTION_CHOICE_SOURCE");
    ASSERT_NE(trays->node, nullptr);
    make(2168, u"ComboBox", CBS_DROPDOWNLIST, 100, 100);
    make(2170, u"ComboBox", CBS_DROPDOWNLIST, 100, 100);
    make(2173, u"Button", BS_AUTORADIOBUTTON, 100, 12);
    make(2175, u"Button", BS_AUTORADIOBUTTON, 100, 12);
    make(2551, u"Button", BS_AUTOCHECKBOX, 100, 12);
  }
  void TearDown() override {
    g_ctx = nullptr;
    g_page = nullptr;
    if (page && page->window) DestroyWindow(page->window);
    if (page) page->window = nullptr;
    SamplePagesTest::TearDown();
  }
  ControlDef* make(WORD id, const char16_t* cls, DWORD style, int w, int h) {
    ControlDef* c = CtxFindControlByDlgId(ctx, page, id);
    EXPECT_NE(c, nullptr) << id;
    if (!c) return nullptr;
    c->window = CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, w, h, page->window,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    // Each control shows its setting (as the page binds them once the
    // sample has their option nodes).
    static const std::pair<WORD, WORD> settings[] = {{2164, 1588}, {2166, 1589}, {2168, 1590}, {2170, 1591},
                                                     {2173, 1592}, {2175, 1592}, {2551, 1598}};
    for (auto [control, setting] : settings)
      if (control == id) c->item = ItemFind(ctx, setting);
    return c;
  }
  // The option list offering `values` (its entries' item data).
  void offer(std::initializer_list<WORD> values) {
    SendMessageW(options->window, LB_RESETCONTENT, 0, 0);
    for (WORD v : values) {
      const auto at = SendMessageW(options->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x"));
      SendMessageW(options->window, LB_SETITEMDATA, static_cast<WPARAM>(at), v);
    }
  }
  // A click on the entry of option `v`.
  void click(WORD v) {
    const auto n = SendMessageW(options->window, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i)
      if (SendMessageW(options->window, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) == v)
        SendMessageW(options->window, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    EXPECT_EQ(FmOptDialogHook(ctx, page, options, WM_LBUTTONUP, 0, 0, nullptr), 0);
  }
  uint64_t raw(WORD id) { return ItemGetRaw(ctx, id, nullptr); }
  OptionNode* nodeOf(const char* symbol) {
    const SymbolDef* s = TblFindSymbolByName(symbol);
    return s ? const_cast<OptionNode*>(ItemGetOptionNode(ctx, s->symbol)) : nullptr;
  }
  // The tray list's items as drawn: column texts and bitmaps.
  std::vector<zplat::paint::DrawnItem> drawnTrays() {
    zplat::paint::clearPaintRecords();
    InvalidateRect(trays->window, nullptr, TRUE);
    UpdateWindow(trays->window);
    return zplat::paint::drawnItems(trays->window);
  }
  int trayIndexOf(WORD value) {
    const auto n = SendMessageW(trays->window, LVM_GETITEMCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
      LVITEMW it{LVIF_PARAM};
      it.iItem = i;
      SendMessageW(trays->window, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
      if (it.lParam == value) return i;
    }
    return -1;
  }
  PageDef* page = nullptr;
  ControlDef* options = nullptr;
  ControlDef* trays = nullptr;
};

// The sample's page: every option its list offers has a rule, every tray
// its tray list offers has an ordinal, and the orientation group's setting
// holds either button's id.
TEST_F(OptionsModule, TheSampleOffersSwitchableOptionsTraysWithSettingsAndBothButtons) {
  auto values = [](const OptionNode* node) {
    std::vector<WORD> out;
    for (const BYTE* c = node ? MdlNodeValues(node) : nullptr; c; c = ItemNextChoice(node, c))
      if (WORD v = ItemChoiceValue(node, c, nullptr)) out.push_back(v);
    return out;
  };
  const std::vector<WORD> options = values(nodeOf("ZLD_IDC_OPTION_CHOICE_OPTION"));
  EXPECT_EQ(options.size(), 12u);
  for (WORD v : options) EXPECT_NE(FmOptFindRule(v, 0), nullptr) << v;
  const std::vector<WORD> trayValues = values(trays->node);
  EXPECT_EQ(trayValues.size(), 6u);
  for (WORD v : trayValues) EXPECT_NE(FmTrayOrdinalRow(v), FmTrayOrdinalRow(0)) << v;
  for (WORD button : {WORD{2173}, WORD{2175}}) {
    ItemSet(ctx, kOrientation, button);
    EXPECT_EQ(ItemGet(ctx, kOrientation, nullptr), button);
  }
}

// Each click through the rules, from settings given before it.
TEST_F(OptionsModule, ClicksSwitchThroughTheRulesAndTheDependencyPass) {
  struct Case {
    const char* name;
    std::vector<std::pair<WORD, uint64_t>> before;
    WORD option;
    std::vector<std::pair<WORD, uint64_t>> after;
  } cases[] = {
      // LCT1 needs Bank or LCT2: Bank comes on by its setting alone (its
      // on-list would have switched option 13 off).
      {"lct1_brings_bank", {{kBank, 0}, {kLCT2, 0}, {kLCT1, 0}, {kSource13, 1}}, 421,
       {{kLCT1, 1}, {kBank, 1}, {kLCT2, 0}, {kSource13, 1}}},
      // Unticking Bank switches LCT1 off through Bank's off-list first: no
      // other option comes on.
      {"bank_off_takes_lct1", {{kBank, 1}, {kLCT1, 1}, {kLCT2, 0}}, 273, {{kBank, 0}, {kLCT1, 0}, {kLCT2, 0}}},
      // Ticking Bank applies its on-list.
      {"bank_on_list", {{kBank, 0}, {kLCT2, 1}, {kSource13, 1}}, 273, {{kBank, 1}, {kLCT2, 0}, {kSource13, 0}}},
      // Kept as the table has it: the memory entry switched off writes
      // 1 - 619, and its off-list puts 619 back.
      {"memory_stays", {{kMemory, 619}}, 619, {{kMemory, 619}}},
      // An option without a rule cannot be switched.
      {"no_rule", {{kBank, 0}}, 285, {{kBank, 0}}},
  };
  offer({145, 273, 421, 365, 619, 285});
  for (const Case& c : cases) {
    for (auto [id, v] : c.before) ItemSetRaw(ctx, id, v);
    click(c.option);
    for (auto [id, v] : c.after) EXPECT_EQ(raw(id), v) << c.name << " setting " << id;
  }
  // A disabled list switches nothing.
  ItemSetRaw(ctx, kBank, 0);
  options->state |= 0x4;
  click(273);
  EXPECT_EQ(raw(kBank), 0u);
}

TEST_F(OptionsModule, TheOptionListDrawsTicksByTheRules) {
  offer({273, 285});
  ItemSetRaw(ctx, kBank, 1);
  ItemSetRaw(ctx, 10062, 0);
  zplat::paint::clearPaintRecords();
  InvalidateRect(options->window, nullptr, TRUE);
  UpdateWindow(options->window);
  const auto drawn = zplat::paint::drawnItems(options->window);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].bitmaps, (std::vector<int>{7003}));
  // 285 has no rule: unticked, and disabled while no remote output unit is in.
  EXPECT_EQ(drawn[1].bitmaps, (std::vector<int>{7002}));
  bool grey = false;
  for (const auto& r : drawn[1].records)
    if (r.kind == zplat::paint::PaintRecord::Text) grey = r.textColour == GetSysColor(COLOR_GRAYTEXT);
  EXPECT_TRUE(grey);
}

TEST_F(OptionsModule, TheTrayListShowsEachTraysSettingsAndEditsWriteOnlyTheSelectedTrays) {
  EXPECT_EQ(FmOptDialogHook(ctx, page, trays, WM_INITDIALOG, 0, 0, nullptr), 1);
  // Its four columns carry their titles, strings 6001-6004.
  const char16_t* titles[] = {u"Tray", u"Paper size", u"Orientation", u"Media type"};
  for (int i = 0; i < 4; ++i) {
    WCHAR text[64] = {};
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT;
    col.pszText = text;
    col.cchTextMax = 64;
    ASSERT_TRUE(SendMessageW(trays->window, LVM_GETCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col)));
    EXPECT_EQ(std::u16string(text), titles[i]) << i;
  }
  EXPECT_EQ(SendMessageW(trays->window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
  // Two listed trays with ordinals of their own
  // (value -> ordinal: 2 -> 0, 3 -> 1, 5 -> 2, 6 -> 3).
  const std::vector<std::pair<WORD, int>> known = {{2, 0}, {3, 1}, {5, 2}, {6, 3}};
  std::vector<std::pair<int, int>> listed;  // {row, ordinal}
  for (auto [value, ordinal] : known)
    if (int row = trayIndexOf(value); row >= 0) listed.push_back({row, ordinal});
  ASSERT_GE(listed.size(), 2u);
  const auto [row, o] = listed.back();
  const int other = listed.front().second;
  EXPECT_EQ(raw(kTrayField0 + o), 1u);
  // Selecting a tray shows its media and lock (and its orientation, which
  // the radio group's setting holds as a button id).
  ItemSetRaw(ctx, kTrayOrient0 + o, 1);
  ItemSetRaw(ctx, kTrayLock0 + o, 1);
  LVITEMW state{};
  state.stateMask = state.state = LVIS_SELECTED;
  SendMessageW(trays->window, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  EXPECT_EQ(raw(kTrayLockChoice), 1u);
  EXPECT_EQ(ItemGet(ctx, kMediaChoice, nullptr), ItemGet(ctx, static_cast<WORD>(kTrayMedia0 + o), nullptr));
  // Each edit writes the selected tray's setting and no other tray's.
  ItemSetRaw(ctx, kTrayLock0 + other, 1);
  const uint64_t mediaOfOther = raw(kTrayMedia0 + other);
  // The user unticks the lock box.
  ControlDef* lock = CtxFindControlByDlgId(ctx, page, 2551);
  SendMessageW(lock->window, BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_EQ(FmOptDialogHook(ctx, page, lock, WM_COMMAND,
                            MAKEWPARAM(2551, BN_CLICKED), 0, nullptr), 1);
  EXPECT_EQ(raw(kTrayLock0 + o), 0u);
  ItemSetRaw(ctx, kMediaChoice, mediaOfOther + 1);
  EXPECT_EQ(FmOptDialogHook(ctx, page, CtxFindControlByDlgId(ctx, page, 2170), WM_COMMAND,
                            MAKEWPARAM(2170, CBN_SELCHANGE), 0, nullptr), 1);
  EXPECT_EQ(raw(kTrayMedia0 + o), mediaOfOther + 1);
  EXPECT_EQ(raw(kTrayLock0 + other), 1u);
  EXPECT_EQ(raw(kTrayMedia0 + other), mediaOfOther);
  // The row draws the tray's name and its feed picture: 6194 when a
  // landscape feed meets a machine of feed type 1, else 6193.
  ItemSetRaw(ctx, 235, 1);
  ItemSetRaw(ctx, kTrayOrient0 + o, 1);
  auto drawn = drawnTrays();
  ASSERT_GT(drawn.size(), static_cast<size_t>(row));
  EXPECT_EQ(drawn[row].bitmaps, (std::vector<int>{6194}));
  EXPECT_FALSE(drawn[row].texts.empty());
  ItemSetRaw(ctx, kTrayOrient0 + o, 0);
  drawn = drawnTrays();
  EXPECT_EQ(drawn[row].bitmaps, (std::vector<int>{6193}));
}

// The orientation buttons: a click writes the selected tray's orientation
// (the button clicked when the group's setting names neither button); a
// refresh writes it only from a value that names a button.
TEST_F(OptionsModule, OrientationButtonsWriteTheSelectedTraysOrientation) {
  FmOptDialogHook(ctx, page, trays, WM_INITDIALOG, 0, 0, nullptr);
  const int row = trayIndexOf(3);  // ordinal 1
  ASSERT_GE(row, 0);
  LVITEMW state{};
  state.stateMask = state.state = LVIS_SELECTED;
  SendMessageW(trays->window, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  ItemSetRaw(ctx, kTrayOrient0 + 1, 0);
  ItemSetRaw(ctx, kTrayOrient0, 0);
  ControlDef* landscape = CtxFindControlByDlgId(ctx, page, 2175);
  ItemSetRaw(ctx, kOrientation, 5);  // names no button
  EXPECT_EQ(FmOptDialogHook(ctx, page, landscape, WM_PAINT, 0, 0, nullptr), 0);
  EXPECT_EQ(raw(kTrayOrient0 + 1), 0u);
  SendMessageW(landscape->window, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(FmOptDialogHook(ctx, page, landscape, WM_COMMAND, MAKEWPARAM(2175, BN_CLICKED), 0, nullptr), 1);
  EXPECT_EQ(raw(kTrayOrient0 + 1), 1u);
  EXPECT_EQ(raw(kTrayOrient0), 0u);
}

// A tray value the ordinal table does not list has no settings of its own:
// no presence flag is written for it, its cells stay empty and edits write
// nothing (it would otherwise alias the tray of ordinal 0).
TEST_F(OptionsModule, AnUnlistedTrayHasNoPerTraySettings) {
  ItemSetRaw(ctx, kTrayField0, 0);
  ItemSetRaw(ctx, kTrayLock0, 0);
  // A list offering the paper source's trays: its first value, "Auto", is
  // value 1, which has no ordinal row.
  trays->node = nodeOf("ZLD_dmDefaultSource");
  ASSERT_NE(trays->node, nullptr);
  FmOptDialogHook(ctx, page, trays, WM_INITDIALOG, 0, 0, nullptr);
  LVITEMW it{LVIF_PARAM};
  it.iItem = 0;
  SendMessageW(trays->window, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  ASSERT_EQ(it.lParam, 1);
  EXPECT_EQ(ItemGet(ctx, kTrayList, nullptr), 1u);
  ItemSetRaw(ctx, kTrayLockChoice, 1);
  FmOptDialogHook(ctx, page, CtxFindControlByDlgId(ctx, page, 2551), WM_COMMAND, MAKEWPARAM(2551, BN_CLICKED), 0,
                  nullptr);
  EXPECT_EQ(raw(kTrayLock0), 0u);
  const auto drawn = drawnTrays();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn[0].texts.size(), 1u);  // the name only
  EXPECT_TRUE(drawn[0].bitmaps.empty());
  // A drawing of item -1 draws nothing and answers 1.
  DRAWITEMSTRUCT dis{ODT_LISTVIEW, 2166, static_cast<UINT>(-1), ODA_DRAWENTIRE, 0, trays->window, nullptr, {}, 0};
  EXPECT_EQ(FmOptDialogHook(ctx, page, trays, WM_DRAWITEM, 2166, reinterpret_cast<LPARAM>(&dis), nullptr), 1);
}

// Other pages, and messages of other controls, are not the module's.
TEST_F(OptionsModule, OnlyItsPageAndItsControls) {
  PageDef* other = CtxFindPage(ctx, 1002);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(FmOptDialogHook(ctx, other, trays, WM_INITDIALOG, 0, 0, nullptr), 0);
  EXPECT_EQ(FmOptDialogHook(ctx, page, nullptr, WM_COMMAND, 0, 0, nullptr), 0);
  NMHDR foreign{nullptr, 9999, LVN_ITEMCHANGED};
  EXPECT_EQ(FmOptDialogHook(ctx, page, trays, WM_NOTIFY, 9999, reinterpret_cast<LPARAM>(&foreign), nullptr), 0);
  EXPECT_EQ(FmOptDialogHook(ctx, page, trays, WM_COMMAND, MAKEWPARAM(2168, CBN_SELCHANGE), 0, nullptr), 0);
}

// The device sheet opens the font substitution dialog: a click on the
// options page's font button shows dialog 1009 from the language library
// with its TrueType and printer-font lists; cancelling it brings the page
// back and changes nothing.
TEST_F(OptionsModule, TheFontButtonOpensTheFontSubstitutionDialog) {
  ControlDef* button = make(3483, u"Button", BS_PUSHBUTTON, 100, 14);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->node, nullptr);
  struct Seen {
    WORD shown = 0;
    bool lists = false;
  } static seen;
  seen = Seen{};
  zplat::ui::setScript({zplat::ui::call(
                            [](void*) {
                              HWND dialog = GetActiveWindow();
                              seen.shown = g_ctx->currentPage;
                              seen.lists = GetDlgItem(dialog, 2385) && GetDlgItem(dialog, 2384);
                              // The template has no Cancel button: Escape's command.
                              SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                            },
                            nullptr)});
  const uint64_t before = ItemGetRaw(ctx, 180, nullptr);  // rdmTTFont
  CtlHandleCommand(ctx, page, button, MAKEWPARAM(3483, BN_CLICKED), reinterpret_cast<LPARAM>(button->window));
  EXPECT_EQ(seen.shown, 1009);
  EXPECT_TRUE(seen.lists);
  EXPECT_EQ(zplat::ui::actionsLeft(), 0u);
  EXPECT_EQ(zplat::ui::stallCount(), 0);
  EXPECT_EQ(ctx->currentPage, 1011);
  EXPECT_EQ(ItemGetRaw(ctx, 180, nullptr), before);
}

}  // namespace
}  // namespace zelt::test
