// OK and Apply of the property sheets and the DEVMODE handed back: which
// request touches the caller's output, calls back and saves which classes;
// job texts never leave in a returned record; the collation rules; the
// queue's DEVMODE refused or adopted; a failed write reported and written by
// the next OK.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "font_table_fixture.h"
#include "features/sheet_host.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_public.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/page_lookup.h"
#include "step_log.h"
#include "storage/data_folders.h"
#include "storage/settings_file.h"
#include "storage/sheet_commit.h"
#include "storage/storage_classes.h"
#include "pjl_fixture.h"
#include "platform_files.h"
#include "test_library.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"
#include "read_stream.h"

namespace zelt::test {
namespace {

namespace sp = zplat::spooler;

struct CallBack {
  HANDLE sheet;
  UINT function;
  LPARAM p1, p2;
};
std::vector<CallBack> g_calls;
LONG_PTR recordCall(HANDLE sheet, UINT function, LPARAM p1, LPARAM p2) {
  g_calls.push_back({sheet, function, p1, p2});
  return 1;
}


constexpr WORD kJobTextItems[] = {202, 203, 204, 206, 207, 208, 1141, 1142, 1143, 1146};
const HANDLE kSheet = reinterpret_cast<HANDLE>(uintptr_t(0x5EE7));

class CommitTest : public FontTableTest {
 protected:
  void SetUp() override {
    FontTableTest::SetUp();
    setModuleTable(kChapter, 1);
    ctx = full();
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(SfileCreateSharedDataDirCtx(ctx), 1);
    ctx->printer = admin;  // the class saves and SetPrinterW need the administrator's handle
    g_calls.clear();
    std::memset(out, 0xCC, sizeof out);
  }
  void TearDown() override {
    FontTableTest::TearDown();
    setModuleTable(nullptr, 0);
  }
  void sheet(DWORD kind, DWORD mode, bool withOutput = true) {
    ctx->work->sheetKind = kind;
    ctx->work->sheetMode = mode;
    ctx->work->sheetCallback = reinterpret_cast<void*>(&recordCall);
    ctx->work->sheetHandle = kSheet;
    ctx->work->inDevmode = nullptr;
    ctx->work->outDevmode = withOutput ? out : nullptr;
  }
  std::u16string iniValue(const std::u16string& key) {
    WCHAR v[100] = {};
    GetPrivateProfileStringW(ctx->work->printerSection, key.c_str(), u"<missing>", v, 100, SfileGetPrinterIniPath(ctx));
    return v;
  }
  bool outTouched() const {
    for (BYTE b : out)
      if (b != 0xCC) return true;
    return false;
  }
  std::string working() const { return std::string(reinterpret_cast<const char*>(ctx->devmode->bytes), kDmDevmodeSize); }
  void offerCollation(bool on) {
    static const int32_t offered[] = {0, 1};
    offerCommandValues(119, on ? offered : nullptr, on ? 2 : 0);
  }

  DrvContext* ctx = nullptr;
  alignas(8) BYTE out[kDmDevmodeSize + 64];
};

// One OK per sheet kind and request: output, call-back, publishing and the
// classes stored.
TEST_F(CommitTest, RequestTable) {
  struct Row {
    DWORD kind, mode;
    bool touched, calledBack, published;
  };
  const Row rows[] = {
      {kSheetDocument, 0, false, false, false},
      {kSheetDocument, DM_UPDATE, true, true, false},
      {kSheetDocument, DM_COPY, true, true, false},
      {kSheetDocument, DM_UPDATE | DM_COPY, true, true, false},
      {kSheetPrinter, 0, false, true, true},
      {kSheetPrinter, DM_UPDATE, false, true, true},
      {kSheetPrinter, DM_COPY, false, true, true},
      {kSheetPrinter, DM_UPDATE | DM_COPY, false, true, true},
  };
  const std::u16string ramName = ItemFind(ctx, 10012)->key;
  DWORD ram = 4096;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << " mode " << r.mode);
    std::memset(out, 0xCC, sizeof out);
    g_calls.clear();
    const size_t published = sp::publishCalls().size();
    WritePrivateProfileStringW(ctx->work->printerSection, u"rdmAction", nullptr, SfileGetPrinterIniPath(ctx));
    ItemSetRaw(ctx, 10012, ++ram);
    ItemSetRaw(ctx, 211, 1);
    ctx->work->sheetCommitted = 0;
    sheet(r.kind, r.mode);

