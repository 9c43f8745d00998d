// The quick-settings block through which an application changes common
// settings by small codes (bytes 285-316 of the DEVMODE).
#pragma once

#include "settings/context.h"

// Applies the record's quick-settings block when its valid mark (byte 1) is
// 1, setting merge flag 0x40000000 in the work record.
//   ctx     in-out: the context
//   record  in-out: a full current-layout record of 1,236 bytes
// Returns 1; 0 when memory runs out or the device refresh fails.
int DmApplyQuickSettings(DrvContext* ctx, DEVMODEW* record);
