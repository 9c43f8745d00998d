// The follow-up work around validation: the automatic transacts of every
// item, the user quality set a DEVMODE selects, the two re-check events and
// the custom-size slot of the current papers.
#include <cstdio>

#include "model/model_image.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/ctx_services.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/public_model.h"
#include "settings/validation.h"
#include "storage/data_folders.h"
#include "storage/library_storage.h"
#include "storage/settings_file.h"
#include "storage/quality_set_load.h"

namespace {

enum : WORD {
  kItemPaperSize = 8,
  kItemOutPaperSize = 46,
  kItemUseUserMacro = 176,
  kItemUserPrintMacro = 179,
};
constexpr DWORD kEventRecheck = 11;
constexpr DWORD kEventPublicApplied = 13;
// A quality set loads as a settings file of the quality class.
constexpr DWORD kQualitySetLoadFlags = 0x1010;
constexpr DWORD kPathUnits = 261;
// The free-size dots, whose nodes the judges find (MdlFindOptionNode).
constexpr WORD kItemFreeSizeWidthDots = 340, kItemFreeSizeLengthDots = 341;

int slotOf(DrvContext* ctx, WORD id) {
  const int32_t code = static_cast<int32_t>(ItemGetRaw(ctx, id, nullptr));
  return code >= 384 && code <= 393 ? code - 384 : -1;
}

// "QualityList<index>" and the optional suffix, as UTF-16.
void qualityKey(int index, const char* suffix, WCHAR* out, size_t units) {
  char text[40];
  std::snprintf(text, sizeof text, "QualityList%d%s", index, suffix);
  size_t i = 0;
  for (; text[i] && i + 1 < units; ++i) out[i] = static_cast<WCHAR>(text[i]);
  out[i] = 0;
}

}  // namespace

int ItemRunTransact(DrvContext* ctx, WORD id) {
  const OptionNode* node = MdlFindOptionNode(id, ctx);
  return node ? RuleRunNodeTransact(node, ctx) : 0;
}

int ItemRunAllTransacts(DrvContext* ctx) {
  if (!ctx || !ctx->items) return 0;
  // Table order: each item's transacts see what earlier items' transacts wrote.
  const int count = ctx->items->count;
  // Only the judge-found nodes of 340 and 341 change with the settings: any
  // other item whose node the image's bits show without follow-up changes
  // has nothing to run.
  const uint64_t* runs = MdlTransactIds(ctx->image);
  const ContextItem* rows = TableRows<const ContextItem>(ctx->items);
  for (int i = 0; i < count; ++i) {
    const WORD id = static_cast<WORD>(rows[i].id);
    const bool judged = id == kItemFreeSizeWidthDots || id == kItemFreeSizeLengthDots;
    if (runs && !judged && !(runs[id >> 6] & (1ull << (id & 63)))) continue;
    if (const OptionNode* node = MdlFindItemNode(ctx, i)) RuleRunNodeTransact(node, ctx);
  }
  return count;
}

namespace {

// The user quality set's load; the graphics library loads it through its
// own settings-file load and never reads the set's name.
void applyUserMacro(DrvContext* ctx, bool graphics) {
  if (!ctx || !ctx->work) return;
  if (ItemGetRaw(ctx, kItemUseUserMacro, nullptr) != 1) return;
  const uint64_t macro = ItemGetRaw(ctx, kItemUserPrintMacro, nullptr);
  if (!((macro >= 32 && macro <= 39) || macro == 160)) return;
  const int index = static_cast<int>(macro) - 32;

  auto* path = static_cast<WCHAR*>(SysAllocZero(kPathUnits * sizeof(WCHAR)));
  if (!path) return;  // no memory: the settings stay as they are
  WCHAR key[40];
  qualityKey(index, "", key, 40);
  ProfGetString(ctx->work->printerSection, key, u"", path, kPathUnits - 1, SfileGetPrinterIniPath(ctx));
  if (graphics) {
    GrSfileLoad(ctx->printer, path, kQualitySetLoadFlags, ctx);
  } else {
    SfileLoad(ctx->printer, path, kQualitySetLoadFlags, ctx);
    if (ctx->work->mergeFlags & kMergeKeepExcluded) UlistLoadQualityName(ctx, key);
  }
  SysFreeBlock(path);
}

}  // namespace

void ItemApplyUserMacro(DrvContext* ctx) { applyUserMacro(ctx, SettingsBuilds() == kSettingsBuildGraphics); }

void DmLoadUserPrintMacro(DrvContext* ctx) { ItemApplyUserMacro(ctx); }

void GrLoadUserPrintMacro(DrvContext* ctx) { applyUserMacro(ctx, true); }

void CtxBroadcastPublicApplied(DrvContext* ctx) { CtxBroadcastEvent(ctx, kEventPublicApplied, nullptr); }

void CtxBroadcastRecheck(DrvContext* ctx) { CtxBroadcastEvent(ctx, kEventRecheck, nullptr); }

int ItemGetPaperSlot(DrvContext* ctx) { return slotOf(ctx, kItemPaperSize); }

int ItemGetOutPaperSlot(DrvContext* ctx) { return slotOf(ctx, kItemOutPaperSize); }
