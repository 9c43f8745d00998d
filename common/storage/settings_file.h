// Settings files: the key=value text files that hold a whole or partial set
// of a printer's settings (exports, presets, quality sets, watermarks,
// custom sizes, defaults and batch sets), the one-item text codec they share
// with the per-printer ini, and the load and save procedures around them.
//
// A settings file is ANSI text in the system code page with CR LF line ends.
// One section holds the settings: the header keys the flags call for, then
// one "key=value" line per item in item-table order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "features/fm_codes.h"
#include "settings/context.h"
#include "zplat/zplat.h"

// ---- Flag word of a transfer (SfileFlags) ------------------------------------
enum : DWORD {
  kSfileRead = 0x1,
  kSfileWrite = 0x2,
  kSfilePreset = 0x4,
  kSfileDefaults = 0x8,
  kSfileQuality = 0x10,
  kSfileWatermark = 0x20,
  kSfileCustomTarget = 0x80,
  kSfilePrinterSide = 0x100,
  kSfileCustomSource = 0x200,
  kSfileRsdSection = 0x800,
  kSfileWorkClass = 0x1000,
  kSfileCopy = 0x2000,
  kSfileQuiet = 0x8000,
  kSfileLanguageSection = 0x10000,  // save procedure only
  kSfilePresetOnly = 0x20000,
  // Load and save procedures only: a whole import or export stays in the
  // section the caller put in the printer-name buffer (a snapshot section)
  // instead of moving to the driver's name.
  kSfileKeepSection = 0x40000,
};

// SfileLoadStatus values.
enum : DWORD {
  kSfileAccepted = 0,
  kSfileHeaderMismatch = 1,
  kSfileUnreadable = 2,
  kSfileLockedValue = 3,
};

// Warnings shown by a load (string resources of the language library; the
// file path is their one argument).
enum : UINT { kSfileWarnHeader = 10023, kSfileWarnLocked = 12041 };

// Bytes of ANSI section text a write may build (the buffer holds one more,
// the terminator).
constexpr DWORD kSfileSectionBytes = 32767;

// The builds of the transfer and the load. The graphics and exclusion
// libraries run the same code with their own rules; nothing is copied.
struct SfileVariant {
  int showMessages;        // 0: a refused header or locked value shows nothing
  int markWatermarkTiles;  // 1: under 0x20 the tile items 1051-1061 are marked watermark items first
  int exchangeJobControl;  // 1: the repairs exchange the job-control items
  int adjustModeOffInMerge;  // 1: rdmAdjustMode 1 reads 0 during the repair merge
  // The repair merge after a whole import, run with the work items' flags:
  // each library merges by its own rules.
  int (*repairMerge)(DrvContext* ctx, const DEVMODEW* incoming, DWORD flags);
};
// The user-interface library's rules.
extern const SfileVariant kSfileDriverVariant;
// The exclusion library's (and the graphics library's) rules.
extern const SfileVariant kSfileExcVariant;

// ---- One item as ini text -----------------------------------------------------
// Reads one item's key into the item store.
//   ctx     in-out: context
//   item    in-out: the item; its section (or the context's printer section
//           when it has none) and key name choose the line
//   file    in: ini or settings-file path; a path that is not a drive-letter
//           path makes the call do nothing and answer 1
//   text    in: the section start in an in-memory text, or NULL to read
//           through the profile functions
//   offset  in-out: the in-memory reader's offset (NULL when text is NULL)
// Returns 1 read and stored (or nothing attempted), 0 absent, empty or not
// stored.
int ProfLoadItem(DrvContext* ctx, ContextItem* item, const WCHAR* file, const char* text, DWORD* offset);
// Writes one item's key.
//   buffer, offset  in-out: a section being built of kSfileSectionBytes + 1
//                   bytes (the line is appended when it fits, else 0) or
//                   NULL to write the key into the file at once
// Returns the write's result; 1 when nothing was attempted.
int ProfSaveItem(HANDLE printer, DrvContext* ctx, ContextItem* item, const WCHAR* file, char* buffer,
                 DWORD* offset);
