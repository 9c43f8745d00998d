// The sub-dialog runner: file dialogs driven by a scripted user (multiple
// open against the preset limit, extensions, New, Read and Delete with
// their warnings, the in-use and read-only refusals, the spool folder, a
// refused close), nested runners at every depth, and context help.
#include <cstring>

#include "dialogs/dialog_later.h"
#include "dialogs/dialog_proc.h"
#include "features/fm_chapters.h"
#include "features/fm_services.h"
#include "message_boxes.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/lookup_tables.h"
#include "settings/page_lookup.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"
#include "sheet_fixture.h"
#include "subdialogs/subdialog.h"

namespace {

using zelt::test::narrow;
namespace ui = zplat::ui;

// File-dialog layouts as the language library has them, small dialogs and
// a nested sheet's pages; message texts name their ids.
const char* kLibrary = R"(
STRINGTABLE
BEGIN
  374 "M374"
  375 "M375"
  376 "Settings"
  433 "Overlays"
  5001 "Details"
  10023 "M10023"
  10024 "M10024"
  10025 "M10025"
  10026 "M10026"
  10027 "M10027"
  10028 "M10028"
  10043 "M10043"
  10049 "M10049"
  10060 "M10060"
END
1001 DIALOGEX 0, 0, 200, 120
STYLE WS_CHILD | DS_CONTROL
BEGIN
  PUSHBUTTON "Go", 3001, 4, 4, 50, 14
  GROUPBOX "Group", 3002, 4, 30, 100, 40
END
1020 DIALOGEX 0, 0, 200, 80
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
BEGIN
  DEFPUSHBUTTON "OK", 1, 100, 60, 40, 14
  PUSHBUTTON "Cancel", 2, 150, 60, 40, 14
END
1025 DIALOGEX 0, 0, 200, 80
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
BEGIN
  DEFPUSHBUTTON "OK", 1, 100, 60, 40, 14
  PUSHBUTTON "Cancel", 2, 150, 60, 40, 14
END
1021 DIALOGEX 0, 0, 200, 80
STYLE WS_CHILD | DS_CONTROL
BEGIN
  LTEXT "One", 3010, 4, 4, 40, 8
END
1038 DIALOGEX 0, 0, 200, 80
STYLE WS_CHILD | DS_CONTROL
BEGIN
  LTEXT "Two", 3011, 4, 4, 40, 8
END
4001 DIALOGEX 0, 0, 230, 190
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
BEGIN
  EDITTEXT 1152, 6, 16, 90, 12
  LISTBOX 1120, 6, 32, 90, 68, LBS_NOTIFY | LBS_EXTENDEDSEL | WS_TABSTOP
  LISTBOX 1121, 110, 32, 92, 68, LBS_NOTIFY | WS_TABSTOP
  COMBOBOX 1136, 6, 114, 90, 60, CBS_DROPDOWNLIST
  DEFPUSHBUTTON "OK", 1, 172, 6, 50, 14
  PUSHBUTTON "Cancel", 2, 172, 24, 50, 14
END
4002 DIALOGEX 0, 0, 230, 190
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
BEGIN
  EDITTEXT 1152, 6, 16, 90, 12
  LISTBOX 1120, 6, 32, 90, 68, LBS_NOTIFY | WS_TABSTOP
  LISTBOX 1121, 110, 32, 92, 68, LBS_NOTIFY | WS_TABSTOP
  COMBOBOX 1136, 6, 114, 90, 60, CBS_DROPDOWNLIST
  DEFPUSHBUTTON "OK", 1, 172, 6, 50, 14
  PUSHBUTTON "Cancel", 2, 172, 24, 50, 14
  PUSHBUTTON "New", 5001, 172, 120, 50, 14
  PUSHBUTTON "Read", 5002, 172, 138, 50, 14
  PUSHBUTTON "Delete", 5003, 172, 156, 50, 14
END
4007 DIALOGEX 0, 0, 230, 190
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
BEGIN
  EDITTEXT 1152, 6, 16, 90, 12
  LISTBOX 1120, 6, 32, 90, 68, LBS_NOTIFY | WS_TABSTOP
  LISTBOX 1121, 110, 32, 92, 68, LBS_NOTIFY | WS_TABSTOP
  COMBOBOX 1136, 6, 114, 90, 60, CBS_DROPDOWNLIST
  DEFPUSHBUTTON "OK", 1, 172, 6, 50, 14
  PUSHBUTTON "Cancel", 2, 172, 24, 50, 14
  PUSHBUTTON "Delete", 5003, 172, 156, 50, 14
END
4009 DIALOGEX 0, 0, 230, 190
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
BEGIN
  EDITTEXT 1152, 6, 16, 90, 12
  LISTBOX 1120, 6, 32, 90, 68, LBS_NOTIFY | WS_TABSTOP
  LISTBOX 1121, 110, 32, 92, 68, LBS_NOTIFY | WS_TABSTOP
  COMBOBOX 1136, 6, 114, 90, 60, CBS_DROPDOWNLIST
  DEFPUSHBUTTON "OK", 1, 172, 6, 50, 14
  PUSHBUTTON "Cancel", 2, 172, 24, 50, 14
END
4015 DIALOGEX 0, 0, 230, 190
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
BEGIN
  EDITTEXT 1152, 6, 16, 90, 12
  LISTBOX 1120, 6, 32, 90, 68, LBS_NOTIFY | WS_TABSTOP
  LISTBOX 1121, 110, 32, 92, 68, LBS_NOTIFY | WS_TABSTOP
  AUTOCHECKBOX "All printers", 2897, 6, 134, 150, 10
  DEFPUSHBUTTON "OK", 1, 172, 6, 50, 14
  PUSHBUTTON "Cancel", 2, 172, 24, 50, 14
  PUSHBUTTON "Default", 2887, 172, 120, 50, 14
END
)";

