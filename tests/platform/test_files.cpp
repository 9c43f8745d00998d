// The file API: dispositions, attributes and times, copies and moves,
// folders, searches, special files and mappings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

// The tests call the Windows file API on C: paths and check results, last errors and what is left
// on disk. Drive C: lives in the folder fs/C under the platform's root, so "pipe" here names the
// same file as C:\pipe there, for steps that need POSIX calls. Most tests set up files with
// writeFile, make the call under test through openW or directly, and look at the outcome with
// readFile, writeTime or find. The last error and armed faults are shared state: the error has to
// be read before another call can change it, and a fault has to be cleared before normal writes go
// on.
std::string host(const std::string& rel) { return zplat::rootDir() + "/fs/C/" + rel; }

// Sharing is fixed to readers. The flags argument carries file attributes as well as open flags
// such as FILE_FLAG_BACKUP_SEMANTICS.
HANDLE openW(const char16_t* p, DWORD access, DWORD disp, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(p, access, FILE_SHARE_READ, nullptr, disp, flags, nullptr);
}

// CREATE_ALWAYS replaces old contents, so it is refused on a read-only file, and on a hidden or
// system one unless the flags repeat that bit. A failed ASSERT leaves only this helper, and the
// calling test runs on.
void writeFile(const char16_t* p, const std::string& data, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  HANDLE h = openW(p, GENERIC_WRITE, CREATE_ALWAYS, flags);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr));
  ASSERT_TRUE(CloseHandle(h));
}

// Returns at most 4096 bytes. A failed open gives "<error>", which keeps a missing file apart from
// an empty one.
std::string readFile(const char16_t* p) {
  HANDLE h = openW(p, GENERIC_READ, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) return "<error>";
  std::string out(4096, '\0');
  DWORD got = 0;
  ReadFile(h, out.data(), 4096, &got, nullptr);
  CloseHandle(h);
  out.resize(got);
  return out;
}

// Joins the two halves into one count of 100-nanosecond steps, so that times can be compared as
// plain numbers.
uint64_t ft64(const FILETIME& f) { return (uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; }

// Reads the time by path, without opening a handle. On failure the test is marked failed and a
// zero time comes back.
FILETIME writeTime(const char16_t* p) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  EXPECT_TRUE(GetFileAttributesExW(p, GetFileExInfoStandard, &d));
  return d.ftLastWriteTime;
}

