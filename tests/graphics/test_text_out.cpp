// The text hook on a vector device: state, font records, device text,
// glyph outlines and bitmap text, with the synthetic font (40 pixels per
// em of 1,000 units: ascent 32, descent 8, advance 24).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "draw_kit.h"
#include "test_root.h"
#include "page/device_caches.h"
#include "text/device_text.h"
#include "text/font_record.h"
#include "zplat/font_host.h"
#include "zplat/gdi_host.h"

namespace zelt::test {
namespace {

using namespace zplat::font;

constexpr MIX kTextOutCopyPen = MIX(R2_NOP << 8 | R2_COPYPEN);

struct Rec {
  uint8_t op;
  std::vector<uint8_t> bytes;
  int32_t i32(size_t at) const { return GrGetI32(bytes.data() + at); }
  uint16_t u16(size_t at) const { return GrGet16(bytes.data() + at); }
  std::string name(size_t at) const { return std::string(reinterpret_cast<const char*>(bytes.data() + at)); }
};

// Record lengths of the drawing stream's op codes.
size_t lengthOf(const uint8_t* p) {
  switch (p[0]) {
    case 0x30: return p[1];
    case 0x31: case 0x32: case 0x34: case 0x35: case 0x37: return 4;
    case 0x33: case 0x36: return 8;
    case 0x40: return size_t(GrGet16(p + 4)) + 8;
    case 0x50: case 0x56: return GrGet16(p + 14);
    default: return GrGet32(p + 4);
  }
}

std::vector<Rec> split(const std::vector<uint8_t>& s) {
  std::vector<Rec> out;
  for (size_t at = 0; at < s.size();) {
    size_t n = lengthOf(&s[at]);
    if (n == 0 || at + n > s.size()) {
      ADD_FAILURE() << "bad record at " << at;
      break;
    }
    out.push_back({s[at], std::vector<uint8_t>(s.begin() + long(at), s.begin() + long(at + n))});
    at += n;
  }
  return out;
}

std::string ops(const std::vector<Rec>& rs) {
  std::string s;
  char b[8];
  for (const Rec& r : rs) {
    std::snprintf(b, sizeof b, "%s%02X", s.empty() ? "" : " ", r.op);
    s += b;
  }
  return s;
}

struct Text {
  DrawDevice dev;
  zplat::gdi::BrushPtr black = zplat::gdi::solidBrush(0);
  zplat::gdi::BrushPtr white = zplat::gdi::solidBrush(0xFFFFFF);

