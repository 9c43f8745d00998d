// Escapes of arbitrary numbers, sizes and bytes on an enabled device of the
// built graphics library, then a page whose stream must still decode.
// Input: records of [u8 escape selector][u16 input size][u8 output size]
// [input bytes]; each buffer is a heap block of exactly its size (a NULL
// pointer for size 0 when the selector's top bit is set), so a read or
// write past it is caught by the sanitizer.
// Invariants: no crash or leak; nothing written past an output; the page's
// stream decodes and holds its page-start and page-end frames.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_driver_simulator.h"
#include "pdev/gr_pdev.h"
#include "stream_decoder.h"
#include "test_root.h"
#include "zplat/gdi_host.h"
#include "zplat/spooler_host.h"

namespace {

const ULONG kEscapes[] = {8, 17, 19, 20, 42, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120,
                          121, 122, 123, 124, 125, 126, 140, 141};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zplat::gdi::Simulator& sim = zelt::test::fuzzDriverSimulator(u"E1");
  std::string why;
  if (!sim.enablePdev({}, &why) || !sim.enableSurface(&why)) std::abort();
  auto* pdev = reinterpret_cast<GrPdev*>(sim.pdev());
  zplat::gdi::RecordingWriter writer;
  pdev->stream.module = reinterpret_cast<HMODULE>(&writer);
  pdev->stream.job = &writer;
  pdev->stream.write = zplat::gdi::RecordingWriter::write;
  auto escape = sim.hookAs<PFN_DrvEscape>(INDEX_DrvEscape);
  SURFOBJ* so = sim.surfaceObject();

  size_t at = 0;
  for (int calls = 0; at + 4 <= size && calls < 64; ++calls) {
    const uint8_t selector = data[at];
    const ULONG esc = (selector & 0x7F) < 2 * std::size(kEscapes) ? kEscapes[(selector & 0x7F) % std::size(kEscapes)]
                                                                   : selector & 0x7F;
    ULONG cjIn = data[at + 1] | ULONG{data[at + 2]} << 8;
    const ULONG cjOut = data[at + 3];
    at += 4;
    if (cjIn > size - at) cjIn = static_cast<ULONG>(size - at);
    const bool nulls = selector & 0x80;
    void* in = cjIn || !nulls ? std::malloc(cjIn ? cjIn : 1) : nullptr;
    if (in && cjIn) std::memcpy(in, data + at, cjIn);
    at += cjIn;
    void* out = cjOut || !nulls ? std::malloc(cjOut ? cjOut : 1) : nullptr;
    escape(so, esc, cjIn, in, cjOut, out);
    std::free(in);
    std::free(out);
  }

  writer.bytes.clear();
  if (!sim.hookAs<PFN_DrvStartPage>(INDEX_DrvStartPage)(so) || !sim.hookAs<PFN_DrvSendPage>(INDEX_DrvSendPage)(so))
    std::abort();
  const auto decoded =
      zelt::stream::decodeStream(reinterpret_cast<const uint8_t*>(writer.bytes.data()), writer.bytes.size());
  if (!decoded.ok) std::abort();
  bool pageStart = false, pageEnd = false;
  for (const auto& item : decoded.items) {
    if (item.kind != zelt::stream::Item::kFrame) continue;
    pageStart |= item.type == 0xF4;
    pageEnd |= item.type == 0xF1;
  }
  if (!pageStart || !pageEnd) std::abort();
  sim.disablePdev();
  return 0;
}
