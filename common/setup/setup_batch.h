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

// ---- Batch settings of "ZELT.ini" and the default set ---------------------------
// The batch settings step of the installation: the set's files installed,
// the user code, identity and authentication keys applied, the spool
// folders. Returns 1 done or nothing to do, 0 when "ZELT.ini" is missing or
// its batch keys name no default set.
int SetupApplyBatchSettings(DrvContext* ctx);
// The batch installation of the default set "ZELT.ini" names.
//   flags  in: import flags of the set's presets and quality files
//   mode   in: 1 for a refresh (a terminal server then takes the set the
//          per-printer ini names)
// Returns 1 applied, 0 not applied or failed (the settings then as before).
int SetupApplyBatchInstall(DWORD flags, DrvContext* ctx, int mode);
// The import of the driver's default set of the display language.
//   kind  in: the installation kind (-1 a rename)
// Returns 1.
int SetupImportBatchRsb(DWORD flags, int kind, DrvContext* ctx);
// The installation's names: SetupApplyBatchInstall with the installation's
// flags; SetupImportBatchRsb with the installation's flags / with `flags`.
int SetupRunBatchInstall(DrvContext* ctx, int refreshMark);
int SetupImportDefaultRst(DrvContext* ctx, int kind);
int SetupReimportDefaultSet(DrvContext* ctx, DWORD flags, int kind);
// A set's presets and quality files with `flags`; with flags 0 its
// printer-side items, custom sizes and watermarks (a user's copy of a batch
// set). Returns 1, 0 when an import failed.
int SetupImportDefaultSetFiles(DrvContext* ctx, const WCHAR* setFile, DWORD flags);
// The user-code keys of "TV00C170.ini" as the installation writes them.
void SetupWriteUserCodeInstall(DrvContext* ctx, const WCHAR* file, const WCHAR* section);
// ---- User lists from the defaults ----------------------------------------------------
// Repairs the per-printer ini's custom-size and watermark lists against
// the defaults ini: a custom-size slot without its width, length, tray or
// orientation reloads the defaults' slots ("FreeSizeCount" := 10 when the
// defaults have exactly 10, else 0); an empty watermark list, or an entry
// without one of its values, is completed from the defaults' entries under
// the printer's own values. The working settings stay as they were.
//   ctx  in-out: context (its printer, language and ini paths known)
// Returns 1; 0 when a name is unknown or no snapshot could be pushed.
int SetupRepairUserLists(DrvContext* ctx);
// Seeds the target ini's custom-size and watermark lists from the defaults
// ini when the target is missing or of another list version (event 15
// lets the modules copy their own lists).
void SetupSeedUserListsFromDefaults(DrvContext* ctx, const WCHAR* source, const WCHAR* target);
// The custom sizes of the defaults ini's default set into the target, then
// "BatchInstallDone" into the defaults ini (its time kept).
void SetupCompleteCustomSizes(DrvContext* ctx, const WCHAR* source, const WCHAR* target);
// ---- The default refresh and upgrade steps ------------------------------------------
// Writes the condition, disable and language sections a master entry
// ("Deficonfiles0", "Defqualityfiles0") of the driver's default set holds
// for each listed file into that file.
void SetupRefreshPresetSections(DrvContext* ctx);
// After an upgrade: class 2 and the font tables saved (not for a
// connection), the per-printer ini seeded in refresh mode, every list entry
// reloaded and rewritten.
void SetupRefreshUserLists(HANDLE printer, DrvContext* ctx);
void SetupRefreshUserListsUpgrade(DrvContext* ctx);
// Takes the lock-default block from printer data (validated) and writes it
// and the default snapshot back; without a block in printer data the
// snapshot seeds the context's lock-default copy only. The working settings
// stay as they were.
void SetupRefreshDefaultSection(DrvContext* ctx);
// ---- The install-path questions ------------------------------------------------
// 1 when "ZELT.ini" in the system folder holds batch keys for the section.
int SetupHasBatchSettings(const WCHAR* section);
// The same on the defaults file in the printer's driver folder.
int SetupHasBatchSettingsIn(const WCHAR* section, HANDLE printer);
// 1 when "ZELT.ini" has a non-empty section for the printer with a batch key.
int SetupHasBatchSection(HANDLE printer);
