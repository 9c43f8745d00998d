// The client-side-rendering migration's marker: written only once the
// per-printer ini and every ".rsr" file of its folder were stripped, so a
// folder without such a file is stripped again at every check (which then
// finds nothing to drop and writes nothing); every clean-up kind that
// strips deletes it again, so that the next check migrates again.
#include <gtest/gtest.h>

#include <fstream>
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
  const std::u16string ini = SharedIni(h);
  ASSERT_FALSE(ini.empty());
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

// The ini's known-clean answer is kept across read passes; a change another
// process makes to the ini or to the settings files beside it is seen by
// the next pass, as is a strip of this process.
TEST_F(CsrMarker, AnIniKnownCleanAcrossPassesSeesAnotherProcessesChange) {
  HANDLE h = AddQueue(u"Office");
  ASSERT_TRUE(SfileCreateSharedDataDir(h));
  const std::u16string ini = SharedIni(h);
  ASSERT_FALSE(ini.empty());
  ASSERT_EQ(ini.compare(0, 3, u"C:\\"), 0);
  // Where the platform keeps a drive path, for writes behind its back.
  auto host = [](const std::u16string& p) {
    std::string out = zplat::rootDir() + "/fs/C/" + Narrow(p.substr(3));
    for (char& c : out)
      if (c == '\\') c = '/';
    return out;
  };
  const std::u16string rsr = ini.substr(0, ini.rfind(u'\\') + 1) + ini.substr(ini.rfind(u'\\') + 1, 4) + u"USER.rsr";
  auto clean = [&] {
    SysReadPass pass;
    return SetupCsrIniPathKnownClean(ini.c_str());
  };
  ASSERT_TRUE(zelt::test::WriteWholeFile(ini.c_str(), "[Office]\r\nk=1\r\n"));
  EXPECT_EQ(clean(), 0);  // never read yet
  EXPECT_EQ(SetupMigrateCsrIni(h, nullptr, 0, 1), 0);
  EXPECT_EQ(clean(), 1);
  EXPECT_EQ(clean(), 1);

  struct Row {
    const char* what;
    std::string file;
    const char* bytes;
    int afterStrip;  // a folder with a settings file is looked at each time
  } rows[] = {
      {"a section added to the ini", host(ini), "[\\\\CSR|srv\\q]\r\nx=1\r\n", 1},
      {"a settings file added beside it", host(rsr), "[Office]\r\n", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::ofstream(r.file, std::ios::binary | std::ios::app) << r.bytes;
    EXPECT_EQ(clean(), 0);
    EXPECT_EQ(clean(), 0);
    EXPECT_EQ(SetupMigrateCsrIni(h, nullptr, 0, 1), 0);  // strips
    EXPECT_EQ(SetupMigrateCsrIni(h, nullptr, 0, 1), 0);  // finds it clean
    EXPECT_EQ(clean(), r.afterStrip);
  }
}

}  // namespace
