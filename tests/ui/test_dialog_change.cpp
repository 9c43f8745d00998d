// Option changes on the full sample: the conflict prompt and its answers,
// the deferred prompt of number edits, transacts and follow-up dialogs, the
// preset check, and what a partial and a full page refresh touch.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <algorithm>
#include <array>
#include <vector>

#include "control_kinds.h"
#include "dialogs/dialog_change.h"
#include "dialogs/dialog_proc.h"
#include "kinds/kinds.h"
#include "features/feature_module.h"
#include "message_boxes.h"
#include "model_context.h"
#include "sample_orientation_row.h"
#include "settings/devmode_buffer.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/ctx_services.h"
#include "settings/item_states.h"
#include "settings/name_tables.h"
#include "settings/page_lookup.h"
#include "test_library.h"
#include "zplat/host.h"

namespace {

using zelt::test::ExpectedBox;
using zelt::test::ScriptedMessageBoxes;

// What the feature modules heard: events, and dialog messages with their
// wParam.
struct Heard {
  std::vector<DWORD> events;
  std::vector<std::pair<UINT, WPARAM>> dialog;
  std::vector<WORD> refreshed;  // controls whose refresh was offered to the hooks
  bool watchStates = false;
  std::vector<uint64_t> states;  // every row's state word at the first control refresh, when watched
};
Heard g_heard;

// The control the state query disables, 0 none.
WORD g_disable = 0;

int recordEvent(DrvContext*, DWORD code, void* param, void*) {
  g_heard.events.push_back(code);
  if (code == 3 && g_disable) {
    auto* q = static_cast<ControlStateQuery*>(param);
    if (q->control && q->control->controlId == g_disable) {
      q->control->state = static_cast<WORD>((q->control->state & ~0xC) | 0x4);
      q->handled = 1;
    }
  }
  return 0;
}
LRESULT recordDialog(DrvContext* ctx, PageDef*, ControlDef* control, UINT msg, WPARAM wParam, LPARAM, void*) {
  if (msg >= WM_APP) g_heard.dialog.emplace_back(msg, wParam);
  if (msg == WM_PAINT && g_heard.watchStates && g_heard.states.empty() && ctx && ctx->items) {
    const auto* rows = TableRows<ContextItem>(ctx->items);
    for (int i = 0; i < ctx->items->count; ++i) g_heard.states.push_back(rows[i].state);
  }
  if (msg == WM_PAINT && control) g_heard.refreshed.push_back(control->controlId);
  return 0;
}
const FeatureModule kRecorder[1] = {{0, nullptr, nullptr, recordDialog, recordEvent}};

class Change : public zelt::test::ModelContextTest {
 protected:
  void SetUp() override {
    zelt::test::setModuleTable(kRecorder, 1);
    ModelContextTest::SetUp();
    zplat::ui::reset();
    zelt::test::failOnUnexpectedMessageBoxes();
    g_heard = Heard{};
    g_disable = 0;
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    DlgInitPageOnce(ctx, nullptr);
    ctx->work->layoutPending = 0;
  }
  void TearDown() override {
    for (PageDef* p : opened)
      if (p->window) DestroyWindow(p->window);
    zplat::ui::reset();
    ModelContextTest::TearDown();
    zelt::test::setModuleTable(nullptr, 0);
  }
  // Another context on the sample queue, freed with the fixture; it shares
  // the first context's image.
  void buildOnSameImage(DrvContext** out) {
    *out = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    ASSERT_NE(*out, nullptr);
    built.push_back(*out);
    ASSERT_EQ((*out)->image, ctx->image);
  }
  // A page window with a child window for every control of the page, as
  // the template would give it (edits, combos and buttons alike: the
  // refresh only needs windows).
  PageDef* open(WORD id) {
    PageDef* page = CtxFindPage(ctx, id);
    if (!page) return nullptr;
    page->window = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(page->window, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
    for (int i = 0; i < page->controlCount; ++i) {
      ControlDef* c = &page->controls[i];
      c->window = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 4 + (i % 8) * 40, 4 + (i / 8) * 24, 36,
                                  20, page->window, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(c->controlId)),
                                  nullptr, nullptr);
    }
    opened.push_back(page);
    pump();
    return page;
  }
 public:
  static void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }

 protected:
  const OptionNode* node(const char* symbol) {
    const SymbolDef* s = TblFindSymbolByName(symbol);
    return s ? ItemGetOptionNode(ctx, s->symbol) : nullptr;
  }
  ControlDef* control(PageDef* page, WORD id) { return CtxFindControlByDlgId(ctx, page, id); }
  bool heardEvent(DWORD code) const {
    return std::find(g_heard.events.begin(), g_heard.events.end(), code) != g_heard.events.end();
  }
  bool heardRefusal() const {
    return std::find_if(g_heard.dialog.begin(), g_heard.dialog.end(),
                        [](const auto& d) { return d.first == WM_APP + 7; }) != g_heard.dialog.end();
  }
  DrvContext* ctx = nullptr;
  std::vector<PageDef*> opened;
};

constexpr WORD kItemCopies = 12, kItemCollate = 19;

// dmScale's alerts: below 25 or above 400 an exclamation with OK alone, below
// 50 an information with OK and Cancel.
TEST_F(Change, ThePromptsAnswerKeepsOrTakesBackTheValue) {
  PageDef* page = open(1010);
  ASSERT_NE(page, nullptr);
  ControlDef* edit = control(page, 3432);
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(edit->node, nullptr);
  // The same setting behind a control that prompts at once.
  ControlDef scale = *edit;
  scale.kind = 48;
  const uint64_t before = ItemGetControlValue(ctx, &scale);
  struct {
    uint64_t value;
    int answer;
    UINT style;
    int refused;
  } cases[] = {
      {30, IDOK, MB_ICONINFORMATION | MB_OKCANCEL, 0},
      {30, IDCANCEL, MB_ICONINFORMATION | MB_OKCANCEL, 1},
      // OK is the only button, yet the warning refuses the value.
      {10, IDOK, MB_ICONEXCLAMATION | MB_OK, 1},
  };
  for (const auto& c : cases) {
    ItemSetControlValue(ctx, &scale, before);
    g_heard = Heard{};
    ScriptedMessageBoxes boxes{ExpectedBox{u"Q1", u"", c.style, c.answer}};
    EXPECT_EQ(DlgChangeOption(ctx, page, &scale, c.value, 1), c.refused) << c.value << " " << c.answer;
    EXPECT_EQ(boxes.left(), 0u);
    EXPECT_EQ(ItemGetControlValue(ctx, &scale), c.refused ? before : c.value) << c.value;
    EXPECT_EQ(heardEvent(42), c.refused != 0);
    const bool told = std::find_if(g_heard.dialog.begin(), g_heard.dialog.end(), [](const auto& d) {
                        return d.first == WM_APP + 7;
                      }) != g_heard.dialog.end();
    EXPECT_EQ(told, c.refused != 0);
  }
  // No alert: nothing is shown and the value stays.
  EXPECT_EQ(DlgChangeOption(ctx, page, &scale, 100, 1), 0);
  EXPECT_EQ(ItemGetControlValue(ctx, &scale), 100u);
}

TEST_F(Change, ANumberEditsPromptWaitsForItsMessageAndCountsAsConfirmed) {
  PageDef* page = open(1010);
  ControlDef* edit = control(page, 3432);
  ASSERT_NE(edit, nullptr);
  // No box now: the prompt is posted to the page.
  EXPECT_EQ(DlgChangeOption(ctx, page, edit, 30, 1), 0);
  EXPECT_EQ(ItemGetControlValue(ctx, edit), 30u);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, page->window, kMsgAlertPrompt, kMsgAlertPrompt, PM_REMOVE));
  EXPECT_EQ(m.wParam, 3432u);
  // The dialog procedure shows the posted alert.
  ScriptedMessageBoxes boxes{ExpectedBox{u"Q1", u"", MB_ICONINFORMATION | MB_OKCANCEL, IDCANCEL}};
  EXPECT_EQ(DlgShowAlertPrompt(ctx, reinterpret_cast<const void*>(m.lParam), page->window), IDCANCEL);
}

TEST_F(Change, TransactsRunAndTheRefreshShowsWhatTheyMoved) {
  PageDef* page = open(1010);
  ControlDef* copies = control(page, 3423);
  ASSERT_NE(copies, nullptr);
  ItemSetRaw(ctx, kItemCollate, 0);
  EXPECT_EQ(DlgChangeOption(ctx, page, copies, 2, 1), 0);
  EXPECT_EQ(ItemGetRaw(ctx, kItemCollate, nullptr), 1u);
  EXPECT_TRUE(heardEvent(47));
  // The marks the change and its transact left are gone after the refresh.
  EXPECT_TRUE(DlgAnyItemMarked(ctx));
  DlgRefreshPage(ctx, page, 0);
  EXPECT_FALSE(DlgAnyItemMarked(ctx));
  EXPECT_EQ(ctx->work->refreshRunning, 0);
}

