// The compile loop: the source file and its failures, FileVersion and its
// probe, the dispatch and its keyword cache, the lint, and memory running
// short at every allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model/model_records.h"
#include "model/statement_handlers.h"
#include "model_text.h"
#include "settings/context.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace {

using zelt::test::compileText;
using zelt::test::CompileStatePtr;
using zelt::test::dumpOf;
using zelt::test::LintCollector;

bool writeFile(const std::u16string& path, const std::string& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == bytes.size();
}

std::u16string versionOf(const CompileState* state) {
  WCHAR version[16] = {};
  std::memcpy(version, state->header + kHdrFileVersion, 32);
  return std::u16string(version);
}

bool headerIsZero(const CompileState* state) {
  for (uint32_t i = 0; i < kModelHeaderSize; ++i)
    if (state->header[i]) return false;
  return true;
}

// A description that names every keyword, with comments and bad lines in
// between; with the handlers of this build it exercises the whole reader.
std::string corpus() {
  std::string text = "*% ZELT test description\n*FileVersion: 9.00\n*UIResDLLName: \"zeltres.dll\"\n";
  text += "*OpenUI *ZLD_dmOrientation: PickOne\n*DefaultZLD_dmOrientation: DMORIENTATION_1\n";
  text += "*ZLD_dmOrientation DMORIENTATION_1: \"<1B>&l0O\"\n*CloseUI: *ZLD_dmOrientation\n";
  text += "*CommandGroup: JobStart {\n  Type: FontType\n}\n*CommandString 12: \"%%-12345X\"\n";
  text += "*Judge 1=IsPortrait: ZLD_dmOrientation == DMORIENTATION_1\n*Judge 2: IsPortrait && 1\n";
  text += "*Unknown: 1\n*Exclusive: { ZLD_dmOrientation Judge1 NULL NULL NULL NULL NULL NULL }\n";
  text += "bad line\n*Bad  \n";
  return text;
}

TEST(ModelCompile, EmptyOrMissingFileGivesNoImage) {
  ASSERT_TRUE(writeFile(u"C:\\empty.zmd", ""));
  EXPECT_EQ(MdlCompileFile(u"C:\\empty.zmd"), nullptr);
  EXPECT_EQ(MdlCompileFile(u"C:\\missing.zmd"), nullptr);
  EXPECT_EQ(MdlCompileFile(nullptr), nullptr);
}

TEST(ModelCompile, CommentsOnlyGiveAZeroedHeader) {
  for (const char* text : {"*% only a comment\n", "# nothing\r\n%\n\n", ""}) {
    CompileStatePtr state = compileText(text);
    ASSERT_TRUE(state) << text;
    EXPECT_TRUE(headerIsZero(state.get())) << text;
    EXPECT_EQ(state->openName, nullptr);
  }
  ASSERT_TRUE(writeFile(u"C:\\comments.zmd", "*% only a comment\n"));
  CompileStatePtr state(MdlCompileFile(u"C:\\comments.zmd"));
  ASSERT_TRUE(state);
  EXPECT_TRUE(headerIsZero(state.get()));
}

TEST(ModelCompile, FileAndBufferCompileAlike) {
  std::string text = corpus();
  ASSERT_TRUE(writeFile(u"C:\\corpus.zmd", text));
  CompileStatePtr fromFile(MdlCompileFile(u"C:\\corpus.zmd"));
  CompileStatePtr fromBuffer = compileText(text);
  ASSERT_TRUE(fromFile && fromBuffer);
  EXPECT_EQ(dumpOf(fromFile.get()), dumpOf(fromBuffer.get()));
  EXPECT_EQ(versionOf(fromFile.get()), u"9.00");
}

TEST(ModelCompile, FileVersionStatement) {
  struct Case {
    const char* text;
    std::u16string version;
  };
  const Case cases[] = {
      {"*FileVersion: 9.00  \n", u"9.00  "},  // trailing blanks stay
      {"*FileVersion:    9.00\n", u"9.00"},  // leading blanks do not
      {"*FileVersion: \"9.00\"\n", u"\"9.00\""},
      {"*FileVersion: 12345678901234567890\n", u"12345678901234"},
      {"*FileVersion: 12345678901234\n*FileVersion: 8.5\n", u"8.5"},  // a later one replaces
      {"*FileVersion: 9.00", u""},  // no end of line: not compiled
      {"*FileVersion:\n", u""},
      {"*FileVersion: V\xE9\n", u"V\u00E9"},
  };
  for (const auto& c : cases) {
    CompileStatePtr state = compileText(c.text);
    ASSERT_TRUE(state) << c.text;
    EXPECT_EQ(versionOf(state.get()), c.version) << c.text;
    // The field's bytes after the NUL stay zero.
    for (uint32_t i = 2 * static_cast<uint32_t>(c.version.size()); i < 32; ++i)
      EXPECT_EQ(state->header[i], 0) << c.text << " byte " << i;
  }
}

