// The spooler's entry points of the printer-interface library, called as
// the spooler and GDI call them: through the loaded library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "features/ui_device_caps.h"
#include "features/ui_spooler.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_records.h"
#include "setup/setup_paths.h"
#include "storage/data_folders.h"
#include "zrc_compile.h"
#include "setup_kit.h"
#include "zplat/identity_host.h"

namespace {

using zelt::test::Narrow;
using zelt::test::SetupRoot;
namespace sp = zplat::spooler;

class EntryPoints : public SetupRoot {
 protected:
  void SetUp() override {
    SetupRoot::SetUp();
    // The spooler's calls come from an administrator installing a queue.
    ASSERT_NO_FATAL_FAILURE(InstallFullSampleAsAdmin());
  }
  static std::u16string Who() {
    WCHAR name[300] = {};
    DWORD n = 300;
    GetUserNameW(name, &n);
    return name;
  }
  static DWORD PrinterDword(const std::u16string& printer, const char16_t* value) {
    std::u16string p = printer;
    HANDLE h = nullptr;
    if (!OpenPrinterW(p.data(), &h, nullptr)) return 0xFFFFFFFF;
    DWORD v = 0xFFFFFFFF, type = 0, needed = 0;
    GetPrinterDataW(h, const_cast<LPWSTR>(value), &type, reinterpret_cast<BYTE*>(&v), 4, &needed);
    ClosePrinter(h);
    return v;
  }
};

TEST_F(EntryPoints, ConvertDevModeSizeChecks) {
  AddQueue(u"Office");
  std::vector<BYTE> out(2000);
  auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
  SetLastError(0);
  EXPECT_FALSE(sp::convertDevMode(u"Office", nullptr, dm, nullptr, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  struct Row {
    DWORD mode;
    LONG size;
    BOOL ok;
    LONG needed;
    DWORD error;
  } rows[] = {
      {CDM_CONVERT351, 1203, FALSE, 1204, ERROR_INSUFFICIENT_BUFFER},
      {CDM_DRIVER_DEFAULT, 1235, FALSE, 1236, ERROR_INSUFFICIENT_BUFFER},
      {CDM_DRIVER_DEFAULT, 1236, TRUE, 1236, 0},
      {8, 1236, FALSE, 1236, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.mode) + " " + std::to_string(r.size));
    LONG needed = r.size;
    SetLastError(0);
    EXPECT_EQ(sp::convertDevMode(u"Office", nullptr, dm, &needed, r.mode), r.ok);
    EXPECT_EQ(needed, r.needed);
    if (r.error) {
      EXPECT_EQ(GetLastError(), r.error);
    }
  }
}

TEST_F(EntryPoints, TheFirstDriverDefaultInstallsOnceAndMarksItLast) {
  AddQueue(u"Office");
  std::vector<BYTE> out(1236);
  LONG needed = 1236;
  EXPECT_TRUE(sp::convertDevMode(u"Office", nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &needed,
                                 CDM_DRIVER_DEFAULT));
  const auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
  EXPECT_EQ(dm->dmSize, 220);
  EXPECT_EQ(dm->dmDriverExtra, 1016);
  EXPECT_EQ(PrinterDword(u"Office", u"BatchInstallDone"), 1u);
  // The spooler keeps the default as the queue's DEVMODE.
  {
    std::u16string n = u"Office";
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(n.data(), &h, &all));
    DWORD size = 0;
    GetPrinterW(h, 2, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetPrinterW(h, 2, info.data(), size, &size));
    reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode = reinterpret_cast<DEVMODEW*>(out.data());
    ASSERT_TRUE(SetPrinterW(h, 2, info.data(), 0));
    ClosePrinter(h);
  }
  // Installed: the next default is the model's, with no installation.
  const int writes = DurableWrites([&] {
    EXPECT_TRUE(sp::convertDevMode(u"Office", nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &needed,
                                   CDM_DRIVER_DEFAULT));
  });
  EXPECT_EQ(writes, 0);
}

TEST_F(EntryPoints, PrinterEventsReturnToTheClient) {
  AddQueue(u"Office");
  AddQueue(u"\\\\srv\\Shared", u"\\\\srv");
  const std::u16string me = Who();
  struct Row {
    const char16_t* printer;
    INT event;
  } rows[] = {{u"Office", PRINTER_EVENT_INITIALIZE},   {u"\\\\srv\\Shared", PRINTER_EVENT_ADD_CONNECTION},
              {u"\\\\srv\\Shared", PRINTER_EVENT_DELETE_CONNECTION}, {u"Office", PRINTER_EVENT_DELETE},
              {u"Missing", PRINTER_EVENT_INITIALIZE},  {u"Office", 99}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.event));
    sp::printerEvent(r.printer, r.event, 0, 0);
    EXPECT_EQ(Who(), me);
  }
  EXPECT_EQ(PrinterDword(u"Office", u"BatchInstallDone"), 1u);
}

