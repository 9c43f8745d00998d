// Text metrics and font records: what the text hook tells the printer about
// a call's font, and the font cache that keeps it from being told twice.
#include "text/font_record.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "pdev/gr_pdev.h"
#include "stream/gr_stream.h"
#include "text/angles.h"
#include "text/unicode_ansi.h"

namespace {

constexpr BYTE kKindDevice = 2;
constexpr BYTE kKindOutline = 4;
constexpr BYTE kKindBitmap = 5;
constexpr USHORT kReadOnlyEmbed = 0x4;   // FM_READONLY_EMBED
constexpr USHORT kEditableEmbed = 0x8;   // FM_EDITABLE_EMBED
constexpr uint32_t kNameUnits = 128;     // units of a name converted

WORD saturate16(int64_t v) { return static_cast<WORD>(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); }
LONG saturate32(int64_t v) { return static_cast<LONG>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

// One metric: the hypotenuse of the two transform entries scaled by
// `units` (rounded to whole pixels).
int64_t scaled(float a, float b, int32_t units) {
  const int32_t n = static_cast<int32_t>(int64_t(units) * 10 > INT32_MAX ? INT32_MAX : units * 10);
  const int64_t x = (int64_t(GrScaleFloat(a, n)) + 5) / 10;
  const int64_t y = (int64_t(GrScaleFloat(b, n)) + 5) / 10;
  return GrIntHypot(x, y);
}

// A name of the IFI metrics: at most 128 units up to its zero, never past
// the metrics' own size. `units` receives its length.
const WCHAR* ifiName(const IFIMETRICS* ifi, PTRDIFF offset, uint32_t* units) {
  *units = 0;
  if (offset <= 0 || static_cast<uint64_t>(offset) + sizeof(WCHAR) > ifi->cjThis) return nullptr;
  const auto* name = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + offset);
  const uint64_t room = (ifi->cjThis - static_cast<uint64_t>(offset)) / sizeof(WCHAR);
  uint32_t n = 0;
  while (n < kNameUnits && n < room && name[n]) ++n;
  *units = n;
  return name;
}

struct Name {
  const WCHAR* wide = nullptr;
  uint32_t units = 0;
};

// Converts a name into its cleared field, leaving `reserve` bytes and the
// zero free; the conversion stops at a whole character.
void convert(const Name& n, char* field, uint32_t reserve) {
  std::memset(field, 0, kGrFontNameBytes);
  if (!n.wide) return;
  GrUnicodeToAnsi(field, kGrFontNameBytes - 1 - reserve, n.wide, n.units * 2, kGrAnsiMode);
}

bool contains(const Name& n, const char16_t* what) {
  const size_t len = std::char_traits<char16_t>::length(what);
  if (!n.wide || n.units < len) return false;
  for (uint32_t i = 0; i + len <= n.units; ++i)
    if (std::memcmp(n.wide + i, what, len * sizeof(WCHAR)) == 0) return true;
  return false;
}

bool allDigits(const Name& n) {
  if (!n.wide || n.units == 0) return false;
  for (uint32_t i = 0; i < n.units; ++i)
    if (n.wide[i] < u'0' || n.wide[i] > u'9') return false;
  return true;
}

bool isEudc(const char* field) { return std::strcmp(field, "EUDC") == 0; }

// The full-width letters D, F, G in Shift-JIS.
bool dfgPrefix(const char* field) { return std::memcmp(field, "\x82\x63\x82\x65\x82\x66", 6) == 0; }

bool vistaOrLater(const GrPdev* pdev) { return pdev->osVersion.dwMajorVersion >= 6; }

// The name rules shared by family and face names.
void nameRules(const GrPdev* pdev, const Name& wide, const char* ansi, BYTE* kind) {
  if (isEudc(ansi)) {
    if (pdev->localFontGlyphs)
      *kind = kKindOutline;
    else if (*kind == kKindOutline)
      *kind = kKindDevice;
  }
  if (*kind != kKindOutline && dfgPrefix(ansi)) *kind = kKindOutline;
  if (pdev->localFontGlyphs && contains(wide, u"\u5916\u5B57")) *kind = kKindOutline;
}

bool tempName(const Name& n) { return contains(n, u".tmp") || contains(n, u".TMP"); }

void styleFields(STROBJ* string, FONTOBJ* font, const IFIMETRICS* ifi, const GrTextMetrics* m, GrFontRecord* r) {
  r->italicSim = (font->flFontType & FO_SIM_ITALIC) ? 1 : 0;
  r->boldSim = (font->flFontType & FO_SIM_BOLD) ? 1 : 0;
  r->bold = r->boldSim;
  r->vertical = (string->flAccel & SO_VERTICAL) ? 1 : 0;
  r->weight = ifi->usWinWeight;
  r->escapement = m->escapement;
  r->emWidth = m->emWidth;
  r->emHeight = m->emHeight;
  r->averageWidth = m->averageWidth;
  r->internalLeading = m->internalLeading;
  r->charSet = ifi->jWinCharSet;
  r->pitchAndFamily = ifi->jWinPitchAndFamily;
  r->defaultChar = ifi->wcDefaultChar;
  r->fontId = font->iUniq;
}

// Sends the record unless the cache holds its font. A font whose
// realization may not be cached (identifier 0) never matches, and a renamed
// font leaves the cache invalid, so the next call sends its record again.
int sendRecord(GrPdev* pdev, const GrFontRecord* r, bool renamed) {
  if (!renamed && pdev->fontCacheValid && r->fontId != 0 && pdev->fontCacheId == r->fontId &&
      pdev->fontCacheKind == r->glyphIndexKind)
    return 1;
  const bool ex = r->kind == kKindBitmap;
  if (!(ex ? GrEmitFontSelectEx(&pdev->stream, r) : GrEmitFontSelect(&pdev->stream, r))) return 0;
  if (renamed) {
    pdev->fontCacheValid = 0;
  } else {
    pdev->fontCacheId = r->fontId;
    pdev->fontCacheKind = static_cast<uint8_t>(r->glyphIndexKind);
    pdev->fontCacheValid = 1;
  }
  return 1;
}

}  // namespace

