// The context build: a context copied from the static template, with its own
// item, page and model-record copies, a work record, and for devmode modes
// 0-3 the model image and a DEVMODE buffer. A build that cannot allocate any
// of these fails whole and frees what it made: every other part of the
// driver dereferences these members without checking.
#include <cstring>
#include <vector>

#include "device/job_control.h"
#include "model/model_image.h"
#include "model/rules.h"
#include "settings/exclusion_builds.h"
#include "settings/ctx_internal.h"
#include "settings/ctx_services.h"
#include "settings/devmode_fonts.h"
#include "settings/devmode_records.h"
#include "settings/item_copy.h"
#include "settings/sys_env.h"
#include "setup/setup_services.h"
#include "storage/data_folders.h"
#include "storage/library_storage.h"
#include "storage/storage_classes.h"
#include "zplat/wstr.h"

namespace {

using zplat::wstr::u16len;

// Copies a NUL-terminated text into `out`, advancing it; NULL stays NULL.
WCHAR* takeText(const WCHAR* text, BYTE*& out) {
  if (!text) return nullptr;
  size_t bytes = (u16len(text) + 1) * sizeof(WCHAR);
  std::memcpy(out, text, bytes);
  WCHAR* copy = reinterpret_cast<WCHAR*>(out);
  out += bytes;
  return copy;
}
size_t textBytes(const WCHAR* text) { return text ? (u16len(text) + 1) * sizeof(WCHAR) : 0; }

// The caller's driver information as one block: the record, then the driver
// path and help file texts (the only members read through the copy).
DRIVER_INFO_3W* copyDriverInfo(const DRIVER_INFO_3W* in) {
  size_t size = sizeof(DRIVER_INFO_3W) + textBytes(in->pDriverPath) + textBytes(in->pHelpFile);
  auto* block = static_cast<BYTE*>(SysAllocZero(size));
  if (!block) return nullptr;
  auto* out = reinterpret_cast<DRIVER_INFO_3W*>(block);
  out->cVersion = in->cVersion;
  BYTE* cursor = block + sizeof(DRIVER_INFO_3W);
  out->pDriverPath = takeText(in->pDriverPath, cursor);
  out->pHelpFile = takeText(in->pHelpFile, cursor);
  return out;
}

// The caller's printer information as one block: the record, its four texts
// (a missing one stays NULL) and its DEVMODE, which takes the driver's
// public-plus-private size: what the caller's record holds of it, the rest
// zero.
PRINTER_INFO_2W* copyPrinterInfo(const PRINTER_INFO_2W* in) {
  size_t dmBytes = 0;
  if (in->pDevMode) {
    size_t have = size_t(in->pDevMode->dmSize) + in->pDevMode->dmDriverExtra;
    dmBytes = have < kDmDevmodeSize ? have : kDmDevmodeSize;
  }
  size_t size = sizeof(PRINTER_INFO_2W) + (in->pDevMode ? kDmDevmodeSize : 0) + textBytes(in->pServerName) +
                textBytes(in->pPrinterName) + textBytes(in->pShareName) + textBytes(in->pDriverName);
  auto* block = static_cast<BYTE*>(SysAllocZero(size));
  if (!block) return nullptr;
  auto* out = reinterpret_cast<PRINTER_INFO_2W*>(block);
  *out = *in;
  BYTE* cursor = block + sizeof(PRINTER_INFO_2W);
  out->pDevMode = nullptr;
  if (in->pDevMode) {
    std::memcpy(cursor, in->pDevMode, dmBytes);
    out->pDevMode = reinterpret_cast<DEVMODEW*>(cursor);
    cursor += kDmDevmodeSize;
  }
  out->pServerName = takeText(in->pServerName, cursor);
  out->pPrinterName = takeText(in->pPrinterName, cursor);
  out->pShareName = takeText(in->pShareName, cursor);
  out->pDriverName = takeText(in->pDriverName, cursor);
  // The rest of the record's texts are not used through the copy.
  out->pPortName = out->pComment = out->pLocation = out->pSepFile = nullptr;
  out->pPrintProcessor = out->pDatatype = out->pParameters = nullptr;
  out->pSecurityDescriptor = nullptr;
  return out;
}

// The rows every context's item table starts from, made once from the
// template's constant table: a build copies them whole instead of filling
// each row from its definition.
struct RowsImage {
  const void* defs = nullptr;
  WORD count = 0;
  std::vector<ContextItem> rows;  // valueInfo NULL: the context points its own
  std::vector<ItemValueInfo> infos;
};

const RowsImage& rowsImage(const TableRef* from) {
  static const RowsImage image = [from] {
    RowsImage made;
    made.defs = from->rows;
    made.count = from->count;
    made.rows.resize(from->count);
    made.infos.resize(from->count);
    const auto* defs = TableRows<const ItemDef>(from);
    for (WORD i = 0; i < from->count; ++i) {
      ItemCopyFromDef(&made.rows[i], &defs[i], &made.infos[i]);
      made.rows[i].valueInfo = nullptr;
    }
    return made;
  }();
  return image;
}

// The context's own item table: one ContextItem per ItemDef, and the value
// information of all items in one block.
TableRef* copyItems(const TableRef* from) {
  WORD n = from->count;
  auto* ref = static_cast<TableRef*>(SysAllocZero(sizeof(TableRef)));
  // Every row and value-information pair is written whole below: the
  // blocks are not zero-filled first.
  auto* rows = static_cast<ContextItem*>(n ? SysAllocUnfilled(sizeof(ContextItem) * n)
                                            : SysAllocZero(sizeof(ContextItem)));
  auto* infos = static_cast<ItemValueInfo*>(n ? SysAllocUnfilled(sizeof(ItemValueInfo) * n)
                                              : SysAllocZero(sizeof(ItemValueInfo)));
  if (!ref || !rows || !infos) {
    SysFreeBlock(ref);
    SysFreeBlock(rows);
    SysFreeBlock(infos);
    return nullptr;
  }
  const RowsImage& image = rowsImage(CtxGetTemplate()->items);
  if (n && image.defs == from->rows && image.count == n) {
    std::memcpy(rows, image.rows.data(), sizeof(ContextItem) * n);
    std::memcpy(infos, image.infos.data(), sizeof(ItemValueInfo) * n);
    for (WORD i = 0; i < n; ++i) rows[i].valueInfo = &infos[i];
  } else {
    const auto* defs = TableRows<const ItemDef>(from);
    for (WORD i = 0; i < n; ++i) ItemCopyFromDef(&rows[i], &defs[i], &infos[i]);
  }
  ref->count = n;
  ref->rows = rows;
  return ref;
}

// The context's own page table: the pages and, after them in the same block,
// each page's own copy of its control array. One block instead of one per
// page: a build makes a context for nearly every call, and the release frees
// the table whole.
TableRef* copyPages(const TableRef* from) {
  WORD n = from->count;
  const auto* pages = TableRows<const PageDef>(from);
  const size_t head = (sizeof(PageDef) * (n ? n : 1) + alignof(ControlDef) - 1) / alignof(ControlDef) *
                      alignof(ControlDef);
  size_t controlsTotal = 0;
  for (WORD i = 0; i < n; ++i)
    if (pages[i].controlCount > 0 && pages[i].controls) controlsTotal += static_cast<size_t>(pages[i].controlCount);
  auto* ref = static_cast<TableRef*>(SysAllocZero(sizeof(TableRef)));
  // Every page row and control row is written whole below, and the gap
  // between the two runs is cleared: the block is not zero-filled first.
  auto* block = static_cast<BYTE*>(SysAllocUnfilled(head + sizeof(ControlDef) * controlsTotal));
  if (!ref || !block) {
    SysFreeBlock(ref);
    SysFreeBlock(block);
    return nullptr;
  }
  auto* rows = reinterpret_cast<PageDef*>(block);
  std::memset(block, 0, head);
  auto* controls = reinterpret_cast<ControlDef*>(block + head);
  ref->count = n;
  ref->rows = rows;
  for (WORD i = 0; i < n; ++i) {
    rows[i] = pages[i];
    // A page never keeps the template's array.
    rows[i].controls = nullptr;
    if (pages[i].controlCount <= 0 || !pages[i].controls) continue;
    const auto count = static_cast<size_t>(pages[i].controlCount);
    std::memcpy(controls, pages[i].controls, sizeof(ControlDef) * count);
    rows[i].controls = controls;
    controls += count;
  }
  return ref;
}

// The batch-install step: job identities stored by a batch installation
// go to the job-control library once.
void applyBatchInstall(DrvContext* ctx) {
  const WCHAR* ini = SetupGetBatchIniPath(ctx);
  const WCHAR* printer = CtxGetPrinterName(nullptr, ctx);
  if (!ini || !ini[0] || !printer || !printer[0]) return;
  if (!SetupReadDrvInstSet(ini, printer)) return;
  JcLoadItemsFromPrinter(ctx, 0x389E);
  JcWriteItemsOnce(ctx, 0x389E);
  ContextItem* userCode = nullptr;
  ItemGetRaw(ctx, 203, &userCode);  // rdmUserCode
  if (userCode && PdataReadItemByName(ctx->printer, ctx, userCode)) JcWriteItemsOnce(ctx, 1);
  // Handed over, whatever the store answered: printer data is readable by
  // every user of the queue, so the identities do not stay there. The
  // marker goes only once they are gone: a user who may not delete them
  // leaves the hand-over to the next build, which may.
  if (JcDeleteItemsFromPrinter(ctx, 0x389F)) SetupWriteDrvInstSet(ini, printer, 0);
}

// Steps after the context exists; false when the build must fail. The
// graphics library's context shows no dialogs: its page table is empty.
bool fill(DrvContext* ctx, WORD flags, DWORD kind, const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver,
          int builds) {
  const bool graphics = builds == kSettingsBuildGraphics;
  const DrvContext* tpl = CtxGetTemplate();
  static const TableRef kNoPages = {};
  if (!(ctx->items = copyItems(tpl->items))) return false;
  if (!(ctx->pages = copyPages(graphics ? &kNoPages : tpl->pages))) return false;
  if (!(ctx->model = static_cast<ModelRecord*>(SysAllocZero(sizeof(ModelRecord))))) return false;
  *ctx->model = *tpl->model;
  if (!(ctx->work = static_cast<WorkRecord*>(SysAllocZero(sizeof(WorkRecord))))) return false;
  WorkRecord* w = ctx->work;

  if (info) SysCachePrinterInfo(info, ctx);
  if (driver && !(w->driverInfo = copyDriverInfo(driver))) return false;
  if (info && !(w->printerInfo = copyPrinterInfo(info))) return false;
  for (int i = 0; i < kSnapshotPrebuilt; ++i)
    if (!(w->snapshots[i] = static_cast<DevmodeBuffer*>(SysAllocZero(sizeof(DevmodeBuffer))))) return false;
  w->useMutex = (flags & kBuildNoMutex) ? 0 : 1;
  w->adminCheck = (flags & kBuildNoAdminTest) ? 0 : 1;
  w->buildMode = flags & kBuildModeMask;
  w->buildFlags = flags;
  w->kind = kind;
  if (w->buildMode == 0 || w->buildMode == 1 || w->buildMode == 3) PdataGetDriverName(ctx);
  const ModelListEntry* entry = CtxFindModelEntry(ctx, w->driverName);
  w->modelFlags = entry ? entry->flags : 0;
  // The graphics library takes the language from the DEVMODE, once it exists.
  if (!graphics) SfileGetInstallLanguageCode(ctx);
  if (!(w->baseline = static_cast<DevmodeBuffer*>(SysAllocZero(sizeof(DevmodeBuffer))))) return false;
  if (!(w->lockDefault = static_cast<DevmodeBuffer*>(SysAllocZero(sizeof(DevmodeBuffer))))) return false;
  if (!CtxCreateModules(ctx)) return false;
  return true;
}

// The build; `builds` (a SettingsBuildSet value) runs that library's. The
// exclusion library's contexts are always full ones (flags 0: mode 0, the
// mutex and the administrator test in use), keep the kind they are given
// (nothing in that library sets the installation switch) and never run the
// first-install hand-over: that library writes no installation markers and
// no job-control items while it builds a context.
DrvContext* build(HANDLE printer, HANDLE owner, void* reserved, WORD flags, DWORD kind, int32_t subkind,
                  const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver, int builds) {
  SysReadPass pass;
  const bool graphics = builds == kSettingsBuildGraphics;
  const bool exclusion = builds == kSettingsBuildExclude;
  const bool firstInstallStep = !exclusion;
  if (exclusion) flags = 0;
  if (!exclusion && InstallInProgress()) kind |= kKindInstallBit;
  // The printer information the request does not bring is fetched, owned
  // here and freed on every path.
  void* fetched = nullptr;
  const PRINTER_INFO_2W* pinfo = info;
  if (!pinfo) pinfo = static_cast<const PRINTER_INFO_2W*>(fetched = SysGetPrinterInfo(printer, 2));
  if (kind == 0x10000) kind = kKindReplaced;

  DrvContext* ctx = CtxCacheTake(printer, owner, reserved, flags, kind, subkind, pinfo);
  if (ctx) {
    SysFreeBlock(fetched);
    return ctx;
  }

  ctx = static_cast<DrvContext*>(SysAllocZero(sizeof(DrvContext)));
  if (!ctx) {
    SysFreeBlock(fetched);
    return nullptr;
  }
  // Only the shared tables are taken from the template; every member the
  // context owns starts empty, so a failed build never frees a static table.
  const DrvContext* tpl = CtxGetTemplate();
  ctx->printer = printer;
  ctx->owner = owner;
  ctx->symbols = tpl->symbols;
  ctx->valueNames = tpl->valueNames;
  ctx->bitNames = tpl->bitNames;
  ctx->messages = tpl->messages;

  bool ok = fill(ctx, flags, kind, pinfo, driver, builds);
  WORD mode = flags & kBuildModeMask;
  // The exclusion library's contexts take the named mutex for every
  // storage step: one take around the image, the defaults and the stored
  // settings makes the steps' own takes free (the mutex is recursive)
  // instead of a cross-process wait each.
  const bool holdMutex = ok && exclusion && mode <= 3;
  if (holdMutex) SysAcquireSettingsMutex(ctx);
  if (ok && mode <= 3) {
    ctx->image = MdlGetModelImage(ctx);
    // Without its evaluation stack no rule could run: the build fails.
    ok = ctx->image && RuleAllocEvalStack(ctx) == 0;
    if (ok) {
      ctx->devmode = graphics ? GrDmCreateDefaultRecord(ctx, mode) : DmCreateDefaultRecord(ctx, mode);
      ok = ctx->devmode != nullptr;
    }
    if (ok && graphics) SfileGetLanguageCode(ctx);
    if (ok && (mode == 0 || (flags & kBuildLoadStored))) graphics ? GrPdataLoadAll(ctx) : PdataLoadAll(ctx);
    // Any build, in either library, may be the queue's first use after a
    // batch installation: identities waiting in printer data go at the first.
    if (ok && firstInstallStep) applyBatchInstall(ctx);
    if (ok) CtxSaveBaseline(ctx);
  }
  if (holdMutex) SysReleaseSettingsMutex(ctx);
  SysFreeBlock(fetched);
  if (!ok) {
    CtxDestroy(ctx, 5);
    return nullptr;
  }
  // Indexed by symbol from its first lookup after the build: the build's
  // own lookups walk the rows.
  ItemRegisterTable(ctx->items, tpl->items->rows);
  return ctx;
}

}  // namespace

