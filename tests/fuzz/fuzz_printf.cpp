// Formats come from resource strings: any format, narrow or wide, must render
// within its buffer from a fixed set of typed arguments without reading past
// them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zplat/fmt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const char16_t wideArg[] = u"wide \u8868";
  int target = 0;
  zplat::fmt::Args args(int32_t{-42}, uint32_t{0x80000001u}, int64_t{-5000000000}, 2.5, "narrow \x95\x5C",
                        wideArg, 'c', u'W', static_cast<const char*>(nullptr), &target);

  std::vector<char> narrow(data, data + size);
  narrow.push_back(0);
  std::vector<char16_t> wide(size / 2 + 1, 0);
  for (size_t i = 0; i + 1 < size; i += 2) wide[i / 2] = static_cast<char16_t>(data[i] | data[i + 1] << 8);

  // Odd argument counts too: the first byte picks how many the format gets.
  size_t count = size ? data[0] % (args.size() + 1) : args.size();
  char outA[64];
  char16_t outW[64];
  size_t lenA = 0, lenW = 0;
  size_t nA = zplat_formatA(outA, sizeof outA, narrow.data(), args.items, count, &lenA);
  size_t nW = zplat_formatW(outW, 64, wide.data(), args.items, count, &lenW);
  if (nA > sizeof outA || nW > 64 || nA > lenA || nW > lenW) __builtin_trap();
  zplat_formatW(nullptr, 0, wide.data(), args.items, count, &lenW);
  if (target != 0) __builtin_trap();  // %n never writes
  return 0;
}
