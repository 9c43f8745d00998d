// The bidirectional printer query: the maker's library "tv4man64.dll" in the
// driver folder, bound through its one export, asked through eight slots for
// the printer's trays, options, memory, versions and custom media, and the
// answers turned into printer-side settings through the code tables of
// settings/bidi_code_tables.h. docs/bidi.md holds the rules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "features/fm_codes.h"
#include "settings/bidi_code_tables.h"
#include "settings/context.h"

// ---- The library's contract ----------------------------------------------------
// The block TorvaInitializeBidiApiV2W fills (72 bytes):
//   off size
//    0   8   the library's own word, never read
//    8   8   slot 0 open device (printer, out device, out ready) -> BOOL
//   16   8   slot 1 close device (device)
//   24   8   slot 2 open query (device, out query, kind, out ignored) -> BOOL
//   32   8   slot 3 open category (device, out category, u16 15, u32 1) -> BOOL
//   40   8   slot 4 model name (device, u32 0, out UTF-16, capacity 33) -> BOOL
//   48   8   slot 5 not used
//   56   8   slot 6 get item (query, item, buffer or NULL, bytes, out needed)
//            -> entries, -1 on error
//   64   8   slot 7 get category item (category, u16 15, item, buffer or
//            NULL, bytes, out needed) -> BOOL
// A failing slot leaves its reason in the thread's last error.
typedef BOOL(WINAPI* BidiOpenDeviceFn)(const WCHAR* printer, HANDLE* device, DWORD* ready);
typedef BOOL(WINAPI* BidiCloseDeviceFn)(HANDLE device);
typedef BOOL(WINAPI* BidiOpenQueryFn)(HANDLE device, HANDLE* query, DWORD kind, ULONG_PTR* ignored);
typedef BOOL(WINAPI* BidiOpenCategoryFn)(HANDLE device, HANDLE* category, WORD categoryId, DWORD one);
typedef BOOL(WINAPI* BidiModelNameFn)(HANDLE device, DWORD zero, WCHAR* buffer, DWORD capacity);
typedef INT(WINAPI* BidiGetItemFn)(HANDLE query, DWORD item, void* buffer, DWORD bytes, DWORD* needed);
typedef BOOL(WINAPI* BidiGetCategoryItemFn)(HANDLE category, WORD categoryId, DWORD item, void* buffer, DWORD bytes,
                                            DWORD* needed);
typedef void(WINAPI* BidiInitializeFn)(void* block);

struct BidiOps {
  void* library;
  BidiOpenDeviceFn openDevice;
  BidiCloseDeviceFn closeDevice;
  BidiOpenQueryFn openQuery;
  BidiOpenCategoryFn openCategory;
  BidiModelNameFn modelName;
  void* unused5;
  BidiGetItemFn getItem;
  BidiGetCategoryItemFn getCategoryItem;
};
static_assert(sizeof(BidiOps) == 72);
static_assert(offsetof(BidiOps, openDevice) == 8 && offsetof(BidiOps, getItem) == 56);
static_assert(offsetof(BidiOps, getCategoryItem) == 64);

// BidiQueryFlags.
enum : WORD {
  kBidiWaitDialog = 1,   // show the wait dialog
  kBidiVersionOnly = 2,  // the version-only read set
  kBidiQuiet = 4,        // the full read set without a dialog
  kBidiOldLibrary = 8,   // Win9x only: the 32-bit library (never on this system)
};
// BidiQueryKind (slot 2).
constexpr DWORD kBidiKindVersion = 0x104;
constexpr DWORD kBidiKindFull = 0x2011C;
constexpr DWORD kBidiKindCustomMedia = 0x2000000;
constexpr WORD kBidiCategory = 15;
// The largest answer the driver takes from the library.
constexpr DWORD kBidiMaxAnswerBytes = 1u << 20;
// Last errors with a meaning of their own.
constexpr DWORD kBidiErrorAlreadyOpen = 102;  // slots 2 and 3: counts as success
constexpr DWORD kBidiErrorSizeAnswered = 5;   // slot 7 size call: counts as answered

// The query raises events 8, 9, 10, 17, 21, 22 and 65 (fm_codes.h) with the
// records of fm_events.h.

