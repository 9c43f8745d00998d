// What the models and the resource libraries may hand the caption, tray
// label and copy-protect painters: values without strings, strings whose
// conversions do not fit the one number a caption formats, trays whose
// paper has no text, a line pitch a signed reader would take as negative.
// Nothing crashes or hangs, and what can be shown is.
#include <gtest/gtest.h>

#include <string>

#include "kinds/kinds_fixture.h"
#include "kinds/number_parse.h"
#include "pictures/pictures.h"
#include "resource_library.h"
#include "settings/context.h"
#include "zplat/host.h"
#include "zplat/paint_host.h"

namespace {

using zelt::test::KindsTest;
using zelt::test::ResourceLibrary;
using zplat::paint::Image;

std::u16string textOf(HWND h) {
  WCHAR buffer[1025] = {};
  GetWindowTextW(h, buffer, 1025);
  return buffer;
}

// The fill colour of sample bitmap `id` (the resource compiler's seed).
uint32_t kindInputsSampleFill(uint32_t id) {
  return (0x30 + id * 53 % 0xA0) << 16 | (0x50 + id * 29 % 0x90) << 8 | (0x60 + id * 17 % 0x90);
}

class KindInputs : public KindsTest {
 protected:
  void SetUp() override {
    KindsTest::SetUp();
    CreateDirectoryW(u"C:\\Strings", nullptr);
  }
  void TearDown() override {
    setCodePage(1252);
    KindsTest::TearDown();
  }
  static void setCodePage(UINT cp) {
    ASSERT_TRUE(zplat::updateMachine([cp](zplat::MachineState& m) { m.ansiCodePage = cp; }));
  }
};

// The orientation's two values carry string ids 2026 and 2027; each case
// gives them the texts of a library of its own.
TEST_F(KindInputs, ACaptionTakesTheLastTextSkipsValuesWithoutOneAndFormatsSafely) {
  ControlDef c = bind("ZLD_dmOrientation", 1, u"Static");
  ASSERT_NE(c.node, nullptr);
  struct Case {
    const char16_t* first;   // 2026's text, nullptr: none
    const char16_t* second;  // 2027's text
    std::u16string starts;   // what the caption begins with
  };
  const Case cases[] = {
      {u"First %d", u"Later %d", u"Later "},  // both have one: the later wins
      {u"First %d", nullptr, u"First "},      // a value without a string is passed over
      {u"First %d", u"", u"First "},          // an empty one too
      // Conversions that do not fit one number render as nothing; no
      // argument past the one given is read.
      {u"%s|%ls|%n|%c|%f|%d%d%d", nullptr, u"|||"},
  };
  int n = 0;
  for (const Case& k : cases) {
    ResourceLibrary library;
    if (k.first) library.string(2026, k.first);
    if (k.second) library.string(2027, k.second);
    const std::u16string path = u"C:\\Strings\\Caption" + std::u16string(1, char16_t(u'a' + n++)) + u".dll";
    library.installAsLanguage(ctx, path.c_str());
    SetWindowTextW(c.window, u"unchanged");
    CtlCaptionRefresh(ctx, page, &c);
    const std::u16string shown = textOf(c.window);
    EXPECT_EQ(shown.compare(0, k.starts.size(), k.starts), 0) << std::string(shown.begin(), shown.end());
  }
  // Without any text for its values the caption stays as it was.
  ResourceLibrary().installAsLanguage(ctx, u"C:\\Strings\\Empty.dll");
  SetWindowTextW(c.window, u"unchanged");
  CtlCaptionRefresh(ctx, page, &c);
  EXPECT_EQ(textOf(c.window), u"unchanged");
}

// A tray whose paper and paper type have no text: the label still draws
// its feed icon, where the texts would have begun.
TEST_F(KindInputs, ATrayLabelWithoutTextsStillShowsItsFeedIcon) {
  ControlDef label = bind(nullptr, 1, u"Static", 0, 2412, 160, 17);  // tray index 1
  constexpr WORD kTrayPaper = 10175 + 1, kTrayMedia = 10207 + 1, kTrayFeed = 10143 + 1;
  ItemSetRaw(ctx, kTrayPaper, 0xFFFF);  // in no list: no value id, no text
  ItemSetRaw(ctx, kTrayMedia, 0xFFFF);
  ItemSetRaw(ctx, kTrayFeed, 0);
  for (int mode = 0; mode < 3; ++mode) {
    InvalidateRect(label.window, nullptr, TRUE);
    EXPECT_EQ(DlgPaintTrayLabel(ctx, page, &label, WM_PAINT, 1, mode), 1) << mode;
    Image i;
    ASSERT_TRUE(zplat::paint::windowImage(label.window, &i));
    // Modes 0 and 1 draw one of the two feed icons; mode 2 the text alone.
    bool icon = false;
    for (uint32_t px : i.pixels) icon = icon || px == kindInputsSampleFill(6193) || px == kindInputsSampleFill(6194);
    EXPECT_EQ(icon, mode != 2) << mode;
  }
  // Through the table, and a tray index past the 32 the items hold.
  EXPECT_EQ(DlgPaintTrayLabelsByTable(ctx, page, &label, WM_PAINT), 1);
  EXPECT_EQ(DlgPaintTrayLabel(ctx, page, &label, WM_PAINT, 32, 0), 0);
  EXPECT_EQ(DlgPaintTrayLabel(ctx, page, &label, WM_PAINT, -1, 0), 0);
}

// The copy-protect rows, repeated, with the largest line pitches the 16-bit
// setting holds (a signed reader would see -1 and -32,768): every row loop
// ends and the first row is drawn.
TEST_F(KindInputs, CopyProtectRowsEndWhateverTheLinePitch) {
  HWND wnd = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 108, 107, nullptr, nullptr, nullptr, nullptr);
  ControlDef copied{};
  copied.controlId = 2943;
  copied.window = wnd;
  ItemSetRaw(ctx, 79, 1);  // rdmFuncSelectCopyProtect
  ItemSetRaw(ctx, 512, 0);
  ItemSetRaw(ctx, 513, 0);
  ItemSetText(ctx, ItemFind(ctx, 524), u"COPY");
  ItemSetRaw(ctx, 527, 20);
  ItemSetRaw(ctx, 519, 1);  // repeat
  ItemSetRaw(ctx, 520, 1);  // reverse every other row
  ItemSetRaw(ctx, 48, 4962);
  ItemSetRaw(ctx, 47, 7016);
  ItemSetRaw(ctx, 38, 600);
  for (uint64_t pitch : {uint64_t{0xFFFF}, uint64_t{0x8000}, uint64_t{0}}) {
    ItemSetRaw(ctx, 529, pitch);
    DlgResetPictureBuffer(ctx);
    DlgDrawPicture(ctx, page, &copied, wnd, nullptr, 6001, kPicOpaque, 0);
    RECT box{0, 0, 108, 107};
    EXPECT_EQ(DlgPaintCopyProtectPreview(ctx, &copied, 50, 69, nullptr, &box), 1) << pitch;
    DlgFlushPicture(ctx, wnd, nullptr);
  }
  DestroyWindow(wnd);
}

