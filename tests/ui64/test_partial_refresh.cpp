// The partial page refresh's one picture exception: the preset icon list,
// whose entries are drawn from the presets, is repainted when the settings
// are dirty and some setting besides the copies moved, and left alone
// otherwise (its kind has no refresh of its own).
#include <gtest/gtest.h>

#include "control_kinds.h"
#include "dialogs/dialog_change.h"
#include "dialogs/dialog_proc.h"
#include "message_boxes.h"
#include "model_context.h"
#include "settings/item.h"
#include "settings/page_lookup.h"
#include "zplat/host.h"

namespace {

class PartialRefresh : public zelt::test::ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    zplat::ui::reset();
    zelt::test::failOnUnexpectedMessageBoxes();
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    DlgInitPageOnce(ctx, nullptr);
    ctx->work->layoutPending = 0;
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
    zplat::ui::reset();
    ModelContextTest::TearDown();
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
  DrvContext* ctx = nullptr;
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

}  // namespace
