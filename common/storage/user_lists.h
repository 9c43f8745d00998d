// The per-printer user lists as the settings core reaches them.
#pragma once

#include "settings/context.h"

// Per-preset value snapshots: op 2 capture, 1 restore, 3 free all and forget
// them, 0 forget all without freeing. Returns 1 only for a restore that found
// a snapshot.
int UlistPresetSnapshot(DrvContext* ctx, const WCHAR* key, int operation);

// ---- Custom sizes, watermarks and quality sets around a settings file --------
// Custom-size slot `slot` (0-9): written to the per-printer ini; the target
// or source items copied into the slot's cache; the cache copied into the
// items; the slot loaded into the source items.
int UlistSaveCustomSizeByIndex(DrvContext* ctx, int slot);
int UlistItemsToCache(DrvContext* ctx, int slot);
int UlistSourceItemsToCache(DrvContext* ctx, int slot);
int UlistCacheToItems(DrvContext* ctx, int slot);
int UlistLoadSourceCustomSizeByIndex(DrvContext* ctx, int slot);
// "StampCount" of the per-printer ini's language section (0 when absent).
int UlistGetWatermarkCount(DrvContext* ctx);
// Watermark entry `n`: saved from / loaded into the watermark items.
int UlistSaveWatermarkByIndex(DrvContext* ctx, int n);
int UlistLoadWatermarkByIndex(DrvContext* ctx, int n);
// Quality entry `n` (0-7): saved from / loaded into the quality items, under
// the context's printer section name.
int UlistSaveQualityByIndex(DrvContext* ctx, int n);
int UlistLoadQualityByIndex(DrvContext* ctx, int n);
// The feature modules load their per-printer ini settings (event 12).
// Returns the first word of the event record, 1 when no module answers.
DWORD UlistLoadModuleIniSettings(DrvContext* ctx);

// ---- Presets and quality sets ---------------------------------------------------
// Preset entries are 0-15; quality entries 0-255. The per-printer ini's
// printer section holds "Count", "PresetList%d" (+ "Name", "Comment"),
// "QualityCount" and "QualityList%d" (+ "Name"); each path names a settings
// file.
#include "storage/settings_file.h"

constexpr int kUlistPresetEntries = 16;
constexpr int kUlistQualityEntries = 256;
// Operations of UlistPresetSnapshot.
enum : int { kUlistSnapshotForget = 0, kUlistSnapshotRestore = 1, kUlistSnapshotCapture = 2, kUlistSnapshotFree = 3 };
// Units of a list path read from the ini (259 characters and a terminator).
constexpr DWORD kUlistPathUnits = 260;

// "PresetList<n>" into `buffer` (at least 32 units); part 1 appends "Name",
// part 2 "Comment". Returns `buffer`.
WCHAR* UlistFormatPresetKey(WCHAR* buffer, int n, int part);
// "QualityList<n>" into `buffer` (at least 32 units); `ignored` is not used.
WCHAR* UlistFormatQualityKey(WCHAR* buffer, int n, int ignored);
// The printer's section name of the per-printer ini (the printer's own
// name, whatever name a load has swapped in). Never NULL with a context.
const WCHAR* UlistGetSection(DrvContext* ctx);
const WCHAR* UlistGetPrinterSection(DrvContext* ctx);
// "Count" clamped to 0-16 / "QualityCount" clamped to 0-256; a missing,
// negative or unreadable value reads as 0.
int UlistGetPresetCount(DrvContext* ctx);
int UlistGetQualityCount(DrvContext* ctx);
// The path of list key `key` into path[kUlistPathUnits].
// Returns 1 for a usable file path (drive letter, backslash, at most 259
// characters, not a folder); 0 otherwise with `path` emptied: missing,
// relative, UNC, too long or a folder. Nothing but the attributes is looked at.
int UlistReadEntryPath(DrvContext* ctx, const WCHAR* key, WCHAR* path);

