// The exclusion exports on a queue of the full sample: the session's life,
// the answer protocol at the boundary, dead handles, the DEVMODEA, and two
// sessions on two threads.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "api/api_services.h"
#include "device/job_control.h"
#include "storage/data_folders.h"
#include "exc_engine_kit.h"
#include "settings/devmode_buffer.h"
#include "storage/library_storage.h"
#include "storage/user_lists.h"
#include "test_library.h"
#include "zplat/host.h"

extern "C" {
void* ExcGetExclusive(const char* printer);
void ExcFreeExclusive(void* session);
int32_t ExcSetCommandBase(void* session, const char* pjl, int32_t* needed);
int32_t ExcGetCommandBase(void* session, int32_t size, char* buffer, int32_t* needed);
int32_t ExcUpdateCommand(void* session, const char* line, int32_t* needed);
int32_t ExcGetCommandChange(void* session, int32_t size, char* buffer, int32_t* needed);
int32_t ExcGetCommandValue(void* session, const char* name, int32_t onlyAllowed, int32_t size, char* buffer,
                           int32_t* needed);
int32_t ExcGetPrinterOption(void* session, const char* name, int32_t size, char* buffer, int32_t* needed);
int32_t ExcGetPrinterValue(void* session, const char* name, int32_t size, char* buffer, int32_t* needed);
int32_t ExcGetWaterMarkList(void* session, int32_t kind, int32_t size, char* buffer, int32_t* needed);
int32_t ExcGetIniFileName(const char* printer, int32_t size, char* buffer, int32_t* needed);
int32_t ExcGetDriverDevmode(const char* printer, int32_t mode, int32_t size, DEVMODEA* out, int32_t* needed);
}

namespace {

using zelt::test::mandatoryLines;
using zelt::test::pjlLine;

// The whole answer of a text export, asked with size 0 and then the size.
struct Answer {
  int32_t first = -9, second = -9, needed = -9;
  std::string text;
};
template <typename Call>
Answer ask(Call call) {
  Answer a;
  a.first = call(0, nullptr, &a.needed);
  if (a.first != 1) return a;
  std::vector<char> buffer(static_cast<size_t>(a.needed), 'x');
  int32_t again = -9;
  a.second = call(a.needed, buffer.data(), &again);
  EXPECT_EQ(again, a.needed);
  a.text.assign(buffer.data(), buffer.size());
  return a;
}

class ExportsTest : public zelt::test::ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    zelt::test::setSettingsBuilds(kSettingsBuildExclude);
    // The queue's missing data file gets the full sample's image.
    kept = zelt::test::sampleText("zelt-full.zmd");
    MdlSetMissingModelText(kept.data(), static_cast<uint32_t>(kept.size()));
    s = ExcGetExclusive("Q1");
    ASSERT_NE(s, nullptr);
  }
  void TearDown() override {
    ExcFreeExclusive(s);
    zelt::test::setSettingsBuilds(kSettingsBuildShared);
    ModelContextTest::TearDown();
  }
  Answer change() {
    return ask([&](int32_t n, char* b, int32_t* d) { return ExcGetCommandChange(s, n, b, d); });
  }
  Answer base() {
    return ask([&](int32_t n, char* b, int32_t* d) { return ExcGetCommandBase(s, n, b, d); });
  }
  void* s = nullptr;
};

