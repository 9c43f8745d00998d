// Where the driver keeps a printer's files, and the names it files the
// printer's settings under.
//
// Two data folders hold every file the driver keeps for a printer: the shared
// data folder all users of the machine agree on (for a connection, the one the
// server names) and, under terminal services, the per-user data folder in the
// user's profile. The per-printer ini, the defaults and install ini, the
// driver folder and the resource libraries beside the driver are built from
// them. Every path holds at most 260 UTF-16 units; a result that would not fit
// is refused (0, NULL or an empty text), never cut.
//
// The `Ex` twins take the caller's PRINTER_INFO_2 or DRIVER_INFO_3 in place of
// asking the spooler and behave the same in every other respect.
#pragma once

#include <cstddef>

#include "settings/context.h"

// Units of every path buffer here, terminator included.
constexpr DWORD kSfilePathUnits = 260;

// ---- Shared data folder -------------------------------------------------------
// The shared data folder: for a connection the printer-data value
// "_ZELTDirectoryClient" (see PdataResolveDataDirValue), else the registry
// value "_ZELTDirectory" of the driver's key used unchanged, else the system
// drive's root followed by "_zelt".
//   buffer  out: the folder, terminated
//   units   in: capacity of buffer in UTF-16 units
//   ctx     in: context; its cached connection test decides
//   info    in: (Ex) the queue's PRINTER_INFO_2 whose server name decides, or
//           NULL for the work record's cached one, else the context test
// Returns the folder's length; 0 when no folder fits or the system folder
// is unknown.
DWORD SfileResolveSharedDataDir(WCHAR* buffer, DWORD units, DrvContext* ctx);
DWORD SfileResolveSharedDataDirEx(WCHAR* buffer, DWORD units, DrvContext* ctx, const PRINTER_INFO_2W* info);
// The same for a printer handle without a context (the spooler decides
// whether it is a connection; Ex: the given record's server name).
DWORD SfileResolvePrinterSharedDataDir(WCHAR* buffer, DWORD units, HANDLE printer);
DWORD SfileResolvePrinterSharedDataDirEx(WCHAR* buffer, DWORD units, HANDLE printer, const PRINTER_INFO_2W* info);
// The shared data folder as the rest of the driver asks for it (the same as
// the Resolve forms on every system this driver runs on).
DWORD SfileGetSharedDataDir(WCHAR* buffer, DWORD units, DrvContext* ctx);
DWORD SfileGetSharedDataDirEx(WCHAR* buffer, DWORD units, DrvContext* ctx, const PRINTER_INFO_2W* info);
DWORD SfileGetPrinterSharedDataDir(WCHAR* buffer, DWORD units, HANDLE printer);
DWORD SfileGetPrinterSharedDataDirEx(WCHAR* buffer, DWORD units, HANDLE printer, const PRINTER_INFO_2W* info);
// The system drive's root followed by "_zelt", no overrides.
// Returns its length; 0 when the system folder is unknown or it does not fit.
DWORD SfileGetDefaultDataDir(WCHAR* buffer, DWORD units);

// A data folder named by a printer-data value: "%SYSTEMROOT%rest" is the
// Windows folder followed by rest, "%USERPROFILE%..." the printer's per-user
// data folder (the rest ignored, no existence test), any other text a folder
// as given; the first and last forms must exist and get "\_zelt" appended.
//   printer    in: printer handle
//   valueName  in: printer-data value name
//   buffer     out: the folder when given and it fits; may be NULL
//   units      in: capacity of buffer in UTF-16 units
//   info       in: the queue's PRINTER_INFO_2 for the per-user folder, or NULL
// Returns 1 folder resolved; 0 value absent, empty, too long or naming a
// missing folder; -1 out of memory or no per-user folder.
int PdataResolveDataDirValue(HANDLE printer, const WCHAR* valueName, WCHAR* buffer, DWORD units,
                             const PRINTER_INFO_2W* info);
int PdataResolveDataDirValueCtx(HANDLE printer, const WCHAR* valueName, WCHAR* buffer, DWORD units);

