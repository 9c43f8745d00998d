// The PJL builder on small model texts: statements, branches, type writers
// and special kinds, measured and then filled into a buffer of exactly the
// measured size.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "features/fm_chapters.h"
#include "features/fm_cmm.h"
#include "features/fm_graphics_rows.h"
#include "model/compile_state.h"
#include "model/image_layout.h"
#include "model/model_queries.h"
#include "model_context.h"
#include "pjl/pjl_builder.h"
#include "pjl/pjl_text.h"
#include "pjl/start_doc_texts.h"
#include "settings/ansi_text.h"
#include "settings/devmode_fonts.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/library_storage.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "test_library.h"
#include "zplat/host.h"
#include "driver_install.h"

namespace zelt::test {
namespace {

// Puts the built US English library at the Windows path `path` of the test
// root.
void installLanguageLibrary(const std::u16string& path) {
  std::string why;
  ASSERT_TRUE(zelt::install::copyIn(std::string(ZELT_RESOURCE_DIR) + "/TV76C1us.DLL", path, &why)) << why;
}

const char kModel[] = R"(*FileVersion: 9.00
*OpenUI *ZLD_dmOrientation: PickOne
*DefaultZLD_dmOrientation: DMORIENTATION_1
*ZLD_dmOrientation DMORIENTATION_1: "P"
*ZLD_dmOrientation DMORIENTATION_2: "L"
*OptionCommand: { "O=" ";" }
*CloseUI: *ZLD_dmOrientation
*OpenUI *ZLD_rdmFuncSelectDuplex: Boolean
*DefaultZLD_rdmFuncSelectDuplex: False
*ZLD_rdmFuncSelectDuplex True: "D1;"
*ZLD_rdmFuncSelectDuplex False: "D0;"
*CloseUI: *ZLD_rdmFuncSelectDuplex
*OpenUI *ZLD_dmCopies: Numeric
*NumericValue: 1 "0 1 1 999 0 0 3 2"
*OptionCommand: { "C=" ";" }
*CloseUI: *ZLD_dmCopies
*OpenUI *ZLD_rdmMarginOdd: Numeric
*NumericValue: 1 "0 0 -9999 9999 0 0 1 0"
*OptionCommand: { "M=" ";" }
*CloseUI: *ZLD_rdmMarginOdd
*OpenUI *ZLD_rdmUserCode: String
*StringValue: 8 Numeric
*OptionCommand: { "U=" ";" }
*CloseUI: *ZLD_rdmUserCode
*CommandString 1: "<1B>E"
*CommandString 2: "LAND;"
*CommandString 3: "PORT;"
*Judge 1=Landscape: ZLD_dmOrientation == DMORIENTATION_2
*Judge 2=DuplexOn: ZLD_rdmFuncSelectDuplex == 1
*CommandGroup: JobStart {
Type: StringType 1
Type: GroupType ZLD_dmOrientation
Command: DuplexOn {
Type: GroupType ZLD_rdmFuncSelectDuplex
Command: Landscape {
Type: GroupType ZLD_dmCopies
}
} ElseIf: Landscape {
Type: StringType 2
} Else {
Type: StringType 3
}
Type: GroupType ZLD_rdmMarginOdd
Type: GroupType ZLD_rdmUserCode
}
*CommandGroup: PageStart {
Type: GroupType ZLD_dmOrientation
}
)";

constexpr WORD kOrientation = 7, kDuplex = 58, kCopies = 12, kMarginOdd = 98, kUserCode = 203;

// Measures, then fills a buffer of exactly the measured size (nothing
// beyond it may be written). Fails the test when the lengths differ.
std::string runText(DrvContext* ctx, GrPjlTextBuilder builder = GrPjlJobStartText, int32_t* result = nullptr) {
  int32_t measured = -1;
  const int32_t r = builder(ctx, 0, nullptr, &measured);
  if (result) *result = r;
  if (r < 0) return "<failed>";
  std::vector<char> buffer(static_cast<size_t>(measured) + 1, '#');
  int32_t filled = -1;
  const int32_t f = builder(ctx, measured, measured ? buffer.data() : nullptr, &filled);
  EXPECT_GE(f, 0);
  EXPECT_EQ(filled, measured);
  EXPECT_EQ(buffer[static_cast<size_t>(measured)], '#') << "written past the measure";
  return std::string(buffer.data(), static_cast<size_t>(filled < 0 ? 0 : filled));
}

class PjlBuilderTest : public ModelContextTest {};

TEST_F(PjlBuilderTest, StatementsBranchesAndTypeWriters) {
  DrvContext* ctx = buildOn(kModel);
  ASSERT_NE(ctx, nullptr);
  ContextItem* orientation = ItemFind(ctx, kOrientation);
  ItemSetRaw(ctx, 38, 600);  // rdmDstResolutionW
  struct Case {
    const char* name;
    uint64_t orientation, duplex;
    int32_t copies, margin;
    const char* expected;
  } cases[] = {
      // Else branch; divisor 0 scales by the resolution alone (600 / 1200).
      {"portrait simplex", 1, 0, 1, 10, "\x1b" "EO=P;PORT;M=5;"},
      // ElseIf picks the first branch whose judge holds.
      {"landscape simplex", 2, 0, 1, 0, "\x1b" "EO=L;LAND;M=0;"},
      // Two levels: the nested block runs inside the first branch; 5 x 3 / 2.
      {"landscape duplex", 2, 1, 5, -7, "\x1b" "EO=L;D1;C=7;M=-3;"},
      {"portrait duplex", 1, 1, 5, 0, "\x1b" "EO=P;D1;M=0;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItemSetMappedValue(ctx, orientation, c.orientation == 1 ? ItemMapStoredValue(ctx, orientation, 1)
                                                            : ItemMapStoredValue(ctx, orientation, 2));
    ItemSetRaw(ctx, kDuplex, c.duplex);
    ItemSetRaw(ctx, kCopies, static_cast<uint64_t>(c.copies));
    ItemSetRaw(ctx, kMarginOdd, static_cast<uint64_t>(static_cast<int64_t>(c.margin)));
    EXPECT_EQ(runText(ctx), c.expected);
  }
  EXPECT_EQ(runText(ctx, GrPjlPageStartText), "O=P;");
  // No PageEnd group: an empty text and result 0.
  int32_t result = -1;
  EXPECT_EQ(runText(ctx, GrPjlPageEndText, &result), "");
  EXPECT_EQ(result, 0);
}

TEST_F(PjlBuilderTest, StringValuesAreSanitisedAndStopAtTheItemSize) {
  DrvContext* ctx = buildOn(kModel);
  ASSERT_NE(ctx, nullptr);
  ContextItem* code = ItemFind(ctx, kUserCode);
  // A quote and CR LF would end the value and start a command of the
  // printer's; the 9-byte item holds 8 characters.
  BYTE* field = ItemFieldPtr(ctx, code);
  ASSERT_NE(field, nullptr);
  std::memcpy(field, "1\"2\r\n3456", 9);
  EXPECT_EQ(runText(ctx), "\x1b" "EO=P;PORT;M=0;U=1'2  3456;");
}

TEST_F(PjlBuilderTest, FillShorterThanTheTextFailsWithoutWritingPastIt) {
  DrvContext* ctx = buildOn(kModel);
  ASSERT_NE(ctx, nullptr);
  int32_t measured = 0;
  ASSERT_EQ(GrPjlJobStartText(ctx, 0, nullptr, &measured), 1);
  ASSERT_GT(measured, 4);
  std::vector<char> buffer(static_cast<size_t>(measured), '#');
  int32_t filled = 0;
  EXPECT_LT(GrPjlJobStartText(ctx, measured - 4, buffer.data(), &filled), 0);
  EXPECT_LE(filled, measured - 4);
  for (int32_t i = measured - 4; i < measured; ++i) EXPECT_EQ(buffer[static_cast<size_t>(i)], '#');
}

TEST_F(PjlBuilderTest, GroupFailures) {
  struct Case {
    const char* name;
    const char* group;
  } cases[] = {
      // A feature the model does not describe has no node.
      {"no node", "Type: GroupType ZLD_dmColor\n"},
      // A variant that no node has, without Identity.
      {"no variant", "Type: GroupType ZLD_dmOrientation 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string(kModel) + "*CommandGroup: PageEnd {\nType: StringType 1\n" + c.group + "}\n";
    DrvContext* ctx = buildOn(text);
    ASSERT_NE(ctx, nullptr);
    int32_t length = 0;
    EXPECT_LT(GrPjlPageEndText(ctx, 0, nullptr, &length), 0);
  }
}

// Kinds the static table gives no item, and the path kinds, on an item
// whose kind the fixture sets.
TEST_F(PjlBuilderTest, KindsSetOnAnItem) {
  DrvContext* ctx = buildOn(kModel);
  ASSERT_NE(ctx, nullptr);
  char dir[300] = {};
  SysWideToAnsi(dir, SfileGetDriverDir(ctx), sizeof dir);
  ContextItem* code = ItemFind(ctx, kUserCode);
  ContextItem* orientation = ItemFind(ctx, kOrientation);
  const std::string head = "\x1b" "EO=P;PORT;M=0;";

  code->specialKind = 8;
  std::memcpy(ItemFieldPtr(ctx, code), "(03)-12\"4", 9);
  EXPECT_EQ(runText(ctx), head + "U=0312'" + ";");  // size 9: eight characters
  std::memcpy(ItemFieldPtr(ctx, code), "-()\0\0\0\0\0", 9);
  EXPECT_EQ(runText(ctx), head);
  code->specialKind = 12;
  EXPECT_EQ(runText(ctx), head + "U=" + dir + ";");
  code->specialKind = 0;
  std::memset(ItemFieldPtr(ctx, code), 0, 9);

  // The colour-matching file: machine code, mode, media, adjust mode and the
  // statement's variant (0 text; the orientation node has variant 0).
  struct Case {
    uint64_t kind, machine;
    int32_t mode, media, adjust, perObject;
    const char* file;  // nullptr: nothing written
    WORD variant = 0;  // 0 text, 1 and 2 line, 3 image
  } cases[] = {
      {101, 130, 1, 0, 0, 0, "TV80C151.rcm"},
      {101, 130, 2, 2, 0, 0, "TV80C154.rcm"},
      {101, 137, 128, 0, 0, 0, "TV82C151.rcm"},
      {101, 137, 5, 2, 0, 0, "TV82C154.rcm"},
      {101, 137, 0, 0, 1, 130, "TV82C151.rcm"},  // adjust mode 1: the object's value
      {101, 139, 131, 0, 0, 0, nullptr},
      {101, 143, 1, 0, 0, 0, "TV85C151.rcm"},
      {101, 143, 5, 0, 0, 0, nullptr},  // selects no file: nothing, not the bare folder
      {101, 200, 1, 2, 0, 0, "TV99C153.rcm"},
      {102, 130, 2, 0, 0, 0, "TV99C152.rcm"},
      {102, 143, 128, 0, 0, 0, "TV85C153.rcm"},  // text object: 128 becomes 6
      {102, 160, 37, 0, 0, 0, "TV8EC15B.rcm"},
      {102, 147, 32, 0, 0, 0, "TV86C15H.rcm"},
      {102, 181, 9, 0, 0, 0, "TV94C050.dat"},
      {102, 130, 129, 0, 0, 0, "TV99C152.rcm"},
      {102, 130, 131, 0, 0, 0, nullptr},  // text object: 131 becomes 0
      {102, 130, 0, 0, 1, 6, "TV99C153.rcm"},
      {101, 137, 5, 0, 0, 0, "TV82C152.rcm", 3},  // image: a mode other than 0 and 1 counts as 2
      {101, 200, 1, 0, 0, 0, "TV99C152.rcm", 3},
      {102, 130, 128, 0, 0, 0, "TV99C151.rcm", 1},
      {102, 130, 128, 0, 0, 0, "TV99C152.rcm", 3},
      {102, 143, 0, 0, 1, 32, "TV85C15H.rcm", 1},  // adjust mode 1: the line object's value
  };
  // The statement's variant and its node's are set in the image together.
  BYTE* statement = const_cast<BYTE*>(ImgPtr(ImgPtr(ImgPtr(ctx->image, kHdrJobStart), 8), 0));
  BYTE* option = const_cast<BYTE*>(reinterpret_cast<const BYTE*>(MdlFindOptionNode(kOrientation, ctx)));
  ASSERT_EQ(ImgU16(statement, 16), ImgU16(option, 32));
  orientation->specialKind = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " machine " + std::to_string(c.machine) + " mode " +
                 std::to_string(c.mode) + " variant " + std::to_string(c.variant));
    orientation->specialKind = c.kind;
    ImgPutU16(statement, 18, c.variant);
    ImgPutU16(option, 34, c.variant);
    ctx->model->m[kMdlMachineCode - 1].n = c.machine;
    ItemSetRaw(ctx, 234, 1);
    ItemSetRaw(ctx, 133, static_cast<uint64_t>(c.mode));
    ItemSetRaw(ctx, 54, static_cast<uint64_t>(c.media));
    ItemSetRaw(ctx, 128, static_cast<uint64_t>(c.adjust));
    for (WORD object : {981, 982, 983}) ItemSetRaw(ctx, object, static_cast<uint64_t>(c.perObject));
    const std::string expected = c.file ? "\x1b" "EO=" + std::string(dir) + c.file + ";PORT;M=0;" : "\x1b" "EPORT;M=0;";
    EXPECT_EQ(runText(ctx), expected);
  }
  ImgPutU16(statement, 18, 0);
  ImgPutU16(option, 34, 0);
  ItemSetRaw(ctx, 234, 0);
  EXPECT_EQ(runText(ctx), "\x1b" "EPORT;M=0;");
}

