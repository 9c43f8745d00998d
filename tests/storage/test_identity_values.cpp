// Identity values in a real queue's printer data, and the print-log,
// companion and custom-setup values in the platform's HKEY_LOCAL_MACHINE.
#include <gtest/gtest.h>

#include <string>

#include "model_context.h"
#include "platform_files.h"
#include "storage/locks.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"

namespace {

namespace sp = zplat::spooler;
using zelt::test::ModelContextTest;

// Gives the bytes a REG_SZ value holds: the UTF-16 units with their terminator, so u"Q1" makes 6
// bytes and an empty string makes two zero bytes. Comparing with it therefore also checks that the
// terminator was stored.
std::string Text(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2);
}
std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

void SetData(const std::u16string& name, const std::string& bytes, DWORD type = REG_SZ) {
  ASSERT_TRUE(sp::setData(u"Q1", u"PrinterDriverData", name, type, bytes));
}

// Returns exactly the stored bytes, cut to the size the call reports. A value longer than 4096
// bytes fails the read and also comes back as "<missing>".
std::string GetData(HANDLE printer, const std::u16string& name, DWORD* type = nullptr) {
  std::string out(4096, '\0');
  DWORD t = 0, needed = 0;
  std::u16string n = name;
  if (GetPrinterDataW(printer, n.data(), &t, reinterpret_cast<LPBYTE>(out.data()), DWORD(out.size()), &needed) !=
      ERROR_SUCCESS)
    return "<missing>";
  if (type) *type = t;
  out.resize(needed);
  return out;
}

void SetMachine(const std::u16string& key, const std::u16string& name, DWORD type, const std::string& bytes) {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, key.c_str(), &h), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(h, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(h);
}

std::string GetMachine(const std::u16string& key, const std::u16string& name) {
  HKEY h = nullptr;
  if (RegOpenKeyW(HKEY_LOCAL_MACHINE, key.c_str(), &h) != ERROR_SUCCESS) return "<missing>";
  std::string out(4096, '\0');
  DWORD type = 0, size = DWORD(out.size());
  LSTATUS rc = RegQueryValueExW(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(out.data()), &size);
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS) return "<missing>";
  out.resize(size);
  return out;
}

const std::u16string kDriverDir = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";

// Keeps two handles to one queue: admin, opened here with full access, and reader, the one the
// context was built with. buildWriter() lends admin to the context, and TearDown() must give
// reader back before admin is closed, or the context would be left holding a closed handle.
class IdentityTest : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
    PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::u16string n = u"Q1";
    ASSERT_TRUE(OpenPrinterW(n.data(), &admin, &d));
  }
  void TearDown() override {
    if (ctx) ctx->printer = reader;
    ClosePrinter(admin);
    ModelContextTest::TearDown();
  }
  // A context whose handle may write printer data.
  DrvContext* buildWriter() {
    ctx = buildOn("*FileVersion: 9.00\n");
    if (ctx) {
      reader = ctx->printer;
      ctx->printer = admin;
    }
    return ctx;
  }
  HANDLE admin = nullptr;
  HANDLE reader = nullptr;
  DrvContext* ctx = nullptr;
};

