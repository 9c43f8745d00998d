// Dispatch of dialog messages to a control's kind through the hook chain,
// the combo selection by item data, and the re-initialisation lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "control_kinds.h"
#include "dialogs/dialog_change.h"
#include "dialogs/dialog_proc.h"
#include "features/dialog_services.h"
#include "features/feature_module.h"
#include "features/fm_hooks.h"
#include "model_context.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/page_lookup.h"
#include "test_library.h"

namespace {

// One feature module whose dialog hook records what it is asked and claims
// the messages a test names.
struct Recorder {
  std::vector<UINT> asked;
  std::vector<UINT> claims;
};
Recorder g_recorder;

LRESULT recordingHook(DrvContext*, PageDef*, ControlDef* control, UINT msg, WPARAM, LPARAM, void*) {
  if (!control) return 0;
  g_recorder.asked.push_back(msg);
  for (UINT m : g_recorder.claims)
    if (m == msg) return 1;
  return 0;
}

const FeatureModule kRecorderModule[1] = {{0, nullptr, nullptr, recordingHook, nullptr}};

class Dispatch : public zelt::test::ModelContextTest {
 protected:
  void SetUp() override {
    zelt::test::setModuleTable(kRecorderModule, 1);
    ModelContextTest::SetUp();
    g_recorder = Recorder{};
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    page = CtxFindPage(ctx, 1002);
    ASSERT_NE(page, nullptr);
    page->window = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(page->window, nullptr);
  }
  void TearDown() override {
    if (page && page->window) DestroyWindow(page->window);
    ModelContextTest::TearDown();
    zelt::test::setModuleTable(nullptr, 0);
  }
  HWND child(const char16_t* cls, WORD id) {
    return CreateWindowExW(0, cls, u"", WS_CHILD, 0, 0, 10, 10, page->window,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  }
  // Whether a WM_PAINT waits for the page (taken from the queue).
  bool paintPosted() {
    MSG msg;
    bool found = false;
    while (PeekMessageW(&msg, page->window, WM_PAINT, WM_PAINT, PM_REMOVE)) found = true;
    return found;
  }
  // The window of page `pg` (the fixture's page keeps its own), made the
  // page's and carrying the context as a page window does.
  HWND windowFor(PageDef* pg) {
    HWND window = pg == page ? page->window
                             : CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    pg->window = window;
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
    return window;
  }
  DrvContext* ctx = nullptr;
  PageDef* page = nullptr;
};

}  // namespace

TEST_F(Dispatch, HiddenControlsAndTheIconListsRightClickAreIgnored) {
  ControlDef* c = CtxFindControlByDlgId(ctx, page, 2017);
  ASSERT_NE(c, nullptr);
  g_recorder.claims = {WM_LBUTTONDOWN, WM_RBUTTONDOWN};
  c->state = 1;  // hidden
  EXPECT_EQ(CtlHandleMessage(ctx, page, c, WM_LBUTTONDOWN, 0, 0), 0);
  EXPECT_TRUE(g_recorder.asked.empty());
  c->state = 0;
  EXPECT_EQ(CtlHandleMessage(ctx, page, c, WM_LBUTTONDOWN, 0, 0), 1);
  EXPECT_TRUE(paintPosted());
  ControlDef icons{};
  icons.controlId = 2001;
  icons.kind = 50;
  g_recorder.asked.clear();
  EXPECT_EQ(CtlHandleMessage(ctx, page, &icons, WM_RBUTTONDOWN, 0, 0), 0);
  EXPECT_TRUE(g_recorder.asked.empty());
}

TEST_F(Dispatch, ClaimedMessagesRepaintThePageExceptDrawingOnes) {
  ControlDef* c = CtxFindControlByDlgId(ctx, page, 2017);
  ASSERT_NE(c, nullptr);
  g_recorder.claims = {WM_DRAWITEM, WM_CTLCOLORLISTBOX, WM_CTLCOLORSCROLLBAR, WM_MOUSEMOVE};
  for (UINT m : {WM_DRAWITEM, WM_CTLCOLORLISTBOX, WM_CTLCOLORSCROLLBAR}) {
    EXPECT_EQ(CtlHandleMessage(ctx, page, c, m, 0, 0), 1);
    EXPECT_FALSE(paintPosted()) << m;
  }
  EXPECT_EQ(CtlHandleMessage(ctx, page, c, WM_MOUSEMOVE, 0, 0), 1);
  EXPECT_TRUE(paintPosted());
  // Nothing claims and the kind has no handler: no repaint.
  EXPECT_EQ(CtlHandleMessage(ctx, page, c, WM_KEYDOWN, 0, 0), 0);
  EXPECT_FALSE(paintPosted());
  // A bar's left click never reaches its kind.
  ControlDef bar{};
  bar.kind = 84;
  EXPECT_EQ(CtlDispatchMessage(ctx, page, &bar, WM_LBUTTONDOWN, 0, 0), 0);
}

// A page's message for its controls still reaches a module for a control
// whose kind has no message handler, until one claims it.
TEST_F(Dispatch, PageMessagesReachTheModulesForControlsWithoutAHandler) {
  ControlDef* label = nullptr;
  for (int i = 0; i < page->controlCount && !label; ++i) {
    const ControlKind* kind = CtlFindKind(page->controls[i].kind);
    if (kind && !kind->message) label = &page->controls[i];
  }
  ASSERT_NE(label, nullptr);
  label->window = child(u"Static", label->controlId);
  SetWindowLongPtrW(page->window, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
  DlgProc(page->window, WM_CTLCOLORSTATIC, 0, 0);
  EXPECT_EQ(std::count(g_recorder.asked.begin(), g_recorder.asked.end(), UINT{WM_CTLCOLORSTATIC}), 1);
  g_recorder.claims = {WM_CTLCOLORSTATIC};
  EXPECT_EQ(DlgProc(page->window, WM_CTLCOLORSTATIC, 0, 0), 1);
}

// A subclassed control's message reaches the modules once, whether the
// procedure acts on it itself or not; a claimed one goes no further, one
// nobody claims passes on to the control's own procedure. A hook replaced
// in place is heeded from the next message on.
TEST_F(Dispatch, ASubclassedControlsMessagesReachTheModulesOnceThenPassOn) {
  ControlDef* c = CtxFindControlByDlgId(ctx, page, 2017);
  ASSERT_NE(c, nullptr);
  c->window = CreateWindowExW(0, u"BUTTON", u"abc", WS_CHILD, 0, 0, 10, 10, page->window,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(c->controlId)), nullptr, nullptr);
  ASSERT_NE(c->window, nullptr);
  SetWindowLongPtrW(page->window, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
  c->oldProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(c->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CtlSubclassProc)));
  SetWindowLongPtrW(c->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(c));
  // WM_GETTEXTLENGTH passes on unless claimed; WM_KEYUP is one the
  // procedure looks at itself.
  const struct {
    UINT msg;
    bool claimed;
    LRESULT result;
  } cases[] = {
      {WM_GETTEXTLENGTH, false, 3},
      {WM_GETTEXTLENGTH, true, 0},
      {WM_KEYUP, false, 0},
      {WM_KEYUP, true, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.msg << (k.claimed ? " claimed" : ""));
    g_recorder = Recorder{};
    if (k.claimed) g_recorder.claims = {k.msg};
    EXPECT_EQ(SendMessageW(c->window, k.msg, 'A', 0), k.result);
    EXPECT_EQ(g_recorder.asked, std::vector<UINT>{k.msg});
  }
  // A quiet hook in the row: nobody is asked and the message passes on.
  ModuleList* list = ctx->work->modules;
  ASSERT_NE(list, nullptr);
  list->modules[0].dialog = FmCmmDialogHook;
  g_recorder = Recorder{};
  g_recorder.claims = {WM_GETTEXTLENGTH};
  EXPECT_EQ(SendMessageW(c->window, WM_GETTEXTLENGTH, 0, 0), 3);
  EXPECT_TRUE(g_recorder.asked.empty());
  list->modules[0].dialog = recordingHook;
  EXPECT_EQ(SendMessageW(c->window, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_EQ(g_recorder.asked, std::vector<UINT>{WM_GETTEXTLENGTH});
}

TEST_F(Dispatch, CommandsGoToTheChainThenToTheNamedControl) {
  ControlDef* c = CtxFindControlByDlgId(ctx, page, 2017);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(CtlHandleCommand(ctx, page, c, MAKEWPARAM(2017, CBN_SELCHANGE), 0), 0);
  EXPECT_EQ(g_recorder.asked, (std::vector<UINT>{WM_COMMAND}));
  EXPECT_FALSE(paintPosted());
  g_recorder.claims = {WM_COMMAND};
  EXPECT_EQ(CtlHandleCommand(ctx, page, c, MAKEWPARAM(2017, CBN_SELCHANGE), 0), 1);
  EXPECT_TRUE(paintPosted());
}

TEST_F(Dispatch, InitInstallsTheKindsProcedureOnceUnlessClaimed) {
  ControlDef* button = CtxFindControlByDlgId(ctx, page, 2038);
  ASSERT_NE(button, nullptr);
  button->window = child(u"button", 2038);
  const LONG_PTR original = GetWindowLongPtrW(button->window, GWLP_WNDPROC);
  g_recorder.claims = {WM_INITDIALOG};
  EXPECT_EQ(CtlInitControl(ctx, page, button), 0);
  EXPECT_EQ(button->oldProc, nullptr);
  g_recorder.claims.clear();
  CtlInitControl(ctx, page, button);
  EXPECT_EQ(GetWindowLongPtrW(button->window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&CtlButtonProc));
  EXPECT_EQ(GetWindowLongPtrW(button->window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(button));
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(button->oldProc), original);
  CtlInitControl(ctx, page, button);
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(button->oldProc), original);
  // The stand-in procedure hands messages on to the button's own.
  SetWindowTextW(button->window, u"Save");
  WCHAR text[8] = {};
  EXPECT_EQ(GetWindowTextW(button->window, text, 8), 4);
  // A control whose kind is not in the table gets no procedure.
  ControlDef odd{};
  odd.kind = 7;
  odd.window = child(u"static", 9999);
  EXPECT_EQ(CtlInitControl(ctx, page, &odd), 0);
  EXPECT_EQ(odd.oldProc, nullptr);
}

// A refresh asks the modules once whether they take a control's WM_PAINT
// and WM_INITDIALOG: a hook put in the row between two refreshes is heard
// by the next one, and one that claims a control's refresh or init keeps
// the kind's own from running.
TEST_F(Dispatch, ARefreshAsksTheModulesAsTheyStandWhenItStarts) {
  for (int i = 0; i < page->controlCount; ++i) {
    ControlDef* c = &page->controls[i];
    c->window = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, page->window,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(c->controlId)), nullptr, nullptr);
  }
  // A control whose change class the refresh meets is initialised again
  // (the button: its kind brings a procedure of its own).
  constexpr DWORD kClass = 0x00010000;  // a change class among a control's flags
  ControlDef* classed = CtxFindControlByDlgId(ctx, page, 2038);
  ASSERT_NE(classed, nullptr);
  classed->flags |= kClass;
  const ControlKind* kind = CtlFindKind(classed->kind);
  ASSERT_TRUE(kind && kind->windowProc);
  ModuleList* list = ctx->work->modules;
  ASSERT_NE(list, nullptr);
  struct Case {
    FmDialogHook hook;
    std::vector<UINT> claims;
    bool asked;
  };
  const Case cases[] = {
      {recordingHook, {WM_PAINT, WM_INITDIALOG}, true},
      {FmCmmDialogHook, {}, false},
      {recordingHook, {}, true},
      {FmCmmDialogHook, {}, false},
  };
  size_t paints = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << (k.asked ? "recording" : "quiet") << " claims " << k.claims.size());
    list->modules[0].dialog = k.hook;
    g_recorder = Recorder{};
    g_recorder.claims = k.claims;
    CtxAddChangeFlags(ctx, kClass);
    DlgRefreshPage(ctx, page, 1);
    const size_t painted = static_cast<size_t>(std::count(g_recorder.asked.begin(), g_recorder.asked.end(), WM_PAINT));
    const size_t inits =
        static_cast<size_t>(std::count(g_recorder.asked.begin(), g_recorder.asked.end(), WM_INITDIALOG));
    if (!k.asked) {
      EXPECT_TRUE(g_recorder.asked.empty());
    } else {
      EXPECT_GT(painted, 0u);
      if (paints == 0) paints = painted;
      EXPECT_EQ(painted, paints);
      EXPECT_GE(inits, 1u);
    }
    // The kind's procedure comes with the first init no module claimed.
    EXPECT_EQ(classed->oldProc == nullptr, &k == &cases[0]);
    EXPECT_EQ(CtxGetChangeFlags(ctx) & kClass, 0u);
  }
}

