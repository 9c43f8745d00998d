// Status items: the set and get bodies around the items' own handlers, the
// version handshakes, the availability table, the consequence pass with the
// changed-status bitmap, and the per-object colour variants.
//
// A set either completes or leaves the first 1,236 bytes of the working
// DEVMODE, the work settings (section 3) and every chapter-table entry as
// they were before it: each is copied before anything changes, and a set
// that cannot take a copy changes nothing. Storage a handler wrote elsewhere
// (printer data, other ini keys) stays written; what the next set's reload
// would read back from the per-printer ini (the work settings, rdmPrnMethod)
// is stored again from the restored state.
#pragma once

#include <cstdint>

#include "api/api_state.h"
#include "api/api_tables.h"

// Error codes of the status exports beside those of api_state.h.
enum : uint32_t {
  kApiErrNewerVersion = 6,
  kApiErrColourMacro = 1000,
  kApiErrTerminalServer = 1002,
};

// The bodies of ZELTDrvSetStatus and ZELTDrvGetStatus, without the boundary
// lock (api_status_exports.cpp takes it).
//   set: 0 applied; the item's structure version when applied from a newer
//        record, or, with mode 2 and a newer record, with nothing applied;
//        -1 failure with the last error set.
//   get: the get handler's answer, or -1.
int32_t ApiSetStatus(ApiHandle handle, uint32_t id, void* record, BYTE* changed, int32_t mode);
int32_t ApiGetStatus(ApiHandle handle, uint32_t id, void* record, uint32_t version);

// 0 the record is not newer than the item; newer: 2 for mode 2, else 1;
// 2 for a NULL record.
int32_t ApiCompareSetVersion(uint32_t id, const void* record, uint32_t itemVersion, int32_t mode);
// 0 for version 0 or the item's own; 1 older; 2 newer.
int32_t ApiCompareGetVersion(uint32_t id, uint32_t itemVersion, uint32_t asked);

// Writes the work settings (class 3) to the per-printer ini by key name:
// the chapter settings and the chapter table with them. Returns the pass's
// result.
int ExcSaveWorkItems(DrvContext* ctx);
// With a baseline: the working DEVMODE becomes the baseline and the
// availability table is rebuilt from it.
void ApiRefreshAvailability(DrvContext* ctx);
// Rebuilds the handle's availability rows at the version in effect, never
// past the rows enable made. Returns the last high status id.
uint32_t ApiBuildAvailability(DrvContext* ctx);

// The consequence pass after a successful set handler: the rules of the
// changed settings, the public DEVMODE re-derived, and, with a bitmap, the
// items whose settings now differ from the baseline marked in it.
// `prnMethodStored` (may be NULL) tells whether rdmPrnMethod went to the
// per-printer ini. Returns 1, or 0 when the chapter table could not be
// copied (nothing run, the bitmap as passed).
int ApiApplyConsequences(DrvContext* ctx, const StatusItemDef* row, const void* record, BYTE* changed,
                         int* prnMethodStored);

// Runs the transact list of every option node whose feature is `setting`,
// in the model image's list order (the rules of a setting).
void ApiRunSettingRules(DrvContext* ctx, WORD setting);

// The variant of a colour setting for object kind 0 text, 1 line, 2 image;
// the setting itself when it has no variants or for another kind.
WORD ApiObjectVariant(DrvContext* ctx, WORD setting, uint32_t kind);

// The build-flag word the status gates read (TblBuildFlags). Tests set
// another to drive the bit-0 gates; 0xFFFFFFFF puts the build's back.
DWORD ApiStatusBuildFlags(void);
void ApiSetStatusBuildFlags(DWORD flags);

// The bitmap's length at the version in effect: 32 bytes below 6, else 64.
uint32_t ApiChangedBitmapBytes(void);

// Capability answers the status core reads, through the capability
// dispatch with no buffer (its gates and printer open); the handle's last
// error is left as it was.
int32_t ApiStatusAskCapability(DrvContext* ctx, uint32_t id);
