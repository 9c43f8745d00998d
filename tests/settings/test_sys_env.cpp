// Environment services: spooler records and the per-context printer cache,
// queue kinds, renamed queues, version tests, the terminal-server probe, the
// administrator test, the cache locks and the setup services they rest on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "child_process.h"
#include "driver_kit.h"
#include "settings/sys_env.h"
#include "setup/setup_services.h"
#include "storage/storage_services.h"
#include "test_root.h"
#include "zplat/security_host.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace {

namespace sp = zplat::spooler;

const std::u16string kDriver = u"ZELT Model 1";
const std::u16string kSysEnvFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// A context with nothing but a zero-filled work record, which is all these
// services read.
struct TestContext {
  DrvContext ctx{};
  std::unique_ptr<WorkRecord> work = std::make_unique<WorkRecord>();
  explicit TestContext(HANDLE printer = nullptr) {
    std::memset(work.get(), 0, sizeof(WorkRecord));
    ctx.printer = printer;
    ctx.owner = printer;
    ctx.work = work.get();
  }
  DrvContext* operator->() { return &ctx; }
  DrvContext* get() { return &ctx; }
};

std::string bytesOf(const std::u16string& text) {
  return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(char16_t));
}

class SysEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test on a machine of its own (the queues and printer data of an
    // earlier test would answer its queries), with no terminal-server
    // answer kept and without the cache locks, as a process before the
    // driver's first initialisation: an earlier context build creates them.
    zelt::test::useTestRoot();
    ASSERT_TRUE(zplat::resetMachine());
    zplat::faults::clear();
    unsetenv("ZELT_FAKE_TSE_ANSWER");
    SysForgetTerminalServerAnswers();
    SysDeleteLocks();
  }
  void TearDown() override {
    zplat::faults::clear();
    for (HANDLE h : handles_) ClosePrinter(h);
  }

  // The driver kit's driver (libraries and probe in the driver folder).
  void InstallDriver() {
    std::string why;
    ASSERT_TRUE(zelt::test::installDriver(kDriver, "", u"ZELT1.ZMD", &why)) << why;
  }
  // A queue of `driver`; a connection when `server` is given.
  void AddQueue(const std::u16string& name, const std::u16string& server = u"", DWORD attributes = 0x40,
                const std::u16string& driver = kDriver) {
    sp::PrinterSpec p;
    p.name = name;
    p.serverName = server;
    p.driverName = driver;
    p.attributes = attributes;
    std::string why;
    ASSERT_TRUE(sp::addPrinter(p, &why)) << why;
  }
  HANDLE Open(const std::u16string& name) {
    std::u16string n = name;
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(n.data(), &h, nullptr));
    if (h) handles_.push_back(h);
    return h;
  }
  void SetVersion(DWORD major, DWORD minor, BYTE productType = VER_NT_WORKSTATION, WORD sp = 0,
                  DWORD platform = VER_PLATFORM_WIN32_NT) {
    ASSERT_TRUE(zplat::updateMachine([&](zplat::MachineState& m) {
      m.osMajor = major;
      m.osMinor = minor;
      m.productType = productType;
      m.servicePackMajor = sp;
      m.platformId = platform;
    }));
  }

  std::vector<HANDLE> handles_;
};

// ---- Spooler records ---------------------------------------------------------

TEST_F(SysEnv, RecordsFollowTheTwoCallProtocol) {
  InstallDriver();
  AddQueue(u"Office");
  HANDLE h = Open(u"Office");
  ASSERT_NE(h, nullptr);

  auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(h, 2));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::u16string(info->pPrinterName), u"Office");
  EXPECT_EQ(std::u16string(info->pDriverName), kDriver);
  SysFreeBlock(info);
  auto* driver = static_cast<DRIVER_INFO_3W*>(SysGetDriverInfo(h, 3));
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(std::u16string(driver->pDriverPath), kSysEnvFolder + u"zeltgr.dll");
  SysFreeBlock(driver);

  // Every way the protocol can go wrong gives NULL (and nothing leaks).
  const sp::Scripted failures[][2] = {
      {sp::Scripted::Succeeds, sp::Scripted::Normal},          // sizing call succeeds
      {sp::Scripted::FailsOtherError, sp::Scripted::Normal},   // another error
      {sp::Scripted::NeedsZero, sp::Scripted::Normal},         // size 0
      {sp::Scripted::Normal, sp::Scripted::FailsAccessDenied}, // second call fails
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(static_cast<int>(f[0]) * 10 + static_cast<int>(f[1]));
    sp::scriptInfoCalls({f[0], f[1]});
    EXPECT_EQ(SysGetPrinterInfo(h, 2), nullptr);
    sp::scriptInfoCalls({f[0], f[1]});
    EXPECT_EQ(SysGetDriverInfo(h, 3), nullptr);
    sp::scriptInfoCalls({});
  }
  zplat::faults::arm("alloc");
  EXPECT_EQ(SysGetPrinterInfo(h, 2), nullptr);
  zplat::faults::arm("alloc");
  EXPECT_EQ(SysGetDriverInfo(h, 3), nullptr);
  zplat::faults::clear();
  EXPECT_EQ(SysGetPrinterInfo(nullptr, 2), nullptr);
}

// ---- Printer-information cache -------------------------------------------------

