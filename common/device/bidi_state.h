// The stored state of the bidirectional query: printer data when the user
// may write it, else the printer's section of the shared state ini
// "TV00C171.ini"; the hand-over between the two; the session-start rule of
// the document sheet and the device default trays copied once.
//
// Printer data: "BidiFlag" (4 bytes, bit 0: the printer-side settings hold
// a query result), "BidiFunc" (1 byte, rdmBidiFunc), "BidiExFlag" (4 bytes,
// bit 0: the default trays were copied). The ini section holds the same
// three keys as decimal text beside the printer-side settings.
#pragma once

#include "settings/context.h"

// ---- The shared state ini -----------------------------------------------------
// Each returns 0 without effect when its path buffer cannot be had.
// "Shared-ini mode" for a key: rdmServerClientMode is not 1 and the
// printer's section has the key.
int BidiSharedIniHasExFlag(DrvContext* ctx);
// "BidiExFlag" read with default 0 is non-zero.
int BidiSharedIniExFlagSet(DrvContext* ctx);
// Write "1" or "0".
int BidiWriteSharedFlag(DrvContext* ctx, int flag);
int BidiWriteSharedExFlag(DrvContext* ctx, int flag);
// Writes "BidiFunc" as the decimal text of the value's low byte.
int BidiWriteSharedFunc(DrvContext* ctx, DWORD value);
// rdmBidiFunc := "BidiFunc" (default 0).
int BidiLoadSharedFunc(DrvContext* ctx);
// Saves the printer-side settings into the printer's section, then
// "BidiFlag" ("1" only when that save succeeded, else "0", so the next
// sheet asks again), "BidiFunc" and "BidiExFlag" = "1".
// Returns the save's result.
int BidiSaveSharedIni(DrvContext* ctx);
// Loads the settings of another ini's printer section (a print server's
// copy) and rdmBidiFunc from its "BidiFunc". Returns the load's result.
int BidiMergeIniFile(const WCHAR* iniPath, DrvContext* ctx);

// ---- Document-sheet use ----------------------------------------------------------
// The stored state at the document sheet's start, or a query when there is
// none. Returns 1 when the state decided, else the query's result.
int BidiRestoreState(DrvContext* ctx, HWND owner);
// rdmBiDirect := BidiIsSupported. Returns 1.
int BidiSetDirectFromSupport(DrvContext* ctx);
inline int BidiSetDirectBySupport(DrvContext* ctx) { return BidiSetDirectFromSupport(ctx); }
// Whether the device default trays were already copied; 1 also for a user
// who may not write printer data (they never get them).
int BidiDefaultsApplied(DrvContext* ctx);
// Whether the sheet should copy the default trays now: not applied and a
// query result stored.
int BidiDeviceDefaultsDue(DrvContext* ctx);
// Copies the device default trays into the job settings (cover, back cover,
// MP, reverse cover, chapter tray), unless applied or batch-governed.
void BidiApplyDeviceDefaults(DrvContext* ctx);
// item := value unless the defaults were applied.
void BidiSetUnlessApplied(WORD item, uint64_t value, DrvContext* ctx);
// Notes that the defaults were copied (OK or Apply of the sheet).
void BidiMarkDefaultsApplied(DrvContext* ctx);
// Raises event 17 {owner, result}: the job-type module runs the query with
// the wait dialog. Returns the result (0 when no module answers).
int BidiRaiseQueryEvent(DrvContext* ctx, HWND owner);
// Raises event 65 with three zeroed u64; returns the first u32.
int BidiAskRequery(DrvContext* ctx);