// The mark scans test eight rows at once: a mark in any place of an eight,
// in the rows past the last whole eight or in the last row is found, and
// the clearing takes the marks and leaves the rest of the state word.
TEST_F(Change, AMarkIsFoundAndClearedWhereverItsRowLies) {
  auto* rows = TableRows<ContextItem>(ctx->items);
  const int count = ctx->items->count;
  ASSERT_GT(count, 12);
  DlgClearItemMarks(ctx);
  ASSERT_EQ(DlgNextMarkedRow(ctx, 0), -1);
  for (int at : {0, 3, 7, 8, 12, count - 9, count - 5, count - 2, count - 1}) {
    const uint64_t before = rows[at].state;
    for (uint64_t mark : {kItemStateChanged, uint64_t{2}, kItemStateChangeMask}) {
      rows[at].state = (before & ~kItemStateChangeMask) | mark | kItemStatePreset;
      EXPECT_EQ(DlgNextMarkedRow(ctx, 0), at);
      EXPECT_EQ(DlgNextMarkedRow(ctx, at), at);
      EXPECT_EQ(DlgNextMarkedRow(ctx, at + 1), -1);
      EXPECT_TRUE(DlgAnyItemMarked(ctx));
      DlgClearItemMarks(ctx);
      EXPECT_EQ(rows[at].state, (before & ~kItemStateChangeMask) | kItemStatePreset) << at;
      EXPECT_FALSE(DlgAnyItemMarked(ctx));
    }
    rows[at].state = before;
  }
  EXPECT_EQ(DlgNextMarkedRow(nullptr, 0), -1);
  EXPECT_EQ(DlgNextMarkedRow(ctx, -1), -1);
}

// Clearing the marks and refreshing leaves no mark whether the refresh runs
// (full or partial) or is held off by a pending layout.
TEST_F(Change, ClearingTheMarksAndRefreshingLeavesNoMarkWhetherOrNotTheRefreshRuns) {
  PageDef* page = open(1010);
  ASSERT_NE(page, nullptr);
  const struct {
    int layoutPending, full;
    bool runs;
  } cases[] = {{0, 1, true}, {0, 0, true}, {1, 1, false}, {1, 0, false}};
  for (const auto& k : cases) {
    ItemFind(ctx, 7)->state |= kItemStateChanged;  // dmOrientation
    ItemFind(ctx, kItemCopies)->state |= 2;
    ctx->work->layoutPending = k.layoutPending;
    const unsigned before = DlgRefreshCount();
    DlgClearMarksAndRefreshPage(ctx, page, k.full);
    ctx->work->layoutPending = 0;
    EXPECT_EQ(DlgRefreshCount() - before, k.runs ? 1u : 0u) << k.layoutPending << k.full;
    EXPECT_FALSE(DlgAnyItemMarked(ctx)) << k.layoutPending << k.full;
  }
}

TEST_F(Change, AFollowUpDialogOpensOncePerNodeUntilItsGuardClears) {
  PageDef* page = open(1010);
  // While no punch unit is installed the punch feature's transact opens the
  // finisher page.
  const OptionNode* punch = node("ZLD_rdmFuncSelectPunch");
  ASSERT_NE(punch, nullptr);
  // With every snapshot level held the finisher dialog is refused without
  // showing, as a cancelled one ends: the guard is what is under test.
  while (CtxSnapshotDepth(ctx) < 8) ASSERT_GE(CtxPushSnapshot(ctx), 0);
  EXPECT_EQ(DlgRunTransacts(ctx, page, punch, 0), 1);
  EXPECT_EQ(ctx->work->followUpNode, punch);
  g_heard = Heard{};
  // Guarded: nothing runs, not even the event.
  EXPECT_EQ(DlgRunTransacts(ctx, page, punch, 0), 0);
  EXPECT_FALSE(heardEvent(47));
  DlgClearFollowUpGuard(ctx, 0, 0, 0, 1);
  g_heard = Heard{};
  EXPECT_EQ(DlgRunTransacts(ctx, page, punch, 0), 1);
  EXPECT_TRUE(heardEvent(47));
  // A refused follow-up is no cancel: it refreshes nothing.
  EXPECT_TRUE(g_heard.refreshed.empty());
  while (CtxSnapshotDepth(ctx) > 0) CtxPopSnapshot(ctx, 1);
  // Transacts run while a picture draws under a snapshot open no dialog.
  DlgClearFollowUpGuard(ctx, 0, 0, 0, 1);
  struct Run {
    PageDef* page;
    const OptionNode* node;
  } run{page, punch};
  const int opened = DlgWithSettingsSnapshot(
      ctx,
      [](DrvContext* c, void* arg) {
        auto* r = static_cast<Run*>(arg);
        return DlgRunTransacts(c, r->page, r->node, 0);
      },
      &run);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(ctx->work->followUpNode, nullptr);
}

TEST_F(Change, ASnapshotRunPutsMarksAndTheDirtyFlagBackAndARefusedPushRunsNothing) {
  ContextItem* copies = ItemFind(ctx, kItemCopies);
  ASSERT_NE(copies, nullptr);
  DlgClearItemMarks(ctx);
  ItemSetRaw(ctx, kItemCopies, 3);
  ctx->work->dirty = 1;
  const int depth = CtxSnapshotDepth(ctx);
  int ran = 0;
  EXPECT_EQ(DlgWithSettingsSnapshot(
                ctx,
                [](DrvContext* c, void* arg) {
                  ++*static_cast<int*>(arg);
                  ItemSetRaw(c, kItemCollate, 1);  // taken back by the restore
                  return 7;
                },
                &ran),
            7);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(CtxSnapshotDepth(ctx), depth);
  EXPECT_EQ(copies->state & kItemStateChangeMask, kItemStateChanged);
  EXPECT_EQ(ItemFind(ctx, kItemCollate)->state & kItemStateChangeMask, 0u);
  EXPECT_EQ(ctx->work->dirty, 1);
  EXPECT_EQ(ItemGetRaw(ctx, kItemCopies, nullptr), 3u);
  // With every level held the push is refused: -1, nothing run.
  int pushed = 0;
  while (CtxSnapshotDepth(ctx) < kSnapshotLevels && pushed < 16) CtxPushSnapshot(ctx), ++pushed;
  ASSERT_EQ(CtxSnapshotDepth(ctx), kSnapshotLevels);
  EXPECT_EQ(DlgWithSettingsSnapshot(
                ctx, [](DrvContext*, void* arg) { return ++*static_cast<int*>(arg); }, &ran),
            -1);
  EXPECT_EQ(ran, 1);
  while (CtxSnapshotDepth(ctx) > depth) CtxPopSnapshot(ctx, 0);
}

// A paint's own refresh follows the background's refresh inside
// BeginPaint: when that one brought every control up to date the page is
// refreshed once, each control once; when it left a control to settle (a
// module disabling one flips its window) the paint refreshes again.
TEST_F(Change, APaintRefreshesOnceUnlessTheBackgroundRefreshLeftAControlToSettle) {
  PageDef* page = open(1010);
  ASSERT_NE(page, nullptr);
  SetWindowLongPtrW(page->window, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&DlgProc));
  DlgRefreshPage(ctx, page, 1);
  pump();
  ControlDef* edit = control(page, 3432);
  ASSERT_NE(edit, nullptr);
  const struct {
    WORD disable;
    unsigned refreshes;
  } cases[] = {{0, 1}, {3432, 2}};
  for (const auto& k : cases) {
    g_disable = k.disable;
    for (int i = 0; i < page->controlCount; ++i) InvalidateRect(page->controls[i].window, nullptr, TRUE);
    InvalidateRect(page->window, nullptr, TRUE);
    g_heard = Heard{};
    const unsigned before = DlgRefreshCount();
    SendMessageW(page->window, WM_PAINT, 0, 0);
    EXPECT_EQ(DlgRefreshCount() - before, k.refreshes) << k.disable;
    std::vector<WORD> once = g_heard.refreshed;
    std::sort(once.begin(), once.end());
    EXPECT_EQ(std::unique(once.begin(), once.end()) - once.begin() == static_cast<long>(g_heard.refreshed.size()),
              k.refreshes == 1)
        << k.disable;
    EXPECT_FALSE(once.empty());
    pump();
  }
  EXPECT_FALSE(IsWindowEnabled(edit->window));
  // With nothing moved since a partial refresh a second one would repeat it;
  // a mark, the dirty flag or a full refresh in between makes one due.
  g_disable = 0;
  DlgRefreshPage(ctx, page, 0);
  unsigned before = DlgRefreshCount();
  DlgRefreshPage(ctx, page, 0);
  EXPECT_EQ(DlgRefreshStillCurrent(ctx, page, before), 1);
  EXPECT_EQ(DlgRefreshStillCurrent(ctx, page, before - 1), 0);
  ctx->work->dirty = 1;
  EXPECT_EQ(DlgRefreshStillCurrent(ctx, page, before), 0);
  ctx->work->dirty = 0;
  ItemFind(ctx, kItemCopies)->state |= kItemStateChanged;
  EXPECT_EQ(DlgRefreshStillCurrent(ctx, page, before), 0);
  DlgClearItemMarks(ctx);
  before = DlgRefreshCount();
  DlgRefreshPage(ctx, page, 1);
  EXPECT_EQ(DlgRefreshStillCurrent(ctx, page, before), 0);
}

