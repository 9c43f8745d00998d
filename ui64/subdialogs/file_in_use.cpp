// Whether a settings file is one of the printer's listed preset or quality
// files. The files are compared by identity (volume and file index), so any
// form of the same file's path matches, and nothing is written: marking the
// files would rewrite every listed file and leave marks behind after a
// crash.
#include "storage/user_lists.h"
#include "subdialogs/subdialog.h"

namespace {

struct Identity {
  DWORD volume;
  DWORD high;
  DWORD low;
  bool operator==(const Identity&) const = default;
};

bool IdentityOf(const WCHAR* path, Identity& id) {
  if (!path || !path[0]) return false;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  id = Identity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return ok;
}

// One list of the per-printer ini: `count` entries named by `format`.
bool Listed(DrvContext* ctx, const Identity& target, int count, WCHAR* (*format)(WCHAR*, int, int)) {
  for (int n = 0; n < count; ++n) {
    WCHAR key[32];
    WCHAR path[kUlistPathUnits];
    format(key, n, 0);
    Identity id{};
    if (UlistReadEntryPath(ctx, key, path) && IdentityOf(path, id) && id == target) return true;
  }
  return false;
}

}  // namespace

int DlgIsSettingsFileInUse(DrvContext* ctx, const WCHAR* path) {
  Identity target{};
  if (!ctx || !IdentityOf(path, target)) return 0;
  return Listed(ctx, target, UlistGetPresetCount(ctx), &UlistFormatPresetKey) ||
                 Listed(ctx, target, UlistGetQualityCount(ctx), &UlistFormatQualityKey)
             ? 1
             : 0;
}
