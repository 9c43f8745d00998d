// The settings-file item transfer on contexts built on the sample models:
// real settings files in the platform root, the profile engine, printer
// data, message boxes through the platform's responder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model_context.h"
#include "platform_files.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "zplat/host.h"
#include "zplat/zplat.h"
#include "fixture_queue.h"

namespace {

using zelt::test::ModelContextTest;
using zelt::test::ReadBytes;
using zelt::test::WriteBytes;

// The path has a drive letter because the transfer refuses relative ones. SetUp creates its
// folder, and the transfer does not: a file in a folder that does not exist ends as unreadable.
const WCHAR* const kSfileTransferFile = u"C:\\sf\\settings.rst";
constexpr WORD kSfileTransferCopies = 12;  // dmCopies

// Copies each UTF-16 unit into one char, so only ASCII survives the trip. That is enough for
// section names, item names and numbers.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct Boxes {
  std::vector<std::u16string> texts;
  std::vector<std::u16string> captions;
};
// Answers IDOK at once, so a warning does not wait for a user. The context pointer is the
// fixture's boxes member, and each box adds one entry to both vectors, which keeps their indexes
// in step.
int Record(const zplat::MessageBoxRequest& box, void* context) {
  auto* boxes = static_cast<Boxes*>(context);
  boxes->texts.push_back(box.text);
  boxes->captions.push_back(box.caption);
  return IDOK;
}

// The US English library, which holds the two warnings of a load.
HMODULE WarningLibrary() { return zelt::test::loadLanguageLibrary(); }

// Holds one context and the boxes raised while it is in use. A test builds the context, exports or
// writes a settings file, imports it and then reads the items, the load status and the recorded
// boxes.
class SfileTest : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    CreateDirectoryW(u"C:\\sf", nullptr);
    zplat::setMessageBoxResponder(Record, &boxes);
  }
  void TearDown() override {
    // The responder holds a pointer to this object's boxes, so it has to be removed before the
    // fixture is destroyed.
    zplat::setMessageBoxResponder(nullptr, nullptr);
    ModelContextTest::TearDown();
  }
  // Gives null when the sample does not build, so callers assert on the result before they use
  // ctx. A second call in a test replaces ctx, and item pointers taken before it belong to the
  // former context. The language library is set here because the box texts the tests compare come
  // from it.
  DrvContext* Build(const std::string& sample = "zelt-full.zmd") {
    ctx = buildOnSample(sample);
    if (ctx) ctx->langLibrary = WarningLibrary();
    return ctx;
  }
  // Copies the buffer with an explicit length, so zero bytes are kept and two snapshots compare
  // byte for byte.
  std::string Devmode() { return std::string(reinterpret_cast<const char*>(ctx->devmode->bytes), sizeof(DevmodeBuffer)); }
  std::u16string Text(WORD id) {
    WCHAR buf[300] = {};
    ItemGetTextN(ctx, ItemFind(ctx, id), buf, 300);
    return buf;
  }
  uint64_t Raw(WORD id) { return ItemGetRaw(ctx, id, nullptr); }
  // The file's section lines "key=value" in order.
  std::vector<std::string> Lines(const WCHAR* file = kSfileTransferFile) {
    // A line counts only once its LF is reached, so an unfinished last line is dropped. One CR
    // before the LF is removed; a CR elsewhere stays in the line.
    std::vector<std::string> lines;
    std::string bytes = ReadBytes(file), line;
    for (char c : bytes) {
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }
  // The equals sign is part of the match, so rdmHFString does not match a line that starts with
  // rdmHFStringX=. The rfind call with position 0 tests the start of the line only.
  bool HasKey(const std::string& key, const WCHAR* file = kSfileTransferFile) {
    for (const std::string& l : Lines(file))
      if (l.rfind(key + "=", 0) == 0) return true;
    return false;
  }
  // A header that fits the context.
  std::string Header(DWORD version = 330) {
    // Machine code and language are read from the context, so the version is the only part that
    // can make this header unfit. The default 330 is the version an export writes.
    return "RstVersion=" + std::to_string(version) +
           "\r\nRstMachine=" + std::to_string(MdlNumber(ctx->model, kMdlMachineCode)) +
           "\r\nRstLanguage=" + std::to_string(Raw(169)) + "\r\n";
  }
  std::string Section() { return "[" + Narrow(ctx->work->printerSection) + "]\r\n"; }

  DrvContext* ctx = nullptr;
  Boxes boxes;
};

// ---- Round trip -------------------------------------------------------------------------

TEST_F(SfileTest, WholeExportAndImportGiveTheSettingsBack) {
  ASSERT_TRUE(Build());
  ItemSetRaw(ctx, 13, 4);  // dmDefaultSource
  // The text holds line ends and a fake header key. If the writer copied it as it is, the file
  // would gain a second RstVersion line.
  ItemSetText(ctx, ItemFind(ctx, 114), u"Head\r\nRstVersion=999\nx");
  ItemSetRaw(ctx, 37, 3);    // rdmPresetNo
  ItemSetRaw(ctx, 681, 77);  // rdmDiskSpace: an export leaves it out
  ItemSetText(ctx, ItemFind(ctx, 207), u"1234");  // rdmJOBPassword
  ASSERT_EQ(SfileTransferItems(printer, kSfileTransferFile, kSfileWrite, ctx), 1);
  EXPECT_EQ(CtxGetLoadStatus(ctx), kSfileAccepted);
  std::vector<std::string> lines = Lines();
  ASSERT_GT(lines.size(), 500u);
  EXPECT_EQ(lines[0], "[" + Narrow(ctx->work->printerSection) + "]");
  EXPECT_EQ(lines[1], "RstVersion=330");
  EXPECT_TRUE(HasKey("RstOSKind"));
  // One item, one line: the line ends inside the text became blanks.
  EXPECT_TRUE(HasKey("rdmHFString"));
  int headerLines = 0;
  for (const std::string& l : lines) {
    if (l.rfind("RstVersion=", 0) == 0) ++headerLines;
    if (l.rfind("rdmHFString=", 0) == 0) {
      // Each line-end character turns into one blank: the CR LF after Head gives two, the single
      // LF before x gives one.
      EXPECT_EQ(l, "rdmHFString=Head  RstVersion=999 x");
    }
  }
  EXPECT_EQ(headerLines, 1);
  for (const char* secret : {"rdmJOBPassword", "rdmStoredPassword", "rdmDiskSpace", "wdmAuthenticationPassword",
                             "wdmLock000Info", "wdmLock015Info", "dmPrivateFlag"})
    EXPECT_FALSE(HasKey(secret)) << secret;

  // A second context on the same queue takes the file back.
  std::string exported = ReadBytes(kSfileTransferFile);
  // The context is moved away from the exported values first; otherwise an import that did nothing
  // would pass the checks below.
  ItemSetRaw(ctx, 13, 7);
  ItemSetText(ctx, ItemFind(ctx, 114), u"other");
  ItemSetText(ctx, ItemFind(ctx, 207), u"9999");
  // Empty texts of the file count as absent, so the answer may be 0; the
  // status tells the caller.
  SfileTransferItems(printer, kSfileTransferFile, kSfileRead, ctx);
  EXPECT_EQ(CtxGetLoadStatus(ctx), kSfileAccepted);
  EXPECT_EQ(Raw(13), 4u);
  EXPECT_EQ(Text(114), u"Head  RstVersion=999 x");
  // The preset number was 3 when the file was written, so 255 cannot come from the file. It is -1
  // in the item's single signed byte, and the mask drops the sign extension.
  EXPECT_EQ(Raw(37) & 0xFF, 255u);    // no preset selected after a whole import
  EXPECT_EQ(Text(207), u"9999");      // passwords never come from a file
  EXPECT_EQ(ReadBytes(kSfileTransferFile), exported);
  EXPECT_TRUE(boxes.texts.empty());
}

