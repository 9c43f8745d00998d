// The folders path lookups walked are kept across calls: whatever another
// process changes in them (entries made, removed, renamed, folders moved or
// replaced) is seen by the next lookup, in both processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "child_process.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

namespace stdfs = std::filesystem;

// Checks that path lookups through the Windows calls never answer from a stale picture of the
// folder tree. The helpers here write straight into the host directory under the root, behind the
// layer, while readText opens files through the layer, so each test can set the two against each
// other. The first test runs a table of changes made in a forked child and looks again in both
// processes. The others change or query the tree through the layer itself. Every scenario has a
// folder of its own, so leftovers of one do not affect the next.
std::string host(const std::string& rel) { return zplat::rootDir() + "/" + rel; }

// Makes any missing parent folders, then creates or truncates the file. The stream is a temporary,
// so it is flushed and closed before the function returns and a lookup right after sees the data.
// The spelling given is the one that lands on the host.
void hostWrite(const std::string& rel, const std::string& data) {
  stdfs::create_directories(stdfs::path(host(rel)).parent_path());
  std::ofstream(host(rel), std::ios::binary) << data;
}

// The text of a file through the layer, or "<missing>".
std::string readText(const char16_t* path) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buf[64];
  // The length comes from got, as ReadFile adds no terminator. One read of up to 64 bytes covers
  // the few characters these tests store.
  DWORD got = 0;
  const BOOL ok = ReadFile(h, buf, sizeof buf, &got, nullptr);
  CloseHandle(h);
  return ok ? std::string(buf, got) : "<unreadable>";
}

// One row of the table: setUp and change work on host paths, path is the Windows spelling looked
// up, and before and after are readText results, so "<missing>" is a valid expectation.
struct Change {
  const char* what;
  std::function<void()> setUp;
  const char16_t* path;
  const char* before;
  std::function<void()> change;  // made by another process, behind the layer
  const char* after;
};

TEST(PathMemo, AnotherProcessChangeIsSeenByTheNextLookupOfBoth) {
  const Change cases[] = {
      {"a file made in a kept folder, in another case", [] { hostWrite("fs/C/Memo1/keep.txt", "k"); },
       u"C:\\Memo1\\New.txt", "<missing>", [] { hostWrite("fs/C/Memo1/NEW.TXT", "n"); }, "n"},
      {"a file removed", [] { hostWrite("fs/C/Memo2/f.txt", "f"); }, u"C:\\MEMO2\\F.TXT", "f",
       [] { stdfs::remove(host("fs/C/Memo2/f.txt")); }, "<missing>"},
      {"a folder on the way moved away, another made in its place", [] { hostWrite("fs/C/Memo3/A/B/old.txt", "old"); },
       u"C:\\memo3\\a\\b\\f.txt", "<missing>",
       [] {
         // The old folder lives on as Gone, still holding B/old.txt. A lookup that held on to that
         // folder instead of its name would miss f.txt and give "<missing>" instead of "new".
         stdfs::rename(host("fs/C/Memo3/A"), host("fs/C/Memo3/Gone"));
         hostWrite("fs/C/Memo3/A/B/f.txt", "new");
       },
       "new"},
      {"the exact spelling made beside another", [] { hostWrite("fs/C/Memo4/Sub/x.txt", "lower"); },
       u"C:\\Memo4\\Sub\\X.TXT", "lower", [] { hostWrite("fs/C/Memo4/Sub/X.TXT", "exact"); }, "exact"},
      {"a folder on the way replaced by a file", [] { hostWrite("fs/C/Memo5/D/f.txt", "f"); }, u"C:\\Memo5\\D\\f.txt",
       "f",
       [] {
         // The folder must go first, as a file cannot take its name while it stands. The path then
         // runs through a file, so the open fails.
         stdfs::remove_all(host("fs/C/Memo5/D"));
         hostWrite("fs/C/Memo5/D", "file");
       },
       "<missing>"},
      {"the drive folder removed and made again", [] { hostWrite("fs/D/Memo6/f.txt", "d"); }, u"D:\\Memo6\\f.txt",
       "d",
       [] {
         // Everything below the drive comes back in another case, so the walk has to match memo6
         // and F.TXT afresh.
         stdfs::remove_all(host("fs/D"));
         hostWrite("fs/D/memo6/F.TXT", "again");
       },
       "again"},
      {"folders made where a lookup missed two levels up", [] {}, u"C:\\Memo7\\Deep\\f.txt", "<missing>",
       [] { hostWrite("fs/C/MEMO7/deep/f.txt", "deep"); }, "deep"},
      {"a folder renamed to the spelling asked", [] { hostWrite("fs/C/Memo8/Old/f.txt", "o"); }, u"C:\\Memo8\\New\\f.txt",
       "<missing>", [] { stdfs::rename(host("fs/C/Memo8/Old"), host("fs/C/Memo8/NEW")); }, "o"},
      {"a folder moved over another",
       [] {
         hostWrite("fs/C/Memo9/Src/f.txt", "src");
         // Dst is left empty because a host rename replaces a directory only when it is empty.
         stdfs::create_directories(host("fs/C/Memo9/Dst"));
       },
       u"C:\\Memo9\\Dst\\f.txt", "<missing>", [] { stdfs::rename(host("fs/C/Memo9/Src"), host("fs/C/Memo9/Dst")); },
       "src"},
  };
  for (const Change& c : cases) {
    SCOPED_TRACE(c.what);
    c.setUp();
    // Twice: the second lookup answers from the kept folders.
    ASSERT_EQ(readText(c.path), c.before);
    ASSERT_EQ(readText(c.path), c.before);
    // The child inherits the parent's kept folders; after the change it
    // looks too, and must not take the parent's notice of it.
    EXPECT_EQ(zelt::test::forkAfterWord([&] {
                // The result travels back as a return value, since a failed expectation inside the
                // child would not reach the parent's test result.
                c.change();
                return readText(c.path) == c.after ? 0 : 1;
              }),
              0)
        << "the child saw the old tree";
    // The parent's first lookup since the change, which happened in the child's memory and on the
    // shared disk only.
    EXPECT_EQ(readText(c.path), c.after);
  }
}

