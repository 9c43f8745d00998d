// The preset icon list's tooltip (full sample, page 1001): the entry under
// the pointer is found by the cell it lies in plus the list's top index,
// and only an entry of the list has its comment read. An index below 0 (a
// point left of the list, or a list that answers LB_ERR for its top index)
// shows nothing.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/dialog_change.h"
#include "dialogs/dialog_proc.h"
#include "message_boxes.h"
#include "sample_pages.h"
#include "settings/page_lookup.h"
#include "settings/pending_calls.h"
#include "zplat/host.h"

namespace {

constexpr WORD kIconList = 2001;
constexpr int kCell = 108, kRow = 107;  // the control-size table's cell of 2001
constexpr int kLeft = 10, kTop = 10;

// A list box that answers LB_ERR for its top index.
WNDPROC g_listProc = nullptr;
LRESULT CALLBACK NoTopIndex(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == LB_GETTOPINDEX) return LB_ERR;
  return CallWindowProcW(g_listProc, h, m, w, l);
}

class IconListTooltip : public zelt::test::SamplePagesTest {
 protected:
  void SetUp() override {
    SamplePagesTest::SetUp();
    if (HasFatalFailure()) return;
    page = CtxFindPage(ctx, 1001);
    ASSERT_NE(page, nullptr);
    list = CtxFindControlByDlgId(ctx, page, kIconList);
    ASSERT_NE(list, nullptr);
    page->window = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 0, 0, 600, 300, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(page->window, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
    // Four cells wide, three entries.
    list->window = CreateWindowExW(0, u"ListBox", u"", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, kLeft, kTop, 4 * kCell,
                                   kRow + 20, page->window, reinterpret_cast<HMENU>(UINT_PTR{kIconList}), nullptr,
                                   nullptr);
    for (const char16_t* name : {u"a", u"b", u"c"})
      SendMessageW(list->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  void TearDown() override {
    if (ctx) DlgUpdateTooltip(ctx, nullptr, page ? page->window : nullptr, 0, 0);
    if (list) list->window = nullptr;
    if (page && page->window) DestroyWindow(page->window), page->window = nullptr;
    SamplePagesTest::TearDown();
  }
  // How often the entry's comment was read for a pointer at (x, y).
  int readsAt(int x, int y) {
    DlgUpdateTooltip(ctx, nullptr, page->window, 0, 0);
    DmPendingClearLog();
    DlgUpdateTooltip(ctx, list, page->window, x, y);
    int n = 0;
    for (std::string log = DmPendingCallLog(); log.find("FmPresetReadEntryText") != std::string::npos;
         log.erase(0, log.find("FmPresetReadEntryText") + 1))
      ++n;
    return n;
  }

  PageDef* page = nullptr;
  ControlDef* list = nullptr;
};

TEST_F(IconListTooltip, OnlyAnEntryOfTheListIsReadAndAnIndexBelowZeroShowsNothing) {
  struct {
    const char* where;
    int x, y;
    int reads;
  } cases[] = {
      {"first cell", kLeft + 5, kTop + 5, 1},
      {"third cell", kLeft + 2 * kCell + 5, kTop + 5, 1},
      {"fourth cell, past the entries", kLeft + 3 * kCell + 5, kTop + 5, 0},
      {"below the first row", kLeft + 5, kTop + kRow + 2, 0},
      {"just left of the list", kLeft - 1, kTop + 5, 0},
      {"a cell's width left of the list", kLeft - kCell - 5, kTop + 5, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(readsAt(c.x, c.y), c.reads) << c.where;
  // A list that answers LB_ERR for its top index puts the first cell at -1.
  g_listProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(list->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NoTopIndex)));
  EXPECT_EQ(readsAt(kLeft + 5, kTop + 5), 0);
  EXPECT_EQ(readsAt(kLeft + kCell + 5, kTop + 5), 1);  // -1 + 1: the first entry
  EXPECT_EQ(ctx->work->tooltipWindow, nullptr);         // an empty comment shows nothing either
  SetWindowLongPtrW(list->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_listProc));
}

}  // namespace
