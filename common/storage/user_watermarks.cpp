// The watermark list: "StampCount" in the per-printer ini's language section
// and one "Stamp%d%s" section per entry, written with the watermark items
// (settings-file flags 0x20).
//
// Every read-modify-write of the count holds the settings mutex, so that two
// processes saving entries can never move the count backwards, and a delete
// keeps the count at its old value until the entries have moved down, so a
// reader (or a crash) in between never sees an entry vanish.
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/step_trace.h"
#include "settings/public_model.h"
#include "settings/sys_env.h"
#include "settings/value_sets.h"
#include "storage/profile.h"
#include "storage/user_lists.h"
#include "storage/user_section_swap.h"
#include "zplat/fmt.h"

namespace {

enum : WORD { kFuncSelectWatermark = 60, kWmKind = 117, kWmId = 118 };

bool ValidEntry(int n) { return n >= 0 && n <= kWatermarkScratch; }

// "StampCount" read from a file; values a person or a broken writer left
// there (negative, not a number, huge) keep every loop over it bounded.
int ReadCount(const WCHAR* file, const WCHAR* section) {
  if (!file || !file[0] || !section) return 0;
  int value = static_cast<int>(ProfGetInt(section, u"StampCount", 0, file));
  if (value < 0) return 0;
  return value > kWatermarkMaxCount ? kWatermarkMaxCount : value;
}

int CountOfPrinter(DrvContext* ctx) {
  WCHAR language[32];
  if (!ulist::LanguageSection(ctx, language)) return 0;
  return ReadCount(SfileGetPrinterIniPath(ctx), language);
}

int WriteCount(DrvContext* ctx, int count) {
  if (count < 0 || count > kWatermarkMaxCount) return 0;
  return ulist::WriteLanguageCount(ctx, u"StampCount", count);
}

int LoadFrom(DrvContext* ctx, const WCHAR* file, const WCHAR* section) {
  return ulist::TransferSection(ctx, file, section, kSfileWatermark, false);
}

int LoadEntry(DrvContext* ctx, int n) {
  if (!ctx || !ValidEntry(n)) return 0;
  WCHAR section[ulist::kSectionUnits];
  int result = UlistLoadWatermarkSection(ctx, UlistFormatWatermarkSection(section, n, nullptr, ctx));
  ItemSet(ctx, kWmId, static_cast<uint64_t>(n));
  return result;
}

// Saves entry n under the held settings mutex; raises the count when n is
// a new entry (never for the scratch entry). The section is written before
// the count names it.
void SaveEntryLocked(DrvContext* ctx, int n) {
  ItemSet(ctx, kWmId, static_cast<uint64_t>(n));
  WCHAR section[ulist::kSectionUnits];
  UlistSaveWatermarkSection(ctx, UlistFormatWatermarkSection(section, n, nullptr, ctx));
  if (n != kWatermarkScratch && n >= CountOfPrinter(ctx)) WriteCount(ctx, n + 1);
}

}  // namespace

WCHAR* UlistFormatWatermarkSection(WCHAR* buffer, int n, void* /*ignored*/, DrvContext* ctx) {
  if (!buffer || !ctx) return nullptr;
  WCHAR language[32];
  return ulist::FormatNumbered(buffer, u"Stamp", n, ulist::LanguageSection(ctx, language));
}

// The entry points the settings-file procedures call note themselves in
// the step trace that the procedure tests read for their order.
int UlistGetWatermarkCount(DrvContext* ctx) {
  DmNoteStep("UlistGetWatermarkCount");
  return CountOfPrinter(ctx);
}

int UlistSetWatermarkCount(DrvContext* ctx, int count) { return WriteCount(ctx, count); }

int UlistGetDefaultWatermarkCount(DrvContext* ctx) {
  WCHAR language[32];
  if (!ulist::LanguageSection(ctx, language)) return 0;
  return ReadCount(SfileGetDefaultsIniPath(ctx), language);
}

int UlistReadWatermarkCount(const WCHAR* file, const WCHAR* section, DrvContext* /*ctx*/) {
  return ReadCount(file, section);
}

int UlistLoadWatermarkSection(DrvContext* ctx, const WCHAR* section) {
  if (!ctx) return 0;
  return LoadFrom(ctx, SfileGetPrinterIniPath(ctx), section);
}

