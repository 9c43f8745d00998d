// Character sets of the ANSI code page, the authentication entries, the
// driver identifier, typed characters, the item-page-control table, the
// watermark and user-macro numbers, and the context services that ask the
// host (server synchronisation, font face, read-only files, shell process,
// help format).
#include <gtest/gtest.h>

#include <string>

#include "devmode_fixture.h"
#include "settings/charsets.h"
#include "settings/ctx_defaults.h"
#include "settings/host_services.h"
#include "settings/item.h"
#include "settings/item_queries.h"
#include "step_log.h"
#include "storage/data_folders.h"
#include "storage/ini_paths.h"
#include "zplat/host.h"

namespace {

using zelt::test::DevmodeTest;

// Creates every folder of `path` up to its last backslash.
void makeFolders(const WCHAR* path) {
  std::u16string p = path;
  for (size_t at = p.find(u'\\', 3); at != std::u16string::npos; at = p.find(u'\\', at + 1))
    CreateDirectoryW(p.substr(0, at).c_str(), nullptr);
}

void setCodePage(UINT cp) {
  ASSERT_TRUE(zplat::updateMachine([cp](zplat::MachineState& m) { m.ansiCodePage = cp; }));
}

class ItemQueriesTest : public DevmodeTest {
 protected:
  void SetUp() override {
    DevmodeTest::SetUp();
    ctx = build();
    ASSERT_NE(ctx, nullptr);
  }
  int64_t raw(WORD id) { return static_cast<int64_t>(ItemGetRaw(ctx, id, nullptr)); }
  DrvContext* ctx = nullptr;
};

TEST(Charsets, AnsiCodePageGivesTheDriversCode) {
  const std::pair<UINT, int> cases[] = {
      {932, 1},  {1252, 2},  {1250, 3},  {1253, 4}, {1251, 5},  {1254, 6}, {1257, 7}, {936, 8},
      {950, 9},  {1255, 10}, {1256, 11}, {874, 12}, {1361, 13}, {949, 13}, {437, 0}, {65001, 0},
  };
  for (const auto& [cp, code] : cases) {
    setCodePage(cp);
    EXPECT_EQ(SysAnsiCharsetCode(), code) << cp;
  }
}

TEST_F(ItemQueriesTest, CharsetItemsTakeTheCodePagesCode) {
  setCodePage(932);
  ItemSetRaw(ctx, 613, 9);
  ItemSetRaw(ctx, 614, 9);
  ItemSetAuthCharsets(ctx, 1);
  EXPECT_EQ(raw(613), 1);
  EXPECT_EQ(raw(614), 9);
  ItemSetAuthCharsets(ctx, 2);
  EXPECT_EQ(raw(614), 1);
  EXPECT_EQ(ItemSetAuthCharsets(ctx, 1), 0);  // no second step
  setCodePage(1252);
  ItemSetCharsetFromCodePage(ctx, 686);
  EXPECT_EQ(raw(686), 2);
  setCodePage(437);
  ItemSetCharsetFromCodePage(ctx, 686);
  EXPECT_EQ(raw(686), 0);
}

TEST_F(ItemQueriesTest, AuthEntryMaskReportsTheFilledEntries) {
  struct Case {
    int mode, secure;
    const char16_t *user, *password, *key;
    int mask, expected;
  };
  const Case cases[] = {
      {0, 1, u"u", u"p", u"k", 7, 0},  // authentication off
      {1, 1, u"u", u"p", u"k", 7, 7},  {1, 0, u"u", u"p", u"k", 7, 3},  // the key only in secure mode
      {1, 1, u"", u"p", u"", 7, 2},    {1, 1, u"u", u"p", u"k", 5, 5},  // only the bits asked for
      {1, 1, u"", u"", u"", 7, 0},
  };
  for (const Case& c : cases) {
    ItemSetRaw(ctx, 10354, static_cast<uint64_t>(c.mode));
    ItemSetRaw(ctx, 10355, static_cast<uint64_t>(c.secure));
    ItemSetText(ctx, ItemFind(ctx, 1141), c.user);
    ItemSetText(ctx, ItemFind(ctx, 1142), c.password);
    ItemSetText(ctx, ItemFind(ctx, 1143), c.key);
    EXPECT_EQ(ItemGetAuthEntryMask(ctx, c.mask), c.expected) << c.mode << c.secure << c.mask;
  }
  // No memory for a text block: that entry counts as empty.
  zplat::faults::arm("alloc", 0, 1);
  EXPECT_EQ(ItemGetAuthEntryMask(ctx, 1), 0);
  zplat::faults::disarm("alloc");
}

TEST_F(ItemQueriesTest, DriverIdComesFromTheDefaultsIniOnADrivePath) {
  const WCHAR* path = SfileGetDefaultsIniPath(ctx);
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path[1], u':') << "the fixture queue's driver sits in a drive folder";
  const WCHAR* driver = PdataGetDriverName(ctx);
  ASSERT_TRUE(driver && driver[0]);
  makeFolders(path);
  ASSERT_TRUE(WritePrivateProfileStringW(driver, u"DriverID", u"300", path));
  ItemSetRaw(ctx, 684, 7);
  ItemLoadDriverId(ctx);
  EXPECT_EQ(raw(684), 300 & 0xFF);  // the one-byte item keeps the low byte
  ASSERT_TRUE(WritePrivateProfileStringW(driver, u"DriverID", nullptr, path));
  ItemLoadDriverId(ctx);
  EXPECT_EQ(raw(684), 0);
}

