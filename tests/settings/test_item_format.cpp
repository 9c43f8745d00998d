// Display texts of item values and the length units behind them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "item_context_kit.h"
#include "settings/item_format.h"
#include "settings/item_node.h"
#include "settings/item_predicates.h"
#include "settings/units.h"
#include "zplat/host.h"
#include "zplat/zplat.h"
#include "zrc_compile.h"

namespace {

using zelt::test::ItemContext;

// Item ids shared by the tests. 169 and 171 are settings rather than subjects: they choose the
// decimal sign and the unit in which lengths are written.
enum : WORD {
  kOrientation = 7,
  kShiftMarginX = 96,
  kWmKind = 117,
  kWmId = 118,
  kHFString = 114,
  kLanguage = 169,
  kItemFormatDspUnit = 171,
  kAjstPosVer = 701
};

// Formats one item and checks in passing that the returned count equals the length of the text
// without its terminator. `capacity` counts the terminator too, and `label` 0 asks for no unit
// label.
std::u16string format(ItemContext& c, WORD id, unsigned kind, size_t capacity = 64, WORD label = 0) {
  // The buffer starts full of '#', so a call that writes no terminator leaves the filler in the
  // text and the caller's comparison fails.
  std::u16string buf(capacity, u'#');
  int n = ItemFormatValueTextAs(c.get(), ItemFind(c.get(), id), kind, label, buf.data(), capacity);
  std::u16string text = buf.substr(0, buf.find(u'\0'));
  EXPECT_EQ(static_cast<size_t>(n), text.size());
  return text;
}

// A language library with the strings the formatter asks for.
HMODULE languageLibrary() {
  // The numbers are the string ids that the expected texts depend on: 96 for no watermark, 370 and
  // 371 for a switch, 500 as a unit label with its leading blank, 13480 for orientation value 2.
  const char* script = R"(STRINGTABLE
BEGIN
  96, "None"
  370, "On"
  371, "Off"
  500, " mm"
  13480, "Landscape"
  2026, "Unused: remapped"
END
)";
  std::string bytes, error;
  EXPECT_TRUE(zrc::compile(script, bytes, error)) << error;
  // The library is written below the platform layer's root, where fs/C stands for drive C, so that
  // LoadLibraryW finds it as C:\res\lang.dll. The caller frees the handle.
  std::filesystem::path dir = std::filesystem::path(zplat::rootDir()) / "fs" / "C" / "res";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "lang.dll", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  HMODULE h = LoadLibraryW(u"C:\\res\\lang.dll");
  EXPECT_NE(h, nullptr);
  return h;
}

// Dots are turned into tenths of a millimetre or hundredths of an inch. At 1200 dpi, -23 dots are
// -4.87 tenths and show as -0.5, while 10200 dots are 8.50 inches.
TEST(FormatValue, SignedLengthsInBothUnits) {
  ItemContext c;
  ContextItem* item = ItemFind(c.get(), kAjstPosVer);
  item->attributes = kItemAttrDisplayLength | kItemAttrSignedLength;
  const struct {
    int32_t dots;
    BYTE unit;      // rdmDspUnit: 0 metric
    BYTE language;  // rdmLanguageID
    const char16_t* text;
  } cases[] = {
      {-23, 0, 1, u"-0.5"},  // minus five tenths of a millimetre
      {-23, 0, 4, u"-0,5"},  // German writes a comma
      {9920, 0, 1, u"210.0"}, {-236, 0, 1, u"-5.0"}, {10200, 1, 1, u"8.50"}, {-12, 1, 1, u"-0.01"}, {0, 0, 1, u"0.0"},
  };
  // One context serves all rows, so value, unit and language are set anew each time; a row that
  // skipped one would inherit it from the row before.
  for (auto& k : cases) {
    ItemSetRaw(c.get(), kAjstPosVer, static_cast<uint32_t>(k.dots));
    ItemSetRaw(c.get(), kItemFormatDspUnit, k.unit);
    ItemSetRaw(c.get(), kLanguage, k.language);
    EXPECT_EQ(format(c, kAjstPosVer, kNodeNumber), k.text) << k.dots;
  }
}

