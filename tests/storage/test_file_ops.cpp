// File helpers: the copy and install decisions, copies that never leave
// half a file, time comparison, path pieces, and deletes that never reach
// past a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/file_ops.h"
#include "zplat/host.h"
#include "platform_files.h"
#include "zplat/zplat.h"

namespace {

using zelt::test::ReadBytes;
using zelt::test::WriteBytes;

// FILETIME counts in steps of 100 ns, so a day is 24 * 3600 seconds times 10,000,000.
constexpr uint64_t kDay = 864000000000ull;
// 1,000,000,000 seconds after 1970, moved to the FILETIME epoch of 1601 by adding the
// 11,644,473,600 seconds between the two, then turned into 100 ns steps.
constexpr uint64_t kBase = (1000000000ull + 11644473600ull) * 10000000ull;

// Sets the last write time alone; the two null arguments leave creation and access time as they
// are. The file must exist. A failed ASSERT leaves this helper only, so the calling test goes on.
void SetTime(const WCHAR* path, uint64_t t) {
  HANDLE h = CreateFileW(path, FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME f{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &f));
  CloseHandle(h);
}

// Returns 0 when the attributes can't be read, a value that matches none of the times the tests
// set. The high half is widened before the shift because a 32-bit value can't be shifted by 32.
uint64_t WriteTime(const WCHAR* path) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &d)) return 0;
  return (uint64_t(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime;
}

// Entries of a folder other than "." and "..", to see temporary files.
int CountEntries(const WCHAR* mask) {
  WIN32_FIND_DATAW d;
  HANDLE f = FindFirstFileW(mask, &d);
  // A mask without a match gives 0, the same as a folder with nothing to count.
  if (f == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  // FindFirstFileW has already filled in the first entry, so it is counted before the next one is
  // fetched.
  do {
    if (d.cFileName[0] != u'.') ++n;
  } while (FindNextFileW(f, &d));
  FindClose(f);
  return n;
}

// A context as the install operations see it: the driver file lives in
// C:\drv, the printer handle is not needed.
struct InstallFixture : ::testing::Test {
  // ctx and the work record only borrow what they point to; the fixture owns it, so tests can
  // change work or driver and the next call sees it. CreateDirectoryW fails on an existing folder,
  // so each test has to start without these two.
  void SetUp() override {
    work = std::make_unique<WorkRecord>();
    driver.pDriverPath = const_cast<LPWSTR>(u"C:\\drv\\zeltui.dll");
    work->driverInfo = &driver;
    ctx.work = work.get();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\drv", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\out", nullptr));
  }
  DRIVER_INFO_3W driver{};
  std::unique_ptr<WorkRecord> work;
  DrvContext ctx{};
};

enum class Op { Install0, Install1, InstallMode1, IfChanged0, IfChanged1 };
enum class Target { Missing, Equal, Older, Newer, OlderReadOnly };

// Maps each Op to one call with the same target. The install calls get no source path and work it
// out from the driver's folder in ctx, while SfileCopyIfChanged is given both paths.
int RunOp(Op op, DrvContext* ctx) {
  switch (op) {
    case Op::Install0: return SfileInstallFile(u"C:\\out\\data.bin", nullptr, 0, ctx);
    case Op::Install1: return SfileInstallFileTimed(u"C:\\out\\data.bin", u"data.bin", 0, ctx, 1);
    case Op::InstallMode1: return SfileInstallFileEx(u"C:\\out\\data.bin", nullptr, 1, ctx, 0);
    case Op::IfChanged0: return SfileCopyIfChanged(u"C:\\out\\data.bin", u"C:\\drv\\data.bin", 0);
    case Op::IfChanged1: return SfileCopyIfChanged(u"C:\\out\\data.bin", u"C:\\drv\\data.bin", 1);
  }
  // The calls are expected to give 0 or 1, so -1 fails any row whose Op has no case above.
  return -1;
}

