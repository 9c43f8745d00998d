// The graphics library's job-control client: the two-call read and the
// cipher bounds against scripted in-process tables, then the StartDoc read
// against the fake library beside a fixture queue's driver.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "device/job_control.h"
#include "fixture_queue.h"
#include "jobctl/gr_job_control.h"
#include "page/job_settings.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "zplat/host.h"
#include "read_stream.h"

namespace fs = std::filesystem;

namespace {

// ---- The two-call read ------------------------------------------------------------
struct Script {
  // sizeStatus and size answer the call made without a buffer, while dataStatus answers the call
  // made with one, so a case can fail either step alone. The rows of kReads initialise by position
  // and depend on this member order.
  DWORD sizeStatus = 0, size = 0, dataStatus = 0;
  std::u16string text;
  bool fill = false;  // the library writes 'Z' over the whole capacity, no terminator
  DWORD later = 0;    // the size the data call reports
};
// Assigned by the test body before it reads: scriptGet is a plain function pointer in the table
// and can capture nothing.
Script g_s;

// A null buffer alone marks the size call; the handle and the two numbers are ignored, so the
// answers depend on g_s only.
DWORD WINAPI scriptGet(void*, DWORD, DWORD, void* buffer, DWORD capacity, DWORD* needed) {
  if (!buffer) {
    *needed = g_s.size;
    return g_s.sizeStatus;
  }
  auto* out = static_cast<WCHAR*>(buffer);
  // Capacity counts bytes and a WCHAR takes two: 18 bytes give 9 units, and an odd count loses its
  // last byte.
  const DWORD units = capacity / 2;
  if (g_s.fill) {
    for (DWORD i = 0; i < units; ++i) out[i] = u'Z';
  } else {
    DWORD n = 0;
    for (; n < g_s.text.size() && n < units; ++n) out[n] = g_s.text[n];
    // A terminator is added only when a unit is left over. "Ann" ends in 0 with room for 4 units
    // but stays open with room for 3.
    if (n < units) out[n] = 0;
  }
  *needed = g_s.later;
  return g_s.dataStatus;
}

// Each script goes through both readers, whose results run opposite ways: 0 or -1 for the store
// read, 1 or 0 for the text read. The expected texts count only in rows that succeed.
struct ReadCase {
  const char* name;
  Script script;
  int storeResult;            // GrJcReadStoreItem
  std::u16string storeText;   // into 18 bytes
  int textResult;             // GrJcReadItemText
  std::string ansi;           // capacity 18: at most 8 bytes and the terminator
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// 20 units are the 40 bytes that its row announces. It must stay above kReads, which copies it
// while being initialised.
const std::u16string k40(20, u'a');
const ReadCase kReads[] = {
    {"not_held_13", {13, 10, 0, u"Ann"}, -1, u"", 0, ""},
    {"size_0", {0, 0, 0, u"Ann"}, -1, u"", 0, ""},
    {"held", {0, 8, 0, u"Ann"}, 0, u"Ann", 1, "Ann"},
    {"any_answer_but_13_is_trusted", {31, 8, 0, u"Ann"}, 0, u"Ann", 1, "Ann"},
    {"forty_bytes_against_eighteen", {0, 40, 0, k40}, 0, std::u16string(8, u'a'), 1, std::string(8, 'a')},
    {"no_terminator", {0, 18, 0, u"", true}, 0, std::u16string(8, u'Z'), 1, std::string(8, 'Z')},
    {"odd_size", {0, 7, 0, u"abc"}, 0, u"abc", 1, "abc"},
    {"huge_size", {0, 70000, 0, u"abc"}, -1, u"", 0, ""},
    {"failing_data_call", {0, 8, 31, u"abc"}, -1, u"", 0, ""},
    {"size_changing_between_calls", {0, 4, 0, u"abcdefgh", false, 400}, 0, u"abcdefgh", 1, "abcdefgh"},
};

class GrJcReadTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(GrJcReadTable, StoreItemAndItemText) {
  const ReadCase& c = GetParam();
  g_s = c.script;
  JobControlInterface table = {};
  table.getItem = &scriptGet;
  WCHAR wide[9];
  // The fill is non-zero so that a terminator the reader forgot cannot be supplied by cleared
  // memory.
  std::memset(wide, 0x55, sizeof wide);
  EXPECT_EQ(GrJcReadStoreItem(&table, 2, 18, wide, nullptr), c.storeResult);
  if (c.storeResult == 0) {
    EXPECT_EQ(std::u16string(wide), c.storeText);
  }
  // Half of the 18 bytes is 9 characters, terminator included; the spare bytes let index 9 be
  // checked for an overrun.
  char ansi[9 + 4];
  std::memset(ansi, 0x55, sizeof ansi);
  DWORD reported = 0;
  EXPECT_EQ(GrJcReadItemText(&table, nullptr, 2, 1, 18, ansi, &reported), c.textResult);
  // The size reported is the first call's, even when the read fails or the data call says
  // otherwise: the changing-size row expects 4, not 400.
  EXPECT_EQ(reported, c.script.size);
  EXPECT_EQ(ansi[9], 0x55);  // nothing past half the capacity
  if (c.textResult) {
    EXPECT_EQ(std::string(ansi), c.ansi);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GrJcReadTable, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- GrJcTransform's bounds ------------------------------------------------------------
DWORD g_needed = 0, g_reported = 0, g_status = 0;
DWORD WINAPI scriptTransform(void*, const void*, DWORD, void* out, DWORD capacity, DWORD* outLength) {
  if (!out) {
    *outLength = g_needed;
    return g_status;
  }
  // Writes by g_needed, not by g_reported, so the row {5, 7} claims seven bytes after writing
  // five.
  std::memset(out, 'x', capacity < g_needed ? capacity : g_needed);
  *outLength = g_reported;
  return g_status;
}

// 511 passes and 512 fails, which leaves the last byte of the 512-byte output for a terminator. A
// zero length from either call is a failure too, not an empty result.
TEST(GrJcTransform, LengthsAboveTheWorkBufferOrTheCapacityFail) {
  struct Row {
    DWORD needed, reported, status;
    int result;
  } rows[] = {
      {5, 5, 0, 5}, {511, 511, 0, 511}, {512, 512, 0, -1}, {5, 7, 0, -1}, {5, 5, 31, -1}, {0, 0, 0, -1}, {5, 0, 0, -1},
  };
  JobCipherInterface cipher = {};
  cipher.transform = &scriptTransform;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.needed << " " << r.reported << " " << r.status);
    g_needed = r.needed;
    g_reported = r.reported;
    g_status = r.status;
    BYTE out[512];
    std::memset(out, 0x55, sizeof out);
    const BYTE in[3] = {1, 2, 3};
    EXPECT_EQ(GrJcTransform(in, 3, out, &cipher, nullptr), r.result);
    // A positive result is the length, so it also indexes the terminator; for 511 that is the last
    // byte of out.
    if (r.result > 0) {
      EXPECT_EQ(out[r.result], 0);
    }
  }
}

// ---- The StartDoc read against the fake library -------------------------------------------
fs::path fakeHome() { return fs::path(zplat::rootDir()) / "fakes" / "jobctl"; }

// The fake's cipher: mode 4 reverses, mode 2 reverses and appends "@n",
// mode 1 writes upper-case hexadecimal.
std::string hexOf(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps the shift from going negative for bytes of 0x80 and above, which would
  // index before kHex.
  for (unsigned char c : s) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}
std::string reversed(std::string s) { return std::string(s.rbegin(), s.rend()); }

std::string ansiSetting(DrvContext* ctx, WORD id) {
  WCHAR text[300] = {};
  ItemGetTextN(ctx, ItemFind(ctx, id), text, 300);
  std::string out;
  // The cast drops the high byte, which is harmless only because the texts used here are ASCII.
  for (const WCHAR* p = text; *p; ++p) out.push_back(static_cast<char>(*p));
  return out;
}

// Values are set on writer_ and looked for in reader_, so a text has to pass through the load or
// carry call to be seen there.
class GrJcFake : public ::testing::Test {
 protected:
  void SetUp() override {
    SysInitLocks();
    printer_ = zelt::test::openFixtureQueue(u"J1");
    ASSERT_NE(printer_, nullptr);
    fs::path folder = fs::path(zplat::rootDir()) / "fs" / "C";
    for (const char* part : {"Windows", "System32", "spool", "drivers", "x64", "3"}) folder /= part;
    fs::create_directories(folder);
    // The folder outlives a test, and copy_file would throw on the second one without the
    // overwrite option.
    fs::copy_file(ZELT_FAKE_JOBCTL, folder / "TORJC64.DLL", fs::copy_options::overwrite_existing);
    // Drops the script and the call log of an earlier test, so its refusals do not carry over and
    // the log holds this test's calls.
    fs::remove_all(fakeHome());
    writer_ = CtxBuild(printer_, printer_, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    reader_ = CtxBuild(printer_, printer_, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    ASSERT_TRUE(writer_ && reader_);
  }
  // Undoes SetUp in reverse: the contexts go before the printer they were built on, and the locks
  // last.
  void TearDown() override {
    CtxFree(writer_, 5);
    CtxFree(reader_, 5);
    ClosePrinter(printer_);
    SysDeleteLocks();
  }
  void store(WORD id, const char16_t* text) { ItemSetText(writer_, ItemFind(writer_, id), text); }
  void script(const std::string& text) {
    fs::create_directories(fakeHome());
    // Opening truncates, so a script replaces the one before it. The temporary stream closes at
    // the end of the statement, which puts the text on disk before the library is called.
    std::ofstream(fakeHome() / "script.ini") << text;
  }
  // The null initialisers matter because GoogleTest runs TearDown even after an ASSERT in SetUp
  // has failed.
  HANDLE printer_ = nullptr;
  DrvContext* writer_ = nullptr;
  DrvContext* reader_ = nullptr;
};

TEST_F(GrJcFake, StoredTextsAndConvertedPasswordsReachTheSettings) {
  if (!TblIsFeatureBit(14)) GTEST_SKIP() << "this build keeps passwords unconverted";
  store(204, u"Ann");
  store(207, u"pw12");
  store(202, u"u7");
  store(1141, u"AuthUser");
  store(1142, u"secret");
  store(1143, u"netkey");
  ASSERT_EQ(JcWriteItemsOnce(writer_, 0x389F), 0u);
  ItemSetRaw(reader_, 10354, 0);
  ASSERT_EQ(GrJcLoadJobFields(reader_, printer_, 0, kGrJcStartDocMask), 1);
  EXPECT_EQ(ansiSetting(reader_, 204), "Ann");
  EXPECT_EQ(ansiSetting(reader_, 202), "u7");
  // Stored under 207, the password arrives under 1145: "pw12" reversed is "21wp", in hexadecimal
  // "32317770".
  EXPECT_EQ(ansiSetting(reader_, 1145), hexOf(reversed("pw12")));
  EXPECT_EQ(ansiSetting(reader_, 1141), "AuthUser");
  EXPECT_EQ(ansiSetting(reader_, 1143), "netkey");
  // Not in secure mode: mode 4, then the second stage.
  EXPECT_EQ(ansiSetting(reader_, 1142), hexOf(reversed("secret")));
  // Every call of the log names no value.
  std::ifstream in(fakeHome() / "calls.log");
  const std::string log = zelt::test::ReadStream(in);
  for (const char* value : {"pw12", "secret", "netkey", "AuthUser"}) EXPECT_EQ(log.find(value), std::string::npos) << value;
  // Shows that the log was really written; the searches above would also succeed on an empty one.
  EXPECT_NE(log.find("create mode=4"), std::string::npos) << log;
}

// Without the cipher table nothing is read, and everything bound is undone.
TEST_F(GrJcFake, RefusedCipherTableReadsNothing) {
  store(204, u"Ann");
  // The write runs before any script exists, so an item is there to be read and only the load
  // meets the failures.
  ASSERT_EQ(JcWriteItemsOnce(writer_, 0x389F), 0u);
  // Differs from the stored "Ann", so even a partial read would show.
  ItemSetText(reader_, ItemFind(reader_, 204), u"prev");
  for (const char* s : {"[interface]\nrefuse=0x282\n", "[interface]\nnull=0x282\n", "[fail]\nopen=5\n"}) {
    SCOPED_TRACE(s);
    script(s);
    EXPECT_EQ(GrJcLoadJobFields(reader_, printer_, 0, kGrJcStartDocMask), 0);
    EXPECT_EQ(ansiSetting(reader_, 204), "prev");
  }
}

}  // namespace

namespace {

// A device reset carries every identity setting over, each ending inside
// its field even when the old one was filled to its last byte.
TEST_F(GrJcFake, ResetCarriesTheIdentitySettings) {
  // The feature bit decides which setting holds the password, so this test runs in both builds
  // without a skip.
  const WORD jobPassword = TblIsFeatureBit(14) ? 1145 : 207;
  struct Row {
    WORD id;
    const char16_t* text;
  } rows[] = {{203, u"1234"}, {204, u"Ann"}, {202, u"u7"}, {206, u"Report"}, {231, u"0123"},
              {jobPassword, u"pw12"}, {1141, u"AuthUser"}, {1143, u"netkey"}, {1142, u"secret"}};
  for (const Row& r : rows) store(r.id, r.text);
  ItemSetRaw(writer_, 232, 3);
  // The owner field filled to its last byte, no terminator.
  ContextItem* owner = ItemFind(writer_, 204);
  // Has to follow the loop that stored "Ann", which it overwrites; the comparison below therefore
  // passes over 204.
  std::memset(ItemFieldPtr(writer_, owner), 'o', ItemSize(owner));
  GrCarryJobFields(reader_, writer_);
  for (const Row& r : rows) {
    if (r.id == 204) continue;
    std::string expected;
    for (const char16_t* p = r.text; *p; ++p) expected.push_back(static_cast<char>(*p));
    EXPECT_EQ(ansiSetting(reader_, r.id), expected) << r.id;
  }
  // The carried text gives up its last character to the terminator, hence one less than the field
  // size.
  EXPECT_EQ(ansiSetting(reader_, 204), std::string(ItemSize(owner) - 1, 'o'));
  EXPECT_EQ(ItemGetRaw(reader_, 232, nullptr), 3u);
}

}  // namespace