// The start-of-document text: the item's list maps stored values 1 and 0
// to 731 (a row of the table) and 734 (no row), as the orientation node's
// two values are made to carry. The language library is loaded on first
// use from the path the model's resource-library name gives.
TEST_F(PjlBuilderTest, StartOfDocumentText) {
  DrvContext* ctx = buildOn(std::string(kModel) + "*UIResDLLName: \"zeltres.dll\"\n");
  ASSERT_NE(ctx, nullptr);
  ContextItem* orientation = ItemFind(ctx, kOrientation);
  static const ItemValueEntry kForms[] = {{1, 731, 0}, {0, 734, 0}, {0, 0, 0}};
  const ItemValueEntry* own = orientation->valueInfo->valueList;
  orientation->valueInfo->valueList = kForms;
  const OptionNode* node = MdlFindOptionNode(kOrientation, ctx);
  BYTE* values = const_cast<BYTE*>(MdlNodeValues(node));
  ImgPutU64(values, 8, 731);
  ImgPutU64(const_cast<BYTE*>(MdlValueNext(values)), 8, 734);
  orientation->specialKind = 13;
  const std::string tail = "PORT;M=0;";

  // No library at the path yet: an empty text, prefix and suffix kept.
  const std::u16string path(SfileGetLanguageDllPath(ctx));
  ASSERT_FALSE(path.empty());
  DeleteFileW(path.c_str());
  ItemSetRaw(ctx, kOrientation, 1);
  EXPECT_EQ(runText(ctx), "\x1b" "EO=;" + tail);
  // The library appears: loaded at the next use, string 15000.
  installLanguageLibrary(path);
  EXPECT_EQ(runText(ctx), "\x1b" "EO=Header only;" + tail);
  EXPECT_NE(ctx->langLibrary, nullptr);
  // A text passed by escape wins over the library's.
  std::vector<BYTE> rows(kStartDocTextInputBytes, 0);
  const char16_t passed[] = u"From \"escape\"\r\n";
  std::memcpy(rows.data() + 4, passed, sizeof passed);
  ASSERT_EQ(GrCopyEscapeTexts(GrStartDocTextTable(), rows.data(), rows.size()), 1);
  EXPECT_EQ(runText(ctx), "\x1b" "EO=From 'escape'  ;" + tail);
  std::vector<BYTE> none(kStartDocTextInputBytes, 0);
  GrCopyEscapeTexts(GrStartDocTextTable(), none.data(), none.size());
  // A value without row: its own command text.
  ItemSetRaw(ctx, kOrientation, 0);
  EXPECT_EQ(runText(ctx), "\x1b" "EO=L;" + tail);
  orientation->valueInfo->valueList = own;
}

