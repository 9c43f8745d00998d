// The job-control client: the two-call read against a scripted in-process
// table, and the runs against the fake library in the driver folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/job_control.h"
#include "device/job_settings.h"
#include "item_context_kit.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "zplat/host.h"
#include "zplat/readpass.h"
#include "read_stream.h"

namespace fs = std::filesystem;

namespace {

// ---- A scripted table for the read path ---------------------------------------

struct ReadScript {
  DWORD queryStatus = 0;
  DWORD held = 1;
  DWORD sizeStatus = 0;
  DWORD size = 0;
  DWORD dataStatus = 0;
  std::u16string text;     // written into the buffer
  bool terminate = true;   // with its terminator (when it fits)
  bool fillCapacity = false;  // the library writes 'Z' over the whole capacity
  DWORD dataCalls = 0;
  DWORD lastCapacity = 0;
};
ReadScript g_script;

DWORD WINAPI scriptQuery(void*, DWORD, DWORD* flags) {
  *flags = g_script.held;
  return g_script.queryStatus;
}
DWORD WINAPI scriptGet(void*, DWORD, DWORD, void* buffer, DWORD capacity, DWORD* needed) {
  if (!buffer) {
    *needed = g_script.size;
    return g_script.sizeStatus;
  }
  ++g_script.dataCalls;
  g_script.lastCapacity = capacity;
  auto* out = static_cast<WCHAR*>(buffer);
  const DWORD units = capacity / 2;
  if (g_script.fillCapacity) {
    for (DWORD i = 0; i < units; ++i) out[i] = u'Z';
  } else {
    DWORD n = 0;
    for (; n < g_script.text.size() && n < units; ++n) out[n] = g_script.text[n];
    if (g_script.terminate && n < units) out[n] = 0;
  }
  *needed = g_script.size + 10;  // a size that changed since the first call
  return g_script.dataStatus;
}

JobControlInterface ScriptTable() {
  JobControlInterface t = {};
  t.queryItem = &scriptQuery;
  t.getItem = &scriptGet;
  return t;
}

std::u16string SettingText(DrvContext* ctx, WORD id) {
  WCHAR text[300] = {};
  ItemGetTextN(ctx, ItemFind(ctx, id), text, 300);
  return text;
}

// One row of the client case table: the script and what the setting holds
// afterwards (it held "prev" before).
struct ReadCase {
  const char* name;
  DWORD item;
  WORD setting;
  ReadScript script;
  std::u16string expect;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class JcReadItemTable : public ::testing::TestWithParam<ReadCase> {};

ReadScript Held(DWORD size, std::u16string text) {
  ReadScript s;
  s.size = size;
  s.text = std::move(text);
  return s;
}
ReadScript With(ReadScript s, void (*edit)(ReadScript&)) {
  edit(s);
  return s;
}

const ReadCase kReadCases[] = {
    {"not_held_by_query", 2, 204, With(Held(8, u"abc"), [](ReadScript& s) { s.held = 0; }), u"prev"},
    {"not_held_13", 2, 204, With(Held(8, u"abc"), [](ReadScript& s) { s.sizeStatus = 13; }), u"prev"},
    {"size_zero", 2, 204, Held(0, u"abc"), u"prev"},
    {"held", 2, 204, Held(10, u"Owner"), u"Owner"},
    {"unknown_item_answer_reads", 2, 204, With(Held(10, u"Owner"), [](ReadScript& s) { s.sizeStatus = 0x20000001; }),
     u"Owner"},
    {"other_size_status_not_read", 2, 204, With(Held(10, u"Owner"), [](ReadScript& s) { s.sizeStatus = 5; }),
     u"prev"},
    {"failing_query", 2, 204, With(Held(10, u"Owner"), [](ReadScript& s) { s.queryStatus = 31; }), u"prev"},
    // 40 bytes against the user ID's 18: cut to its 8 characters.
    {"long_text_cut", 4, 202, Held(40, u"ABCDEFGHIJKLMNOPQRS"), u"ABCDEFGH"},
    // A password is never cut: it is not stored at all.
    {"long_password_not_stored", 3, 207, Held(40, u"ABCDEFGHIJKLMNOPQRS"), u"prev"},
    {"long_user_code_not_stored", 1, 203, Held(40, u"ABCDEFGHIJKLMNOPQRS"), u"prev"},
    {"no_terminator", 2, 204, With(Held(34, u""), [](ReadScript& s) { s.fillCapacity = true; }),
     u"ZZZZZZZZZZZZZZZZ"},
    {"odd_size", 2, 204, Held(7, u"abc"), u"abc"},
    {"huge_size", 2, 204, Held(0x10001, u"abc"), u"prev"},
    {"failing_data_call", 2, 204, With(Held(10, u"Owner"), [](ReadScript& s) { s.dataStatus = 31; }), u"prev"},
    {"empty_text_kept_out", 2, 204, Held(2, u""), u"prev"},
    {"size_grows_between_calls", 2, 204,
     With(Held(4, u"Longer than said"), [](ReadScript& s) { s.terminate = false; }), u"Longer than said"},
};

TEST_P(JcReadItemTable, SettingAfterRead) {
  const ReadCase& c = GetParam();
  zelt::test::ItemContext kit;
  DrvContext* ctx = kit.get();
  JobControlInterface table = ScriptTable();
  JobControlBinding& b = ctx->work->jobControlBinding;
  b.table = &table;
  b.store = &table;
  b.version = kJcVersion;
  ItemSetText(ctx, ItemFind(ctx, c.setting), u"prev");
  g_script = c.script;

  JcReadItem(ctx, c.item);

  EXPECT_EQ(SettingText(ctx, c.setting), c.expect);
  // Whatever it read into, the capacity passed is even and within 64 KiB.
  if (g_script.dataCalls) {
    EXPECT_EQ(g_script.lastCapacity % 2, 0u);
    EXPECT_LE(g_script.lastCapacity, kJcMaxItemBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, JcReadItemTable, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JcReadItem, WithoutStoreOrForWrittenOnlyItems) {
  zelt::test::ItemContext kit;
  DrvContext* ctx = kit.get();
  EXPECT_EQ(JcReadItem(ctx, 2), 0u);  // no store: nothing, 0
  JobControlInterface table = ScriptTable();
  ctx->work->jobControlBinding.table = &table;
  ctx->work->jobControlBinding.store = &table;
  EXPECT_EQ(JcReadItem(ctx, 256), kJcUnknownItem);
  EXPECT_EQ(JcReadItem(ctx, 99), kJcUnknownItem);
}

TEST(JcReadItem, TelephoneLineAsItsLeadingNumber) {
  zelt::test::ItemContext kit;
  DrvContext* ctx = kit.get();
  JobControlInterface table = ScriptTable();
  ctx->work->jobControlBinding.table = &table;
  ctx->work->jobControlBinding.store = &table;
  g_script = Held(8, u"12x");
  JcReadItem(ctx, 7);
  EXPECT_EQ(ItemGetRaw(ctx, 232, nullptr), 12u);
}

// ---- The runs against the fake library ------------------------------------------

fs::path FakeHome() { return fs::path(zplat::rootDir()) / "fakes" / "jobctl"; }

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return zelt::test::ReadStream(in);
}

class JcFakeStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The context has no driver information: the driver folder is the
    // system's fallback.
    fs::path folder = fs::path(zplat::rootDir()) / "fs" / "C" / "Windows" / "System32" / "spool" / "drivers" /
                      "w32x86" / "2";
    fs::create_directories(folder);
    fs::copy_file(ZELT_FAKE_JOBCTL, folder / "TORJC64.DLL", fs::copy_options::overwrite_existing);
    libraryFile_ = folder / "TORJC64.DLL";
    fs::remove_all(FakeHome());
  }
  void TearDown() override { fs::remove_all(FakeHome()); }
  void Script(const std::string& text) {
    fs::create_directories(FakeHome());
    std::ofstream(FakeHome() / "script.ini") << text;
  }
  void SetText(WORD id, const char16_t* text) { ItemSetText(ctx(), ItemFind(ctx(), id), text); }
  DrvContext* ctx() { return kit_.get(); }

