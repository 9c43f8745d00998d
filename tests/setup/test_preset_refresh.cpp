// Which default presets qualify, and the rebuild and once-only refresh of a
// printer's preset list from its default set.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "settings/ctx_services.h"
#include "settings/item.h"
#include "setup/setup_batch_run.h"
#include "setup/setup_preset_lines.h"
#include "setup/setup_presets.h"
#include "setup_kit.h"
#include "storage/data_folders.h"

namespace {

using zelt::test::SetupRoot;

// Lookup callback for SetupEvalConditionLine, which hands the map through as arg. Negation is
// applied here and not by the evaluator, so the callback alone settles what '!' means for a name
// it does not know.
int EvalFromMap(void* arg, const char* name, int negate) {
  const auto* values = static_cast<const std::map<std::string, int>*>(arg);
  auto it = values->find(name);
  if (it == values->end()) return 0;  // unknown names are false, also under '!'
  return negate ? !it->second : it->second;
}

// Each operator applies to the result so far. "T | F & F" gives (1 or 0) and 0 = 0, where the
// usual precedence of '&' would give 1; "T | T2 & F2 | T" goes 1, 1, 0, 1. A missing name after an
// operator, as in "T &", leaves the result as it was.
TEST(ConditionLines, LeftToRightWithoutPrecedence) {
  const std::map<std::string, int> v = {{"T", 1}, {"F", 0}, {"T2", 1}, {"F2", 0}};
  struct Row {
    const char* line;
    int expect;
  } rows[] = {
      {"T", 1},           {"F", 0},           {"!F", 1},          {"!T", 0},         {"!UNKNOWN", 0},
      {"T | F & F", 0},   {"F | T & T", 1},   {"T | F & T", 1},   // (a or b) and c
      {"F & T | T", 0},   {"T & F | T", 1},   // a false first name before '&' ends the line
      {"T|F|F", 1},       {"F|F|T", 1},       {"F|F", 0},         {" \tT\t ", 1},    {"", 0},
      {"&&&", 0},         {"|", 0},           {"!", 0},           {"T &", 1},        {"T | T2 & F2 | T", 1},
  };
  for (const Row& r : rows) {
    // The callback's argument is a plain void pointer, which a const map cannot convert to, hence
    // a copy for each row.
    std::map<std::string, int> copy = v;
    EXPECT_EQ(SetupEvalConditionLine(r.line, EvalFromMap, &copy), r.expect) << r.line;
  }
}

// The return value is the number of characters consumed, so a caller can continue from there. In
// the first line that is two blanks, '!', three letters, two blanks and the '&' itself: 9.
TEST(ConditionLines, TokensStopAtBlanksAndOperators) {
  char name[260];
  int negate = 0, andFollows = 0;
  EXPECT_EQ(SetupNextConditionToken("  !ABC  & D", name, &negate, &andFollows), 9);
  EXPECT_STREQ(name, "ABC");
  EXPECT_EQ(negate, 1);
  EXPECT_EQ(andFollows, 1);
  EXPECT_EQ(SetupNextConditionToken("X|Y", name, &negate, &andFollows), 2);
  EXPECT_EQ(andFollows, 0);
  std::string longName(400, 'N');
  // An over-long name is consumed whole, 400 characters, but stored cut to 259 plus the
  // terminator. The rest is therefore not taken for a second name.
  EXPECT_EQ(SetupNextConditionToken(longName.c_str(), name, &negate, &andFollows), 400);
  EXPECT_EQ(strlen(name), 259u);
}

// Either match is enough. File names compare without regard to case: "abcdefgh" matches, while
// "abcdefgQ" differs at the eighth character. For names the "folder\" part does not count; 36
// equal digits match, but an X in the 36th place does not.
TEST(PresetDuplicates, FirstEightOfTheFileOrThirtySixOfTheName) {
  PresetImportEntry entries[2] = {};
  lstrcpynW(entries[0].path, u"C:\\d\\ABCDEFGHxyz.rsr", 260);
  lstrcpynW(entries[0].name, u"Other", 513);
  lstrcpynW(entries[1].path, u"C:\\d\\Q.rsr", 260);
  lstrcpynW(entries[1].name, u"folder\\0123456789012345678901234567890123456789", 513);
  int index = -1;
  EXPECT_EQ(SetupFindPresetDuplicate(u"C:\\s\\abcdefghQQQ.rsr", u"New", 2, entries, &index), 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(SetupFindPresetDuplicate(u"C:\\s\\abcdefgQQQQ.rsr", u"New", 2, entries, &index), 0);
  EXPECT_EQ(SetupFindPresetDuplicate(u"C:\\s\\Z.rsr", u"012345678901234567890123456789012345XXXX", 2, entries, &index),
            1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(SetupFindPresetDuplicate(u"C:\\s\\Z.rsr", u"01234567890123456789012345678901234X", 2, entries, &index), 0);
}

class PresetRefresh : public SetupRoot {
 protected:
  void SetUp() override {
    SetupRoot::SetUp();
    printer_ = AddQueue(u"Office");
    ctx_ = CtxCreate(printer_, printer_, nullptr, 0);
    ASSERT_NE(ctx_, nullptr);
    ini_ = SfileGetPrinterIniPath(ctx_);
    WCHAR folder[260] = {};
    ASSERT_TRUE(SfileResolveSharedDataDir(folder, 260, ctx_));
    shared_ = folder;
    CreateDirectoryW(shared_.c_str(), nullptr);
    WCHAR driver[260] = {};
    ASSERT_NE(SfileQueryDriverDir(printer_, driver, 260), nullptr);
    driverDir_ = driver;
    // The paths below add their own backslash, so a trailing one is dropped first.
    if (driverDir_.back() == u'\\') driverDir_.pop_back();
    // Three default presets; the second has its watermark on.
    set_ = driverDir_ + u"\\SET.rsb";
    // The set file lists .rsd files by number from 1, and each .rsd carries its display name in
    // setname. The matching .rsr in the shared folder is the queue's copy, and it exists for
    // default 3 too, although the list starts without it.
    PutIni(set_, u"us", u"NumDeficonfiles", u"3");
    for (int i = 1; i <= 3; ++i) {
      const std::u16string n(1, char16_t(u'0' + i));
      PutIni(set_, u"us", u"Deficonfiles" + n, u"DEF" + n + u".rsd");
      PutIni(driverDir_ + u"\\DEF" + n + u".rsd", u"us", u"setname", u"Default " + n);
      PutIni(driverDir_ + u"\\DEF" + n + u".rsd", u"us", u"rdmFuncSelectWaterMark", i == 2 ? u"1" : u"0");
      PutIni(shared_ + u"\\DEF" + n + u".rsr", u"Office", u"rdmFuncSelectWaterMark", i == 2 ? u"1" : u"0");
    }
    PutIni(ini_, u"Office", u"DefaultRst", set_);
    ResetList();
    PutIni(shared_ + u"\\USER1.rsr", u"Office", u"rdmFuncSelectWaterMark", u"0");
    // With item 540 at 1, a default whose rdmFuncSelectWaterMark is 1 does not qualify, so default
    // 2 is the one a rebuild drops.
    ItemSetRaw(ctx_, 540, 1);  // the tint-block UI on
  }
  // The list: default 1, default 2, and a user's own preset.
  void ResetList() {
    // Count bounds the entries, which are numbered from 0. All keys are rewritten so that a row
    // starts from the same list whatever an earlier rebuild left.
    PutIni(ini_, u"Office", u"Count", u"3");
    PutIni(ini_, u"Office", u"PresetList0", shared_ + u"\\DEF1.rsr");
    PutIni(ini_, u"Office", u"PresetList0Name", u"Default 1");
    PutIni(ini_, u"Office", u"PresetList1", shared_ + u"\\DEF2.rsr");
    PutIni(ini_, u"Office", u"PresetList1Name", u"Default 2");
    PutIni(ini_, u"Office", u"PresetList2", shared_ + u"\\USER1.rsr");
    PutIni(ini_, u"Office", u"PresetList2Name", u"Mine");
  }
  void TearDown() override {
    // The context is null when SetUp stopped early. It is released before the root under it is
    // torn down.
    if (ctx_) CtxReleaseMode(ctx_, 5);
    zplat::setMessageBoxResponder(nullptr, nullptr);
    SetupRoot::TearDown();
  }
  // Joins the names in list order, so a comparison checks order as well as content. The index is
  // built as one digit and holds only for lists of up to ten entries.
  std::u16string Names() {
    std::u16string out;
    const int n = std::stoi(zelt::test::Narrow(Ini(ini_, u"Office", u"Count", u"0")));
    for (int i = 0; i < n; ++i) out += Ini(ini_, u"Office", u"PresetList" + std::u16string(1, char16_t(u'0' + i)) + u"Name") + u";";
    return out;
  }
  HANDLE printer_ = nullptr;
  DrvContext* ctx_ = nullptr;
  std::u16string ini_, shared_, driverDir_, set_;
};

TEST_F(PresetRefresh, RebuildDropsWhatNoLongerQualifiesAndAddsTheMissing) {
  EXPECT_EQ(SetupRebuildPresetList(ctx_, 0), 1);
  // Default 2 fails the tint-block test; the user's preset stays; default 3
  // is added, the first default is never added twice.
  EXPECT_EQ(Names(), u"Default 1;Mine;Default 3;");
}

TEST_F(PresetRefresh, CancelChangesNothing) {
  zplat::setMessageBoxResponder([](const zplat::MessageBoxRequest&, void*) { return IDCANCEL; }, nullptr);
  const std::u16string before = Names();
  // The second argument 1 makes the rebuild ask first, and Cancel returns 0.
  EXPECT_EQ(SetupRebuildPresetList(ctx_, 1), 0);
  EXPECT_EQ(Names(), before);
}

TEST_F(PresetRefresh, AnUnresolvableDefaultStopsTheRebuild) {
  // The path climbs out of the driver folder. One such entry fails the whole rebuild instead of
  // being skipped, even though the other two defaults resolve.
  PutIni(set_, u"us", u"Deficonfiles2", u"..\\..\\..\\evil.rsd");
  const std::u16string before = Names();
  EXPECT_EQ(SetupRebuildPresetList(ctx_, 0), 0);
  EXPECT_EQ(Names(), before);
}

TEST_F(PresetRefresh, RunsOncePerPrinterByType) {
  // Static because a lambda passed as a plain function pointer cannot capture a local.
  static int notices;
  notices = 0;  // a repeated run counts afresh
  zplat::setMessageBoxResponder(
      [](const zplat::MessageBoxRequest&, void*) {
        ++notices;
        return IDOK;
      },
      nullptr);
  struct Row {
    const char* what;
    int type;
    const char16_t* pack;
    bool terminal;
    bool rebuilt;
  } rows[] = {
      {"type 1", 1, u"0", false, true},
      {"type 2 after a package installation", 2, u"1", false, false},
      {"type 2", 2, u"0", false, true},
      {"type 2 on a terminal server", 2, u"0", true, false},
      {"type 0 on a terminal server", 0, u"0", true, false},
      {"type 0 without a preset dialog", 0, u"0", false, false},
      {"type 0 after a package installation runs as 1", 0, u"1", false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A null value deletes the key. Without this the marker from the first row would stop every
    // later rebuild.
    WritePrivateProfileStringW(u"Office", u"PresetRefresh", nullptr, ini_.c_str());
    PutIni(ini_, u"Office", u"PackInstallDone", r.pack);
    ResetList();
    TerminalServer(r.terminal);
    // The call returns 1 whether or not it rebuilt, so the marker and the list have to tell the
    // two apart.
    EXPECT_EQ(SetupRefreshDefaultPresets(ctx_, r.type), 1);
    EXPECT_EQ(Ini(ini_, u"Office", u"PresetRefresh") == u"1", r.rebuilt);
    EXPECT_EQ(Names() == u"Default 1;Mine;Default 3;", r.rebuilt);
  }
  EXPECT_EQ(notices, 1);  // type 2 tells the user first; type 0 only before its dialog
  // Once marked, never again.
  ResetList();
  TerminalServer(false);
  // The last row rebuilt and left the marker at 1. Type 1 would otherwise run here, so default 2
  // staying in the list shows that the marker alone stopped it.
  EXPECT_EQ(SetupRefreshDefaultPresets(ctx_, 1), 1);
  EXPECT_EQ(Names(), u"Default 1;Default 2;Mine;");
}

}  // namespace

namespace {

// The confirm callback receives only the context, so the ini path and the probe's result pass
// through globals that the test sets beforehand.
std::u16string g_listIni;
bool g_mutexFree = false;

// Question 10017 answered OK while another process adds a preset to the
// list and the question is open.
int ConfirmWhileAnotherAdds(DrvContext*) {
  // Count is written last, so the new entry is complete before the list includes it.
  WritePrivateProfileStringW(u"Office", u"PresetList3", u"C:\\_zelt\\LATE.rsr", g_listIni.c_str());
  WritePrivateProfileStringW(u"Office", u"PresetList3Name", u"Late", g_listIni.c_str());
  WritePrivateProfileStringW(u"Office", u"Count", u"4", g_listIni.c_str());
  // A Windows mutex can be taken again by the thread that owns it, so only another thread can tell
  // whether the rebuild holds it. The zero wait keeps a held mutex from blocking the probe, and
  // the join makes the flag ready to read.
  std::thread probe([] {
    HANDLE m = CreateMutexW(nullptr, FALSE, u"Global\\ZeltMutexTse");
    if (!m) return;
    if (WaitForSingleObject(m, 0) == WAIT_OBJECT_0) {
      g_mutexFree = true;
      ReleaseMutex(m);
    }
    CloseHandle(m);
  });
  probe.join();
  return IDOK;
}

// The question is asked without the settings mutex, and after it only the
// entries asked about leave the list: one added meanwhile stays.
TEST_F(PresetRefresh, OnlyTheEntriesAskedAboutLeaveAfterTheQuestion) {
  g_listIni = ini_;
  g_mutexFree = false;
  EXPECT_EQ(SetupRebuildPresetListWith(ctx_, ConfirmWhileAnotherAdds), 1);
  EXPECT_TRUE(g_mutexFree);
  // Default 2 leaves, Mine and Late move up, and default 3 goes to the end. Writing back the list
  // as read before the question would have lost Late.
  EXPECT_EQ(Names(), u"Default 1;Mine;Late;Default 3;");
}

}  // namespace
