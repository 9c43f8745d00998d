// The per-library builds of shared storage operations: the graphics
// library's load without the bidirectional hand-over and its "LogFileName"
// reader, and the exclusion library's substitution-table and quality-set
// writers reached from the shared callers.
#include <gtest/gtest.h>

#include <string>

#include "font_table_fixture.h"
#include "setup/setup_files.h"
#include "storage/library_storage.h"
#include "storage/data_folders.h"
#include "storage/pdata_help_file.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"
#include "storage/user_lists.h"
#include "test_library.h"

namespace zelt::test {
namespace {

constexpr WORD kUserSetName = 947;  // wdmUserSetName

// setStorageWriters() takes no context, so the chosen writers would outlive the test that chose
// them. TearDown() puts the shared set back even after a failed ASSERT, before the base class
// takes its own state down.
class LibrarySeams : public FontTableTest {
 protected:
  void TearDown() override {
    setStorageWriters(kStorageWritersShared);
    FontTableTest::TearDown();
  }
  void putText(const std::u16string& name, const std::u16string& text) {
    std::u16string n = name;
    std::u16string t = text;
    ASSERT_EQ(SetPrinterDataW(admin, n.data(), REG_SZ, reinterpret_cast<LPBYTE>(t.data()),
                              DWORD((t.size() + 1) * sizeof(WCHAR))),
              DWORD(ERROR_SUCCESS));
  }
};

// Both values are stored with different paths, so a reader that took the wrong one would show it.
// On failure the buffer is emptied, not left with the earlier path.
TEST_F(LibrarySeams, TheGraphicsReaderTakesLogFileNameNotHelpFileName) {
  DrvContext* ctx = full();
  ASSERT_NE(ctx, nullptr);
  putText(u"HelpFileName", u"C:\\drv\\zelthlpus.hlp");
  putText(u"LogFileName", u"C:\\drv\\zeltlog.log");
  WCHAR buffer[260] = {};
  ASSERT_EQ(GrPdataReadLogFileName(buffer, sizeof buffer, ctx), 1);
  EXPECT_EQ(std::u16string(buffer), u"C:\\drv\\zeltlog.log");
  ASSERT_EQ(PdataReadHelpFileName(buffer, sizeof buffer, ctx), 1);
  EXPECT_EQ(std::u16string(buffer), u"C:\\drv\\zelthlpus.hlp");
  // The same rules: missing, and unterminated filling the buffer.
  drop(u"LogFileName");
  EXPECT_EQ(GrPdataReadLogFileName(buffer, sizeof buffer, ctx), 0);
  EXPECT_EQ(buffer[0], 0);
  put(u"LogFileName", std::string(8, 'x'));
  // 8 bytes of buffer for the 8 bytes stored: the value fits but leaves no room for a terminator,
  // and that is refused. The ones make the emptied first character visible.
  WCHAR small[4] = {1, 1, 1, 1};
  EXPECT_EQ(GrPdataReadLogFileName(small, sizeof small, ctx), 0);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(GrPdataReadLogFileName(nullptr, 8, ctx), 0);
  EXPECT_EQ(GrPdataReadLogFileName(buffer, sizeof buffer, nullptr), 0);
}

TEST_F(LibrarySeams, OnlyTheSharedLoadHandsWaitingBidiResultsOver) {
  DrvContext* ctx = full();
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(SfileCreateSharedDataDirCtx(ctx), 1);
  WCHAR shared[260] = {};
  SetupMakeSharedDataPath(shared, 260, u"TV00C171.ini", ctx);
  ASSERT_EQ(shared[1], u':');
  const WCHAR* section = ctx->work->printerSection;
  // A waiting result and a queue whose printer data may be written.
  ctx->printer = admin;
  put(u"BidiFlag", std::string(4, '\0'));
  // Reads the file again at each call; a removed flag and a stored 0 both give 0.
  auto waiting = [&] { return ProfGetInt(section, u"BidiFlag", 0, shared); };
  ASSERT_TRUE(ProfWriteString(section, u"BidiFlag", u"1", shared));
  ASSERT_EQ(waiting(), 1);
  // The graphics load runs with a handle that may write, so leaving the results alone is its own
  // behaviour and not a refused write. It has to run first, because the shared load clears the
  // flag.
  EXPECT_EQ(GrPdataLoadAll(ctx), 1);
  EXPECT_EQ(waiting(), 1) << "the graphics load left the results alone";
  EXPECT_EQ(PdataLoadAll(ctx), 1);
  EXPECT_EQ(waiting(), 0) << "the shared load stored and cleared them";
  EXPECT_EQ(GrPdataLoadAll(nullptr), 0);
}

// The last mark records how far stored values reach beyond the count. Five rows are saved, then
// two: the exclusion writer sets the count to 2 and leaves F3 to F5 and the mark of 5. The shared
// writer then deletes the stale values and lowers the mark to 2.
TEST_F(LibrarySeams, TheExclusionWriterKeepsStaleSubstValuesCovered) {
  DrvContext* ctx = full();
  ASSERT_NE(ctx, nullptr);
  dropAllTables();
  setStorageWriters(kStorageWritersExclude);
  setTable(ctx, kItemFontTable, substTable(5, u"F"), 5);
  ASSERT_EQ(FtblSaveSubstTable(admin, ctx, 0), 1);
  setTable(ctx, kItemFontTable, substTable(2, u"G"), 2);
  ASSERT_EQ(FtblSaveSubstTable(admin, ctx, 0), 1);
  EXPECT_EQ(count(u"FontTableNum"), 2);
  // Values 3-5 stay outside the count, and the last mark still covers them.
  EXPECT_EQ(count(u"LastFontTableNum"), 5);
  EXPECT_EQ(get(u"TTFontTable2"), field(u"G2"));
  EXPECT_EQ(get(u"TTFontTable5"), field(u"F5"));
  // Loading goes by the count of 2, so the stale F3 to F5 do not come back as rows.
  ASSERT_EQ(FtblLoadSubstTable(admin, ctx), 1);
  EXPECT_EQ(CtxVarTableRows(ctx, kItemFontTable), 2);
  EXPECT_EQ(rowFace(ctx, 1), u"G2");
  // The shared writer, on the same store, deletes them.
  setStorageWriters(kStorageWritersShared);
  ASSERT_EQ(FtblSaveSubstTable(admin, ctx, 0), 1);
  EXPECT_EQ(count(u"LastFontTableNum"), 2);
  EXPECT_FALSE(has(u"TTFontTable5"));
  // This build refuses a call without rows.
  EXPECT_EQ(ExcWriteFontTables(admin, nullptr, 0, 0), 0);
  EXPECT_EQ(count(u"FontTableNum"), 2);
}

TEST_F(LibrarySeams, TheExclusionQualitySaveWritesNoDisplayName) {
  DrvContext* ctx = full();
  ASSERT_NE(ctx, nullptr);
  CreateDirectoryW(u"C:\\_zelt", nullptr);
  const std::u16string ini = SfileGetPrinterIniPath(ctx);
  ASSERT_FALSE(ini.empty());
  auto name = [&] {
    WCHAR buf[64] = {};
    ProfGetString(UlistGetSection(ctx), u"QualityList1Name", u"<none>", buf, 64, ini.c_str());
    return std::u16string(buf);
  };
  ASSERT_TRUE(ProfWriteString(UlistGetSection(ctx), u"QualityList1", u"C:\\_zelt\\fine.rsq", ini.c_str()));
  ASSERT_TRUE(ProfWriteString(UlistGetSection(ctx), u"QualityList1Name", u"Fine", ini.c_str()));
  // The list entry says Fine and the item says Fine print, so the entry shows whether a save
  // copied the item's text. The exclusion save goes first, since the shared one overwrites the
  // entry.
  ItemSetText(ctx, ItemFind(ctx, kUserSetName), u"Fine print");
  setStorageWriters(kStorageWritersExclude);
  EXPECT_EQ(UlistSaveQualityByIndex(ctx, 1), 1);
  EXPECT_EQ(name(), u"Fine");
  WCHAR version[32] = {};
  // The empty default makes a nonzero first character proof that the save wrote RstVersion into
  // the file.
  ProfGetString(ctx->work->printerSection, u"RstVersion", u"", version, 32, u"C:\\_zelt\\fine.rsq");
  EXPECT_NE(version[0], 0) << "the file itself was written";
  setStorageWriters(kStorageWritersShared);
  EXPECT_EQ(UlistSaveQualityByIndex(ctx, 1), 1);
  EXPECT_EQ(name(), u"Fine print");
}

}  // namespace
}  // namespace zelt::test
