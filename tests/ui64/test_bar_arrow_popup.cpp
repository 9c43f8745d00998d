// The painted bar's pressed-arrow feedback through the headless platform: a
// press on an arrow shows a popup over that arrow for as long as the scroll
// bar's own tracking runs, and the popup is gone when the press returns; a
// press on the track shows none.
#include <gtest/gtest.h>

#include "control_kinds.h"
#include "kinds/kinds.h"
#include "dialogs/dialog_proc.h"
#include "message_boxes.h"
#include "sample_pages.h"
#include "settings/context.h"
#include "settings/page_lookup.h"
#include "test_library.h"
#include "zplat/host.h"
#include "zplat/paint_host.h"

namespace {

namespace ui = zplat::ui;
using zplat::paint::Image;

constexpr int kBarWidth = 200, kBarHeight = 17;

uint32_t pixelOf(COLORREF c) { return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }

// What the script saw while the tracking ran.
struct Seen {
  HWND popup = nullptr;
  bool existed = false, visible = false;
  int topLevel = 0;  // top-level windows while the bar tracked
  RECT where{};
  Image image;
};

class BarArrowPopup : public zelt::test::SamplePagesTest {
 protected:
  void SetUp() override {
    SamplePagesTest::SetUp();
    if (HasFatalFailure()) return;
    // The colour-balance dialog's brightness bar, as a real scroll bar
    // under the subclass procedure.
    page = CtxFindPage(ctx, 1038);
    ASSERT_NE(page, nullptr);
    ctx->currentPage = page->pageId;
    page->window = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr, nullptr,
                                   nullptr);
    SetWindowLongPtrW(page->window, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
    bar = CtxFindControlByDlgId(ctx, page, 2264);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->kind, 84);
    bar->state = 0;
    bar->window = CreateWindowExW(0, u"ScrollBar", u"", WS_CHILD | WS_VISIBLE | SBS_HORZ, 20, 30, kBarWidth,
                                  kBarHeight, page->window, reinterpret_cast<HMENU>(UINT_PTR{2264}), nullptr, nullptr);
    bar->oldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(bar->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CtlSubclassProc)));
    SetWindowLongPtrW(bar->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bar));
    SendMessageW(bar->window, SBM_SETRANGE, 0, 100);
    SendMessageW(bar->window, SBM_SETPOS, 50, FALSE);
    self = this;
  }
  void TearDown() override {
    if (page && page->window) DestroyWindow(page->window);
    SamplePagesTest::TearDown();
  }

  // Presses the bar at x (its client coordinates) and releases it from
  // inside the tracking loop, after a look at the popup.
  void press(int x) {
    seen = Seen{};
    ui::setScript({ui::call(look, nullptr), ui::call(release, bar->window)});
    SendMessageW(bar->window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, kBarHeight / 2));
    EXPECT_EQ(ui::actionsLeft(), 0u) << "the release ended the tracking";
    EXPECT_EQ(ui::stallCount(), 0);
  }
  static void look(void*) {
    Seen& s = self->seen;
    s.popup = self->ctx->work->barArrowPopup;
    s.topLevel = topLevelWindows();
    s.existed = s.popup && IsWindow(s.popup);
    if (!s.existed) return;
    s.visible = IsWindowVisible(s.popup) != 0;
    GetWindowRect(s.popup, &s.where);
    zplat::paint::windowImage(s.popup, &s.image);
  }
  static void release(void* window) {
    PostMessageW(static_cast<HWND>(window), WM_LBUTTONUP, 0, MAKELPARAM(0, kBarHeight / 2));
  }
  static int topLevelWindows() {
    int n = 0;
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) ++n;
    return n;
  }
  RECT screenRect() const {
    RECT r{};
    GetWindowRect(bar->window, &r);
    return r;
  }

  static inline BarArrowPopup* self = nullptr;
  PageDef* page = nullptr;
  ControlDef* bar = nullptr;
  Seen seen;
};