// This process's own changes through the layer, between lookups of the
// same kept folders.
TEST(PathMemo, OwnChangesAreSeenByTheNextLookup) {
  hostWrite("fs/C/Own/Sub/a.txt", "a");
  const char16_t* file = u"C:\\OWN\\sub\\A.TXT";
  EXPECT_EQ(readText(file), "a");
  ASSERT_TRUE(MoveFileW(u"C:\\own\\SUB", u"C:\\Own\\Moved"));
  EXPECT_EQ(readText(file), "<missing>");
  EXPECT_EQ(readText(u"C:\\own\\moved\\a.txt"), "a");
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Own\\Sub", nullptr));
  // TRUE makes the copy fail if the target exists, so success also shows that the new Sub is not
  // taken for the moved one, which holds a.txt.
  ASSERT_TRUE(CopyFileW(u"C:\\Own\\Moved\\a.txt", u"C:\\Own\\Sub\\A.txt", TRUE));
  EXPECT_EQ(readText(file), "a");
  ASSERT_TRUE(DeleteFileW(u"C:\\Own\\Sub\\a.TXT"));
  // The folder still exists here, so the error is file not found; once Sub is removed below, the
  // same path gives path not found.
  EXPECT_EQ(GetFileAttributesW(file), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Only an empty folder can be removed, so the file's deletion has to come first.
  ASSERT_TRUE(RemoveDirectoryW(u"C:\\Own\\Sub"));
  EXPECT_EQ(GetFileAttributesW(file), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

bool sameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// A lookup through the kept folders reports what the open file and a search
// of its folder report.
TEST(PathMemo, DetailsByPathAreTheOpenFilesDetails) {
  hostWrite("fs/C/Details/Sub/data.bin", std::string(1234, 'x'));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Details\\Sub\\data.bin", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  // The second spelling differs from the disk in every part and must give the same details.
  for (const char16_t* path : {u"C:\\Details\\Sub\\data.bin", u"c:\\DETAILS\\sub\\DATA.BIN"}) {
    WIN32_FILE_ATTRIBUTE_DATA byPath{};
    ASSERT_TRUE(GetFileAttributesExW(path, GetFileExInfoStandard, &byPath));
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION byHandle{};
    ASSERT_TRUE(GetFileInformationByHandle(h, &byHandle));
    CloseHandle(h);
    WIN32_FIND_DATAW found{};
    // data.bin is the only file in the folder, so the first match is the one wanted.
    HANDLE search = FindFirstFileW(u"C:\\Details\\Sub\\*.bin", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    EXPECT_EQ(byPath.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(byPath.nFileSizeLow, 1234u);
    for (const auto* other : {&byHandle.dwFileAttributes, &found.dwFileAttributes})
      EXPECT_EQ(*other, byPath.dwFileAttributes);
    EXPECT_EQ(byHandle.nFileSizeLow, 1234u);
    EXPECT_EQ(found.nFileSizeLow, 1234u);
    EXPECT_TRUE(sameTime(byPath.ftCreationTime, byHandle.ftCreationTime));
    EXPECT_TRUE(sameTime(byPath.ftCreationTime, found.ftCreationTime));
    EXPECT_TRUE(sameTime(byPath.ftLastWriteTime, byHandle.ftLastWriteTime));
    EXPECT_TRUE(sameTime(byPath.ftLastWriteTime, found.ftLastWriteTime));
  }
  WIN32_FILE_ATTRIBUTE_DATA folder{};
  ASSERT_TRUE(GetFileAttributesExW(u"C:\\details\\SUB", GetFileExInfoStandard, &folder));
  // Equality, not a bit test: a folder reports the directory flag alone, and a size of 0 whatever
  // the host says.
  EXPECT_EQ(folder.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(folder.nFileSizeLow, 0u);
}

}  // namespace
