// The printer-wide variable tables in printer data: the device fonts, the
// fonts of installed option cartridges, the font-substitution table (with
// its default family), and the custom media list.
//
// Printer-data values (all REG_BINARY; counts 2 bytes, little-endian):
//   "DeviceFontNum"  / "DeviceFont"   count, count x 68-byte DeviceFontEntry
//   "OptionFontNum"  / "OptionFont"   the same for option-cartridge fonts
//   "FontTableNum"                    substitution entries
//   "TTFontTable%d", "DevFontTable%d" 64 bytes each, 1-based: face, device font
//   "LastFontTableNum"                never below the highest number stored
//   "DefFontTableNum", "TTFontDefTable%d", "DevFontDefTable%d"  default family
//   "CustomMediaDataNum"              entries in use
//   "CustomMediaData"                 max x 268-byte CustomMediaRecord
//
// CustomMediaRecord (268 bytes, stored format):
//   0  u32 Quot (base media type)   4  u32 name character set
//   8  ANSI name, 260 bytes, zero-terminated
//
// Each group is written in an order that leaves it loadable after every
// step, and a failed write ends its group: no count ever names a missing
// value. Every table read and write holds the settings mutex.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/context.h"
#include "settings/devmode_fonts.h"
#include "zplat/zplat.h"

constexpr size_t kCustomMediaRecordBytes = 268;
constexpr size_t kCustomMediaNameBytes = 260;
constexpr int32_t kCustomMediaMaxSlots = 16;
constexpr size_t kSubstNameBytes = 64;  // one numbered value
// The count items are signed 16-bit: a stored count above this is refused.
constexpr DWORD kFtblMaxCount = 0x7FFF;

// Save flags.
enum : DWORD {
  kFtblFromModel = 0x1,     // take the table from the model description
  kFtblIfChanged = 0x2,     // write only when it differs from the baseline
  kFtblDefaultFamily = 0x100,  // the default substitution family
};

// ---- Loads ---------------------------------------------------------------
// Loads device fonts, option fonts and the substitution table, in this
// order; all three always run.
//   printer  in: the queue (read access; first-use writes need administer)
//   ctx      in-out: the context whose tables are replaced
// Returns 1 when all three loads returned 1, else 0.
int FtblLoadAll(HANDLE printer, DrvContext* ctx);
// Loads the device-font (option-font) list, releasing the table it
// replaces. A missing count writes the model's list first, then reads it.
// Returns 1 when the list loaded non-empty, or when nothing was stored and
// the model offers no list; 0 otherwise (a count above 0x7FFF, a longer
// or missing array, no memory), the table then empty.
int FtblLoadDeviceFonts(HANDLE printer, DrvContext* ctx);
int FtblLoadOptionFonts(HANDLE printer, DrvContext* ctx);
// Loads the substitution table whole or not at all, releasing the table it
// replaces; a missing count writes the model's table first.
// Returns 1 when it loaded or is empty; 0 when a read failed.
int FtblLoadSubstTable(HANDLE printer, DrvContext* ctx);
// Replaces the substitution table by the default family.
// Returns 0 only when a non-zero stored count failed to load, else 1.
int FtblLoadDefaultSubstTable(HANDLE printer, DrvContext* ctx);

