// What the chapters module and the colour-matching module give the PJL
// builder: the chapter entries and the control whose item receives a user
// colour profile's file path.
#pragma once

#include <cstdint>

#include "settings/context.h"

struct ControlDef;

// A chapter entry, 38 bytes: 0 i16 first page; 2 i16 tray; 4 u8 kind;
// 5 u8 print side; 6 UTF-16 page-range text of 16 units (maybe
// unterminated).
#pragma pack(push, 1)
struct ChapterEntry {
  int16_t page;
  int16_t tray;
  uint8_t kind;
  uint8_t side;
  WCHAR range[16];
};
#pragma pack(pop)
static_assert(sizeof(ChapterEntry) == 38);

// The chapter entry of `index`; NULL when the index is negative or not below
// wdmChapterNum, or the table cannot be had.
const ChapterEntry* FmChapGetEntry(DrvContext* ctx, int32_t index);
// Test seam of the stand-in: the chapter table every context reads (not
// copied; NULL or count 0: no entries).
void FmChapPendingSetTable(const ChapterEntry* entries, int32_t count);

// The colour module's profile-file control and exchange text: fm_cmm.h.
#include "features/fm_cmm.h"
