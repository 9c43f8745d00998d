// The encoders of the fixed, state, text and page records. Each checks that
// its arguments fit their fields before it reserves, so that a refused
// record leaves nothing in the buffer.
#include <cstring>

#include "stream/gr_stream.h"
#include "stream/le_bytes.h"
#include "stream/record_layout.h"

namespace {

// A record of `size` bytes, all 0, with its op.
BYTE* begin(GrOutputStream* stream, uint64_t size, BYTE op) {
  // Sizes come in as 64-bit sums so that a huge length is still seen here as huge; the reservation
  // takes 32 bits, and a cut-down size would reserve less than the caller then writes. Size 0 is
  // refused too, since the op needs a byte.
  if (size == 0 || size > UINT32_MAX) return nullptr;
  BYTE* r = GrReserveRecord(stream, static_cast<uint32_t>(size));
  if (!r) return nullptr;
  // The encoders write only the fields they have values for and lean on this clearing for the
  // rest: unset fields and the padding after names, glyph data and runs go out as 0.
  std::memset(r, 0, static_cast<size_t>(size));
  r[grr::kOp] = op;
  return r;
}

// Sixteen bytes: left, top, right, bottom. Negative coordinates go out as their two's complement,
// and neither pointer may be null, so every caller's rectangle must exist.
void putRect(BYTE* p, const RECTL* rc) {
  GrPut32(p, static_cast<uint32_t>(rc->left));
  GrPut32(p + 4, static_cast<uint32_t>(rc->top));
  GrPut32(p + 8, static_cast<uint32_t>(rc->right));
  GrPut32(p + 12, static_cast<uint32_t>(rc->bottom));
}

// Three bytes with no padding, lowest byte first, and the top byte of the colour is dropped:
// 0x00332211 is sent as 11 22 33.
void putRgb(BYTE* p, DWORD colour) {
  p[0] = static_cast<BYTE>(colour);
  p[1] = static_cast<BYTE>(colour >> 8);
  p[2] = static_cast<BYTE>(colour >> 16);
}

// 5 gives 8, 8 stays 8. The 64-bit type matters: a 32-bit length near its limit would wrap to a
// small one here and get past the size check in begin.
uint64_t roundUp4(uint64_t v) { return (v + 3) & ~uint64_t(3); }

// A record of one small value at +1.
BYTE* smallState(GrOutputStream* stream, BYTE op, uint32_t value) {
  // Callers that pass a BYTE can't fail here; the dash offset is the wider one, and it is refused
  // instead of losing its high bits.
  if (value > 0xFF) return nullptr;
  BYTE* r = begin(stream, 4, op);
  if (r) r[grState::kValue] = static_cast<BYTE>(value);
  return r;
}

// Font-select records share their fields; the bitmap-text form moves the
// character set and family one byte up and the name eight bytes on.
BYTE* fontSelect(GrOutputStream* stream, const GrFontRecord* font, bool ex) {
  // The face name counts in 16-bit units up to the first zero unit, so an
  // odd-length name brings its zero along.
  uint32_t units = 0;
  while (units < kGrFontNameBytes / 2 && (font->faceName[2 * units] || font->faceName[2 * units + 1])) ++units;
  // The terminating zero is not counted. A name that fills its field has no zero, so the loop
  // above also stops at the field's size.
  uint32_t nameBytes = 2 * units;
  uint32_t length = ex ? grFont::LengthEx(nameBytes) : grFont::Length(nameBytes);
  BYTE* r = begin(stream, length, ex ? grr::kFontSelectEx : grr::kFontSelect);
  if (!r) return nullptr;
  if (ex) {
    r[1] = font->charSet;
    r[2] = font->pitchAndFamily;
  } else {
    r[2] = font->charSet;
    r[3] = font->pitchAndFamily;
  }
  // The style word is gathered from independent font fields. A bold font of kind 1 with no other
  // field set gives 0x0004 | 0x0020 | 0x2000 = 0x2024.
  uint32_t style = 0;
  if (font->italicSim) style |= 0x0001;
  if (font->boldSim) style |= 0x0002;
  if (font->bold) style |= 0x0020;
  // A kind outside 1 to 4 adds no bit here but still gets 0x2000 below; kind 2 is the one kind
  // without it.
  switch (font->kind) {
    case 1: style |= 0x0004; break;
    case 2: style |= 0x0008; break;
    case 3: style |= 0x0010; break;
    case 4: style |= 0x0200; break;
    default: break;
  }
  // The same bit as kind 3, so either condition sets it and the word does not tell which one did.
  if (font->glyphIndexKind == 3) style |= 0x0010;
  if (font->vertical) style |= 0x0080;
  if (font->reserved == 1) style |= 0x0040;
  if (font->kind != 2) style |= 0x2000;
  GrPut16(r + grFont::kStyle, style);
  GrPut16(r + grFont::kWeight, font->weight);
  GrPut16(r + grFont::kEscapement, font->escapement);
  GrPut16(r + grFont::kEmWidth, font->emWidth);
  GrPut16(r + grFont::kEmHeight, font->emHeight);
  GrPut16(r + grFont::kLength16, length);
  GrPut16(r + grFont::kLeading, font->internalLeading);
  GrPut16(r + grFont::kDefaultChar, font->defaultChar);
  // The name is copied as raw bytes, so its 16-bit units keep the byte order they have in the font
  // record. An empty name copies nothing.
  std::memcpy(r + (ex ? grFont::kNameEx : grFont::kName), font->faceName, nameBytes);
  return r;
}

}  // namespace

