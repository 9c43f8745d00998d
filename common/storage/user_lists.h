// The per-printer user lists as the settings core reaches them.
#pragma once

#include "settings/context.h"

// Per-preset value snapshots: op 2 capture, 1 restore, 3 free all and forget
// them, 0 forget all without freeing. Returns 1 only for a restore that found
// a snapshot.
int UlistPresetSnapshot(DrvContext* ctx, const WCHAR* key, int operation);
