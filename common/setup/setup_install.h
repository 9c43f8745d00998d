// Printer installation: the preparation of one queue for use and the steps
// the entry points and the per-user check also call on their own.
#pragma once

#include "settings/context.h"
#include "zplat/zplat.h"

// Who asks for the installation (the kind argument).
enum InstallKind : int {
  kInstallFirst = 0,       // first driver default of a local queue
  kInstallReinit = 1,      // printer-initialise event, major upgrade
  kInstallConnection = 2,  // add-connection event, client upgrade
  kInstallReset3 = 3,      // as 0 with every setting reset (build mode 3)
  kInstallReset4 = 4,      // as 0 with every setting reset
  kInstallBatch = 5,       // batch keys present: the stored settings too
  kInstallRefresh = 6,     // a user takes over a refreshed shared installation
  kInstallFirstUse = 7,    // a connection's first use
};

// Prepares the queue for use.
//   printer  in: the queue
//   out      out, optional: kinds 0, 3, 4 (and 5): the whole DEVMODE,
//            1,236 bytes
//   kind     in: InstallKind
//   info, driver  in: the caller's printer and driver information
// Returns 1, or 0 when no context could be built (nothing changed).
int SetupInitialisePrinter(HANDLE printer, DEVMODEW* out, int kind, const PRINTER_INFO_2W* info,
                           const DRIVER_INFO_3W* driver);

// Display defaults of a new printer: language, paper, unit and user code.
void SetupInitDisplayDefaults(const WCHAR* section, DrvContext* ctx);
// Takes the display defaults "TV00C170.ini" holds for the printer when its
// "ZeltInstDone" is 0. Returns 1 when taken.
int SetupTakeStoredDisplayDefaults(const WCHAR* section, DrvContext* ctx);
// The display defaults from the user's locale. Returns 1.
int SetupDefaultsFromLocale(const WCHAR* section, DrvContext* ctx);
// 1, 2 or 5 when the user locale's country code begins with that digit.
int SetupGetLocaleCountryDigit(DrvContext* ctx);
// The display defaults the printer's installation settled on, put into a
// context that was reset to the model defaults, so that every default of
// the queue carries them as the installation's own did. Reads only: the
// values "TV00C170.ini" holds for the printer, else the locale's.
//   section  in: the printer's section (its queue name)
void SetupApplyInstalledDisplayDefaults(const WCHAR* section, DrvContext* ctx);
// Stores the context's display defaults for the printer and takes them back.
int SetupSaveDisplayDefaults(const WCHAR* section, DrvContext* ctx);

// Seeds the printer's section of the per-printer ini.
//   mode  in: 0 installation, 1 "DefaultRst" = value, 2 refresh, 3
//         "DefaultRst" and "BatchInstRst" = value, 4 "BatchInstRst" = value
// Returns 1, 0 when the path or section is empty or the value missing.
int SetupSeedPrinterIni(DrvContext* ctx, int mode, const WCHAR* value);

// Writes the model registry file "tordb.ini". Returns 1, 0 when no model
// name is found.
int SetupWriteModelRegistry(DrvContext* ctx);
// Rewrites it only when an entry differs.
void SetupRefreshModelRegistry(DrvContext* ctx);
// The model name the defaults file gives the driver, or NULL.
WCHAR* SetupReadModelName(DrvContext* ctx);

// Runs the installation programs the defaults file names.
void SetupRunExpandPrograms(DrvContext* ctx);
// Installs the defaults file, the files it lists and the default set.
// Returns 1, 0 only when memory runs out.
int SetupInstallDefaultFiles(DrvContext* ctx, DWORD flags);

// Data-folder overrides of an ini ("ZELTDirectory", "ZELTDirectoryClient"),
// used once and deleted. Return 1, 0 when memory runs out.
int SetupApplyDataDirectory(HANDLE printer, const WCHAR* section, const WCHAR* iniPath, const PRINTER_INFO_2W* info,
                            int mode);
int SetupApplyDataDirectoryFromDefaults(HANDLE printer, const WCHAR* section, DrvContext* ctx,
                                        const PRINTER_INFO_2W* info);
int SetupApplyDataDirectoryFromBatch(HANDLE printer, const WCHAR* section, const PRINTER_INFO_2W* info);
// Spool-folder overrides of an ini. Returns 1.
int SetupApplySpoolDirectory(const WCHAR* iniPath, const WCHAR* section, DrvContext* ctx, int mode);

// Copies the defaults file's user lists into the per-printer ini.
//   versionOnly  in: 1 only "RstVersion"
//   target       in: 0 the shared ini, 1 the context's ini
int SetupCopyDefaultUserLists(HANDLE printer, HANDLE owner, int versionOnly, DrvContext* ctx,
                              const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);
int SetupCopyDefaultUserListsLocked(HANDLE printer, HANDLE owner, int versionOnly, DrvContext* ctx, int target,
                                    const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);
// 0 when the file's "RstVersion" has the driver's major settings version,
// 1 otherwise (missing: *missing = 1).
int SetupListVersionDiffers(const WCHAR* file, void* unused, int* missing, DrvContext* ctx);

// The installation kinds this process ran (bit 1 << kind) since the last
// call with `reset` 1, for tools that show what a check did.
DWORD SetupKindsRun(int reset);
// Whether the default data folder "_zelt" at the system drive's root is a
// leftover the installation may delete: only when the machine-wide
// "_ZELTDirectory" is set, non-empty and names another folder. An empty
// value means the default folder is the live one.
int SetupDefaultDataDirIsLeftover(void);
