// The machine file: persistence across processes, strict parsing, the cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "test_root.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

std::string machineFile() { return zplat::rootDir() + "/machine.ini"; }

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Runs this test binary again on one test, with the child marker set to
// `root`; returns its exit status (-1 when it did not exit normally).
int runChild(const char* filter, const std::string& root) {
  const int code = zelt::test::runSelf(filter, "ZELT_MACHINE_CHILD", root);
  return code >= 128 ? -1 : code;
}

}  // namespace

// ---- Across two processes -------------------------------------------------------

TEST(MachineProcesses, ChildSeesParentAndParentSeesChild) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) {
    m.userName = u"Zoë Müller 東京";
    m.isAdmin = true;
    m.ansiCodePage = 932;
    m.userLcid = 0x0411;
    m.country = 81;
  }));
  ASSERT_TRUE(zplat::clock::setTick(0xFFFFFF00u));
  // Cache the machine as it is now: the child's change must replace it.
  ASSERT_EQ(zplat::machine().country, 81);

  ASSERT_EQ(runChild("MachineChild.*", zplat::rootDir()), 0);

  const zplat::MachineState m = zplat::machine();
  EXPECT_EQ(m.country, 49);
  EXPECT_EQ(m.userName, u"child");
  EXPECT_EQ(m.ansiCodePage, 932u);  // kept: the child changed other fields only
  EXPECT_EQ(GetTickCount(), 0x00000010u);  // the child's advance wrapped the tick
  EXPECT_EQ(GetTickCount64(), 0x100000010ull);
}

// Runs only as the child of the test above.
TEST(MachineChild, SeesParentThenChanges) {
  if (!zelt::test::enterParentRoot("ZELT_MACHINE_CHILD")) GTEST_SKIP() << "runs as a child process only";
  const zplat::MachineState m = zplat::machine();
  EXPECT_EQ(m.userName, u"Zoë Müller 東京");
  EXPECT_TRUE(m.isAdmin);
  EXPECT_EQ(m.ansiCodePage, 932u);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0411u);
  EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
  EXPECT_TRUE(zplat::updateMachine([](zplat::MachineState& s) {
    s.country = 49;
    s.userName = u"child";
  }));
  EXPECT_TRUE(zplat::clock::advance(0x110));
}

// ---- Bad files --------------------------------------------------------------------

struct BadFile {
  const char* name;
  std::string text;
  const char* reason;  // a part of the error text
};

