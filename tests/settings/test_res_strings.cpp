// The string loader: value substitution per kind, at tight capacities and
// with hostile formats; the message composer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "features/fm_cmm.h"
#include "fixture_queue.h"
#include "message_boxes.h"
#include "model_context.h"
#include "model/model_image.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/res_string_lists.h"
#include "settings/res_strings.h"
#include "storage/data_folders.h"
#include "settings/sys_env.h"
#include "settings/units.h"
#include "setup/setup_warning.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"
#include "zplat/host.h"
#include "zplat/zplat.h"
#include "zrc_compile.h"

namespace {

// A language library of the strings these tests need, formats included.
const char kScript[] = R"(STRINGTABLE
BEGIN
  29, "Out"
  110, "ignored"
  153, " mm"
  154, " in"
  565, "module"
  752, "Paper"
  7001, "Plain message"
  7002, "File %s is locked"
  7003, "%d-%d-%d"
  7004, "%s%s%s%n%99999d%"
  13273, "Length %s to %s"
  13274, "%s%s%s%n%"
  13275, "%2000s"
  13708, "Medium"
END
)";

// Writes the compiled script as C:\res\NAME and loads it.
HMODULE LoadLibraryOf(const std::string& script, const std::string& name = "strings") {
  std::string bytes, error;
  EXPECT_TRUE(zrc::compile(script, bytes, error)) << error;
  std::filesystem::path dir = std::filesystem::path(zplat::rootDir()) / "fs" / "C" / "res";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / (name + ".dll"), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  const std::u16string path = u"C:\\res\\" + std::u16string(name.begin(), name.end()) + u".dll";
  return LoadLibraryW(path.c_str());
}

std::string ScriptOf(const char* text7001) {
  return std::string("STRINGTABLE\nBEGIN\n  7001, \"") + text7001 + "\"\n  7005, \"A\\x0000B\"\nEND\n";
}

class ResStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    SysInitLocks();
    CtxCacheReset();
    printer = zelt::test::openFixtureQueue(u"Q1");
    ASSERT_NE(printer, nullptr);
    model = zelt::test::sampleText("zelt-full.zmd");
    MdlSetMissingModelText(model.data(), static_cast<uint32_t>(model.size()));
    c = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    c->langLibrary = LoadLibraryOf(kScript);
    ASSERT_NE(c->langLibrary, nullptr);
  }
  void TearDown() override {
    if (c) {
      if (c->langLibrary) FreeLibrary(c->langLibrary);
      c->langLibrary = nullptr;
      CtxFree(c, 5);
    }
    CtxCacheFlush(1);
    if (printer) ClosePrinter(printer);
    SysDeleteLocks();
  }
  std::u16string Load(UINT id, size_t capacity = 1025) {
    std::u16string buffer(capacity + 8, u'#');
    ResLoadString(c, id, buffer.data(), capacity, 1);
    EXPECT_EQ(buffer.substr(capacity, 8), std::u16string(8, u'#')) << id;  // nothing past the capacity
    return std::u16string(buffer.c_str());
  }
  std::string model;
  HANDLE printer = nullptr;
  DrvContext* c = nullptr;
};

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

}  // namespace

TEST(ValueSubstTable, SeventyNineRowsEndedByZero) {
  int32_t count = 0;
  const ValueSubstRow* rows = ResValueSubstTable(&count);
  ASSERT_EQ(count, 79);
  EXPECT_EQ(rows[79].stringId, 0);
  int kinds[7] = {};
  for (int i = 0; i < count; ++i) ++kinds[rows[i].kind];
  EXPECT_EQ(kinds[1], 27);
  EXPECT_EQ(kinds[2], 14);
  EXPECT_EQ(kinds[3], 2);
  EXPECT_EQ(kinds[4], 16);
  EXPECT_EQ(kinds[5], 4);
  EXPECT_EQ(kinds[6], 16);
  EXPECT_EQ(rows[9].stringId, 813);
  EXPECT_EQ(rows[9].setting, 1495);
}