// The DEVFONTID line against the count and the rows the table holds.
TEST_F(PjlBuilderTest, DeviceFontLine) {
  DrvContext* ctx = buildOn(kModel);
  ASSERT_NE(ctx, nullptr);
  auto line = [&] {
    GrPjlCursor counted{nullptr, 0, 0, 0};
    GrPjlEmitDeviceFonts(ctx, &counted);
    std::string text(static_cast<size_t>(counted.position), '#');
    GrPjlCursor out{text.data(), counted.position, 0, 0};
    GrPjlEmitDeviceFonts(ctx, &out);
    EXPECT_EQ(out.position, counted.position);
    return text;
  };
  auto* rows = static_cast<BYTE*>(SysAllocZero(2 * sizeof(DeviceFontEntry)));
  rows[0] = rows[1] = rows[68] = rows[69] = 0xFF;
  const char16_t name[32] = {u'N', u'a', u'm', u'e', u'\"'};
  std::memcpy(rows + 72, name, sizeof name);  // 32 units, no terminator
  rows[68] = 7;
  rows[69] = 0;
  ASSERT_EQ(CtxSetVarTable(ctx, kItemDeviceFont, rows, 2), 1);
  struct Case {
    int32_t count;
    const char* text;
  } cases[] = {
      {0, ""},
      {-3, ""},
      {1, "@PJL SET DEVFONTID = \" \r\n"},  // every entry 0xFFFF: the lone opening quote
      {2, "@PJL SET DEVFONTID = \"7+Name'\" \r\n"},
      {500, "@PJL SET DEVFONTID = \"7+Name'\" \r\n"},  // never past the two rows
  };
  for (const Case& c : cases) {
    ItemSetRaw(ctx, 10006, static_cast<uint64_t>(c.count));
    EXPECT_EQ(line(), c.text) << c.count;
  }
}

