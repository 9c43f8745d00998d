// Fonts of the user interface's text drawn with real glyphs: the host maps
// a face name to a font file (zplat/paint_host.h mapFont), and a font of
// that face is realised once per size, weight, slant and turn, each glyph
// asked of the face at its first use and kept. Without a mapping the text
// stays one box per character (gdi_paint_draw.cpp), whose pixels do not
// hang on which font files a machine has.
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "gdi_paint_internal.h"
#include "zplat/font_host.h"
#include "zplat/paint_host.h"

namespace zplat::paint {
namespace {

struct Mapping {
  std::u16string face;  // folded to lower case; "" for any face
  std::string file;
  std::shared_ptr<font::Face> opened;
};

// A face object keeps its size and transform between calls: every call
// into one goes under this lock.
std::mutex& faceLock() {
  static std::mutex m;
  return m;
}

struct Table {
  std::mutex m;
  std::vector<Mapping> mappings;
  // Realised fonts by mapping, em size (1/64 pixel), bold, italic and turn
  // (tenths of a degree); a font in use stays alive through its holders
  // when the table lets it go.
  std::map<std::tuple<size_t, long, bool, bool, int>, std::shared_ptr<MappedFont>> fonts;
};
Table& table() {
  static Table t;
  return t;
}
// Nearly all drawing runs without a mapping: one load tells it so.
std::atomic<bool> g_anyMapping{false};
constexpr size_t kMaxFonts = 64;

std::u16string folded(const WCHAR* s, size_t n) {
  std::u16string out;
  for (size_t i = 0; i < n && s[i]; ++i) {
    char16_t c = s[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    out.push_back(c);
  }
  return out;
}

class FaceFont final : public MappedFont {
 public:
  FaceFont(std::shared_ptr<font::Face> face, double em, bool boldFace, bool italicFace, int escapement)
      : face_(std::move(face)) {
    const font::FaceInfo& info = face_->info();
    const double scale = info.unitsPerEm > 0 ? em / info.unitsPerEm : 0;
    ascent = static_cast<int>(std::ceil(info.ascender * scale));
    height = ascent + static_cast<int>(std::ceil(info.descender * scale));
    if (height <= 0) height = std::max(1, static_cast<int>(std::lround(em)));
    bold = boldFace;
    italic = italicFace;
    angle = (escapement % 3600) * M_PI / 1800.0;
    upright_ = font::scaledXform(em, info.unitsPerEm);
    turned_ = font::scaledXform(em, info.unitsPerEm, (escapement % 3600) / 10.0);
    if (italic) {
      // The face's x leans right by a fifth of the height, before the turn.
      turned_.m21 -= 0.2 * turned_.m11;
      turned_.m22 -= 0.2 * turned_.m12;
    }
    avg = std::max(1, static_cast<int>(std::lround(info.averageWidth * scale)));
    if (info.averageWidth <= 0) avg = std::max(1, glyph(u'x').advance);
    maxWidth = std::max(avg, static_cast<int>(std::lround(info.maxAdvance * scale)) + (bold ? 1 : 0));
  }

  const MappedGlyph& glyph(char16_t c) override {
    std::lock_guard<std::mutex> lk(faceLock());
    auto it = glyphs_.find(c);
    if (it != glyphs_.end()) return it->second;
    MappedGlyph& g = glyphs_[c];
    const ULONG index = face_->glyphIndex(c);
    font::FixPoint step;
    if (face_->advance(index, upright_, &step)) g.advance = static_cast<int>((step.x + 8) >> 4);
    font::GlyphBitmap bits;
    if (face_->bitmap(index, turned_, &bits) && bits.size.cx > 0 && bits.size.cy > 0) {
      g.origin = bits.origin;
      g.size = bits.size;
      g.rows = std::move(bits.rows);
    }
    bool ink = false;
    for (uint8_t b : g.rows) ink = ink || b;
    if (bold && ink) {
      // Each row ORed with itself a pixel to the right: one column wider.
      const size_t from = (static_cast<size_t>(g.size.cx) + 7) / 8, to = (static_cast<size_t>(g.size.cx) + 8) / 8;
      std::vector<uint8_t> wide(to * static_cast<size_t>(g.size.cy), 0);
      for (LONG y = 0; y < g.size.cy; ++y) {
        const uint8_t* in = &g.rows[static_cast<size_t>(y) * from];
        uint8_t* out = &wide[static_cast<size_t>(y) * to];
        for (size_t i = 0; i < from; ++i) {
          out[i] |= in[i] | static_cast<uint8_t>(in[i] >> 1);
          if (i + 1 < to) out[i + 1] |= static_cast<uint8_t>(in[i] << 7);
        }
      }
      g.rows.swap(wide);
      ++g.size.cx;
    }
    if (bold) ++g.advance;
    if (ink) {
      g.a = g.origin.x;
      g.b = g.size.cx;
      g.c = g.advance - g.a - g.b;
    } else {
      g.rows.clear();
      g.size = SIZEL{0, 0};
      g.b = std::max(1, g.advance);
      g.c = g.advance - g.b;
    }
    return g;
  }

 private:
  std::shared_ptr<font::Face> face_;
  font::Xform upright_, turned_;
  std::unordered_map<char16_t, MappedGlyph> glyphs_;
};

}  // namespace

std::shared_ptr<MappedFont> mappedFont(const LOGFONTW& lf) {
  if (!g_anyMapping.load(std::memory_order_acquire)) return nullptr;
  Table& t = table();
  std::lock_guard<std::mutex> lk(t.m);
  const std::u16string face = folded(lf.lfFaceName, LF_FACESIZE);
  // The face's own mapping, else the one for any face.
  size_t which = t.mappings.size(), any = t.mappings.size();
  for (size_t i = 0; i < t.mappings.size(); ++i) {
    if (t.mappings[i].face == face) which = i;
    if (t.mappings[i].face.empty()) any = i;
  }
  if (which == t.mappings.size()) which = any;
  if (which == t.mappings.size()) return nullptr;
  const Mapping& m = t.mappings[which];
  const font::FaceInfo& info = m.opened->info();
  // A negative height is the em; a positive one the cell (ascent and
  // descent), as LOGFONT says; 0 asks for the default cell of 16 pixels.
  const long cell = lf.lfHeight == 0 ? 16 : std::min<long>(std::labs(lf.lfHeight), 4096);
  double em = static_cast<double>(cell);
  if (lf.lfHeight >= 0 && info.ascender + info.descender > 0)
    em = cell * static_cast<double>(info.unitsPerEm) / (info.ascender + info.descender);
  const bool bold = lf.lfWeight >= 600, italic = lf.lfItalic != 0;
  const auto key = std::make_tuple(which, std::lround(em * 64), bold, italic, static_cast<int>(lf.lfEscapement % 3600));
  auto it = t.fonts.find(key);
  if (it != t.fonts.end()) return it->second;
  if (t.fonts.size() >= kMaxFonts) t.fonts.clear();
  auto made = std::make_shared<FaceFont>(m.opened, em, bold, italic, static_cast<int>(lf.lfEscapement % 3600));
  t.fonts.emplace(key, made);
  return made;
}

bool mapFont(const std::u16string& face, const std::string& file, std::string* why) {
  std::shared_ptr<font::Face> opened = font::openFace(file, why);
  if (!opened) return false;
  Table& t = table();
  std::lock_guard<std::mutex> lk(t.m);
  const std::u16string key = folded(face.c_str(), face.size());
  // Fonts realised before hold glyphs of the old mapping's file.
  t.fonts.clear();
  for (Mapping& m : t.mappings) {
    if (m.face != key) continue;
    m.file = file;
    m.opened = std::move(opened);
    return true;
  }
  t.mappings.push_back(Mapping{key, file, std::move(opened)});
  g_anyMapping.store(true, std::memory_order_release);
  return true;
}

void clearFontMap() {
  Table& t = table();
  std::lock_guard<std::mutex> lk(t.m);
  t.mappings.clear();
  t.fonts.clear();
  g_anyMapping.store(false, std::memory_order_release);
}

}  // namespace zplat::paint