// Exactly the table's string ids are substituted: the lookup finds every
// row, first and last included, and no id between or around them.
TEST_F(ResStrings, OnlyTheTablesIdsAreSubstituted) {
  int32_t count = 0;
  const ValueSubstRow* rows = ResValueSubstTable(&count);
  std::vector<int> kindOf(65536, 0);
  for (int i = 0; i < count; ++i) kindOf[static_cast<size_t>(rows[i].stringId)] = rows[i].kind;
  for (UINT id = 0; id < 65536; ++id) {
    WCHAR buffer[64] = u"X";
    ResSubstituteValues(c, id, buffer, 64, kResMediaNameWhole);
    if (kindOf[id] == 0) {
      EXPECT_EQ(std::u16string(buffer), u"X") << id;
    } else if (kindOf[id] == 1) {
      EXPECT_EQ(std::u16string(buffer).substr(0, 2), u"X:") << id;
    } else if (kindOf[id] == 3) {
      EXPECT_NE(std::u16string(buffer), u"X") << id;
    }
  }
}

TEST_F(ResStrings, KindsAtTightCapacities) {
  ItemSetText(c, ItemFind(c, 1495), u"Finisher");
  // Value 565 names colour profile 0: the colour module gives its name.
  const std::u16string ini = SfileGetPrinterIniPath(c), lang = UlistGetLanguageSection(c);
  WCHAR section[261];
  for (size_t at = ini.find(u'\\', 3); at != std::u16string::npos; at = ini.find(u'\\', at + 1))
    CreateDirectoryW(ini.substr(0, at).c_str(), nullptr);
  ASSERT_TRUE(ProfWriteString(lang.c_str(), u"CmmCount", u"1", ini.c_str()));
  ASSERT_TRUE(ProfWriteString(FmCmmFormatSection(c, section, 0), u"rdmColorMatchingMode", u"module", ini.c_str()));
  const bool metric = ItemIsMetricUnit(c) != 0;
  const std::u16string unit = metric ? u" mm" : u" in";
  const std::u16string range = metric ? u"Length 0 to 0" : u"Length 0.00 to 0.00";
  const struct {
    UINT id;
    std::u16string full;
  } rows[] = {{29, u"Out:Finisher"}, {153, unit}, {154, unit}, {13273, range}, {565, u"module"}};
  for (const auto& r : rows) {
    EXPECT_EQ(Load(r.id), r.full) << r.id;
    // Capacities 1, 2, exact fit and one short: cut, terminated, never past.
    // A format is loaded at the caller's capacity too, so a cut format
    // gives a shorter text, never a longer one.
    for (size_t cap : {size_t(1), size_t(2), r.full.size() + 1, r.full.size()}) {
      const std::u16string cut = Load(r.id, cap);
      if (r.id == 13273)
        EXPECT_LE(cut.size(), cap - 1) << cap;
      else
        EXPECT_EQ(cut, r.full.substr(0, cap - 1)) << r.id << " at " << cap;
    }
  }
}

TEST_F(ResStrings, CustomSizeNameAndDimensionsStayInside) {
  const std::u16string full = Load(110);
  ASSERT_FALSE(full.empty());
  EXPECT_NE(full.find(u'('), std::u16string::npos);
  EXPECT_EQ(full.back(), u')');
  for (size_t cap : {size_t(1), size_t(2), full.size() + 1, full.size()})
    EXPECT_EQ(Load(110, cap), full.substr(0, cap - 1)) << cap;
  const std::u16string paper = Load(752);
  EXPECT_EQ(paper.rfind(u"Paper(", 0), 0u) << Narrow(paper);
}

TEST_F(ResStrings, HostileFormatsRenderWithoutReadingPastTheArguments) {
  EXPECT_EQ(Load(13274), ItemIsMetricUnit(c) ? u"00" : u"0.000.00");
  EXPECT_EQ(Load(13275, 10).size(), 9u);
}

TEST_F(ResStrings, NoLibraryNoTextAndNoSubstitution) {
  FreeLibrary(c->langLibrary);
  c->langLibrary = nullptr;
  // The queue's driver folder loses the library the model names.
  ASSERT_TRUE(DeleteFileW(SfileGetLanguageDllPath(c)));
  WCHAR text[32] = {u'x', 0};
  EXPECT_EQ(ResLoadString(c, 153, text, 32, 1), 0);
  EXPECT_EQ(text[0], 0);
}

