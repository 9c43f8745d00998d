// Handles and versions: the version read from the model ini, init, enable's
// slots and failures, disable, the last error, stale handles and the
// printer fields of nested opens.
#include "api_kit.h"
#include "device/bidi_errors.h"

namespace {

using zelt::test::ApiTest;

struct VersionCase {
  const char16_t* ini;  // "ZELTAPIVer", or NULL for no ZELTAPI section
  int32_t answer;
  int32_t inEffect;     // with the version in effect 7 before the call
};

TEST_F(ApiTest, CheckApiVerReadsTheModelIniAndSetsBothVersions) {
  const VersionCase cases[] = {
      {nullptr, 3, 3}, {u"25", 20, 7}, {u"20", 20, 7}, {u"12", 12, 7}, {u"2", 2, 2}, {u"0", 0, 0}, {u"-5", -5, -5},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.ini ? std::string(c.ini, c.ini + std::char_traits<char16_t>::length(c.ini)) : "none");
    if (c.ini) setIniVersion(c.ini);
    else WritePrivateProfileStringW(u"ZELTAPI", nullptr, nullptr, modelIni.c_str());
    ApiSetVersionInEffect(7);
    EXPECT_EQ(ApiCheckVersion("Q1"), c.answer);
    EXPECT_EQ(ApiHighestVersion(), c.answer);
    EXPECT_EQ(ApiVersionInEffect(), c.inEffect);
  }
}

TEST_F(ApiTest, NamesThatCannotOpenTheirOwnPrinterReadNoVersion) {
  setIniVersion(u"12");
  ApiSetVersionInEffect(7);
  EXPECT_EQ(ApiCheckVersion(nullptr), 0);
  EXPECT_EQ(ApiCheckVersion(""), 0);
  EXPECT_EQ(ApiVersionInEffect(), 7);
  // A name past 260 units would have been cut into another printer's name.
  const std::string longName = "Q1" + std::string(300, 'x');
  EXPECT_EQ(ApiCheckVersion(longName.c_str()), 3);
  EXPECT_EQ(ApiCheckVersion("No Such Printer"), 3);
  EXPECT_EQ(ApiEnable(longName.c_str()), 0u);
  EXPECT_EQ(ApiHandleCount(), 0);
}

TEST_F(ApiTest, InitTakesTheSmallerVersionAndRefusesNullInfo) {
  setIniVersion(u"12");
  const ApiHandle h = enable();
  ASSERT_NE(h, 0u);
  init(h, 30);
  EXPECT_EQ(ApiVersionInEffect(), 12);
  init(h, 5);
  EXPECT_EQ(ApiVersionInEffect(), 5);
  init(h, 10);
  EXPECT_EQ(ApiInit(h, nullptr), 0);
  EXPECT_EQ(ApiVersionInEffect(), 10);
  EXPECT_EQ(ApiGetLastError(h), 5);
  const ApiInitInfo info{0, 20};
  EXPECT_EQ(ApiInit(0, &info), 0);
  EXPECT_EQ(ApiVersionInEffect(), 10);
}

TEST_F(ApiTest, VersionsAreProcessWide) {
  setIniVersion(u"10");
  const ApiHandle a = enable();
  ASSERT_NE(a, 0u);
  EXPECT_EQ(ApiHighestVersion(), 10);
  ASSERT_NE(zelt::test::openFixtureQueue(u"Q2"), nullptr);
  setIniVersion(u"20");
  const ApiHandle b = enable("Q2");
  ASSERT_NE(b, 0u);
  EXPECT_EQ(ApiHighestVersion(), 20);
  init(a, 20);
  EXPECT_EQ(ApiVersionInEffect(), 20);
}

