// The table controls' window procedure on the full sample: step buttons on
// the fake clock, the tooltip's one-second delay, the hit test and the
// number edits' character filter.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "control_kinds.h"
#include "dialogs/dialog_change.h"
#include "kinds/kinds.h"
#include "dialogs/dialog_proc.h"
#include "message_boxes.h"
#include "model_context.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/page_lookup.h"
#include "zplat/host.h"

namespace {

namespace ui = zplat::ui;
constexpr UINT kMsgStep = WM_APP + 2;

class Procs : public zelt::test::ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ui::reset();
    zelt::test::failOnUnexpectedMessageBoxes();
    zplat::clock::setTick(5000);
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    DlgInitPageOnce(ctx, nullptr);
    ctx->work->layoutPending = 0;
    self = this;
  }
  void TearDown() override {
    if (page && page->window) DestroyWindow(page->window);
    ui::reset();
    zplat::clock::useRealClock();
    ModelContextTest::TearDown();
  }
  // The page as a window with a subclassed child per control, in rows of 8.
  PageDef* open(WORD id) {
    page = CtxFindPage(ctx, id);
    if (!page) return nullptr;
    page->window = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr, nullptr,
                                   nullptr);
    SetWindowLongPtrW(page->window, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
    for (int i = 0; i < page->controlCount; ++i) {
      ControlDef* c = &page->controls[i];
      c->window = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE, 4 + (i % 8) * 48, 4 + (i / 8) * 30, 40,
                                  24, page->window, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(c->controlId)),
                                  nullptr, nullptr);
      c->oldProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(c->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CtlSubclassProc)));
      SetWindowLongPtrW(c->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(c));
    }
    pump();
    ui::logMessages(page->window, true);
    return page;
  }
  static void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  // The page's WM_PAINT messages so far: each step posts one.
  int paints() const {
    int n = 0;
    for (const auto& m : ui::messageLog(page->window)) n += m.message == WM_PAINT;
    return n;
  }
  ControlDef* control(WORD id) { return CtxFindControlByDlgId(ctx, page, id); }

  static inline Procs* self = nullptr;
  static inline std::vector<int> seen;
  static void mark(void*) { seen.push_back(self->paints()); }
  static void moveOff(void* button) {
    PostMessageW(static_cast<HWND>(button), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-30, 200));
  }
  static void moveBack(void* button) { PostMessageW(static_cast<HWND>(button), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 5)); }
  static void release(void* button) { PostMessageW(static_cast<HWND>(button), kMsgStep, 0, 0); }

  DrvContext* ctx = nullptr;
  PageDef* page = nullptr;
};

TEST_F(Procs, AStepButtonStepsAtOnceThenFromTheFourthTickAndPausesOffTheButton) {
  ASSERT_NE(open(1038), nullptr);
  HWND plus = control(2503)->window;
  seen.clear();
  // Each wait lets one 100-ms tick of the button's timer fall due.
  ui::setScript({ui::call(mark, nullptr), ui::wait(100), ui::call(mark, nullptr), ui::wait(100),
                 ui::call(mark, nullptr), ui::wait(100), ui::call(mark, nullptr), ui::wait(100),
                 ui::call(mark, nullptr), ui::call(moveOff, plus), ui::wait(100), ui::call(mark, nullptr),
                 ui::call(moveBack, plus), ui::wait(100), ui::call(mark, nullptr), ui::call(release, plus),
                 ui::wait(100)});
  SendMessageW(plus, kMsgStep, WM_LBUTTONDOWN, 0);
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 1, 2, 2, 3}));
  // The release ended the loop before the last wait; no tick is left.
  EXPECT_EQ(ui::actionsLeft(), 1u);
  ui::setScript({});
  zplat::clock::advance(1000);
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, plus, WM_TIMER, WM_TIMER, PM_NOREMOVE));
}

TEST_F(Procs, AKeyboardPressIgnoresThePointerAndOnlyItsOwnTimerTicks) {
  ASSERT_NE(open(1038), nullptr);
  HWND plus = control(2503)->window;
  HWND minus = control(2502)->window;
  SetTimer(minus, 2, 100, nullptr);  // another window's timer 2 is no tick
  seen.clear();
  ui::setScript({ui::wait(100), ui::wait(100), ui::wait(100), ui::wait(100), ui::call(mark, nullptr),
                 ui::call(moveOff, plus), ui::wait(100),
                 ui::call(mark, nullptr), ui::call(release, plus)});
  SendMessageW(plus, kMsgStep, WM_KEYDOWN, 0);
  // The fourth tick steps; off the button a key press steps on.
  EXPECT_EQ(seen, (std::vector<int>{2, 3}));
  KillTimer(minus, 2);
}