TEST_F(SysEnv, CacheFillsFromALocalQueueAndAConnection) {
  InstallDriver();
  AddQueue(u"Office", u"", 0x840);
  AddQueue(u"\\\\srv.example.com\\Shared", u"\\\\srv.example.com");
  ASSERT_TRUE(sp::setData(u"\\\\srv.example.com\\Shared", u"DsSpooler", u"shortServerName", REG_SZ, bytesOf(u"SRV")));
  ASSERT_TRUE(sp::setData(u"\\\\srv.example.com\\Shared", u"DsSpooler", u"printerName", REG_SZ, bytesOf(u"Shared")));

  TestContext local(Open(u"Office"));
  EXPECT_EQ(SysIsBidiEnabled(local.get()), 1);
  EXPECT_EQ(local.work->attributesKnown, 1u);
  EXPECT_EQ(local.work->attributes, 0x840u);
  EXPECT_EQ(local.work->connectionState, kConnLocal);
  EXPECT_EQ(std::u16string(local.work->printerSection), u"Office");
  EXPECT_EQ(std::u16string(local.work->printerName), u"Office");
  EXPECT_EQ(std::u16string(local.work->driverName), kDriver);
  EXPECT_EQ(SysIsPrinterConnection(local.get()), 0);
  EXPECT_EQ(SysHasPrinterAttribute(PRINTER_ATTRIBUTE_SHARED, local.get()), 0);

  // The connection's section name follows the server-name rule; its raw
  // name stays as the spooler gives it.
  TestContext remote(Open(u"\\\\srv.example.com\\Shared"));
  EXPECT_EQ(SysIsPrinterConnection(remote.get()), 1);
  EXPECT_EQ(remote.work->connectionState, kConnRemote);
  EXPECT_EQ(std::u16string(remote.work->printerSection), u"\\\\SRV\\Shared");
  EXPECT_EQ(std::u16string(remote.work->printerName), u"\\\\srv.example.com\\Shared");
  EXPECT_EQ(SysIsBidiEnabled(remote.get()), 0);

  // A caller's record without server, share or DEVMODE fills only the empty
  // fields.
  PRINTER_INFO_2W given{};
  given.pPrinterName = const_cast<LPWSTR>(u"Given");
  given.pDriverName = const_cast<LPWSTR>(u"Other");
  given.Attributes = 0x10;
  TestContext fresh;
  std::memcpy(fresh.work->driverName, u"Kept", 10);
  SysCachePrinterInfo(&given, fresh.get());
  EXPECT_EQ(fresh.work->connectionState, kConnLocal);
  EXPECT_EQ(std::u16string(fresh.work->printerSection), u"Given");
  EXPECT_EQ(std::u16string(fresh.work->driverName), u"Kept");
  EXPECT_EQ(fresh.work->attributes, 0x10u);
  SysCachePrinterInfo(nullptr, fresh.get());
  SysCachePrinterInfo(&given, nullptr);
}

TEST_F(SysEnv, OverLongNamesAreRefusedNotCut) {
  const std::u16string longDriver(40, u'D');
  const std::u16string longPrinter(300, u'P');
  PRINTER_INFO_2W given{};
  given.pPrinterName = const_cast<LPWSTR>(longPrinter.c_str());
  given.pDriverName = const_cast<LPWSTR>(longDriver.c_str());
  given.Attributes = 0x40;
  TestContext c;
  SysCachePrinterInfo(&given, c.get());
  EXPECT_EQ(c.work->printerSection[0], 0);
  EXPECT_EQ(c.work->printerName[0], 0);
  EXPECT_EQ(c.work->driverName[0], 0);
  EXPECT_EQ(c.work->connectionState, kConnLocal);  // the rest still fills
  EXPECT_EQ(c.work->attributesKnown, 1u);
  for (WCHAR u : c.work->driverName) EXPECT_EQ(u, 0);  // nothing half-written

  // The longest names that fit are taken whole.
  const std::u16string driver31(31, u'D');
  const std::u16string printer260(260, u'P');
  given.pPrinterName = const_cast<LPWSTR>(printer260.c_str());
  given.pDriverName = const_cast<LPWSTR>(driver31.c_str());
  TestContext fits;
  SysCachePrinterInfo(&given, fits.get());
  EXPECT_EQ(std::u16string(fits.work->printerSection), printer260);
  EXPECT_EQ(std::u16string(fits.work->driverName), driver31);

  // The same through the spooler: a 40-character driver name.
  sp::DriverSpec d;
  d.name = longDriver;
  d.driverPath = kSysEnvFolder + u"zeltgr.dll";
  ASSERT_TRUE(sp::addDriver(d));
  AddQueue(u"LongDriver", u"", 0x40, longDriver);
  TestContext q(Open(u"LongDriver"));
  EXPECT_EQ(SysIsPrinterConnection(q.get()), 0);
  EXPECT_EQ(std::u16string(q.work->printerSection), u"LongDriver");
  EXPECT_EQ(q.work->driverName[0], 0);
}