  Text() { dev.pdev->osVersion.dwMajorVersion = 6; }
  // Draws through the device's hooks (the text hook included).
  BOOL draw(const zplat::gdi::TextCall& call, CLIPOBJ* clip = nullptr) {
    zplat::gdi::DrawHooks h = dev.hooks();
    h.textOut = DrvTextOut;
    return zplat::gdi::drawText(&h, dev.surface, call, clip, black.get(), white.get(), kTextOutCopyPen);
  }
  std::vector<Rec> records() { return split(dev.records()); }
};

zplat::gdi::TextCall call(const std::u16string& text, POINTL at = {100, 200}) {
  zplat::gdi::TextCall c;
  c.emPixels = 40;
  c.string.text = text;
  c.string.origin = at;
  return c;
}

std::vector<Rec> only(const std::vector<Rec>& rs, uint8_t op) {
  std::vector<Rec> out;
  for (const Rec& r : rs)
    if (r.op == op) out.push_back(r);
  return out;
}

// Device text, worked by hand: the page's first text sends the solid brush,
// the text fill state, transparency and ROP, the font record (kind 2,
// "ZELT Synthetic": L = 14, length 40) and one glyph run starting at the
// first glyph less the ascent, one advance per glyph, the last 0.
TEST(TextOut, DeviceTextBytesByHand) {
  Text t;
  zplat::gdi::TextCall c = call(u"HI");
  ASSERT_EQ(t.draw(c), TRUE);
  auto rs = t.records();
  ASSERT_EQ(ops(rs), "40 30 32 31 50 52");
  EXPECT_EQ(HexOf(rs[0].bytes), HexOf(Hex("40 00 00 01 | 00 00 00 00")));
  EXPECT_EQ(HexOf(rs[1].bytes), HexOf(Hex("30 08 41 00 | 00 00 00 00")));
  EXPECT_EQ(HexOf(rs[2].bytes), HexOf(Hex("32 01 00 00")));
  EXPECT_EQ(HexOf(rs[3].bytes), HexOf(Hex("31 CC 00 00")));
  EXPECT_EQ(HexOf(rs[4].bytes), HexOf(Hex("50 00 00 31 | 08 00 90 01 | 00 00 28 00 | 28 00 28 00 | 00 00 00 00 |"
                                          "00 00 20 00 | 5A 45 4C 54 | 20 53 79 6E | 74 68 65 74 | 69 63 00 00")));
  const Rec& run = rs[5];
  std::vector<uint8_t> want = Hex("52 00 80 00 | 2C 00 00 00");
  for (int k = 0; k < 4; ++k) {
    const int32_t v = run.i32(8 + 4 * k);  // the string's background, checked below
    for (int b = 0; b < 4; ++b) want.push_back(uint8_t(uint32_t(v) >> (8 * b)));
  }
  for (uint8_t b : Hex("64 00 00 00 | A8 00 00 00 | 02 00 00 00 | 18 00 00 00 | 48 00 49 00")) want.push_back(b);
  EXPECT_EQ(HexOf(run.bytes), HexOf(want));
  EXPECT_LE(run.i32(8), 100);
  EXPECT_LE(run.i32(12), 168);
  EXPECT_GE(run.i32(16), 148);
  EXPECT_GE(run.i32(20), 208);
}

// The string's form: one run with one advance for fixed-advance default
// placement (negated when reversed), per-glyph records when a glyph leaves
// the line, the text is rotated, or an advance does not fit 16 bits.
TEST(TextOut, DeviceTextForms) {
  struct Case {
    const char* what;
    LONG fixed;
    bool reversed;
    double escapement;
    LONG dropY;  // added to the second glyph's y
    const char* ops;
    int16_t advance;  // the first advance of the run
  } cases[] = {
      {"proportional", 0, false, 0, 0, "52", 24},
      {"fixed", 30, false, 0, 0, "52", 30},
      {"fixed reversed", 30, true, 0, 0, "52", -30},
      {"one glyph lower", 0, false, 0, 1, "51 51 51", 0},
      {"rotated", 0, false, 90, 0, "51 51 51", 0},
      {"fixed beyond 16 bits", 40000, false, 0, 0, "51 51 51", 0},
  };
  for (const Case& k : cases) {
    Text t;
    zplat::gdi::TextCall c = call(u"ABC");
    c.string.fixedAdvance = k.fixed;
    c.string.reversed = k.reversed;
    c.escapement = k.escapement;
    if (k.dropY) {
      FontSpec fs;
      fs.face = openFace("synthetic");
      fs.xform = scaledXform(40, 1000);
      FONTOBJ* fo = createFontObject(fs);
      STROBJ* so = createStringObject(fo, c.string);
      so->pgp[1].ptl.y += k.dropY;
      ASSERT_EQ(DrvTextOut(t.dev.surface, so, fo, nullptr, nullptr, nullptr, t.black.get(), nullptr, nullptr,
                           kTextOutCopyPen),
                TRUE);
      destroyStringObject(so);
      destroyFontObject(fo);
    } else {
      ASSERT_EQ(t.draw(c), TRUE) << k.what;
    }
    auto rs = t.records();
    std::vector<Rec> text;
    for (const Rec& r : rs)
      if (r.op == 0x51 || r.op == 0x52) text.push_back(r);
    EXPECT_EQ(ops(text), k.ops) << k.what;
    if (text.size() == 1) {
      EXPECT_EQ(int16_t(text[0].u16(36)), k.advance) << k.what;
      EXPECT_EQ(text[0].bytes[2], k.fixed ? 0x00 : 0x80) << k.what;
    }
  }
}

// Rotated by 90 degrees, each glyph stands at (x - ascent, y): sin 90 is
// 16384, cos 90 is 0.
TEST(TextOut, RotatedGlyphsMoveByTheAscent) {
  Text t;
  zplat::gdi::TextCall c = call(u"AB");
  c.escapement = 90;
  ASSERT_EQ(t.draw(c), TRUE);
  auto rs = t.records();
  auto fonts = only(rs, 0x50);
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0].u16(8), 90);
  auto glyphs = only(rs, 0x51);
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].i32(24), 100 - 32);
  EXPECT_EQ(glyphs[0].i32(28), 200);
  // One em square; the scaled entry -400 rounds as (-400 + 5) / 10 = -39.
  EXPECT_EQ(glyphs[0].i32(16), 100 - 32 + 39);
  EXPECT_EQ(glyphs[1].i32(28), 200 - 24);       // the next glyph is up the page
}