TEST_F(ExportsTest, BaseUpdatesAndTheChangeHandedOutOnce) {
  int32_t needed = -9;
  // An update before any base finds nothing applicable.
  EXPECT_EQ(ExcUpdateCommand(s, "@PJL SET DUPLEX = ON\r\n", &needed), 0);
  const std::string four = "@PJL SET TRAY = TRAY2\r\n@PJL SET APLPAGESIZE = A4\r\n"
                           "@PJL SET APLPAGELAYOUT = PORTRAIT\r\n@PJL SET PAPER = SAME\r\n";
  const int32_t r = ExcSetCommandBase(s, four.c_str(), &needed);
  EXPECT_TRUE(r == 0 || r == 1) << r;
  // The base holds the lines of the four commands (rewritten by the rules
  // where they moved a value).
  const Answer b = base();
  EXPECT_EQ(b.first, 1);
  for (const char* name : {"@PJL SET TRAY = ", "@PJL SET APLPAGESIZE = A4", "@PJL SET APLPAGELAYOUT = PORTRAIT",
                           "@PJL SET PAPER = SAME"})
    EXPECT_NE(b.text.find(name), std::string::npos) << name << " in " << b.text;
  EXPECT_EQ(b.text.back(), '\0');
  // An update of a command the base did not give is not applicable.
  EXPECT_EQ(ExcUpdateCommand(s, "@PJL SET DUPLEX = ON\r\n", &needed), 0);
  // A medium the rules refuse with duplex: the duplex line comes back off.
  const std::string more = four + pjlLine("DUPLEX", "ON") + pjlLine("MEDIATYPE", "PLAIN");
  ASSERT_GE(ExcSetCommandBase(s, more.c_str(), &needed), 0);
  change();
  ASSERT_EQ(ExcUpdateCommand(s, "@PJL SET MEDIATYPE = ENVELOPE\r\n", &needed), 1);
  EXPECT_GT(needed, 0);
  // Asked with size 0: the size; then the text; then nothing is left.
  const Answer c = change();
  EXPECT_EQ(c.first, 1);
  EXPECT_EQ(c.second, 0);
  EXPECT_NE(c.text.find(pjlLine("DUPLEX", "OFF")), std::string::npos) << c.text;
  int32_t third = -9;
  EXPECT_EQ(ExcGetCommandChange(s, 0, nullptr, &third), 0);
  EXPECT_EQ(third, 0);
  // Tray 1 without the job's paper: the rules move the tray to the
  // automatic choice.
  ASSERT_EQ(ExcUpdateCommand(s, "@PJL SET TRAY = TRAY1\r\n", &needed), 1);
  EXPECT_NE(change().text.find(pjlLine("TRAY", "ALL")), std::string::npos);
  // Unknown commands and lines that do not parse.
  EXPECT_EQ(ExcUpdateCommand(s, "@PJL SET NOSUCH = 1\r\n", &needed), 0);
  EXPECT_EQ(ExcUpdateCommand(s, "@PJL SET COPIES=3\r\n", &needed), -1);
  EXPECT_EQ(ExcUpdateCommand(s, nullptr, &needed), 0);
  // The needed size may be left out.
  EXPECT_EQ(ExcUpdateCommand(s, "@PJL SET DUPLEX = OFF\r\n", nullptr) >= 0, true);
}

TEST_F(ExportsTest, BasesThatAreRefused) {
  int32_t needed = -9;
  // No TRAY line: -2, and no base is left.
  const std::string three = "@PJL SET APLPAGESIZE = A4\r\n@PJL SET APLPAGELAYOUT = PORTRAIT\r\n"
                            "@PJL SET PAPER = SAME\r\n";
  EXPECT_EQ(ExcSetCommandBase(s, three.c_str(), &needed), -2);
  EXPECT_EQ(base().needed, 0);
  EXPECT_EQ(ExcSetCommandBase(s, "", &needed), -2);
  EXPECT_EQ(ExcSetCommandBase(s, nullptr, &needed), -2);
  // A well-formed unknown line among the mandatory ones is skipped and kept.
  const std::string withUnknown = mandatoryLines() + "@PJL SET NOSUCHNAME = 7\r\n";
  const int32_t r = ExcSetCommandBase(s, withUnknown.c_str(), &needed);
  EXPECT_TRUE(r == 0 || r == 1);
  // A line without CR LF, a lone LF, lower case: -1.
  for (const std::string& bad : {mandatoryLines() + "@PJL SET COPIES = 2", mandatoryLines() + "@PJL SET COPIES = 2\n",
                                "@pjl set TRAY = TRAY1\r\n" + mandatoryLines()}) {
    EXPECT_EQ(ExcSetCommandBase(s, bad.c_str(), &needed), -1) << bad;
    EXPECT_EQ(base().needed, 0);
  }
}

