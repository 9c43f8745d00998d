// The custom-size module's dialog hook on the full sample: the slot list of
// the user custom-size dialog (filled once, the slot shown following the
// selection, the values kept in the slot shown, the defaults button), the
// unit dialog's OK and the input dialog's followers, on a page of the
// dialog's own controls with windows of the platform.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "features/fm_hooks.h"
#include "features/fm_size_range.h"
#include "fm_dialog_hooks.h"
#include "sample_pages.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/page_lookup.h"
#include "settings/page_def.h"
#include "storage/user_lists.h"

namespace {

enum : WORD { kDspUnit = 171, kPaperSize = 8, kPaperWidth = 340, kPaperLength = 341, kInchLength = 594,
              kInchWidth = 595, kSlotWidth = 936, kSlotLength = 937, kInputType = 1048, kWorkDspUnit = 1148 };

class FmSizeDialogs : public zelt::test::SamplePagesTest {
 protected:
  void SetUp() override {
    SamplePagesTest::SetUp();
    if (HasFatalFailure()) return;
    window = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
  }
  void TearDown() override {
    if (window) DestroyWindow(window);
    SamplePagesTest::TearDown();
  }
  // A page of the dialog `pageId` holding controls `ids` with windows.
  PageDef* makePage(WORD pageId, std::vector<WORD> ids) {
    controls.assign(ids.size(), ControlDef{});
    for (size_t i = 0; i < ids.size(); ++i) {
      ControlDef& c = controls[i];
      c.controlId = ids[i];
      const WCHAR* cls = ids[i] == 2364 ? u"ListBox" : ids[i] == 2227 ? u"Button" : u"Edit";
      const DWORD style = ids[i] == 2364 ? LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY : 0;
      c.window = CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 4, 4 + 24 * static_cast<int>(i), 120, 20,
                                 window, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ids[i])), nullptr, nullptr);
    }
    page = PageDef{};
    page.pageId = pageId;
    page.controls = controls.data();
    page.controlCount = static_cast<SHORT>(controls.size());
    page.window = window;
    return &page;
  }
  ControlDef* control(WORD id) {
    for (ControlDef& c : controls)
      if (c.controlId == id) return &c;
    return nullptr;
  }
  LRESULT send(WORD id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return FmSizeDialogHook(ctx, &page, control(id), msg, wParam, lParam, nullptr);
  }
  LRESULT command(WORD id, WORD notification) {
    ControlDef* c = control(id);
    return send(id, WM_COMMAND, MAKEWPARAM(id, notification), reinterpret_cast<LPARAM>(c ? c->window : nullptr));
  }
  HWND list() { return control(2364)->window; }
  int64_t raw(WORD id) { return static_cast<int32_t>(ItemGetRaw(ctx, id, nullptr)); }
  void set(WORD id, int64_t v) { ItemSetRaw(ctx, id, static_cast<uint64_t>(v)); }
  std::vector<BYTE> cache() {
    return std::vector<BYTE>(ctx->work->customSizeCache, ctx->work->customSizeCache + sizeof ctx->work->customSizeCache);
  }

  HWND window = nullptr;
  PageDef page{};
  std::vector<ControlDef> controls;
};

