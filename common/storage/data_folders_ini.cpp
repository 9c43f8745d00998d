// The ini paths: the per-printer ini in a data folder, the defaults and
// install ini beside the driver.
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/data_folders_text.h"

using namespace sfile_text;

namespace {

WCHAR* PrinterIniPath(DrvContext* ctx, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver, bool ex) {
  if (!ctx || !ctx->work) return nullptr;
  WorkRecord* w = ctx->work;
  WCHAR* out = w->iniPath;
  const WCHAR* name = ctx->model ? MdlText(ctx->model, kMdlIniName) : nullptr;
  if (!name || !name[0]) {
    out[0] = 0;
    return out;
  }
  if (IsAbsolute(name)) {
    Join(out, kSfilePathUnits, name);
    return out;
  }
  // Contexts of the installation steps file into the machine's folder even
  // under terminal services; everyone else keeps a copy of their own.
  int terminal = ex ? SysIsTerminalServerForDriverCached(ctx->printer, driver) : SysIsTerminalServerCached(ctx->printer);
  bool perUser = terminal && !(w->kind & kKindInstallBit);
  WCHAR folder[kSfilePathUnits];
  DWORD len = 0;
  if (perUser)
    len = ex ? SfileGetUserDataDirEx(folder, kSfilePathUnits, ctx, info)
             : SfileGetUserDataDir(folder, kSfilePathUnits, ctx);
  if (!len)
    len = ex ? SfileGetSharedDataDirEx(folder, kSfilePathUnits, ctx, info)
             : SfileGetSharedDataDir(folder, kSfilePathUnits, ctx);
  if (!len || !Join(out, kSfilePathUnits, folder, u"\\", name)) out[0] = 0;
  return out;
}

int BuildPrinterIniPath(WCHAR* buffer, int perUser, HANDLE printer, const PRINTER_INFO_2W* info, bool ex) {
  if (!buffer) return 0;
  buffer[0] = 0;
  const DrvContext* tpl = CtxGetTemplate();
  const WCHAR* name = tpl && tpl->model ? MdlText(tpl->model, kMdlIniName) : nullptr;
  if (!name) return 0;
  WCHAR folder[kSfilePathUnits];
  DWORD len = 0;
  if (perUser == 1)
    len = ex ? SfileGetPrinterUserDataDirEx(folder, kSfilePathUnits, printer, info)
             : SfileGetPrinterUserDataDir(folder, kSfilePathUnits, printer);
  else
    len = ex ? SfileGetPrinterSharedDataDirEx(folder, kSfilePathUnits, printer, info)
             : SfileGetPrinterSharedDataDir(folder, kSfilePathUnits, printer);
  if (!len) return 0;
  return Join(buffer, kSfilePathUnits, folder, u"\\", name) ? 1 : 0;
}

// `name` when absolute, else `folder` followed by it, into out[260].
void BesideDriver(WCHAR* out, const WCHAR* folder, const WCHAR* name, bool absoluteAsIs) {
  out[0] = 0;
  if (!name || !name[0]) return;
  if (absoluteAsIs && IsAbsolute(name)) {
    Join(out, kSfilePathUnits, name);
    return;
  }
  if (folder && folder[0]) Join(out, kSfilePathUnits, folder, name);
}

}  // namespace

WCHAR* SfileGetPrinterIniPath(DrvContext* ctx) { return PrinterIniPath(ctx, nullptr, nullptr, false); }

WCHAR* SfileGetPrinterIniPathEx(DrvContext* ctx, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver) {
  return PrinterIniPath(ctx, info, driver, true);
}

int SfileBuildPrinterIniPath(WCHAR* buffer, void* ignored, int perUser, HANDLE printer) {
  (void)ignored;
  return BuildPrinterIniPath(buffer, perUser, printer, nullptr, false);
}

int SfileBuildPrinterIniPathEx(WCHAR* buffer, void* ignored, int perUser, HANDLE printer,
                               const PRINTER_INFO_2W* info) {
  (void)ignored;
  return BuildPrinterIniPath(buffer, perUser, printer, info, true);
}

WCHAR* SfileGetDefaultsIniPath(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  const WCHAR* name = ctx->model ? MdlText(ctx->model, kMdlDefaultsIniName) : nullptr;
  const WCHAR* folder = IsAbsolute(name) ? nullptr : SfileGetDriverDir(ctx);
  BesideDriver(ctx->work->defaultsIniPath, folder, name, true);
  return ctx->work->defaultsIniPath;
}

WCHAR* SfileGetDefaultsIniPathEx(DrvContext* ctx, const DRIVER_INFO_3W* driver) {
  if (!ctx || !ctx->work) return nullptr;
  const WCHAR* name = ctx->model ? MdlText(ctx->model, kMdlDefaultsIniName) : nullptr;
  const WCHAR* folder = IsAbsolute(name) ? nullptr : SfileGetDriverDirEx(ctx, driver);
  BesideDriver(ctx->work->defaultsIniPath, folder, name, true);
  return ctx->work->defaultsIniPath;
}

WCHAR* SfileBuildDefaultsIniPath(HANDLE printer, WCHAR* buffer) {
  if (!buffer) return nullptr;
  const DrvContext* tpl = CtxGetTemplate();
  const WCHAR* name = tpl && tpl->model ? MdlText(tpl->model, kMdlDefaultsIniName) : nullptr;
  WCHAR folder[kSfilePathUnits];
  folder[0] = 0;
  if (!IsAbsolute(name)) SfileQueryDriverDir(printer, folder, kSfilePathUnits);
  BesideDriver(buffer, folder, name, true);
  return buffer;
}

WCHAR* SfileGetInstallIniPath(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  const WCHAR* name = ctx->model ? MdlText(ctx->model, kMdlInstallIniName) : nullptr;
  BesideDriver(ctx->work->installIniPath, SfileGetDriverDir(ctx), name, false);
  return ctx->work->installIniPath;
}
