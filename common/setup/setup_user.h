// The per-user first use of a queue: the checks every printer-interface
// entry point runs before it reads settings, the client upgrade, the
// install stamps and the migrations of older files into the per-user data
// folder.
#pragma once

#include "settings/context.h"
#include "zplat/zplat.h"

// Brings the machine's and, under terminal services, the calling user's
// files of the queue up to date with its shared installation.
//   printer  in: the queue
//   flags    in: bit 0 enables the connection branch
//   info, driver  in, optional: the queue's information (read when NULL)
// Returns 1 when the entry point may go on, 0 when it must fail.
int SetupCheckUserInstall(HANDLE printer, DWORD flags, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);
// The client upgrade of a connection whose "_ZELTDirectoryClient" names a
// usable folder. Returns 1/0.
int SetupCheckClientInstall(HANDLE printer, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);
// Upgrades the client's files by the stored "RstVersion" of the section
// (NULL path and section: the shared ini and the queue name). Returns 1/0.
int SetupUpgradeClient(HANDLE printer, const WCHAR* iniPath, const WCHAR* section, const PRINTER_INFO_2W* info,
                       const DRIVER_INFO_3W* driver);
// Stamps the installation time, type and version (terminal services only).
//   mode  in: 0 shared ini, 1 per-user ini, 2 shared ini with
//         "DrvFirstInstTime"
// Returns 1; 0 when the ini path cannot be built.
int SetupStampInstall(HANDLE printer, DWORD type, int mode, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);
// Compares the user's install stamp with the shared ones.
//   state  out: 0 up to date, 1 no user stamp (or older than the first
//          install), 2 the shared stamp is newer, 3 the same with
//          "AdminChange"
// Returns 1, 0 on failure (state 0).
int SetupCompareInstallTimes(HANDLE printer, DWORD* state, const PRINTER_INFO_2W* info);
// Copies the preset and quality files of the shared lists into the per-user
// data folder. Returns non-zero on success.
int SetupCopyListsToUser(HANDLE printer);
// Re-initialises the user from the shared installation by `state`. 1/0.
int SetupRefreshFromShared(HANDLE printer, DWORD state, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);
// Copies the batch-installed default set and lists to the user. 0 on
// success, 1 on failure.
int SetupCopyBatchLists(HANDLE printer, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);
// Moves the user's files out of the LocalLow folder (once per marker).
// Returns 1, 0 when a part failed.
int SetupMigrateLocalLow(HANDLE printer, const PRINTER_INFO_2W* info);
// 0 done, 2 to migrate, 3 nothing to migrate, 1 failure.
int SetupTsIniState(HANDLE printer, const PRINTER_INFO_2W* info);
// 0 done, 3 an entry is incomplete, 1 failure.
int SetupMigrateTsIni(HANDLE printer, const PRINTER_INFO_2W* info);
// 2 to migrate, 0 nothing to do, 1 failure.
int SetupCsrIniState(HANDLE printer, const PRINTER_INFO_2W* info, int perUser);
// Strips the client-side-rendering sections of the per-printer ini and its
// ".rsr" files; `mark` 1 writes "CSRIniCorrectDone", 0 deletes it.
// Returns 0 done, 1 failure.
int SetupMigrateCsrIni(HANDLE printer, const PRINTER_INFO_2W* info, int perUser, int mark);
// Removes from an ANSI ini every section whose header line begins (after
// blanks) with "[\\CSR|", up to the next section header line. Kept bytes
// stay byte for byte; the file is replaced whole.
// Returns 1 (also when nothing was to remove), 0 when the file cannot be
// read or replaced.
int SetupStripCsrSections(const WCHAR* file);
// 1 when a strip of `file` is known to change nothing without reading it: the
// file is absent, or this process found it without a client-side-rendering
// section and it is unchanged since. Needs no lock.
int SetupCsrFileKnownClean(const WCHAR* file);
// 1 when the CSR migration of the queue's shared (perUser 0) or per-user ini
// is known to change nothing: the ini is absent, or known clean with a
// folder that had no settings files to strip and is unchanged since. Needs
// no lock.
int SetupCsrIniKnownClean(HANDLE printer, const PRINTER_INFO_2W* info, int perUser);
// The same for an ini path the caller already built.
int SetupCsrIniPathKnownClean(const WCHAR* ini);
// The same on bytes in memory: kept bytes into `out` (as large as `in`).
// Returns the kept length.
size_t SetupStripCsrBytes(const BYTE* in, size_t size, BYTE* out);
// Writes the user's work folders "RMP" and "PREVIEW" into the per-user ini.
int SetupSetUserWorkPaths(HANDLE printer);
