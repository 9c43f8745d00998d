// Dialogs from templates, the dialog manager, the controls' notifications
// and scripted input.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "ui_library.h"
#include "zplat/paint_host.h"

namespace {

using zelt::test::loadUiLibrary;
using zelt::test::pumpMessages;

// The tests make dialogs from a resource script and check what reaches the dialog procedure and
// what the window calls then report. The fixture loads the script as a library and points g_log at
// a fresh Log. dlgProc writes messages into that Log while a dialog is created, fed scripted input
// and pumped. Tests queue input with setScript, run it through pumpMessages or a modal loop, and
// then compare the recorded order. The last test stands outside the fixture: it loads libraries of
// its own and passes no dialog procedure.
const char* kDialogsScript = R"(
100 DIALOGEX 0, 0, 200, 120
STYLE DS_SETFONT | WS_POPUP | WS_CAPTION
CAPTION "Test"
FONT 8, "MS Shell Dlg"
BEGIN
  LTEXT "Label", 10, 4, 4, 60, 8
  CONTROL "", 11, "ListBox", LBS_OWNERDRAWFIXED | LBS_NOTIFY | WS_TABSTOP, 4, 16, 60, 40
  CONTROL "", 12, "ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | WS_TABSTOP, 70, 16, 60, 40
  EDITTEXT 13, 4, 60, 60, 12
  AUTOCHECKBOX "Check", 14, 70, 60, 60, 10
  AUTORADIOBUTTON "One", 15, 4, 80, 40, 10, WS_GROUP
  AUTORADIOBUTTON "Two", 16, 50, 80, 40, 10
  EDITTEXT 17, 4, 96, 60, 24, ES_MULTILINE
  LISTBOX 18, 140, 16, 50, 40
  COMBOBOX 19, 140, 60, 50, 40, CBS_DROPDOWNLIST
  DEFPUSHBUTTON "OK", 1, 100, 100, 40, 14
  PUSHBUTTON "Cancel", 2, 150, 100, 40, 14
END
101 DIALOGEX 0, 0, 100, 50
STYLE WS_POPUP
BEGIN
  CONTROL "", 20, "NoSuchClass", 0, 0, 0, 10, 10
END
)";

// What dlgProc saw. A command is the pair of control id and notification code taken from
// WM_COMMAND's wParam, so a click on OK is {1, BN_CLICKED}.
struct Log {
  std::vector<std::string> events;
  std::vector<std::pair<int, int>> commands;
  // The control id whose WM_COMMAND ends the dialog with endWith. Zero turns this off.
  int endOn = 0;
  INT_PTR endWith = 0;
  bool aliveAfterEnd = false;
};
// A window procedure gets no fixture pointer, so the running test's log is reached through this
// global. While it is null, dlgProc handles nothing.
Log* g_log = nullptr;

// Returning FALSE leaves a message to the dialog manager's default handling, so only the messages
// answered with TRUE are taken over here.
INT_PTR CALLBACK dlgProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (!g_log) return FALSE;
  switch (msg) {
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      // itemID is unsigned. The cast makes the combo box's selection field, item -1, print as
      // "-1".
      g_log->events.push_back("measure " + std::to_string(mis->CtlID) + ":" + std::to_string(static_cast<int>(mis->itemID)));
      // The height goes back to the sender through the structure. LB_GETITEMHEIGHT later reads
      // this 20 from list 11.
      mis->itemHeight = 20;
      return TRUE;
    }
    case WM_SETFONT: g_log->events.push_back("setfont"); return FALSE;
    // TRUE lets the dialog manager set the first focus. The lParam is the last argument of the
    // create call, so 77 is logged as "initdialog 77".
    case WM_INITDIALOG: g_log->events.push_back("initdialog " + std::to_string(l)); return TRUE;
    case WM_COMMAND:
      g_log->commands.push_back({LOWORD(w), HIWORD(w)});
      if (g_log->endOn && LOWORD(w) == g_log->endOn) {
        EndDialog(h, g_log->endWith);
        // The dialog is still there for the rest of this handler.
        g_log->aliveAfterEnd = IsWindow(h) && IsWindowVisible(h);
      }
      return TRUE;
    case WM_CONTEXTMENU: g_log->events.push_back("contextmenu"); return TRUE;
    case WM_RBUTTONDBLCLK: g_log->events.push_back("rdblclk " + std::to_string(w)); return TRUE;
    default: return FALSE;
  }
}

