// The file tests: the writable-path probe, the file-type check and the
// absolute-path rule.
#include <gtest/gtest.h>

#include <string>

#include "api/api_services.h"
#include "fixture_queue.h"
#include "test_root.h"
#include "zplat/host.h"

namespace {

// Exercises the file and font checks against a simulated C: drive and machine state. File tests
// start from a fresh root with C:\work made in it, put down what they need, call the interface and
// then look at the disk again, since what a probe leaves behind matters as much as its answer. The
// font test replaces the machine's font list instead and empties it before its last check.
bool put(const WCHAR* path, const std::string& bytes) { return zelt::test::putFile(path, bytes.data(), bytes.size()); }

// A file that cannot be opened reads as "(missing)", so a comparison tells it apart from an empty
// file, which gives an empty string.
std::string read(const WCHAR* path) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return "(missing)";
  std::string bytes(GetFileSize(f, nullptr), '\0');
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(f, bytes.data(), DWORD(bytes.size()), &got, nullptr);
  CloseHandle(f);
  return bytes;
}

// True for folders as well as files; the probe test relies on that for the folders it expects gone
// or kept.
bool exists(const WCHAR* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

class ApiFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root has to be renewed before the folder is made, because C:\work lives inside it.
    zelt::test::useFreshRoot();
    CreateDirectoryW(u"C:\\work", nullptr);
  }
};

TEST_F(ApiFiles, ProbeLeavesAnExistingFileAlone) {
  ASSERT_TRUE(put(u"C:\\work\\kept.rpo", "bytes"));
  WIN32_FILE_ATTRIBUTE_DATA before{}, after{};
  ASSERT_TRUE(GetFileAttributesExW(u"C:\\work\\kept.rpo", GetFileExInfoStandard, &before));
  char full[260] = {};
  EXPECT_EQ(ApiProbeWritablePath("C:\\work\\kept.rpo", full), 1);
  EXPECT_STREQ(full, "C:\\work\\kept.rpo");
  ASSERT_TRUE(GetFileAttributesExW(u"C:\\work\\kept.rpo", GetFileExInfoStandard, &after));
  EXPECT_EQ(read(u"C:\\work\\kept.rpo"), "bytes");
  // Comparing the bytes alone would miss a probe that rewrote the file with the same content; the
  // write time is the second witness.
  EXPECT_EQ(std::memcmp(&before.ftLastWriteTime, &after.ftLastWriteTime, sizeof(FILETIME)), 0);
}

TEST_F(ApiFiles, ProbeRemovesWhatItMade) {
  char full[260] = {};
  EXPECT_EQ(ApiProbeWritablePath("C:\\work\\new.rpo", full), 1);
  EXPECT_FALSE(exists(u"C:\\work\\new.rpo"));
  // One missing level: made, used, removed.
  EXPECT_EQ(ApiProbeWritablePath("C:\\work\\one\\new.rpo", full), 1);
  EXPECT_STREQ(full, "C:\\work\\one\\new.rpo");
  EXPECT_FALSE(exists(u"C:\\work\\one"));
  // Two missing levels: no.
  EXPECT_EQ(ApiProbeWritablePath("C:\\work\\a\\b\\new.rpo", nullptr), 0);
  EXPECT_FALSE(exists(u"C:\\work\\a"));
  // A folder that was there stays, with what it holds.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\work\\theirs", nullptr));
  EXPECT_EQ(ApiProbeWritablePath("C:\\work\\theirs\\new.rpo", nullptr), 1);
  EXPECT_TRUE(exists(u"C:\\work\\theirs"));
}

TEST_F(ApiFiles, ProbeRefusesWhatItCannotNameWhole) {
  // 8 + 300 + 4 = 312 characters, more than the 260 a full path buffer in these tests holds.
  const std::string tooLong = "C:\\work\\" + std::string(300, 'n') + ".rpo";
  EXPECT_EQ(ApiProbeWritablePath(tooLong.c_str(), nullptr), 0);
  EXPECT_EQ(ApiProbeWritablePath(nullptr, nullptr), 0);
  EXPECT_EQ(ApiProbeWritablePath("", nullptr), 0);
}

