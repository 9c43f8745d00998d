// Faces read by FreeType. FreeType's y points up and its mono rows may be
// padded past (cx + 7) / 8 bytes: bitmaps are repacked into the GLYPHBITS
// rows with the origin (left, -top), and outlines go from 26.6 to 28.4 with
// y negated. Its renders change between FreeType releases, so no golden
// bytes come from here.
#include "zplat/freetype_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstring>
#include <mutex>

namespace zplat::font {
namespace {

std::u16string widen(const char* s) {
  std::u16string r;
  for (; s && *s; ++s) r.push_back(char16_t(static_cast<unsigned char>(*s)));
  return r;
}

FT_Fixed fixed16(double v) { return FT_Fixed(std::lround(v * 65536.0)); }

// FreeType makes and frees faces of one library one at a time; a face's own
// calls are serialised by the font objects that share it.
std::mutex& libraryLock() {
  static std::mutex m;
  return m;
}

class FreeTypeFace : public Face {
 public:
  FreeTypeFace(FT_Library, FT_Face face) : face_(face) {
    info_.family = widen(face->family_name);
    info_.style = widen(face->style_name);
    info_.face = info_.family;
    if (face->style_name && std::string(face->style_name) != "Book" && std::string(face->style_name) != "Regular")
      info_.face += u" " + info_.style;
    info_.unitsPerEm = face->units_per_EM;
    info_.ascender = face->ascender;
    info_.descender = -face->descender;
    info_.lineGap = face->height - face->ascender + face->descender;
    info_.maxAdvance = face->max_advance_width;
    info_.fixedPitch = FT_IS_FIXED_WIDTH(face);
    info_.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    info_.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    info_.pitchAndFamily = info_.fixedPitch ? 0x31 : 0x22;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
      info_.averageWidth = os2->xAvgCharWidth;
      info_.weight = os2->usWeightClass;
      info_.fsType = os2->fsType;
      info_.firstChar = os2->usFirstCharIndex;
      info_.lastChar = os2->usLastCharIndex;
    } else {
      info_.averageWidth = face->max_advance_width / 2;
    }
  }
  ~FreeTypeFace() override {
    std::lock_guard<std::mutex> lock(libraryLock());
    FT_Done_Face(face_);
  }
  const FaceInfo& info() const override { return info_; }
  ULONG glyphIndex(char32_t c) const override { return FT_Get_Char_Index(face_, c); }
  ULONG glyphCount() const override { return ULONG(face_->num_glyphs); }