TEST_F(FmSizeDialogs, SlotListFillsOnceAndFollowsTheSelection) {
  makePage(1017, {2364, 2220, 2224, 2227});
  for (int slot = 0; slot < 10; ++slot) {
    UlistGetCacheSlot(ctx, slot)->width = 5000 + slot;
    UlistGetCacheSlot(ctx, slot)->length = 8000 + slot;
  }
  FmSizeSetCurrentSlot(ctx, 7);
  EXPECT_EQ(send(2364, WM_INITDIALOG), 1);
  ASSERT_EQ(SendMessageW(list(), LB_GETCOUNT, 0, 0), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(SendMessageW(list(), LB_GETITEMDATA, i, 0), 109 + i);
  EXPECT_EQ(SendMessageW(list(), LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(FmSizeCurrentSlot(ctx), 0);
  EXPECT_EQ(raw(kSlotWidth), 5000);
  // A second initialisation keeps the ten entries.
  EXPECT_EQ(send(2364, WM_INITDIALOG), 1);
  EXPECT_EQ(SendMessageW(list(), LB_GETCOUNT, 0, 0), 10);

  // Another entry: the dialog's values stay with the slot they were typed
  // for, and the chosen slot is shown.
  set(kSlotWidth, 6100);
  SendMessageW(list(), LB_SETCURSEL, 4, 0);
  EXPECT_EQ(command(2364, LBN_SELCHANGE), 1);
  EXPECT_EQ(UlistGetCacheSlot(ctx, 0)->width, 6100);
  EXPECT_EQ(FmSizeCurrentSlot(ctx), 4);
  EXPECT_EQ(raw(kSlotWidth), 5004);
  EXPECT_EQ(raw(kSlotLength), 8004);

  // An edit's change is kept in the slot shown.
  set(kSlotLength, 9999);
  EXPECT_EQ(command(2220, EN_CHANGE), 1);
  EXPECT_EQ(UlistGetCacheSlot(ctx, 4)->length, 9999);
  EXPECT_EQ(command(2220, EN_SETFOCUS), 0);
  EXPECT_EQ(command(2364, LBN_KILLFOCUS), 1);
  EXPECT_EQ(command(2364, LBN_DBLCLK), 0);
  // A command of another control is not this control's.
  EXPECT_EQ(send(2220, WM_COMMAND, MAKEWPARAM(2224, EN_CHANGE), 0), 0);
}

// Mend: without a selection, or with a slot past the ten, the list, the
// edits and the commands store nothing: the cache rows of forms 256 and 448
// are never the dialog's.
TEST_F(FmSizeDialogs, NoSelectionOrAStaleSlotStoresNothing) {
  makePage(1017, {2364, 2220, 2224, 2227});
  send(2364, WM_INITDIALOG);
  set(kSlotWidth, 4321), set(kSlotLength, 7654);
  for (int32_t stale : {-1, 10, 11, 40}) {
    const std::vector<BYTE> before = cache();
    FmSizeSetCurrentSlot(ctx, stale);
    SendMessageW(list(), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(command(2364, LBN_SELCHANGE), 1);
    EXPECT_EQ(command(2220, EN_KILLFOCUS), 1);
    EXPECT_EQ(command(2364, LBN_SETFOCUS), 1);
    CtxDispatchCommand(ctx, 205);
    EXPECT_EQ(cache(), before) << stale;
    EXPECT_EQ(FmSizeCurrentSlot(ctx), stale);
  }
  // Drawing an item without data, or item -1, draws nothing and is claimed.
  HDC dc = GetDC(list());
  DRAWITEMSTRUCT dis{};
  dis.CtlID = 2364;
  dis.itemID = static_cast<UINT>(-1);
  dis.itemAction = ODA_DRAWENTIRE;
  dis.hDC = dc;
  EXPECT_EQ(send(2364, WM_DRAWITEM, 2364, reinterpret_cast<LPARAM>(&dis)), 1);
  dis.itemID = 3, dis.itemData = 112, dis.itemAction = ODA_DRAWENTIRE | ODA_FOCUS;
  FmSizeSetCurrentSlot(ctx, 3);
  EXPECT_EQ(send(2364, WM_DRAWITEM, 2364, reinterpret_cast<LPARAM>(&dis)), 1);
  EXPECT_EQ(send(2364, WM_DRAWITEM, 2364, 0), 1);
  ReleaseDC(list(), dc);
}

// The defaults button reloads all ten slots from the defaults and shows the
// first.
TEST_F(FmSizeDialogs, DefaultsButtonRestoresAllTen) {
  makePage(1017, {2364, 2220, 2224, 2227});
  send(2364, WM_INITDIALOG);
  UlistLoadDefaultCustomSizes(ctx);
  const std::vector<BYTE> defaults = cache();
  for (int slot = 0; slot < 10; ++slot) UlistGetCacheSlot(ctx, slot)->width = 1234;
  SendMessageW(list(), LB_SETCURSEL, 6, 0);
  FmSizeSetCurrentSlot(ctx, 6);
  EXPECT_EQ(command(2227, BN_CLICKED), 1);
  for (int slot = 0; slot < 10; ++slot) {
    const auto* want = reinterpret_cast<const CustomSizeSlot*>(defaults.data()) + slot;
    EXPECT_EQ(UlistGetCacheSlot(ctx, slot)->width, want->width) << slot;
    EXPECT_EQ(UlistGetCacheSlot(ctx, slot)->length, want->length) << slot;
  }
  EXPECT_EQ(SendMessageW(list(), LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(FmSizeCurrentSlot(ctx), 0);
}

// The unit dialog's OK converts the custom paper size; the hook leaves the
// confirmation to the framework.
TEST_F(FmSizeDialogs, UnitDialogOkConvertsAndPassesOn) {
  makePage(1013, {3528});
  set(kPaperSize, 256), set(kInputType, 1);
  set(kPaperLength, 13200), set(kPaperWidth, 10200);
  set(kDspUnit, 1), set(kWorkDspUnit, 0);
  EXPECT_EQ(FmSizeDialogHook(ctx, &page, nullptr, WM_COMMAND, IDCANCEL, 0, nullptr), 0);
  EXPECT_EQ(raw(kWorkDspUnit), 0);
  EXPECT_EQ(FmSizeDialogHook(ctx, &page, nullptr, WM_COMMAND, IDOK, 0, nullptr), 0);
  EXPECT_EQ(raw(kWorkDspUnit), 1);
  EXPECT_EQ(raw(kInchLength), 1100);
  EXPECT_EQ(raw(kInchWidth), 850);
}

// On the input dialog the tray, orientation and defaults controls re-derive
// the inch values in inch input mode only; the edits and spins are the
// module's in any mode.
TEST_F(FmSizeDialogs, InputDialogFollowersInInchModeOnly) {
  makePage(1041, {2682, 2689, 2697, 2701, 2704});
  set(kPaperSize, 256), set(kInputType, 1), set(kDspUnit, 0);
  EXPECT_EQ(command(2697, CBN_SELCHANGE), 0);
  EXPECT_EQ(command(2682, EN_CHANGE), 1);
  EXPECT_EQ(command(2682, EN_UPDATE), 0);
  set(kDspUnit, 1);
  set(kPaperLength, 13200), set(kPaperWidth, 10200);
  set(kInchLength, 1), set(kInchWidth, 1);
  EXPECT_EQ(command(2704, BN_CLICKED), 1);
  // The input dialog of the context's pages is the one the sync reads.
  EXPECT_EQ(raw(kInchLength), CtxFindPage(ctx, 1041) && FmSizeFirstShownEdit(ctx, CtxFindPage(ctx, 1041), 1) ? 1100 : 1);
  EXPECT_EQ(FmSizeDialogHook(ctx, &page, nullptr, WM_COMMAND, IDOK, 0, nullptr), 0);
  // Other pages are not the module's.
  PageDef other{};
  other.pageId = 1002;
  EXPECT_EQ(FmSizeDialogHook(ctx, &other, control(2682), WM_COMMAND, MAKEWPARAM(2682, EN_CHANGE), 0, nullptr), 0);
  EXPECT_EQ(FmSizeDialogHook(nullptr, &page, control(2682), WM_COMMAND, MAKEWPARAM(2682, EN_CHANGE), 0, nullptr), 0);
}

// On the page table itself: commands 200 and 201 find every control of the
// input dialog they bind, and the orientation radios show the stored
// orientation (1 landscape, 2 portrait) as their own ids.
TEST_F(FmSizeDialogs, TheInputDialogsRowsTakeTheirSettings) {
  PageDef* input = CtxFindPage(ctx, 1041);
  ASSERT_NE(input, nullptr);
  struct Row {
    WORD control, paper, print;
  };
  const Row rows[] = {{2682, 341, 345}, {2683, 341, 345}, {2684, 341, 345}, {2685, 341, 345}, {2686, 341, 345},
                      {2687, 341, 345}, {2689, 340, 344}, {2690, 340, 344}, {2691, 340, 344}, {2692, 340, 344},
                      {2693, 340, 344}, {2694, 340, 344}, {2697, 342, 346}, {2701, 343, 347}, {2702, 343, 347},
                      {3073, 1194, 1196}, {3074, 1194, 1196}};
  for (WORD code : {200, 201}) {
    EXPECT_EQ(FmSizeCommand(ctx, code, nullptr), 1);
    for (const Row& r : rows) {
      const ControlDef* c = CtxFindControlByDlgId(ctx, input, r.control);
      ASSERT_NE(c, nullptr) << r.control;
      ASSERT_NE(c->item, nullptr) << r.control;
      EXPECT_EQ(c->item->id, code == 200 ? r.paper : r.print) << code << ":" << r.control;
    }
  }
  for (auto [stored, first, second] : {std::tuple{1, 2701, 3073}, std::tuple{2, 2702, 3074}}) {
    set(343, stored);
    EXPECT_EQ(ItemGetMappedValue(ctx, ItemFind(ctx, 343)), static_cast<uint64_t>(first));
    EXPECT_EQ(ItemGetMappedValue(ctx, ItemFind(ctx, 1194)), static_cast<uint64_t>(second));
  }
}

TEST_F(FmSizeDialogs, TheHookSaysWhatItTakes) {
  const uint64_t takes = FmDialogTakes(FmSizeDialogHook);
  for (UINT msg : {WM_INITDIALOG, WM_COMMAND, WM_VSCROLL, WM_DRAWITEM}) EXPECT_NE(takes & FmTakeBit(msg), 0u) << msg;
  EXPECT_EQ(takes & FmTakeBit(WM_PAINT), 0u);
}

}  // namespace
