// The merge of a caller's DEVMODE into a context: the order of its steps for
// each caller's flag word, the decision on the private part, the bytes that
// survive, failures and the quick-settings block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devmode_fixture.h"
#include "device/outside_libraries.h"
#include "plugin_fixture.h"
#include "storage/data_folders.h"
#include "settings/ctx_services.h"
#include "settings/step_trace.h"
#include "storage/library_storage.h"
#include "test_library.h"

namespace {

using zelt::test::DevmodeTest;
using zelt::test::driverFolderOf;
using zelt::test::setEnabledPlugins;
using zelt::test::writePluginIni;

// A module that records the merge's events in the step log.
int recordEvent(DrvContext*, DWORD code, void*, void*) {
  if (code == 52) DmNoteStep("event52");
  if (code == 59) DmNoteStep("event59");
  if (code == 60) DmNoteStep("event60");
  return 0;
}
const FeatureModule kRecorder[1] = {{0, nullptr, nullptr, nullptr, recordEvent}};

class MergeTest : public DevmodeTest {
 protected:
  void SetUp() override {
    zelt::test::setModuleTable(kRecorder, 1);
    DevmodeTest::SetUp();
    ctx = build();
    ASSERT_NE(ctx, nullptr);
    incoming = record(ctx);
  }
  void TearDown() override {
    DevmodeTest::TearDown();
    zelt::test::setModuleTable(nullptr, 0);
    zelt::test::setSettingsBuilds(kSettingsBuildShared);
  }
  int merge(DWORD flags, bool withIncoming = true) {
    zelt::test::StepLogClear();
    return DmMergeIncoming(ctx, withIncoming ? reinterpret_cast<const DEVMODEW*>(incoming.data()) : nullptr, flags);
  }
  // Marks the incoming private part through rdmHFString (114, ANSI 33 at 469).
  void markIncoming(const char* text) {
    std::memset(incoming.data() + 469, 0, 33);
    std::memcpy(incoming.data() + 469, text, std::strlen(text));
  }
  // The step log reduced to the merge's own steps: the calls that the
  // public-field and paper functions make inside a step are left out.
  static std::string steps() {
    static const char* const kSteps[] = {"DmApplyQuickSettings", "PlugIsTintBlockEnabled", "PlugFindTintBlockPath",
                                         "LockLoadValues", "DmMergePublicFields", "GrDmMergePublicFields",
                                         "PdataIsCompanionInstalled(2)",
                                         "PdataIsCompanionInstalled(8)", "JcReadItemsOnce", "PdataLoadClass",
                                         "PlugApplyUiControls", "DmApplyPublicToItems", "event52",
                                         "ItemRunAllTransacts", "DmApplyItemsToPublic", "DmSetOutputPaperItems",
                                         "event59", "event60"};
    std::string log = zelt::test::StepLogText(), out, word;
    for (size_t at = 0; at <= log.size(); ++at) {
      if (at < log.size() && log[at] != ' ') {
        word += log[at];
        continue;
      }
      for (const char* k : kSteps)
        if (word == k) out += (out.empty() ? "" : " ") + word;
      word.clear();
    }
    return out;
  }
  std::string hfString() { return std::string(reinterpret_cast<const char*>(bytes(ctx) + 469)); }