// Runs each operation against a target in a known state. Install0 and IfChanged0 copy on any
// difference in time, even over a newer target; Install1 copies only over an older one; the two
// mode 1 operations copy only when the target is missing. Without a source the result is 0.
TEST_F(InstallFixture, TimeAndInstallModes) {
  struct Case {
    Op op;
    bool source;
    Target target;
    // Kept apart from copied because 1 doesn't prove a copy: InstallMode1 with an older target
    // returns 1 and leaves "old" in place.
    int result;
    bool copied;
  } cases[] = {
      {Op::Install0, true, Target::Missing, 1, true},       {Op::Install0, true, Target::Equal, 0, false},
      {Op::Install0, true, Target::Older, 1, true},         {Op::Install0, true, Target::Newer, 1, true},
      {Op::Install0, false, Target::Older, 0, false},       {Op::Install0, true, Target::OlderReadOnly, 1, true},
      {Op::Install1, true, Target::Missing, 1, true},       {Op::Install1, true, Target::Equal, 0, false},
      {Op::Install1, true, Target::Older, 1, true},         {Op::Install1, true, Target::Newer, 0, false},
      {Op::InstallMode1, true, Target::Missing, 1, true},   {Op::InstallMode1, true, Target::Older, 1, false},
      {Op::InstallMode1, false, Target::Missing, 0, false}, {Op::IfChanged0, true, Target::Missing, 1, true},
      {Op::IfChanged0, true, Target::Equal, 0, false},      {Op::IfChanged0, true, Target::Newer, 1, true},
      {Op::IfChanged0, false, Target::Older, 0, false},     {Op::IfChanged1, true, Target::Older, 1, false},
      {Op::IfChanged1, true, Target::Missing, 1, true},     {Op::IfChanged1, false, Target::Missing, 0, false},
  };
  const WCHAR* src = u"C:\\drv\\data.bin";
  const WCHAR* dst = u"C:\\out\\data.bin";
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(row++));
    // DeleteFileW refuses a read-only file, so the attribute is cleared first. On a row without a
    // leftover target both calls fail harmlessly.
    SetFileAttributesW(dst, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(dst);
    DeleteFileW(src);
    if (c.source) {
      WriteBytes(src, "new");
      SetFileAttributesW(src, FILE_ATTRIBUTE_HIDDEN);  // copied data keeps SfileCopy's attributes
      // The time is set after the write, since writing would move it to the present.
      SetTime(src, kBase);
    }
    if (c.target != Target::Missing) {
      WriteBytes(dst, "old");
      // Older and OlderReadOnly both fall through to a day before the source.
      uint64_t t = c.target == Target::Equal ? kBase : c.target == Target::Newer ? kBase + kDay : kBase - kDay;
      SetTime(dst, t);
      // Read-only comes last, once the contents and the time are in place.
      if (c.target == Target::OlderReadOnly) SetFileAttributesW(dst, FILE_ATTRIBUTE_READONLY);
    }
    const std::string before = ReadBytes(dst);
    EXPECT_EQ(RunOp(c.op, &ctx), c.result);
    EXPECT_EQ(ReadBytes(dst), c.copied ? "new" : before);
    if (c.copied) {
      // The copy takes over the source's time, which is what lets a later run find the two equal
      // and skip the copy.
      EXPECT_EQ(WriteTime(dst), kBase);
      // An exact match: neither the source's hidden flag nor the old target's read-only flag may
      // survive.
      EXPECT_EQ(GetFileAttributesW(dst), DWORD(FILE_ATTRIBUTE_ARCHIVE));
    }
    // The condition groups as (target existed or was copied) ? 1 : 0, so a leftover temporary file
    // would show up as one entry too many.
    EXPECT_EQ(CountEntries(u"C:\\out\\*"), c.target != Target::Missing || c.copied ? 1 : 0);
  }
}