TEST_F(IdentityTest, IdentityValuesFromTheModelRecordAndDriver) {
  // CreateDirectoryW makes one level at a time, so each parent is created in turn. Starting at 3
  // skips "C:\". Results are ignored, as a folder may exist already.
  for (size_t at = 3; at <= kDriverDir.size(); ++at)
    if (at == kDriverDir.size() || kDriverDir[at] == u'\\') CreateDirectoryW(kDriverDir.substr(0, at).c_str(), nullptr);
  const std::u16string defaults = kDriverDir + u"\\TV76D172.ini";
  zelt::test::WriteBytes(defaults.c_str(), "[DriversFileName]\r\nDriverEDFileName=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\r\n");
  ASSERT_NE(buildWriter(), nullptr);
  EXPECT_EQ(PdataWriteIdentity(admin, ctx), 1);
  DWORD type = 0;
  EXPECT_EQ(GetData(admin, u"SPLUserModePrinterDriver", &type), Text(MdlText(ctx->model, kMdlResourceName)));
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(GetData(admin, u"DriverIniFileName"), Text(MdlText(ctx->model, kMdlIniName)));
  EXPECT_EQ(GetData(admin, u"DriverGRFileName"), Text(u"zeltgr.dll"));
  EXPECT_EQ(GetData(admin, u"DriverEDFileName"), Text(u"ABCDEFGHIJKLMNOPQRSTUVWXY"));  // 25 characters
  EXPECT_EQ(PdataWriteHelpFileName(ctx), 1);
  EXPECT_EQ(GetData(admin, u"HelpFileName"), Text(u"ZELTus.chm"));

  // Without the key the value is written empty.
  zelt::test::WriteBytes(defaults.c_str(), "[DriversFileName]\r\n");
  EXPECT_EQ(PdataWriteEdFileName(ctx), 1);
  // Two zero bytes, not a missing value: the earlier 25-character name is replaced by an empty
  // string.
  EXPECT_EQ(GetData(admin, u"DriverEDFileName"), Text(u""));

  // A handle without administer rights writes nothing and says so.
  EXPECT_EQ(PdataWriteIdentity(reader, ctx), 0);
}

TEST_F(IdentityTest, PrinterAndDriverNamesAndPermission) {
  ASSERT_NE(buildWriter(), nullptr);
  EXPECT_EQ(PdataWritePrinterName(admin, nullptr), 1);
  EXPECT_EQ(PdataWriteDriverName(admin, nullptr), 1);
  EXPECT_EQ(GetData(admin, u"ZELTPrinterName"), Text(u"Q1"));
  EXPECT_EQ(GetData(admin, u"DriverName"), Text(u"ZELT Printer"));
  // Given a PRINTER_INFO_2W, the name in it is stored, although the queue is still called Q1.
  PRINTER_INFO_2W given{};
  given.pPrinterName = const_cast<LPWSTR>(u"Renamed");
  EXPECT_EQ(PdataWritePrinterName(admin, &given), 1);
  EXPECT_EQ(GetData(admin, u"ZELTPrinterName"), Text(u"Renamed"));

  const DWORD permission = 3;
  EXPECT_EQ(PdataWritePermission(admin, &permission, 4), 1);
  DWORD type = 0;
  EXPECT_EQ(GetData(admin, u"Permission", &type), Dword(3));
  EXPECT_EQ(type, DWORD(REG_DWORD));
  EXPECT_EQ(PdataWritePermission(admin, nullptr, 4), 0);
}