// ---- One item's text form ----------------------------------------------------------------

TEST_F(SfileTest, NumbersAndTextsTakeTheTypeTablesCuts) {
  ASSERT_TRUE(Build());
  struct Row {
    WORD id;
    const char* value;
    uint64_t raw;
  };
  // The number is parsed and saturated at 32 bits first, then cut to the item's width. For the
  // one-byte items 300 is 0x12C and leaves 0x2C, which is 44. For the signed 16-bit item
  // 99999999999 saturates to 0x7FFFFFFF, whose low half 0xFFFF reads as -1. For the unsigned
  // 16-bit item 70000 leaves 4464.
  const Row rows[] = {
      {37, "300", uint64_t(int64_t(int8_t(300)))},  // i8
      {37, "-1", uint64_t(int64_t(-1))},
      {37, "12abc", 12},
      {13, "99999999999", uint64_t(int64_t(int16_t(0x7FFFFFFF)))},  // i16: saturated, then cut
      {13, "-1", uint64_t(int64_t(-1))},
      {91, "300", 300 & 0xFF},                     // u8: the low byte
      {91, "-1", 0xFF},
      {116, "99999999999", 0xFFFF},                // u16
      {116, "70000", 70000 & 0xFFFF},
      {54, "99999999999", 0xFFFFFFFFu},            // u32 (code 6): saturated as wcstoul
      {54, "-1", 0xFFFFFFFFu},
      {54, "12abc", 12},
      {10275, "99999999999", 0x7FFFFFFFu},         // the code-3 item: saturated as wcstol
      {10275, "-1", 0xFFFFFFFFu},
      {56, "300", 1},                              // a bit of a 4-byte word
      {56, "0", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.id) + " " + r.value);
    // The key sits on the second line, so the loader has to search past another key to find it.
    std::string text = "x=1\r\nkey=" + std::string(r.value) + "\r\n";
    ContextItem* item = ItemFind(ctx, r.id);
    const WCHAR* key = item->key;
    // ProfLoadItem looks the value up under the item's key, so a common key lets one text serve
    // every row. The item belongs to the context, and its own key is put back right after the
    // call.
    item->key = u"key";
    DWORD offset = 0;
    EXPECT_EQ(ProfLoadItem(ctx, item, kSfileTransferFile, text.c_str(), &offset), 1);
    item->key = key;
    uint64_t got = ItemReadValue(ctx, item);
    // Signed one-byte and two-byte items are sign-extended before the compare, so a stored 0xFF
    // counts as -1. Unsigned items of the same size keep 0xFF, which is what the row for item 91
    // expects.
    if (ItemSize(item) == 1 && ItemType(item) == 1) got = uint64_t(int64_t(int8_t(got)));
    if (ItemSize(item) == 2 && ItemType(item) == 2) got = uint64_t(int64_t(int16_t(got)));
    // Only the low 32 bits are compared, because the expected values of the signed rows are
    // extended to 64 bits.
    EXPECT_EQ(got & 0xFFFFFFFFu, r.raw & 0xFFFFFFFFu);
  }
  // Texts are cut to their item; an empty value keeps an ordinary text and
  // empties a free text; a missing key keeps both.
  struct TextRow {
    WORD id;
    const char* line;  // NULL: the key is missing
    std::u16string before, after;
    int result;
  };
  const std::u16string longText(60, u'L');
  // The result is 1 when the item took a text and 0 when it kept its own. Item 114 has room for 32
  // characters, so the long value is cut there. For item 524 the long row of asterisks is the
  // value that stands for a missing key, so a file that holds exactly that text changes nothing,
  // while a single asterisk is loaded.
  const TextRow texts[] = {
      {114, "key=LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL", u"old", longText.substr(0, 32), 1},
      {114, "key=", u"old", u"old", 0},
      {114, nullptr, u"old", u"old", 0},
      {524, "key=", u"old", u"", 1},
      {524, nullptr, u"old", u"old", 0},
      {524, "key=**************************************************************************", u"old", u"old", 0},  // the default itself
      {524, "key=*", u"old", u"*", 1},
  };
  for (const TextRow& r : texts) {
    SCOPED_TRACE(std::to_string(r.id) + " " + (r.line ? r.line : "(missing)"));
    ContextItem* item = ItemFind(ctx, r.id);
    ItemSetText(ctx, item, r.before.c_str());
    // A row without a line gets an unrelated key instead, so the text still has two lines and only
    // the wanted key is absent.
    std::string text = std::string("x=1\r\n") + (r.line ? r.line : "other=1") + "\r\n";
    const WCHAR* key = item->key;
    item->key = u"key";
    DWORD offset = 0;
    EXPECT_EQ(ProfLoadItem(ctx, item, kSfileTransferFile, text.c_str(), &offset), r.result);
    item->key = key;
    EXPECT_EQ(Text(r.id), r.after);
  }
  // A path that is not a drive-letter path does nothing and answers 1.
  ContextItem* item = ItemFind(ctx, 114);
  EXPECT_EQ(ProfLoadItem(ctx, item, u"\\\\srv\\share\\a.ini", "rdmHFString=x\r\n", nullptr), 1);
  EXPECT_EQ(ProfSaveItem(printer, ctx, item, u"relative.ini", nullptr, nullptr), 1);
}