TEST_F(ResStrings, UnknownIdsStayAsLoaded) {
  EXPECT_EQ(Load(7001), u"Plain message");
  EXPECT_EQ(Load(9999), u"");
}

TEST_F(ResStrings, ComposerJoinsPrefixTextAndSuffix) {
  const WORD three[3] = {1, 22, 333};
  const WORD nine[9] = {5, 6, 7, 8, 9, 10, 11, 12, 13};
  const std::u16string huge(100000, u'p');
  const struct {
    int16_t kind;
    WORD count;
    const void* args;
    const WCHAR* prefix;
    const WCHAR* suffix;
    WORD id;
    std::u16string text;  // empty: refused
  } rows[] = {
      {2, 3, three, nullptr, nullptr, 7003, u"1-22-333"},
      {2, 9, nine, nullptr, nullptr, 7003, u"5--"},
      {2, 0, three, nullptr, nullptr, 7003, u""},
      {0, 0, three, nullptr, nullptr, 7003, u""},
      {1, 0, u"a.ini", u"Pre", u"Post", 7002, u"Pre\r\n\r\nFile a.ini is locked\r\n\r\nPost\r\n\r\n"},
      {1, 0, u"x", nullptr, nullptr, 7004, u"x"},
      {0, 0, nullptr, nullptr, nullptr, 7004, u"%s%s%s%n%99999d%"},
  };
  for (const auto& r : rows) {
    zelt::test::ScriptedMessageBoxes boxes(r.text.empty() ? std::vector<int>{} : std::vector<int>{IDOK});
    MessageRequest q{};
    q.textId = r.id;
    q.icon = MB_ICONEXCLAMATION;
    q.argumentKind = r.kind;
    q.argumentCount = r.count;
    q.arguments = r.args;
    q.prefix = r.prefix;
    q.suffix = r.suffix;
    EXPECT_EQ(SetupComposeMessageBox(c, &q, nullptr), r.text.empty() ? 0 : IDOK) << r.id;
    if (r.text.empty()) continue;
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(Narrow(boxes.shown()[0].text), Narrow(r.text));
  }
  // Prefix and suffix of 100,000 units with a padded format: the whole
  // message, nothing overruns.
  zelt::test::ScriptedMessageBoxes boxes({IDOK});
  MessageRequest q{};
  q.textId = 13275;
  q.prefix = huge.c_str();
  q.suffix = huge.c_str();
  q.argumentKind = 1;
  q.arguments = u"v";
  EXPECT_EQ(SetupComposeMessageBox(c, &q, nullptr), IDOK);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text.substr(0, 100000), huge);
  EXPECT_EQ(SetupComposeMessageBox(c, nullptr, nullptr), 0);
}

TEST_F(ResStrings, WrappersCaptionWithThePrinterName) {
  zelt::test::ScriptedMessageBoxes boxes({IDCANCEL, IDOK});
  EXPECT_EQ(SetupAskOkCancel(c, nullptr, 7001), IDCANCEL);
  EXPECT_EQ(SetupShowWarningWithText(c, nullptr, 7002, u"b.ini"), IDOK);
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].caption, u"Q1");
  EXPECT_EQ(boxes.shown()[0].type, UINT(MB_ICONEXCLAMATION | MB_OKCANCEL));
  EXPECT_EQ(boxes.shown()[1].text, u"File b.ini is locked");
}

TEST_F(ResStrings, SystemErrorShowsTheSystemTextOrNothing) {
  struct Case {
    DWORD code;
    std::u16string text;  // empty: no box
  } cases[] = {
      {ERROR_SHARING_VIOLATION, u"The process cannot access the file because it is being used by another process.\r\n"},
      {ERROR_ACCESS_DENIED, u"Access is denied.\r\n"},
      {0xDEAD, u""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    zelt::test::ScriptedMessageBoxes boxes(k.text.empty() ? std::vector<int>{} : std::vector<int>{IDOK});
    EXPECT_EQ(SetupShowSystemError(c, k.code, nullptr), 1);
    if (k.text.empty()) {
      EXPECT_TRUE(boxes.shown().empty());
      continue;
    }
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, k.text);
    EXPECT_EQ(boxes.shown()[0].caption, u"Q1");
    EXPECT_EQ(boxes.shown()[0].type, UINT(MB_ICONWARNING | MB_OK));
  }
}

