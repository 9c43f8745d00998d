// The job type module: its commands and events in every library's rows, the
// separation-sheet judge, and its dialogs driven by a scripted user (the
// password confirmation, secrets never left behind, the version dialog's
// kept text, the disk limit and the hidden-function gesture).
#include <string>
#include <vector>

#include "features/fm_codes.h"
#include "features/fm_exclusion_rows.h"
#include "features/fm_graphics_rows.h"
#include "features/fm_job.h"
#include "fm_fixture.h"
#include "message_boxes.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/page_lookup.h"
#include "storage/data_folders.h"
#include "storage/profile.h"

namespace {

namespace ui = zplat::ui;

enum : WORD {
  kCopies = 12,
  kCycle = 411,
  kAdjustVer = 701,
  kJobTypePrnMethod = 209,
  kJobPassword = 207,
  kDriverVersion = 1292,
  kDiskSpace = 681,
  kHidden3 = 450,
  kHidden5 = 452,
  kCtrlWaterMark = 542,
};
constexpr DWORD kChangeJobPassword = 0x8000000;

const char* kJobTypeLibrary = R"(
1019 DIALOGEX 0, 0, 252, 200
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
BEGIN
  EDITTEXT 2241, 10, 10, 100, 12
  EDITTEXT 2245, 10, 30, 100, 12
  EDITTEXT 2243, 10, 50, 100, 12
  DEFPUSHBUTTON "OK", 1, 130, 180, 50, 14
  PUSHBUTTON "Cancel", 2, 190, 180, 50, 14
END
4005 DIALOGEX 0, 0, 200, 80
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
BEGIN
  EDITTEXT 2527, 10, 10, 100, 12
  DEFPUSHBUTTON "OK", 1, 80, 60, 50, 14
  PUSHBUTTON "Cancel", 2, 140, 60, 50, 14
END
1025 DIALOGEX 0, 0, 200, 80
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
BEGIN
  DEFPUSHBUTTON "OK", 1, 80, 60, 50, 14
  PUSHBUTTON "Cancel", 2, 140, 60, 50, 14
END
1065 DIALOGEX 0, 0, 200, 80
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
BEGIN
  DEFPUSHBUTTON "OK", 1, 80, 60, 50, 14
  PUSHBUTTON "Cancel", 2, 140, 60, 50, 14
END
4029 DIALOGEX 0, 0, 200, 80
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
BEGIN
  EDITTEXT 3110, 10, 10, 100, 12
  DEFPUSHBUTTON "OK", 1, 80, 60, 50, 14
  PUSHBUTTON "Cancel", 2, 140, 60, 50, 14
END
STRINGTABLE
BEGIN
  10034 "The passwords differ."
  10051 "The merge file name is not allowed."
END
)";

// The job password edit shows rdmJOBPassword (symbol 179).
ControlDef g_jobType[3] = {{0, 2241, 61}, {179, 2245, 61}, {0, 2243, 61}};
ControlDef g_confirm[1] = {{0, 2527, 61}};
ControlDef g_disk[1] = {{0, 3110, 61}};
PageDef g_jobTypePages[] = {
    {1019, 0, 0x4, "ZLD_IDD_DIALOG_PRINTTYPE", 0, g_jobType, 0, 3},
    {4005, 0, 0x4, "ZLD_IDD_DIALOG_PASSWORD_INPUT", 0, g_confirm, 0, 1},
    {1025, 0, 0x4, "ZLD_IDD_DIALOG_VERSION", 0, nullptr, 0, 0},
    {1065, 0, 0x4, "ZLD_IDD_DIALOG_HIDDEN_FUNC", 0, nullptr, 0, 0},
    {4029, 0, 0x4, "ZLD_IDD_DIALOG_DISKLIMIT", 0, g_disk, 0, 1},
    {1003, 0, 0x11, "ZLD_IDD_EDIT", 0, nullptr, 0, 0},
    {1021, 0, 0x24, "ZLD_IDD_NESTED", 0, nullptr, 0, 0},
};

class JobType : public zelt::test::FeatureFixture {
 protected:
  const char* library() const override { return kJobTypeLibrary; }
  PageDef* pages(WORD* count) const override {
    *count = static_cast<WORD>(std::size(g_jobTypePages));
    return g_jobTypePages;
  }
  INT_PTR run(WORD dialog, std::vector<ui::Action> script) {
    ui::setScript(std::move(script));
    return DlgRunSubDialog(ctx, 4, dialog, nullptr);
  }
  // The device-sheet dialogs write printer data: the context's handle
  // gets administer access.
  void administer() {
    ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
    PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::u16string name = u"Q1";
    ASSERT_TRUE(OpenPrinterW(name.data(), &admin_, &d));
    ctx->printer = admin_;
  }
  void TearDown() override {
    if (admin_) {
      ctx->printer = printer;
      ClosePrinter(admin_);
    }
    FeatureFixture::TearDown();
  }
  HANDLE admin_ = nullptr;
  std::u16string text(WORD id) {
    WCHAR out[260] = {};
    ItemGetTextN(ctx, ItemFind(ctx, id), out, 260);
    return out;
  }
};