ControlDef g_helpControls[2] = {{0, 3001, 21, 0, 10102}, {0, 3002, 4, 0, 10101}};
PageDef g_pages[] = {
    {1001, 0, 0x11, "ZLD_IDD_PRESET", 20101, g_helpControls, 0, 2},
    {1020, 0, 0x4, "ZLD_IDD_A", 0, nullptr, 0, 0},
    {1025, 0, 0x4, "ZLD_IDD_B", 0, nullptr, 0, 0},
    {1021, 0, 0x20, "ZLD_IDD_C", 0, nullptr, 0, 0},
    {1038, 0, 0x20, "ZLD_IDD_D", 0, nullptr, 0, 0},
    {4001, 0, 0x100, "ZLD_FILEOPEN", 0, nullptr, 0, 0},
    {4002, 0, 0x200, "ZLD_RSTOPENSAVE", 0, nullptr, 0, 0},
    {4007, 0, 0x800, "ZLD_RPOSAVE", 0, nullptr, 0, 0},
    {4009, 0, 0x2000, "ZLD_FILESAVE", 0, nullptr, 0, 0},
    {4015, 0, 0x8000, "ZLD_IDD_DIALOG_CREATE_MIDFILES", 0, nullptr, 0, 0},
};
constexpr WORD kSubdialogsItemCopies = 28;  // dmCopies: a plain number setting
constexpr WORD kItemSpoolAll = 1135;

std::string readAll(const char16_t* path) {
  std::string bytes;
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
  CloseHandle(f);
  return bytes;
}

class SubDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace zelt::test;
    ASSERT_TRUE(zplat::resetMachine());
    zplat::faults::clear();
    ui::reset();
    SysInitLocks();
    CtxCacheReset();
    for (PageDef& p : g_pages) p.window = nullptr;
    // The context template copies the page table at the process's first
    // build: these pages are set before it.
    setPageTable(g_pages, static_cast<WORD>(std::size(g_pages)));
    printer = openFixtureQueue(u"Q1");
    ASSERT_NE(printer, nullptr);
    model = sampleText("zelt-small.zmd");
    ASSERT_FALSE(model.empty());
    MdlFreeAllImages();
    MdlSetMissingModelText(model.data(), static_cast<uint32_t>(model.size()));
    ctx = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    std::u16string path = SfileGetLanguageDllPath(ctx);
    std::string out, error;
    ASSERT_TRUE(zrc::compile(kLibrary, out, error, [](const std::string&, std::string&) { return false; })) << error;
    for (size_t i = 3; i < path.size(); ++i)
      if (path[i] == u'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    ASSERT_TRUE(putFile(path.c_str(), out.data(), out.size()));
    ASSERT_NE(ResLoadLanguageDll(ctx), nullptr);
    ini = SfileGetPrinterIniPath(ctx);
    section = UlistGetSection(ctx);
    CreateDirectoryW(ini.substr(0, ini.rfind(u'\\')).c_str(), nullptr);
    CreateDirectoryW(u"C:\\docs", nullptr);
    DlgResetHtmlHelp();
  }
  void TearDown() override {
    if (ctx) CtxFree(ctx, 5);
    ui::reset();
    zplat::faults::clear();
    CtxCacheFlush(1);
    if (printer) ClosePrinter(printer);
    SysDeleteLocks();
  }
  // A settings file of this printer's current settings.
  void saveSettings(const std::u16string& path) { ASSERT_EQ(SfileSave(printer, path.c_str(), 0, ctx), 1) << narrow(path); }
  void listPresets(const std::vector<std::u16string>& files) {
    WCHAR count[8];
    swprintf(count, 8, u"%d", static_cast<int>(files.size()));
    ASSERT_TRUE(ProfWriteString(section.c_str(), u"Count", count, ini.c_str()));
    for (size_t i = 0; i < files.size(); ++i) {
      WCHAR key[32];
      ProfWriteString(section.c_str(), UlistFormatPresetKey(key, static_cast<int>(i), 0), files[i].c_str(), ini.c_str());
    }
  }
  static bool exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  std::vector<std::u16string> boxTexts(const zelt::test::ScriptedMessageBoxes& boxes) {
    std::vector<std::u16string> r;
    for (auto& b : boxes.shown()) r.push_back(b.text);
    return r;
  }

  HANDLE printer = nullptr;
  std::string model;
  DrvContext* ctx = nullptr;
  std::u16string ini, section;
};

TEST_F(SubDialogs, SeveralPresetFilesAgainstThePresetLimit) {
  std::vector<std::u16string> listed;
  for (int i = 0; i < 13; ++i) listed.push_back(u"C:\\docs\\listed" + std::u16string(1, u'a' + i) + u".rst");
  for (auto& f : listed) saveSettings(f);
  // Preset files, as the presets module saves them.
  for (auto n : {u"a", u"b", u"c", u"d"})
    ASSERT_EQ(SfileSave(printer, (u"C:\\docs\\" + std::u16string(n) + u".rst").c_str(), 4, ctx), 1);
  listPresets(listed);
  ProfWriteString(UlistGetPrinterSection(ctx), u"OpenFilePath", u"C:\\docs", ini.c_str());
  {
    // 13 listed and four more: refused with 10049, the dialog stays open.
    zelt::test::ScriptedMessageBoxes boxes({IDOK});
    ui::queueFileDialog({ui::filePick(u"a.rst|b.rst|c.rst|d.rst"), ui::filePress(IDOK), ui::filePress(IDCANCEL)});
    EXPECT_EQ(DlgRunSubDialog(ctx, 4, 4001, nullptr), 0);
    EXPECT_EQ(boxTexts(boxes), (std::vector<std::u16string>{u"M10049"}));
  }
  listed.pop_back();
  listPresets(listed);
  zelt::test::ScriptedMessageBoxes none({});
  ui::queueFileDialog({ui::filePick(u"a.rst|b.rst|c.rst|d.rst"), ui::filePress(IDOK)});
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 4001, nullptr), 1);
  EXPECT_EQ(std::u16string(FmPresetLastFileName(ctx)), u"C:\\docs a.rst b.rst c.rst d.rst");
  EXPECT_EQ(FmPresetGetLastFileOffset(ctx), 8u);
  WCHAR remembered[MAX_PATH];
  ProfGetString(UlistGetPrinterSection(ctx), u"OpenFilePath", u"", remembered, MAX_PATH, ini.c_str());
  EXPECT_EQ(std::u16string(remembered), u"C:\\");
}

