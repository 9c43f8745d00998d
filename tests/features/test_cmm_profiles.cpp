// The colour-matching profile list on a sample queue: the figures read from
// hostile ini values, add, change and delete through the module's commands
// (also as the libraries without dialogs run them), the header check, the
// judges 1334-1336 and the events 15, 16 and 36.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"

#include "features/fm_cmm.h"
#include "features/fm_codes.h"
#include "features/fm_hooks.h"
#include "message_boxes.h"
#include "queue_side.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_hooks.h"
#include "storage/data_folders.h"
#include "storage/library_storage.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "test_library.h"
#include "zplat/fs_calls.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

enum : WORD { kCmmProfilesAdjustMode = 128, kCmmProfilesAdjustObject = 129, kMatching = 133, kMatchingLine = 982 };

std::u16string Ini(DrvContext* ctx) { return SfileGetPrinterIniPath(ctx); }
std::u16string Lang(DrvContext* ctx) { return UlistGetLanguageSection(ctx); }

void Put(DrvContext* ctx, const char16_t* key, const char16_t* value) {
  ASSERT_TRUE(ProfWriteString(Lang(ctx).c_str(), key, value, Ini(ctx).c_str()));
}
std::u16string Get(DrvContext* ctx, const std::u16string& section, const char16_t* key) {
  WCHAR buf[300] = {};
  ProfGetString(section.c_str(), key, u"<none>", buf, 300, Ini(ctx).c_str());
  return buf;
}
std::u16string Section(DrvContext* ctx, int n) {
  WCHAR s[261];
  return FmCmmFormatSection(ctx, s, n);
}
std::u16string Name(DrvContext* ctx) { return FmCmmExchangeText(ctx, kFmCmmName); }
std::u16string File(DrvContext* ctx) { return FmCmmExchangeText(ctx, kFmCmmFile); }

// A profile file whose 52 header bytes hold the five fields, `bytes` long.
std::vector<BYTE> Header(size_t bytes = 128) {
  std::vector<BYTE> b(bytes, 0);
  auto put = [&](size_t at, const char* s) {
    for (size_t i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = static_cast<BYTE>(s[i]);
  };
  put(4, "TVMS");
  put(12, "prtr");
  put(20, "RGB ");
  put(36, "acsp");
  put(48, "TORV");
  return b;
}
bool WriteFileBytes(const std::u16string& path, const std::vector<BYTE>& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  const BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(h);
  return ok;
}

struct CmmProfilesSide : zelt::test::QueueSide {
  bool open(bool create) {
    CreateDirectoryW(u"C:\\_zelt", nullptr);
    CreateDirectoryW(u"C:\\profiles", nullptr);
    return QueueSide::open(create);
  }
};

class CmmProfiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(side.open(true)); }
  void TearDown() override { zelt::test::setSettingsBuilds(kSettingsBuildShared); }
  // Profiles "P0".."Pn-1" with files "C:\profiles\p<i>.rcm", listed by the
  // ini directly (room 16, 2 shipped).
  void List(int n) {
    DrvContext* c = side.ctx;
    Put(c, u"CmmMax", u"16");
    Put(c, u"CmmDefault", u"2");
    for (int i = 0; i < n; ++i) {
      const std::u16string s = Section(c, i), digit(1, char16_t(u'0' + i));
      ASSERT_TRUE(ProfWriteString(s.c_str(), u"rdmColorMatchingMode", (u"P" + digit).c_str(), Ini(c).c_str()));
      ASSERT_TRUE(ProfWriteString(s.c_str(), u"wdmColorProfilePath", (u"C:\\profiles\\p" + digit + u".rcm").c_str(),
                                  Ini(c).c_str()));
    }
    const std::string count = std::to_string(n);
    Put(c, u"CmmCount", std::u16string(count.begin(), count.end()).c_str());
  }
  void Select(int index) { ItemSetRaw(side.ctx, kMatching, static_cast<uint64_t>(200 + index)); }
  CmmProfilesSide side;
};

}  // namespace

