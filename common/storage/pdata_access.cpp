// Thin printer-data and HKEY_LOCAL_MACHINE accessors of the storage code.
#include <cstring>

#include "storage/locks.h"
#include "storage/store_views.h"

int PdataRead(HANDLE printer, void* buffer, DWORD size, const WCHAR* name) {
  if (!buffer || size == 0 || !name) return 0;
  DWORD type = 0, needed = 0;
  return GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, static_cast<LPBYTE>(buffer), size, &needed) ==
                 ERROR_SUCCESS
             ? 1
             : 0;
}

int PdataReadZeroed(HANDLE printer, void* buffer, DWORD size, const WCHAR* name, DWORD* got) {
  if (got) *got = 0;
  if (!buffer || size == 0) return 0;
  // Zeroed first, so no byte of an earlier value survives a shorter one.
  std::memset(buffer, 0, size);
  if (!name) return 0;
  DWORD type = 0, needed = 0;
  DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, static_cast<LPBYTE>(buffer), size, &needed);
  if (rc != ERROR_SUCCESS || needed == 0 || needed > size) {
    // A longer value may have left a part of itself behind.
    std::memset(buffer, 0, size);
    return 0;
  }
  if (got) *got = needed;
  return 1;
}

int PdataWriteTyped(HANDLE printer, const void* data, DWORD size, DWORD type, const WCHAR* name) {
  if (!data || size == 0 || !name) return 0;
  if (SetPrinterDataW(printer, const_cast<LPWSTR>(name), type, const_cast<LPBYTE>(static_cast<const BYTE*>(data)),
                      size) != ERROR_SUCCESS)
    return 0;
  StoreViewsWritten(1, nullptr);
  return 1;
}

int PdataWriteBinary(HANDLE printer, const void* data, DWORD size, const WCHAR* name) {
  return PdataWriteTyped(printer, data, size, REG_BINARY, name);
}

int PdataWriteText(HANDLE printer, const WCHAR* text, DWORD bytes, const WCHAR* name) {
  return PdataWriteTyped(printer, text, bytes, REG_SZ, name);
}

int PdataReadMachineValue(const WCHAR* subKey, const WCHAR* name, void* buffer, DWORD size) {
  if (!subKey || !name || !buffer || size == 0) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyW(HKEY_LOCAL_MACHINE, subKey, &key) != ERROR_SUCCESS) return 0;
  DWORD type = 0, got = size;
  LSTATUS rc = RegQueryValueExW(key, name, nullptr, &type, static_cast<LPBYTE>(buffer), &got);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 1 : 0;
}

int PdataWriteMachineValue(const WCHAR* subKey, const WCHAR* name, const void* data, DWORD size, DWORD type) {
  if (!subKey || !name || !data) return 0;
  HKEY key = nullptr;
  if (RegCreateKeyW(HKEY_LOCAL_MACHINE, subKey, &key) != ERROR_SUCCESS) return 0;
  LSTATUS rc = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 1 : 0;
}