int16_t Raw16(DrvContext* ctx, WORD id) { return static_cast<int16_t>(ItemGetRaw(ctx, id, nullptr)); }

// Commands 901 and 329-331 answer in all three libraries; 250 and 324 only
// in the printer-interface library.
TEST_F(JobType, CommandsAnswerInTheirLibraries) {
  const FmCommandHook hooks[] = {kFmUiRows[9].command, kFmExclusionRows[9].command, kFmGraphicsRows[9].command};
  for (int lib = 0; lib < 3; ++lib) {
    ItemSetRaw(ctx, kCopies, 3);
    ItemSetRaw(ctx, kCycle, 7);
    EXPECT_EQ(hooks[lib](ctx, BUILT_IN_FUNC_COPYCOPIESTOSEPSHEETCYCLECOPIES, nullptr), 1) << lib;
    EXPECT_EQ(Raw16(ctx, kCycle), 3) << lib;
    // No copies: the cycle stays.
    ItemSetRaw(ctx, kCopies, 0);
    EXPECT_EQ(hooks[lib](ctx, BUILT_IN_FUNC_COPYCOPIESTOSEPSHEETCYCLECOPIES, nullptr), 1) << lib;
    EXPECT_EQ(Raw16(ctx, kCycle), 3) << lib;
    // The range table is empty: the adjust positions are claimed, not moved.
    ItemSetRaw(ctx, kAdjustVer, static_cast<uint64_t>(-30000));
    EXPECT_EQ(hooks[lib](ctx, BUILT_IN_FUNC_CORRECT_ADJUSTPOSVER, nullptr), 1) << lib;
    EXPECT_EQ(Raw16(ctx, kAdjustVer), -30000) << lib;
    EXPECT_EQ(hooks[lib](ctx, BUILT_IN_FUNC_CALL_ALERT, nullptr), lib == 0 ? 1 : 0) << lib;
    EXPECT_EQ(hooks[lib](ctx, BUILT_IN_FUNC_RESET, nullptr), 0) << lib;
  }
}

// The answers other code relies on, and what each library's row passes on.
TEST_F(JobType, EventAnswersInEveryLibrary) {
  const FmEventHook hooks[] = {kFmUiRows[9].event, kFmExclusionRows[9].event, kFmGraphicsRows[9].event};
  struct {
    DWORD code;
    uint64_t start, answer[3];  // per library
  } cases[] = {
      {kFmEventFitPaper, 0, {1, 1, 1}},
      {kFmEventOptionQueryStart, 0, {1, 1, 0}},  // the graphics library asks no device
      {kFmEventAllResolutions, 0, {0, 0, 0}},  // answered 0: the start value stays
      {kFmEventAllBins, 0, {0, 0, 0}},  // not the module's
  };
  for (const auto& c : cases)
    for (int lib = 0; lib < 3; ++lib) {
      FmAnswerEvent e{c.start};
      hooks[lib](ctx, c.code, &e, nullptr);
      EXPECT_EQ(e.answer, c.answer[lib]) << c.code << " in library " << lib;
    }
  // Event 67 marks the changed choice; 66 hides the watermark controls of
  // page 1003 while their lock is on, and nothing on another page.
  ControlDef choice{0, 2089, 42};
  FmControlEvent changed{&choice};
  hooks[1](ctx, kFmEventChoiceChanged, &changed, nullptr);
  EXPECT_EQ(choice.marks & 2u, 2u);
  ItemSetRaw(ctx, kCtrlWaterMark, 1);
  FmPageControlEvent shown{CtxFindPage(ctx, 1021), &choice};
  hooks[0](ctx, kFmEventControlShown, &shown, nullptr);
  EXPECT_EQ(choice.state & 3u, 0u);
  shown.page = CtxFindPage(ctx, 1003);
  hooks[2](ctx, kFmEventControlShown, &shown, nullptr);
  EXPECT_EQ(choice.state & 3u, 1u);
  ControlDef other{0, 2100, 42};
  shown.control = &other;
  hooks[0](ctx, kFmEventControlShown, &shown, nullptr);
  EXPECT_EQ(other.state & 3u, 0u);
}