// A FILETIME in the past (2001-09-09 01:46:40 UTC), whole seconds.
FILETIME oldTime() {
  // 11644473600 is the number of seconds from 1601, where FILETIME starts, to 1970. The sum of
  // 12644473600 seconds is then scaled to 100-nanosecond steps.
  uint64_t v = (1000000000ull + 11644473600ull) * 10000000ull;
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

TEST(Files, DispositionsTable) {
  // In lastError, 1234 means that the call must leave the value set beforehand. A null after means
  // that no file may exist afterwards.
  struct Case {
    DWORD disp;
    bool exists;
    bool ok;
    DWORD lastError;  // after the call
    const char* after;  // content afterwards
  } cases[] = {
      {CREATE_NEW, false, true, 1234, ""},                        // doc: last error untouched
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},        // doc
      {CREATE_ALWAYS, false, true, 0, ""},                        // doc: 0 when new
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},      // doc
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},  // doc
      {OPEN_EXISTING, true, true, 1234, "old"},
      {OPEN_ALWAYS, false, true, 0, ""},                          // doc
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},     // doc
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},  // doc
      {TRUNCATE_EXISTING, true, true, 1234, ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    // Each row has a file of its own, dispa.txt, dispb.txt and so on, so no row sees what another
    // left behind.
    std::u16string name = u"C:\\disp" + std::u16string(1, char16_t(u'a' + i++)) + u".txt";
    if (c.exists) writeFile(name.c_str(), "old");
    // Set after the preparation, whose own calls may change the last error, and right before the
    // call under test.
    SetLastError(1234);
    HANDLE h = openW(name.c_str(), GENERIC_READ | GENERIC_WRITE, c.disp);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok);
    EXPECT_EQ(GetLastError(), c.lastError);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (c.after) {
      EXPECT_EQ(readFile(name.c_str()), c.after);
    }
    else EXPECT_EQ(GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  // Bad disposition, TRUNCATE_EXISTING without write access (doc).
  EXPECT_EQ(openW(u"C:\\dispa.txt", GENERIC_READ, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // The first row created dispa.txt, so the refusal comes from the missing write access and not
  // from a missing file.
  EXPECT_EQ(openW(u"C:\\dispa.txt", GENERIC_READ, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST(Files, ReadWriteSeekSize) {
  HANDLE h = openW(u"C:\\rw.bin", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  // Starts at 7 to show that the call really stores the high half, which is 0 for ten bytes.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 10u);
  EXPECT_EQ(high, 0u);
  // Four back from the end of ten bytes is position 6, which leaves "6789" for the next read
  // although it asks for 16 bytes.
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "6789");
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // EOF: TRUE with 0 bytes (doc)
  EXPECT_EQ(n, 0u);
  // The target would be position -1. The seek fails instead of stopping at 0.
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);  // doc
  LARGE_INTEGER d, pos;
  d.QuadPart = 4;
  ASSERT_TRUE(SetFilePointerEx(h, d, &pos, FILE_BEGIN));
  EXPECT_EQ(pos.QuadPart, 4);
  // The file is cut at the current position, which the seek just set to 4, so six of the ten bytes
  // go.
  ASSERT_TRUE(SetEndOfFile(h));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 4);
  ASSERT_TRUE(FlushFileBuffers(h));

  // Fault point: the write fails whole with ERROR_DISK_FULL.
  zplat::faults::arm("file.write");
  EXPECT_FALSE(WriteFile(h, "xx", 2, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
  EXPECT_EQ(n, 0u);
  zplat::faults::clear();
  // The size is still 4: the failed write added nothing, not even a part.
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 4);

  // Success leaves the last error alone (BOOL model).
  SetLastError(4321);
  ASSERT_TRUE(WriteFile(h, "y", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), 4321u);
  EXPECT_TRUE(CloseHandle(h));

  // A read-only handle cannot write and vice versa.
  h = openW(u"C:\\rw.bin", GENERIC_READ, OPEN_EXISTING);
  // The same rule as for reading through a handle without read access: the rights given at the
  // open decide, not those of the file.
  EXPECT_FALSE(WriteFile(h, "z", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  CloseHandle(h);

  // The value in h is stale from here on. Closing it and reading through it must both report an
  // invalid handle.
  EXPECT_FALSE(CloseHandle(h));  // already closed
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

TEST(Files, AccessZeroOpenAndTimes) {
  writeFile(u"C:\\t.ini", "x");
  const FILETIME past = oldTime();
  // SetFileTime through a handle opened for attributes only.
  HANDLE h = openW(u"C:\\t.ini", FILE_WRITE_ATTRIBUTES, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Null pointers leave the creation and access times as they are, so only the last-write time
  // moves.
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &past));
  CloseHandle(h);

  // Access 0: times and attributes, no data (doc).
  h = openW(u"C:\\T.INI", 0, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME c{}, a{}, w{};
  ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
  // The file was opened as T.INI but made as t.ini, so this also shows that names match without
  // regard to case.
  EXPECT_EQ(ft64(w), ft64(past));
  char b;
  DWORD n;
  EXPECT_FALSE(ReadFile(h, &b, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &past));  // doc: needs FILE_WRITE_ATTRIBUTES
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  CloseHandle(h);

  // Write, then restore the time kept before (the keep-time pattern).
  FILETIME before = writeTime(u"C:\\t.ini");
  h = openW(u"C:\\t.ini", GENERIC_WRITE, OPEN_EXISTING);
  // Writing moves the last-write time, so the old time has to be put back after this, on the same
  // handle. GENERIC_WRITE includes the right to do so.
  ASSERT_TRUE(WriteFile(h, "yy", 2, &n, nullptr));
  FILETIME zero{0, 0};
  ASSERT_TRUE(SetFileTime(h, nullptr, &zero, &before));  // zero: unchanged (observed)
  CloseHandle(h);
  EXPECT_EQ(ft64(writeTime(u"C:\\t.ini")), ft64(before));
  // The open kept the file and the write started at 0, so "yy" covers the single "x".
  EXPECT_EQ(readFile(u"C:\\t.ini"), "yy");
}

TEST(Files, AttributesAndReadOnly) {
  writeFile(u"C:\\ro.txt", "keep");
  EXPECT_EQ(GetFileAttributesW(u"C:\\ro.txt"), (DWORD)FILE_ATTRIBUTE_ARCHIVE);  // observed: new files
  ASSERT_TRUE(SetFileAttributesW(u"C:\\RO.TXT", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(u"C:\\ro.txt"), (DWORD)FILE_ATTRIBUTE_READONLY);

  // READONLY is enforced by the layer (doc), whatever the mode bits say.
  EXPECT_FALSE(DeleteFileW(u"C:\\ro.txt"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  // CREATE_ALWAYS and TRUNCATE_EXISTING would empty the file, so the refusal must come before any
  // change. The read after the loop still finds "keep".
  for (DWORD disp : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
    EXPECT_EQ(openW(u"C:\\ro.txt", GENERIC_WRITE, disp), INVALID_HANDLE_VALUE) << disp;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED) << disp;
  }
  EXPECT_EQ(readFile(u"C:\\ro.txt"), "keep");  // reading is fine

  // NORMAL clears, then the delete goes through.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\ro.txt", FILE_ATTRIBUTE_NORMAL));
  // NORMAL is what a file reports when no other attribute is set. The ARCHIVE bit of a new file is
  // gone as well.
  EXPECT_EQ(GetFileAttributesW(u"C:\\ro.txt"), (DWORD)FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(DeleteFileW(u"C:\\ro.txt"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\ro.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  // A missing file in an existing folder gives ERROR_FILE_NOT_FOUND, a missing folder on the way
  // gives ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(GetFileAttributesW(u"C:\\nodir\\ro.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);

  // Folders keep attributes too.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\hid", nullptr));
  // The DIRECTORY bit is not passed in, yet it is reported afterwards: setting attributes cannot
  // turn a folder into something else.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\hid", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(GetFileAttributesW(u"C:\\HID"),
            (DWORD)(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));

  // CREATE_ALWAYS with NORMAL on a HIDDEN or SYSTEM file (doc).
  for (DWORD bit : {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM}) {
    writeFile(u"C:\\hs.txt", "hs", bit);
    EXPECT_EQ(openW(u"C:\\hs.txt", GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    HANDLE h = openW(u"C:\\hs.txt", GENERIC_WRITE, CREATE_ALWAYS, bit);  // same bits: fine
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // Creating the file adds ARCHIVE to the bit that was asked for.
    EXPECT_EQ(GetFileAttributesW(u"C:\\hs.txt"), bit | FILE_ATTRIBUTE_ARCHIVE);
    // The next round creates the same name with the other bit, which would be refused if this file
    // were still there with its old one.
    ASSERT_TRUE(SetFileAttributesW(u"C:\\hs.txt", FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(DeleteFileW(u"C:\\hs.txt"));
  }
}

TEST(Files, AttributesWithoutXattrs) {
  // The side table stands in where the file system has no user xattrs.
  setenv("ZELT_PLATFORM_NO_XATTR", "1", 1);
  writeFile(u"C:\\side.txt", "s");
  ASSERT_TRUE(SetFileAttributesW(u"C:\\side.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  char v[8];
  // Looks at the host file directly: a negative result means that the attributes were not stored
  // in an xattr.
  EXPECT_LT(::getxattr(host("side.txt").c_str(), "user.zplat.attrs", v, sizeof v), 0);
  EXPECT_TRUE(MoveFileW(u"C:\\side.txt", u"C:\\moved.txt"));  // the key follows the rename
  EXPECT_EQ(GetFileAttributesW(u"C:\\moved.txt"), (DWORD)(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // READONLY is still enforced after the rename, now from the side table alone.
  EXPECT_FALSE(DeleteFileW(u"C:\\moved.txt"));
  ASSERT_TRUE(SetFileAttributesW(u"C:\\moved.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(u"C:\\moved.txt"));
  // The variable belongs to the whole process, so later tests would otherwise run without xattrs
  // too.
  unsetenv("ZELT_PLATFORM_NO_XATTR");
}

TEST(Files, CopyFile) {
  writeFile(u"C:\\src.bin", "payload");
  const FILETIME past = oldTime();
  HANDLE h = openW(u"C:\\src.bin", FILE_WRITE_ATTRIBUTES, OPEN_EXISTING);
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &past));
  CloseHandle(h);
  ASSERT_TRUE(SetFileAttributesW(u"C:\\src.bin", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM));

  // TRUE asks the copy to fail if the target exists. There is none yet, so it succeeds here, and
  // the same flag fails in the first row below.
  ASSERT_TRUE(CopyFileW(u"C:\\SRC.BIN", u"C:\\dst.bin", TRUE));
  EXPECT_EQ(readFile(u"C:\\dst.bin"), "payload");
  EXPECT_EQ(ft64(writeTime(u"C:\\dst.bin")), ft64(past));  // doc: keeps the last-write time
  EXPECT_EQ(GetFileAttributesW(u"C:\\dst.bin"), (DWORD)(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM));  // doc

  // A nonzero targetAttrs makes the loop create the target first and give it these attributes.
  // Zero takes the path as it stands.
  struct Case {
    const char16_t* to;
    BOOL failIfExists;
    DWORD targetAttrs;
    DWORD error;
  } cases[] = {
      {u"C:\\dst.bin", TRUE, 0, ERROR_FILE_EXISTS},                          // doc (80)
      {u"C:\\ro.bin", FALSE, FILE_ATTRIBUTE_READONLY, ERROR_ACCESS_DENIED},  // doc
      {u"C:\\hid.bin", FALSE, FILE_ATTRIBUTE_HIDDEN, ERROR_ACCESS_DENIED},   // doc
      {u"C:\\src.bin", FALSE, 0, ERROR_SHARING_VIOLATION},                   // observed: onto itself
      {u"C:\\none\\x.bin", FALSE, 0, ERROR_PATH_NOT_FOUND},                  // doc
  };
  for (const Case& c : cases) {
    if (c.targetAttrs) {
      writeFile(c.to, "target");
      ASSERT_TRUE(SetFileAttributesW(c.to, c.targetAttrs));
    }
    EXPECT_FALSE(CopyFileW(u"C:\\src.bin", c.to, c.failIfExists));
    EXPECT_EQ(GetLastError(), c.error);
    if (c.targetAttrs) {
      // The refused copy must not have touched the target's contents.
      EXPECT_EQ(readFile(c.to), "target");
    }
  }
  EXPECT_FALSE(CopyFileW(u"C:\\missing.bin", u"C:\\x.bin", FALSE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

  // Overwrite allowed; a write failure leaves the old target whole. (The
  // copy carries SYSTEM, which a plain CREATE_ALWAYS may not overwrite.)
  EXPECT_EQ(openW(u"C:\\dst.bin", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  // With SYSTEM cleared, the CREATE_ALWAYS inside writeFile is allowed again.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\dst.bin", FILE_ATTRIBUTE_NORMAL));
  writeFile(u"C:\\dst.bin", "older");
  // Armed only after "older" is written, or the preparation would take the fault instead of the
  // copy.
  zplat::faults::arm("file.write");
  EXPECT_FALSE(CopyFileW(u"C:\\src.bin", u"C:\\dst.bin", FALSE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
  zplat::faults::clear();
  EXPECT_EQ(readFile(u"C:\\dst.bin"), "older");
  // The same copy succeeds once the fault is cleared, and the other spelling reaches the same
  // file.
  EXPECT_TRUE(CopyFileW(u"C:\\src.bin", u"C:\\DST.BIN", FALSE));
  EXPECT_EQ(readFile(u"C:\\dst.bin"), "payload");
}

TEST(Files, MoveFile) {
  writeFile(u"C:\\m1.txt", "one");
  writeFile(u"C:\\m2.txt", "two");
  // M2.TXT and m2.txt are one name here, so the target counts as existing, and a plain move does
  // not replace it.
  EXPECT_FALSE(MoveFileW(u"C:\\m1.txt", u"C:\\M2.TXT"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);  // observed
  ASSERT_TRUE(SetFileAttributesW(u"C:\\m2.txt", FILE_ATTRIBUTE_READONLY));
  // MOVEFILE_REPLACE_EXISTING allows replacing a file but does not override its READONLY
  // attribute.
  EXPECT_FALSE(MoveFileExW(u"C:\\m1.txt", u"C:\\m2.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileAttributesW(u"C:\\m2.txt", FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(MoveFileExW(u"C:\\m1.txt", u"C:\\m2.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(readFile(u"C:\\m2.txt"), "one");
  EXPECT_EQ(GetFileAttributesW(u"C:\\m1.txt"), INVALID_FILE_ATTRIBUTES);
  // A change of case only renames in place.
  ASSERT_TRUE(MoveFileW(u"C:\\m2.txt", u"C:\\M2.Txt"));
  WIN32_FIND_DATAW fd;
  // A search returns the name as it is stored, which shows the new spelling. An attribute query
  // would succeed with either one.
  HANDLE f = FindFirstFileW(u"C:\\m2.txt", &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(fd.cFileName), u"M2.Txt");
  FindClose(f);
}

TEST(Files, Folders) {
  EXPECT_TRUE(CreateDirectoryW(u"C:\\d1", nullptr));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\D1", nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);  // doc
  EXPECT_FALSE(CreateDirectoryW(u"C:\\nope\\d2", nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);  // doc
  writeFile(u"C:\\d1\\f.txt", "f");
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\d1"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIR_NOT_EMPTY);  // doc
  // The path exists but is a file, which gets an error different from that of a missing path.
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\d1\\f.txt"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIRECTORY);  // observed
  EXPECT_FALSE(DeleteFileW(u"C:\\d1"));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);  // doc
  // A folder opens only with backup semantics (doc).
  EXPECT_EQ(openW(u"C:\\d1", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  HANDLE h = openW(u"C:\\d1", 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME w;
  EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, &w));
  CloseHandle(h);
  // The file has to go first, since a folder that still holds anything is not removed.
  EXPECT_TRUE(DeleteFileW(u"C:\\d1\\F.TXT"));
  EXPECT_TRUE(RemoveDirectoryW(u"C:\\D1"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\d1"), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(RemoveDirectoryW(u"C:\\"));
}

// Collects the names that a pattern matches. The set drops the order, so callers do not depend on
// how the folder is listed. err is written only when the search cannot start, and an empty result
// then goes with it.
std::set<std::u16string> find(const char16_t* pattern, DWORD* err = nullptr) {
  std::set<std::u16string> names;
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(pattern, &d);
  if (h == INVALID_HANDLE_VALUE) {
    if (err) *err = GetLastError();
    return names;
  }
  // FindFirstFileW has already delivered the first entry, so it is stored before the next one is
  // fetched.
  do names.insert(d.cFileName);
  while (FindNextFileW(h, &d));
  // Reaching the end is reported as a failure with this code, which tells it apart from a search
  // that broke off.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(h));
  return names;
}

TEST(Files, WildcardTable) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\w", nullptr));
  // The names mix letter case, several dots and no dot, so that each pattern below has near
  // misses. For example, x.tar.gz must match *.gz, while readme must match *. with its empty
  // extension.
  for (const char16_t* n : {u"C:\\w\\a.txt", u"C:\\w\\B.TXT", u"C:\\w\\readme", u"C:\\w\\zelt.ini",
                            u"C:\\w\\ZELT.INI.bak", u"C:\\w\\zelt", u"C:\\w\\x.tar.gz", u"C:\\w\\ab"})
    writeFile(n, "");
  using S = std::set<std::u16string>;
  const S all = {u".", u"..", u"a.txt", u"B.TXT", u"readme", u"zelt.ini", u"ZELT.INI.bak", u"zelt", u"x.tar.gz", u"ab"};
  // want holds the complete result, so a name too many fails a row just as a missing one does.
  struct Case {
    const char16_t* pattern;
    S want;
  } cases[] = {
      {u"C:\\w\\*", all},                                          // doc
      {u"C:\\w\\*.*", all},                                        // doc: names without a dot too
      {u"C:\\w\\*.TXT", {u"a.txt", u"B.TXT"}},                      // doc: without case
      {u"C:\\w\\zelt.*", {u"zelt", u"zelt.ini", u"ZELT.INI.bak"}},  // observed: ".*" may be empty
      {u"C:\\w\\?.txt", {u"a.txt", u"B.TXT"}},                      // doc
      {u"C:\\w\\??.txt", {u"a.txt", u"B.TXT"}},                     // observed: '?' may be empty before '.'
      {u"C:\\w\\a?", {u"ab"}},                                      // doc
      {u"C:\\w\\*.gz", {u"x.tar.gz"}},                              // doc
      {u"C:\\w\\*.", {u"readme", u"zelt", u"ab"}},                  // observed: no extension
      {u"C:\\w\\*e*", {u"readme", u"zelt.ini", u"ZELT.INI.bak", u"zelt"}},
      {u"C:/W/README", {u"readme"}},                                // doc: on-disk spelling returned
  };
  for (const Case& c : cases) {
    S got = find(c.pattern);
    if (std::u16string(c.pattern) == u"C:\\w\\*.") {  // "." and ".." are not part of this row
      got.erase(u".");
      got.erase(u"..");
    }
    // The pattern is plain ASCII, so copying it character by character gives a readable failure
    // message.
    EXPECT_EQ(got, c.want) << std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern));
  }

  // Failures.
  DWORD err = 0;
  // The folder exists and nothing matches, which is a missing file. In the next case the folder
  // itself is missing, which is a missing path.
  EXPECT_TRUE(find(u"C:\\w\\nomatch*", &err).empty());
  EXPECT_EQ(err, (DWORD)ERROR_FILE_NOT_FOUND);  // doc
  EXPECT_TRUE(find(u"C:\\nofolder\\*", &err).empty());
  EXPECT_EQ(err, (DWORD)ERROR_PATH_NOT_FOUND);  // doc
  EXPECT_TRUE(find(u"C:\\w\\", &err).empty());  // doc: must not end in '\'
  EXPECT_EQ(err, (DWORD)ERROR_FILE_NOT_FOUND);  // observed

  // A folder path without wildcards: the folder itself (existence test).
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(u"c:\\W", &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The search was for W, but the name comes back as the folder was created.
  EXPECT_EQ(std::u16string(d.cFileName), u"w");
  EXPECT_TRUE(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  // Without a wildcard there is a single result. The contents of the folder are not listed.
  EXPECT_FALSE(FindNextFileW(h, &d));
  EXPECT_FALSE(CloseHandle(h));  // a search closes with FindClose only
  EXPECT_TRUE(FindClose(h));

  // A drive root lists no "." or ".." (observed).
  S root = find(u"C:\\*");
  EXPECT_EQ(root.count(u"."), 0u);
  EXPECT_EQ(root.count(u"w"), 1u);
}

TEST(Files, SpecialFilesFailAtOnce) {
  ASSERT_EQ(GetFileAttributesW(u"C:\\"), (DWORD)FILE_ATTRIBUTE_DIRECTORY);  // the drive exists on demand
  // The pipe is made on the host with a POSIX call, inside the folder that backs drive C:.
  ASSERT_EQ(::mkfifo(host("pipe").c_str(), 0666), 0);
  alarm(10);  // a blocking open would hang here; fail loudly instead
  for (DWORD access : {DWORD(GENERIC_READ), DWORD(GENERIC_WRITE), DWORD(0)}) {
    // Nine opens in all. CREATE_ALWAYS is among them: it must refuse the pipe too and not put a
    // regular file in its place.
    for (DWORD disp : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS}) {
      EXPECT_EQ(openW(u"C:\\PIPE", access, disp), INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    }
  }
  // A copy has to open its source, so it meets the same refusal and must not wait for a writer
  // either.
  EXPECT_FALSE(CopyFileW(u"C:\\pipe", u"C:\\copy", FALSE));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  // Cancels the timer. Left running, it would end the whole process during some later test.
  alarm(0);
}

TEST(Files, MappingEmptyFileFails) {
  writeFile(u"C:\\empty.dat", "");
  HANDLE f = openW(u"C:\\empty.dat", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  // A maximum size of 0 means the size of the file, which is 0 here, so there is nothing to map.
  // Failure is null for this call, not INVALID_HANDLE_VALUE as for an open.
  EXPECT_EQ(CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_INVALID);  // doc (1006)
  CloseHandle(f);
}

TEST(Files, MappedViewOutlivesHandlesAndTruncation) {
  writeFile(u"C:\\data.bcs", "OLD-BYTES");
  HANDLE f = openW(u"C:\\data.bcs", GENERIC_READ, OPEN_EXISTING);
  HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0), nullptr);  // read-only mapping
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  // The offset 1 is not a multiple of the allocation granularity, so no view can start there.
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 1, 0), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MAPPED_ALIGNMENT);  // doc
  // A length of 0 maps from the offset to the end of the mapping, here the nine bytes of the file.
  const char* view = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  // The view outlives both handles (doc).
  EXPECT_TRUE(CloseHandle(m));
  EXPECT_TRUE(CloseHandle(f));
  // The length is given because the mapped file holds no terminating zero.
  EXPECT_EQ(std::string(view, 9), "OLD-BYTES");

  // A truncating open writes a new file: the old view keeps its bytes and
  // touching it does not raise SIGBUS (deviation: Windows refuses).
  writeFile(u"C:\\DATA.BCS", "");
  EXPECT_EQ(std::string(view, 9), "OLD-BYTES");
  writeFile(u"C:\\data.bcs", "new");
  // writeFile went through CREATE_ALWAYS. This is the other disposition that empties a file, and
  // the old view must survive it too.
  HANDLE t = openW(u"C:\\data.bcs", GENERIC_WRITE, TRUNCATE_EXISTING);
  ASSERT_NE(t, INVALID_HANDLE_VALUE);
  CloseHandle(t);
  EXPECT_EQ(std::string(view, 9), "OLD-BYTES");
  EXPECT_TRUE(UnmapViewOfFile(view));
  // The first call released the view, so the address no longer belongs to one.
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ADDRESS);
}

TEST(Files, ReadWriteMapping) {
  writeFile(u"C:\\rw.map", "abc");
  HANDLE f = openW(u"C:\\rw.map", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 8, nullptr);  // doc: extends the file
  ASSERT_NE(m, nullptr);
  char* v = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(v, nullptr);
  // Changes the file through memory alone. The read at the end must see the X without any
  // WriteFile.
  v[0] = 'X';
  UnmapViewOfFile(v);
  CloseHandle(m);
  CloseHandle(f);
  // Three bytes grew to eight, and the five new ones are zero. The length is passed because the
  // string would otherwise end at the first zero.
  EXPECT_EQ(readFile(u"C:\\rw.map"), std::string("Xbc\0\0\0\0\0", 8));
}

}  // namespace

// The ANSI open: the name goes through the ANSI code page (1252 here: é is
// 0xE9), and a name past MAX_PATH - 1 characters is refused.
TEST(Files, AnsiOpenConvertsThroughTheCodePage) {
  // Created through the wide name and opened below through the single byte 0xE9, so both must lead
  // to the same file.
  writeFile(u"C:\\caf\u00e9.txt", "ansi");
  HANDLE h = CreateFileA("C:\\caf\xe9.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buffer[8] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "ansi");
  CloseHandle(h);
  // Three characters of drive and backslash plus 260 letters make 263, which is past the limit.
  const std::string tooLong = "C:\\" + std::string(MAX_PATH, 'a');
  // Clears the error, so the code checked below can only come from the refused open.
  SetLastError(0);
  EXPECT_EQ(CreateFileA(tooLong.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  // A null name is refused as a bad parameter, with an error of its own.
  EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