// Two calls in one font send one font record; a page start sends it again;
// a font that must not be cached (iUniq 0) sends it every time.
TEST(TextOut, FontRecordOncePerFontAndPage) {
  Text t;
  zplat::gdi::TextCall c = call(u"A");
  c.iUniq = 77;
  ASSERT_EQ(t.draw(c), TRUE);
  ASSERT_EQ(t.draw(c), TRUE);
  EXPECT_EQ(only(t.records(), 0x50).size(), 1u);
  GrInvalidateStateCaches(t.dev.pdev);
  ASSERT_EQ(t.draw(c), TRUE);
  EXPECT_EQ(only(t.records(), 0x50).size(), 1u);
  c.iUniq = 0;
  ASSERT_EQ(t.draw(c), TRUE);
  ASSERT_EQ(t.draw(c), TRUE);
  EXPECT_EQ(only(t.records(), 0x50).size(), 2u);
}

// The font kind and names: embedding flags by system version, mirror,
// "EUDC" with and without the switch, temporary names, glyph indexes and
// private-use characters (which rename the font with its identifier).
TEST(TextOut, FontKindRules) {
  struct Case {
    const char* what;
    DWORD major;
    int fsType;
    bool mirror;
    const char16_t* family;
    const char16_t* face;
    bool eudcSwitch;
    bool indexes;
    const char16_t* text;
    uint16_t kindBits;  // 0x0008 kind 2, 0x0200 kind 4
    const char* faceOut;
  } cases[] = {
      {"installable", 6, 0, false, u"Fam", u"Face", false, false, u"A", 0x0008, "Face"},
      {"read-only embedding", 6, 4, false, u"Fam", u"Face", false, false, u"A", 0x0200, "Face"},
      {"editable on Vista", 6, 8, false, u"Fam", u"Face", false, false, u"A", 0x0008, "Face"},
      {"editable before Vista", 5, 8, false, u"Fam", u"Face", false, false, u"A", 0x0200, "Face"},
      {"mirrored", 6, 0, true, u"Fam", u"Face", false, false, u"A", 0x0200, "Face"},
      {"EUDC, switch off", 6, 4, false, u"EUDC", u"Face", false, false, u"A", 0x0008, "Face"},
      {"EUDC, switch on", 6, 0, false, u"Fam", u"EUDC", true, false, u"A", 0x0200, "EUDC_1f"},
      {"digits on Vista", 6, 0, false, u"12345", u"Face", false, false, u"A", 0x0200, "Face"},
      {"digits before Vista", 5, 0, false, u"12345", u"Face", false, false, u"A", 0x0008, "Face"},
      {"underscores on Vista", 6, 0, false, u"a___b", u"Face", false, false, u"A", 0x0200, "Face"},
      {".tmp before Vista", 5, 0, false, u"x.tmp", u"Face", false, false, u"A", 0x0200, "Face"},
      {"external characters", 6, 0, false, u"\u5916\u5B57x", u"Face", true, false, u"A", 0x0200, "Face"},
      {"glyph indexes", 6, 0, false, u"Fam", u"Face", false, true, u"\x0024", 0x0210, "Face"},
      {"private use, switch on", 6, 0, false, u"Fam", u"Face", true, false, u"A\uE000", 0x0200, "Face_1f"},
      {"private use, switch off", 6, 0, false, u"Fam", u"Face", false, false, u"A\uE000", 0x0008, "Face"},
  };
  for (const Case& k : cases) {
    Text t;
    t.dev.pdev->osVersion.dwMajorVersion = k.major;
    t.dev.pdev->localFontGlyphs = k.eudcSwitch;
    zplat::gdi::TextCall c = call(k.text);
    c.iUniq = 0x1F;
    c.fsType = k.fsType;
    c.mirror = k.mirror;
    c.familyName = k.family;
    c.faceName = k.face;
    c.string.glyphIndexes = k.indexes;
    ASSERT_EQ(t.draw(c), TRUE) << k.what;
    auto fonts = only(t.records(), 0x50);
    ASSERT_EQ(fonts.size(), 1u) << k.what;
    EXPECT_EQ(fonts[0].u16(4) & 0x0218, k.kindBits) << k.what;
    EXPECT_EQ(fonts[0].name(24), k.faceOut) << k.what;
    // A renamed font leaves the cache invalid: the next call sends its
    // record again.
    ASSERT_EQ(t.draw(c), TRUE) << k.what;
    const bool renamed = std::string(k.faceOut).find('_') != std::string::npos;
    EXPECT_EQ(only(t.records(), 0x50).size(), renamed ? 1u : 0u) << k.what;
  }
}