TEST(ModelCompile, FileVersionProbe) {
  auto probe = [](const std::string& text) {
    WCHAR version[15];
    for (WCHAR& u : version) u = u'?';
    EXPECT_EQ(MdlReadFileVersionBuffer(text.data(), static_cast<uint32_t>(text.size()), version), 1);
    return std::u16string(version, 15);
  };
  auto padded = [](std::u16string s) {
    s.resize(15, u'\0');
    return s;
  };
  EXPECT_EQ(probe("*% c\n*OpenUI *X: PickOne\n*FileVersion: 9.00\n*FileVersion: 8.50\n").substr(0, 5),
            padded(u"9.00").substr(0, 5));  // the first one
  EXPECT_EQ(probe("*FileVersion: 12345678901234567890\n"), padded(u"12345678901234"));
  EXPECT_EQ(probe("*Bad  \n*FileVersion: 7\n").c_str(), std::u16string(u"7"));
  EXPECT_EQ(probe("*OpenUI: x\n"), std::u16string(15, u'?'));  // none: the buffer is untouched
  EXPECT_EQ(probe("*FileVersion: 9.00"), std::u16string(15, u'?'));
  WCHAR version[15] = {u'k', 0};
  EXPECT_EQ(MdlReadFileVersion(u"C:\\missing.zmd", version), 1);
  EXPECT_EQ(std::u16string(version), u"k");
  ASSERT_TRUE(writeFile(u"C:\\v.zmd", "*FileVersion: 9.10\n"));
  EXPECT_EQ(MdlReadFileVersion(u"C:\\v.zmd", version), 1);
  EXPECT_EQ(std::u16string(version), u"9.10");
}

TEST(ModelCompile, KeywordCacheRemembersTheRow) {
  CompileState* state = MdlNewCompileState();
  StatementTokens* tokens = MdlNewStatementTokens();
  auto dispatch = [&](const char* keyword) {
    std::strcpy(tokens->keyword.text, keyword);
    tokens->keyword.length = static_cast<uint32_t>(std::strlen(keyword));
    return MdlDispatchStatement(state, tokens);
  };
  EXPECT_EQ(dispatch("FileVersion"), kMdlDispatchTaken);
  EXPECT_EQ(state->keywordCache, 1);
  EXPECT_EQ(dispatch("FileVersion"), kMdlDispatchTaken);
  EXPECT_EQ(state->keywordCache, 1);
  EXPECT_EQ(dispatch("CloseUI"), kMdlDispatchTaken);
  EXPECT_EQ(state->keywordCache, 0);  // closing a feature forgets the row
  dispatch("Judge");  // refused (no number), but the row is remembered
  EXPECT_EQ(state->keywordCache, 15);
  EXPECT_EQ(dispatch("judge"), kMdlDispatchSkipped);  // case-sensitive
  EXPECT_EQ(state->keywordCache, 0);
  // A keyword equal to the open feature's name is its value statement,
  // even when the keyword table has it: the table is not consulted.
  char name[] = "Judge";
  state->openName = name;
  EXPECT_EQ(dispatch("FileVersion"), kMdlDispatchTaken);
  EXPECT_EQ(state->keywordCache, 1);
  dispatch("Judge");
  dispatch("DefaultJudge");
  EXPECT_EQ(state->keywordCache, 1);
  EXPECT_EQ(dispatch("Default"), kMdlDispatchSkipped);
  state->openName = nullptr;
  MdlFreeStatementTokens(tokens);
  MdlFreeCompileState(state);
}

TEST(ModelCompile, KeywordTable) {
  int rows = 0;
  while (g_mdlKeywords[rows].keyword) ++rows;
  EXPECT_EQ(rows, 23);
  EXPECT_STREQ(g_mdlKeywords[0].keyword, "FileVersion");
  EXPECT_STREQ(g_mdlKeywords[14].keyword, "Judge");
  EXPECT_STREQ(g_mdlKeywords[22].keyword, "ExcDepDLLName");
  EXPECT_EQ(g_mdlKeywords[23].handler, nullptr);
}