// ---- Header and versions ----------------------------------------------------------------

// A model that counts the conversion steps: each step v = 321..330 moves
// dmCopies on by one only when the previous step has run.
std::string CountingModel() {
  std::string text = zelt::test::sampleText("zelt-small.zmd");
  std::string judges, actions, pairs;
  for (int k = 1; k <= 10; ++k) {
    // Judges 11 to 20 test the copy count and judges 31 to 40 test the version, so the two number
    // ranges do not meet. Step k needs both version 320 + k and a copy count of k, and then sets k
    // + 1. Starting from 1, steps 321 to 330 in order end at 11; if step 323 were skipped, the
    // count would stay at 3 and each later judge would fail.
    judges += "*Judge " + std::to_string(10 + k) + "=Copies" + std::to_string(k) + ": ZLD_dmCopies == " +
              std::to_string(k) + "\n";
    judges += "*Judge " + std::to_string(30 + k) + "=Step" + std::to_string(k) +
              ": (ZLD_wdmConvertVersion == " + std::to_string(320 + k) + ") && Copies" + std::to_string(k) + "\n";
    actions += "*Action " + std::to_string(k) + "=Set" + std::to_string(k) + ": { { ZLD_dmCopies " +
               std::to_string(k + 1) + " } }\n";
    pairs += " { Step" + std::to_string(k) + " Set" + std::to_string(k) + " }";
  }
  // The new nodes go in front of the first command group. If the marker is absent from the sample
  // text, find gives npos and insert throws, so the test stops here instead of running on a model
  // without the steps.
  size_t at = text.find("*CommandGroup");
  text.insert(at, judges + actions + "*Transact 1=ConvertSteps: {" + pairs + " }\n");
  // The last closing brace of the text ends its last block, so the entry that names the conversion
  // steps becomes the final one in that block.
  at = text.rfind("}");
  text.insert(at, "{ ZLD_ConvertDevmode NULL NULL NULL NULL ConvertSteps NULL NULL }\n");
  return text;
}

