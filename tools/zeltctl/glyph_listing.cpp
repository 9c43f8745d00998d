// The glyph side of `zeltctl stream show`: each glyph bitmap of a 0x53,
// 0x54 or 0x57 record drawn in '#' and '.' (--glyphs), and per page the
// downloads, cache references and the glyph bytes raw against sent.
#include "glyph_listing.h"

#include <cstdio>

#include "glyph_decoder.h"
#include "stream/le_bytes.h"

namespace {

// Bitmaps larger than this are described, not drawn or decoded.
constexpr uint64_t kMaxGlyphBytes = uint64_t(1) << 24;
constexpr int32_t kMaxDrawnSide = 512;

}  // namespace

bool glyphBitmapOf(const zelt::stream::Item& item, GlyphBitmapView* out, std::string* why) {
  *out = GlyphBitmapView{};
  const std::vector<uint8_t>& r = item.bytes;
  if (item.kind != zelt::stream::Item::kRecord) return false;
  size_t head, countAt, widthAt, heightAt, charAt, compressionAt;
  if (item.type == 0x54) {
    head = 28, countAt = 8, widthAt = 12, heightAt = 16, charAt = 24, compressionAt = 26;
  } else if (item.type == 0x53 || item.type == 0x57) {
    head = 64, countAt = 52, widthAt = 44, heightAt = 48, charAt = 60, compressionAt = 62;
    if (r.size() >= 64) {
      out->left = GrGetI32(r.data() + 36);
      out->top = GrGetI32(r.data() + 40);
    }
  } else {
    return false;
  }
  if (r.size() < head) {
    *why = "record shorter than its head";
    return false;
  }
  out->character = GrGet16(r.data() + charAt);
  out->width = GrGetI32(r.data() + widthAt);
  out->height = GrGetI32(r.data() + heightAt);
  out->reference = item.type == 0x53 && (r[2] & 0x40);
  if (out->reference) return true;
  const uint32_t count = GrGet32(r.data() + countAt);
  out->sent = r.size() - head;
  if (count > r.size() - head) {
    *why = "byte count past the record";
    return false;
  }
  if (out->width <= 0 || out->height <= 0) {
    *why = "no bitmap size";
    return false;
  }
  const uint64_t raw = (uint64_t(out->width) + 7) / 8 * uint64_t(out->height);
  out->raw = raw;
  if (raw > kMaxGlyphBytes) {
    *why = "too large to decode";
    return false;
  }
  out->rows.assign(raw, 0);
  const uint8_t* data = r.data() + head;
  if (r[compressionAt] == 2) {
    std::string reason;
    if (!zelt::stream::decodeGlyphBits(data, count, out->rows.data(), raw, &reason)) {
      *why = "bad run coding: " + reason;
      return false;
    }
  } else if (r[compressionAt] == 0) {
    if (count != raw) {
      *why = "raw rows of the wrong length";
      return false;
    }
    std::copy(data, data + count, out->rows.begin());
  } else {
    *why = "unknown compression " + std::to_string(r[compressionAt]);
    return false;
  }
  out->decoded = true;
  return true;
}

void printGlyphPicture(const GlyphBitmapView& g) {
  if (g.width > kMaxDrawnSide || g.height > kMaxDrawnSide) {
    std::printf("  (%d x %d: too large to draw)\n", g.width, g.height);
    return;
  }
  const size_t row = (size_t(g.width) + 7) / 8;
  std::string line;
  for (int32_t y = 0; y < g.height; ++y) {
    line.assign("  ");
    for (int32_t x = 0; x < g.width; ++x)
      line += (g.rows[size_t(y) * row + size_t(x) / 8] & (0x80 >> (x % 8))) ? '#' : '.';
    std::printf("%s\n", line.c_str());
  }
}

void GlyphTally::add(const zelt::stream::Item& item) {
  if (item.kind != zelt::stream::Item::kRecord) return;
  GlyphBitmapView g;
  std::string why;
  glyphBitmapOf(item, &g, &why);
  if (item.type == 0x54) ++downloads;
  if (item.type == 0x53 || item.type == 0x57) {
    if (g.reference)
      ++references;
    else
      ++bitmaps;
  }
  raw += g.raw;
  sent += g.sent;
}

std::string GlyphTally::line(int page) const {
  return "page " + std::to_string(page) + " glyphs: downloads=" + std::to_string(downloads) +
         " references=" + std::to_string(references) + " bitmaps=" + std::to_string(bitmaps) +
         " raw=" + std::to_string(raw) + " sent=" + std::to_string(sent);
}