TEST_F(ExportsTest, BufferProtocolAtTheBoundary) {
  int32_t needed = -9;
  ASSERT_GE(ExcSetCommandBase(s, mandatoryLines().c_str(), &needed), 0);
  const int32_t length = base().needed;
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(ExcGetCommandBase(s, -5, small, &needed), 1);  // a negative size counts as 0
  EXPECT_EQ(needed, length);
  EXPECT_EQ(ExcGetCommandBase(s, 1 << 30, nullptr, &needed), 1);  // a NULL buffer copies nothing
  EXPECT_EQ(ExcGetCommandBase(s, 3, small, nullptr), 1);
  EXPECT_EQ(small[0], 'x');
  // Value lists end with one more NUL, counted.
  const Answer v = ask([&](int32_t n, char* b, int32_t* d) { return ExcGetCommandValue(s, "APLPAGELAYOUT", 0, n, b, d); });
  EXPECT_EQ(v.text, std::string("PORTRAIT\0LANDSCAPE\0\0", 20));
  EXPECT_EQ(ExcGetCommandValue(s, nullptr, 0, 100, small, &needed), 0);
  EXPECT_EQ(needed, 0);
  EXPECT_EQ(ExcGetCommandValue(s, "NOSUCH", 0, 100, small, &needed), 0);
  // A printer option never lists the alternative entry without condition.
  const Answer outbin = ask([&](int32_t n, char* b, int32_t* d) { return ExcGetPrinterOption(s, "OUTBIN", n, b, d); });
  EXPECT_EQ(outbin.text.find("MANUAL"), std::string::npos);
}

TEST_F(ExportsTest, DeadHandlesAreAnsweredAsNull) {
  int32_t needed = -9;
  char buffer[16];
  ExcFreeExclusive(nullptr);
  int never = 0;
  EXPECT_EQ(ExcGetCommandBase(&never, 16, buffer, &needed), -1);
  EXPECT_EQ(ExcSetCommandBase(&never, mandatoryLines().c_str(), &needed), -1);
  ExcFreeExclusive(&never);  // nothing happens
  void* other = ExcGetExclusive("Q1");
  ASSERT_NE(other, nullptr);
  ExcFreeExclusive(other);
  EXPECT_EQ(ExcGetCommandBase(other, 16, buffer, &needed), -1);
  EXPECT_EQ(ExcUpdateCommand(other, "@PJL SET DUPLEX = ON\r\n", &needed), -1);
  EXPECT_EQ(ExcGetWaterMarkList(other, 0, 16, buffer, &needed), -1);
  ExcFreeExclusive(other);  // a second free does nothing
  EXPECT_EQ(ExcGetCommandBase(nullptr, 16, buffer, &needed), -1);
  // Printer names that are NULL or do not fit 260 units open nothing.
  EXPECT_EQ(ExcGetExclusive(nullptr), nullptr);
  EXPECT_EQ(ExcGetExclusive(std::string(300, 'Q').c_str()), nullptr);
  EXPECT_EQ(ExcGetIniFileName(nullptr, 16, buffer, &needed), -1);
  EXPECT_EQ(ExcGetIniFileName("No Such Printer", 16, buffer, &needed), -1);
}