TEST(MachineFile, MalformedGivesErrorAndDefaultsAndIsNotOverwritten) {
  // A complete file cut in the middle of its lines, as a stopped copy leaves it.
  ASSERT_TRUE(zplat::resetMachine());
  const std::string full = readAll(machineFile());
  ASSERT_GT(full.size(), 40u);

  const BadFile cases[] = {
      {"empty", "", "truncated"},
      {"cut short", full.substr(0, full.size() / 2), "truncated"},
      {"cut in the end line", full.substr(0, full.size() - 2), "truncated"},
      {"not a number", "osMajor=1x\nend\n", "line 1: osMajor"},
      {"empty number", "osMinor=\nend\n", "osMinor"},
      {"no equals sign", "# comment\nuserName\nend\n", "line 2"},
      {"out of range", "productType=300\nend\n", "productType"},
      {"overflow", "osBuild=99999999999999999999999\nend\n", "osBuild"},
      {"bad UTF-8", "userName=\xff\xfe\nend\n", "UTF-8"},
      {"overlong UTF-8", "userName=\xc0\xaf\nend\n", "UTF-8"},
      {"name too long", "computerName=ABCDEFGHIJKLMNOP\nend\n", "computerName"},
      {"bad bool", "isAdmin=yes\nend\n", "isAdmin"},
      {"text after end", "end\nosMajor=5\n", "after"},
      {"binary garbage", std::string("\0\0\x01\x7f=\n\0end", 10), "line 1"},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    writeAll(machineFile(), c.text);
    std::string why;
    EXPECT_TRUE(zplat::machineError(&why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_EQ(zplat::machine(), zplat::MachineState());
    std::string err;
    EXPECT_FALSE(zplat::updateMachine([](zplat::MachineState& m) { m.osMajor = 6; }, &err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(readAll(machineFile()), c.text);  // not changed
  }

  ASSERT_TRUE(zplat::resetMachine());
  EXPECT_FALSE(zplat::machineError());
}

TEST(MachineFile, UnknownKeysCommentsAndCrlfAreAccepted) {
  writeAll(machineFile(), "# written by hand\r\nfutureKey=anything at all\r\nosMajor=6\r\nuserName= spaced \r\nend\r\n\r\n");
  EXPECT_FALSE(zplat::machineError());
  EXPECT_EQ(zplat::machine().osMajor, 6u);
  EXPECT_EQ(zplat::machine().userName, u" spaced ");  // values are not trimmed
  EXPECT_EQ(zplat::machine().osMinor, 0u);           // a key not given keeps its default
}

TEST(MachineFile, MissingFileIsTheDefaultMachine) {
  std::filesystem::remove(machineFile());
  EXPECT_FALSE(zplat::machineError());
  const zplat::MachineState m = zplat::machine();
  EXPECT_EQ(m, zplat::MachineState());
  EXPECT_EQ(m.suiteMask, 0x0110);  // doc: VER_SUITE_TERMINAL always; SINGLEUSERTS: a workstation
  EXPECT_EQ(m.productType, 1);     // doc: VER_NT_WORKSTATION
}

TEST(MachineFile, EveryFieldRoundTrips) {
  zplat::MachineState want;
  want.osMajor = 6;
  want.osMinor = 1;
  want.osBuild = 7601;
  want.csdVersion = u"Service Pack 1";
  want.servicePackMajor = 1;
  want.suiteMask = 0x0112;
  want.productType = 3;
  want.isAdmin = true;
  want.userName = std::u16string(256, u'x');
  want.computerName = u"PC-15-CHARS-ABC";
  want.ansiCodePage = 936;
  want.userLcid = 0x0804;
  want.systemLcid = 0x0407;
  want.country = -1;
  want.windowsDir = u"D:\\WINNT";
  want.hostProcess = u"C:\\Windows\\splwow64.exe";
  want.fakeClock = true;
  want.fakeTick = 0xFFFFFFFFu;
  want.fakeTickWraps = 3;
  want.fakeLocalTimeMs = -12345;
  want.tzBias = -60;
  ASSERT_TRUE(zplat::resetMachine(want));
  EXPECT_EQ(zplat::machine(), want);
}

TEST(MachineFile, UnstorableValuesAreRefusedAndChangeNothing) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.userName = u"before"; }));
  const std::string before = readAll(machineFile());
  const std::u16string bad[] = {u"two\nlines", std::u16string(257, u'x'), std::u16string(1, char16_t(0xD800))};
  for (const auto& name : bad) {
    std::string err;
    EXPECT_FALSE(zplat::updateMachine([&](zplat::MachineState& m) { m.userName = name; }, &err));
    EXPECT_NE(err.find("userName"), std::string::npos) << err;
  }
  EXPECT_EQ(readAll(machineFile()), before);
}

// A key set from text is taken or refused exactly as the file's line would
// be, and the keys listed are the file's, with the file's values.
TEST(MachineFile, KeysSetFromTextAsTheFileReadsThem) {
  struct Case {
    const char* key;
    const char* value;
    bool taken;
  };
  const Case cases[] = {
      {"isAdmin", "true", true},    {"isAdmin", "2", false},         {"osMajor", "0x6", true},
      {"osMajor", "-1", false},     {"country", "-7", true},         {"productType", "256", false},
      {"userName", "Ana", true},    {"userName", "a\tb", false},     {"computerName", "0123456789ABCDEF", false},
      {"noSuchKey", "1", false},    {"ansiCodePage", "932", true},   {"ansiCodePage", "x", false},
  };
  for (const Case& c : cases) {
    zplat::MachineState m;
    const zplat::MachineState before = m;
    std::string why;
    EXPECT_EQ(zplat::setMachineKey(m, c.key, c.value, &why), c.taken) << c.key << "=" << c.value;
    if (!c.taken) {
      EXPECT_EQ(m, before) << c.key;
      EXPECT_NE(why.find(c.key), std::string::npos) << why;
    }
    // The file's reader agrees.
    writeAll(machineFile(), std::string(c.key) + "=" + c.value + "\nend\n");
    const bool fileRefused = zplat::machineError();
    EXPECT_EQ(!fileRefused, c.taken || std::string(c.key) == "noSuchKey") << c.key << "=" << c.value;
    if (c.taken) {
      EXPECT_EQ(zplat::machine(), m) << c.key;
    }
  }
  std::filesystem::remove(machineFile());
  zplat::MachineState m;
  m.userName = u"Zoë";
  const auto keys = zplat::machineKeys(m);
  ASSERT_EQ(keys.size(), 24u);
  EXPECT_EQ(keys.front(), (std::pair<std::string, std::string>{"osMajor", "10"}));
  bool named = false;
  for (const auto& [key, value] : keys) named = named || (key == "userName" && value == "Zo\xc3\xab");
  EXPECT_TRUE(named);
}