// Blocks nest as deep as the compiler allows and no deeper: a crafted image
// could nest further than its blocks were relocated.
TEST(PjlBlocks, NestingStopsAtTheCompilersCap) {
  for (int depth : {kImgMaxCommandDepth, kImgMaxCommandDepth + 1, 1000}) {
    std::vector<CommandBlock> blocks(static_cast<size_t>(depth) + 1);
    std::vector<CommandNestNode> nests(static_cast<size_t>(depth));
    CommandStringNode literal{{nullptr, kCmdString}, 2, "x"};
    for (int i = 0; i < depth; ++i) {
      nests[i] = CommandNestNode{{nullptr, kCmdBlock}, &blocks[i + 1]};
      blocks[i] = CommandBlock{0, &nests[i].head, nullptr};
    }
    blocks[depth] = CommandBlock{0, &literal.head, nullptr};
    int32_t length = -1;
    const int32_t result = GrPjlRunGroup(nullptr, reinterpret_cast<const BYTE*>(blocks.data()), 0, nullptr, &length);
    if (depth <= kImgMaxCommandDepth) {
      EXPECT_EQ(result, 1) << depth;
      EXPECT_EQ(length, 1);
    } else {
      EXPECT_EQ(result, -1) << depth;
    }
  }
}

// A text never grows past 16 MB: the group fails instead of letting its
// 32-bit length run over.
TEST(PjlBlocks, TextOverSixteenMegabytesFails) {
  const std::string big(9u << 20, 'x');
  CommandStringNode second{{nullptr, kCmdString}, big.size() + 1, big.c_str()};
  CommandStringNode first{{&second.head, kCmdString}, big.size() + 1, big.c_str()};
  CommandBlock block{0, &first.head, nullptr};
  int32_t length = 0;
  EXPECT_EQ(GrPjlRunGroup(nullptr, reinterpret_cast<const BYTE*>(&block), 0, nullptr, &length), -1);
  second.numberOrLength = (7u << 20) + 1;
  EXPECT_EQ(GrPjlRunGroup(nullptr, reinterpret_cast<const BYTE*>(&block), 0, nullptr, &length), 1);
  EXPECT_EQ(length, 16 << 20);
}

