// The status core on fixture rows of the full sample: refusals and their
// order, the version handshakes, the gates, the snapshots and what a failed
// set leaves, and the get's version write.
#include "status_kit.h"

#include "features/fm_presets.h"
#include "settings/devmode_layout.h"
#include "zplat/identity_host.h"

namespace {

using zelt::test::CommonRecord;
using zelt::test::FixtureRows;
using zelt::test::StatusTest;
using zelt::test::captureRegions;
using zelt::test::statusScript;

// Sets and gets status records on rows that a test prepares before it enables a handle, with
// scripted handlers in place of real ones. Where a call stopped is read from three things
// together: its answer, the handle's last error and the count of set handler calls. Snapshots from
// captureRegions show whether a refused set changed anything. The last error is often preset to
// 55, a value none of the expected failures uses, so that "not touched" can be told from "set to
// zero". Handlers and counters sit in the shared statusScript(), so a replacement stays in force
// for the later calls of a test.
constexpr WORD kDmColor = 15;
constexpr WORD kStatusDmCopies = 12;
constexpr WORD kFuncSelectDuplex = 58;
constexpr WORD kDuplexType = 94;
constexpr WORD kMediaType = 54;
constexpr WORD kPresetNo = 37;
constexpr WORD kPerfectBindPos = 698;  // no node in the sample
constexpr WORD kStatusUseUserMacro = 176;
constexpr WORD kStatusUserPrintMacro = 179;
constexpr WORD kDuplexLockBit = 10423;

// The plain success handler. 1 counts as success; a handler answering 0 or -1 makes the set fail.
int32_t answersOne(DrvContext*, uint32_t, void*) { return 1; }

TEST_F(StatusTest, RefusalsComeInTheirOrderAndChangeNothing) {
  FixtureRows rows;
  rows.handled(9, kStatusDmCopies);
  const ApiHandle h = enableAt(rows);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  // One snapshot serves all the cases: it is compared after the loop, so a change made by any of
  // them would show.
  const auto before = captureRegions(ctx);
  CommonRecord rec;
  struct Case {
    ApiHandle handle;
    uint32_t id;
    void* record;
    uint32_t error;  // 0: the last error is not touched
  } cases[] = {
      {0, 9, &rec, 0},                 // handle 0
      {h + 1000, 9, &rec, 0},          // a handle never returned
      {h, 0, &rec, 2},                 // id 0
      {h, 37, &rec, 2},                // a row never offered
      {h, 600, &rec, 2},               // past every id
      {h, 0xFFFFFFFFu, &rec, 2},
      {h, 258, nullptr, 5},            // the NULL check comes before the handler's
      {h, 258, &rec, 100},             // a row without handlers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Set afresh for each case, so a code left by the case before cannot pass for this one's. For
    // the bad handles it shows that the error did not land on the valid handle.
    ApiSetLastError(h, 55);
    EXPECT_EQ(ApiSetStatus(c.handle, c.id, c.record, nullptr, 0), -1);
    EXPECT_EQ(ApiGetLastError(h), c.error ? int32_t(c.error) : 55);
  }
  EXPECT_EQ(statusScript().setCalls, 0);
  EXPECT_TRUE(captureRegions(ctx) == before);
  // A get of a row without a get handler leaves the last error alone.
  ApiSetLastError(h, 55);
  // The same row stores error 100 when set without a handler; a get without one answers -1 but
  // stores nothing.
  EXPECT_EQ(ApiGetStatus(h, 258, &rec, 0), -1);
  EXPECT_EQ(ApiGetLastError(h), 55);
}

TEST_F(StatusTest, VersionCompares) {
  // {record version, item version, mode} -> answer
  struct SetCase {
    uint32_t record, item;
    int32_t mode, answer;
  } sets[] = {{1, 2, 0, 0}, {2, 2, 2, 0}, {3, 2, 0, 1}, {3, 2, 1, 1}, {3, 2, -1, 1}, {3, 2, 2, 2}, {0xFFFFFFFFu, 3, 2, 2}};
  // Only a newer record gives anything but 0: 2 in mode 2, otherwise 1. 0xFFFFFFFF has to count as
  // newer than 3, so the compare is unsigned; as a signed value it would be -1 and pass for older.
  for (const SetCase& c : sets) EXPECT_EQ(ApiCompareSetVersion(7, &c.record, c.item, c.mode), c.answer) << c.record;
  // Without a record there is no version to read, and the answer is the one for a refused newer
  // record.
  EXPECT_EQ(ApiCompareSetVersion(7, nullptr, 2, 0), 2);
  // For a get, 0 and the item's own version both answer 0, an older one 1 and a newer one 2.
  EXPECT_EQ(ApiCompareGetVersion(7, 2, 0), 0);
  EXPECT_EQ(ApiCompareGetVersion(7, 2, 2), 0);
  EXPECT_EQ(ApiCompareGetVersion(7, 2, 1), 1);
  EXPECT_EQ(ApiCompareGetVersion(7, 2, 3), 2);
  EXPECT_EQ(ApiCompareGetVersion(7, 2, 0xFFFFFFFFu), 2);
}

TEST_F(StatusTest, NewerRecordsApplyUnlessModeTwo) {
  FixtureRows rows;
  rows.handled(7, kStatusDmCopies);  // structure version 2
  const ApiHandle h = enableAt(rows);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  statusScript().set = [](DrvContext* c, uint32_t, void*) {
    // Adding one makes each run visible in the settings, so a test can tell that the handler ran,
    // and ran once.
    ItemSetRaw(c, kStatusDmCopies, ItemGetRaw(c, kStatusDmCopies, nullptr) + 1);
    return 1;
  };
  CommonRecord rec;
  rec.version = 3;
  const auto before = captureRegions(ctx);
  EXPECT_EQ(ApiSetStatus(h, 7, &rec, nullptr, 2), 2);
  EXPECT_EQ(statusScript().setCalls, 0);
  EXPECT_TRUE(captureRegions(ctx) == before);
  const uint64_t copies = ItemGetRaw(ctx, kStatusDmCopies, nullptr);
  // Same answer as the mode 2 call above, yet this one applies the record. The answer 2 alone does
  // not say whether the set took place; the copies do.
  EXPECT_EQ(ApiSetStatus(h, 7, &rec, nullptr, 0), 2);
  EXPECT_EQ(ItemGetRaw(ctx, kStatusDmCopies, nullptr), copies + 1);
  rec.version = 2;
  EXPECT_EQ(ApiSetStatus(h, 7, &rec, nullptr, 0), 0);
  rec.version = 1;
  // Mode 2 refuses only newer records; version 1 against the row's 2 still goes through.
  EXPECT_EQ(ApiSetStatus(h, 7, &rec, nullptr, 2), 0);
  // The refused first call is not among the three.
  EXPECT_EQ(statusScript().setCalls, 3);
}

TEST_F(StatusTest, GetWritesTheVersionUsedAndRefusesNewerOnes) {
  FixtureRows rows;
  rows.handled(7, kStatusDmCopies);  // structure version 2
  // Fails without storing a code of its own, so the 100 checked at the end comes from the status
  // core.
  rows.handled(9, kStatusDmCopies).get = [](DrvContext*, uint32_t, void*, uint32_t) -> int32_t { return -1; };
  const ApiHandle h = enableAt(rows);
  ASSERT_NE(h, 0u);
  struct Case {
    uint32_t asked, written;
    int32_t answer, error;
  } cases[] = {{0, 2, 32, 55}, {2, 2, 32, 55}, {1, 1, 32, 55}, {3, 0xEEEEEEEEu, -1, 6}, {0xFFFFFFFFu, 0xEEEEEEEEu, -1, 6}};
  // Asking 0 means the row's own version, so 2 is written; asking 1 writes 1. Asking 3 is refused
  // with error 6 before anything reaches the record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    CommonRecord rec;
    // A filler that no case writes, so a field still holding it was left alone.
    rec.version = 0xEEEEEEEEu;
    rec.value = 0xEEEEEEEEu;
    ApiSetLastError(h, 55);
    EXPECT_EQ(ApiGetStatus(h, 7, &rec, c.asked), c.answer);
    EXPECT_EQ(rec.version, c.written);
    if (c.answer == -1) {
      EXPECT_EQ(rec.value, 0xEEEEEEEEu);
    }
    EXPECT_EQ(ApiGetLastError(h), c.error);
  }
  // A NULL record is no failure for a get: the answer is the same 32 as for a filled one.
  EXPECT_EQ(ApiGetStatus(h, 7, nullptr, 0), 32);
  // A failing handler still gets the version written, and its failure
  // keeps error 100.
  CommonRecord rec;
  rec.version = 9;
  EXPECT_EQ(ApiGetStatus(h, 9, &rec, 0), -1);
  EXPECT_EQ(rec.version, 1u);
  EXPECT_EQ(ApiGetLastError(h), 100);
}

