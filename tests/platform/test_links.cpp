// Symbolic links as a tree walk meets them: listed as reparse points, and
// removed themselves by DeleteFileW and RemoveDirectoryW, never their
// targets.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

std::string host(const std::string& rel) { return zplat::rootDir() + "/" + rel; }

void hostWrite(const std::string& rel, const std::string& data) {
  std::ofstream(host(rel), std::ios::binary) << data;
}

bool hostExists(const std::string& rel) {
  struct stat st;
  return ::lstat(host(rel).c_str(), &st) == 0;
}

// Links of every kind in C:\tree: to a folder outside the root, to a folder
// and a file inside it, and one whose target is missing.
void makeLinks() {
  ::mkdir(host("outside").c_str(), 0777);
  hostWrite("outside/keep.txt", "outside");
  ASSERT_TRUE(CreateDirectoryW(u"C:\\tree", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\real", nullptr));
  hostWrite("fs/C/real/inside.txt", "inside");
  ASSERT_EQ(::symlink(host("outside").c_str(), host("fs/C/tree/out").c_str()), 0);
  ASSERT_EQ(::symlink("../real", host("fs/C/tree/dirlink").c_str()), 0);
  ASSERT_EQ(::symlink("../real/inside.txt", host("fs/C/tree/filelink").c_str()), 0);
  ASSERT_EQ(::symlink("/nonexistent/zelt", host("fs/C/tree/dangling").c_str()), 0);
}

TEST(Links, ListedAsReparsePoints) {
  makeLinks();
  std::map<std::u16string, DWORD> seen;
  WIN32_FIND_DATAW d;
  HANDLE f = FindFirstFileW(u"C:\\tree\\*.*", &d);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  do seen[d.cFileName] = d.dwFileAttributes;
  while (FindNextFileW(f, &d));
  FindClose(f);
  EXPECT_EQ(seen.size(), 6u);  // ".", ".." and the four links
  EXPECT_EQ(seen[u"out"], DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  EXPECT_EQ(seen[u"dirlink"], DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  EXPECT_EQ(seen[u"filelink"], DWORD(FILE_ATTRIBUTE_REPARSE_POINT));
  EXPECT_EQ(seen[u"dangling"], DWORD(FILE_ATTRIBUTE_REPARSE_POINT));
  EXPECT_EQ(seen[u"."] & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
}

TEST(Links, RemovedThemselvesNeverTheirTargets) {
  makeLinks();
  struct Case {
    const char16_t* path;
    bool asFolder;  // RemoveDirectoryW, else DeleteFileW
    DWORD error;    // 0: removed
    const char* link;
  } cases[] = {
      {u"C:\\tree\\out", false, ERROR_ACCESS_DENIED, "fs/C/tree/out"},
      {u"C:\\tree\\filelink", true, ERROR_DIRECTORY, "fs/C/tree/filelink"},
      {u"C:\\tree\\out", true, 0, "fs/C/tree/out"},  // the target is not empty
      {u"C:\\tree\\DIRLINK", true, 0, "fs/C/tree/dirlink"},
      {u"C:\\tree\\filelink", false, 0, "fs/C/tree/filelink"},
      {u"C:\\tree\\dangling", false, 0, "fs/C/tree/dangling"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    SetLastError(0);
    BOOL ok = c.asFolder ? RemoveDirectoryW(c.path) : DeleteFileW(c.path);
    EXPECT_EQ(ok != FALSE, c.error == 0);
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(hostExists(c.link), c.error != 0);
  }
  EXPECT_TRUE(hostExists("outside/keep.txt"));
  EXPECT_TRUE(hostExists("fs/C/real/inside.txt"));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\tree"));  // now empty
}

}  // namespace
