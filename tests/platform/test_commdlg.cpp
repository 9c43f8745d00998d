// The old-style open and save dialogs: template, hook protocol, lists over
// the mapped file system, multiple selection, extended errors, and the
// scripted user.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <filesystem>
#include <fstream>

#include "message_boxes.h"
#include "ui_library.h"

namespace {

using zelt::test::loadUiLibrary;
namespace ui = zplat::ui;

const char* kScript = R"(
300 DIALOGEX 0, 0, 220, 140
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
CAPTION "Open"
BEGIN
  EDITTEXT 1152, 4, 4, 120, 12
  LISTBOX 1120, 4, 20, 90, 60, LBS_NOTIFY | WS_TABSTOP
  LISTBOX 1121, 100, 20, 90, 60, LBS_NOTIFY | WS_TABSTOP
  COMBOBOX 1136, 4, 84, 90, 40, CBS_DROPDOWNLIST
  DEFPUSHBUTTON "OK", 1, 120, 120, 40, 14
  PUSHBUTTON "Cancel", 2, 170, 120, 40, 14
  PUSHBUTTON "New", 5001, 4, 120, 40, 14
END
301 DIALOGEX 0, 0, 220, 140
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
CAPTION "Open several"
BEGIN
  EDITTEXT 1152, 4, 4, 120, 12
  LISTBOX 1120, 4, 20, 90, 60, LBS_NOTIFY | LBS_EXTENDEDSEL | WS_TABSTOP
  LISTBOX 1121, 100, 20, 90, 60, LBS_NOTIFY | WS_TABSTOP
  COMBOBOX 1136, 4, 84, 90, 40, CBS_DROPDOWNLIST
  DEFPUSHBUTTON "OK", 1, 120, 120, 40, 14
  PUSHBUTTON "Cancel", 2, 170, 120, 40, 14
END
)";

void writeFile(const std::string& rel, const std::string& bytes = "x") {
  auto p = std::filesystem::path(zplat::rootDir()) / "fs" / "C" / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

struct HookLog {
  std::vector<std::u16string> files;    // file list at the last IDOK
  std::vector<std::u16string> folders;  // folder list at the last IDOK
  LPARAM custData = 0;
  int refuseOks = 0;  // IDOK presses the hook keeps the dialog open for
  int oks = 0;
};
HookLog* g_hook = nullptr;

std::vector<std::u16string> items(HWND list) {
  std::vector<std::u16string> r;
  LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    WCHAR t[300] = {};
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    r.push_back(t);
  }
  return r;
}

UINT_PTR CALLBACK hook(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    g_hook->custData = reinterpret_cast<OPENFILENAMEW*>(l)->lCustData;
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(w) == IDOK) {
    ++g_hook->oks;
    g_hook->files = items(GetDlgItem(h, lst1));
    g_hook->folders = items(GetDlgItem(h, lst2));
    if (g_hook->refuseOks > 0) {
      --g_hook->refuseOks;
      return 1;
    }
  }
  return 0;
}

class FileDialogs : public testing::Test {
 protected:
  void SetUp() override {
    ui::reset();
    g_hook = &log;
    lib = loadUiLibrary("files.dll", kScript);
    writeFile("docs/a.rst");
    writeFile("docs/b.rst");
    writeFile("docs/c.txt");
    writeFile("docs/sub/d.rst");
    ofn.lStructSize = sizeof ofn;
    ofn.hInstance = lib;
    ofn.lpTemplateName = MAKEINTRESOURCEW(300);
    ofn.lpstrFilter = u"Settings\0*.rst\0All files\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = 1025;
    ofn.lpstrInitialDir = u"C:\\docs";
    ofn.lpstrDefExt = u"rst";
    ofn.lpfnHook = &hook;
    ofn.lCustData = 0x77;
    ofn.Flags = OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY;
  }
  void TearDown() override { g_hook = nullptr; }

  HMODULE lib = nullptr;
  HookLog log;
  WCHAR file[1025] = {};
  OPENFILENAMEW ofn{};
};