TEST_F(EntryPoints, DeviceCapabilitiesTable) {
  AddQueue(u"Office");
  struct Row {
    WORD index;
    int answer;  // INT_MIN: any answer of the context path but -1
  } rows[] = {
      {0, -1},
      {DC_FIELDS, INT32_MIN},
      {DC_PAPERS, INT32_MIN},
      {DC_SIZE, 220},
      {DC_EXTRA, 1016},
      {DC_VERSION, 0x401},
      {DC_DRIVER, 0x400},
      {DC_FILEDEPENDENCIES, 0},
      {DC_TRUETYPE, INT32_MIN},
      {DC_ORIENTATION, 90},
      {DC_COPIES, 999},
      {DC_BINADJUST, -1},
      {DC_EMF_COMPLIANT, -1},
      {DC_DATATYPE_PRODUCED, -1},
      {DC_MANUFACTURER, -1},
      {DC_MODEL, -1},
      {DC_PERSONALITY, 1},
      {DC_PRINTRATEUNIT, 1},
      {DC_PRINTERMEM, -1},
      {DC_NUP, 5},
      {34, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    const int got = DeviceCapabilitiesW(u"Office", u"USB001", r.index, nullptr, nullptr);
    if (r.answer == INT32_MIN) EXPECT_GE(got, 0);
    else EXPECT_EQ(got, r.answer);
  }
  WCHAR personality[32];
  std::memset(personality, 0xFF, sizeof personality);
  EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"USB001", DC_PERSONALITY, personality, nullptr), 1);
  EXPECT_EQ(std::u16string(personality), u"ZELT");
  EXPECT_EQ(personality[31], 0);
  int32_t pages[5] = {};
  EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"USB001", DC_NUP, reinterpret_cast<LPWSTR>(pages), nullptr), 5);
  EXPECT_EQ(pages[4], 16);
}

TEST_F(EntryPoints, OnlyTheLowSixteenBitsOfADocumentEscapeCount) {
  AddQueue(u"Office");
  const std::u16string path = zelt::test::kDriverFolder + u"zeltui.dll";
  HMODULE ui = LoadLibraryW(path.c_str());
  ASSERT_NE(ui, nullptr);
  auto event = reinterpret_cast<PFN_DrvDocumentEvent>(GetProcAddress(ui, "DrvDocumentEvent"));
  ASSERT_NE(event, nullptr);
  std::u16string name = u"Office";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  struct Row {
    INT escape;
    INT answer;
  } rows[] = {{1, 1}, {2, 1}, {5, 1}, {0x10005, 1}, {6, 1}, {13, 1}, {0, 0}, {-1, 0}, {7, 0}, {0x10000, 0}};
  for (const Row& r : rows) EXPECT_EQ(event(h, nullptr, r.escape, 0, nullptr, 0, nullptr), r.answer) << r.escape;
  ClosePrinter(h);
  FreeLibrary(ui);
}

