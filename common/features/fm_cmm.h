// The colour module (row 2 of every library's module table): the list of
// colour-matching profiles in the per-printer ini, the exchange texts the
// profile dialogs and every profile operation share, the matching slots,
// the judge items 1334-1336, and the print-quality and colour-adjustment
// commands.
//
// Profile list, in the per-printer ini's display-language section:
//   "CmmCount"   profiles listed, read as 0..CmmMax
//   "CmmDefault" profiles shipped with the driver (indexes below it), 0..CmmMax
//   "CmmMax"     room of the list, read as 0..16 (the value ids 565-580
//                name at most 16 profiles)
// and per profile i a section "ColorMatching<i><language>" with the name
// under "rdmColorMatchingMode" and the file under "wdmColorProfilePath".
// A matching setting's stored value 200 + i names profile i.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/context.h"

struct ControlDef;

// The two exchange texts: the name shown by edit 2823 and the file shown by
// edit 2825 of the profile dialogs.
enum FmCmmText : int { kFmCmmName = 0, kFmCmmFile = 1 };
constexpr int kFmCmmMaxProfiles = 16;
constexpr int kFmCmmValueFirst = 565;  // value id of profile 0
constexpr int kFmCmmStoredFirst = 200;  // stored value of profile 0

// ---- The list ----------------------------------------------------------------
// The list's figures, bounded as above (the ini read now; the kept figures
// are refreshed from it). 0 without a context or a language section.
int FmCmmGetProfileCount(DrvContext* ctx);
int FmCmmGetDefaultCount(DrvContext* ctx);
int FmCmmGetMaxProfiles(DrvContext* ctx);
// Writes "CmmCount" (0..CmmMax, else nothing). Returns 1 when written.
int FmCmmSetProfileCount(DrvContext* ctx, int count);
// "ColorMatching<index><language>" into buffer[261]. Returns buffer.
WCHAR* FmCmmFormatSection(DrvContext* ctx, WCHAR* buffer, int index);

// ---- Exchange texts --------------------------------------------------------
// The exchange text (kFmCmmName: 260 units, kFmCmmFile: 1,025 units), held in
// the context's work record in every library, so a context without dialogs
// (the graphics library's) loads and sends a profile's file as well.
// NULL without a work record.
WCHAR* FmCmmExchangeText(DrvContext* ctx, int which);
// Replaces an exchange text, cut at its capacity; a new file text takes the
// header check's answer again. Returns 1 when stored.
int FmCmmSetExchangeText(DrvContext* ctx, int which, const WCHAR* text);
// The edits 2823 and 2825 of dialog 4011 and the choice 2256 of dialog 4010;
// NULL when the context has no such control.
ControlDef* FmCmmNameControl(DrvContext* ctx);
ControlDef* FmCmmFileControl(DrvContext* ctx);
ControlDef* FmCmmProfileChoice(DrvContext* ctx);

// ---- Entries ---------------------------------------------------------------
// Loads profile `index` into the exchange texts: an index at or past the
// count is taken as 0, a negative one empties both; each text at most 259
// characters. FmCmmLoadProfileEntry is the same (the texts are found the
// same way in every context). Return 1, 0 without a context.
int FmCmmReadProfileEntry(DrvContext* ctx, int index);
int FmCmmLoadProfileEntry(DrvContext* ctx, int index);
// Writes the exchange texts into section `index` when 0 <= index < count.
// Returns 1 when written.
int FmCmmStoreProfileEntry(DrvContext* ctx, int index);
// Appends the exchange texts as a new last profile under the settings
// mutex: the section first, then the count. Returns the new index, -1 when
// the list is full or nothing could be written.
int FmCmmAppendProfile(DrvContext* ctx);
// Deletes profile `index` (0 <= index < count, else nothing): every later
// profile moves one down and the count drops by one; the old last section
// keeps its keys. Under the settings mutex. Returns 1 when deleted.
int FmCmmDeleteProfile(DrvContext* ctx, int index);

// ---- Selections ------------------------------------------------------------
// stored - 200 when that names a listed profile, else -1.
int FmCmmProfileIndexFromValue(DrvContext* ctx, int64_t stored);
int FmCmmItemProfileIndex(DrvContext* ctx, WORD settingId);
// The profile the choice 2256's setting names; -1 without the choice.
int FmCmmSelectedProfileIndex(DrvContext* ctx);
// The choice's setting := 200 + index for a listed profile, else the first
// value the choice lists (its setting's first allowed value).
void FmCmmSelectProfile(DrvContext* ctx, int index);
// Keeps the current matching value (whole page or the adjusted object's)
// in its slot of the work record and flags it.
void FmCmmSaveMatchingSlot(DrvContext* ctx, int ignored);
// Event 36: with a user quality set in use, a matching setting naming a
// profile no longer listed takes the set's value.
void FmCmmRevalidateMatching(DrvContext* ctx);

// ---- Header check and judges --------------------------------------------------
// 1 when `path` names a file whose header holds the maker's five fields
// ("TVMS" at 4, "prtr" at 12, "RGB " at 20, "acsp" at 36, "TORV" at 48); 0
// otherwise: no path, a path the ANSI code page cannot carry exactly or
// that needs more than 259 bytes, a file that does not open (folders
// included) or is too short.
int ProfileHeaderCheck(const WCHAR* path);
// The check of the libraries without dialogs: always 1.
int ExcCheckProfileHeader(const WCHAR* path);
// The first failing field of the check, for the tool: 0 when it passes,
// else the field's offset (-1: the file does not open or the path is
// refused) with the bytes found (found[4], a short file's missing bytes 0).
int ProfileHeaderFirstFailure(const WCHAR* path, int* offset, BYTE* found);
// The same compare on the file's first 52 bytes already read (`head`, the
// bytes past a short file's end 0).
int ProfileHeaderCompare(const BYTE* head, int* offset, BYTE* found);
constexpr size_t kProfileHeaderBytes = 52;
// Judge items 1334-1349: 1334 no shipped profile is selected, 1335 the list
// is full, 1336 the file text passes the header check; 0 for the others.
// Answers from the kept figures only: nothing is read from a file.
uint32_t FmCmmJudgeHookItem(DrvContext* ctx, WORD id);
// What the kept figures are now, for a key of answers computed from the
// judges: count, defaults, room and the check's answer in one word.
uint64_t FmCmmJudgeKey(DrvContext* ctx);

