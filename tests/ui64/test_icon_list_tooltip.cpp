// The preset icon list's tooltip (full sample, page 1001): the entry under
// the pointer is found by the cell it lies in plus the list's top index,
// and only an entry of the list shows its comment. An index below 0 (a
// point left of the list, or a list that answers LB_ERR for its top index)
// shows nothing, and neither does an empty comment.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/dialog_change.h"
#include "dialogs/dialog_proc.h"
#include "message_boxes.h"
#include "sample_pages.h"
#include "settings/page_lookup.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/user_lists.h"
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
    for (const char16_t* name : {u"PresetList0", u"PresetList1", u"PresetList2"})
      SendMessageW(list->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // The list's three entries, each with a comment.
    const WCHAR* ini = SfileGetPrinterIniPath(ctx);
    std::u16string folder = ini;
    CreateDirectoryW(folder.substr(0, folder.rfind(u'\\')).c_str(), nullptr);
    const WCHAR* section = UlistGetSection(ctx);
    ProfWriteString(section, u"Count", u"3", ini);
    for (const char16_t* key : {u"PresetList0Comment", u"PresetList1Comment", u"PresetList2Comment"})
      ProfWriteString(section, key, u"A comment", ini);
  }
  void TearDown() override {
    if (ctx) DlgUpdateTooltip(ctx, nullptr, page ? page->window : nullptr, 0, 0);
    if (list) list->window = nullptr;
    if (page && page->window) DestroyWindow(page->window), page->window = nullptr;
    SamplePagesTest::TearDown();
  }
  // 1 when a pointer at (x, y) shows an entry's comment.
  int readsAt(int x, int y) {
    // A tooltip still waiting for its timer is left to it: the timer goes
    // first, so that each point starts with none.
    if (ctx->work->tooltipTimer) KillTimer(page->window, ctx->work->tooltipTimer), ctx->work->tooltipTimer = 0;
    DlgUpdateTooltip(ctx, nullptr, page->window, 0, 0);
    DlgUpdateTooltip(ctx, list, page->window, x, y);
    return ctx->work->tooltipWindow ? 1 : 0;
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
  ProfWriteString(UlistGetSection(ctx), u"PresetList0Comment", u"", SfileGetPrinterIniPath(ctx));
  EXPECT_EQ(readsAt(kLeft + kCell + 5, kTop + 5), 0);  // an empty comment shows nothing
  SetWindowLongPtrW(list->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_listProc));
}

}  // namespace