// What a refused name means for a context build: no cache key, no model.
TEST_F(SysEnv, ContextsBuiltFromOverLongNamesHaveNoKeyAndNoModel) {
  const std::u16string longDriver(40, u'D');
  const std::u16string longPrinter(300, u'P');
  PRINTER_INFO_2W given{};
  given.pPrinterName = const_cast<LPWSTR>(longPrinter.c_str());
  given.pDriverName = const_cast<LPWSTR>(longDriver.c_str());
  const WORD flags = kBuildNoMutex | kBuildNoAdminTest | 4;  // no model image, no devmode
  DrvContext* a = CtxBuild(nullptr, nullptr, nullptr, flags, kKindGeneral, 0, &given, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->work->printerSection[0], 0);
  EXPECT_EQ(a->work->driverName[0], 0);
  EXPECT_EQ(a->work->modelFlags, 0u);
  CtxFree(a, 5);

  // The model's own driver name, by contrast, finds its model.
  given.pPrinterName = const_cast<LPWSTR>(u"Office");
  given.pDriverName = const_cast<LPWSTR>(CtxModelEntryAt(const_cast<DrvContext*>(CtxGetTemplate()), 0)->name);
  DrvContext* b = CtxBuild(nullptr, nullptr, nullptr, flags, kKindGeneral, 0, &given, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::u16string(b->work->printerSection), u"Office");
  EXPECT_NE(b->work->modelFlags, 0u);
  CtxFree(b, 5);
}

TEST_F(SysEnv, FailedQueriesCacheNothingButAFailedConnectionQueryStaysLocal) {
  InstallDriver();
  AddQueue(u"\\\\srv\\Q", u"\\\\srv", 0x850);
  HANDLE h = Open(u"\\\\srv\\Q");

  TestContext c(h);
  sp::scriptInfoCalls({sp::Scripted::FailsAccessDenied});
  EXPECT_EQ(SysHasPrinterAttribute(0x800, c.get()), 0);
  EXPECT_EQ(c.work->attributesKnown, 0u);
  EXPECT_EQ(SysHasPrinterAttribute(0x800, c.get()), 1);  // asked again, now answered

  // A connection whose first query fails counts as local for the context's
  // life, even after the spooler recovers; the fresh query sees the truth.
  TestContext d(h);
  sp::scriptInfoCalls({sp::Scripted::FailsAccessDenied});
  EXPECT_EQ(SysIsPrinterConnection(d.get()), 0);
  EXPECT_EQ(d.work->connectionState, kConnLocal);
  EXPECT_EQ(SysIsPrinterConnection(d.get()), 0);
  EXPECT_EQ(SysQueryConnection(d.get()), 1);
  EXPECT_EQ(SysIsPrinterConnection(d.get()), 0);

  // Bare handles and records.
  EXPECT_EQ(SysIsPrinterConnectionH(h), 1);
  EXPECT_EQ(SysIsLocalPrinterH(h), 0);
  sp::scriptInfoCalls({sp::Scripted::FailsOtherError});
  EXPECT_EQ(SysIsPrinterConnectionH(h), 0);
  sp::scriptInfoCalls({sp::Scripted::FailsOtherError});
  EXPECT_EQ(SysIsLocalPrinterH(h), 1);
  EXPECT_EQ(SysInfoHasServer(nullptr), 0);
  EXPECT_EQ(SysInfoIsLocal(nullptr), 1);
  PRINTER_INFO_2W empty{};
  empty.pServerName = const_cast<LPWSTR>(u"");
  EXPECT_EQ(SysInfoHasServer(&empty), 0);
  EXPECT_EQ(SysIsPrinterConnection(nullptr), 0);
  EXPECT_EQ(SysHasPrinterAttribute(0x800, nullptr), 0);
}

TEST_F(SysEnv, ServerNameRuleAppliesOnlyWhenItCan) {
  InstallDriver();
  const std::u16string q = u"\\\\long.server.name\\Q";
  AddQueue(q, u"\\\\long.server.name");
  HANDLE h = Open(q);
  auto normalised = [&](size_t units) {
    // The buffer holds the name; the size the rule is given may be smaller.
    std::u16string buf(std::max(units, q.size() + 1), u'\0');
    std::memcpy(buf.data(), q.c_str(), (q.size() + 1) * 2);
    PdataNormalizeServerName(h, buf.data(), units);
    return std::u16string(buf.c_str());
  };
  EXPECT_EQ(normalised(261), q);  // no directory values yet
  ASSERT_TRUE(sp::setData(q, u"DsSpooler", u"shortServerName", REG_SZ, bytesOf(u"LONG")));
  EXPECT_EQ(normalised(261), q);  // one value only
  ASSERT_TRUE(sp::setData(q, u"DsSpooler", u"printerName", REG_SZ, bytesOf(u"")));
  EXPECT_EQ(normalised(261), q);  // an empty value
  ASSERT_TRUE(sp::setData(q, u"DsSpooler", u"printerName", REG_SZ, bytesOf(u"Q")));
  EXPECT_EQ(normalised(261), u"\\\\LONG\\Q");
  EXPECT_EQ(normalised(9), u"\\\\LONG\\Q");  // 4 + 1 + 3 < 9
  EXPECT_EQ(normalised(8), q);                 // no room for the terminator
  SetVersion(5, 2, VER_NT_SERVER);
  EXPECT_EQ(normalised(261), q);  // before Vista names stay as they are
}

// ---- Renamed queues -------------------------------------------------------------