// Searching the keyword table every time gives the same description as the
// cache; so do the lint's notes.
TEST(ModelCompile, CacheAndLintChangeNoResult) {
  std::string text = corpus();
  for (int i = 0; i < 3; ++i) text += corpus();
  CompileStatePtr plain = compileText(text);
  ASSERT_TRUE(plain);
  MdlCompileOptions noCache{};
  noCache.keywordCacheOff = 1;
  CompileStatePtr uncached = compileText(text, &noCache);
  LintCollector lint;
  MdlCompileOptions linted{};
  linted.lint = &lint.sink;
  CompileStatePtr withLint = compileText(text, &linted);
  ASSERT_TRUE(uncached && withLint);
  EXPECT_EQ(dumpOf(uncached.get()), dumpOf(plain.get()));
  EXPECT_EQ(dumpOf(withLint.get()), dumpOf(plain.get()));
  EXPECT_FALSE(lint.notes.empty());
}

TEST(ModelCompile, LintNamesTheFaultAndItsLine) {
  std::string text =
      "*FileVersion: 9.00\n"         // 1
      "*Unknown: 1\n"                // 2
      "*CloseUI  \n"                 // 3
      "*OpenUI *ZLD_X/Text: Pick\n"  // 4
      "*A: \"x(y\"\n"                // 5
      "*Judge 99999999999: 1\n"      // 6
      "*B: 1";                       // 7
  LintCollector lint;
  MdlCompileOptions options{};
  MdlCompileStats stats{};
  options.lint = &lint.sink;
  options.stats = &stats;
  CompileStatePtr state = compileText(text, &options);
  ASSERT_TRUE(state);
  EXPECT_TRUE(lint.has(2, "unknown keyword \"Unknown\""));
  EXPECT_TRUE(lint.has(3, "option must follow the keyword"));
  EXPECT_TRUE(lint.has(4, "\"/\" cannot begin"));
  EXPECT_TRUE(lint.has(5, "must be escaped"));
  EXPECT_TRUE(lint.has(6, "11 digits"));
  EXPECT_TRUE(lint.has(7, "no end of line"));
  EXPECT_EQ(stats.statements, 3u);
  EXPECT_EQ(stats.syntaxErrors, 3u);
  EXPECT_EQ(stats.skipped, 1u);
}

// A page's group may judge the page or carry the alerts asked when it is
// applied (the sheet asks the first page's at OK and Apply); values, fixes
// or an empty group name the wrong kind of symbol. The shipped samples lint
// clean, as the main job checks.
TEST(ModelCompile, LintOfPageGroups) {
  struct Case {
    const char* group;
    bool noted;
  } cases[] = {
      {"ZLD_IDD_PRESET NULL NULL NULL A NULL NULL NULL", false},
      {"ZLD_IDD_PRESET J NULL NULL NULL NULL NULL NULL", false},
      {"ZLD_IDD_PRESET NULL NULL I NULL NULL NULL NULL", true},
      {"ZLD_IDD_PRESET NULL NULL NULL NULL T NULL NULL", true},
      {"ZLD_IDD_FINISH NULL NULL NULL NULL NULL NULL NULL", true},
      {"ZLD_dmPaperSize NULL NULL NULL NULL NULL NULL NULL", false},
  };
  for (const Case& c : cases) {
    std::string text = std::string("*FileVersion: 9.00\n*Exclusive: { { ") + c.group + " } }\n";
    LintCollector lint;
    MdlCompileOptions options{};
    options.lint = &lint.sink;
    CompileStatePtr state = compileText(text, &options);
    bool noted = false;
    for (const auto& n : lint.notes) noted = noted || n.message.find("names a page") != std::string::npos;
    EXPECT_EQ(noted, c.noted) << c.group;
  }
  for (const char* model : {"zelt-small.zmd", "zelt-full.zmd"}) {
    std::ifstream in(std::string(ZELT_MODELS_DIR) + "/" + model, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    LintCollector lint;
    MdlCompileOptions options{};
    options.lint = &lint.sink;
    ASSERT_TRUE(compileText(buffer.str(), &options)) << model;
    for (const auto& n : lint.notes) ADD_FAILURE() << model << ":" << n.line << ": " << n.message;
  }
}

// Memory fails at the k-th allocation, for every k a compile makes: never
// an image, never a leak (the sanitizer build checks), and once every
// allocation succeeds the same description as without faults.
TEST(ModelCompile, OutOfMemoryAtEveryAllocation) {
  std::string text = corpus() + "*Big: \"" + std::string(200000, 'b') + "\"\n" + corpus();
  CompileStatePtr reference = compileText(text);
  ASSERT_TRUE(reference);
  std::string expected = dumpOf(reference.get());
  int failures = 0;
  for (int k = 0;; ++k) {
    zplat::faults::arm("alloc", k, 1);
    CompileStatePtr state = compileText(text);
    bool hit = zplat::faults::calls("alloc") > k;
    zplat::faults::disarm("alloc");
    if (!hit) {
      ASSERT_TRUE(state);
      EXPECT_EQ(dumpOf(state.get()), expected);
      break;
    }
    EXPECT_FALSE(state) << "allocation " << k;
    ++failures;
  }
  EXPECT_GE(failures, 8);
}

TEST(ModelCompile, ArenaFailureFailsTheCompile) {
  CompileState* state = MdlNewCompileState();
  ASSERT_TRUE(state);
  EXPECT_TRUE(MdlAlloc(state, 16));
  EXPECT_EQ(state->outOfMemory, 0);
  zplat::faults::arm("alloc", 0, 1);
  EXPECT_EQ(MdlAlloc(state, 100000), nullptr);
  zplat::faults::disarm("alloc");
  EXPECT_EQ(state->outOfMemory, 1);
  EXPECT_EQ(MdlAlloc(state, size_t(2) << 30), nullptr);
  // Blocks are zero-filled, 8-byte aligned and do not overlap.
  auto* a = static_cast<BYTE*>(MdlAlloc(state, 3));
  auto* b = static_cast<BYTE*>(MdlAlloc(state, 70000));
  auto* c = static_cast<BYTE*>(MdlAlloc(state, 5));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 8, 0u);
  EXPECT_EQ(c, a + 8);  // the large block came from a block of its own
  for (int i = 0; i < 70000; ++i) ASSERT_EQ(b[i], 0);
  char* text = MdlAllocText(state, "abc", 3);
  EXPECT_STREQ(text, "abc");
  MdlFreeCompileState(state);
}

