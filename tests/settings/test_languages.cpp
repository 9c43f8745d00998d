// Language lookups: the table, codes, numbers, Windows languages, file
// names, the help file of the driver and of printer data; and the ANSI
// conversions at double-byte boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "item_context_kit.h"
#include "settings/ansi_text.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/languages.h"
#include "storage/data_folders.h"
#include "storage/pdata_help_file.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace {

namespace sp = zplat::spooler;

const std::u16string kLanguagesFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

std::u16string str(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(u"(null)"); }

TEST(Languages, TableRowsInTheirOrder) {
  const LanguageEntry* t = TblLanguages();
  const int numbers[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 15, 20, 21};
  const char16_t* codes[] = {u"jp", u"us", u"cz", u"dn", u"gm", u"sp", u"fr", u"it", u"hn", u"dt", u"nw",
                             u"pl", u"pr", u"fn", u"sw", u"cs", u"ct", u"kr", u"ru", u"tr", u"ca"};
  static_assert(sizeof numbers / sizeof numbers[0] + 1 == kLanguageRows);
  for (size_t i = 0; i + 1 < kLanguageRows; ++i) {
    EXPECT_EQ(t[i].number, numbers[i]) << i;
    EXPECT_EQ(str(t[i].code), codes[i]) << i;
  }
  const LanguageEntry& end = t[kLanguageRows - 1];
  EXPECT_EQ(end.number, -1);
  EXPECT_EQ(end.primaryLangId, 0xFFFF);
  EXPECT_EQ(end.code, nullptr);
}

TEST(Languages, Lookups) {
  EXPECT_EQ(TblLangNumberForCode(u"GM"), 4);
  EXPECT_EQ(TblLangNumberForCode(u"xx"), 1);
  EXPECT_EQ(TblLangNumberForCode(nullptr), 1);
  EXPECT_EQ(TblLangNumberForCode(u"g"), 1);
  EXPECT_EQ(TblLangNumberForCode(u"gmx"), 1);
  EXPECT_EQ(TblLangNumberForCode(u"Ru"), 15);
  const WCHAR* gm = TblLangCanonicalCode(u"GM");
  EXPECT_EQ(str(gm), u"gm");
  EXPECT_EQ(gm, TblLanguages()[4].code);  // the table's own text
  EXPECT_EQ(str(TblLangCanonicalCode(u"xx")), u"us");
  EXPECT_EQ(str(TblLangCanonicalCode(nullptr)), u"us");

  const struct {
    int number;
    const char16_t* code;
  } byNumber[] = {{19, u"us"}, {-1, u"us"}, {15, u"ru"}, {0, u"jp"}, {21, u"ca"}, {65536 + 4, u"gm"}, {22, u"us"}};
  for (auto& k : byNumber) EXPECT_EQ(str(TblLangCodeForNumber(k.number)), k.code) << k.number;

  const struct {
    int number;
    int known;
  } known[] = {{21, 1}, {19, 0}, {22, 0}, {0, 1}, {-1, 0}, {0xFFFF, 0}, {65536 + 16, 1}};
  for (auto& k : known) EXPECT_EQ(TblIsKnownLanguage(k.number), k.known) << k.number;

  const struct {
    int number;
    BYTE primary;
    WORD sub;
  } ids[] = {{16, 0x04, 2}, {17, 0x04, 1}, {4, 0x07, 0}, {19, 0, 0}, {260, 0x07, 0}, {255, 0, 0}};
  for (auto& k : ids) {
    WORD sub = 0x5555;
    EXPECT_EQ(TblLangIdForNumber(static_cast<BYTE>(k.number), &sub), k.primary) << k.number;
    EXPECT_EQ(sub, k.sub) << k.number;
    EXPECT_EQ(TblLangPrimaryIdForNumber(static_cast<BYTE>(k.number)), k.primary) << k.number;
  }
  EXPECT_EQ(TblLangIdForNumber(16, nullptr), 0x04);

  const struct {
    LCID lcid;
    WORD number;
  } lcids[] = {{0x0409, 0xFFFF},  // English (US): the "us" row is for sublanguage 0 only
               {0x0804, 16},     {0x0404, 17}, {0x0009, 1},      {0x0004, 16},
               {0x0C04, 0xFFFF}, {0x0007, 4},  {0x0000, 0xFFFF}, {0x0411, 0xFFFF}};
  for (auto& k : lcids) EXPECT_EQ(TblLangNumberForLcid(k.lcid), k.number) << std::hex << k.lcid;
  EXPECT_EQ(TblLangNumberForLangId(0x11, 0), 0);
  EXPECT_EQ(TblLangNumberForLangId(0xFFFF, 0), 0xFFFF);  // the end row is no language
}

