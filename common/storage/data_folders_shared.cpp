// The shared data folder: what a print server names for its connections,
// what the installation recorded in the driver's key, else the default
// beside the system drive's root.
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/data_folders_text.h"
#include "storage/pass_folder_memo.h"

using namespace sfile_text;

namespace {

constexpr WCHAR kDriverKey[] = u"SOFTWARE\\TORVA\\ZeltDrv";
constexpr WCHAR kClientValue[] = u"_ZELTDirectoryClient";
constexpr WCHAR kDirectoryValue[] = u"_ZELTDirectory";

// Registry value, else the default: the steps after the connection's value.
DWORD ReadRegistryOrDefault(WCHAR* buffer, DWORD units) {
  WCHAR value[kSfilePathUnits];
  DWORD bytes = (units < kSfilePathUnits ? units : kSfilePathUnits) * sizeof(WCHAR);
  if (PdataReadDriverKey(kDirectoryValue, value, bytes) && value[0]) {
    // An empty value counts as absent; the value names the folder whole.
    if (Join(buffer, units, value)) return static_cast<DWORD>(Len(buffer, units));
  }
  return SfileGetDefaultDataDir(buffer, units);
}

// The folder found last on this thread, for its read pass: every ini path
// asks for it.
thread_local PassFolderMemo t_found;

DWORD RegistryOrDefault(WCHAR* buffer, DWORD units) {
  if (t_found.Get(nullptr, buffer, units)) return static_cast<DWORD>(Len(buffer, units));
  const ULONGLONG stamp = zplat_ReadPassStamp();
  const DWORD length = ReadRegistryOrDefault(buffer, units);
  if (length > 0 && length < units) t_found.Put(stamp, nullptr, buffer, units);
  return length;
}

DWORD Resolve(WCHAR* buffer, DWORD units, HANDLE printer, bool connection, const PRINTER_INFO_2W* info,
              bool haveInfo) {
  if (!buffer || units == 0) return 0;
  buffer[0] = 0;
  if (connection) {
    int found = haveInfo ? PdataResolveDataDirValue(printer, kClientValue, buffer, units, info)
                         : PdataResolveDataDirValueCtx(printer, kClientValue, buffer, units);
    if (found == 1 && buffer[0]) return static_cast<DWORD>(Len(buffer, units));
    buffer[0] = 0;
  }
  return RegistryOrDefault(buffer, units);
}

}  // namespace

DWORD SfileGetDefaultDataDir(WCHAR* buffer, DWORD units) {
  if (!buffer || units == 0) return 0;
  buffer[0] = 0;
  WCHAR system[kSfilePathUnits];
  UINT len = GetSystemDirectoryW(system, kSfilePathUnits);
  if (len < 3 || len >= kSfilePathUnits) return 0;
  system[3] = 0;  // the drive's root, "C:\"
  if (!Join(buffer, units, system, u"_zelt")) return 0;
  return static_cast<DWORD>(Len(buffer, units));
}

DWORD SfileResolveSharedDataDir(WCHAR* buffer, DWORD units, DrvContext* ctx) {
  if (!ctx) return 0;
  return Resolve(buffer, units, ctx->printer, SysIsPrinterConnection(ctx) != 0, nullptr, false);
}

DWORD SfileResolveSharedDataDirEx(WCHAR* buffer, DWORD units, DrvContext* ctx, const PRINTER_INFO_2W* info) {
  if (!ctx) return 0;
  const PRINTER_INFO_2W* record = info ? info : (ctx->work ? ctx->work->printerInfo : nullptr);
  bool connection = record ? SysInfoHasServer(record) != 0 : SysIsPrinterConnection(ctx) != 0;
  return Resolve(buffer, units, ctx->printer, connection, record, true);
}

DWORD SfileResolvePrinterSharedDataDir(WCHAR* buffer, DWORD units, HANDLE printer) {
  return Resolve(buffer, units, printer, SysIsPrinterConnectionH(printer) != 0, nullptr, false);
}

DWORD SfileResolvePrinterSharedDataDirEx(WCHAR* buffer, DWORD units, HANDLE printer, const PRINTER_INFO_2W* info) {
  bool connection = info ? SysInfoHasServer(info) != 0 : SysIsPrinterConnectionH(printer) != 0;
  return Resolve(buffer, units, printer, connection, info, true);
}

// Systems older than Windows 2000, where the folder was the system folder,
// never run this driver: the Get forms are the Resolve forms.
DWORD SfileGetSharedDataDir(WCHAR* buffer, DWORD units, DrvContext* ctx) {
  return SfileResolveSharedDataDir(buffer, units, ctx);
}
DWORD SfileGetSharedDataDirEx(WCHAR* buffer, DWORD units, DrvContext* ctx, const PRINTER_INFO_2W* info) {
  return SfileResolveSharedDataDirEx(buffer, units, ctx, info);
}
DWORD SfileGetPrinterSharedDataDir(WCHAR* buffer, DWORD units, HANDLE printer) {
  return SfileResolvePrinterSharedDataDir(buffer, units, printer);
}
DWORD SfileGetPrinterSharedDataDirEx(WCHAR* buffer, DWORD units, HANDLE printer, const PRINTER_INFO_2W* info) {
  return SfileResolvePrinterSharedDataDirEx(buffer, units, printer, info);
}