TEST(MachineFile, WriteFaultLeavesTheOldFile) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.osMajor = 5; }));
  zplat::faults::arm("file.write");
  std::string err;
  EXPECT_FALSE(zplat::updateMachine([](zplat::MachineState& m) { m.osMajor = 7; }, &err));
  zplat::faults::clear();
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(zplat::machine().osMajor, 5u);
}

// ---- Cache ------------------------------------------------------------------------

TEST(MachineCache, RootChangeDropsTheCache) {
  const std::string first = zplat::rootDir();
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.userName = u"first"; }));
  ASSERT_EQ(zplat::machine().userName, u"first");

  const std::string second = first + "/other-root";
  std::filesystem::create_directories(second);
  zplat::setRootDir(second);
  EXPECT_EQ(zplat::machine().userName, u"user");
  zplat::setRootDir(first);
  EXPECT_EQ(zplat::machine().userName, u"first");
}

TEST(MachineCache, ConcurrentUpdatesLoseNothing) {
  ASSERT_TRUE(zplat::clock::setTick(0));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 25; ++i) zplat::clock::advance(1);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(GetTickCount(), 100u);
}

// Outside a read pass the cached machine stands while the root folder's
// watch is quiet: every way the file can change under it must still be
// seen by the very next call.
TEST(MachineCache, ChangesByHandAreSeenByTheNextCall) {
  const std::string file = machineFile();
  std::filesystem::remove(file);
  ASSERT_FALSE(zplat::machine().fakeClock);
  ASSERT_NE(GetTickCount(), 7u);

  writeAll(file, "fakeClock=1\nfakeTick=7\nend\n");  // made by hand
  EXPECT_EQ(GetTickCount(), 7u);
  writeAll(file, "fakeClock=1\nfakeTick=8\nend\n");  // edited in place
  EXPECT_EQ(GetTickCount(), 8u);
  writeAll(file + ".new", "fakeClock=1\nfakeTick=9\nend\n");
  std::filesystem::rename(file + ".new", file);  // replaced by rename
  EXPECT_EQ(GetTickCount(), 9u);
  std::filesystem::remove(file);  // removed: the defaults
  EXPECT_FALSE(zplat::machine().fakeClock);

  // The whole root folder taken away and made again.
  const std::string root = zplat::rootDir();
  const std::string aside = root + "-aside";
  std::filesystem::rename(root, aside);
  std::filesystem::create_directories(root);
  writeAll(file, "fakeClock=1\nfakeTick=10\nend\n");
  EXPECT_EQ(GetTickCount(), 10u);
  writeAll(file, "fakeClock=1\nfakeTick=11\nend\n");
  EXPECT_EQ(GetTickCount(), 11u);
  std::filesystem::remove_all(root);
  std::filesystem::rename(aside, root);
  EXPECT_FALSE(zplat::machine().fakeClock);
}

// A forked child must not take the parent's news of a change: each process
// learns of a change made by a third hand.
TEST(MachineCache, ForkedChildAndParentBothSeeAChange) {
  const std::string file = machineFile();
  writeAll(file, "fakeClock=1\nfakeTick=1\nend\n");
  ASSERT_EQ(GetTickCount(), 1u);
  EXPECT_EQ(zelt::test::forkAfterWord([] { return GetTickCount() == 5u ? 0 : 1; },
                                      [&] { writeAll(file, "fakeClock=1\nfakeTick=5\nend\n"); }),
            0);
  EXPECT_EQ(GetTickCount(), 5u);
}
