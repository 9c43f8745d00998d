// The small values the driver keeps outside the settings files: thin
// printer-data and machine-registry accessors, the identity values that
// installation records in a queue's printer data, the print-log and
// companion values in HKEY_LOCAL_MACHINE, the administrator's locks with
// their locked values and locked-default DEVMODE, the function enables of
// the administrator's user-information file, and the user code.
//
// Locked values in printer data ("Lock...Data"): REG_BINARY of 4 bytes
// (little-endian, the item's raw value), except "LockHFChoiceStrStringData"
// and "LockHFChoiceFontDataName": REG_SZ of 260 bytes (UTF-16, zero-filled
// after the terminator). "LockDefaultData": REG_BINARY of a DevmodeBuffer's
// size, its variable-table slots zero.
#pragma once

#include <cstddef>

#include "settings/context.h"
#include "storage/devmode_storage.h"   // LockLoadValues, PdataIsCompanionInstalled
#include "storage/storage_services.h"  // PdataReadPrinterName
#include "zplat/zplat.h"

// ---- Printer-data and registry accessors (pdata_access.cpp) -----------------
// Reads printer-data value `name` of `printer` into `buffer`; the type is not
// examined.
//   buffer  out: `size` bytes; as GetPrinterDataW left it
// Returns 1 when GetPrinterDataW succeeded; 0 without a call for a NULL
// buffer or name or a size of 0.
int PdataRead(HANDLE printer, void* buffer, DWORD size, const WCHAR* name);
// Reads printer-data value `name` into a zeroed `buffer`, so a shorter value
// leaves zeros after its bytes.
//   got  out (may be NULL): the bytes read
// Returns 1 when read and not empty; 0 for a missing, empty or longer value
// or an argument missing (the buffer then all zero when given).
int PdataReadZeroed(HANDLE printer, void* buffer, DWORD size, const WCHAR* name, DWORD* got);
// Writes printer-data value `name` as REG_BINARY / as `type` / as REG_SZ.
//   data, size  in: the bytes (a text's size counts its terminator)
// Returns 1 when SetPrinterDataW succeeded; 0 without a call for a NULL
// data or name or a size of 0.
int PdataWriteBinary(HANDLE printer, const void* data, DWORD size, const WCHAR* name);
int PdataWriteTyped(HANDLE printer, const void* data, DWORD size, DWORD type, const WCHAR* name);
int PdataWriteText(HANDLE printer, const WCHAR* text, DWORD bytes, const WCHAR* name);
// Reads value `name` of HKEY_LOCAL_MACHINE\`subKey` into `buffer`.
// Returns 1 when read; 0 when the key or value is missing, or an argument.
int PdataReadMachineValue(const WCHAR* subKey, const WCHAR* name, void* buffer, DWORD size);
// Creates or opens HKEY_LOCAL_MACHINE\`subKey` and writes value `name`.
// Returns 1 when written; 0 otherwise.
int PdataWriteMachineValue(const WCHAR* subKey, const WCHAR* name, const void* data, DWORD size, DWORD type);

