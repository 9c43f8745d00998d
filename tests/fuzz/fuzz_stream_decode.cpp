// Stream files come from anywhere (zeltctl stream show): any bytes decode
// to items or to one error with an offset inside the file, never past it;
// decoded without image checksums they give the same verdict and the same
// items, less the images' crc fields; checked without a list of the records
// (as zeltctl print checks) the same verdict and the same frames and lines.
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
  zelt::stream::DecodeOptions quick;
  quick.imageChecksums = false;
  const zelt::stream::Decoded q = zelt::stream::decodeStream(data, size, quick);
  if (q.ok != d.ok || q.errorOffset != d.errorOffset || q.reason != d.reason || q.items.size() != d.items.size())
    __builtin_trap();
  for (size_t i = 0; i < q.items.size(); ++i) {
    const auto& a = d.items[i];
    const auto& b = q.items[i];
    if (a.kind != b.kind || a.offset != b.offset || a.type != b.type || a.length != b.length || a.text != b.text)
      __builtin_trap();
    size_t fa = 0, fb = 0;
    for (; fa < a.fields.size(); ++fa) {
      if (a.fields[fa].name == "crc" && a.type == 0x20) continue;
      if (fb >= b.fields.size() || b.fields[fb].name != a.fields[fa].name || b.fields[fb].value != a.fields[fa].value)
        __builtin_trap();
      ++fb;
    }
    if (fb != b.fields.size()) __builtin_trap();
  }
  // Checked without a list of the records, the verdict is the same and the
  // frames and PJL lines are the same, in order.
  zelt::stream::DecodeOptions checked = quick;
  checked.listRecords = false;
  const zelt::stream::Decoded c = zelt::stream::decodeStream(data, size, checked);
  if (c.ok != d.ok || c.errorOffset != d.errorOffset || c.reason != d.reason) __builtin_trap();
  size_t next = 0;
  for (const auto& item : d.items) {
    if (item.kind == zelt::stream::Item::kRecord) continue;
    if (next >= c.items.size() || c.items[next].kind != item.kind || c.items[next].offset != item.offset ||
        c.items[next].text != item.text)
      __builtin_trap();
    ++next;
  }
  if (next != c.items.size()) __builtin_trap();
  return 0;
}
