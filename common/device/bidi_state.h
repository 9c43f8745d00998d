// The bidirectional state the document sheet keeps: whether the printer's
// reported values were already applied for this user, and applying them.
#pragma once

#include "settings/context.h"

// Restores the stored bidirectional state into the context's settings.
//   owner  in: window for messages, or NULL
void BidiRestoreState(DrvContext* ctx, HWND owner);
// 1 when the state is current (nothing to apply), else 0.
int BidiIsStateCurrent(DrvContext* ctx);
// Applies the printer-reported values to the context's settings.
void BidiApplyReportedValues(DrvContext* ctx);
// Records the state as current.
void BidiRecordStateCurrent(DrvContext* ctx);

// ---- Test hooks of the stand-in ------------------------------------------------
// Makes BidiIsStateCurrent answer `current` until BidiRecordStateCurrent.
void BidiPendingSetStateCurrent(int current);
// How many times values were applied and the state recorded since the last
// BidiPendingSetStateCurrent.
int BidiPendingAppliedCount(void);
int BidiPendingRecordedCount(void);
