// The job-type dialogs' input checks: clipboard texts judged within their
// bounds, and the merge file's name, whose path is never cut.
#include <gtest/gtest.h>

#include <string>

#include "../setup/setup_kit.h"
#include "features/fm_paste_checks.h"
#include "settings/ctx_services.h"
#include "storage/data_folders.h"

namespace {

using zelt::test::SetupRoot;

// Each row gives a text, the number of leading bytes to examine, a rule and a code page. With a
// window of 8, "abcdefgh-" passes because its hyphen is the ninth byte.
TEST(PasteChecks, JudgeOnlyTheExaminedStartAndKeepDoubleByteCharactersWhole) {
  struct {
    const char* what;
    std::string text;
    size_t window;
    int rule;
    UINT cp;
    int passes;
  } cases[] = {
      {"letters and digits", "abc123XY", 8, kFmPasteLettersDigits, 1252, 1},
      {"a hyphen", "ab-c", 8, kFmPasteLettersDigits, 1252, 0},
      {"a hyphen past the window", "abcdefgh-", 8, kFmPasteLettersDigits, 1252, 1},
      {"a double-byte character", "ab\x82\xa0", 8, kFmPasteLettersDigits, 932, 0},
      {"the same bytes under 1252", "ab\x82", 3, kFmPasteLettersDigits, 1252, 0},
      {"a quote", "say \"hi\"", 17, kFmPasteNoQuote, 1252, 0},
      {"a quote after a NUL", std::string("ok\0\"", 4), 17, kFmPasteNoQuote, 1252, 1},
      {"a lead byte at the very end", "ok\x82", 17, kFmPasteNoQuote, 932, 1},
      {"a double-byte character whose trail is a backslash", "\x83\x5c\x83\x5c", 17, kFmPasteNoQuote, 932, 1},
      {"a name with a colon", "me:you", 128, kFmPasteNameChars, 1252, 0},
      {"a plain name", "Jane Doe", 128, kFmPasteNameChars, 1252, 1},
      {"a password edit", "anything", 8, kFmPasteNever, 1252, 0},
  };
  for (const auto& c : cases) {
    // A block of exactly the text's size, no terminator.
    std::string block = c.text;
    // The size passed is the string's own length, so a NUL inside the text is part of the block
    // and the terminator is not counted.
    EXPECT_EQ(FmPasteTextPasses(block.data(), block.size(), c.window, c.rule, c.cp), c.passes) << c.what;
  }
}

class MergeFile : public SetupRoot {
 protected:
  // A failed ASSERT_NE returns from here early, yet gtest still runs TearDown, which is why
  // TearDown checks ctx_ for null.
  void SetUp() override {
    SetupRoot::SetUp();
    printer_ = AddQueue(u"Office");
    ctx_ = CtxCreate(printer_, printer_, nullptr, 0);
    ASSERT_NE(ctx_, nullptr);
    ini_ = SfileGetPrinterIniPath(ctx_);
    // Cutting the ini path at its last backslash gives its folder. The result is not checked, so a
    // folder that already exists does not fail the setup.
    CreateDirectoryW(ini_.substr(0, ini_.rfind(u'\\')).c_str(), nullptr);
  }
  void TearDown() override {
    if (ctx_) CtxReleaseMode(ctx_, 5);
    SetupRoot::TearDown();
  }
  HANDLE printer_ = nullptr;
  DrvContext* ctx_ = nullptr;
  std::u16string ini_;
};

TEST_F(MergeFile, BadNamesAndLongPathsGet10051AndAnExistingFile10050) {
  WCHAR path[260];
  // No merge settings are stored yet, so this call shows the default folder and extension.
  EXPECT_EQ(FmJobCheckMergeFile(ctx_, u"job", path), 0u);
  EXPECT_EQ(std::u16string(path), u"C:\\Windows\\Temp\\Rmp\\job.rmp");
  EXPECT_EQ(FmJobCheckMergeFile(ctx_, u"a:b", path), 10051u);
  // A refused name leaves an empty string in the buffer, not the previous path.
  EXPECT_EQ(path[0], 0);
  PutIni(ini_, u"Office", u"DrvDefJobMergePath", u"<OSDRIVE>\\Merge");
  PutIni(ini_, u"Office", u"DrvDefJobMergeFileExt", u"dat");
  CreateDirectoryW(u"C:\\Merge", nullptr);
  // Writing one ini value is just a way to make old.dat exist.
  PutIni(u"C:\\Merge\\old.dat", u"x", u"y", u"1");
  EXPECT_EQ(FmJobCheckMergeFile(ctx_, u"old", path), 10050u);
  EXPECT_EQ(FmJobCheckMergeFile(ctx_, u"new", path), 0u);
  EXPECT_EQ(std::u16string(path), u"C:\\Merge\\new.dat");
  // 247 units of name: the path would be 260 long and is refused whole.
  EXPECT_EQ(FmJobCheckMergeFile(ctx_, std::u16string(247, u'n').c_str(), path), 10051u);
  // "C:\Merge\" is 9 units and ".dat" is 4, so 9 + 246 + 4 = 259, which with the terminator
  // exactly fills the 260 units of path.
  EXPECT_EQ(FmJobCheckMergeFile(ctx_, std::u16string(246, u'n').c_str(), path), 0u);
  EXPECT_EQ(std::u16string(path).size(), 259u);
}

}  // namespace
