// The watermark list in the per-printer ini: the count a save raises, the
// scratch entry, a delete that moves entries down (also when killed at any
// write), bounded hostile counts, the default watermarks, and two processes
// saving entries while a third watches the count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "child_process.h"
#include "fixture_queue.h"
#include "model_context.h"
#include "model/model_image.h"
#include "platform_files.h"
#include "queue_side.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/user_lists.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

constexpr const char* kUserWatermarksRoleVar = "ZELT_WATERMARK_ROLE";
enum : WORD { kFuncSelectWatermark = 60, kWmKind = 117, kWmId = 118, kWmChar = 949 };

std::string UserWatermarksRole() {
  const char* r = std::getenv(kUserWatermarksRoleVar);
  return r ? r : "";
}

// The queue "Q1" on the full sample model, with a context that takes the
// settings mutex (build flags 0x0200); the per-printer ini's folder is made
// as installation leaves it.
struct UserWatermarksSide : zelt::test::QueueSide {
  bool open(bool create) {
    CreateDirectoryW(u"C:\\_zelt", nullptr);
    return QueueSide::open(create);
  }
};

std::u16string UserWatermarksStr(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }
std::u16string Ini(DrvContext* ctx) { return SfileGetPrinterIniPath(ctx); }
std::u16string Lang(DrvContext* ctx) { return UlistGetLanguageSection(ctx); }

std::u16string Text(DrvContext* ctx) {
  WCHAR text[64] = {};
  ItemGetTextN(ctx, ItemFind(ctx, kWmChar), text, 64);
  return text;
}
void SetText(DrvContext* ctx, const std::u16string& text) { ItemSetText(ctx, ItemFind(ctx, kWmChar), text.c_str()); }

std::u16string Section(DrvContext* ctx, int n) {
  WCHAR s[261];
  return UlistFormatWatermarkSection(s, n, nullptr, ctx);
}
bool HasSection(DrvContext* ctx, int n) {
  WCHAR buf[64] = {};
  const std::u16string ini = Ini(ctx), section = Section(ctx, n);
  return ProfGetString(section.c_str(), u"wdmWmChar", u"<none>", buf, 64, ini.c_str()) &&
         std::u16string(buf) != u"<none>";
}
void WriteCount(DrvContext* ctx, const char16_t* value) {
  const std::u16string ini = Ini(ctx), lang = Lang(ctx);
  ASSERT_TRUE(ProfWriteString(lang.c_str(), u"StampCount", value, ini.c_str()));
}

// Entries 0..n-1 holding "W0".."Wn-1"; the count is n.
void Populate(DrvContext* ctx, int n) {
  for (int k = 0; k < n; ++k) {
    SetText(ctx, u"W" + std::u16string(1, char16_t(u'0' + k)));
    UlistSaveWatermarkByIndex(ctx, k);
  }
}

// The texts of the counted entries, each loaded.
std::multiset<std::u16string> CountedTexts(DrvContext* ctx) {
  std::multiset<std::u16string> out;
  const int count = UlistGetWatermarkCount(ctx);
  for (int k = 0; k < count; ++k) {
    SetText(ctx, u"?");
    UlistLoadWatermarkByIndex(ctx, k);
    out.insert(Text(ctx));
  }
  return out;
}

}  // namespace

// The child side: "low" saves entries 0-19, "high" 20-39, alternating with
// the other process; "delete" removes entry 1 of 5 with the fault point
// armed at the write the parent names. Exit 0 when done.
TEST(WatermarkChild, Play) {
  const std::string role = UserWatermarksRole();
  if (role.empty()) GTEST_SKIP() << "runs only as a child process";
  UserWatermarksSide side;
  if (!side.open(false)) std::_Exit(2);
  if (role == "low" || role == "high") {
    const int first = role == "low" ? 0 : 20;
    for (int k = first; k < first + 20; ++k) {
      SetText(side.ctx, u"E");
      UlistSaveWatermarkByIndex(side.ctx, k);
    }
  } else if (role.rfind("delete:", 0) == 0) {
    zplat::faults::arm("profile.written.kill", std::atoi(role.c_str() + 7), 1);
    UlistDeleteWatermark(side.ctx, 1);
  }
  std::_Exit(0);
}

class Watermarks : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(side.open(true)); }
  UserWatermarksSide side;
};