// Event 34 on a nested-sheet page puts the flagged matching slots back
// (and clears the flags through event 35); another page keeps them.
TEST_F(JobType, RolledBackNestedSheetRestoresFlaggedMatchingSlots) {
  ItemSetRaw(ctx, 981, 4);
  ItemSetRaw(ctx, 982, 5);
  ctx->work->cmm.slots[1] = 2;
  ctx->work->cmm.slots[2] = 3;
  ctx->work->cmm.slotFlags = 2;  // the text slot only
  FmPageEvent plain{CtxFindPage(ctx, 1003)};
  CtxBroadcastEvent(ctx, kFmEventDialogRolledBack, &plain);
  EXPECT_EQ(ItemGetRaw(ctx, 981, nullptr), 4u);
  FmPageEvent nested{CtxFindPage(ctx, 1021)};
  CtxBroadcastEvent(ctx, kFmEventDialogRolledBack, &nested);
  EXPECT_EQ(ItemGetRaw(ctx, 981, nullptr), 2u);
  EXPECT_EQ(ItemGetRaw(ctx, 982, nullptr), 5u);
  EXPECT_EQ(ctx->work->cmm.slotFlags, 0);
}

TEST_F(JobType, SeparationJudgeComparesSigned16BitValues) {
  struct {
    int copies, cycle;
    uint32_t judge;
  } cases[] = {{1, 3, 1}, {3, 3, 0}, {5, 3, 0}, {1, -1, 0}, {-2, 1, 1}};
  for (const auto& c : cases) {
    ItemSetRaw(ctx, kCopies, static_cast<uint64_t>(c.copies));
    ItemSetRaw(ctx, kCycle, static_cast<uint64_t>(c.cycle));
    EXPECT_EQ(FmJobJudgeHookItem(ctx, 1446), c.judge) << c.copies << " " << c.cycle;
    EXPECT_EQ(FmJobJudgeHookItem(ctx, 1447), 0u);
  }
}

// Method 1: a changed job password is confirmed on OK. A different
// confirmation shows 10034, empties the password and keeps the dialog;
// the same closes it. Nothing typed into a confirmation stays behind.
TEST_F(JobType, ChangedPasswordIsConfirmedBeforeTheDialogCloses) {
  ItemSetRaw(ctx, kJobTypePrnMethod, 1);
  zelt::test::ScriptedMessageBoxes boxes({{u"", u"The passwords differ.", zelt::test::ExpectedBox::kAnyStyle, IDOK}});
  const INT_PTR result = run(1019, {ui::type(2245, u"s3cret"), ui::click(IDOK), ui::type(2527, u"s3cre7"),
                                    ui::click(IDOK), ui::type(2245, u"n3w"), ui::click(IDOK), ui::type(2527, u"n3w"),
                                    ui::click(IDOK)});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(boxes.left(), 0u);
  EXPECT_EQ(ui::actionsLeft(), 0u);
  EXPECT_EQ(CtxGetChangeFlags(ctx) & kChangeJobPassword, 0u);
  EXPECT_EQ(FmJobConfirmationHeld(), 0);
}

// A confirmation dialog cancelled empties the password and keeps the job
// type dialog open.
TEST_F(JobType, CancelledConfirmationEmptiesThePassword) {
  ItemSetRaw(ctx, kJobTypePrnMethod, 1);
  std::u16string seen = u"unread";
  struct Look {
    static void edit(void* arg) {
      WCHAR t[16] = {};
      GetWindowTextW(GetDlgItem(GetActiveWindow(), 2245), t, 16);
      *static_cast<std::u16string*>(arg) = t;
    }
  };
  const INT_PTR result = run(1019, {ui::type(2245, u"abc"), ui::click(IDOK), ui::click(IDCANCEL),
                                    ui::call(Look::edit, &seen), ui::click(IDCANCEL)});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(seen, u"");
  EXPECT_EQ(ui::actionsLeft(), 0u);
}

// The check that cannot get its block refuses: the dialog stays open and
// no confirmation dialog is shown.
TEST_F(JobType, APasswordCheckWithoutItsBlockKeepsTheDialogOpen) {
  ItemSetRaw(ctx, kJobTypePrnMethod, 1);
  struct Fail {
    static void next(void*) { zplat::faults::arm("alloc", 0, 1); }
  };
  const INT_PTR result =
      run(1019, {ui::type(2245, u"abc"), ui::call(Fail::next, nullptr), ui::click(IDOK), ui::click(IDCANCEL)});
  zplat::faults::clear();
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(ui::actionsLeft(), 0u);
}

