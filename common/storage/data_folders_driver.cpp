// The driver folder and the files beside the driver: resource libraries,
// help file, any file by name. All share the work record's driver-folder
// buffer, formed again on every call.
#include "model/model_image.h"
#include "settings/host_services.h"
#include "settings/languages.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/data_folders_text.h"
#include "storage/pdata_help_file.h"
#include "storage/pass_folder_memo.h"

using namespace sfile_text;

namespace {

constexpr DWORD kFolderUnits = kSfilePathUnits;

// The folder of `driver`'s driver file with its trailing backslash, else the
// fallback below the system folder, into out[units].
void DriverDir(WCHAR* out, DWORD units, const DRIVER_INFO_3W* driver) {
  out[0] = 0;
  const WCHAR* file = driver ? driver->pDriverPath : nullptr;
  if (file) {
    size_t len = Len(file, kFolderUnits);
    size_t folder = 0;  // units up to and including the last backslash
    for (size_t i = 0; i < len; ++i)
      if (file[i] == u'\\') folder = i + 1;
    if (len < kFolderUnits && folder > 0 && folder < units) {
      for (size_t i = 0; i < folder; ++i) out[i] = file[i];
      out[folder] = 0;
      return;
    }
    if (len < kFolderUnits && folder > 0) return;  // a folder that does not fit the caller's buffer
  }
  WCHAR system[kFolderUnits];
  UINT len = GetSystemDirectoryW(system, kFolderUnits);
  if (len == 0 || len >= kFolderUnits) return;
  Join(out, units, system, u"\\spool\\drivers\\w32x86\\2\\");
}

// The folder a read pass found for a queue: one build asks for it a dozen
// times, each a driver record fetched and copied. Kept only when the
// spooler answered: a folder formed from the fallback is asked again.
// Handles are not reused while open, so the queue handle names the same
// queue for the pass.
thread_local PassFolderMemo t_folderMemo;

void QueryDir(HANDLE printer, WCHAR* out, DWORD units) {
  if (t_folderMemo.Get(printer, out, units)) return;
  const ULONGLONG stamp = zplat_ReadPassStamp();
  auto* driver = static_cast<DRIVER_INFO_3W*>(SysGetDriverInfo(printer, 3));
  DriverDir(out, units, driver);
  SysFreeBlock(driver);
  if (driver) t_folderMemo.Put(stamp, printer, out, units);
}

// The driver folder buffer followed by `file`; emptied when it does not fit.
WCHAR* AppendToFolder(DrvContext* ctx, const WCHAR* file) {
  WCHAR* folder = SfileGetDriverDir(ctx);
  if (!folder) return nullptr;
  if (!file || !file[0] || !folder[0] || !Join(folder, kFolderUnits, folder, file)) folder[0] = 0;
  return folder;
}

}  // namespace

WCHAR* SfileGetDriverDir(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  WCHAR* out = ctx->work->driverFolder;
  if (ctx->work->driverInfo) {
    DriverDir(out, kFolderUnits, ctx->work->driverInfo);
  } else {
    QueryDir(ctx->printer, out, kFolderUnits);
  }
  return out;
}

WCHAR* SfileGetDriverDirEx(DrvContext* ctx, const DRIVER_INFO_3W* driver) {
  if (!ctx || !ctx->work) return nullptr;
  DriverDir(ctx->work->driverFolder, kFolderUnits, driver);
  return ctx->work->driverFolder;
}

WCHAR* SfileQueryDriverDir(HANDLE printer, WCHAR* buffer, DWORD units) {
  if (!buffer || units == 0) return buffer;
  QueryDir(printer, buffer, units);
  return buffer;
}

WCHAR* SfileQueryDriverDirEx(HANDLE printer, WCHAR* buffer, DWORD units, const DRIVER_INFO_3W* driver) {
  (void)printer;
  if (!buffer || units == 0) return buffer;
  DriverDir(buffer, units, driver);
  return buffer;
}

WCHAR* SfileGetDriverFilePath(DrvContext* ctx, const WCHAR* file) { return AppendToFolder(ctx, file); }

WCHAR* SfileBuildDriverFilePath(HANDLE printer, WCHAR* buffer, const WCHAR* file) {
  if (!buffer) return nullptr;
  QueryDir(printer, buffer, kFolderUnits);
  if (!file || !buffer[0] || !Join(buffer, kFolderUnits, buffer, file)) buffer[0] = 0;
  return buffer;
}

WCHAR* SfileGetLanguageDllPath(DrvContext* ctx) {
  WCHAR* path = AppendToFolder(ctx, MdlGetUiResDllName(ctx));
  if (!path || !path[0]) return path;
  size_t len = Len(path, kFolderUnits);
  size_t fileStart = 0;
  size_t dot = len;  // none yet
  for (size_t i = 0; i < len; ++i) {
    if (path[i] == u'\\') {
      fileStart = i + 1;
      dot = len;
    } else if (path[i] == u'.') {
      dot = i;
    }
  }
  const WCHAR* code = TblLangCodeForItem(ctx);
  // Only a file name with two characters before its dot carries a code; any
  // other is left as the model names it.
  if (dot < len && dot >= fileStart + 2 && code && Len(code, 3) == 2) {
    path[dot - 2] = code[0];
    path[dot - 1] = code[1];
  }
  return path;
}

WCHAR* SfileGetNeutralDllPath(DrvContext* ctx) {
  WCHAR* path = AppendToFolder(ctx, MdlGetUiResDllName(ctx));
  if (!path) return path;
  size_t len = Len(path, kFolderUnits);
  if (len >= 8) {
    path[len - 8] = u'C';
    path[len - 6] = u'X';
    path[len - 5] = u'X';
  }
  return path;
}

WCHAR* SfileGetHelpFilePath(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  WCHAR name[kFolderUnits];
  if (PdataReadHelpFileName(name, sizeof name, ctx) && name[0]) return AppendToFolder(ctx, name);
  WCHAR* path = SfileGetLanguageDllPath(ctx);
  if (!path) return path;
  size_t len = Len(path, kFolderUnits);
  if (len >= 3) {
    const WCHAR* ext = CtxUsesHtmlHelp(ctx) ? u"chm" : u"hlp";
    for (size_t i = 0; i < 3; ++i) path[len - 3 + i] = ext[i];
  }
  return path;
}

int SfileIsJapaneseResourceDll(DrvContext* ctx) {
  const WCHAR* path = SfileGetLanguageDllPath(ctx);
  if (!path) return 0;
  size_t len = Len(path, kFolderUnits);
  if (len < 6) return 0;
  WCHAR a = path[len - 6];
  WCHAR b = path[len - 5];
  return (a == u'j' || a == u'J') && (b == u'p' || b == u'P') ? 1 : 0;
}

WCHAR* SfileGetLanguageCode(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  WCHAR* out = ctx->work->languageCode;
  const WCHAR* code = TblLangCodeForItem(ctx);
  if (!code || !zplat::wstr::copy(out, sizeof ctx->work->languageCode / sizeof(WCHAR), code))
    Join(out, sizeof ctx->work->languageCode / sizeof(WCHAR), u"us");
  return out;
}

UINT SfileGetSystemDir(WCHAR* buffer, DWORD units, DrvContext* ctx) {
  (void)ctx;
  if (!buffer) return 0;
  return GetSystemDirectoryW(buffer, units);
}