// What a query must give back of a live session.
zelt::test::SessionState stateOf(void* handle) {
  const auto* session = static_cast<const ExcSession*>(handle);
  const DrvContext* ctx = session->context;
  zelt::test::SessionState st;
  st.given.assign(session->given, session->given + session->positionCount);
  st.values.assign(session->values, session->values + session->positionCount);
  st.devmode.assign(ctx->devmode->bytes, ctx->devmode->bytes + kDmBufferSize);
  const auto* rows = TableRows<ContextItem>(ctx->items);
  for (uint32_t i = 0; i < ctx->items->count; ++i) st.states.push_back(rows[i].state);
  st.dirty = ctx->work->dirty;
  st.changeFlags = ctx->work->changeFlags;
  return st;
}

// Stamps stored on the queue: each kind answers its own stamps with their
// own rows, and loading them leaves the session as it was.
TEST_F(ExportsTest, WatermarkListOfStoredStampsLeavesTheSessionAsFound) {
  enum : WORD { kWmKind = 117, kWmChar = 949, kWmImage = 950 };
  {
    DrvContext* ctx = CtxCreate(printer, printer, nullptr, kKindExclusion);
    ASSERT_NE(ctx, nullptr);
    CreateDirectoryW(u"C:\\_zelt", nullptr);  // the per-printer ini's folder
    ItemSetRaw(ctx, kWmKind, 1);
    ItemSetText(ctx, ItemFind(ctx, kWmChar), u"SECRETTEXT");
    ASSERT_EQ(UlistSaveWatermarkByIndex(ctx, 0), 0);
    ItemSetRaw(ctx, kWmKind, 2);
    ItemSetText(ctx, ItemFind(ctx, kWmChar), u"");
    ItemSetText(ctx, ItemFind(ctx, kWmImage), u"LOGOIMAGE");
    ASSERT_EQ(UlistSaveWatermarkByIndex(ctx, 1), 0);
    EXPECT_EQ(UlistGetWatermarkCount(ctx), 2);
    CtxRelease(ctx);
    CtxCacheFlush(1);
  }
  ExcFreeExclusive(s);
  s = ExcGetExclusive("Q1");
  ASSERT_NE(s, nullptr);
  int32_t needed = -9;
  ASSERT_GE(ExcSetCommandBase(s, (mandatoryLines() + pjlLine("DUPLEX", "ON")).c_str(), &needed), 0);
  ASSERT_GE(ExcUpdateCommand(s, "@PJL SET MEDIATYPE = ENVELOPE\r\n", &needed), 0);
  const zelt::test::SessionState before = stateOf(s);
  const Answer text = ask([&](int32_t n, char* b, int32_t* d) { return ExcGetWaterMarkList(s, 0, n, b, d); });
  EXPECT_TRUE(stateOf(s) == before);
  const Answer image = ask([&](int32_t n, char* b, int32_t* d) { return ExcGetWaterMarkList(s, 2, n, b, d); });
  EXPECT_TRUE(stateOf(s) == before);
  ASSERT_EQ(text.first, 1);
  ASSERT_EQ(image.first, 1);
  EXPECT_NE(text.text.find("SECRETTEXT"), std::string::npos) << text.text;
  EXPECT_EQ(text.text.find("LOGOIMAGE"), std::string::npos) << text.text;
  EXPECT_NE(image.text.find("LOGOIMAGE"), std::string::npos) << image.text;
  EXPECT_EQ(image.text.find("SECRETTEXT"), std::string::npos) << image.text;
  // The answers themselves do not depend on which was asked first.
  EXPECT_EQ(ask([&](int32_t n, char* b, int32_t* d) { return ExcGetWaterMarkList(s, 0, n, b, d); }).text, text.text);
}