// Names: at most 128 units are converted, an unterminated or overlong name
// stops there, and the EUDC suffix always fits (the name is cut).
TEST(TextOut, LongNamesAreCutAndKeepTheSuffix) {
  Text t;
  t.dev.pdev->localFontGlyphs = 1;
  zplat::gdi::TextCall c = call(u"\uE001");
  c.iUniq = 0x12345678;
  c.faceName = std::u16string(300, u'W');
  ASSERT_EQ(t.draw(c), TRUE);
  auto fonts = only(t.records(), 0x50);
  ASSERT_EQ(fonts.size(), 1u);
  const std::string name = fonts[0].name(24);
  EXPECT_EQ(name, std::string(128, 'W') + "_12345678");
  EXPECT_EQ(fonts[0].u16(14), ((name.size() + 1) / 2 * 2 + 28) & ~size_t(3));
}

// Large text keeps its angle: the scaled transform entries are halved
// together until they fit 16 bits (cutting them turned the text over).
TEST(TextOut, LargeTextKeepsItsEscapement) {
  for (double angle : {0.0, 30.0, 200.0}) {
    Text t;
    zplat::gdi::TextCall c = call(u"A");
    c.emPixels = 6667;  // 400 pt at 1,200 dpi
    c.escapement = angle;
    ASSERT_EQ(t.draw(c), TRUE);
    auto fonts = only(t.records(), 0x50);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].u16(8), uint16_t(angle)) << angle;
    EXPECT_NEAR(fonts[0].u16(12), 6667, 1) << angle;
  }
}

// Refused calls leave nothing in the stream: no text, a transform with a
// non-finite entry or none (a raster font), an enumeration that fails.
TEST(TextOut, RefusedCallsSendNothing) {
  struct Case {
    const char* what;
    bool noText;
    double em;
    bool raster;
    ULONG failBatch;
  } cases[] = {
      {"no pwszOrg", true, 40, false, 0},
      {"NaN transform", false, std::nan(""), false, 0},
      {"infinite transform", false, 1e300, false, 0},
      {"raster font", false, 40, true, 0},
  };
  for (const Case& k : cases) {
    Text t;
    zplat::gdi::TextCall c = call(u"AB");
    c.emPixels = k.em;
    c.raster = k.raster;
    c.string.withText = !k.noText;
    EXPECT_EQ(t.draw(c), FALSE) << k.what;
    EXPECT_TRUE(t.records().empty()) << k.what;
  }
  // DDI_ERROR in the middle of the string ends the call (a plain loop would
  // take it for "more").
  Text t;
  zplat::gdi::TextCall c = call(u"ABCD");
  c.string.positionsInStrobj = false;
  c.string.batch = 1;
  c.string.failBatch = 3;
  EXPECT_EQ(t.draw(c), FALSE);
}