TEST(TextChars, TableByKind) {
  struct Case {
    WCHAR ch;
    int kind1, kind2, kind3;
  };
  const Case cases[] = {
      {8, 1, 1, 0},   {u'"', 0, 1, 0}, {u':', 0, 1, 0}, {31, 0, 0, 0},   {127, 0, 0, 0},
      {200, 0, 0, 0}, {u' ', 1, 1, 0}, {u'~', 1, 1, 0}, {u'A', 1, 1, 0}, {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItemIsAllowedTextChar(c.ch, 1), c.kind1) << int(c.ch);
    EXPECT_EQ(ItemIsAllowedTextChar(c.ch, 2), c.kind2) << int(c.ch);
    EXPECT_EQ(ItemIsAllowedTextChar(c.ch, 3), c.kind3) << int(c.ch);
    EXPECT_EQ(ItemIsAllowedTextChar(c.ch, 0), 0) << int(c.ch);
  }
}

TEST(ItemPageControls, ElevenRows) {
  const WORD rows[][3] = {{13, 1002, 2007}, {54, 1002, 2064},  {53, 1002, 2066},  {8, 1002, 2017},
                          {46, 1002, 2053}, {209, 1002, 2041}, {65, 1042, 2071},  {64, 1042, 2073},
                          {128, 1038, 2633}, {129, 1038, 2635}, {37, 1001, 2001}};
  for (const auto& r : rows) {
    const ItemPageControl* row = TblFindItemPageControl(r[0]);
    ASSERT_NE(row, nullptr) << r[0];
    EXPECT_EQ(row->page, r[1]);
    EXPECT_EQ(row->control, r[2]);
  }
  EXPECT_EQ(TblFindItemPageControl(0), nullptr);
  EXPECT_EQ(TblFindItemPageControl(7), nullptr);
}

TEST_F(ItemQueriesTest, WatermarkNumberWhileTheFunctionIsOn) {
  ItemSetRaw(ctx, 118, 256);  // the scratch slot is answered as it stands
  ItemSetRaw(ctx, 60, 0);
  EXPECT_EQ(ItemGetWatermarkNumber(ctx), -1);
  ItemSetRaw(ctx, 60, 1);
  EXPECT_EQ(ItemGetWatermarkNumber(ctx), 256);
  EXPECT_EQ(ItemGetWatermarkNumber(nullptr), -1);
}

