// The batch installation and the default-set import: "ZELT.ini"'s keys, a
// default set's presets, quality files, printer-side items, custom sizes
// and watermarks, the settings-file copy behind every registered copy, and
// the resolution of the paths a set lists.
#pragma once

#include <cstddef>

#include "settings/context.h"
#include "setup/setup_internal.h"
#include "zplat/zplat.h"

// One printer section of "ZELT.ini" as one batch run sees it: each key is
// read from the file until the run takes it, then reads as absent; the
// taken keys leave the file together (DeleteTaken), after what they carried
// was stored.
class BatchSection {
 public:
  static constexpr int kBatchKeyCount = 8;
  static const WCHAR* const kBatchKeys[kBatchKeyCount];

  BatchSection(const WCHAR* file, const WCHAR* section);
  // A key's value as GetPrivateProfileStringW gives it (`def` when absent
  // or taken), at most units - 1 characters. Returns its length.
  DWORD Get(const WCHAR* key, const WCHAR* def, WCHAR* out, DWORD units) const;
  // Marks a key as applied or dropped.
  void Take(const WCHAR* key);
  // Clears the file's read-only attribute before the run's first write.
  void BeforeWrite();
  // Deletes every taken key (each line of a key written twice). Returns 1
  // when every deletion succeeded.
  int DeleteTaken();
  const WCHAR* File() const { return file_; }
  const WCHAR* Section() const { return section_; }

 private:
  int Slot(const WCHAR* key) const;
  WCHAR file_[setup_detail::kPathUnits] = {};
  WCHAR section_[setup_detail::kNameUnits] = {};
  DWORD taken_ = 0;
  bool cleared_ = false;
};

// ---- "ZELT.ini" ------------------------------------------------------------------
// What the batch run makes of a value of one of its keys: the rules the run
// decides by, kept here once so that a report of a run (zeltctl's) reads
// the same answer.
enum BatchValueVerdict : int {
  kBatchValueApplied = 0,
  kBatchValueNotDigits,         // a user code whose first eight characters are not all digits
  kBatchValueNotUserId,         // not 1 to 8 ASCII letters and digits
  kBatchValueOwnerTooLong,      // not 1 to 16 bytes in the ANSI code page
  kBatchValueNotMode,           // not empty, 0 or 1
  kBatchValueNotNetworkKey,     // not empty or 1 to 32 ASCII letters and digits
  kBatchValueNotAuthUserName,   // not empty or 1 to 128 ASCII letters and digits
  kBatchValueUnknownKey,        // not a key these rules cover
  // The folder keys ("ZELTDirectory", "ZELTDirectoryClient",
  // "SpoolDirectory", "SpoolDirectoryAll"), SetupJudgeBatchFolder's:
  kBatchValueNoFolder,          // names no existing folder (after its macro)
  kBatchValuePathTooLong,       // the folder's path leaves no room for the names the driver puts in it
  kBatchValueConnectionOnly,    // a connection's data folder, on a queue that is none (or empty)
  kBatchValueSpoolNotAll,       // an empty spool folder without "SpoolDirectoryAll" = "ON"
  kBatchValueWithoutSpool,      // "SpoolDirectoryAll" with no "SpoolDirectory" to go with
  kBatchValueSpoolDropped,      // "SpoolDirectoryAll" beside a spool folder that was dropped
  // "DefaultRst", SetupJudgeBatchDefaultSet's:
  kBatchValueEmptySet,          // an empty set name
  kBatchValueSetOutside,        // a relative name that climbs out of the driver folder or names a drive
  kBatchValueNotSetName,        // a file name without an extension of 1 to 3 characters
  kBatchValueNoSet,             // no such file
};
// Judges `value` (as the file holds it, or cut no shorter than the run
// reads it) of `key`. An empty user code, network key or user name is
// applied: it clears the stored one.
BatchValueVerdict SetupJudgeBatchValue(const WCHAR* key, const WCHAR* value);
// The key whose presence makes the run take `key` unread (a network key
// takes both modes; a secure mode or a user name takes the mode), or NULL.
//   present  in: whether the section holds a key with a value other than "*"
const WCHAR* SetupBatchKeyTakenBy(const WCHAR* key, bool (*present)(const WCHAR* key, const void* context),
                                  const void* context);