// Writes one item into printer data under its key name (the encoding table:
// numbers little-endian by size, bits as a 32-bit 0 or 1, texts as the
// item's whole size, rdmLogging as REG_DWORD).
// Returns 1; 0 when SetPrinterDataW fails.
int PdataWriteItem(HANDLE printer, DrvContext* ctx, ContextItem* item);
// PdataWriteItem under the item's name; 0 when the item or its name is
// missing.
int PdataWriteItemByName(HANDLE printer, DrvContext* ctx, ContextItem* item);
// ProfSaveItem with a bounded section buffer: `buffer` holds `capacity`
// bytes of text plus a terminator. A line that would not fit is not written:
// the answer is 0 and *overflow (may be NULL) becomes 1, so a caller can tell
// a full section from a failed write.
int ProfSaveItemBounded(HANDLE printer, DrvContext* ctx, ContextItem* item, const WCHAR* file, char* buffer,
                        DWORD* offset, DWORD capacity, int* overflow);
// Appends "key=value\r\n" (ProfMemAppendKey) when it fits into `capacity`
// bytes of text behind *offset.
// Returns 1 appended (or an empty key: nothing to write), 0 an argument is
// missing, -1 the line does not fit (nothing written, *offset unchanged).
int SfileAppendKeyBounded(DWORD* offset, const WCHAR* key, const WCHAR* value, char* buffer, DWORD capacity);

// The display language's two-letter code, the section of per-language lists.
const WCHAR* UlistGetLanguageSection(DrvContext* ctx);
// The resolution lock's verdict on rdmDstResolutionBoth: 1 check the value,
// 0 let it pass, -1 fail it.
int LockCheckResolutionNode(DrvContext* ctx);

// ---- Transfer -------------------------------------------------------------------
// Moves the items the flags select between the context and the file's
// section. Sets the load status (0-3).
// Returns 1 or 0 (see the status; a header mismatch answers 1 with status 1).
int SfileTransferItems(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx);
int SfileTransferItemsEx(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx,
                         const SfileVariant* variant);
// Checks (read) or writes (write) the header keys the flags call for.
//   sectionStart  in: the section in the in-memory text, or NULL (profile API)
//   buffer, offset in-out: the section being built, or NULL
// Returns 1 accepted or written, 0 mismatch.
int SfileCheckHeader(const WCHAR* file, const WCHAR* section, DWORD flags, int showMessage, DrvContext* ctx,
                     const char* sectionStart, char* buffer, DWORD* offset, int sameMajor);
int SfileWriteHeader(const WCHAR* file, char* buffer, DrvContext* ctx, const WCHAR* section, DWORD* offset,
                     int versionOnly);
int SfileSameMajorVersion(DWORD a, DWORD b);
// 2 when both majors are below 3; same major: 1 when the stored minor is
// older, else 0; different majors: 0 stored newer, 2 stored older.
int SfileCompareVersions(DWORD stored, DWORD current);
// Runs ZLD_ConvertDevmode once for each version from + 1 .. to.
// Returns 1; 0 when the model has no such rule.
int SfileRunConvertSteps(DWORD from, DWORD to, DrvContext* ctx);
// Moves the authentication and lock items first..last.
int SfileTransferLockItems(const WCHAR* file, DWORD flags, DrvContext* ctx, WORD first, WORD last);
// The lock keys SfileTransferLockItems would write for these flags, as
// "key=value" lines appended to a text instead of written into the file.
//   buffer, offset in-out: `capacity` bytes of text behind *offset
// Returns 1 every line appended, 0 a value could not be made (its line is
// missing), -1 a line did not fit (the text ends before it).
int SfileAppendLockKeys(const WCHAR* file, DWORD flags, DrvContext* ctx, WORD first, WORD last, char* buffer,
                        DWORD* offset, DWORD capacity);
// A transfer that, for a write, also writes the lock keys first..last
// (SfileAppendLockKeys) into the section in the same file write, so that
// the file is replaced once.
//   locksDone out: 1 when the lock keys went with the section; 0 when they
//                  could not (a lock key's name is already a key of the
//                  section, or the lines do not fit) and the caller still
//                  writes them with SfileTransferLockItems
// Returns the transfer's result; 0 also when the lock keys went with the
// section but a lock value could not be made.
int SfileTransferItemsWithLockKeys(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx, WORD first,
                                   WORD last, int* locksDone);
// 1 when every locked setting has its current value in the file; else 0
// after warning 12041 (unless the variant shows no messages).
int SfileCheckLockedValues(DrvContext* ctx, const WCHAR* file, const WCHAR* section, DWORD flags);
int SfileCheckLockedValuesEx(DrvContext* ctx, const WCHAR* file, const WCHAR* section, DWORD flags,
                             const SfileVariant* variant);
int SfileCheckLockedValue(DrvContext* ctx, const WCHAR* file, const WCHAR* section, const WCHAR* key, WORD id);
// Turns every line end of `text` into one NUL in place.
// Returns the new length in units.
size_t SfileSplitLines(WCHAR* text, size_t length);