TEST(PjlStartDocTexts, EscapeCopiesRowsByPlaceAndCutsTexts) {
  StartDocTextRow table[4] = {{731, 15000, {}}, {733, 15001, {}}, {735, 15002, {}}, {0, 0, {}}};
  std::vector<BYTE> input(kStartDocTextInputBytes, 0);
  // Row 0 holds a text of 300 units without terminator; row 1 "AB".
  for (size_t i = 4; i + 1 < sizeof(StartDocTextRow); i += 2) input[i] = 'x';
  input[526 + 4] = 'A';
  input[526 + 6] = 'B';
  input[0] = 0x99;  // keys are not compared
  EXPECT_EQ(GrCopyEscapeTexts(table, input.data(), input.size() - 1), 0);
  EXPECT_EQ(table[0].text[0], 0);
  EXPECT_EQ(GrCopyEscapeTexts(table, input.data(), input.size()), 1);
  EXPECT_EQ(std::u16string(table[0].text).size(), 260u);
  EXPECT_EQ(std::u16string(table[1].text), u"AB");
  EXPECT_EQ(table[0].key, 731);
}

TEST_F(PjlBuilderTest, ExcSettingHasNode) {
  DrvContext* ctx = buildOn(kModel);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ExcSettingHasNode(ctx, nullptr, kOrientation), 1);
  EXPECT_EQ(ExcSettingHasNode(ctx, nullptr, 13), 0);  // dmDefaultSource: not described
  EXPECT_EQ(ExcSettingHasNode(nullptr, nullptr, kOrientation), 0);
}

