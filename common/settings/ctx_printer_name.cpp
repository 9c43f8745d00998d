// The printer's name as the context and the spooler give it.
#include <cstring>

#include "settings/context.h"
#include "settings/sys_env.h"
#include "storage/settings_file.h"
#include "storage/storage_services.h"
#include "zplat/wstr.h"

WCHAR* SysGetPrinterName(HANDLE printer, WCHAR* buffer, size_t units) {
  if (!buffer || units == 0) return buffer;
  buffer[0] = 0;  // a failed query or a name that does not fit leaves no stale text
  auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(printer, 2));
  if (info && info->pPrinterName && zplat::wstr::copy(buffer, units, info->pPrinterName))
    PdataNormalizeServerName(printer, buffer, units);
  else
    buffer[0] = 0;
  SysFreeBlock(info);
  return buffer;
}

WCHAR* SysGetPrinterNameAlloc(HANDLE printer) {
  DWORD needed = 0;
  if (GetPrinterW(printer, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return nullptr;
  auto* block = static_cast<BYTE*>(SysAllocZero(needed));
  if (!block) return nullptr;
  WCHAR* name = nullptr;
  DWORD again = 0;
  if (GetPrinterW(printer, 2, block, needed, &again)) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block);
    if (info->pPrinterName) {
      size_t units = zplat::wstr::u16len(info->pPrinterName) + 1;
      if ((name = static_cast<WCHAR*>(SysAllocZero(units * sizeof(WCHAR)))))
        std::memcpy(name, info->pPrinterName, units * sizeof(WCHAR));
    }
  }
  SysFreeBlock(block);
  return name;
}

WCHAR* CtxGetPrinterNameFrom(DrvContext* ctx, const PRINTER_INFO_2W* info) {
  if (!ctx || !ctx->work) return nullptr;
  WCHAR* buffer = ctx->work->printerName;
  if (buffer[0] == 0) {
    if (info && info->pPrinterName) {
      if (!zplat::wstr::copy(buffer, 261, info->pPrinterName)) buffer[0] = 0;
    } else {
      SysGetPrinterName(ctx->printer, buffer, 261);
    }
  }
  return buffer;
}

WCHAR* CtxGetPrinterName(void* ignored, DrvContext* ctx) {
  return CtxGetPrinterNameFrom(ctx, ctx && ctx->work ? ctx->work->printerInfo : nullptr);
}

// Per-language sections are named by the display language's code.
const WCHAR* CtxGetLangSection(DrvContext* ctx) { return UlistGetLanguageSection(ctx); }