// The texts kept across loads follow the library they came from: a file
// rewritten in place, another library, one loaded at a freed one's handle.
TEST_F(ResStrings, KeptTextsFollowTheLibrary) {
  EXPECT_EQ(Load(7001), u"Plain message");
  EXPECT_EQ(Load(7001), u"Plain message");
  FreeLibrary(c->langLibrary);
  c->langLibrary = LoadLibraryOf(ScriptOf("Rewritten"));
  ASSERT_NE(c->langLibrary, nullptr);
  EXPECT_EQ(Load(7001), u"Rewritten");
  HMODULE rewritten = c->langLibrary;
  c->langLibrary = LoadLibraryOf(ScriptOf("Other"), "other");
  ASSERT_NE(c->langLibrary, nullptr);
  EXPECT_EQ(Load(7001), u"Other");
  std::swap(c->langLibrary, rewritten);
  EXPECT_EQ(Load(7001), u"Rewritten");
  FreeLibrary(rewritten);
  HMODULE third = LoadLibraryOf(ScriptOf("Third"), "third");
  ASSERT_NE(third, nullptr);
  FreeLibrary(c->langLibrary);
  c->langLibrary = third;
  EXPECT_EQ(Load(7001), u"Third");
}

// A kept text is given at any capacity as the library gives it, and a text
// first loaded cut is never kept cut.
TEST_F(ResStrings, KeptTextsAtAnyCapacity) {
  EXPECT_EQ(Load(7001, 6), u"Plain");
  EXPECT_EQ(Load(7001), u"Plain message");
  EXPECT_EQ(Load(7001, 6), u"Plain");
  EXPECT_EQ(Load(7001, 1), u"");
  EXPECT_EQ(Load(7001, 14), u"Plain message");
  // An inner terminator: the units after it are copied too, and the length
  // stops at it, loaded or kept.
  FreeLibrary(c->langLibrary);
  c->langLibrary = LoadLibraryOf(ScriptOf("x"));
  for (int pass = 0; pass < 2; ++pass) {
    WCHAR text[8] = {u'#', u'#', u'#', u'#', 0};
    EXPECT_EQ(ResLoadString(c, 7005, text, 8, 1), 1) << pass;
    EXPECT_EQ(std::u16string(text, 4), std::u16string(u"A\0B\0", 4)) << pass;
  }
}

