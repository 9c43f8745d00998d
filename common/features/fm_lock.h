// The settings lock module: the administrator's locked values recorded and
// restored, and pushed into the files a user could keep other values in
// (the presets' and quality sets' settings files, the watermark copies, an
// exported set).
//
// A locked setting's own value in a preset or quality file is kept under
// its key with "Lock" appended, in the same section; a watermark's locked
// copy is its section with "Lock" appended.
//
// The propagation writes only into files that exist, are listed, and whose
// section carries this printer's settings header; it writes only the lock
// groups' keys and never creates a key the file did not have.
#pragma once

#include "settings/context.h"

// One setting of a lock group, in the order the propagation visits them.
struct FmLockSetting {
  WORD id;
  WORD lockBit;  // its group's lock bit (10419-10427)
  bool text;     // rdmHFString and rdmHFFontName
};
// The lock groups' settings: tray, media, N-up, duplex, print type, colour,
// header/footer (22 rows; the resolution is the quality files' own).
const FmLockSetting* FmLockSettings(size_t* count);
// The three resolution settings of the quality files, combined first.
const WORD* FmLockResolutionSettings(size_t* count);

// Command 312: the locked values into wdmLock001Info ... wdmLock008Info.
void FmLockRecordLockedValues(DrvContext* ctx);
// Command 326: rdmLockPrnMethod follows rdmPrnMethod, except 2, 5 and 7.
void FmLockUpdatePrnMethod(DrvContext* ctx);
// Command 328: the locked header/footer font name from printer data.
// Returns 1 when read and set.
int FmLockLoadHeaderFooterFont(DrvContext* ctx);
// Commands 10000-11993: the named setting back to its lock-default value.
// Layout, environment, computed, table and lock-state settings (1-5,
// 717-934, 10001-10011, 10386-10434) are never restored.
// Returns 1 restored; 0 for a code without a restorable setting.
int FmLockRestoreItemForCommand(DrvContext* ctx, WORD code);
// Commands 318-322: watermark n's locked copy loaded.
int FmLockLoadWatermarkCopy(DrvContext* ctx, int n);
// Command 323: the working settings rebuilt from the queue.
void FmLockUpdateDevmode(DrvContext* ctx);

// Events 59-64.
void FmLockSyncPresetFiles(DrvContext* ctx);
void FmLockSyncQualityFiles(DrvContext* ctx);
void FmLockSaveWatermarkCopies(DrvContext* ctx);
void FmLockDeleteWatermarkCopies(DrvContext* ctx);
void FmLockCleanExportedPresets(DrvContext* ctx, const WCHAR* path);
void FmLockCleanExportedQuality(DrvContext* ctx, const WCHAR* path);

// Whether `section` of `file` carries this printer's settings header
// (version of the same major, machine code and language), read without a
// message and without converting anything.
int FmLockHeaderPasses(DrvContext* ctx, const WCHAR* file, const WCHAR* section);
// The dialog's preset name and comment (wdmPresetName, wdmPresetComment)
// from the applied preset's list entry, each cut to its item; both empty
// when no preset is applied.
void FmLockLoadPresetName(DrvContext* ctx);
