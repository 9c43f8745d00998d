// The scenario install set a saved settings file carries, the default
// snapshot of the lock defaults, and the upkeep of the user lists and the
// default files' sections after installation or upgrade.
#pragma once

#include "settings/context.h"
#include "zplat/zplat.h"

// The set code of a time: the six low base-36 digits ("0"-"9", "A"-"Z") of
// its seconds since 1970 in a calendar of 31-day months and 372-day years.
//   code  out: 7 units
void SetupMakeSetCode(const SYSTEMTIME* time, WCHAR* code);
// A 6-digit set code plus / minus one, in place (no carry out of the first).
void SetupIncrementBase36(WCHAR* code);
void SetupDecrementBase36(WCHAR* code);
// The list file of a saved file: its extension (of any length) replaced by
// "lst", or ".lst" appended when its file part has no dot.
//   out  out: 260 units
// Returns 1; 0 when it does not fit.
int SetupMakeListFilePath(WCHAR* out, const WCHAR* saved);

// Builds and creates "<shared data folder>\zelt\<time><base name>" and the
// set's ".rsb" path in it.
//   out  out: 260 units, filled also when a folder could not be created
// Returns 1; 0 when the data folder cannot be resolved (out untouched) or a
// folder cannot be created.
int SetupMakeExportPath(const WCHAR* saved, WCHAR* out, DrvContext* ctx);
// Writes the set: the saved file's and the ".rsb"'s data keys and lists,
// the preset and quality files and the list file. Returns 0 at the first
// failing step (a missing preset, quality, custom-size or watermark
// section, a list past 36 entries, a failed write).
int SetupExportScenario(const WCHAR* saved, const WCHAR* rsb, DrvContext* ctx);
// Deletes every file of `file`'s folder and then the folder. Returns 1
// when the folder went; 0 when nothing was deleted.
int SetupRemoveExportFolder(const WCHAR* file);
// Deletes a saved file's set: the export folder its list file names (only
// a time-named folder directly in the shared data folder's "zelt") and the
// list file. `ctx` may be NULL (the machine's shared data folder). Returns 1.
int SetupDeleteExport(const WCHAR* saved, DrvContext* ctx);
// Copies "TORVAINFO" of [PrinterInformation]. Returns 1.
int SetupCopyPrinterInformation(void* unused, const WCHAR* target, const WCHAR* source);

// The default snapshot "<printer>.DefaultSection" of the per-printer ini.
// Save: the settings and the printer-side items. Returns 1; 0 when the
// section name does not fit.
int SetupSaveDefaultSection(DrvContext* ctx);
// Load: 1 when the snapshot exists and was loaded, else 0.
int SetupLoadDefaultSection(DrvContext* ctx);
