// Check boxes, radio buttons, spins, bars, the trackbar and the painted
// bar's layout.
#include <gtest/gtest.h>

#include <climits>

#include "kinds_fixture.h"
#include "model/model_queries.h"

namespace {

using zelt::test::KindsTest;

class ButtonKinds : public KindsTest {};

// A check box shows whatever its setting holds; its command writes nothing
// for a value other than 0 and 1, and a click from a linked picture writes
// the negation (0).
TEST_F(ButtonKinds, CheckShowsAnyValueAndOnlyTogglesZeroAndOne) {
  ControlDef c = bind("ZLD_rdmScaleH", 22, u"Button", BS_AUTOCHECKBOX);  // a plain 16-bit number
  ASSERT_NE(c.item, nullptr);
  ItemSetMappedValue(ctx, c.item, 5);
  CtlCheckRefresh(ctx, page, &c);
  EXPECT_EQ(IsDlgButtonChecked(page->window, 3000), 5u);
  EXPECT_EQ(CtlCheckCommand(ctx, page, &c, MAKEWPARAM(3000, BN_CLICKED), 0), 0);
  EXPECT_EQ(value(c), 5u);
  EXPECT_EQ(CtlFindKind(22)->hotSpot(ctx, page, &c, 0, 0, 0), 1);
  EXPECT_EQ(value(c), 0u);
  // The user checks the box: 0 -> 1.
  CheckDlgButton(page->window, 3000, BST_CHECKED);
  EXPECT_EQ(CtlCheckCommand(ctx, page, &c, MAKEWPARAM(3000, BN_CLICKED), 0), 1);
  EXPECT_EQ(value(c), 1u);
}

TEST_F(ButtonKinds, RadioIsCheckedForItsOwnValue) {
  // The button's id is the value it stands for: orientation's second value.
  ControlDef probe = bind("ZLD_dmOrientation", 41, u"Button", BS_AUTORADIOBUTTON, 1);
  ASSERT_NE(probe.node, nullptr);
  const BYTE* first = MdlNodeValues(probe.node);
  const WORD one = ItemChoiceValue(probe.node, first, nullptr);
  const WORD two = ItemChoiceValue(probe.node, ItemNextChoice(probe.node, first), nullptr);
  ControlDef c = bind("ZLD_dmOrientation", 41, u"Button", BS_AUTORADIOBUTTON, two);
  ItemSetMappedValue(ctx, c.item, one);
  CtlRadioRefresh(ctx, page, &c);
  EXPECT_EQ(IsDlgButtonChecked(page->window, two), 0u);
  CheckDlgButton(page->window, two, BST_CHECKED);
  EXPECT_EQ(CtlRadioCommand(ctx, page, &c, MAKEWPARAM(two, BN_CLICKED), 0), 1);
  EXPECT_EQ(value(c), two);
  CtlRadioRefresh(ctx, page, &c);
  EXPECT_EQ(IsDlgButtonChecked(page->window, two), 1u);
  EXPECT_EQ(CtlRadioCommand(ctx, page, &c, MAKEWPARAM(two, BN_CLICKED), 0), 0);
}

// Without a number record a spin runs from -100 to 100; up raises by one,
// and no step leaves the range.
TEST_F(ButtonKinds, SpinStepsWithinItsRange) {
  ControlDef c = bind("ZLD_rdmShiftMarginX", 23, u"ScrollBar", SBS_VERT);
  ASSERT_NE(c.item, nullptr);
  ItemSetMappedValue(ctx, c.item, 0);
  CtlSpinInit(ctx, page, &c);
  int low = 0, high = 0;
  SendMessageW(c.window, SBM_GETRANGE, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  EXPECT_EQ(low, -100);
  EXPECT_EQ(high, 100);
  const LPARAM bar = reinterpret_cast<LPARAM>(c.window);
  EXPECT_EQ(CtlSpinScroll(ctx, page, &c, WM_VSCROLL, SB_LINEUP, bar), 1);
  EXPECT_EQ(value(c), 1u);
  SendMessageW(c.window, SBM_SETPOS, 100, FALSE);
  CtlSpinScroll(ctx, page, &c, WM_VSCROLL, SB_LINEUP, bar);
  EXPECT_EQ(value(c), 100u);
  // Another bar's scroll and a disabled spin change nothing.
  EXPECT_EQ(CtlSpinScroll(ctx, page, &c, WM_VSCROLL, SB_LINEDOWN, 0), 0);
  EnableWindow(c.window, FALSE);
  EXPECT_EQ(CtlSpinScroll(ctx, page, &c, WM_VSCROLL, SB_LINEDOWN, bar), 0);
}

TEST_F(ButtonKinds, ScaleSpinTakesTheFeaturesBoundsAndStaysInThemAtTheLimits) {
  ControlDef c = bind("ZLD_dmScale", 81, u"ScrollBar", SBS_VERT);
  ASSERT_NE(c.item, nullptr);
  CtlSpinInit(ctx, page, &c);
  int low = 0, high = 0;
  SendMessageW(c.window, SBM_GETRANGE, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  EXPECT_EQ(low, 25);
  EXPECT_EQ(high, 400);
  // A range at the 32-bit limits: a step past the top stays at the top.
  SendMessageW(c.window, SBM_SETRANGE, static_cast<WPARAM>(INT_MIN), INT_MAX);
  SendMessageW(c.window, SBM_SETPOS, static_cast<WPARAM>(INT_MAX), FALSE);
  const KindDataBar steps = {3, 1, 10, 6162};
  c.kindData = &steps;
  CtlSpinScroll(ctx, page, &c, WM_VSCROLL, SB_PAGEUP, reinterpret_cast<LPARAM>(c.window));
  EXPECT_EQ(SendMessageW(c.window, SBM_GETPOS, 0, 0), INT_MAX);
}

// Type-3 steps without a track bitmap do not apply: a page is 10.
TEST_F(ButtonKinds, BarPagesByTenWithoutATrackBitmap) {
  ControlDef c = bind("ZLD_dmScale", 82, u"ScrollBar", SBS_HORZ, 3000, 200);
  ASSERT_NE(c.item, nullptr);
  const KindDataBar steps = {3, 1, 2, 0};
  c.kindData = &steps;
  ItemSetMappedValue(ctx, c.item, 100);
  CtlBarInit(ctx, page, &c);
  CtlBarRefresh(ctx, page, &c);
  EXPECT_EQ(SendMessageW(c.window, SBM_GETPOS, 0, 0), 100);
  EXPECT_EQ(CtlBarScroll(ctx, page, &c, WM_HSCROLL, SB_PAGERIGHT, reinterpret_cast<LPARAM>(c.window)), 1);
  EXPECT_EQ(value(c), 110u);
  CtlBarRefresh(ctx, page, &c);
  CtlBarScroll(ctx, page, &c, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 1000), reinterpret_cast<LPARAM>(c.window));
  EXPECT_EQ(value(c), 400u);  // limited to the range
}

TEST_F(ButtonKinds, TrackbarWritesItsPosition) {
  ControlDef c = bind("ZLD_dmScale", 85, u"msctls_trackbar32", 0, 3000, 200, 30);
  ASSERT_NE(c.item, nullptr);
  ItemSetMappedValue(ctx, c.item, 300);
  CtlTrackbarInit(ctx, page, &c);
  EXPECT_EQ(SendMessageW(c.window, TBM_GETPOS, 0, 0), 300);
  EXPECT_EQ(SendMessageW(c.window, TBM_GETRANGEMIN, 0, 0), 25);
  SendMessageW(c.window, WM_KEYDOWN, VK_RIGHT, 0);  // the trackbar tells the page
  EXPECT_EQ(CtlTrackbarScroll(ctx, page, &c, WM_HSCROLL, TB_LINEDOWN, reinterpret_cast<LPARAM>(c.window)), 1);
  EXPECT_EQ(value(c), 301u);
}

struct LayoutCase {
  int width;
  int64_t position, minimum, maximum;
  int hasThumb;
  LONG thumbLeft;
};

TEST(BarLayout, ThumbOnlyOnBarsOfThreeArrowsAndWithinThem) {
  const LayoutCase cases[] = {
      {117, 0, 0, 100, 1, 17},          {117, 100, 0, 100, 1, 83},    {117, 50, 0, 100, 1, 50},
      {50, 50, 0, 100, 0, 0},           {117, 5, 5, 5, 0, 0},         {117, 7, 10, 5, 0, 0},
      {117, INT32_MAX, INT32_MIN, INT32_MAX, 1, 83}, {117, 999, 0, 100, 1, 83},
      {0, 1, 0, 100, 0, 0},             {-5, 1, 0, 100, 0, 0},
  };
  for (const LayoutCase& c : cases) {
    CtlBarLayout layout = CtlGetBarLayout(c.width, 17, c.position, c.minimum, c.maximum);
    EXPECT_EQ(layout.hasThumb, c.hasThumb) << c.width << " " << c.position;
    if (c.hasThumb) {
      EXPECT_EQ(layout.thumb.left, c.thumbLeft) << c.width << " " << c.position;
      EXPECT_LE(layout.thumb.right, layout.right.left);
    }
    EXPECT_LE(layout.left.right, layout.right.left);
  }
}

TEST_F(ButtonKinds, StepButtonStepsItsListWithinBoundsInSixtyFourBits) {
  ControlDef target = bind("ZLD_dmScale", 63, u"Edit", 0, 2273);
  ASSERT_NE(target.item, nullptr);
  // Put the target on the page's own table row so the button finds it.
  ControlDef* row = CtxFindControlByDlgId(ctx, page, 2273);
  ControlDef* slot = row ? row : &page->controls[0];
  const ControlDef saved = *slot;
  *slot = target;
  KindDataStepEntry up{};
  up.controlId = 2273;
  up.step = 32767;
  const KindDataStep list = {5, 1, &up};
  ControlDef button{};
  button.kindData = &list;
  ItemSetMappedValue(ctx, target.item, 390);
  CtlStepLinkedSettings(ctx, page, &button);
  EXPECT_EQ(value(target), 400u);
  up.step = -32768;
  CtlStepLinkedSettings(ctx, page, &button);
  EXPECT_EQ(value(target), 25u);
  *slot = saved;
}

}  // namespace