// ---- Identity values (identity_values.cpp) ----------------------------------
// Writes "SPLUserModePrinterDriver" and "DriverIniFileName" from the model
// record (each when present), then "DriverGRFileName" and "DriverEDFileName".
// Returns 1 when neither model-record write failed; 0 without a context.
int PdataWriteIdentity(HANDLE printer, DrvContext* ctx);
// Writes "Permission" as REG_DWORD with the caller's bytes. Returns 1 when
// written.
int PdataWritePermission(HANDLE printer, const void* data, DWORD size);
// Write "ZELTPrinterName" / "DriverName" from `info` (or the spooler's
// PRINTER_INFO_2 when NULL). Returns 1 when written.
int PdataWritePrinterName(HANDLE printer, const PRINTER_INFO_2W* info);
int PdataWriteDriverName(HANDLE printer, const PRINTER_INFO_2W* info);
// Reads "ZELTPrinterName" into `buffer` (261 units, terminated), or into the
// work record's printer section name when `buffer` is NULL.
// Returns 1 when read; 0 otherwise (a NULL buffer without a work record).
int PdataReadPrinterNameCtx(HANDLE printer, WCHAR* buffer, DrvContext* ctx);
// The file part (after the last backslash) of one path of the driver
// information: the context's DRIVER_INFO_3 when the build kept one, else
// fetched from the spooler for the context's printer and released again.
//   field   in: the path member (pDriverPath, pHelpFile ...)
//   buffer  out: `units` units, terminated; untouched on failure
// Returns 1 when copied; 0 without a record, path or backslash, for a
// missing argument, or when it does not fit (a cut name would name another
// file).
int PdataGetDriverInfoFileName(LPWSTR DRIVER_INFO_3W::*field, WCHAR* buffer, size_t units, DrvContext* ctx);
// The same for the driver file (pDriverPath).
int PdataGetDriverFileName(void* reserved, WCHAR* buffer, size_t units, DrvContext* ctx);
// Write "DriverGRFileName" (the driver file's name), "HelpFileName" (the
// help file's name) and "DriverEDFileName" ("DriverEDFileName" of section
// "DriversFileName" of the defaults ini, at most 25 characters, also when
// empty). Return 1 when written; 0 when the name is missing.
int PdataWriteGrFileName(DrvContext* ctx);
int PdataWriteHelpFileName(DrvContext* ctx);
int PdataWriteEdFileName(DrvContext* ctx);
// Ensures the print-log values, then with `flag` writes "LogFileName": the
// driver file's name up to its last dot (none: empty) followed by "log".
// Returns 1 when done; 0 when the driver file name is missing or memory runs
// out.
int PdataWriteLogFileName(int flag, DrvContext* ctx);
// Writes the defaults of "Software\TORVA\PrintLog" that are missing:
// "LogFileDirectory" = <Windows folder>\temp\PrintLog, "MaxLogFileSize" = 64.
// Existing values never change. Returns 1; 0 when memory runs out.
int PdataEnsureLogSettings(DrvContext* ctx);
// 1 when "SaveDeviceSetup" of "Software\TORVA\ZeltDrvCustomSetup" begins
// with the 16-bit unit 1.
int PdataIsSaveDeviceSetup(DrvContext* ctx);

// ---- Locks (lock_values.cpp) -------------------------------------------------
// Reads "AuthenticationMode" (4 bytes). Returns 1 when read.
int LockReadAuthenticationMode(HANDLE printer, DWORD* mode);
// Reads "rdmLock000InfoBit" (id 10418) or "rdmLock001InfoBit" (id 10426).
//   bits  out: the byte
// Returns 1 when read; 0 for any other id (nothing read).
int LockReadInfoBits(HANDLE printer, BYTE* bits, WORD id);
// Reads "LockDefaultData" into the work record's lock-default buffer. Only a
// value of exactly a DevmodeBuffer's size is taken; its variable-table slots
// are ignored (the buffer's stay zero).
// Returns 1 when taken; 0 when the context has no lock-default buffer, the
// value is missing or of another size (the buffer unchanged), or memory
// runs out.
int LockReadDefaultBlock(HANDLE printer, DrvContext* ctx);
// Writes the lock-default buffer as "LockDefaultData", its variable-table
// slots zero. Returns 1 when written; 0 without a buffer.
int LockWriteDefaultBlock(HANDLE printer, DrvContext* ctx);
// Writes the locked values of every lock that is on, in the lock order.
// Returns 1 when all were written (also when no lock is on); 0 at the first
// failed write (the earlier ones stay).
int LockSaveValues(HANDLE printer, DrvContext* ctx);

// Locked value i (0-18) in the lock order: its printer-data name, the lock
// bit it belongs to, and whether it is one of the two texts.
// Returns 1; 0 past the last value (nothing written).
int LockDescribeValue(size_t i, const WCHAR** name, WORD* lockBit, int* text);

// ---- Function enables (lock_enables.cpp) -------------------------------------
// Sets wdmSpecial1-16 (1200-1215) from "Function1"-"Function16" of the
// administrator's user-information file for the feature bits this build
// has, 0 for the others and for all from the first failure to find the file
// or its section on.
void LockLoadFunctionEnables(DrvContext* ctx);
// The per-user settings switch: its feature bit is off in this build, so it
// does nothing.
void LockLoadUserSettingsSwitch(DrvContext* ctx);

// ---- User code (user_code.cpp) -----------------------------------------------
// Loads the user code: from printer data when the print server keeps it
// ("ServerUse"), else from "TV00C170.ini" in the shared data folder.
// Returns 1 when loaded; 0 for a connection or a missing context.
int PdataLoadUserCode(DrvContext* ctx);
// Loads the user code from the printer's section of "TV00C170.ini" (the
// file created, or its missing keys written back from "MRUUserCode").
// Returns 1; 0 when memory runs out, no path or printer name can be had
// (no item changed then).
int PdataLoadUserCodeIni(DrvContext* ctx);
// The outside user-code provider probe; the provider is not part of this
// build. Returns 0.
int PdataProbeUserCodeProvider(DrvContext* ctx);