GrDrawRecord* GrEmitRectangle(GrOutputStream* stream, const RECTL* rect, const RECTL* second, BYTE kind) {
  // Kinds 5 and 6 carry one rectangle in the short form; every other kind takes the long form with
  // two.
  bool one = kind == 5 || kind == 6;
  BYTE* r = begin(stream, one ? grRect::kShort : grRect::kLong, grr::kRectangle);
  if (!r) return nullptr;
  r[grRect::kKind] = kind;
  GrPut32(r + grr::kLength32, one ? grRect::kShort : grRect::kLong);
  putRect(r + grRect::kRect, rect);
  // The long form always has a second rectangle: without one from the caller, the first is sent
  // twice.
  if (!one) putRect(r + grRect::kSecond, second ? second : rect);
  return r;
}

// Works in two passes: the first sets the flags and counts the colours, because the length depends
// on the count, and the second writes the colours under the same flags. A colour that is absent
// leaves no gap, so its place follows from the flags before it.
GrDrawRecord* GrEmitFill(GrOutputStream* stream, const GrFillState* fill) {
  BYTE flags = grFill::kAlways;
  uint32_t colours = 1;
  if (fill->backgroundMode == kGrBackgroundOpaque) {
    flags |= grFill::kOpaque;
    ++colours;
  }
  if (fill->penColourFlag) {
    flags |= grFill::kPen;
    ++colours;
  }
  if (fill->useKind == kGrUseText) flags |= grFill::kText;
  if (fill->hostIcm) flags |= grFill::kHostIcm;
  // Four bytes plus three per colour, rounded up to 4: one colour gives 8, two give 12, three give
  // 16. The length therefore fits its one-byte field.
  uint32_t length = (3 * colours + 7) & ~3u;
  BYTE* r = begin(stream, length, grr::kFill);
  if (!r) return nullptr;
  r[grFill::kLength8] = static_cast<BYTE>(length);
  r[grFill::kFlags] = flags;
  // The order is fixed: foreground, then background if opaque, then pen. With a pen but no opaque
  // background, the pen colour comes straight after the foreground.
  BYTE* c = r + grFill::kColours;
  putRgb(c, fill->foregroundColour);
  c += 3;
  if (flags & grFill::kOpaque) {
    putRgb(c, fill->backgroundColour);
    c += 3;
  }
  if (flags & grFill::kPen) putRgb(c, fill->penColour);
  return r;
}

GrDrawRecord* GrEmitRop(GrOutputStream* stream, BYTE rop3) {
  // 0xF0 is sent as 0xCC; every other code goes out unchanged.
  return smallState(stream, grr::kRop, rop3 == 0xF0 ? 0xCC : rop3);
}

GrDrawRecord* GrEmitTransparency(GrOutputStream* stream, BYTE mode) {
  return smallState(stream, grr::kBackground, mode);
}

GrDrawRecord* GrEmitPenRecord(GrOutputStream* stream, uint32_t width, DWORD dashPattern, uint32_t dashStep) {
  // Both parameters are wider than their fields, so a value that does not fit refuses the record
  // instead of being cut. The dash pattern fills its 32-bit field and needs no check.
  if (width > 0xFFFF || dashStep > 0xFF) return nullptr;
  BYTE* r = begin(stream, 8, grr::kPen);
  if (!r) return nullptr;
  r[grState::kValue] = static_cast<BYTE>(dashStep);
  GrPut16(r + grState::kPenWidth, width);
  GrPut32(r + grState::kPenPattern, dashPattern);
  return r;
}