// Reads a REG_SZ value of the driver's key HKLM\SOFTWARE\TORVA\ZeltDrv.
//   valueName  in: value name
//   buffer     out: the text, terminated inside the buffer
//   bytes      in: capacity of buffer in bytes
// Returns 1 when read; 0 for a missing key or value, a failed read, or a
// text that fills the buffer without a terminator (it was longer).
int PdataReadDriverKey(const WCHAR* valueName, WCHAR* buffer, DWORD bytes);
// Writes a REG_SZ value of the driver's key, creating the key when missing.
//   text   in: the value's bytes, `bytes` long
// Returns 1 when written.
int PdataWriteDriverKey(const WCHAR* valueName, const WCHAR* text, DWORD bytes);

// ---- Per-user folders ---------------------------------------------------------
// The user's profile folder (UserEnv, the thread's token, else the process
// token). Not strict: when it cannot be obtained, the printer's shared data
// folder is written in its place.
//   buffer   out: the folder
//   units    in: capacity in UTF-16 units
//   printer  in: printer handle (for the fallback)
//   strict   in: 1 no fallback
//   info     in: (Ex) PRINTER_INFO_2 for the fallback, or NULL to ask the spooler
// Returns 1 when a folder was written, else 0.
int SfileQueryProfileDir(WCHAR* buffer, DWORD units, HANDLE printer, int strict = 0);
int SfileQueryProfileDirEx(WCHAR* buffer, DWORD units, HANDLE printer, int strict, const PRINTER_INFO_2W* info);
int SfileGetUserProfileDir(WCHAR* buffer, DWORD units, HANDLE printer);
int SfileGetUserProfileDirEx(WCHAR* buffer, DWORD units, HANDLE printer, const PRINTER_INFO_2W* info);
int SfileGetUserProfileDirStrict(WCHAR* buffer, DWORD units, HANDLE printer, const PRINTER_INFO_2W* info = nullptr);

// The per-user data folder: the profile folder followed by "\_zelt"; when the
// profile is unknown, the printer's shared data folder itself.
// Returns its length; 0 when no folder could be formed.
DWORD SfileGetPrinterUserDataDir(WCHAR* buffer, DWORD units, HANDLE printer);
DWORD SfileGetPrinterUserDataDirEx(WCHAR* buffer, DWORD units, HANDLE printer, const PRINTER_INFO_2W* info);
// The folder of the context's per-printer ini once that path is absolute
// (so a context keeps one ini for its life), else the per-user data folder
// of its printer.
// Returns its length; 0 when no folder could be formed.
DWORD SfileGetUserDataDir(WCHAR* buffer, DWORD units, DrvContext* ctx);
DWORD SfileGetUserDataDirEx(WCHAR* buffer, DWORD units, DrvContext* ctx, const PRINTER_INFO_2W* info);
// The user's LocalAppDataLow known folder.
// Returns 1 when it was written (shorter than `units`), else 0.
int SfileGetLocalLowDir(WCHAR* buffer, DWORD units);

// ---- Creating and securing the shared folder ---------------------------------------
// Creates the printer's shared data folder (an existing one counts), makes it
// hidden and gives the folder alone the Administrators owner and the
// Everyone DACL.
// Returns 1 when the folder exists afterwards.
int SfileCreateSharedDataDir(HANDLE printer);
int SfileCreateSharedDataDirCtx(DrvContext* ctx);
// Gives the shared data folder and every file directly inside it the
// Administrators owner and the Everyone DACL; links are left alone.
// Returns 1 when the folder was resolved and the DACL descriptor built.
int SfileSecurePrinterDataDir(HANDLE printer);
int SfileSecureSharedData(DrvContext* ctx);
// Empties and removes the default data folder (system drive root + "_zelt").
// Returns RemoveDirectoryW's answer when the folder could be listed, else 0.
int SfileRemoveDefaultDataDir(void);
// Deletes everything below `folder` (read-only files stay). A link is
// removed itself and never descended through.
// Returns 1 when the listing could be started.
int SfileDeleteTree(const WCHAR* folder);

