// Path builders in the system folder and the driver file's folder.
#include "settings/context.h"
#include "settings/sys_env.h"
#include "setup/setup_files.h"
#include "setup/setup_paths.h"
#include "setup/setup_services.h"
#include "storage/data_folders.h"

namespace {

constexpr size_t kPathUnits = MAX_PATH;

// The builders' one joining rule: folder, a backslash and name into
// buffer[size] when the folder is known and the whole fits with its
// terminator; else the empty text, so no caller ever opens a cut path.
WCHAR* JoinFolder(WCHAR* buffer, size_t size, const WCHAR* folder, size_t folderLen, const WCHAR* name) {
  buffer[0] = 0;
  const size_t nameLen = static_cast<size_t>(lstrlenW(name));
  if (folderLen == 0 || folderLen >= size || folderLen + 1 + nameLen + 1 > size) return buffer;
  for (size_t i = 0; i < folderLen; ++i) buffer[i] = folder[i];
  buffer[folderLen] = u'\\';
  for (size_t i = 0; i < nameLen; ++i) buffer[folderLen + 1 + i] = name[i];
  buffer[folderLen + 1 + nameLen] = 0;
  return buffer;
}

}  // namespace

WCHAR* SetupMakeSystemPath(WCHAR* buffer, size_t size, const WCHAR* name) {
  if (!buffer || size == 0) return buffer;
  buffer[0] = 0;
  if (!name) return buffer;
  WCHAR folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  size_t nameLen = static_cast<size_t>(lstrlenW(name));
  if (n == 0 || n >= MAX_PATH || n + 1 + nameLen + 1 > size) return buffer;
  for (UINT i = 0; i < n; ++i) buffer[i] = folder[i];
  buffer[n] = u'\\';
  for (size_t i = 0; i < nameLen; ++i) buffer[n + 1 + i] = name[i];
  buffer[n + 1 + nameLen] = 0;
  return buffer;
}

WCHAR* SetupMakeWindowsPath(WCHAR* buffer, size_t units, const WCHAR* fileName) {
  if (!buffer || !fileName || units == 0) return buffer;
  WCHAR folder[kPathUnits] = {};
  UINT n = GetWindowsDirectoryW(folder, kPathUnits);
  return JoinFolder(buffer, units, folder, n < kPathUnits ? n : 0, fileName);
}

WCHAR* SetupMakeSharedDataPath(WCHAR* buffer, size_t size, const WCHAR* name, DrvContext* ctx) {
  if (!buffer || !name || size == 0) return buffer;
  WCHAR folder[kPathUnits] = {};
  DWORD n = 0;
  // Systems before NT 5 have no shared data folder: the files live beside
  // the system's own.
  if (SysIsNt5OrLater())
    n = SfileGetSharedDataDir(folder, kPathUnits, ctx);
  else
    n = GetSystemDirectoryW(folder, kPathUnits);
  return JoinFolder(buffer, size, folder, n < kPathUnits ? lstrlenW(folder) : 0, name);
}

WCHAR* SetupGetBatchIniPath(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  WCHAR* out = ctx->work->batchIniPath;
  WCHAR folder[kPathUnits] = {};
  UINT n = GetSystemDirectoryW(folder, kPathUnits);
  // A system folder too long for the field leaves the path empty rather
  // than running past the work record's 260 units.
  return JoinFolder(out, kPathUnits, folder, n < kPathUnits ? n : 0, u"ZELT.ini");
}

WCHAR* SetupMakeDriverPathFrom(WCHAR* buffer, size_t size, const WCHAR* name, HANDLE printer,
                               const DRIVER_INFO_3W* driver) {
  if (!buffer || size == 0 || !name) return buffer;
  void* fetched = nullptr;
  if (!driver) driver = static_cast<const DRIVER_INFO_3W*>(fetched = SysGetDriverInfo(printer, 3));
  const WCHAR* file = driver ? driver->pDriverPath : nullptr;
  if (file) {
    size_t folder = 0, len = static_cast<size_t>(lstrlenW(file));
    for (size_t i = 0; i < len; ++i)
      if (file[i] == u'\\') folder = i + 1;
    size_t nameLen = static_cast<size_t>(lstrlenW(name));
    // A path that does not fit gives the empty text, as the other builders.
    buffer[0] = 0;
    if (folder + nameLen + 1 <= size) {
      for (size_t i = 0; i < folder; ++i) buffer[i] = file[i];
      for (size_t i = 0; i < nameLen; ++i) buffer[folder + i] = name[i];
      buffer[folder + nameLen] = 0;
    }
  }
  SysFreeBlock(fetched);
  return buffer;
}