// The buffer holds 261 characters, 522 bytes, and that is also the longest value accepted. A value
// that fills it loses its last character to the terminator: 261 N come back as 260. A longer or
// missing value returns 0 and leaves the caller's text as it was.
TEST_F(IdentityTest, RecordedPrinterNameIsAlwaysTerminated) {
  struct Case {
    const char* what;
    std::string bytes;  // empty: no value
    int result;
    std::u16string name;
  };
  const std::u16string full(261, u'N');
  const Case cases[] = {
      {"terminated", Text(u"Office"), 1, u"Office"},
      {"522 bytes without terminator", std::string(reinterpret_cast<const char*>(full.c_str()), 522), 1,
       std::u16string(260, u'N')},
      {"short without terminator", std::string("a\0b\0", 4), 1, u"ab"},
      {"longer than 522 bytes", Text(std::u16string(300, u'L')), 0, u"keep"},
      {"missing", "", 0, u"keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE h = admin;
    if (c.bytes.empty()) {
      std::u16string n = u"ZELTPrinterName";
      DeletePrinterDataW(h, n.data());
    } else {
      SetData(u"ZELTPrinterName", c.bytes);
    }
    WCHAR buffer[261];
    std::u16string fill(260, u'x');
    std::copy(fill.begin(), fill.end(), buffer);
    buffer[260] = 0;
    // The old text shows whether a terminator is added: the four bytes of "ab" overwrite only
    // "ke", so without one the buffer would read "abep".
    std::char_traits<char16_t>::copy(buffer, u"keep", 5);  // with its terminator
    EXPECT_EQ(PdataReadPrinterName(printer, buffer), c.result);
    EXPECT_EQ(std::u16string(buffer), c.name);
  }
  EXPECT_EQ(PdataReadPrinterName(printer, nullptr), 0);
  SetData(u"ZELTPrinterName", Text(u"Office"));
  DrvContext* c = buildOn("*FileVersion: 9.00\n");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(PdataReadPrinterNameCtx(printer, nullptr, c), 1);
  EXPECT_EQ(std::u16string(c->work->printerSection), u"Office");
}

// The stored name starts after the last backslash and runs up to and including its last dot,
// followed by "log". So zelt.gr.x becomes zelt.gr.log, and a name without a dot becomes just
// "log". A path without a backslash returns 0 and stores nothing.
TEST_F(IdentityTest, LogFileNameReplacesTheExtension) {
  ASSERT_NE(buildWriter(), nullptr);
  struct Case {
    const char16_t* driverPath;
    int result;
    std::string stored;
  };
  const Case cases[] = {
      {u"C:\\drv\\zeltgr.dll", 1, Text(u"zeltgr.log")},
      {u"C:\\drv\\zelt.gr.x", 1, Text(u"zelt.gr.log")},
      {u"C:\\drv\\zeltgr", 1, Text(u"log")},
      {u"zeltgr.dll", 0, "<missing>"},  // no backslash
  };
  // Each case points the context at a DRIVER_INFO_3W on the stack that ends with its iteration, so
  // the context's own pointer is kept and put back after the loop.
  DRIVER_INFO_3W* kept = ctx->work->driverInfo;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.driverPath, c.driverPath + std::char_traits<char16_t>::length(c.driverPath)));
    std::u16string n = u"LogFileName";
    DeletePrinterDataW(admin, n.data());
    DRIVER_INFO_3W info{};
    info.pDriverPath = const_cast<LPWSTR>(c.driverPath);
    ctx->work->driverInfo = &info;
    // With 0 as first argument the call succeeds without storing a name; only the second call,
    // with 1, does the work.
    EXPECT_EQ(PdataWriteLogFileName(0, ctx), 1);
    EXPECT_EQ(GetData(admin, u"LogFileName"), "<missing>");
    EXPECT_EQ(PdataWriteLogFileName(1, ctx), c.result);
    EXPECT_EQ(GetData(admin, u"LogFileName"), c.stored);
  }
  ctx->work->driverInfo = kept;
}

TEST_F(IdentityTest, PrintLogDefaultsNeverOverwrite) {
  const std::u16string key = u"Software\\TORVA\\PrintLog";
  EXPECT_EQ(PdataEnsureLogSettings(nullptr), 1);
  WCHAR windows[MAX_PATH];
  UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  EXPECT_EQ(GetMachine(key, u"LogFileDirectory"), Text(std::u16string(windows, n) + u"\\temp\\PrintLog"));
  EXPECT_EQ(GetMachine(key, u"MaxLogFileSize"), Dword(64));

  const std::string longer = Text(std::u16string(400, u'D'));  // past the 520-byte buffer
  SetMachine(key, u"LogFileDirectory", REG_SZ, longer);
  // Wrong type and far longer than a DWORD, yet it must survive: a value too long to be read still
  // counts as present.
  SetMachine(key, u"MaxLogFileSize", REG_BINARY, std::string(600, '\x01'));
  EXPECT_EQ(PdataEnsureLogSettings(nullptr), 1);
  EXPECT_EQ(GetMachine(key, u"LogFileDirectory"), longer);
  EXPECT_EQ(GetMachine(key, u"MaxLogFileSize"), std::string(600, '\x01'));

  // An empty folder counts as missing.
  SetMachine(key, u"LogFileDirectory", REG_SZ, Text(u""));
  // The two values are judged apart: the size 8 stays while the empty folder beside it is replaced
  // by the default.
  SetMachine(key, u"MaxLogFileSize", REG_DWORD, Dword(8));
  EXPECT_EQ(PdataEnsureLogSettings(nullptr), 1);
  EXPECT_EQ(GetMachine(key, u"LogFileDirectory"), Text(std::u16string(windows, n) + u"\\temp\\PrintLog"));
  EXPECT_EQ(GetMachine(key, u"MaxLogFileSize"), Dword(8));

  // With the "alloc" fault armed the call has to report 0. The fault is cleared afterwards because
  // it would otherwise stay armed for the code that runs next.
  zplat::faults::arm("alloc", 0, -1);
  EXPECT_EQ(PdataEnsureLogSettings(nullptr), 0);
  zplat::faults::clear();
}