TEST_F(ExportsTest, IniFileNameAndDevmode) {
  int32_t needed = -9;
  EXPECT_EQ(ExcGetIniFileName("Q1", 0, nullptr, &needed), 1);
  std::vector<char> path(static_cast<size_t>(needed));
  EXPECT_EQ(ExcGetIniFileName("Q1", needed, path.data(), &needed), 0);
  EXPECT_EQ(std::strlen(path.data()) + 1, path.size());
  // Size 0 answers the size whatever the mode; only mode 1 is served.
  EXPECT_EQ(ExcGetDriverDevmode("Q1", 7, 0, nullptr, &needed), 1);
  EXPECT_EQ(needed, 1172);
  std::vector<BYTE> a(1172, 0xEE);
  EXPECT_EQ(ExcGetDriverDevmode("Q1", 2, 1172, reinterpret_cast<DEVMODEA*>(a.data()), &needed), -1);
  EXPECT_EQ(ExcGetDriverDevmode("Q1", 1, 1172, reinterpret_cast<DEVMODEA*>(a.data()), &needed), 0);
  WORD dmSize = 0;
  std::memcpy(&dmSize, a.data() + 36, 2);
  EXPECT_EQ(dmSize, 156);
  EXPECT_STREQ(reinterpret_cast<const char*>(a.data()), "Q1");
  // Bytes 102-1171 are mode 1's DEVMODEW's 166-1235.
  DrvContext* ctx = CtxCreate(printer, printer, nullptr, kKindExclusion);
  ASSERT_NE(ctx, nullptr);
  std::vector<BYTE> w(kDmDevmodeSize);
  ASSERT_EQ(ApiFillDriverDevmode(ctx, w.data()), 1236);
  CtxRelease(ctx);
  CtxCacheFlush(1);
  EXPECT_EQ(std::memcmp(a.data() + 102, w.data() + 166, 1070), 0);
  EXPECT_EQ(std::memcmp(a.data() + 32, w.data() + 64, 4), 0);
}

TEST_F(ExportsTest, LongPrinterNameIsCutToWholeCharacters) {
  // A 40-character queue name: its first 31 bytes and a NUL.
  const std::string name(40, 'N');
  std::u16string wide(name.begin(), name.end());
  ASSERT_NE(zelt::test::openFixtureQueue(wide), nullptr);
  std::vector<BYTE> a(1172, 0xEE);
  int32_t needed = -9;
  ASSERT_EQ(ExcGetDriverDevmode(name.c_str(), 1, 1172, reinterpret_cast<DEVMODEA*>(a.data()), &needed), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data())), std::string(31, 'N'));
  EXPECT_EQ(a[31], 0);
}

// Under a double-byte ANSI page a character that would straddle the 31-byte
// cut is dropped whole: the name never ends in a lone lead byte.
TEST_F(ExportsTest, NameCutNeverSplitsADoubleByteCharacter) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; }));
  const std::string kana = "\x82\xA0";  // U+3042 in code page 932
  struct Case {
    size_t before;      // single-byte characters ahead of the double-byte one
    std::string kept;   // the 31 bytes kept, NUL-padded
  };
  const Case cases[] = {
      {29, std::string(29, 'N') + kana},         // ends exactly at byte 31
      {30, std::string(30, 'N') + '\0'},        // would straddle: dropped
      {28, std::string(28, 'N') + kana + 'N'},   // whole, then one more byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    const std::string name = std::string(c.before, 'N') + kana + "NNNN";
    std::u16string wide(c.before, u'N');
    wide += u'\u3042';
    wide += u"NNNN";
    ASSERT_NE(zelt::test::openFixtureQueue(wide), nullptr);
    std::vector<BYTE> a(1172, 0xEE);
    int32_t needed = -9;
    ASSERT_EQ(ExcGetDriverDevmode(name.c_str(), 1, 1172, reinterpret_cast<DEVMODEA*>(a.data()), &needed), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data()), 31), c.kept);
    EXPECT_EQ(a[31], 0);
    // The form name is cut by the same rule; whatever it holds, it ends on a
    // whole character.
    size_t n = 0;
    while (n < 31 && a[70 + n]) n += IsDBCSLeadByte(a[70 + n]) ? 2 : 1;
    EXPECT_LE(n, 31u);
    EXPECT_EQ(a[70 + 31], 0);
  }
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 1252; }));
}