// The transfer raises event 6 per item (SfileItemEvent: veto 1 keeps the item
// out) and event 24 when it ended (SfileTransferEvent; fm_codes.h).

// The section a transfer with these flags uses, sanitised, into `out` (261
// units): the language code for a read with 0x2000 or 0x8, the printer
// section for a write with 0x2000, "ZELTRsdSection" with 0x800, else the
// printer section. Returns 1; 0 without a context or buffer.
int SfileChooseSection(DrvContext* ctx, DWORD flags, WCHAR* out);
// 1 when a whole import: no bit but 0x1 and 0x8000 (0x1 set).
int SfileIsWholeImport(DWORD flags);
// 1 when a whole export: no bit but 0x2 and 0x8000 (0x2 set).
int SfileIsWholeExport(DWORD flags);

// Warnings of a load. Inside a deferral (SfileDeferWarnings, nested per
// thread) warnings are kept, each id at most once with its first text, and
// shown by the matching SfileShowDeferredWarnings once the outermost
// deferral ends; outside one they are shown at once.
void SfileRaiseWarning(DrvContext* ctx, UINT id, const WCHAR* file);
void SfileDeferWarnings(DrvContext* ctx);
void SfileShowDeferredWarnings(DrvContext* ctx);

// The secrets: the passwords (rdmJOBPassword 207, rdmStoredPassword 208,
// rdmSavePrintPassword 610, rdmPrintAndSavePassword 682,
// wdmAuthenticationPassword 1142, wdmJOBPassword 1145, wdmStoredPassword
// 1146), the network key (1143) and the confirmations (1144, 1147). They
// live in the job-control store and the job's DEVMODE only: no settings
// file, class save, ini or returned DEVMODE holds one. (The user code is an
// accounting code that whole exports carry; it is not one of them.)
// Returns 1 for one of these items, else 0.
int SfileIsSecretItem(WORD id);
// Empties every secret of a DEVMODE record laid out as the context's
// buffer (public and private part), within the record's own sizes.
void SfileEmptyRecordSecrets(DrvContext* ctx, DEVMODEW* record);

// Filters (1 keep, 0 leave out).
int SfileFilterDefaults(WORD id);
int SfileFilterImport(WORD id);
int SfileFilterJobNotify(WORD id);
int SfileFilterJobNotifyAll(WORD id);
// Leaves out every secret (SfileIsSecretItem), whatever the transfer.
int SfileFilterSecrets(WORD id);
int SfileFilterLockInfo(WORD id);
int SfileFilterExport(WORD id);
int SfileFilterPrinterSide(WORD id);
int SfileFilterCustomMedia(DrvContext* ctx, WORD id);
// Custom-media mode: build switch 5, static feature bit 12 and model flag 1.
int SfileCustomMediaMode(DrvContext* ctx);

// ---- Procedures -----------------------------------------------------------------
// Loads a settings file into the context under the settings mutex and
// repairs the context after a whole import.
// Returns 1 loaded (also after a header mismatch), 0 failed; the load
// status tells which.
int SfileLoad(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx);
int SfileLoadEx(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx, const SfileVariant* variant);
// Saves the context's settings into a settings file under the settings
// mutex. Returns 1 when the section and the lock items were written.
int SfileSave(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx);
int SfileOverrideCustomMedia(DrvContext* ctx);
void SfileRestoreOverrides(DrvContext* ctx);
int SfileDumpPrinterItems(const WCHAR* file, DWORD flags, DrvContext* ctx);
int SfileWritePrinterSection(const WCHAR* file, DWORD flags, DrvContext* ctx);
void SfileTransferItemRange(const WCHAR* file, DWORD flags, DrvContext* ctx, const WCHAR* section, WCHAR* key,
                            WORD first, WORD last);
int SfileWriteBatchPrinterItems(DrvContext* ctx);
int SfileDumpSettingsAsDriver(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx);
int SfileDumpSettings(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx);

// The per-library entries.
int ExcTransferSettingsItems(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx);
int ExcCheckSettingsHeader(const WCHAR* file, const WCHAR* section, DWORD flags, int ignored, DrvContext* ctx,
                           const char* sectionStart, char* buffer, DWORD* offset, int sameMajor);
int ExcCheckLockedValues(DrvContext* ctx, const WCHAR* file, const WCHAR* section, DWORD flags);
int ExcLoadSettingsFile(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx);
int GrSfileLoad(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx);