TEST(FormatValue, NumbersWithoutTheLengthBitAndCapacityCuts) {
  ItemContext c;
  ItemSetRaw(c.get(), kAjstPosVer, static_cast<uint32_t>(-23));
  EXPECT_EQ(format(c, kAjstPosVer, kNodeNumber), u"-23");
  ItemFind(c.get(), kAjstPosVer)->attributes = kItemAttrDisplayLength | kItemAttrSignedLength;
  // Three places hold two characters and the terminator, so "-0.5" is cut to "-0". With one place
  // just the terminator fits.
  EXPECT_EQ(format(c, kAjstPosVer, kNodeNumber, 3), u"-0");
  EXPECT_EQ(format(c, kAjstPosVer, kNodeNumber, 1), u"");
  // Unsigned lengths.
  ItemFind(c.get(), kShiftMarginX)->attributes = kItemAttrDisplayLength;
  ItemSetRaw(c.get(), kShiftMarginX, 9921);
  EXPECT_EQ(format(c, kShiftMarginX, kNodeNumber), u"210.0");
  // Missing strings and items.
  EXPECT_EQ(format(c, kOrientation, kNodeNumber, 64, 500), u"0");  // no library: no label
  std::u16string untouched(4, u'#');
  // Called directly because the helper's buffer would be empty at capacity 0. The four fillers
  // show that nothing is written, not even a terminator.
  EXPECT_EQ(ItemFormatValueTextAs(c.get(), ItemFind(c.get(), kOrientation), kNodeList1, 0, untouched.data(), 0), 0);
  EXPECT_EQ(untouched, u"####");
}

TEST(FormatValue, ListsWithoutAStringNameTheirIdentifier) {
  ItemContext c;
  ItemSetRaw(c.get(), kOrientation, 2);  // 2027, shown through string 13480
  EXPECT_EQ(format(c, kOrientation, kNodeList1), u"13480 is not string-ID");
  EXPECT_EQ(format(c, kOrientation, kNodeList2, 5), u"1348");
  // The list has no entry for 7, so the stored value itself is named as the missing string.
  ItemSetRaw(c.get(), kOrientation, 7);
  EXPECT_EQ(format(c, kOrientation, kNodeList1), u"7 is not string-ID");
}

TEST(FormatValue, StringsFromTheLanguageLibrary) {
  ItemContext c;
  c.get()->langLibrary = languageLibrary();
  ItemSetRaw(c.get(), kOrientation, 2);
  EXPECT_EQ(format(c, kOrientation, kNodeList1), u"Landscape");
  EXPECT_EQ(format(c, kOrientation, kNodeList1, 5), u"Land");
  // A switch node tests the value for zero: 2 reads as On, 0 as Off.
  EXPECT_EQ(format(c, kOrientation, kNodeSwitch), u"On");
  ItemSetRaw(c.get(), kOrientation, 0);
  EXPECT_EQ(format(c, kOrientation, kNodeSwitch), u"Off");
  ContextItem* margin = ItemFind(c.get(), kShiftMarginX);
  margin->attributes = kItemAttrDisplayLength;
  ItemSetRaw(c.get(), kShiftMarginX, 9920);
  EXPECT_EQ(format(c, kShiftMarginX, kNodeNumber, 64, 500), u"210.0 mm");
  // "210.0" takes five of the eight places and the terminator one, which leaves two for " mm". At
  // capacity 6 the label drops out and the number stays whole.
  EXPECT_EQ(format(c, kShiftMarginX, kNodeNumber, 8, 500), u"210.0 m");  // the label gets what is left
  EXPECT_EQ(format(c, kShiftMarginX, kNodeNumber, 6, 500), u"210.0");
  EXPECT_EQ(format(c, kWmKind, kNodeNone), u"None");
  FreeLibrary(c.get()->langLibrary);
}