// The queue's DEVMODE as the spooler keeps it: the driver's default from a
// first CDM_DRIVER_DEFAULT.
std::vector<BYTE> DriverDefault(const char16_t* printer) {
  std::vector<BYTE> dm(1236);
  LONG needed = 1236;
  EXPECT_TRUE(sp::convertDevMode(printer, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), &needed,
                                 CDM_DRIVER_DEFAULT));
  return dm;
}

// Under the N-up lock DC_NUP answers the count its fill writes: the value
// of code 0, and the queue's own when its code is another row; a queue
// DEVMODE that is missing, short or fails the private check answers 0 with
// and without an output.
TEST_F(EntryPoints, NupUnderTheLockCountsWhatItWrites) {
  AddQueue(u"Office");
  const std::vector<BYTE> good = DriverDefault(u"Office");
  auto withCode = [&](BYTE code) {
    std::string dm(good.begin(), good.end());
    dm[446] = char(code);  // rdmNUPPOSTKind
    return dm;
  };
  const std::string noPrivate = std::string(good.begin(), good.begin() + 220) + std::string(1016, '\0');
  std::string shortOne(good.begin(), good.begin() + 220);
  shortOne[70] = 0;  // dmDriverExtra 0: the public part alone
  shortOne[71] = 0;
  struct Row {
    const char* what;
    std::string devmode;
    int count;
    int32_t second;
  } rows[] = {
      {"code 0", withCode(0), 1, 0},          {"code 2", withCode(2), 2, 4},
      {"code 4", withCode(4), 2, 16},         {"code 5, outside the table", withCode(5), 1, 0},
      {"code 255", withCode(255), 1, 0},      {"no queue DEVMODE", "", 0, 0},
      {"only the public part", shortOne, 0, 0}, {"a private part failing the check", noPrivate, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    zplat::spooler::PrinterSpec p;
    p.name = u"Office";
    p.driverName = zelt::test::kSetupDriver;
    p.devmode = r.devmode;
    ASSERT_TRUE(sp::addPrinter(p));
    ASSERT_TRUE(sp::setData(u"Office", u"PrinterDriverData", u"rdmLock000InfoBit", REG_BINARY, std::string(1, '\x08')));
    EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"USB001", DC_NUP, nullptr, nullptr), r.count);
    int32_t pages[7];
    std::fill(std::begin(pages), std::end(pages), -7);
    EXPECT_EQ(DeviceCapabilitiesW(u"Office", u"USB001", DC_NUP, reinterpret_cast<LPWSTR>(pages), nullptr), r.count);
    if (r.count >= 1) {
      EXPECT_EQ(pages[0], 1);
    }
    if (r.count == 2) {
      EXPECT_EQ(pages[1], r.second);
    }
    EXPECT_EQ(pages[r.count], -7);  // nothing past the count
  }
}