  DrvContext* ctx = nullptr;
  std::vector<BYTE> incoming;
};

TEST_F(MergeTest, UnrequestedMergeChangesNothing) {
  ctx->work->mergeFlags = 0x1234;
  std::vector<BYTE> before(bytes(ctx), bytes(ctx) + kDmBufferSize);
  markIncoming("OTHER");
  EXPECT_EQ(merge(0x4 | 0x400000), 1);
  EXPECT_STREQ(zelt::test::StepLogText(), "");
  EXPECT_EQ(ctx->work->mergeFlags, 0x1234u);
  EXPECT_EQ(std::memcmp(before.data(), bytes(ctx), kDmBufferSize), 0);
}

// Each caller's flag word runs its own step groups, in the fixed order.
TEST_F(MergeTest, StepOrderForEachCallersFlags) {
  const char* Q = "DmApplyQuickSettings ";
  const char* T = "PlugIsTintBlockEnabled PlugFindTintBlockPath ";
  const char* L = "LockLoadValues ";
  // The resolution limit at the end of the print-quality merge brings the
  // paper items in line; a settings-file load does not ask it.
  const char* M = "DmMergePublicFields DmSetOutputPaperItems PdataIsCompanionInstalled(2) PdataIsCompanionInstalled(8) ";
  const char* MFile = "DmMergePublicFields PdataIsCompanionInstalled(2) PdataIsCompanionInstalled(8) ";
  // The graphics library's build: its own public fields, no companions.
  const char* G = "GrDmMergePublicFields DmSetOutputPaperItems ";
  const char* J = "JcReadItemsOnce ";
  const char* P = "PdataLoadClass ";
  const char* U = "PlugApplyUiControls ";
  const char* A = "DmApplyPublicToItems event52 ";
  // The transacts are real now and leave no mark in the step log.
  const char* R = "";
  const char* Items = "DmApplyItemsToPublic";
  const char* Paper = "DmSetOutputPaperItems";
  struct Row {
    const char* caller;
    DWORD flags;
    bool incoming;
    std::string log;
    int builds = kSettingsBuildShared;
  };
  const Row rows[] = {
      {"document sheets", 0x2000000, true, std::string(Q) + M + A + Paper},
      {"document sheets, DM_PROMPT", 0x2000004, true, std::string(Q) + T + L + M + J + P + U + A + R + Items},
      {"document sheets, DM_IN_BUFFER", 0x2000008, true, std::string(Q) + T + M + A + Paper},
      {"document sheets, both", 0x200000C, true, std::string(Q) + T + L + M + J + P + U + A + R + Items},
      {"no sheets, no DM_IN_BUFFER", 0x22000008, false, std::string(T) + M + A + Paper},
      {"no sheets, DM_IN_BUFFER", 0x22000008, true, std::string(Q) + T + M + A + Paper},
      {"no sheets, DM_PROMPT", 0x2200000C, true, std::string(Q) + T + L + M + J + P + U + A + R + Items},
      {"printer sheets", 0x400000A, false, std::string(T) + L + M + P + A + R + Paper},
      {"conversion", 0x4000008, false, std::string(T) + L + M + P + A + R + Paper},
      {"print-queue check", 0x8000008, true, std::string(Q) + T + L + M + P + A + R + Paper},
      {"device capabilities", 0x1000008, true, std::string(Q) + T + M + A + R + Paper},
      {"settings-file load", 0x10000008, false, std::string(T) + MFile + U + A + R + Paper},
      {"feature module", 0x408000C, false, std::string(T) + L + M + J + P + U + A + R + Items},
      // The graphics library: no quick block, no companion or job-control
      // read; by the masks, the lock and class-1 steps at StartDoc only.
      {"graphics enable", 0x10008, true, std::string(T) + G + A + R + Paper, kSettingsBuildGraphics},
      {"graphics StartDoc", 0x20008, true, std::string(T) + L + G + P + U + A + R + Paper, kSettingsBuildGraphics},
      // The exclusion library: no quick block, whatever the record holds;
      // its application and no-DEVMODE merges load the locks and the stored
      // document settings.
      {"exclusion, application DEVMODE", 0x2220000a, true, std::string(T) + L + M + P + U + A + R + Paper,
       kSettingsBuildExclude},
      {"exclusion, no DEVMODE", 0x2260000a, false, std::string(T) + L + M + P + U + A + R + Paper,
       kSettingsBuildExclude},
      {"exclusion, settings-file load", 0x10000008, false, std::string(T) + MFile + U + A + R + Paper,
       kSettingsBuildExclude},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.caller);
    zelt::test::setSettingsBuilds(r.builds);
    ASSERT_EQ(merge(r.flags, r.incoming), 1);
    EXPECT_EQ(steps(), r.log);
    EXPECT_EQ(ctx->work->mergeFlags, r.flags);
    EXPECT_EQ(ItemGetRaw(ctx, 1039, nullptr), (r.flags & 0x4) ? 1u : 0u);  // wdmCtrlWorkPrompt
    EXPECT_EQ(ItemGetRaw(ctx, 193, nullptr), 1u);                         // rdmExtOutputEMFSpool
  }
}

TEST_F(MergeTest, SettingsFileLoadLeavesThePromptMarkAlone) {
  ItemSetRaw(ctx, 1039, 1);
  merge(0x10000008, false);
  EXPECT_EQ(ItemGetRaw(ctx, 1039, nullptr), 1u);
}