// Loads preset entry `key` ("PresetList<n>"): its snapshot when it has one,
// else its file (entry 0's when its path is empty); a rejected file drops
// the entry's path (not for an unreadable one), loads entry 0 and shows
// warning 10023. Then name, comment, watermark check, snapshot, event 11.
//   ctx  in-out: context
//   key  in: the entry's key
// Returns 1 (the recheck's verdict; a snapshot restore also answers 1), 0
// without a context.
int UlistLoadPreset(DrvContext* ctx, const WCHAR* key);
// The same with another library's load rules (zeltexc: no message boxes).
int UlistLoadPresetEx(DrvContext* ctx, const WCHAR* key, const SfileVariant* variant);
// The exclusion library's load (which UlistLoadPreset runs in its builds):
// the file is always read (no snapshot restored), quietly; a rejected file
// stays in the list and only the load status tells of it; the name and
// comment are not loaded. The watermark fix-up, the snapshot capture and
// the recheck event follow as in the twin. Returns 1 (0 for a bad argument).
int ExcLoadPreset(DrvContext* ctx, const WCHAR* key);
// Entry n; n outside 0-15 empties wdmPresetName and wdmPresetComment.
int UlistLoadPresetByIndex(DrvContext* ctx, int n);
// Entry n through ExcLoadPreset; n outside 0-15 changes nothing (0).
int ExcLoadPresetByIndex(DrvContext* ctx, int n);
// Entry n's distributed copy <shared data folder>\<base>.rsd (language
// section) when there is one and the entry has no snapshot yet.
// Returns 1 loaded, 0 nothing done.
int UlistLoadDistributedPreset(DrvContext* ctx, int n);
// Writes the entry's file (preset items) and its Name and Comment keys,
// then frees every snapshot. Returns 0 (as the callers expect); the file
// write's result is in *written when it is not NULL.
int UlistSavePreset(DrvContext* ctx, const WCHAR* key);
int UlistSavePresetEx(DrvContext* ctx, const WCHAR* key, int withName, int* written);
int UlistSavePresetByIndex(DrvContext* ctx, int n);
// The file only (no name or comment); frees every snapshot. Returns 0.
int UlistSavePresetValuesByKey(DrvContext* ctx, const WCHAR* key);
int UlistSavePresetValues(DrvContext* ctx, int n);
// 1 when n is 0-15 and the entry's file may be written ("Readonly" not 1).
int UlistIsPresetWritable(DrvContext* ctx, int n);
// The first free "user%04d.rst" of the data folder (a file without a
// non-zero "RstMachine" in its printer section that no preset entry of the
// printer names; a missing file is free).
// The caller holds the settings mutex when it means to claim the name.
//   buffer  out: 1,025 units; emptied when all 10,000 names are taken or no
//           data folder is known
// Returns 1 when a name was found, else 0.
int UlistMakeUserPresetName(DrvContext* ctx, WCHAR* buffer);
// Gives entry n (0-15) a user preset file when its path is empty or ends in
// 'r' or 'R'. Under the settings mutex the name is chosen, the file created
// with the model's machine code as "RstMachine" (claiming it) and written
// as the entry's path. With no free name the entry stays as it was.
// Returns 1 when the entry has a path afterwards that was kept or given, 0
// otherwise.
int UlistEnsureUserPresetFile(DrvContext* ctx, int n);
// Whether a list path needs a user preset file of its entry's own: it is
// empty or names an imported default (ending in 'r' or 'R'), which every
// printer shares.
int UlistNeedsOwnFile(const WCHAR* path);
// Outcomes of UlistSavePresetEntry.
enum : int { kUlistSaveFailed = 0, kUlistSaved = 1, kUlistSaveNoName = 2, kUlistSaveReadOnly = 3 };
// Saves the working settings as preset entry n (0-15), named by the preset
// name and comment items: over the entry's own file, or into a new user
// preset file when the entry has none of its own (UlistNeedsOwnFile); an
// entry at or past "Count" is added and "Count" becomes n + 1 (the caller
// refuses one further on). The file is built whole beside its place and
// renamed there, the list's keys are one write after it, and a dead save
// of the printer is finished or undone first (UlistRepairPresetSaves), so
// a process killed anywhere on the way leaves the old entry or the new one,
// and the next save takes the name this one would have.
//   path out (optional): kUlistPathUnits units, the entry's file
// Returns kUlistSaved; kUlistSaveReadOnly for a file marked "Readonly"
// (nothing written), kUlistSaveNoName when every user file name is taken,
// kUlistSaveFailed when the file or the list could not be written.
int UlistSavePresetEntry(DrvContext* ctx, int n, WCHAR* path);
// Saves the working settings as a new entry at the end of the list
// (UlistSavePresetEntry at "Count", read under the same take of the
// settings mutex). Returns the entry's index; -1 when the list is full or
// the save failed.
int UlistAppendPresetEntry(DrvContext* ctx);
// Finishes or undoes the preset save of a dead process that a marker in
// the printer's section names (the marker goes), and deletes the data
// folder's temporary files of the printer's dead saves. Returns 1; 0
// without a per-printer ini.
int UlistRepairPresetSaves(DrvContext* ctx);
// For a reader of the list (the sheet's preset lists, a load by index): one
// look for the printer's save markers, and UlistRepairPresetSaves only when
// one of them is a dead process's. Returns 1 when it repaired.
int UlistRepairPendingPresetSave(DrvContext* ctx);
// Rewrites every preset file (after an upgrade): each entry's distributed
// copy, the entry, then a save; "Readonly" is put back. The working
// settings stay as they were. Returns 1; 0 when the snapshot push failed.
int UlistRefreshPresets(DrvContext* ctx);
// The storage of wdmPresetName (ANSI 37) and wdmPresetComment (ANSI 513).
BYTE* UlistGetPresetNameBuf(DrvContext* ctx);
BYTE* UlistGetPresetCommentBuf(DrvContext* ctx);