// Hostile figures are bounded: the room 0-16, the others 0..room; negative,
// non-numeric and huge values never let a loop run past the 16 value ids.
TEST_F(CmmProfiles, FiguresAreBounded) {
  DrvContext* c = side.ctx;
  struct Case {
    const char16_t *max, *count, *defaults;
    int wantMax, wantCount, wantDefaults;
  } cases[] = {
      {nullptr, nullptr, nullptr, 16, 0, 4},  // nothing stored: the defaults
      {u"17", u"99999", u"3", 16, 16, 3},
      {u"1000", u"-1", u"x", 16, 0, 0},
      {u"0", u"5", u"4", 0, 0, 0},
      {u"8", u"x", u"12", 8, 0, 8},
      {u"-3", u"2", u"1", 0, 0, 0},
  };
  for (const Case& k : cases) {
    const std::u16string ini = Ini(c), lang = Lang(c);
    ProfWriteString(lang.c_str(), u"CmmMax", k.max, ini.c_str());
    ProfWriteString(lang.c_str(), u"CmmCount", k.count, ini.c_str());
    ProfWriteString(lang.c_str(), u"CmmDefault", k.defaults, ini.c_str());
    EXPECT_EQ(FmCmmGetMaxProfiles(c), k.wantMax);
    EXPECT_EQ(FmCmmGetProfileCount(c), k.wantCount);
    EXPECT_EQ(FmCmmGetDefaultCount(c), k.wantDefaults);
  }
}

// Adding appends the exchange texts as the last profile; the 17th add with
// room 16 shows 10079 and leaves the count; the libraries without dialogs
// refuse it silently.
TEST_F(CmmProfiles, AddStopsAtTheRoom) {
  DrvContext* c = side.ctx;
  List(15);
  FmCmmSetExchangeText(c, kFmCmmName, u"Mine");
  FmCmmSetExchangeText(c, kFmCmmFile, u"C:\\profiles\\mine.rcm");
  CtxDispatchCommand(c, BUILT_IN_FUNC_CMM_ADD);
  EXPECT_EQ(FmCmmGetProfileCount(c), 16);
  EXPECT_EQ(Get(c, Section(c, 15), u"rdmColorMatchingMode"), u"Mine");
  EXPECT_EQ(Get(c, Section(c, 15), u"wdmColorProfilePath"), u"C:\\profiles\\mine.rcm");
  {
    zelt::test::ScriptedMessageBoxes boxes({IDOK});
    CtxDispatchCommand(c, BUILT_IN_FUNC_CMM_ADD);
    EXPECT_EQ(boxes.left(), 0u);
  }
  EXPECT_EQ(FmCmmGetProfileCount(c), 16);
  EXPECT_EQ(Get(c, Section(c, 16), u"rdmColorMatchingMode"), u"<none>");
  zelt::test::setSettingsBuilds(kSettingsBuildExclude);
  ExcCmmCommand(c, BUILT_IN_FUNC_CMM_ADD, nullptr);  // no box: none is scripted
  EXPECT_EQ(FmCmmGetProfileCount(c), 16);
}

// Deleting profile 5 of 7 moves 6 down and keeps the old section 6; the
// count becomes 6. With nothing selected (-1) nothing moves.
TEST_F(CmmProfiles, DeleteMovesLaterProfilesDown) {
  DrvContext* c = side.ctx;
  List(7);
  ItemSetRaw(c, kMatching, 0);  // no profile selected
  CtxDispatchCommand(c, BUILT_IN_FUNC_CMM_DEL);
  EXPECT_EQ(FmCmmGetProfileCount(c), 7);
  EXPECT_EQ(Get(c, Section(c, 0), u"rdmColorMatchingMode"), u"P0");
  FmCmmSetExchangeText(c, kFmCmmName, u"typed");
  Select(5);
  CtxDispatchCommand(c, BUILT_IN_FUNC_CMM_DEL);
  EXPECT_EQ(FmCmmGetProfileCount(c), 6);
  EXPECT_EQ(Get(c, Section(c, 5), u"rdmColorMatchingMode"), u"P6");
  EXPECT_EQ(Get(c, Section(c, 6), u"rdmColorMatchingMode"), u"P6");
  EXPECT_EQ(Name(c), u"typed");  // the dialog's own text comes back
  EXPECT_EQ(FmCmmDeleteProfile(c, 6), 0);  // past the count: nothing
  EXPECT_EQ(FmCmmGetProfileCount(c), 6);
}