// A block a print server hands over is the driver default only when it is
// this driver's DEVMODE: public 220 bytes, private 1,016, a private part
// passing the check.
TEST_F(EntryPoints, AServerDevmodeIsCheckedBeforeUse) {
  AddQueue(u"Office");
  const std::vector<BYTE> good = DriverDefault(u"Office");
  auto changed = [&](size_t at, BYTE value) {
    std::vector<BYTE> dm = good;
    dm[at] = value;
    return dm;
  };
  std::vector<BYTE> noPrivate(good.begin(), good.begin() + 220);
  noPrivate.resize(1236, 0);
  struct Row {
    const char* what;
    std::vector<BYTE> dm;
    int ok;
  } rows[] = {
      {"the driver's own", good, 1},
      {"dmSize 219", changed(68, 219), 0},
      {"dmDriverExtra 1015", changed(70, 0xF7), 0},
      {"a private part failing the check", noPrivate, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(UiIsDriverDevmode(reinterpret_cast<const DEVMODEW*>(r.dm.data())), r.ok) << r.what;
  EXPECT_EQ(UiIsDriverDevmode(nullptr), 0);
}

// The spooler's conversion of an older DEVMODE upgrades the queue once per
// driver version: each comparison of its private version, and batch keys,
// stamp their install type (terminal services stamp the shared ini).
TEST_F(EntryPoints, UpgradeStampsTheInstallTypeOfEachComparison) {
  TerminalServer(true);
  HANDLE h = AddQueue(u"Office");
  const std::vector<BYTE> good = DriverDefault(u"Office");
  WCHAR shared[260] = {};
  ASSERT_TRUE(SfileBuildPrinterIniPath(shared, nullptr, 0, h));
  WCHAR batchIni[260] = {};
  SetupMakeSystemPath(batchIni, 260, u"ZELT.ini");
  const DWORD current = DmGetPrivateVersion(reinterpret_cast<const DEVMODEW*>(good.data()));
  struct Row {
    const char* what;
    DWORD version;
    bool batch;
    const char16_t* type;
  } rows[] = {
      {"the same version (0)", current, false, u"2"},
      {"an older minor version (1)", current - 1, false, u"2"},
      {"another major version (2)", current - 100, false, u"1"},
      {"batch keys for the printer", current, true, u"3"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The spooler hands the target in the driver's current form.
    std::vector<BYTE> in = good, out = good;
    DmWrite32(in.data() + kDmPrivateVersionAt, r.version);
    DeleteFileW(batchIni);
    if (r.batch) PutIni(batchIni, u"Office", u"SetUserID", u"alice");
    PutIni(shared, u"Office", u"DrvInstType", u"none");
    LONG needed = 1236;
    EXPECT_TRUE(sp::convertDevMode(u"Office", reinterpret_cast<DEVMODEW*>(in.data()),
                                   reinterpret_cast<DEVMODEW*>(out.data()), &needed, CDM_CONVERT));
    EXPECT_EQ(Narrow(Ini(shared, u"Office", u"DrvInstType")), Narrow(r.type));
  }
}

}  // namespace

// The start-of-document texts come from the help-named resource library,
// cut to 260 characters; without the library they are empty.
class StartDocTexts : public SetupRoot {};

TEST_F(StartDocTexts, RowsCarryTheLibrarysStringsCut) {
  HANDLE h = AddQueue(u"Office");
  const std::string text300(300, 'x');
  std::string library, error;
  ASSERT_TRUE(zrc::compile("STRINGTABLE\nBEGIN\n15000, \"" + text300 + "\"\n15001, \"Second\"\nEND\n", library, error))
      << error;
  auto rows = [&] {
    std::vector<StartDocTextRow> r(kStartDocTextRows + 1);
    ResBuildStartDocTexts(h, r.data());
    return r;
  };
  const std::u16string help = u"ZELTus.chm";
  auto setHelp = [&](const std::u16string& name) {
    ASSERT_TRUE(sp::setData(u"Office", u"PrinterDriverData", u"HelpFileName", REG_SZ,
                            std::string(reinterpret_cast<const char*>(name.c_str()), (name.size() + 1) * 2)));
  };
  setHelp(help);
  // No library yet: every text empty, keys and ids in place, a zero row.
  auto r = rows();
  EXPECT_EQ(r[0].key, 731);
  EXPECT_EQ(r[2].key, 735);
  EXPECT_EQ(r[2].stringId, 15002);
  EXPECT_EQ(r[3].key, 0);
  EXPECT_EQ(r[0].text[0], 0);
  const std::u16string dll = zelt::test::kDriverFolder + u"ZELTus.dll";
  HANDLE f = CreateFileW(dll.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(f, library.data(), DWORD(library.size()), &done, nullptr));
  CloseHandle(f);
  r = rows();
  EXPECT_EQ(std::u16string(r[0].text), std::u16string(260, u'x'));
  EXPECT_EQ(std::u16string(r[1].text), u"Second");
  EXPECT_EQ(r[2].text[0], 0);
  // A help file name with a folder names no library of the driver folder.
  for (const char16_t* name : {u"..\\ZELTus.chm", u"C:\\Windows\\ZELTus.chm", u"sub\\ZELTus.chm"}) {
    setHelp(name);
    EXPECT_EQ(rows()[1].text[0], 0) << Narrow(name);
  }
}