TEST_F(Change, APartialRefreshSendsNothingToUnmarkedControlsAFullOneReachesEvery) {
  PageDef* page = open(1010);
  DlgRefreshPage(ctx, page, 1);
  pump();
  for (int i = 0; i < page->controlCount; ++i) zplat::ui::logMessages(page->controls[i].window, true);
  g_heard = Heard{};
  DlgRefreshPage(ctx, page, 0);
  // Nothing changed: no control was touched, none got a message.
  EXPECT_TRUE(g_heard.refreshed.empty());
  for (int i = 0; i < page->controlCount; ++i)
    EXPECT_TRUE(zplat::ui::messageLog(page->controls[i].window).empty()) << page->controls[i].controlId;
  // The copies change marks dmCopies and, through its transact, dmCollate:
  // only the controls showing them are refreshed.
  ControlDef* copies = control(page, 3423);
  ItemSetRaw(ctx, kItemCollate, 0);
  DlgRefreshPage(ctx, page, 0);
  g_heard = Heard{};
  EXPECT_EQ(DlgChangeOption(ctx, page, copies, 4, 1), 0);
  DlgRefreshPage(ctx, page, 0);
  ASSERT_FALSE(g_heard.refreshed.empty());
  for (WORD id : g_heard.refreshed) {
    ControlDef* c = control(page, id);
    ASSERT_NE(c, nullptr);
    const WORD item = c->item ? static_cast<WORD>(c->item->id) : 0;
    EXPECT_TRUE(item == kItemCopies || item == kItemCollate || id == 2406) << id;
  }
  // A pending update region makes a control due too.
  ControlDef* other = nullptr;
  for (int i = 0; i < page->controlCount && !other; ++i)
    if (page->controls[i].controlId != 3423 && !page->controls[i].item) other = &page->controls[i];
  ASSERT_NE(other, nullptr);
  InvalidateRect(other->window, nullptr, FALSE);
  g_heard = Heard{};
  DlgRefreshPage(ctx, page, 0);
  EXPECT_EQ(g_heard.refreshed, std::vector<WORD>{other->controlId});
  g_heard = Heard{};
  DlgRefreshPage(ctx, page, 1);
  EXPECT_EQ(g_heard.refreshed.size(), static_cast<size_t>(page->controlCount));
}

// Clearing the marks and refreshing in one call: the marks set before are
// gone and do nothing (the copies mark would end a selected preset), every
// control is refreshed, and no row keeps the marks the full refresh made.
TEST_F(Change, AClearedFullRefreshReachesEveryControlAndLeavesNoMark) {
  PageDef* page = open(1010);
  ASSERT_NE(page, nullptr);
  ItemSet(ctx, 37, 119);  // preset 0 selected
  DlgClearItemMarks(ctx);
  ItemFind(ctx, kItemCopies)->state |= kItemStateChanged;
  ctx->work->dirty = 1;
  g_heard = Heard{};
  DlgClearMarksAndRefreshPage(ctx, page, 1);
  EXPECT_EQ(g_heard.refreshed.size(), static_cast<size_t>(page->controlCount));
  EXPECT_EQ(DlgNextMarkedRow(ctx, 0), -1);
  EXPECT_EQ(ItemGet(ctx, 37, nullptr), 119u);
  EXPECT_EQ(ctx->work->dirty, 0);
}

// A full refresh shows every control as if every setting had changed:
// while it runs each row carries the plain change mark, whichever mark it
// had, and after it none; the rows' other state bits stay throughout.
TEST_F(Change, AFullRefreshMarksEveryRowPlainlyWhileItRunsAndLeavesOnlyTheOtherStateBits) {
  PageDef* page = open(1010);
  ASSERT_NE(page, nullptr);
  auto* rows = TableRows<ContextItem>(ctx->items);
  const int count = ctx->items->count;
  for (bool cleared : {false, true}) {
    DlgClearItemMarks(ctx);
    std::vector<uint64_t> before;
    for (int i = 0; i < count; ++i) before.push_back(rows[i].state);
    const uint64_t marks[] = {uint64_t{2}, kItemStateChangeMask, kItemStateChanged};
    int n = 0;
    for (int at : {0, 7, 8, count / 2, count - 2, count - 1}) rows[at].state |= marks[n++ % 3];
    const int other = count / 2 + 1;  // other state bits beside a mark
    const uint64_t kept = rows[other].state;
    rows[other].state |= kItemStatePreset | kItemStateQuality | 2;
    before[other] |= kItemStatePreset | kItemStateQuality;
    g_heard = Heard{};
    g_heard.watchStates = true;
    if (cleared)
      DlgClearMarksAndRefreshPage(ctx, page, 1);
    else
      DlgRefreshPage(ctx, page, 1);
    ASSERT_EQ(g_heard.states.size(), static_cast<size_t>(count)) << cleared;
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(g_heard.states[i], (before[i] & ~kItemStateChangeMask) | kItemStateChanged) << cleared << " " << i;
      EXPECT_EQ(rows[i].state, before[i] & ~kItemStateChangeMask) << cleared << " " << i;
    }
    rows[other].state = kept;
  }
}

TEST_F(Change, AnAlertWithAnUnknownStyleIsShownWithOkAndNoIcon) {
  // The model's "-1" for an icon or buttons word the box does not know.
  struct {
    uint64_t next = 0, judge = 0;
    uint16_t message;
    int16_t icon, buttons, timing = 0;
    uint64_t actions = 0;
  } alert{};
  const MessageDef* m = CtxMessageAt(ctx, 0);
  ASSERT_NE(m, nullptr);
  alert.message = m->id;
  alert.icon = -1;
  alert.buttons = -1;
  ScriptedMessageBoxes boxes{ExpectedBox{u"Q1", u"", MB_OK, IDOK}};
  EXPECT_EQ(DlgShowAlertPrompt(ctx, &alert, nullptr), IDOK);
  alert.icon = MB_ICONEXCLAMATION;
  alert.buttons = 9;
  ScriptedMessageBoxes again{ExpectedBox{u"Q1", u"", MB_OK, IDOK}};
  EXPECT_EQ(DlgShowAlertPrompt(ctx, &alert, nullptr), IDOK);
  // A message the table lacks shows nothing.
  alert.message = 0xFFFF;
  EXPECT_EQ(DlgShowAlertPrompt(ctx, &alert, nullptr), 0);
}

// Checks every control of `ctx` is bound as the one-at-a-time lookups
// answer: the first item carrying its symbol (else the item its symbol row
// names) and the first node of its feature key (a spin's linked control's
// key). Counts the controls, the bound items and the bound nodes.
namespace {
struct Bound {
  int controls = 0, items = 0, nodes = 0;
};
Bound expectBoundAsLookups(DrvContext* ctx) {
  Bound n;
  auto* pages = TableRows<PageDef>(ctx->pages);
  for (WORD p = 0; p < ctx->pages->count; ++p) {
    PageDef* page = &pages[p];
    for (int i = 0; i < page->controlCount; ++i) {
      const ControlDef& c = page->controls[i];
      WORD key = c.symbol;
      if (c.kind == 23 && c.linkedId)
        if (const ControlDef* linked = CtxFindControlByDlgId(ctx, page, c.linkedId)) key = linked->symbol;
      EXPECT_EQ(c.item, ItemFindByControl(ctx, c.symbol)) << page->pageId << ":" << c.controlId;
      EXPECT_EQ(c.node, ItemGetOptionNode(ctx, key)) << page->pageId << ":" << c.controlId;
      n.items += c.item != nullptr;
      n.nodes += c.node != nullptr;
      ++n.controls;
    }
  }
  return n;
}
}  // namespace

// The binding indexes the item table and the model's nodes once: every
// control of every page gets what the one-at-a-time lookups give.
TEST_F(Change, EveryControlIsBoundAsTheLookupsOfItsSymbolAnswer) {
  const Bound n = expectBoundAsLookups(ctx);
  EXPECT_EQ(n.controls, 1449);
  EXPECT_GE(n.items, 53);
  EXPECT_GE(n.nodes, 53);
}

// The nodes' index is kept with the model image: an image that replaces
// another on the same queue (another model, or the same one built again)
// binds to its own nodes, never to the ones kept for the image before.
TEST_F(Change, AReplacedModelImageBindsItsOwnNodes) {
  ASSERT_NE(MdlImageGeneration(ctx->image), 0u);
  for (const char* sample : {"zelt-small.zmd", "zelt-full.zmd", "zelt-full.zmd"}) {
    SCOPED_TRACE(sample);
    const uint64_t before = MdlImageGeneration(ctx->image);
    ctx = buildOnSample(sample);
    ASSERT_NE(ctx, nullptr);
    ASSERT_NE(MdlImageGeneration(ctx->image), before);
    DlgInitPageOnce(ctx, nullptr);
    EXPECT_GE(expectBoundAsLookups(ctx).nodes, 1);
  }
}