    EXPECT_EQ(PdataApplyOk(ctx), 1);
    EXPECT_EQ(ctx->work->sheetCommitted, 1u);
    EXPECT_EQ(outTouched(), r.touched);
    ASSERT_EQ(g_calls.size(), r.calledBack ? 1u : 0u);
    if (r.calledBack) {
      EXPECT_EQ(g_calls[0].sheet, kSheet);
      EXPECT_EQ(g_calls[0].function, 9u);
      EXPECT_EQ(g_calls[0].p1, 0);
      EXPECT_EQ(g_calls[0].p2, 1);
    }
    auto calls = sp::publishCalls();
    ASSERT_EQ(calls.size(), published + (r.published ? 1 : 0));
    if (r.published) {
      EXPECT_TRUE(calls.back().guidNull);
      EXPECT_EQ(calls.back().action, DWORD(DSPRINT_UPDATE));
    }
    // The printer sheet stores class 2 in printer data, the document sheet
    // the document classes in the per-printer ini.
    std::string stored = get(ramName);
    const bool printerSaved = stored.size() == 4 && std::memcmp(stored.data(), &ram, 4) == 0;
    EXPECT_EQ(printerSaved, r.kind == kSheetPrinter);
    EXPECT_EQ(iniValue(u"rdmAction") != u"<missing>", r.kind == kSheetDocument);
    EXPECT_EQ(PdataCommitFailedWrites(ctx), 0u);
  }
}

// Without a call-back nothing is called and nothing published; the printer
// sheet empties an unused network key in the store and on its open page.
TEST_F(CommitTest, PrinterSheetClearsAnUnusedNetworkKey) {
  sheet(kSheetPrinter, 0);
  ctx->work->sheetCallback = nullptr;
  ItemSetText(ctx, ItemFind(ctx, 1143), u"KEY");
  ItemSetRaw(ctx, 10354, 0);
  ItemSetRaw(ctx, 10355, 1);
  // The page is open with the key shown.
  PageDef* page = CtxFindPage(ctx, kPageAuthentication);
  ASSERT_NE(page, nullptr);
  ControlDef* control = CtxFindControlByDlgId(ctx, page, kControlNetworkKey);
  ASSERT_NE(control, nullptr);
  page->window = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  control->window = CreateWindowExW(0, u"EDIT", u"KEY", WS_CHILD, 0, 0, 60, 12, page->window,
                                    reinterpret_cast<HMENU>(uintptr_t(kControlNetworkKey)), nullptr, nullptr);
  ASSERT_NE(control->window, nullptr);
  const size_t published = sp::publishCalls().size();
  zelt::test::StepLogClear();
  EXPECT_EQ(PdataApplyOk(ctx), 1);
  EXPECT_EQ(sp::publishCalls().size(), published);
  EXPECT_TRUE(g_calls.empty());
  WCHAR key[40] = {};
  ItemGetTextN(ctx, ItemFind(ctx, 1143), key, 40);
  EXPECT_EQ(std::u16string(key), u"");
  EXPECT_EQ(ItemGetRaw(ctx, 10355, nullptr), 0u);
  WCHAR shown[16] = u"?";
  GetWindowTextW(control->window, shown, 16);
  EXPECT_EQ(std::u16string(shown), u"");
  const std::string log = zelt::test::StepLogText();
  EXPECT_NE(log.find("JcOpenSession JcWriteItems JcCloseSession SetupRefreshDefaultPresets"), std::string::npos)
      << log;
  DestroyWindow(page->window);
  page->window = control->window = nullptr;
}