// Each test gets its own fixture object, and so an empty log and a newly loaded library.
class Dialogs : public testing::Test {
 protected:
  void SetUp() override {
    zplat::ui::reset();
    g_log = &log;
    lib = loadUiLibrary("dlg.dll", kDialogsScript);
    ASSERT_NE(lib, nullptr);
  }
  void TearDown() override {
    // The reset runs while g_log still points at the live member, so a message reaching dlgProc
    // during it has a valid log. The pointer must be dropped before the fixture is destroyed.
    zplat::ui::reset();
    g_log = nullptr;
  }
  HMODULE lib = nullptr;
  Log log;
};

TEST_F(Dialogs, CreationOrderMeasuresOwnerDrawnListsBeforeInitDialog) {
  HWND h = CreateDialogParamW(lib, MAKEINTRESOURCEW(100), nullptr, dlgProc, 77);
  ASSERT_NE(h, nullptr);
  // The fixed-height owner-drawn list asks once, the combo box once for its selection field and
  // once for its items. Controls 18 and 19 are not owner-drawn and must not appear, since the
  // whole vector is compared.
  EXPECT_EQ(log.events, (std::vector<std::string>{"measure 11:0", "measure 12:-1", "measure 12:0", "setfont",
                                                  "initdialog 77"}));
  EXPECT_EQ(GetFocus(), GetDlgItem(h, 11));  // the first tab stop, as WM_INITDIALOG answered TRUE
  // Dialog units become pixels by the fixed base (x * 6 / 4, y * 13 / 8).
  RECT r;
  // GetWindowRect answers in screen coordinates, so the corner is converted before it is compared.
  // The template puts the edit at 4, 60 with width 60: 4 * 6 / 4 = 6, 60 * 13 / 8 = 97.5 and 60 *
  // 6 / 4 = 90.
  GetWindowRect(GetDlgItem(h, 13), &r);
  POINT p{r.left, r.top};
  ScreenToClient(h, &p);
  EXPECT_EQ(p.x, 6);
  EXPECT_EQ(p.y, 98);  // MulDiv rounds 97.5 up
  EXPECT_EQ(r.right - r.left, 90);
  EXPECT_EQ(SendDlgItemMessageW(h, 11, LB_GETITEMHEIGHT, 0, 0), 20);
}

// The template's font is a font object the dialog and its controls share
// (8 points at 96 pixels to the inch: 11 pixels to the em), made with the
// dialog and deleted with it.
TEST_F(Dialogs, TheTemplateFontIsARealFontDeletedWithTheDialog) {
  // Counted first because other objects may already be alive. Only the difference made by this
  // dialog matters.
  const size_t before = zplat::paint::liveObjects();
  HWND h = CreateDialogParamW(lib, MAKEINTRESOURCEW(100), nullptr, dlgProc, 0);
  ASSERT_NE(h, nullptr);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageW(h, 13, WM_GETFONT, 0, 0)), font);
  LOGFONTW lf{};
  ASSERT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
  // 8 * 96 / 72 is 10.67, rounded to 11. The minus sign means the height is that of the em, not of
  // the whole cell.
  EXPECT_EQ(lf.lfHeight, -11);
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"MS Shell Dlg");
  EXPECT_EQ(zplat::paint::liveObjects(), before + 1);
  // A DC draws in it.
  HDC dc = GetDC(h);
  EXPECT_NE(SelectObject(dc, font), nullptr);
  // The dialog's font is taken out of the DC again before the dialog that owns it is destroyed.
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  ReleaseDC(h, dc);
  DestroyWindow(h);
  EXPECT_EQ(zplat::paint::liveObjects(), before);
}

