// Setup's path builders: the joining rule at its capacity, the system
// folder too long for the batch ini, systems before NT 5, and the driver
// folder's builder on a path that does not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "settings/sys_env.h"
#include "setup/setup_files.h"
#include "setup/setup_paths.h"
#include "setup/setup_services.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

struct TestContext {
  DrvContext ctx{};
  std::unique_ptr<WorkRecord> work = std::make_unique<WorkRecord>();
  TestContext() {
    std::memset(work.get(), 0, sizeof(WorkRecord));
    ctx.work = work.get();
  }
};

class SetupPaths : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(zplat::resetMachine()); }
  void TearDown() override { zplat::resetMachine(); }
  // Puts the Windows folder at `dir` (its system folder is dir\System32).
  static void windowsAt(const std::u16string& dir) {
    ASSERT_TRUE(zplat::updateMachine([&](zplat::MachineState& m) { m.windowsDir = dir; }));
  }
};

TEST_F(SetupPaths, BatchIniPathIsEmptyWhenTheSystemFolderLeavesNoRoom) {
  TestContext c;
  EXPECT_EQ(std::u16string(SetupGetBatchIniPath(&c.ctx)), u"C:\\Windows\\System32\\ZELT.ini");
  // The folder itself fits (259 units), the file name does not.
  windowsAt(u"C:\\" + std::u16string(247, u'w'));
  WCHAR system[MAX_PATH] = {};
  ASSERT_EQ(GetSystemDirectoryW(system, MAX_PATH), 259u);
  c.work->batchIniPath[260] = u'#';
  EXPECT_EQ(std::u16string(SetupGetBatchIniPath(&c.ctx)), u"");
  EXPECT_EQ(c.work->batchIniPath[260], u'#');
  // Exactly fitting: folder + "\ZELT.ini" + terminator = 260.
  windowsAt(u"C:\\" + std::u16string(238, u'w'));
  const std::u16string fits(SetupGetBatchIniPath(&c.ctx));
  EXPECT_EQ(fits.size(), 259u);
  EXPECT_EQ(fits.substr(fits.size() - 9), u"\\ZELT.ini");
}

TEST_F(SetupPaths, BuildersFollowOneJoiningRule) {
  TestContext c;
  WCHAR path[300];
  const std::u16string want = u"C:\\Windows\\win.ini";  // 18 units
  // The Windows and system builders at their capacity edge.
  EXPECT_EQ(std::u16string(SetupMakeWindowsPath(path, want.size() + 1, u"win.ini")), want);
  EXPECT_EQ(std::u16string(SetupMakeWindowsPath(path, want.size(), u"win.ini")), u"");
  EXPECT_EQ(std::u16string(SetupMakeSystemPath(path, 28, u"a.ini")), u"C:\\Windows\\System32\\a.ini");
  EXPECT_EQ(std::u16string(SetupMakeSystemPath(path, 25, u"a.ini")), u"");
  // Null arguments and capacity 0 leave the buffer untouched.
  path[0] = u'x';
  EXPECT_EQ(SetupMakeSharedDataPath(path, 0, u"a", &c.ctx), path);
  EXPECT_EQ(SetupMakeSharedDataPath(path, 260, nullptr, &c.ctx), path);
  EXPECT_EQ(path[0], u'x');
}

TEST_F(SetupPaths, SharedDataPathBeforeNt5IsTheSystemFolder) {
  TestContext c;
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.osMajor = 4; }));
  // The version answer is kept for the process, so the rule is checked in a
  // fresh one when the first answer was already NT 5 or later.
  if (SysIsNt5OrLater()) GTEST_SKIP() << "the process already kept an NT 5 answer";
  WCHAR path[260];
  EXPECT_EQ(std::u16string(SetupMakeSharedDataPath(path, 260, u"TV00C170.ini", &c.ctx)),
            u"C:\\Windows\\System32\\TV00C170.ini");
}

TEST_F(SetupPaths, DriverPathThatDoesNotFitIsEmpty) {
  DRIVER_INFO_3W driver{};
  std::u16string file = u"C:\\Drivers\\x64\\zeltgr.dll";  // folder part: 15 units
  driver.pDriverPath = file.data();
  WCHAR path[64];
  EXPECT_EQ(std::u16string(SetupMakeDriverPathFrom(path, 64, u"TV76D172.ini", nullptr, &driver)),
            u"C:\\Drivers\\x64\\TV76D172.ini");
  // 15 + 12 + 1 = 28 fits exactly; one unit less gives the empty text.
  EXPECT_EQ(std::u16string(SetupMakeDriverPathFrom(path, 28, u"TV76D172.ini", nullptr, &driver)),
            u"C:\\Drivers\\x64\\TV76D172.ini");
  EXPECT_EQ(std::u16string(SetupMakeDriverPathFrom(path, 27, u"TV76D172.ini", nullptr, &driver)), u"");
  // No driver path: the buffer is left as it was.
  DRIVER_INFO_3W none{};
  path[0] = u'x';
  SetupMakeDriverPathFrom(path, 64, u"a", nullptr, &none);
  EXPECT_EQ(path[0], u'x');
}

}  // namespace