// More than 65,535 glyphs go as consecutive runs, each from its own first
// glyph.
TEST(TextOut, LongStringsTakeSeveralRuns) {
  Text t;
  zplat::gdi::TextCall c = call(std::u16string(70000, u'I'), {0, 100});
  c.string.fixedAdvance = 1;
  ASSERT_EQ(t.draw(c), TRUE);
  auto runs = only(t.records(), 0x52);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].u16(32), 65535);
  EXPECT_EQ(runs[1].u16(32), 70000 - 65535);
  EXPECT_EQ(runs[1].i32(24) - runs[0].i32(24), 65535);
}

// Opaque and extra rectangles: the opaque one before the text in the
// opaque brush's state, the extra ones after it in the text's.
TEST(TextOut, OpaqueAndExtraRectangles) {
  Text t;
  zplat::gdi::TextCall c = call(u"A");
  c.opaque = {90, 160, 200, 210};
  c.extra = {{100, 205, 124, 207}, {100, 209, 124, 210}};
  ASSERT_EQ(t.draw(c), TRUE);
  auto rs = t.records();
  std::string seq;
  for (const Rec& r : rs)
    if (r.op == 0x10 || r.op == 0x50 || r.op == 0x52) seq += (seq.empty() ? "" : " ") + std::to_string(r.op);
  EXPECT_EQ(seq, "16 80 82 16 16");
  auto rects = only(rs, 0x10);
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0].i32(8), 90);
  EXPECT_EQ(rects[0].i32(24), 90);  // the second rectangle repeats the first
  EXPECT_EQ(rects[2].i32(12), 209);
}

// Glyph outlines (read-only embedding): one 0x51 per glyph with its path,
// points relative to the bounds' corner; a fixed advance reversed steps
// backwards.
TEST(TextOut, GlyphOutlines) {
  Text t;
  zplat::gdi::TextCall c = call(u"IT");
  c.fsType = 4;
  c.string.fixedAdvance = 30;
  c.string.reversed = true;
  ASSERT_EQ(t.draw(c), TRUE);
  auto glyphs = only(t.records(), 0x51);
  ASSERT_EQ(glyphs.size(), 2u);
  for (const Rec& g : glyphs) {
    EXPECT_EQ(g.bytes[2], 0x01);
    EXPECT_EQ(g.i32(24), g.i32(8));
    EXPECT_EQ(g.i32(28), g.i32(12));
    // Every point lies inside the bounds (28.4 from the corner).
    const int32_t w = (g.i32(16) - g.i32(8) + 1) * 16, h = (g.i32(20) - g.i32(12) + 1) * 16;
    size_t at = 40;
    uint32_t figures = 0;
    while (at + 12 <= g.bytes.size() && figures < 64) {
      uint32_t segs = GrGet32(g.bytes.data() + at);
      if (segs == 0 && at + 12 > g.bytes.size()) break;
      EXPECT_GE(g.i32(at + 4), 0);
      EXPECT_LE(g.i32(at + 4), w);
      EXPECT_GE(g.i32(at + 8), 0);
      EXPECT_LE(g.i32(at + 8), h);
      at += 12;
      for (uint32_t s = 0; s < segs && at < g.bytes.size(); ++s) at += GrGet32(g.bytes.data() + at) ? 28 : 12;
      ++figures;
      if (at >= g.bytes.size() || (g.bytes.size() - at) < 12) break;
    }
    EXPECT_GT(figures, 0u);
  }
  // "T" stands 30 pixels left of "I" (their outlines start 4 pixels apart).
  EXPECT_LT(glyphs[1].i32(8), glyphs[0].i32(8) - 25);
}