TEST_F(Dialogs, ANullProcedureAndBadTemplates) {
  HWND h = CreateDialogParamW(lib, MAKEINTRESOURCEW(100), nullptr, nullptr, 0);
  ASSERT_NE(h, nullptr);  // observed: the wait dialog runs on the defaults
  EXPECT_NE(GetDlgItem(h, 13), nullptr);
  EXPECT_EQ(CreateDialogParamW(lib, MAKEINTRESOURCEW(101), nullptr, dlgProc, 0), nullptr);  // unknown class
  // The script has no template 999, so the resource lookup itself finds nothing.
  EXPECT_EQ(CreateDialogParamW(lib, MAKEINTRESOURCEW(999), nullptr, dlgProc, 0), nullptr);
  const uint8_t notExtended[] = {0x40, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(CreateDialogIndirectParamW(lib, reinterpret_cast<LPCDLGTEMPLATEW>(notExtended), nullptr, dlgProc, 0),
            nullptr);
}

TEST_F(Dialogs, EndDialogActsAfterTheHandlerAndTheOwnerIsDisabledMeanwhile) {
  HWND owner = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  log.endOn = 1;
  log.endWith = 42;
  // The click on 14 sends a command that does not match endOn, so the loop goes on. The click on 1
  // then ends it with 42.
  zplat::ui::setScript({zplat::ui::click(14), zplat::ui::click(1)});
  INT_PTR r = DialogBoxParamW(lib, MAKEINTRESOURCEW(100), owner, dlgProc, 0);
  EXPECT_EQ(r, 42);
  EXPECT_TRUE(log.aliveAfterEnd);
  // A modal dialog disables its owner, which must be usable again once the call returns.
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(log.commands.back(), std::make_pair(1, static_cast<int>(BN_CLICKED)));
}

TEST_F(Dialogs, AModalLoopWhoseScriptRanOutFails) {
  // The macro wants exactly one failure with this text. The inner comparison with -1 must
  // therefore hold, or it would add a second one.
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(DialogBoxParamW(lib, MAKEINTRESOURCEW(100), nullptr, dlgProc, 0), -1),
                          "no action left");
}

// Which control messages notify the parent: only what the user does, and
// SetWindowTextW on a single-line edit.
TEST_F(Dialogs, WhichControlMessagesNotify) {
  HWND h = CreateDialogParamW(lib, MAKEINTRESOURCEW(100), nullptr, dlgProc, 0);
  ASSERT_NE(h, nullptr);
  ShowWindow(h, SW_SHOW);
  SetActiveWindow(h);
  // Two items each, so that index 1 can be set by message and "A" then chosen by input as a real
  // change.
  for (int id : {18, 19}) {
    SendDlgItemMessageW(h, id, id == 18 ? LB_ADDSTRING : CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A"));
    SendDlgItemMessageW(h, id, id == 18 ? LB_ADDSTRING : CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"B"));
  }
  pumpMessages();
  using Notes = std::vector<std::pair<int, int>>;
  // The rows run in order on one dialog and depend on each other: focus starts on list 11, and the
  // control that a row leaves focused sends its kill-focus note in a later row.
  struct Case {
    const char* what;
    std::function<void()> act;
    Notes expected;
  } cases[] = {
      {"SetWindowTextW on an edit", [&] { SetDlgItemTextW(h, 13, u"x"); }, {{13, EN_UPDATE}, {13, EN_CHANGE}}},
      {"SetWindowTextW on a multi-line edit", [&] { SetDlgItemTextW(h, 17, u"x"); }, {}},
      {"BM_SETCHECK", [&] { CheckDlgButton(h, 14, 7); }, {}},
      {"LB_SETCURSEL", [&] { SendDlgItemMessageW(h, 18, LB_SETCURSEL, 1, 0); }, {}},
      {"CB_SETCURSEL", [&] { SendDlgItemMessageW(h, 19, CB_SETCURSEL, 1, 0); }, {}},
      {"click on a check box",
       [&] {
         zplat::ui::setScript({zplat::ui::click(14)});
         pumpMessages();
       },
       {{11, LBN_KILLFOCUS}, {14, BN_CLICKED}}},
      {"choose in a list box",
       [&] {
         zplat::ui::setScript({zplat::ui::choose(18, u"A")});
         pumpMessages();
       },
       {{18, LBN_SETFOCUS}, {18, LBN_SELCHANGE}}},
      {"choose in a combo box",
       [&] {
         zplat::ui::setScript({zplat::ui::choose(19, u"A")});
         pumpMessages();
       },
       {{18, LBN_KILLFOCUS}, {19, CBN_SETFOCUS}, {19, CBN_DROPDOWN}, {19, CBN_SELENDOK}, {19, CBN_CLOSEUP},
        {19, CBN_SELCHANGE}}},
      {"type in an edit",
       [&] {
         // Each of the two characters brings its own EN_UPDATE and EN_CHANGE pair.
         zplat::ui::setScript({zplat::ui::type(13, u"ab")});
         pumpMessages();
       },
       {{19, CBN_KILLFOCUS},
        {13, EN_SETFOCUS},
        {13, EN_UPDATE},
        {13, EN_CHANGE},
        {13, EN_UPDATE},
        {13, EN_CHANGE}}},
  };
  for (auto& c : cases) {
    // Notes from the row before must not count. The comparison covers order and extra entries too.
    log.commands.clear();
    c.act();
    EXPECT_EQ(log.commands, c.expected) << c.what;
  }
  EXPECT_EQ(IsDlgButtonChecked(h, 14), 0u);  // 7, then the click took it off
  EXPECT_EQ(SendDlgItemMessageW(h, 18, LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendDlgItemMessageW(h, 19, CB_GETCURSEL, 0, 0), 0);
  WCHAR text[8];
  GetDlgItemTextW(h, 13, text, 8);
  // The first row had put "x" here, so the typed text replaced it rather than being added to it.
  EXPECT_EQ(std::u16string(text), u"ab");
  CheckDlgButton(h, 15, 5);  // a radio button holds any state value
  EXPECT_EQ(IsDlgButtonChecked(h, 15), 5u);
}

// The procedure that subclass() replaced. It must be set before the next message reaches the
// button, since everything is forwarded to it.
WNDPROC g_oldProc = nullptr;
int g_subclassSaw = 0;
LRESULT CALLBACK subclass(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_LBUTTONUP) ++g_subclassSaw;
  return CallWindowProcW(g_oldProc, h, msg, w, l);
}

