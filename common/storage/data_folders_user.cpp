// The per-user folders: the user's profile, the per-user data folder in it
// (used under terminal services) and the LocalLow folder.
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/data_folders_text.h"

using namespace sfile_text;

namespace {

// The pseudo handles of the calling thread and process.
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

using GetProfileDirFn = BOOL(WINAPI*)(HANDLE, LPWSTR, LPDWORD);
using KnownFolderFn = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
using TaskFreeFn = void(WINAPI*)(LPVOID);

// UserEnv's profile call, from a module held for the process's life: a
// system module whose export never moves, and loading it for each ask was
// most of an ask's cost. Null when it could not be had; the caller then
// loads it each time, as before.
GetProfileDirFn HeldProfileCall() {
  static const GetProfileDirFn held = [] {
    HMODULE userEnv = LoadLibraryW(u"UserEnv.dll");
    if (!userEnv) return GetProfileDirFn{};
    auto fn = reinterpret_cast<GetProfileDirFn>(GetProcAddress(userEnv, "GetUserProfileDirectoryW"));
    if (!fn) FreeLibrary(userEnv);
    return fn;
  }();
  return held;
}

// The profile folder through UserEnv, with the impersonated user's token
// when the thread has one, else the process's. The token is opened at each
// ask: the answer follows whoever the thread runs as now.
bool ProfileDir(WCHAR* buffer, DWORD units) {
  GetProfileDirFn getDir = HeldProfileCall();
  HMODULE userEnv = nullptr;
  if (!getDir) {
    userEnv = LoadLibraryW(u"UserEnv.dll");
    if (!userEnv) return false;
    getDir = reinterpret_cast<GetProfileDirFn>(GetProcAddress(userEnv, "GetUserProfileDirectoryW"));
  }
  bool ok = false;
  HANDLE token = nullptr;
  BOOL opened = OpenThreadToken(kCurrentThread, TOKEN_QUERY, TRUE, &token);
  if (!opened && GetLastError() == ERROR_NO_TOKEN) opened = OpenProcessToken(kCurrentProcess, TOKEN_QUERY, &token);
  if (opened && getDir) {
    DWORD size = units;
    ok = getDir(token, buffer, &size) != FALSE && Len(buffer, units) < units;
  }
  if (opened) CloseHandle(token);
  if (userEnv) FreeLibrary(userEnv);
  return ok;
}

int QueryProfile(WCHAR* buffer, DWORD units, HANDLE printer, int strict, const PRINTER_INFO_2W* info,
                 bool haveInfo) {
  if (!buffer || units == 0) return 0;
  if (ProfileDir(buffer, units)) return 1;
  buffer[0] = 0;
  if (strict) return 0;
  DWORD len = haveInfo ? SfileResolvePrinterSharedDataDirEx(buffer, units, printer, info)
                       : SfileResolvePrinterSharedDataDir(buffer, units, printer);
  return len ? 1 : 0;
}

DWORD UserDataDir(WCHAR* buffer, DWORD units, HANDLE printer, const PRINTER_INFO_2W* info, bool haveInfo) {
  if (!buffer || units == 0) return 0;
  WCHAR profile[kSfilePathUnits];
  if (QueryProfile(profile, kSfilePathUnits, printer, 1, info, haveInfo)) {
    if (!Join(buffer, units, profile, u"\\_zelt")) return 0;
    return static_cast<DWORD>(Len(buffer, units));
  }
  // Without a profile the user shares the machine's folder.
  return haveInfo ? SfileResolvePrinterSharedDataDirEx(buffer, units, printer, info)
                  : SfileResolvePrinterSharedDataDir(buffer, units, printer);
}

DWORD ContextUserDataDir(WCHAR* buffer, DWORD units, DrvContext* ctx, const PRINTER_INFO_2W* info,
                         bool haveInfo) {
  if (!buffer || units == 0 || !ctx || !ctx->work) return 0;
  const WCHAR* ini = ctx->work->iniPath;
  if (IsAbsolute(ini)) {
    // The folder of the ini path already formed: one ini for the context's life.
    size_t len = Len(ini, kSfilePathUnits);
    size_t cut = 0;
    for (size_t i = 0; i < len; ++i)
      if (ini[i] == u'\\') cut = i;
    if (cut > 0 && cut < units && len < kSfilePathUnits) {
      for (size_t i = 0; i < cut; ++i) buffer[i] = ini[i];
      buffer[cut] = 0;
      return static_cast<DWORD>(cut);
    }
  }
  return UserDataDir(buffer, units, ctx->printer, info, haveInfo);
}

}  // namespace

int SfileQueryProfileDir(WCHAR* buffer, DWORD units, HANDLE printer, int strict) {
  return QueryProfile(buffer, units, printer, strict, nullptr, false);
}
int SfileQueryProfileDirEx(WCHAR* buffer, DWORD units, HANDLE printer, int strict, const PRINTER_INFO_2W* info) {
  return QueryProfile(buffer, units, printer, strict, info, true);
}
int SfileGetUserProfileDir(WCHAR* buffer, DWORD units, HANDLE printer) {
  return QueryProfile(buffer, units, printer, 0, nullptr, false);
}
int SfileGetUserProfileDirEx(WCHAR* buffer, DWORD units, HANDLE printer, const PRINTER_INFO_2W* info) {
  return QueryProfile(buffer, units, printer, 0, info, true);
}
int SfileGetUserProfileDirStrict(WCHAR* buffer, DWORD units, HANDLE printer, const PRINTER_INFO_2W* info) {
  return QueryProfile(buffer, units, printer, 1, info, info != nullptr);
}

DWORD SfileGetPrinterUserDataDir(WCHAR* buffer, DWORD units, HANDLE printer) {
  return UserDataDir(buffer, units, printer, nullptr, false);
}
DWORD SfileGetPrinterUserDataDirEx(WCHAR* buffer, DWORD units, HANDLE printer, const PRINTER_INFO_2W* info) {
  return UserDataDir(buffer, units, printer, info, true);
}

DWORD SfileGetUserDataDir(WCHAR* buffer, DWORD units, DrvContext* ctx) {
  return ContextUserDataDir(buffer, units, ctx, nullptr, false);
}
DWORD SfileGetUserDataDirEx(WCHAR* buffer, DWORD units, DrvContext* ctx, const PRINTER_INFO_2W* info) {
  return ContextUserDataDir(buffer, units, ctx, info, true);
}

int SfileGetLocalLowDir(WCHAR* buffer, DWORD units) {
  if (!buffer || units == 0) return 0;
  HMODULE shell = LoadLibraryW(u"shell32.dll");
  HMODULE ole = LoadLibraryW(u"ole32.dll");
  int result = 0;
  auto known = shell ? reinterpret_cast<KnownFolderFn>(GetProcAddress(shell, "SHGetKnownFolderPath")) : nullptr;
  auto taskFree = ole ? reinterpret_cast<TaskFreeFn>(GetProcAddress(ole, "CoTaskMemFree")) : nullptr;
  if (known && taskFree) {
    PWSTR path = nullptr;
    if (known(FOLDERID_LocalAppDataLow, 0, nullptr, &path) == S_OK && path) {
      if (Len(path, units) < units) result = Join(buffer, units, path) ? 1 : 0;
    }
    if (path) taskFree(path);
  }
  if (ole) FreeLibrary(ole);
  if (shell) FreeLibrary(shell);
  return result;
}