TEST(ModelCompile, RegistriesBelongToTheState) {
  CompileState* one = MdlNewCompileState();
  CompileState* two = MdlNewCompileState();
  auto* entry = static_cast<NameEntry*>(MdlAlloc(one, sizeof(NameEntry)));
  entry->name = MdlAllocText(one, "IsPortrait", 10);
  entry->number = 3;
  one->registries[kRegJudges] = entry;
  EXPECT_EQ(two->registries[kRegJudges], nullptr);
  MdlClearNameRegistries(one);
  for (NameEntry* head : one->registries) EXPECT_EQ(head, nullptr);
  one->registries[kRegAlerts] = entry;
  MdlFreeNameRegistries(one);
  EXPECT_EQ(one->registries[kRegAlerts], nullptr);
  MdlFreeCompileState(one);
  MdlFreeCompileState(two);
}

TEST(ModelCompile, OptionSlots) {
  EXPECT_EQ(MdlOptionSlotOffset(0), 0u);
  EXPECT_EQ(MdlOptionSlotOffset(1), 48u);
  EXPECT_EQ(MdlOptionSlotOffset(716), 48u + 8 * 715);
  EXPECT_EQ(MdlOptionSlotOffset(717), 9248u);
  EXPECT_EQ(MdlOptionSlotOffset(1585), 9248u + 8 * 868);
  EXPECT_EQ(MdlOptionSlotOffset(1586), 0u);
  EXPECT_EQ(MdlOptionSlotOffset(10000), 0u);
  EXPECT_EQ(MdlOptionSlotOffset(10001), 5776u);
  EXPECT_EQ(MdlOptionSlotOffset(10434), 5776u + 8 * 433);
  EXPECT_EQ(MdlOptionSlotOffset(10435), 0u);
}