TEST_F(BarArrowPopup, APressOnAnArrowShowsItsPopupOnlyWhileTheBarTracks) {
  const int cx = GetSystemMetrics(SM_CXHSCROLL);
  const RECT barRect = screenRect();
  const uint32_t ink = pixelOf(GetSysColor(COLOR_MENUTEXT));
  const uint32_t pressedEdge = pixelOf(GetSysColor(COLOR_BTNSHADOW));
  struct Case {
    int x;        // the press, in the bar's client coordinates
    bool right;   // over the right arrow
  };
  for (const Case k : {Case{kBarWidth - 3, true}, Case{2, false}}) {
    press(k.x);
    ASSERT_TRUE(seen.existed) << k.x;
    EXPECT_TRUE(seen.visible);
    // Over the pressed arrow: SM_CXHSCROLL wide, as tall as the bar.
    const LONG left = k.right ? barRect.right - cx : barRect.left;
    EXPECT_EQ(seen.where.left, left);
    EXPECT_EQ(seen.where.top, barRect.top);
    EXPECT_EQ(seen.where.right - seen.where.left, cx);
    EXPECT_EQ(seen.where.bottom - seen.where.top, kBarHeight);
    // A pressed face with its minus; the plus only on the arrow that raises
    // the value (the right one: the bar is not reversed).
    ASSERT_EQ(seen.image.width, cx);
    EXPECT_EQ(seen.image.at(0, 0), pressedEdge);
    const int mid = kBarHeight / 2;
    EXPECT_EQ(seen.image.at(5, mid), ink) << "the minus";
    const int centre = cx / 2;
    EXPECT_EQ(seen.image.at(centre, 5) == ink, k.right) << "the plus's upright";
    // Gone once the tracking returned.
    EXPECT_FALSE(IsWindow(seen.popup));
    EXPECT_EQ(ctx->work->barArrowPopup, nullptr);
  }
}

TEST_F(BarArrowPopup, APressOnTheTrackShowsNone) {
  press(kBarWidth / 2 - 30);
  EXPECT_FALSE(seen.existed);
  EXPECT_EQ(ctx->work->barArrowPopup, nullptr);
}

// The popup is a window and the paint a DC: after each press neither is
// left. (Heap bytes are no measure here: the platform keeps a record of
// every window ever made.)
TEST_F(BarArrowPopup, RepeatedPressesLeaveNothingBehind) {
  press(kBarWidth - 3);  // the first press makes what every press shares (fonts, brushes)
  const int windows = topLevelWindows();
  const size_t objects = zplat::paint::liveObjects();
  for (int i = 0; i < 4; ++i) {
    press(i % 2 ? 2 : kBarWidth - 3);
    ASSERT_TRUE(seen.existed) << i;
    EXPECT_EQ(seen.topLevel, windows + 1) << "the popup, while the bar tracked";
  }
  EXPECT_EQ(topLevelWindows(), windows);
  EXPECT_EQ(zplat::paint::liveObjects(), objects);
  EXPECT_EQ(ctx->work->barArrowPopup, nullptr);
}

// A module says the bar runs reversed (event 58): the left arrow raises the
// value, so its popup has the plus and the right one has none.
int reversedBars(DrvContext*, DWORD code, void* param, void*) {
  if (code == kFmEventBarReversed) static_cast<FmRecord<kFmEventBarReversed>*>(param)->value = 1;
  return 0;
}
const FeatureModule kReversing[1] = {{0, nullptr, nullptr, nullptr, reversedBars}};

class ReversedBarArrowPopup : public BarArrowPopup {
 protected:
  void SetUp() override {
    zelt::test::setModuleTable(kReversing, 1);
    BarArrowPopup::SetUp();
  }
  void TearDown() override {
    BarArrowPopup::TearDown();
    zelt::test::setModuleTable(nullptr, 0);
  }
};

TEST_F(ReversedBarArrowPopup, TheLeftArrowCarriesThePlus) {
  const uint32_t ink = pixelOf(GetSysColor(COLOR_MENUTEXT));
  const int centre = GetSystemMetrics(SM_CXHSCROLL) / 2;
  for (const bool right : {false, true}) {
    press(right ? kBarWidth - 3 : 2);
    ASSERT_TRUE(seen.existed) << right;
    EXPECT_EQ(seen.image.at(5, kBarHeight / 2), ink) << "the minus on both";
    EXPECT_EQ(seen.image.at(centre, 5) == ink, !right) << "the plus's upright";
    EXPECT_FALSE(IsWindow(seen.popup));
  }
}

// A hidden or disabled bar swallows the press: no tracking, no popup.
TEST_F(BarArrowPopup, AHiddenOrDisabledBarShowsNone) {
  for (WORD state : {WORD{0x1}, WORD{0x4}}) {
    bar->state = state;
    ui::setScript({});
    EXPECT_EQ(SendMessageW(bar->window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(kBarWidth - 3, 8)), 0);
    EXPECT_EQ(ctx->work->barArrowPopup, nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

}  // namespace