TEST_F(FileDialogs, TypedNameGetsTheDefaultExtensionAndOffsets) {
  ui::queueFileDialog({ui::fileName(u"a"), ui::filePress(IDOK)});
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"C:\\docs\\a.rst");
  EXPECT_EQ(ofn.nFileOffset, 8);
  EXPECT_EQ(ofn.nFileExtension, 10);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(log.custData, 0x77);
  // The lists over the mapped folder: files of the filter, the folder chain
  // and the subfolders.
  EXPECT_EQ(log.files, (std::vector<std::u16string>{u"a.rst", u"b.rst"}));
  EXPECT_EQ(log.folders, (std::vector<std::u16string>{u"C:\\", u"docs", u"sub"}));
  auto shown = ui::fileDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].folder, u"C:\\docs\\");
  EXPECT_EQ(shown[0].file, u"C:\\docs\\a.rst");
}

TEST_F(FileDialogs, PickFolderAndTypeFollowTheUser) {
  ui::queueFileDialog({ui::fileType(u"All files"), ui::filePick(u"c.txt"), ui::filePress(IDOK)});
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"C:\\docs\\c.txt");
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  EXPECT_TRUE(ofn.Flags & OFN_EXTENSIONDIFFERENT);

  ui::queueFileDialog({ui::fileFolder(u"sub"), ui::filePick(u"d.rst"), ui::filePress(IDOK)});
  ofn.nFilterIndex = 1;
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"C:\\docs\\sub\\d.rst");
  EXPECT_EQ(log.folders, (std::vector<std::u16string>{u"C:\\", u"docs", u"sub"}));
}

TEST_F(FileDialogs, NamesThatArePatternsOrFoldersKeepTheDialogOpen) {
  // A pattern filters, ".." climbs, a folder name moves in; each keeps the
  // dialog open until a file name is given.
  ui::queueFileDialog({ui::fileName(u"*.txt"), ui::filePress(IDOK), ui::fileName(u"sub"), ui::filePress(IDOK),
                       ui::fileName(u".."), ui::filePress(IDOK), ui::fileName(u"..\\docs\\b"), ui::filePress(IDOK)});
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"C:\\docs\\b.rst");
  EXPECT_EQ(log.oks, 4);
}

TEST_F(FileDialogs, SeveralFilesAreTheFolderAndBlankSeparatedNames) {
  ofn.lpTemplateName = MAKEINTRESOURCEW(301);
  ofn.Flags |= OFN_ALLOWMULTISELECT;
  ui::queueFileDialog({ui::filePick(u"a.rst|b.rst"), ui::filePress(IDOK)});
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"C:\\docs a.rst b.rst");
  EXPECT_EQ(ofn.nFileOffset, 8);
}

TEST_F(FileDialogs, HookAnsweringOneKeepsTheDialogOpen) {
  log.refuseOks = 1;
  ui::queueFileDialog({ui::fileName(u"a.rst"), ui::filePress(IDOK), ui::fileName(u"b.rst"), ui::filePress(IDOK)});
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"C:\\docs\\b.rst");
  EXPECT_EQ(log.oks, 2);
}

TEST_F(FileDialogs, CancelAndErrors) {
  ui::queueFileDialog({ui::filePress(IDCANCEL)});
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  struct Case {
    const char* what;
    void (*change)(OPENFILENAMEW&);
    DWORD error;
  } cases[] = {
      {"size", [](OPENFILENAMEW& o) { o.lStructSize = 88; }, CDERR_STRUCTSIZE},
      {"no hook", [](OPENFILENAMEW& o) { o.lpfnHook = nullptr; }, CDERR_NOHOOK},
      {"no template", [](OPENFILENAMEW& o) { o.lpTemplateName = MAKEINTRESOURCEW(399); }, CDERR_FINDRESFAILURE},
      {"no buffer", [](OPENFILENAMEW& o) { o.nMaxFile = 0; }, CDERR_INITIALIZATION},
  };
  for (const Case& c : cases) {
    OPENFILENAMEW o = ofn;
    c.change(o);
    EXPECT_FALSE(GetOpenFileNameW(&o)) << c.what;
    EXPECT_EQ(CommDlgExtendedError(), c.error) << c.what;
  }

  // A result longer than the buffer: the size needed in its first unit.
  ofn.nMaxFile = 8;
  ui::queueFileDialog({ui::fileName(u"a"), ui::filePress(IDOK)});
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  EXPECT_EQ(file[0], 14);
}

