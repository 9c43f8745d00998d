// The exclusion library's builds of shared settings functions. The shared
// callers (CtxBuild, CtxFree, DmMergeIncoming, the reset steps, the value
// check, the user quality set, the paper items) run them wherever the
// library's answer is kSettingsBuildExclude (SettingsBuilds,
// storage/library_storage.h); each entry here runs the exclusion library's
// build whatever the library, as the Gr* entries run the graphics
// library's. The names the exclusion library's own code uses for shared
// functions are here too.
#pragma once

#include "settings/context.h"

struct ContextItem;
struct OptionNode;

// ---- Context build and release ----------------------------------------------------------
// The build, with CtxBuild's arguments and result: flags taken as 0
// (devmode mode 0, the named mutex and the administrator test in use), the
// kind as given (never widened by the installation switch), the library's
// own rows and pages, and no first-install hand-over (no installation
// marker is read or cleared, no job-control item written).
DrvContext* ExcBuildContext(HANDLE printer, HANDLE owner, void* reserved, WORD flags, DWORD kind, int32_t subkind,
                            const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);
// CtxFree's release, then a forced flush of both caches: no context of the
// library outlives the call that released it.
void ExcReleaseContext(DrvContext* ctx, WORD mode);

// ---- DEVMODE merge and defaults ---------------------------------------------------------
// DmMergeIncoming without the quick-settings step (an incoming block is
// neither applied nor cleared: its bytes reach the working DEVMODE with the
// rest of the private part) and without the job-control read; same
// arguments and result.
int ExcMergeIncoming(DrvContext* ctx, const DEVMODEW* incoming, DWORD flags);
// DmResetItemsToDefaults where, while the locks switch is on, the eight
// lockable settings (dmDefaultSource, rdmMediaType, rdmNUPPOSTKind,
// rdmFuncSelectDuplex, rdmLockPrnMethod, rdmLockDstResolutionBoth, dmColor,
// rdmFuncSelectMargin) keep their values when their lock bit was set before
// the reset began; rdmLanguageID and rdmDspLanguageID from the queue's
// "HelpFileName".
void ExcResetItemsToDefaults(DrvContext* ctx);
// DmResetFlagBytes with rdmJBInstalled and rdmPLInstalled 0 whatever the
// registry says (a later merge reads them).
void ExcResetDevmodeDefaults(DrvContext* ctx);
// DmFillIdentityHeader with an empty quick-settings tag and version 0.
void ExcFillDevmodeIdentity(DrvContext* ctx);

// ---- Values and papers ------------------------------------------------------------------
// ItemCheckChoice's rules (validation.h), then rdmUserPrintMacro 160 and
// rdmColorMode 255 (the value as passed, before any mapping) are 1 whatever
// the rules gave, also when not offered.
int ExcCheckValueState(ContextItem* item, WORD id, int32_t value, DrvContext* ctx, const OptionNode* node,
                       int mayWrite);
// ItemCheckChoice under the name the exclusion library's Parts use.
int ItemCheckValueState(ContextItem* item, WORD id, int32_t value, DrvContext* ctx, const OptionNode* node,
                        int mayWrite);
// The user quality set: only macros 32-39 load (160 never), through
// ExcLoadSettingsFile; the set's name is read under merge flag 0x80000.
void ExcLoadUserMacroQuality(DrvContext* ctx);
// ItemApplyUserMacro under the name the exclusion library's Parts use.
void ItemLoadUserMacroQuality(DrvContext* ctx);
// DmApplyPaperSize where a landscape custom size turns the source items
// (mode 1) while dmPaperLength and dmPaperWidth keep the portrait length
// and width.
DWORD ExcApplyPaperSize(int paper, WORD itemId, DrvContext* ctx, DEVMODEW* record, WORD mode);
