// Text and number edits: the number reader, the character and byte budgets
// under the ANSI code pages, what is stored while typing, and the commit.
#include <gtest/gtest.h>

#include <string>

#include "control_kinds.h"
#include "kinds/kinds.h"
#include "kinds/number_parse.h"
#include "model_context.h"
#include "settings/item.h"
#include "settings/item_format.h"
#include "settings/item_node.h"
#include "settings/item_states.h"
#include "settings/name_tables.h"
#include "settings/page_lookup.h"
#include "zplat/host.h"

namespace {

struct ParseCase {
  const char16_t* text;
  DWORD scale;
  char16_t separator;
  int value;
};

TEST(ParseNumber, ReadsTheFirstNumberAsFixedPoint) {
  const ParseCase cases[] = {
      {u"12", 100, u'.', 1200},   {u"1.5", 100, u'.', 150},    {u"1.256", 100, u'.', 125},
      {u"-3.04", 100, u'.', -304}, {u"abc", 100, u'.', 0},      {u"x7y", 100, u'.', 700},
      {u"2,5", 10, u',', 25},      {u"2.5", 10, u',', 20},      {u"1.2.3", 10, u'.', 12},
      {u"-", 10, u'.', 0},         {u"", 10, u'.', 0},          {u"12 34", 0, u'.', 12},
      {u"2147483647", 0, u'.', INT32_MAX},                       {u"-2147483647", 0, u'.', -INT32_MAX},
      // Outside 32 bits: 0, however many digits (a 32-bit sum wrapped into range).
      {u"2147483648", 0, u'.', 0}, {u"4294967297", 0, u'.', 0}, {u"21474837", 100, u'.', 0},
      {u"1234567890123456789012345678901234567890", 0, u'.', 0},
      // A scale that is not a power of ten still reads its decimal count.
      {u"1", 250, u'.', 1000},     {u"7", 1, u'.', 7},
  };
  for (const ParseCase& c : cases)
    EXPECT_EQ(CtlParseNumberWith(c.text, c.scale, c.separator), c.value) << std::string(c.text, c.text + 0) << c.scale;
  int outOfRange = 0;
  EXPECT_EQ(CtlParseNumberChecked(u"99999999999", 0, u'.', &outOfRange), 0);
  EXPECT_EQ(outOfRange, 1);
  EXPECT_EQ(CtlParseNumberChecked(u"0.0001", 100, u'.', &outOfRange), 0);
  EXPECT_EQ(outOfRange, 0);
  EXPECT_EQ(CtlParseNumberWith(nullptr, 10, u'.'), 0);
}

// A minimal text control: the edit window and a stand-alone setting of the
// given size and type (the budget reads nothing else).
class EditBudget : public ::testing::Test {
 protected:
  void SetUp() override {
    parent = CreateWindowExW(0, u"#32770", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    control.window = CreateWindowExW(0, u"Edit", u"", WS_CHILD, 0, 0, 50, 10, parent, nullptr, nullptr, nullptr);
    control.item = &item;
  }
  void TearDown() override {
    DestroyWindow(parent);
    setCodePage(1252);
  }
  static void setCodePage(UINT cp) {
    ASSERT_TRUE(zplat::updateMachine([cp](zplat::MachineState& m) { m.ansiCodePage = cp; }));
  }
  void holds(const char16_t* text, unsigned size, unsigned type) {
    item.descriptor = ItemDescriptor(size, type, 1);
    SetWindowTextW(control.window, text);
    SendMessageW(control.window, EM_SETSEL, 0xFFFF, 0xFFFF);  // caret at the end
  }
  HWND parent = nullptr;
  ContextItem item{};
  ControlDef control{};
};

struct BudgetCase {
  UINT codePage;
  const char16_t* text;  // already in the edit
  const char16_t* typed;
  int fits;
};

// A 9-byte ANSI setting holds 8 bytes: typed and pasted text alike.
TEST_F(EditBudget, TypingAndPastingStayWithinTheAnsiBytes) {
  const BudgetCase cases[] = {
      {1252, u"1234567", u"8", 1},
      {1252, u"12345678", u"9", 0},
      {1252, u"", u"12345678", 1},
      {1252, u"", u"123456789", 0},
      {1252, u"caf\u00e9cafe", u"", 1},  // one byte a character under 1252
      {932, u"1234567", u"\u3042", 0},   // a double-byte character needs 2 of the 1 left
      {932, u"123456", u"\u3042", 1},
      {932, u"\u3042\u3042\u3042", u"\u3042", 1},
      {932, u"\u3042\u3042\u3042\u3042", u"a", 0},
      {932, u"", u"\u3042\u3042\u3042\u3042\u3042", 0},
  };
  for (const BudgetCase& c : cases) {
    setCodePage(c.codePage);
    holds(c.text, 9, 7);
    EXPECT_EQ(CtlEditTextFits(nullptr, &control, c.typed), c.fits) << c.codePage << " +" << c.fits;
  }
  // The selection is replaced, not added to.
  setCodePage(932);
  holds(u"\u3042\u3042\u3042\u3042", 9, 7);
  SendMessageW(control.window, EM_SETSEL, 0, 1);
  EXPECT_EQ(CtlEditTextFits(nullptr, &control, u"ab"), 1);
}

TEST_F(EditBudget, PasteIsMeasuredByItsFirstLineAndWideSettingsCountUnits) {
  holds(u"12345", 9, 7);
  ASSERT_TRUE(OpenClipboard(parent));
  EmptyClipboard();
  const std::u16string clip = u"123\r\n456789";
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (clip.size() + 1) * 2);
  auto* p = static_cast<char16_t*>(GlobalLock(mem));
  std::copy(clip.begin(), clip.end(), p);
  p[clip.size()] = 0;
  GlobalUnlock(mem);
  SetClipboardData(CF_UNICODETEXT, mem);
  CloseClipboard();
  EXPECT_EQ(CtlEditPasteFits(nullptr, &control), 1);  // "123": 8 bytes
  holds(u"123456", 9, 7);
  EXPECT_EQ(CtlEditPasteFits(nullptr, &control), 0);
  ASSERT_TRUE(OpenClipboard(parent));
  EmptyClipboard();
  CloseClipboard();
  // A wide setting of 8 bytes holds 3 UTF-16 units, whatever the code page.
  holds(u"\u0416\u0436", 8, 8);
  EXPECT_EQ(CtlEditTextFits(nullptr, &control, u"\u0401"), 1);
  EXPECT_EQ(CtlEditTextFits(nullptr, &control, u"\u0401\u0401"), 0);
  EXPECT_EQ(CtlTextCapacity(&control), 3u);
}

TEST(NumericFilter, DigitsSeparatorAndMinusOnlyWhenSigned) {
  for (WCHAR c : {u'0', u'9', u'.', WCHAR{8}}) EXPECT_EQ(CtlNumericCharAllowed(nullptr, c), 1) << int(c);
  // U+0131 has '1' as its low byte; U+012E has '.'.
  for (WCHAR c : {u'e', u'+', u'-', u',', WCHAR{0x131}, WCHAR{0x12E}, WCHAR{0x3042}})
    EXPECT_EQ(CtlNumericCharAllowed(nullptr, c), 0) << int(c);
}

class EditKinds : public zelt::test::ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    page = CtxFindPage(ctx, 1002);
    ASSERT_NE(page, nullptr);
    page->window = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    if (page && page->window) DestroyWindow(page->window);
    ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 1252; }));
    ModelContextTest::TearDown();
  }
  // A control of `kind` bound to the setting named `symbol`, in a new edit.
  ControlDef bind(const char* symbol, WORD kind, DWORD style = 0) {
    ControlDef c{};
    const SymbolDef* s = TblFindSymbolByName(symbol);
    EXPECT_NE(s, nullptr) << symbol;
    if (!s) return c;
    c.symbol = s->symbol;
    c.kind = kind;
    c.controlId = 3000;
    c.node = const_cast<OptionNode*>(ItemGetOptionNode(ctx, c.symbol));
    c.item = ItemFindByControl(ctx, c.symbol);
    c.window = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 80, 12, page->window,
                               reinterpret_cast<HMENU>(UINT_PTR{3000}), nullptr, nullptr);
    return c;
  }
  std::u16string stored(const ControlDef& c) {
    WCHAR text[1025] = {};
    ItemGetTextN(ctx, c.item, text, 1025);
    return text;
  }
  static std::u16string shown(const ControlDef& c) {
    WCHAR text[1025] = {};
    GetWindowTextW(c.window, text, 1025);
    return text;
  }
  static WPARAM code(WORD notification) { return MAKEWPARAM(3000, notification); }
  DrvContext* ctx = nullptr;
  PageDef* page = nullptr;
};