TEST_F(Dispatch, SelectByItemDataFindsTheItemOrReturnsTheCount) {
  ControlDef* c = CtxFindControlByDlgId(ctx, page, 2017);
  ASSERT_NE(c, nullptr);
  c->window = child(u"combobox", 2017);
  for (int i = 0; i < 3; ++i) {
    const LRESULT at = SendMessageW(c->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x"));
    SendMessageW(c->window, CB_SETITEMDATA, static_cast<WPARAM>(at), 100 + i);
  }
  SendMessageW(c->window, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(CtlSelectByItemData(ctx, page, 2017, 555), 3);
  EXPECT_EQ(SendMessageW(c->window, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(CtlSelectByItemData(ctx, page, 2017, 102), 0);  // the kind has no command handler yet
  EXPECT_EQ(SendMessageW(c->window, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(CtlSelectByItemData(ctx, page, 4321, 102), 0);
}

TEST_F(Dispatch, ReinitialisationSkipsClosedPagesAndMissingControls) {
  // Page 1002 is open, page 1001 is not: only 1002's tray choice is asked.
  DlgReinitTrayChoices(ctx);
  EXPECT_EQ(g_recorder.asked, (std::vector<UINT>{WM_INITDIALOG}));
  g_recorder.asked.clear();
  const ReinitEntry list[] = {{1002, 4321}, {4999, 2007}, {1002, 2066}, {0, 0}, {1002, 2017}};
  DlgReinitControls(ctx, list);
  EXPECT_EQ(g_recorder.asked.size(), 1u);
}

// The built-in page hook sets the feed-edge labels of the option page from
// the language library and claims nothing.
TEST_F(Dispatch, BuiltinHookSetsTheOptionPageLabels) {
  PageDef* options = CtxFindPage(ctx, 1011);
  ASSERT_NE(options, nullptr);
  options->window = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  for (WORD id : {2173, 2175})
    CreateWindowExW(0, u"static", u"", WS_CHILD, 0, 0, 10, 10, options->window,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  ItemSetRaw(ctx, 235, 0);
  EXPECT_EQ(DlgBuiltinPageHook(ctx, options, nullptr, WM_INITDIALOG, 0, 0), 0);
  WCHAR text[64] = {};
  GetDlgItemTextW(options->window, 2173, text, 64);
  EXPECT_EQ(std::u16string(text), u"Feed edge: long");
  GetDlgItemTextW(options->window, 2175, text, 64);
  EXPECT_EQ(std::u16string(text), u"Feed edge: short");
  ItemSetRaw(ctx, 235, 1);
  DlgBuiltinPageHook(ctx, options, nullptr, WM_INITDIALOG, 0, 0);
  GetDlgItemTextW(options->window, 2173, text, 64);
  EXPECT_EQ(std::u16string(text), u"Feed edge: short");
  // With a control it answers at once.
  EXPECT_EQ(DlgBuiltinPageHook(ctx, options, CtxFindControlByDlgId(ctx, options, 2173), WM_INITDIALOG, 0, 0), 0);
  DestroyWindow(options->window);
  options->window = nullptr;
}

// A page's message for its controls reaches a kind's handler whether or not
// a module takes it; a module that takes it is offered it first, a quiet
// one is never asked.
TEST_F(Dispatch, APagesMessageReachesTheKindWithTheModulesAskedOnlyWhenTheyTakeIt) {
  PageDef* barPage = nullptr;
  ControlDef* bar = nullptr;
  for (WORD p = 0; ctx->pages && p < ctx->pages->count && !bar; ++p) {
    PageDef* pg = &TableRows<PageDef>(ctx->pages)[p];
    for (int i = 0; i < pg->controlCount && !bar; ++i) {
      ControlDef* c = &pg->controls[i];
      const auto* data = static_cast<const KindDataBar*>(CtlGetKindData(c, 3));
      if (c->kind == 84 && data && data->backgroundBitmap) bar = c, barPage = pg;
    }
  }
  ASSERT_NE(bar, nullptr);
  HWND window = windowFor(barPage);
  bar->window = CreateWindowExW(0, u"Static", u"", WS_CHILD, 0, 0, 10, 10, window,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(bar->controlId)), nullptr, nullptr);
  bar->state = 0;
  ModuleList* list = ctx->work->modules;
  ASSERT_NE(list, nullptr);
  const struct {
    FmDialogHook hook;
    size_t asked;
  } cases[] = {{recordingHook, 1}, {FmCmmDialogHook, 0}, {recordingHook, 1}};
  for (const auto& k : cases) {
    list->modules[0].dialog = k.hook;
    g_recorder = Recorder{};
    SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
    EXPECT_EQ(DlgProc(window, WM_CTLCOLORSCROLLBAR, 0, reinterpret_cast<LPARAM>(bar->window)),
              reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH)))
        << k.asked;
    EXPECT_EQ(std::count(g_recorder.asked.begin(), g_recorder.asked.end(), UINT{WM_CTLCOLORSCROLLBAR}),
              static_cast<long>(k.asked));
  }
  list->modules[0].dialog = recordingHook;
  bar->window = nullptr;
  if (barPage != page) {
    barPage->window = nullptr;
    DestroyWindow(window);
  }
}

// A command reaches the kind of the control it names whether or not a
// module takes WM_COMMAND; a module that takes it is offered it for every
// control with a window until one answers, a quiet one never.
TEST_F(Dispatch, ACommandReachesItsControlsKindWithTheModulesAskedOnlyWhenTheyTakeIt) {
  DlgInitPageOnce(ctx, nullptr);  // binds the controls to their settings
  // A check showing a setting, with another control before it on its page:
  // the walk ends at the one that answers.
  ControlDef* check = nullptr;
  ControlDef* other = nullptr;
  PageDef* cpage = nullptr;
  for (WORD p = 0; ctx->pages && p < ctx->pages->count && !check; ++p) {
    PageDef* pg = &TableRows<PageDef>(ctx->pages)[p];
    other = nullptr;
    for (int i = 0; i < pg->controlCount && !check; ++i) {
      ControlDef* c = &pg->controls[i];
      if (c->kind == 22 && c->item && other)
        check = c, cpage = pg;
      else if (!other && c->kind != 22)
        other = c;
    }
  }
  ASSERT_NE(check, nullptr);
  HWND window = windowFor(cpage);
  ctx->work->layoutPending = 0;
  other->window = CreateWindowExW(0, u"Static", u"", WS_CHILD, 0, 0, 10, 10, window,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(other->controlId)), nullptr, nullptr);
  check->window = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 10, 10, window,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(check->controlId)), nullptr, nullptr);
  check->state = 0;
  ModuleList* list = ctx->work->modules;
  ASSERT_NE(list, nullptr);
  const struct {
    FmDialogHook hook;
    long asked;  // the controls with a window: the check and one other
  } cases[] = {{recordingHook, 2}, {FmCmmDialogHook, 0}, {recordingHook, 2}};
  for (const auto& k : cases) {
    list->modules[0].dialog = k.hook;
    const uint64_t before = ItemGetMappedValue(ctx, check->item);
    CheckDlgButton(window, check->controlId, before ? BST_UNCHECKED : BST_CHECKED);
    g_recorder = Recorder{};
    EXPECT_EQ(DlgProc(window, WM_COMMAND, MAKEWPARAM(check->controlId, BN_CLICKED),
                      reinterpret_cast<LPARAM>(check->window)),
              1)
        << k.asked;
    EXPECT_EQ(ItemGetMappedValue(ctx, check->item), before ? 0u : 1u) << k.asked;
    EXPECT_EQ(std::count(g_recorder.asked.begin(), g_recorder.asked.end(), UINT{WM_COMMAND}), k.asked);
  }
  list->modules[0].dialog = recordingHook;
  check->window = other->window = nullptr;
  if (cpage != page) {
    cpage->window = nullptr;
    DestroyWindow(window);
  }
}