TEST_F(MergeTest, PrivatePartIsKeptUpgradedOrDiscarded) {
  struct Row {
    const char* what;
    size_t at;
    DWORD value;
    int width;
    bool kept;
    const char* versionLog;  // the version step's calls
  };
  const Row rows[] = {
      {"full pass", 0, 0, 0, true, ""},
      {"version 329: upgrade", 357, 329, 4, true, "SfileCompareDevmodeVersion SfileUpgradeDevmode "},
      {"version 410: keep", 357, 410, 4, true, "SfileCompareDevmodeVersion "},
      {"version 231: discard", 357, 231, 4, false, "SfileCompareDevmodeVersion "},
      {"version 230: discard", 357, 230, 4, false, "SfileCompareDevmodeVersion "},
      {"other machine", 368, 7, 1, false, ""},
      {"other driver type", 811, 1, 1, false, ""},
      {"other tag", 349, 0x41414141, 4, false, ""},
      {"no private part", 70, 0, 2, false, ""},
      {"other driver version", 66, 0x999, 2, false, ""},
      {"damaged signature: kept", 220, 0x21215A5A, 4, true, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    put32(bytes(ctx) + 357, 330);  // W's own part as the driver writes it
    incoming = record(ctx);
    markIncoming("INCOMING");
    put16(incoming.data() + 78, 11);  // dmPaperSize: the public part always lands in S
    if (r.width == 4) put32(incoming.data() + r.at, r.value);
    if (r.width == 2) put16(incoming.data() + r.at, static_cast<WORD>(r.value));
    if (r.width == 1) incoming[r.at] = static_cast<BYTE>(r.value);
    ItemSetText(ctx, ItemFind(ctx, 114), u"OWN");
    ASSERT_EQ(merge(0x1000008), 1);
    std::string log = zelt::test::StepLogText();
    EXPECT_EQ(log.rfind(std::string(r.versionLog) + (r.kept ? "DmApplyQuickSettings" : "Plug"), 0), 0u) << log;
    EXPECT_EQ(hfString(), r.kept ? "INCOMING" : "OWN");
    EXPECT_NE(log.find("DmMergePublicFields"), std::string::npos);
    if (r.value == 329) {
      EXPECT_EQ(get32(bytes(ctx) + 357), 330u);
      EXPECT_EQ(ItemGetRaw(ctx, 1049, nullptr), 330u);  // wdmConvertVersion
    }
    if (r.value == 410) {
      EXPECT_EQ(get32(bytes(ctx) + 357), 410u);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes(ctx) + 220), 4), "ZELT");
    EXPECT_EQ(get16(bytes(ctx) + 361), 0);
    EXPECT_EQ(get16(bytes(ctx) + 363), 1236);
    EXPECT_EQ(get16(bytes(ctx) + 365), 6500);
  }
}

TEST_F(MergeTest, CallBytesStayWhileJobBytesComeIn) {
  BYTE* w = bytes(ctx);
  w[1233] = 0;  // rdmTSE
  w[1234] = 1;  // rdmAdmin
  put32(w + 852, 0x11111111);  // rdmFrontFunc
  put32(w + 1020, 0x00000002); // rdmSupportFunc2Select: job error bit
  incoming[1233] = 1;
  incoming[1234] = 0;
  incoming[1228] = 1;  // rdmUserCodeFIX
  incoming[1229] = 1;  // rdmUserCodeGet
  put32(incoming.data() + 852, 0x22222222);
  put32(incoming.data() + 1020, 0xABCD0001);
  ASSERT_EQ(merge(0x2000008 | 0x400000), 1);
  EXPECT_EQ(w[1233], 0);
  EXPECT_EQ(w[1234], 1);
  EXPECT_EQ(w[1228], 1);
  EXPECT_EQ(w[1229], 1);
  EXPECT_EQ(get32(w + 852), 0x11111111u);
  EXPECT_EQ(get32(w + 1020), 0xABCD0002u);  // bits 0-1 W's, the rest incoming
  put32(incoming.data() + 1020, 0xABCD0001);
  ASSERT_EQ(merge(0x2000008), 1);
  EXPECT_EQ(get32(w + 1020), 0xABCD0001u);
}

TEST_F(MergeTest, LockPrnMethodFollowsPreviewLockAndFlag) {
  struct Row {
    BYTE preview;  // incoming rdmFunc2SelectPreviewFlag (561, bit 7 of byte 1019)
    bool locked;
    DWORD extra;
    BYTE expected;
  };
  const Row rows[] = {
      {0, true, 0, 3},        // locked: W's method comes back
      {0, false, 0, 9},       // not locked: the incoming one stays
      {1, true, 0, 9},        // preview: the incoming one stays
      {0, true, 0x10000, 9},  // caller keeps the incoming one
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << int(r.preview) << r.locked << r.extra);
    bytes(ctx)[1178] = 3;
    ItemSetRaw(ctx, 10424, r.locked ? 1 : 0);  // rdmLock000InfoBitPrintType
    incoming = record(ctx);
    incoming[1178] = 9;
    if (r.preview) incoming[1019] |= 0x80;
    ASSERT_EQ(merge(0x1000008 | r.extra), 1);
    EXPECT_EQ(bytes(ctx)[1178], r.expected);
  }
}