TEST_F(EditKinds, TypedTextIsStoredCutToTheSettingInWholeCharacters) {
  ControlDef c = bind("ZLD_rdmUserCode", 61);  // 9 ANSI bytes, a password of 8
  ASSERT_NE(c.item, nullptr);
  CtlTextEditInit(ctx, page, &c);
  EXPECT_EQ(SendMessageW(c.window, EM_GETLIMITTEXT, 0, 0), 8);
  EXPECT_EQ(SendMessageW(c.window, EM_GETPASSWORDCHAR, 0, 0), u'*');
  SetWindowTextW(c.window, u"1234567890");  // set text is not bounded by the limit
  EXPECT_EQ(CtlTextEditCommand(ctx, page, &c, code(EN_CHANGE), 0), 1);
  EXPECT_EQ(stored(c), u"12345678");
  // Under 932 a double-byte character that would straddle the last byte is
  // left out whole.
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; }));
  SetWindowTextW(c.window, u"1234567\u3042");
  CtlTextEditCommand(ctx, page, &c, code(EN_UPDATE), 0);
  EXPECT_EQ(stored(c), u"1234567");
  SetWindowTextW(c.window, u"\u3042\u3044\u3046\u3048\u304a");
  CtlTextEditCommand(ctx, page, &c, code(EN_CHANGE), 0);
  EXPECT_EQ(stored(c), u"\u3042\u3044\u3046\u3048");
}

