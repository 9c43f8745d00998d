// The job-type dialogs' paste checks on fuzzed clipboard bytes under code
// pages 1252 and 932: the bytes sit in a block of exactly their size, with
// no terminator, so a read past the text's end shows under ASan; the answer
// must equal a reference predicate that first cuts the text into whole
// characters and then judges them. The clipboard path runs the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "features/fm_paste_checks.h"
#include "settings/item_queries.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

// The characters of the examined start, each {first byte, 1 or 2 bytes};
// a lead byte without its trail inside the end still counts as one.
struct Char {
  unsigned char first;
  bool wide;
};

std::vector<Char> Characters(const unsigned char* text, size_t bytes, size_t window, UINT cp) {
  std::vector<Char> out;
  const size_t end = bytes < window ? bytes : window;
  size_t i = 0;
  while (i < end && text[i] != 0) {
    const bool lead = IsDBCSLeadByteEx(cp, text[i]);
    out.push_back({text[i], lead});
    i += lead ? 2 : 1;
  }
  return out;
}

int Reference(const unsigned char* text, size_t bytes, size_t window, int rule, UINT cp) {
  if (rule == kFmPasteNever) return 0;
  for (const Char& c : Characters(text, bytes, window, cp)) {
    if (c.wide) {
      if (rule == kFmPasteNoQuote) continue;
      return 0;
    }
    const unsigned char b = c.first;
    const bool ok = rule == kFmPasteLettersDigits ? ((b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z'))
                    : rule == kFmPasteNoQuote     ? b != '"'
                                                  : ItemIsAllowedTextChar(static_cast<WCHAR>(b), 1) != 0;
    if (!ok) return 0;
  }
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  static const UINT kPages[] = {1252, 932};
  static const size_t kWindows[] = {8, 16, 17, 65, 128};
  const UINT cp = kPages[data[0] & 1];
  const int rule = (data[0] >> 1) & 3;
  const size_t window = kWindows[(data[0] >> 3) % 5];
  const size_t bytes = size - 2;
  // The text alone in a block of its size.
  std::unique_ptr<unsigned char[]> text(new unsigned char[bytes ? bytes : 1]);
  if (bytes) std::memcpy(text.get(), data + 2, bytes);
  const int got = FmPasteTextPasses(reinterpret_cast<const char*>(text.get()), bytes, window, rule, cp);
  if (got != Reference(text.get(), bytes, window, rule, cp)) __builtin_trap();

  // The same bytes through the clipboard, under the machine's code page.
  if (data[1] & 1) {
    static UINT current = 0;
    if (current != cp) {
      zplat::updateMachine([cp](zplat::MachineState& m) { m.ansiCodePage = cp; });
      current = cp;
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes ? bytes : 1);
    if (!block) return 0;
    if (void* p = GlobalLock(block)) {
      if (bytes) std::memcpy(p, data + 2, bytes);
      else static_cast<unsigned char*>(p)[0] = 0;
      GlobalUnlock(block);
    }
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
      CloseClipboard();
    } else {
      GlobalFree(block);
    }
    const int viaClipboard = FmPasteCheckClipboard(nullptr, window, rule);
    if (viaClipboard != -1 && rule == kFmPasteNever && viaClipboard != 0) __builtin_trap();
  }
  return 0;
}
