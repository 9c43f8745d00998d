// Fuzzes the copies of a caller's DEVMODE into the driver's buffer. The input
// is the record's bytes, held in a block of exactly their size (at least 72),
// so any read past what the caller handed over is caught by the sanitizer.
// Invariants: no crash, no out-of-bounds access, the destination keeps its
// sizes and driver version, and its section bases stay 0/1236/6500.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "settings/devmode_buffer.h"
#include "settings/devmode_convert.h"

namespace {

WORD get16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
void put16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}

// A fresh working buffer: this driver's sizes, version 0x0900 and the bases.
DevmodeBuffer* freshBuffer() {
  auto* dm = static_cast<DevmodeBuffer*>(std::calloc(1, sizeof(DevmodeBuffer)));
  put16(dm->bytes + 64, 0x401);
  put16(dm->bytes + 66, 0x0900);
  put16(dm->bytes + 68, static_cast<WORD>(kDmPublicSize));
  put16(dm->bytes + 70, static_cast<WORD>(kDmPrivateSize));
  put16(dm->bytes + 363, static_cast<WORD>(kDmSection2Base));
  put16(dm->bytes + 365, static_cast<WORD>(kDmSection3Base));
  return dm;
}

void check(const DevmodeBuffer* dm) {
  if (get16(dm->bytes + 68) != kDmPublicSize || get16(dm->bytes + 70) != kDmPrivateSize ||
      get16(dm->bytes + 66) != 0x0900 || get16(dm->bytes + 64) != 0x401)
    std::abort();
  if (get16(dm->bytes + 361) != 0 || get16(dm->bytes + 363) != kDmSection2Base ||
      get16(dm->bytes + 365) != kDmSection3Base)
    std::abort();
}

void run(const BYTE* bytes, size_t n, bool trusted) {
  DevmodeBuffer* dm = freshBuffer();
  auto* source = reinterpret_cast<const DEVMODEW*>(bytes);
  auto* destination = reinterpret_cast<DEVMODEW*>(dm);
  if (trusted) {
    DmCopyConvert(source, destination);
    check(dm);
    DmCopyIncoming(source, destination);
  } else {
    DmCopyIncomingN(source, n, destination);
    check(dm);
    DmCopyConvertN(source, n, destination);
  }
  check(dm);
  std::free(dm);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kDmMinRecordBytes) return 0;
  // The bounded copies over exactly the bytes given.
  auto* held = static_cast<BYTE*>(std::malloc(size));
  std::memcpy(held, data, size);
  run(held, size, false);
  std::free(held);

  // The unbounded copies trust the record's own sizes: hand them a block of
  // exactly dmSize + dmDriverExtra bytes (at least 72), the input padded
  // with zeros or cut.
  size_t declared = size_t(get16(data + 68)) + get16(data + 70);
  if (declared < kDmMinRecordBytes) declared = kDmMinRecordBytes;
  auto* exact = static_cast<BYTE*>(std::calloc(1, declared));
  std::memcpy(exact, data, size < declared ? size : declared);
  run(exact, declared, true);
  std::free(exact);
  return 0;
}