TEST_F(SfileTest, HeaderDecidesAndOlderFilesAreConvertedFirst) {
  // This model comes from a text and not from a sample file, so Build cannot be used and the
  // language library has to be set by hand.
  ctx = buildOn(CountingModel());
  ASSERT_TRUE(ctx);
  ctx->langLibrary = WarningLibrary();
  const std::string machine = std::to_string(MdlNumber(ctx->model, kMdlMachineCode));
  const std::string language = std::to_string(Raw(169));
  struct Row {
    const char* what;
    std::string header;
    DWORD flags;
    DWORD status;
    uint64_t copies;  // dmCopies after: 1 untouched, 11 all ten steps ran
    size_t boxes;
  };
  // Each row pairs a header with the flags of the load. Quiet and quality loads still refuse an
  // unfit header but show no box; watermark and copy loads accept a file that has no header at
  // all. An older version is converted, a newer one such as 340 is loaded without any step.
  const Row rows[] = {
      {"current", Header(), kSfileRead, 0, 1, 0},
      {"320: steps 321-330", Header(320), kSfileRead, 0, 11, 0},
      {"340: newer minor", Header(340), kSfileRead, 0, 1, 0},
      {"250: other major", Header(250), kSfileRead, 1, 1, 1},
      {"other machine", "RstVersion=330\r\nRstMachine=" + std::to_string(std::stoul(machine) + 1) +
                            "\r\nRstLanguage=" + language + "\r\n", kSfileRead, 1, 1, 1},
      {"other language", "RstVersion=330\r\nRstMachine=" + machine + "\r\nRstLanguage=" +
                             std::to_string(std::stoul(language) + 1) + "\r\n", kSfileRead, 1, 1, 1},
      {"missing keys", "RstVersion=330\r\n", kSfileRead, 1, 1, 1},
      {"quiet mismatch", "RstVersion=330\r\n", kSfileRead | kSfileQuiet, 1, 1, 0},
      {"quality mismatch", "RstVersion=330\r\n", kSfileRead | kSfileQuality, 1, 1, 0},
      {"watermark without header", "", kSfileRead | kSfileWatermark, 0, 1, 0},
      {"copy: never checked", "", kSfileRead | kSfileCopy, 0, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    boxes.texts.clear();
    // The rows share one context, so both items are reset each time. The count has to start at 1,
    // or the first conversion step would not match.
    ItemSetRaw(ctx, kSfileTransferCopies, 1);
    ItemSetText(ctx, ItemFind(ctx, 114), u"before");
    WCHAR chosen[261] = {};
    // The section name depends on the flags. Asking the same function the name comes from keeps
    // the written file in the section that the load will look for.
    SfileChooseSection(ctx, r.flags, chosen);
    std::string section = "[" + Narrow(chosen) + "]\r\n";
    WriteBytes(kSfileTransferFile, section + r.header + "rdmHFString=after\r\n");
    std::string before = Devmode();
    const int result = SfileTransferItems(printer, kSfileTransferFile, r.flags, ctx);
    // A header mismatch still answers 1, the same as a full transfer, so a caller can tell the two
    // apart only by the load status.
    if (r.status == kSfileHeaderMismatch) {
      EXPECT_EQ(result, 1);
    }
    EXPECT_EQ(CtxGetLoadStatus(ctx), r.status);
    EXPECT_EQ(Raw(kSfileTransferCopies), r.copies);
    EXPECT_EQ(boxes.texts.size(), r.boxes);
    if (r.status == kSfileHeaderMismatch) {
      // The buffers are compared inside EXPECT_TRUE, so a failure does not print their raw bytes.
      EXPECT_TRUE(Devmode() == before);  // nothing moved
      if (r.boxes) {
        EXPECT_EQ(boxes.texts[0], u"The settings file " + std::u16string(kSfileTransferFile) +
                                      u" does not fit this printer, its display language or this driver version, "
                                      u"and was not loaded.");
      }
    } else if (!(r.flags & (kSfileWatermark))) {
      // The watermark row is left out because that load takes only items marked for watermarks,
      // and item 114 need not be one of them.
      EXPECT_EQ(Text(114), u"after");
    }
  }
  // The first argument is the file's version. The answer 0 means load as it is, 1 convert first, 2
  // refuse. Version 250 is refused even against 290, which has the same first digit, and 410
  // against 330 gives 0, so the rule is not a plain compare of the first digit.
  EXPECT_EQ(SfileCompareVersions(250, 290), 2);
  EXPECT_EQ(SfileCompareVersions(320, 330), 1);
  EXPECT_EQ(SfileCompareVersions(340, 330), 0);
  EXPECT_EQ(SfileCompareVersions(410, 330), 0);
  EXPECT_EQ(SfileCompareVersions(250, 330), 2);
}

// ---- Locks ------------------------------------------------------------------------------

struct LockRow {
  WORD id;
  // Several settings can share one bit: 10427 stands for thirteen rows, 10425 for three and 10421
  // for two. Setting it locks the whole group, which is why the test changes only one value of the
  // file at a time.
  WORD lockBit;
};
// The locked settings and the lock-bit item that guards each.
const LockRow kLockRows[] = {
    {13, 10419},   {54, 10420},   {56, 10421},   {91, 10421},   {209, 10424},  {58, 10423},
    {15, 10426},   {152, 10425},  {38, 10425},   {39, 10425},   {67, 10427},   {100, 10427},
    {108, 10427},  {109, 10427},  {101, 10427},  {111, 10427},  {102, 10427},  {112, 10427},
    {113, 10427},  {114, 10427},  {1008, 10427}, {115, 10427},  {116, 10427},
};

// Rewrites the value of `key` in the exported file.
std::string Replace(std::string file, const std::string& key, const std::string& value) {
  // The newline anchors the key to the start of a line, and the equals sign stops a longer key
  // from matching. The section name is the file's first line, so each key has a newline in front
  // of it.
  size_t at = file.find("\n" + key + "=");
  EXPECT_NE(at, std::string::npos) << key;
  // The failed check above is already recorded; returning the file unchanged keeps replace from
  // running with a position that does not exist.
  if (at == std::string::npos) return file;
  // Skips the newline, the key and the equals sign. With dmSize found at offset 10 the value
  // starts at 10 + 1 + 6 + 1 = 18. The value runs up to the next CR LF, which stays in place, so
  // the file must have such line ends.
  size_t start = at + 1 + key.size() + 1;
  size_t end = file.find("\r\n", start);
  return file.replace(start, end - start, value);
}

TEST_F(SfileTest, EachLockedSettingRefusesAWholeImport) {
  ASSERT_TRUE(Build());
  // Both texts are filled before the export because an empty locked text follows its own rule,
  // which the next test covers.
  ItemSetText(ctx, ItemFind(ctx, 114), u"header");
  ItemSetText(ctx, ItemFind(ctx, 115), u"Font");
  ASSERT_EQ(SfileTransferItems(printer, kSfileTransferFile, kSfileWrite, ctx), 1);
  const std::string exported = ReadBytes(kSfileTransferFile);
  for (const LockRow& r : kLockRows) {
    const std::string name = Narrow(ItemGetName(ctx, r.id));
    SCOPED_TRACE(name);
    // Clears the sixteen lock bits, so the one set next is the only lock in force and a refusal
    // can come from no other group.
    for (WORD bit = 10418; bit <= 10433; ++bit) ItemSetRaw(ctx, bit, 0);
    ItemSetRaw(ctx, r.lockBit, 1);
    // Only the one setting differs from the context.
    std::string value = (r.id == 114 || r.id == 115) ? "changed" : std::to_string(ItemGetRaw(ctx, r.id, nullptr) == 0 ? 1 : 0);
    if (r.id == 91) value = "9";
    WriteBytes(kSfileTransferFile, Replace(exported, name, value));
    // The resolution node of this model lets rdmDstResolutionBoth pass.
    if (r.id == 152) {
      ASSERT_EQ(LockCheckResolutionNode(ctx), 0);
      SfileTransferItems(printer, kSfileTransferFile, kSfileRead, ctx);
      EXPECT_EQ(CtxGetLoadStatus(ctx), kSfileAccepted);
      // The refusal checks below do not apply to this row. The next row clears the lock bits and
      // writes the file again, so nothing has to be undone here.
      continue;
    }
    // The quiet flag only takes away the box. The lock is enforced in both rounds, with the same
    // status and an untouched devmode.
    for (DWORD flags : {DWORD(kSfileRead), DWORD(kSfileRead | kSfileQuiet)}) {
      boxes.texts.clear();
      std::string before = Devmode();
      // A locked value answers 0, unlike a header mismatch, which answers 1.
      EXPECT_EQ(SfileTransferItems(printer, kSfileTransferFile, flags, ctx), 0);
      EXPECT_EQ(CtxGetLoadStatus(ctx), kSfileLockedValue);
      EXPECT_TRUE(Devmode() == before);
      ASSERT_EQ(boxes.texts.size(), flags & kSfileQuiet ? 0u : 1u);
      if (!boxes.texts.empty()) {
        EXPECT_EQ(boxes.texts[0], u"The settings file " + std::u16string(kSfileTransferFile) +
                                      u" would change a setting that the administrator has locked, and was not "
                                      u"loaded.");
      }
    }
    // The exported values themselves pass every lock.
    WriteBytes(kSfileTransferFile, exported);
    // The lock bit is still set here. The file loads because its value equals the one in the
    // context: a lock refuses a change, not the presence of the key. The return value is not
    // checked, since empty texts in the file can make it 0.
    SfileTransferItems(printer, kSfileTransferFile, kSfileRead, ctx);
    EXPECT_EQ(CtxGetLoadStatus(ctx), kSfileAccepted);
  }
  // N-up kind under the kind-all lock takes any kind 1-4.
  for (WORD bit = 10418; bit <= 10433; ++bit) ItemSetRaw(ctx, bit, 0);
  ItemSetRaw(ctx, 10421, 1);
  ItemSetRaw(ctx, 10422, 1);
  WriteBytes(kSfileTransferFile, Replace(exported, "rdmNUPPOSTKind", "4"));
  SfileTransferItems(printer, kSfileTransferFile, kSfileRead, ctx);
  EXPECT_EQ(CtxGetLoadStatus(ctx), kSfileAccepted);
  // A model without a resolution node fails rdmDstResolutionBoth whatever
  // the file holds.
  ASSERT_TRUE(Build("zelt-small.zmd"));
  EXPECT_EQ(LockCheckResolutionNode(ctx), -1);
  ASSERT_EQ(SfileTransferItems(printer, kSfileTransferFile, kSfileWrite, ctx), 1);
  // The file was exported from this same context a moment ago, so no value differs. The refusal
  // comes from the missing resolution node alone.
  ItemSetRaw(ctx, 10425, 1);
  boxes.texts.clear();
  EXPECT_EQ(SfileTransferItems(printer, kSfileTransferFile, kSfileRead, ctx), 0);
  EXPECT_EQ(CtxGetLoadStatus(ctx), kSfileLockedValue);
  EXPECT_EQ(boxes.texts.size(), 1u);
}

// A locked header text that is empty: a file whose key holds the empty
// text passes, one without the key or with another text does not.
TEST_F(SfileTest, AnEmptyLockedHeaderTextPassesOnlyAnEmptyKey) {
  ASSERT_TRUE(Build());
  ItemSetText(ctx, ItemFind(ctx, 114), u"");
  ASSERT_EQ(SfileTransferItems(printer, kSfileTransferFile, kSfileWrite, ctx), 1);
  const std::string exported = ReadBytes(kSfileTransferFile);
  // An export writes an empty text as a key with nothing after the equals sign. The three cases
  // are built on that line, so the test stops if it is not there.
  ASSERT_NE(exported.find("\nrdmHFString=\r\n"), std::string::npos);
  for (WORD bit = 10418; bit <= 10433; ++bit) ItemSetRaw(ctx, bit, 0);
  ItemSetRaw(ctx, 10427, 1);
  std::string missing = exported;
  // Erases the 14 characters of the line but keeps the newline in front of it, so the lines around
  // it stay whole.
  missing.erase(missing.find("\nrdmHFString=\r\n") + 1, std::string("rdmHFString=\r\n").size());
  const struct {
    const char* what;
    std::string file;
    DWORD status;
  } cases[] = {
      {"the empty text", exported, kSfileAccepted},
      {"another text", Replace(exported, "rdmHFString", "x"), kSfileLockedValue},
      {"no key", missing, kSfileLockedValue},
  };
  for (const auto& c : cases) {
    WriteBytes(kSfileTransferFile, c.file);
    SfileTransferItems(printer, kSfileTransferFile, kSfileRead | kSfileQuiet, ctx);
    EXPECT_EQ(CtxGetLoadStatus(ctx), c.status) << c.what;
  }
}

// ---- Quiet whole transfers are still whole ------------------------------------------------

TEST_F(SfileTest, QuietWholeTransfersAreFiltered) {
  ASSERT_TRUE(Build());
  ItemSetText(ctx, ItemFind(ctx, 207), u"1234");
  ItemSetRaw(ctx, 681, 77);
  ASSERT_EQ(SfileTransferItems(printer, kSfileTransferFile, kSfileWrite | kSfileQuiet, ctx), 1);
  EXPECT_FALSE(HasKey("rdmJOBPassword"));
  EXPECT_FALSE(HasKey("rdmDiskSpace"));
  EXPECT_TRUE(HasKey("rdmHFString"));
  std::string file = ReadBytes(kSfileTransferFile);
  // These three edits try to bring in values that a whole import has to skip: a changed devmode
  // size, a job password and a notify setting. The export ends with a line end, so the last two
  // can simply be appended to the section.
  file = Replace(file, "dmSize", "999");
  file += "rdmJOBPassword=6666\r\nrdmSupportFunc2SelectJobComplete=1\r\n";
  WriteBytes(kSfileTransferFile, file);
  // Read before the import, as the values that have to survive it.
  const uint64_t size = Raw(4), notify = Raw(562);
  SfileTransferItems(printer, kSfileTransferFile, kSfileRead | kSfileQuiet, ctx);
  EXPECT_EQ(CtxGetLoadStatus(ctx), kSfileAccepted);
  EXPECT_EQ(Raw(4), size);
  EXPECT_EQ(Text(207), u"1234");
  EXPECT_EQ(Raw(562), notify);
}

// ---- A section that does not fit -----------------------------------------------------------

int g_transferEvents = 0;
// The hook is a plain function pointer without room for captured state, so the count lives in a
// global that the test resets before use.
int CountTransfers(DrvContext*, DWORD code, void*, void*) {
  if (code == kFmEventSfileTransfer) ++g_transferEvents;
  return 0;
}

TEST_F(SfileTest, SectionOverflowFailsAndLeavesTheFile) {
  ASSERT_TRUE(Build());
  ASSERT_EQ(SfileTransferItems(printer, kSfileTransferFile, kSfileWrite, ctx), 1);
  const std::string old = ReadBytes(kSfileTransferFile);
  ASSERT_LT(old.size(), size_t(kSfileSectionBytes));
  // Long key names push the section past its bound.
  std::vector<std::u16string> names;
  auto* rows = static_cast<ContextItem*>(ctx->items->rows);
  // Each name has at least 201 characters, so 400 of them would need more than 80,000 for the keys
  // alone. The strings are owned by this vector, which has to live until the old names are back.
  for (WORD i = 0; i < 400; ++i) names.push_back(std::u16string(200, u'k') + Wide(std::to_string(i)));
  std::vector<const WCHAR*> saved;
  for (WORD i = 0; i < 400; ++i) {
    // Rows without value information get a null entry, which keeps the index of the saved names
    // equal to the row index for the restore loop. The loop also relies on the model having at
    // least 400 item rows.
    saved.push_back(rows[i].valueInfo ? rows[i].valueInfo->name : nullptr);
    // An export takes its keys from the name in the value information, so this is the field to
    // lengthen; the item's key field, which the single-item tests swap, would not do it.
    if (rows[i].valueInfo) rows[i].valueInfo->name = names[i].c_str();
  }
  FeatureModule& module = ctx->work->modules->modules[0];
  FmEventHook hook = module.event;
  module.event = CountTransfers;
  g_transferEvents = 0;
  EXPECT_EQ(SfileTransferItems(printer, kSfileTransferFile, kSfileWrite, ctx), 0);
  // The hook and the names are put back before the checks, so a failed expectation cannot leave
  // the context changed.
  module.event = hook;
  for (WORD i = 0; i < 400; ++i)
    if (rows[i].valueInfo) rows[i].valueInfo->name = saved[i];
  // The old file survives byte for byte, so an overflow has to be found before anything is
  // written, and the modules hear of no transfer.
  EXPECT_EQ(ReadBytes(kSfileTransferFile), old);
  EXPECT_EQ(g_transferEvents, 0);
  // Below the bound the writer says so in the appender's own answer.
  char buffer[16] = {};
  DWORD offset = 0;
  // The line needs 3 + 1 + 5 + 2 = 11 characters and fits a bound of exactly 11, so no room is
  // kept for a terminator. With a bound of 10 the answer is -1 and the offset stays at 0, so no
  // part of a line is counted.
  EXPECT_EQ(SfileAppendKeyBounded(&offset, u"key", u"value", buffer, 11), 1);  // "key=value\r\n"
  EXPECT_EQ(offset, 11u);
  offset = 0;
  EXPECT_EQ(SfileAppendKeyBounded(&offset, u"key", u"value", buffer, 10), -1);
  EXPECT_EQ(offset, 0u);
}

// ---- Malformed files --------------------------------------------------------------------------

TEST_F(SfileTest, MalformedFilesLoadWithOneOfTheFourStatuses) {
  ASSERT_TRUE(Build());
  const std::string s = Section(), h = Header();
  std::string utf16 = "\xFF\xFE";
  // Each ASCII character gets a zero byte after it, which makes little-endian UTF-16 behind the
  // byte order mark FF FE.
  for (char c : s + h + "rdmHFString=wide\r\n") utf16 += std::string(1, c) + '\0';
  struct Row {
    const char* what;
    std::string bytes;
    const char16_t* hf;  // rdmHFString afterwards, NULL: not checked
  };
  // Damage costs only the lines it hits: a cut last line does not harm the text before it, and a
  // value may end at the end of the file. Of two equal keys the first one counts, and a longer key
  // with the same start is not taken for it. The NUL row passes its length of 17 because the
  // literal would otherwise end at the zero byte.
  const Row rows[] = {
      {"truncated", s + h + "rdmHFString=cut\r\ndmDefaultSo", u"cut"},
      {"no final newline", s + h + "rdmHFString=last", u"last"},
      {"LF only", "[" + Narrow(ctx->work->printerSection) + "]\n" + "RstVersion=330\nRstMachine=" +
                      std::to_string(MdlNumber(ctx->model, kMdlMachineCode)) + "\nRstLanguage=" +
                      std::to_string(Raw(169)) + "\nrdmHFString=lf\n", u"lf"},
      {"CR only", std::string("[") + Narrow(ctx->work->printerSection) + "]\r" + "RstVersion=330\rrdmHFString=cr\r",
       nullptr},
      {"NUL bytes", s + h + std::string("rdmHFString=a\0b\r\n", 17), nullptr},
      {"duplicate and prefix keys", s + h + "rdmHFStringX=prefix\r\nrdmHFString=first\r\nrdmHFString=second\r\n",
       u"first"},
      {"UTF-16 with BOM", utf16, u"wide"},
      {"header without keys", s, nullptr},
      {"empty", "", nullptr},
      {"numbers", s + h + "dmDefaultSource=99999999999\r\nrdmMediaType=12abc\r\nrdmPresetNo=-1\r\n", nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ItemSetText(ctx, ItemFind(ctx, 114), u"before");
    WriteBytes(kSfileTransferFile, r.bytes);
    SfileTransferItems(printer, kSfileTransferFile, kSfileRead | kSfileQuiet, ctx);
    // Rows without an expected text are held only to this: the load returns and its status is one
    // of the known values, the highest being the locked one.
    EXPECT_LE(CtxGetLoadStatus(ctx), kSfileLockedValue);
    if (r.hf) {
      EXPECT_EQ(Text(114), r.hf);
    }
  }
  // A relative path is refused; a missing file is created empty and refused
  // by its header.
  EXPECT_EQ(SfileTransferItems(printer, u"sf\\a.rst", kSfileRead, ctx), 0);
  // The answer is 1 although nothing was loaded, because a new empty file has no header and counts
  // as a mismatch. A path whose folder does not exist answers 0 instead, as no file can be created
  // there.
  EXPECT_EQ(SfileTransferItems(printer, u"C:\\sf\\new.rst", kSfileRead | kSfileQuiet, ctx), 1);
  EXPECT_EQ(CtxGetLoadStatus(ctx), kSfileHeaderMismatch);
  EXPECT_EQ(ReadBytes(u"C:\\sf\\new.rst"), "");
  EXPECT_EQ(SfileTransferItems(printer, u"C:\\nofolder\\x\\a.rst", kSfileRead, ctx), 0);
  EXPECT_EQ(CtxGetLoadStatus(ctx), kSfileUnreadable);
}

// ---- Flag filters ------------------------------------------------------------------------------

int VetoDesignTray(DrvContext*, DWORD code, void* param, void*) {
  auto* ask = static_cast<SfileItemEvent*>(param);
  // The event code is tested before the parameter is read, since the parameter is an item question
  // only for that event. Setting the veto field keeps the item out; the return value stays 0.
  if (code == kFmEventSfileItem && ask->item->id == 1030) ask->veto = 1;
  return 0;
}

TEST_F(SfileTest, FlagsChooseTheItems) {
  ASSERT_TRUE(Build());
  // The keys of one export with `flags`, header keys left out.
  auto keysOf = [&](DWORD flags) {
    // Removes the file of the previous call, so the keys read below come from this export only.
    DeleteFileW(kSfileTransferFile);
    EXPECT_EQ(SfileTransferItems(printer, kSfileTransferFile, flags, ctx), 1);
    std::vector<WORD> ids;
    std::vector<std::string> lines = Lines();
    for (size_t i = 1; i < lines.size(); ++i) {
      std::string key = lines[i].substr(0, lines[i].find('='));
      if (key.rfind("Rst", 0) == 0) continue;
      WORD found = 0;
      auto* rows = static_cast<ContextItem*>(ctx->items->rows);
      for (WORD p = 0; p < ctx->items->count && !found; ++p) {
        const WCHAR* n = ItemGetName(ctx, static_cast<WORD>(rows[p].id));
        if (n && Narrow(n) == key) found = static_cast<WORD>(rows[p].id);
        // An item without a name is written under its decimal id, so the key is compared with the
        // number. The id 0 stands for not found, and the check below reports such a key.
        if (!n && key == std::to_string(rows[p].id)) found = static_cast<WORD>(rows[p].id);
      }
      EXPECT_NE(found, 0) << key;
      ids.push_back(found);
    }
    return ids;
  };
  struct Row {
    const char* what;
    DWORD flags;
    // A plain function pointer, so the lambdas cannot capture and receive the context as an
    // argument.
    bool (*keep)(DrvContext*, WORD);
  };
  const Row rows[] = {
      {"preset only", kSfileWrite | kSfilePreset | kSfilePresetOnly,
       [](DrvContext* c, WORD id) { return (ItemFind(c, id)->state & kItemStatePreset) != 0; }},
      {"quality", kSfileWrite | kSfileQuality,
       [](DrvContext* c, WORD id) { return (ItemFind(c, id)->state & kItemStateQuality) != 0; }},
      {"watermark", kSfileWrite | kSfileWatermark,
       [](DrvContext* c, WORD id) { return (ItemFind(c, id)->state & kItemStateWatermark) != 0; }},
      {"target slot", kSfileWrite | kSfileCustomTarget, [](DrvContext*, WORD id) { return id >= 935 && id <= 939; }},
      {"source slot", kSfileWrite | kSfileCustomSource, [](DrvContext*, WORD id) { return id >= 940 && id <= 944; }},
      {"printer side", kSfileWrite | kSfilePrinterSide,
       [](DrvContext* c, WORD id) { return SfileFilterPrinterSide(id) || SfileFilterCustomMedia(c, id); }},
      {"work class", kSfileWrite | kSfileWorkClass, [](DrvContext* c, WORD id) { return ItemSection(ItemFind(c, id)) == 3; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<WORD> ids = keysOf(r.flags);
    // Without this check an export that wrote no item would pass the loop below.
    EXPECT_FALSE(ids.empty());
    for (WORD id : ids) EXPECT_TRUE(r.keep(ctx, id)) << id;
  }
  // The loop shows only that no foreign item was written; the count of five shows that none of the
  // ids 935 to 939 is left out.
  EXPECT_EQ(keysOf(kSfileWrite | kSfileCustomTarget).size(), 5u);
  // A module's veto keeps an item out (the chapter module vetoes the
  // design-tray items); without it the item is written.
  std::vector<WORD> all = keysOf(kSfileWrite);
  EXPECT_EQ(std::find(all.begin(), all.end(), WORD(1030)), all.end());
  ModuleList* list = ctx->work->modules;
  std::vector<FmEventHook> hooks;
  for (int32_t i = 0; i < list->count; ++i) {
    // The hooks are saved for every module, since any of them could veto. With all of them
    // replaced by one that does nothing, item 1030 appears; then a veto from module 0 alone
    // removes it again.
    hooks.push_back(list->modules[i].event);
    list->modules[i].event = [](DrvContext*, DWORD, void*, void*) { return 0; };
  }
  all = keysOf(kSfileWrite);
  EXPECT_NE(std::find(all.begin(), all.end(), WORD(1030)), all.end());
  list->modules[0].event = VetoDesignTray;
  all = keysOf(kSfileWrite);
  for (int32_t i = 0; i < list->count; ++i) list->modules[i].event = hooks[static_cast<size_t>(i)];
  EXPECT_EQ(std::find(all.begin(), all.end(), WORD(1030)), all.end());
  // A preset load takes back only preset items.
  ItemSetText(ctx, ItemFind(ctx, 114), u"orig");
  ASSERT_EQ(SfileTransferItems(printer, kSfileTransferFile, kSfileWrite, ctx), 1);
  ItemSetText(ctx, ItemFind(ctx, 114), u"changed");
  ItemSetRaw(ctx, 13, 1);
  SfileTransferItems(printer, kSfileTransferFile, kSfileRead | kSfilePreset, ctx);
  EXPECT_EQ(CtxGetLoadStatus(ctx), kSfileAccepted);
  // Holds whichever way the model marks item 114: a preset item gets the file's text back, and one
  // that is not keeps the changed text. The file itself is a whole export, so the filter at work
  // is that of the load.
  EXPECT_EQ((ItemFind(ctx, 114)->state & kItemStatePreset) != 0, Text(114) != u"changed");
}

// ---- Line splitting and deferred warnings -----------------------------------------------------

TEST(SfileSplitLines, EveryLineEndBecomesOneNul) {
  struct Row {
    std::u16string in, out;
  };
  // Two line-end characters in a row become one NUL, whichever two they are, so CR CR and LF LF
  // also count as a single end. Four in a row become two NULs and leave an empty line between
  // them. Expected texts with a NUL carry their length.
  const Row rows[] = {
      {u"a\r\nb\r\n", std::u16string(u"a\0b\0", 4)},
      {u"a\n\rb", std::u16string(u"a\0b", 3)},
      {u"a\r\rb\n\nc", std::u16string(u"a\0b\0c", 5)},
      {u"a\r\n\r\nb", std::u16string(u"a\0\0b", 4)},
      {u"abc", u"abc"},
      {u"", u""},
      {u"\r", std::u16string(u"\0", 1)},
  };
  for (const Row& r : rows) {
    std::u16string text = r.in;
    // The split works in place and returns the new length. Characters beyond it are left over from
    // the old text and are cut off before the compare.
    size_t n = SfileSplitLines(text.data(), text.size());
    EXPECT_EQ(text.substr(0, n), r.out);
  }
}

TEST_F(SfileTest, WarningsWaitForTheOutermostDeferral) {
  ASSERT_TRUE(Build());
  // Deferrals nest, so two of them need two show calls. The first call below must stay silent.
  SfileDeferWarnings(ctx);
  SfileDeferWarnings(ctx);
  SfileRaiseWarning(ctx, kSfileWarnHeader, u"C:\\a.rst");
  SfileRaiseWarning(ctx, kSfileWarnHeader, u"C:\\b.rst");
  SfileRaiseWarning(ctx, kSfileWarnLocked, u"C:\\c.rst");
  SfileShowDeferredWarnings(ctx);
  EXPECT_TRUE(boxes.texts.empty());
  SfileShowDeferredWarnings(ctx);
  // Three warnings were raised but only two are shown: one for each kind, with the path that came
  // first, so b.rst is dropped.
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_NE(boxes.texts[0].find(u"C:\\a.rst does not fit"), std::u16string::npos);
  EXPECT_NE(boxes.texts[1].find(u"C:\\c.rst would change"), std::u16string::npos);
  // With no deferral open the box appears at once, even though a warning of this kind has already
  // been shown.
  SfileRaiseWarning(ctx, kSfileWarnHeader, u"C:\\d.rst");
  EXPECT_EQ(boxes.texts.size(), 3u);
}

// ---- Printer data of one item -------------------------------------------------------------------

TEST_F(SfileTest, PrinterDataTakesEachItemInItsWidth) {
  ASSERT_TRUE(Build());
  // Makes the current user an administrator, so the queue can be opened with full access. The
  // fixture's own handle stays as it was and serves below as the user's handle.
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
  PRINTER_DEFAULTSW all = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  // OpenPrinterW takes a pointer to a writable string, so the name is an array and not a literal.
  WCHAR queue[] = u"Q1";
  ASSERT_TRUE(OpenPrinterW(queue, &admin, &all));
  // A user's handle may not write printer data.
  {
    ContextItem* item = ItemFind(ctx, 37);
    const WCHAR* key = item->key;
    item->key = u"Probe";
    EXPECT_EQ(PdataWriteItem(printer, ctx, item), 0);
    item->key = key;
  }
  struct Row {
    WORD id;
    uint64_t raw;
    DWORD type;
    std::string bytes;
  };
  // The bytes are the item's own width in little-endian order: 0x1234 is stored as 34 12. The bit
  // item is written as its whole 4-byte word, and item 10275 is the one stored as a DWORD and not
  // as binary. Strings with zero bytes carry their length, or they would end early.
  const Row rows[] = {
      {37, 0xFE, REG_BINARY, "\xFE"},
      {116, 0x1234, REG_BINARY, "\x34\x12"},
      {54, 0x01020304, REG_BINARY, "\x04\x03\x02\x01"},
      {56, 1, REG_BINARY, std::string("\x01\0\0\0", 4)},
      {10275, 7, REG_DWORD, std::string("\x07\0\0\0", 4)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    ContextItem* item = ItemFind(ctx, r.id);
    ItemSetRaw(ctx, r.id, r.raw);
    const WCHAR* key = item->key;
    item->key = u"Probe";
    EXPECT_EQ(PdataWriteItem(admin, ctx, item), 1);
    item->key = key;
    BYTE data[8] = {};
    DWORD type = 0, needed = 0;
    WCHAR name[] = u"Probe";
    // Reads back through the user's handle: only writing needs the administrator's.
    ASSERT_EQ(GetPrinterDataW(printer, name, &type, data, sizeof data, &needed), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(type, r.type);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), needed), r.bytes);
  }
  ContextItem* text = ItemFind(ctx, 114);
  ItemSetText(ctx, text, u"abc");
  // Stores under the item's name, so no key has to be swapped and the value is found as
  // rdmHFString.
  EXPECT_EQ(PdataWriteItemByName(admin, ctx, text), 1);
  BYTE data[64] = {};
  DWORD type = 0, needed = 0;
  WCHAR name[] = u"rdmHFString";
  ASSERT_EQ(GetPrinterDataW(printer, name, &type, data, sizeof data, &needed), DWORD(ERROR_SUCCESS));
  // The text abc would need 4 bytes with its terminator, but the item is written in full: 32
  // characters and the terminator, the same limit that cuts long texts on a load.
  EXPECT_EQ(needed, 33u);  // the item's whole size
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 3), "abc");
  ClosePrinter(admin);
}

// ---- Lock items -----------------------------------------------------------------------------------

TEST_F(SfileTest, LockItemsTravelWithWholeTransfersOnly) {
  ASSERT_TRUE(Build());
  ItemSetRaw(ctx, 10419, 1);  // the tray lock
  const uint64_t lockInfo = Raw(10386);
  ASSERT_EQ(SfileTransferLockItems(kSfileTransferFile, kSfileWrite, ctx, 10001, 10434), 1);
  EXPECT_TRUE(HasKey("rdmPrnFuncAuthenticationMode"));
  EXPECT_TRUE(HasKey("rdmLock000InfoBitTray"));
  EXPECT_TRUE(HasKey("rdmLockDstResolutionBoth"));
  for (const std::string& l : Lines())
    if (l.rfind("rdmLockInfoLockInfo=", 0) == 0) {
      // The value is worked out for the file from the lock bits. The check after the loop shows
      // that the item in the context is not changed by it.
      EXPECT_EQ(l, "rdmLockInfoLockInfo=1");  // "any lock set"
    }
  EXPECT_EQ(Raw(10386), lockInfo);
  // Other flags move nothing.
  DeleteFileW(kSfileTransferFile);
  // One extra flag is enough to skip the lock items. The answer is still 1, so the proof is that
  // no file was made; ReadBytes gives this marker text for an absent file.
  EXPECT_EQ(SfileTransferLockItems(kSfileTransferFile, kSfileWrite | kSfileQuiet, ctx, 10001, 10434), 1);
  EXPECT_EQ(ReadBytes(kSfileTransferFile), "<missing>");
  // An import takes the authentication modes only where printer data can be
  // written back; this user's handle cannot.
  WriteBytes(kSfileTransferFile, Section() + "rdmPrnFuncAuthenticationMode=1\r\nrdmLock000InfoBitMedia=1\r\n");
  // Set to 0, so a 1 taken from the file would show.
  ItemSetRaw(ctx, 10354, 0);
  EXPECT_EQ(SfileTransferLockItems(kSfileTransferFile, kSfileRead, ctx, 10001, 10434), 1);
  EXPECT_EQ(Raw(10354), 0u);
  EXPECT_EQ(Raw(10420), 0u);  // lock bits never come from an import
  // A relative path answers 0 here, while the single-item calls answer 1 for a path they do not
  // handle.
  EXPECT_EQ(SfileTransferLockItems(u"relative.rst", kSfileRead, ctx, 10001, 10434), 0);
}

}  // namespace
