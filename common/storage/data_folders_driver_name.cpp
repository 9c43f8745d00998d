#include <string_view>

#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "zplat/wstr.h"

WCHAR* PdataGetDriverName(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  WorkRecord* w = ctx->work;
  if (w->driverName[0] == 0) {
    const PRINTER_INFO_2W* info = w->printerInfo;
    void* fetched = nullptr;
    if (!info) info = static_cast<const PRINTER_INFO_2W*>(fetched = SysGetPrinterInfo(ctx->printer, 2));
    if (info) SysCachePrinterInfo(info, ctx);  // bounded: a name that does not fit stays empty
    SysFreeBlock(fetched);
  }
  if (w->driverName[0] == 0 && ctx->model) {
    const WCHAR* def = MdlText(ctx->model, kMdlDefaultDriverName);
    if (def) zplat::wstr::copy(w->driverName, 32, def);
  }
  return w->driverName;
}