// Each gate of the set, with what makes it refuse and what lets it pass.
TEST_F(StatusTest, GatesRefuseBeforeTheHandler) {
  FixtureRows rows;
  rows.handled(1, kStatusDmCopies);
  // This item has no node in the sample, which is why the "offered" case is refused with error 2
  // although the row has handlers.
  rows.handled(5, kPerfectBindPos);
  rows.handled(15, kDuplexType);
  rows.handled(30, kStatusDmCopies);
  rows.handled(40, kStatusDmCopies);
  rows.handled(70, kStatusDmCopies);
  // Capability 270 (the model uses user colour macros) answers 1.
  rows.caps(270).query = [](DrvContext*, uint32_t, void*) -> int32_t { return 1; };
  rows.caps(270).enabled = 1;
  const ApiHandle h = enableAt(rows);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  struct Case {
    const char* name;
    uint32_t id;
    // Run just before its case, and nothing is undone afterwards, so the cases build on each other
    // and their order is fixed. "build flag set" still has the terminal server on from the case
    // before, and "duplex locked" passes with the duplex type still disabled.
    std::function<void()> arrange;
    uint32_t error;  // 0: the handler is reached
  } cases[] = {
      {"offered", 5, [] {}, 2},
      {"terminal server", 30, [&] { CtxSetTSE(ctx, 1); }, 1002},
      {"workstation", 30, [&] { CtxSetTSE(ctx, 0); }, 0},
      {"build flag clear", 1, [&] { CtxSetTSE(ctx, 1); }, 0},
      {"build flag set", 1, [&] { ApiSetStatusBuildFlags(3); }, 1002},
      {"macro off", 40, [&] { ApiSetStatusBuildFlags(0xFFFFFFFFu); CtxSetTSE(ctx, 0); }, 1000},
      {"macro on",
       40,
       [&] {
         // Both items are needed to open the macro gate, which refused the same row with error
         // 1000 one case earlier.
         ItemSetRaw(ctx, kStatusUseUserMacro, 1);
         ItemSetRaw(ctx, kStatusUserPrintMacro, 160);
       },
       0},
      {"version 14", 70, [&] { init(h, 14); }, 2},
      {"version 15", 70, [&] { init(h, 15); }, 0},
      {"duplex type disabled", 15, [&] { ItemSetRaw(ctx, kFuncSelectDuplex, 1); }, 7},
      {"duplex locked", 15, [&] { ItemSetRaw(ctx, kDuplexLockBit, 1); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // Reset for each case, so a count of 1 can only come from this case's own call.
    statusScript().setCalls = 0;
    ApiSetLastError(h, 55);
    // Taken after the arrangement, which itself changes settings; taken earlier it would blame the
    // set for them.
    const auto before = captureRegions(ctx);
    CommonRecord rec;
    const int32_t result = ApiSetStatus(h, c.id, &rec, nullptr, 0);
    if (c.error) {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(ApiGetLastError(h), int32_t(c.error));
      EXPECT_EQ(statusScript().setCalls, 0);
      EXPECT_TRUE(captureRegions(ctx) == before);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(statusScript().setCalls, 1);
      EXPECT_EQ(ApiGetLastError(h), 55);
    }
  }
}

TEST_F(StatusTest, HandlerAndVerifyFailuresKeepTheirCodes) {
  FixtureRows rows;
  rows.handled(9, kStatusDmCopies);
  const ApiHandle h = enableAt(rows);
  ASSERT_NE(h, 0u);
  CommonRecord rec;
  // A handler that fails without storing a code leaves the core to supply 7; the next one stores
  // 12 itself, and that must not be replaced.
  statusScript().set = [](DrvContext*, uint32_t, void*) -> int32_t { return 0; };
  ApiSetLastError(h, 55);
  EXPECT_EQ(ApiSetStatus(h, 9, &rec, nullptr, 0), -1);
  EXPECT_EQ(ApiGetLastError(h), 7);
  statusScript().set = [](DrvContext* c, uint32_t, void*) -> int32_t {
    ApiSetContextError(c, 12);
    return -1;
  };
  EXPECT_EQ(ApiSetStatus(h, 9, &rec, nullptr, 0), -1);
  EXPECT_EQ(ApiGetLastError(h), 12);
  // The set handler has to succeed again, or the failure below would not come from the verify
  // step.
  statusScript().set = answersOne;
  statusScript().verify = [](DrvContext*, uint32_t, void*) -> int32_t { return 0; };
  ApiSetLastError(h, 55);
  EXPECT_EQ(ApiSetStatus(h, 9, &rec, nullptr, 0), -1);
  EXPECT_EQ(ApiGetLastError(h), 7);
  // Below version 9 nothing is stored, yet the failure is one.
  init(h, 8);
  EXPECT_EQ(ApiSetStatus(h, 9, &rec, nullptr, 0), -1);
}

TEST_F(StatusTest, SuccessLeavesNoPresetExceptForItemsFiftyAndFiftySix) {
  FixtureRows rows;
  rows.handled(9, kStatusDmCopies);
  rows.handled(50, kStatusDmCopies);
  rows.handled(56, kStatusDmCopies);
  const ApiHandle h = enableAt(rows);
  ASSERT_NE(h, 0u);
  DrvContext* ctx = ctxOf(h);
  for (uint32_t id : {9u, 50u, 56u}) {
    SCOPED_TRACE(id);
    // Repeated for each item, since a successful set of item 9 leaves 255, no preset, in the low
    // byte and the next pass needs a 2 to start from.
    FmPresetSetNumber(ctx, 2);
    CommonRecord rec;
    ASSERT_EQ(ApiSetStatus(h, id, &rec, nullptr, 0), 0);
    EXPECT_EQ(ItemGetRaw(ctx, kPresetNo, nullptr) & 0xFF, id == 9 ? 255u : 2u);
  }
}

TEST_F(StatusTest, HandlerWritesPrinterDataThroughTheCallsOpenPrinter) {
  // The same user, as an administrator: the set opens the printer for all
  // access then.
  zplat::identity::User admin = zplat::identity::current();
  admin.admin = true;
  zplat::identity::setThreadUser(admin);
  // Restores the thread's user in its destructor, so a failed ASSERT that leaves the test early
  // cannot pass the administrator on to later tests.
  struct Back {
    ~Back() { zplat::identity::setThreadUser(std::nullopt); }
  } back;
  // Item 40 asks capability 270 at its colour-macro gate, which opens and
  // closes the printer again within the set.
  FixtureRows rows;
  rows.handled(40, kStatusDmCopies);
  rows.caps(270).query = [](DrvContext*, uint32_t, void*) -> int32_t { return 1; };
  const ApiHandle h = enableAt(rows);
  ASSERT_NE(h, 0u);
  // The macro gate must let item 40 through, or the handler that writes the printer data would not
  // be reached.
  ItemSetRaw(ctxOf(h), kStatusUseUserMacro, 1);
  ItemSetRaw(ctxOf(h), kStatusUserPrintMacro, 160);
  statusScript().set = [](DrvContext* c, uint32_t, void*) -> int32_t {
    const DWORD v = 41;
    // Writes through the context's printer field on purpose. If the nested open at the gate had
    // not put the outer handle back, this call would fail and the set would answer -1.
    return SetPrinterDataW(c->printer, const_cast<WCHAR*>(u"ZeltStatusProbe"), REG_DWORD,
                           reinterpret_cast<BYTE*>(const_cast<DWORD*>(&v)), 4) == ERROR_SUCCESS
               ? 1
               : -1;
  };
  CommonRecord rec;
  EXPECT_EQ(ApiSetStatus(h, 40, &rec, nullptr, 0), 0);
  // No printer handle outlives the call.
  EXPECT_EQ(ctxOf(h)->printer, nullptr);
  DWORD type = 0, got = 0, needed = 0;
  // Read back through the fixture's own printer handle, so the value is shown to have reached the
  // printer and not just the context.
  EXPECT_EQ(GetPrinterDataW(printer, const_cast<WCHAR*>(u"ZeltStatusProbe"), &type, reinterpret_cast<BYTE*>(&got), 4,
                            &needed),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(got, 41u);
}

}  // namespace