TEST_F(SubDialogs, SettingsSaveGivesOrReplacesTheExtension) {
  zelt::test::ScriptedMessageBoxes boxes({IDOK});
  ui::queueFileDialog({ui::fileFolder(u"docs"), ui::fileName(u"plain"), ui::filePress(IDOK)});
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 4009, nullptr), 1);
  EXPECT_TRUE(exists(u"C:\\docs\\plain.rst"));
  // A new file typed as name.txt: question 10025, OK makes it name.rst.
  ui::queueFileDialog({ui::fileName(u"C:\\docs\\other.txt"), ui::filePress(IDOK)});
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 4009, nullptr), 1);
  EXPECT_TRUE(exists(u"C:\\docs\\other.rst"));
  EXPECT_FALSE(exists(u"C:\\docs\\other.txt"));
  EXPECT_EQ(boxTexts(boxes), (std::vector<std::u16string>{u"M10025"}));
  // The folder is remembered for the next time.
  WCHAR remembered[MAX_PATH];
  ProfGetString(UlistGetPrinterSection(ctx), u"RstSavePath", u"", remembered, MAX_PATH, ini.c_str());
  EXPECT_EQ(std::u16string(remembered), u"C:\\docs");
}

TEST_F(SubDialogs, NewReadAndDeleteWithTheirWarnings) {
  saveSettings(u"C:\\docs\\keep.rst");
  saveSettings(u"C:\\docs\\gone.rst");
  zelt::test::ScriptedMessageBoxes boxes({IDOK, IDOK, IDCANCEL, IDOK, IDOK});
  ui::queueFileDialog({
      ui::fileName(u"C:\\docs\\missing.rst"), ui::filePress(5003),  // 10027
      ui::filePress(5002),                                           // 10023
      ui::fileName(u"C:\\docs\\keep.rst"), ui::filePress(5001),      // 10026, Cancel: stays
      ui::fileName(u"C:\\docs\\gone.rst"), ui::filePress(5003),      // 10028, OK: deleted
  });
  ui::queueFileDialog({ui::fileName(u"C:\\docs\\keep.rst"), ui::filePress(5001)});  // 10026 OK: saved
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 4002, nullptr), 1);
  EXPECT_FALSE(exists(u"C:\\docs\\gone.rst"));
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 4002, nullptr), 1);
  EXPECT_EQ(boxTexts(boxes), (std::vector<std::u16string>{u"M10027", u"M10023", u"M10026", u"M10028", u"M10026"}));
  // Read loads the file: a setting saved in it comes back.
  const uint64_t before = ItemGetRaw(ctx, kSubdialogsItemCopies, nullptr);
  ItemSetRaw(ctx, kSubdialogsItemCopies, before + 3);
  saveSettings(u"C:\\docs\\three.rst");
  ItemSetRaw(ctx, kSubdialogsItemCopies, before);
  ui::queueFileDialog({ui::fileName(u"C:\\docs\\three.rst"), ui::filePress(5002)});
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 4002, nullptr), 1);
  EXPECT_EQ(ItemGetRaw(ctx, kSubdialogsItemCopies, nullptr), before + 3);
}

