// Path builders in the system folder and the driver file's folder.
#include "settings/context.h"
#include "settings/sys_env.h"
#include "setup/setup_paths.h"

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