GrDrawRecord* GrEmitDashOffset(GrOutputStream* stream, uint32_t offset) {
  // An offset above 255 returns null and reserves nothing.
  return smallState(stream, grr::kDashOffset, offset);
}

GrDrawRecord* GrEmitLineCap(GrOutputStream* stream, BYTE cap) { return smallState(stream, grr::kLineCap, cap); }

GrDrawRecord* GrEmitLineJoin(GrOutputStream* stream, BYTE join, DWORD miter256) {
  BYTE* r = begin(stream, 8, grr::kLineJoin);
  if (!r) return nullptr;
  r[grState::kValue] = join;
  GrPut32(r + grState::kMiter, miter256);
  return r;
}

GrDrawRecord* GrEmitClipNone(GrOutputStream* stream) { return begin(stream, 4, grr::kClipNone); }

GrDrawRecord* GrEmitPattern(GrOutputStream* stream, const GrRealizedBrush* brush) {
  // Widened first so that the products below are computed in 64 bits before they meet the 0xFFFF
  // limit.
  uint64_t side = brush->patternSide;
  uint64_t count = 0;
  BYTE flags = 0;
  // A solid brush sends no pattern bytes and leaves the follows flag clear, so its record is only
  // the fixed part.
  if (brush->kind == kGrBrushSolid) {
    count = 0;
  } else if (brush->kind == kGrBrushMono || (brush->kind == kGrBrushColour && brush->bitsPerPixel == 1)) {
    count = side * side / 8;
    flags |= grPattern::kFollows;
  } else if (brush->kind == kGrBrushColour && brush->bitsPerPixel == 24) {
    count = side * side * 3;
    flags |= grPattern::kFollows | grPattern::kColour;
  } else {
    return nullptr;
  }
  // The record's length is its byte count + 8 with no padding of its own,
  // so a count that is not a multiple of 4 would shift every later record.
  if (count > 0xFFFF || count % 4 != 0) return nullptr;
  // Set after the kind is settled, so it applies to solid brushes as well as to patterns.
  if (brush->hostIcm) flags |= grPattern::kHostIcm;
  BYTE* r = begin(stream, count + grPattern::kExtra, grr::kPattern);
  if (!r) return nullptr;
  r[grPattern::kFlags] = flags;
  // Only 16, 32 and 64 are named; any other side, 8 included, is sent as 0. The byte count still
  // reflects the real side: 8 gives 8 bytes in mono and 192 in 24-bit colour.
  r[grPattern::kSide] = (side == 16 || side == 32 || side == 64) ? static_cast<BYTE>(side) : 0;
  r[grPattern::kOne] = 1;
  GrPut16(r + grPattern::kByteCount, static_cast<uint32_t>(count));
  // The bits lie in the same block as the brush, at a fixed offset from its start, so that block
  // must hold at least `count` bytes beyond the offset.
  std::memcpy(r + grPattern::kBytes, reinterpret_cast<const BYTE*>(brush) + kGrBrushBitsOffset,
              static_cast<size_t>(count));
  return r;
}

GrDrawRecord* GrEmitFontSelect(GrOutputStream* stream, const GrFontRecord* font) {
  return fontSelect(stream, font, false);
}

GrDrawRecord* GrEmitFontSelectEx(GrOutputStream* stream, const GrFontRecord* font) {
  return fontSelect(stream, font, true);
}

GrDrawRecord* GrEmitGlyphPosition(GrOutputStream* stream, const RECTL* bounds, LONG x, LONG y, WCHAR character) {
  // No outline means a clear outline flag and a record that ends after its fixed fields.
  return GrEmitGlyphOutline(stream, bounds, x, y, character, nullptr, 0);
}