TEST_F(InstallFixture, EqualPathsRelativePathsAndTheSystemFolder) {
  WriteBytes(u"C:\\drv\\zeltui.dll", "x");
  // The source worked out from the driver's folder is the target itself, apart from case. That
  // counts as done and gives 1, unlike equal times on two different files, which give 0.
  EXPECT_EQ(SfileInstallFile(u"C:\\DRV\\ZELTUI.DLL", nullptr, 0, &ctx), 1);
  EXPECT_EQ(SfileCopyIfChanged(u"C:\\drv\\zeltui.dll", u"c:\\drv\\ZeltUI.dll", 0), 1);
  // SfileCopyIfChanged refuses a target without a drive; it has no system folder rule like
  // SfileInstallFile's below.
  EXPECT_EQ(SfileCopyIfChanged(u"out\\zeltui.dll", u"C:\\drv\\zeltui.dll", 0), 0);
  // A name without a drive goes to the system folder.
  WCHAR sys[MAX_PATH];
  GetSystemDirectoryW(sys, MAX_PATH);
  std::u16string target = std::u16string(sys) + u"\\zeltui.dll";
  EXPECT_EQ(SfileInstallFile(u"zeltui.dll", nullptr, 0, &ctx), 0);  // no system folder yet: copy fails
  ASSERT_TRUE(SfileCreateDir(u"C:\\Windows"));
  ASSERT_TRUE(SfileCreateDir(sys));
  EXPECT_EQ(SfileCreateDir(sys), 1);  // an existing folder counts
  EXPECT_EQ(SfileInstallFile(u"zeltui.dll", nullptr, 0, &ctx), 1);
  EXPECT_EQ(ReadBytes(target.c_str()), "x");
  EXPECT_EQ(SfileInstallToSystemDir(u"zeltui.dll", nullptr, 1, &ctx), 1);  // present: nothing to do
  // No driver information: no source path, nothing copied.
  work->driverInfo = nullptr;
  EXPECT_EQ(SfileInstallFile(u"C:\\out\\zeltui.dll", nullptr, 0, &ctx), 0);
}

TEST_F(InstallFixture, AnInterruptedCopyKeepsTheOldTargetAndNoTemporaryFile) {
  const WCHAR* src = u"C:\\drv\\data.bin";
  const WCHAR* dst = u"C:\\out\\data.bin";
  WriteBytes(src, std::string(200, 'n'));
  for (int op = 0; op < 3; ++op) {
    SCOPED_TRACE(op);
    WriteBytes(dst, "old");
    // The old time makes the install and the changed-copy decide to copy. With equal times they
    // would return 0 without writing, and the test would pass for the wrong reason.
    SetTime(dst, kBase - kDay);
    // Armed only once the target is ready and cleared straight after the call, so the fault covers
    // the copy alone.
    zplat::faults::arm("file.write");
    int result = op == 0   ? SfileCopy(src, dst, FALSE)
                 : op == 1 ? SfileInstallFile(dst, nullptr, 0, &ctx)
                           : SfileCopyIfChanged(dst, src, 0);
    zplat::faults::clear();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(dst), "old");
    EXPECT_EQ(CountEntries(u"C:\\out\\*"), 1);
  }
  // Without the fault the same copy goes through.
  EXPECT_EQ(SfileCopy(src, dst, FALSE), 1);
  EXPECT_EQ(ReadBytes(dst), std::string(200, 'n'));
}

