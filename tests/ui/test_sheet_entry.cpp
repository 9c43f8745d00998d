// The property-sheet entry points: the answers without a sheet, the
// callback reasons' results, the common property sheet UI missing, the
// caller's output DEVMODE bounded, and one sheet end to end.
#include <cstring>
#include <string>
#include <vector>

#include "device/bidi_install_state.h"
#include "device/bidi_state.h"
#include "settings/item.h"
#include "setup/setup_files.h"
#include "sheet_fixture.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/sheet_commit.h"
#include "test_root.h"
#include "zplat/readpass_stamp.h"
#include "zplat/spooler_host.h"

namespace {

using zelt::test::SheetTest;
namespace ui = zplat::ui;

constexpr size_t kDm = 1236;

TEST_F(SheetTest, DocumentPropertiesWithoutModeOrOutputAnswerTheSizeOnly) {
  std::vector<BYTE> out(kDm, 0xAB);
  EXPECT_EQ(UiDocumentProperties(nullptr, printer, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr, 0),
            1236);
  EXPECT_EQ(UiDocumentProperties(nullptr, printer, name.data(), nullptr, nullptr, DM_OUT_BUFFER), 1236);
  EXPECT_EQ(UiAdvancedDocumentProperties(nullptr, printer, name.data(), nullptr, nullptr), 1236);
  EXPECT_EQ(out, std::vector<BYTE>(kDm, 0xAB));
  EXPECT_TRUE(trace.reasons.empty());

  // Without PROPSHEETUI_INFO and with fMode 0: cbOut and the size, nothing read.
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = printer;
  header.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
  EXPECT_EQ(UiDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)), 1236);
  EXPECT_EQ(header.cbOut, 1236u);
  EXPECT_EQ(out, std::vector<BYTE>(kDm, 0xAB));
}

TEST_F(SheetTest, MissingHeadersContextsAndUnknownReasonsAnswerAsDocumented) {
  EXPECT_EQ(UiDocumentPropertySheets(nullptr, 0), -1);
  EXPECT_EQ(UiDevicePropertySheets(nullptr, 0), -1);
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  EXPECT_EQ(UiDevicePropertySheets(&info, 0), -1);    // no DEVICEPROPERTYHEADER
  EXPECT_EQ(UiDocumentPropertySheets(&info, 0), -1);  // no DOCUMENTPROPERTYHEADER

  DEVICEPROPERTYHEADER device{};
  device.cbSize = sizeof device;
  device.hPrinter = printer;
  DOCUMENTPROPERTYHEADER document{};
  document.cbSize = sizeof document;
  document.hPrinter = printer;
  for (WORD reason : {WORD(PROPSHEETUI_REASON_GET_INFO_HEADER), WORD(PROPSHEETUI_REASON_SET_RESULT), WORD(77)}) {
    SCOPED_TRACE(reason);
    info.Reason = reason;
    info.UserData = 0;
    info.lParamInit = reinterpret_cast<LPARAM>(&device);
    EXPECT_EQ(UiDevicePropertySheets(&info, 0), -1);  // a callback without a context
    info.lParamInit = reinterpret_cast<LPARAM>(&document);
    EXPECT_EQ(UiDocumentPropertySheets(&info, 0), -1);
  }

  // With a context: an unknown reason answers 1, GET_ICON -1.
  info.Reason = PROPSHEETUI_REASON_INIT;
  info.lParamInit = reinterpret_cast<LPARAM>(&device);
  ASSERT_EQ(UiDevicePropertySheets(&info, 0), 1);
  ASSERT_NE(info.UserData, 0u);
  info.Reason = 77;
  EXPECT_EQ(UiDevicePropertySheets(&info, 0), 1);
  info.Reason = PROPSHEETUI_REASON_GET_ICON;
  EXPECT_EQ(UiDevicePropertySheets(&info, 0), -1);
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  EXPECT_EQ(UiDevicePropertySheets(&info, 0), 1);
  EXPECT_EQ(info.UserData, 0u);
  EXPECT_EQ(info.Result, 0u);  // not confirmed
}

TEST_F(SheetTest, WithoutTheSheetUiTheEntriesAnswerMinusOneFalseAndTrue) {
  zplat::faults::arm("compstui", 0, -1);
  std::vector<BYTE> out(kDm, 0);
  EXPECT_EQ(UiDocumentProperties(nullptr, printer, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                 DM_OUT_BUFFER | DM_PROMPT),
            -1);
  EXPECT_EQ(UiAdvancedDocumentProperties(nullptr, printer, name.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                                         nullptr),
            0);
  // The device sheet keeps the value it started with.
  EXPECT_EQ(UiPrinterProperties(nullptr, printer), TRUE);
  EXPECT_TRUE(trace.reasons.empty());
}

