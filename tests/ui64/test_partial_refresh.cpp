// The partial page refresh's one picture exception: the preset icon list,
// whose entries are drawn from the presets, is repainted when the settings
// are dirty and some setting besides the copies moved, and left alone
// otherwise (its kind has no refresh of its own). A partial refresh
// straight after a full one leaves the controls alone only while nothing
// the refresh reads has moved.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "control_kinds.h"
#include "dialogs/dialog_change.h"
#include "dialogs/dialog_proc.h"
#include "message_boxes.h"
#include "sample_pages.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/page_lookup.h"
#include "zplat/host.h"

namespace {

class PartialRefresh : public zelt::test::SamplePagesTest {
 protected:
  void SetUp() override {
    SamplePagesTest::SetUp();
    if (HasFatalFailure()) return;
    page = CtxFindPage(ctx, 1001);
    ASSERT_NE(page, nullptr);
    page->window = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(page->window, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
    for (int i = 0; i < page->controlCount; ++i) {
      ControlDef* c = &page->controls[i];
      c->window = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 4 + (i % 8) * 40, 4 + (i / 8) * 24, 36,
                                  20, page->window, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(c->controlId)),
                                  nullptr, nullptr);
    }
    list = CtxFindControlByDlgId(ctx, page, 2001);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->kind, 50);
    // No preset selected: a change then leaves the preset number (the list's
    // own setting) as it is, so only the dirty flag can make the list due.
    ItemSet(ctx, 37, 118);  // rdmPresetNo
    DlgRefreshPage(ctx, page, 1);
    validateAll();
  }
  void TearDown() override {
    if (page && page->window) DestroyWindow(page->window);
    SamplePagesTest::TearDown();
  }
  void validateAll() {
    for (int i = 0; i < page->controlCount; ++i) ValidateRect(page->controls[i].window, nullptr);
  }
  bool listDue() {
    RECT r{};
    return GetUpdateRect(list->window, &r, FALSE) != 0;
  }
  // A change mark on a setting the list does not show.
  void markOrientation() {
    ContextItem* item = ItemFind(ctx, 7);  // dmOrientation
    ASSERT_NE(item, nullptr);
    item->state |= kItemStateChanged;
  }
  PageDef* page = nullptr;
  ControlDef* list = nullptr;
};

TEST_F(PartialRefresh, TheIconListIsRepaintedOnlyWhenDirtyAfterARealChange) {
  struct Case {
    int dirty;
    bool marked;  // a setting besides the copies moved
    bool due;
  };
  for (const Case k : {Case{0, false, false}, Case{0, true, false}, Case{1, false, false}, Case{1, true, true}}) {
    validateAll();
    if (k.marked) markOrientation();
    ctx->work->dirty = k.dirty;
    DlgRefreshPage(ctx, page, 0);
    EXPECT_EQ(listDue(), k.due) << k.dirty << k.marked;
    EXPECT_EQ(ctx->work->dirty, 0) << "the refresh takes the dirty flag";
  }
  // A full refresh reaches it in any case.
  validateAll();
  DlgRefreshPage(ctx, page, 1);
  EXPECT_TRUE(listDue());
}

// The paint's partial refresh follows the layout's full one; every control
// is due then (the layout invalidated them all), yet with nothing moved
// since the full refresh it would only repeat it. Any input moved in
// between, by anyone, makes the controls' work run again and the windows
// end as the refresh leaves them.
TEST_F(PartialRefresh, AfterAFullRefreshTheControlsAreLeftAloneOnlyWhileNothingMoved) {
  ControlDef* shown = nullptr;
  for (int i = 0; i < page->controlCount && !shown; ++i)
    if ((page->controls[i].state & 0xF) == 0 && page->controls[i].kind == 1) shown = &page->controls[i];
  ASSERT_NE(shown, nullptr);
  ContextItem* copies = ItemFind(ctx, 12);
  ASSERT_NE(copies, nullptr);
  // Another page with a window of its own (its controls have none).
  PageDef* other = CtxFindPage(ctx, 1002);
  ASSERT_NE(other, nullptr);
  other->window = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrW(other->window, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
  struct Case {
    const char* name;
    std::function<void()> move;
    bool controlsReached;
  };
  const Case cases[] = {
      {"nothing", [] {}, false},
      // dmCopies written as the loaders write, without a mark.
      {"a setting written without a mark",
       [&] { ItemWriteValueQuiet(ctx, copies, ItemReadValue(ctx, copies) + 1); }, true},
      {"a control's window hidden", [&] { ShowWindow(shown->window, SW_HIDE); }, true},
      {"a control's window disabled", [&] { EnableWindow(shown->window, FALSE); }, true},
      {"a change flag raised", [&] { CtxAddChangeFlags(ctx, CtxGetChangeFlags(ctx) | 0x00010000); }, true},
      {"the focus moved", [&] { SetFocus(shown->window); }, true},
      {"a refresh of another page between", [&] { DlgRefreshPage(ctx, other, 1); }, true},
      {"a partial refresh between", [&] { DlgRefreshPage(ctx, page, 0); }, true},
  };
  for (const Case& k : cases) {
    SetFocus(nullptr);
    DlgRefreshPage(ctx, page, 1);
    for (int i = 0; i < page->controlCount; ++i) {
      InvalidateRect(page->controls[i].window, nullptr, TRUE);
      zplat::ui::logMessages(page->controls[i].window, true);
    }
    k.move();
    for (int i = 0; i < page->controlCount; ++i) zplat::ui::clearMessageLog(page->controls[i].window);
    const unsigned before = DlgRefreshCount();
    DlgRefreshPage(ctx, page, 0);
    EXPECT_EQ(DlgRefreshCount(), before + 1) << k.name;
    bool reached = false;
    for (int i = 0; i < page->controlCount; ++i) {
      reached = reached || !zplat::ui::messageLog(page->controls[i].window).empty();
      zplat::ui::logMessages(page->controls[i].window, false);
    }
    EXPECT_EQ(reached, k.controlsReached) << k.name;
    EXPECT_TRUE(IsWindowVisible(shown->window)) << k.name;
    EXPECT_TRUE(IsWindowEnabled(shown->window)) << k.name;
    CtxClearChangeFlags(ctx, 0x00010000);
  }
  DestroyWindow(other->window);
  other->window = nullptr;
}

}  // namespace