// Threads reading two libraries at once each see their own library's texts.
TEST_F(ResStrings, KeptTextsPerLibraryAcrossThreads) {
  HMODULE libraries[2] = {LoadLibraryOf(ScriptOf("Left"), "left"), LoadLibraryOf(ScriptOf("Right"), "right")};
  ASSERT_NE(libraries[0], nullptr);
  ASSERT_NE(libraries[1], nullptr);
  const std::u16string expected[2] = {u"Left", u"Right"};
  int wrong[2] = {0, 0};
  std::thread threads[2];
  for (int t = 0; t < 2; ++t)
    threads[t] = std::thread([&, t] {
      // Only the library matters to a text without substitution.
      auto* own = static_cast<DrvContext*>(SysAllocZero(sizeof(DrvContext)));
      own->langLibrary = libraries[t];
      for (int i = 0; i < 2000; ++i) {
        WCHAR text[16] = {};
        if (ResLoadString(own, 7001, text, 16, 0) != int(expected[t].size()) || expected[t] != text) ++wrong[t];
      }
      SysFreeBlock(own);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong[0], 0);
  EXPECT_EQ(wrong[1], 0);
  for (HMODULE library : libraries) FreeLibrary(library);
}

// A list's texts loaded together are the texts loaded one by one: not yet
// kept, kept, kept whole but longer than an entry's buffer, missing, with an
// inner terminator, substituted. Only substituted ones make them live.
TEST_F(ResStrings, ListTextsAreTheTextsLoadedOneByOne) {
  const std::string longText(1100, 'L');
  FreeLibrary(c->langLibrary);
  c->langLibrary = LoadLibraryOf(std::string("STRINGTABLE\nBEGIN\n  29, \"Out\"\n  153, \" mm\"\n  7001, \"Plain\"\n"
                                             "  7005, \"A\\x0000B\"\n  7006, \"") + longText + "\"\nEND\n", "list");
  ASSERT_NE(c->langLibrary, nullptr);
  std::vector<WCHAR> wide(2000);
  EXPECT_EQ(ResLoadString(c, 7006, wide.data(), wide.size(), 1), 1100);  // kept whole
  auto oneByOne = [&](const std::vector<WORD>& ids) {
    std::u16string texts;
    for (WORD id : ids) {
      WCHAR text[kResListTextUnits];
      texts.append(text, static_cast<size_t>(ResLoadString(c, id, text, kResListTextUnits, 1)));
      texts.push_back(0);
    }
    return texts;
  };
  struct Case {
    std::vector<WORD> ids;
    bool live;
  };
  const Case cases[] = {
      {{7001, 7005, 7006, 7777}, false},
      {{7001, 29, 7005}, true},  // tray name appended
      {{153}, true},             // the unit's name
      {{7006, 7006}, false},
  };
  const ULONGLONG serial = ResStringListSerial(c);
  EXPECT_NE(serial, 0u);
  for (int pass = 0; pass < 2; ++pass)
    for (const Case& k : cases) {
      std::u16string texts = u"x";
      const ResListOrigin origin = ResLoadStringList(c, k.ids.data(), k.ids.size(), &texts);
      EXPECT_EQ(texts, u"x" + oneByOne(k.ids)) << pass << " " << k.ids[0];
      EXPECT_EQ(origin.serial, serial);
      EXPECT_EQ(origin.live, k.live) << k.ids[0];
    }
  // No ids: nothing loaded and nothing told; no library: empty texts.
  std::u16string texts;
  EXPECT_EQ(ResLoadStringList(c, nullptr, 0, &texts).serial, 0u);
  EXPECT_TRUE(texts.empty());
  FreeLibrary(c->langLibrary);
  c->langLibrary = nullptr;
  ASSERT_TRUE(DeleteFileW(SfileGetLanguageDllPath(c)));  // the library the model names
  const WORD ids[] = {7001, 29};
  const ResListOrigin origin = ResLoadStringList(c, ids, 2, &texts);
  EXPECT_EQ(texts, std::u16string(2, u'\0'));
  EXPECT_EQ(origin.serial, 0u);
  EXPECT_EQ(ResStringListSerial(c), 0u);
}

// A custom-media name (kind 6) as the caller's ANSI buffer holds it: at
// most capacity - 1 bytes, never half of a double-byte character; whole
// (within the capacity's units) for the printer-interface library.
TEST_F(ResStrings, CustomMediaNameCutToAnsiBytes) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; }));
  c->work->modelFlags |= 1;  // custom-media mode
  int32_t count = 0;
  const ValueSubstRow* rows = ResValueSubstTable(&count);
  WORD setting = 0;
  for (int i = 0; i < count; ++i)
    if (rows[i].stringId == 13708) setting = static_cast<WORD>(rows[i].setting);
  ASSERT_NE(setting, 0);
  const std::u16string twoKanji = u"\u65E5\u672C";  // two double-byte characters
  const struct {
    std::u16string name;
    std::u16string cut;
    std::u16string whole;
  } cases[] = {
      {std::u16string(30, u'A'), std::u16string(23, u'A'), std::u16string(23, u'A')},
      // Byte 23 would be a lead byte: the text ends after 22.
      {std::u16string(22, u'A') + twoKanji, std::u16string(22, u'A'), std::u16string(22, u'A') + u"\u65E5"},
      {std::u16string(21, u'A') + twoKanji, std::u16string(21, u'A') + u"\u65E5", std::u16string(21, u'A') + twoKanji},
      {u"Short", u"Short", u"Short"},
  };
  for (const auto& k : cases) {
    ItemSetText(c, ItemFind(c, setting), k.name.c_str());
    WCHAR buffer[24] = u"Medium";
    ResSubstituteValues(c, 13708, buffer, 24, kResMediaNameAnsiCut);
    EXPECT_EQ(std::u16string(buffer), k.cut) << Narrow(k.name);
    WCHAR whole[24] = u"Medium";
    ResSubstituteValues(c, 13708, whole, 24, kResMediaNameWhole);
    EXPECT_EQ(std::u16string(whole), k.whole) << Narrow(k.name);
  }
}
