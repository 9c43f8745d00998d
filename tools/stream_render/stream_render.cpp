/*
 * Draws one page of a decoded printer stream as RGB pixels at a chosen, lower resolution.
 * renderPage checks the page and its limits, then takes one of two paths: a raster page is
 * assembled whole, while another page is drawn band by band, with a new Player for each band
 * replaying the page's records from its start. Both paths hand full-resolution rows to Reducer,
 * which sums them into output pixels and averages them at the end. Records must be played in
 * stream order, because drawing records use the colours, clip, pen, font and glyphs that earlier
 * records left in the Player. Opened faces and decoded images are shared between bands; the rest
 * of the drawing state is rebuilt by the replay.
 */
#include "stream_render.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "glyph_decoder.h"
#include "stream/le_bytes.h"
#include "stream/record_layout.h"
#include "zplat/font_host.h"
#include "zplat/freetype_font.h"
#include "zplat/gdi_host.h"

namespace zelt::render {
namespace {

namespace gdi = zplat::gdi;
namespace zfont = zplat::font;

// The longest side of a page drawn, in pixels.
constexpr uint32_t kMaxSide = 1u << 20;
// A band of the page is at most this many bytes of 24-bit rows.
constexpr uint64_t kBandBytes = uint64_t(16) << 20;
// Glyph bitmaps larger than this are not drawn (a glyph is far smaller).
constexpr uint64_t kMaxGlyphBytes = uint64_t(1) << 24;
// Applied to both sides before the byte count is worked out. Two sides at this limit still make
// 4096 x 32768 bytes, 128 MiB, so kMaxGlyphBytes is needed as well.
constexpr int32_t kMaxGlyphSide = 1 << 15;
// The font record's pitch and family byte: fixed pitch, and the families
// of faces with serifs and of typewriter faces.
constexpr uint8_t kFixedPitch = 1, kFamilyRoman = 0x10, kFamilyModern = 0x30;
// Device text with a larger em is drawn as boxes: a face's glyph bitmap
// there would take hundreds of megabytes (17 inches at 600 dpi is no text).
constexpr uint16_t kMaxEm = 10000;
// Style flags of the font records: simulated italic and bold.
constexpr uint16_t kItalicSimulation = 0x0001, kBoldSimulation = 0x0002;
// Decoded images kept across bands, in bytes of 24-bit pixels.
constexpr uint64_t kImageCacheBytes = uint64_t(256) << 20;

// The printer's fill colours are red, green, blue bytes; the engine's 24-bit
// colours 0x00RRGGBB.
uint32_t rgbAt(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

// A ROP of the fill and path records as a GDI mix: the printer's codes are
// (mix - 1) x 0x11, except that 0xFF draws black and 0x00 white.
MIX mixOfRop(uint8_t rop) {
  // These two come before the division, which would swap them: 0xFF / 0x11 + 1 is 16, R2_WHITE,
  // and 0 / 0x11 + 1 is 1, R2_BLACK.
  if (rop == 0xFF) return R2_BLACK;
  if (rop == 0x00) return R2_WHITE;
  // 0xCC gives 12 + 1 = 13, R2_COPYPEN; 0xAA gives 10 + 1 = 11, R2_NOP. A code that is no multiple
  // of 0x11 has no such mix and is drawn as a plain copy.
  if (rop % 0x11 == 0) return rop / 0x11 + 1;
  return R2_COPYPEN;
}

// A one-bit glyph, the leftmost pixel in the high bit of a byte. The Player keeps those that later
// records may refer to in its glyphs_ map.
struct Glyph {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rows;  // (width + 7) / 8 bytes a row, top row first
};

// Reads a glyph bitmap (raw rows or run-coded) of `count` bytes at `bits`.
bool readGlyph(const uint8_t* bits, uint64_t count, int32_t width, int32_t height, uint8_t compression, Glyph* out,
               std::string* why) {
  // Negative sizes must be refused here, since the casts to uint64_t below would turn them into
  // huge counts.
  if (width < 0 || height < 0 || width > kMaxGlyphSide || height > kMaxGlyphSide) {
    *why = "glyph size " + std::to_string(width) + " x " + std::to_string(height) + " is out of range";
    return false;
  }
  // Rows are padded to whole bytes: a glyph of 10 x 12 takes (10 + 7) / 8 = 2 bytes a row, 24 in
  // all.
  const uint64_t raw = uint64_t(width + 7) / 8 * uint64_t(height);
  if (raw > kMaxGlyphBytes) {
    *why = "glyph of " + std::to_string(raw) + " bytes is too large to draw";
    return false;
  }
  out->width = width;
  out->height = height;
  // The buffer gets its full size before either form is read, so both write into exactly `raw`
  // bytes. On a later failure it may be partly filled, and the callers drop the glyph.
  out->rows.assign(raw, 0);
  if (compression == 0) {
    // Raw rows may be followed by spare bytes, which are ignored; fewer bytes than the size calls
    // for is a failure, as the copy would run past the input.
    if (count < raw) {
      *why = "raw glyph of " + std::to_string(raw) + " bytes has " + std::to_string(count);
      return false;
    }
    std::copy(bits, bits + raw, out->rows.begin());
    return true;
  }
  if (compression == 2) return stream::decodeGlyphBits(bits, count, out->rows.data(), raw, why);
  *why = "glyph compression " + std::to_string(compression) + " is neither 0 nor 2";
  return false;
}

// Faces for device text, opened once per page drawing.
class Faces {
 public:
  // An entry of the cache. An entry without a face is kept too, so a missing font is not looked
  // for again at the next font record.
  struct Face {
    std::shared_ptr<zfont::Face> face;  // NULL: no font, boxes
    std::string shown;                  // the face's name, for the report
  };
  // Finds or opens the face for a font record. The reference stays valid while this object lives,
  // because inserting into a std::map does not move its other entries.
  const Face& of(const std::string& name, uint8_t pitchAndFamily) {
    // The byte is part of the key because it can change the face chosen for the same name.
    // renderPage cuts the key at its last slash to get the name back, so a name may itself hold
    // slashes.
    const std::string key = name + "/" + std::to_string(pitchAndFamily);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second;
    Face f;
    std::shared_ptr<zfont::Face> synthetic = zfont::openFace("synthetic");
    std::string syntheticName;
    if (synthetic)
      for (char16_t c : synthetic->info().face) syntheticName += char(c);
    // The synthetic face is used when it is asked for by its own name; otherwise it is the
    // fallback when no DejaVu file can be opened.
    if (synthetic && name == syntheticName) {
      f.face = synthetic;
    } else {
      // DejaVu by the name's kind, through a registered provider.
      auto has = [&](const char* w) { return name.find(w) != std::string::npos; };
      // The low two bits hold the pitch, the high four the family. 0x31 is mono by both tests;
      // 0x12 has pitch 2 and family 0x10, so it is serif unless the name says mono. Mono wins over
      // serif.
      const bool mono = (pitchAndFamily & 3) == kFixedPitch || (pitchAndFamily & 0xF0) == kFamilyModern ||
                        has("Mono") || has("Courier");
      const bool serif = !mono && ((pitchAndFamily & 0xF0) == kFamilyRoman || has("Serif") || has("Times"));
      const std::string file = zfont::dejaVuFile(mono ? "mono" : serif ? "serif" : "sans");
      if (!file.empty()) f.face = zfont::openFace(file);
      // With the synthetic face missing as well, the pointer stays null and deviceChar draws
      // boxes.
      if (!f.face) f.face = synthetic;
    }
    if (f.face)
      for (char16_t c : f.face->info().face) f.shown += c < 0x80 ? char(c) : '?';
    else
      f.shown = "boxes";
    return faces_.emplace(key, f).first->second;
  }
  const std::map<std::string, Face>& all() const { return faces_; }

 private:
  std::map<std::string, Face> faces_;
};

// Plays a page's records onto one band of the page (rows top .. top +
// height), keeping the printer's state as the records set it.
class Player {
 public:
  // The pointers are borrowed and must outlive the Player. The band has to be a 24-bit bitmap,
  // since plot writes three bytes a pixel. `report` may be null, which silences skip; `images` and
  // `imageBytes` carry decoded images from one band to the next.
  Player(SURFOBJ* band, LONG top, uint64_t maxImagePixels, Faces* faces, Report* report,
         std::map<size_t, std::shared_ptr<gdi::Bitmap>>* images, uint64_t* imageBytes)
      : band_(band),
        top_(top),
        maxImagePixels_(maxImagePixels),
        faces_(faces),
        report_(report),
        images_(images),
        imageBytes_(imageBytes) {}

  // Plays one record: state records change fields, drawing records use them at once. `index` must
  // name the same record in each band, as it is the key of the image cache.
  void play(const stream::Item& item, size_t index) {
    const uint8_t* r = item.bytes.data();
    const uint64_t len = item.bytes.size();
    index_ = index;
    item_ = &item;
    if (len < 4) return;
    switch (r[grr::kOp]) {
      case grr::kFill: {
        const uint8_t flags = r[grFill::kFlags];
        // The colours lie packed, with optional ones left out, so `c` moves on only past those
        // present. The pen colour is at byte 6 after an opaque background and at byte 3 without
        // one.
        const uint8_t* c = r + grFill::kColours;
        fg_ = rgbAt(c);
        c += 3;
        opaque_ = flags & grFill::kOpaque;
        if (opaque_) {
          bg_ = rgbAt(c);
          c += 3;
        } else {
          // A fill without a background colour puts back white, so that an earlier opaque fill
          // does not leak into later patterns.
          bg_ = 0xFFFFFF;
        }
        if (flags & grFill::kPen) pen_ = rgbAt(c);
        return;
      }
      case grr::kRop:
        rop_ = r[grState::kValue];
        return;
      case grr::kBackground:
        transparent_ = r[grState::kValue] == 1;
        return;
      case grr::kPen:
        dashStep_ = r[grState::kValue];
        penWidth_ = GrGet16(r + grState::kPenWidth);
        dashPattern_ = GrGet32(r + grState::kPenPattern);
        return;
      case grr::kDashOffset:
        dashOffset_ = r[grState::kValue];
        return;
      case grr::kLineCap:
        cap_ = r[grState::kValue];
        return;
      case grr::kLineJoin:
        join_ = r[grState::kValue];
        miter_ = GrGet32(r + grState::kMiter);
        return;
      // All three fields go together: clip() hands clip_ to the engine, while inClip tests
      // clipRects_ for text.
      case grr::kClipNone:
        clipped_ = false;
        clip_.reset();
        clipRects_.clear();
        return;
      case grr::kPattern:
        pattern(r, len);
        return;
      case grr::kRectangle:
        rectangle(r, len);
        return;
      case grr::kPathBezier:
      case grr::kPathLines:
        path(r, len);
        return;
      case grr::kSpans:
        spans(r, len);
        return;
      case grr::kImage:
        image(r, len);
        return;
      case grr::kFontSelect:
      case grr::kFontSelectEx:
        fontSelect(r, len);
        return;
      case grr::kGlyphRun:
        glyphRun(r, len);
        return;
      case grr::kGlyphPosition:
        glyphPosition(r, len);
        return;
      case grr::kGlyphCached:
      case grr::kGlyphUncached:
        glyphBitmap(r, len);
        return;
      case grr::kGlyphDownload:
        glyphDownload(r, len);
        return;
      case grr::kPositionRun:
        positionRun(r, len);
        return;
      default:
        return;  // page start and end: nothing to draw
    }
  }

 private:
  // Counts a record that could not be drawn and keeps the reason of the first one. In bands after
  // the first the report is null and nothing is counted.
  void skip(const std::string& reason) {
    if (!report_) return;
    if (report_->skipped++ == 0)
      report_->firstSkipped = "offset " + std::to_string(item_->offset) + ": " + item_->text + " " + reason;
  }

  // Turns a page row into a band row. The clamp to about 67 million leaves room for 28.4 fixed
  // point: 67108863 x 16 still fits 32 bits.
  LONG y(int64_t v) const { return LONG(std::clamp<int64_t>(v - top_, INT32_MIN / 32, INT32_MAX / 32)); }
  // Bands span the full page width, so a column needs the clamp but no offset.
  LONG x(int64_t v) const { return LONG(std::clamp<int64_t>(v, INT32_MIN / 32, INT32_MAX / 32)); }

  // Null tells the engine to draw without a clip.
  CLIPOBJ* clip() const { return clipped_ ? clip_.get() : nullptr; }
  // Keeps patterns in step across bands. For a band at row 100 the origin is -(100 % 32) = -4, so
  // its first row takes pattern row 4, as page row 100 would; this holds for pattern sides that
  // divide 32. The point is a member because callers pass on its address.
  POINTL* brushOrigin() {
    origin_ = POINTL{0, LONG(-(top_ % 32))};
    return &origin_;
  }
  // The low byte of a MIX is for foreground pixels, the next one for the background. R2_NOP there
  // leaves the page visible through a transparent pattern's background.
  MIX mix() const {
    const MIX fore = mixOfRop(rop_);
    return (transparent_ ? MIX(R2_NOP) << 8 : fore << 8) | fore;
  }

  // The brush the fill state and the last pattern record give.
  gdi::BrushPtr brush() {
    // Bit 0 of a two-colour pattern takes the background, white if the fill is not opaque, and bit
    // 1 the foreground. The table is held in xlate_ so that it outlives this call while the brush
    // is in use.
    if (patternKind_ == 1 && patternBits_) {
      xlate_ = gdi::xlateTable({opaque_ ? bg_ : 0xFFFFFF, fg_});
      if (!xlate_) return nullptr;
      return gdi::patternBrush(patternBits_->so(), xlate_.get());
    }
    // A colour pattern brings its own pixels, so the fill colours play no part and no table is
    // passed.
    if (patternKind_ == 2 && patternBits_) return gdi::patternBrush(patternBits_->so(), nullptr);
    return gdi::solidBrush(fg_);
  }

  void pattern(const uint8_t* r, uint64_t len) {
    const uint32_t count = GrGet16(r + grPattern::kByteCount);
    const uint32_t side = r[grPattern::kSide];
    // The old pattern is dropped before the new one is checked, so a record that fails leaves a
    // solid brush instead of the previous pattern.
    patternKind_ = 0;
    patternBits_.reset();
    if (count == 0) return;  // a solid brush
    const bool colour = r[grPattern::kFlags] & grPattern::kColour;
    // The count must match the side exactly: side 8 takes 8 x 8 / 8 = 8 bytes in two colours and 8
    // x 8 x 3 = 192 in full colour.
    if (side == 0 || count != (colour ? side * side * 3 : side * side / 8) || grPattern::kBytes + count > len) {
      skip("pattern of side " + std::to_string(side) + " does not hold " + std::to_string(count) + " bytes");
      return;
    }
    auto bmp = std::make_unique<gdi::Bitmap>(
        gdi::BitmapSpec{colour ? ULONG(BMF_24BPP) : ULONG(BMF_1BPP), LONG(side), LONG(side), true});
    if (!bmp->ok()) return;
    SURFOBJ* so = bmp->so();
    // Rows are packed in the record but lie lDelta bytes apart in the bitmap, so they are copied
    // one at a time.
    const uint32_t rowBytes = colour ? side * 3 : side / 8;
    for (uint32_t row = 0; row < side; ++row)
      std::copy(r + grPattern::kBytes + row * rowBytes, r + grPattern::kBytes + (row + 1) * rowBytes,
                static_cast<uint8_t*>(so->pvScan0) + int64_t(row) * so->lDelta);
    patternBits_ = std::move(bmp);
    // Set last, once the bits are in place: a nonzero kind goes with a bitmap in patternBits_.
    patternKind_ = colour ? 2 : 1;
  }

  // A rectangle as a path of one figure (band coordinates).
  static gdi::PathPtr rectPath(const RECTL& rc) {
    return gdi::PathBuilder()
        .moveTo(gdi::fixPoint(rc.left, rc.top))
        .lineTo(gdi::fixPoint(rc.right, rc.top))
        .lineTo(gdi::fixPoint(rc.right, rc.bottom))
        .lineTo(gdi::fixPoint(rc.left, rc.bottom))
        .close()
        .create();
  }

  void fillRect(const RECTL& rc) {
    // Empty and inverted rectangles draw nothing. Without this test an inverted one would still
    // form a path with an area and be filled.
    if (rc.left >= rc.right || rc.top >= rc.bottom) return;
    gdi::PathPtr p = rectPath(rc);
    gdi::BrushPtr b = brush();
    if (!p || !b) return;
    gdi::drawFillPath(nullptr, band_, p.get(), clip(), b.get(), brushOrigin(), mix(), 0);
  }

  // Replaces the clip; nothing is intersected with the old one. The list and the engine's clip
  // object are set together, so engine drawing and the pixel tests of text agree. An empty list
  // still counts as a clip, and inClip then lets no pixel through.
  void setClipRects(std::vector<RECTL> rects) {
    clipRects_ = std::move(rects);
    clip_ = gdi::clipRects(clipRects_);
    clipped_ = true;
  }

  void rectangle(const uint8_t* r, uint64_t len) {
    const uint8_t kind = r[grRect::kKind];
    const uint8_t* p = r + grRect::kRect;
    (void)len;
    // Right and bottom are exclusive. The rows are moved into the band here, so both the fill and
    // the clip below work in band coordinates.
    RECTL rc{x(GrGetI32(p)), y(GrGetI32(p + 4)), x(GrGetI32(p + 8)), y(GrGetI32(p + 12))};
    if (kind == 1) {
      fillRect(rc);
    } else if (kind == 5) {
      setClipRects({rc});
    } else {
      skip("of kind " + std::to_string(kind));
    }
  }

  // The figures of a path or outline record from `at` into `pb`, moved by
  // (dx, dy) in 28.4; false when they do not fit the record.
  bool figures(const uint8_t* r, uint64_t len, uint64_t at, uint64_t values, bool closed, int64_t dx, int64_t dy,
               gdi::PathBuilder* pb) {
    // The sum is made in 64 bits and clamped, so a point near the 32-bit limits ends at the edge
    // instead of wrapping round.
    auto pt = [&](const uint8_t* q) {
      return POINTFIX{FIX(std::clamp<int64_t>(GrGetI32(q) + dx, INT32_MIN, INT32_MAX)),
                      FIX(std::clamp<int64_t>(GrGetI32(q + 4) + dy, INT32_MIN, INT32_MAX))};
    };
    // `values` counts 32-bit words. A figure's head (segment count, x, y) and a line (type, x, y)
    // are 3 words each, a Bezier (type and three points) is 7. A triangle of a start and two lines
    // uses 3 + 3 + 3 = 9 words, 36 bytes.
    uint64_t counted = 0;
    bool any = false;
    while (counted + 3 <= values && at + 12 <= len) {
      const uint64_t segments = GrGet32(r + at);
      pb->moveTo(pt(r + at + 4));
      at += 12;
      counted += 3;
      // The segment count comes from the record, but each pass uses up at least 12 bytes or
      // returns, so an absurd count ends at the record's end.
      for (uint64_t k = 0; k < segments; ++k) {
        if (at + 4 > len) return false;
        const uint32_t type = GrGet32(r + at);
        if (type == 0 && at + 12 <= len) {
          pb->lineTo(pt(r + at + 4));
          at += 12;
          counted += 3;
        } else if (type == 1 && at + 28 <= len) {
          pb->bezierTo(pt(r + at + 4), pt(r + at + 12), pt(r + at + 20));
          at += 28;
          counted += 7;
        } else {
          return false;
        }
      }
      if (closed) pb->close();
      any = true;
    }
    // A record without a single figure counts as one that does not fit.
    return any;
  }

  void path(const uint8_t* r, uint64_t len) {
    const uint8_t flags = r[grPath::kFlags];
    // The low three bits choose the use: 0 strokes in the fill colour, 1 and 2 fill, 3 and 4 fill
    // and then stroke in the pen colour, 5 sets the clip. Flag 0x08 closes the figures.
    const uint8_t use = flags & 7;
    gdi::PathBuilder pb;
    if (!figures(r, len, grPath::kFigures, GrGet32(r + grPath::kValueCount), flags & 0x08, 0, -int64_t(top_) * 16,
                 &pb)) {
      skip("whose figures do not fit it");
      return;
    }
    gdi::PathPtr p = pb.create();
    if (!p) return;
    // A path used as a clip paints nothing; it changes what later records may touch.
    if (use == 5) {
      clipToPath(p.get());
      return;
    }
    // Uses 2 and 4 fill by the winding rule, 1 and 3 by the even-odd rule.
    if (use >= 1 && use <= 4) {
      gdi::BrushPtr b = brush();
      if (b)
        gdi::drawFillPath(nullptr, band_, p.get(), clip(), b.get(), brushOrigin(), mix(),
                          (use == 2 || use == 4) ? FP_WINDINGMODE : 0);
    }
    // Stroked after the fill, so that the outline lies on top of it.
    if (use == 0 || use == 3 || use == 4) stroke(p.get(), use == 0 ? fg_ : pen_);
    if (use > 5) skip("of use " + std::to_string(use));
  }

  // The pen's 32 steps as a style of dash and gap lengths in pixels.
  std::vector<int64_t> dashes(bool* startGap) const {
    *startGap = false;
    // An empty style means a solid line. A pattern of all ones or all zeros has no change from
    // dash to gap, and a step of 0 would give runs without length.
    if (dashPattern_ == 0xFFFFFFFFu || dashPattern_ == 0 || dashStep_ == 0) return {};
    uint32_t bits = dashPattern_;
    // Offset 0 is taken apart below because shifting a 32-bit value by 32 is undefined.
    const unsigned offset = dashOffset_ % 32;
    bits = offset ? (bits << offset) | (bits >> (32 - offset)) : bits;
    // Runs that wrap round would pair a dash with a dash: start at a run.
    for (int k = 0; k < 32 && ((bits >> 31) & 1) == (bits & 1); ++k) bits = (bits << 1) | (bits >> 31);
    *startGap = !(bits >> 31);
    // The first and last bits now differ, so the runs come in pairs of dash and gap. With pattern
    // 0xF0F0F0F0 and step 2 this gives eight runs of 8 pixels, a dash first. 0xC0000001 is turned
    // to 0x00000007: a gap of 29 steps, then a dash of 3, with startGap set.
    std::vector<int64_t> runs;
    int bit = -1;
    for (int i = 31; i >= 0; --i) {
      const int b = (bits >> i) & 1;
      if (b != bit) runs.push_back(0);
      runs.back() += dashStep_;
      bit = b;
    }
    return runs;
  }

  // Strokes a path in the given colour with the pen's width, dashes, caps and joins. Patterns do
  // not apply to strokes: the brush is solid.
  void stroke(PATHOBJ* p, uint32_t colour) {
    bool startGap = false;
    const std::vector<int64_t> style = dashes(&startGap);
    const FLONG flags = startGap ? LA_STARTGAP : 0;
    gdi::LineAttrs la;
    // A pen of width 0 or 1 becomes a cosmetic line, which is one pixel wide and has no caps or
    // joins; its dash lengths are integers, those of a geometric line floats.
    if (penWidth_ <= 1) {
      std::vector<LONG> entries(style.begin(), style.end());
      la = gdi::cosmeticLine(entries, flags);
    } else {
      std::vector<FLOATL> entries(style.begin(), style.end());
      const ULONG join = join_ == 1 ? JOIN_BEVEL : join_ == 2 ? JOIN_MITER : JOIN_ROUND;
      const ULONG cap = cap_ == 1 ? ENDCAP_BUTT : cap_ == 2 ? ENDCAP_SQUARE : ENDCAP_ROUND;
      // The miter limit is in 256ths and at least 1: the default 2560 gives 10.0, and a value of
      // 100 is raised to 256, giving 1.0.
      la = gdi::geometricLine(FLOATL(penWidth_), join, cap, FLOATL(std::max<uint32_t>(miter_, 256) / 256.0), entries,
                              flags);
    }
    gdi::BrushPtr b = gdi::solidBrush(colour);
    gdi::XformPtr xo = gdi::xformIdentity();
    if (!b || !xo) return;
    // Both halves of the mix are the same, so the background state of patterns has no effect on
    // lines.
    const MIX fore = mixOfRop(rop_);
    gdi::drawStrokePath(nullptr, band_, p, clip(), xo.get(), b.get(), brushOrigin(), la.get(), fore << 8 | fore);
  }

  // A clip path becomes the band's rectangles it covers.
  void clipToPath(PATHOBJ* p) {
    // The path is filled with ones into a zeroed one-bit mask of the band's size, and the mask is
    // read back as rectangles. Rectangles serve both the engine's clip and inClip, which has no
    // use for a path.
    const LONG w = band_->sizlBitmap.cx, h = band_->sizlBitmap.cy;
    gdi::Bitmap mask(gdi::BitmapSpec{BMF_1BPP, w, h, true});
    if (!mask.ok()) return;
    mask.fill(0);
    gdi::BrushPtr one = gdi::solidBrush(1);
    if (!one) return;
    // Drawn without a clip, so the result replaces the earlier clip and is not cut by it.
    gdi::drawFillPath(nullptr, mask.so(), p, nullptr, one.get(), nullptr, R2_COPYPEN << 8 | R2_COPYPEN, FP_WINDINGMODE);
    std::vector<RECTL> rects;
    const SURFOBJ* so = mask.so();
    for (LONG row = 0; row < h; ++row) {
      const uint8_t* bits = static_cast<const uint8_t*>(so->pvScan0) + int64_t(row) * so->lDelta;
      // Each run of set bits becomes a rectangle one row high with an exclusive right side: a row
      // that begins 00111000 gives columns 2 to 5, that is pixels 2, 3 and 4.
      for (LONG col = 0; col < w;) {
        if (!((bits[col / 8] >> (7 - col % 8)) & 1)) {
          ++col;
          continue;
        }
        LONG end = col;
        while (end < w && ((bits[end / 8] >> (7 - end % 8)) & 1)) ++end;
        rects.push_back(RECTL{col, row, end, row + 1});
        col = end;
      }
    }
    setClipRects(std::move(rects));
  }

  // A span region: its parts gathered, then the bounds filled through them.
  void spans(const uint8_t* r, uint64_t len) {
    const uint8_t flags = r[grPath::kFlags];
    // A region can be spread over several records: 0x02 begins a new one, records without it add
    // to the list, and 0x08 marks the record after which the region is filled.
    if (flags & 0x02) spanRects_.clear();
    const bool wide = flags & 0x10;
    // A span is a row, a left and a right, each of 4 bytes in the wide form and 2 in the narrow
    // one. A partial span at the end of the record is not read.
    const uint64_t size = wide ? 12 : 6;
    for (uint64_t at = grPath::kSpans; at + size <= len; at += size) {
      const uint8_t* p = r + at;
      const int64_t row = wide ? GrGetI32(p) : GrGetI16(p);
      const int64_t left = wide ? GrGetI32(p + 4) : GrGetI16(p + 2);
      const int64_t right = wide ? GrGetI32(p + 8) : GrGetI16(p + 4);
      // The right end is inclusive, so left 5 and right 5 is one pixel and becomes the rectangle 5
      // to 6. A right end before the left one is an empty span.
      if (right < left) continue;
      spanRects_.push_back(RECTL{x(left), y(row), x(right + 1), y(row + 1)});
    }
    // Without the closing flag the spans wait in spanRects_ for the next record.
    if (!(flags & 0x08)) return;
    const uint8_t* b = r + grr::kBounds;
    const RECTL bounds{x(GrGetI32(b)), y(GrGetI32(b + 4)), x(GrGetI32(b + 8)), y(GrGetI32(b + 12))};
    // The region stands for the clip while it is filled.
    std::vector<RECTL> kept = clipRects_;
    // Saved apart from the list, because an empty list can mean either no clip or a clip that lets
    // nothing through.
    const bool wasClipped = clipped_;
    setClipRects(std::move(spanRects_));
    // A moved-from vector has no defined content, so it is emptied for the next region.
    spanRects_.clear();
    fillRect(bounds);
    // The clip object is rebuilt from the saved list, so later records see the clip that was set
    // before the region.
    if (wasClipped) {
      setClipRects(std::move(kept));
    } else {
      clipped_ = false;
      clip_.reset();
      clipRects_.clear();
    }
  }

  // The image record as an engine bitmap (24 bits), kept for later bands
  // while the cache has room.
  std::shared_ptr<gdi::Bitmap> imageBitmap(const uint8_t* r, uint64_t len) {
    // A large image can cross several bands and would otherwise be decoded for each. Null means
    // that there is nothing to draw.
    auto it = images_->find(index_);
    if (it != images_->end()) return it->second;
    const uint64_t width = GrGet32(r + grImage::kSourceWidth), rows = GrGet32(r + grImage::kRows);
    if (width == 0 || rows == 0) return nullptr;
    // Tested before decoding, so an oversized image costs no memory. Both factors are 32-bit
    // values, so the product cannot overflow 64 bits.
    if (width * rows > maxImagePixels_) {
      skip("of " + std::to_string(width) + " x " + std::to_string(rows) + " pixels is too large to draw");
      return nullptr;
    }
    stream::Pixels px;
    std::string why;
    if (!stream::decodeImage(r, len, &px, &why)) {
      skip(why);
      return nullptr;
    }
    auto bmp = std::make_shared<gdi::Bitmap>(gdi::BitmapSpec{BMF_24BPP, LONG(px.width), LONG(px.height), true});
    if (!bmp->ok()) return nullptr;
    SURFOBJ* so = bmp->so();
    for (uint32_t row = 0; row < px.height; ++row) {
      uint8_t* dst = static_cast<uint8_t*>(so->pvScan0) + int64_t(row) * so->lDelta;
      for (uint32_t col = 0; col < px.width; ++col) {
        const uint8_t* src = &px.bytes[(uint64_t(row) * px.width + col) * (px.grey ? 1 : 3)];
        // The engine's 24-bit rows are blue, green, red, while Pixels holds red, green, blue; a
        // grey value goes into all three. src[0] is red or grey, hence the single form of the last
        // line.
        dst[3 * col] = px.grey ? src[0] : src[2];
        dst[3 * col + 1] = px.grey ? src[0] : src[1];
        dst[3 * col + 2] = src[0];
      }
    }
    const uint64_t bytes = uint64_t(px.width) * px.height * 3;
    // With the cache full the bitmap is still returned for this band, and a later band decodes it
    // again. Nothing is evicted.
    if (*imageBytes_ + bytes <= kImageCacheBytes) {
      *imageBytes_ += bytes;
      (*images_)[index_] = bmp;
    }
    return bmp;
  }

  void image(const uint8_t* r, uint64_t len) {
    const int64_t left = GrGetI32(r + grImage::kLeft), top = GrGetI32(r + grImage::kTop);
    const int64_t right = GrGetI32(r + grImage::kRight), bottom = GrGetI32(r + grImage::kBottom);
    // Images wholly outside the band are not decoded.
    if (bottom <= top_ || top >= top_ + band_->sizlBitmap.cy || right <= left || bottom <= top) return;
    std::shared_ptr<gdi::Bitmap> bmp = imageBitmap(r, len);
    if (!bmp) return;
    const LONG bw = bmp->so()->sizlBitmap.cx, bh = bmp->so()->sizlBitmap.cy;
    const int64_t sx = GrGetI32(r + grImage::kSourceX), sy = GrGetI32(r + grImage::kSourceY);
    // With a source origin of (0, 0) the whole bitmap is stretched to the destination.
    RECTL src{0, 0, bw, bh};
    RECTL dst{x(left), y(top), x(right), y(bottom)};
    // The source part is cut to the bitmap and the destination shrinks with it, so the scale stays
    // 1. For a bitmap 100 wide, source x 80 and a destination 40 wide, columns 80 to 100 are drawn
    // over 20 pixels.
    if (sx || sy) {
      // A part of the sent bitmap, drawn pixel for pixel.
      src.left = LONG(std::clamp<int64_t>(sx, 0, bw));
      src.top = LONG(std::clamp<int64_t>(sy, 0, bh));
      src.right = LONG(std::clamp<int64_t>(sx + (right - left), src.left, bw));
      src.bottom = LONG(std::clamp<int64_t>(sy + (bottom - top), src.top, bh));
      dst.right = LONG(dst.left + (src.right - src.left));
      dst.bottom = LONG(dst.top + (src.bottom - src.top));
      if (src.left >= src.right || src.top >= src.bottom) return;
    }
    gdi::BrushPtr b = brush();
    // A ROP4 holds one ROP3 for the foreground and one for the background; with the same code in
    // both, 0xCC becomes 0xCCCC, a plain copy.
    const ROP4 rop4 = ROP4(rop_) << 8 | rop_;
    gdi::drawStretchBltROP(nullptr, band_, bmp->so(), nullptr, clip(), nullptr, nullptr, nullptr, &dst, &src, nullptr,
                           COLORONCOLOR, b.get(), rop4);
  }

  // ---- Text ----
  void fontSelect(const uint8_t* r, uint64_t len) {
    const bool ex = r[grr::kOp] == grr::kFontSelectEx;
    // A new serial sets the glyphs sent under this font apart from those of earlier ones, as it is
    // part of glyphKey. Selecting the same font again also starts with no glyphs.
    ++fontSerial_;
    // Reset in full, so a record that sets less, such as the extended form, inherits no face or
    // ascent from the font before.
    font_ = Font{};
    font_.valid = true;
    font_.pitch = ex ? r[2] : r[3];
    font_.style = GrGet16(r + grFont::kStyle);
    font_.escapement = GrGet16(r + grFont::kEscapement) % 360;
    font_.emWidth = GrGet16(r + grFont::kEmWidth);
    font_.emHeight = GrGet16(r + grFont::kEmHeight);
    const uint64_t nameAt = ex ? grFont::kNameEx : grFont::kName;
    // The name ends at a zero byte or, failing that, at the end of the record.
    for (uint64_t i = nameAt; i < len && r[i]; ++i) font_.name += char(r[i]);
    if (ex) return;  // bitmap text brings its own glyphs
    const Faces::Face& f = faces_->of(font_.name, font_.pitch);
    font_.face = f.face;
    if (f.face) {
      const zfont::FaceInfo& info = f.face->info();
      // Kept at 1 or more because the scale below divides by it.
      const int upem = std::max(1, info.unitsPerEm);
      font_.xform = zfont::scaledXform(font_.emHeight, upem, font_.escapement);
      if (font_.style & kItalicSimulation) {
        // Slanted about 11 degrees: x leans right as y goes up.
        font_.xform.m21 -= 0.2 * font_.xform.m11;
        font_.xform.m22 -= 0.2 * font_.xform.m12;
      }
      // The ascent as the driver measured it: the em's scale, to tenths,
      // rounded.
      const double scale = double(font_.emHeight) / upem;
      // For an em of 100, 2048 units per em and an ascender of 1901, the scaled value 92.82
      // becomes 928 tenths, and (928 + 5) / 10 gives 93.
      font_.ascent = int32_t((int64_t(scale * info.ascender * 10) + 5) / 10);
    } else {
      // Without a face the ascent is four fifths of the em: 40 for an em of 50.
      font_.ascent = font_.emHeight * 4 / 5;
    }
  }

  // Whole-degree sine and cosine times 16384, rounded, as the driver turns
  // positions by the escapement.
  static int64_t isin(int deg) { return std::llround(std::sin(deg * M_PI / 180.0) * 16384.0); }
  // 0 degrees gives 16384, 45 gives 11585 and 90 gives 0. The caller multiplies by a length and
  // shifts right by 14 to take the factor out again.
  static int64_t icos(int deg) { return std::llround(std::cos(deg * M_PI / 180.0) * 16384.0); }

  // Takes band coordinates, like the rectangles, whose right and bottom are exclusive. It searches
  // the list for each pixel, so a clip made from a complex path makes text slow.
  bool inClip(LONG px, LONG py) const {
    if (!clipped_) return true;
    for (const RECTL& rc : clipRects_)
      if (px >= rc.left && px < rc.right && py >= rc.top && py < rc.bottom) return true;
    return false;
  }

  // Sets one pixel at band coordinates; those off the band or outside the clip are dropped. The
  // low byte of a 0x00RRGGBB colour is blue and goes first: 0xFF8000 is stored as 00, 80, FF.
  void plot(LONG px, LONG py, uint32_t colour) {
    if (px < 0 || py < 0 || px >= band_->sizlBitmap.cx || py >= band_->sizlBitmap.cy || !inClip(px, py)) return;
    uint8_t* p = static_cast<uint8_t*>(band_->pvScan0) + int64_t(py) * band_->lDelta + int64_t(px) * 3;
    p[0] = uint8_t(colour);
    p[1] = uint8_t(colour >> 8);
    p[2] = uint8_t(colour >> 16);
  }

  // One-bit rows with their top-left corner at (left, top) of the page;
  // `bolder` sets each pixel's right neighbour too (simulated bold).
  void paintBits(const uint8_t* rows, int32_t width, int32_t height, int64_t left, int64_t top, bool bolder = false) {
    // 0xAA leaves the destination as it is, so nothing is painted. With other codes the set bits
    // are painted in the fill colour.
    if (rop_ == 0xAA) return;
    const int64_t stride = (int64_t(width) + 7) / 8;
    const int64_t bandTop = top - top_;
    const int64_t bandWidth = band_->sizlBitmap.cx, bandRows = band_->sizlBitmap.cy;
    // Only the part of the bitmap over the band is looked at.
    const int64_t firstRow = std::max<int64_t>(0, -bandTop), endRow = std::min<int64_t>(height, bandRows - bandTop);
    // One column more than is visible is looked at on the left, because a bold pixel there reaches
    // into the page: with left -5, column 4 lies at -1 and its neighbour at 0.
    const int64_t firstCol = std::max<int64_t>(0, -left - 1), endCol = std::min<int64_t>(width, bandWidth - left);
    for (int64_t row = firstRow; row < endRow; ++row) {
      const LONG py = LONG(bandTop + row);
      for (int64_t col = firstCol; col < endCol; ++col)
        if ((rows[row * stride + col / 8] >> (7 - col % 8)) & 1) {
          for (int64_t px = left + col; px <= left + col + (bolder ? 1 : 0); ++px)
            if (px >= 0 && px < bandWidth) plot(LONG(px), py, fg_);
        }
    }
  }

  // A device-font character with its origin (on the baseline) at (gx, gy).
  void deviceChar(uint32_t character, int64_t gx, int64_t gy, int64_t advance) {
    if (!font_.valid) {
      skip("without a font record before it");
      return;
    }
    if (font_.face && font_.emHeight <= kMaxEm) {
      // With this style bit the record holds glyph indexes, not characters, so the lookup is
      // passed over and index 0 is taken as it is.
      const bool indexes = font_.style & 0x0010;
      ULONG glyph = indexes ? character : font_.face->glyphIndex(character);
      if (glyph == 0 && !indexes) glyph = font_.face->glyphIndex(char32_t(character));
      zfont::GlyphBitmap g;
      if (glyph < font_.face->glyphCount() && font_.face->bitmap(glyph, font_.xform, &g)) {
        // A bitmap with fewer rows than its size calls for is not painted, as paintBits would read
        // past its end. The return below still applies, so no box is drawn in its place.
        if (uint64_t(g.size.cx + 7) / 8 * uint64_t(std::max<LONG>(0, g.size.cy)) <= g.rows.size())
          paintBits(g.rows.data(), g.size.cx, g.size.cy, gx + g.origin.x, gy + g.origin.y,
                    font_.style & kBoldSimulation);
        return;
      }
    }
    // No face: a box of the em.
    const int32_t w = std::max<int32_t>(1, int32_t(advance ? std::llabs(advance) : font_.emHeight * 3 / 5) - 1);
    // The box also stands in for an em above kMaxEm and for a glyph the face gives no bitmap for.
    // Its width is the advance less one pixel, or three fifths of the em less one: 29 for an em of
    // 50. It does not turn with the escapement.
    const int32_t h = std::max<int32_t>(1, font_.emHeight);
    // The origin is on the baseline, so the box's top lies the ascent above it.
    const int64_t left = gx, top = gy - font_.ascent;
    for (int32_t i = 0; i < w; ++i) {
      plot(LONG(left + i), y(top), fg_);
      plot(LONG(left + i), y(top + h - 1), fg_);
    }
    for (int32_t j = 0; j < h; ++j) {
      plot(LONG(left), y(top + j), fg_);
      plot(LONG(left + w - 1), y(top + j), fg_);
    }
  }

  void glyphRun(const uint8_t* r, uint64_t len) {
    const uint32_t count = GrGet16(r + grGlyphRun::kCount);
    const bool perChar = r[grGlyphRun::kFlags] & grGlyphRun::kPerChar;
    // The advances come first, one for the whole run or one per character, and the character codes
    // follow them, two bytes each.
    const uint64_t advances = perChar ? count : 1;
    if (grGlyphRun::kData + (advances + count) * 2 > len) return;
    // The record gives the top of the text; adding the ascent moves it to the baseline that
    // deviceChar expects.
    int64_t px = GrGetI32(r + grGlyphRun::kX), py = int64_t(GrGetI32(r + grGlyphRun::kY)) + font_.ascent;
    // With this style bit the advances move down the page instead of to the right.
    const bool vertical = font_.style & 0x0080;
    // One advance back for all (reversed fixed-pitch text) starts at the
    // bounds' corner, which lies a whole advance left of the last
    // character: the first is `count` advances right of it.
    if (!perChar && count > 1) {
      const int64_t back = GrGetI16(r + grGlyphRun::kData);
      // Five characters with an advance of -20 start at px + 100 and then step back 20 at a time.
      if (back < 0) (vertical ? py : px) -= back * int64_t(count);
    }
    for (uint32_t i = 0; i < count; ++i) {
      const int64_t adv = GrGetI16(r + grGlyphRun::kData + 2 * (perChar ? i : 0));
      deviceChar(GrGet16(r + grGlyphRun::kData + 2 * (advances + i)), px, py, adv);
      (vertical ? py : px) += adv;
    }
  }

  void glyphPosition(const uint8_t* r, uint64_t len) {
    const uint8_t* b = r + grr::kBounds;
    if (r[grGlyphPos::kFlags] & grGlyphPos::kHasOutline) {
      // The outline, relative to the bounds' corner, filled in the text's colour.
      if (len < grGlyphPos::kOutline + 4) return;
      gdi::PathBuilder pb;
      // The corner is in pixels and the outline's points are in 28.4, hence the factor of 16. The
      // band's top is taken off dy, because figures does not know the band.
      const int64_t dx = int64_t(GrGetI32(b)) * 16, dy = (int64_t(GrGetI32(b + 4)) - top_) * 16;
      // The word at kOutline is the value count and the figures begin right after it. They are
      // closed, since a fill needs outlines with an inside.
      if (!figures(r, len, grGlyphPos::kOutline + 4, GrGet32(r + grGlyphPos::kOutline), true, dx, dy, &pb)) {
        skip("whose outline does not fit it");
        return;
      }
      gdi::PathPtr p = pb.create();
      gdi::BrushPtr brush = gdi::solidBrush(fg_);
      if (p && brush)
        gdi::drawFillPath(nullptr, band_, p.get(), clip(), brush.get(), brushOrigin(), R2_COPYPEN << 8 | R2_COPYPEN,
                          FP_WINDINGMODE);
      return;
    }
    // The position is the em's corner: back to the baseline.
    const int64_t v = int64_t(font_.ascent);
    // The ascent is turned by the escapement: at 0 degrees it is added to y alone, at 90 degrees
    // to x alone.
    const int64_t gx = int64_t(GrGetI32(r + grGlyphPos::kX)) + ((v * isin(font_.escapement)) >> 14);
    const int64_t gy = int64_t(GrGetI32(r + grGlyphPos::kY)) + ((v * icos(font_.escapement)) >> 14);
    // The record gives no advance; the 0 makes a box, if one is needed, take its width from the
    // em.
    deviceChar(GrGet16(r + grGlyphPos::kChar), gx, gy, 0);
  }

  // The parts do not overlap: a 16-bit character, the two flag bits at 18 and 19, and the font
  // serial from bit 24 up. Serial 2, flags 0x04 and character 0x41 give 0x02040041.
  uint64_t glyphKey(uint32_t character, uint8_t flags) const {
    return uint64_t(fontSerial_) << 24 | uint64_t(flags & 0x0C) << 16 | character;
  }

  void glyphBitmap(const uint8_t* r, uint64_t len) {
    const uint8_t flags = r[grGlyphBmp::kFlags];
    const uint32_t character = GrGet16(r + grGlyphBmp::kChar);
    const int64_t left = GrGetI32(r + grGlyphBmp::kBitmapLeft), top = GrGetI32(r + grGlyphBmp::kBitmapTop);
    const uint64_t key = glyphKey(character, flags);
    // A zero bitmap offset or flag 0x40 means the record brings no bitmap and refers to one kept
    // under the current font.
    if (GrGet32(r + grGlyphBmp::kBitmapOffset) == 0 || (flags & 0x40)) {
      auto it = glyphs_.find(key);
      if (it == glyphs_.end()) {
        skip("refers to character " + std::to_string(character) + " not sent before");
        return;
      }
      paintBits(it->second.rows.data(), it->second.width, it->second.height, left, top);
      return;
    }
    Glyph g;
    std::string why;
    if (!readGlyph(r + grGlyphBmp::kBitmap,
                   std::min<uint64_t>(GrGet32(r + grGlyphBmp::kByteCount), len - grGlyphBmp::kBitmap),
                   GrGetI32(r + grGlyphBmp::kWidth), GrGetI32(r + grGlyphBmp::kHeight), r[grGlyphBmp::kCompression], &g,
                   &why)) {
      skip(why);
      return;
    }
    paintBits(g.rows.data(), g.width, g.height, left, top);
    // Moved into the map only after it has been painted, since the move empties `g`. An uncached
    // glyph is painted and dropped.
    if (r[grr::kOp] == grr::kGlyphCached) glyphs_[key] = std::move(g);
  }

  // Keeps a glyph for later records without painting it. One already held under the same key is
  // replaced.
  void glyphDownload(const uint8_t* r, uint64_t len) {
    Glyph g;
    std::string why;
    if (!readGlyph(r + grDownload::kBitmap,
                   std::min<uint64_t>(GrGet32(r + grDownload::kByteCount), len - grDownload::kBitmap),
                   GrGetI32(r + grDownload::kWidth), GrGetI32(r + grDownload::kHeight), r[grDownload::kCompression], &g,
                   &why)) {
      skip(why);
      return;
    }
    glyphs_[glyphKey(GrGet16(r + grDownload::kChar), r[grDownload::kFlags])] = std::move(g);
  }

  void positionRun(const uint8_t* r, uint64_t len) {
    const uint32_t count = GrGet16(r + grPosRun::kCount);
    const uint8_t flags = r[grPosRun::kFlags];
    // The entries' offsets add up: from x 100, offsets 0, 12 and 10 put glyphs at 100, 112 and
    // 122.
    int64_t cx = GrGetI32(r + grPosRun::kX), cy = GrGetI32(r + grPosRun::kY);
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t at = grPosRun::kEntries + uint64_t(i) * grPosRun::kEntryBytes;
      // A run cut short still draws the entries that fit the record.
      if (at + grPosRun::kEntryBytes > len) return;
      cx += GrGetI16(r + at);
      cy += GrGetI16(r + at + 2);
      auto it = glyphs_.find(glyphKey(GrGet16(r + at + 4), flags));
      // The position has already moved on by now, so a missing glyph does not shift the ones after
      // it.
      if (it == glyphs_.end()) continue;  // a glyph without ink sends none
      paintBits(it->second.rows.data(), it->second.width, it->second.height, cx, cy);
    }
  }

  // What the last font record set. `valid` stays false until there is one, and `escapement` is in
  // whole degrees from 0 to 359.
  struct Font {
    bool valid = false;
    uint8_t pitch = 0;
    uint16_t style = 0;
    int escapement = 0;
    uint16_t emWidth = 0;
    uint16_t emHeight = 0;
    int32_t ascent = 0;
    std::string name;
    std::shared_ptr<zfont::Face> face;
    zfont::Xform xform;
  };

  // The pointers down to imageBytes_ are not owned.
  SURFOBJ* band_;
  LONG top_;
  uint64_t maxImagePixels_;
  Faces* faces_;
  Report* report_;
  std::map<size_t, std::shared_ptr<gdi::Bitmap>>* images_;
  uint64_t* imageBytes_;
  size_t index_ = 0;
  const stream::Item* item_ = nullptr;

  // The state before the first record that changes it: black fill on white, plain copy, a solid
  // pen one pixel wide, no clip. A new Player starts from these values, so each band must replay
  // the page from its start.
  uint32_t fg_ = 0, bg_ = 0xFFFFFF, pen_ = 0;
  bool opaque_ = false;
  uint8_t rop_ = 0xCC;
  bool transparent_ = true;
  uint32_t penWidth_ = 1, dashPattern_ = 0xFFFFFFFF, dashStep_ = 0, dashOffset_ = 0, cap_ = 0, join_ = 0, miter_ = 2560;
  int patternKind_ = 0;  // 0 solid, 1 two colours, 2 colour
  std::unique_ptr<gdi::Bitmap> patternBits_;
  gdi::XlatePtr xlate_;
  bool clipped_ = false;
  gdi::ClipPtr clip_;
  // The rectangles clip_ was built from, in band coordinates; setClipRects keeps the two in step.
  std::vector<RECTL> clipRects_;
  // Spans gathered so far for a region that is not yet filled.
  std::vector<RECTL> spanRects_;
  POINTL origin_{0, 0};
  Font font_;
  uint32_t fontSerial_ = 0;
  // Glyphs sent on this page so far. Unlike images they are not shared between bands: the replay
  // fills the map again.
  std::map<uint64_t, Glyph> glyphs_;
};

}  // namespace

// The output size is rounded up, so a last partial pixel is kept: from 600 to 100 dpi, 5100
// columns give 850 and 5101 give 851. The vectors are sized from width_ and height_, so these two
// must stay declared before them in the class.
Reducer::Reducer(uint32_t width, uint32_t height, uint32_t dpiX, uint32_t dpiY, uint32_t dpi)
    : width_(uint32_t((uint64_t(width) * dpi + dpiX - 1) / dpiX)),
      height_(uint32_t((uint64_t(height) * dpi + dpiY - 1) / dpiY)),
      dpiY_(dpiY),
      dpi_(dpi),
      column_(width),
      columnsOf_(width_),
      sums_(uint64_t(width_) * height_ * 3),
      counts_(uint64_t(width_) * height_),
      whiteRows_(height_) {
  // Works out once which output column each page column falls into: from 600 to 100 dpi, columns 0
  // to 5 go to 0. columnsOf_ counts the page columns of an output column, which result needs to
  // weigh the white rows.
  for (uint64_t x = 0; x < width; ++x) {
    column_[x] = uint32_t(std::min<uint64_t>(width_ - 1, x * dpi / dpiX));
    ++columnsOf_[column_[x]];
  }
}

// Adds one full-width page row to the sums. Rows may come in any order, but each should come once,
// as a repeated row would weigh twice.
void Reducer::addRow(uint32_t pageY, const uint8_t* pixels, int bytesPerPixel, bool bgr) {
  const uint64_t row = std::min<uint64_t>(height_ - 1, uint64_t(pageY) * dpi_ / dpiY_);
  // Most rows of a page are white: such a row is only counted.
  const size_t bytes = column_.size() * size_t(bytesPerPixel);
  // The scan stops at the first byte that is not 0xFF, so it costs little on rows with ink near
  // the left.
  size_t at = 0;
  while (at < bytes && pixels[at] == 0xFF) ++at;
  if (at == bytes) {
    ++whiteRows_[row];
    return;
  }
  const size_t base = size_t(row) * width_;
  // Offsets of the channels within a pixel. For grey all three are 0, so the one byte is added to
  // red, green and blue alike.
  const int red = bytesPerPixel == 1 ? 0 : bgr ? 2 : 0, blue = bytesPerPixel == 1 ? 0 : bgr ? 0 : 2;
  const int green = bytesPerPixel == 1 ? 0 : 1;
  for (size_t x = 0; x < column_.size(); ++x) {
    const size_t o = base + column_[x];
    const uint8_t* p = pixels + x * size_t(bytesPerPixel);
    sums_[3 * o] += p[red];
    sums_[3 * o + 1] += p[green];
    sums_[3 * o + 2] += p[blue];
    ++counts_[o];
  }
}

// Averages the sums; it changes nothing, so more rows could be added afterwards.
stream::Pixels Reducer::result() const {
  stream::Pixels out;
  out.width = width_;
  out.height = height_;
  out.grey = false;
  out.bytes.resize(sums_.size());
  for (size_t i = 0; i < counts_.size(); ++i) {
    // White rows were only counted, so their pixels are put back here. For a 6 x 6 block with 2
    // black and 4 white rows, the sum is 0, counts_ is 12 and white is 24: (0 + 24 x 255 + 18) /
    // 36 gives 170.
    const uint64_t white = uint64_t(whiteRows_[i / width_]) * columnsOf_[i % width_];
    // A pixel no row reached stays white.
    const uint64_t n = counts_[i] + white;
    for (int c = 0; c < 3; ++c)
      out.bytes[3 * i + c] = n ? uint8_t((sums_[3 * i + c] + white * 255 + n / 2) / n) : 0xFF;
  }
  return out;
}

// `page` counts from 0, while the messages count from 1. `out` is written only on success; on
// failure `why` holds the reason. The report is cleared first and may be partly filled when the
// call fails.
bool renderPage(const stream::Decoded& d, size_t page, const Options& options, stream::Pixels* out, Report* report,
                std::string* why) {
  // Stands in for a report the caller did not ask for, so the code below need not test for null.
  Report local;
  if (!report) report = &local;
  *report = Report{};
  const std::vector<stream::PageImages> pages = stream::pagesOf(d);
  if (page >= pages.size()) {
    *why = "the stream holds " + std::to_string(pages.size()) + " page" + (pages.size() == 1 ? "" : "s") +
           ", not page " + std::to_string(page + 1);
    return false;
  }
  const stream::PageImages& pg = pages[page];
  // A page without its end record may lack part of its drawing, so it is refused instead of being
  // shown incomplete.
  if (!pg.ended) {
    *why = "page " + std::to_string(page + 1) + " breaks off before its end";
    return false;
  }
  const stream::Item& start = d.items[pg.pageStart];
  const uint32_t dpiX = GrGet16(start.bytes.data() + grState::kPageXdpi);
  const uint32_t dpiY = GrGet16(start.bytes.data() + grState::kPageYdpi);
  report->pageDpi = dpiX;
  report->raster = pg.raster;
  // Must come before the Reducer and the band size, which divide by the resolution and by the row
  // length.
  if (pg.width == 0 || pg.height == 0 || dpiX == 0 || dpiY == 0) {
    *why = "page " + std::to_string(page + 1) + " has no size or resolution (" + std::to_string(pg.width) + " x " +
           std::to_string(pg.height) + " at " + std::to_string(dpiX) + " x " + std::to_string(dpiY) + " dpi)";
    return false;
  }
  // A resolution above the page's would make output pixels that no page pixel falls into; the
  // Reducer only shrinks.
  if (options.dpi == 0 || options.dpi > dpiX || options.dpi > dpiY) {
    *why = "--dpi " + std::to_string(options.dpi) + " is not within 1 and the page's " +
           std::to_string(std::min(dpiX, dpiY)) + " dpi";
    return false;
  }
  // A side beyond a million pixels (over 40 metres at 600 dpi) is no page.
  if (uint64_t(pg.width) * pg.height > options.maxPagePixels || pg.width > kMaxSide || pg.height > kMaxSide) {
    *why = "page of " + std::to_string(pg.width) + " x " + std::to_string(pg.height) + " pixels is too large to draw";
    return false;
  }
  // Made after the size checks, because it allocates sums for the whole output page at once.
  Reducer acc(pg.width, pg.height, dpiX, dpiY, options.dpi);

  // The records of the page, in order.
  size_t end = pg.pageStart;
  // Stops at the page-end record, which is neither counted nor played. The bound on the item count
  // guards the index.
  while (end < d.items.size() && !(d.items[end].kind == stream::Item::kRecord && d.items[end].type == grr::kPageEndRec))
    ++end;

  if (pg.raster) {
    stream::Pixels px;
    if (!stream::assemblePage(d, pg, &px, why)) return false;
    // Tells addRow the pixel size: one byte for a grey page, three for colour, here in red, green,
    // blue order.
    const size_t step = px.grey ? 1 : 3;
    for (uint64_t row = 0; row < px.height; ++row)
      acc.addRow(uint32_t(row), &px.bytes[row * px.width * step], int(step), false);
    // Counts all the page's records, including those that carry no pixels.
    for (size_t i = pg.pageStart; i < end; ++i) report->records += d.items[i].kind == stream::Item::kRecord;
  } else {
    Faces faces;
    // Lives across the bands of this page only, since the keys are item indexes of this stream.
    std::map<size_t, std::shared_ptr<gdi::Bitmap>> images;
    uint64_t imageBytes = 0;
    const uint64_t rowBytes = uint64_t(pg.width) * 3;
    // A page 5100 pixels wide has rows of 15300 bytes, so a band holds 16777216 / 15300 = 1096
    // rows, and a page of 6600 rows takes 7 bands. At least one row is taken however wide the page
    // is.
    const uint32_t bandRows = uint32_t(std::clamp<uint64_t>(kBandBytes / rowBytes, 1, pg.height));
    for (uint32_t top = 0; top < pg.height; top += bandRows) {
      const uint32_t rows = std::min(bandRows, pg.height - top);
      gdi::Bitmap band(gdi::BitmapSpec{BMF_24BPP, LONG(pg.width), LONG(rows), true});
      if (!band.ok()) {
        *why = "no memory for a band of " + std::to_string(pg.width) + " x " + std::to_string(rows) + " pixels";
        return false;
      }
      // Paper is white, and addRow's short cut for white rows relies on untouched bytes being
      // 0xFF.
      band.fill(0xFFFFFF);
      // Skips are counted in the first band only, so each record counts once.
      Player player(band.so(), LONG(top), options.maxPagePixels, &faces, top == 0 ? report : nullptr, &images,
                    &imageBytes);
      // Each band goes through the whole page, even records far from it, because state records lie
      // between the drawing ones.
      for (size_t i = pg.pageStart; i < end; ++i) {
        if (d.items[i].kind != stream::Item::kRecord) continue;
        if (top == 0) ++report->records;
        player.play(d.items[i], i);
      }
      // The bitmap's rows are blue first, hence the `true` passed to addRow. They are handed over
      // before the band is freed at the end of this pass.
      const SURFOBJ* so = band.so();
      for (uint32_t row = 0; row < rows; ++row)
        acc.addRow(top + row, static_cast<const uint8_t*>(so->pvScan0) + int64_t(row) * so->lDelta, 3, true);
    }
    // Done after the last band, when the faces in use are known. The map sorts them by name, and a
    // name used with two pitch and family bytes is listed twice.
    for (const auto& [key, face] : faces.all()) {
      const std::string name = key.substr(0, key.rfind('/'));
      report->fonts += (report->fonts.empty() ? "" : ",") + name + "=" + face.shown;
    }
  }
  *out = acc.result();
  return true;
}

}  // namespace zelt::render
