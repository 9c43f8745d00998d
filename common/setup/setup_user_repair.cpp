// The repair of a printer's custom-size and watermark lists against the
// driver's defaults, after installation and rename: a list a crash, an old
// driver or a person left with a hole is filled from the defaults, so every
// slot the driver and the scenario export read has its values.
#include "settings/ctx_services.h"
#include "setup/setup_batch.h"
#include "setup/setup_internal.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"

using namespace setup_detail;

namespace {


// A key counts as holding a value when it is present and not empty.
bool HasValue(const WCHAR* section, const WCHAR* key, const WCHAR* file) {
  WCHAR value[8] = {};
  return ReadText(section, key, value, 8, file) > 0;
}

bool SizesNeedRepair(const WCHAR* ini, DrvContext* ctx) {
  static const WCHAR* const kRequired[] = {u"wdmFreeSizeWidth", u"wdmFreeSizeLength", u"wdmFreeSizeTray",
                                           u"wdmFreeSizeOrient"};
  for (int slot = 0; slot < kCustomSizeSlots; ++slot) {
    WCHAR section[kNameUnits];
    UlistFormatCustomSizeSection(section, slot, nullptr, ctx);
    for (const WCHAR* key : kRequired)
      if (!HasValue(section, key, ini)) return true;
  }
  return false;
}

bool WatermarkLacksValue(const WCHAR* ini, const WCHAR* section) {
  static const WCHAR* const kAlways[] = {
      u"rdmWmKind",      u"wdmWmOpaque",    u"wdmWmUnit",      u"wdmWmDensity",  u"wdmWmEffect",
      u"wdmWmPosi",      u"wdmWmPosiTile",  u"wdmWmPage",      u"wdmWmStartPage", u"wdmWmEndPage",
      u"wdmWmAngle",     u"rdmWmID",        u"wdmWmFontName",  u"wdmWmFontPoint", u"wdmWmColor",
      u"wdmWmColorR",    u"wdmWmColorG",    u"wdmWmColorB",    u"wdmWmFontStyle", u"wdmWmFontScale",
      u"wdmWmFont",      u"wdmWMPrinterStamp2PlanePrint",      u"wdmWMFuncSelectOrder"};
  for (const WCHAR* key : kAlways)
    if (!HasValue(section, key, ini)) return true;
  const UINT kind = ProfGetInt(section, u"rdmWmKind", 0, ini);
  if (kind == 1 && (!HasValue(section, u"wdmWmChar", ini) || !HasValue(section, u"wdmWmCharName", ini))) return true;
  if (kind == 2 && (!HasValue(section, u"wdmWmImage", ini) || !HasValue(section, u"wdmWmImageName", ini))) return true;
  return false;
}

bool WatermarksNeedRepair(const WCHAR* ini, int count, DrvContext* ctx) {
  if (count < 1) return true;
  for (int n = 0; n < count; ++n) {
    WCHAR section[kNameUnits];
    UlistFormatWatermarkSection(section, n, nullptr, ctx);
    if (WatermarkLacksValue(ini, section)) return true;
  }
  return false;
}

// Slots 0 to n-1 reloaded from the defaults and saved, "FreeSizeCount" := n.
int RepairSizes(DrvContext* ctx, int n) {
  if (!CtxPushSnapshot(ctx)) return 0;
  UlistSetCustomSizeCount(ctx, n);
  for (int slot = 0; slot < n; ++slot) {
    UlistLoadDefaultCustomSizeByIndex(ctx, slot);
    UlistSaveCustomSizeByIndex(ctx, slot);
  }
  CtxPopSnapshot(ctx, 1);
  return 1;
}

// Each watermark is the defaults' entry (entry 0 past the defaults' count)
// under the printer's own values, so what the printer had is kept and only
// the holes are filled. The count is raised first, under the settings mutex
// as every count write is, so no saved entry is beyond it.
int RepairWatermarks(DrvContext* ctx, int m, int k) {
  if (!CtxPushSnapshot(ctx)) return 0;
  if (m < k) {
    UlistSetWatermarkCount(ctx, k);
    m = k;
  }
  for (int n = 0; n < m; ++n) {
    UlistLoadDefaultWatermark(ctx, n < k ? n : 0);
    WCHAR section[kNameUnits];
    UlistLoadWatermarkSection(ctx, UlistFormatWatermarkSection(section, n, nullptr, ctx));
    UlistSaveWatermarkByIndex(ctx, n);
  }
  CtxPopSnapshot(ctx, 1);
  return 1;
}

}  // namespace

int SetupRepairUserLists(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  WCHAR ini[kPathUnits], defaults[kPathUnits];
  SfileCopyText(ini, SfileGetPrinterIniPath(ctx), kPathUnits);
  SfileCopyText(defaults, SfileGetDefaultsIniPath(ctx), kPathUnits);
  const WCHAR* printer = PdataGetPrinterName(ctx);
  const WCHAR* lang = UlistGetLanguageSection(ctx);
  if (!ini[0] || !defaults[0] || !printer || !printer[0] || !lang || !lang[0]) return 0;
  int result = 1;
  if (SizesNeedRepair(ini, ctx) && !RepairSizes(ctx, UlistGetDefaultCustomSizeCount(ctx))) result = 0;
  const int m = UlistReadWatermarkCount(ini, lang, ctx);
  if (WatermarksNeedRepair(ini, m, ctx) && !RepairWatermarks(ctx, m, UlistGetDefaultWatermarkCount(ctx))) result = 0;
  return result;
}