TEST(FormatValue, TextsAndWatermarkKinds) {
  ItemContext c;
  ItemSetText(c.get(), ItemFind(c.get(), kHFString), u"Header");
  EXPECT_EQ(format(c, kHFString, kNodeText), u"Header");
  EXPECT_EQ(format(c, kHFString, kNodeText, 4), u"Hea");
  // An item that holds a number gives this fixed word when it is asked for as text.
  EXPECT_EQ(format(c, kOrientation, kNodeText), u"wrong");
  const struct {
    BYTE kind;
    const char16_t* text;
  } kinds[] = {{1, u"文字ｽﾀﾝﾌﾟ"}, {2, u"ｲﾒｰｼﾞｽﾀﾝﾌﾟ"}, {3, u"合成"}, {4, u""}};
  // These names appear although no language library is loaded. Kind 4 has no name and gives an
  // empty text.
  for (auto& k : kinds) {
    ItemSetRaw(c.get(), kWmKind, k.kind);
    EXPECT_EQ(format(c, kWmKind, kNodeNone), k.text) << int(k.kind);
  }
  // rdmWmID shows the text of the control that names the watermark of the kind.
  ControlDef controls[1] = {};
  // Kind 2 looks for control 2339 and kind 1 for control 2310. The page offers just the first,
  // bound to the header text item, so the watermark name is whatever that item holds.
  controls[0].controlId = 2339;
  controls[0].item = ItemFind(c.get(), kHFString);
  PageDef page{1042, 548, 0x4, "ZLD_IDD_FIXTURE", 0, controls, 0, 1, nullptr, 0};
  c.setPages(&page, 1);
  ItemSetRaw(c.get(), kWmKind, 2);
  EXPECT_EQ(format(c, kWmId, kNodeNone), u"Header");
  // Writing through the control changes the bound item, which is why the watermark text below
  // follows it.
  EXPECT_NE(ItemSetControlText(c.get(), 2339, u"Stamp"), nullptr);
  WCHAR text[33];
  EXPECT_NE(ItemGetControlText(c.get(), 2339, text), nullptr);
  EXPECT_EQ(std::u16string(text), u"Stamp");
  EXPECT_EQ(format(c, kWmId, kNodeNone), u"Stamp");
  EXPECT_EQ(ItemGetControlText(c.get(), 2310, text), nullptr);
  ItemSetRaw(c.get(), kWmKind, 1);  // control 2310 does not exist
  EXPECT_EQ(format(c, kWmId, kNodeNone), u"");
  ItemSetRaw(c.get(), kOrientation, 2);
  EXPECT_EQ(format(c, kOrientation, kNodeNone), u"2027");
}

TEST(FormatValue, BySymbolUntilTheModelAnswers) {
  ItemContext c;
  // Page symbols name no item, so 600 reaches only the orientation here
  // and 601 nothing.
  ItemFind(c.get(), kOrientation)->symbol = 600;
  ItemSetRaw(c.get(), kOrientation, 2);
  WCHAR buf[16];
  // The result counts the four digits without the terminator. The value 2 has already been mapped
  // to its list entry 2027.
  EXPECT_EQ(ItemFormatValueText(c.get(), 600, buf, 16), 4);  // no option node yet: the number
  EXPECT_EQ(std::u16string(buf), u"2027");
  // The buffer still holds "2027" here, so the check after this one proves that an unknown symbol
  // empties it.
  EXPECT_EQ(ItemFormatValueText(c.get(), 601, buf, 16), 0);
  EXPECT_EQ(buf[0], 0);
}