TEST_F(InstallFixture, CopyFailsWhereCopyFileWFails) {
  const WCHAR* src = u"C:\\drv\\data.bin";
  const WCHAR* dst = u"C:\\out\\data.bin";
  WriteBytes(src, "new");
  EXPECT_EQ(SfileCopy(nullptr, dst, FALSE), 0);
  EXPECT_EQ(SfileCopy(u"C:\\drv\\missing.bin", dst, FALSE), 0);
  // TRUE means fail if the target exists. This call creates the target, so the same call two lines
  // on is refused.
  EXPECT_EQ(SfileCopy(src, dst, TRUE), 1);  // new target
  WriteBytes(dst, "old");
  EXPECT_EQ(SfileCopy(src, dst, TRUE), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  // SfileCopy itself refuses read-only and hidden targets. SfileInstallFile does replace a
  // read-only one, as the mode table shows, so the refusal must stay here and the clearing belongs
  // to the install.
  for (DWORD attr : {DWORD(FILE_ATTRIBUTE_READONLY), DWORD(FILE_ATTRIBUTE_HIDDEN)}) {
    SetFileAttributesW(dst, attr);
    EXPECT_EQ(SfileCopy(src, dst, FALSE), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    SetFileAttributesW(dst, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadBytes(dst), "old");
  }
  // Copying a file onto itself fails, and the counts below show that no temporary file stays in
  // either folder.
  EXPECT_EQ(SfileCopy(src, src, FALSE), 0);
  EXPECT_EQ(CountEntries(u"C:\\out\\*"), 1);
  EXPECT_EQ(CountEntries(u"C:\\drv\\*"), 1);
}

TEST(FileOps, CompareTimesExistsDeleteAndReadOnly) {
  WriteBytes(u"C:\\a.txt", "a");
  WriteBytes(u"C:\\b.txt", "b");
  SetTime(u"C:\\a.txt", kBase);
  SetTime(u"C:\\b.txt", kBase);
  // Mode 0 asks for equal times, mode 1 for a first file no newer than the second; mode 2 gives 0
  // even for equal times. One step of 100 ns is enough to change the answer.
  struct Case {
    const WCHAR* b;
    uint64_t bTime;
    int mode;
    int result;
  } cases[] = {
      {u"C:\\b.txt", kBase, 0, 1},        {u"C:\\b.txt", kBase, 1, 1},
      {u"C:\\b.txt", kBase + 1, 0, 0},    {u"C:\\b.txt", kBase + 1, 1, 1},
      {u"C:\\b.txt", kBase - 1, 1, 0},    {u"C:\\b.txt", kBase, 2, 0},
      {u"C:\\none.txt", kBase, 1, 0},
  };
  for (const Case& c : cases) {
    // Index 3 is the first letter after "C:\". Only b.txt gets a time, because SetTime would fail
    // on the missing none.txt.
    if (c.b[3] == u'b') SetTime(c.b, c.bTime);
    EXPECT_EQ(SfileCompareTimes(u"C:\\a.txt", c.b, c.mode), c.result);
  }
  // Times differing only in the high part compare by it.
  SetTime(u"C:\\b.txt", kBase + (uint64_t(1) << 32));
  // Adding 2^32 leaves the low halves identical and raises the high half by one, so a comparison
  // of the low halves alone would call the files equal and get the reversed call wrong.
  EXPECT_EQ(SfileCompareTimes(u"C:\\a.txt", u"C:\\b.txt", 1), 1);
  EXPECT_EQ(SfileCompareTimes(u"C:\\b.txt", u"C:\\a.txt", 1), 0);

  EXPECT_EQ(SfileExists(u"C:\\a.txt"), 1);
  EXPECT_EQ(SfileExists(u"C:\\none.txt"), 0);
  EXPECT_EQ(SfileExists(nullptr), 0);
  SetFileAttributesW(u"C:\\a.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(SfileClearReadOnly(u"C:\\a.txt"), 1);
  EXPECT_EQ(GetFileAttributesW(u"C:\\a.txt"), DWORD(FILE_ATTRIBUTE_HIDDEN));
  // A missing file counts as success here, while SfileDelete below reports 0 for one.
  EXPECT_EQ(SfileClearReadOnly(u"C:\\none.txt"), 1);
  SetFileAttributesW(u"C:\\a.txt", FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(SfileDelete(u"C:\\a.txt"), 1);  // read-only goes too
  EXPECT_EQ(SfileExists(u"C:\\a.txt"), 0);
  EXPECT_EQ(SfileDelete(u"C:\\a.txt"), 0);

  HANDLE h = CreateFileW(u"C:\\b.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  char buf[4];
  // b.txt holds a single byte, so asking for four gives 1: a short read is not an error.
  EXPECT_EQ(SfileReadBytes(h, buf, 4), 1);
  CloseHandle(h);
  EXPECT_EQ(SfileReadBytes(INVALID_HANDLE_VALUE, buf, 4), -1);
}

TEST(FileOps, DeleteByMask) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\m", nullptr));
  for (const WCHAR* p : {u"C:\\m\\a.rst", u"C:\\m\\b.rst", u"C:\\m\\c.txt"}) WriteBytes(p, "x");
  SetFileAttributesW(u"C:\\m\\b.rst", FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(SfileDeleteByMask(u"a.rst"), 0);  // no folder part
  // The read-only b.rst has to go as well; the count of 1 that follows is c.txt. A second run
  // finds no match and gives 0.
  EXPECT_EQ(SfileDeleteByMask(u"C:\\m\\*.rst"), 1);
  EXPECT_EQ(CountEntries(u"C:\\m\\*"), 1);
  EXPECT_EQ(SfileDeleteByMask(u"C:\\m\\*.rst"), 0);
}

TEST(FileOps, PathPieces) {
  // The base name ends at the first dot but the extension starts after the last, so name.tar.gz
  // gives 4 and "gz". Dots in folder names don't count. The returned pointers run to the end of
  // the path, so the lengths mark where a piece stops. A short extension has one to three letters
  // and needs a base name before it: .ini gives 0.
  struct Case {
    const WCHAR* path;
    const WCHAR* file;
    const WCHAR* base;
    size_t baseLen;
    const WCHAR* ext;
    size_t extLen;
    int shortExt;
    const WCHAR* replaced;  // NULL: refused
  } cases[] = {
      {u"C:\\d\\name.tar.gz", u"name.tar.gz", u"name.tar.gz", 4, u"gz", 2, 1, u"C:\\d\\name.tar.rsq"},
      {u"C:\\d.x\\name", u"name", u"name", 4, u"name", 0, 0, nullptr},
      {u"name.rsd", u"name.rsd", u"name.rsd", 4, u"rsd", 3, 1, u"name.rsq"},
      {u"C:\\d\\.ini", u".ini", u".ini", 0, u"ini", 3, 0, u"C:\\d\\.rsq"},
      {u"C:\\d\\a.long", u"a.long", u"a.long", 1, u"long", 4, 0, u"C:\\d\\a.rsq"},
      {u"C:\\d\\a.", u"a.", u"a.", 1, u"", 0, 0, u"C:\\d\\a.rsq"},
      {u"C:\\d\\", u"C:\\d\\", u"C:\\d\\", 0, u"C:\\d\\", 0, 0, nullptr},
      {u"", u"", u"", 0, u"", 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    std::u16string trace(c.path);
    SCOPED_TRACE(std::string(trace.begin(), trace.end()));
    EXPECT_EQ(std::u16string(SfileFindFileName(c.path)), c.file);
    // 99 is none of the expected lengths, so a call that forgets to set n is noticed.
    size_t n = 99;
    EXPECT_EQ(std::u16string(SfileFindBaseName(c.path, &n)), c.base);
    EXPECT_EQ(n, c.baseLen);
    EXPECT_EQ(std::u16string(SfileFindExtension(c.path, &n)), c.ext);
    EXPECT_EQ(n, c.extLen);
    EXPECT_EQ(SfileHasShortExtension(c.path), c.shortExt);
    // A refused replacement must leave the buffer alone, whereas SfileMakeRsqPath below answers a
    // refusal with an empty string.
    WCHAR out[64] = u"untouched";
    EXPECT_EQ(SfileReplaceExtension(out, c.path, u"rsq"), c.replaced ? 1 : 0);
    EXPECT_EQ(std::u16string(out), c.replaced ? c.replaced : u"untouched");
    WCHAR rsq[64];
    EXPECT_EQ(std::u16string(SfileMakeRsqPath(rsq, c.path, 64)), c.replaced ? c.replaced : u"");
  }
  EXPECT_EQ(SfileFindFileName(nullptr), nullptr);
  EXPECT_EQ(SfileReplaceExtension(nullptr, u"a.b", u"c"), 0);
  // Exactly fitting and one unit short.
  WCHAR rsq[9];
  // "C:\a.rsq" is 8 units plus the terminator, so 9 fits and 8 gives an empty string.
  EXPECT_EQ(std::u16string(SfileMakeRsqPath(rsq, u"C:\\a.bc", 9)), u"C:\\a.rsq");
  EXPECT_EQ(std::u16string(SfileMakeRsqPath(rsq, u"C:\\a.bc", 8)), u"");
}

TEST_F(InstallFixture, RsrPathInTheDataFolder) {
  WCHAR shared[MAX_PATH], user[MAX_PATH];
  const DWORD sharedLen = SfileGetSharedDataDirEx(shared, MAX_PATH, &ctx, nullptr);
  ASSERT_GT(sharedLen, 0u);
  ASSERT_GT(SfileGetUserDataDirEx(user, MAX_PATH, &ctx, nullptr), 0u);
  // This machine is a terminal server (the workstation's single-user
  // suite): per-user unless the context installs.
  ASSERT_EQ(SysIsTerminalServerForDriver(nullptr, &driver), 1);
  WCHAR out[MAX_PATH];
  EXPECT_EQ(SfileMakeRsrPath(out, u"C:\\any\\where\\Fine.rsd", MAX_PATH, &ctx), 1);
  EXPECT_EQ(std::u16string(out), std::u16string(user) + u"\\Fine.rsr");
  // This kind switches the result from the user folder to the shared one, and it stays set for the
  // size checks below.
  work->kind = 0x40000;
  EXPECT_EQ(SfileMakeRsrPathEx(out, u"C:\\any\\where\\Fine.rsd", MAX_PATH, &ctx), 1);
  EXPECT_EQ(std::u16string(out), std::u16string(shared) + u"\\Fine.rsr");
  // Shared folder, backslash, the 8 units of "Fine.rsr" and the terminator. One less must fail and
  // leave an empty string.
  const size_t need = sharedLen + 1 + 8 + 1;
  EXPECT_EQ(SfileMakeRsrPath(out, u"Fine.rsd", need, &ctx), 1);
  EXPECT_EQ(SfileMakeRsrPath(out, u"Fine.rsd", need - 1, &ctx), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(SfileMakeRsrPath(out, u"C:\\x\\nodot", MAX_PATH, &ctx), 0);
  EXPECT_EQ(SfileMakeRsrPath(out, nullptr, MAX_PATH, &ctx), 0);
}

TEST(FileOps, TreeDeleteLeavesFilesBehindALink) {
  // The test mixes two views of the same files: drive C: lies at fs/C below this root, and
  // "outside" sits beside fs, where no C: path leads.
  const std::string root = zplat::rootDir();
  ::mkdir((root + "/outside").c_str(), 0777);
  std::ofstream(root + "/outside/keep.txt") << "outside";
  ASSERT_TRUE(CreateDirectoryW(u"C:\\t", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\t\\sub", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\kept", nullptr));
  WriteBytes(u"C:\\t\\sub\\f.txt", "f");
  WriteBytes(u"C:\\kept\\k.txt", "k");
  // Three kinds of link: an absolute one to a folder off the drive, a relative one to a folder on
  // it, and one to a single file. Relative targets resolve from the link's own folder, so
  // ../../kept in t/sub means C:\kept.
  ASSERT_EQ(::symlink((root + "/outside").c_str(), (root + "/fs/C/t/out").c_str()), 0);
  ASSERT_EQ(::symlink("../../kept", (root + "/fs/C/t/sub/in").c_str()), 0);
  ASSERT_EQ(::symlink("../kept/k.txt", (root + "/fs/C/t/klink").c_str()), 0);
  EXPECT_EQ(SfileDeleteTree(u"C:\\t"), 1);
  // Holds whether C:\t is gone or merely empty; the links themselves must have been removed too.
  EXPECT_EQ(CountEntries(u"C:\\t\\*"), 0);
  struct stat st;
  EXPECT_EQ(::stat((root + "/outside/keep.txt").c_str(), &st), 0);
  EXPECT_EQ(ReadBytes(u"C:\\kept\\k.txt"), "k");
}

}  // namespace