TEST_F(SubDialogs, InUseAndReadOnlyFilesAreNotDeleted) {
  saveSettings(u"C:\\docs\\preset.rst");
  saveSettings(u"C:\\docs\\locked.rst");
  listPresets({u"C:\\docs\\preset.rst"});
  ProfWriteString(ctx->work->printerSection, u"Readonly", u"1", u"C:\\docs\\locked.rst");
  std::string presetBytes = readAll(u"C:\\docs\\preset.rst");
  zelt::test::ScriptedMessageBoxes boxes({IDOK, IDOK});
  // The listed file named another way is still the same file.
  ui::queueFileDialog({ui::fileName(u"C:\\DOCS\\..\\docs\\PRESET.rst"), ui::filePress(5003),
                       ui::fileName(u"C:\\docs\\locked.rst"), ui::filePress(5003), ui::filePress(IDCANCEL)});
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 4002, nullptr), 0);
  EXPECT_EQ(boxTexts(boxes), (std::vector<std::u16string>{u"M375", u"M374"}));
  EXPECT_TRUE(exists(u"C:\\docs\\preset.rst"));
  EXPECT_TRUE(exists(u"C:\\docs\\locked.rst"));
  // The check wrote nothing into the listed file.
  EXPECT_EQ(readAll(u"C:\\docs\\preset.rst"), presetBytes);
  EXPECT_EQ(DlgIsSettingsFileInUse(ctx, u"C:\\docs\\locked.rst"), 0);
  EXPECT_EQ(DlgIsSettingsFileInUse(ctx, u"c:\\docs\\preset.rst"), 1);
  // Lists naming missing files, and counts out of range.
  listPresets({u"C:\\docs\\nothere.rst", u"C:\\docs\\preset.rst"});
  EXPECT_EQ(DlgIsSettingsFileInUse(ctx, u"C:\\docs\\preset.rst"), 1);
  struct Count {
    const char16_t* text;
    int inUse;
  } counts[] = {{u"-3", 0}, {u"99", 1}, {u"x", 0}, {u"0", 0}};
  for (const Count& c : counts) {
    ProfWriteString(section.c_str(), u"Count", c.text, ini.c_str());
    EXPECT_EQ(DlgIsSettingsFileInUse(ctx, u"C:\\docs\\preset.rst"), c.inUse) << narrow(c.text);
  }
  EXPECT_EQ(readAll(u"C:\\docs\\preset.rst"), presetBytes);
}

TEST_F(SubDialogs, ARefusedCloseLeavesNoActionForALaterOk) {
  saveSettings(u"C:\\docs\\victim.rst");
  const std::string garbage = "not a settings file";
  ASSERT_TRUE(zelt::test::putFile(u"C:\\docs\\bad.rst", garbage.data(), garbage.size()));
  // Delete answered Cancel at its confirmation; the trial load of a bad
  // file fails; then a plain OK names a new file: New saves it, and neither
  // earlier file is deleted.
  // The loader reports the bad file itself (10023).
  zelt::test::ScriptedMessageBoxes boxes({IDCANCEL, IDOK, IDOK});
  ui::queueFileDialog({ui::fileName(u"C:\\docs\\victim.rst"), ui::filePress(5003),
                       ui::fileName(u"C:\\docs\\bad.rst"), ui::filePress(5003),
                       ui::fileName(u"C:\\docs\\fresh.rst"), ui::filePress(IDOK)});
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 4002, nullptr), 1);
  EXPECT_TRUE(exists(u"C:\\docs\\victim.rst"));
  EXPECT_TRUE(exists(u"C:\\docs\\bad.rst"));
  EXPECT_TRUE(exists(u"C:\\docs\\fresh.rst"));
  EXPECT_EQ(ctx->work->fileAction, 0);
}

TEST_F(SubDialogs, OverlayDeleteKeepsTheDialogOpenWithThePattern) {
  const std::string bytes = "overlay";
  ASSERT_TRUE(zelt::test::putFile(u"C:\\docs\\form.rpo", bytes.data(), bytes.size()));
  zelt::test::ScriptedMessageBoxes boxes({IDOK});
  ui::queueFileDialog({ui::fileName(u"C:\\docs\\form.rpo"), ui::filePress(5003), ui::filePress(IDCANCEL)});
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 4007, nullptr), 0);
  EXPECT_FALSE(exists(u"C:\\docs\\form.rpo"));
  EXPECT_EQ(boxTexts(boxes), (std::vector<std::u16string>{u"M10028"}));
}

