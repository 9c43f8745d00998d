// Lengths between dots and display units: round trips, the closed form of
// the display rounding against the counting loop it replaces, saturation at
// the ends of the range, custom-size and control limits, and decimal text.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "item_context_kit.h"
#include "model/image_layout.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/page_def.h"
#include "settings/units.h"

namespace {

using zelt::test::ItemContext;

enum : WORD { kUnitsLanguage = 169, kDspUnit = 171, kAjstPosVer = 701 };

// The conversions as first written: 32-bit split products and a loop that
// counts the display value up. They are the reference wherever their
// products stay inside 32 bits.
namespace ref {
DWORD toTenthMm(DWORD d, DWORD dpi) { return dpi ? (d / dpi) * 254 + ((d % dpi) * 254) / dpi : 0; }
DWORD toHundredthInch(DWORD d, DWORD dpi) { return dpi / 100 ? d / (dpi / 100) : 0; }
DWORD fromTenthMm(DWORD v, DWORD dpi) { return dpi ? dpi * (v / 254) + (dpi * (v % 254)) / 254 : 0; }
DWORD fromHundredthInch(DWORD v, DWORD dpi) { return v * (dpi / 100); }
DWORD mulDiv(DWORD a, DWORD b, DWORD c) { return b && c ? c * (a / b) + (c * (a % b)) / b : 0; }
DWORD dotsToDisplay(unsigned code, DWORD d, DWORD dpi) {
  bool metric = code & 1;
  if (!metric && !(code & 2)) return 0;
  DWORD c = mulDiv(d, dpi, 1200);
  DWORD i = metric ? toTenthMm(c, 1200) : toHundredthInch(c, 1200);
  while (i < 0xFFFFFFFFu) {
    if ((metric ? fromTenthMm(i, 1200) : fromHundredthInch(i, 1200)) >= c) break;
    ++i;
  }
  return i;
}
int32_t inchUnitsToTenthMm(int32_t v, int32_t u) { return u ? (v / u) * 254 + ((v % u) * 254) / u : 0; }
int32_t tenthMmToInchUnits(int32_t v, int32_t u) { return u ? u * (v / 254) + (u * (v % 254)) / 254 : 0; }
}  // namespace ref

// A context whose model record holds the template's custom-size limits.
struct UnitContext : ItemContext {
  ModelRecord model{};
  UnitContext() {
    model.m[kMdlCustomMinWidth - 1].n = 4250;
    model.m[kMdlCustomMaxWidth - 1].n = 14408;
    model.m[kMdlCustomMinLength - 1].n = 6992;
    model.m[kMdlCustomMaxLength - 1].n = 28346;
    get()->model = &model;
  }
  void setMetric(bool metric) { ItemSetRaw(get(), kDspUnit, metric ? 0 : 1); }
};

TEST(Units, DisplayValuesSurviveTheTripToDotsAndBack) {
  for (unsigned code : {kUnitTenthMm, kUnitHundredthInch}) {
    for (DWORD v = 0; v <= 100000; ++v) {
      DWORD dots = ItemDisplayToDots(code, v, 1200);
      ASSERT_EQ(dots % 2, 0u) << code << " " << v;
      ASSERT_EQ(ItemDotsToDisplay(code, dots, 1200), v) << code << " " << v;
    }
  }
}

TEST(Units, ClosedFormEqualsTheCountingLoop) {
  // Every length a page, a custom size or an adjustment can have, at the
  // base resolution and at the resolutions devices report.
  for (unsigned code : {0u, 1u, 2u, 3u}) {
    for (DWORD d = 0; d <= 400000; ++d)
      ASSERT_EQ(ItemDotsToDisplay(code, d, 1200), ref::dotsToDisplay(code, d, 1200)) << d;
    for (DWORD dpi : {0u, 1u, 72u, 150u, 300u, 600u, 2400u})
      for (DWORD d = 0; d <= 40000; ++d)
        ASSERT_EQ(ItemDotsToDisplay(code, d, dpi), ref::dotsToDisplay(code, d, dpi)) << code << " " << d << " " << dpi;
  }
  // The primitives keep the split form's results inside its range.
  for (DWORD v = 0; v <= 200000; v += 7) {
    for (DWORD dpi : {1u, 99u, 100u, 600u, 1200u, 4800u}) {
      ASSERT_EQ(ItemDotsToTenthMm(v, dpi), ref::toTenthMm(v, dpi));
      ASSERT_EQ(ItemDotsFromTenthMm(v, dpi), ref::fromTenthMm(v, dpi));
      ASSERT_EQ(ItemDotsFromHundredthInch(v, dpi), ref::fromHundredthInch(v, dpi));
      ASSERT_EQ(ItemDotsToHundredthInch(v, dpi), ref::toHundredthInch(v, dpi));
      ASSERT_EQ(ItemMulDiv(v, dpi, 1200), ref::mulDiv(v, dpi, 1200));
    }
    for (int32_t sv : {static_cast<int32_t>(v), -static_cast<int32_t>(v)})
      for (int32_t u : {1, 7, -7, 100, 254, 1200}) {
        ASSERT_EQ(ItemInchUnitsToTenthMm(sv, u), ref::inchUnitsToTenthMm(sv, u)) << sv << " " << u;
        ASSERT_EQ(ItemTenthMmToInchUnits(sv, u), ref::tenthMmToInchUnits(sv, u)) << sv << " " << u;
      }
  }
}

TEST(Units, KnownLengths) {
  const struct {
    unsigned code;
    DWORD dpi;
    DWORD display;
    DWORD dots;  // ItemDisplayToDots
    DWORD back;  // ItemDotsToDisplay of those dots
  } cases[] = {
      {1, 1200, 2100, 9920, 2100},                                                                          // 210.0 mm
      {1, 1200, 2970, 14030, 2970},                                                                         // 297.0 mm
      {2, 1200, 850, 10200, 850},                                                                           // 8.50 inch
      {1, 1200, 1, 4, 1},           {2, 1200, 1, 12, 1}, {1, 600, 2100, 4960, 2100}, {0, 1200, 100, 0, 0},  // no unit
      {3, 1200, 2100, 9920, 2100},  // bit 0 decides
      {1, 0, 2100, 0, 0},
  };
  for (auto& k : cases) {
    EXPECT_EQ(ItemDisplayToDots(k.code, k.display, k.dpi), k.dots) << k.code << " " << k.display << " " << k.dpi;
    EXPECT_EQ(ItemDotsToDisplay(k.code, k.dots, k.dpi), k.back) << k.code << " " << k.dots << " " << k.dpi;
  }
  EXPECT_EQ(ItemDotsToDisplay(1, 9921, 1200), 2100u);
  EXPECT_EQ(ItemDotsToDisplay(2, 9921, 1200), 827u);
  EXPECT_EQ(ItemDotsToDisplay(1, 1, 1200), 1u);
  EXPECT_EQ(ItemDotsToDisplay(2, 1, 1200), 1u);
  EXPECT_EQ(ItemInchUnitsToTenthMm(100, 100), 254);
  EXPECT_EQ(ItemInchUnitsToTenthMm(-3, 100), -7);  // toward zero
  EXPECT_EQ(ItemTenthMmToInchUnits(-255, 1200), -1204);
  EXPECT_EQ(ItemTenthMmToInchUnits(5, 0), 0);

  UnitContext c;
  EXPECT_EQ(ItemSetFromDisplayUnits(c.get(), kAjstPosVer, -50), -236);  // -5.0 mm
  EXPECT_EQ(static_cast<int32_t>(ItemGetRaw(c.get(), kAjstPosVer, nullptr)), -236);
  EXPECT_EQ(ItemGetInDisplayUnits(c.get(), 0, -236), -50);
  EXPECT_EQ(ItemGetInDisplayUnits(c.get(), kAjstPosVer, 12345), -50);  // the item's value, not the dots
  c.setMetric(false);
  EXPECT_EQ(ItemSetFromDisplayUnits(c.get(), 0, -850), -10200);
  EXPECT_EQ(ItemGetInDisplayUnits(c.get(), 0, -10199), -850);
}

TEST(Units, EndsOfTheRangeSaturate) {
  const DWORD kMax = 0xFFFFFFFFu;
  // Below 100 dpi there is no dots-per-hundredth; nothing divides by zero.
  for (DWORD dpi = 0; dpi < 100; ++dpi) {
    EXPECT_EQ(ItemDotsToHundredthInch(1000, dpi), 0u) << dpi;
    EXPECT_EQ(ItemDotsFromHundredthInch(1000, dpi), 0u) << dpi;
  }
  EXPECT_EQ(ItemDotsToTenthMm(5, 0), 0u);
  EXPECT_EQ(ItemDotsFromTenthMm(5, 0), 0u);
  EXPECT_EQ(ItemMulDiv(5, 0, 3), 0u);
  EXPECT_EQ(ItemMulDiv(5, 3, 0), 0u);
  EXPECT_EQ(ItemDotsToTenthMm(kMax, 1200), 909101410u);
  EXPECT_EQ(ItemDotsToTenthMm(kMax, 1), kMax);  // saturated, not wrapped
  EXPECT_EQ(ItemDotsFromTenthMm(kMax, 1200), kMax);
  EXPECT_EQ(ItemDotsFromHundredthInch(kMax / 2, 1200), kMax);
  EXPECT_EQ(ItemMulDiv(kMax, kMax, 7), 7u);
  EXPECT_EQ(ItemMulDiv(kMax, 1, 2), kMax);
  // The counting loop would wrap i * 12 here and run about 2^32 times.
  EXPECT_EQ(ItemDotsToDisplay(2, kMax, 1200), 357913942u);
  EXPECT_EQ(ItemDotsToDisplay(2, kMax - 2, 1200), 357913942u);
  EXPECT_EQ(ItemDotsToDisplay(1, kMax, 1200), 909101411u);
  EXPECT_EQ(ItemDisplayToDots(1, kMax, 1200), kMax - 1);  // saturated, still even
  EXPECT_EQ(ItemDisplayToDots(2, kMax, 1200), kMax - 1);
  EXPECT_EQ(ItemInchUnitsToTenthMm(INT_MIN, -1), INT_MAX);
  EXPECT_EQ(ItemInchUnitsToTenthMm(INT_MAX, 1), INT_MAX);
  EXPECT_EQ(ItemTenthMmToInchUnits(INT_MIN, 1200), INT_MIN);

  UnitContext c;
  EXPECT_EQ(ItemGetInDisplayUnits(c.get(), 0, INT_MIN), -454550706);
  EXPECT_EQ(ItemGetInDisplayUnits(c.get(), 0, INT_MAX), 454550706);
  EXPECT_EQ(ItemSetFromDisplayUnits(c.get(), 0, INT_MIN), INT_MIN);
  EXPECT_EQ(ItemSetFromDisplayUnits(c.get(), 0, INT_MAX), INT_MAX);
}

TEST(Units, FreeSizeLimits) {
  UnitContext c;
  const struct {
    bool metric;
    WORD id;
    int32_t minimum, maximum;
  } cases[] = {{true, kItemFreeSizeWidth, 900, 3050},
               {true, kItemFreeSizeLength, 1480, 6000},
               {false, kItemFreeSizeWidth, 355, 1200},
               {false, kItemFreeSizeLength, 583, 2362}};
  for (auto& k : cases) {
    c.setMetric(k.metric);
    int32_t lo = -1, hi = -1;
    EXPECT_EQ(ItemGetFreeSizeLimits(c.get(), k.id, &lo, &hi), 1);
    EXPECT_EQ(lo, k.minimum) << k.id << " " << k.metric;
    EXPECT_EQ(hi, k.maximum) << k.id << " " << k.metric;
    // Both limits convert back inside the model's range.
    uint64_t minDots = MdlNumber(&c.model, k.id == kItemFreeSizeWidth ? kMdlCustomMinWidth : kMdlCustomMinLength);
    uint64_t maxDots = MdlNumber(&c.model, k.id == kItemFreeSizeWidth ? kMdlCustomMaxWidth : kMdlCustomMaxLength);
    EXPECT_GE(ItemSetFromDisplayUnits(c.get(), 0, lo), static_cast<int32_t>(minDots));
    EXPECT_LE(ItemSetFromDisplayUnits(c.get(), 0, hi), static_cast<int32_t>(maxDots));
  }
  int32_t lo = 7, hi = 8;
  EXPECT_EQ(ItemGetFreeSizeLimits(c.get(), 938, &lo, &hi), 0);
  EXPECT_EQ(lo, 7);
  EXPECT_EQ(hi, 8);
  EXPECT_EQ(ItemGetFreeSizeLimits(c.get(), kItemFreeSizeWidth, nullptr, nullptr), 1);
  EXPECT_EQ(ItemGetFreeSizeLimits(c.get(), kItemFreeSizeWidth, nullptr, &hi), 1);
  EXPECT_EQ(hi, 1200);  // inch, the last case's unit
  EXPECT_EQ(lo, 7);
  c.get()->model = nullptr;
  EXPECT_EQ(ItemGetFreeSizeLimits(c.get(), kItemFreeSizeWidth, &lo, &hi), 0);
  EXPECT_EQ(lo, 7);
  // The template record carries the limits these cases assume.
  const ModelRecord* t = MdlStaticRecord();
  EXPECT_EQ(MdlNumber(t, kMdlCustomMinWidth), 4250u);
  EXPECT_EQ(MdlNumber(t, kMdlCustomMaxWidth), 14408u);
  EXPECT_EQ(MdlNumber(t, kMdlCustomMinLength), 6992u);
  EXPECT_EQ(MdlNumber(t, kMdlCustomMaxLength), 28346u);
}

TEST(Units, ControlRanges) {
  UnitContext c;
  // Option nodes as an image holds them: a PickOne node, and a Numeric node
  // whose block gives 4251-14407 dots.
  BYTE pick[kImgOptionNodeSize] = {}, numeric[kImgOptionNodeSize] = {}, block[kImgNumericSize] = {};
  ImgPutU16(pick, 38, kUiPickOne);
  ImgPutU16(numeric, 38, kUiNumeric);
  ImgPutU64(numeric, 24, reinterpret_cast<uintptr_t>(block));
  ImgPutU32(block, 16, 4251);
  ImgPutU32(block, 20, 14407);
  ControlDef control{};
  control.node = reinterpret_cast<OptionNode*>(pick);
  int32_t lo = -1, hi = -1;
  ItemGetControlRange(c.get(), &control, &lo, &hi);  // neither source: untouched
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(hi, -1);
  // A numeric range is corrected inward; 14408 dots show as 3050 but 3050
  // converts to 14408 exactly, while 14407 would need 3049.
  control.node = reinterpret_cast<OptionNode*>(numeric);
  ItemGetControlRange(c.get(), &control, &lo, &hi);
  EXPECT_EQ(lo, 901);  // 900 converts to 4250 < 4251
  EXPECT_EQ(hi, 3049);
  control.node = nullptr;
  lo = hi = -1;
  ItemGetControlRange(c.get(), &control, &lo, &hi);
  EXPECT_EQ(lo, -1);
  ItemGetControlRange(c.get(), nullptr, &lo, &hi);
  EXPECT_EQ(lo, -1);
}

TEST(Units, DecimalText) {
  UnitContext c;
  const struct {
    DWORD scale;
    int32_t value;
    bool signedControl;
    BYTE language;  // 4 writes a decimal comma
    const char16_t* text;
  } cases[] = {
      {10, 2100, false, 1, u"210.0"},
      {10, 2100, false, 4, u"210,0"},
      {100, 850, false, 1, u"8.50"},
      {1000, 1005, false, 1, u"1.005"},
      {10000, 12345, false, 1, u"1.2345"},
      {1, 7, false, 1, u"7"},
      {0, 7, false, 1, u"7"},
      {50, 1234, false, 1, u"12.34"},  // two divisions by ten
      {10, -15, true, 1, u"-1.5"},
      {10, -15, true, 4, u"-1,5"},
      {10, 0, true, 1, u"0.0"},
      {10, -15, false, 1, u"-1.5"},  // the sign shows without the control too
      {100, -5, false, 1, u"-0.05"},
      {1, -7, false, 1, u"-7"},
      {10, INT_MIN, false, 1, u"-214748364.8"},
      {10000, INT_MAX, false, 4, u"214748,3647"},
  };
  WCHAR buf[32];
  for (auto& k : cases) {
    ItemSetRaw(c.get(), kUnitsLanguage, k.language);
    c.work()->signedAdjustItem = k.signedControl ? kAjstPosVer : 0;
    size_t n = ItemFormatDecimal(buf, 32, k.scale, k.value, c.get());
    EXPECT_EQ(std::u16string(buf), k.text) << k.scale << " " << k.value;
    EXPECT_EQ(n, std::char_traits<char16_t>::length(k.text));
  }
  // The capacity holds: a cut text, and nothing at all past it.
  ItemSetRaw(c.get(), kUnitsLanguage, 1);
  const struct {
    size_t capacity;
    int32_t value;
    const char16_t* text;
  } cuts[] = {{4, 2100, u"210"}, {4, -2100, u"-21"}, {2, -2100, u"-"}, {1, -2100, u""}, {1, 5, u""}};
  for (auto& k : cuts) {
    WCHAR out[8];
    for (WCHAR& w : out) w = u'#';
    ItemFormatDecimal(out, k.capacity, 10, k.value, c.get());
    EXPECT_EQ(std::u16string(out), k.text) << k.capacity << " " << k.value;
    for (size_t i = k.capacity; i < 8; ++i) EXPECT_EQ(out[i], u'#') << i;
  }
  EXPECT_EQ(ItemFormatDecimal(nullptr, 8, 10, 1, c.get()), 0u);
}

TEST(Units, DecimalComma) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {{u"A4 (210.0 x 297.0", u"A4 (210,0 x 297,0"},
               {u"A4.1 (210", u"A4.1 (210"},
               {u"1.5", u"1,5"},
               {u".5.", u",5,"},
               {u"(.", u"(,"},
               {u"", u""}};
  for (auto& k : cases) {
    std::u16string text = k.in;
    ItemToDecimalComma(text.data());
    EXPECT_EQ(text, k.out) << std::string(text.begin(), text.end());
  }
  ItemToDecimalComma(nullptr);
}

}  // namespace
