// A path's change stamp: the same from pass to pass while nothing on the way
// to the path changes, and moved by the next pass once any process changes
// something there (a file rewritten or touched, a missing folder made, an
// entry added to a folder watched as itself).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.h"
#include "zplat/change_stamp.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

constexpr char kRoleVar[] = "ZELT_CHANGE_STAMP_CHILD";

struct Pass {
  Pass() { zplat_BeginReadPass(); }
  ~Pass() { zplat_EndReadPass(); }
};

ULONGLONG stampInAPass(const char16_t* path, bool withFolder) {
  Pass pass;
  return zplat_PathChangeStamp(path, withFolder ? TRUE : FALSE);
}

bool writeText(const char16_t* path, const char* text) {
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  const DWORD size = static_cast<DWORD>(std::char_traits<char>::length(text));
  const bool ok = WriteFile(f, text, size, &done, nullptr) && done == size;
  CloseHandle(f);
  return ok;
}

// What each step does, run in the child (another process) or here.
bool change(const std::string& step) {
  if (step == "rewrite") return writeText(u"C:\\Stamp\\a.ini", "[b]\r\n");  // the same size
  if (step == "touch") {
    HANDLE f = CreateFileW(u"C:\\Stamp\\a.ini", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    const FILETIME t = {0x12345678, 0x01D00000};
    const bool ok = SetFileTime(f, nullptr, nullptr, &t);
    CloseHandle(f);
    return ok;
  }
  if (step == "make") return CreateDirectoryW(u"C:\\Stamp\\Deeper", nullptr);
  if (step == "add") return writeText(u"C:\\Stamp\\c.rsr", "x");
  if (step == "remove") return DeleteFileW(u"C:\\Stamp\\a.ini");
  return false;
}

TEST(ChangeStamp, NoneOutsideAPassOrForNoPath) {
  EXPECT_EQ(zplat_PathChangeStamp(u"C:\\Stamp\\a.ini", FALSE), 0u);
  Pass pass;
  EXPECT_EQ(zplat_PathChangeStamp(nullptr, FALSE), 0u);
  EXPECT_EQ(zplat_PathChangeStamp(u"", FALSE), 0u);
}

TEST(ChangeStamp, AnyProcessChangingSomethingOnTheWayMovesItByTheNextPass) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Stamp", nullptr));
  ASSERT_TRUE(writeText(u"C:\\Stamp\\a.ini", "[a]\r\n"));
  const struct {
    const char* step;
    const char16_t* path;
    bool withFolder;
    bool here;  // made by this process rather than a child
  } steps[] = {
      {"rewrite", u"C:\\Stamp\\a.ini", false, false},
      {"touch", u"C:\\Stamp\\a.ini", false, false},
      {"make", u"C:\\Stamp\\Deeper\\Missing\\b.ini", false, false},
      {"add", u"C:\\Stamp", true, false},
      {"rewrite", u"C:\\STAMP\\A.INI", false, true},
      {"remove", u"C:\\Stamp\\a.ini", false, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    const ULONGLONG before = stampInAPass(s.path, s.withFolder);
    ASSERT_NE(before, 0u);
    EXPECT_EQ(stampInAPass(s.path, s.withFolder), before);
    if (s.here) {
      ASSERT_TRUE(change(s.step));
    } else {
      const pid_t child =
          zelt::test::spawnSelf("ChangeStampChild.Changes", kRoleVar, zplat::rootDir() + "|" + s.step);
      ASSERT_GT(child, 0);
      ASSERT_EQ(zelt::test::waitChild(child), 0);
    }
    const ULONGLONG after = stampInAPass(s.path, s.withFolder);
    EXPECT_NE(after, 0u);
    EXPECT_NE(after, before);
    EXPECT_EQ(stampInAPass(s.path, s.withFolder), after);  // and settles again
  }
}

// More notices than one look at the queue can take (long names fill the
// reads up), made behind the layer as another process would, with no call
// between them that looks at the queue: the next pass sees the kept file's
// change, the one after finds nothing left over, and a change made after a
// look that took notices is seen by the pass after it.
TEST(ChangeStamp, AFloodOfNoticesIsTakenWholeAndWhatFollowsStillCounts) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Flood", nullptr));
  ASSERT_TRUE(writeText(u"C:\\Flood\\a.ini", "[a]\r\n"));
  const std::string folder = zplat::rootDir() + "/fs/C/Flood/";
  ASSERT_TRUE(std::filesystem::exists(folder + "a.ini"));
  const auto hostWrite = [](const std::string& path, const char* text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  };
  const char16_t* kept = u"C:\\Flood\\a.ini";
  ULONGLONG last = stampInAPass(kept, false);
  ASSERT_NE(last, 0u);
  for (int i = 0; i < 300; ++i) hostWrite(folder + std::string(200, 'n') + std::to_string(i) + ".txt", "x");
  for (const char* text : {"[b]\r\n", "[c]\r\n", "[dd]\r\n"}) {
    SCOPED_TRACE(text);
    hostWrite(folder + "a.ini", text);
    const ULONGLONG after = stampInAPass(kept, false);
    EXPECT_NE(after, 0u);
    EXPECT_NE(after, last);
    EXPECT_EQ(stampInAPass(kept, false), after);  // nothing was left to take
    last = after;
  }
}

// Run only as a child of the test above.
TEST(ChangeStampChild, Changes) {
  const char* role = std::getenv(kRoleVar);
  if (!role) GTEST_SKIP() << "runs as a child process only";
  const std::string what = role;
  const size_t bar = what.find('|');
  ASSERT_NE(bar, std::string::npos);
  zplat::setRootDir(what.substr(0, bar));
  ASSERT_TRUE(change(what.substr(bar + 1)));
}

}  // namespace