TEST_F(MergeTest, ModelBitsComeFromTheModelDefaults) {
  for (const char* word : {"True", "False"}) {
    SCOPED_TRACE(word);
    const bool on = word[0] == 'T';
    std::string model = "*FileVersion: 9.00\n";
    for (const char* f : {"ZLD_rdmQualityFuncTextBitmapSupport", "ZLD_wdmCustomFunc1"})
      model += std::string("*OpenUI *") + f + ": Boolean\n*Default" + f + ": " + word + "\n*CloseUI: *" + f + "\n";
    useModelText(model);
    ctx = build();
    ASSERT_NE(ctx, nullptr);
    incoming = record(ctx);
    put16(incoming.data() + 576, on ? 0x0000 : 0xFFFF);
    put32(incoming.data() + 896, on ? 0xABCD0000 : 0x00000000);
    ASSERT_EQ(merge(0x2000008), 1);
    EXPECT_EQ(get16(bytes(ctx) + 576), on ? 0x2000 : 0xDFFF);
    EXPECT_EQ(get32(bytes(ctx) + 896), on ? 0xABCD0080u : 0u);  // bits 16-31 incoming
  }
}

TEST_F(MergeTest, ImageFormJobPrintsOnTheSourcePaper) {
  ItemSetRaw(ctx, 1190, 1);
  incoming = record(ctx);
  ItemSetRaw(ctx, 55, 1);
  ItemSetRaw(ctx, 383, 1);
  incoming = record(ctx);
  ASSERT_EQ(merge(0x20008), 1);
  EXPECT_EQ(ItemGetRaw(ctx, 55, nullptr), 0u);
  EXPECT_EQ(ItemGetRaw(ctx, 46, nullptr), 1024u);
  EXPECT_EQ(ItemGetRaw(ctx, 383, nullptr), 0u);
}

TEST_F(MergeTest, TintBlockPluginForcesItsSettings) {
  struct Row {
    int listed, registered;
    int64_t nupKind;
    int16_t orientation;
    uint64_t tint, nupType;
  };
  const Row rows[] = {
      {1, 1, 10, 1, 1, 1},
      {1, 1, 11, 2, 1, 3},
      {1, 0, 10, 1, 0, 7},
      {0, 1, 10, 1, 0, 7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.listed << r.registered << r.nupKind << r.orientation);
    ASSERT_EQ(0u, setEnabledPlugins(u"Q1", r.listed ? std::vector<std::u16string>{kPlugTintBlockIdW} : std::vector<std::u16string>{}));
    const std::string folder = driverFolderOf(SfileGetDriverDir(ctx));
    ASSERT_TRUE(writePluginIni(folder, r.registered ? std::string("[ZavuzUI]\r\nCount=1\r\nPluginID0=") +
                                                          kPlugTintBlockId + "\r\n[" + kPlugTintBlockId +
                                                          "]\r\nInstallPath=tbu.dll\r\n"
                                                    : std::string()));
    ItemSetRaw(ctx, 91, static_cast<uint64_t>(r.nupKind));
    ItemSetRaw(ctx, 92, 7);
    ItemSetRaw(ctx, 60, 1);
    ItemSetRaw(ctx, 7, static_cast<uint64_t>(r.orientation));
    incoming = record(ctx);
    ASSERT_EQ(merge(0x2000008), 1);
    EXPECT_EQ(ctx->work->tintBlock.enabled, static_cast<DWORD>(r.listed));
    EXPECT_EQ(ctx->work->tintBlock.found, static_cast<DWORD>(r.registered));
    EXPECT_EQ(ItemGetRaw(ctx, 540, nullptr), r.tint);
    EXPECT_EQ(ItemGetRaw(ctx, 92, nullptr), r.nupType);
    if (r.tint) {
      EXPECT_EQ(ItemGetRaw(ctx, 91, nullptr), 1u);
      EXPECT_EQ(ItemGetRaw(ctx, 79, nullptr), 1u);
      EXPECT_EQ(ItemGetRaw(ctx, 60, nullptr), 0u);
    }
  }
}