int GrComputeTextMetrics(XFORMOBJ* transform, const IFIMETRICS* ifi, GrTextMetrics* out) {
  *out = GrTextMetrics{};
  XFORML m{};
  if (!transform || !ifi || XFORMOBJ_iGetXform(transform, &m) == DDI_ERROR) return 0;
  if (!std::isfinite(m.eM11) || !std::isfinite(m.eM12) || !std::isfinite(m.eM21) || !std::isfinite(m.eM22)) return 0;
  const int64_t emWidth = scaled(m.eM11, m.eM12, ifi->fwdUnitsPerEm);
  const int64_t emHeight = scaled(m.eM21, m.eM22, ifi->fwdUnitsPerEm);
  const int64_t ascent = scaled(m.eM21, m.eM22, ifi->fwdWinAscender);
  const int64_t descent = scaled(m.eM21, m.eM22, ifi->fwdWinDescender);
  out->emWidth = saturate16(emWidth);
  out->emHeight = saturate16(emHeight);
  out->averageWidth = saturate16(scaled(m.eM11, m.eM12, ifi->fwdAveCharWidth));
  out->ascent = saturate32(ascent);
  out->descent = saturate32(descent);
  out->internalLeading = saturate16(ascent + descent - emHeight);
  // Large text scales past 16 bits: both values are halved together, so
  // the angle stays (cutting them would turn the text over).
  int64_t x = GrScaleFloat(m.eM11, 5000), y = GrScaleFloat(m.eM12, 5000);
  while (x < INT16_MIN || x > INT16_MAX || y < INT16_MIN || y > INT16_MAX) {
    x /= 2;
    y /= 2;
  }
  const int32_t g = GrIntAtan2(static_cast<int16_t>(x), static_cast<int16_t>(y));
  out->escapement = static_cast<WORD>(g > 0 ? 360 - g : -g);
  const int32_t a = GrScaleFloat(m.eM11, 5000), d = GrScaleFloat(m.eM22, 5000);
  out->mirrored = (a > 0 && d < 0) || (a < 0 && d > 0);
  return 1;
}