TEST_F(SysEnv, RenamedQueuesAreLocalQueuesWhoseRecordedNameDiffers) {
  InstallDriver();
  AddQueue(u"Office");
  AddQueue(u"\\\\srv\\Remote", u"\\\\srv");
  HANDLE h = Open(u"Office");
  HANDLE remote = Open(u"\\\\srv\\Remote");
  auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(h, 2));
  auto* rinfo = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(remote, 2));
  ASSERT_TRUE(info && rinfo);

  EXPECT_EQ(SysPrinterRenamed(h, nullptr), 0);
  EXPECT_EQ(SysPrinterRenamed(remote, rinfo), 0);  // a connection
  EXPECT_EQ(SysPrinterRenamed(h, info), 1);        // never recorded
  auto record = [](const std::u16string& name) {
    ASSERT_TRUE(sp::setData(u"Office", u"PrinterDriverData", u"ZELTPrinterName", REG_SZ, bytesOf(name)));
  };
  record(u"OFFICE");
  EXPECT_EQ(SysPrinterRenamed(h, info), 0);  // same name in another case
  record(u"Old Office");
  EXPECT_EQ(SysPrinterRenamed(h, info), 1);
  zplat::faults::arm("alloc", 1);  // the ClientName buffer passes, the compare buffer fails
  EXPECT_EQ(SysPrinterRenamed(h, info), 0);
  zplat::faults::clear();
  ASSERT_TRUE(sp::setData(u"Office", u"PrinterDriverData", u"ClientName", REG_SZ, bytesOf(u"")));
  EXPECT_EQ(SysPrinterRenamed(h, info), 1);  // an empty client name does not count
  ASSERT_TRUE(sp::setData(u"Office", u"PrinterDriverData", u"ClientName", REG_SZ, bytesOf(u"PC7")));
  EXPECT_EQ(SysPrinterRenamed(h, info), 0);
  SysFreeBlock(info);
  SysFreeBlock(rinfo);
}

TEST_F(SysEnv, ClientNameAndAdminChangeReadPrinterData) {
  InstallDriver();
  AddQueue(u"Desk");
  HANDLE h = Open(u"Desk");
  EXPECT_EQ(SetupHasClientName(h), 0);
  ASSERT_TRUE(sp::setData(u"Desk", u"PrinterDriverData", u"ClientName", REG_SZ, bytesOf(u"PC7")));
  EXPECT_EQ(SetupHasClientName(h), 1);
  zplat::faults::arm("alloc");
  EXPECT_EQ(SetupHasClientName(h), 0);
  zplat::faults::clear();
  EXPECT_EQ(SetupIsServerSyncQueue(h, u"Desk"), 0);

  DWORD value = 0xEEEE;
  EXPECT_EQ(SysIsAdminChangeSet(h, &value), 0);
  EXPECT_EQ(value, 0xEEEEu);
  auto setAdminChange = [](DWORD v) {
    ASSERT_TRUE(sp::setData(u"Desk", u"PrinterDriverData", u"AdminChange", REG_DWORD,
                            std::string(reinterpret_cast<const char*>(&v), 4)));
  };
  setAdminChange(0);
  EXPECT_EQ(SysIsAdminChangeSet(h, &value), 0);
  setAdminChange(7);
  EXPECT_EQ(SysIsAdminChangeSet(h, &value), 1);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(SysIsAdminChangeSet(h, nullptr), 0);
}

// ---- Versions ---------------------------------------------------------------------