// Two contexts on one image share the image's index and nothing either may
// write: each binds its own control rows to its own item rows.
TEST_F(Change, TwoContextsOnOneImageShareNothingWritable) {
  DrvContext* other = nullptr;
  ASSERT_NO_FATAL_FAILURE(buildOnSameImage(&other));
  DlgInitPageOnce(other, nullptr);
  expectBoundAsLookups(other);
  const auto* rows = TableRows<ContextItem>(other->items);
  auto* mine = TableRows<PageDef>(ctx->pages);
  auto* theirs = TableRows<PageDef>(other->pages);
  ASSERT_EQ(ctx->pages->count, other->pages->count);
  for (WORD p = 0; p < other->pages->count; ++p) {
    ASSERT_NE(mine[p].controls, theirs[p].controls);
    for (int i = 0; i < theirs[p].controlCount; ++i) {
      const ControlDef& c = theirs[p].controls[i];
      if (c.item) {
        EXPECT_TRUE(c.item >= rows && c.item < rows + other->items->count);
      }
      // A write to one context's binding...
      mine[p].controls[i].node = nullptr;
      mine[p].controls[i].item = nullptr;
    }
  }
  // ...leaves the other's as it was.
  const Bound n = expectBoundAsLookups(other);
  EXPECT_GE(n.nodes, 53);
  EXPECT_GE(n.items, 53);
}