TEST_F(ApiTest, LastErrorIsKeptFromVersionNineAndSurvivesSuccess) {
  setIniVersion(u"20");
  const ApiHandle h = enable();
  ASSERT_NE(h, 0u);
  init(h, 8);
  EXPECT_EQ(ApiGetDevmode(h, 0, nullptr), -1);
  EXPECT_EQ(ApiGetLastError(h), -1);
  init(h, 9);
  EXPECT_EQ(ApiGetLastError(h), 0);
  EXPECT_EQ(ApiGetDevmode(h, 0, nullptr), -1);
  EXPECT_EQ(ApiGetLastError(h), 1);
  // A successful call after the failure keeps the failure's code.
  EXPECT_EQ(ApiGetDevmode(h, 4, nullptr), 1236);
  EXPECT_EQ(ApiGetLastError(h), 1);
  EXPECT_EQ(ApiGetLastError(0), -1);
}

TEST_F(ApiTest, StaleAndMadeUpHandlesAreHandleZero) {
  setIniVersion(u"20");
  const ApiHandle h = enable();
  ASSERT_NE(h, 0u);
  init(h, 20);
  const ApiHandle other = enable();
  ASSERT_NE(other, 0u);
  EXPECT_NE(other, h);
  disable(h);
  std::vector<BYTE> dm(1236, 0xAB);
  for (ApiHandle stale : {ApiHandle(0), h, ApiHandle(0x5A5A5A5A)}) {
    SCOPED_TRACE(stale);
    EXPECT_EQ(ApiGetDevmode(stale, 1, dm.data()), -1);
    EXPECT_EQ(ApiGetDevmodeEx(stale, 8, dm.data(), dm.data()), -1);
    EXPECT_EQ(ApiSaveQuality(stale), 0);
    EXPECT_EQ(ApiRestoreQuality(stale), 0);
    EXPECT_EQ(ApiGetLastError(stale), -1);
    const ApiInitInfo info{0, 4};
    EXPECT_EQ(ApiInit(stale, &info), 0);
    EXPECT_EQ(ApiDisable(stale), 1);
    EXPECT_EQ(dm, std::vector<BYTE>(1236, 0xAB));
  }
  EXPECT_EQ(ApiVersionInEffect(), 20);
  EXPECT_EQ(ApiGetDevmode(other, 4, nullptr), 1236);
}

TEST_F(ApiTest, EnableWritesQualitySlot128FromSlot0) {
  struct Case {
    const char16_t* slot0;
    const char16_t* slot128;  // "" when nothing is written
  };
  const Case cases[] = {
      {u"C:\\q\\abc.rsq", u"C:\\q\\aby.rsq"},
      {u"C:\\q\\plain", u""},
      {u"", u""},
      {u".rsq", u""},  // no character before the point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.slot0, c.slot0 + std::char_traits<char16_t>::length(c.slot0)));
    setPrinterString(u"QualityList128", nullptr);
    setPrinterString(u"QualityList128Name", nullptr);
    setPrinterString(u"QualityList0", c.slot0);
    const ApiHandle h = enable();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(printerString(u"QualityList128"), c.slot128);
    disable(h);
  }
}

// The rule maps "...y.rsq" onto itself: slot 128 would name the user's own
// quality file, which a later mode 4 would overwrite.
TEST_F(ApiTest, Slot128NeverNamesAListedQualityFile) {
  setPrinterString(u"QualityCount", u"2");
  setPrinterString(u"QualityList0", u"C:\\q\\Photoy.rsq");
  setPrinterString(u"QualityList1", u"C:\\q\\other.rsq");
  setPrinterString(u"QualityList128", nullptr);
  ASSERT_NE(enable(), 0u);
  EXPECT_EQ(printerString(u"QualityList128"), u"");
  // Compared without regard to case.
  setPrinterString(u"QualityList0", u"C:\\q\\abc.rsq");
  setPrinterString(u"QualityList1", u"c:\\Q\\ABY.RSQ");
  ASSERT_NE(enable(), 0u);
  EXPECT_EQ(printerString(u"QualityList128"), u"");
}

