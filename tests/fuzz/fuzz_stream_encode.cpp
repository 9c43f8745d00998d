// Encoder calls built from the input, written through the stream, then
// decoded: every call decodes to its own record with its arguments, every
// record length is a multiple of 4, and the frames add up to the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "stream/record_layout.h"
#include "stream_decoder.h"
#include "stream_kit.h"

namespace {

// Reads the input as a sequence of small values; past its end, zeros.
struct Input {
  // Moves forward only while n is above zero, so no read goes past the input.
  const uint8_t* p;
  size_t n;
  uint8_t u8() { return n ? (--n, *p++) : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
  // The upper half is widened to unsigned before the shift, because a half of 0x8000 or more would
  // overflow a signed int.
  int32_t i32() { return static_cast<int32_t>(u16() | uint32_t(u16()) << 16); }
};

// What the decoder must report for one record. Fields left out of the list are not compared, so an
// empty list checks the type and the length rule alone.
struct Expected {
  uint8_t op;
  std::vector<std::pair<std::string, std::string>> fields;
};

// Must match the decoder's text for a rectangle exactly: edges 1, -2, 3, 4 give "1,-2,3,4".
std::string rect(const RECTL& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Input in{data, size};
  zelt::test::StreamKit kit;
  std::vector<Expected> want;
  // Shared source bytes for the outline, bitmap, download, image and palette calls. The largest
  // request is the glyph bitmap's, 65535 + 7 = 65542 bytes, so raising a limit below may mean
  // enlarging this too.
  std::vector<uint8_t> scratch(70000, 0);
  for (size_t i = 0; i < scratch.size(); ++i) scratch[i] = static_cast<uint8_t>(i * 31 + 7);

  // The last call may run out of input halfway; its remaining arguments are then zeros and it is
  // still made.
  for (int calls = 0; in.n && calls < 64; ++calls) {
    // Braces evaluate left to right, so the four edges are read in a fixed order, which function
    // arguments would not guarantee.
    RECTL box{in.i32(), in.i32(), in.i32(), in.i32()};
    uint8_t which = in.u8() % 16;
    BYTE* r = nullptr;
    Expected e{};
    switch (which) {
      case 0: {
        BYTE kind = in.u8() % 8;
        r = GrEmitRectangle(kit.stream, &box, nullptr, kind);
        e = {grr::kRectangle, {{"kind", std::to_string(kind)}, {"rect", rect(box)}}};
        break;
      }
      case 1: {
        GrFillState f{};
        f.backgroundMode = in.u8() & 1 ? 2 : 1;
        f.penColourFlag = in.u8() & 1;
        f.foregroundColour = static_cast<DWORD>(in.i32());
        r = GrEmitFill(kit.stream, &f);
        e = {grr::kFill, {}};
        break;
      }
      case 2: {
        // The width has 17 bits, up to 131071, so values too large for 16 bits are tried as well;
        // the step stays within 0-511.
        uint32_t width = in.u16() | (in.u8() & 1) << 16, step = in.u16() & 0x1FF;
        DWORD pattern = static_cast<DWORD>(in.i32());
        r = GrEmitPenRecord(kit.stream, width, pattern, step);
        e = {grr::kPen, {{"width", std::to_string(width)}, {"step", std::to_string(step)}}};
        break;
      }
      case 3: {
        BYTE rop = in.u8();
        r = GrEmitRop(kit.stream, rop);
        char h[8];
        // The record is expected to carry 0xCC when the call passes 0xF0; other codes come back
        // unchanged, so 0x5A gives "0x5A".
        std::snprintf(h, sizeof h, "0x%02X", rop == 0xF0 ? 0xCC : rop);
        e = {grr::kRop, {{"rop", h}}};
        break;
      }
      case 4:
        r = GrEmitClipNone(kit.stream);
        e = {grr::kClipNone, {}};
        break;
      case 5: {
        GrFontRecord font{};
        size_t len = in.u8() % 40;
        // The record starts zeroed, so the name ends after at most 39 letters, provided faceName
        // is longer than that. Plain capitals also mean it can be quoted below as it stands.
        for (size_t k = 0; k < len; ++k) font.faceName[k] = static_cast<char>('A' + in.u8() % 26);
        font.weight = in.u16();
        bool ex = in.u8() & 1;
        r = ex ? GrEmitFontSelectEx(kit.stream, &font) : GrEmitFontSelect(kit.stream, &font);
        e = {ex ? grr::kFontSelectEx : grr::kFontSelect,
             {{"name", "\"" + std::string(font.faceName) + "\""}, {"weight", std::to_string(font.weight)}}};
        break;
      }
      case 6: {
        // Either one advance per character or a single one for the run.
        uint32_t count = in.u8() % 20, adv = in.u8() & 1 ? count : 1;
        // The spare element keeps data() usable when count is 0, and covers the single advance
        // that may be passed with an empty run.
        std::vector<WCHAR> chars(count + 1);
        std::vector<SHORT> advances(count + 1);
        for (uint32_t k = 0; k < count; ++k) chars[k] = static_cast<WCHAR>(in.u16());
        r = GrEmitGlyphRun(kit.stream, &box, 1, 2, chars.data(), advances.data(), count, adv);
        e = {grr::kGlyphRun, {{"count", std::to_string(count)}}};
        break;
      }
      case 7: {
        uint32_t length = in.u16() % 300;
        r = GrEmitGlyphOutline(kit.stream, &box, 3, 4, in.u16(), scratch.data(), length);
        e = {grr::kGlyphPosition, {{"bounds", rect(box)}}};
        break;
      }
      case 8: {
        // The padded size is 0-7 bytes above the data size, never below it.
        uint32_t data = in.u16(), padded = data + in.u8() % 8;
        SIZEL sz{in.u8(), in.u8()};
        bool cache = in.u8() & 1;
        r = GrEmitGlyphBitmap(kit.stream, cache, &box, 0, 0x41, 5, 6, 0, 0, &sz, scratch.data(), padded, data, 0);
        e = {cache ? grr::kGlyphCached : grr::kGlyphUncached,
             {{"count", std::to_string(padded ? data : 0)}}};
        break;
      }
      case 9: {
        uint32_t data = in.u16() % 2000, padded = data + in.u8() % 8;
        SIZEL sz{8, 8};
        r = GrEmitGlyphDownload(kit.stream, 4, 0x42, &sz, scratch.data(), padded, data, 2);
        e = {grr::kGlyphDownload, {{"count", std::to_string(data)}}};
        break;
      }
      case 10: {
        uint32_t count = in.u8() % 40;
        std::vector<GrPositionEntry> entries(count + 1);
        r = GrEmitPositionRun(kit.stream, &box, 8, 1, 1, entries.data(), count);
        e = {grr::kPositionRun, {{"count", std::to_string(count)}}};
        break;
      }
      case 11: {
        // At most 1,800 bytes a row and 19 rows: inside the scratch bytes.
        uint32_t width = in.u16() % 600, rows = in.u8() % 20;
        DWORD format = in.u8() % 5;
        bool palette = in.u8() & 1, plain = in.u8() & 1;
        // Both emitters take the same arguments and are held to the same record type and fields.
        auto emit = plain ? GrEmitImagePlain : GrEmitImage;
        r = emit(kit.stream, box.left, box.top, 10, 10, 0, 0, width, rows, format, scratch.data(),
                 palette ? scratch.data() : nullptr, FALSE);
        e = {grr::kImage, {{"width", std::to_string(width)}, {"rows", std::to_string(rows)}}};
        break;
      }
      case 12: {
        // Kept unsigned so that the expected text is too: an input of -1 must decode as
        // 4294967295.
        uint32_t w = static_cast<uint32_t>(in.i32()), h = static_cast<uint32_t>(in.i32());
        r = GrEmitPageStart(kit.stream, w, h, 600, 1200);
        e = {grr::kPageStartRec, {{"size", std::to_string(w) + "x" + std::to_string(h)}, {"dpi", "600x1200"}}};
        break;
      }
      case 13: {
        // The largest pattern, 64 x 64 x 3 bytes, fits behind the fields.
        std::vector<uint8_t> brush(sizeof(GrRealizedBrush) + 64 * 64 * 3, 0x3C);
        // Clears the fields alone, so those not set below are zero while the pattern bytes behind
        // them keep 0x3C.
        std::memset(brush.data(), 0, sizeof(GrRealizedBrush));
        auto* b = reinterpret_cast<GrRealizedBrush*>(brush.data());
        b->kind = in.u8() % 4;
        b->bitsPerPixel = in.u8() & 1 ? 24 : 1;
        b->patternSide = in.u8() % 65;
        r = GrEmitPattern(kit.stream, b);
        e = {grr::kPattern, {}};
        break;
      }
      // A flush between calls adds no record, so it skips the push below; the records around it
      // must still decode in order.
      case 14:
        if (!GrFlushCommandBuffer(kit.stream)) __builtin_trap();
        continue;
      default: {
        // A span region as the vector layer writes it: an upper bound, closed short.
        uint32_t spans = in.u8() % 10 + 1, bound = 24 + 6 * spans + in.u8() % 16;
        BYTE* s = GrReserveRecord(kit.stream, bound);
        if (!s) __builtin_trap();
        // Marks the whole reservation with a nonzero byte before the used part is cleared, so
        // unused bytes that reached the stream would not pass for zeros.
        std::memset(s, 0xEE, bound);
        std::memset(s, 0, 24 + 6 * spans);
        s[0] = grr::kSpans;
        // Rounded up to a multiple of 4: one span uses 24 + 6 = 30 bytes and declares 32. Ten
        // spans give 84, so the length fits in the single byte written next.
        uint32_t len = (24 + 6 * spans + 3) & ~3u;
        s[4] = static_cast<BYTE>(len);
        // Closes at the end of the spans, not at the reserved bound, which may lie up to 15 bytes
        // further on.
        GrCloseRecord(kit.stream, s + 24 + 6 * spans);
        // Pushed here because r stays null in this case and the continue passes over the common
        // push.
        want.push_back({grr::kSpans, {}});
        continue;
      }
    }
    // A null result means the encoder wrote nothing, which is accepted; a record that turned up
    // all the same would break the matching below.
    if (r) want.push_back(e);
  }
  // Records still in the command buffer would otherwise be absent from the recorded bytes.
  if (!GrFlushCommandBuffer(kit.stream)) __builtin_trap();

  const auto& bytes = kit.recorder.bytes;
  zelt::stream::Decoded d = zelt::stream::decodeStream(bytes.data(), bytes.size());
  if (!d.ok) __builtin_trap();
  size_t next = 0;
  uint64_t framed = 0;
  for (const auto& item : d.items) {
    // A frame is an 8-byte header and its payload, so a payload of 32 adds 40.
    if (item.kind == zelt::stream::Item::kFrame) framed += 8 + item.length;
    if (item.kind != zelt::stream::Item::kRecord) continue;
    // The index test comes first, so a surplus record traps before want is read past its end.
    if (next >= want.size() || item.type != want[next].op || item.length % 4 != 0) __builtin_trap();
    for (const auto& [name, value] : want[next].fields)
      if (zelt::stream::fieldValue(item, name) != value) __builtin_trap();
    ++next;
  }
  // Catches expected records that never appeared, and bytes in the file that belong to no frame.
  if (next != want.size() || framed != bytes.size()) __builtin_trap();
  return 0;
}
