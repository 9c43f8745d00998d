// Drawing calls built from the input through the simulator's builders
// (hostile paths, clips, bitmaps, brushes, strides and scan0), sent through
// the driver's drawing hooks on a vector device. Oracle: the record stream
// decodes to its end, every record of a valid op and length, no partial
// record, and every path record's figures fill it exactly.
// The page is small and the device is made once: under the sanitizers an
// input's time went mostly to the pixels of page-sized blits (the engine's
// rendering, the image rows, their decoding) and in part to the device's
// build, neither of which is the hooks' reading of the calls, so a short
// run explored little. Each input starts from the device as built, so that
// it replays the same alone or after any other.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "draw_kit.h"
#include "pdev/gr_pool.h"
#include "state/state_cache.h"
#include "stream/le_bytes.h"
#include "stream_decoder.h"

namespace gdi = zplat::gdi;

namespace {

// The page's side in dots: wide enough for clips, bands of spans and
// patterns to meet its edges, small enough that a blit's image rows (whose
// bytes grow with the square of the side) do not take an input's time.
constexpr LONG kPage = 256;

struct Input {
  const uint8_t* p;
  size_t n;
  uint8_t u8() { return n ? (--n, *p++) : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
  int32_t i32() { return static_cast<int32_t>(u16() | uint32_t(u16()) << 16); }
  float f32() {
    uint32_t bits = static_cast<uint32_t>(i32());
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // A coordinate near the page, sometimes far off it.
  LONG coord() { return (u8() & 0x80) ? i32() : LONG(int16_t(u16())) % kPage; }
  // A coordinate on or near the page: GDI hands the hooks rectangles
  // inside the surface, and temporary bitmaps follow their size.
  LONG near() { return LONG(int16_t(u16())) % (kPage + kPage / 16); }
};

void Check(bool ok) {
  if (!ok) std::abort();
}

gdi::PathPtr MakePath(Input& in) {
  gdi::PathBuilder b(in.u8() % 8);
  const int steps = in.u8() % 24;
  for (int i = 0; i < steps; ++i) {
    // Far coordinates wrap as 28.4 values would; any 32-bit point is fair.
    auto fix = [&] { return FIX(uint32_t(int64_t(in.coord()) * 16 + (in.u8() & 15))); };
    auto pt = [&] {
      const FIX x = fix();
      return POINTFIX{x, fix()};
    };
    switch (in.u8() % 6) {
      case 0: b.moveTo(pt()); break;
      case 1: b.lineTo(pt()); break;
      case 2: b.bezierTo(pt(), pt(), pt()); break;
      case 3: b.close(); break;
      case 4: {
        std::vector<POINTFIX> pts(in.u8() % 5);
        for (auto& p : pts) p = pt();
        b.rawBatch(in.u8() & (PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE | PD_BEZIERS), pts);
        break;
      }
      default: b.lineTo(pt()); break;
    }
  }
  gdi::PathPtr p = b.create();
  if (p && (in.u8() & 7) == 0) p->cCurves = in.u8() & 1 ? 0 : 6000;  // a lying curve count
  return p;
}

gdi::ClipPtr MakeClip(Input& in) {
  switch (in.u8() % 4) {
    case 0: return nullptr;
    case 1: return gdi::clipTrivial();
    case 2: return gdi::clipRect(RECTL{in.coord(), in.coord(), in.coord(), in.coord()}, in.u8() % 4);
    default: {
      std::vector<RECTL> rects(in.u8() % 6);
      for (auto& r : rects) r = RECTL{in.coord() % 200, in.coord() % 200, in.coord() % 200, in.coord() % 200};
      return gdi::clipRects(rects, in.u8() % 4);
    }
  }
}

std::unique_ptr<gdi::Bitmap> MakeBitmap(Input& in) {
  static const ULONG formats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};
  gdi::BitmapSpec spec;
  spec.format = formats[in.u8() % 6];
  spec.cx = 1 + in.u8() % 40;
  spec.cy = 1 + in.u8() % 40;
  spec.topDown = in.u8() & 1;
  spec.stride = (in.u8() & 1) ? 0 : LONG(in.u8() % 200);
  auto b = std::make_unique<gdi::Bitmap>(spec);
  if (!b->ok()) return nullptr;
  for (LONG y = 0; y < spec.cy; y += 3)
    for (LONG x = 0; x < spec.cx; x += 2) gdi::setPixel(b->so(), x, y, ULONG(in.u16()) * 2654435761u);
  return b;
}

// Hostile changes to a bitmap's description; the driver must refuse what
// leaves its bits. The copy is what the hooks get.
SURFOBJ Bend(Input& in, const SURFOBJ& so) {
  SURFOBJ s = so;
  switch (in.u8() % 8) {
    case 0: s.lDelta = LONG(int8_t(in.u8())); break;
    case 1: s.pvScan0 = static_cast<BYTE*>(s.pvBits) + (in.u16() % (s.cjBits + 64)); break;
    case 2: s.cjBits = in.u16() % (s.cjBits + 1); break;
    case 3: s.sizlBitmap.cx = LONG(int16_t(in.u16())); break;
    case 4: s.iBitmapFormat = BMF_8RLE + in.u8() % 3; break;
    default: break;
  }
  return s;
}

void CheckPath(const std::vector<uint8_t>& r) {
  const uint64_t length = GrGet32(&r[4]);
  Check(length == r.size() && length >= 28);
  uint64_t at = 28, values = 0, figures = 0;
  while (at < length) {
    Check(at + 12 <= length);
    const uint32_t segments = GrGet32(&r[at]);
    at += 12;
    ++figures;
    values += 3;
    for (uint32_t s = 0; s < segments; ++s) {
      Check(at + 4 <= length);
      const uint32_t type = GrGet32(&r[at]);
      Check(type <= 1);
      at += type ? 28 : 12;
      values += type ? 7 : 3;
    }
  }
  Check(at == length);
  Check(GrGet32(&r[24]) == values + (figures > 1 ? 1 : 0));
  Check(((r[2] & 0x10) != 0) == (figures > 1));
}

// The device as built, and the way back to it after each input: what the
// input added to the device's pool (the stream's spare blocks) is freed, the
// colour transform it made is released, the device record and its clip
// cache are copied back and the written bytes dropped. All within the input,
// so that it frees what it took (the fuzzer reruns an input that does not
// under the leak check).
struct Page {
  zelt::test::DrawDevice device{SIZEL{kPage, kPage}};
  GrPdev built = *device.pdev;
  GrClipCache builtClip = *device.pdev->clipCache;
  GrPoolBlock* const builtNewest = device.pool->newest;

