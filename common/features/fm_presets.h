// The presets module's list: up to 16 entries in the per-printer ini's
// printer section ("Count", "PresetList<n>" with its "Name" and "Comment"),
// each naming a settings file. Every operation takes entry numbers; a
// dialog passes its list positions, which are the same numbers.
//
// One writer at a time: each list write holds the settings mutex from its
// read of "Count" to its last write, so two processes adding entries never
// lose one. Entry 0 is the printer's fixed default: nothing moves it,
// deletes it, renames it or writes over it.
#pragma once

#include "settings/context.h"

constexpr int kFmPresetEntries = 16;
// rdmPresetNo's value ids: 118 no preset applied, 119 + n entry n.
constexpr int kFmPresetNone = 118;
constexpr int kFmPresetFirst = 119;
// Message shown when an entry may not be written (entry 0, or a file marked
// "Readonly").
constexpr UINT kFmPresetNotWritable = 10024;
// Parts of an entry's text.
enum : int { kFmPresetNamePart = 1, kFmPresetCommentPart = 2 };

// ---- The applied preset (rdmPresetNo) ------------------------------------------
// Names the applied entry.
//   n  in: entry 0-15; -1 (or anything else) for none
// The value list's stored value is written (n, or -1 for none), so the
// setting reads as value id 119 + n, or 118, in every library.
void FmPresetSetNumber(DrvContext* ctx, int n);
// The applied entry 0-15, or -1 for none: any stored value other than an
// entry (255, which a whole import sets, included) is none.
int FmPresetGetNumber(DrvContext* ctx);

// ---- Reading the list -------------------------------------------------------------
// The number of entries ("Count", 0-16; missing or bad reads as 0).
int FmPresetCount(DrvContext* ctx);
// Name (part 1) or comment (part 2) of entry n into `out`, at most
// capacity - 1 units, always terminated.
// Returns the units read; 0 (out emptied) for an entry outside the list.
int FmPresetReadEntryText(DrvContext* ctx, int n, int part, WCHAR* out, DWORD capacity);
// The entry named `name` (compared whole, up to 259 units): `preferred` when
// that entry has it, else the first that has it, else -1.
int32_t FmPresetFindByName(DrvContext* ctx, const WCHAR* name, int32_t preferred);
// The later entry of the first pair with equal names, or -1.
int32_t FmPresetFindDuplicateName(DrvContext* ctx, HWND dialog, int32_t ignored);
// FmPresetFindDuplicateName; when it finds one, posts 32772 with the entry
// as wParam to `dialog` (NULL posts nothing). Returns the entry or -1.
int32_t FmPresetSelectDuplicateName(DrvContext* ctx, HWND dialog, int32_t ignored);
// Whether entry n may be written: 1-15, inside the list, its file not
// marked "Readonly". Entry 0 never is.
int FmPresetIsEntryWritable(DrvContext* ctx, int n);

// ---- Writing the list ---------------------------------------------------------------
// Appends an entry (file, name, comment): its keys and "Count" + 1 in one
// write. Nothing at 16 entries.
// Returns 1 when added, 0 otherwise (full list, no ini, failed write).
int FmPresetAppend(DrvContext* ctx, const WCHAR* file, const WCHAR* name, const WCHAR* comment);
// Swaps entries a and b (path, name, comment) in one write of the ini.
// Returns 1 when done; 0 for entry 0, an entry outside the list, a == b.
int FmPresetSwapEntries(DrvContext* ctx, int a, int b);
// Moves entry `from` to position `to`, the entries between shifting by one,
// each step one swap (each of them one write).
// Returns 1 when done; 0 as FmPresetSwapEntries.
int FmPresetMoveEntry(DrvContext* ctx, int from, int to);
// Deletes entry n (1 to Count - 1): each later entry moves one key down
// (one write each), "Count" - 1 is written, then the old last key is
// emptied. A process killed after any write still lists every kept file
// (the last one perhaps twice). The entry's file stays on disk.
// Returns 1 when done; 0 for entry 0 or an entry outside the list.
int FmPresetDeleteEntry(DrvContext* ctx, int n);
// Writes name and comment of entry n (either may be NULL: kept).
// Returns 1 when written; 0 for an entry that is not writable
// (FmPresetIsEntryWritable), which keeps its text.
int FmPresetWriteEntryText(DrvContext* ctx, int n, const WCHAR* name, const WCHAR* comment);

// ---- The file dialog's last result ---------------------------------------------------
// The work record's buffer of the last file dialog's text (1,025 units), or
// NULL without a context.
WCHAR* FmPresetLastFileName(DrvContext* ctx);
// Keeps the offset of the first file name in that text, for this context.
void FmPresetSetLastFileOffset(DrvContext* ctx, DWORD offset);
DWORD FmPresetGetLastFileOffset(DrvContext* ctx);
// Splits a file dialog's text into full paths: the unit before `offset` is
// '\' for one file (the whole text, blanks and all) and a blank for several
// (folder, blank, blank-separated names). A composed path of more than 259
// units is skipped, never cut; an offset outside the text gives nothing.
//   each  in: called with every path in order; answers 0 to stop
// Returns the number of paths passed to `each`.
int FmPresetSplitFileText(const WCHAR* text, DWORD offset, int (*each)(const WCHAR* path, void* data), void* data);
// Adds a settings file as an entry: name and comment from the file's printer
// section ("wdmPresetName", "wdmPresetComment"); an empty name becomes the
// file name without folder and extension. Returns 1 when added.
int FmPresetAddFile(DrvContext* ctx, const WCHAR* path);
// Adds every file of a file dialog's text (FmPresetSplitFileText) until the
// list holds 16 entries. Returns the number added.
int FmPresetAddFiles(DrvContext* ctx, const WCHAR* text, DWORD offset);
