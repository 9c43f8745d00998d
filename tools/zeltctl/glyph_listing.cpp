// The glyph side of `zeltctl stream show`: each glyph bitmap of a 0x53,
// 0x54 or 0x57 record drawn in '#' and '.' (--glyphs), and per page the
// downloads, cache references and the glyph bytes raw against sent.
#include "glyph_listing.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <tuple>

#include "glyph_decoder.h"
#include "stream/le_bytes.h"
#include "stream_images.h"
#include "zeltctl.h"

namespace {

// Bitmaps larger than this are described, not drawn or decoded.
constexpr uint64_t kMaxGlyphBytes = uint64_t(1) << 24;
// Separate from the byte limit: a 1024 x 1024 bitmap takes only 131072 bytes, so it is decoded,
// but it is not drawn as text.
constexpr int32_t kMaxDrawnSide = 512;

}  // namespace

// False with why untouched means the item is no glyph record; false with why set means a damaged
// one. True covers both a decoded bitmap and a cache reference, which has no rows, so callers
// check decoded or reference before using rows. Fields read before a failure stay set.
bool glyphBitmapOf(const zelt::stream::Item& item, GlyphBitmapView* out, std::string* why) {
  *out = GlyphBitmapView{};
  const std::vector<uint8_t>& r = item.bytes;
  if (item.kind != zelt::stream::Item::kRecord) return false;
  size_t head, countAt, widthAt, heightAt, charAt, compressionAt;
  if (item.type == 0x54) {
    head = 28, countAt = 8, widthAt = 12, heightAt = 16, charAt = 24, compressionAt = 26;
  } else if (item.type == 0x53 || item.type == 0x57) {
    head = 64, countAt = 52, widthAt = 44, heightAt = 48, charAt = 60, compressionAt = 62;
    // The corner is read before the common length check below, so it needs its own. A 0x54 record
    // gives no corner.
    if (r.size() >= 64) {
      out->left = GrGetI32(r.data() + 36);
      out->top = GrGetI32(r.data() + 40);
    }
  } else {
    return false;
  }
  // Passing this makes all the head offsets above readable, as well as the flag byte r[2].
  if (r.size() < head) {
    *why = "record shorter than its head";
    return false;
  }
  out->character = GrGet16(r.data() + charAt);
  out->width = GrGetI32(r.data() + widthAt);
  out->height = GrGetI32(r.data() + heightAt);
  out->reference = item.type == 0x53 && (r[2] & 0x40);
  // A reference stops before the count and size checks, since its pixels were sent in an earlier
  // record.
  if (out->reference) return true;
  const uint32_t count = GrGet32(r.data() + countAt);
  // Counts all bytes after the head, even when the record's own count is smaller.
  out->sent = r.size() - head;
  if (count > r.size() - head) {
    *why = "byte count past the record";
    return false;
  }
  if (out->width <= 0 || out->height <= 0) {
    *why = "no bitmap size";
    return false;
  }
  // Each row is padded to whole bytes: 10 x 3 pixels give 2 bytes a row and 6 in all. Widening to
  // 64 bits first keeps large sizes from overflowing.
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

// Needs a view whose decoded flag is set, because the loop indexes rows without checking its
// length.
void printGlyphPicture(const GlyphBitmapView& g) {
  if (g.width > kMaxDrawnSide || g.height > kMaxDrawnSide) {
    std::printf("  (%d x %d: too large to draw)\n", g.width, g.height);
    return;
  }
  // The leftmost pixel is the top bit of its byte: x = 9 reads byte 1 of the row with mask 0x40.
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
  // The result is ignored on purpose of counting: a damaged record still counts by its type, with
  // whatever sizes were read before parsing stopped.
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

namespace {

// Equal to 8192 x 8192 pixels; the grey picture takes one byte for each.
constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 26;

// The glyph pointer leads into the caller's store, so that vector must outlive this and must not
// grow afterwards.
struct Placed {
  int64_t left, top;
  const GlyphBitmapView* glyph;
};

// The glyphs of one page (items [from, to)) at their corners.
void placeGlyphs(const zelt::stream::Decoded& d, size_t from, size_t to, std::vector<GlyphBitmapView>* store,
                 std::vector<Placed>* out) {
  // Bitmaps sent on the page, by font record, character and index flag.
  std::map<std::tuple<std::string, uint16_t, uint8_t>, size_t> sent;
  // The whole bytes of the latest 0x50 or 0x56 record serve as the font's identity, so the same
  // record sent again finds the same glyphs.
  std::string font;
  store->reserve(to - from);
  auto keep = [&](GlyphBitmapView&& g) {
    store->push_back(std::move(g));
    return store->size() - 1;
  };
  // These two run in parallel and hold indexes into store; they become pointers only at the end,
  // once store has stopped growing.
  std::vector<std::pair<int64_t, int64_t>> at;  // per placed glyph: its corner
  std::vector<size_t> which;
  for (size_t i = from; i < to; ++i) {
    const zelt::stream::Item& it = d.items[i];
    if (it.kind != zelt::stream::Item::kRecord) continue;
    const std::vector<uint8_t>& r = it.bytes;
    if ((it.type == 0x50 || it.type == 0x56) && r.size() >= 4) {
      font.assign(r.begin(), r.end());
    } else if (it.type == 0x53 || it.type == 0x54 || it.type == 0x57) {
      GlyphBitmapView g;
      std::string why;
      if (!glyphBitmapOf(it, &g, &why)) continue;
      const auto key = std::make_tuple(font, g.character, uint8_t(r[2] & 0x0C));
      if (g.reference) {
        auto hit = sent.find(key);
        // A reference to a glyph that was not sent earlier on this page has no pixels to show and
        // is left out.
        if (hit != sent.end()) {
          at.push_back({g.left, g.top});
          which.push_back(hit->second);
        }
        continue;
      }
      if (!g.decoded) continue;
      // The corner is copied out before g is moved into store.
      const int64_t left = g.left, top = g.top;
      // 0x54 only stores a glyph, 0x57 only places one, and 0x53 does both. Sending a key again
      // redirects later references, while glyphs already placed keep their old index.
      const bool placed = it.type != 0x54;
      const size_t index = keep(std::move(g));
      if (it.type != 0x57) sent[key] = index;
      if (placed) {
        at.push_back({left, top});
        which.push_back(index);
      }
    } else if (it.type == 0x55 && r.size() >= 36) {
      // Steps add up along the run: from x = 100, steps of 10 and 12 place glyphs at 110 and 122.
      // Each entry is 6 bytes: x step, y step, character.
      int64_t x = GrGetI32(r.data() + 24), y = GrGetI32(r.data() + 28);
      const uint32_t n = GrGet16(r.data() + 32);
      // Ends at the last complete entry when the record is shorter than its count says.
      for (uint32_t k = 0; k < n && 36 + 6 * uint64_t(k) + 6 <= r.size(); ++k) {
        const uint8_t* e = r.data() + 36 + 6 * k;
        x += GrGetI16(e);
        y += GrGetI16(e + 2);
        auto hit = sent.find(std::make_tuple(font, GrGet16(e + 4), uint8_t(r[2] & 0x0C)));
        // The steps were added before this, so an unknown glyph leaves a gap and does not shift
        // the ones after it.
        if (hit == sent.end()) continue;
        at.push_back({x, y});
        which.push_back(hit->second);
      }
    }
  }
  for (size_t k = 0; k < at.size(); ++k) out->push_back({at[k].first, at[k].second, &(*store)[which[k]]});
}

}  // namespace

// A page that fails does not stop the others: the result turns false, why keeps the first reason,
// and that page's entry in lines stays empty.
bool writeGlyphPictures(const zelt::stream::Decoded& d, const std::string& dir, std::vector<std::string>* lines,
                        std::string* why) {
  bool ok = true;
  auto note = [&](const std::string& reason) {
    if (ok) *why = reason;
    ok = false;
  };
  const auto pages = zelt::stream::pagesOf(d);
  lines->assign(pages.size(), std::string());
  for (size_t n = 0; n < pages.size(); ++n) {
    const size_t from = pages[n].pageStart, to = n + 1 < pages.size() ? pages[n + 1].pageStart : d.items.size();
    std::vector<GlyphBitmapView> store;
    std::vector<Placed> placed;
    placeGlyphs(d, from, to, &store, &placed);
    // A page without glyphs is no error. The extremes used as starting values below also need at
    // least one glyph.
    if (placed.empty()) continue;
    // Finds the box around the glyphs: 8 x 10 bitmaps at (100, 50) and (110, 52) give 18 x 12
    // pixels with its corner at (100, 50).
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (const Placed& p : placed) {
      left = std::min(left, p.left);
      top = std::min(top, p.top);
      right = std::max(right, p.left + p.glyph->width);
      bottom = std::max(bottom, p.top + p.glyph->height);
    }
    const uint64_t w = uint64_t(right - left), h = uint64_t(bottom - top);
    // Both sides are held to 32 bits before they are multiplied, so the product cannot wrap and
    // slip under the limit.
    if (w == 0 || h == 0 || w > 0xFFFFFFFF || h > 0xFFFFFFFF || w * h > kMaxPicturePixels) {
      note("page " + std::to_string(n + 1) + ": the glyphs span " + std::to_string(w) + " x " + std::to_string(h) +
           " pixels, too large to draw");
      continue;
    }
    zelt::stream::Pixels px;
    px.width = uint32_t(w);
    px.height = uint32_t(h);
    px.grey = true;
    px.bytes.assign(w * h, 0xFF);
    // Only set bits are written, as black on white, so overlapping glyphs do not erase each other.
    for (const Placed& p : placed) {
      const size_t row = (size_t(p.glyph->width) + 7) / 8;
      for (int32_t y = 0; y < p.glyph->height; ++y)
        for (int32_t x = 0; x < p.glyph->width; ++x)
          if (p.glyph->rows[size_t(y) * row + size_t(x) / 8] & (0x80 >> (x % 8)))
            px.bytes[uint64_t(p.top - top + y) * w + uint64_t(p.left - left + x)] = 0;
    }
    std::error_code ec;
    // Made only once there is a picture to write; a folder that already exists is not an error.
    std::filesystem::create_directories(dir, ec);
    const std::string file = dir + "/page-" + std::to_string(n + 1) + "-glyphs.png";
    const std::vector<uint8_t> png = zelt::stream::pngFile(px);
    std::string reason;
    if (png.empty()) reason = "out of memory compressing " + file;
    // The order matters: the write is tried only when the folder and the PNG are both there, and
    // it fills reason if it fails.
    if (ec || png.empty() || !writeFileWhole(file, png.data(), png.size(), &reason)) {
      note(ec ? "cannot make " + dir + ": " + ec.message() : reason);
      continue;
    }
    (*lines)[n] = "page " + std::to_string(n + 1) + " glyph picture png=" + file + " at=" + std::to_string(left) +
                  "," + std::to_string(top);
  }
  return ok;
}