// The version dialog shows the defaults file's dummy version and puts the
// kept one back whenever it closes, Cancel included.
TEST_F(JobType, VersionDialogPutsTheKeptVersionBackOnEveryClose) {
  const std::u16string ini = SfileGetDefaultsIniPath(ctx);
  for (size_t i = 3; i < ini.size(); ++i)
    if (ini[i] == u'\\') CreateDirectoryW(ini.substr(0, i).c_str(), nullptr);
  ASSERT_TRUE(ProfWriteString(u"common", u"DummyVersion", u"9.9.9", ini.c_str()));
  ItemSetText(ctx, ItemFind(ctx, kDriverVersion), u"1.2.3");
  PageDef* page = CtxFindPage(ctx, 1025);
  for (WORD button : {IDOK, IDCANCEL}) {
    FmJobDialogHook(ctx, page, nullptr, WM_INITDIALOG, 0, 0, nullptr);
    EXPECT_EQ(text(kDriverVersion), u"9.9.9");
    FmJobDialogHook(ctx, page, nullptr, WM_COMMAND, button, 0, nullptr);
    EXPECT_EQ(text(kDriverVersion), u"1.2.3") << button;
  }
  // Without a dummy text nothing is kept or shown.
  ASSERT_TRUE(ProfWriteString(u"common", u"DummyVersion", nullptr, ini.c_str()));
  FmJobDialogHook(ctx, page, nullptr, WM_INITDIALOG, 0, 0, nullptr);
  EXPECT_EQ(text(kDriverVersion), u"1.2.3");
  EXPECT_EQ(FmJobVersionKept(ctx), 0);
}

// Disk limit -1 keeps the dialog; a limit is stored in printer data.
TEST_F(JobType, DiskLimitMustBeEntered) {
  administer();
  PageDef* page = CtxFindPage(ctx, 4029);
  ItemSetRaw(ctx, kDiskSpace, static_cast<uint64_t>(-1));
  EXPECT_EQ(FmJobDialogHook(ctx, page, nullptr, WM_COMMAND, IDOK, 0, nullptr), 1);
  ItemSetRaw(ctx, kDiskSpace, 250);
  EXPECT_EQ(FmJobDialogHook(ctx, page, nullptr, WM_COMMAND, IDOK, 0, nullptr), 0);
  DWORD type = 0, value = 0, needed = 0;
  std::u16string name = u"DiskLimit";
  ASSERT_EQ(GetPrinterDataW(printer, name.data(), &type, reinterpret_cast<BYTE*>(&value), 4, &needed), 0u);
  EXPECT_EQ(value, 250u);
}

// The hidden-function gesture opens dialog 1065 only while rdmCallSrc is 1;
// its OK stores RMFSave, and with the disk-limit function a cancelled
// disk-limit dialog keeps it open.
TEST_F(JobType, HiddenFunctionGestureNeedsTheCallerFlag) {
  administer();
  PageDef* page = CtxFindPage(ctx, 1003);
  FmPageControlEvent gesture{page, nullptr};
  CtxSetCallSrc(ctx, 0);
  ui::setScript({});
  CtxBroadcastEvent(ctx, kFmEventHiddenFunction, &gesture);
  EXPECT_EQ(ui::stallCount(), 0);
  CtxSetCallSrc(ctx, 1);
  ItemSetRaw(ctx, kHidden3, 1);
  ItemSetRaw(ctx, kHidden5, 1);
  ui::setScript({ui::click(IDOK), ui::click(IDCANCEL), ui::click(IDCANCEL)});
  CtxBroadcastEvent(ctx, kFmEventHiddenFunction, &gesture);
  EXPECT_EQ(ui::actionsLeft(), 0u);
  DWORD type = 0, value = 0, needed = 0;
  std::u16string name = u"RMFSave";
  EXPECT_EQ(GetPrinterDataW(printer, name.data(), &type, reinterpret_cast<BYTE*>(&value), 4, &needed), 0u);
  EXPECT_EQ(value, 1u);
}

// Pastes: the user id takes letters and digits only, a password edit never.
TEST_F(JobType, PasteChecksOfTheJobTypeDialog) {
  PageDef* page = CtxFindPage(ctx, 1019);
  HWND owner = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  page->window = owner;
  auto put = [&](const char* s) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    const size_t n = strlen(s) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n);
    memcpy(GlobalLock(block), s, n);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
  };
  struct {
    const char* clip;
    ControlDef* control;
    LRESULT swallowed;
  } cases[] = {{"ab-c", &page->controls[0], 1}, {"abc1", &page->controls[0], 0}, {"abc1", &page->controls[1], 1}};
  for (const auto& c : cases) {
    put(c.clip);
    EXPECT_EQ(FmJobDialogHook(ctx, page, c.control, WM_PASTE, 0, 0, nullptr), c.swallowed) << c.clip;
  }
  page->window = nullptr;
  DestroyWindow(owner);
}

}  // namespace