TEST_F(Procs, AStepLoopEndsOnALostCaptureADestroyedButtonOrQuit) {
  ASSERT_NE(open(1038), nullptr);
  HWND plus = control(2503)->window;
  // The release never comes, but the capture goes.
  SetCapture(plus);
  ui::setScript({ui::wait(100), ui::call([](void*) { ReleaseCapture(); }, nullptr)});
  SendMessageW(plus, kMsgStep, WM_LBUTTONDOWN, 0);
  EXPECT_EQ(ui::actionsLeft(), 0u);
  EXPECT_EQ(ui::stallCount(), 0);
  // A quit ends it and is left for the outer loop.
  ui::setScript({ui::call([](void*) { PostQuitMessage(3); }, nullptr)});
  SendMessageW(plus, kMsgStep, WM_LBUTTONDOWN, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3u);
  // The button goes while it is held.
  ui::setScript({ui::wait(100), ui::call([](void* h) { PostMessageW(static_cast<HWND>(h), WM_CLOSE, 0, 0); }, plus)});
  SendMessageW(plus, kMsgStep, WM_LBUTTONDOWN, 0);
  EXPECT_FALSE(IsWindow(plus));
  control(2503)->window = nullptr;
  // The release message alone does nothing, and so does a press elsewhere.
  EXPECT_EQ(SendMessageW(control(2502)->window, kMsgStep, 0, 0), 0);
  EXPECT_EQ(SendMessageW(control(3612)->window, kMsgStep, WM_LBUTTONDOWN, 0), 0);
}

