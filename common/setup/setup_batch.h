// The batch installation's markers and its batch-key test, and the steps of
// the batch installation and default-set import that the printer
// installation runs.
#pragma once

#include "settings/context.h"
#include "zplat/zplat.h"

// 1 when the section holds none of the batch keys: a non-empty
// "DefaultRst", "SetUserCode" other than "*", a non-empty "SetUserID" or
// "SetOwnerID", one of the four "SetAuthentication..." keys other than "*",
// "ZELTDirectory" or "ZELTDirectoryClient" other than "*".
//   file, section  in: the ini and its section
int SetupBatchSectionEmpty(const WCHAR* file, const WCHAR* section);
// 1 when "ZELT.ini" of the system folder exists and the context's printer
// section holds a batch key.
int SetupHasBatchKeys(DrvContext* ctx);
// Writes "BatchInstallDone" = value as decimal text into the section.
// Returns 1 when written.
int SetupMarkBatchInstallDone(const WCHAR* file, const WCHAR* section, DWORD value);
// The same, and with `alsoPrinterData` the printer-data value
// "BatchInstallDone" (4 bytes) of the context's printer too.
int SetupMarkBatchInstallDoneEx(const WCHAR* file, const WCHAR* section, DWORD value, int alsoPrinterData,
                                DrvContext* ctx);
// 1 when the printer-data value "BatchInstallDone" reads non-zero.
int SetupIsBatchInstallDone(HANDLE printer);

// ---- Batch settings of "ZELT.ini" and the default set (later work) ----------
// Each returns its result as the batch installation defines it (1 done).
int SetupApplyBatchSettings(DrvContext* ctx);
int SetupRunBatchInstall(DrvContext* ctx, int refreshMark);
int SetupImportDefaultRst(DrvContext* ctx, int kind);
void SetupCheckListsAgainstDefaults(DrvContext* ctx);
void SetupSeedUserListsFromDefaults(DrvContext* ctx, const WCHAR* source, const WCHAR* target);
void SetupCompleteCustomSizes(DrvContext* ctx, const WCHAR* source, const WCHAR* target);
int SetupImportDefaultSetFiles(DrvContext* ctx, const WCHAR* setFile, DWORD flags);
void SetupWriteUserCodeInstall(DrvContext* ctx, const WCHAR* file, const WCHAR* section);
int SetupReimportDefaultSet(DrvContext* ctx, DWORD flags, int kind);
// ---- The default refresh and scenario steps (later work) --------------------
void SetupRefreshPresetSections(DrvContext* ctx);
void SetupRefreshUserListsUpgrade(DrvContext* ctx);
void SetupRefreshDefaultSection(DrvContext* ctx);
void SetupRefreshUserLists(HANDLE printer, DrvContext* ctx);

// ---- Stand-ins of the install-path questions (later work) -------------------
// 1 when "ZELT.ini" in the system folder holds batch keys for the section.
int SetupHasBatchSettings(const WCHAR* section);
// The same on the defaults file in the printer's driver folder.
int SetupHasBatchSettingsIn(const WCHAR* section, HANDLE printer);
// 1 when "ZELT.ini" has a non-empty section for the printer with a batch key.
int SetupHasBatchSection(HANDLE printer);