TEST(Languages, UserLocaleAndDisplayLanguage) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.userLcid = 0x0804; }));
  EXPECT_EQ(TblLangNumberForUserLocale(), 16);
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.userLcid = 0x0409; }));
  EXPECT_EQ(TblLangNumberForUserLocale(), 0xFFFF);

  zelt::test::ItemContext c;
  ItemSetRaw(c.get(), 169, 15);  // rdmLanguageID
  EXPECT_EQ(str(TblLangCodeForItem(c.get())), u"ru");
  ItemSetRaw(c.get(), 169, 19);
  EXPECT_EQ(str(TblLangCodeForItem(c.get())), u"us");
}

TEST(Languages, FromFileNames) {
  const struct {
    const char16_t* name;
    int number;
    const char16_t* code;
  } cases[] = {
      {u"gm.chm", 4, u"gm"},
      {u"ZELTGM.CHM", 4, u"gm"},
      {u"c:\\x.y\\abgm.chm", 4, u"gm"},  // the dot of the folder does not count
      {u"c:\\x.gm\\ab", 1, u"us"},       // nor a dot outside the file part
      {u"ZELTfr.v2.chm", 1, u"us"},      // the last dot: "v2"
      {u"ZELTkr.", 18, u"kr"},
      {u"a.chm", 1, u"us"},
      {u".chm", 1, u"us"},
      {u"c:\\gm\\.chm", 1, u"us"},
      {u"c:\\g\\m.chm", 1, u"us"},
      {u"noext", 1, u"us"},
      {u"", 1, u"us"},
      {nullptr, 1, u"us"},
  };
  for (auto& k : cases) {
    // The name sits at the start of its own block, so that a read before it
    // is a sanitizer error.
    std::unique_ptr<char16_t[]> copy;
    if (k.name) {
      size_t n = std::char_traits<char16_t>::length(k.name) + 1;
      copy.reset(new char16_t[n]);
      std::memcpy(copy.get(), k.name, n * 2);
    }
    EXPECT_EQ(TblLangNumberFromFileName(copy.get(), nullptr), k.number) << str(k.name).size();
    EXPECT_EQ(str(TblLangCodeFromFileName(copy.get(), nullptr)), k.code) << str(k.name).size();
  }
}

// A queue of a driver whose help file is `helpFile`, opened for reading.
class HelpFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(zplat::resetMachine()); }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
  }
  void AddQueue(const std::u16string& helpFile) {
    sp::DriverSpec d;
    d.name = u"ZELT Model 1";
    d.driverPath = kLanguagesFolder + u"zeltgr.dll";
    d.dataFile = kLanguagesFolder + u"ZELT1.ZMD";
    d.configFile = kLanguagesFolder + u"zeltui.dll";
    d.helpFile = helpFile;
    ASSERT_TRUE(sp::addDriver(d));
    sp::PrinterSpec p;
    p.name = u"Q1";
    p.driverName = d.name;
    std::string why;
    ASSERT_TRUE(sp::addPrinter(p, &why)) << why;
    std::u16string name = u"Q1";
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    ctx_.printer = printer_;
    ctx_.work = work_.get();
  }
  // Writes "HelpFileName" as raw bytes (a REG_SZ need not be terminated).
  void Record(const std::string& bytes) {
    ASSERT_TRUE(sp::setData(u"Q1", u"PrinterDriverData", u"HelpFileName", REG_SZ, bytes));
  }
  static std::string Bytes(const std::u16string& text, bool terminated = true) {
    return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + (terminated ? 1 : 0)) * 2);
  }

  HANDLE printer_ = nullptr;
  std::unique_ptr<WorkRecord> work_ = std::make_unique<WorkRecord>();
  DrvContext ctx_{};
};