// Number parsing and the commit's bounds read UTF-16 text: the same table
// holds under 1252 and 932, full-width digits included (they are no digits
// to the parser, which stops at them), and so do characters above U+00FF
// whose low byte is a digit.
TEST_F(KindInputs, NumberParsingAndCommitLimitsHoldUnderBothCodePages) {
  struct Parse {
    const char16_t* text;
    int value;
  };
  const Parse parses[] = {{u"12", 12}, {u"-3", -3}, {u"1.2.3", 1}, {u"-", 0}, {u"2147483648", 0},
                          {u"1234567890123456789012345678901234567890", 0}, {u"\uFF11\uFF12", 0}, {u"7\uFF18", 7},
                          // Characters whose low byte is a digit are none.
                          {u"\u0131", 0}, {u"\uFF37\uFF38", 0}};
  struct Commit {
    const char16_t* typed;
    uint64_t stored;
  };
  const Commit commits[] = {{u"100", 100}, {u"1000", 400}, {u"70000", 400}, {u"3", 25}, {u"-5", 25},
                            {u"\uFF11\uFF10\uFF10", 25}};
  for (UINT cp : {1252u, 932u}) {
    setCodePage(cp);
    for (const Parse& k : parses)
      EXPECT_EQ(CtlParseNumberWith(k.text, 0, u'.'), k.value) << cp << " " << std::string(k.text, k.text + 0);
    ControlDef c = bind("ZLD_dmScale", 63, u"Edit");  // 25-400
    ASSERT_NE(c.item, nullptr);
    for (const Commit& k : commits) {
      SetWindowTextW(c.window, k.typed);
      CtlNumberEditCommit(ctx, page, &c, WM_KILLFOCUS, 0, 0);
      EXPECT_EQ(ItemGetMappedValue(ctx, c.item), k.stored) << cp;
    }
    DestroyWindow(c.window);
  }
}

}  // namespace