// Codes 1 and 3 work in tenths of a millimetre, code 2 in hundredths of an inch, and code 0 gives
// 0. 2100 tenths are 9921.26 dots but yield 9920, and the way back still returns 2100.
TEST(Units, ConversionsRoundTrip) {
  const struct {
    unsigned code;
    DWORD display;
    DWORD dots;  // ItemDisplayToDots at 1200 dpi
    DWORD back;  // ItemDotsToDisplay of those dots
  } cases[] = {{1, 2100, 9920, 2100}, {1, 2970, 14030, 2970}, {2, 850, 10200, 850}, {1, 1, 4, 1},
               {2, 1, 12, 1},         {0, 100, 0, 0},         {3, 2100, 9920, 2100}};
  for (auto& k : cases) {
    EXPECT_EQ(ItemDisplayToDots(k.code, k.display, 1200), k.dots) << k.code << " " << k.display;
    EXPECT_EQ(ItemDotsToDisplay(k.code, k.dots, 1200), k.back) << k.code << " " << k.dots;
  }
  EXPECT_EQ(ItemDotsToDisplay(1, 9921, 1200), 2100u);
  EXPECT_EQ(ItemDotsToDisplay(2, 9921, 1200), 827u);
  // One dot is about 0.21 tenths of a millimetre, yet it gives 1, so rounding to the nearest value
  // would break this.
  EXPECT_EQ(ItemDotsToDisplay(1, 1, 1200), 1u);
  EXPECT_EQ(ItemDisplayToDots(1, 2100, 600), 4960u);
  EXPECT_EQ(ItemDotsToDisplay(1, 4960, 600), 2100u);
  EXPECT_EQ(ItemDotsToTenthMm(5, 0), 0u);
  EXPECT_EQ(ItemMulDiv(5, 0, 3), 0u);
}

TEST(Units, SignedWrappersAndDecimalText) {
  ItemContext c;
  EXPECT_EQ(ItemIsMetricUnit(c.get()), 1);
  // The setter stores the dots and returns them: -50 tenths become -236 dots, kept in the item as
  // an unsigned 32-bit pattern.
  EXPECT_EQ(ItemSetFromDisplayUnits(c.get(), kAjstPosVer, -50), -236);
  EXPECT_EQ(ItemGetRaw(c.get(), kAjstPosVer, nullptr), uint32_t(-236));
  // With id 0 the dots passed in are converted. With a real id, as in the next check, the item's
  // stored value is used and the last argument does not count.
  EXPECT_EQ(ItemGetInDisplayUnits(c.get(), 0, -236), -50);
  EXPECT_EQ(ItemGetInDisplayUnits(c.get(), kAjstPosVer, 0), -50);
  WCHAR buf[32];
  const struct {
    DWORD scale;
    int32_t value;
    bool signedControl;
    BYTE language;
    const char16_t* text;
  } cases[] = {{10, 2100, false, 1, u"210.0"}, {10, 2100, false, 4, u"210,0"}, {10000, 12345, false, 1, u"1.2345"},
               {1, 7, false, 1, u"7"},         {10, -15, true, 1, u"-1.5"},    {10, -15, true, 4, u"-1,5"},
               {10, 0, true, 1, u"0.0"}};
  for (auto& k : cases) {
    ItemSetRaw(c.get(), kLanguage, k.language);
    // A nonzero item here marks the control as signed; the rows with negative values depend on it.
    c.work()->signedAdjustItem = k.signedControl ? kAjstPosVer : 0;
    // The scale sets the number of decimals: 12345 at 10000 gives "1.2345", and 7 at 1 gives no
    // decimal sign.
    ItemFormatDecimal(buf, 32, k.scale, k.value, c.get());
    EXPECT_EQ(std::u16string(buf), k.text);
  }
  // The text is changed in place. After an opening parenthesis both points become commas.
  std::u16string paper = u"A4 (210.0 x 297.0";
  ItemToDecimalComma(paper.data());
  EXPECT_EQ(paper, u"A4 (210,0 x 297,0");
  // A point before the parenthesis belongs to the paper name and stays. Without a parenthesis, as
  // in "1.5" below, the point is replaced.
  std::u16string name = u"A4.1 (210";
  ItemToDecimalComma(name.data());
  EXPECT_EQ(name, u"A4.1 (210");
  std::u16string plain = u"1.5";
  ItemToDecimalComma(plain.data());
  EXPECT_EQ(plain, u"1,5");
}

}  // namespace