TEST_F(HelpFile, FromPrinterData) {
  AddQueue(kLanguagesFolder + u"ZELTfr.chm");
  EXPECT_EQ(str(TblLangCodeFromHelpFileNameH(printer_)), u"us");  // nothing recorded
  EXPECT_EQ(TblLangNumberFromHelpFileName(&ctx_), 1);
  Record(Bytes(u"ZELTgm.chm"));
  EXPECT_EQ(str(TblLangCodeFromHelpFileNameH(printer_)), u"gm");
  EXPECT_EQ(TblLangNumberFromHelpFileName(&ctx_), 4);
  EXPECT_EQ(str(TblLangCodeFromHelpFileName(&ctx_)), u"gm");
  EXPECT_EQ(str(TblLangCodeFromHelpFileNameH(nullptr)), u"us");
  EXPECT_EQ(TblLangNumberFromHelpFileName(nullptr), 1);

  // Without a terminator the value is terminated after its last unit.
  Record(Bytes(u"ZELTsw.chm", false));
  EXPECT_EQ(str(TblLangCodeFromHelpFileName(&ctx_)), u"sw");
  EXPECT_EQ(str(TblLangCodeFromHelpFileNameH(printer_)), u"sw");

  // The context form reads 1025 bytes: 512 whole units. A longer
  // unterminated value is refused rather than cut; the handle form reads
  // 2050 bytes and takes it.
  std::u16string longName(506, u'x');
  longName += u"cs.chm";  // 512 units
  Record(Bytes(longName, false));
  for (WCHAR& w : work_->scratch) w = u'#';
  EXPECT_EQ(str(TblLangCodeFromHelpFileName(&ctx_)), u"us");
  EXPECT_EQ(work_->scratch[512], u'#');  // nothing written past the 1025 bytes
  EXPECT_EQ(str(TblLangCodeFromHelpFileNameH(printer_)), u"cs");
  Record(Bytes(std::u16string(505, u'x') + u"ct.chm"));  // 511 units and the terminator just fit
  EXPECT_EQ(str(TblLangCodeFromHelpFileName(&ctx_)), u"ct");
  // Odd byte counts never leave half a unit.
  Record(Bytes(u"ZELTkr.chm") + "Z");
  EXPECT_EQ(str(TblLangCodeFromHelpFileName(&ctx_)), u"kr");
  WCHAR small[4];
  EXPECT_EQ(PdataReadHelpFileNameEx(small, 7, printer_), 0);  // 3 units: too long
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(PdataReadHelpFileNameEx(small, 1, printer_), 0);
  EXPECT_EQ(PdataReadHelpFileNameEx(nullptr, 8, printer_), 0);
}

TEST_F(HelpFile, FromTheDriverInformation) {
  AddQueue(kLanguagesFolder + u"ZELTfr.chm");
  // Fetched from the spooler when the context holds no record.
  EXPECT_EQ(TblLangNumberFromDriverHelp(&ctx_), 6);
  EXPECT_EQ(str(TblLangCodeFromDriverHelp(&ctx_)), u"fr");
  EXPECT_EQ(str(work_->scratch), u"ZELTfr.chm");
  // The context's own record when it has one.
  DRIVER_INFO_3W info{};
  std::u16string help = u"C:\\drivers\\ZELTdt.chm";
  info.pHelpFile = help.data();
  work_->driverInfo = &info;
  EXPECT_EQ(TblLangNumberFromDriverHelp(&ctx_), 9);
  help = u"ZELTdt.chm";  // no folder: no file part to take
  info.pHelpFile = help.data();
  EXPECT_EQ(TblLangNumberFromDriverHelp(&ctx_), 1);
  info.pHelpFile = nullptr;
  EXPECT_EQ(str(TblLangCodeFromDriverHelp(&ctx_)), u"us");
  work_->driverInfo = nullptr;
  WCHAR shortBuffer[10];
  EXPECT_EQ(PdataGetHelpFileName(nullptr, shortBuffer, 10, &ctx_), 0);  // "ZELTfr.chm" needs 11
  EXPECT_EQ(PdataGetHelpFileName(nullptr, shortBuffer, 10, nullptr), 0);
  EXPECT_EQ(TblLangNumberFromDriverHelp(nullptr), 1);
}

TEST_F(HelpFile, InstallLanguageOfTheContext) {
  AddQueue(kLanguagesFolder + u"ZELTfr.chm");
  Record(Bytes(u"ZELTit.chm"));
  work_->buildMode = 0;
  EXPECT_EQ(str(SfileGetInstallLanguageCode(&ctx_)), u"it");
  EXPECT_EQ(str(work_->languageCode), u"it");
  work_->buildMode = 1;  // installation: the driver's own help file
  EXPECT_EQ(str(SfileGetInstallLanguageCode(&ctx_)), u"fr");
  Record(Bytes(u"help.chm"));
  work_->buildMode = 3;
  EXPECT_EQ(str(SfileGetInstallLanguageCode(&ctx_)), u"us");
  EXPECT_EQ(SfileGetInstallLanguageCode(nullptr), nullptr);
}

