// The exclusion library's session-start rule for the stored device state,
// its device query without a dialog, and the last error a failed query
// leaves on an application handle: against the bidi fake in the driver
// folder.
#include <gtest/gtest.h>

#include <string>

#include "bidi_fixture.h"
#include "device/bidi_errors.h"
#include "device/bidi_query.h"
#include "device/bidi_shared_ini.h"
#include "model_context.h"
#include "queries/exc_queries.h"
#include "settings/devmode_layout.h"
#include "setup/setup_files.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"

namespace {

using zelt::test::bidiLog;
using zelt::test::bidiScript;

class ExcDeviceQuery : public zelt::test::ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(zelt::test::placeBidiFake(ctx));
    ASSERT_EQ(SfileCreateSharedDataDirCtx(ctx), 1);
    WCHAR path[MAX_PATH] = {};
    ASSERT_TRUE(SetupMakeSharedDataPath(path, MAX_PATH, u"TV00C171.ini", ctx));
    sharedIni = path;
    // The library's entry point sets the hook; these programs link the
    // shared code alone.
    BidiSetFailedSlotHook(ApiMapBidiError);
  }
  void TearDown() override {
    BidiSetFailedSlotHook(nullptr);
    ApiSetErrorSlot(ctx, nullptr);
    ModelContextTest::TearDown();
  }
  // The stored state a case starts from: the printer-data flag's bit 0, and
  // the shared ini's "BidiFlag" (NULL: no key).
  void store(int printerBit, const char16_t* iniFlag) {
    ASSERT_TRUE(zplat::spooler::setData(u"Q1", u"PrinterDriverData", u"BidiFlag", REG_BINARY,
                                        std::string(1, char(printerBit)) + std::string(3, '\0')));
    BidiClearSharedIni(ctx);
    if (iniFlag) {
      ASSERT_TRUE(ProfWriteString(ctx->work->printerSection, u"BidiFlag", iniFlag, sharedIni.c_str()));
    }
  }
  void setSupport(bool on) {
    ProfWriteString(SfileGetLanguageCode(ctx), u"bIsBIDISupportForZELT", on ? u"1" : u"0",
                    SfileGetPrinterIniPath(ctx));
  }
  bool fakeAsked() { return bidiLog().find("entry") != std::string::npos; }
  DrvContext* ctx = nullptr;
  std::u16string sharedIni;
};