int UlistLoadWatermarkByIndex(DrvContext* ctx, int n) {
  DmNoteStep("UlistLoadWatermarkByIndex");
  return LoadEntry(ctx, n);
}

int UlistSaveWatermarkSection(DrvContext* ctx, const WCHAR* section) {
  if (!ctx) return 0;
  ulist::TransferSection(ctx, SfileGetPrinterIniPath(ctx), section, kSfileWatermark, true);
  UlistPresetSnapshot(ctx, nullptr, 3);
  return 0;
}

int UlistSaveWatermarkByIndex(DrvContext* ctx, int n) {
  DmNoteStep("UlistSaveWatermarkByIndex");
  if (!ctx || !ctx->work || !ValidEntry(n)) return 0;
  SysAcquireSettingsMutex(ctx);
  SaveEntryLocked(ctx, n);
  SysReleaseSettingsMutex(ctx);
  return 0;
}

int UlistDeleteWatermark(DrvContext* ctx, int n) {
  if (!ctx || !ctx->work) return -1;
  SysAcquireSettingsMutex(ctx);
  const int count = CountOfPrinter(ctx);
  if (n < 0 || n >= count || !CtxPushSnapshot(ctx)) {
    SysReleaseSettingsMutex(ctx);
    return -1;
  }
  for (int k = n + 1; k < count; ++k) {
    LoadEntry(ctx, k);
    SaveEntryLocked(ctx, k - 1);
  }
  CtxPopSnapshot(ctx, 1);
  WriteCount(ctx, count - 1);
  SysReleaseSettingsMutex(ctx);
  UlistPresetSnapshot(ctx, nullptr, 3);
  return 0;
}

int UlistRefreshWatermarks(DrvContext* ctx) {
  if (!ctx || !ctx->work || !CtxPushSnapshot(ctx)) return 0;
  const int count = CountOfPrinter(ctx);
  for (int k = 0; k < count; ++k) {
    LoadEntry(ctx, k);
    WCHAR section[ulist::kSectionUnits];
    UlistSaveWatermarkSection(ctx, UlistFormatWatermarkSection(section, k, nullptr, ctx));
  }
  CtxPopSnapshot(ctx, 1);
  return 1;
}

int UlistLoadDefaultWatermarkSection(DrvContext* ctx, const WCHAR* section) {
  if (!ctx) return 0;
  return LoadFrom(ctx, SfileGetDefaultsIniPath(ctx), section);
}

int UlistLoadDefaultWatermark(DrvContext* ctx, int n) {
  if (!ctx || !ValidEntry(n)) return 0;
  WCHAR section[ulist::kSectionUnits];
  return UlistLoadDefaultWatermarkSection(ctx, UlistFormatWatermarkSection(section, n, nullptr, ctx));
}

int UlistLoadWatermarkSectionFromFile(const WCHAR* file, void* /*ignored*/, const WCHAR* section, DrvContext* ctx) {
  return LoadFrom(ctx, file, section);
}

int UlistLoadWatermarkFromFile(const WCHAR* file, void* ignored, int n, DrvContext* ctx) {
  if (!ctx || !ValidEntry(n)) return 0;
  WCHAR section[ulist::kSectionUnits];
  return UlistLoadWatermarkSectionFromFile(file, ignored, UlistFormatWatermarkSection(section, n, nullptr, ctx), ctx);
}

int UlistApplySelectedWatermark(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  if (ItemGet(ctx, kFuncSelectWatermark, nullptr) == 0) return 0;
  // The kinds a selected watermark may have (0, 1, 2, 3 and 128): the
  // static allowed-value row of rdmWmKind.
  const int32_t kind = static_cast<int32_t>(ItemGet(ctx, kWmKind, nullptr));
  if (!TblIsValueAllowed(kWmKind, kind)) return 0;
  const uint64_t id = ItemGet(ctx, kWmId, nullptr);
  if (id > kWatermarkScratch) return 0;
  return LoadEntry(ctx, static_cast<int>(id));
}

void UlistApplyWatermark(DrvContext* ctx) { UlistApplySelectedWatermark(ctx); }
