// A context on the full sample with page 1002's window, and controls bound
// to a setting by symbol name in windows of a given class.
#pragma once

#include <gtest/gtest.h>

#include "control_kinds.h"
#include "kinds/kinds.h"
#include "model_context.h"
#include "settings/item.h"
#include "settings/item_states.h"
#include "settings/name_tables.h"
#include "settings/page_lookup.h"
#include "zplat/host.h"

namespace zelt::test {

class KindsTest : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    page = CtxFindPage(ctx, 1002);
    ASSERT_NE(page, nullptr);
    page->window = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ctx->currentPage = page->pageId;
  }
  void TearDown() override {
    if (page && page->window) DestroyWindow(page->window);
    ModelContextTest::TearDown();
  }
  // A control of `kind` with dialog id `id` bound to the setting named
  // `symbol` (none for nullptr), in a new child window of class `cls`.
  ControlDef bind(const char* symbol, WORD kind, const char16_t* cls, DWORD style = 0, WORD id = 3000,
                  int width = 120, int height = 17) {
    ControlDef c{};
    c.kind = kind;
    c.controlId = id;
    if (symbol) {
      const SymbolDef* s = TblFindSymbolByName(symbol);
      EXPECT_NE(s, nullptr) << symbol;
      if (s) {
        c.symbol = s->symbol;
        c.node = const_cast<OptionNode*>(ItemGetOptionNode(ctx, c.symbol));
        c.item = ItemFindByControl(ctx, c.symbol);
      }
    }
    c.window = CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, width, height, page->window,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    return c;
  }
  uint64_t value(const ControlDef& c) { return ItemGetMappedValue(ctx, c.item); }
  DrvContext* ctx = nullptr;
  PageDef* page = nullptr;
};

}  // namespace zelt::test