// Loads and stores through the four matching settings (114-121), the
// change (113) and the incoming-DEVMODE load (124); an index past the list
// loads profile 0, a setting naming no profile empties the texts.
TEST_F(CmmProfiles, LoadAndStoreByMatchingSetting) {
  DrvContext* c = side.ctx;
  List(4);
  ItemSetRaw(c, kMatchingLine, 203);
  CtxDispatchCommand(c, BUILT_IN_FUNC_CMM_GET_FIG);
  EXPECT_EQ(Name(c), u"P3");
  EXPECT_EQ(File(c), u"C:\\profiles\\p3.rcm");
  FmCmmSetExchangeText(c, kFmCmmName, u"Renamed");
  CtxDispatchCommand(c, BUILT_IN_FUNC_CMM_SET_FIG);
  EXPECT_EQ(Get(c, Section(c, 3), u"rdmColorMatchingMode"), u"Renamed");
  ItemSetRaw(c, kMatching, 1);  // a driver mode, no profile
  CtxDispatchCommand(c, BUILT_IN_FUNC_CMM_GET_ALL);
  EXPECT_EQ(Name(c), u"");
  EXPECT_EQ(File(c), u"");
  FmCmmReadProfileEntry(c, 9);
  EXPECT_EQ(Name(c), u"P0");
  Select(1);
  FmCmmSetExchangeText(c, kFmCmmName, u"Changed");
  CtxDispatchCommand(c, BUILT_IN_FUNC_CMM_EDIT);
  EXPECT_EQ(Get(c, Section(c, 1), u"rdmColorMatchingMode"), u"Changed");
  ItemSetRaw(c, kCmmProfilesAdjustMode, 1);
  ItemSetRaw(c, kCmmProfilesAdjustObject, 1);
  CtxDispatchCommand(c, BUILT_IN_FUNC_CMM_GET_DATA);
  EXPECT_EQ(Name(c), u"Renamed");
}

// The header check, field by field and file by file.
TEST_F(CmmProfiles, HeaderCheckTable) {
  struct Case {
    const char* name;
    std::u16string path;
    std::vector<BYTE> bytes;  // written when `write`
    bool write;
    int want;
    int failOffset;
  };
  auto broken = [](size_t at) {
    std::vector<BYTE> b = Header();
    b[at] ^= 0x20;
    return b;
  };
  std::vector<BYTE> xyz = Header();
  xyz[20] = 'X', xyz[21] = 'Y', xyz[22] = 'Z';
  // A good file at the longest path the ANSI open takes (259 bytes), and a
  // longer path whose cut would name it.
  const std::u16string longest = u"C:\\profiles\\" + std::u16string(243, u'a') + u".rcm";
  const Case cases[] = {
      {"good", u"C:\\profiles\\good.rcm", Header(), true, 1, 0},
      {"52 bytes", u"C:\\profiles\\b52.rcm", Header(52), true, 1, 0},
      {"51 bytes", u"C:\\profiles\\b51.rcm", Header(51), true, 0, 48},
      {"empty", u"C:\\profiles\\empty.rcm", {}, true, 0, 4},
      {"cmm type", u"C:\\profiles\\f4.rcm", broken(5), true, 0, 4},
      {"device class", u"C:\\profiles\\f12.rcm", broken(12), true, 0, 12},
      {"connection space", u"C:\\profiles\\f20.rcm", xyz, true, 0, 20},
      {"signature", u"C:\\profiles\\f36.rcm", broken(39), true, 0, 36},
      {"maker", u"C:\\profiles\\f48.rcm", broken(50), true, 0, 48},
      {"missing", u"C:\\profiles\\none.rcm", {}, false, 0, -1},
      {"folder", u"C:\\profiles", {}, false, 0, -1},
      {"not ANSI", u"C:\\profiles\\\u4e2d.rcm", Header(), true, 0, -1},
      {"259 bytes", longest, Header(), true, 1, 0},
      {"over 259 bytes", longest + u"zz", {}, false, 0, -1},
      {"empty path", u"", {}, false, 0, -1},
  };
  for (const Case& k : cases) {
    if (k.write) { ASSERT_TRUE(WriteFileBytes(k.path, k.bytes)) << k.name; }
    EXPECT_EQ(ProfileHeaderCheck(k.path.c_str()), k.want) << k.name;
    int offset = 99;
    BYTE found[4];
    EXPECT_EQ(ProfileHeaderFirstFailure(k.path.c_str(), &offset, found), k.want ? 0 : 1) << k.name;
    if (!k.want) { EXPECT_EQ(offset, k.failOffset) << k.name; }
    EXPECT_EQ(ExcCheckProfileHeader(k.path.c_str()), 1) << k.name;
  }
}