// Quality entry `key`: its file (quality items, flags 0x10) and <key>Name
// into wdmUserSetName. Returns 1 when the file was loaded, else 0.
int UlistLoadQuality(DrvContext* ctx, const WCHAR* key);
// Saves entry `key`: the file (flags 0x10) and, with `withName`, <key>Name
// from wdmUserSetName. The one quality writer of every library.
// Returns 1 when the file was written, else 0.
int ExcSaveQualityFile(DrvContext* ctx, const WCHAR* key, int withName);
int UlistSaveQuality(DrvContext* ctx, const WCHAR* key);
int UlistSaveQualityValuesByKey(DrvContext* ctx, const WCHAR* key);
int UlistSaveQualityValues(DrvContext* ctx, int n);
// The data-folder default <data folder>\<base>.rsq of entry `key`
// (language section, flags 0x2010) and <key>Name. Returns 1 loaded, else 0.
int UlistLoadQualityDefaultByKey(DrvContext* ctx, const WCHAR* key);
int UlistLoadQualityDefault(DrvContext* ctx, int n);
// "qualityname" of the language section of that default into
// wdmUserSetName. Returns 1 when one was read, else 0.
int UlistLoadQualityDisplayNameByKey(DrvContext* ctx, const WCHAR* key);
int UlistLoadQualityDisplayName(DrvContext* ctx, int n);
// Rewrites every quality file from its default and itself; the working
// settings stay. Returns 1; 0 when the snapshot push failed.
int UlistRefreshQualities(DrvContext* ctx);

// wdmChapterMax and wdmChapterTrayMax from "ChapterMax" and
// "ChapterTrayMax" of the printer section (0 when absent), clamped to 0-255,
// what the one-byte settings hold (inside ChapterMax's bound of 0-511).
void UlistLoadChapterLimits(DrvContext* ctx);

// Window-procedure workaround: when a top-level window of class
// "CorelDRAW 8.0" or "CorelDRAW 9.0" exists, every child of `window` gets
// back the window procedure registered for its class; else nothing.
void UlistRestoreClassWndProcs(HWND owner, HWND window);
void UlistNoOp(HWND window, int flag);

// ---- Watermarks ("Stamp%d%s" sections of the per-printer ini) ----------------
// Entry 256 is a scratch entry: saved and loaded like the others, never
// counted. A count read from a file is bounded to 0..256 (a negative or
// unreadable one reads 0).
constexpr int kWatermarkScratch = 256;
constexpr int kWatermarkMaxCount = 256;

