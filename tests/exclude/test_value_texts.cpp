// Value texts as the exclusion library substitutes them: custom-media
// names cut to the caller's size in ANSI bytes under the code page in use,
// range hints without a page, ids outside the table as loaded; and the build
// constants the shared code reads equal in both libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "model_context.h"
#include "settings/ansi_text.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/lookup_tables.h"
#include "settings/res_strings.h"
#include "storage/library_storage.h"
#include "test_library.h"
#include "zplat/host.h"
#include "zrc_compile.h"

namespace {

using zelt::test::ModelContextTest;
using zelt::test::setSettingsBuilds;

const char kScript[] = R"(STRINGTABLE
BEGIN
  7001, "Plain message"
  13273, "Length %s to %s"
  13708, "Medium"
END
)";

HMODULE loadStrings() {
  std::string bytes, error;
  EXPECT_TRUE(zrc::compile(kScript, bytes, error)) << error;
  std::filesystem::path dir = std::filesystem::path(zplat::rootDir()) / "fs" / "C" / "res";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "texts.dll", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  return LoadLibraryW(u"C:\\res\\texts.dll");
}

constexpr WORD kCustomMedia1Name = 1554;  // wdmCustomMedia1Name

class ValueTextsTest : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; }));
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    ctx->langLibrary = loadStrings();
    ASSERT_NE(ctx->langLibrary, nullptr);
    ctx->work->modelFlags |= 1;  // the model's custom media are in use
  }
  void TearDown() override {
    if (ctx && ctx->langLibrary) FreeLibrary(ctx->langLibrary);
    if (ctx) ctx->langLibrary = nullptr;
    setSettingsBuilds(kSettingsBuildShared);
    ModelContextTest::TearDown();
  }
  // The ANSI bytes of string `id` loaded with substitution into `capacity`.
  std::string load(UINT id, size_t capacity) {
    WCHAR buffer[300] = {};
    ResLoadString(ctx, id, buffer, capacity, 1);
    char ansi[600] = {};
    SysWideToAnsi(ansi, buffer, sizeof ansi);
    return ansi;
  }
  void setMediaName(const std::u16string& name) {
    ItemSetText(ctx, ItemFind(ctx, kCustomMedia1Name), reinterpret_cast<const WCHAR*>(name.c_str()));
  }
  DrvContext* ctx = nullptr;
};

TEST_F(ValueTextsTest, CustomMediaNamesAreCutInAnsiBytesHere) {
  setSettingsBuilds(kSettingsBuildExclude);
  // 30 single bytes into 24: 23 kept.
  setMediaName(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  EXPECT_EQ(load(13708, 24), "ABCDEFGHIJKLMNOPQRSTUVW");
  // Byte 23 would be the lead byte of a double-byte character: 22 kept.
  setMediaName(u"ABCDEFGHIJKLMNOPQRSTUV\u3042XYZ");
  EXPECT_EQ(load(13708, 24), "ABCDEFGHIJKLMNOPQRSTUV");
  // The printer-interface library keeps the name as its units allow.
  setSettingsBuilds(kSettingsBuildShared);
  EXPECT_EQ(load(13708, 24).size(), 24u);  // 22 single bytes and one double-byte character
}

TEST_F(ValueTextsTest, RangeHintsWithoutAPageAndUnknownIds) {
  setSettingsBuilds(kSettingsBuildExclude);
  const std::string range = load(13273, 100);
  EXPECT_TRUE(range == "Length 0 to 0" || range == "Length 0.00 to 0.00") << range;
  EXPECT_EQ(load(7001, 100), "Plain message");
}

// The build switches, feature bits and the item-to-control table the shared
// code reads answer alike under both libraries' builds.
TEST_F(ValueTextsTest, BuildConstantsEqualThePrinterInterfaceLibrarys) {
  struct Answers {
    std::string switches, bits;
    int userCodeStore = 0, commonFeatures = 0;
    std::vector<uint32_t> controls;
  };
  auto read = [this] {
    Answers a;
    for (WORD sw = 0; sw < 64; ++sw) a.switches += TblIsSwitchOn(ctx, sw, nullptr) ? '1' : '0';
    for (unsigned bit = 0; bit < 128; ++bit) a.bits += TblIsFeatureBit(bit) ? '1' : '0';
    a.userCodeStore = TblUserCodeStoreOn();
    a.commonFeatures = TblCommonFeaturesOn();
    for (const ItemControlRow* r = TblItemControls(); r->item; ++r)
      a.controls.push_back(uint32_t{r->item} << 16 ^ uint32_t{r->page} << 8 ^ r->control);
    return a;
  };
  setSettingsBuilds(kSettingsBuildShared);
  const Answers ui = read();
  setSettingsBuilds(kSettingsBuildExclude);
  const Answers exc = read();
  EXPECT_EQ(exc.switches, ui.switches);
  EXPECT_EQ(exc.bits, ui.bits);
  EXPECT_EQ(exc.userCodeStore, 0);
  EXPECT_EQ(exc.commonFeatures, 1);
  EXPECT_EQ(exc.userCodeStore, ui.userCodeStore);
  EXPECT_EQ(exc.controls, ui.controls);
  EXPECT_EQ(exc.controls.size(), kItemControlRows);
}

}  // namespace