// Security descriptors: the Everyone DACL (S-1-1-0, FILE_ALL_ACCESS, object
// and container inherit) and the Administrators owner (S-1-5-32-544). Each
// is one block; NULL when it cannot be built. Free with its own release.
PSECURITY_DESCRIPTOR SfileBuildEveryoneDacl(void);
void SfileFreeEveryoneDacl(PSECURITY_DESCRIPTOR descriptor);
PSECURITY_DESCRIPTOR SfileBuildAdminOwner(void);
void SfileFreeAdminOwner(PSECURITY_DESCRIPTOR descriptor);
// Applies the descriptor to `path` and, unless flags bit 0 (1) is set, to
// the folder's contents (SfileApplySecurityToContents with the same flags).
// A SetFileSecurityW failure is not reported.
// Returns 1 when the descriptor could be built, else 0.
int SfileSetEveryoneDacl(const WCHAR* path, DWORD flags);
int SfileSetAdminOwner(const WCHAR* path, DWORD flags);
// Applies `descriptor` to every file in `folder`; to sub-folders too with
// flags bit 1 (2), descending into them with bit 2 (4). A link (reparse
// point) gets nothing and is never descended into: its target may lie
// outside the folder.
void SfileApplySecurityToContents(const WCHAR* folder, PSECURITY_DESCRIPTOR descriptor, DWORD flags,
                                  SECURITY_INFORMATION information);

// ---- Ini paths ----------------------------------------------------------------
// The context's per-printer ini path: the model record's name when absolute,
// else the per-user data folder under terminal services for a context without
// the installation bit 0x40000, else the shared data folder, a backslash and
// the name. Formed again on every call into the work record's buffer.
//   ctx     in-out: context
//   info    in: (Ex) PRINTER_INFO_2 or NULL
//   driver  in: (Ex) DRIVER_INFO_3 for the terminal-server test, or NULL
// Returns the buffer (empty when no folder could be formed); NULL without a
// work record.
WCHAR* SfileGetPrinterIniPath(DrvContext* ctx);
WCHAR* SfileGetPrinterIniPathEx(DrvContext* ctx, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);
// The per-printer ini path of a printer without a context, with the name of
// the template context's model record.
//   buffer   out: 260 units
//   ignored  in: not used
//   perUser  in: 1 the per-user data folder, else the shared one
// Returns 1 with the path; 0 (buffer emptied) when no folder could be formed
// or the path does not fit.
int SfileBuildPrinterIniPath(WCHAR* buffer, void* ignored, int perUser, HANDLE printer);
int SfileBuildPrinterIniPathEx(WCHAR* buffer, void* ignored, int perUser, HANDLE printer,
                               const PRINTER_INFO_2W* info);
// The context's defaults ini path: the model record's defaults ini name when
// absolute, else the driver folder followed by it.
// Returns the work record's buffer (empty when it does not fit); NULL without
// a work record.
WCHAR* SfileGetDefaultsIniPath(DrvContext* ctx);
WCHAR* SfileGetDefaultsIniPathEx(DrvContext* ctx, const DRIVER_INFO_3W* driver);
// The same for a printer handle into `buffer` (260 units), with the name of
// the template context's model record. Returns the buffer.
WCHAR* SfileBuildDefaultsIniPath(HANDLE printer, WCHAR* buffer);
// The driver folder followed by the model record's install ini name, in the
// work record's buffer. NULL without a work record.
WCHAR* SfileGetInstallIniPath(DrvContext* ctx);