GrDrawRecord* GrEmitGlyphOutline(GrOutputStream* stream, const RECTL* bounds, LONG x, LONG y, WCHAR character,
                                 const BYTE* outline, uint32_t outlineLength) {
  // A length without a pointer is refused; a pointer with length 0 is accepted and sends the
  // position alone.
  if (outlineLength && !outline) return nullptr;
  uint64_t length = roundUp4(uint64_t(outlineLength) + grGlyphPos::kOutline);
  BYTE* r = begin(stream, length, grr::kGlyphPosition);
  if (!r) return nullptr;
  r[grGlyphPos::kFlags] = outlineLength ? grGlyphPos::kHasOutline : 0;
  GrPut32(r + grr::kLength32, static_cast<uint32_t>(length));
  putRect(r + grr::kBounds, bounds);
  GrPut32(r + grGlyphPos::kX, static_cast<uint32_t>(x));
  GrPut32(r + grGlyphPos::kY, static_cast<uint32_t>(y));
  GrPut16(r + grGlyphPos::kChar, character);
  if (outlineLength) std::memcpy(r + grGlyphPos::kOutline, outline, outlineLength);
  return r;
}

GrDrawRecord* GrEmitGlyphRun(GrOutputStream* stream, const RECTL* bounds, LONG x, LONG y, const WCHAR* characters,
                             const SHORT* advances, uint32_t count, uint32_t advanceCount) {
  // The count must fit 16 bits, and the advances are either one for the whole run or one per
  // character; any other number would leave the reader unable to find where the characters begin.
  if (count > 0xFFFF || (advanceCount != 1 && advanceCount != count)) return nullptr;
  if ((count && !characters) || (advanceCount && !advances)) return nullptr;
  // Advances and characters take two bytes each and are padded together, not separately: two
  // characters with one shared advance are 6 bytes, rounded to 8.
  uint64_t length = grGlyphRun::kData + roundUp4((uint64_t(advanceCount) + count) * 2);
  BYTE* r = begin(stream, length, grr::kGlyphRun);
  if (!r) return nullptr;
  // One advance for a single character is "one for all" too: the flag says
  // which the printer reads, and a run of one has the same bytes either way.
  r[grGlyphRun::kFlags] = advanceCount == count && count != 1 ? grGlyphRun::kPerChar : 0;
  GrPut32(r + grr::kLength32, static_cast<uint32_t>(length));
  putRect(r + grr::kBounds, bounds);
  GrPut32(r + grGlyphRun::kX, static_cast<uint32_t>(x));
  GrPut32(r + grGlyphRun::kY, static_cast<uint32_t>(y));
  GrPut16(r + grGlyphRun::kCount, count);
  BYTE* p = r + grGlyphRun::kData;
  // All the advances come first, then all the characters. A negative advance keeps its two's
  // complement, so -2 is sent as FE FF.
  for (uint32_t i = 0; i < advanceCount; ++i, p += 2) GrPut16(p, static_cast<uint16_t>(advances[i]));
  for (uint32_t i = 0; i < count; ++i, p += 2) GrPut16(p, characters[i]);
  return r;
}

GrDrawRecord* GrEmitGlyphBitmap(GrOutputStream* stream, BOOL useCache, const RECTL* bounds, BYTE flags,
                                WCHAR character, LONG x, LONG y, LONG bitmapLeft, LONG bitmapTop,
                                const SIZEL* bitmapSize, const BYTE* bitmap, uint32_t paddedLength,
                                uint32_t dataLength, BYTE compression) {
  // Without a bitmap, or with a padded length of 0, the record still goes out with its position
  // and size, but its bitmap offset and byte count are 0.
  bool follows = bitmap && paddedLength;
  // The copy below moves `dataLength` bytes into room sized by `paddedLength`, so a smaller padded
  // length would write past the record.
  if (follows && paddedLength < dataLength) return nullptr;
  // Rounded again because the caller's padding need not be to 4: a padded length of 10 takes 12
  // bytes.
  uint64_t padded = follows ? roundUp4(paddedLength) : 0;
  uint64_t length = grGlyphBmp::kBitmap + padded;
  BYTE* r = begin(stream, length, useCache ? grr::kGlyphCached : grr::kGlyphUncached);
  if (!r) return nullptr;
  r[grGlyphBmp::kFlags] = flags;
  GrPut32(r + grr::kLength32, static_cast<uint32_t>(length));
  putRect(r + grr::kBounds, bounds);
  GrPut32(r + grGlyphBmp::kX, static_cast<uint32_t>(x));
  GrPut32(r + grGlyphBmp::kY, static_cast<uint32_t>(y));
  GrPut32(r + grGlyphBmp::kBitmapOffset, follows ? grGlyphBmp::kBitmap : 0);
  GrPut32(r + grGlyphBmp::kBitmapLeft, static_cast<uint32_t>(bitmapLeft));
  GrPut32(r + grGlyphBmp::kBitmapTop, static_cast<uint32_t>(bitmapTop));
  GrPut32(r + grGlyphBmp::kWidth, static_cast<uint32_t>(bitmapSize ? bitmapSize->cx : 0));
  GrPut32(r + grGlyphBmp::kHeight, static_cast<uint32_t>(bitmapSize ? bitmapSize->cy : 0));
  // The true data size, while the record's length includes the padding; the difference is zero
  // bytes at the end.
  GrPut32(r + grGlyphBmp::kByteCount, follows ? dataLength : 0);
  GrPut16(r + grGlyphBmp::kChar, character);
  r[grGlyphBmp::kCompression] = compression;
  if (follows) std::memcpy(r + grGlyphBmp::kBitmap, bitmap, dataLength);
  return r;
}