TEST_F(SubDialogs, SpoolFolderIsWrittenAndTheDialogEndsCancelled) {
  // The values are written by an administrator: printer data and the
  // driver key under HKEY_LOCAL_MACHINE.
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  std::u16string name = u"Q1";
  ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &all));
  DrvContext* c = CtxBuild(admin, admin, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  CreateDirectoryW(u"C:\\Windows", nullptr);
  CreateDirectoryW(u"C:\\Windows\\temp", nullptr);
  CreateDirectoryW(u"C:\\spool", nullptr);
  // The default folder stores an empty value as printer data.
  ui::queueFileDialog({ui::filePress(2887), ui::filePress(IDOK)});
  EXPECT_EQ(DlgRunSubDialog(c, 4, 4015, nullptr), 0);
  WCHAR value[260] = {u'x'};
  EXPECT_TRUE(PdataRead(admin, value, sizeof value, u"SpoolDirectory"));
  EXPECT_EQ(std::u16string(value), u"");
  // Another folder with the all-printers box: the driver key; the box's
  // setting is rolled back with the rest.
  ui::queueFileDialog({ui::filePress(2897), ui::fileName(u"C:\\spool"), ui::filePress(IDOK), ui::filePress(IDOK)});
  EXPECT_EQ(DlgRunSubDialog(c, 4, 4015, nullptr), 0);
  EXPECT_TRUE(PdataReadDriverKey(u"SpoolDirectory", value, sizeof value));
  EXPECT_EQ(std::u16string(value), u"C:\\spool");
  EXPECT_EQ(ItemGetRaw(c, kItemSpoolAll, nullptr), 0u);
  // The stored folder is where the dialog opens next time, with the box set.
  ui::queueFileDialog({ui::filePress(IDCANCEL)});
  EXPECT_EQ(DlgRunSubDialog(c, 4, 4015, nullptr), 0);
  EXPECT_EQ(ui::fileDialogs().back().folder, u"C:\\spool\\");
  CtxFree(c, 5);
  ClosePrinter(admin);
}

TEST_F(SubDialogs, BadNamesInTheSettingsSave) {
  // 2,000 characters, a pattern, a final '\' of a missing folder: each is
  // refused and nothing is written.
  zelt::test::ScriptedMessageBoxes boxes({IDOK, IDOK});
  ui::queueFileDialog({ui::fileName(std::u16string(2000, u'n')), ui::filePress(IDOK),
                       ui::fileName(u"C:\\docs\\" + std::u16string(255, u'x')), ui::filePress(IDOK),
                       ui::fileName(u"*.rst"), ui::filePress(IDOK), ui::filePress(IDCANCEL)});
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 4009, nullptr), 0);
  EXPECT_EQ(boxTexts(boxes), (std::vector<std::u16string>{u"M10024", u"M10024"}));
  EXPECT_EQ(ctx->work->fileAction, 0);
}

// Nested runners: a Call step opens the inner dialog from inside the outer.
struct Nest {
  DrvContext* ctx;
  uint64_t base;
  INT_PTR inner = -9;
  int innerDepth = 0;
};
void changeCopies(void* arg) {
  auto* n = static_cast<Nest*>(arg);
  ItemSetRaw(n->ctx, kSubdialogsItemCopies, n->base + 1);
}
void runInner(void* arg) {
  auto* n = static_cast<Nest*>(arg);
  n->innerDepth = CtxSnapshotDepth(n->ctx);
  n->inner = DlgRunSubDialog(n->ctx, 4, 1025, GetActiveWindow());
}

TEST_F(SubDialogs, NestedRunnersKeepOrRollBackAtEveryDepth) {
  Nest n{ctx, ItemGetRaw(ctx, kSubdialogsItemCopies, nullptr)};
  // Inner OK keeps its change, outer Cancel rolls everything back.
  ui::setScript({ui::call(&runInner, &n), ui::call(&changeCopies, &n), ui::click(IDOK), ui::click(IDCANCEL)});
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 1020, nullptr), IDCANCEL);
  EXPECT_EQ(n.inner, IDOK);
  EXPECT_EQ(n.innerDepth, 2);  // the outer runner's and the dialog machinery's own
  EXPECT_EQ(ItemGetRaw(ctx, kSubdialogsItemCopies, nullptr), n.base);
  // Inner Cancel rolls its change back; the outer OK keeps the outer's own.
  ui::setScript({ui::call(&runInner, &n), ui::call(&changeCopies, &n), ui::click(IDCANCEL), ui::click(IDOK)});
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 1020, nullptr), IDOK);
  EXPECT_EQ(ItemGetRaw(ctx, kSubdialogsItemCopies, nullptr), n.base);
  ui::setScript({ui::call(&changeCopies, &n), ui::call(&runInner, &n), ui::click(IDCANCEL), ui::click(IDOK)});
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 1020, nullptr), IDOK);
  EXPECT_EQ(ItemGetRaw(ctx, kSubdialogsItemCopies, nullptr), n.base + 1);
}