// The host sets a control's text only while its page and the control have
// windows; otherwise nothing changes.
TEST_F(CommitTest, PageControlTextNeedsAnOpenPage) {
  EXPECT_EQ(DlgSetPageControlText(nullptr, kPageAuthentication, kControlNetworkKey, u""), 0);
  EXPECT_EQ(DlgSetPageControlText(ctx, 9999, kControlNetworkKey, u""), 0);  // no such page
  PageDef* page = CtxFindPage(ctx, kPageAuthentication);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(DlgSetPageControlText(ctx, kPageAuthentication, kControlNetworkKey, u""), 0);  // page closed
  page->window = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(DlgSetPageControlText(ctx, kPageAuthentication, 9999, u""), 0);  // no such control
  ControlDef* control = CtxFindControlByDlgId(ctx, page, kControlNetworkKey);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(DlgSetPageControlText(ctx, kPageAuthentication, kControlNetworkKey, u""), 0);  // no control window
  control->window = CreateWindowExW(0, u"EDIT", u"old", WS_CHILD, 0, 0, 60, 12, page->window, nullptr, nullptr,
                                    nullptr);
  EXPECT_EQ(DlgSetPageControlText(ctx, kPageAuthentication, kControlNetworkKey, nullptr), 1);
  WCHAR shown[16] = u"?";
  GetWindowTextW(control->window, shown, 16);
  EXPECT_EQ(std::u16string(shown), u"");
  DestroyWindow(page->window);
  page->window = control->window = nullptr;
}

// Every job text holds a canary; none reaches the caller's record, and the
// store is read again after the commit.
TEST_F(CommitTest, JobTextsNeverLeave) {
  for (DWORD mode : {DWORD(DM_COPY), DWORD(DM_UPDATE)}) {
    SCOPED_TRACE(mode);
    for (WORD id : kJobTextItems) ItemSetText(ctx, ItemFind(ctx, id), u"CANARY");
    std::memset(out, 0xCC, sizeof out);
    sheet(kSheetDocument, mode);
    zelt::test::StepLogClear();
    ASSERT_EQ(PdataApplyOk(ctx), 1);
    ASSERT_TRUE(outTouched());
    const std::string bytes(reinterpret_cast<const char*>(out), sizeof out);
    EXPECT_EQ(bytes.find("CANARY"), std::string::npos);
    EXPECT_EQ(bytes.find(std::string("C\0A\0N\0A\0R\0Y\0", 12)), std::string::npos);
    for (WORD id : kJobTextItems) {
      WCHAR text[300] = {};
      ItemGetTextN(ctx, ItemFind(ctx, id), text, 300);
      EXPECT_EQ(std::u16string(text), u"") << id;
    }
    const std::string log = zelt::test::StepLogText();
    const size_t cleared = log.find("JcClearJobSettings"), reread = log.find("JcReadItemsOnce");
    ASSERT_NE(cleared, std::string::npos) << log;
    EXPECT_NE(reread, std::string::npos) << log;
    EXPECT_LT(cleared, reread) << log;
    EXPECT_LT(log.find("JcWriteItems"), cleared) << log;
  }
}

// Every secret (the passwords, the network key, the confirmations) holds a
// canary of its own; the returned record, a settings file saved plainly and
// as a whole export, the dump and the class saves hold none of them, in
// ANSI or UTF-16.
TEST_F(CommitTest, SecretsReachNoReturnedRecordAndNoFile) {
  const WORD secrets[] = {207, 208, 610, 682, 1142, 1143, 1144, 1145, 1146, 1147};
  auto canary = [](WORD id) { return "Cy" + std::to_string(id) + "Kq"; };
  auto plant = [&] {
    for (WORD id : secrets) {
      const std::string c = canary(id);
      ItemSetText(ctx, ItemFind(ctx, id), std::u16string(c.begin(), c.end()).c_str());
    }
  };
  plant();
  sheet(kSheetDocument, DM_COPY);
  ASSERT_EQ(PdataApplyOk(ctx), 1);
  ASSERT_TRUE(outTouched());
  plant();
  CreateDirectoryW(u"C:\\out", nullptr);
  ASSERT_EQ(SfileSave(ctx->printer, u"C:\\out\\plain.rst", 0, ctx), 1);
  SfileSave(ctx->printer, u"C:\\out\\whole.rst", kSfileWrite | kSfileQuiet, ctx);
  SfileDumpSettingsAsDriver(ctx->printer, u"C:\\out\\whole.rst", 0, ctx);
  PdataSaveDocumentClasses(ctx->printer, ctx);
  PdataSavePrinterClass(ctx->printer, ctx);
  const std::string record(reinterpret_cast<const char*>(out), sizeof out);
  auto wide = [](const std::string& t) {
    std::string w;
    for (char ch : t) w += std::string{ch, '\0'};
    return w;
  };
  int files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(zplat::rootDir())) {
    if (!e.is_regular_file()) continue;
    ++files;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string data = zelt::test::ReadStream(in);
    for (WORD id : secrets) {
      EXPECT_EQ(data.find(canary(id)), std::string::npos) << id << " in " << e.path();
      EXPECT_EQ(data.find(wide(canary(id))), std::string::npos) << id << " in " << e.path();
    }
  }
  EXPECT_GT(files, 2);
  for (WORD id : secrets) EXPECT_EQ(record.find(canary(id)), std::string::npos) << id;
}

