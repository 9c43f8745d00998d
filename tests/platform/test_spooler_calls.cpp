// The spooler's calls into the configuration library, printer renames, the
// durable-write crash point and root snapshots.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "driver_install.h"
#include "test_root.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace {

namespace sp = zplat::spooler;
using zelt::install::kDriverFolder;

// Registers a queue whose driver names a configuration library of the caller's choice. The peer
// library is always copied in, but configName decides which file the driver points to, so a name
// that was never copied gives a queue without a library. The driver name includes configName,
// which keeps such drivers apart.
void addPeerQueue(const std::u16string& queue, const std::u16string& configName = u"peerui.dll") {
  std::string why;
  ASSERT_TRUE(zelt::install::copyIn(SPOOLER_PEER_PATH, kDriverFolder + u"peerui.dll", &why)) << why;
  sp::DriverSpec d;
  d.name = u"Peer " + configName;
  d.driverPath = kDriverFolder + u"peergr.dll";
  d.dataFile = kDriverFolder + u"PEER.ZMD";
  d.configFile = kDriverFolder + configName;
  ASSERT_TRUE(sp::addDriver(d, &why)) << why;
  sp::PrinterSpec p;
  p.name = queue;
  p.driverName = d.name;
  ASSERT_TRUE(sp::addPrinter(p, &why)) << why;
}

// Returns the record of calls the peer library left in PEER_CALLS and clears it, so each check
// sees only what happened since the last one. The text is copied before unsetenv because the
// pointer from getenv may not outlive it. No record reads as an empty string.
std::string calls() {
  const char* v = std::getenv("PEER_CALLS");
  std::string s = v ? v : "";
  unsetenv("PEER_CALLS");
  return s;
}

TEST(SpoolerCalls, EachCallLoadsTheLibraryAndPassesItsArguments) {
  addPeerQueue(u"Peer Queue");
  // Drops whatever an earlier test left in the record, so the first comparison starts from
  // nothing.
  calls();
  LONG needed = 0;
  // The expected text shows that arguments arrive unchanged: PRINTER_EVENT_INITIALIZE is 3 and
  // CDM_DRIVER_DEFAULT is 4. The lambdas capture nothing, so they fit a plain function pointer,
  // and only convert uses the size argument.
  struct Case {
    const char* what;
    BOOL (*call)(LONG*);
    std::string expected;
  } cases[] = {
      {"event", [](LONG*) { return sp::printerEvent(u"Peer Queue", PRINTER_EVENT_INITIALIZE, 1, 0); },
       "event:Peer Queue:3:1"},
      {"convert", [](LONG* n) { return sp::convertDevMode(u"Peer Queue", nullptr, nullptr, n, CDM_DRIVER_DEFAULT); },
       "convert:Peer Queue:4"},
      {"upgrade", [](LONG*) { return sp::upgradePrinter(u"Peer Queue", u"C:\\old"); },
       "upgrade:1:Peer Queue:C:\\old"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.call(&needed)) << c.what;
    EXPECT_EQ(calls(), c.expected) << c.what;
  }
  // Set by the convert row, which passed no buffers and so was a pure size query.
  EXPECT_EQ(needed, 1236);
  EXPECT_EQ(DeviceCapabilitiesW(u"Peer Queue", nullptr, 18, nullptr, nullptr), 220);
  EXPECT_EQ(calls(), "caps:Peer Queue:18:handle");
}

TEST(SpoolerCalls, MissingExportOrLibraryFailsWithNothingStandingIn) {
  addPeerQueue(u"Peer Queue");
  // The first field carries the structure's own size, as usual for Win32 records.
  DEVQUERYPRINT_INFO info{sizeof(DEVQUERYPRINT_INFO), 1, nullptr, nullptr, nullptr, 0, 0};
  SetLastError(0);
  EXPECT_FALSE(sp::devQueryPrintEx(u"Peer Queue", &info));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
  // The driver is registered with a file that does not exist. Registration still succeeds, and the
  // failure shows only when a call needs the library.
  addPeerQueue(u"No Library", u"absent.dll");
  EXPECT_FALSE(sp::printerEvent(u"No Library", PRINTER_EVENT_INITIALIZE, 0, 0));
  EXPECT_EQ(DeviceCapabilitiesW(u"No Library", nullptr, 18, nullptr, nullptr), -1);
  SetLastError(0);
  EXPECT_FALSE(sp::printerEvent(u"Unknown Queue", PRINTER_EVENT_INITIALIZE, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PRINTER_DRIVER));
  EXPECT_EQ(DeviceCapabilitiesW(u"Unknown Queue", nullptr, 18, nullptr, nullptr), -1);
  // None of the failed calls above may have reached the peer library under another queue's name.
  EXPECT_EQ(calls(), "");
}