// The job header's colour-matching file for a profile the user added, on a
// context built as the graphics library builds its own: that library's
// module rows, its settings builds and no pages, so no profile control is
// bound. The matching setting's profile is loaded by the module's command
// (the whole page's, or the statement's drawing object's under per-object
// adjustment), and its path, converted to the ANSI code page, is the whole
// text: no driver folder before it.
const char kProfileModel[] = R"(*FileVersion: 9.00
*OpenUI *ZLD_dmOrientation: PickOne
*DefaultZLD_dmOrientation: DMORIENTATION_1
*ZLD_dmOrientation DMORIENTATION_1: "P"
*ZLD_dmOrientation DMORIENTATION_2: "L"
*OptionCommand: { "ICM=" ";" }
*CloseUI: *ZLD_dmOrientation
*CommandGroup: JobStart {
Type: GroupType ZLD_dmOrientation
}
)";

enum : WORD {
  kMediaType = 54,
  kAdjustMode = 128,
  kMatching = 133,
  kMachineTypeColor = 234,
  kText = 981,
  kLine = 982,
  kImage = 983,
};

class PjlUserProfile : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    setModuleTable(kFmGraphicsRows, 10);
    setSettingsBuilds(kSettingsBuildGraphics);
  }
  void TearDown() override {
    if (ctx) ctx->pages = pages;
    ModelContextTest::TearDown();
    setSettingsBuilds(kSettingsBuildShared);
    setModuleTable(nullptr, 0);
  }
  // Three listed profiles; the last one's name is not in the ASCII range.
  void list() {
    const std::u16string ini = SfileGetPrinterIniPath(ctx), lang = UlistGetLanguageSection(ctx);
    ASSERT_NE(ini.rfind(u'\\'), std::u16string::npos);
    CreateDirectoryW(ini.substr(0, ini.rfind(u'\\')).c_str(), nullptr);
    ASSERT_TRUE(ProfWriteString(lang.c_str(), u"CmmMax", u"16", ini.c_str()));
    ASSERT_TRUE(ProfWriteString(lang.c_str(), u"CmmDefault", u"1", ini.c_str()));
    const char16_t* files[] = {u"C:\\profiles\\p0.rcm", u"C:\\profiles\\p1.rcm", u"C:\\profiles\\caf\u00e9.rcm"};
    for (int i = 0; i < 3; ++i) {
      WCHAR section[261];
      FmCmmFormatSection(ctx, section, i);
      ASSERT_TRUE(ProfWriteString(section, u"rdmColorMatchingMode", u"Mine", ini.c_str()));
      ASSERT_TRUE(ProfWriteString(section, u"wdmColorProfilePath", files[i], ini.c_str()));
    }
    ASSERT_TRUE(ProfWriteString(lang.c_str(), u"CmmCount", u"3", ini.c_str()));
  }
  // The writer measured, then filled into exactly the measured bytes.
  std::string write(const OptionNode* node) {
    GrPjlCursor counted{nullptr, 0, 0, 0};
    GrPjlValueColorMatching(ctx, 102, node, &counted);
    std::string text(static_cast<size_t>(counted.position), '#');
    GrPjlCursor out{text.data(), counted.position, 0, 0};
    GrPjlValueColorMatching(ctx, 102, node, &out);
    EXPECT_EQ(out.position, counted.position);
    EXPECT_EQ(out.failed, 0);
    return text;
  }
  DrvContext* ctx = nullptr;
  TableRef* pages = nullptr;
};