namespace {

int ResolveValue(HANDLE printer, const WCHAR* valueName, WCHAR* buffer, DWORD units, const PRINTER_INFO_2W* info,
                 bool haveInfo) {
  auto* value = static_cast<WCHAR*>(SysAllocZero(kSfilePathUnits * sizeof(WCHAR)));
  auto* folder = static_cast<WCHAR*>(SysAllocZero(kSfilePathUnits * sizeof(WCHAR)));
  int result = 0;
  if (!value || !folder) {
    result = -1;
  } else {
    DWORD type = 0;
    DWORD needed = 0;
    DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(valueName), &type, reinterpret_cast<LPBYTE>(value),
                               kSfilePathUnits * sizeof(WCHAR), &needed);
    // A text stored without its terminator is ended inside the buffer; one
    // that fills all of it was longer than any usable folder.
    bool read = rc == ERROR_SUCCESS && Len(value, kSfilePathUnits) < kSfilePathUnits && value[0];
    bool checkAndAppend = true;
    if (!read) {
      result = 0;
      checkAndAppend = false;
    } else if (StartsNoCase(value, u"%SYSTEMROOT%")) {
      WCHAR windows[kSfilePathUnits];
      UINT len = GetWindowsDirectoryW(windows, kSfilePathUnits);
      result = (len > 0 && len < kSfilePathUnits && Join(folder, kSfilePathUnits, windows, value + 12)) ? 1 : 0;
      checkAndAppend = result == 1;
    } else if (StartsNoCase(value, u"%USERPROFILE%")) {
      // The per-user folder replaces the whole value: it already ends in
      // "_zelt", and the text after the prefix is not used. Only the
      // profile's own folder will do: the per-user folder's fallback is the
      // shared folder, which for a connection is this very value again.
      WCHAR profile[kSfilePathUnits];
      if (!(haveInfo ? SfileGetUserProfileDirStrict(profile, kSfilePathUnits, printer, info)
                     : SfileGetUserProfileDirStrict(profile, kSfilePathUnits, printer)) ||
          !Join(folder, kSfilePathUnits, profile, u"\\_zelt"))
        result = -1;
      else
        result = (Len(folder, kSfilePathUnits) + 41 < kSfilePathUnits) ? 1 : 0;
      checkAndAppend = false;
    } else {
      result = Join(folder, kSfilePathUnits, value) ? 1 : 0;
      checkAndAppend = result == 1;
    }
    if (checkAndAppend) {
      size_t len = Len(folder, kSfilePathUnits);
      result = 0;
      if (len + 47 < kSfilePathUnits) {
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW(folder, &found);
        if (find != INVALID_HANDLE_VALUE) {
          FindClose(find);
          const WCHAR* sep = folder[len - 1] == u'\\' ? u"" : u"\\";
          result = Join(folder, kSfilePathUnits, folder, sep, u"_zelt") ? 1 : 0;
        }
      }
    }
    if (result == 1 && buffer && Len(folder, kSfilePathUnits) < units) Join(buffer, units, folder);
  }
  SysFreeBlock(value);
  SysFreeBlock(folder);
  return result;
}

}  // namespace

int PdataResolveDataDirValue(HANDLE printer, const WCHAR* valueName, WCHAR* buffer, DWORD units,
                             const PRINTER_INFO_2W* info) {
  if (!valueName) return 0;
  return ResolveValue(printer, valueName, buffer, units, info, true);
}

int PdataResolveDataDirValueCtx(HANDLE printer, const WCHAR* valueName, WCHAR* buffer, DWORD units) {
  if (!valueName) return 0;
  return ResolveValue(printer, valueName, buffer, units, nullptr, false);
}

int PdataReadDriverKey(const WCHAR* valueName, WCHAR* buffer, DWORD bytes) {
  if (!buffer || bytes < sizeof(WCHAR)) return 0;
  const DWORD units = bytes / sizeof(WCHAR);
  buffer[0] = 0;
  HKEY key = nullptr;
  if (RegOpenKeyW(HKEY_LOCAL_MACHINE, kDriverKey, &key) != ERROR_SUCCESS) return 0;
  DWORD type = 0;
  DWORD got = units * sizeof(WCHAR);
  LSTATUS rc = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &got);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) {
    buffer[0] = 0;
    return 0;
  }
  DWORD gotUnits = got / sizeof(WCHAR);
  if (gotUnits > units) gotUnits = units;
  if (Len(buffer, gotUnits) == gotUnits) {
    // No terminator among the units read: end the text inside the buffer,
    // unless it fills the buffer, when it was longer than the buffer.
    if (gotUnits == units) {
      buffer[0] = 0;
      return 0;
    }
    buffer[gotUnits] = 0;
  }
  return 1;
}

int PdataWriteDriverKey(const WCHAR* valueName, const WCHAR* text, DWORD bytes) {
  if (!text) return 0;
  HKEY key = nullptr;
  if (RegCreateKeyW(HKEY_LOCAL_MACHINE, kDriverKey, &key) != ERROR_SUCCESS) return 0;
  LSTATUS rc = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 1 : 0;
}
