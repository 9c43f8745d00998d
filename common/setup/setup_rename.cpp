// A local queue whose name changed: its shared state carried over to the
// new name once.
#include "device/server_sync.h"
#include "setup/setup_batch.h"
#include "setup/setup_cleanup.h"
#include "setup/setup_files.h"
#include "setup/setup_install.h"
#include "setup/setup_internal.h"
#include "setup/setup_user.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/storage_services.h"

using namespace setup_detail;

namespace {

constexpr DWORD kBidiSectionUnits = 30720;

}  // namespace

int SetupHandleRename(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  HANDLE printer = ctx->printer;
  if (SysIsPrinterConnection(ctx) || SetupHasClientNameCtx(ctx)) return 0;
  auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(printer, 2));
  if (!info || !info->pPrinterName) {
    SysFreeBlock(info);
    return 0;
  }
  int handled = 0;
  if (!SetupIsServerSyncQueue(printer, info->pPrinterName)) {
    MutexScope m;
    WCHAR old[kNameUnits] = {};
    const bool known = PdataReadPrinterName(printer, old) != 0;
    // The rename is handled only when it can be recorded: without the right
    // to write printer data, every open would carry the state over again
    // and empty the preset list each time.
    if ((!known || !SameText(old, info->pPrinterName)) && PdataWriteDriverName(printer, info)) {
      const DWORD kind = ctx->work->kind;
      ctx->work->kind = kind | kKindInstallBit;
      SetupSeedPrinterIni(ctx, 0, nullptr);
      WCHAR bidi[kPathUnits];
      SetupMakeSharedDataPath(bidi, kPathUnits, u"TV00C171.ini", ctx);
      WCHAR section[kNameUnits];
      const WCHAR* now = PdataGetPrinterName(ctx);
      lstrcpynW(section, now ? now : u"", kNameUnits);
      if (known && old[0] && bidi[0] && section[0]) {
        WCHAR from[kNameUnits];
        lstrcpynW(from, old, kNameUnits);
        PdataNormalizeServerName(printer, from, kNameUnits);
        CopySection(bidi, from, bidi, section, kBidiSectionUnits);
      }
      SetupReimportDefaultSet(ctx, 0x10, -1);
      SetupRepairUserLists(ctx);
      SetupSaveDisplayDefaults(section, ctx);
      ctx->work->kind = kind;
      if (SetupStampInstall(printer, 1, 2, info, nullptr) == 1) {
        PdataWritePrinterName(printer, info);
        PdataWriteDriverName(printer, info);
        handled = 1;
      }
    }
  }
  SysFreeBlock(info);
  return handled;
}