TEST_F(Dialogs, ScriptedInputGoesThroughTheControlsCurrentProcedure) {
  HWND h = CreateDialogParamW(lib, MAKEINTRESOURCEW(100), nullptr, dlgProc, 0);
  ShowWindow(h, SW_SHOW);
  SetActiveWindow(h);
  HWND radio = GetDlgItem(h, 16);
  g_oldProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(radio, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass)));
  // The first radio button starts checked, so the click on the second has something to clear.
  CheckDlgButton(h, 15, BST_CHECKED);
  zplat::ui::setScript({zplat::ui::click(16), zplat::ui::rightDoubleClick(10, MK_CONTROL | MK_SHIFT),
                        zplat::ui::contextMenu(14), zplat::ui::key(13, VK_RETURN)});
  pumpMessages();
  // Just one scripted action, the click on 16, releases the left button over this control.
  EXPECT_EQ(g_subclassSaw, 1);
  EXPECT_EQ(IsDlgButtonChecked(h, 16), 1u);
  EXPECT_EQ(IsDlgButtonChecked(h, 15), 0u);  // the group's other auto radio button
  // A static lets the mouse through: the dialog gets the double click.
  EXPECT_NE(std::find(log.events.begin(), log.events.end(), "rdblclk " + std::to_string(MK_RBUTTON | MK_CONTROL | MK_SHIFT)),
            log.events.end());
  EXPECT_NE(std::find(log.events.begin(), log.events.end(), "contextmenu"), log.events.end());
  EXPECT_EQ(zplat::ui::actionsLeft(), 0u);
  // Enter outside a modal loop is plain input: only a dialog's own loop
  // turns it into IDOK.
  EXPECT_EQ(std::count(log.commands.begin(), log.commands.end(), std::make_pair(1, 0)), 0);
}

// Typing into 13 sends commands with id 13, which do not match endOn. Enter then arrives as
// command 1 and ends the dialog with 9.
TEST_F(Dialogs, EnterInAModalDialogPressesTheDefaultButton) {
  log.endOn = 1;
  log.endWith = 9;
  zplat::ui::setScript({zplat::ui::type(13, u"5"), zplat::ui::key(13, VK_RETURN)});
  EXPECT_EQ(DialogBoxParamW(lib, MAKEINTRESOURCEW(100), nullptr, dlgProc, 0), 9);
}

// Answers with the command id of the second item, or 0, meaning nothing chosen, when there are
// fewer than two.
UINT pickSecond(const zplat::ui::MenuRequest& m, void*) { return m.items.size() > 1 ? m.items[1].first : 0; }