  zelt::test::ItemContext kit_;
  fs::path libraryFile_;
};

// Identity canaries, each distinct and long enough to find anywhere.
constexpr char16_t kOwner[] = u"OwnerCanary9";
constexpr char16_t kPass[] = u"PwCanry8";
constexpr char16_t kAuthUser[] = u"AuthUserCanaryQ7xw";
constexpr char16_t kAuthPass[] = u"AuthPassCanaryR3kz";
constexpr char16_t kNetKey[] = u"NetKeyCanaryT5mp";

TEST_F(JcFakeStore, WritesThenReadsBackInAnotherBindingAndLogsNoValue) {
  SetText(204, kOwner);
  SetText(207, kPass);
  SetText(1141, kAuthUser);
  SetText(1142, kAuthPass);
  SetText(1143, kNetKey);
  ItemWriteValue(ctx(), ItemFind(ctx(), 232), 12);
  ASSERT_EQ(JcWriteItemsOnce(ctx(), 0x389F | 0x40 | 0x700), 0u);
  EXPECT_EQ(ctx()->work->jobControlBinding.module, nullptr);  // unloaded again

  zelt::test::ItemContext other;
  CtxSetUserCodeGet(other.get(), 1);
  ASSERT_EQ(JcReadItemsOnce(other.get(), 0x389F | 0x40), 0u);
  EXPECT_EQ(SettingText(other.get(), 204), kOwner);
  EXPECT_EQ(SettingText(other.get(), 207), kPass);
  EXPECT_EQ(SettingText(other.get(), 1141), kAuthUser);
  EXPECT_EQ(SettingText(other.get(), 1142), kAuthPass);
  EXPECT_EQ(SettingText(other.get(), 1143), kNetKey);
  EXPECT_EQ(ItemGetRaw(other.get(), 232, nullptr), 12u);
  EXPECT_EQ(CtxGetUserCodeGet(other.get()), 0u);  // the flag bytes cleared after a read

  const std::string log = ReadFile(FakeHome() / "calls.log");
  EXPECT_NE(log.find("set item=256 type=1 size=32"), std::string::npos) << log;
  EXPECT_NE(log.find("set item=258 type=4 size=4"), std::string::npos) << log;
  for (const char* canary : {"OwnerCanary9", "PwCanry8", "AuthUserCanaryQ7xw", "AuthPassCanaryR3kz", "NetKeyCanaryT5mp"})
    EXPECT_EQ(log.find(canary), std::string::npos) << canary;
  // The store keeps the values, readable by its owner alone.
  for (const auto& entry : fs::directory_iterator(FakeHome() / "store")) {
    EXPECT_EQ(fs::status(entry).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_EQ(entry.path().extension(), ".store");
  }
}

TEST_F(JcFakeStore, WithoutTheLibraryNothingChanges) {
  fs::remove(libraryFile_);
  SetText(204, kOwner);
  CtxSetUserCodeGet(ctx(), 1);
  EXPECT_NE(JcReadItemsOnce(ctx(), 0x389F), 0u);
  EXPECT_NE(JcWriteItemsOnce(ctx(), 0x389F), 0u);
  EXPECT_NE(JcOpenSession(ctx()), 0u);
  EXPECT_EQ(SettingText(ctx(), 204), kOwner);
  EXPECT_EQ(CtxGetUserCodeGet(ctx()), 1u);
  EXPECT_EQ(JcCanOpenStore(ctx()), 0);
}

// One operation looks for a missing library once: within the scope a
// library placed after the first look stays unseen, with the same answer;
// the next operation finds it. A library that loads is freed after each run
// as without the scope.
TEST_F(JcFakeStore, AMissingLibraryIsLookedForOncePerScope) {
  const fs::path kept = libraryFile_.string() + ".kept";
  fs::rename(libraryFile_, kept);
  JobControlBinding* b = &ctx()->work->jobControlBinding;
  {
    JcMissingLibraryScope scope(ctx());
    const DWORD first = JcLoadLibrary(b, ctx());
    EXPECT_NE(first, 0u);
    fs::rename(kept, libraryFile_);
    SetLastError(0);
    EXPECT_EQ(JcLoadLibrary(b, ctx()), first);
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(b->module, nullptr);
  }
  {
    JcMissingLibraryScope scope(ctx());
    ASSERT_EQ(JcWriteItemsOnce(ctx(), 0x389F), 0u);
    EXPECT_EQ(b->module, nullptr);  // unloaded after the run
    ASSERT_EQ(JcReadItemsOnce(ctx(), 0x389F), 0u);
    EXPECT_EQ(b->module, nullptr);
  }
}

// Across operations an absent library is kept absent only while nothing
// changed on the way to it: placed, it loads in the next pass; taken away
// again, it is missed in the next pass with the same answer as a first look.
TEST_F(JcFakeStore, AnAbsentLibraryIsSeenOnceItIsPlacedOrTakenAway) {
  const fs::path away = libraryFile_.string() + ".away";
  JobControlBinding* b = &ctx()->work->jobControlBinding;
  for (const bool present : {false, true, false, true}) {
    SCOPED_TRACE(present ? "placed" : "taken away");
    if (present)
      fs::rename(away, libraryFile_);
    else
      fs::rename(libraryFile_, away);
    // Twice in a pass, and again in the next.
    for (int pass = 0; pass < 2; ++pass) {
      zplat_BeginReadPass();
      for (int look = 0; look < 2; ++look) {
        SetLastError(0);
        const DWORD status = JcLoadLibrary(b, ctx());
        if (present) {
          EXPECT_EQ(status, 0u);
          EXPECT_NE(b->module, nullptr);
          JcUnloadLibrary(b, ctx());
        } else {
          EXPECT_EQ(status, DWORD(ERROR_MOD_NOT_FOUND));
          EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
          EXPECT_EQ(b->module, nullptr);
        }
      }
      zplat_EndReadPass();
    }
  }
}

TEST_F(JcFakeStore, RefusedOrTablelessVersionsFailAndUnload) {
  for (const char* script : {"[interface]\nrefuse=0x205\n", "[interface]\nnull=0x205\n"}) {
    Script(script);
    EXPECT_NE(JcLoadLibrary(&ctx()->work->jobControlBinding, ctx()), 0u) << script;
    EXPECT_EQ(ctx()->work->jobControlBinding.module, nullptr) << script;
    EXPECT_NE(JcOpenStore(ctx()), 0u) << script;  // nothing bound
  }
}

TEST_F(JcFakeStore, OnceRunsAndStoreChecksKeepTheCallersSessionOpen) {
  ASSERT_EQ(JcOpenSession(ctx()), 0u);
  void* store = ctx()->work->jobControlBinding.store;
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(JcCanOpenStore(ctx()), 1);
  JcReadItemsOnce(ctx(), 0x389F);
  EXPECT_EQ(JcIsAuthUserFlagged(ctx()), 0);
  EXPECT_EQ(ctx()->work->jobControlBinding.store, store);
  // Its later writes still reach the store.
  SetText(204, kOwner);
  JcWriteItems(ctx(), 0x2);
  JcCloseSession(ctx());
  EXPECT_EQ(ctx()->work->jobControlBinding.module, nullptr);

  zelt::test::ItemContext other;
  JcReadItemsOnce(other.get(), 0x2);
  EXPECT_EQ(SettingText(other.get(), 204), kOwner);
}

TEST_F(JcFakeStore, DeviceAuthenticationKeepsUserAndPasswordFromTheStore) {
  Script("[attributes]\n9=0x100\n");
  SetText(204, kOwner);
  SetText(1141, kAuthUser);
  SetText(1142, kAuthPass);
  JcWriteItemsOnce(ctx(), 0x2 | 0x800 | 0x1000);
  const std::string log = ReadFile(FakeHome() / "calls.log");
  EXPECT_NE(log.find("set item=2 "), std::string::npos);
  EXPECT_EQ(log.find("set item=9 "), std::string::npos);
  EXPECT_EQ(log.find("set item=10 "), std::string::npos);
  // The attribute is read inside its bracket.
  EXPECT_NE(log.find("bracket a=2 b=0"), std::string::npos);
  EXPECT_NE(log.find("word=0x100 bracket=2"), std::string::npos);
  EXPECT_EQ(JcIsAuthUserFlagged(ctx()), 1);
}

TEST_F(JcFakeStore, ClearAndWriteStoresEmptyTextsAndTheDefaultLine) {
  SetText(204, kOwner);
  JcWriteItemsOnce(ctx(), 0x2);
  ASSERT_EQ(JcOpenSession(ctx()), 0u);
  JcClearAndWriteItems(ctx(), 0x2);
  JcCloseSession(ctx());
  EXPECT_EQ(SettingText(ctx(), 204), u"");
  zelt::test::ItemContext other;
  SetText(204, u"");
  ItemSetText(other.get(), ItemFind(other.get(), 204), u"kept");
  JcReadItemsOnce(other.get(), 0x2);
  EXPECT_EQ(SettingText(other.get(), 204), u"kept");  // nothing stored any more
}

TEST(JcClearJobSetting, EmptiesTheSettingAndThePasswordCompanions) {
  zelt::test::ItemContext kit;
  DrvContext* ctx = kit.get();
  ItemSetText(ctx, ItemFind(ctx, 207), u"pw");
  ItemSetText(ctx, ItemFind(ctx, 1145), u"wide");
  ItemSetText(ctx, ItemFind(ctx, 204), u"owner");
  ItemWriteValue(ctx, ItemFind(ctx, 232), 5);
  EXPECT_EQ(JcClearJobSetting(ctx, 12), kJcUnknownItem);
  JcClearJobSettings(ctx, 0x4 | 0x40 | 0x700);
  EXPECT_EQ(SettingText(ctx, 207), u"");
  EXPECT_EQ(SettingText(ctx, 1145), u"");
  EXPECT_EQ(ItemGetRaw(ctx, 232, nullptr), 0u);
  EXPECT_EQ(SettingText(ctx, 204), u"owner");
}

// Clearing by mask leaves every setting byte and change mark as clearing
// each masked row's item in the table's order does.
TEST(JcClearJobSetting, ByMaskAsOneItemAtATime) {
  zelt::test::ItemContext kit;
  DrvContext* ctx = kit.get();
  const JobItemRow* rows = JobItemTable();
  std::vector<WORD> settings{1145, 1146};
  for (int i = 0; i < kJobItemRows; ++i)
    if (rows[i].setting) settings.push_back(rows[i].setting);
  for (WORD id : settings) {
    ContextItem* item = ItemFind(ctx, id);
    ASSERT_NE(item, nullptr) << id;
    if (ItemIsTextType(ItemType(item)))
      ItemSetText(ctx, item, u"text");
    else
      ItemWriteValue(ctx, item, 5);
  }
  auto* items = TableRows<ContextItem>(ctx->items);
  auto states = [&] {
    std::vector<uint64_t> out;
    for (uint32_t i = 0; i < ctx->items->count; ++i) out.push_back(items[i].state);
    return out;
  };
  const std::vector<BYTE> filled(ctx->devmode->bytes, ctx->devmode->bytes + kDmBufferSize);
  const std::vector<uint64_t> filledStates = states();
  auto refill = [&] {
    std::memcpy(ctx->devmode->bytes, filled.data(), filled.size());
    for (uint32_t i = 0; i < ctx->items->count; ++i) items[i].state = filledStates[i];
  };
  for (DWORD mask : {DWORD(0), DWORD(0x4 | 0x40 | 0x700), DWORD(0x80), DWORD(0x3800), DWORD(0x3FFF), DWORD(0xFFFFFFFF)}) {
    SCOPED_TRACE(mask);
    refill();
    for (int i = 0; i < kJobItemRows; ++i)
      if ((mask & rows[i].mask) && rows[i].item <= 11) JcClearJobSetting(ctx, rows[i].item);
    const std::vector<BYTE> one(ctx->devmode->bytes, ctx->devmode->bytes + kDmBufferSize);
    const std::vector<uint64_t> oneStates = states();
    refill();
    JcClearJobSettings(ctx, mask);
    EXPECT_TRUE(std::vector<BYTE>(ctx->devmode->bytes, ctx->devmode->bytes + kDmBufferSize) == one);
    EXPECT_EQ(states(), oneStates);
    if (mask == 0x3FFF) {
      EXPECT_NE(one, filled);
    }
  }
}

}  // namespace