// What one of the folder keys' run decides for its value, so that a report
// of the run reads the same answer as the step that writes the folder:
//   key       in: "ZELTDirectory", "ZELTDirectoryClient", "SpoolDirectory"
//             or "SpoolDirectoryAll"
//   value     in: the key's value as the file holds it, not "*"; for
//             "SpoolDirectoryAll" that of "SpoolDirectory", NULL when it is
//             absent or "*"
//   spoolAll  in: "SpoolDirectoryAll"'s value, NULL when absent (read as "OFF")
//   connection in: the queue is a connection
//   folder    out: kPathUnits units, may be NULL: the data or spool folder
//             as the run writes it when applied ("%SYSTEMDRIVE%" /
//             "%SYSTEMROOT%" expanded; a data folder ends in '\'), else
//             empty; a connection's folder is written as the file holds it
// An empty data folder is applied (it clears the machine's), and so is an
// empty spool folder with "SpoolDirectoryAll" = "ON".
BatchValueVerdict SetupJudgeBatchFolder(const WCHAR* key, const WCHAR* value, const WCHAR* spoolAll, bool connection,
                                        WCHAR* folder);

// What the run makes of "DefaultRst": the set it imports, qualified into
// the driver folder as the run qualifies it.
//   value      in: the key's value as the file holds it
//   driverDir  in: the printer's driver folder, ending in '\'
//   set        out: kPathUnits units, may be NULL, may be `value`: the
//              qualified set (empty when refused or empty)
BatchValueVerdict SetupJudgeBatchDefaultSet(const WCHAR* value, const WCHAR* driverDir, WCHAR* set);

// "SetUserCode" of the run's section: applied (1 to 8 ASCII digits), cleared
// (empty) or dropped; the key is taken in every case. A code applied or
// cleared goes to the job store, then "DrvInstSet" = 1, then printer data.
//   changed  out: 1 when a code was applied, cleared or dropped; may be NULL
// Returns 1.
int SetupApplyBatchUserCodeIn(BatchSection& batch, int* changed, DrvContext* ctx);
// "SetUserID", "SetOwnerID" and the four authentication keys; the stored
// items go to the job store, then "DrvInstSet" = 1, then printer data.
// Returns 1 when any of the keys was present.
int SetupApplyBatchIdentityIn(BatchSection& batch, DrvContext* ctx);
// The same on a section of their own, whose taken keys are deleted before
// they return.
int SetupApplyBatchUserCode(const WCHAR* file, const WCHAR* section, int* changed, DrvContext* ctx);
int SetupApplyBatchIdentity(const WCHAR* file, const WCHAR* section, DrvContext* ctx);
// The user-code keys of "TV00C170.ini" in section `printer`: type 2 clears
// them; 0 clears, then writes the context's code when one is in use; 1
// writes it (and the shared "MRUUserCode"). Returns 1 when a code was
// written (type 2: always).
int SetupWriteUserCodeKeys(const WCHAR* printer, int type, DrvContext* ctx);
// Whether the batch steps write printer data "BatchInstallDone" themselves:
// 0, as the installation writes it as its last step.
inline int SetupBatchWritesPrinterMarker(void) { return 0; }
// `name` in the system folder into out[260] (emptied when it does not fit).
void SetupMakeSystemPathSafe(WCHAR* out, const WCHAR* name);

