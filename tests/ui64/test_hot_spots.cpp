// Clicks on the printer picture of the basic page (full sample): a source
// hot spot selects its tray in the source choice and marks the sheet
// changed; while the paper source is locked to another tray, or the choice
// is disabled, the click does nothing.
#include <gtest/gtest.h>

#include "control_kinds.h"
#include "dialogs/dialog_proc.h"
#include "message_boxes.h"
#include "sample_pages.h"
#include "settings/item.h"
#include "settings/item_states.h"
#include "settings/lookup_tables.h"
#include "settings/page_lookup.h"
#include "zplat/host.h"

namespace {

namespace ui = zplat::ui;
constexpr WORD kPicture = 2067, kSource = 2007;
constexpr WORD kItemDefaultSource = 13, kItemLockedSource = 1233, kItemLockTray = 10419;

class HotSpots : public zelt::test::SamplePagesTest {
 protected:
  void SetUp() override {
    SamplePagesTest::SetUp();
    if (HasFatalFailure()) return;
    page = CtxFindPage(ctx, 1002);
    ASSERT_NE(page, nullptr);
    ctx->currentPage = 1002;  // the page on show
    // The sheet, the page in it, the picture at (10, 10) and the source
    // choice as a real drop-down list filled by its kind.
    sheet = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
    page->window = CreateWindowExW(0, u"#32770", u"", WS_CHILD | WS_VISIBLE, 0, 0, 500, 300, sheet, nullptr, nullptr,
                                   nullptr);
    SetWindowLongPtrW(page->window, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
    picture = CtxFindControlByDlgId(ctx, page, kPicture);
    source = CtxFindControlByDlgId(ctx, page, kSource);
    ASSERT_TRUE(picture && source);
    picture->window = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_BITMAP, 10, 10, 200, 120,
                                      page->window, reinterpret_cast<HMENU>(UINT_PTR{kPicture}), nullptr, nullptr);
    source->window = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 250, 10, 150, 200,
                                     page->window, reinterpret_cast<HMENU>(UINT_PTR{kSource}), nullptr, nullptr);
    for (ControlDef* c : {picture, source}) {
      c->oldProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(c->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CtlSubclassProc)));
      SetWindowLongPtrW(c->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(c));
    }
    // Bound as the page's initialisation binds them.
    saved = *source;
    if (!source->item) source->item = ItemFindByControl(ctx, source->symbol);
    if (!source->node) source->node = const_cast<OptionNode*>(ItemGetOptionNode(ctx, source->symbol));
    ASSERT_NE(source->item, nullptr);
    CtlInitControl(ctx, page, source);
    ui::logMessages(sheet, true);
  }
  void TearDown() override {
    for (ControlDef* c : {picture, source})
      if (c) c->window = nullptr;
    if (source) source->item = saved.item, source->node = saved.node;
    if (page) page->window = nullptr;
    if (sheet) DestroyWindow(sheet);
    SamplePagesTest::TearDown();
  }
  // A click on the picture at (x, y) of the picture's own coordinates.
  void click(int x, int y) {
    SendMessageW(picture->window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(picture->window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  LRESULT selectedData() {
    const LRESULT sel = SendMessageW(source->window, CB_GETCURSEL, 0, 0);
    return sel < 0 ? -1 : SendMessageW(source->window, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
  }
  int sheetChanges() const {
    int n = 0;
    for (const auto& m : ui::messageLog(sheet)) n += m.message == PSM_CHANGED;
    return n;
  }
  // The raw value of wdmLock001Info that stands for tray value `value`.
  uint64_t storedFor(WORD value) {
    ContextItem* item = ItemFind(ctx, kItemDefaultSource);
    for (uint64_t raw = 0; raw < 1024; ++raw)
      if (ItemMapStoredValue(ctx, item, raw) == value) return raw;
    return ~uint64_t{0};
  }

  PageDef* page = nullptr;
  HWND sheet = nullptr;
  ControlDef* picture = nullptr;
  ControlDef* source = nullptr;
  ControlDef saved{};
};

TEST_F(HotSpots, ASourceSpotSelectsItsTrayAndNothingWhileTheSourceIsLockedToAnother) {
  // The manual-feed spot is the table's first row and holds without a
  // condition.
  const HotSpotRow* spot = TblSourceHotSpots(0);
  ASSERT_EQ(spot->conditionItem, 0);
  const int x = spot->left + 2, y = spot->top + 2;
  const WORD manual = spot->value;
  ASSERT_NE(ItemGet(ctx, kItemDefaultSource, nullptr), manual);
  const LRESULT before = selectedData();
  ASSERT_NE(before, manual);
  ItemSetRaw(ctx, kItemLockedSource, storedFor(static_cast<WORD>(ItemGet(ctx, kItemDefaultSource, nullptr))));
  ASSERT_NE(storedFor(manual), ~uint64_t{0});

  struct {
    const char* what;
    int locked;  // rdmLock000InfoBitTray
    bool lockedToSpot;
    bool choiceEnabled;
    bool selects;
  } cases[] = {
      {"locked to another tray", 1, false, true, false},
      {"choice disabled", 0, false, false, false},
      {"locked to this tray", 1, true, true, true},
      {"not locked", 0, false, true, true},
  };
  for (const auto& c : cases) {
    // Start from the tray the choice showed before.
    SendMessageW(source->window, CB_SETCURSEL, 0, 0);
    for (LRESULT i = 0; i < SendMessageW(source->window, CB_GETCOUNT, 0, 0); ++i)
      if (SendMessageW(source->window, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == before)
        SendMessageW(source->window, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    ItemSet(ctx, kItemDefaultSource, static_cast<uint64_t>(before));
    ItemSetRaw(ctx, kItemLockTray, static_cast<uint64_t>(c.locked));
    if (c.lockedToSpot) ItemSetRaw(ctx, kItemLockedSource, storedFor(manual));
    EnableWindow(source->window, c.choiceEnabled);
    const int changes = sheetChanges();
    click(x, y);
    EXPECT_EQ(selectedData(), c.selects ? manual : before) << c.what;
    EXPECT_EQ(ItemGet(ctx, kItemDefaultSource, nullptr), c.selects ? manual : static_cast<uint64_t>(before)) << c.what;
    EXPECT_EQ(sheetChanges() - changes, c.selects ? 1 : 0) << c.what;
  }
  // Off every spot a click selects nothing.
  const int changes = sheetChanges();
  ItemSetRaw(ctx, kItemLockTray, 0);
  click(1, 1);
  EXPECT_EQ(ItemGet(ctx, kItemDefaultSource, nullptr), manual);
  EXPECT_EQ(sheetChanges(), changes);
}

}  // namespace
