// Stand-ins for the user lists until they land. The per-preset snapshots
// capture nothing, so there is nothing to forget, free or restore. The
// custom-size, watermark, quality and module-ini calls record their name in
// the call log and the printer section name they saw, and store nothing.
#include <cstring>

#include "settings/pending_calls.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/user_lists.h"

namespace {

// Ties each call's name to a slot holding the printer section that call last saw. Record logs the
// name, looks up its position here and copies the section into the matching row of g_seen;
// UlistPendingSectionAt later reads that row back by the same name. The calls return fixed
// results, except the watermark count, which comes from the ini.
const char* const kNames[] = {
    "UlistSaveCustomSizeByIndex", "UlistItemsToCache",       "UlistSourceItemsToCache",
    "UlistCacheToItems",          "UlistLoadSourceCustomSizeByIndex", "UlistGetWatermarkCount",
    "UlistSaveWatermarkByIndex",  "UlistLoadWatermarkByIndex",        "UlistSaveQualityByIndex",
    "UlistLoadQualityByIndex",    "UlistLoadModuleIniSettings",
};
constexpr int kCount = sizeof kNames / sizeof kNames[0];
// Row i belongs to kNames[i] and holds up to 260 units plus the terminator.
WCHAR g_seen[kCount][261];

int Index(const char* name) {
  for (int i = 0; i < kCount; ++i)
    if (name && std::strcmp(name, kNames[i]) == 0) return i;
  return -1;
}

void Record(const char* name, DrvContext* ctx) {
  DmPendingRecord(name);
  int i = Index(name);
  if (i < 0) return;
  WCHAR* seen = g_seen[i];
  // Clearing first keeps an earlier call's section from showing when this one has no context or
  // work.
  seen[0] = 0;
  if (!ctx || !ctx->work) return;
  const WCHAR* section = ctx->work->printerSection;
  size_t n = 0;
  // Stops at n = 260 at the latest: a 300-unit section is cut to its first 260, and seen[260]
  // takes the terminator.
  while (n + 1 < 261 && section[n]) {
    seen[n] = section[n];
    ++n;
  }
  seen[n] = 0;
}

}  // namespace

// Returning 0 to a restore request makes UlistLoadPresetEx go on to read the preset's file.
int UlistPresetSnapshot(DrvContext* /*ctx*/, const WCHAR* /*key*/, int /*operation*/) { return 0; }

int UlistSaveCustomSizeByIndex(DrvContext* ctx, int) {
  Record("UlistSaveCustomSizeByIndex", ctx);
  return 1;
}
int UlistItemsToCache(DrvContext* ctx, int) {
  Record("UlistItemsToCache", ctx);
  return 1;
}
int UlistSourceItemsToCache(DrvContext* ctx, int) {
  Record("UlistSourceItemsToCache", ctx);
  return 1;
}
int UlistCacheToItems(DrvContext* ctx, int) {
  Record("UlistCacheToItems", ctx);
  return 1;
}
int UlistLoadSourceCustomSizeByIndex(DrvContext* ctx, int) {
  Record("UlistLoadSourceCustomSizeByIndex", ctx);
  return 1;
}
int UlistGetWatermarkCount(DrvContext* ctx) {
  Record("UlistGetWatermarkCount", ctx);
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  const WCHAR* section = SfileGetLanguageCode(ctx);
  // With a count of 0, CheckWatermark turns the preset's watermark off; with StampCount=3 it
  // accepts ids 0 to 2.
  if (!ini || !ini[0] || !section) return 0;
  return static_cast<int>(ProfGetInt(section, u"StampCount", 0, ini));
}
int UlistSaveWatermarkByIndex(DrvContext* ctx, int) {
  Record("UlistSaveWatermarkByIndex", ctx);
  return 0;
}
int UlistLoadWatermarkByIndex(DrvContext* ctx, int) {
  Record("UlistLoadWatermarkByIndex", ctx);
  return 1;
}
int UlistSaveQualityByIndex(DrvContext* ctx, int) {
  Record("UlistSaveQualityByIndex", ctx);
  return 1;
}
int UlistLoadQualityByIndex(DrvContext* ctx, int) {
  Record("UlistLoadQualityByIndex", ctx);
  return 1;
}
DWORD UlistLoadModuleIniSettings(DrvContext* ctx) {
  Record("UlistLoadModuleIniSettings", ctx);
  return 1;
}

// An unknown or null name gives an empty string. Otherwise the pointer is into the shared row,
// which the next call of that name overwrites.
const WCHAR* UlistPendingSectionAt(const char* name) {
  int i = Index(name);
  return i < 0 ? u"" : g_seen[i];
}