// ---- The driver folder and the files beside the driver ---------------------------
// These share one buffer, the work record's driver folder: each call forms
// the folder again, and the file operations append their name to it, so a
// result stays valid only until the next call of the family.
//
// The driver folder with its trailing backslash: the DRIVER_INFO_3 driver
// path cut behind its last backslash, else the system folder followed by
// "\spool\drivers\w32x86\2\".
//   driver  in: (Ex) DRIVER_INFO_3 or NULL (then the fallback)
// Returns the buffer; NULL without a work record.
WCHAR* SfileGetDriverDir(DrvContext* ctx);
WCHAR* SfileGetDriverDirEx(DrvContext* ctx, const DRIVER_INFO_3W* driver);
// The same into the caller's buffer. Returns the buffer (empty when nothing
// fits); NULL for a NULL buffer.
WCHAR* SfileQueryDriverDir(HANDLE printer, WCHAR* buffer, DWORD units);
WCHAR* SfileQueryDriverDirEx(HANDLE printer, WCHAR* buffer, DWORD units, const DRIVER_INFO_3W* driver);
// The driver folder followed by `file` (context buffer / caller's 260 units).
// Empty when it does not fit.
WCHAR* SfileGetDriverFilePath(DrvContext* ctx, const WCHAR* file);
WCHAR* SfileBuildDriverFilePath(HANDLE printer, WCHAR* buffer, const WCHAR* file);
// The language resource library: the model's resource library name beside
// the driver with the two characters before its last dot replaced by the
// display language's code. A name without a dot or with fewer than two
// characters before it is left as it is. Empty when the model names none.
WCHAR* SfileGetLanguageDllPath(DrvContext* ctx);
// The neutral resource library: the unchanged name beside the driver, then,
// counting from the path's end, the eighth character 'C', the sixth and
// fifth 'X' (C124.DLL gives C1XX.DLL); a path shorter than eight is left.
WCHAR* SfileGetNeutralDllPath(DrvContext* ctx);
// The help file: printer data "HelpFileName" beside the driver, else the
// language resource library with "chm" (HTML Help) or "hlp" in place of its
// last three characters (a path shorter than three is left).
WCHAR* SfileGetHelpFilePath(DrvContext* ctx);
// 1 when the two characters before the four-character extension of the
// language resource library are "jp" in any case.
int SfileIsJapaneseResourceDll(DrvContext* ctx);

// ---- Language codes -----------------------------------------------------------
// The display language's two-letter code in the work record's language-code
// buffer. Returns the buffer; NULL without a work record.
WCHAR* SfileGetLanguageCode(DrvContext* ctx);
// The code of the installed help file's language into the context's
// language-code buffer ("us" when unknown); returns the buffer.
WCHAR* SfileGetInstallLanguageCode(DrvContext* ctx);
// GetSystemDirectoryW into buffer. Returns its answer.
UINT SfileGetSystemDir(WCHAR* buffer, DWORD units, DrvContext* ctx);

// ---- Printer and driver names ---------------------------------------------------
// The context's printer section name, filled once from PRINTER_INFO_2 (the
// spooler's, or Ex: the given record, not freed) and normalised with
// PdataNormalizeServerName. Returns the buffer, empty when nothing was
// given; NULL without a work record.
WCHAR* PdataGetPrinterName(DrvContext* ctx);
WCHAR* PdataGetPrinterNameEx(DrvContext* ctx, const PRINTER_INFO_2W* info);
// The printer's normalised queue name into the caller's buffer.
// Returns the buffer (empty when the name is missing or does not fit); NULL
// for a NULL buffer.
WCHAR* PdataQueryPrinterName(HANDLE printer, WCHAR* buffer, DWORD units);
WCHAR* PdataQueryPrinterNameEx(HANDLE printer, WCHAR* buffer, DWORD units, const PRINTER_INFO_2W* info);
// Rewrites a client-side-rendering queue "\\CSR|server\..." as "\\server\"
// and the DsSpooler "printerName" (Windows Vista and later; the record must
// name a server).
//   buffer  in-out: rewritten only when the result fits
//   info    in: PRINTER_INFO_2 or NULL to ask the spooler
// Returns the buffer; NULL without a record or a printer name in it.
WCHAR* PdataRewriteCsrName(HANDLE printer, WCHAR* buffer, DWORD units, const PRINTER_INFO_2W* info);
// The context's client-side-rendering name, filled once; the queue name as
// the spooler gives it when no rewrite applies. NULL without a work record.
WCHAR* PdataGetCsrPrinterName(DrvContext* ctx);
// The same into the caller's buffer from a given record (or the spooler's).
WCHAR* PdataGetCsrPrinterNameEx(HANDLE printer, WCHAR* buffer, DWORD units, const PRINTER_INFO_2W* info);
// The context's driver name buffer, filled on first use from the printer
// information, else the model record's default driver name.
WCHAR* PdataGetDriverName(DrvContext* ctx);
// The same for a printer handle, with the template context's default.
//   buffer  out: `units` units; emptied when nothing fits
// Returns the buffer; NULL for a NULL buffer.
WCHAR* PdataQueryDriverName(HANDLE printer, WCHAR* buffer, DWORD units);
// The queue name exactly as PRINTER_INFO_2 gives it, filled once into the
// work record. NULL without a work record.
WCHAR* PdataGetRawPrinterName(DrvContext* ctx);