int GrBuildFontRecord(GrPdev* pdev, STROBJ* string, FONTOBJ* font, const IFIMETRICS* ifi,
                      const GrTextMetrics* metrics, GrFontRecord* out) {
  std::memset(out, 0, sizeof *out);
  const bool vista = vistaOrLater(pdev);
  BYTE kind = (ifi->fsType & (vista ? kReadOnlyEmbed : kReadOnlyEmbed | kEditableEmbed)) ? kKindOutline
                                                                                           : kKindDevice;
  styleFields(string, font, ifi, metrics, out);
  if (metrics->mirrored) kind = kKindOutline;

  Name family, face;
  family.wide = ifiName(ifi, ifi->dpwszFamilyName, &family.units);
  face.wide = ifiName(ifi, ifi->dpwszFaceName, &face.units);
  convert(family, out->familyName, 0);
  nameRules(pdev, family, out->familyName, &kind);
  if (kind != kKindOutline) {
    if (vista ? (tempName(family) || contains(family, u"___") || allDigits(family)) : tempName(family))
      kind = kKindOutline;
  }
  convert(face, out->faceName, 0);
  nameRules(pdev, face, out->faceName, &kind);
  if ((pdev->printMethod == 5 || pdev->appUseFlag || pdev->devmodeCopyJudge) && tempName(face)) kind = kKindOutline;

  if (string->flAccel & SO_GLYPHINDEX_TEXTOUT) {
    kind = kKindOutline;
    out->glyphIndexKind = 3;
  } else {
    out->glyphIndexKind = 2;
  }

  bool mark = false;
  if (pdev->localFontGlyphs) {
    if (string->pwszOrg)
      for (ULONG i = 0; i < string->cGlyphs; ++i)
        if (string->pwszOrg[i] >= 0xE000 && string->pwszOrg[i] <= 0xF8FF) {
          kind = kKindOutline;
          mark = true;
          break;
        }
    if (isEudc(out->familyName) || isEudc(out->faceName)) mark = true;
  }
  out->kind = kind;
  out->cacheGeneration = pdev->glyphGeneration;
  const bool renamed = mark && kind == kKindOutline;
  if (renamed) {
    // The font's own identifier tells its realizations apart on the
    // printer; the name is cut so that the suffix always fits.
    char suffix[16];
    const int n = std::snprintf(suffix, sizeof suffix, "_%lx", static_cast<unsigned long>(font->iUniq));
    for (auto [name, field] : {std::pair{&family, out->familyName}, std::pair{&face, out->faceName}}) {
      convert(*name, field, static_cast<uint32_t>(n));
      std::memcpy(field + std::strlen(field), suffix, static_cast<size_t>(n));
    }
    pdev->fontCacheValid = 0;
  }
  return sendRecord(pdev, out, renamed);
}

int GrBuildFontRecordBitmap(GrPdev* pdev, STROBJ* string, FONTOBJ* font, const IFIMETRICS* ifi,
                            const GrTextMetrics* metrics, GrFontRecord* out) {
  // Cleared whole: stale bytes in the names would go out and stretch the
  // record's name length.
  std::memset(out, 0, sizeof *out);
  styleFields(string, font, ifi, metrics, out);
  out->kind = kKindBitmap;
  Name family, face;
  family.wide = ifiName(ifi, ifi->dpwszFamilyName, &family.units);
  face.wide = ifiName(ifi, ifi->dpwszFaceName, &face.units);
  convert(family, out->familyName, 0);
  convert(face, out->faceName, 0);
  // The printer's own Japanese faces (Mincho, half-width Gothic) and their
  // vertical forms print by name.
  static const char* const kOwnFaces[] = {"\x96\xBE\x92\xA9", "\xBA\xDE\xBC\xAF\xB8", "@\x96\xBE\x92\xA9",
                                          "@\xBA\xDE\xBC\xAF\xB8"};
  for (const char* own : kOwnFaces)
    if (std::strcmp(out->familyName, own) == 0 || std::strcmp(out->faceName, own) == 0) out->kind = kKindDevice;
  out->glyphIndexKind = (string->flAccel & SO_GLYPHINDEX_TEXTOUT) ? 3 : 2;
  out->cacheGeneration = pdev->glyphGeneration;
  return sendRecord(pdev, out, false);
}

void GrInvalidateFontCache(GrPdev* pdev) {
  if (pdev) pdev->fontCacheValid = 0;
}
