/*
 * Plays a fixed two-page job through the stream's own emit and frame functions and gathers the
 * bytes in the caller's vector. writeSample puts an output stream in a pool, binds its write
 * callback to collect, and then runs the job head, the first page and the second page in stream
 * order. The helpers share nothing but that stream and hand failure back as false, and the chained
 * conditions stop the job at the first one. Drawing records are buffered in the stream, so each
 * page is flushed before its page-end frame is written.
 */
#include "stream_sample.h"

#include <cstring>
#include <memory>

#include "pdev/gr_pool.h"
#include "stream/gr_stream.h"
#include "stream/le_bytes.h"
#include "stream/record_layout.h"
#include "stream/stream_bare_device.h"

namespace zelt::stream {
namespace {

// The job handle is the output vector itself, as writeSample binds it. The full count is reported
// as written, so the stream never sees a short write.
BOOL WINAPI collect(HANDLE job, LPVOID bytes, DWORD count, LPDWORD written) {
  auto* out = static_cast<std::vector<uint8_t>*>(job);
  const auto* p = static_cast<const uint8_t*>(bytes);
  out->insert(out->end(), p, p + count);
  *written = count;
  return TRUE;
}

// The sample's PJL texts, in the builder's two passes.
int32_t text(const char* s, int32_t capacity, char* buffer, int32_t* length) {
  int32_t n = static_cast<int32_t>(std::strlen(s));
  // The length is set in both passes, but bytes are copied only when there is a buffer with room
  // for all of them. The terminating NUL is neither counted nor copied.
  if (buffer && capacity >= n) std::memcpy(buffer, s, static_cast<size_t>(n));
  *length = n;
  return 0;
}
int32_t jobText(DrvContext*, int32_t c, char* b, int32_t* n) { return text("@PJL JOB NAME=\"zelt sample\"\r\n", c, b, n); }
int32_t pageText(DrvContext*, int32_t c, char* b, int32_t* n) { return text("@PJL SET PAGE\r\n", c, b, n); }
int32_t endText(DrvContext*, int32_t c, char* b, int32_t* n) { return text("@PJL EOP\r\n", c, b, n); }
int32_t noText(DrvContext*, int32_t c, char* b, int32_t* n) { return text("", c, b, n); }

// Owns the pool for the length of writeSample, so every return from it also releases the stream
// object allocated from the pool.
struct Device {
  GrPool* pool = GrPoolCreate();
  ~Device() { GrPoolDestroy(pool); }
};

bool pageStart(GrOutputStream* s) {
  return GrWritePjlFrame(s, nullptr, grf::kPageStart, pageText) && GrWritePjlFrame(s, nullptr, grf::kPageBody, noText);
}

// A path and a span region as the vector layer builds them: reserved with
// an upper bound over stale bytes, then closed at their real end.
bool pathRecords(GrOutputStream* s) {
  BYTE* r = GrReserveRecord(s, 96);
  if (!r) return false;
  // The 0xEE fill stands for stale bytes: whatever the writes below miss stays visible in the
  // output. The head is then zeroed, so its unset fields read as 0.
  std::memset(r, 0xEE, 96);
  std::memset(r, 0, 28);
  r[grr::kOp] = grr::kPathLines;
  r[grPath::kFlags] = 0x09;  // fill alternate, a closed figure
  // 28 head bytes and nine 4-byte values make 64, the same place where the record is closed. The
  // other 32 reserved bytes are not part of it.
  GrPut32(r + grr::kLength32, 64);
  const int32_t head[] = {1, 2, 3, 4};
  for (int i = 0; i < 4; ++i) GrPut32(r + grr::kBounds + 4 * i, static_cast<uint32_t>(head[i]));
  GrPut32(r + grPath::kValueCount, 9);
  // The non-zero values after the leading 2 are sixteen times the bounds above: 16, 32, 48 and 64
  // for 1, 2, 3 and 4.
  const uint32_t figure[] = {2, 16, 32, 0, 48, 32, 0, 48, 64};
  for (int i = 0; i < 9; ++i) GrPut32(r + grPath::kFigures + 4 * i, figure[i]);
  GrCloseRecord(s, r + 64);

  r = GrReserveRecord(s, 64);
  if (!r) return false;
  std::memset(r, 0xEE, 64);
  std::memset(r, 0, 24);
  r[grr::kOp] = grr::kSpans;
  r[grPath::kFlags] = 0x0A;
  // The length includes the padding: 24 head bytes and three 16-bit values end at 30, which rounds
  // up to 32.
  GrPut32(r + grr::kLength32, 32);
  GrPut32(r + grr::kBounds + 8, 10);
  GrPut32(r + grr::kBounds + 12, 1);
  GrPut16(r + grPath::kSpans, 0);
  GrPut16(r + grPath::kSpans + 2, 1);
  GrPut16(r + grPath::kSpans + 4, 8);
  GrCloseRecord(s, r + 30);  // two bytes of padding, zeroed
  return true;
}

bool firstPageRecords(GrOutputStream* s) {
  // Each group of records is guarded by ok, so after a failure the remaining structures are still
  // filled in but nothing more is emitted.
  bool ok = GrEmitPageStart(s, 4960, 7016, 600, 600) && GrEmitClipNone(s) && GrEmitRop(s, 0xF0) &&
            GrEmitTransparency(s, 2) && GrEmitPenRecord(s, 3, 0xF0F0F0F0, 4) && GrEmitDashOffset(s, 2) &&
            GrEmitLineCap(s, 1) && GrEmitLineJoin(s, 2, 2560);
  // The two fills differ in background mode, use and pen flag. Each colour has three different
  // bytes, so a change in channel order would show in the stream.
  GrFillState three{};
  three.backgroundMode = kGrBackgroundOpaque;
  three.foregroundColour = 0x030201;
  three.backgroundColour = 0x060504;
  three.penColour = 0x090807;
  three.penColourFlag = 1;
  three.useKind = 3;
  GrFillState text{};
  text.backgroundMode = kGrBackgroundTransparent;
  text.foregroundColour = 0xCCBBAA;
  text.useKind = kGrUseText;
  text.hostIcm = 1;
  ok = ok && GrEmitFill(s, &three) && GrEmitFill(s, &text);
  RECTL a{10, 20, 30, 40}, b{0, 0, 100, 200};
  ok = ok && GrEmitRectangle(s, &a, nullptr, 1) && GrEmitRectangle(s, &b, nullptr, 5) && pathRecords(s);

  // The pattern bits lie behind the brush header in one aligned buffer. 16 rows of 16 one-bit
  // pixels take 32 bytes, which is the extra room and the size of the fill.
  alignas(GrRealizedBrush) BYTE brushBytes[sizeof(GrRealizedBrush) + 32] = {};
  auto* brush = reinterpret_cast<GrRealizedBrush*>(brushBytes);
  brush->kind = kGrBrushMono;
  brush->bitsPerPixel = 1;
  brush->patternSide = 16;
  std::memset(brushBytes + kGrBrushBitsOffset, 0x5A, 32);
  GrRealizedBrush solid{};
  ok = ok && GrEmitPattern(s, brush) && GrEmitPattern(s, &solid);

  GrFontRecord arial{};
  arial.kind = 2;
  arial.pitchAndFamily = 0x22;
  arial.weight = 400;
  arial.emWidth = 20;
  arial.emHeight = 40;
  arial.internalLeading = 5;
  arial.defaultChar = 32;
  arial.glyphIndexKind = 2;
  std::strcpy(arial.faceName, "Arial");
  GrFontRecord bitmapFont{};
  // These flags are all 1 here and all 0 in the first font, so the two font records cover both
  // values.
  bitmapFont.italicSim = bitmapFont.boldSim = bitmapFont.bold = bitmapFont.vertical = bitmapFont.reserved = 1;
  bitmapFont.kind = 5;
  bitmapFont.charSet = 128;
  bitmapFont.pitchAndFamily = 0x31;
  bitmapFont.weight = 700;
  bitmapFont.escapement = 90;
  bitmapFont.emWidth = 10;
  bitmapFont.emHeight = 12;
  bitmapFont.defaultChar = 0x30;
  bitmapFont.glyphIndexKind = 3;
  bitmapFont.fontId = 0x11223344;  // not sent
  std::strcpy(bitmapFont.faceName, "MS");
  ok = ok && GrEmitFontSelect(s, &arial) && GrEmitFontSelectEx(s, &bitmapFont);

  RECTL box{1, 2, 3, 4}, run{0, 0, 50, 20};
  const BYTE outline[10] = {3, 0, 0, 0, 0, 0, 0, 0, 0x10, 0};
  const WCHAR chars[3] = {u'a', u'b', u'c'};
  const SHORT advances[3] = {10, 11, -12};
  // The two glyph runs differ only in their last argument, 3 against 1.
  ok = ok && GrEmitGlyphPosition(s, &box, 100, 200, u'A') &&
       GrEmitGlyphOutline(s, &box, 100, 200, u'B', outline, sizeof outline) &&
       GrEmitGlyphRun(s, &run, 5, 15, chars, advances, 3, 3) && GrEmitGlyphRun(s, &run, 5, 15, chars, advances, 3, 1);

  // At one bit per pixel the 8 x 3 glyph needs 3 bytes and the 16 x 2 download needs 2 rows of 2
  // bytes.
  SIZEL glyph{8, 3}, download{16, 2};
  const BYTE glyphBits[3] = {0x81, 0x42, 0x24};
  const BYTE downloadBits[4] = {1, 2, 3, 4};
  const GrPositionEntry entries[2] = {{0, 0, u'H'}, {12, 0, u'i'}};
  ok = ok && GrEmitGlyphBitmap(s, TRUE, &box, 0x08, u'Z', 7, 8, 1, 2, &glyph, glyphBits, 4, 3, 0) &&
       GrEmitGlyphBitmap(s, FALSE, &box, 0x40, u'Z', 7, 8, 1, 2, &glyph, nullptr, 0, 0, 0) &&
       GrEmitGlyphDownload(s, 0x04, 0x0102, &download, downloadBits, 4, 4, 2) &&
       GrEmitPositionRun(s, &run, 0x08, 10, 20, entries, 2);

  // 1-bit rows after a 6-byte palette, and a bottom-up 24-bit image.
  const BYTE palette[6] = {0, 0, 0, 0xFF, 0xFF, 0xFF};
  // 40 one-bit pixels fill 5 bytes of an 8-byte row. The last 3 bytes of each row are non-zero
  // padding, so they can be told apart from zeroed padding.
  const BYTE mono[16] = {1, 2, 3, 4, 5, 6, 7, 8, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
  // Two 24-bit pixels take 6 bytes, padded to 8. The bottom-up image is passed from colour + 8,
  // the row that lies last in memory.
  const BYTE colour[16] = {1, 2, 3, 4, 5, 6, 0, 0, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0, 0};
  ok = ok && GrEmitImage(s, 100, 200, 40, 2, 0, 0, 40, 2, 0, mono, palette, FALSE) &&
       GrEmitImage(s, 300, 400, 2, 2, 0, 0, 2, 2, 4, colour + 8, nullptr, TRUE);

  // A record of exactly one block's room, then one that finds its block full.
  std::vector<BYTE> fill(10176, 0x33);
  // 256 pixels are 32 bytes a row, and 318 rows of them make the 10,176 bytes of fill. The page
  // end emitted next is the record that finds the block full.
  SIZEL big{256, 318};
  ok = ok && GrEmitGlyphBitmap(s, FALSE, &box, 0, u'X', 0, 0, 0, 0, &big, fill.data(), 10176, 10176, 0) &&
       GrEmitPageEnd(s);
  return ok;
}

bool secondPage(GrOutputStream* s) {
  RECTL band{0, 0, 4960, 512};
  if (!pageStart(s) || !GrEmitPageStart(s, 4960, 7016, 600, 600) || !GrEmitRectangle(s, &band, nullptr, 6))
    return false;
  // An 8-byte head whose length 0x1A is 26, the size of the PJL line with its CR and LF. The head
  // contains NULs, so the size comes from sizeof, less the literal's own NUL, and not from strlen.
  static const char raw[] = "\xF3\0\0\0\x1A\0\0\0@PJL COMMENT passthrough\r\n";
  if (!GrWritePassthrough(s, raw, sizeof raw - 1)) return false;
  // 300 rows of 4,096 bytes: the second chunk needs a block while more than
  // 1 MB is buffered, so the buffer is flushed inside the image.
  std::vector<BYTE> rows(4096u * 300u, 0xAA);
  // 32,768 one-bit pixels make the 4,096-byte row, and 300 rows come to 1,228,800 bytes, above the
  // 1,048,576 of 1 MB.
  if (!GrEmitImage(s, 0, 512, 32768, 300, 0, 0, 32768, 300, 0, rows.data(), nullptr, FALSE)) return false;
  return GrEmitPageEnd(s) && GrFlushCommandBuffer(s) && GrWritePjlFrame(s, nullptr, grf::kPageEnd, endText);
}

}  // namespace

bool writeSample(std::vector<uint8_t>* out, std::string* why) {
  out->clear();
  Device device;
  GrPdev* pdev = device.pool ? GrPendingDeviceCreate(device.pool) : nullptr;
  // A failed pool or device leaves s null as well, so the single test below covers all three
  // allocations.
  auto* s = pdev ? static_cast<GrOutputStream*>(GrPoolAlloc(device.pool, sizeof(GrOutputStream))) : nullptr;
  if (!s) {
    *why = "out of memory";
    return false;
  }
  // Every field starts at zero and the owner and writer are bound before the command buffer is
  // reset, so the first frame already has somewhere to go.
  std::memset(s, 0, sizeof *s);
  s->owner = pdev;
  s->module = reinterpret_cast<HMODULE>(out);  // bound: the writer collects
  s->job = out;
  s->write = collect;
  GrResetCommandBuffer(s);
  static const BYTE devmode[4] = {1, 2, 3, 4};
  // The 4 at offset 4 is the little-endian length of the devmode bytes. It must change together
  // with that array.
  BYTE devmodeHead[grf::kHeadBytes] = {grf::kDevmode, 0, 0, 0, 4, 0, 0, 0};
  bool ok = GrWritePjlFrame(s, nullptr, grf::kJobStart, jobText) && GrWriteOutput(s, devmodeHead, 8) &&
            GrWriteOutput(s, devmode, 4) && pageStart(s) && firstPageRecords(s) && GrFlushCommandBuffer(s) &&
            GrWritePjlFrame(s, nullptr, grf::kPageEnd, endText) && secondPage(s);
  if (!ok) *why = "a stream operation failed (out of memory)";
  return ok;
}

}  // namespace zelt::stream
