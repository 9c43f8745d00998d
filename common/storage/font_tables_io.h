// Printer-data primitives of the font tables and custom media: bounded,
// zero-filled reads and binary writes, and the settings-mutex guard.
#pragma once

#include "settings/context.h"
#include "settings/sys_env.h"
#include "zplat/zplat.h"

// Holds the settings mutex for a scope (recursive, so the class passes may
// call in holding it or not).
class FtblMutexGuard {
 public:
  explicit FtblMutexGuard(DrvContext* ctx) : ctx_(ctx) { SysAcquireSettingsMutex(ctx_); }
  ~FtblMutexGuard() { SysReleaseSettingsMutex(ctx_); }
  FtblMutexGuard(const FtblMutexGuard&) = delete;
  FtblMutexGuard& operator=(const FtblMutexGuard&) = delete;

 private:
  DrvContext* ctx_;
};

// Reads a value of at most `size` bytes into `buffer`, zero-filled first
// and again on failure, so no stale byte survives; a shorter value leaves
// the rest zero. The value's type is not checked.
//   got  out, optional: bytes read
// Returns ERROR_SUCCESS; ERROR_FILE_NOT_FOUND for a missing or empty value;
// ERROR_MORE_DATA for a longer one; another spooler error.
DWORD FtblReadValue(HANDLE printer, const WCHAR* name, void* buffer, DWORD size, DWORD* got);
// Reads a 2-byte count (a 1-byte value is zero-extended).
DWORD FtblReadCount(HANDLE printer, const WCHAR* name, DWORD* count);
// Writes `bytes` bytes as REG_BINARY. Returns the spooler's code.
DWORD FtblWriteValue(HANDLE printer, const WCHAR* name, const void* data, DWORD bytes);
// Writes a 2-byte little-endian count.
DWORD FtblWriteCount(HANDLE printer, const WCHAR* name, DWORD count);