TEST_F(ApiTest, ASecondEnableChangesNoIniByte) {
  setPrinterString(u"QualityList0", u"C:\\q\\abc.rsq");
  ASSERT_NE(enable(), 0u);
  const std::string once = printerIniBytes();
  EXPECT_NE(once.find("Stamp256"), std::string::npos);
  ASSERT_NE(enable(), 0u);
  EXPECT_EQ(printerIniBytes(), once);
}

TEST_F(ApiTest, AFailedEnableLeavesNothingBehind) {
  setIniVersion(u"20");
  ApiSetVersionInEffect(6);
  // An allocation failing at each step in turn: no handle survives a
  // failed enable, the version in effect is as before.
  zplat::faults::arm("alloc", 1 << 30, 0);
  const ApiHandle counted = ApiEnable("Q1");
  const int allocations = zplat::faults::calls("alloc");
  zplat::faults::disarm("alloc");
  ASSERT_NE(counted, 0u);
  ApiDisable(counted);
  ASSERT_GT(allocations, 0);
  const int stride = allocations > 120 ? allocations / 120 : 1;
  int failed = 0;
  for (int k = 0; k < allocations; k += stride) {
    zplat::faults::arm("alloc", k, 1);
    const ApiHandle h = ApiEnable("Q1");
    zplat::faults::disarm("alloc");
    EXPECT_EQ(ApiVersionInEffect(), 6) << k;
    if (h) {
      ApiDisable(h);
    } else {
      ++failed;
      EXPECT_EQ(ApiHandleCount(), 0) << k;
    }
  }
  EXPECT_GT(failed, 0);
  // The model missing: no handle, no context left in the caches.
  MdlSetMissingModelText(nullptr, 0);
  MdlFreeAllImages();
  EXPECT_EQ(ApiEnable("Q1"), 0u);
  EXPECT_EQ(ApiHandleCount(), 0);
  EXPECT_EQ(ApiVersionInEffect(), 6);
}

TEST_F(ApiTest, NestedOpensPutThePrinterFieldsBack) {
  const ApiHandle h = enable();
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ApiHandleFind(h);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->printer, nullptr);
  ApiPrinterOpen outer, inner;
  ASSERT_EQ(ApiOpenPrinter(ctx, &outer, nullptr), 1);
  EXPECT_EQ(ctx->printer, outer.printer);
  ASSERT_EQ(ApiOpenPrinter(ctx, &inner, nullptr), 1);
  EXPECT_EQ(ctx->owner, inner.printer);
  ApiClosePrinter(ctx, &inner);
  EXPECT_EQ(ctx->printer, outer.printer);
  EXPECT_EQ(ctx->owner, outer.printer);
  ApiClosePrinter(ctx, &outer);
  EXPECT_EQ(ctx->printer, nullptr);
  EXPECT_EQ(ctx->owner, nullptr);
}

// Another printer's version check can raise the highest version, and init
// the version in effect, past the rows a handle was made with.
TEST_F(ApiTest, AvailabilityRowsKeepTheirCount) {
  setIniVersion(u"5");
  const ApiHandle h = enable();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(ApiStateOfHandle(h)->availabilityRows, 36u);
  setIniVersion(u"20");
  ApiCheckVersion("Q1");
  init(h, 20);
  EXPECT_EQ(ApiStateOfHandle(h)->availabilityRows, 36u);
  EXPECT_EQ(ApiStatusIdLimit(1), 269u);
}

// Each handle keeps its own load-share rows, set by its printer's rules.
TEST_F(ApiTest, LoadShareRowsBelongToTheHandle) {
  const ApiHandle h = enable();
  ASSERT_NE(h, 0u);
  const ApiState* state = ApiStateOfHandle(h);
  const uint32_t types[6] = {0, 16, 1, 17, 2, 18};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(state->loadShare[i].valueType, types[i]);
  ApiState* other = ApiStateOfHandle(enable());
  ASSERT_NE(other, nullptr);
  other->loadShare[0].enabled = 7;
  EXPECT_NE(state->loadShare[0].enabled, 7u);
}

}  // namespace

