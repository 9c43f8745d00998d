// The host side of the engine's fonts: where glyphs come from (font
// providers, with registration), and the font and string objects the
// engine hands a driver's text hook (FONTOBJ, STROBJ). Tests, benchmarks
// and zeltctl use it; driver code never includes this header.
//
// The platform carries one provider of its own, "synthetic": a tiny font
// whose glyphs are line outlines filled by the platform's own scanline
// filler, so its bitmaps are the same bytes on every machine. A provider
// over system font files (FreeType) lives in a library of its own
// (zplat/freetype_font.h) that only tests, benchmarks, fuzzers and zeltctl
// link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zplat/host.h"
#include "zplat/winddi_font.h"

namespace zplat::font {

// The notional-to-device transform, as an XFORML: x' = x m11 + y m21,
// y' = x m12 + y m22, with y pointing down in both spaces. Upright text has
// m11 = m22 > 0; escapement t counter-clockwise gives m11 = s cos t,
// m12 = -s sin t, m21 = s sin t, m22 = s cos t.
struct Xform {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1;
};

// The transform for `emPixels` device pixels per em of a face of
// `unitsPerEm`, turned by `escapementDegrees` counter-clockwise and mirrored
// left to right when `mirror`.
ZPLAT_CXX_API Xform scaledXform(double emPixels, int unitsPerEm, double escapementDegrees = 0, bool mirror = false);

// A point in 28.4 device units.
struct FixPoint {
  FIX x = 0;
  FIX y = 0;
};

// One closed figure: its start, then lines (one point) and cubic Beziers
// (three points: two controls and the end).
struct Segment {
  bool bezier = false;
  FixPoint p[3];
};
struct Figure {
  FixPoint start;
  std::vector<Segment> segments;
};
// A glyph outline: 28.4 device units relative to the glyph origin, y down,
// one figure per contour.
struct Outline {
  std::vector<Figure> figures;
  // Lines plus Beziers (PATHOBJ.cCurves).
  ZPLAT_CXX_API ULONG curves() const;
};

// A glyph bitmap in the GLYPHBITS layout: cy rows of (cx + 7) / 8 bytes,
// top row first, most significant bit leftmost, unused bits 0; the origin is
// the top-left corner relative to the glyph position (y down). A glyph
// without ink is 1 x 1 and blank at (0, 0).
struct GlyphBitmap {
  POINTL origin{0, 0};
  SIZEL size{0, 0};
  std::vector<BYTE> rows;
};

// What a face says about itself in notional units (y up, as fonts count).
struct FaceInfo {
  std::u16string family;  // "DejaVu Sans"
  std::u16string style;   // "Book", "Regular"
  std::u16string face;    // family and style as the system names it
  int unitsPerEm = 0;
  int ascender = 0;       // above the baseline, positive
  int descender = 0;      // below the baseline, positive
  int lineGap = 0;
  int averageWidth = 0;
  int maxAdvance = 0;
  int weight = 400;
  bool italic = false;
  bool fixedPitch = false;
  USHORT fsType = 0;      // embedding rights
  BYTE charSet = 0;       // ANSI_CHARSET
  BYTE pitchAndFamily = 0;
  WCHAR firstChar = 0x20;
  WCHAR lastChar = 0x7E;
  WCHAR defaultChar = 0x20;
  WCHAR breakChar = 0x20;
};

// One opened font face. Bitmaps and outlines are rendered under a transform;
// glyph 0 is the missing glyph.
class Face {
 public:
  virtual ~Face() = default;
  virtual const FaceInfo& info() const = 0;
  // The glyph of a character, 0 when the face has none.
  virtual ULONG glyphIndex(char32_t character) const = 0;
  // Glyphs in the face (valid glyph handles are below this).
  virtual ULONG glyphCount() const = 0;
  // The glyph's bitmap under `xform`. Result: false when it cannot be rendered.
  virtual bool bitmap(ULONG glyph, const Xform& xform, GlyphBitmap* out) = 0;
  // The glyph's outline under `xform`. Result: false when it has none.
  virtual bool outline(ULONG glyph, const Xform& xform, Outline* out) = 0;
  // The glyph's advance under `xform`, 28.4 device units.
  virtual bool advance(ULONG glyph, const Xform& xform, FixPoint* out) = 0;
};

// A source of faces.
class Provider {
 public:
  virtual ~Provider() = default;
  virtual const char* name() const = 0;
  // Opens `file`; NULL when this provider cannot read it.
  virtual std::unique_ptr<Face> open(const std::string& file) = 0;
};

// Registers a provider (held, not owned, until unregistered): openFace asks
// the registered providers in the order registered, then the platform's own.
// Registering one twice keeps one entry.
ZPLAT_CXX_API void registerProvider(Provider* provider);
ZPLAT_CXX_API void unregisterProvider(Provider* provider);
// Opens a face: "synthetic" is the platform's own font; any other name goes
// to the registered providers. NULL, with a reason in `why`, when none can.
ZPLAT_CXX_API std::shared_ptr<Face> openFace(const std::string& file, std::string* why = nullptr);

// ---- Logical fonts ------------------------------------------------------------------
// A font as an application holds one between making it (CreateFontIndirect)
// and deleting it (DeleteObject). Its face is opened once, and each
// realization of it (one transform and simulation) keeps the glyph bitmaps
// and advances it has loaded: a font object made from it draws a glyph the
// realization already has without asking the face again. A realization goes
// when the font is deleted (the host lets go of it) and no font object
// selects it any more; memory per font is bounded (kMaxRealizations, each
// keeping at most kMaxRealizedBytes of glyph bitmaps; past that a font
// object keeps its own glyphs, for its own life). Shared by threads: one lock
// per font serialises its face and its realizations.
class LogicalFont;
constexpr size_t kMaxRealizations = 8;
constexpr size_t kMaxRealizedBytes = size_t(4) << 20;

// Opens `file` (as openFace) as a logical font. NULL, with a reason in `why`,
// when no provider reads it.
ZPLAT_CXX_API std::shared_ptr<LogicalFont> createLogicalFont(const std::string& file, std::string* why = nullptr);
// The font's face.
ZPLAT_CXX_API std::shared_ptr<Face> logicalFontFace(const LogicalFont& font);

// What the realizations of the process hold, for tests: glyphs asked of a
// face for a font object (a bitmap and an advance count as one load), the
// realizations alive and the glyphs they keep.
struct RealizationCounts {
  uint64_t glyphLoads = 0;
  size_t realizations = 0;
  size_t glyphs = 0;
};
ZPLAT_CXX_API RealizationCounts realizationCounts();

// ---- Font and string objects ----------------------------------------------------
// A realization of a face, as the engine hands one to a driver.
struct FontSpec {
  std::shared_ptr<Face> face;
  // The logical font selected for the object (NULL: none; the object then
  // keeps its glyphs for its own life). With one, `face` is the font's face
  // or NULL.
  std::shared_ptr<LogicalFont> font;
  Xform xform;
  FLONG simulations = 0;       // FO_SIM_BOLD, FO_SIM_ITALIC
  bool raster = false;         // a raster font: no transform object
  // Overrides of what the face says (empty / -1: keep).
  std::u16string familyName;
  std::u16string faceName;
  int fsType = -1;
  // The realization's identity; -1 gives a fresh non-zero one. 0 tells the
  // driver not to cache the realization.
  int64_t iUniq = -1;
};

// Makes a FONTOBJ (freed with destroyFontObject). NULL when no registered provider has the face asked for.
ZPLAT_CXX_API FONTOBJ* createFontObject(const FontSpec& spec);
ZPLAT_CXX_API void destroyFontObject(FONTOBJ* pfo);
// The transform FONTOBJ_pxoGetXform's object holds (false for another object).
ZPLAT_CXX_API bool xformOf(const XFORMOBJ* pxo, Xform* out);

// A string of glyphs in a font, as the engine hands one to a text hook.
struct StringSpec {
  std::u16string text;           // one unit per glyph (glyph indexes when glyphIndexes)
  bool glyphIndexes = false;     // SO_GLYPHINDEX_TEXTOUT
  POINTL origin{0, 0};           // the first glyph's position (device)
  LONG fixedAdvance = 0;         // > 0: ulCharInc, every glyph this far from the last
  bool vertical = false;         // SO_VERTICAL: glyphs step down the page
  bool reversed = false;         // SO_REVERSED: glyphs step left (or up)
  bool positionsInStrobj = true; // pgp holds every position; false: pgp NULL, STROBJ_bEnum batches
  ULONG batch = 0;               // glyphs per STROBJ_bEnum batch when pgp is NULL (0: all)
  bool withText = true;          // pwszOrg given (false: NULL)
  ULONG failBatch = 0;           // > 0: that batch (1-based) answers DDI_ERROR
};

ZPLAT_CXX_API STROBJ* createStringObject(FONTOBJ* pfo, const StringSpec& spec);
ZPLAT_CXX_API void destroyStringObject(STROBJ* pstro);

// Font and string objects alive in the process.
ZPLAT_CXX_API size_t liveFontObjects();

}  // namespace zplat::font
