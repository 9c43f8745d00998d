// The spooler: printer data, rights, the two-call protocol and names.
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "driver_kit.h"
#include "test_root.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

// Exercises a Win32-style spooler through its public calls and checks return codes, needed sizes,
// last errors and the layout of returned blocks. A typical test registers a driver and a queue
// through the sp:: host functions, opens the queue and passes the handle to the calls under test.
// Machine state and queues are shared, in one case with child processes, so tests that depend on
// rights set the administrator flag before opening anything. Tests use different queue names,
// which keeps the values stored by one out of another's results. The last test leaves the queues
// aside and loads the installed driver libraries directly.
extern char** environ;

namespace {

namespace sp = zplat::spooler;

// Ends in a backslash because file names are appended to it directly, both when a driver is
// registered and when returned paths are compared.
const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// The driver goes in first because the printer refers to it by name. Several tests call this in
// one run, so adding the same driver again has to succeed. A failed ASSERT leaves only this
// helper, not the test that called it. An empty devmode registers a queue without a stored
// DEVMODE, and an empty server makes it a local queue.
void addQueue(const std::u16string& name, const std::string& devmode = std::string(),
              const std::u16string& server = u"") {
  sp::DriverSpec d;
  d.name = u"ZELT Model 1";
  d.driverPath = kDriverFolder + u"zeltgr.dll";
  d.dataFile = kDriverFolder + u"ZELT1.ZMD";
  d.configFile = kDriverFolder + u"zeltui.dll";
  d.helpFile = kDriverFolder + u"ZELTus.chm";
  d.dependentFiles = {kDriverFolder + u"zeltexc.dll", kDriverFolder + u"TV00C150.dll"};
  ASSERT_TRUE(sp::addDriver(d));
  sp::PrinterSpec p;
  p.name = name;
  p.serverName = server;
  p.driverName = d.name;
  p.devmode = devmode;
  std::string why;
  ASSERT_TRUE(sp::addPrinter(p, &why)) << why;
}

// The flag lives in the machine state, not in this process alone: child processes started later
// see it too. It stays set after the test ends, so a test must not assume its value.
void spoolerSetAdmin(bool admin) {
  ASSERT_TRUE(zplat::updateMachine([admin](zplat::MachineState& m) { m.isAdmin = admin; }));
}

// An access of 0 passes no defaults structure at all, which is a different request from a
// structure holding zero rights. The name is copied because the call takes a mutable pointer. On
// failure the result is null and callers read the reason from GetLastError.
HANDLE open(const std::u16string& name, ACCESS_MASK access) {
  PRINTER_DEFAULTSW d{nullptr, nullptr, access};
  HANDLE h = nullptr;
  std::u16string n = name;
  if (!OpenPrinterW(n.data(), &h, access ? &d : nullptr)) return nullptr;
  return h;
}

TEST(PrinterData, ReadsFollowTheDocumentedCodesAndSizes) {
  spoolerSetAdmin(true);
  addQueue(u"Q1");
  HANDLE h = open(u"Q1", PRINTER_ALL_ACCESS);
  ASSERT_NE(h, nullptr);
  DWORD dw = 0x12345678;
  BYTE bin[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const char16_t text[] = u"ZELT";
  ASSERT_EQ(SetPrinterDataW(h, (LPWSTR)u"Duplex", REG_DWORD, (LPBYTE)&dw, 4), ERROR_SUCCESS);
  ASSERT_EQ(SetPrinterDataW(h, (LPWSTR)u"Nine", REG_BINARY, bin, 9), ERROR_SUCCESS);
  // sizeof counts the terminator: five UTF-16 units make 10 bytes, the size the "Name" row below
  // expects back.
  ASSERT_EQ(SetPrinterDataW(h, (LPWSTR)u"Name", REG_SZ, (LPBYTE)text, sizeof text), ERROR_SUCCESS);
  // Four bytes are just the two characters "ZE". Reading must return those 4 bytes and must not
  // add a terminator, even for REG_SZ.
  ASSERT_EQ(SetPrinterDataW(h, (LPWSTR)u"Cut", REG_SZ, (LPBYTE)text, 4), ERROR_SUCCESS);  // no terminator
  ASSERT_EQ(SetPrinterDataW(h, (LPWSTR)u"Fl\u00e4che \u0153", REG_DWORD, (LPBYTE)&dw, 4), ERROR_SUCCESS);
  // Stored through the host side under another key than the one SetPrinterDataW writes to. The
  // length of 8 covers three characters and the terminator; without it the string would stop at
  // the first zero byte, right after the S.
  ASSERT_TRUE(sp::setData(u"Q1", u"DsSpooler", u"shortServerName", REG_SZ,
                          std::string((const char*)u"SRV", 8)));

  // Each row is one read with a buffer of the given size. 0xEEEE in needed or type is the value
  // set before the call, so a row expecting it checks that the call left that output alone. For
  // "Duplex" with 3 bytes the read fails, yet needed becomes 4 and the type is still reported.
  struct {
    const char16_t* key;  // nullptr: GetPrinterDataW
    const char16_t* name;
    DWORD size;
    DWORD result;
    DWORD needed;
    DWORD type;
  } cases[] = {
      {nullptr, u"Missing", 16, ERROR_FILE_NOT_FOUND, 0xEEEE, 0xEEEE},  // doc
      {nullptr, u"DUPLEX", 4, ERROR_SUCCESS, 4, REG_DWORD},             // names without case (doc)
      {nullptr, u"Duplex", 3, ERROR_MORE_DATA, 4, REG_DWORD},           // doc: size needed
      {nullptr, u"Nine", 9, ERROR_SUCCESS, 9, REG_BINARY},
      {nullptr, u"Nine", 0, ERROR_MORE_DATA, 9, REG_BINARY},
      {nullptr, u"Name", 10, ERROR_SUCCESS, 10, REG_SZ},  // text with its terminator
      {nullptr, u"Cut", 64, ERROR_SUCCESS, 4, REG_SZ},    // stored bytes as set
      {nullptr, u"FL\u00c4CHE \u0152", 4, ERROR_SUCCESS, 4, REG_DWORD},  // beyond ASCII too
      {nullptr, u"FL\u00c4CHE \u0153x", 4, ERROR_FILE_NOT_FOUND, 0xEEEE, 0xEEEE},
      {u"DsSpooler", u"shortServerName", 64, ERROR_SUCCESS, 8, REG_SZ},
      {u"DsSpooler", u"Duplex", 64, ERROR_FILE_NOT_FOUND, 0xEEEE, 0xEEEE},  // keys are separate
  };
  for (const auto& c : cases) {
    BYTE buf[64];
    // Reset for every row, so a value left over from the previous read cannot pass as an untouched
    // output.
    DWORD type = 0xEEEE, needed = 0xEEEE;
    DWORD r = c.key ? GetPrinterDataExW(h, c.key, c.name, &type, buf, c.size, &needed)
                    : GetPrinterDataW(h, (LPWSTR)c.name, &type, buf, c.size, &needed);
    std::string label(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    EXPECT_EQ(r, c.result) << label;
    EXPECT_EQ(needed, c.needed) << label;  // untouched when the value is absent
    EXPECT_EQ(type, c.type) << label;
  }
  EXPECT_EQ(DeletePrinterDataW(h, (LPWSTR)u"Nine"), ERROR_SUCCESS);
  // The second delete proves that the first one removed the value: a name that is gone is reported
  // as not found.
  EXPECT_EQ(DeletePrinterDataW(h, (LPWSTR)u"Nine"), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(ClosePrinter(h));
}

TEST(PrinterData, EnumerationListsEveryValueOnceInOneBlock) {
  spoolerSetAdmin(true);
  addQueue(u"QE");
  HANDLE h = open(u"QE", PRINTER_ALL_ACCESS);
  ASSERT_NE(h, nullptr);
  DWORD size = 0xEEEE, count = 0xEEEE;
  ASSERT_EQ(EnumPrinterDataExW(h, u"NoValuesYet", nullptr, 0, &size, &count), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);  // a key without values lists nothing
  EXPECT_EQ(count, 0u);
  // The driver's key may already hold values before this test adds its own. Their number is kept
  // in have, so the checks below can skip them; if the key is empty, the sizing call succeeds and
  // have stays 0.
  std::vector<BYTE> before(1);
  DWORD have = 0;
  if (EnumPrinterDataExW(h, u"PrinterDriverData", nullptr, 0, &size, &have) == ERROR_MORE_DATA) {
    before.resize(size);
    ASSERT_EQ(EnumPrinterDataExW(h, u"PrinterDriverData", before.data(), size, &size, &have), ERROR_SUCCESS);
  }
  DWORD dw = 7;
  BYTE three[3] = {1, 2, 3};
  ASSERT_EQ(SetPrinterDataW(h, (LPWSTR)u"Seven", REG_DWORD, (LPBYTE)&dw, 4), ERROR_SUCCESS);
  ASSERT_EQ(SetPrinterDataW(h, (LPWSTR)u"Three", REG_BINARY, three, 3), ERROR_SUCCESS);
  // A value without data is legal: null with length 0 is stored and must still be listed as an
  // entry.
  ASSERT_EQ(SetPrinterDataW(h, (LPWSTR)u"Empty", REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  ASSERT_EQ(EnumPrinterDataExW(h, u"PrinterDriverData", nullptr, 0, &size, &count), ERROR_MORE_DATA);  // doc
  std::vector<BYTE> block(size);
  // One byte too few must fail as a whole. The call also writes size again, and the next line
  // relies on it being the full amount rather than the size - 1 passed in.
  ASSERT_EQ(EnumPrinterDataExW(h, u"PrinterDriverData", block.data(), size - 1, &size, &count), ERROR_MORE_DATA);
  ASSERT_EQ(EnumPrinterDataExW(h, u"PrinterDriverData", block.data(), size, &size, &count), ERROR_SUCCESS);
  ASSERT_EQ(count, have + 3);  // new values come last
  const auto* all = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(block.data());
  // The block starts with an array of count records, and the names and data they point to lie in
  // the same block. Skipping have records lands on "Seven", the first value added here.
  const auto* v = all + have;
  EXPECT_EQ(std::u16string(v[0].pValueName), u"Seven");
  // Counted in bytes: five letters and the terminator are 6 units of 2 bytes.
  EXPECT_EQ(v[0].cbValueName, 12u);  // doc: the NUL counted
  EXPECT_EQ(v[0].dwType, DWORD(REG_DWORD));
  ASSERT_EQ(v[0].cbData, 4u);
  EXPECT_EQ(std::memcmp(v[0].pData, &dw, 4), 0);
  EXPECT_EQ(std::u16string(v[1].pValueName), u"Three");
  ASSERT_EQ(v[1].cbData, 3u);
  EXPECT_EQ(std::memcmp(v[1].pData, three, 3), 0);
  EXPECT_EQ(v[2].cbData, 0u);
  // Runs over the older entries as well. Names are checked against the start of the block, and
  // data against its end, where an empty value may point exactly at the end.
  for (DWORD i = 0; i < count; ++i) {  // everything inside the caller's block
    EXPECT_GE(reinterpret_cast<const BYTE*>(all[i].pValueName), block.data());
    EXPECT_LE(all[i].pData + all[i].cbData, block.data() + size);
  }
  EXPECT_EQ(EnumPrinterDataExW(h, u"", block.data(), size, &size, &count), DWORD(ERROR_INVALID_PARAMETER));  // doc
  EXPECT_EQ(EnumPrinterDataExW(nullptr, u"PrinterDriverData", block.data(), size, &size, &count),
            DWORD(ERROR_INVALID_HANDLE));
  ClosePrinter(h);
}

TEST(PrinterRights, OpensGrantWhatTheUserMayHave) {
  // Registering the queue goes through the host functions, which work without the administrator
  // flag; only opens and data calls are subject to rights here.
  spoolerSetAdmin(false);
  addQueue(u"Q2");
  struct {
    ACCESS_MASK access;
    bool opens;
  } opens[] = {
      {PRINTER_ALL_ACCESS, false},  // doc: a user without administer rights fails at open
      {SERVER_ALL_ACCESS, false},
      {PRINTER_READ, true},
      {PRINTER_ACCESS_USE, true},
      {0, true},  // no defaults: use rights
  };
  for (const auto& o : opens) {
    // Cleared so that the access-denied code checked below can only come from this open.
    SetLastError(0);
    HANDLE h = open(u"Q2", o.access);
    EXPECT_EQ(h != nullptr, o.opens) << std::hex << o.access;
    if (!o.opens) {
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    if (h) ClosePrinter(h);
  }
  // An open with read rights succeeds, but the handle is not enough to set or delete a value. The
  // refusal comes from the data call itself.
  HANDLE read = open(u"Q2", PRINTER_READ);
  DWORD one = 1;
  EXPECT_EQ(SetPrinterDataW(read, (LPWSTR)u"Permission", REG_DWORD, (LPBYTE)&one, 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DeletePrinterDataW(read, (LPWSTR)u"Permission"), ERROR_ACCESS_DENIED);
  ClosePrinter(read);

  // A user the printer names administers it without being a machine administrator.
  sp::PrinterSpec p;
  p.name = u"Q3";
  p.driverName = u"ZELT Model 1";
  // The flag is still false at this point, so full access can come only from this list. The test's
  // user has to be known to the spooler as USER for the open to succeed.
  p.administrators = {u"USER"};
  ASSERT_TRUE(sp::addPrinter(p));
  HANDLE all = open(u"Q3", PRINTER_ALL_ACCESS);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(SetPrinterDataW(all, (LPWSTR)u"Permission", REG_DWORD, (LPBYTE)&one, 4), ERROR_SUCCESS);
  ClosePrinter(all);
  EXPECT_FALSE(CloseHandle(all));  // printer handles close with ClosePrinter only
}

int waitChild(pid_t pid) { return zelt::test::waitChild(pid); }

// The child half of HoldAcrossProcesses. The role arrives in an environment variable, and a normal
// run without it skips. A failed assertion makes the child exit with a non-zero code, which is how
// the parent learns of it.
TEST(PrinterRightsChild, Play) {
  const char* role = std::getenv("ZELT_SPOOLER_ROLE");
  if (!role) GTEST_SKIP() << "runs only as a child process";
  HANDLE h = open(u"Q4", std::string(role) == "write" ? PRINTER_ALL_ACCESS : PRINTER_READ);
  // For "deny", h was opened with read rights above, so two refusals are checked: the full-access
  // open, and a write through the weaker handle. The value tried is 2, unlike the 7 of the writing
  // role, so the parent can tell which write landed.
  if (std::string(role) == "deny") {
    ASSERT_EQ(open(u"Q4", PRINTER_ALL_ACCESS), nullptr);
    ASSERT_NE(h, nullptr);
    DWORD v = 2;
    ASSERT_EQ(SetPrinterDataW(h, (LPWSTR)u"Permission", REG_DWORD, (LPBYTE)&v, 4), ERROR_ACCESS_DENIED);
  } else {
    ASSERT_NE(h, nullptr);
    DWORD v = 7;
    ASSERT_EQ(SetPrinterDataW(h, (LPWSTR)u"Permission", REG_DWORD, (LPBYTE)&v, 4), ERROR_SUCCESS);
  }
  ClosePrinter(h);
}

// Runs the Play test in a new process of this same test program and returns its pid. The caller
// has to pass that to waitChild to get the result.
pid_t spawnChild(const char* role) {
  return zelt::test::spawnSelf("PrinterRightsChild.Play", "ZELT_SPOOLER_ROLE", role);
}

// The first child must finish before the flag is cleared, otherwise it could find itself without
// rights. Waiting on each spawn keeps that order.
TEST(PrinterRights, HoldAcrossProcesses) {
  spoolerSetAdmin(true);
  addQueue(u"Q4");
  EXPECT_EQ(waitChild(spawnChild("write")), 0);  // an administrator's process writes
  spoolerSetAdmin(false);
  EXPECT_EQ(waitChild(spawnChild("deny")), 0);  // a user's process cannot
  // The lower-case name must reach the queue registered as Q4.
  HANDLE h = open(u"q4", PRINTER_READ);
  ASSERT_NE(h, nullptr);
  DWORD v = 0, type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(h, (LPWSTR)u"Permission", &type, (LPBYTE)&v, 4, &needed), ERROR_SUCCESS);
  EXPECT_EQ(v, 7u);  // the write of the first child, not the refused one
  ClosePrinter(h);
}

// True when every pointer of the record points inside [buf, buf + size).
bool inside(const void* p, const std::vector<BYTE>& buf) {
  auto* b = static_cast<const BYTE*>(p);
  return !p || (b >= buf.data() && b < buf.data() + buf.size());
}

TEST(PrinterInfo, TwoCallProtocolAndSelfContainedBlocks) {
  // 300 bytes are the 220 of dmSize plus the 80 of dmDriverExtra, so the header describes exactly
  // the bytes stored.
  std::string devmode(300, '\0');
  DEVMODEW dm{};
  dm.dmSize = 220;
  dm.dmDriverExtra = 80;
  std::memcpy(devmode.data(), &dm, sizeof dm);
  addQueue(u"\\\\srv\\Q5", devmode, u"\\\\srv");
  HANDLE h = open(u"\\\\SRV\\q5", 0);
  ASSERT_NE(h, nullptr);

  // Both calls follow the same protocol: ask with no buffer, allocate what needed says, ask again.
  // The number 22 is this loop's own marker and is never passed to the spooler.
  for (DWORD level : {2u, 3u, 22u}) {  // 22: GetPrinterW level 2
    auto call = [&](BYTE* buf, DWORD size, DWORD* needed) {
      return level == 22 ? GetPrinterW(h, 2, buf, size, needed) : GetPrinterDriverW(h, nullptr, level, buf, size, needed);
    };
    DWORD needed = 0;
    SetLastError(0);
    EXPECT_FALSE(call(nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);  // doc
    ASSERT_GT(needed, 0u);
    std::vector<BYTE> buf(needed);
    DWORD again = 0;
    // needed has to be exact: one byte less fails and reports the same size again, while the full
    // size succeeds.
    EXPECT_FALSE(call(buf.data(), needed - 1, &again));  // one short
    EXPECT_EQ(again, needed);
    ASSERT_TRUE(call(buf.data(), needed, &again)) << level;
    if (level == 22) {
      auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
      EXPECT_EQ(std::u16string(info->pServerName), u"\\\\srv");
      EXPECT_EQ(std::u16string(info->pPrinterName), u"\\\\srv\\Q5");
      ASSERT_NE(info->pDevMode, nullptr);
      EXPECT_EQ(info->pDevMode->dmDriverExtra, 80);
      // The structure is read in place through the pointer, so it must be aligned inside the block
      // even though strings of varying length share it.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(info->pDevMode) % 8, 0u);
      for (const void* p : {(const void*)info->pServerName, (const void*)info->pPrinterName,
                            (const void*)info->pDriverName, (const void*)info->pDevMode, (const void*)info->pParameters})
        EXPECT_TRUE(inside(p, buf));
    } else {
      // Level 2 is read through the level 3 type as well, because the level 2 fields are its
      // leading part. Fields beyond them are touched only when level is 3.
      auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
      EXPECT_EQ(std::u16string(info->pDataFile), kDriverFolder + u"ZELT1.ZMD");
      EXPECT_TRUE(inside(info->pConfigFile, buf));
      if (level == 3) {
        EXPECT_EQ(std::u16string(info->pHelpFile), kDriverFolder + u"ZELTus.chm");
        // The names follow one another, each with its own terminator. Adding length + 1 steps to
        // the next, and after the second name this lands on the empty one that closes the list.
        const WCHAR* dep = info->pDependentFiles;
        EXPECT_EQ(std::u16string(dep), kDriverFolder + u"zeltexc.dll");
        dep += std::char_traits<char16_t>::length(dep) + 1;
        EXPECT_EQ(std::u16string(dep), kDriverFolder + u"TV00C150.dll");
        dep += std::char_traits<char16_t>::length(dep) + 1;
        EXPECT_EQ(*dep, 0);  // the list ends with an empty name
      }
    }
  }

  // Scripted sizing calls: each outcome a caller must survive.
  sp::scriptInfoCalls({sp::Scripted::Succeeds, sp::Scripted::FailsOtherError, sp::Scripted::NeedsZero,
                       sp::Scripted::Normal, sp::Scripted::FailsAccessDenied});
  // The script is consumed one entry per information call, whether for printer or driver, so the
  // order of the calls below must match the list. The five entries serve the next five calls, and
  // the sixth finds none left and behaves normally.
  DWORD needed = 99;
  EXPECT_TRUE(GetPrinterW(h, 2, nullptr, 0, &needed));
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // An insufficient buffer is reported together with a needed size of 0, so a caller cannot take
  // that error as proof of a usable size.
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(needed, 0u);
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));  // normal sizing call
  std::vector<BYTE> buf(needed);
  // The buffer is large enough here, so the failure comes from the script alone.
  EXPECT_FALSE(GetPrinterW(h, 2, buf.data(), needed, &needed));  // the second call fails
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));  // script used up
  ClosePrinter(h);
}

TEST(PrinterInfo, QueuesWithoutOrWithShortDevmode) {
  addQueue(u"NoDevmode");
  // With every byte 0x01, the size fields in this record read 257 each, far more than the 100
  // bytes present. The expected answer below is 100, so the stored length counts and not what the
  // header claims.
  addQueue(u"Short", std::string(100, '\x01'));
  for (auto [name, size] : {std::pair{u"NoDevmode", 0}, std::pair{u"Short", 100}}) {
    HANDLE h = open(name, 0);
    ASSERT_NE(h, nullptr);
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    EXPECT_EQ(info->pDevMode == nullptr, size == 0);
    EXPECT_EQ(info->pServerName, nullptr);  // a local queue
    LONG dmSize = DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(dmSize, size ? size : 220);  // the stored DEVMODE answers while the driver has none
    ClosePrinter(h);
  }
}

TEST(PrinterNames, OddNamesStaySafeAndCaseNamesOnePrinter) {
  struct {
    const char16_t* name;
    bool ok;
  } names[] = {
      {u"..", true}, {u"a/b", true}, {u"\\\\srv\\q", true}, {u"%41", true}, {u"", false},
  };
  // Queues from earlier tests may still exist, so only the growth of the list is compared.
  size_t before = sp::listPrinters().size();
  addQueue(u"Base");
  // Names with dots, slashes or a percent sign are ordinary names and must be accepted as they
  // are; only the empty one is refused.
  for (const auto& n : names) {
    sp::PrinterSpec p;
    p.name = n.name;
    p.driverName = u"ZELT Model 1";
    EXPECT_EQ(sp::addPrinter(p), n.ok);
  }
  std::u16string tooLong(300, u'x');
  sp::PrinterSpec p;
  p.name = tooLong;
  p.driverName = u"ZELT Model 1";
  std::string why;
  EXPECT_FALSE(sp::addPrinter(p, &why));
  HANDLE h = nullptr;
  SetLastError(0);
  // A name too long to exist gives the same error as one that is merely unknown.
  EXPECT_FALSE(OpenPrinterW(tooLong.data(), &h, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  EXPECT_FALSE(OpenPrinterW((LPWSTR)u"Nobody", &h, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);  // doc

  auto list = sp::listPrinters();
  EXPECT_EQ(list.size(), before + 5);  // "..", "a/b", "\\srv\q", "%41", "Base"
  // p still holds the driver name from above, so only the name changes. Adding succeeds, but the
  // count stays the same because case does not make a new printer.
  p.name = u"BASE";
  ASSERT_TRUE(sp::addPrinter(p));  // the same printer in another case
  EXPECT_EQ(sp::listPrinters().size(), before + 5);
  // Nothing was written outside the spool folder.
  EXPECT_FALSE(std::filesystem::exists(zplat::rootDir() + "/spool/printers/../b"));
}

TEST(Forms, BuiltInFormsInOneBlock) {
  addQueue(u"F");
  HANDLE h = open(u"F", 0);
  DWORD needed = 0, count = 0;
  EXPECT_FALSE(EnumFormsW(h, 1, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumFormsW(h, 1, buf.data(), needed, &needed, &count));
  auto* forms = reinterpret_cast<FORM_INFO_1W*>(buf.data());
  bool a4 = false;
  // Form sizes are in thousandths of a millimetre, so A4, 210 by 297 mm, reads 210000 by 297000.
  for (DWORD i = 0; i < count; ++i)
    if (std::u16string(forms[i].pName) == u"A4") a4 = forms[i].Size.cx == 210000 && forms[i].Size.cy == 297000;
  EXPECT_TRUE(a4);
  ClosePrinter(h);
}

}  // namespace

namespace {

TEST(DriverKit, ProbeStandInAnswersWhatTheTestSets) {
  std::string why;
  ASSERT_TRUE(zelt::test::installDriver(u"ZELT Kit", "", u"none.zmd", &why)) << why;
  for (const char* answer : {"1", "2"}) {
    // Set before the library is loaded and changed between rounds. The library is freed at the end
    // of each round, so the second answer comes from a new load.
    setenv("ZELT_FAKE_TSE_ANSWER", answer, 1);
    HMODULE probe = LoadLibraryW((zelt::test::kDriverFolder + u"tv00c150.DLL").c_str());
    ASSERT_NE(probe, nullptr) << GetLastError();
    auto isTse = reinterpret_cast<INT_PTR (*)()>(GetProcAddress(probe, "_IsTSE_WMICOM_ZELT_Printer_Driver"));
    ASSERT_NE(isTse, nullptr);
    EXPECT_EQ(isTse(), std::atoi(answer));
    EXPECT_TRUE(FreeLibrary(probe));
  }
  // The environment belongs to the whole process, so the variable must not leak into later tests.
  unsetenv("ZELT_FAKE_TSE_ANSWER");
  HMODULE ui = LoadLibraryW((zelt::test::kDriverFolder + u"zeltui.dll").c_str());
  ASSERT_NE(ui, nullptr);
  FreeLibrary(ui);
}

}  // namespace