// "Stamp%d%s" with `n` and the display language code.
//   buffer  out: at least 261 units, always terminated
// Returns buffer (NULL when buffer or ctx is NULL).
WCHAR* UlistFormatWatermarkSection(WCHAR* buffer, int n, void* ignored, DrvContext* ctx);
// Writes "StampCount" (decimal) into the per-printer ini's language section.
// Returns 1 written, 0 failed or count outside 0..256.
int UlistSetWatermarkCount(DrvContext* ctx, int count);
// "StampCount" of the defaults ini's language section (0..256).
int UlistGetDefaultWatermarkCount(DrvContext* ctx);
// "StampCount" of `section` in `file` (0..256; 0 when absent).
int UlistReadWatermarkCount(const WCHAR* file, const WCHAR* section, DrvContext* ctx);
// Loads the watermark items from `section` of the per-printer ini.
// Returns the settings-file load's result (0 also for bad arguments).
int UlistLoadWatermarkSection(DrvContext* ctx, const WCHAR* section);
// Saves the watermark items into `section` of the per-printer ini and frees
// the preset snapshots. Returns 0 (also when the save failed).
int UlistSaveWatermarkSection(DrvContext* ctx, const WCHAR* section);
// Removes entry n: entries n+1..c-1 move down one, then the count becomes
// c-1 (the old last section stays in the file, beyond the count). The count
// stays c while entries move, so every entry it names exists at every step.
// Returns 0 done; -1 refused (n outside 0..c-1, or no snapshot could be
// pushed): nothing changed.
int UlistDeleteWatermark(DrvContext* ctx, int n);
// Loads and saves every counted entry again; the settings are restored.
// Returns 1; 0 when no snapshot could be pushed (nothing changed).
int UlistRefreshWatermarks(DrvContext* ctx);
// The default watermarks of the defaults ini, by section or by entry.
// Returns the load's result; 0 for bad arguments.
int UlistLoadDefaultWatermarkSection(DrvContext* ctx, const WCHAR* section);
int UlistLoadDefaultWatermark(DrvContext* ctx, int n);
// Watermarks of any file in the same form (installation).
// Returns the load's result; 0 for bad arguments.
int UlistLoadWatermarkSectionFromFile(const WCHAR* file, void* ignored, const WCHAR* section, DrvContext* ctx);
int UlistLoadWatermarkFromFile(const WCHAR* file, void* ignored, int n, DrvContext* ctx);
// Loads watermark rdmWmID when rdmFuncSelectWaterMark is on and rdmWmKind is
// one of its allowed values. Returns the load's result, 0 when nothing ran.
int UlistApplySelectedWatermark(DrvContext* ctx);

// ---- Custom sizes ("FreeSize%d%s" sections and the work record's cache) ------
// One cached custom size. Layout (204 bytes, in WorkRecord::customSizeCache):
//   0  name[64]       ANSI form name (string 109 + slot, substituted)
//   64 sizeName[64]   the same with the value substitution applied
//   128 userName[64]  the user's name (wdmFreeSizeName)
//   192 width         i32, 1/1200 inch
//   196 length        i32, 1/1200 inch
//   200 tray          i16
//   202 orientation   i16
struct CustomSizeSlot {
  char name[64];
  char sizeName[64];
  char userName[64];
  int32_t width;
  int32_t length;
  int16_t tray;
  int16_t orientation;
};
static_assert(sizeof(CustomSizeSlot) == 204);
static_assert(sizeof(WorkRecord::customSizeCache) == 12 * sizeof(CustomSizeSlot));
struct CustomFormMapRow {
  WORD slot;
  WORD form;
};
constexpr int kCustomSizeSlots = 10;  // user sizes 0-9, forms 384-393
constexpr int kCustomFormSlots = 12;  // + 10 (form 256) and 11 (form 448)
constexpr DWORD kChangeCustomSizesLoaded = 0x4000000;

