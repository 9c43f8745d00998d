// The start-of-document text table: three rows and a zero row, one for the
// process, written by escape 122 (texts passed by the printer-interface
// library at the start of a document) and read by the PJL builder's
// start-of-document value. Both hold the table's lock while they touch it:
// two devices on two threads may.
#pragma once

#include <cstddef>

#include "zplat/zplat.h"

// One row, 526 bytes: 0 u16 key (a value id of rdmHFPageForm); 2 u16 string
// id of the language library; 4 UTF-16 text of 261 units.
#pragma pack(push, 1)
struct StartDocTextRow {
  WORD key;
  WORD stringId;
  WCHAR text[261];
};
#pragma pack(pop)
static_assert(sizeof(StartDocTextRow) == 526);
constexpr size_t kStartDocTextRows = 3;
constexpr size_t kStartDocTextInputBytes = kStartDocTextRows * sizeof(StartDocTextRow);  // 1,578
static_assert(kStartDocTextInputBytes == 1578);

// The process's table (three rows, then a zero row).
StartDocTextRow* GrStartDocTextTable(void);
// Copies the text of each input row into the table row of the same place,
// until the table's zero row; keys and string ids of the input are not
// compared. Each text is cut at 260 units and terminated. Holds the lock.
//   table       in-out: a table ended by a zero row (the process's, or a test's)
//   input       in: the escape's rows, read byte by byte
//   inputBytes  in: bytes of input; fewer than 1,578 copy nothing
// Returns 1 when copied, 0 when the input is missing or short.
int GrCopyEscapeTexts(StartDocTextRow* table, const void* input, size_t inputBytes);
// The text of the process table's row with `key` into `text` (261 units,
// terminated), under the lock.
//   stringId  out: the row's string id
// Returns 1 when the key has a row, else 0 (text empty).
int GrGetStartDocText(WORD key, WORD* stringId, WCHAR* text);
