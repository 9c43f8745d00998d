// First version: code page 1252 treated as Latin-1; the real tables follow.
#include "codepage.h"

#include "zplat/host.h"

namespace zplat::cp {

UINT ansiCodePage() { return machine().ansiCodePage; }

std::u16string toWide(UINT, std::string_view bytes) {
  std::u16string w;
  w.reserve(bytes.size());
  for (unsigned char c : bytes) w.push_back(c);
  return w;
}

std::string fromWide(UINT, std::u16string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char16_t c : text) s.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  return s;
}

bool isLeadByte(UINT, unsigned char) { return false; }

}  // namespace zplat::cp