// ---- Code lookups ------------------------------------------------------------
// The value of the first row of `table` with `code`; 0 at the end row.
WORD BidiCodeLookup(int32_t code, const BidiCodeRow* table);
// A tray code's tray value and its five items (the primary rows while the
// first is not empty, else the fallback rows); 0 for an unknown code.
WORD BidiTrayCodeToValue(int32_t code);
WORD BidiTrayCodeToPresentItem(int32_t code);
WORD BidiTrayCodeToOrientItem(int32_t code);
WORD BidiTrayCodeToPaperItem(int32_t code);
WORD BidiTrayCodeToMediaItem(int32_t code);
WORD BidiTrayCodeToLockItem(int32_t code);
// The paper value of a paper code (0 for no paper and unknown codes).
//   orientation  out: 0 when the first table has the code, else 1
WORD BidiPaperCodeToValue(int32_t code, WORD* orientation);
// The media value of a media code; 0 for no media and unknown codes.
WORD BidiMediaCodeToValue(int32_t code);
// The option item of an option code; 0 when none.
WORD BidiOptionCodeToItem(int32_t code);
// The most preferred of `count` tray codes (0 ignored); the earlier wins a
// tie. Returns the code (low 16 bits), 0 when none is ranked.
WORD BidiPickPreferredTray(const int32_t* codes, size_t count);

// ---- The query ---------------------------------------------------------------------
// Queries the printer and keeps its answers.
//   ctx    in-out: the context (its settings and stored state)
//   owner  in: the wait dialog's owner, or NULL
//   flags  in: BidiQueryFlags
// Returns 1 when the query ran and succeeded or was not wanted (bidirectional
// use off for the model, a print server already synchronised), 0 when it
// failed (rdmBiDirect 0, rdmSystemVersion and rdmEmulationVersion cleared).
int BidiQuery(DrvContext* ctx, HWND owner, WORD flags);
// BidiQuery with the wait dialog (flags 1).
int BidiQueryWithDialog(DrvContext* ctx, HWND owner);
// BidiQuery without an owner, flags 4.
int BidiQueryQuiet(DrvContext* ctx);
// The version-only read set with the wait dialog; no state written.
// Returns 1 when the versions were read, 0 when not (both cleared).
WORD BidiQueryOptions(DrvContext* ctx, HWND owner);
// One whole session: bind, open, model check, query, read set, close.
//   osKind  in: not used
// Returns 1 when the read set succeeded, 0 on any failure (the thread's last
// error tells the cause where a slot failed).
int BidiRunSession(BYTE osKind, WORD flags, DrvContext* ctx);
// Binds the library and opens the device once. 1 when the device answered.
int BidiProbeLibrary(DrvContext* ctx, WORD flags);
// The two switches of the per-printer ini (language section,
// "bIsBIDISupportForZELT" and "bIsBIDISupportForZELTModel", default 1).
int BidiIsSupported(DrvContext* ctx);
int BidiIsModelCheckOn(DrvContext* ctx);
// The warning box with string 7002 (a page's query failed).
void BidiShowQueryFailed(DrvContext* ctx, HWND owner);
// The thread's last error after a failed slot call.
DWORD BidiLastError(const BidiOps* ops);

// The read sets against an open query (exposed for the library's own runs
// and for tests). Each returns 1 on success, 0 on failure; a failed full read
// set has put the device section back as it was.
int BidiReadFullSet(const BidiOps* ops, HANDLE device, HANDLE query, DrvContext* ctx);
int BidiReadVersionSet(const BidiOps* ops, HANDLE device, HANDLE query, DrvContext* ctx);
// The category items (258, 2, 259). Always 1.
int BidiReadCategoryItems(const BidiOps* ops, HANDLE device, HANDLE query, DrvContext* ctx);
// Category 15 alone: the memory type, emulation version and item 259, or
// only the emulation version. 0 when the category does not open (a last
// error of 102 counts as open), else 1.
int BidiReadSystemItems(const BidiOps* ops, HANDLE device, DrvContext* ctx);
int BidiReadEmulationVersion(const BidiOps* ops, HANDLE device, DrvContext* ctx);

// Called right after each failed slot whose last error the session reads
// (open device, no device, model name, open query, open category); NULL by
// default. The application-interface build maps the error there.
typedef void (*BidiFailedSlotHook)(DrvContext* ctx, const BidiOps* ops);
void BidiSetFailedSlotHook(BidiFailedSlotHook hook);
// Calls the hook, when one is set.
void BidiNoteFailedSlot(DrvContext* ctx, const BidiOps* ops);