// ---- Saves ---------------------------------------------------------------
// Writes each of the three tables that differs from the baseline (build
// mode 0; other modes write all three).
//   failed  out, optional: bit DmVarTableIndex(id) set for each table
//           whose write failed (its stored group then holds old or cut
//           values, never a count naming a missing value)
// Returns 1 when every needed write succeeded, 0 when one failed.
int FtblSaveChanged(HANDLE printer, DrvContext* ctx, DWORD* failed = nullptr);
// Writes the three tables from the model description (installation).
// Returns 1, or 0 when a write failed.
int FtblSaveFromModel(HANDLE printer, DrvContext* ctx);
// Writes the device-font (option-font) list.
//   flags  in: kFtblFromModel, kFtblIfChanged
// Returns 1 written or skipped; 0 on a failed write or with no table.
int FtblSaveDeviceFonts(HANDLE printer, DrvContext* ctx, DWORD flags);
int FtblSaveOptionFonts(HANDLE printer, DrvContext* ctx, DWORD flags);
// Writes the substitution table (kFtblDefaultFamily: the default family).
// Returns 1 written or skipped (also: from a model without a table); 0 on a
// failed write.
int FtblSaveSubstTable(HANDLE printer, DrvContext* ctx, DWORD flags);
// Writes the default family from the model when "DefFontTableNum" cannot
// be read. Returns 1, or the save's result.
int FtblEnsureDefaultSubstTable(HANDLE printer, DrvContext* ctx);

// ---- Numbered substitution values (callers hold the settings mutex) -------
// Writes a whole substitution group. Normal family: "LastFontTableNum"
// raised first when the group grows, the numbered values, "FontTableNum",
// the values past the new count deleted, "LastFontTableNum" set. Default
// family: the numbered values, then "DefFontTableNum". Stops at the first
// failed write.
//   entries  in: `count` rows; NULL only with count 0
//   flags    in: kFtblDefaultFamily or 0
// Returns 1, or 0 when a write failed (or entries are missing for a count).
int FtblWriteSubstValues(HANDLE printer, const FontSubstEntry* entries, int32_t count, DWORD flags);
// zeltexc's build of the same writer: the values past the new count are not
// deleted but stay in printer data outside the count, and "LastFontTableNum"
// keeps covering them (it is raised, never lowered).
//   entries  in: `count` rows; required even for count 0
// Returns 1, or 0 without entries or when a write failed.
int ExcWriteFontTables(HANDLE printer, const FontSubstEntry* entries, int32_t count, DWORD flags);
// Reads `count` numbered pairs into `entries` (zero-filled first). Values
// shorter than 64 bytes are zero-filled; a missing, empty or longer value
// fails. Stops at the first failure, emptying that entry.
// Returns 0 when every value was read, the failed read's error code
// otherwise, 8 (ERROR_NOT_ENOUGH_MEMORY) without `entries`.
DWORD FtblReadSubstValues(HANDLE printer, FontSubstEntry* entries, int32_t count, DWORD flags);
// Deletes the normal family's numbered values past `keep`, up to the larger
// of the stored "LastFontTableNum" and "FontTableNum", from the top down;
// the search for the highest one ends after 16 missing numbers in a row.
// Returns 1, or 0 when a delete failed (a missing value is no failure).
int FtblDeleteStaleSubstValues(HANDLE printer, int32_t keep);
// Between 128-byte entries and two arrays of 64-byte names; nothing when a
// pointer is missing.
void FtblSplitEntries(const FontSubstEntry* entries, BYTE* faces, BYTE* devices, int32_t count);
void FtblJoinEntries(FontSubstEntry* entries, const BYTE* faces, const BYTE* devices, int32_t count);

// ---- Custom media ----------------------------------------------------------
// Empties the custom media list: wdmCustomMediaDataNum := the maximum
// (wdmCustomMediaMaxNum bounded to 0..16); every slot Quot 1, empty name,
// character set 0.
void PdataResetCustomMedia(DrvContext* ctx);
// Writes "CustomMediaDataNum" (bounded to the maximum) and
// "CustomMediaData" (max x 268 bytes, every slot); the first failure ends.
// Returns 1, or 0 when a write or the allocation failed.
int PdataSaveCustomMedia(HANDLE printer, DrvContext* ctx);
// Resets the list, then applies the first n stored records (n bounded to
// the maximum). Writes no printer data.
// Returns 1 when a stored list was applied, else 0.
int PdataLoadCustomMedia(HANDLE printer, DrvContext* ctx);