TEST_F(FileDialogs, BadNames) {
  // 2,000 characters: not a file name the system takes.
  ui::queueFileDialog({ui::fileName(std::u16string(2000, u'n')), ui::filePress(IDOK)});
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_INVALIDFILENAME));

  // A missing folder (final '\') and a name with '|' warn and stay open.
  zelt::test::ScriptedMessageBoxes boxes({IDOK, IDOK});
  ui::queueFileDialog({ui::fileName(u"nowhere\\"), ui::filePress(IDOK), ui::fileName(u"a|b"), ui::filePress(IDOK),
                       ui::filePress(IDCANCEL)});
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(log.oks, 3);  // the long name's OK and these two
}

TEST_F(FileDialogs, UnscriptedDialogsFail) {
  int stalls = 0;
  ui::setStallHandler([](const std::string&, void* n) { ++*static_cast<int*>(n); }, &stalls);
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(stalls, 1);
  // Still open when its steps are done: a stall, ended as cancelled, and
  // the steps of the script after it are left for later.
  ui::setScript({ui::wait(5)});
  ui::queueFileDialog({ui::fileName(u"a")});
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(stalls, 2);
  EXPECT_EQ(ui::actionsLeft(), 1u);
  ui::setStallHandler([](const std::string& why, void*) { ADD_FAILURE() << "user interface: " << why; }, nullptr);
}

TEST(FileIdentity, SameFileSamePairAnyPath) {
  writeFile("ident/one.rst");
  writeFile("ident/two.rst");
  auto info = [](const char16_t* path) {
    BY_HANDLE_FILE_INFORMATION i{};
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(GetFileInformationByHandle(f, &i));
    CloseHandle(f);
    return i;
  };
  BY_HANDLE_FILE_INFORMATION a = info(u"C:\\ident\\one.rst"), b = info(u"c:\\IDENT\\..\\ident\\ONE.rst"),
                             c = info(u"C:\\ident\\two.rst");
  EXPECT_EQ(a.dwVolumeSerialNumber, b.dwVolumeSerialNumber);
  EXPECT_EQ(a.nFileIndexLow, b.nFileIndexLow);
  EXPECT_EQ(a.nFileIndexHigh, b.nFileIndexHigh);
  EXPECT_EQ(a.nFileSizeLow, 1u);
  EXPECT_NE(a.nFileIndexLow, c.nFileIndexLow);
  EXPECT_FALSE(GetFileInformationByHandle(nullptr, &a));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(HtmlHelpControl, OrdinalFifteenByNameOrRegisteredPathAndEveryCallRecorded) {
  ui::reset();
  HMODULE byName = LoadLibraryW(u"hhctrl.ocx");
  ASSERT_NE(byName, nullptr);
  HMODULE byPath = LoadLibraryW(u"C:\\Windows\\System32\\hhctrl.ocx");
  EXPECT_EQ(byPath, byName);
  auto fn = reinterpret_cast<PFN_HTMLHELPW>(GetProcAddress(byName, MAKEINTRESOURCEA(15)));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(GetProcAddress(byName, MAKEINTRESOURCEA(14)), nullptr);
  EXPECT_NE(fn(nullptr, u"C:\\help.chm", HH_DISPLAY_TOPIC, reinterpret_cast<DWORD_PTR>(u"a/IDH_X.htm")), nullptr);
  fn(nullptr, u"C:\\help.chm", HH_DISPLAY_TOPIC, 0);
  const DWORD ids[] = {2001, 10102, 0, 0};
  WinHelpW(nullptr, u"C:\\help.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ids));
  WinHelpW(nullptr, u"C:\\help.hlp", HELP_CONTEXT, 20101);
  auto calls = ui::helpCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].api, "HtmlHelpW");
  EXPECT_EQ(calls[0].topic, u"a/IDH_X.htm");
  EXPECT_EQ(calls[1].topic, u"(null)");
  EXPECT_EQ(calls[2].api, "WinHelpW");
  EXPECT_EQ(calls[2].ids, (std::vector<std::pair<DWORD, DWORD>>{{2001, 10102}}));
  EXPECT_EQ(calls[3].command, static_cast<UINT>(HELP_CONTEXT));
  EXPECT_EQ(calls[3].data, 20101u);
  FreeLibrary(byPath);
  FreeLibrary(byName);
}

}  // namespace