GrDrawRecord* GrEmitGlyphDownload(GrOutputStream* stream, BYTE flags, WCHAR character, const SIZEL* bitmapSize,
                                  const BYTE* bitmap, uint32_t paddedLength, uint32_t dataLength,
                                  BYTE compression) {
  // Unlike the bitmap record above, a download without data has no meaning here and is refused, as
  // is a padded length too small for the copy.
  if (!bitmap || paddedLength == 0 || dataLength == 0 || paddedLength < dataLength) return nullptr;
  uint64_t length = grDownload::kBitmap + roundUp4(paddedLength);
  BYTE* r = begin(stream, length, grr::kGlyphDownload);
  if (!r) return nullptr;
  r[grDownload::kFlags] = flags;
  GrPut32(r + grr::kLength32, static_cast<uint32_t>(length));
  GrPut32(r + grDownload::kByteCount, dataLength);
  GrPut32(r + grDownload::kWidth, static_cast<uint32_t>(bitmapSize ? bitmapSize->cx : 0));
  GrPut32(r + grDownload::kHeight, static_cast<uint32_t>(bitmapSize ? bitmapSize->cy : 0));
  GrPut16(r + grDownload::kChar, character);
  r[grDownload::kCompression] = compression;
  std::memcpy(r + grDownload::kBitmap, bitmap, dataLength);
  return r;
}

GrDrawRecord* GrEmitPositionRun(GrOutputStream* stream, const RECTL* bounds, BYTE flags, LONG x, LONG y,
                                const GrPositionEntry* entries, uint32_t count) {
  if (count > 0xFFFF || (count && !entries)) return nullptr;
  // Entries are packed back to back and only the run as a whole is rounded up to 4.
  uint64_t length = grPosRun::kEntries + roundUp4(uint64_t(count) * grPosRun::kEntryBytes);
  BYTE* r = begin(stream, length, grr::kPositionRun);
  if (!r) return nullptr;
  r[grPosRun::kFlags] = flags;
  GrPut32(r + grr::kLength32, static_cast<uint32_t>(length));
  putRect(r + grr::kBounds, bounds);
  GrPut32(r + grPosRun::kX, static_cast<uint32_t>(x));
  GrPut32(r + grPosRun::kY, static_cast<uint32_t>(y));
  GrPut16(r + grPosRun::kCount, count);
  BYTE* p = r + grPosRun::kEntries;
  // Each entry is three 16-bit values: dx, dy and the character. Negative offsets keep their two's
  // complement.
  for (uint32_t i = 0; i < count; ++i, p += grPosRun::kEntryBytes) {
    GrPut16(p, static_cast<uint16_t>(entries[i].dx));
    GrPut16(p + 2, static_cast<uint16_t>(entries[i].dy));
    GrPut16(p + 4, entries[i].character);
  }
  return r;
}

GrDrawRecord* GrEmitPageStart(GrOutputStream* stream, uint32_t width, uint32_t height, uint32_t xdpi,
                              uint32_t ydpi) {
  // The resolutions have 16-bit fields and are checked; width and height have 32 bits and go out
  // as given.
  if (xdpi > 0xFFFF || ydpi > 0xFFFF) return nullptr;
  BYTE* r = begin(stream, 16, grr::kPageStartRec);
  if (!r) return nullptr;
  GrPut32(r + grState::kPageWidth, width);
  GrPut32(r + grState::kPageHeight, height);
  GrPut16(r + grState::kPageXdpi, xdpi);
  GrPut16(r + grState::kPageYdpi, ydpi);
  return r;
}

// Only the op carries meaning; the other three bytes stay 0.
GrDrawRecord* GrEmitPageEnd(GrOutputStream* stream) { return begin(stream, 4, grr::kPageEndRec); }