TEST_F(SubDialogs, WithEightLevelsHeldTheNextDialogIsRefused) {
  while (CtxSnapshotDepth(ctx) < 8) ASSERT_GE(CtxPushSnapshot(ctx), 0);
  ASSERT_EQ(CtxSnapshotDepth(ctx), 8);
  ui::setScript({});
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 1020, nullptr), -1);
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 4009, nullptr), -1);
  EXPECT_EQ(CtxSnapshotDepth(ctx), 8);
  EXPECT_TRUE(ui::fileDialogs().empty());
  while (CtxSnapshotDepth(ctx) > 0) CtxPopSnapshot(ctx, 1);
  // Unknown page: 0, the snapshot popped.
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 999, nullptr), 0);
  EXPECT_EQ(CtxSnapshotDepth(ctx), 0);
}

// A dialog whose settings snapshot cannot keep the chapter table does not
// open: with no memory to be had the push fails whole, and the runner
// refuses as it does on a full stack. With memory again it opens.
TEST_F(SubDialogs, ADialogWhoseSnapshotCannotKeepTheChapterTableIsRefused) {
  ASSERT_NE(FmChapTable(ctx), nullptr);
  ui::setScript({ui::click(IDOK)});
  zplat::faults::arm("alloc", 0, -1);
  const INT_PTR refused = DlgRunSubDialog(ctx, 4, 1020, nullptr);
  zplat::faults::clear();
  EXPECT_EQ(refused, -1);
  EXPECT_EQ(CtxSnapshotDepth(ctx), 0);
  EXPECT_EQ(ui::actionsLeft(), 1u);
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 1020, nullptr), IDOK);
  EXPECT_EQ(ui::actionsLeft(), 0u);
}

TEST_F(SubDialogs, NestedSheetOfTheFlagPages) {
  // A flag-0x20 page opens the sheet of all of them; Cancel rolls back what
  // changed inside, OK keeps it.
  Nest n{ctx, ItemGetRaw(ctx, kSubdialogsItemCopies, nullptr)};
  ui::setScript({ui::call(&changeCopies, &n), ui::click(IDCANCEL)});
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 1038, nullptr), 0);
  EXPECT_EQ(ItemGetRaw(ctx, kSubdialogsItemCopies, nullptr), n.base);
  ui::setScript({ui::page(1021), ui::call(&changeCopies, &n), ui::click(IDOK)});
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 1038, nullptr), 1);
  EXPECT_EQ(ItemGetRaw(ctx, kSubdialogsItemCopies, nullptr), n.base + 1);
}

