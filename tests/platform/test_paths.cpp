// Windows paths mapped into the root: drives, UNC, separators, "..", case,
// links, length limits, and the path-name calls.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

std::string pathsHost(const std::string& rel) { return zplat::rootDir() + "/" + rel; }

bool hostExists(const std::string& rel) {
  struct stat st;
  return ::lstat(pathsHost(rel).c_str(), &st) == 0;
}

void pathsHostWrite(const std::string& rel, const std::string& data) {
  std::string p = pathsHost(rel);
  for (size_t i = p.find('/', 1); i != std::string::npos; i = p.find('/', i + 1)) ::mkdir(p.substr(0, i).c_str(), 0777);
  std::ofstream(p, std::ios::binary) << data;
}

std::string readAll(HANDLE h) {
  char buf[256];
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
  return std::string(buf, got);
}

// Creates a new file through the layer; returns the last error on failure.
DWORD create(const char16_t* path) {
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  return ERROR_SUCCESS;
}

TEST(Paths, MappingTable) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Dir1", nullptr));
  struct Case {
    const char16_t* win;
    const char* hostRel;  // expected host file, or nullptr
    DWORD error;
    const char* why;
  } cases[] = {
      {u"C:\\a.txt", "fs/C/a.txt", 0, "doc: drive letter"},
      {u"c:/dir1/b.txt", "fs/C/Dir1/b.txt", 0, "doc: '/' separates; names without case"},
      {u"C:\\Dir1\\..\\..\\..\\c.txt", "fs/C/c.txt", 0, "doc: '..' stops at the drive root"},
      {u"C:\\Dir1\\.\\.\\d.txt", "fs/C/Dir1/d.txt", 0, "doc: '.'"},
      {u"\\\\Server\\Share\\e.txt", "unc/Server/Share/e.txt", 0, "doc: UNC"},
      {u"\\\\SERVER\\share\\..\\..\\f.txt", "unc/Server/Share/f.txt", 0, "doc: '..' stops at the share"},
      {u"g.txt", "fs/C/g.txt", 0, "decision: relative to C:\\"},
      {u"\\h.txt", "fs/C/h.txt", 0, "decision: rooted on C:"},
      {u"D:i.txt", "fs/D/i.txt", 0, "decision: drive-relative to its root"},
      {u"C:\\trail. .", "fs/C/trail", 0, "doc: trailing dots and blanks dropped"},
      {u"C:\\%SYSTEMROOT%\\j.txt", nullptr, ERROR_PATH_NOT_FOUND, "doc: no expansion, no such folder"},
      {u"C:\\a<b.txt", nullptr, ERROR_INVALID_NAME, "doc: '<' is not a name character"},
      {u"C:\\a*b.txt", nullptr, ERROR_INVALID_NAME, "doc: wildcard"},
      {u"\\\\server", nullptr, ERROR_BAD_PATHNAME, "observed: server without share"},
      {u"", nullptr, ERROR_PATH_NOT_FOUND, "observed: empty"},
      {u"C:\\missing\\k.txt", nullptr, ERROR_PATH_NOT_FOUND, "doc: missing folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(create(c.win), c.error);
    if (c.hostRel) {
      EXPECT_TRUE(hostExists(c.hostRel)) << c.hostRel;
    }
  }
  // '%' is an ordinary character once the folder exists.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\%SYSTEMROOT%", nullptr));
  EXPECT_EQ(create(u"C:\\%SYSTEMROOT%\\j.txt"), ERROR_SUCCESS);
  EXPECT_TRUE(hostExists("fs/C/%SYSTEMROOT%/j.txt"));
}