// What one binding learnt of an image serves the image's next context only
// while that context's items carry the same symbols: a context on the same
// image whose items differ binds as its own lookups answer.
TEST_F(Change, ABindingOfOneImageIsNotTakenForItemsWithOtherSymbols) {
  // Two bound controls of the first context, on items of different symbols
  // past the first row.
  const auto* mine = TableRows<ContextItem>(ctx->items);
  std::vector<const ControlDef*> bound;
  auto* pages = TableRows<PageDef>(ctx->pages);
  for (WORD p = 0; p < ctx->pages->count && bound.size() < 2; ++p)
    for (int i = 0; i < pages[p].controlCount && bound.size() < 2; ++i) {
      const ControlDef& c = pages[p].controls[i];
      if (c.item && c.item != mine && static_cast<WORD>(c.item->symbol) == c.symbol &&
          (bound.empty() || bound[0]->symbol != c.symbol))
        bound.push_back(&c);
    }
  ASSERT_EQ(bound.size(), 2u);
  const size_t a = static_cast<size_t>(bound[0]->item - mine), b = static_cast<size_t>(bound[1]->item - mine);
  const struct {
    const char* what;
    void (*change)(ContextItem* rows, size_t a, size_t b);
  } cases[] = {
      {"an earlier item takes a bound symbol", [](ContextItem* rows, size_t a, size_t) { rows[0].symbol = rows[a].symbol; }},
      {"a bound item loses its symbol", [](ContextItem* rows, size_t a, size_t) { rows[a].symbol = 0; }},
      {"two bound items swap their symbols",
       [](ContextItem* rows, size_t a, size_t b) { std::swap(rows[a].symbol, rows[b].symbol); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    DrvContext* other = nullptr;
    ASSERT_NO_FATAL_FAILURE(buildOnSameImage(&other));
    auto* theirs = TableRows<ContextItem>(other->items);
    k.change(theirs, a, b);
    DlgInitPageOnce(other, nullptr);
    const Bound n = expectBoundAsLookups(other);
    EXPECT_GE(n.items, 52);
  }
  // The first context's image binds as before once the items are its own.
  DrvContext* again = nullptr;
  ASSERT_NO_FATAL_FAILURE(buildOnSameImage(&again));
  DlgInitPageOnce(again, nullptr);
  EXPECT_GE(expectBoundAsLookups(again).items, 53);
}

// What one binding learnt of an image is taken for a control of the next
// context only while the control has the symbol and kind it had: a control
// given another symbol, made a spin with a partner, or left without a
// symbol binds as its own lookups answer, and so do the rest.
TEST_F(Change, ABindingOfOneImageFollowsEachControlsOwnSymbolAndKind) {
  // Two bound controls of one page with different symbols and nodes, the
  // second the one its id finds.
  auto* pages = TableRows<PageDef>(ctx->pages);
  WORD page = 0xFFFF;
  int a = -1, b = -1;
  for (WORD p = 0; p < ctx->pages->count && b < 0; ++p) {
    a = -1;
    for (int i = 0; i < pages[p].controlCount && b < 0; ++i) {
      const ControlDef& c = pages[p].controls[i];
      // Controls a binding can keep whole: items that carry their symbol.
      if (!c.item || static_cast<WORD>(c.item->symbol) != c.symbol || !c.node || c.kind == 23) continue;
      if (a < 0) {
        a = i;
      } else if (pages[p].controls[a].symbol != c.symbol && pages[p].controls[a].node != c.node &&
                 CtxFindControlByDlgId(ctx, &pages[p], c.controlId) == &c) {
        b = i;
        page = p;
      }
    }
  }
  ASSERT_GE(b, 0);
  const struct {
    const char* what;
    void (*change)(ControlDef* controls, int a, int b);
  } cases[] = {
      {"a control takes another's symbol", [](ControlDef* c, int a, int b) { c[a].symbol = c[b].symbol; }},
      {"a control loses its symbol", [](ControlDef* c, int a, int) { c[a].symbol = 0; }},
      {"a control becomes a spin with a partner",
       [](ControlDef* c, int a, int b) {
         c[a].kind = 23;
         c[a].linkedId = c[b].controlId;
       }},
      {"a control takes another id", [](ControlDef* c, int a, int b) { c[a].controlId = c[b].controlId; }},
      // Its symbol, id and kind are the ones the binding saw: it keeps the
      // alternate id it comes with.
      {"a control comes with an alternate id", [](ControlDef* c, int a, int b) { c[a].alternateId = c[b].controlId; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    DrvContext* other = nullptr;
    ASSERT_NO_FATAL_FAILURE(buildOnSameImage(&other));
    PageDef& theirs = TableRows<PageDef>(other->pages)[page];
    k.change(theirs.controls, a, b);
    std::vector<WORD> alternates;
    for (int i = 0; i < theirs.controlCount; ++i) {
      const ControlDef& c = theirs.controls[i];
      alternates.push_back(c.alternateId ? c.alternateId : c.controlId);
    }
    DlgInitPageOnce(other, nullptr);
    expectBoundAsLookups(other);
    for (int i = 0; i < theirs.controlCount; ++i)
      EXPECT_EQ(theirs.controls[i].alternateId, alternates[i]) << theirs.controls[i].controlId;
  }
}

// The binding of one image is matched to the next context's controls in
// page order: a context whose pages hold as many controls in all, but not
// page by page, still binds every control as its own lookups answer.
TEST_F(Change, ABindingOfOneImageFollowsPagesOfOtherLengths) {
  DrvContext* other = nullptr;
  ASSERT_NO_FATAL_FAILURE(buildOnSameImage(&other));
  auto* pages = TableRows<PageDef>(other->pages);
  // The first page of many controls gives the second half of them to the
  // page after it, where they come first: the page now ends amid controls
  // the binding could take whole.
  WORD p = 0;
  while (p + 1 < other->pages->count && (!pages[p].controls || pages[p].controlCount < 16)) ++p;
  ASSERT_LT(p + 1, other->pages->count);
  PageDef &shorter = pages[p], &longer = pages[p + 1];
  ControlDef* const ownControls = longer.controls;
  const SHORT ownCount = longer.controlCount, kept = static_cast<SHORT>(shorter.controlCount / 2);
  std::vector<ControlDef> moved(shorter.controls + kept, shorter.controls + shorter.controlCount);
  moved.insert(moved.end(), longer.controls, longer.controls + longer.controlCount);
  longer.controls = moved.data();
  longer.controlCount = static_cast<SHORT>(moved.size());
  const SHORT shorterCount = shorter.controlCount;
  shorter.controlCount = kept;
  DlgInitPageOnce(other, nullptr);
  const Bound n = expectBoundAsLookups(other);
  EXPECT_EQ(n.controls, 1449);
  EXPECT_GE(n.items, 53);
  for (const ControlDef& c : moved) EXPECT_EQ(c.alternateId, c.controlId);
  // The context frees its own rows.
  longer.controls = ownControls;
  longer.controlCount = ownCount;
  shorter.controlCount = shorterCount;
}

// The lock icon of a control: a 20 x 20 child of the page carrying the
// control as its user data under another id.
HWND lockIconOf(PageDef* page, const ControlDef* c) {
  for (HWND h = GetWindow(page->window, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if (h != c->window && GetWindowLongPtrW(h, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(c)) return h;
  return nullptr;
}

// Gives control `c` a restriction and has the state query disable it: the
// case that shows a lock icon.
void restrictAndDisable(ControlDef* c) {
  c->restrictionId = 10031;
  g_disable = c->controlId;
}

TEST_F(Change, ADisabledRestrictedControlShowsOneLockIconUntilItIsEnabled) {
  PageDef* page = open(1010);
  ControlDef* c = control(page, 3423);
  ASSERT_NE(c, nullptr);
  restrictAndDisable(c);
  DlgRefreshPage(ctx, page, 1);
  EXPECT_FALSE(IsWindowEnabled(c->window));
  HWND icon = lockIconOf(page, c);
  ASSERT_NE(icon, nullptr);
  RECT r{};
  GetWindowRect(icon, &r);
  EXPECT_EQ(r.right - r.left, 20);
  EXPECT_EQ(r.bottom - r.top, 20);
  EXPECT_EQ(GetWindow(c->window, GW_HWNDNEXT), icon);  // right after the control in z-order
  DlgRefreshPage(ctx, page, 1);
  int icons = 0;
  for (HWND h = GetWindow(page->window, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    icons += h != c->window && GetWindowLongPtrW(h, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(c);
  EXPECT_EQ(icons, 1);
  // Clicking the icon explains the restriction.
  {
    ScriptedMessageBoxes boxes{ExpectedBox{u"Q1", u"", MB_ICONINFORMATION, IDOK}};
    SendMessageW(icon, WM_LBUTTONUP, 0, 0);
  }
  g_disable = 0;
  DlgRefreshPage(ctx, page, 1);
  EXPECT_TRUE(IsWindowEnabled(c->window));
  EXPECT_EQ(lockIconOf(page, c), nullptr);
  // Without the right to change printer settings no control ever shows one.
  for (auto [id, v] : {std::pair<WORD, uint64_t>{727, 1}, {731, 1}, {726, 1}}) ItemSetRaw(ctx, id, v);
  g_disable = 3423;
  DlgRefreshPage(ctx, page, 1);
  EXPECT_EQ(lockIconOf(page, c), nullptr);
  EXPECT_EQ(c->restrictionId, 0);
}

// Every refresh repaints the page's lock icons, those made before it and
// the one it makes, and none left after the one it destroys.
TEST_F(Change, EveryRefreshRepaintsTheLockIconsItLeaves) {
  PageDef* page = open(1010);
  ControlDef* c = control(page, 3423);
  ASSERT_NE(c, nullptr);
  restrictAndDisable(c);
  RECT update{};
  DlgRefreshPage(ctx, page, 1);
  HWND icon = lockIconOf(page, c);
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(GetUpdateRect(icon, &update, FALSE));
  for (int full : {0, 1}) {
    ValidateRect(icon, nullptr);
    ASSERT_FALSE(GetUpdateRect(icon, &update, FALSE));
    DlgRefreshPage(ctx, page, full);
    EXPECT_EQ(lockIconOf(page, c), icon) << full;
    EXPECT_TRUE(GetUpdateRect(icon, &update, FALSE)) << full;
  }
  g_disable = 0;
  DlgRefreshPage(ctx, page, 1);
  EXPECT_FALSE(IsWindow(icon));
  EXPECT_EQ(lockIconOf(page, c), nullptr);
  g_disable = 3423;
  DlgRefreshPage(ctx, page, 1);
  HWND again = lockIconOf(page, c);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(GetUpdateRect(again, &update, FALSE));
  g_disable = 0;
}

// A page whose window went with its lock icons, opened again (perhaps under
// the same handle), gives and takes its icon as a page never seen; a page
// that loses its icon leaves another page's icon to that page.
TEST_F(Change, LockIconsFollowTheirPageWindowAcrossReopeningAndOtherPages) {
  PageDef* page = open(1010);
  ControlDef* c = control(page, 3423);
  ASSERT_NE(c, nullptr);
  restrictAndDisable(c);
  DlgRefreshPage(ctx, page, 1);
  ASSERT_NE(lockIconOf(page, c), nullptr);
  for (int round = 0; round < 2; ++round) {
    DestroyWindow(page->window);
    page->window = nullptr;
    opened.erase(std::find(opened.begin(), opened.end(), page));
    page = open(1010);
    c = control(page, 3423);
    int icons = 0;
    for (int full : {1, 0, 1}) {
      DlgRefreshPage(ctx, page, full);
      icons = 0;
      for (HWND h = GetWindow(page->window, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        icons += h != c->window && GetWindowLongPtrW(h, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(c);
      EXPECT_EQ(icons, 1) << round << full;
    }
  }
  // Another page with an icon of its own keeps it while this one drops its.
  PageDef* other = open(1001);
  ASSERT_NE(other, nullptr);
  ControlDef* d = nullptr;
  for (int i = 0; i < other->controlCount && !d; ++i)
    if (other->controls[i].window && other->controls[i].controlId != 3423) d = &other->controls[i];
  ASSERT_NE(d, nullptr);
  d->restrictionId = 10031;
  g_disable = d->controlId;
  DlgRefreshPage(ctx, other, 1);
  HWND otherIcon = lockIconOf(other, d);
  ASSERT_NE(otherIcon, nullptr);
  DlgRefreshPage(ctx, page, 1);
  EXPECT_EQ(lockIconOf(page, c), nullptr);
  DlgRefreshPage(ctx, other, 1);
  EXPECT_EQ(lockIconOf(other, d), otherIcon);
  g_disable = 0;
  DlgRefreshPage(ctx, other, 1);
  EXPECT_EQ(lockIconOf(other, d), nullptr);
  EXPECT_FALSE(IsWindow(otherIcon));
}

// Each control a refresh reaches is offered to the modules that take the
// shown event and the state query; when none takes them, the disabled state
// a control is left with is still the one its judges give.
TEST_F(Change, ARefreshOffersEachControlToTheModulesAndStatesAreRightWithoutThem) {
  PageDef* page = open(1001);
  ASSERT_NE(page, nullptr);
  g_heard = Heard{};
  DlgRefreshPage(ctx, page, 1);
  const auto heard = [](DWORD code) { return std::count(g_heard.events.begin(), g_heard.events.end(), code); };
  EXPECT_EQ(heard(66), page->controlCount);
  EXPECT_GE(heard(3), page->controlCount / 2);
  FeatureModule* row = &ctx->work->modules->modules[0];
  const auto event = row->event;
  const auto dialog = row->dialog;
  row->event = nullptr;
  row->dialog = nullptr;
  for (WORD id : {1001, 1002, 1003, 1010}) {
    PageDef* p = id == 1001 ? page : open(id);
    ASSERT_NE(p, nullptr);
    // A setting moved before the refresh, so stored and judged codes may differ.
    ItemSet(ctx, kItemCopies, 3);
    DlgRefreshPage(ctx, p, 1);
    for (int i = 0; i < p->controlCount; ++i) {
      ControlDef* k = &p->controls[i];
      if (!k->window || (k->state & 0x3) != 0) continue;
      const int stored = (k->state >> 2) & 3;
      EXPECT_EQ(stored, ItemComputeDisabled(ctx, p, k) & 3) << id << " " << k->controlId;
      EXPECT_EQ(IsWindowEnabled(k->window) != 0, stored == 0 || k->controlId == 2164) << id << " " << k->controlId;
    }
  }
  row->event = event;
  row->dialog = dialog;
}

// Tab pages: {caption; count; ids}.
struct TabRow {
  WORD caption;
  SHORT count;
  const WORD* ids;
};

TEST_F(Change, AControlUnderAnUnselectedTabIsHiddenUnlessTheSelectedTabListsIt) {
  PageDef* page = open(1010);
  ControlDef* a = control(page, 3423);
  ControlDef* b = control(page, 3432);
  ASSERT_TRUE(a && b);
  ControlDef* tab = &page->controls[0];
  if (tab == a || tab == b) tab = &page->controls[1];
  if (tab == a || tab == b) tab = &page->controls[2];
  static const WORD first[] = {3423};
  static const WORD second[] = {3432, 3423};
  static const TabRow rows[] = {{0, 1, first}, {0, 2, second}};
  static const KindDataTabs tabs{6, 2, rows};
  const WORD kind = tab->kind;
  const void* data = tab->kindData;
  tab->kind = 104;
  tab->kindData = &tabs;
  DlgRefreshPage(ctx, page, 1);  // the tab control answers tab 0 as selected
  EXPECT_TRUE(IsWindowVisible(a->window));
  EXPECT_FALSE(IsWindowVisible(b->window));
  EXPECT_EQ(b->state & 0xF, 0x5);  // hidden and therefore disabled
  tab->kind = kind;
  tab->kindData = data;
  DlgRefreshPage(ctx, page, 1);
  EXPECT_TRUE(IsWindowVisible(b->window));
}


// The full sample with one more alert on a choice: turning the paper to
// landscape asks OK or Cancel; OK's action turns collation on, Cancel's
// turns colour off.
const char* kTurnAlert = R"(
*Judge 901=TurnedLandscape: ZLD_dmOrientation == DMORIENTATION_2
*Judge 902=AnyCopies: ZLD_dmCopies >= 0
*Action 901=CollateOnOk: { { ZLD_dmCollate DMCOLLATE_1 } }
*Action 902=MonoOnCancel: { { ZLD_dmColor DMCOLOR_1 } }
*Transact 901=TurnKept: { { AnyCopies CollateOnOk } }
*Transact 902=TurnRefused: { { AnyCopies MonoOnCancel } }
*AlertAction 901=TurnAnswers: { { IDOKBUTTON TurnKept NULL NULL } { IDCANCELBUTTON TurnRefused NULL NULL } }
*Alert 901=TurnWarnings: {
 { TurnedLandscape ZLD_LockPaperSizeFreeMessage MB_ICONQUESTION MB_OKCANCEL AlertProperty TurnAnswers }
}
*Exclusive: {
 { ZLD_dmOrientation NULL NULL NULL TurnWarnings PreviewFollowsOrientation NULL NULL }
}
)";
constexpr WORD kItemOrientation = 7, kItemColor = 15, kItemPunch = 62;

TEST_F(Change, AChoicesPromptKeepsTheValueOnOkAndTakesItBackOnCancel) {
  ctx = buildOn(zelt::test::withOwnOrientationRow(zelt::test::sampleText("zelt-full.zmd")) + kTurnAlert);
  ASSERT_NE(ctx, nullptr);
  DlgInitPageOnce(ctx, nullptr);
  ctx->work->layoutPending = 0;
  PageDef* page = open(1002);
  ASSERT_NE(page, nullptr);
  ControlDef* turn = control(page, 3318);  // the orientation combo
  ASSERT_TRUE(turn && turn->node);
  const ValueNameDef* portrait = TblFindValueNameByName("DMORIENTATION_1");
  const ValueNameDef* landscape = TblFindValueNameByName("DMORIENTATION_2");
  ASSERT_TRUE(portrait && landscape);
  const uint64_t collate = ItemGetRaw(ctx, kItemCollate, nullptr), color = ItemGetRaw(ctx, kItemColor, nullptr);
  ASSERT_NE(collate, 1u);
  ASSERT_NE(color, 1u);
  struct {
    int answer;
    int refused;
    uint64_t orientation, collate, color;
  } cases[] = {
      {IDCANCEL, 1, 1, collate, 1},  // the old value back, Cancel's action ran
      {IDOK, 0, 2, 1, color},        // the value kept, OK's action ran
  };
  for (const auto& c : cases) {
    ItemSetRaw(ctx, kItemOrientation, 1);
    ItemSetRaw(ctx, kItemCollate, collate);
    ItemSetRaw(ctx, kItemColor, color);
    g_heard = Heard{};
    ScriptedMessageBoxes boxes{ExpectedBox{u"", u"", MB_ICONQUESTION | MB_OKCANCEL, c.answer}};
    EXPECT_EQ(DlgChangeOption(ctx, page, turn, static_cast<uint64_t>(landscape->valueId), 1), c.refused) << c.answer;
    EXPECT_EQ(boxes.left(), 0u);
    EXPECT_EQ(ItemGetRaw(ctx, kItemOrientation, nullptr), c.orientation) << c.answer;
    EXPECT_EQ(ItemGetRaw(ctx, kItemCollate, nullptr), c.collate) << c.answer;
    EXPECT_EQ(ItemGetRaw(ctx, kItemColor, nullptr), c.color) << c.answer;
    EXPECT_EQ(heardEvent(42), c.refused != 0) << c.answer;
    EXPECT_EQ(heardRefusal(), c.refused != 0) << c.answer;
  }
  // A prompt no test scripted fails the test; it takes its default button
  // (OK) and returns.
  ItemSetRaw(ctx, kItemOrientation, 1);
  EXPECT_NONFATAL_FAILURE(DlgChangeOption(ctx, page, turn, static_cast<uint64_t>(landscape->valueId), 1),
                          "unexpected message box");
  // Back to portrait raises no alert: nothing is shown.
  EXPECT_EQ(DlgChangeOption(ctx, page, turn, static_cast<uint64_t>(portrait->valueId), 1), 0);
  EXPECT_EQ(ItemGetRaw(ctx, kItemOrientation, nullptr), 1u);
}

// Notes the active window, then changes a setting as the user would in it.
struct OpenDialog {
  DrvContext* ctx;
  HWND window = nullptr;
};
void changeInDialog(void* arg) {
  auto* d = static_cast<OpenDialog*>(arg);
  d->window = GetActiveWindow();
  ItemSetRaw(d->ctx, 62, 0);  // punch off
}

TEST_F(Change, ACancelledFollowUpDialogRefreshesItsPageFully) {
  PageDef* page = open(1010);
  const OptionNode* punch = node("ZLD_rdmFuncSelectPunch");
  ASSERT_NE(punch, nullptr);
  DlgRefreshPage(ctx, page, 1);
  pump();
  ItemSetRaw(ctx, kItemPunch, 1);
  const int depth = CtxSnapshotDepth(ctx);
  g_heard = Heard{};
  OpenDialog seen{ctx};
  // The finisher page opens as a modal dialog; the user turns punch off in
  // it and leaves it with Escape.
  zplat::ui::setScript({zplat::ui::call(&changeInDialog, &seen), zplat::ui::key(2039, VK_ESCAPE)});
  EXPECT_EQ(DlgRunTransacts(ctx, page, punch, 0), 1);
  EXPECT_EQ(zplat::ui::actionsLeft(), 0u);  // the dialog opened and its Cancel was pressed
  zplat::ui::setScript({});
  ASSERT_NE(seen.window, nullptr);
  EXPECT_NE(seen.window, page->window);
  EXPECT_FALSE(IsWindow(seen.window));
  EXPECT_EQ(CtxSnapshotDepth(ctx), depth);
  EXPECT_TRUE(heardEvent(34));   // rolled back
  EXPECT_FALSE(heardEvent(35));  // not kept
  EXPECT_EQ(ItemGetRaw(ctx, kItemPunch, nullptr), 1u);  // the dialog's changes rolled back
  // Every control of the page was refreshed after the dialog closed.
  for (int i = 0; i < page->controlCount; ++i)
    EXPECT_NE(std::find(g_heard.refreshed.begin(), g_heard.refreshed.end(), page->controls[i].controlId),
              g_heard.refreshed.end())
        << page->controls[i].controlId;
  EXPECT_EQ(ctx->work->followUpNode, nullptr);  // the dialog's Cancel cleared the guard
}

// ---- The refresh of a closing sheet

// What a refresh leaves that outlives the sheet's windows: the settings,
// change flags, every row's state, every control's kept fields on every
// page, the events the modules heard, and the work record's flags.
struct Kept {
  std::vector<BYTE> settings;
  DWORD changeFlags = 0;
  std::vector<uint64_t> rows;
  std::vector<std::array<uint32_t, 5>> controls;  // state, marks, restriction, lock string, lock item
  std::vector<DWORD> events;
  int dirty = 0;
  WORD lastCommand = 0;
};

Kept keptOf(DrvContext* ctx) {
  Kept k;
  k.settings.assign(ctx->devmode->bytes, ctx->devmode->bytes + kDmBufferSize);
  k.changeFlags = CtxGetChangeFlags(ctx);
  const auto* rows = TableRows<ContextItem>(ctx->items);
  for (int i = 0; i < ctx->items->count; ++i) k.rows.push_back(rows[i].state);
  const auto* pages = TableRows<PageDef>(ctx->pages);
  for (WORD p = 0; p < ctx->pages->count; ++p)
    for (int i = 0; i < pages[p].controlCount; ++i) {
      const ControlDef& c = pages[p].controls[i];
      // The list record mark belongs to the list's window: it goes with it.
      k.controls.push_back({c.state, c.marks & ~kCtlMarkListRecorded, c.restrictionId, c.lockStringId, c.lockItemId});
    }
  k.events = g_heard.events;
  k.dirty = ctx->work->dirty;
  k.lastCommand = ctx->work->lastCommandId;
  return k;
}

void expectSameKept(const Kept& a, const Kept& b, WORD page) {
  EXPECT_TRUE(a.settings == b.settings) << page;
  EXPECT_EQ(a.changeFlags, b.changeFlags) << page;
  EXPECT_TRUE(a.rows == b.rows) << page;
  ASSERT_EQ(a.controls.size(), b.controls.size()) << page;
  for (size_t i = 0; i < a.controls.size(); ++i) EXPECT_EQ(a.controls[i], b.controls[i]) << page << " control " << i;
  EXPECT_EQ(a.events, b.events) << page;
  EXPECT_EQ(a.dirty, b.dirty) << page;
  EXPECT_EQ(a.lastCommand, b.lastCommand) << page;
}

// What the page's windows show: per control enabled, visible, checked, its
// list's entries and selection and its text, and the page's lock icons.
std::vector<std::u16string> shownOf(PageDef* page) {
  std::vector<std::u16string> shown;
  int icons = 0;
  for (HWND h = GetWindow(page->window, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if (GetWindowLongPtrW(h, GWLP_USERDATA) && GetDlgCtrlID(h) == 0) ++icons;
  for (int i = 0; i < page->controlCount; ++i) {
    HWND h = page->controls[i].window;
    if (!h) continue;
    WCHAR text[256] = {};
    GetWindowTextW(h, text, 256);
    const auto digit = [](LRESULT v) { return static_cast<char16_t>(u'0' + (v + 1) % 64); };
    shown.push_back(std::u16string(IsWindowEnabled(h) ? u"e" : u"d") + (IsWindowVisible(h) ? u"v" : u"h") +
                    digit(SendMessageW(h, BM_GETCHECK, 0, 0)) + digit(SendMessageW(h, LB_GETCOUNT, 0, 0)) +
                    digit(SendMessageW(h, LB_GETCURSEL, 0, 0)) + digit(SendMessageW(h, CB_GETCOUNT, 0, 0)) +
                    digit(SendMessageW(h, CB_GETCURSEL, 0, 0)) + text);
  }
  shown.push_back(u"icons " + std::u16string(1, static_cast<char16_t>(u'0' + icons)));
  return shown;
}

// A window of the class a control of the kind has in the templates.
HWND windowFor(const ControlDef& c, HWND page, int i) {
  const char16_t* cls = u"Static";
  DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  switch (c.kind) {
    case 61: case 62: case 63: cls = u"Edit"; break;
    case 42: case 47: case 49: case 50: cls = u"ListBox"; style |= LBS_NOTIFY; break;
    case 43: case 48: cls = u"ComboBox"; style |= CBS_DROPDOWNLIST; break;
    case 21: case 24: cls = u"Button"; break;
    case 22: cls = u"Button"; style |= BS_AUTOCHECKBOX; break;
    case 41: cls = u"Button"; style |= BS_AUTORADIOBUTTON; break;
    case 23: case 81: cls = u"ScrollBar"; style |= SBS_VERT; break;
    case 82: case 84: cls = u"ScrollBar"; break;
    case 85: cls = u"msctls_trackbar32"; break;
    case 104: cls = u"SysTabControl32"; break;
    default: break;
  }
  return CreateWindowExW(0, cls, u"", style, 4 + (i % 8) * 48, 4 + (i / 8) * 24, 44, 20, page,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(c.controlId)), nullptr, nullptr);
}

// A page as InitDialog leaves it, with the dialog procedure and windows of
// the controls' own classes, brought up by a full refresh.
PageDef* openReal(DrvContext* ctx, PageDef* page) {
  page->window = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrW(page->window, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
  SetWindowLongPtrW(page->window, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&DlgProc));
  ctx->currentPage = page->pageId;
  for (int i = 0; i < page->controlCount; ++i) page->controls[i].window = windowFor(page->controls[i], page->window, i);
  for (int i = 0; i < page->controlCount; ++i) {
    page->controls[i].oldProc = nullptr;
    CtlInitControl(ctx, page, &page->controls[i]);
  }
  DlgRefreshPage(ctx, page, 1);
  return page;
}

// Moves what the refresh at OK reads, the same way on every run: settings
// behind the controls' backs, texts, change classes, restrictions, the
// permission that drops them, and windows left enabled or shown wrongly.
void unsettle(DrvContext* ctx, PageDef* page, int n) {
  if (n % 2) {
    ItemSetRaw(ctx, 727, 1);  // an old system, no right to change printer settings, called by the spooler
    ItemSetRaw(ctx, 731, 1);
    ItemSetRaw(ctx, 726, 1);
  }
  g_disable = 0;
  for (int i = 0; i < page->controlCount; ++i) {
    ControlDef* c = &page->controls[i];
    if (!c->window) continue;
    if ((c->kind == 61 || c->kind == 62) && c->item && ItemSection(c->item) != 0) ItemSetText(ctx, c->item, u"Zz");
    if (c->item && (c->kind == 63 || c->kind == 22 || c->kind == 82))
      ItemSetRaw(ctx, static_cast<WORD>(c->item->id), 1);
    if (i % 4 == 2) c->restrictionId = 10031;
    if (i % 4 == 2 && !g_disable) g_disable = c->controlId;
    if (i % 3 == 0) EnableWindow(c->window, !IsWindowEnabled(c->window));
    if (i % 5 == 1) ShowWindow(c->window, IsWindowVisible(c->window) ? SW_HIDE : SW_SHOW);
    // Only a refill brings the entries back.
    if (c->kind == 42 || c->kind == 47 || c->kind == 49) SendMessageW(c->window, LB_RESETCONTENT, 0, 0);
    if (c->kind == 43 || c->kind == 48) SendMessageW(c->window, CB_RESETCONTENT, 0, 0);
  }
  CtxAddChangeFlags(ctx, 0x011F0000);  // every change class met
  SetFocus(nullptr);
}

// Each page of `ctx` with controls, its windows made and disturbed (each
// page its own way, the same on every run), handed to `visit`.
template <class Visit>
void forEachUnsettledPage(DrvContext* ctx, Visit visit) {
  auto* pages = TableRows<PageDef>(ctx->pages);
  int n = 0;
  for (WORD p = 0; p < ctx->pages->count; ++p) {
    PageDef* page = &pages[p];
    if (page->controlCount == 0 || !page->controls) continue;
    openReal(ctx, page);
    Change::pump();
    unsettle(ctx, page, n++);
    visit(page);
  }
}

// OK's refresh of a closing sheet spares the window work of the controls
// nobody hears being repainted, and nothing else: on every page of the full
// sample, run with and without the sparing on the same inputs, it leaves the
// same settings, change flags, row states, control fields and module
// events, before and after the page's windows go. The windows it left are
// brought to what the whole refresh shows when the sheet stays open.
TEST_F(Change, AClosingSheetsRefreshLeavesWhatTheWholeRefreshLeavesAndOwesOnlyWindows) {
  struct Seen {
    WORD page;
    Kept before, after, gone;
    std::vector<std::u16string> shown, shownOwed;
  };
  std::vector<Seen> runs[2];
  int owedPages = 0;
  for (int closing = 0; closing < 2; ++closing) {
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    DlgInitPageOnce(ctx, nullptr);
    ctx->work->layoutPending = 0;
    // The events stay heard; no module takes a dialog message.
    ctx->work->modules->modules[0].dialog = nullptr;
    forEachUnsettledPage(ctx, [&](PageDef* page) {
      g_heard = Heard{};
      Seen seen{page->pageId, keptOf(ctx)};
      if (closing)
        DlgClearMarksAndRefreshClosingPage(ctx, page);
      else
        DlgClearMarksAndRefreshPage(ctx, page, 1);
      seen.after = keptOf(ctx);
      seen.shown = shownOf(page);
      if (closing) {
        DlgPayOwedWindowWork(ctx);
        EXPECT_EQ(keptOf(ctx).rows, seen.after.rows) << page->pageId;
        EXPECT_TRUE(keptOf(ctx).controls == seen.after.controls) << page->pageId;
        seen.shownOwed = shownOf(page);
      }
      HWND window = page->window;
      DestroyWindow(window);
      EXPECT_EQ(page->window, nullptr);
      seen.gone = keptOf(ctx);
      runs[closing].push_back(std::move(seen));
    });
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  ASSERT_GT(runs[0].size(), 10u);
  for (size_t i = 0; i < runs[0].size(); ++i) {
    const Seen &whole = runs[0][i], &spared = runs[1][i];
    ASSERT_EQ(whole.page, spared.page);
    expectSameKept(whole.before, spared.before, whole.page);  // the same inputs
    expectSameKept(whole.after, spared.after, whole.page);
    expectSameKept(whole.gone, spared.gone, whole.page);
    EXPECT_EQ(spared.shownOwed, whole.shown) << whole.page;
    if (spared.shown != whole.shown) ++owedPages;
  }
  EXPECT_GT(owedPages, 5);  // the windows were really spared
}

// A full refresh spares the look for a change of state of the controls that
// no such change fills again, unless a module hears the state query: on
// every page of the full sample, with the same disturbances (lists emptied,
// settings moved, kept disabled codes the rules no longer give, no change
// class met), a full refresh with the query heard and one without leave the
// same settings, rows, control fields and windows, lists filled again
// included.
TEST_F(Change, AFullRefreshLeavesTheSameWhetherOrNotAModuleHearsTheStateQuery) {
  struct Seen {
    WORD page;
    Kept after;
    std::vector<std::u16string> shown;
  };
  std::vector<Seen> runs[2];
  int refilledLists = 0;
  for (int heard = 0; heard < 2; ++heard) {
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    DlgInitPageOnce(ctx, nullptr);
    ctx->work->layoutPending = 0;
    FeatureModule& row = ctx->work->modules->modules[0];
    row.dialog = nullptr;
    row.event = heard ? &recordEvent : nullptr;
    ASSERT_EQ(CtxModulesTakeEvent(ctx, kFmEventControlState) != 0, heard == 1);
    forEachUnsettledPage(ctx, [&](PageDef* page) {
      // No change class met: an emptied list comes back only through the look.
      CtxClearChangeFlags(ctx, 0x011F0000);
      g_disable = 0;  // the module only listens
      // Kept disabled codes the rules no longer give: the look finds a change.
      for (int i = 0; i < page->controlCount; ++i)
        if (i % 2 == 0) page->controls[i].state ^= 0x4;
      DlgClearMarksAndRefreshPage(ctx, page, 1);
      Seen seen{page->pageId, keptOf(ctx), shownOf(page)};
      seen.after.events.clear();
      if (!heard)
        for (int i = 0; i < page->controlCount; ++i) {
          const ControlDef& c = page->controls[i];
          const UINT count = c.kind == 43 || c.kind == 48 ? CB_GETCOUNT : LB_GETCOUNT;
          if (c.window && c.node && c.kind >= 42 && c.kind <= 49 && SendMessageW(c.window, count, 0, 0) > 0)
            ++refilledLists;
        }
      DestroyWindow(page->window);
      runs[heard].push_back(std::move(seen));
    });
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  ASSERT_GT(runs[0].size(), 10u);
  for (size_t i = 0; i < runs[0].size(); ++i) {
    ASSERT_EQ(runs[0][i].page, runs[1][i].page);
    expectSameKept(runs[0][i].after, runs[1][i].after, runs[0][i].page);
    EXPECT_EQ(runs[0][i].shown, runs[1][i].shown) << runs[0][i].page;
  }
  // Lists emptied with no change class met came back through the look.
  EXPECT_GT(refilledLists, 0);
}

// OK (closing) spares the windows and owes them; Apply (not closing) does
// not; a refusal of a later OK keeps the sheet open and pays what is owed;
// a page whose windows go owes nothing. A module taking dialog messages, or
// the focus on the page, has the closing refresh do its window work.
TEST_F(Change, AnOkOwesTheSparedWindowsUntilTheSheetStaysOpen) {
  PageDef* page = CtxFindPage(ctx, 1010);
  ASSERT_NE(page, nullptr);
  ctx->work->modules->modules[0].dialog = nullptr;
  openReal(ctx, page);
  pump();
  ControlDef* quiet = nullptr;
  ControlDef* whole = nullptr;
  for (int i = 0; i < page->controlCount; ++i) {
    ControlDef* c = &page->controls[i];
    if (!c->window || (c->state & 0xF) != 0) continue;
    if (!quiet && (c->kind == 22 || c->kind == 43 || c->kind == 48)) quiet = c;
    if (!whole && c->kind == 1) whole = c;
  }
  ASSERT_NE(quiet, nullptr);
  ASSERT_NE(whole, nullptr);
  ctx->work->firstPageId = page->pageId;
  page->flags |= 0x1;
  auto apply = [&](BOOL closing) {
    EnableWindow(quiet->window, FALSE);
    EnableWindow(whole->window, FALSE);
    PSHNOTIFY n{};
    n.hdr.code = PSN_APPLY;
    n.lParam = closing;
    SendMessageW(page->window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
    return GetWindowLongPtrW(page->window, DWLP_MSGRESULT);
  };
  struct Case {
    const char* what;
    BOOL closing;
    bool dialogHook, focusOnPage;
    bool quietEnabled;
  };
  const Case cases[] = {
      {"ok", TRUE, false, false, false},
      {"apply", FALSE, false, false, true},
      {"ok with a dialog hook", TRUE, true, false, true},
      {"ok with the focus on the page", TRUE, false, true, true},
  };
  for (const Case& k : cases) {
    ctx->work->modules->modules[0].dialog = k.dialogHook ? &recordDialog : nullptr;
    SetFocus(k.focusOnPage ? page->window : nullptr);
    EXPECT_EQ(apply(k.closing), PSNRET_NOERROR) << k.what;
    EXPECT_EQ(IsWindowEnabled(quiet->window) != 0, k.quietEnabled) << k.what;
    EXPECT_TRUE(IsWindowEnabled(whole->window)) << k.what;
    DlgPayOwedWindowWork(ctx);
    EXPECT_TRUE(IsWindowEnabled(quiet->window)) << k.what;
  }
  ctx->work->modules->modules[0].dialog = nullptr;
  SetFocus(nullptr);
  // A deferred preset save refuses the next OK: the sheet stays and the
  // page shows what its settings say.
  EXPECT_EQ(apply(TRUE), PSNRET_NOERROR);
  EXPECT_FALSE(IsWindowEnabled(quiet->window));
  ctx->work->changeFlags |= kChangeSavePending;
  PSHNOTIFY n{};
  n.hdr.code = PSN_APPLY;
  n.lParam = TRUE;
  SendMessageW(page->window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  EXPECT_EQ(GetWindowLongPtrW(page->window, DWLP_MSGRESULT), PSNRET_INVALID_NOCHANGEPAGE);
  EXPECT_TRUE(IsWindowEnabled(quiet->window));
  ctx->work->changeFlags &= ~kChangeSavePending;
  MSG m;
  while (PeekMessageW(&m, page->window, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
  }
  // A later refresh of the page pays first.
  EXPECT_EQ(apply(TRUE), PSNRET_NOERROR);
  DlgRefreshPage(ctx, page, 0);
  EXPECT_TRUE(IsWindowEnabled(quiet->window));
  // The page's windows go and come again: nothing is owed to the new ones.
  EXPECT_EQ(apply(TRUE), PSNRET_NOERROR);
  DestroyWindow(page->window);
  openReal(ctx, page);
  EnableWindow(quiet->window, FALSE);
  DlgPayOwedWindowWork(ctx);
  EXPECT_FALSE(IsWindowEnabled(quiet->window));
  DestroyWindow(page->window);
}

// The deferred layout's full refresh comes right after WM_INITDIALOG filled
// the lists: a list whose change class is met is left as the init filled it
// while the settings are the ones it was filled from and its entries went
// untouched through its procedure; a setting moved in between, or entries
// changed through the procedure, have it filled again. (Entries removed
// behind the procedure's back show which.)
TEST_F(Change, TheLayoutFillsAListAgainOnlyWhenItsSettingsOrEntriesMovedSinceTheInit) {
  ctx->work->modules->modules[0].dialog = nullptr;
  PageDef* page = nullptr;
  int index = -1;
  auto* pages = TableRows<PageDef>(ctx->pages);
  for (WORD p = 0; p < ctx->pages->count && !page; ++p)
    for (int i = 0; i < pages[p].controlCount; ++i) {
      const ControlDef& c = pages[p].controls[i];
      if ((c.kind == 43 || c.kind == 48) && c.item && c.node) {
        page = &pages[p];
        index = i;
        break;
      }
    }
  ASSERT_NE(page, nullptr);
  // Shown as a list box (a combo keeps the entries it recorded even when
  // filled again), with a change class the layout finds met.
  page->controls[index].kind = 42;
  page->controls[index].flags |= 0x00010000;
  struct Case {
    const char* what;
    bool moveSetting, throughProcedure;
    bool filledAgain;
  };
  const Case cases[] = {
      {"nothing moved", false, false, false},
      {"a setting moved", true, false, true},
      {"entries changed through the procedure", false, true, true},
  };
  for (const Case& k : cases) {
    CtxAddChangeFlags(ctx, 0x011F0000);
    ctx->currentPage = page->pageId;
    HWND window = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(window, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&DlgProc));
    for (int i = 0; i < page->controlCount; ++i) windowFor(page->controls[i], window, i);
    SendMessageW(window, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(ctx));
    ControlDef* c = &page->controls[index];
    ASSERT_EQ(page->window, window) << k.what;
    ASSERT_NE(c->window, nullptr) << k.what;
    const LRESULT filled = SendMessageW(c->window, LB_GETCOUNT, 0, 0);
    ASSERT_GT(filled, 0) << k.what;
    CallWindowProcW(c->oldProc, c->window, LB_DELETESTRING, 0, 0);
    if (k.moveSetting) ItemSetRaw(ctx, kItemCopies, ItemGetRaw(ctx, kItemCopies, nullptr) + 1);
    if (k.throughProcedure) SendMessageW(c->window, LB_DELETESTRING, 0, 0);
    pump();  // the deferred layout
    EXPECT_EQ(ctx->work->layoutPending, 0) << k.what;
    EXPECT_EQ(SendMessageW(c->window, LB_GETCOUNT, 0, 0), k.filledAgain ? filled : filled - 1) << k.what;
    DestroyWindow(window);
  }
}

}  // namespace