// The job-control store of the queue (the fake beside the driver) holding
// `code` as item 1, written through the library as any client would.
void StoreUserCode(HANDLE printer, const char16_t* code) {
  // The fixture queues' driver folder, C:\Windows\System32\spool\drivers\x64\3.
  const std::filesystem::path dir = zplat::rootDir() + "/fs/C/Windows/System32/spool/drivers/x64/3";
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(ZELT_FAKE_JOBCTL, dir / "TORJC64.DLL",
                             std::filesystem::copy_options::overwrite_existing);
  WCHAR path[MAX_PATH] = {};
  SfileBuildDriverFilePath(printer, path, u"TORJC64.DLL");
  HMODULE lib = LoadLibraryW(path);
  ASSERT_NE(lib, nullptr);
  auto get = reinterpret_cast<JcGetInterfaceFn>(GetProcAddress(lib, "JCGetInterface"));
  auto dispose = reinterpret_cast<JcDisposeInterfaceFn>(GetProcAddress(lib, "JCDisposeInterface"));
  void* table = nullptr;
  ASSERT_EQ(get(kJcVersion, &table), 0u);
  auto* t = static_cast<JobControlInterface*>(table);
  void* store = nullptr;
  ASSERT_EQ(t->open(u"Q1", &store), 0u);
  size_t n = 0;
  while (code[n]) ++n;
  EXPECT_EQ(t->setItem(store, 1, kJcTypeText, code, DWORD((n + 1) * 2)), 0u);
  t->close(store);
  dispose(table);
  FreeLibrary(lib);
}

TEST_F(ExportsTest, UserCodeOfTheStoreIsTakenWholeOrNotAtAll) {
  ExcFreeExclusive(s);
  StoreUserCode(printer, u"1234");
  s = ExcGetExclusive("Q1");
  ASSERT_NE(s, nullptr);
  DrvContext* ctx = static_cast<ExcSession*>(s)->context;
  EXPECT_STREQ(reinterpret_cast<const char*>(ItemGetRaw(ctx, 203, nullptr)), "1234");
  // The store's item 1 is read into 18 bytes: eight characters at most, so
  // a nine-character code arrives cut to eight and fits the setting.
  ExcFreeExclusive(s);
  StoreUserCode(printer, u"123456789");
  s = ExcGetExclusive("Q1");
  ASSERT_NE(s, nullptr);
  ctx = static_cast<ExcSession*>(s)->context;
  EXPECT_STREQ(reinterpret_cast<const char*>(ItemGetRaw(ctx, 203, nullptr)), "12345678");
}

TEST_F(ExportsTest, TwoSessionsOnTwoThreadsEachAnswerAsAlone) {
  // The answers of one session alone, then of two at once.
  auto run = [](void* session, std::string* out) {
    int32_t needed = 0;
    const std::string lines = mandatoryLines() + pjlLine("DUPLEX", "ON") + pjlLine("MEDIATYPE", "PLAIN");
    *out = std::to_string(ExcSetCommandBase(session, lines.c_str(), &needed));
    for (const char* line : {"@PJL SET MEDIATYPE = ENVELOPE\r\n", "@PJL SET TRAY = TRAY1\r\n"}) {
      *out += " " + std::to_string(ExcUpdateCommand(session, line, &needed));
      std::vector<char> c(static_cast<size_t>(needed) + 1);
      ExcGetCommandChange(session, needed, c.data(), &needed);
      *out += c.data();
    }
  };
  std::string alone;
  run(s, &alone);
  void* t = ExcGetExclusive("Q1");
  ASSERT_NE(t, nullptr);
  std::string first, second;
  std::thread a(run, s, &first), b(run, t, &second);
  a.join();
  b.join();
  ExcFreeExclusive(t);
  EXPECT_EQ(first, alone);
  EXPECT_EQ(second, alone);
}

}  // namespace