// A save past the count raises it to n + 1; the scratch entry is saved but
// never counted; the section holds the entry and rdmWmID names it.
TEST_F(Watermarks, SaveRaisesTheCountButNotForTheScratchEntry) {
  DrvContext* c = side.ctx;
  EXPECT_EQ(UlistGetWatermarkCount(c), 0);
  EXPECT_EQ(Section(c, 5), u"Stamp5" + Lang(c));
  WriteCount(c, u"3");
  SetText(c, u"five");
  EXPECT_EQ(UlistSaveWatermarkByIndex(c, 5), 0);
  EXPECT_EQ(UlistGetWatermarkCount(c), 6);
  EXPECT_EQ(ItemGet(c, kWmId, nullptr), 5u);
  UlistSaveWatermarkByIndex(c, 2);  // below the count: unchanged
  EXPECT_EQ(UlistGetWatermarkCount(c), 6);
  SetText(c, u"scratch");
  UlistSaveWatermarkByIndex(c, 256);
  EXPECT_EQ(UlistGetWatermarkCount(c), 6);
  SetText(c, u"");
  UlistLoadWatermarkByIndex(c, 5);
  EXPECT_EQ(Text(c), u"five");
  UlistLoadWatermarkByIndex(c, 256);
  EXPECT_EQ(Text(c), u"scratch");
  EXPECT_EQ(ItemGet(c, kWmId, nullptr), 256u);
  EXPECT_EQ(UserWatermarksStr(c->work->printerSection), UserWatermarksStr(PdataGetPrinterName(c)));
  // Entries outside 0-256 are refused.
  EXPECT_EQ(UlistLoadWatermarkByIndex(c, 257), 0);
  EXPECT_EQ(UlistLoadWatermarkByIndex(c, -1), 0);
}

// Deleting entry 1 of 4 moves 2 and 3 down, leaves the old last section in
// the file and the current settings as they were.
TEST_F(Watermarks, DeleteMovesEntriesDown) {
  DrvContext* c = side.ctx;
  Populate(c, 4);
  SetText(c, u"current");
  EXPECT_EQ(UlistDeleteWatermark(c, 1), 0);
  EXPECT_EQ(UlistGetWatermarkCount(c), 3);
  EXPECT_EQ(Text(c), u"current");
  const char16_t* want[] = {u"W0", u"W2", u"W3"};
  for (int k = 0; k < 3; ++k) {
    UlistLoadWatermarkByIndex(c, k);
    EXPECT_EQ(Text(c), want[k]) << k;
  }
  EXPECT_TRUE(HasSection(c, 3));  // beyond the count
}

// An entry outside 0..count-1 deletes nothing, even from an empty list.
TEST_F(Watermarks, DeleteOutsideTheListChangesNothing) {
  DrvContext* c = side.ctx;
  EXPECT_EQ(UlistDeleteWatermark(c, 0), -1);
  EXPECT_EQ(UlistGetWatermarkCount(c), 0);
  Populate(c, 3);
  const std::string before = zelt::test::ReadBytes(Ini(c).c_str());
  for (int n : {-1, 3, 4, 256, 1 << 30}) {
    EXPECT_EQ(UlistDeleteWatermark(c, n), -1) << n;
    EXPECT_EQ(zelt::test::ReadBytes(Ini(c).c_str()), before) << n;
  }
}

// Counts a person or a broken writer left keep every loop bounded.
TEST_F(Watermarks, HostileCountsAreBounded) {
  DrvContext* c = side.ctx;
  const struct {
    const char16_t* text;
    int count;
  } rows[] = {{u"-1", 0}, {u"x", 0}, {u"", 0}, {u"99999999", 256}, {u"300", 256}, {u"256", 256}, {u"12", 12}};
  for (const auto& r : rows) {
    WriteCount(c, r.text);
    EXPECT_EQ(UlistGetWatermarkCount(c), r.count) << Narrow(r.text);
  }
  WriteCount(c, u"-5");
  EXPECT_EQ(UlistRefreshWatermarks(c), 1);  // nothing to refresh
  EXPECT_EQ(UlistDeleteWatermark(c, 0), -1);
}

