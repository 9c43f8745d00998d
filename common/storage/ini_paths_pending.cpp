// Stand-ins for the storage paths and profile reads the context services
// need until the storage subsystem lands: the defaults ini sits beside the
// queue's driver file, the resource language is the context's language code,
// and the profile read is the plain platform call.
#include <cstring>

#include "settings/sys_env.h"
#include "storage/ini_paths.h"
#include "zplat/wstr.h"

WCHAR* SfileGetDefaultsIniPath(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  WCHAR* out = ctx->work->defaultsIniPath;
  constexpr size_t kUnits = sizeof ctx->work->defaultsIniPath / sizeof(WCHAR);
  out[0] = 0;
  const WCHAR* name = ctx->model ? MdlText(ctx->model, kMdlDefaultsIniName) : nullptr;
  if (!name || !name[0]) return out;
  if (name[1] == u':') {
    if (!zplat::wstr::copy(out, kUnits, name)) out[0] = 0;
    return out;
  }
  const DRIVER_INFO_3W* driver = ctx->work->driverInfo;
  void* fetched = nullptr;
  if (!driver) driver = static_cast<const DRIVER_INFO_3W*>(fetched = SysGetDriverInfo(ctx->printer, 3));
  const WCHAR* file = driver ? driver->pDriverPath : nullptr;
  if (file) {
    const size_t len = zplat::wstr::u16nlen(file, kUnits);
    size_t folder = 0;
    for (size_t i = 0; i < len; ++i)
      if (file[i] == u'\\') folder = i + 1;
    const size_t nameLen = zplat::wstr::u16nlen(name, kUnits);
    if (len < kUnits && folder > 0 && folder + nameLen < kUnits) {
      std::memcpy(out, file, folder * sizeof(WCHAR));
      std::memcpy(out + folder, name, nameLen * sizeof(WCHAR));
      out[folder + nameLen] = 0;
    }
  }
  SysFreeBlock(fetched);
  return out;
}

int SfileIsJapaneseResourceDll(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  const WCHAR* code = ctx->work->languageCode;
  return code[0] == u'j' && code[1] == u'p' && code[2] == 0 ? 1 : 0;
}

UINT ProfGetInt(const WCHAR* section, const WCHAR* key, INT def, const WCHAR* file) {
  return GetPrivateProfileIntW(section, key, def, file);
}
