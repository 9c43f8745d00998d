// The number edits' reader takes whatever the user typed or pasted: any text
// must read without overflow, and agree with a reference that reads the
// digits as a decimal string and decides the 32-bit range by their count.
// Input: byte 0 picks the scale, byte 1 the separator, the rest is UTF-16.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kinds/number_parse.h"

namespace {

bool digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The reference: the integer and fraction digits as strings, padded or cut
// to the decimals, leading zeros dropped, then compared with "2147483647".
int64_t reference(const std::u16string& text, uint32_t scale, char16_t separator) {
  int decimals = 0;
  for (uint32_t s = scale; s > 1; s /= 10) ++decimals;
  size_t i = 0;
  bool negative = false;
  while (i < text.size() && !digit(text[i])) negative |= text[i++] == u'-';
  if (i == text.size()) return 0;
  std::string digits;
  while (i < text.size() && digit(text[i])) digits += static_cast<char>(text[i++]);
  std::string fraction;
  if (i < text.size() && text[i] == separator)
    for (++i; i < text.size() && digit(text[i]); ++i) fraction += static_cast<char>(text[i]);
  fraction.resize(static_cast<size_t>(decimals), '0');
  digits += fraction;
  size_t lead = digits.find_first_not_of('0');
  digits = lead == std::string::npos ? "0" : digits.substr(lead);
  if (digits.size() > 10 || (digits.size() == 10 && digits > "2147483647")) return 0;
  int64_t v = std::stoll(digits);
  return negative ? -v : v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint32_t kScales[] = {0, 1, 10, 100, 1000, 10000, 250, 65535};
  if (size < 2 || size > 4096) return 0;
  const uint32_t scale = kScales[data[0] % 8];
  const char16_t separator = data[1] & 1 ? u',' : u'.';
  std::u16string text;
  for (size_t i = 2; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  // The reader stops at the terminator like any C string.
  text = text.substr(0, text.find(u'\0'));
  int outOfRange = 0;
  const int got = CtlParseNumberChecked(text.c_str(), scale, separator, &outOfRange);
  if (got != reference(text, scale, separator)) __builtin_trap();
  if (outOfRange && got != 0) __builtin_trap();
  return 0;
}