  bool bitmap(ULONG glyph, const Xform& xform, GlyphBitmap* out) override {
    if (glyph >= glyphCount() || !setUp(xform)) return false;
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) return false;
    const FT_Bitmap& bm = face_->glyph->bitmap;
    if (bm.width == 0 || bm.rows == 0) {
      out->origin = {0, 0};
      out->size = {1, 1};
      out->rows.assign(1, 0);
      return true;
    }
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO) return false;
    size_t stride = (size_t(bm.width) + 7) / 8;
    out->size = {LONG(bm.width), LONG(bm.rows)};
    out->origin = {face_->glyph->bitmap_left, -face_->glyph->bitmap_top};
    out->rows.assign(stride * bm.rows, 0);
    // Unused bits of the last byte are cleared: FreeType leaves them as they fall.
    BYTE lastMask = BYTE(0xFF << ((8 - bm.width % 8) % 8));
    for (unsigned y = 0; y < bm.rows; ++y) {
      // A negative pitch stores the rows bottom up.
      const unsigned char* src = bm.pitch >= 0 ? bm.buffer + size_t(y) * size_t(bm.pitch)
                                               : bm.buffer + size_t(bm.rows - 1 - y) * size_t(-bm.pitch);
      BYTE* dst = out->rows.data() + size_t(y) * stride;
      std::memcpy(dst, src, stride);
      dst[stride - 1] &= lastMask;
    }
    return true;
  }

  bool outline(ULONG glyph, const Xform& xform, Outline* out) override {
    if (glyph >= glyphCount() || !setUp(xform)) return false;
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING)) return false;
    if (face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    out->figures.clear();
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
      auto* o = static_cast<Walk*>(user);
      o->out->figures.push_back({o->fix(*to), {}});
      o->at = *to;
      return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
      auto* o = static_cast<Walk*>(user);
      Segment s;
      s.p[0] = o->fix(*to);
      o->out->figures.back().segments.push_back(s);
      o->at = *to;
      return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
      // Raising the degree: the cubic's controls lie two thirds of the way
      // from each end to the quadratic's control; the curve is the same.
      auto* o = static_cast<Walk*>(user);
      Segment s;
      s.bezier = true;
      s.p[0] = o->fixThirds(o->at, *c);
      s.p[1] = o->fixThirds(*to, *c);
      s.p[2] = o->fix(*to);
      o->out->figures.back().segments.push_back(s);
      o->at = *to;
      return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
      auto* o = static_cast<Walk*>(user);
      Segment s;
      s.bezier = true;
      s.p[0] = o->fix(*c1);
      s.p[1] = o->fix(*c2);
      s.p[2] = o->fix(*to);
      o->out->figures.back().segments.push_back(s);
      o->at = *to;
      return 0;
    };
    Walk walk{out, {}};
    if (FT_Outline_Decompose(&face_->glyph->outline, &funcs, &walk)) return false;
    // The closing line back to the start is implied by every figure.
    for (auto& f : out->figures) {
      if (!f.segments.empty() && !f.segments.back().bezier && f.segments.back().p[0].x == f.start.x &&
          f.segments.back().p[0].y == f.start.y)
        f.segments.pop_back();
    }
    return true;
  }

  bool advance(ULONG glyph, const Xform& xform, FixPoint* out) override {
    if (glyph >= glyphCount() || !setUp(xform)) return false;
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_DEFAULT)) return false;
    *out = {FIX(face_->glyph->advance.x / 4), FIX(-face_->glyph->advance.y / 4)};
    return true;
  }

 private:
  struct Walk {
    Outline* out;
    FT_Vector at;
    // 26.6 (y up) to 28.4 (y down).
    static FIX quarter(FT_Pos v) { return FIX(v >= 0 ? (v + 2) / 4 : -((-v + 2) / 4)); }
    FixPoint fix(const FT_Vector& v) const { return {quarter(v.x), quarter(-v.y)}; }
    // from + 2/3 (control - from), rounded to 28.4.
    FixPoint fixThirds(const FT_Vector& from, const FT_Vector& c) const {
      auto third = [](FT_Pos a, FT_Pos b) {
        double v = (double(a) + 2.0 * (double(b) - double(a)) / 3.0) / 4.0;
        return FIX(std::lround(v));
      };
      return {third(from.x, c.x), FIX(-third(from.y, c.y))};
    }
  };

  // Sizes the face for `xform`: the em size of each axis as the character
  // size (so hinting works on upright text), the rest as FreeType's
  // transform (y up there, so the off-diagonal terms change sign).
  bool setUp(const Xform& x) {
    double upem = info_.unitsPerEm > 0 ? info_.unitsPerEm : 1000;
    double sx = std::hypot(x.m11, x.m12) * upem, sy = std::hypot(x.m21, x.m22) * upem;
    if (!(sx > 0 && sy > 0 && sx < 1e5 && sy < 1e5)) return false;
    bool upright = x.m12 == 0 && x.m21 == 0 && x.m11 > 0 && x.m22 > 0;
    if (!(sx == curX_ && sy == curY_ && upright == curUpright_ && (upright || same(x, cur_)))) {
      if (FT_Set_Char_Size(face_, FT_F26Dot6(std::lround(sx * 64)), FT_F26Dot6(std::lround(sy * 64)), 72, 72))
        return false;
      if (upright) {
        FT_Set_Transform(face_, nullptr, nullptr);
      } else {
        FT_Matrix m;
        m.xx = fixed16(x.m11 * upem / sx);
        m.xy = fixed16(-x.m21 * upem / sy);
        m.yx = fixed16(-x.m12 * upem / sx);
        m.yy = fixed16(x.m22 * upem / sy);
        FT_Set_Transform(face_, &m, nullptr);
      }
      curX_ = sx;
      curY_ = sy;
      curUpright_ = upright;
      cur_ = x;
    }
    return true;
  }
  static bool same(const Xform& a, const Xform& b) {
    return a.m11 == b.m11 && a.m12 == b.m12 && a.m21 == b.m21 && a.m22 == b.m22;
  }

  FT_Face face_;
  FaceInfo info_;
  double curX_ = -1, curY_ = -1;
  bool curUpright_ = false;
  Xform cur_;
};

class FreeTypeProvider : public Provider {
 public:
  FreeTypeProvider() { ok_ = FT_Init_FreeType(&lib_) == 0; }
  const char* name() const override { return "freetype"; }
  std::unique_ptr<Face> open(const std::string& file) override {
    if (!ok_) return nullptr;
    FT_Face face = nullptr;
    {
      std::lock_guard<std::mutex> lock(libraryLock());
      if (FT_New_Face(lib_, file.c_str(), 0, &face) || !face) return nullptr;
      if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return nullptr;
      }
    }
    return std::make_unique<FreeTypeFace>(lib_, face);
  }
  bool ok() const { return ok_; }

 private:
  FT_Library lib_ = nullptr;
  bool ok_ = false;
};

}  // namespace

Provider* freeTypeProvider() {
  static auto* p = new FreeTypeProvider;  // outlives every face
  return p;
}

bool registerFreeType() {
  auto* p = static_cast<FreeTypeProvider*>(freeTypeProvider());
  if (!p->ok()) return false;
  registerProvider(p);
  return true;
}

std::string dejaVuFile(const std::string& which) {
  if (which == "sans") return ZELT_DEJAVU_SANS;
  if (which == "serif") return ZELT_DEJAVU_SERIF;
  if (which == "mono") return ZELT_DEJAVU_MONO;
  return "";
}

}  // namespace zplat::font
