// The chapters and covers module: the per-context chapter table, its keys
// in the per-printer ini and in settings files, the trays the chapters use,
// the validation of the entries against the rules and the printer's default
// chapter trays. Also the colour-matching module's profile control, which
// the PJL builder reads beside the chapter entries.
#pragma once

#include <cstdint>

#include "settings/context.h"

struct ControlDef;
struct ContextItem;

// A chapter entry, 38 bytes: 0 i16 first page; 2 i16 tray (a raw value of
// wdmChapterTray); 4 u8 kind (0-3); 5 u8 print side (0-2); 6 UTF-16
// page-range text of 16 units (maybe unterminated when read from outside).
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

// Entries a context's table holds whatever "ChapterMax" says (the table has
// one more, always empty): every walk stops at this and at wdmChapterMax.
constexpr int32_t kChapterCapacity = 512;
// Pages a chapter may start at.
constexpr int32_t kChapterFirstPage = 1;
constexpr int32_t kChapterLastPage = 30000;
// The settings the module owns.
enum : WORD {
  kChapItemMax = 1014,
  kChapItemTrayMax = 1015,
  kChapItemNum = 1016,
  kChapItemTrayNum = 1020,
  kChapItemPage = 1021,
  kChapItemKind = 1022,
  kChapItemTray = 1023,
  kChapItemPrint = 1024,
  kChapItemDesignTrayNum = 1038,
  kChapItemDefTray1 = 10278,
  kChapItemSep1 = 10285,
};
// The use-tray settings of kind-0 and kind-3 entries, in their order.
extern const WORD kChapterUseTrays[8];
extern const WORD kDesignUseTrays[8];

// The chapter table's one allocator: `entries` entries of 38 bytes and one
// more, zero-filled; NULL when memory is short. The printer-interface
// library's first page and the application interface's enable call it.
void* FmChapAllocTable(DWORD entries);

// The context's table, allocated (kChapterCapacity entries) on first use;
// NULL without a work record or when memory is short.
ChapterEntry* FmChapTable(DrvContext* ctx);
// How many entries the walks may use: wdmChapterMax bounded by the table's
// capacity; 0 without a table.
int32_t FmChapLimit(DrvContext* ctx);
// wdmChapterNum bounded by FmChapLimit (0 when negative).
int32_t FmChapUsedCount(DrvContext* ctx);

// The chapter entry of `index`; NULL when the index is negative, not below
// wdmChapterNum or the limit, or the table cannot be had.
const ChapterEntry* FmChapGetEntry(DrvContext* ctx, int32_t index);
// The same entry, to be changed.
ChapterEntry* FmChapEntryAt(DrvContext* ctx, int32_t index);
// wdmChapterNum as stored (may exceed the limit).
int32_t FmChapGetCount(DrvContext* ctx);

// Entry fields of the ini keys.
enum : int { kChapFieldPage = 1, kChapFieldTray = 2, kChapFieldKind = 3, kChapFieldPrint = 4, kChapFieldRange = 5 };
// The ini key of `field` of entry `index` ("wdmChapterPage%d" ... with
// index + 1) into `buffer` (at least 32 units). Returns buffer.
WCHAR* FmChapKeyName(WCHAR* buffer, int32_t index, int field);
// The integer under the key (0 when missing) from `ini` (NULL: the
// per-printer ini), in the language section when flags has 8, else the
// printer's section.
int32_t FmChapReadValue(DrvContext* ctx, int32_t index, int field, const WCHAR* ini, DWORD flags);
// The page-range text (16 units with the terminator, empty when missing).
void FmChapReadRangeText(DrvContext* ctx, int32_t index, int field, const WCHAR* ini, WCHAR* out, DWORD flags);
// Writes into the printer's section. Returns the write's result.
int FmChapWriteValue(DrvContext* ctx, int32_t index, int field, int32_t value, const WCHAR* ini);
int FmChapWriteRangeText(DrvContext* ctx, int32_t index, int field, const WCHAR* text, const WCHAR* ini);
// Fills the table from `ini` (NULL: the per-printer ini); wdmChapterNum
// becomes the number of leading entries whose first page is 1-30000, in
// ascending order without repeats, at most the limit. Returns wdmChapterNum.
int32_t FmChapLoadTable(DrvContext* ctx, const WCHAR* ini, DWORD flags);
// Writes the used entries into `ini` (NULL: the per-printer ini) in one
// write; an empty entry ends the table there. Returns 1 when written.
int FmChapStoreTable(DrvContext* ctx, const WCHAR* ini);