TEST(AnsiConversions, CutsAndSizes) {
  char16_t wide[8];
  std::memset(wide, 0x55, sizeof wide);
  SysAnsiToWide(wide, "abcdef", 4);
  EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"abc\0", 4));
  EXPECT_EQ(wide[4], 0x5555);
  std::memset(wide, 0x55, sizeof wide);
  SysAnsiToWide(wide, "abcdef", 0);
  EXPECT_EQ(std::u16string(wide, 8), std::u16string(u"abcdef\0\x5555", 8));
  SysAnsiToWide(wide, "abcdef", 1);
  EXPECT_EQ(wide[0], 0);

  char narrow[12];
  std::memset(narrow, 'z', sizeof narrow);
  SysWideToAnsi(narrow, u"abcdef", 10);
  EXPECT_EQ(std::string(narrow, 12), std::string("abcdef\0\0\0\0zz", 12));
  std::memset(narrow, 'z', sizeof narrow);
  SysWideToAnsi(narrow, u"abcdef", 0);
  EXPECT_EQ(std::string(narrow, 8), std::string("abcdef\0z", 8));
  std::memset(narrow, 'z', sizeof narrow);
  SysWideToAnsi(narrow, u"abcdef", 6);  // full: the last byte stays the terminator
  EXPECT_EQ(std::string(narrow, 7), std::string("abcde\0z", 7));
  SysWideToAnsi(narrow, u"abcdef", 1);
  EXPECT_EQ(narrow[0], 0);
  EXPECT_EQ(SysWideToAnsi(nullptr, u"a", 2), nullptr);
  EXPECT_EQ(SysWideToAnsi(narrow, nullptr, 2), nullptr);
  EXPECT_EQ(SysAnsiToWide(wide, nullptr, 2), nullptr);
  EXPECT_EQ(SysAnsiToWide(nullptr, "a", 2), nullptr);
}

// An ASCII text is narrowed without the conversion: in every code page the
// machine may name, the conversion gives ASCII as itself.
TEST(AnsiConversions, AsciiIsItselfInEveryCodePage) {
  std::u16string ascii;
  std::string bytes;
  for (char16_t c = 1; c < 0x80; ++c) ascii += c, bytes += static_cast<char>(c);
  for (UINT page : {1252u, 1250u, 1251u, 1253u, 1254u, 1255u, 1256u, 1257u, 437u, 932u, 936u, 949u, 950u, 65001u, 12345u}) {
    ASSERT_TRUE(zplat::updateMachine([page](zplat::MachineState& m) { m.ansiCodePage = page; }));
    char converted[200];
    SysWideToAnsi(converted, (ascii + u"\u00e9").c_str(), sizeof converted);  // not ASCII alone: converted
    EXPECT_EQ(std::string(converted, bytes.size()), bytes) << page;
    char narrowed[200];
    SysWideToAnsi(narrowed, ascii.c_str(), sizeof narrowed);
    EXPECT_EQ(std::string(narrowed), bytes) << page;
  }
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 1252; }));
}

TEST(AnsiConversions, DoubleByteCharactersAreNeverSplit) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; }));
  const std::string kanji = "\x93\xfa\x96\x7b\x8c\xea";  // 日本語 in code page 932
  const struct {
    int bytes;
    const char16_t* text;
    std::string out;  // the first `bytes` bytes
  } cases[] = {
      {7, u"日本語", kanji + std::string("\0", 1)},
      {6, u"日本語", kanji.substr(0, 4) + std::string("\0\0", 2)},  // the third would fill the terminator's byte
      {5, u"日本語", kanji.substr(0, 4) + std::string("\0", 1)},
      {4, u"日本語", kanji.substr(0, 2) + std::string("\0\0", 2)},  // never half a character
      {4, u"a日本", std::string("a\x93\xfa\0", 4)},
      {3, u"a日本", std::string("a\0\0", 3)},
      {0, u"日本語", kanji.substr(0, 2) + std::string("\0\0", 2)},  // sized by units: 4 bytes
  };
  for (auto& k : cases) {
    char narrow[12];
    std::memset(narrow, 'z', sizeof narrow);
    SysWideToAnsi(narrow, k.text, k.bytes);
    size_t n = k.out.size();
    EXPECT_EQ(std::string(narrow, n), k.out) << k.bytes;
    for (size_t i = n; i < sizeof narrow; ++i) EXPECT_EQ(narrow[i], 'z') << k.bytes << " byte " << i;
  }
  char16_t wide[8];
  std::memset(wide, 0x55, sizeof wide);
  SysAnsiToWide(wide, kanji.c_str(), 3);
  EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"日本\0\x5555", 4));
  SysAnsiToWide(wide, kanji.c_str(), 0);  // 7 units of room for 3 characters
  EXPECT_EQ(std::u16string(wide), u"日本語");
}

}  // namespace
