// Creation of a context's DEVMODE buffer, the reset to the model defaults
// and the private-part checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devmode_fixture.h"
#include "settings/ctx_services.h"

namespace {

using zelt::test::DevmodeTest;

TEST_F(DevmodeTest, FreshBufferHasTheGoldenPrivateHeader) {
  DrvContext* c = build();
  ASSERT_NE(c, nullptr);
  BYTE golden[148] = {};
  std::memcpy(golden + 0, "ZELT", 4);
  // 224: rdmJobBinder 0.
  std::memcpy(golden + 8, "TV76D170.ini", 12);
  std::memcpy(golden + 24, "01.00", 5);
  std::memcpy(golden + 40, "01.00", 5);
  std::memcpy(golden + 56, "DEDAREZ", 8);
  golden[64] = 5;
  // 285-348: both quick blocks zero.
  std::memcpy(golden + 129, "priv", 4);
  golden[133] = 1016 & 0xFF;
  golden[134] = 1016 >> 8;
  golden[137] = 330 & 0xFF;
  golden[138] = 330 >> 8;
  golden[143] = 1236 & 0xFF;
  golden[144] = 1236 >> 8;
  golden[145] = 6500 & 0xFF;
  golden[146] = 6500 >> 8;
  const BYTE* got = bytes(c) + 220;
  for (size_t i = 0; i < sizeof golden; ++i) EXPECT_EQ(got[i], golden[i]) << "byte " << 220 + i;
  EXPECT_EQ(get16(bytes(c) + 68), 220);
  EXPECT_EQ(get16(bytes(c) + 70), 1016);
  EXPECT_EQ(DmCheckPrivateFull(reinterpret_cast<DEVMODEW*>(bytes(c)), nullptr), 1);
}

TEST_F(DevmodeTest, FlagBytesTakeTheirDefaults) {
  DrvContext* c = build();
  ASSERT_NE(c, nullptr);
  const BYTE* f = bytes(c) + 1218;
  const BYTE expected[18] = {
      0,                                       // 1218 rdmPLInstalled: no preview companion
      1,                                       // 1219 rdmCallSrc
      BYTE(SysIsNt5OrLater() ? 2 : 1),         // 1220 rdmOSKind
      1,                                       // 1221 rdmBatchInst
      0, 0, 0,                                 // 1222-1224
      BYTE(ItemGetRaw(c, 36, nullptr) != 0),   // 1225 rdmPresentUIMode
      BYTE(SysIsBidiEnabled(c)),               // 1226 rdmBidiSupport
      0,                                       // 1227 rdmServerClientMode: a local queue
      0, 0, 0, 0, 0,                           // 1228-1232
      BYTE(SysIsTerminalServerCached(c->printer)),  // 1233 rdmTSE
      1,                                       // 1234 rdmAdmin: flag 0x200 counts as administrator
      0,                                       // 1235 rdmBidiFunc: not written
  };
  for (int i = 0; i < 18; ++i) EXPECT_EQ(f[i], expected[i]) << "byte " << 1218 + i;
}

TEST_F(DevmodeTest, ResetRunsItsStepsInOrder) {
  DrvContext* c = build();
  ASSERT_NE(c, nullptr);
  zelt::test::StepLogClear();
  DmResetToDefaults(c);
  EXPECT_STREQ(zelt::test::StepLogText(),
               "DmSetPublicDefaults ItemApplyFallbackRules(1) DmApplyItemsToPublicBase "
               "PdataIsCompanionInstalled(2) PdataIsCompanionInstalled(8)");
  // Host-derived items and the driver version.
  WCHAR text[40] = {};
  ItemGetText(c, ItemFind(c, 115), text);
  EXPECT_EQ(std::u16string(text), u"Arial");
  ItemGetText(c, ItemFind(c, 1292), text);
  EXPECT_EQ(std::u16string(text), u"9.00");
  EXPECT_EQ(ItemGetRaw(c, 169, nullptr), 1u);  // "ZELTus.chm" / no "HelpFileName": us
  // Character sets of the ANSI code page 1252 (ANSI: 2); no defaults ini, so
  // no driver identifier.
  EXPECT_EQ(ItemGetRaw(c, 613, nullptr), 2u);
  EXPECT_EQ(ItemGetRaw(c, 614, nullptr), 2u);
  EXPECT_EQ(ItemGetRaw(c, 686, nullptr), 2u);
  EXPECT_EQ(ItemGetRaw(c, 684, nullptr), 0u);
}

TEST_F(DevmodeTest, ResetDerivesPresetAndKeepsTableSlotsEmpty) {
  // rdmPresetNo 121 is preset 2.
  useModelText("*FileVersion: 9.00\n*OpenUI *ZLD_rdmPresetNo: Numeric\n*NumericValue: \"0 121 0 200\"\n"
               "*CloseUI: *ZLD_rdmPresetNo\n");
  DrvContext* c = build();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(ItemGetRaw(c, 37, nullptr), 2u);
  EXPECT_EQ(DmGetVarTable(c->devmode, kItemInstOptionFont), nullptr);
}

TEST_F(DevmodeTest, ResetWithoutPresetDefaultGivesPresetZero) {
  useModelText("*FileVersion: 9.00\n*OpenUI *ZLD_rdmPresetNo: Numeric\n*NumericValue: \"0 0 0 200\"\n"
               "*CloseUI: *ZLD_rdmPresetNo\n");
  DrvContext* c = build();
  ASSERT_NE(c, nullptr);
  DmResetToDefaults(c);
  EXPECT_EQ(ItemGetRaw(c, 37, nullptr), 0u);  // not -119
}

TEST_F(DevmodeTest, CreateFailsCleanlyWhenTheBlockCannotBeAllocated) {
  DrvContext* c = build();
  ASSERT_NE(c, nullptr);
  DevmodeBuffer* own = c->devmode;
  zplat::faults::arm("alloc", 0, 1);
  EXPECT_EQ(DmCreateDefaultRecord(c, 0), nullptr);
  zplat::faults::disarm("alloc");
  EXPECT_EQ(c->devmode, own);
  EXPECT_EQ(DmCreateDefaultRecord(nullptr, 0), nullptr);
}

// The queue's DEVMODE: adopted in modes 0-2 when its private part passes the
// size check; laid over the defaults in mode 3 only when it passes in full.
TEST_F(DevmodeTest, QueueDevmodeIsAdoptedOrLaidOverTheDefaults) {
  DrvContext* base = build();
  ASSERT_NE(base, nullptr);
  std::vector<BYTE> dm = record(base);
  put16(dm.data() + 78, 5);           // dmPaperSize: a mark of the queue's record
  put16(dm.data() + 363, 9999);       // bogus section bases
  put16(dm.data() + 365, 60000);
  zelt::test::addFixtureQueue(u"Q2", std::string(dm.begin(), dm.end()));
  HANDLE q2 = open(u"Q2");

  struct Row {
    WORD mode;
    DWORD version;  // private version of the queue's record
    bool adopted, overlaid, reset;
  };
  const Row rows[] = {
      {0, 330, true, false, false},
      {1, 330, true, false, false},
      {3, 330, false, true, true},
      {0, 329, true, false, false},  // the size check ignores the version
      {3, 329, false, false, true},  // the overlay wants the full check
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.mode << " version " << r.version);
    put32(dm.data() + 357, r.version);
    zelt::test::addFixtureQueue(u"Q2", std::string(dm.begin(), dm.end()));
    DrvContext* c = CtxBuild(q2, q2, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    zelt::test::StepLogClear();
    DevmodeBuffer* fresh = DmCreateDefaultRecord(c, r.mode);
    ASSERT_NE(fresh, nullptr);
    std::string log = zelt::test::StepLogText();
    EXPECT_EQ(log.find("DmSetPublicDefaults") != std::string::npos, r.reset) << log;
    EXPECT_EQ(get16(fresh->bytes + 78), (r.adopted || r.overlaid) ? 5 : 9);
    EXPECT_EQ(get16(fresh->bytes + 361), 0);
    EXPECT_EQ(get16(fresh->bytes + 363), 1236);
    EXPECT_EQ(get16(fresh->bytes + 365), 6500);
    if (r.adopted) {
      // The work section is defaulted afresh and the driver version stamped.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(fresh->bytes + 6500 + 4048)), "9.00");
    }
    SysFreeBlock(fresh);
    CtxFree(c, 5);
  }
}

// The checks against the static model record.
TEST_F(DevmodeTest, PrivateChecksTable) {
  DrvContext* c = build();
  ASSERT_NE(c, nullptr);
  struct Row {
    const char* what;
    size_t at;
    DWORD value;
    int width;
    int full, model, size;
  };
  const Row rows[] = {
      {"as written", 0, 0, 0, 1, 1, 1},
      {"other tag", 349, 0x12345678, 4, 0, 0, 0},
      {"other size", 353, 1000, 4, 0, 1, 0},
      {"older version", 357, 329, 4, 0, 1, 1},
      {"other machine", 368, 7, 1, 0, 0, 0},
      {"other driver type", 811, 1, 1, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<BYTE> dm = record(c);
    if (r.width == 4) put32(dm.data() + r.at, r.value);
    if (r.width == 1) dm[r.at] = static_cast<BYTE>(r.value);
    auto* rec = reinterpret_cast<const DEVMODEW*>(dm.data());
    EXPECT_EQ(DmCheckPrivateFull(rec, nullptr), r.full);
    EXPECT_EQ(DmCheckPrivateModel(rec, nullptr), r.model);
    EXPECT_EQ(DmCheckPrivateSize(rec), r.size);
  }
  EXPECT_EQ(DmCheckPrivateFull(nullptr, nullptr), 0);
  EXPECT_EQ(DmCheckPrivateModel(nullptr), 0);
}

TEST_F(DevmodeTest, ResetToModelDefaultUsesTheMappedSetter) {
  useModelText("*FileVersion: 9.00\n*OpenUI *ZLD_dmOrientation: PickOne\n*DefaultZLD_dmOrientation: DMORIENTATION_2\n"
               "*ZLD_dmOrientation DMORIENTATION_1: \"\"\n*ZLD_dmOrientation DMORIENTATION_2: \"\"\n"
               "*CloseUI: *ZLD_dmOrientation\n");
  DrvContext* c = build();
  ASSERT_NE(c, nullptr);
  ItemSetRaw(c, 7, 1);
  ItemResetToModelDefault(c, 7);  // the mapped value of landscape
  EXPECT_EQ(ItemGetRaw(c, 7, nullptr), 2u);
  EXPECT_EQ(ItemResetToModelDefault(c, 9999), 0u);
}

}  // namespace