// A document OK that changes nothing leaves the per-printer ini as it is:
// no replacement, no durable write at all. One changed setting is written.
TEST_F(CommitTest, AnUnchangedDocumentOkWritesNothingAChangedOneWrites) {
  // A number setting of the document classes kept under its own ini key.
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  ContextItem* item = nullptr;
  for (WORD i = 0; i < ctx->items->count && !item; ++i) {
    ContextItem* r = &rows[i];
    if (ItemSection(r) == 1 && r->storageKind == kStoreIni && r->key && r->key[0] && !ItemIsBitType(ItemType(r)) &&
        ItemSize(r) == 4)
      item = r;
  }
  ASSERT_NE(item, nullptr);
  const WORD id = static_cast<WORD>(item->id);
  const std::u16string key = item->key;
  sheet(kSheetDocument, DM_COPY);
  ASSERT_EQ(PdataApplyOk(ctx), 1);  // the first OK may bring the file up to date
  const std::string before = ReadBytes(SfileGetPrinterIniPath(ctx));
  zplat::faults::arm("durable.write.kill", 1 << 30);  // counts, never ends the process
  ASSERT_EQ(PdataApplyOk(ctx), 1);
  EXPECT_EQ(zplat::faults::calls("durable.write.kill"), 0);
  EXPECT_EQ(ReadBytes(SfileGetPrinterIniPath(ctx)), before);

  const uint64_t changed = ItemGetRaw(ctx, id, nullptr) + 1;
  ItemSetRaw(ctx, id, changed);
  ASSERT_EQ(PdataApplyOk(ctx), 1);
  EXPECT_GT(zplat::faults::calls("durable.write.kill"), 0);
  zplat::faults::disarm("durable.write.kill");
  EXPECT_NE(ReadBytes(SfileGetPrinterIniPath(ctx)), before);
  EXPECT_NE(iniValue(key), u"<missing>");
  EXPECT_EQ(ItemGetSavedRaw(ctx, id, nullptr), changed);
}