// The outline writer counts every figure, one without segments too, and
// writes nothing past an exactly sized buffer; a shorter one is refused.
TEST(TextOut, OutlineWriterStaysInsideItsBuffer) {
  zplat::gdi::PathBuilder b;
  b.moveTo(zplat::gdi::fixPoint(1, 1));
  b.moveTo(zplat::gdi::fixPoint(2, 2)).lineTo(zplat::gdi::fixPoint(3, 2)).bezierTo(
      zplat::gdi::fixPoint(4, 4), zplat::gdi::fixPoint(5, 5), zplat::gdi::fixPoint(6, 6));
  b.close();
  auto path = b.create();
  const int64_t n = GrBuildGlyphOutline(path.get(), nullptr, nullptr, 0, 0, 0);
  ASSERT_EQ(n, 4 + 12 + 12 + 12 + 28);
  std::vector<BYTE> exact(static_cast<size_t>(n));
  int closed = 0;
  ASSERT_EQ(GrBuildGlyphOutline(path.get(), &closed, exact.data(), exact.size(), -16, 0), n);
  EXPECT_EQ(GrGet32(exact.data()), 3u + 3 + 3 + 7 + 1);
  EXPECT_EQ(GrGet32(exact.data() + 4), 0u);   // the lone point's figure
  EXPECT_EQ(GrGetI32(exact.data() + 8), 0);   // 16 - 16
  EXPECT_EQ(closed, 1);
  std::vector<BYTE> shorter(static_cast<size_t>(n - 1));
  EXPECT_EQ(GrBuildGlyphOutline(path.get(), nullptr, shorter.data(), shorter.size(), 0, 0), -1);
  zplat::gdi::PathBuilder bad;
  bad.rawBatch(PD_BEGINSUBPATH | PD_BEZIERS, {zplat::gdi::fixPoint(0, 0), zplat::gdi::fixPoint(1, 1)});
  EXPECT_EQ(GrBuildGlyphOutline(bad.create().get(), nullptr, nullptr, 0, 0, 0), -1);
}

// Bitmap text through the hook: the 0x56 font record, downloads and a run
// for upright text; rotated text per glyph with references.
TEST(TextOut, BitmapTextThroughTheHook) {
  Text t;
  t.dev.pdev->textAsBitmaps = 1;
  zplat::gdi::TextCall c = call(u"ABA");
  ASSERT_EQ(t.draw(c), TRUE);
  auto rs = t.records();
  EXPECT_EQ(ops(only(rs, 0x56)), "56");
  EXPECT_EQ(ops(only(rs, 0x54)), "54 54");
  EXPECT_EQ(ops(only(rs, 0x55)), "55");
  c.escapement = 90;
  c.iUniq = 5;
  ASSERT_EQ(t.draw(c), TRUE);
  rs = t.records();
  auto glyphs = only(rs, 0x53);
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[0].bytes[2], 0x08);
  EXPECT_EQ(glyphs[2].bytes[2], 0x48);  // the second A refers to the first
}

// Raster mode hands the call to the engine: the band gets the same pixels
// as the engine's own rendering.
TEST(TextOut, RasterModeDrawsLikeTheEngine) {
  Text t;
  t.dev.pdev->rasterMode = 1;
  zplat::gdi::Bitmap mine({BMF_24BPP, 300, 300}), engine({BMF_24BPP, 300, 300});
  mine.fill(0xFFFFFF);
  engine.fill(0xFFFFFF);
  mine.so()->dhpdev = reinterpret_cast<DHPDEV>(t.dev.pdev);
  zplat::gdi::TextCall c = call(u"HI", {20, 100});
  c.opaque = {10, 60, 120, 110};
  c.extra = {{20, 105, 60, 107}};
  zplat::gdi::DrawHooks h;
  h.textOut = DrvTextOut;
  auto grey = zplat::gdi::solidBrush(0xC0C0C0);
  ASSERT_EQ(zplat::gdi::drawText(&h, mine.so(), c, nullptr, t.black.get(), grey.get(), kTextOutCopyPen), TRUE);
  ASSERT_EQ(zplat::gdi::drawText(nullptr, engine.so(), c, nullptr, t.black.get(), grey.get(), kTextOutCopyPen), TRUE);
  int ink = 0, greyPixels = 0;
  for (LONG y = 0; y < 300; ++y)
    for (LONG x = 0; x < 300; ++x) {
      ASSERT_EQ(zplat::gdi::getPixel(mine.so(), x, y), zplat::gdi::getPixel(engine.so(), x, y)) << x << "," << y;
      ink += zplat::gdi::getPixel(mine.so(), x, y) == 0;
      greyPixels += zplat::gdi::getPixel(mine.so(), x, y) == 0xC0C0C0;
    }
  EXPECT_GT(ink, 80);
  EXPECT_GT(greyPixels, 3000);
  EXPECT_TRUE(t.records().empty());
}

}  // namespace
}  // namespace zelt::test

