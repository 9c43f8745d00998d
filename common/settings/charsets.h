// Character sets of the system's ANSI code page and the authentication
// entries that are filled.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;

// The driver's code of the Windows character set of the system's ANSI code
// page: SHIFTJIS 1, ANSI 2, EASTEUROPE 3, GREEK 4, RUSSIAN 5, TURKISH 6,
// BALTIC 7, GB2312 8, CHINESEBIG5 9, HEBREW 10, ARABIC 11, THAI 12, JOHAB
// and HANGUL 13.
// Returns the code; 0 for a code page without a character set here.
int SysAnsiCharsetCode(void);

// The character set a code page translates to (as TranslateCharsetInfo with
// TCI_SRCCODEPAGE would answer).
//   codePage  in: a Windows code page
//   charset   out: the character set when the result is 1
// Returns 1 when the code page has one, else 0.
int SysCharsetOfCodePage(UINT codePage, DWORD* charset);

// Which authentication entries are filled, among the requested ones: bit 1
// the user name (1141), bit 2 the password (1142), bit 4 the network key
// (1143, only while the secure mode 10355 is on). Each text is read into a
// zero-filled block of its size and released at once.
//   ctx   in: the context
//   mask  in: the bits asked for
// Returns the filled bits; 0 when authentication (10354) is off or a block
// cannot be allocated for an entry (that entry counts as empty).
int ItemGetAuthEntryMask(DrvContext* ctx, int mask);