TEST_F(Procs, ATooltipShowsAfterASecondOnlyWhileThePointerIsOnItsControl) {
  ASSERT_NE(open(1038), nullptr);
  ControlDef* c = control(3612);
  c->tooltipId = 10031;
  RECT r{};
  GetWindowRect(c->window, &r);
  SetCursorPos(r.left + 5, r.top + 5);
  SetFocus(c->window);
  WorkRecord* w = ctx->work;
  DlgUpdateTooltip(ctx, c, page->window, 10, 40);
  HWND popup = w->tooltipWindow;
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(IsWindowVisible(popup));
  // The same control and key, or no control at all, leave the pending one.
  DlgUpdateTooltip(ctx, c, page->window, 10, 40);
  DlgUpdateTooltip(ctx, nullptr, page->window, 0, 0);
  EXPECT_EQ(w->tooltipWindow, popup);
  MSG m;
  zplat::clock::advance(999);
  EXPECT_FALSE(PeekMessageW(&m, page->window, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  zplat::clock::advance(1);
  ASSERT_TRUE(PeekMessageW(&m, page->window, WM_TIMER, WM_TIMER, PM_REMOVE));
  DlgProc(page->window, WM_TIMER, m.wParam, 0);
  EXPECT_TRUE(IsWindowVisible(popup));
  // Shown, it goes with the next update without a control.
  DlgUpdateTooltip(ctx, nullptr, page->window, 0, 0);
  EXPECT_EQ(w->tooltipWindow, nullptr);
  EXPECT_FALSE(IsWindow(popup));
  // The pointer has left when the second is up: it stays hidden.
  DlgUpdateTooltip(ctx, c, page->window, 12, 40);
  popup = w->tooltipWindow;
  ASSERT_NE(popup, nullptr);
  SetCursorPos(0, 0);
  zplat::clock::advance(1000);
  ASSERT_TRUE(PeekMessageW(&m, page->window, WM_TIMER, WM_TIMER, PM_REMOVE));
  DlgProc(page->window, WM_TIMER, m.wParam, 0);
  EXPECT_FALSE(IsWindowVisible(popup));
  // A change removes it.
  DlgChangeOption(ctx, page, c, 0, 0);
  EXPECT_EQ(w->tooltipWindow, nullptr);
}

TEST_F(Procs, TheHitTestTakesTheLastShownControlUnderThePoint) {
  ASSERT_NE(open(1038), nullptr);
  ControlDef* first = &page->controls[0];
  EXPECT_EQ(CtlHitTest(ctx, page, 4, 4), first);      // left and top inclusive
  EXPECT_EQ(CtlHitTest(ctx, page, 43, 27), first);
  EXPECT_EQ(CtlHitTest(ctx, page, 44, 4), nullptr);   // right exclusive
  first->state = 1;                                   // hidden
  EXPECT_EQ(CtlHitTest(ctx, page, 4, 4), nullptr);
  first->state = 0;
  // A later control over the same point wins.
  ControlDef* last = &page->controls[page->controlCount - 1];
  MoveWindow(last->window, 0, 0, 50, 50, FALSE);
  EXPECT_EQ(CtlHitTest(ctx, page, 4, 4), last);
  EXPECT_EQ(CtlHitTest(ctx, nullptr, 4, 4), nullptr);
}

TEST_F(Procs, NumberEditsTakeDigitsTheSeparatorAndASignOnlyWhereNoted) {
  const bool comma = ItemUsesDecimalComma(ctx) != 0;
  struct {
    WCHAR ch;
    int allowed;
  } cases[] = {
      {u'0', 1}, {u'9', 1}, {8, 1}, {comma ? u',' : u'.', 1}, {comma ? u'.' : u',', 0}, {u'e', 0}, {u'+', 0},
      {u'-', 0},
      // Above Latin-1 nothing passes, whatever its low byte looks like.
      {0x0131, 0}, {0x0130, 0}, {0xFF10, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CtlNumericCharAllowed(ctx, c.ch), c.allowed) << int(c.ch);
  ctx->work->signedAdjustItem = 701;
  EXPECT_EQ(CtlNumericCharAllowed(ctx, u'-'), 1);
  ctx->work->signedAdjustItem = 0;
}

}  // namespace

namespace {

// A picture's paint leaves out the siblings drawn over it: the clip region
// is the one excluding every visible sibling above the control that does not
// enclose it, though siblings clear of the control are passed over.
TEST(ClipSiblings, TheClipIsWhatExcludingEverySiblingAboveGives) {
  ui::reset();
  HWND page = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
  auto child = [&](int x, int y, int w, int h, DWORD visible = WS_VISIBLE) {
    return CreateWindowExW(0, u"Static", u"", WS_CHILD | visible, x, y, w, h, page, nullptr, nullptr, nullptr);
  };
  // Siblings on both sides of the control in z-order: clear ones first and
  // between, overlapping ones, an enclosing frame and a hidden one.
  const RECT siblings[] = {{0, 0, 20, 20},      {80, 40, 40, 30},  {250, 200, 30, 30}, {150, 100, 30, 30},
                           {90, 30, 120, 100}, {105, 60, 10, 10}, {300, 0, 20, 20},   {100, 45, 40, 10}};
  std::vector<HWND> made;
  for (size_t i = 0; i < 4; ++i) made.push_back(child(siblings[i].left, siblings[i].top, siblings[i].right, siblings[i].bottom));
  HWND control = child(100, 50, 60, 60);
  for (size_t i = 4; i < 8; ++i)
    made.push_back(child(siblings[i].left, siblings[i].top, siblings[i].right, siblings[i].bottom, i == 7 ? 0 : WS_VISIBLE));

  // What excluding every sibling above gives, drawn in black on white.
  auto paint = [&](bool reference) {
    HDC dc = GetDC(control);
    RECT all{0, 0, 60, 60};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT self{};
    GetWindowRect(control, &self);
    if (reference) {
      for (HWND h = GetWindow(control, GW_HWNDPREV); h; h = GetWindow(h, GW_HWNDPREV)) {
        if (!IsWindowVisible(h)) continue;
        RECT r{};
        GetWindowRect(h, &r);
        if (r.left <= self.left && r.top <= self.top && r.right >= self.right && r.bottom >= self.bottom) continue;
        ExcludeClipRect(dc, r.left - self.left, r.top - self.top, r.right - self.left, r.bottom - self.top);
      }
    } else {
      CtlClipSiblingsAbove(control, dc);
    }
    RECT box{};
    const int kind = GetClipBox(dc, &box);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) pixels.push_back(GetPixel(dc, x, y));
    ReleaseDC(control, dc);
    return std::make_tuple(kind, box.left, box.top, box.right, box.bottom, pixels);
  };
  const auto expected = paint(true);
  EXPECT_EQ(std::get<0>(expected), COMPLEXREGION);  // something above overlaps
  EXPECT_EQ(paint(false), expected);
  DestroyWindow(page);
  ui::reset();
}

}  // namespace