TEST_F(ItemQueriesTest, UserMacroNumberOnlyForTheEightSets) {
  const std::pair<int, int> cases[] = {{32, 0}, {35, 3}, {39, 7}, {31, -1}, {40, -1}, {160, -1}, {0, -1}, {255, -1}};
  ItemSetRaw(ctx, 176, 1);
  for (const auto& [stored, number] : cases) {
    ItemSetRaw(ctx, 179, static_cast<uint64_t>(stored));
    EXPECT_EQ(ItemGetUserMacroNumber(ctx), number) << stored;
  }
  ItemSetRaw(ctx, 179, 33);
  ItemSetRaw(ctx, 176, 0);
  EXPECT_EQ(ItemGetUserMacroNumber(ctx), -1);
  EXPECT_EQ(ItemGetUserMacroNumber(nullptr), -1);
}

TEST_F(ItemQueriesTest, ServerSyncRunsOnlyTheSettingsSynchronisation) {
  EXPECT_EQ(CtxRunServerSync(0, nullptr, ctx), 0);  // bit 0 is off
  EXPECT_EQ(CtxRunServerSync(8, nullptr, ctx), 0);  // on, but not a synchronisation
  // Bit 7 runs the full synchronisation, which has nothing to do on a queue
  // that is no print-server client (tests/device/test_server_sync.cpp).
  EXPECT_EQ(CtxRunServerSync(7, nullptr, ctx), 0);
}

TEST_F(ItemQueriesTest, DefaultFontFaceByResourceLanguage) {
  // A model that names its language resource library.
  useModelText("*UIResDLLName: \"zeltres.dll\"\n");
  ctx = build();
  ASSERT_NE(ctx, nullptr);
  WCHAR face[32];
  CtxDefaultFontName(ctx, face);
  EXPECT_EQ(std::u16string(face), u"Arial");
  // rdmLanguageID Japanese: the language resource library carries "jp".
  ItemSetRaw(ctx, 169, 0);
  CtxDefaultFontName(ctx, face);
  EXPECT_EQ(std::u16string(face), u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF");
  CtxDefaultFontName(ctx, nullptr);  // nowhere to copy: nothing
}

TEST_F(ItemQueriesTest, ReadonlyMarkOfThePrintersSection) {
  const WCHAR* printer = CtxGetPrinterName(nullptr, ctx);
  ASSERT_TRUE(printer && printer[0]);
  const WCHAR path[] = u"C:\\Users\\settings.zst";
  makeFolders(path);
  EXPECT_EQ(CtxIsFileWritable(ctx, path), 1);  // no file
  ASSERT_TRUE(WritePrivateProfileStringW(printer, u"Readonly", u"1", path));
  EXPECT_EQ(CtxIsFileWritable(ctx, path), 0);
  ASSERT_TRUE(WritePrivateProfileStringW(printer, u"Readonly", u"2", path));
  EXPECT_EQ(CtxIsFileWritable(ctx, path), 1);
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"Readonly", u"1", path));
  ASSERT_TRUE(WritePrivateProfileStringW(printer, u"Readonly", u"0", path));
  EXPECT_EQ(CtxIsFileWritable(ctx, path), 1);  // another section's mark does not count
}

TEST(HostProcess, ShellComparedWithoutCase) {
  const std::pair<std::u16string, int> cases[] = {
      {u"C:\\Windows\\explorer.exe", 1},
      {u"c:\\WINDOWS\\Explorer.EXE", 1},
      {u"C:\\Windows\\System32\\explorer.exe", 0},
      {u"C:\\Windows\\explorer.exe.bak", 0},
      {u"C:\\Tools\\app.exe", 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(zplat::updateMachine([&](zplat::MachineState& m) { m.hostProcess = c.first; }));
    EXPECT_EQ(SysIsExplorerProcess(), c.second);
  }
}

TEST_F(ItemQueriesTest, HtmlHelpIsBitZeroOfTheHelpFlags) {
  EXPECT_EQ(CtxUsesHtmlHelp(ctx), 1);  // the model record's template
  ctx->model->m[kMdlHelpWords - 1].n = 1;  // first word 1, help flags 0
  EXPECT_EQ(CtxUsesHtmlHelp(ctx), 0);
  ctx->model->m[kMdlHelpWords - 1].n = uint64_t(0xFFFFFFFE) << 32 | 1;
  EXPECT_EQ(CtxUsesHtmlHelp(ctx), 0);
  EXPECT_EQ(CtxUsesHtmlHelp(nullptr), 0);
}

}  // namespace