// Default watermarks come from the defaults ini; the selected watermark is
// loaded only for an allowed kind.
TEST_F(Watermarks, DefaultsAndTheSelectedWatermark) {
  DrvContext* c = side.ctx;
  const std::u16string defaults = SfileGetDefaultsIniPath(c), lang = Lang(c);
  for (size_t at = defaults.find(u'\\', 3); at != std::u16string::npos; at = defaults.find(u'\\', at + 1))
    CreateDirectoryW(defaults.substr(0, at).c_str(), nullptr);
  ASSERT_TRUE(ProfWriteString(lang.c_str(), u"StampCount", u"2", defaults.c_str()));
  ASSERT_TRUE(ProfWriteString(Section(c, 1).c_str(), u"wdmWmChar", u"Default one", defaults.c_str()));
  EXPECT_EQ(UlistGetDefaultWatermarkCount(c), 2);
  UlistLoadDefaultWatermark(c, 1);
  EXPECT_EQ(Text(c), u"Default one");
  // Any file in the same form (installation).
  ASSERT_TRUE(ProfWriteString(Section(c, 4).c_str(), u"wdmWmChar", u"From file", u"C:\\_zelt\\wm.ini"));
  UlistLoadWatermarkFromFile(u"C:\\_zelt\\wm.ini", nullptr, 4, c);
  EXPECT_EQ(Text(c), u"From file");

  Populate(c, 3);
  const struct {
    uint64_t on, kind;
    const char16_t* text;
  } rows[] = {{1, 0, u"W2"}, {1, 128, u"W2"}, {0, 0, u"mine"}, {1, 77, u"mine"}};
  for (const auto& r : rows) {
    SetText(c, u"mine");
    ItemSetRaw(c, kFuncSelectWatermark, r.on);
    ItemSetRaw(c, kWmKind, r.kind);
    ItemSetRaw(c, kWmId, 2);
    UlistApplySelectedWatermark(c);
    EXPECT_EQ(Text(c), r.text) << r.on << " " << r.kind;
  }
}

// A delete killed right after any of its profile writes leaves a list whose
// count names only existing entries and still reaches every entry but the
// deleted one.
TEST_F(Watermarks, DeleteKilledAtAnyWriteLeavesEveryEntryReachable) {
  DrvContext* c = side.ctx;
  bool completed = false;
  for (int k = 0; k < 200 && !completed; ++k) {
    WriteCount(c, u"0");
    Populate(c, 5);
    const int code = zelt::test::waitChild(
        zelt::test::spawnSelf("WatermarkChild.Play", kUserWatermarksRoleVar, "delete:" + std::to_string(k)));
    ASSERT_TRUE(code == 86 || code == 0) << k << " exit " << code;
    completed = code == 0;
    const int count = UlistGetWatermarkCount(c);
    ASSERT_TRUE(count == 5 || count == 4) << k;
    std::multiset<std::u16string> texts = CountedTexts(c);
    for (const char16_t* t : {u"W0", u"W2", u"W3", u"W4"}) EXPECT_TRUE(texts.count(t)) << k << " " << Narrow(t);
    for (int n = 0; n < count; ++n) EXPECT_TRUE(HasSection(c, n)) << k << " " << n;
    if (completed) {
      EXPECT_EQ(count, 4);
    }
  }
  EXPECT_TRUE(completed);
}

// Two processes save entries 0-19 and 20-39 at once; the count this process
// reads meanwhile never goes down and ends at 40.
TEST_F(Watermarks, TwoWritersNeverMoveTheCountBack) {
  DrvContext* c = side.ctx;
  const pid_t low = zelt::test::spawnSelf("WatermarkChild.Play", kUserWatermarksRoleVar, "low");
  const pid_t high = zelt::test::spawnSelf("WatermarkChild.Play", kUserWatermarksRoleVar, "high");
  int last = 0, reads = 0;
  while (last < 40 && reads < 100000) {
    const int now = UlistGetWatermarkCount(c);
    ASSERT_GE(now, last) << "after " << reads << " reads";
    last = now;
    ++reads;
  }
  EXPECT_EQ(zelt::test::waitChild(low), 0);
  EXPECT_EQ(zelt::test::waitChild(high), 0);
  EXPECT_EQ(UlistGetWatermarkCount(c), 40);
  for (int n = 0; n < 40; ++n) EXPECT_TRUE(HasSection(c, n)) << n;
}