  void restore() {
    GrPdev* pdev = device.pdev;
    GrIcmRelease(pdev);
    while (device.pool->newest && device.pool->newest != builtNewest) GrPoolFree(device.pool, device.pool->newest + 1);
    // The build's blocks (the record, the clip cache) are never freed by
    // drawing; were one gone, the record copied back would point at it.
    Check(device.pool->newest == builtNewest);
    *pdev = built;
    *pdev->clipCache = builtClip;
    device.recorder = zelt::test::WriteRecorder{};
    device.flushed = true;
  }
};

bool Replaying() {
  static const bool replaying = std::getenv("ZELT_FUZZ_REPLAY") != nullptr;
  return replaying;
}

// Plays the input's calls on the device. Result: the page's records.
std::vector<uint8_t> Play(zelt::test::DrawDevice& d, Input in) {
  d.pdev->pathCurveLimit = in.u8() & 1;
  d.pdev->colourMachine = in.u8() & 1;
  d.pdev->pageFits = in.u8() & 1;
  gdi::DrawHooks hooks = d.hooks();
  std::vector<uint8_t> stream;
  for (int calls = 0; in.n && calls < 12; ++calls) {
    gdi::PathPtr path = MakePath(in);
    gdi::ClipPtr clip = MakeClip(in);
    std::unique_ptr<gdi::Bitmap> bitmap = MakeBitmap(in);
    gdi::XlatePtr xlate = (in.u8() & 1) ? gdi::xlateTable({0, 0xFFFFFF, 0x808080, 0x0000FF}) : nullptr;
    gdi::BrushPtr brush;
    switch (in.u8() % 3) {
      case 0: brush = gdi::solidBrush(ULONG(in.i32()) & 0xFFFFFF); break;
      case 1: brush = gdi::hatchBrush(in.u8() % 8, 0xFF, 0xFFFFFF); break;
      default:
        if (bitmap) brush = gdi::patternBrush(bitmap->so(), xlate.get());
        break;
    }
    if (brush) gdi::setBrushTarget(brush.get(), d.surface, DrvRealizeBrush);
    gdi::LineAttrs line;
    if (in.u8() & 1) {
      std::vector<LONG> style(in.u8() % 5);
      for (auto& s : style) s = in.u8() % 9;
      line = gdi::cosmeticLine(style, in.u8() & (LA_STYLED | LA_STARTGAP | LA_ALTERNATE));
    } else {
      std::vector<FLOATL> style(in.u8() % 4);
      for (auto& s : style) s = in.f32();
      line = gdi::geometricLine(in.f32(), in.u8() % 4, in.u8() % 4, in.f32(), style, in.u8() & LA_STARTGAP);
    }
    gdi::XformPtr xform = (in.u8() & 1) ? gdi::xform(XFORML{in.f32(), 0, 0, in.f32(), 0, 0}) : nullptr;
    const MIX mix = (in.u8() % 17) | (in.u8() % 17) << 8;
    RECTL rect{in.near(), in.near(), in.near(), in.near()};
    RECTL src{in.coord() % 50, in.coord() % 50, in.coord() % 50, in.coord() % 50};
    POINTL at{in.coord() % 50, in.coord() % 50};
    SURFOBJ bent{};
    if (bitmap) bent = Bend(in, *bitmap->so());
    SURFOBJ* source = bitmap ? &bent : nullptr;
    BOOL r = TRUE;
    switch (in.u8() % 9) {
      case 0:
        r = gdi::drawFillPath(&hooks, d.surface, path.get(), clip.get(), brush.get(), nullptr, mix,
                              in.u8() & 1 ? FP_WINDINGMODE : FP_ALTERNATEMODE);
        break;
      case 1:
        r = gdi::drawStrokePath(&hooks, d.surface, path.get(), clip.get(), xform.get(), brush.get(), nullptr,
                                line.get(), mix);
        break;
      case 2:
        r = gdi::drawStrokeAndFillPath(&hooks, d.surface, path.get(), clip.get(), xform.get(), brush.get(),
                                       line.get(), brush.get(), nullptr, mix, FP_ALTERNATEMODE);
        break;
      case 3:
        r = DrvBitBlt(d.surface, nullptr, nullptr, clip.get(), nullptr, &rect, nullptr, nullptr, brush.get(), nullptr,
                      in.u16());
        break;
      case 4:
        r = DrvBitBlt(d.surface, source, nullptr, clip.get(), xlate.get(), &rect, &at, nullptr, brush.get(), nullptr,
                      0xCC00 | in.u8());
        break;
      case 5:
        r = DrvStretchBlt(d.surface, source, nullptr, clip.get(), xlate.get(), nullptr, nullptr, &rect, &src, nullptr,
                          COLORONCOLOR);
        break;
      case 6: r = DrvCopyBits(d.surface, source, clip.get(), xlate.get(), &rect, &at); break;
      case 7: r = DrvRealizeBrush(brush.get(), d.surface, source, nullptr, xlate.get(), in.u8() % 8); break;
      default: d.newPage(); break;
    }
    Check(r == TRUE || r == FALSE || r == -1);
    std::vector<uint8_t> more = d.records();
    stream.insert(stream.end(), more.begin(), more.end());
  }
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  static Page page;
  std::vector<uint8_t> stream = Play(page.device, Input{data, size});
  page.restore();
  // A replayed input is played on a device of its own as well: the records
  // must not depend on what the shared device drew before.
  if (Replaying()) {
    zelt::test::DrawDevice own{SIZEL{kPage, kPage}};
    Check(Play(own, Input{data, size}) == stream);
  }
  // The oracle: one frame of the page's records decodes to its end.
  std::vector<uint8_t> frame(8 + stream.size());
  frame[0] = 0xF5;
  GrPut32(frame.data() + 4, static_cast<uint32_t>(stream.size()));
  if (!stream.empty()) std::memcpy(frame.data() + 8, stream.data(), stream.size());
  zelt::stream::Decoded decoded = zelt::stream::decodeStream(frame.data(), frame.size(), true);
  Check(decoded.ok);
  uint64_t covered = 0;
  for (const auto& item : decoded.items) {
    if (item.kind != zelt::stream::Item::kRecord) continue;
    Check(item.length % 4 == 0);
    covered += item.length;
    if (item.type == 0x11 || item.type == 0x12) CheckPath(item.bytes);
  }
  Check(covered == stream.size());
  return 0;
}