// The ordinal (set bit 0-31) of a tray value id: of its first row, 0 for a
// value id without row. FmTrayOrdinalRow: that row, or the end row (value
// id 0).
struct TrayOrdinalRow;
int32_t FmTrayOrdinal(WORD valueId);
const TrayOrdinalRow* FmTrayOrdinalRow(WORD valueId);
// FmTrayOrdinal of a raw wdmChapterTray value's model value.
int32_t FmChapTrayIndex(DrvContext* ctx, int32_t rawTray);

// The use-tray settings and their counts from the used entries.
void FmChapDeriveTrays(DrvContext* ctx);
// Each used entry's tray and print side put through their settings' rules
// (the printer-interface library's build), and with the kind first (the
// exclusion library's build).
void FmChapValidateTrays(DrvContext* ctx);
void ExcChapValidateTrays(DrvContext* ctx);
// 1 when a tray's attribute bits take part in chapter kind `kind`
// (0: any of 1-3).
int FmChapTrayHasCapability(DWORD attributes, DWORD kind);
// The first default chapter tray the attribute bits name := `tray`, its bit
// into `mask`.
void FmChapSetDefaultTray(DWORD attributes, WORD tray, BYTE* mask, DrvContext* ctx);
// Loads the chapter settings and limits once per context. Returns 1 when
// already done, else the class load's result.
int FmChapLoadSettingsOnce(DrvContext* ctx);
void FmChapLoadIfEnabled(DrvContext* ctx);
int FmChapIsChapterItem(DrvContext* ctx, const ContextItem* item);
int FmChapIsNotDesignTrayItem(DrvContext* ctx, const ContextItem* item);
// The media setting `id`'s value into the other four cover and insert
// media settings.
void FmChapCopyCoverMedia(DrvContext* ctx, WORD id);

// The digits [from, to) of a page text as a number, saturated, so a long
// run of digits never wraps into 1-30000; empty or not all digits reads 0.
int32_t FmChapPageNumber(const WCHAR* from, const WCHAR* to);

// Merging new chapter starts into the table, as the chapter dialog's add
// command and the application interface's add share it. `pages` holds
// `count` first pages 1-30000, ascending and each once; `texts` their
// display texts (16 units; for kind 3 "%d" or "%d-%d", whose last number
// ends the range). The kind, tray and print side are wdmChapterKind,
// wdmChapterTray and wdmChapterPrint. The merge then the tray checks
// update wdmChapterTrayNum, wdmDesignTrayNum and the use-tray settings;
// entries past the merged ones are cleared to the end of the table.
// Nothing is shown, selected or repainted: a refusal's reason goes to
// `*refusal` (may be NULL) as the message the dialog shows; 0 there when no
// table or no copy of it could be had (nothing to tell the user). Returns 0 when
// added (wdmChapterNum := the entries), 1 when refused (table, counts and
// use-tray settings as they were).
enum : UINT {
  kChapRefuseFull = 10065,        // no room
  kChapRefuseOverlap = 12045,     // the range meets an existing range
  kChapRefuseCoverPage = 12046,   // a range at page 1 under a printed cover
  kChapRefuseTrays = 10066,       // more trays than wdmChapterTrayMax
  kChapRefuseSide = 10068,        // a print-side conflict on one tray
};
int FmChapAddPages(DrvContext* ctx, const int32_t* pages, const WCHAR (*texts)[16], int32_t count, UINT* refusal);
// Deleting: entry `skip` left out (any other index: none), the later used
// entries moved up, the rest of the table cleared; the saved chapter count
// := wdmChapterNum, wdmChapterNum := the entries left, which it returns
// (-1 and nothing changed without a table). In place: no copy to fail.
int32_t FmChapRemoveEntry(DrvContext* ctx, int32_t skip);
// The whole table cleared; the saved chapter count := wdmChapterNum,
// wdmChapterNum := 0.
void FmChapRemoveAll(DrvContext* ctx);
// Entries from `from` to the end of the table cleared (the walks never
// reach them, but a raised limit must not bring old entries back).
void FmChapClearFrom(DrvContext* ctx, int32_t from);
// The last page of a kept range: the number after the text's '-' when it
// is not below `first`, else `first`; digits beyond 30000 saturate.
int32_t FmChapRangeEnd(const WCHAR* text, size_t units, int32_t first);

// The dialog side of commands 300-302, which only the printer-interface
// library has (its library seam; NULL in the others). Each returns 1.
struct ChapterDialogCommands {
  int (*add)(DrvContext* ctx);
  int (*deleteSelected)(DrvContext* ctx);
  int (*deleteAll)(DrvContext* ctx);
};
const ChapterDialogCommands* FmChapDialogCommands(void);

// The colour module's profile-file control and exchange text: fm_cmm.h.
#include "features/fm_cmm.h"
