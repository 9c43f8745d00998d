// Internal: ANSI text in the machine's code pages.
#pragma once

#include <string>
#include <string_view>

#include "zplat/wintypes.h"

namespace zplat::cp {

// The code page a CP_ACP / CP_THREAD_ACP request means on this machine.
UINT ansiCodePage();

// Converts ANSI bytes of code page `codePage` (0 = the ANSI code page) to
// UTF-16; bytes the code page does not define become its default character.
std::u16string toWide(UINT codePage, std::string_view bytes);

// Converts UTF-16 to ANSI bytes; characters the code page cannot hold become
// its default character (no best fit).
std::string fromWide(UINT codePage, std::u16string_view text);

// Whether `b` is a lead byte of a double-byte character in the code page.
bool isLeadByte(UINT codePage, unsigned char b);

}  // namespace zplat::cp