TEST_F(PjlUserProfile, TheSelectedUserProfilesPathIsSentAsAnsi) {
  ctx = buildOn(kProfileModel);
  ASSERT_NE(ctx, nullptr);
  pages = ctx->pages;
  ctx->pages = nullptr;  // as the graphics library builds its contexts
  ASSERT_EQ(FmCmmFileControl(ctx), nullptr);
  list();
  BYTE* option = const_cast<BYTE*>(reinterpret_cast<const BYTE*>(MdlFindOptionNode(kOrientation, ctx)));
  ASSERT_NE(option, nullptr);
  const std::string prefix = "ICM=", suffix = ";";
  struct Case {
    const char* name;
    int32_t colour, adjust, matching, perObject;
    WORD variant;        // 0 text, 1 and 2 line, 3 image
    const char* file;    // nullptr: nothing is written
  } cases[] = {
      {"the page's profile", 1, 0, 201, 0, 0, "C:\\profiles\\p1.rcm"},
      {"the first profile", 1, 0, 200, 0, 3, "C:\\profiles\\p0.rcm"},
      // Converted to the ANSI code page, one byte for the accented letter.
      {"an accented path", 1, 0, 202, 0, 0, "C:\\profiles\\caf\xE9.rcm"},
      {"no colour machine", 0, 0, 201, 0, 0, nullptr},
      // A value past the list names no profile: no path, and no folder.
      {"an unlisted profile", 1, 0, 203, 0, 0, nullptr},
      {"the line object's profile", 1, 1, 0, 201, 1, "C:\\profiles\\p1.rcm"},
      {"the image object's profile", 1, 1, 0, 200, 3, "C:\\profiles\\p0.rcm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImgPutU16(option, 34, c.variant);
    ItemSetRaw(ctx, kMachineTypeColor, static_cast<uint64_t>(c.colour));
    ItemSetRaw(ctx, kMediaType, 0);
    ItemSetRaw(ctx, kAdjustMode, static_cast<uint64_t>(c.adjust));
    ItemSetRaw(ctx, kMatching, static_cast<uint64_t>(c.matching));
    for (WORD object : {kText, kLine, kImage}) ItemSetRaw(ctx, object, 0);
    ItemSetRaw(ctx, c.variant == 0 ? kText : c.variant <= 2 ? kLine : kImage, static_cast<uint64_t>(c.perObject));
    EXPECT_EQ(write(reinterpret_cast<const OptionNode*>(option)), c.file ? prefix + c.file + suffix : "");
  }
  ImgPutU16(option, 34, 0);
}

}  // namespace
}  // namespace zelt::test