TEST_F(EditKinds, WideSettingsKeepCharactersOutsideTheCodePage) {
  ControlDef c = bind("ZLD_dmFormName", 61);  // 64 bytes of UTF-16
  ASSERT_NE(c.item, nullptr);
  CtlTextEditInit(ctx, page, &c);
  EXPECT_EQ(SendMessageW(c.window, EM_GETLIMITTEXT, 0, 0), 31);
  SetWindowTextW(c.window, u"\u0416\u3042\u20ac");
  CtlTextEditCommand(ctx, page, &c, code(EN_CHANGE), 0);
  EXPECT_EQ(stored(c), u"\u0416\u3042\u20ac");  // no '?' from an ANSI round trip
}

TEST_F(EditKinds, FocusLossTrimsBlanksAndMultiLineTextKeepsItsLineBreakMark) {
  ControlDef c = bind("ZLD_rdmDocumentName", 61, ES_MULTILINE);  // 17 ANSI bytes
  ASSERT_NE(c.item, nullptr);
  SetWindowTextW(c.window, u"  A\r\nB  ");
  CtlTextEditCommand(ctx, page, &c, code(EN_CHANGE), 0);
  EXPECT_EQ(stored(c), u"  A\\nB  ");
  CtlTextEditCommand(ctx, page, &c, code(EN_KILLFOCUS), 0);
  EXPECT_EQ(stored(c), u"A\\nB");
  EXPECT_EQ(shown(c), u"A\r\nB");
  SetWindowTextW(c.window, u"");
  CtlTextEditRefresh(ctx, page, &c);
  EXPECT_EQ(shown(c), u"A\r\nB");
  // A control that keeps blanks stores them.
  c.flags |= kCtlKeepBlanks;
  SetWindowTextW(c.window, u" x ");
  CtlTextEditCommand(ctx, page, &c, code(EN_CHANGE), 0);
  CtlTextEditCommand(ctx, page, &c, code(EN_KILLFOCUS), 0);
  EXPECT_EQ(stored(c), u" x ");
}