TEST_F(SheetTest, AnInputClaimingMoreThanTheDriverWritesNoMoreThan1236Bytes) {
  // The application's record claims 5,000 private bytes (and has them).
  std::vector<BYTE> in(220 + 5000, 0);
  auto* dmIn = reinterpret_cast<DEVMODEW*>(in.data());
  const char16_t dev[] = u"Q1";
  std::memcpy(dmIn->dmDeviceName, dev, sizeof dev);
  dmIn->dmSpecVersion = 0x401;
  dmIn->dmSize = 220;
  dmIn->dmDriverExtra = 5000;
  dmIn->dmFields = 0x1;  // DM_ORIENTATION
  dmIn->dmOrientation = 2;  // landscape
  std::vector<BYTE> out(kDm + 512, 0xCD);
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = printer;
  header.pdmIn = dmIn;
  header.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
  header.fMode = DM_IN_BUFFER | DM_OUT_BUFFER;
  EXPECT_EQ(UiDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)), 1);
  const auto* dmOut = reinterpret_cast<const DEVMODEW*>(out.data());
  EXPECT_EQ(size_t(dmOut->dmSize) + dmOut->dmDriverExtra, kDm);
  EXPECT_EQ(dmOut->dmOrientation, 2);
  EXPECT_EQ(std::vector<BYTE>(out.begin() + kDm, out.end()), std::vector<BYTE>(512, 0xCD));
}

TEST_F(SheetTest, OkCommitsOnceWhateverPagesWereVisitedAndReportsResultOne) {
  std::vector<BYTE> out(kDm, 0);
  const LONG r = runDocumentSheet({ui::page(1002), ui::page(1004), ui::page(1002), ui::click(IDOK)},
                                  reinterpret_cast<DEVMODEW*>(out.data()));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(trace.setResultsBeforeDestroy, 1);  // the commit's one result callback
  ASSERT_GE(trace.reasons.size(), 3u);
  EXPECT_EQ(trace.reasons[0], "INIT");
  EXPECT_EQ(trace.reasons[1], "GET_INFO_HEADER");
  const auto* dmOut = reinterpret_cast<const DEVMODEW*>(out.data());
  EXPECT_EQ(size_t(dmOut->dmSize) + dmOut->dmDriverExtra, kDm);
  EXPECT_EQ(ui::stallCount(), 0);
}