// The collation fields of the returned record (and of the working record
// on the DM_UPDATE-only path).
TEST_F(CommitTest, CollationMatrix) {
  struct Row {
    const char* what;
    DWORD mode;
    bool offered, inputCollate;
    DWORD callSrc;
    bool win2000;
    int sort;
    bool wantFlag;
    int wantCollate;  // on the output, or the working record for DM_UPDATE
    bool documentKind = false;  // a document-properties context without a sheet
  };
  // The working record says "collate, 1" before the return; the rule says
  // what rdmFuncSelectSort says, "as converted" keeps 1.
  const Row rows[] = {
      {"copy, sort on", DM_COPY, true, false, 1, false, 1, true, 1},
      {"copy, sort off", DM_COPY, true, false, 1, false, 0, true, 0},
      {"copy, input collate, own sheet", DM_COPY, true, true, 1, false, 0, true, 0},
      {"copy, input collate, other source", DM_COPY, true, true, 0, false, 0, true, 1},
      {"copy, input collate, Windows 2000 SP3", DM_COPY, true, true, 1, true, 0, true, 1},
      {"copy, not offered", DM_COPY, false, true, 0, false, 1, false, 0},
      {"update only, sort off", DM_UPDATE, true, true, 0, false, 0, true, 0},
      {"update only, sort on", DM_UPDATE, true, false, 1, false, 1, true, 1},
      {"update only, not offered", DM_UPDATE, false, false, 1, false, 1, false, 0},
      {"update, document context, sort off", DM_UPDATE, true, false, 1, false, 0, true, 0, true},
      {"update, document context, input collate", DM_UPDATE, true, true, 0, false, 0, true, 1, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(zplat::updateMachine([&](zplat::MachineState& m) {
      m.osMajor = r.win2000 ? 5 : 10;
      m.osMinor = 0;
      m.servicePackMajor = r.win2000 ? 3 : 0;
    }));
    offerCollation(r.offered);
    ItemSetRaw(ctx, 61, r.sort);
    CtxSetCallSrc(ctx, r.callSrc);
    auto* w = reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes);
    w->dmFields |= DM_COLLATE;
    w->dmCollate = 1;
    alignas(8) BYTE in[kDmDevmodeSize];
    std::memcpy(in, ctx->devmode->bytes, kDmDevmodeSize);
    auto* input = reinterpret_cast<DEVMODEW*>(in);
    if (!r.inputCollate) input->dmFields &= ~DWORD(DM_COLLATE);
    std::memset(out, 0xCC, sizeof out);
    sheet(kSheetDocument, r.mode);
    ctx->work->inDevmode = input;
    const DWORD kind = ctx->work->kind;
    if (r.documentKind) ctx->work->kind |= kKindDocument;
    ASSERT_EQ(PdataReturnDevmode(ctx), 1);
    ctx->work->kind = kind;
    auto* o = reinterpret_cast<DEVMODEW*>(out);
    ASSERT_TRUE(outTouched());
    const bool updateOnly = r.mode == DM_UPDATE && !r.documentKind;
    const DEVMODEW* checked = updateOnly ? w : o;
    EXPECT_EQ((checked->dmFields & DM_COLLATE) != 0, r.wantFlag);
    EXPECT_EQ(checked->dmCollate, r.wantCollate);
    if (updateOnly) {
      // The output is the conversion as it is: the record's "collate, 1".
      EXPECT_TRUE(o->dmFields & DM_COLLATE);
      EXPECT_EQ(o->dmCollate, 1);
    }
  }
  offerCollation(false);
}

// The queue's DEVMODE: refused ones leave the working record byte for byte;
// a good one is taken with this build's section bases.
TEST_F(CommitTest, QueueDevmode) {
  const std::string good = working();
  struct Row {
    const char* what;
    size_t at;
    int width;
    DWORD value;
    bool take, adopt;
  };
  const Row rows[] = {
      {"good", 0, 0, 0, true, true},
      {"dmSize 219", offsetof(DEVMODEW, dmSize), 2, 219, false, false},
      {"dmDriverExtra 1015", offsetof(DEVMODEW, dmDriverExtra), 2, 1015, false, false},
      {"spec version 0", offsetof(DEVMODEW, dmSpecVersion), 2, 0, false, false},
      {"bad private tag", kDmPrivateTagAt, 4, 0x12345678, true, false},
      {"private size 1015", kDmPrivateSizeAt, 4, 1015, true, false},
  };
  std::u16string driver = sp::driverOf(u"Q1");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string queue = good;
    for (int i = 0; i < r.width; ++i) queue[r.at + i] = char(r.value >> (8 * i));
    queue[kDmSectionBaseAt[2]] = 0x7F;  // a foreign base, rewritten by the copy
    sp::PrinterSpec spec;
    spec.name = u"Q2";
    spec.driverName = driver;
    spec.devmode = queue;
    ASSERT_TRUE(sp::addPrinter(spec));
    HANDLE q2 = nullptr;
    PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::u16string name = u"Q2";
    ASSERT_TRUE(OpenPrinterW(name.data(), &q2, &d));
    EXPECT_EQ(PdataHasPrinterDevmode(q2), 1);
    ctx->printer = q2;
    std::memset(ctx->devmode->bytes, 0x5A, kDmDevmodeSize);
    const std::string before = working();
    EXPECT_EQ(PdataAdoptPrinterDevmode(ctx), r.adopt ? 1 : 0);
    if (!r.adopt) {
      EXPECT_EQ(working(), before);
    }
    std::memset(ctx->devmode->bytes, 0x5A, kDmDevmodeSize);
    EXPECT_EQ(PdataTakePrinterDevmode(ctx), r.take ? 1 : 0);
    if (r.take) {
      DmRewriteSectionBases(reinterpret_cast<DEVMODEW*>(queue.data()));
      EXPECT_EQ(working(), queue);
    } else {
      EXPECT_EQ(working(), before);
    }
    ctx->printer = admin;
    ClosePrinter(q2);
  }
  sp::PrinterSpec none;
  none.name = u"Q3";
  none.driverName = driver;
  ASSERT_TRUE(sp::addPrinter(none));
  HANDLE q3 = nullptr;
  std::u16string name = u"Q3";
  ASSERT_TRUE(OpenPrinterW(name.data(), &q3, nullptr));
  EXPECT_EQ(PdataHasPrinterDevmode(q3), 0);
  ClosePrinter(q3);
}