TEST_F(EditKinds, HundredThousandCharactersNeverPassTheSetting) {
  ControlDef c = bind("ZLD_rdmDocumentName", 61);
  ASSERT_NE(c.item, nullptr);
  std::u16string huge(100000, u'w');
  SetWindowTextW(c.window, huge.c_str());
  CtlTextEditCommand(ctx, page, &c, code(EN_CHANGE), 0);
  EXPECT_EQ(stored(c), std::u16string(16, u'w'));
  CtlTextEditCommand(ctx, page, &c, code(EN_KILLFOCUS), 0);
  EXPECT_EQ(stored(c), std::u16string(16, u'w'));
}

TEST_F(EditKinds, NumberEditStoresTypedNumbersAndRefusesOverflow) {
  ControlDef c = bind("ZLD_dmScale", 63);  // 25-400, 16-bit signed
  ASSERT_NE(c.item, nullptr);
  SetWindowTextW(c.window, u"150");
  EXPECT_EQ(CtlNumberEditCommand(ctx, page, &c, code(EN_CHANGE), 0), 1);
  EXPECT_EQ(ItemGetMappedValue(ctx, c.item), 150u);
  // The same value again changes nothing.
  EXPECT_EQ(CtlNumberEditCommand(ctx, page, &c, code(EN_CHANGE), 0), 0);
  // 40 digits: the character is taken back, nothing stored.
  SetWindowTextW(c.window, u"1234567890123456789012345678901234567890");
  EXPECT_EQ(CtlNumberEditCommand(ctx, page, &c, code(EN_CHANGE), 0), 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, c.window, WM_CHAR, WM_CHAR, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 8u);
  EXPECT_EQ(ItemGetMappedValue(ctx, c.item), 150u);
}

struct CommitCase {
  const char16_t* typed;
  uint64_t stored;
};

