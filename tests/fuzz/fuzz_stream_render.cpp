// Stream files come from anywhere (zeltctl stream render): any page of any
// bytes that decode is drawn, or refused with a reason, without reading
// past a record or drawing past the page. Pages are kept small so that each
// input draws quickly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "stream_decoder.h"
#include "stream_images.h"
#include "stream_render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zelt::stream::Decoded d = zelt::stream::decodeStream(data, size, true);
  zelt::render::Options options;
  options.dpi = 1;
  options.maxPagePixels = uint64_t(1) << 23;
  const size_t pages = zelt::stream::pagesOf(d).size();
  for (size_t page = 0; page < pages && page < 4; ++page) {
    zelt::stream::Pixels px;
    zelt::render::Report report;
    std::string why;
    if (!zelt::render::renderPage(d, page, options, &px, &report, &why)) {
      if (why.empty()) __builtin_trap();
      continue;
    }
    if (px.grey || px.bytes.size() != uint64_t(px.width) * px.height * 3) __builtin_trap();
    if (report.skipped && report.firstSkipped.empty()) __builtin_trap();
  }
  return 0;
}