TEST_F(SysEnv, VersionTestsOverMachineVersions) {
  struct Row {
    const char* name;
    DWORD major, minor;
    BYTE product;
    WORD sp;
    DWORD platform;
    int server2003, vista, win9x, w2kPreSp4, w2kSp4;
  } rows[] = {
      {"98", 4, 10, VER_NT_WORKSTATION, 0, 1, 0, 0, 1, 0, 0},
      {"NT4", 4, 0, VER_NT_SERVER, 6, 2, 0, 0, 0, 0, 0},
      {"2000", 5, 0, VER_NT_WORKSTATION, 0, 2, 0, 0, 0, 1, 0},
      {"2000 SP3", 5, 0, VER_NT_SERVER, 3, 2, 0, 0, 0, 1, 0},
      {"2000 SP4", 5, 0, VER_NT_WORKSTATION, 4, 2, 0, 0, 0, 0, 1},
      {"2000 SP5", 5, 0, VER_NT_WORKSTATION, 5, 2, 0, 0, 0, 0, 0},
      {"XP", 5, 1, VER_NT_WORKSTATION, 4, 2, 0, 0, 0, 0, 0},
      {"XP x64", 5, 2, VER_NT_WORKSTATION, 0, 2, 0, 0, 0, 0, 0},
      {"2003", 5, 2, VER_NT_SERVER, 0, 2, 1, 0, 0, 0, 0},
      {"2003 DC", 5, 2, VER_NT_DOMAIN_CONTROLLER, 0, 2, 1, 0, 0, 0, 0},
      {"Vista", 6, 0, VER_NT_WORKSTATION, 0, 2, 1, 1, 0, 0, 0},
      {"10", 10, 0, VER_NT_WORKSTATION, 0, 2, 1, 1, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetVersion(r.major, r.minor, r.product, r.sp, r.platform);
    EXPECT_EQ(SysIsServer2003OrLater(), r.server2003);
    EXPECT_EQ(SysIsVistaOrLater(), r.vista);
    EXPECT_EQ(SysIsWin9x(), r.win9x);
    EXPECT_EQ(SysIsWin2000PreSp4(), r.w2kPreSp4);
    EXPECT_EQ(SysIsWin2000Sp4(), r.w2kSp4);
    OSVERSIONINFOW v;
    std::memset(&v, 0xCC, sizeof v);
    ASSERT_TRUE(SysGetOsVersion(&v));
    EXPECT_EQ(v.dwOSVersionInfoSize, 276u);
    EXPECT_EQ(v.dwMajorVersion, r.major);
  }
  EXPECT_FALSE(SysGetOsVersion(nullptr));
}

TEST_F(SysEnv, Nt5AnswerIsKeptForTheProcess) {
  SetVersion(4, 0);
  EXPECT_EQ(SysIsNt5OrLater(), 0);
  SetVersion(10, 0);
  EXPECT_EQ(SysIsNt5OrLater(), 0);
}

// ---- Terminal server --------------------------------------------------------------

class Terminal : public SysEnv {
 protected:
  void SetUp() override {
    SysEnv::SetUp();
    InstallDriver();
    AddQueue(u"Office");
    h_ = Open(u"Office");
  }
  void Answer(const char* value) { zelt::test::setTerminalAnswer(value); }
  void SetSuite(WORD suite) {
    ASSERT_TRUE(zplat::updateMachine([&](zplat::MachineState& m) { m.suiteMask = suite; }));
  }
  bool ProbeLoaded() { return GetModuleHandleW(u"TV00C150.dll") != nullptr; }
  HANDLE h_ = nullptr;
};

TEST_F(Terminal, ProbeDecidesOnServersAndNewSystems) {
  struct Row {
    const char* answer;  // nullptr: unset
    int expected;
  } rows[] = {{"1", 1}, {"2", 0}, {"0", 0}, {"-1", 0}, {nullptr, 0}};
  SetSuite(VER_SUITE_TERMINAL);  // the version service would say yes: it is not asked
  for (const Row& r : rows) {
    SCOPED_TRACE(r.answer ? r.answer : "unset");
    Answer(r.answer);
    EXPECT_EQ(SysIsTerminalServer(h_), r.expected);
    EXPECT_FALSE(ProbeLoaded());  // unloaded after its one call
  }

  // The driver variant takes the folder from the given record.
  Answer("1");
  auto* driver = static_cast<DRIVER_INFO_3W*>(SysGetDriverInfo(h_, 3));
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(SysIsTerminalServerForDriver(h_, driver), 1);
  EXPECT_EQ(SysIsTerminalServerForDriver(h_, nullptr), 1);
  std::u16string elsewhere = u"C:\\Elsewhere\\zeltgr.dll";
  driver->pDriverPath = elsewhere.data();
  EXPECT_EQ(SysIsTerminalServerForDriver(h_, driver), 0);

  // A bare driver file name would send the loader down its search path,
  // where a probe of that name may lie: it is not loaded.
  ASSERT_TRUE(CopyFileW((kSysEnvFolder + u"TV00C150.dll").c_str(), u"C:\\Windows\\System32\\TV00C150.dll", FALSE));
  std::u16string bare = u"zeltgr.dll";
  driver->pDriverPath = bare.data();
  EXPECT_EQ(SysIsTerminalServerForDriver(h_, driver), 0);
  // A folder that leaves no room for the probe's name within 260 units.
  std::u16string deep = u"C:\\" + std::u16string(250, u'd') + u"\\zeltgr.dll";
  driver->pDriverPath = deep.data();
  EXPECT_EQ(SysIsTerminalServerForDriver(h_, driver), 0);
  SysFreeBlock(driver);

  SetVersion(5, 2, VER_NT_SERVER);
  EXPECT_EQ(SysIsTerminalServer(h_), 1);
  Answer("2");
  EXPECT_EQ(SysIsTerminalServer(h_), 0);
}

TEST_F(Terminal, MissingProbeOrExportMeansNoTerminalServer) {
  Answer("1");
  SetSuite(VER_SUITE_TERMINAL);
  const std::u16string probe = kSysEnvFolder + u"TV00C150.dll";
  // A library without the export.
  ASSERT_TRUE(CopyFileW((kSysEnvFolder + u"zeltexc.dll").c_str(), probe.c_str(), FALSE));
  EXPECT_EQ(SysIsTerminalServer(h_), 0);
  EXPECT_FALSE(ProbeLoaded());
  // A file that is no library.
  ASSERT_TRUE(DeleteFileW(probe.c_str()));
  HANDLE f = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(f, "not a library", 13, &written, nullptr));
  CloseHandle(f);
  EXPECT_EQ(SysIsTerminalServer(h_), 0);
  // No file at all.
  ASSERT_TRUE(DeleteFileW(probe.c_str()));
  EXPECT_EQ(SysIsTerminalServer(h_), 0);
  // The driver record cannot be read, or the path buffer allocated.
  sp::scriptInfoCalls({sp::Scripted::FailsOtherError});
  EXPECT_EQ(SysIsTerminalServer(h_), 0);
  zplat::faults::arm("alloc");
  EXPECT_EQ(SysIsTerminalServer(h_), 0);
}