// Judges 1334-1336 answer from the kept figures: after the first look no
// judge reads a file, and a list change or a new file text takes them
// again. The exclusion build's 1336 always passes.
TEST_F(CmmProfiles, JudgesAnswerFromKeptFigures) {
  DrvContext* c = side.ctx;
  List(3);
  ASSERT_TRUE(WriteFileBytes(u"C:\\profiles\\good.rcm", Header()));
  FmCmmGetProfileCount(c);
  ItemSetRaw(c, kMatching, 0);
  EXPECT_EQ(ItemComputeHookValue(c, 1334), 1u);  // nothing selected
  Select(2);
  EXPECT_EQ(ItemComputeHookValue(c, 1334), 0u);  // a user profile
  Select(1);
  EXPECT_EQ(ItemComputeHookValue(c, 1334), 1u);  // a shipped one
  EXPECT_EQ(ItemComputeHookValue(c, 1335), 0u);
  EXPECT_EQ(ItemComputeHookValue(c, 1336), 0u);  // no file text
  FmCmmSetExchangeText(c, kFmCmmFile, u"C:\\profiles\\good.rcm");
  const ULONGLONG before = zplat_FsCallCount();
  EXPECT_EQ(ItemComputeHookValue(c, 1336), 1u);
  EXPECT_EQ(ItemComputeHookValue(c, 1335), 0u);
  EXPECT_EQ(ItemComputeHookValue(c, 1334), 1u);
  EXPECT_EQ(zplat_FsCallCount() - before, 0u);
  Put(c, u"CmmMax", u"3");
  FmCmmGetMaxProfiles(c);
  EXPECT_EQ(ItemComputeHookValue(c, 1335), 1u);
  EXPECT_EQ(ItemComputeHookValue(c, 1340), 0u);
  zelt::test::setSettingsBuilds(kSettingsBuildExclude);
  FmCmmSetExchangeText(c, kFmCmmFile, u"C:\\profiles\\none.rcm");
  EXPECT_EQ(ItemComputeHookValue(c, 1336), 1u);
  FmCmmSetExchangeText(c, kFmCmmFile, u"");
  EXPECT_EQ(ItemComputeHookValue(c, 1336), 1u);  // the check always passes there
  zelt::test::setSettingsBuilds(kSettingsBuildShared);
  FmCmmSetExchangeText(c, kFmCmmFile, u"C:\\profiles\\none.rcm");
  EXPECT_EQ(ItemComputeHookValue(c, 1336), 0u);
}

