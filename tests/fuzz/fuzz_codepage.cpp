// ANSI bytes come from ini files and resources: any input must convert under
// every page within its buffers, and the byte-count forms must agree with the
// checked calls on what fits.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zplat/host.h"
#include "zplat/zplat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const UINT kPages[] = {1252, 1250, 932, 936, 949, 950, CP_UTF8};
  if (size < 1 || size > 4096) return 0;
  const UINT cp = kPages[data[0] % (sizeof kPages / sizeof kPages[0])];
  const char* in = reinterpret_cast<const char*>(data + 1);
  const int n = static_cast<int>(size - 1);
  if (n == 0) return 0;

  int need = MultiByteToWideChar(cp, 0, in, n, nullptr, 0);
  if (need <= 0 || need > n) __builtin_trap();
  std::vector<WCHAR> wide(static_cast<size_t>(need));
  if (MultiByteToWideChar(cp, 0, in, n, wide.data(), need) != need) __builtin_trap();
  int back = WideCharToMultiByte(cp, 0, wide.data(), need, nullptr, 0, nullptr, nullptr);
  if (back <= 0) __builtin_trap();
  std::vector<char> bytes(static_cast<size_t>(back));
  if (WideCharToMultiByte(cp, 0, wide.data(), need, bytes.data(), back, nullptr, nullptr) != back) __builtin_trap();

  if (cp != CP_UTF8) {
    static UINT current = 0;
    if (current != cp) {
      zplat::updateMachine([cp](zplat::MachineState& m) { m.ansiCodePage = cp; });
      current = cp;
    }
    // A small output: the Rtl forms cut and never overrun.
    WCHAR small[5];
    ULONG written = 0;
    RtlMultiByteToUnicodeN(small, 9, &written, in, static_cast<ULONG>(n));
    if (written > 8 || written % 2) __builtin_trap();
    char smallA[3];
    RtlUnicodeToMultiByteN(smallA, 3, &written, wide.data(), static_cast<ULONG>(need * 2));
    if (written > 3) __builtin_trap();
  }
  return 0;
}
