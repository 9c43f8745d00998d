// The client-side-rendering migration's marker: written only once the
// per-printer ini and every ".rsr" file of its folder were stripped, so a
// folder without such a file is stripped again at every check (which then
// finds nothing to drop and writes nothing); every clean-up kind that
// strips deletes it again, so that the next check migrates again.
#include <gtest/gtest.h>

#include <string>

#include "csr_strip_kit.h"
#include "settings/sys_env.h"
#include "setup/setup_cleanup.h"
#include "setup/setup_user.h"
#include "setup_kit.h"
#include "storage/data_folders.h"

namespace {

using zelt::test::Narrow;
using zelt::test::ReadWholeFile;
using zelt::test::SetupRoot;

class CsrMarker : public SetupRoot {};

TEST_F(CsrMarker, WrittenAfterEveryRsrFileAndDeletedByEachStrippingCleanUp) {
  HANDLE h = AddQueue(u"Office");
  ASSERT_TRUE(SfileCreateSharedDataDir(h));
  WCHAR path[260] = {};
  ASSERT_TRUE(SfileBuildPrinterIniPath(path, nullptr, 0, h));
  const std::u16string ini = path;
  const std::u16string folder = ini.substr(0, ini.rfind(u'\\') + 1);
  const std::u16string rsr = folder + ini.substr(ini.rfind(u'\\') + 1, 4) + u"USER.rsr";
  const std::string csr = "[\\\\CSR|srv\\q]\r\nx=1\r\n";
  auto marker = [&] { return Narrow(Ini(ini, u"COMMON", u"CSRIniCorrectDone")); };

  // No ".rsr" file: the ini is stripped, the marker stays unwritten, and
  // the next migration strips again, writing nothing.
  ASSERT_TRUE(zelt::test::WriteWholeFile(ini.c_str(), "[Office]\r\nk=1\r\n" + csr));
  EXPECT_EQ(SetupCsrIniState(h, nullptr, 0), 2);
  EXPECT_EQ(SetupMigrateCsrIni(h, nullptr, 0, 1), 0);
  EXPECT_EQ(ReadWholeFile(ini.c_str()), "[Office]\r\nk=1\r\n");
  EXPECT_EQ(marker(), "<absent>");
  EXPECT_EQ(SetupCsrIniState(h, nullptr, 0), 2);
  EXPECT_EQ(DurableWrites([&] { EXPECT_EQ(SetupMigrateCsrIni(h, nullptr, 0, 1), 0); }), 0);

  // A ".rsr" file of the ini's name: both stripped, then the marker.
  ASSERT_TRUE(zelt::test::WriteWholeFile(rsr.c_str(), "[Office]\r\n" + csr));
  EXPECT_EQ(SetupMigrateCsrIni(h, nullptr, 0, 1), 0);
  EXPECT_EQ(ReadWholeFile(rsr.c_str()), "[Office]\r\n");
  EXPECT_EQ(marker(), "1");
  EXPECT_EQ(SetupCsrIniState(h, nullptr, 0), 0);

  // Every clean-up kind that strips (0-4) deletes it; the job-code purge
  // (5) strips nothing and leaves it.
  for (int kind = kCleanupInitialize; kind <= kCleanupJobCodes; ++kind) {
    SCOPED_TRACE(kind);
    PutIni(ini, u"COMMON", u"CSRIniCorrectDone", u"1");
    SysAcquireSettingsMutex(nullptr);
    EXPECT_EQ(SetupCleanup(h, nullptr, 0, kind), 0);
    SysReleaseSettingsMutex(nullptr);
    EXPECT_EQ(marker(), kind == kCleanupJobCodes ? "1" : "<absent>");
  }
}

}  // namespace
