// The application interface's sub-commands on the colour-matching profiles
// and the handle's chapter table: the dialogs' operations without a window.
#pragma once

#include <cstdint>

#include "settings/context.h"

struct ChapterEntry;

// The parameter record of one sub-command. The addresses are passed whole;
// each text or table comes with the room it has.
struct ApiSubcommandRecord {
  uint32_t io[6];
  // Sub-command 1: the destination of the profile name and its room in
  // UTF-16 units, the terminator included (0: nothing is copied).
  WCHAR* text;
  uint32_t textUnits;
  // Sub-command 6: the two tables compared, each holding at least
  // wdmChapterMax + 1 entries (NULL: they differ).
  const ChapterEntry* tables[2];
};

// The sub-commands:
//   0  io[0] := the number of colour-matching profiles
//   1  profile io[0]'s name into the record's text, cut to fit and
//      terminated; answers 0 (nothing copied) for an index not below the
//      count, a model without the profile-name control or no room
//   2  adds a chapter start at page io[0] (io[2]: a range's last page, or
//      0); io[3] := 0 added, 1 refused (a first page outside 1-30000, a last
//      page below it or above 30000, or any refusal of the dialog's merge
//      and tray checks). Without the chapter dialog page io[3] is kept.
//   3  deletes entry io[0]; io[1] := 0 deleted, 1 not (no chapter list
//      control, or io[0] names no used entry: nothing changed)
//   4  clears the table; io[0] := 0
//   5  entry io[0] as the per-printer ini holds it: io[1] first page, io[2]
//      kind, io[3] tray, io[4] print side, for kind 3 io[5] the range's last
//      page (an index beyond the table reads as an empty entry)
//   6  io[2] := 1 when the record's two tables differ in a used entry's
//      first page, kind, tray or print side, else 0
// Every walk stops at wdmChapterMax and at the table's capacity, whatever
// wdmChapterNum says. Only the table and the settings in memory change.
// Returns 1 for sub-commands 0-6 (but see 1), 0 for any other or no record.
int ApiSubcommand(DrvContext* ctx, int32_t subcommand, ApiSubcommandRecord* record);

// The number of colour-matching profiles; 0 when it cannot be had.
int32_t ApiGetProfileCount(DrvContext* ctx);
// Profile `index`'s name into `dest` (room `units`, the terminator
// included). Returns 1 when copied, else 0 with `dest` as it was.
int ApiGetProfileName(DrvContext* ctx, int32_t index, WCHAR* dest, uint32_t units);
