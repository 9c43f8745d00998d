// The follow-up work around validation: the automatic transacts of every
// item, the user quality set a DEVMODE selects, the two re-check events and
// the custom-size slot of the current papers.
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "model/model_image.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/exclusion_builds.h"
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

bool mayRunTransacts(const uint64_t* runs, WORD id) {
  const bool judged = id == kItemFreeSizeWidthDots || id == kItemFreeSizeLengthDots;
  return !runs || judged || (runs[id >> 6] & (1ull << (id & 63)));
}

// The rows whose nodes may have follow-up changes, in table order, kept per
// listed image (by its generation, never reused in the process): every merge
// walked the whole item table to find the few of them. Each context's table
// is a copy of the one template's, so the list fits every context of the
// process; it is checked against the table it serves all the same (length
// and each listed row's id), and a table it does not fit is walked whole.
struct TransactRowList {
  int tableRows = 0;
  std::vector<std::pair<int, WORD>> rows;  // index, id
};
struct KeptTransactRows {
  uint64_t generation = 0;
  std::shared_ptr<const TransactRowList> list;
};
constexpr int kKeptTransactLists = 4;
std::mutex g_transactRowsLock;
KeptTransactRows g_transactRows[kKeptTransactLists];
int g_transactRowsNext = 0;

std::shared_ptr<const TransactRowList> transactRowsFor(DrvContext* ctx, const ContextItem* rows, int count) {
  const uint64_t generation = MdlImageGeneration(ctx->image);
  if (!generation) return nullptr;
  {
    std::lock_guard<std::mutex> lock(g_transactRowsLock);
    for (const KeptTransactRows& k : g_transactRows)
      if (k.generation == generation && k.list && k.list->tableRows == count) return k.list;
  }
  const uint64_t* runs = MdlTransactIds(ctx->image);
  if (!runs) return nullptr;
  auto list = std::make_shared<TransactRowList>();
  list->tableRows = count;
  for (int i = 0; i < count; ++i) {
    const WORD id = static_cast<WORD>(rows[i].id);
    if (mayRunTransacts(runs, id)) list->rows.emplace_back(i, id);
  }
  std::lock_guard<std::mutex> lock(g_transactRowsLock);
  g_transactRows[g_transactRowsNext] = {generation, list};
  g_transactRowsNext = (g_transactRowsNext + 1) % kKeptTransactLists;
  return list;
}

bool listFits(const TransactRowList& list, const ContextItem* rows, int count) {
  if (list.tableRows != count) return false;
  for (const auto& [index, id] : list.rows)
    if (index >= count || rows[index].id != id) return false;
  return true;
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
  const ContextItem* rows = TableRows<const ContextItem>(ctx->items);
  if (const auto list = transactRowsFor(ctx, rows, count); list && listFits(*list, rows, count)) {
    for (const auto& [index, id] : list->rows)
      if (const OptionNode* node = MdlFindItemNode(ctx, index)) RuleRunNodeTransact(node, ctx);
    return count;
  }
  const uint64_t* runs = MdlTransactIds(ctx->image);
  for (int i = 0; i < count; ++i) {
    if (!mayRunTransacts(runs, static_cast<WORD>(rows[i].id))) continue;
    if (const OptionNode* node = MdlFindItemNode(ctx, i)) RuleRunNodeTransact(node, ctx);
  }
  return count;
}

namespace {

// The user quality set's load, by the library's build: the graphics
// library loads it through its own settings-file load and never reads the
// set's name; the exclusion library loads only the sets 32-39 (160, its
// application interface's own set, is selectable but never loaded as a
// macro) through its own load.
void applyUserMacro(DrvContext* ctx, int builds) {
  if (!ctx || !ctx->work) return;
  if (ItemGetRaw(ctx, kItemUseUserMacro, nullptr) != 1) return;
  const uint64_t macro = ItemGetRaw(ctx, kItemUserPrintMacro, nullptr);
  const bool listed = macro >= 32 && macro <= 39;
  if (!(listed || (macro == 160 && builds != kSettingsBuildExclude))) return;
  const int index = static_cast<int>(macro) - 32;

  auto* path = static_cast<WCHAR*>(SysAllocZero(kPathUnits * sizeof(WCHAR)));
  if (!path) return;  // no memory: the settings stay as they are
  WCHAR key[40];
  qualityKey(index, "", key, 40);
  ProfGetString(ctx->work->printerSection, key, u"", path, kPathUnits - 1, SfileGetPrinterIniPath(ctx));
  switch (builds) {
    case kSettingsBuildGraphics:
      GrSfileLoad(ctx->printer, path, kQualitySetLoadFlags, ctx);
      break;
    case kSettingsBuildExclude:
      ExcLoadSettingsFile(ctx->printer, path, kQualitySetLoadFlags, ctx);
      if (ctx->work->mergeFlags & kMergeKeepExcluded) UlistLoadQualityName(ctx, key);
      break;
    default:
      SfileLoad(ctx->printer, path, kQualitySetLoadFlags, ctx);
      if (ctx->work->mergeFlags & kMergeKeepExcluded) UlistLoadQualityName(ctx, key);
      break;
  }
  SysFreeBlock(path);
}

}  // namespace

void ItemApplyUserMacro(DrvContext* ctx) { applyUserMacro(ctx, SettingsBuilds()); }

void ItemLoadUserMacroQuality(DrvContext* ctx) { ItemApplyUserMacro(ctx); }

void DmLoadUserPrintMacro(DrvContext* ctx) { ItemApplyUserMacro(ctx); }

void GrLoadUserPrintMacro(DrvContext* ctx) { applyUserMacro(ctx, kSettingsBuildGraphics); }

void ExcLoadUserMacroQuality(DrvContext* ctx) { applyUserMacro(ctx, kSettingsBuildExclude); }

void CtxBroadcastPublicApplied(DrvContext* ctx) { CtxBroadcastEvent(ctx, kEventPublicApplied, nullptr); }

void CtxBroadcastRecheck(DrvContext* ctx) { CtxBroadcastEvent(ctx, kEventRecheck, nullptr); }

int ItemGetPaperSlot(DrvContext* ctx) { return slotOf(ctx, kItemPaperSize); }

int ItemGetOutPaperSlot(DrvContext* ctx) { return slotOf(ctx, kItemOutPaperSize); }