// The cache row of slot 0..11; NULL without a work record or outside.
CustomSizeSlot* UlistGetCacheSlot(DrvContext* ctx, int slot);
// Ten rows of the four user items (width, length, tray, orientation) of
// slots 0-9, then a zero row.
const WORD (*UlistGetCustomSizeItemMap(void))[4];
// The form map: 12 rows, then zero rows.
const CustomFormMapRow* UlistGetCustomFormMap(void);
// "FreeSize%d%s" with `slot` and the language code (buffer of 261 units).
WCHAR* UlistFormatCustomSizeSection(WCHAR* buffer, int slot, void* ignored, DrvContext* ctx);
int UlistGetCustomSizeSlotCount(DrvContext* ctx);  // 10
int UlistGetCustomFormCount(DrvContext* ctx);      // 12
// 10 when "FreeSizeCount" of the defaults ini's language section is exactly
// 10, else 0.
int UlistGetDefaultCustomSizeCount(DrvContext* ctx);
// Writes "FreeSizeCount". Returns 1 written, 0 failed.
int UlistSetCustomSizeCount(DrvContext* ctx, int count);
// Loads the current entry (935-939) from `section` of the per-printer ini
// (the five items cleared first), then copies it into the user items of the
// slot the section names. Returns UlistSyncCustomSizeUserItems' result.
int UlistLoadCustomSizeSection(DrvContext* ctx, const WCHAR* section);
// The same for slot 0-9 ("FreeSize%d%s"). Returns 1 when the slot's user
// items were set; 0 for a slot outside 0-9.
int UlistLoadCustomSizeByIndex(DrvContext* ctx, int slot);
// Loads the source entry (940-944) from a section / slot. Returns the
// load's result; 0 for a bad slot.
int UlistLoadSourceCustomSizeSection(DrvContext* ctx, const WCHAR* section);
// Saves the current entry into a section / slot, then syncs the user items.
// Returns the save's result; 0 for a bad slot.
int UlistSaveCustomSizeSection(DrvContext* ctx, const WCHAR* section);
// From the defaults ini: name, width and length cleared first (tray and
// orientation kept). Returns the load's result; 0 for a bad slot.
int UlistLoadDefaultCustomSizeSection(DrvContext* ctx, const WCHAR* section);
int UlistLoadDefaultCustomSizeByIndex(DrvContext* ctx, int slot);
// Copies the current entry's raw width, length, tray and orientation into
// the user items of the slot whose "FreeSize%d%s" equals `section`.
// Returns 1 copied; 0 when the section names no slot.
int UlistSyncCustomSizeUserItems(DrvContext* ctx, const WCHAR* section);
// Whole list: load (once per context, change flag 0x4000000), save, refresh,
// and the defaults into the cache. Return 1; 0 when no snapshot could be
// pushed (nothing changed).
int UlistSaveCustomSizes(DrvContext* ctx);
int UlistRefreshCustomSizes(DrvContext* ctx);
int UlistLoadDefaultCustomSizes(DrvContext* ctx);
// The graphics library's forms of UlistItemsToCache and
// UlistSourceItemsToCache: the names are left as they are (no strings).
int GrUlistItemsToCache(DrvContext* ctx, int slot);
int GrUlistSourceItemsToCache(DrvContext* ctx, int slot);
// Copies slot 0-9's cached width, length, tray and orientation into its
// user items. Returns 1; 0 for a bad slot.
int UlistApplyCustomSizeSlot(DrvContext* ctx, int slot);
// 1 for the user custom-size forms 384-393.
int UlistIsCustomSizeForm(int form);
// The form of the first of the first `count` map rows whose slot is `slot`;
// 0 when slot > count or not found.
int UlistSlotToForm(int slot, int count, DrvContext* ctx);
// 1 when dmPaperSize is 256 and the display unit is inch / millimetres.
int UlistIsCustomPaperInch(DrvContext* ctx);
int UlistIsCustomPaperMm(DrvContext* ctx);
// Hundredths of an inch into the least tenths of a millimetre that convert
// back to at least `a`; 0xFFFFFFFF when no 32-bit length does.
DWORD UlistInchToMm(DWORD a);
// Tenths of a millimetre into hundredths of an inch, truncated.
DWORD UlistMmToInch(DWORD a);