TEST(ModelCompile, DataFilePathFromTheSpooler) {
  zplat::spooler::DriverSpec driver;
  driver.name = u"ZELT Test";
  driver.driverPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zeltgr.dll";
  driver.configFile = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zeltui.dll";
  driver.dataFile = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zelt-full.zmd";
  ASSERT_TRUE(zplat::spooler::addDriver(driver));
  zplat::spooler::PrinterSpec printer;
  printer.name = u"Queue";
  printer.driverName = driver.name;
  ASSERT_TRUE(zplat::spooler::addPrinter(printer));
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Queue"), &h, nullptr));
  WCHAR* path = MdlGetDataFilePath(h);
  ASSERT_TRUE(path);
  EXPECT_EQ(std::u16string(path), driver.dataFile);
  SysFreeBlock(path);
  // The first call must fail for the size alone; any other answer is none.
  zplat::spooler::scriptInfoCalls({zplat::spooler::Scripted::FailsOtherError});
  EXPECT_EQ(MdlGetDataFilePath(h), nullptr);
  zplat::spooler::scriptInfoCalls({zplat::spooler::Scripted::Succeeds});
  EXPECT_EQ(MdlGetDataFilePath(h), nullptr);
  zplat::spooler::scriptInfoCalls({zplat::spooler::Scripted::Normal, zplat::spooler::Scripted::FailsAccessDenied});
  EXPECT_EQ(MdlGetDataFilePath(h), nullptr);
  zplat::faults::arm("alloc", 0, 1);
  EXPECT_EQ(MdlGetDataFilePath(h), nullptr);
  zplat::faults::disarm("alloc");
  // Tools and tests may name the file themselves.
  MdlSetDataFilePathOverride(u"C:\\mine.zmd");
  path = MdlGetDataFilePath(h);
  EXPECT_EQ(std::u16string(path), u"C:\\mine.zmd");
  SysFreeBlock(path);
  MdlSetDataFilePathOverride(nullptr);
  ClosePrinter(h);
}

// A feature still open at the end of the text is closed: its default
// becomes an index into its values, as every reader of a node expects.
TEST(ModelCompile, FeatureOpenAtTheEndIsClosed) {
  std::string text =
      "*OpenUI *ZLD_dmOrientation: PickOne\n*DefaultZLD_dmOrientation: DMORIENTATION_2\n"
      "*ZLD_dmOrientation DMORIENTATION_1: \"a\"\n*ZLD_dmOrientation DMORIENTATION_2: \"b\"\n";
  LintCollector lint;
  MdlCompileOptions options{};
  options.lint = &lint.sink;
  const MdlCompileOptions* both[] = {nullptr, &options};
  for (const MdlCompileOptions* o : both) {
    CompileStatePtr state = compileText(text, o);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->openName, nullptr);
    auto* node = static_cast<OptionNode*>(MdlHeaderGetPointer(state.get(), kHdrNodeList));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->defaultValue, 1);
  }
  EXPECT_TRUE(lint.has(5, "\"ZLD_dmOrientation\" is still open"));
  // Closed properly, the same description.
  EXPECT_EQ(dumpOf(compileText(text).get()), dumpOf(compileText(text + "*CloseUI: *ZLD_dmOrientation\n").get()));
}

std::vector<std::string> sampleTexts() {
  std::vector<std::string> texts;
  std::error_code ec;
  for (auto& e : std::filesystem::recursive_directory_iterator(ZELT_MODELS_DIR, ec)) {
    if (!e.is_regular_file() || e.path().extension() != ".zmd") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    texts.push_back(text.str());
  }
  return texts;
}

// Over every sample and malformed description: the keyword cache and the
// lint change nothing, and the same text compiles to the same dump twice.
TEST(ModelCompile, SamplesCompileAlikeEveryWay) {
  std::vector<std::string> texts = sampleTexts();
  ASSERT_FALSE(texts.empty());
  for (const std::string& text : texts) {
    CompileStatePtr plain = compileText(text);
    ASSERT_TRUE(plain);
    std::string expected = dumpOf(plain.get());
    MdlCompileOptions noCache{};
    noCache.keywordCacheOff = 1;
    LintCollector lint;
    MdlCompileOptions linted{};
    linted.lint = &lint.sink;
    EXPECT_EQ(dumpOf(compileText(text, &noCache).get()), expected) << text.substr(0, 200);
    EXPECT_EQ(dumpOf(compileText(text, &linted).get()), expected) << text.substr(0, 200);
    EXPECT_EQ(dumpOf(compileText(text).get()), expected);
  }
}