// The first argument selects the companion: 2 goes by the JobBinder key, 8 by the Preview key. An
// INSTALL_COUNT of 0 does not count as installed, and for 8 a VERSION of 5 is enough without an
// INSTALL_COUNT being set.
TEST_F(IdentityTest, CompanionsAndSaveDeviceSetup) {
  const std::u16string binder = u"Software\\TORVA\\Quorbel\\JobBinder";
  const std::u16string preview = u"Software\\TORVA\\Quorbel\\Preview";
  EXPECT_EQ(PdataIsCompanionInstalled(2, nullptr), 0);
  EXPECT_EQ(PdataIsCompanionInstalled(8, nullptr), 0);
  SetMachine(binder, u"INSTALL_COUNT", REG_DWORD, Dword(0));
  SetMachine(preview, u"VERSION", REG_DWORD, Dword(5));
  EXPECT_EQ(PdataIsCompanionInstalled(2, nullptr), 0);
  EXPECT_EQ(PdataIsCompanionInstalled(8, nullptr), 1);
  SetMachine(binder, u"INSTALL_COUNT", REG_DWORD, Dword(2));
  SetMachine(binder, u"VERSION", REG_DWORD, Dword(2));
  EXPECT_EQ(PdataIsCompanionInstalled(2, nullptr), 1);
  EXPECT_EQ(PdataIsCompanionInstalled(3, nullptr), 0);
  SetMachine(preview, u"VERSION", REG_SZ, Text(u"5.0"));  // longer than 4 bytes
  EXPECT_EQ(PdataIsCompanionInstalled(8, nullptr), 0);

  const std::u16string setup = u"Software\\TORVA\\ZeltDrvCustomSetup";
  struct Case {
    DWORD type;
    std::string bytes;
    int saved;
  };
  // The number decides, not the type: one binary byte 1 is widened to 1 and accepted, while the
  // text "1" is the bytes 31 00 00 00, whose first 16 bits are 0x31. A 600-byte value is too long
  // to be read and gives 0.
  const Case cases[] = {
      {REG_DWORD, Dword(1), 1},
      {REG_DWORD, Dword(0x10001), 1},  // only the first 16 bits count
      {REG_DWORD, Dword(2), 0},
      {REG_SZ, Text(u"1"), 0},
      {REG_BINARY, std::string("\x01", 1), 1},
      {REG_BINARY, std::string(600, '\x01'), 0},
  };
  EXPECT_EQ(PdataIsSaveDeviceSetup(nullptr), 0);
  for (const Case& c : cases) {
    SetMachine(setup, u"SaveDeviceSetup", c.type, c.bytes);
    EXPECT_EQ(PdataIsSaveDeviceSetup(nullptr), c.saved) << c.bytes.size();
  }
}

// Runs without a fixture, so there is no queue or context. Each call lacks something it needs,
// such as a buffer, a size, a name or the context, and has to return 0.
TEST(PrinterDataAccess, MissingArgumentsMakeNoCall) {
  BYTE b[4] = {};
  EXPECT_EQ(PdataRead(nullptr, nullptr, 4, u"x"), 0);
  EXPECT_EQ(PdataRead(nullptr, b, 0, u"x"), 0);
  EXPECT_EQ(PdataRead(nullptr, b, 4, nullptr), 0);
  EXPECT_EQ(PdataWriteBinary(nullptr, nullptr, 4, u"x"), 0);
  EXPECT_EQ(PdataWriteText(nullptr, u"x", 0, u"x"), 0);
  EXPECT_EQ(PdataReadMachineValue(u"Software", nullptr, b, 4), 0);
  EXPECT_EQ(PdataReadPrinterNameCtx(nullptr, nullptr, nullptr), 0);
}

}  // namespace