// Which stored flag decides, and what follows from it.
TEST_F(ExcDeviceQuery, RestoreTakesTheStoredFlagOrAsksOnlyWhenTold) {
  struct Case {
    const char* what;
    const char16_t* iniFlag;  // NULL: no key
    int printerBit;
    DWORD serverClient;
    int queryNow;
    bool support;
    int source;  // BidiFlagSource
    int result;
    DWORD biDirect;
    bool asked;
  } cases[] = {
      {"printer bit set, no ini key", nullptr, 1, 0, 1, true, kBidiFlagFromPrinterData, 1, 1, false},
      {"printer bit set, model without support", nullptr, 1, 0, 1, false, kBidiFlagFromPrinterData, 1, 0, false},
      {"printer bit clear, query now", nullptr, 0, 0, 1, true, kBidiFlagFromPrinterData, 1, 1, true},
      {"printer bit clear, no query", nullptr, 0, 0, 0, true, kBidiFlagFromPrinterData, 0, 0, false},
      {"ini 1 over a clear printer bit", u"1", 0, 0, 0, true, kBidiFlagFromSharedIni, 1, 1, false},
      {"ini 0 over a set printer bit, no query", u"0", 1, 0, 0, true, kBidiFlagFromSharedIni, 0, 0, false},
      {"ini 0 over a set printer bit, query now", u"0", 1, 0, 1, true, kBidiFlagFromSharedIni, 1, 1, true},
      {"ini 2 counts as set", u"2", 0, 0, 0, true, kBidiFlagFromSharedIni, 1, 1, false},
      {"server client: printer bit, ini ignored", u"0", 1, 1, 0, true, kBidiFlagFromPrinterData, 1, 1, false},
      {"server client: clear bit, ini 1 ignored", u"1", 0, 1, 0, true, kBidiFlagFromPrinterData, 0, 0, false},
      {"query now, model without support", nullptr, 0, 0, 1, false, kBidiFlagFromPrinterData, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store(c.printerBit, c.iniFlag);
    setSupport(c.support);
    CtxSetServerClientMode(ctx, c.serverClient);
    CtxSetBiDirect(ctx, c.biDirect ? 0 : 1);
    zelt::test::clearBidiLog();
    int source = -1;
    BidiStoredFlag(ctx, &source);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(ExcRestoreBidiState(ctx, c.queryNow), c.result);
    EXPECT_EQ(CtxGetBiDirect(ctx), c.biDirect);
    EXPECT_EQ(fakeAsked(), c.asked) << bidiLog();
    // The graphics library reads the same flag from the same place.
    CtxSetBiDirect(ctx, 5);
    store(c.printerBit, c.iniFlag);
    GrSetBiDirectFromStoredFlag(ctx);
    EXPECT_EQ(CtxGetBiDirect(ctx), DWORD(BidiStoredFlag(ctx, nullptr)));
  }
}

TEST_F(ExcDeviceQuery, QueryDeviceRunsTheFullQueryWithoutADialog) {
  store(0, nullptr);
  EXPECT_EQ(ExcQueryDevice(ctx), 1);
  EXPECT_EQ(CtxGetBiDirect(ctx), 1u);
  // The full read set's kind; no wait dialog (a message box or window
  // would fail the test).
  const std::string log = bidiLog();
  const size_t at = log.find("query kind=0x");
  ASSERT_NE(at, std::string::npos) << log;
  const unsigned long kind = std::stoul(log.substr(at + 11), nullptr, 16);
  EXPECT_EQ(kind & kBidiKindFull, kBidiKindFull) << log;
  EXPECT_NE(log.find("result=1", at), std::string::npos) << log;
}

// Each of the five places where a failed slot's last error is read, with
// errors in the table and outside it: an application handle's last error
// is the translation; the query's own answer is as without the handle.
TEST_F(ExcDeviceQuery, EachFailurePointMapsItsLastError) {
  struct Point {
    const char* key;
    int resultOn102;  // the query's result when the error is 102
  } points[] = {{"fail.open", 0}, {"no-device", 0}, {"fail.model", 0}, {"fail.query", 1}, {"fail.category", 1}};
  const long errors[] = {0, 2, 10, 14, 31, 56, 102, -1};
  for (const Point& p : points) {
    for (long e : errors) {
      SCOPED_TRACE(std::string(p.key) + "=" + std::to_string(e));
      store(0, nullptr);
      DWORD slot = 7777;
      ApiSetErrorSlot(ctx, &slot);
      bidiScript(std::string(p.key) + "=" + std::to_string(e) + "\n");
      const int expectedResult = std::string(p.key) == "fail.category" ? 1 : e == 102 ? p.resultOn102 : 0;
      EXPECT_EQ(ExcQueryDevice(ctx), expectedResult) << bidiLog();
      EXPECT_EQ(slot, DWORD(ApiLookupError(int32_t(e), kBidiErrorMap)));
      if (!expectedResult) {
        EXPECT_EQ(CtxGetBiDirect(ctx), 0u);
      }
      ApiSetErrorSlot(ctx, nullptr);
    }
  }
}

TEST_F(ExcDeviceQuery, AnExclusionSessionContextRecordsNothing) {
  DrvContext other{};
  WorkRecord work{};
  other.work = &work;
  DWORD handleSlot = 7777;
  ApiSetErrorSlot(&other, &handleSlot);  // an application handle's context
  bidiScript("fail.open=14\n");
  EXPECT_EQ(ExcRestoreBidiState(ctx, 1), 0);
  EXPECT_EQ(handleSlot, 7777u);
  ApiSetErrorSlot(&other, nullptr);
}

TEST(ExcBidiErrorMap, TheTwentyRowsAndEverythingElse) {
  const int32_t rows[][2] = {{2, 200},  {7, 200},  {14, 201}, {10, 202}, {5, 200},  {103, 200}, {59, 200},
                             {101, 200}, {102, 0},  {55, 200}, {56, 201}, {57, 200}, {8, 200},   {9, 200},
                             {58, 200}, {60, 200}, {1, 200},  {6, 200},  {17, 200}, {18, 200}};
  for (const auto& r : rows) EXPECT_EQ(ApiLookupError(r[0], kBidiErrorMap), r[1]) << r[0];
  for (int32_t unknown : {31, -1, 0x7FFFFFFF, 0}) EXPECT_EQ(ApiLookupError(unknown, kBidiErrorMap), 200) << unknown;
}

TEST(ExcWin98Family, OnlyWin9xWithAMinorVersionAboveZero) {
  struct Case {
    DWORD platform, major, minor;
    int expected;
  } cases[] = {{2, 10, 0, 0}, {2, 5, 1, 0}, {1, 4, 10, 1}, {1, 4, 90, 1}, {1, 4, 0, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(zplat::updateMachine([&](zplat::MachineState& m) {
      m.platformId = c.platform;
      m.osMajor = c.major;
      m.osMinor = c.minor;
    }));
    EXPECT_EQ(ApiIsWin98Family(), c.expected) << c.platform << " " << c.minor;
  }
}

}  // namespace
