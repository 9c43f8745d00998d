// Stream files come from anywhere (zeltctl stream show): any bytes decode
// to items or to one error with an offset inside the file, never past it.
#include <cstddef>
#include <cstdint>

#include "stream_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zelt::stream::Decoded d = zelt::stream::decodeStream(data, size, true);
  if (!d.ok && (d.errorOffset > size || d.reason.empty())) __builtin_trap();
  uint64_t framed = 0;
  for (const auto& item : d.items) {
    if (item.offset > size) __builtin_trap();
    if (item.kind == zelt::stream::Item::kRecord && (item.length % 4 != 0 || item.bytes.size() != item.length))
      __builtin_trap();
    if (item.kind == zelt::stream::Item::kFrame) framed += 8 + item.length;
    (void)zelt::stream::formatItem(item);
  }
  // A stream that decodes is exactly its frames.
  if (d.ok && framed != size) __builtin_trap();
  return 0;
}
