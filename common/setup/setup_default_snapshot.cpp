// The administrator's default snapshot: the section
// "<printer>.DefaultSection" of the per-printer ini, kept in step with the
// lock-default block in printer data.
//
// The lock state is the administrator's: it is taken from printer data,
// which users cannot write. The snapshot lives in a file users may edit, so
// it speaks only where printer data holds no block, and then nothing is
// written back to printer data from it.
#include <cstring>

#include "settings/ctx_services.h"
#include "settings/devmode_buffer.h"
#include "settings/devmode_fonts.h"
#include "settings/item.h"
#include "settings/validation.h"
#include "setup/setup_batch.h"
#include "setup/setup_internal.h"
#include "setup/setup_scenario.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/profile.h"
#include "storage/settings_file.h"

using namespace setup_detail;

namespace {

constexpr WORD kItemMachineId = 35;

// Runs `body` with the context's printer-name buffer set to the snapshot's
// section, and puts the name back after it.
template <class F>
int WithSnapshotSection(DrvContext* ctx, F body) {
  WCHAR* name = ctx->work->printerSection;
  WCHAR own[kNameUnits];
  SfileCopyText(own, name, kNameUnits);
  WCHAR section[kNameUnits];
  if (!own[0] || lstrlenW(own) + 15 >= int(kProfSectionUnits)) return 0;
  wsprintfW(section, u"%s.DefaultSection", own);
  SfileCopyText(name, section, kNameUnits);
  const int result = body(section);
  SfileCopyText(name, own, kNameUnits);
  return result;
}

void TransferPrinterItems(const WCHAR* ini, DWORD flags, DrvContext* ctx, const WCHAR* section) {
  WCHAR* key = static_cast<WCHAR*>(SysAllocZero(261 * sizeof(WCHAR)));
  if (!key) return;
  SfileTransferItemRange(ini, flags, ctx, section, key, 10001, 10434);
  SfileTransferItemRange(ini, flags, ctx, section, key, 1495, 1585);
  SysFreeBlock(key);
}

// The working settings := a buffer's bytes, the working buffer's own
// table slots kept (a byte copy carries no ownership).
void TakeBytes(DrvContext* ctx, const DevmodeBuffer* from) {
  BYTE slots[4 * sizeof(void*)];
  std::memcpy(slots, ctx->devmode->bytes + kDmVarSlotAt, sizeof slots);
  std::memcpy(ctx->devmode->bytes, from->bytes, sizeof(DevmodeBuffer));
  std::memcpy(ctx->devmode->bytes + kDmVarSlotAt, slots, sizeof slots);
}

void ValidateRange(DrvContext* ctx, WORD first, WORD last) {
  for (DWORD id = first; id <= last; ++id)
    if (ItemFind(ctx, WORD(id))) ItemValidateAndFix(WORD(id), int32_t(ItemGetRaw(ctx, WORD(id), nullptr)), ctx);
}

}  // namespace

int SetupSaveDefaultSection(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  WCHAR ini[kPathUnits];
  SfileCopyText(ini, SfileGetPrinterIniPath(ctx), kPathUnits);
  if (!ini[0]) return 0;
  return WithSnapshotSection(ctx, [&](const WCHAR* section) {
    // The snapshot is this printer's: it stays in its own section, not in
    // the driver's, which every queue of the driver shares.
    SfileSave(ctx->printer, ini, kSfileWrite | kSfileKeepSection, ctx);
    TransferPrinterItems(ini, kSfileWrite | kSfileDefaults, ctx, section);
    return 1;
  });
}

int SetupLoadDefaultSection(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  WCHAR ini[kPathUnits];
  SfileCopyText(ini, SfileGetPrinterIniPath(ctx), kPathUnits);
  const WCHAR* key = ItemGetName(ctx, kItemMachineId);
  if (!ini[0] || !key) return 0;
  return WithSnapshotSection(ctx, [&](const WCHAR* section) {
    if (!HasKey(section, key, ini)) return 0;
    SfileLoad(ctx->printer, ini, kSfileRead | kSfileKeepSection, ctx);
    TransferPrinterItems(ini, kSfileRead | kSfileDefaults, ctx, section);
    return 1;
  });
}

void SetupRefreshDefaultSection(DrvContext* ctx) {
  if (!ctx || !ctx->work || !ctx->devmode || !ctx->work->lockDefault) return;
  auto* keep = static_cast<DevmodeBuffer*>(SysAllocZero(sizeof(DevmodeBuffer)));
  if (!keep) return;
  std::memcpy(keep, ctx->devmode, sizeof(DevmodeBuffer));
  if (LockReadDefaultBlock(ctx->printer, ctx)) {
    TakeBytes(ctx, ctx->work->lockDefault);
    ValidateRange(ctx, 35, 716);
    ValidateRange(ctx, 10001, 10434);
    ValidateRange(ctx, 1495, 1585);
    std::memcpy(ctx->work->lockDefault, ctx->devmode, sizeof(DevmodeBuffer));
    LockWriteDefaultBlock(ctx->printer, ctx);
    SetupSaveDefaultSection(ctx);
  } else if (SetupLoadDefaultSection(ctx)) {
    // No block in printer data: the snapshot seeds the context's copy only.
    std::memcpy(ctx->work->lockDefault, ctx->devmode, sizeof(DevmodeBuffer));
  }
  TakeBytes(ctx, keep);
  SysWipeMemory(keep, sizeof(DevmodeBuffer));
  SysFreeBlock(keep);
}