namespace zelt::test {
namespace {

// The Japanese rules compare Shift-JIS bytes, so they hold under ANSI code
// page 932 only: a family name starting with the full-width D, F, G sends
// outlines, the printer's own Mincho face prints bitmap text by name, and a
// name of double-byte characters is cut at a whole character before the
// EUDC suffix.
TEST(TextOut, JapaneseRulesUnderCodePage932) {
  useFreshRoot();
  for (UINT cp : {932u, 1252u}) {
    SCOPED_TRACE(cp);
    ASSERT_TRUE(zplat::updateMachine([&](zplat::MachineState& m) { m.ansiCodePage = cp; }));
    {
      Text t;
      zplat::gdi::TextCall c = call(u"A");
      c.familyName = u"\uFF24\uFF26\uFF27 Gothic";
      ASSERT_EQ(t.draw(c), TRUE);
      auto fonts = only(t.records(), 0x50);
      ASSERT_EQ(fonts.size(), 1u);
      EXPECT_EQ(fonts[0].u16(4) & 0x0208, cp == 932 ? 0x0200 : 0x0008);
    }
    {
      Text t;
      t.dev.pdev->textAsBitmaps = 1;
      zplat::gdi::TextCall c = call(u"A");
      c.faceName = u"@\u660E\u671D";
      ASSERT_EQ(t.draw(c), TRUE);
      auto rs = t.records();
      EXPECT_EQ(only(rs, 0x50).size(), cp == 932 ? 1u : 0u);
      EXPECT_EQ(only(rs, 0x56).size(), cp == 932 ? 0u : 1u);
      EXPECT_EQ(only(rs, 0x52).size(), cp == 932 ? 1u : 0u);
    }
    {
      Text t;
      t.dev.pdev->localFontGlyphs = 1;
      zplat::gdi::TextCall c = call(u"A");
      c.iUniq = 0xABC;
      c.faceName = std::u16string(130, u'\u3042');
      c.familyName = u"EUDC";
      ASSERT_EQ(t.draw(c), TRUE);
      auto fonts = only(t.records(), 0x50);
      ASSERT_EQ(fonts.size(), 1u);
      const std::string name = fonts[0].name(24);
      ASSERT_GE(name.size(), 4u);
      EXPECT_EQ(name.substr(name.size() - 4), "_abc");
      EXPECT_LE(name.size(), 259u);
      if (cp == 932) {
        EXPECT_EQ(name.size(), 4u + 254u);  // 127 whole characters of 2 bytes
        EXPECT_EQ(uint8_t(name[name.size() - 6]), 0x82);
      }
    }
  }
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 1252; }));
}