// The commit keeps the feature's bounds (25-400) before the rules run.
TEST_F(EditKinds, CommitLimitsToTheRecordsBounds) {
  ControlDef c = bind("ZLD_dmScale", 63);
  ASSERT_NE(c.item, nullptr);
  const CommitCase cases[] = {{u"100", 100}, {u"1000", 400}, {u"70000", 400}, {u"3", 25}, {u"-5", 25}, {u"", 25}};
  for (const CommitCase& k : cases) {
    SetWindowTextW(c.window, k.typed);
    CtlNumberEditCommit(ctx, page, &c, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(ItemGetMappedValue(ctx, c.item), k.stored) << std::string(k.typed, k.typed + 0);
    EXPECT_EQ(c.item->state & kItemStateChangeMask, kItemStateChanged);
  }
  // The refresh shows the stored value once the edit has no focus.
  SetWindowTextW(c.window, u"");
  CtlNumberEditRefresh(ctx, page, &c);
  EXPECT_EQ(shown(c), u"25");
}


// A number's unit string is the first field of its parameter block (the
// lead number of NumericValue); the third is the edits' scale. The scale
// here (1) is also a string id ("Auto Tray Select"), so a reader that took
// the third field for the unit would show that text instead.
// The full sample with dmScale's NumericValue statement replaced by
// `numericValue`, and page 1002's window again.
class EditRecords : public EditKinds {
 protected:
  void rebuildWithScale(const std::string& numericValue) {
    std::string model = zelt::test::sampleText("zelt-full.zmd");
    const std::string plain = "*NumericValue: \"0 100 25 400 0 0\"";
    const size_t at = model.find(plain);
    ASSERT_NE(at, std::string::npos);
    model.replace(at, plain.size(), "*NumericValue: " + numericValue);
    if (page && page->window) DestroyWindow(page->window);
    page = nullptr;
    ctx = buildOn(model);
    ASSERT_NE(ctx, nullptr);
    page = CtxFindPage(ctx, 1002);
    ASSERT_NE(page, nullptr);
    page->window = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  }
};

TEST_F(EditRecords, TheUnitStringIsTheParameterBlocksFirstFieldForEveryReader) {
  rebuildWithScale("153 \"4 100 25 400 1 1\"");  // string 153: " mm"
  ControlDef c = bind("ZLD_dmScale", 63);
  ASSERT_NE(c.item, nullptr);
  // The item store's display text.
  WORD unit = 0;
  EXPECT_EQ(ItemGetOptionNodeKind(ctx, c.symbol, &unit), kNodeNumber);
  EXPECT_EQ(unit, 153);
  WCHAR text[64] = {};
  ItemFormatValueText(ctx, c.symbol, text, 64);
  EXPECT_EQ(std::u16string(text), u"100 mm");
  // The number edit's limit (text length plus unit) and its text.
  CtlNumberEditInit(ctx, page, &c);
  EXPECT_EQ(SendMessageW(c.window, EM_GETLIMITTEXT, 0, 0), 4 + 3);
  CtlNumberEditRefresh(ctx, page, &c);
  EXPECT_EQ(shown(c), u"100 mm");
}


// Hostile number records: bounds inverted or at the 32-bit limits, a scale
// of 0 or not a power of ten, text lengths of 0 or past 1,024, a unit
// string past 16 characters. The edit's limit stays the text length plus at
// most 16 units, the stored value stays within the record (when it bounds
// anything) and the 16-bit setting, and the shown text ends with the unit.
TEST_F(EditRecords, HostileNumberRecordsKeepTheEditAndTheSettingSound) {
  struct {
    const char* record;  // NumericValue: lead (unit string id), "text length, default, min, max, scale, step"
    const char16_t* typed;
    uint64_t stored;     // as a 16-bit setting holds it
    const char16_t* unit;
    LRESULT limit;
  } cases[] = {
      {"153 \"4 100 25 400 1 1\"", u"1000", 400, u" mm", 4 + 3},
      {"153 \"4 100 400 25 1 1\"", u"1000", 1000, u" mm", 4 + 3},  // inverted: bounds nothing
      {"0 \"11 0 -2147483648 2147483647 1 1\"", u"70000", 32767, u"", 11},
      {"0 \"11 0 -2147483648 2147483647 1 1\"", u"-70000", static_cast<uint16_t>(-32768), u"", 11},
      {"0 \"4 100 25 400 0 0\"", u"150", 150, u"", 4},
      {"0 \"4 100 25 400 250 1\"", u"1", 400, u"", 4},   // 250 reads three decimals: 1000
      {"0 \"5000 100 25 400 1 1\"", u"399", 399, u"", 5000},
      {"0 \"0 100 25 400 1 1\"", u"150", 150, u"", 0x7FFFFFFE},  // 0: the edit's own largest limit
      // 10205 is a sentence: only its first 16 characters are the unit.
      {"10205 \"4 100 25 400 1 1\"", u"20", 25, u"The administrato", 4 + 16},
  };
  for (const auto& k : cases) {
    rebuildWithScale(k.record);
    ControlDef c = bind("ZLD_dmScale", 63);
    ASSERT_NE(c.item, nullptr) << k.record;
    CtlNumberEditInit(ctx, page, &c);
    EXPECT_EQ(SendMessageW(c.window, EM_GETLIMITTEXT, 0, 0), k.limit) << k.record;
    SetWindowTextW(c.window, k.typed);
    CtlNumberEditCommit(ctx, page, &c, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(static_cast<uint16_t>(ItemGetMappedValue(ctx, c.item)), k.stored) << k.record;
    SetWindowTextW(c.window, u"");
    CtlNumberEditRefresh(ctx, page, &c);
    const std::u16string text = shown(c);
    const std::u16string unit = k.unit;
    EXPECT_TRUE(text.size() > unit.size() && text.compare(text.size() - unit.size(), unit.size(), unit) == 0)
        << k.record << ": " << std::string(text.begin(), text.end());
  }
}

}  // namespace