TEST_F(Terminal, VersionServiceDecidesOnOlderSystemsAndWithoutAHandle) {
  Answer("1");
  struct Row {
    DWORD major, minor;
    BYTE product;
    bool handle;
    WORD suite;
    int expected;
  } rows[] = {
      {10, 0, VER_NT_WORKSTATION, false, VER_SUITE_TERMINAL, 1},
      {10, 0, VER_NT_WORKSTATION, false, 0, 0},
      {5, 2, VER_NT_WORKSTATION, true, 0, 0},  // probe would say 1: not asked
      {5, 2, VER_NT_WORKSTATION, true, VER_SUITE_TERMINAL | VER_SUITE_SINGLEUSERTS, 1},
      {5, 0, VER_NT_SERVER, true, VER_SUITE_TERMINAL, 1},
      {5, 0, VER_NT_SERVER, true, VER_SUITE_ENTERPRISE, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.major * 100 + r.minor * 10 + r.suite);
    SetVersion(r.major, r.minor, r.product);
    SetSuite(r.suite);
    EXPECT_EQ(SysIsTerminalServer(r.handle ? h_ : nullptr), r.expected);
  }
}

TEST_F(Terminal, FirstCachedAnswerHoldsForTheProcess) {
  Answer("1");
  EXPECT_EQ(SysIsTerminalServerForDriverCached(h_, nullptr), 1);
  Answer("0");
  SetSuite(0);
  EXPECT_EQ(SysIsTerminalServerCached(h_), 1);
  EXPECT_EQ(SysIsTerminalServerCached(nullptr), 1);
  EXPECT_EQ(SysIsTerminalServerForDriverCached(nullptr, nullptr), 1);
  EXPECT_EQ(SysIsTerminalServer(h_), 0);  // the uncached test asks again
}

// The child side of the two-process probe test: replaces the probe in the
// parent's root by a copy of its own bytes, a new file.
TEST(TerminalChild, Play) {
  const char* role = std::getenv("ZELT_SYS_TERMINAL_ROLE");
  if (!role) GTEST_SKIP() << "runs only as a child process";
  const std::u16string probe = kSysEnvFolder + u"TV00C150.dll", copy = kSysEnvFolder + u"TV00C150.new";
  if (std::string(role) == "restore-probe") {
    ASSERT_TRUE(MoveFileExW(copy.c_str(), probe.c_str(), 0));
    return;
  }
  ASSERT_EQ(std::string(role), "replace-probe");
  ASSERT_TRUE(CopyFileW(probe.c_str(), copy.c_str(), FALSE));
  ASSERT_TRUE(MoveFileExW(copy.c_str(), probe.c_str(), MOVEFILE_REPLACE_EXISTING));
}

TEST_F(Terminal, TheAnswerIsKeptPerProbeFileUntilAnotherProcessReplacesIt) {
  Answer("1");
  // A probe written within the last 100 ms is asked at every test (two
  // writes that close together may leave the same times): this one is older.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(SysIsTerminalServer(h_), 1);
  EXPECT_FALSE(ProbeLoaded());
  // The same probe file is not asked again: what the stand-in would answer
  // now is not seen.
  setenv("ZELT_FAKE_TSE_ANSWER", "0", 1);
  EXPECT_EQ(SysIsTerminalServer(h_), 1);
  EXPECT_EQ(SysIsTerminalServerForDriver(h_, nullptr), 1);
  // Another process replaces it with the same bytes: the next test asks it.
  const pid_t child = zelt::test::spawnSelf("TerminalChild.Play", "ZELT_SYS_TERMINAL_ROLE", "replace-probe");
  ASSERT_GT(child, 0);
  ASSERT_EQ(zelt::test::waitChild(child), 0);
  EXPECT_EQ(SysIsTerminalServer(h_), 0);
  EXPECT_FALSE(ProbeLoaded());
}

TEST_F(Terminal, AMissingProbeIsKeptUntilAnotherProcessPutsOneThere) {
  Answer("1");
  const std::u16string probe = kSysEnvFolder + u"TV00C150.dll", aside = kSysEnvFolder + u"TV00C150.new";
  ASSERT_TRUE(MoveFileExW(probe.c_str(), aside.c_str(), 0));
  {
    SysReadPass pass;
    EXPECT_EQ(SysIsTerminalServer(h_), 0);
    EXPECT_EQ(SysIsTerminalServer(h_), 0);
  }
  EXPECT_EQ(SysIsTerminalServer(h_), 0);
  const pid_t child = zelt::test::spawnSelf("TerminalChild.Play", "ZELT_SYS_TERMINAL_ROLE", "restore-probe");
  ASSERT_GT(child, 0);
  ASSERT_EQ(zelt::test::waitChild(child), 0);
  SysReadPass pass;
  EXPECT_EQ(SysIsTerminalServer(h_), 1);
  EXPECT_FALSE(ProbeLoaded());
}

// ---- Administrator ------------------------------------------------------------------