// The bitmap font record is cleared whole: bytes left in the caller's
// record never reach the 0x56 name or stretch its length.
TEST(TextOut, BitmapFontRecordStartsClear) {
  DrawDevice dev;
  FontSpec spec;
  spec.face = openFace("synthetic");
  spec.xform = scaledXform(40, 1000);
  FONTOBJ* fo = createFontObject(spec);
  StringSpec s;
  s.text = u"A";
  STROBJ* so = createStringObject(fo, s);
  GrTextMetrics m{};
  ASSERT_TRUE(GrComputeTextMetrics(FONTOBJ_pxoGetXform(fo), FONTOBJ_pifi(fo), &m));
  GrFontRecord rec;
  std::memset(&rec, 0xA5, sizeof rec);
  ASSERT_EQ(GrBuildFontRecordBitmap(dev.pdev, so, fo, FONTOBJ_pifi(fo), &m, &rec), 1);
  auto rs = split(dev.records());
  ASSERT_EQ(rs.size(), 1u);
  EXPECT_EQ(rs[0].op, 0x56);
  EXPECT_EQ(rs[0].u16(14), 48);  // "ZELT Synthetic": L = 14, (14 + 36) & ~3
  EXPECT_EQ(rs[0].name(32), "ZELT Synthetic");
  for (size_t i = 32 + 14; i < rs[0].bytes.size(); ++i) EXPECT_EQ(rs[0].bytes[i], 0) << i;
  for (size_t i = 24; i < 32; ++i) EXPECT_EQ(rs[0].bytes[i], 0) << i;
  destroyStringObject(so);
  destroyFontObject(fo);
}

}  // namespace
}  // namespace zelt::test

namespace zelt::test {
namespace {

// A transform of zeros (no size) and a face without units per em still
// draw: every metric is 0 and the records say so.
TEST(TextOut, ZeroSizedFontsGoOutAsZeros) {
  Text t;
  zplat::gdi::TextCall c = call(u"AB");
  c.emPixels = 0;
  ASSERT_EQ(t.draw(c), TRUE);
  auto fonts = only(t.records(), 0x50);
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0].u16(10), 0);
  EXPECT_EQ(fonts[0].u16(12), 0);
  EXPECT_EQ(fonts[0].u16(20), 0);
  // fwdUnitsPerEm 0 in the metrics the hook reads.
  FontSpec spec;
  spec.face = openFace("synthetic");
  spec.xform = scaledXform(40, 1000);
  FONTOBJ* fo = createFontObject(spec);
  IFIMETRICS* ifi = FONTOBJ_pifi(fo);
  ifi->fwdUnitsPerEm = 0;
  GrTextMetrics m{};
  ASSERT_TRUE(GrComputeTextMetrics(FONTOBJ_pxoGetXform(fo), ifi, &m));
  EXPECT_EQ(m.emWidth, 0);
  EXPECT_EQ(m.emHeight, 0);
  EXPECT_EQ(m.ascent, 32);
  destroyFontObject(fo);
}

}  // namespace
}  // namespace zelt::test

namespace zelt::test {
namespace {

// A fixed advance of 0xFFFFFFFF with positions near the end of the range:
// device text goes per glyph, outlines and bitmaps clamp their corners, and
// nothing wraps or fails.
TEST(TextOut, HugeAdvanceNearTheRangeEnd) {
  for (int mode = 0; mode < 3; ++mode) {
    Text t;
    t.dev.pdev->textAsBitmaps = mode == 2;
    FontSpec fs;
    fs.face = openFace("synthetic");
    fs.xform = scaledXform(20, 1000);
    fs.fsType = mode == 1 ? 4 : -1;
    FONTOBJ* fo = createFontObject(fs);
    StringSpec s;
    s.text = u"ABC";
    s.fixedAdvance = 1;
    s.origin = {INT32_MAX - 50, INT32_MIN + 50};
    STROBJ* so = createStringObject(fo, s);
    so->ulCharInc = 0xFFFFFFFF;
    EXPECT_EQ(DrvTextOut(t.dev.surface, so, fo, nullptr, nullptr, nullptr, t.black.get(), nullptr, nullptr, kTextOutCopyPen),
              TRUE)
        << mode;
    auto rs = t.records();
    if (mode < 2) {
      EXPECT_EQ(only(rs, 0x51).size(), 3u) << mode;
    }
    destroyStringObject(so);
    destroyFontObject(fo);
  }
}

}  // namespace
}  // namespace zelt::test