TEST_F(SubDialogs, HelpCallsCarryTheCommandAndTopicOrIds) {
  HWND page = CreateDialogParamW(ResLoadLanguageDll(ctx), MAKEINTRESOURCEW(1001), nullptr, nullptr, 0);
  ASSERT_NE(page, nullptr);
  PageDef* def = CtxFindPage(ctx, 1001);
  def->window = page;
  def->controls[0].window = GetDlgItem(page, 3001);
  def->controls[1].window = GetDlgItem(page, 3002);
  // WinHelp: the id pair, for help and for the context menu.
  ctx->model->m[kMdlHelpWords - 1].n &= ~(uint64_t{1} << 32);
  DlgShowControlHelp(ctx, page, def->controls[0].window, WM_HELP);
  DlgShowControlHelp(ctx, page, def->controls[1].window, WM_CONTEXTMENU);
  DlgShowControlHelp(ctx, page, page, WM_HELP);
  auto calls = ui::helpCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_WM_HELP));
  EXPECT_EQ(calls[0].ids, (std::vector<std::pair<DWORD, DWORD>>{{3001, 10102}}));
  EXPECT_EQ(calls[1].command, static_cast<UINT>(HELP_CONTEXTMENU));
  EXPECT_EQ(calls[1].window, page);  // a group box's menu names the page
  EXPECT_EQ(calls[2].command, static_cast<UINT>(HELP_CONTEXT));
  EXPECT_EQ(calls[2].data, 20101u);
  // HTML Help: the topic path of the id; a group box's menu goes to the page.
  ctx->model->m[kMdlHelpWords - 1].n |= uint64_t{1} << 32;
  ui::reset();
  page = CreateDialogParamW(ResLoadLanguageDll(ctx), MAKEINTRESOURCEW(1001), nullptr, nullptr, 0);
  def->window = page;
  def->controls[0].window = GetDlgItem(page, 3001);
  def->controls[1].window = GetDlgItem(page, 3002);
  DlgShowControlHelp(ctx, page, def->controls[0].window, WM_HELP);
  DlgShowControlHelp(ctx, page, def->controls[1].window, WM_CONTEXTMENU);
  DlgShowControlHelp(ctx, page, page, WM_HELP);
  calls = ui::helpCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].api, "HtmlHelpW");
  EXPECT_EQ(calls[0].topic, std::u16string(ResFindHelpTopic(10102)));
  EXPECT_EQ(calls[1].window, page);
  EXPECT_EQ(calls[1].topic, std::u16string(ResFindHelpTopic(10101)));
  EXPECT_EQ(calls[2].topic, std::u16string(ResFindHelpTopic(20101)));
  // A failed bind is remembered: the control is not looked for again.
  DlgResetHtmlHelp();
  zplat::faults::arm("hhctrl", 0, -1);
  DlgShowControlHelp(ctx, page, def->controls[0].window, WM_HELP);
  zplat::faults::clear();
  DlgShowControlHelp(ctx, page, def->controls[0].window, WM_HELP);
  EXPECT_EQ(ui::helpCalls().size(), 3u);
  DlgResetHtmlHelp();
  def->window = nullptr;
  def->controls[0].window = def->controls[1].window = nullptr;
}

TEST_F(SubDialogs, ExtensionAndExistenceChecks) {
  PageDef* overlay = CtxFindPage(ctx, 4007);
  struct Case {
    const char16_t* name;
    int match;
  } cases[] = {{u"a.rpo", 1}, {u"A.RPO", 1}, {u"a.rpx", 0}, {u"rpo", 0}, {u"", 0}, {u".rp", 0}};
  for (const Case& c : cases) EXPECT_EQ(DlgExtensionMatches(overlay, c.name), c.match) << narrow(c.name);
  EXPECT_EQ(DlgFileExists(u""), 0);
  EXPECT_EQ(DlgFileExists((u"C:\\docs\\" + std::u16string(300, u'x')).c_str()), 0);
  saveSettings(u"C:\\docs\\\u0131\u4e2d.rst");
  EXPECT_EQ(DlgFileExists(u"C:\\docs\\\u0131\u4e2d.rst"), 1);
}

// Names a person may type that name no file to save: a wild card '?', a
// folder (a final '\\') and nothing at all. Each keeps the dialog open and
// writes nothing; a name through ".." is the file it names.
TEST_F(SubDialogs, NamesThatNameNoFileWriteNothing) {
  auto files = [] {
    WIN32_FIND_DATAW found{};
    HANDLE any = FindFirstFileW(u"C:\\docs\\*", &found);
    int n = 0;
    if (any != INVALID_HANDLE_VALUE) {
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++n;
      } while (FindNextFileW(any, &found));
      FindClose(any);
    }
    return n;
  };
  const int before = files();
  zelt::test::ScriptedMessageBoxes boxes(std::vector<int>{});  // none is shown
  ui::queueFileDialog({ui::fileName(u"C:\\docs\\what?.rst"), ui::filePress(IDOK),
                       ui::fileName(u"C:\\docs\\"), ui::filePress(IDOK),
                       ui::fileName(u""), ui::filePress(IDOK), ui::filePress(IDCANCEL)});
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 4009, nullptr), 0);
  EXPECT_EQ(ctx->work->fileAction, 0);
  EXPECT_EQ(files(), before);
  // Through "..": the file the path names.
  ui::queueFileDialog({ui::fileName(u"C:\\docs\\..\\docs\\dotted.rst"), ui::filePress(IDOK)});
  EXPECT_EQ(DlgRunSubDialog(ctx, 4, 4009, nullptr), IDOK);
  EXPECT_TRUE(exists(u"C:\\docs\\dotted.rst"));
}

}  // namespace