class Admin : public SysEnv {
 protected:
  void SetAdmin(bool admin) {
    ASSERT_TRUE(zplat::updateMachine([&](zplat::MachineState& m) { m.isAdmin = admin; }));
  }
  bool ThreadHasToken() {
    HANDLE t = nullptr;
    if (!OpenThreadToken(nullptr, TOKEN_QUERY, FALSE, &t)) return false;
    CloseHandle(t);
    return true;
  }
};

TEST_F(Admin, WithoutAThreadTokenTheProcessUserIsTestedAndImpersonationUndone) {
  for (bool admin : {true, false}) {
    SCOPED_TRACE(admin);
    SetAdmin(admin);
    auto before = zplat::security::threadImpersonationCounts();
    EXPECT_EQ(SysCheckAdminAccess(), admin ? 1 : 0);
    auto after = zplat::security::threadImpersonationCounts();
    EXPECT_EQ(after.impersonations, before.impersonations + 1);
    EXPECT_EQ(after.reverts, before.reverts + 1);
    EXPECT_FALSE(ThreadHasToken());
    EXPECT_EQ(zplat::security::openTokenCount(), 0);
  }
}

TEST_F(Admin, AnImpersonatingThreadIsTestedAsItsClientAndKeepsItsToken) {
  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  for (bool admin : {true, false}) {
    SCOPED_TRACE(admin);
    SetAdmin(admin);
    auto before = zplat::security::threadImpersonationCounts();
    EXPECT_EQ(SysCheckAdminAccess(), admin ? 1 : 0);
    auto after = zplat::security::threadImpersonationCounts();
    EXPECT_EQ(after.impersonations, before.impersonations);
    EXPECT_EQ(after.reverts, before.reverts);
    EXPECT_TRUE(ThreadHasToken());
    EXPECT_EQ(zplat::security::openTokenCount(), 0);
  }
  RevertToSelf();
}

TEST_F(Admin, ContextFlagSkipsTheTest) {
  SetAdmin(false);
  TestContext skip;
  skip.work->adminCheck = 0;
  TestContext check;
  check.work->adminCheck = 1;
  EXPECT_EQ(SysIsAdmin(skip.get()), 1);
  EXPECT_EQ(SysIsAdmin(check.get()), 0);
  EXPECT_EQ(SysIsAdmin(nullptr), 0);
  SetAdmin(true);
  EXPECT_EQ(SysIsAdmin(check.get()), 1);
  EXPECT_EQ(SysIsAdmin(nullptr), 1);
}

TEST_F(Admin, EveryFailingStepAnswersNoAndReleasesEverything) {
  SetAdmin(true);
  const char* points[] = {
      "security.OpenThreadToken",     "security.ImpersonateSelf",      "security.AllocateAndInitializeSid",
      "security.InitializeSecurityDescriptor", "security.InitializeAcl", "security.AddAccessAllowedAce",
      "security.SetSecurityDescriptorDacl",    "security.SetSecurityDescriptorGroup",
      "security.SetSecurityDescriptorOwner",   "security.IsValidSecurityDescriptor", "security.AccessCheck",
  };
  for (const char* point : points) {
    SCOPED_TRACE(point);
    zplat::faults::arm(point);
    EXPECT_EQ(SysCheckAdminAccess(), 0);
    zplat::faults::clear();
    auto counts = zplat::security::threadImpersonationCounts();
    EXPECT_EQ(counts.impersonations, counts.reverts);
    EXPECT_FALSE(ThreadHasToken());
    EXPECT_EQ(zplat::security::openTokenCount(), 0);
  }
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    zplat::faults::arm("alloc", k);
    EXPECT_EQ(SysCheckAdminAccess(), 0);
    zplat::faults::clear();
    EXPECT_EQ(zplat::security::openTokenCount(), 0);
  }
  EXPECT_EQ(SysCheckAdminAccess(), 1);
}

// ---- Cache locks --------------------------------------------------------------------

// Leaves cache lock `n`, which the calling thread holds, and tells whether
// another thread that asked for it meanwhile got in only after that: the
// other thread reads, once inside, a mark the holder sets just before it
// leaves. A sound lock passes however the threads are scheduled; a lock
// that lets the other thread in at once is seen whenever that thread gets
// in while the holder still gives it the chance.
bool LeftKeepsAnotherThreadOut(int n) {
  std::atomic<bool> asking{false}, inside{false}, leaving{false};
  bool inBeforeLeaving = false;
  std::thread other([&] {
    asking = true;
    SysEnterCacheLock(n);
    inBeforeLeaving = !leaving.load();
    inside = true;
    SysLeaveCacheLock(n);
  });
  while (!asking.load()) std::this_thread::yield();
  for (int i = 0; i < 100 && !inside.load(); ++i) std::this_thread::yield();
  leaving = true;
  SysLeaveCacheLock(n);
  other.join();
  return !inBeforeLeaving;
}

TEST_F(SysEnv, CacheLocksExcludeAndAreCreatedAgainAfterAFailure) {
  zplat::faults::arm("critsec", 0, 2);
  SysInitLocks();  // both creations fail
  EXPECT_EQ(zplat::faults::calls("critsec"), 2);
  SysEnterCacheLock(2);  // created now
  EXPECT_EQ(zplat::faults::calls("critsec"), 3);

  EXPECT_TRUE(LeftKeepsAnotherThreadOut(2));

  // Lock 1 is independent; other numbers do nothing.
  SysEnterCacheLock(1);
  SysEnterCacheLock(2);
  SysLeaveCacheLock(2);
  SysLeaveCacheLock(1);
  EXPECT_EQ(zplat::faults::calls("critsec"), 4);  // each created once
  SysEnterCacheLock(0);
  SysEnterCacheLock(3);
  SysLeaveCacheLock(3);
  SysDeleteLocks();
  SysDeleteLocks();
  SysLeaveCacheLock(1);  // a deleted lock is not left
}