DrvContext* CtxBuild(HANDLE printer, HANDLE owner, void* reserved, WORD flags, DWORD kind, int32_t subkind,
                     const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver) {
  return build(printer, owner, reserved, flags, kind, subkind, info, driver, SettingsBuilds());
}

DrvContext* GrCtxBuild(HANDLE printer, HANDLE owner, void* reserved, WORD flags, DWORD kind, int32_t subkind,
                       const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver) {
  return build(printer, owner, reserved, flags, kind, subkind, info, driver, kSettingsBuildGraphics);
}

DrvContext* ExcBuildContext(HANDLE printer, HANDLE owner, void* reserved, WORD flags, DWORD kind, int32_t subkind,
                            const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver) {
  return build(printer, owner, reserved, flags, kind, subkind, info, driver, kSettingsBuildExclude);
}

DrvContext* CtxCreate(HANDLE printer, HANDLE owner, void* reserved, DWORD kind) {
  return CtxBuild(printer, owner, reserved, 0, kind, 0, nullptr, nullptr);
}
DrvContext* CtxCreateWithPrinter(HANDLE printer, HANDLE owner, void* reserved, DWORD kind,
                                 const PRINTER_INFO_2W* info) {
  return CtxBuild(printer, owner, reserved, 0, kind, 0, info, nullptr);
}
DrvContext* CtxCreateWithDriver(HANDLE printer, HANDLE owner, void* reserved, DWORD kind,
                                const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver) {
  return CtxBuild(printer, owner, reserved, 0, kind, 0, info, driver);
}
DrvContext* CtxCreateEx(HANDLE printer, HANDLE owner, void* reserved, WORD flags, DWORD kind,
                        const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver) {
  return CtxBuild(printer, owner, reserved, flags, kind, 0, info, driver);
}
DrvContext* CtxCreateForDocument(HANDLE printer, HANDLE owner, void* reserved, DWORD kind, int32_t subkind,
                                 const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver) {
  return CtxBuild(printer, owner, reserved, 0, kind, subkind, info, driver);
}
DrvContext* CtxCreateFull(HANDLE printer, HANDLE owner, void* reserved, WORD flags, DWORD kind, int32_t subkind,
                          const PRINTER_INFO_2W* info) {
  return CtxBuild(printer, owner, reserved, flags, kind, subkind, info, nullptr);
}