// A compile depends on its text alone: each description compiled after
// another one (A, B, A, with and without the lint, in one order and then
// the reverse) dumps as it did the first time. Texts: every sample and
// malformed description and every regression input of the compiler's fuzz
// target.
TEST(ModelCompile, NothingSurvivesFromOneCompileToTheNext) {
  std::vector<std::string> texts = sampleTexts();
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(ZELT_FUZZ_REGRESSIONS_DIR, ec)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    texts.push_back(text.str());
  }
  ASSERT_GT(texts.size(), 50u);
  auto dumpWith = [](const std::string& text, bool lint) {
    LintCollector notes;
    MdlCompileOptions options{};
    if (lint) options.lint = &notes.sink;
    return dumpOf(compileText(text, &options).get());
  };
  std::vector<std::string> first;
  for (const std::string& text : texts) first.push_back(dumpWith(text, false));
  for (size_t n = texts.size(), i = 0; i < n; ++i) {
    const size_t a = n - 1 - i, b = (a * 7 + 3) % n;
    EXPECT_EQ(dumpWith(texts[a], i % 2 == 0), first[a]) << texts[a].substr(0, 120);
    dumpWith(texts[b], i % 2 != 0);
    EXPECT_EQ(dumpWith(texts[a], i % 2 != 0), first[a]) << texts[a].substr(0, 120);
  }
}

// Memory fails at every allocation of a whole sample's compile, handlers
// included: no image, no leak, and the full description once nothing fails.
TEST(ModelCompile, SampleOutOfMemoryAtEveryAllocation) {
  std::ifstream in(std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd", std::ios::binary);
  if (!in) GTEST_SKIP() << "no zelt-full.zmd";
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  std::string expected = dumpOf(compileText(text).get());
  int k = 0;
  for (;; ++k) {
    zplat::faults::arm("alloc", k, 1);
    CompileStatePtr state = compileText(text);
    bool hit = zplat::faults::calls("alloc") > k;
    zplat::faults::disarm("alloc");
    if (!hit) {
      ASSERT_TRUE(state);
      EXPECT_EQ(dumpOf(state.get()), expected);
      break;
    }
    EXPECT_FALSE(state) << "allocation " << k;
  }
  EXPECT_GT(k, 3);
}

// The small sample's dump, worked out by hand from the statements it holds,
// byte for byte; on a difference the first differing line is shown.
TEST(ModelCompile, SmallSampleMatchesItsGoldenDump) {
  auto readAll = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  std::string text = readAll(std::string(ZELT_MODELS_DIR) + "/zelt-small.zmd");
  std::string golden = readAll(std::string(ZELT_GOLDEN_DIR) + "/zelt-small.dump");
  ASSERT_FALSE(text.empty());
  ASSERT_FALSE(golden.empty());
  std::string dump = dumpOf(compileText(text).get());
  if (dump == golden) return;
  std::istringstream a(dump), b(golden);
  std::string la, lb;
  for (int line = 1;; ++line) {
    bool ga = static_cast<bool>(std::getline(a, la)), gb = static_cast<bool>(std::getline(b, lb));
    if (!ga && !gb) break;
    if (!ga || !gb || la != lb) {
      FAIL() << "dump differs from the golden file at line " << line << "\n  dump:   " << (ga ? la : "<end>")
             << "\n  golden: " << (gb ? lb : "<end>");
    }
  }
  FAIL() << "dump differs from the golden file in its line ends";
}

// Each file of the malformed corpus names its fault and line on its first
// line ("Fault: ... line N" or "lines N-M"); the lint must report a note on
// that line, or within that range.
TEST(ModelCompile, LintNamesTheFaultOfEachMalformedFile) {
  int checked = 0;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(std::string(ZELT_MODELS_DIR) + "/malformed", ec)) {
    if (e.path().extension() != ".zmd") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    std::string first = text.substr(0, text.find_first_of("\r\n"));
    size_t fault = first.find("Fault:");
    size_t at = first.find("line", fault == std::string::npos ? 0 : fault);
    if (fault == std::string::npos || at == std::string::npos) continue;  // no fault, or no line to name
    at = first.find_first_of("0123456789", at);
    uint32_t from = static_cast<uint32_t>(std::stoul(first.substr(at)));
    uint32_t to = from;
    size_t after = first.find_first_not_of("0123456789", at);
    if (after != std::string::npos && first[after] == '-') to = static_cast<uint32_t>(std::stoul(first.substr(after + 1)));
    if (after != std::string::npos && first.compare(after, 5, " and ") == 0)
      to = static_cast<uint32_t>(std::stoul(first.substr(after + 5)));
    LintCollector lint;
    MdlCompileOptions options{};
    options.lint = &lint.sink;
    CompileStatePtr state = compileText(text, &options);
    bool named = false;
    for (const auto& n : lint.notes) named = named || (n.line >= from && n.line <= to);
    EXPECT_TRUE(named) << e.path().filename() << ": no lint note on line " << from << "-" << to << " (" << first << ")";
    ++checked;
  }
  EXPECT_GT(checked, 40);
}

}  // namespace