// The OK commit stored the document settings a moment before DESTROY:
// DESTROY writes them again only when one changed since, and then the
// change reaches the per-printer ini.
TEST_F(SheetTest, OneOkWritesTheDocumentSettingsOnceAndKeepsALaterChange) {
  constexpr WORD kPrnMethod = 209;  // a document setting kept in the per-printer ini
  std::u16string ini, section;
  auto stored = [&] {
    WCHAR v[32] = {};
    GetPrivateProfileStringW(section.c_str(), u"PrnMethod", u"<missing>", v, 32, ini.c_str());
    return std::u16string(v);
  };
  // The per-printer ini's folder, as installation makes it.
  DrvContext* c = CtxCreateWithDriver(printer, printer, nullptr, kKindGeneral, nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(SfileCreateSharedDataDirCtx(c), 1);
  CtxRelease(c);
  int unchangedWrites = -1;
  for (bool change : {false, true}) {
    SCOPED_TRACE(change);
    trace = zelt::test::SheetTrace{};
    trace.atDestroy = [&](DrvContext* ctx) {
      EXPECT_EQ(UiDocumentSettingsChangedSinceCommit(ctx), 0);
      ini = SfileGetPrinterIniPath(ctx);
      section = ctx->work->printerSection;
      if (!change) return;
      ItemSetRaw(ctx, kPrnMethod, ItemGetRaw(ctx, kPrnMethod, nullptr) == 2 ? 1 : 2);
      EXPECT_EQ(UiDocumentSettingsChangedSinceCommit(ctx), 1);
    };
    std::vector<BYTE> out(kDm, 0);
    ASSERT_EQ(runDocumentSheet({ui::click(IDOK)}, reinterpret_cast<DEVMODEW*>(out.data())), 1);
    ASSERT_FALSE(ini.empty());
    if (!change) {
      unchangedWrites = trace.destroyWrites;
      EXPECT_NE(stored(), u"<missing>");  // the commit stored it
    } else {
      EXPECT_GT(trace.destroyWrites, unchangedWrites);
      EXPECT_TRUE(stored() == u"1" || stored() == u"2") << zelt::test::narrow(stored());
    }
  }
}

// The open-UI mark the dialog raises after the commit is no stored change;
// a setting the commit could not store is.
TEST_F(SheetTest, ChangesSinceTheCommitIgnoreTheOpenUiMarkAndCountFailedWrites) {
  DrvContext* ctx = CtxCreateWithDriver(printer, printer, nullptr, kKindGeneral, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(SfileCreateSharedDataDirCtx(ctx), 1);
  EXPECT_EQ(UiDocumentSettingsChangedSinceCommit(ctx), 1);  // no commit ran yet
  ctx->work->sheetKind = 1;
  PdataApplyOk(ctx);
  EXPECT_EQ(UiDocumentSettingsChangedSinceCommit(ctx), 0);
  ItemSetRaw(ctx, 1009, 1);  // wdmUIStart
  EXPECT_EQ(UiDocumentSettingsChangedSinceCommit(ctx), 0);
  CtxRelease(ctx);

  ctx = CtxCreateWithDriver(printer, printer, nullptr, kKindGeneral, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  ctx->work->sheetKind = 1;
  ItemSetRaw(ctx, 209, ItemGetRaw(ctx, 209, nullptr) == 2 ? 1 : 2);
  zplat::faults::arm("file.write", 0, -1);
  PdataApplyOk(ctx);
  zplat::faults::disarm("file.write");
  if (PdataCommitFailedWrites(ctx) > 0) {
    EXPECT_EQ(UiDocumentSettingsChangedSinceCommit(ctx), 1);
  }
  CtxRelease(ctx);
}

// The display language the install ini names: taken when its mark's low
// byte is 1; a missing ini, or something there that cannot be read as one,
// leaves the language as it was.
TEST_F(SheetTest, TheDisplayLanguageComesFromTheInstallIniOnlyWhenMarkedDone) {
  constexpr WORD kLanguage = 169;  // rdmLanguageID
  struct Case {
    const char* what;
    const char16_t* mark;  // nullptr: no ini; u"/": a folder in its place
    uint64_t language;
  } cases[] = {{"no ini", nullptr, 7}, {"a folder", u"/", 7}, {"done", u"1", 4}, {"low byte done", u"257", 4},
               {"no mark", u"", 7}, {"other mark", u"2", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrvContext* ctx = CtxCreateWithDriver(printer, printer, nullptr, kKindGeneral, nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(SfileCreateSharedDataDirCtx(ctx), 1);
    WCHAR ini[MAX_PATH] = {};
    SetupMakeSharedDataPath(ini, MAX_PATH, u"TV00C170.ini", ctx);
    ASSERT_TRUE(ini[0]);
    DeleteFileW(ini);
    RemoveDirectoryW(ini);
    if (c.mark && c.mark[0] == u'/') {
      ASSERT_TRUE(CreateDirectoryW(ini, nullptr));
    } else if (c.mark) {
      const WCHAR* section = PdataGetPrinterName(ctx);
      if (c.mark[0]) {
        ASSERT_TRUE(ProfWriteString(section, u"ZeltInstDone", c.mark, ini));
      }
      ASSERT_TRUE(ProfWriteString(section, u"DispLang", u"4", ini));
    }
    ItemSetRaw(ctx, kLanguage, 7);
    UiApplyDisplayLanguage(ctx);
    EXPECT_EQ(ItemGetRaw(ctx, kLanguage, nullptr), c.language);
    CtxRelease(ctx);
    RemoveDirectoryW(ini);
  }
}

// After a commit only a stored-in-ini setting of the document or chapter
// section counts as changed: per section and storage kind, the first such
// setting of the table is moved from its baseline.
TEST_F(SheetTest, OnlyIniSettingsOfTheDocumentAndChapterSectionsCountAsChanged) {
  DrvContext* ctx = CtxCreateWithDriver(printer, printer, nullptr, kKindGeneral, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(SfileCreateSharedDataDirCtx(ctx), 1);
  ctx->work->sheetKind = 1;
  PdataApplyOk(ctx);
  ASSERT_EQ(UiDocumentSettingsChangedSinceCommit(ctx), 0);
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  int tried = 0;
  for (unsigned section = 0; section < 4; ++section)
    for (uint64_t kind : {uint64_t{kStoreIni}, uint64_t{kStorePrinterData}}) {
      ContextItem* item = nullptr;
      for (WORD i = 0; i < ctx->items->count && !item; ++i) {
        ContextItem* r = &rows[i];
        if (ItemSection(r) == section && r->storageKind == kind && r->id != 1009 && ItemSize(r) > 0 &&
            !ItemIsBitType(ItemType(r)) && ItemFieldPtr(ctx, r) && ItemSavedFieldPtr(ctx, r))
          item = r;
      }
      if (!item) continue;
      ++tried;
      BYTE* field = ItemFieldPtr(ctx, item);
      field[0] ^= 0x5A;
      const int expected = (section == 1 || section == 3) && kind == kStoreIni;
      EXPECT_EQ(UiDocumentSettingsChangedSinceCommit(ctx), expected) << "section " << section << " kind " << kind;
      field[0] ^= 0x5A;
    }
  EXPECT_GE(tried, 3);
  EXPECT_EQ(UiDocumentSettingsChangedSinceCommit(ctx), 0);
  CtxRelease(ctx);
}

TEST_F(SheetTest, CancelLeavesTheOutputUnwrittenWhileTheBidiStateIsCurrent) {
  // The device defaults were copied before: the state is current.
  ASSERT_TRUE(zplat::spooler::setData(u"Q1", u"PrinterDriverData", u"BidiExFlag", REG_BINARY, std::string("\1\0\0\0", 4)));
  std::vector<BYTE> out(kDm, 0xEE);
  const LONG r = runDocumentSheet({ui::page(1002), ui::click(IDCANCEL)}, reinterpret_cast<DEVMODEW*>(out.data()));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(trace.setResultsBeforeDestroy, 0);
  EXPECT_EQ(out, std::vector<BYTE>(kDm, 0xEE));
  DWORD exFlag = 0;
  EXPECT_EQ(BidiPrinterExFlagGet(printer, &exFlag), 1);
  EXPECT_EQ(exFlag, 1u);
}

// Only the device page: the document sheet has none.
class NoDocumentPage : public SheetTest {
 protected:
  int firstPage() const override { return 4; }
};

TEST_F(NoDocumentPage, ASheetWithoutPagesEndsBeforeItsResultAndCountsAsCancelled) {
  if (CtxGetTemplate()->pages->count != 1) GTEST_SKIP() << "an earlier test of this process fixed the page table";
  std::vector<BYTE> out(kDm, 0xEE);
  EXPECT_EQ(UiDocumentProperties(nullptr, printer, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                 DM_OUT_BUFFER | DM_PROMPT),
            IDCANCEL);
  EXPECT_EQ(out, std::vector<BYTE>(kDm, 0xEE));
}

TEST_F(SheetTest, DocumentPropertiesMapsTheSheetResultToOkAndCancel) {
  std::vector<BYTE> out(kDm, 0);
  ui::setScript({ui::click(IDOK)});
  EXPECT_EQ(UiDocumentProperties(nullptr, printer, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                 DM_OUT_BUFFER | DM_PROMPT),
            IDOK);
  ui::setScript({ui::click(IDCANCEL)});
  EXPECT_EQ(UiDocumentProperties(nullptr, printer, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                 DM_OUT_BUFFER | DM_PROMPT),
            IDCANCEL);
  ui::setScript({ui::click(IDOK)});
  EXPECT_EQ(UiAdvancedDocumentProperties(nullptr, printer, name.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                                         nullptr),
            1);
}

// A page's init is one read pass, and only that: the pass ends with the
// init, and a change another process makes to the machine while the sheet
// is open is seen by the next page's init. The init of a page drops the
// context-help box on Vista and later; page 1002 asks for the box here.
TEST_F(SheetTest, APageInitSeesTheMachineAsItIsWhenThePageIsMade) {
  std::string script = zelt::test::kSheetLibrary;
  const std::string page2 = "1002 DIALOGEX 0, 0, 200, 120\nSTYLE WS_CHILD | DS_CONTROL\n";
  const size_t at = script.find(page2);
  ASSERT_NE(at, std::string::npos);
  script.insert(at + page2.size(), "EXSTYLE WS_EX_CONTEXTHELP\n");
  DrvContext* c = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  const std::u16string path = SfileGetLanguageDllPath(c);
  CtxFree(c, 5);
  std::string library, error;
  ASSERT_TRUE(zrc::compile(script, library, error, [](const std::string&, std::string&) { return false; })) << error;
  ASSERT_TRUE(zelt::test::putFile(path.c_str(), library.data(), library.size()));

  static bool passOpenAfterInit, passOpenOnPage2;
  static LONG_PTR page2Style;
  passOpenAfterInit = passOpenOnPage2 = true;
  page2Style = 0;
  auto toXp = [](void*) {
    passOpenAfterInit = zplat_ReadPassStamp() != 0;
    // Rewritten behind the layer, as another process writes it.
    ASSERT_TRUE(zelt::test::editMachineBehindTheLayer("osMajor=10\nosMinor=0\n", "osMajor=5\nosMinor=1\n"));
  };
  auto look = [](void*) {
    passOpenOnPage2 = zplat_ReadPassStamp() != 0;
    HWND page = reinterpret_cast<HWND>(SendMessageW(GetActiveWindow(), PSM_GETCURRENTPAGEHWND, 0, 0));
    page2Style = GetWindowLongPtrW(page, GWL_EXSTYLE);
  };
  EXPECT_EQ(runDocumentSheet({ui::call(toXp, nullptr), ui::page(1002), ui::call(look, nullptr), ui::click(IDCANCEL)}),
            0);
  EXPECT_FALSE(passOpenAfterInit);
  EXPECT_FALSE(passOpenOnPage2);
  EXPECT_TRUE(page2Style & WS_EX_CONTEXTHELP);
}

}  // namespace