// The export is given no input size: a caller that tells how many bytes it
// holds has a record that declares more refused before the library loads.
TEST(SpoolerCalls, ConvertRefusesARecordLongerThanItsBytes) {
  addPeerQueue(u"Peer Queue");
  calls();
  std::vector<BYTE> record(1236, 0);
  auto* dm = reinterpret_cast<DEVMODEW*>(record.data());
  dm->dmSize = 220;
  dm->dmDriverExtra = 1016;
  LONG needed = 1236;
  // The full record needs 220 + 1016 = 1236 bytes, so 1235 is refused. With 71 bytes
  // dmDriverExtra, which ends at byte 72, is cut off. In the last row the sum 71 + 1016 fits in
  // 1236, but dmSize is too small to cover that field. SIZE_MAX sets no limit.
  struct Case {
    size_t bytes;
    WORD size;
    bool called;
  } cases[] = {{1236, 220, true}, {SIZE_MAX, 220, true}, {1235, 220, false}, {463, 220, false},
               {71, 220, false},  {1236, 71, false}};
  for (const Case& c : cases) {
    // All rows share one record, so the field is set again before each call.
    dm->dmSize = c.size;
    SetLastError(0);
    const BOOL ok = sp::convertDevMode(u"Peer Queue", dm, dm, &needed, CDM_CONVERT, c.bytes);
    EXPECT_EQ(ok != FALSE, c.called) << c.bytes << " " << c.size;
    EXPECT_EQ(calls(), c.called ? "convert:Peer Queue:1" : "") << c.bytes << " " << c.size;
    if (!c.called) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
  }
}

TEST(SpoolerRename, KeepsDataDevmodeAndDriver) {
  addPeerQueue(u"Old Name");
  // The explicit length keeps the three zero bytes, which would otherwise end the string after the
  // 7.
  ASSERT_TRUE(sp::setData(u"Old Name", u"PrinterDriverData", u"Kept", REG_DWORD, std::string("\x07\0\0\0", 4)));
  std::string why;
  ASSERT_TRUE(sp::renamePrinter(u"Old Name", u"New Name", &why)) << why;
  EXPECT_EQ(sp::driverOf(u"New Name"), u"Peer peerui.dll");
  // An unknown queue gives an empty driver name, which shows that the old name is gone and not
  // merely copied.
  EXPECT_EQ(sp::driverOf(u"Old Name"), u"");
  HANDLE h = nullptr;
  std::u16string n = u"New Name";
  ASSERT_TRUE(OpenPrinterW(n.data(), &h, nullptr));
  DWORD type = 0, value = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"Kept"), &type, reinterpret_cast<LPBYTE>(&value), 4, &needed),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(value, 7u);
  ClosePrinter(h);
  struct Bad {
    std::u16string from, to;
  } bad[] = {{u"Missing", u"Other"}, {u"New Name", u""}, {u"New Name", std::u16string(300, u'x')}};
  addPeerQueue(u"Taken");
  // The first pair now has a missing source and a target that exists. The other two have a valid
  // source but an empty or overlong target.
  bad[0].to = u"Taken";
  for (const Bad& b : bad) EXPECT_FALSE(sp::renamePrinter(b.from, b.to, &why));
  EXPECT_FALSE(sp::renamePrinter(u"New Name", u"Taken", &why));
  // After all refused renames the source must still be there with its driver.
  EXPECT_EQ(sp::driverOf(u"New Name"), u"Peer peerui.dll");
}

// A sequence of durable writes of every kind the crash point covers.
void writeEach() {
  CreateDirectoryW(u"C:\\dw", nullptr);
  WritePrivateProfileStringW(u"s", u"k", u"v", u"C:\\dw\\a.ini");
  CopyFileW(u"C:\\dw\\a.ini", u"C:\\dw\\b.ini", FALSE);
  MoveFileExW(u"C:\\dw\\b.ini", u"C:\\dw\\c.ini", MOVEFILE_REPLACE_EXISTING);
  DeleteFileW(u"C:\\dw\\c.ini");
  HKEY k = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\DW", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  DWORD one = 1;
  RegSetValueExW(k, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
  RegCloseKey(k);
}

void freshRoot() {
  // mkdtemp fills in the X characters inside this string, so dir holds the real path when it
  // becomes the root.
  std::string dir = zelt::test::useFreshRoot() + "/dw-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  zplat::setRootDir(dir);
}

// The length test comes first because the subtraction would wrap around for a path shorter than
// the tail. Folders appear in the snapshot with a trailing slash, as "/dw/".
bool hasEntryEndingIn(const std::map<std::string, std::string>& snap, const std::string& tail) {
  for (auto& [path, bytes] : snap)
    if (path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0) return true;
  return false;
}

TEST(DurableWrites, CountedAndACrashAtWriteKLeavesTheFirstKMinusOne) {
  const std::string home = zplat::rootDir();
  freshRoot();
  // The second argument is how many writes pass before the crash. A value this large is never
  // reached, so the run only counts. The registry path adds two keys, Software and DW, which
  // brings the total to 8.
  zplat::faults::arm("durable.write.kill", 1 << 30, 1);
  writeEach();
  const int n = zplat::faults::calls("durable.write.kill");
  zplat::faults::clear();
  EXPECT_EQ(n, 8);  // folder, ini, copy, move, delete, key, key, value
  EXPECT_TRUE(hasEntryEndingIn(zplat::rootSnapshot(), "/a.ini"));
  // Crash at the ini write: the folder landed, the ini did not.
  freshRoot();
  // The crash happens in a child process while the files stay in the root it shares with the
  // parent, which then inspects them. One write passes and the second ends the process with code
  // 86; reaching exit(0) would fail the test.
  EXPECT_EXIT(
      {
        zplat::faults::arm("durable.write.kill", 1, 1);
        writeEach();
        std::exit(0);
      },
      testing::ExitedWithCode(86), "");
  std::map<std::string, std::string> crashed = zplat::rootSnapshot();
  EXPECT_FALSE(hasEntryEndingIn(crashed, "/a.ini"));
  EXPECT_TRUE(hasEntryEndingIn(crashed, "/dw/"));
  // Puts back the root saved at the start, so later tests do not run in the crashed one.
  zplat::setRootDir(home);
}

}  // namespace
