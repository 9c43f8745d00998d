// The preset icon list's entries, drawn from their own presets: what the
// drawing loads is put back, change marks and dirty flag included, and a
// refused snapshot push draws the name without the picture.
#include <gtest/gtest.h>

#include "dialogs/dialog_later.h"
#include "model_context.h"
#include "pictures/pictures.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "model/model_records.h"
#include "settings/page_lookup.h"
#include "zplat/paint_host.h"

namespace {

class PresetEntries : public zelt::test::ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    DlgInitFlagTables(ctx);
    page = CtxFindPage(ctx, 1001);
    ASSERT_NE(page, nullptr);
    list = CtxFindControlByDlgId(ctx, page, 2001);
    ASSERT_NE(list, nullptr);
    // The linked preview picture (the first control 2039 of the table) with
    // a feature whose one value is the portrait page picture 6001.
    pageValue = OptionValue{nullptr, 6001, nullptr};
    pageNode.values = &pageValue;
    pageNode.typeFlags = kUiPickMany;
    auto* pages = TableRows<PageDef>(ctx->pages);
    for (WORD i = 0; i < ctx->pages->count; ++i)
      if (ControlDef* c = CtxFindControlByDlgId(ctx, &pages[i], 2039)) c->node = &pageNode;
    list->window = CreateWindowExW(0, u"ListBox", u"", WS_VISIBLE, 0, 0, 120, 130, nullptr, nullptr, nullptr, nullptr);
    SendMessageW(list->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Preset 1"));
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateCompatibleBitmap(dc, 108, 107);
    old = SelectObject(dc, bmp);
  }
  void TearDown() override {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    DestroyWindow(list->window);
    list->window = nullptr;
    ModelContextTest::TearDown();
  }
  zplat::paint::Image draw() {
    DRAWITEMSTRUCT dis{ODT_LISTBOX, 2001, 0, ODA_DRAWENTIRE, 0, list->window, dc, RECT{0, 0, 108, 107}, 119};
    EXPECT_EQ(DlgDrawPresetEntry(ctx, page, list, &dis), 1);
    zplat::paint::Image i;
    zplat::paint::dcImage(dc, &i);
    return i;
  }
  OptionValue pageValue{};
  OptionNode pageNode{};
  DrvContext* ctx = nullptr;
  PageDef* page = nullptr;
  ControlDef* list = nullptr;
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
};

}  // namespace

TEST_F(PresetEntries, DrawingPutsBackTheChangeMarksAndTheDirtyFlag) {
  ContextItem* paper = ItemFind(ctx, 8);
  ASSERT_NE(paper, nullptr);
  paper->state |= kItemStateChanged;
  ctx->work->dirty = 1;
  const int depth = CtxSnapshotDepth(ctx);
  const uint64_t value = ItemGetRaw(ctx, 8, nullptr);
  draw();
  EXPECT_EQ(paper->state & kItemStateChanged, kItemStateChanged);
  EXPECT_EQ(ctx->work->dirty, 1);
  EXPECT_EQ(CtxSnapshotDepth(ctx), depth);
  EXPECT_EQ(ItemGetRaw(ctx, 8, nullptr), value);
}

TEST_F(PresetEntries, ARefusedPushDrawsTheNameWithoutThePicture) {
  const zplat::paint::Image full = draw();
  int pushed = 0;
  while (CtxSnapshotDepth(ctx) < kSnapshotLevels) {
    CtxPushSnapshot(ctx);
    ++pushed;
  }
  const zplat::paint::Image nameOnly = draw();
  EXPECT_EQ(CtxSnapshotDepth(ctx), kSnapshotLevels) << "nothing popped that the drawing did not push";
  // The band at the bottom holds the name in both; above it only the full
  // drawing has the picture.
  const RECT fullInk = zplat::paint::inkBounds(full, 0xFFFFFF);
  const RECT nameInk = zplat::paint::inkBounds(nameOnly, 0xFFFFFF);
  EXPECT_LT(fullInk.top, nameInk.top);
  EXPECT_GT(nameInk.bottom, 90);
  while (pushed--) CtxPopSnapshot(ctx, 1);
}