// Event 16 gives a profile value's name cut to the raiser's capacity and
// terminated; other values are left alone.
TEST_F(CmmProfiles, ValueTextKnowsItsCapacity) {
  DrvContext* c = side.ctx;
  List(2);
  const std::u16string longName(259, u'n');
  ProfWriteString(Section(c, 1).c_str(), u"rdmColorMatchingMode", longName.c_str(), Ini(c).c_str());
  WCHAR small[8];
  for (WCHAR& w : small) w = u'#';
  ResStringEvent e{566, small, 8};
  CtxBroadcastEvent(c, kFmEventStringText, &e);
  EXPECT_EQ(std::u16string(small), u"nnnnnnn");
  WCHAR other[8] = u"keep";
  ResStringEvent o{564, other, 8};
  CtxBroadcastEvent(c, kFmEventStringText, &o);
  EXPECT_EQ(std::u16string(other), u"keep");
  CtxBroadcastEvent(c, kFmEventStringText, nullptr);  // no record: nothing
}

// Event 15 copies the bounded room and shipped count and starts the list
// with the shipped profiles, unless the target keeps a count of its own.
TEST_F(CmmProfiles, SeedingWritesBoundedFigures) {
  DrvContext* c = side.ctx;
  const std::u16string lang = Lang(c), source = u"C:\\_zelt\\seed-source.ini", target = Ini(c);
  ProfWriteString(lang.c_str(), u"CmmMax", u"40", source.c_str());
  ProfWriteString(lang.c_str(), u"CmmDefault", u"5", source.c_str());
  FmIniSeedEvent e{source.c_str(), target.c_str(), 0};
  CtxBroadcastEvent(c, kFmEventIniSeeded, &e);
  EXPECT_EQ(FmCmmGetMaxProfiles(c), 16);
  EXPECT_EQ(FmCmmGetDefaultCount(c), 5);
  EXPECT_EQ(FmCmmGetProfileCount(c), 5);
  Put(c, u"CmmCount", u"7");
  FmIniSeedEvent keep{source.c_str(), target.c_str(), 1};
  CtxBroadcastEvent(c, kFmEventIniSeeded, &keep);
  EXPECT_EQ(FmCmmGetProfileCount(c), 7);
}

// The libraries without dialogs answer 111-124 through ExcCmmCommand and
// nothing else; 123 appends without selecting.
TEST_F(CmmProfiles, ExclusionVariantAnswersProfileCodesOnly) {
  DrvContext* c = side.ctx;
  List(2);
  zelt::test::setSettingsBuilds(kSettingsBuildExclude);
  ItemSetRaw(c, kMatching, 0);
  FmCmmSetExchangeText(c, kFmCmmName, u"New");
  EXPECT_EQ(ExcCmmCommand(c, BUILT_IN_FUNC_CMM_ADD_OK, nullptr), 1);
  EXPECT_EQ(FmCmmGetProfileCount(c), 3);
  EXPECT_EQ(ItemGetRaw(c, kMatching, nullptr), 0u);
  for (WORD code : {WORD{100}, WORD{107}, WORD{110}, WORD{308}, WORD{325}})
    EXPECT_EQ(ExcCmmCommand(c, code, nullptr), 0) << code;
  zelt::test::setSettingsBuilds(kSettingsBuildShared);
  EXPECT_EQ(FmCmmCommand(c, BUILT_IN_FUNC_CMM_ADD_OK, nullptr), 1);
  EXPECT_EQ(ItemGetRaw(c, kMatching, nullptr), 203u);
}

// The graphics library's contexts have no pages: the profile a matching
// setting names still loads into the exchange texts, so the job header
// gets the user profile's file.
TEST_F(CmmProfiles, ContextsWithoutPagesLoadTheProfileFile) {
  List(3);
  zelt::test::setSettingsBuilds(kSettingsBuildGraphics);
  DrvContext* c = side.ctx;
  TableRef* pages = c->pages;
  c->pages = nullptr;  // as the graphics library builds its contexts
  EXPECT_EQ(FmCmmFileControl(c), nullptr);
  ItemSetRaw(c, kMatching, 202);
  EXPECT_EQ(ExcCmmCommand(c, BUILT_IN_FUNC_CMM_GET_ALL, nullptr), 1);
  EXPECT_EQ(File(c), u"C:\\profiles\\p2.rcm");
  EXPECT_EQ(FmCmmSelectedProfileIndex(c), 2);
  c->pages = pages;
}