// A quick-settings block is applied once, and only when it came with this
// call's private part; it never stays in W.
TEST_F(MergeTest, QuickBlockAppliesOnlyWithItsOwnPrivatePart) {
  incoming[285] = 1;  // mode
  incoming[286] = 1;  // valid mark
  incoming[287] = 2;
  ASSERT_EQ(merge(0x1000008), 1);
  std::string log = zelt::test::StepLogText();
  EXPECT_NE(log.find("QuickBlockApplied"), std::string::npos) << log;
  // Applied: the public fields are rebuilt from the items whatever the flags.
  std::string merged = steps();
  EXPECT_EQ(merged.substr(merged.size() - std::strlen("DmApplyItemsToPublic")), "DmApplyItemsToPublic") << merged;
  for (int i = 285; i < 317; ++i) EXPECT_EQ(bytes(ctx)[i], 0) << i;

  // Later merges without a record do not fire it again.
  ASSERT_EQ(merge(0x400000A, false), 1);
  EXPECT_EQ(std::string(zelt::test::StepLogText()).find("DmApplyQuickSettings"), std::string::npos);

  // A block that reached W by another way (an older record) is not applied
  // by a merge without a record, and is cleared.
  bytes(ctx)[285] = 2;
  bytes(ctx)[286] = 1;
  ASSERT_EQ(merge(0x400000A, false), 1);
  EXPECT_EQ(std::string(zelt::test::StepLogText()).find("DmApplyQuickSettings"), std::string::npos);
  EXPECT_EQ(bytes(ctx)[285], 0);
  EXPECT_EQ(bytes(ctx)[286], 0);

  // A block in a discarded private part is not applied either.
  incoming[368] = 7;  // another machine
  ASSERT_EQ(merge(0x1000008), 1);
  EXPECT_EQ(std::string(zelt::test::StepLogText()).find("DmApplyQuickSettings"), std::string::npos);
}

TEST_F(MergeTest, KeptPartIsBoundedAndKeepsTheDriversBases) {
  std::memset(incoming.data() + 469, 'A', 33);  // rdmHFString without a terminator
  std::memset(incoming.data() + 502, 'B', 32);  // rdmHFFontName
  put16(incoming.data() + 363, 60000);
  put16(incoming.data() + 365, 1);
  ASSERT_EQ(merge(0x2000008), 1);
  EXPECT_EQ(bytes(ctx)[469 + 32], 0);
  EXPECT_EQ(bytes(ctx)[502 + 31], 0);
  EXPECT_EQ(hfString(), std::string(32, 'A'));
  EXPECT_EQ(get16(bytes(ctx) + 363), 1236);
  EXPECT_EQ(get16(bytes(ctx) + 365), 6500);
}

// Failure of either scratch block returns 0 with W and the work record as
// they were; no block is left behind.
TEST_F(MergeTest, AllocationFailureLeavesTheContextUnchanged) {
  struct Row {
    const char* what;
    DWORD version;
    int failAt;  // allocations to let through before the failing one
  };
  const Row rows[] = {{"scratch", 330, 0}, {"upgrade block", 329, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    put32(bytes(ctx) + 357, 330);  // W's own part as the driver writes it
    incoming = record(ctx);
    markIncoming("INCOMING");
    put32(incoming.data() + 357, r.version);
    ctx->work->mergeFlags = 0x77;
    std::vector<BYTE> before(bytes(ctx), bytes(ctx) + kDmBufferSize);
    zplat::faults::arm("alloc", r.failAt, 1);
    int result = merge(0x2000004);
    zplat::faults::disarm("alloc");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ctx->work->mergeFlags, 0x77u);
    EXPECT_EQ(std::memcmp(before.data(), bytes(ctx), kDmBufferSize), 0);
    // Then it goes through.
    EXPECT_EQ(merge(0x2000004), 1);
    EXPECT_EQ(hfString(), "INCOMING");
  }
}

TEST_F(MergeTest, ShortRecordIsReadOnlyWithinItsBytes) {
  // A record that claims a private part it does not hold: the public part
  // merges, the private part stays W's.
  std::vector<BYTE> small(incoming.begin(), incoming.begin() + 220);
  ItemSetText(ctx, ItemFind(ctx, 114), u"OWN");
  zelt::test::StepLogClear();
  EXPECT_EQ(DmMergeIncomingN(ctx, reinterpret_cast<const DEVMODEW*>(small.data()), small.size(), 0x2000008), 1);
  EXPECT_EQ(hfString(), "OWN");
}

}  // namespace