namespace {

// A failed device query's error reaches the handle through its last-error
// rule: kept from version 9, never below.
TEST_F(ApiTest, DeviceQueryErrorsStoreThroughTheLastError) {
  setIniVersion(u"20");
  const ApiHandle h = enable();
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ApiHandleFind(h);
  ApiSetErrorStore(ApiSetContextError);
  struct Case {
    int32_t version;
    DWORD windowsError;
    int32_t lastError;
  };
  const Case cases[] = {{8, 56, -1}, {9, 56, 201}, {20, 10, 202}, {20, 5, 200}, {20, 102, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windowsError);
    init(h, c.version);
    SetLastError(c.windowsError);
    ApiMapBidiError(ctx, nullptr);
    EXPECT_EQ(ApiGetLastError(h), c.lastError);
  }
  ApiSetErrorStore(nullptr);
}

}  // namespace

namespace {

// The frame the exports share: handle 0 fails at once; a printer that no
// longer opens gives error 100; a success puts the earlier error back and a
// failure keeps the operation's.
TEST_F(ApiTest, TheCommonFrame) {
  setIniVersion(u"20");
  HANDLE q = zelt::test::openFixtureQueue(u"Gone");
  ASSERT_NE(q, nullptr);
  ClosePrinter(q);
  const ApiHandle h = enable();
  const ApiHandle gone = enable("Gone");
  ASSERT_NE(h, 0u);
  ASSERT_NE(gone, 0u);
  init(h, 20);
  auto ok = [](DrvContext* ctx) { return ctx->printer ? 5 : -1; };
  auto bad = [](DrvContext* ctx) {
    ApiSetContextError(ctx, 7);
    return -1;
  };
  auto failed = [](int32_t r) { return r < 0; };
  EXPECT_EQ(ApiRunFrame(0, -9, true, 100, ok, failed), -9);
  ApiStateOfHandle(h)->lastError = 3;
  EXPECT_EQ(ApiRunFrame(h, -9, true, 100, ok, failed), 5);
  EXPECT_EQ(ApiGetLastError(h), 3);
  EXPECT_EQ(ApiRunFrame(h, -9, true, 100, bad, failed), -1);
  EXPECT_EQ(ApiGetLastError(h), 7);
  EXPECT_EQ(ApiHandleFind(h)->printer, nullptr);
  // The deleted printer: error 100, nothing run.
  ASSERT_TRUE(zplat::spooler::removePrinter(u"Gone"));
  EXPECT_EQ(ApiRunFrame(gone, -9, true, 100, ok, failed), -9);
  EXPECT_EQ(ApiGetLastError(gone), 100);
  EXPECT_EQ(ApiGetDevmode(gone, 1, nullptr), -1);
  EXPECT_EQ(ApiGetLastError(gone), 100);
}

}  // namespace

namespace {

// The chapter table is always 512 entries with its capacity beside it,
// whatever "ChapterMax" the ini gives; later loads keep the limit within it.
TEST_F(ApiTest, ChapterTableHoldsWhateverTheIniSays) {
  for (const char16_t* max : {u"9999", u"-4", u"511", u"0"}) {
    setPrinterString(u"ChapterMax", max);
    const ApiHandle h = enable();
    ASSERT_NE(h, 0u);
    DrvContext* ctx = ApiHandleFind(h);
    EXPECT_EQ(ctx->work->chapterCapacity, 512u);
    ASSERT_NE(ctx->work->chapterTable, nullptr);
    EXPECT_LE(ItemGetRaw(ctx, 1014, nullptr), 511u);  // wdmChapterMax
    init(h, 20);
    EXPECT_EQ(ApiGetDevmode(h, 1, nullptr), 1236);
    EXPECT_EQ(ApiGetDevmode(h, 2, nullptr), 1236);
    EXPECT_LE(ItemGetRaw(ctx, 1014, nullptr), 511u);
    EXPECT_EQ(ctx->work->chapterCapacity, 512u);
    disable(h);
  }
}

}  // namespace