// ---- Default sets ------------------------------------------------------------------
// The import flags of a default set's presets and quality files.
enum : DWORD {
  kImportRegister = 0x1,
  kImportInstall = 0x2,
  kImportCopy = 0x10,
  kImportDelete = 0x20,
  kImportQualify = 0x40,
  kImportRebuild = 0x80,
  kImportBatch = 0x100,
  kImportKeepCopies = 0x1000,
};

// One preset entry of the list while it is rebuilt (3,094 bytes).
struct PresetImportEntry {
  WCHAR rsdPath[260];   // the entry's path with the extension "rsd"
  WCHAR path[260];      // "PresetList%d"
  WCHAR name[513];      // "PresetList%dName"
  WCHAR comment[513];   // "PresetList%dComment"
  WORD drop;            // 1: the entry leaves the list
};
static_assert(sizeof(PresetImportEntry) == 3094);

// Resolves a path a default set or the defaults ini lists, in place: "X:"
// paths stay; "%windir%", "%sysdir%", "..\" and ".\" prefixes and plain
// names are resolved against the driver, shared data or system folders (the
// install mode picks which). The text after a prefix may hold no ".."
// component and no ':'.
//   path      in-out: `capacity` units
//   mode      in: 1 install mode
// Returns 1 when resolved, 0 when unresolvable (path then unchanged).
int SetupResolveListedPath(WCHAR* path, size_t capacity, int mode, DrvContext* ctx);
// Install mode, and the file part needs a base name and a 1-3 character
// extension.
int SetupResolveInstallPath(WCHAR* path, size_t capacity, DrvContext* ctx);
int SetupResolveListedPathPlain(WCHAR* path, size_t capacity, DrvContext* ctx);
// 1 when the file part has a base name and an extension of 1-3 characters
// ("rsb" for the first), and the file exists.
int SetupIsRsbFile(const WCHAR* path);
int SetupIsUsableFile(const WCHAR* path);

// A set's presets / quality files under `flags` (the import flags above).
//   count, entries  in-out: the current preset entries for the duplicate
//                   test of a rebuild (0 and NULL otherwise)
// Returns 1 done, 0 when the per-printer ini is unknown.
int SetupImportDefaultPresets(const WCHAR* set, const WCHAR* language, DWORD flags, DrvContext* ctx, int count,
                              PresetImportEntry* entries);
int SetupImportDefaultQuality(const WCHAR* set, const WCHAR* language, DWORD flags, DrvContext* ctx);
// Printer-side items, then presets and quality files with flags | 1.
// Returns 1 when both imports succeeded.
int SetupImportDefaultSet(const WCHAR* set, const WCHAR* language, DWORD flags, DrvContext* ctx);
// A set's printer-side items with the defaults load, its custom sizes and
// its watermarks into the per-printer ini. Return 1.
int SetupLoadBatchPrinterSide(const WCHAR* set, const WCHAR* language, DrvContext* ctx);
int SetupLoadBatchCustomSizes(const WCHAR* set, const WCHAR* language, DrvContext* ctx);
int SetupLoadBatchWatermarks(const WCHAR* set, const WCHAR* language, DrvContext* ctx);
// The printer-side items of a set's language section into the context.
void SetupLoadPrinterSection(const WCHAR* set, DrvContext* ctx);
// "DefaultRst" of the printer's section of "ZELT.ini" / of the per-printer
// ini into out[260]. Return 1 when found (an absolute ini path and a
// non-empty value).
int SetupReadBatchDefaultRst(WCHAR* out, DrvContext* ctx);
int SetupReadDefaultRstOfPrinter(WCHAR* out, DrvContext* ctx);
// A count key of a default set, bounded to [0, max]; negative and
// unreadable counts read as 0, an absent one as `absent`.
int SetupReadSetCount(const WCHAR* section, const WCHAR* key, int max, int absent, const WCHAR* file);
// Whether a name from a list or a server is a plain file name: no '\',
// '/', ':', not "." or "..", not empty.
bool SetupIsPlainFileName(const WCHAR* name);