TEST_F(ApiFiles, FileTypes) {
  std::string bmp(60, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  // A bitmap's file header is 14 bytes long, so byte 14 starts the info header, whose first field
  // is its own size, 40. The 60 bytes cover both headers (14 + 40 = 54).
  bmp[14] = 40;
  ASSERT_TRUE(put(u"C:\\work\\pic.bmp", bmp));
  ASSERT_TRUE(put(u"C:\\work\\form.RPO", "overlay"));
  ASSERT_TRUE(put(u"C:\\work\\form.txt", "text"));
  struct Case {
    int32_t kind;
    const char* path;
    int answer;
  };
  // Kind 2 takes the bitmap and kind 3 the .RPO name, whatever its case. Relative paths, a file
  // that does not exist, kind 4 and NULL all answer 0.
  const Case cases[] = {
      {2, "C:\\work\\pic.bmp", 1},   {2, "C:\\work\\form.RPO", 0}, {2, "work\\pic.bmp", 0},
      {3, "C:\\work\\form.RPO", 1},  {3, "C:\\work\\form.txt", 0}, {3, "work\\form.RPO", 0},
      {3, "C:\\work\\none.rpo", 0},  {4, "C:\\work\\pic.bmp", 0},  {2, nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ApiCheckFileType(nullptr, c.kind, c.path), c.answer) << c.path;
  // The bitmap check left no handle open: the file can be deleted.
  EXPECT_TRUE(DeleteFileW(u"C:\\work\\pic.bmp"));
  EXPECT_EQ(ExcIsAbsolutePath(u"\\\\server\\share"), 1);
  // The drive character need not be a letter, but the backslash after the colon is required: "C:x"
  // is relative to the drive's current folder.
  EXPECT_EQ(ExcIsAbsolutePath(u"?:\\x"), 1);
  EXPECT_EQ(ExcIsAbsolutePath(u"C:x"), 0);
  EXPECT_EQ(ExcIsAbsolutePath(nullptr), 0);
}

// Installed fonts: TrueType families of exactly the face (case included),
// no vertical "@" face, and no face past 31 units, which the enumeration
// would only show cut.
TEST_F(ApiFiles, FontsAreTrueTypeFamiliesOfExactlyTheFace) {
  // Longer than the 31-unit limit, so the table can ask for it both cut and whole: 31 L's are
  // found, 32 and the full 40 are not.
  const std::u16string longFace(40, u'L');
  ASSERT_TRUE(zplat::updateMachine([&](zplat::MachineState& m) {
    m.fonts = {{u"Arial", 4}, {u"@ZELT Gothic", 4}, {u"Courier", 1}, {u"ZELT Mincho", 6}, {longFace, 4}};
  }));
  struct Case {
    const char* face;
    int installed;
  } cases[] = {
      {"Arial", 1}, {"arial", 0}, {"Arial ", 0}, {"ZELT Mincho", 1}, {"Courier", 0}, {"@ZELT Gothic", 0},
      {"ZELT Gothic", 0}, {"", 0}, {nullptr, 0},
      {"LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL", 1},    // 31 units: the enumeration's cut face
      {"LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL", 0},   // 32: never a face
      {"LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL", 0},
  };
  for (const Case& k : cases) EXPECT_EQ(ApiIsFontInstalled(nullptr, k.face), k.installed) << (k.face ? k.face : "NULL");
  // Arial answered 1 a moment ago, so a 0 now shows that the answer follows the present font list
  // and not a remembered one.
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.fonts.clear(); }));
  EXPECT_EQ(ApiIsFontInstalled(nullptr, "Arial"), 0);
}

}  // namespace