// A write that fails is reported, kept different from the baseline through
// a document-sheet OK in between, and written by the next printer-sheet OK.
TEST_F(CommitTest, FailedWriteIsReportedAndRewritten) {
  const std::u16string ramName = ItemFind(ctx, 10012)->key;
  const uint64_t oldRam = ItemGetRaw(ctx, 10012, nullptr);
  ItemSetRaw(ctx, 10012, oldRam + 77);
  CtxSetVarTable(ctx, kItemFontTable, substTable(3, u"Face"), 3);
  DmSetVarTableCount(ctx->devmode, kItemFontTable, 3);
  sheet(kSheetPrinter, 0);
  zplat::faults::arm("spooler.setdata", 0, -1);
  EXPECT_EQ(PdataApplyOk(ctx), 1);  // the result stays 1
  zplat::faults::disarm("spooler.setdata");
  EXPECT_GT(PdataCommitFailedWrites(ctx), 0u);
  EXPECT_TRUE(PdataIsWriteFailed(ctx, 10012));
  EXPECT_TRUE(PdataIsWriteFailed(ctx, kItemFontTable));
  EXPECT_EQ(ItemGetSavedRaw(ctx, 10012, nullptr), oldRam);
  EXPECT_NE(count(u"FontTableNum"), 3);

  sheet(kSheetDocument, DM_COPY);
  EXPECT_EQ(PdataApplyOk(ctx), 1);
  EXPECT_EQ(ItemGetSavedRaw(ctx, 10012, nullptr), oldRam);
  EXPECT_GT(PdataCommitFailedWrites(ctx), 0u);

  sheet(kSheetPrinter, 0);
  EXPECT_EQ(PdataApplyOk(ctx), 1);
  EXPECT_EQ(PdataCommitFailedWrites(ctx), 0u);
  const DWORD want = DWORD(oldRam + 77);
  EXPECT_EQ(get(ramName), std::string(reinterpret_cast<const char*>(&want), 4));
  EXPECT_EQ(count(u"FontTableNum"), 3);
  EXPECT_EQ(ItemGetSavedRaw(ctx, 10012, nullptr), oldRam + 77);
}


// A failed allocation at any step of an OK whose writes fail never lets the
// baseline claim the unstored value, and leaks nothing.
TEST_F(CommitTest, FailedAllocationKeepsTheUnstoredValueUnstored) {
  const uint64_t oldRam = ItemGetRaw(ctx, 10012, nullptr);
  sheet(kSheetPrinter, 0);
  // How many allocations one such OK makes.
  ItemSetRaw(ctx, 10012, oldRam + 1);
  zplat::faults::arm("spooler.setdata", 0, -1);
  zplat::faults::arm("alloc", 1 << 30, 1);
  PdataApplyOk(ctx);
  const int allocations = zplat::faults::calls("alloc");
  zplat::faults::clear();
  ASSERT_GT(allocations, 0);
  for (int k = 0; k <= allocations; ++k) {
    SCOPED_TRACE(k);
    ItemSetRaw(ctx, 10012, oldRam + 1 + k);
    zplat::faults::arm("spooler.setdata", 0, -1);
    zplat::faults::arm("alloc", k, 1);
    PdataApplyOk(ctx);
    zplat::faults::disarm("alloc");
    zplat::faults::disarm("spooler.setdata");
    EXPECT_EQ(ItemGetSavedRaw(ctx, 10012, nullptr), oldRam);
  }
}

}  // namespace
}  // namespace zelt::test