// ---- Setup services -------------------------------------------------------------------

TEST_F(SysEnv, DrvInstSetReadsPresentNonZeroValues) {
  TestContext c;
  const WCHAR* ini = SetupGetBatchIniPath(c.get());
  ASSERT_NE(ini, nullptr);
  EXPECT_EQ(std::u16string(ini), u"C:\\Windows\\System32\\ZELT.ini");
  EXPECT_EQ(SetupGetBatchIniPath(nullptr), nullptr);
  if (GetFileAttributesW(u"C:\\Windows\\System32") == INVALID_FILE_ATTRIBUTES) {
    EXPECT_EQ(SetupWriteDrvInstSet(ini, u"Office", 1), 0);  // no folder: reported, not hidden
  }
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Windows", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Windows\\System32", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);

  struct Row {
    const char16_t* stored;  // nullptr: absent
    int expected;
  } rows[] = {{nullptr, 0}, {u"0", 0}, {u"1", 1}, {u"32767", 0}, {u"32766", 1}, {u"text", 0}, {u"", 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.stored ? std::string(r.stored, r.stored + std::char_traits<char16_t>::length(r.stored))
                          : std::string("absent"));
    WritePrivateProfileStringW(u"Office", u"DrvInstSet", r.stored, ini);
    EXPECT_EQ(SetupReadDrvInstSet(ini, u"Office"), r.expected);
  }

  // The section rule: brackets become commas.
  EXPECT_EQ(SetupWriteDrvInstSet(ini, u"Lab [2]", 4000000000u), 1);
  WCHAR text[32] = {};
  GetPrivateProfileStringW(u"Lab ,2,", u"DrvInstSet", u"", text, 32, ini);
  EXPECT_EQ(std::u16string(text), u"4000000000");
  EXPECT_EQ(SetupReadDrvInstSet(ini, u"Lab [2]"), 1);
  EXPECT_EQ(SetupWriteDrvInstSet(ini, u"Lab [2]", 0), 1);
  EXPECT_EQ(SetupReadDrvInstSet(ini, u"Lab [2]"), 0);

  // Bad input changes nothing.
  const std::u16string tooLong(261, u'S');
  EXPECT_EQ(SetupWriteDrvInstSet(ini, tooLong.c_str(), 1), 0);
  EXPECT_EQ(SetupWriteDrvInstSet(nullptr, u"Office", 1), 0);
  EXPECT_EQ(SetupReadDrvInstSet(ini, nullptr), 0);
  EXPECT_EQ(SetupReadDrvInstSet(nullptr, u"Office"), 0);
}

TEST_F(SysEnv, InstallFlagHasTwoNames) {
  EXPECT_EQ(SetupInstallInProgress, 0u);
  InstallInProgress() = 1;
  EXPECT_EQ(SetupInstallInProgress, 1u);
  SetupInstallInProgress = 0;
  EXPECT_EQ(InstallInProgress(), 0u);
}

TEST_F(SysEnv, WindowsPathIsBoundedAndEmptiedWhenItDoesNotFit) {
  WCHAR path[260];
  EXPECT_EQ(std::u16string(SetupMakeWindowsPath(path, 260, u"explorer.exe")), u"C:\\Windows\\explorer.exe");
  EXPECT_EQ(std::u16string(SetupMakeWindowsPath(path, 24, u"explorer.exe")), u"C:\\Windows\\explorer.exe");
  EXPECT_EQ(std::u16string(SetupMakeWindowsPath(path, 23, u"explorer.exe")), u"");
  path[0] = u'x';
  EXPECT_EQ(SetupMakeWindowsPath(path, 260, nullptr), path);
  EXPECT_EQ(SetupMakeWindowsPath(path, 0, u"a"), path);
  EXPECT_EQ(path[0], u'x');
  EXPECT_EQ(SetupMakeWindowsPath(nullptr, 260, u"a"), nullptr);
}

// A second initialisation (the graphics library's DrvEnableDriver) creates
// only the locks that are missing: a lock another thread holds is never
// initialised again under it.
TEST_F(SysEnv, SecondInitialisationCreatesOnlyWhatIsMissing) {
  zplat::faults::arm("critsec", 0, 1);
  SysInitLocks();  // lock 1 fails, lock 2 is made
  zplat::faults::clear();
  SysEnterCacheLock(2);
  zplat::faults::arm("critsec", 0, 0);  // counts without failing
  SysInitLocks();
  EXPECT_EQ(zplat::faults::calls("critsec"), 1);  // lock 1 only
  EXPECT_TRUE(LeftKeepsAnotherThreadOut(2));  // lock 2 is still the one held
  SysInitLocks();
  EXPECT_EQ(zplat::faults::calls("critsec"), 1);
  SysDeleteLocks();
}

}  // namespace