TEST_F(Dialogs, PopupMenusAndHelpAnswerThroughTheirRespondersAndAreRecorded) {
  HWND h = CreateDialogParamW(lib, MAKEINTRESOURCEW(100), nullptr, dlgProc, 0);
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 20004, u"What's This?");
  AppendMenuW(menu, MF_STRING, 20005, u"Other");
  zplat::ui::setMenuResponder(&pickSecond, nullptr);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 1, 2, 0, h, nullptr), 20005);
  // Without TPM_RETURNCMD the result only tells success and the choice is posted, so the queue
  // must be pumped before the log is checked.
  EXPECT_TRUE(TrackPopupMenu(menu, TPM_RIGHTBUTTON, 1, 2, 0, h, nullptr));
  pumpMessages();
  EXPECT_EQ(log.commands.back(), std::make_pair(20005, 0));  // posted as WM_COMMAND
  EXPECT_TRUE(WinHelpW(h, u"C:\\help.hlp", HELP_CONTEXT, 5));
  auto answers = zplat::ui::answers();
  // Two menus and one help call, kept in call order.
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].kind, "menu");
  EXPECT_EQ(answers[0].text, u"What's This?|Other");
  EXPECT_EQ(answers[0].answer, 20005);
  EXPECT_EQ(answers[2].kind, "help");
  EXPECT_EQ(answers[2].text, u"C:\\help.hlp");
  DestroyMenu(menu);
}

// A template is read once while its bytes stay the same: bytes changed in
// place, and a library freed and loaded again from a changed file, are read
// afresh by the next dialog made from them.
TEST(KeptDialogTemplates, ChangedBytesAreReadAfresh) {
  zplat::ui::reset();
  // Labels are numbered from 10 up: three controls give ids 10, 11 and 12.
  auto script = [](const char* caption, int controls) {
    std::string s = std::string("100 DIALOGEX 0, 0, 100, 50\nSTYLE WS_POPUP\nCAPTION \"") + caption + "\"\nBEGIN\n";
    for (int i = 0; i < controls; ++i) s += "  LTEXT \"Label\", " + std::to_string(10 + i) + ", 4, 4, 60, 8\n";
    return s + "END\n";
  };
  // The results come back through references because ASSERT_NE needs a function returning void.
  auto made = [](HMODULE lib, std::u16string& title, int& controls) {
    HWND h = CreateDialogParamW(lib, MAKEINTRESOURCEW(100), nullptr, nullptr, 0);
    ASSERT_NE(h, nullptr);
    char16_t buf[32] = {};
    GetWindowTextW(h, buf, 32);
    title = buf;
    controls = 0;
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++controls;
    DestroyWindow(h);
  };
  HMODULE lib = loadUiLibrary("kept.dll", script("One", 1));
  ASSERT_NE(lib, nullptr);
  std::u16string title;
  int controls = 0;
  made(lib, title, controls);
  EXPECT_EQ(title, u"One");
  made(lib, title, controls);  // from what was kept
  EXPECT_EQ(title, u"One");

  HRSRC r = FindResourceW(lib, MAKEINTRESOURCEW(100), RT_DIALOG);
  auto* bytes = static_cast<uint8_t*>(LockResource(LoadResource(lib, r)));
  const size_t size = SizeofResource(lib, r);
  const uint8_t one[] = {'O', 0, 'n', 0, 'e', 0};
  uint8_t* at = std::search(bytes, bytes + size, std::begin(one), std::end(one));
  ASSERT_NE(at, bytes + size);
  // The new caption takes the same six bytes, so the layout of the rest of the template stays
  // intact.
  std::memcpy(at, u"Two", 6);
  made(lib, title, controls);
  EXPECT_EQ(title, u"Two");
  EXPECT_EQ(controls, 1);

  FreeLibrary(lib);
  // Same library name and template id, but other contents: a template kept from the freed library
  // would show the old caption and one control.
  lib = loadUiLibrary("kept.dll", script("Three", 3));
  ASSERT_NE(lib, nullptr);
  made(lib, title, controls);
  EXPECT_EQ(title, u"Three");
  EXPECT_EQ(controls, 3);
  FreeLibrary(lib);
  zplat::ui::reset();
}

}  // namespace