TEST(Paths, CaseInsensitiveOpenAndReuse) {
  pathsHostWrite("fs/C/Windows/System32/tv76c1US.dll", "MZ");
  HANDLE h = CreateFileW(u"C:\\WINDOWS\\system32\\TV76C1us.DLL", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(readAll(h), "MZ");
  CloseHandle(h);

  // A create under another spelling reuses the entry (doc: names are case-blind).
  EXPECT_EQ(create(u"c:\\windows\\SYSTEM32\\TV76C1US.DLL"), (DWORD)ERROR_FILE_EXISTS);
  h = CreateFileW(u"c:\\windows\\SYSTEM32\\TV76C1US.DLL", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  DWORD put;
  ASSERT_TRUE(WriteFile(h, "new", 3, &put, nullptr));
  CloseHandle(h);
  EXPECT_TRUE(hostExists("fs/C/Windows/System32/tv76c1US.dll"));
  EXPECT_FALSE(hostExists("fs/C/Windows/System32/TV76C1US.DLL"));
  EXPECT_FALSE(hostExists("fs/C/windows"));
  EXPECT_EQ(CreateDirectoryW(u"C:\\WINDOWS", nullptr), FALSE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);

  // Non-ASCII names: UTF-8 on the host, matched without case.
  ASSERT_EQ(create(u"C:\\\u00dcber\u00e9.txt"), ERROR_SUCCESS);
  EXPECT_TRUE(hostExists("fs/C/\xc3\x9c" "ber\xc3\xa9.txt"));
  EXPECT_NE(GetFileAttributesW(u"C:\\\u00fcBER\u00c9.TXT"), INVALID_FILE_ATTRIBUTES);
}

// A name found in no spelling is answered from its folder's stamps while
// the folder stays unchanged; one made behind the layer, in another case,
// is found at once.
TEST(Paths, MissingNamesAppearWhenMadeBehindTheLayer) {
  pathsHostWrite("fs/C/absent/keep.txt", "k");
  const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  settle();
  const char16_t* file = u"C:\\absent\\later.txt";
  for (int i = 0; i < 2; ++i) EXPECT_EQ(GetFileAttributesW(file), INVALID_FILE_ATTRIBUTES);
  pathsHostWrite("fs/C/absent/LATER.TXT", "x");
  EXPECT_NE(GetFileAttributesW(file), INVALID_FILE_ATTRIBUTES);
  settle();
  ASSERT_EQ(::unlink(pathsHost("fs/C/absent/LATER.TXT").c_str()), 0);
  EXPECT_EQ(GetFileAttributesW(file), INVALID_FILE_ATTRIBUTES);
}

TEST(Paths, LinksNeverLeaveTheRoot) {
  std::string outside = zplat::rootDir() + "/outside";
  ::mkdir(outside.c_str(), 0777);
  pathsHostWrite("outside/secret.txt", "secret");
  pathsHostWrite("fs/C/real/inside.txt", "inside");
  ASSERT_EQ(::symlink(outside.c_str(), pathsHost("fs/C/escape").c_str()), 0);
  ASSERT_EQ(::symlink("../../outside/secret.txt", pathsHost("fs/C/filelink").c_str()), 0);
  ASSERT_EQ(::symlink("real", pathsHost("fs/C/inlink").c_str()), 0);
  ASSERT_EQ(::symlink("/nonexistent/zelt", pathsHost("fs/C/dangling").c_str()), 0);

  struct Case {
    const char16_t* win;
    DWORD error;
  } refused[] = {
      {u"C:\\escape\\secret.txt", ERROR_ACCESS_DENIED},  // decision: a link out of the tree
      {u"C:\\filelink", ERROR_ACCESS_DENIED},
      {u"C:\\dangling", ERROR_ACCESS_DENIED},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(GetFileAttributesW(c.win), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), c.error);
    HANDLE h = CreateFileW(c.win, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(create(u"C:\\escape\\new.txt"), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(hostExists("outside/new.txt"));

  // A link inside the tree is followed.
  HANDLE h = CreateFileW(u"C:\\INLINK\\inside.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(readAll(h), "inside");
  CloseHandle(h);
}

TEST(Paths, MaxPathLimit) {
  std::u16string folder = u"C:\\" + std::u16string(200, u'd');
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  // 3 + 200 + 1 + 55 = 259 units: the longest that fits MAX_PATH with its NUL.
  std::u16string ok = folder + u"\\" + std::u16string(55, u'f');
  std::u16string tooLong = ok + u"g";
  EXPECT_EQ(create(ok.c_str()), ERROR_SUCCESS);
  EXPECT_EQ(create(tooLong.c_str()), (DWORD)ERROR_FILENAME_EXCED_RANGE);  // observed (206)
  EXPECT_EQ(GetFileAttributesW(tooLong.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILENAME_EXCED_RANGE);
  // The "\\?\" prefix lifts the limit (doc).
  EXPECT_EQ(create((u"\\\\?\\" + tooLong).c_str()), ERROR_SUCCESS);
  // A component beyond 255 units (doc: the file system's limit).
  EXPECT_EQ(create((u"\\\\?\\C:\\" + std::u16string(256, u'n')).c_str()), (DWORD)ERROR_FILENAME_EXCED_RANGE);
}

TEST(Paths, GetFullPathName) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
    int filePart;  // offset of *lpFilePart, -1 for NULL
  } cases[] = {
      {u"C:\\a\\b\\..\\c.txt", u"C:\\a\\c.txt", 5},          // doc
      {u"c:/x/./y", u"c:\\x\\y", 5},                           // doc: '/' -> '\'; observed: case kept
      {u"rel\\f.ini", u"C:\\rel\\f.ini", 7},                 // decision: the current folder is the C: root
      {u"C:\\..\\..\\z", u"C:\\z", 3},                        // doc: stops at the root
      {u"C:\\dir\\", u"C:\\dir\\", -1},                       // doc: trailing '\' kept, no file part
      {u"\\\\srv\\share\\p\\..\\q", u"\\\\srv\\share\\q", 12},  // doc: UNC
      {u"C:\\%WINDIR%\\x", u"C:\\%WINDIR%\\x", 12},           // doc: no expansion
  };
  for (const Case& c : cases) {
    WCHAR buf[MAX_PATH];
    LPWSTR part = reinterpret_cast<LPWSTR>(1);
    DWORD n = GetFullPathNameW(c.in, MAX_PATH, buf, &part);
    std::u16string want = c.out;
    EXPECT_EQ(std::u16string(buf, n), want);
    EXPECT_EQ(n, want.size());
    if (c.filePart < 0) {
      EXPECT_EQ(part, nullptr);
    } else {
      EXPECT_EQ(part, buf + c.filePart);
    }
  }
  // Short buffer: the size needed with the NUL, buffer untouched (doc).
  WCHAR small[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(GetFullPathNameW(u"C:\\abcd", 4, small, nullptr), 8u);
  EXPECT_EQ(small[0], u'#');
  EXPECT_EQ(GetFullPathNameW(u"C:\\abcd", 0, nullptr, nullptr), 8u);
}

TEST(Paths, MachineFolders) {
  WCHAR buf[MAX_PATH];
  EXPECT_EQ(GetWindowsDirectoryW(buf, MAX_PATH), 10u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows");
  EXPECT_EQ(GetSystemWindowsDirectoryW(buf, MAX_PATH), 10u);
  EXPECT_EQ(GetSystemDirectoryW(buf, MAX_PATH), 19u);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows\\System32");
  // Short buffers: the size with the NUL (doc); exactly full fits.
  EXPECT_EQ(GetWindowsDirectoryW(buf, 10), 11u);
  EXPECT_EQ(GetWindowsDirectoryW(buf, 11), 10u);
  EXPECT_EQ(GetSystemDirectoryW(nullptr, 0), 20u);

  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.windowsDir = u"D:\\WINNT"; }));
  EXPECT_EQ(GetSystemDirectoryW(buf, MAX_PATH), 17u);
  EXPECT_EQ(std::u16string(buf), u"D:\\WINNT\\System32");
  EXPECT_EQ(GetTempPathW(MAX_PATH, buf), 14u);
  EXPECT_EQ(std::u16string(buf), u"D:\\WINNT\\Temp\\");
  EXPECT_EQ(GetFileAttributesW(buf), (DWORD)FILE_ATTRIBUTE_DIRECTORY);  // created on demand
  EXPECT_EQ(GetTempPathW(5, buf), 15u);
}

}  // namespace