int CtxSaveBaseline(DrvContext* ctx) {
  if (!ctx || !ctx->work || !ctx->work->baseline) return 0;
  DevmodeBuffer* base = ctx->work->baseline;
  if (!ctx->devmode) return 1;
  CtxFreeBaselineTables(ctx);
  SysCopyMemory(base, ctx->devmode, sizeof(DevmodeBuffer));
  // The bytes came with the working slots: the baseline owns none of those.
  for (unsigned id : kDmVarTableItems) DmSetVarTable(base, id, nullptr);
  // The baseline gets copies of its own of three tables, owned beside it;
  // the installed-option font table stays the working buffer's alone. The
  // count is read within the rows the working table holds.
  for (unsigned id : {kItemDeviceFont, kItemOptionFont, kItemFontTable}) {
    int32_t rows = CtxVarTableRows(ctx, id);
    const void* source = CtxGetVarTable(ctx, id, nullptr);
    void* copy = nullptr;
    size_t bytes = size_t(rows) * DmVarTableRowBytes(id);
    if (rows > 0 && source && (copy = SysAllocZero(bytes))) std::memcpy(copy, source, bytes);
    int16_t kept = copy ? static_cast<int16_t>(rows) : 0;
    DmSetVarTableCount(base, id, kept);
    CtxSetBaselineVarTable(ctx, id, copy, kept);
  }
  return 1;
}
