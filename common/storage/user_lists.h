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
// Test hook of the stand-ins: the context's printer section name at the
// last call of the stand-in named `name`, "" when it was never called.
const WCHAR* UlistPendingSectionAt(const char* name);