// Without a user quality set in use, event 36 leaves every matching
// setting, even one naming a profile no longer listed.
TEST_F(CmmProfiles, RevalidationNeedsAUserQualitySet) {
  DrvContext* c = side.ctx;
  List(2);
  ItemSetRaw(c, 176, 0);  // rdmUseUserMacro off
  ItemSetRaw(c, kMatchingLine, 206);
  const int depth = CtxSnapshotDepth(c);
  CtxBroadcastEvent(c, kFmEventCmmChanged, nullptr);
  EXPECT_EQ(ItemGetRaw(c, kMatchingLine, nullptr), 206u);
  EXPECT_EQ(CtxSnapshotDepth(c), depth);
}

namespace {

constexpr const char* kRoleVar = "ZELT_CMM_ROLE";

// The names of the listed profiles.
std::multiset<std::u16string> ListedNames(DrvContext* ctx) {
  std::multiset<std::u16string> out;
  const int count = FmCmmGetProfileCount(ctx);
  for (int i = 0; i < count; ++i) out.insert(Get(ctx, Section(ctx, i), u"rdmColorMatchingMode"));
  return out;
}

}  // namespace

// The child side: "add:K" appends "New", "delete:K" deletes profile 1, each
// with the process killed at the K-th ini write. Exit 0 when done.
TEST(CmmChild, Play) {
  const char* role = std::getenv(kRoleVar);
  if (!role || !role[0]) GTEST_SKIP() << "runs only as a child process";
  CmmProfilesSide side;
  if (!side.open(false)) std::_Exit(2);
  const std::string r = role;
  const int k = std::atoi(r.c_str() + r.find(':') + 1);
  zplat::faults::arm("profile.written.kill", k, 1);
  if (r.rfind("add:", 0) == 0) {
    FmCmmSetExchangeText(side.ctx, kFmCmmName, u"New");
    FmCmmSetExchangeText(side.ctx, kFmCmmFile, u"C:\\profiles\\new.rcm");
    FmCmmAppendProfile(side.ctx);
  } else {
    FmCmmDeleteProfile(side.ctx, 1);
  }
  std::_Exit(0);
}

// Killed at any write, an add or a delete leaves the list as it was or as
// it becomes: every listed index has its texts, nothing listed is lost but
// the deleted profile.
TEST_F(CmmProfiles, AKilledAddOrDeleteLeavesAWholeList) {
  DrvContext* c = side.ctx;
  for (const char* op : {"add", "delete"}) {
    bool completed = false;
    for (int k = 0; k < 60 && !completed; ++k) {
      List(5);
      for (int i = 5; i < 8; ++i) ProfWriteString(Section(c, i).c_str(), nullptr, nullptr, Ini(c).c_str());
      const int code =
          zelt::test::waitChild(zelt::test::spawnSelf("CmmChild.Play", kRoleVar, std::string(op) + ":" + std::to_string(k)));
      ASSERT_TRUE(code == 86 || code == 0) << op << " " << k << " exit " << code;
      completed = code == 0;
      const int count = FmCmmGetProfileCount(c);
      const std::multiset<std::u16string> names = ListedNames(c);
      for (const std::u16string& n : names) EXPECT_NE(n, u"<none>") << op << " " << k;
      if (std::string(op) == "add") {
        ASSERT_TRUE(count == 5 || count == 6) << k;
        for (const char16_t* n : {u"P0", u"P1", u"P2", u"P3", u"P4"}) EXPECT_EQ(names.count(n), 1u) << k;
        if (count == 6) { EXPECT_EQ(names.count(u"New"), 1u) << k; }
      } else {
        ASSERT_TRUE(count == 5 || count == 4) << k;
        for (const char16_t* n : {u"P0", u"P2", u"P3", u"P4"}) EXPECT_GE(names.count(n), 1u) << k;
        if (count == 4) { EXPECT_EQ(names.count(u"P1"), 0u) << k; }
      }
    }
    EXPECT_TRUE(completed) << op;
  }
}
