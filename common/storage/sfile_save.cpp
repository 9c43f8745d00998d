// Saving a context's settings into a settings file: the custom-media
// overrides, the section the file keeps its settings under, and the
// completion of the current settings from the per-printer ini on a copy of
// the working buffer, all under the settings mutex.
#include <cstring>

#include "settings/devmode_layout.h"
#include "settings/devmode_public.h"
#include "settings/item.h"
#include "settings/item_queries.h"
#include "settings/sys_env.h"
#include "settings/validation.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"

namespace {

constexpr size_t kNameUnits = 261;
constexpr WORD kHidden2Func21 = 468;  // rdmHidden2Func21: custom media kept as they are
constexpr WORD kLockFirst = 10001;
constexpr WORD kLockLast = 10434;

// One row of the custom-media overrides:
//   off  field        meaning
//     0  saved        the item's raw value before the save
//     4  replaced     1 when the item was set to `replacement`
//     8  item         item identifier
//    12  replacement  the value the file gets in place of a custom media type
struct OverrideRow {
  DWORD saved;
  DWORD replaced;
  DWORD item;
  DWORD replacement;
};
static_assert(sizeof(OverrideRow) == 16);

constexpr int kOverrideRows = 7;
constexpr OverrideRow kOverrideTemplate[kOverrideRows] = {
    {0, 0, 29, 1},   // dmMediaType
    {0, 0, 54, 1},   // rdmMediaType
    {0, 0, 404, 1},  // rdmCoverMediaType
    {0, 0, 405, 1},  // rdmBackCoverMediaType
    {0, 0, 406, 1},  // rdmMPInputMediaType
    {0, 0, 407, 1},  // rdmChapterMediaType
    {0, 0, 409, 1},  // rdmReverseCoverMediaType
};
constexpr DWORD kCustomMediaFirst = 1025;
constexpr DWORD kCustomMediaLast = 1040;

void CopyName(WCHAR* dest, const WCHAR* source) { SfileCopyText(dest, source, kNameUnits); }

// Everything a save must give back however it ends: the working buffer's
// bytes, the mutex, the printer's section name and the overrides.
// Undone in the destructor so that no exit path can skip a step.
struct SaveScope {
  DrvContext* ctx;
  bool overrides = false;
  WCHAR* ownName = nullptr;
  WCHAR* otherName = nullptr;
  bool swapped = false;
  bool locked = false;
  DevmodeBuffer* copy = nullptr;

  explicit SaveScope(DrvContext* c) : ctx(c) {}
  void Swap(const WCHAR* name) {
    CopyName(ctx->work->printerSection, name);
    swapped = true;
  }
  ~SaveScope() {
    if (copy) {
      std::memcpy(ctx->devmode, copy, DmBufferSize());
      SysFreeBlock(copy);
    }
    if (locked) SysReleaseSettingsMutex(ctx);
    if (swapped) CopyName(ctx->work->printerSection, ownName);
    if (overrides) SfileRestoreOverrides(ctx);
    SysFreeBlock(otherName);
    SysFreeBlock(ownName);
  }
};

// Loads into the working buffer what the per-printer ini holds for the
// selected custom sizes, watermark, quality entry and modules, and derives
// the public fields from the items, so the file holds the settings as the
// user sees them.
void CompleteSettings(SaveScope& scope) {
  DrvContext* ctx = scope.ctx;
  int slot = ItemGetPaperSlot(ctx);
  if (slot >= 0) UlistLoadSourceCustomSizeByIndex(ctx, slot);
  slot = ItemGetOutPaperSlot(ctx);
  if (slot >= 0) UlistLoadCustomSizeByIndex(ctx, slot);
  int32_t watermark = ItemGetWatermarkNumber(ctx);
  if (watermark >= 0) UlistLoadWatermarkByIndex(ctx, watermark);
  int32_t macro = ItemGetUserMacroNumber(ctx);
  if (macro >= 0) {
    // The quality entries are filed under the printer's own name.
    WCHAR substituted[kNameUnits];
    CopyName(substituted, ctx->work->printerSection);
    if (scope.swapped) CopyName(ctx->work->printerSection, scope.ownName);
    UlistLoadQualityByIndex(ctx, macro);
    CopyName(ctx->work->printerSection, substituted);
  }
  UlistLoadModuleIniSettings(ctx);
  DmApplyItemsToPublic(reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes), ctx, 0);
}

}  // namespace

int SfileOverrideCustomMedia(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  // A block left by an earlier save is undone first, so no saved value is lost.
  if (ctx->work->customMediaOverride) SfileRestoreOverrides(ctx);
  auto* rows = static_cast<OverrideRow*>(SysAllocZero(sizeof kOverrideTemplate));
  if (!rows) return 0;
  std::memcpy(rows, kOverrideTemplate, sizeof kOverrideTemplate);
  ctx->work->customMediaOverride = rows;
  for (int i = 0; i < kOverrideRows; ++i) {
    OverrideRow& row = rows[i];
    row.saved = static_cast<DWORD>(ItemGetRaw(ctx, WORD(row.item), nullptr));
    if (row.saved >= kCustomMediaFirst && row.saved <= kCustomMediaLast) {
      // The value lists hold neither 1 nor 1025-1040, so the mapped setter
      // stores both unchanged.
      ItemSet(ctx, WORD(row.item), row.replacement);
      row.replaced = 1;
    }
  }
  return 1;
}

void SfileRestoreOverrides(DrvContext* ctx) {
  if (!ctx || !ctx->work || !ctx->work->customMediaOverride) return;
  auto* rows = static_cast<OverrideRow*>(ctx->work->customMediaOverride);
  for (int i = 0; i < kOverrideRows; ++i)
    if (rows[i].replaced) ItemSet(ctx, WORD(rows[i].item), rows[i].saved);
  ctx->work->customMediaOverride = nullptr;
  SysFreeBlock(rows);
}

int SfileSave(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx) {
  if (!file || !ctx || !ctx->work || !ctx->devmode) return 0;
  SaveScope scope(ctx);
  const bool keepSection = (flags & kSfileKeepSection) != 0;
  flags &= ~DWORD(kSfileKeepSection);

  const bool wholeExport = (flags & ~DWORD(kSfileLanguageSection)) == 0;
  if (wholeExport && SfileCustomMediaMode(ctx) && ItemGetRaw(ctx, kHidden2Func21, nullptr) == 0) {
    if (!SfileOverrideCustomMedia(ctx)) return 0;
    scope.overrides = true;
  }

  scope.ownName = static_cast<WCHAR*>(SysAllocZero(kNameUnits * sizeof(WCHAR)));
  scope.otherName = static_cast<WCHAR*>(SysAllocZero(kNameUnits * sizeof(WCHAR)));
  if (!scope.ownName || !scope.otherName) return 0;
  CopyName(scope.ownName, PdataGetPrinterName(ctx));
  if (flags & kSfileLanguageSection) {
    CopyName(scope.otherName, CtxGetLangSection(ctx));
    scope.Swap(scope.otherName);
    flags &= ~DWORD(kSfileLanguageSection);
  } else if (!keepSection && SfileIsWholeExport(flags | kSfileWrite)) {
    // A whole export keeps its settings under the driver's name, so any
    // printer of this driver finds them.
    CopyName(scope.otherName, PdataGetDriverName(ctx));
    scope.Swap(scope.otherName);
  }

  SysAcquireSettingsMutex(ctx);
  scope.locked = true;

  if ((flags & ~DWORD(kSfileWrite | kSfilePreset | kSfileQuiet)) == 0) {
    // The completion works on the working buffer; the copy puts it back
    // byte for byte when the save ends.
    scope.copy = static_cast<DevmodeBuffer*>(SysAllocZero(DmBufferSize()));
    if (!scope.copy) return 0;
    std::memcpy(scope.copy, ctx->devmode, DmBufferSize());
    CompleteSettings(scope);
  }
  // A whole export's lock keys are written with the section, in one
  // replacement of the file: a save killed on the way leaves the old file
  // or the new one, never a new section with old lock keys. Other saves
  // write no lock keys; the pass below then only answers.
  int locksDone = 0;
  if (!SfileTransferItemsWithLockKeys(printer, file, flags | kSfileWrite, ctx, kLockFirst, kLockLast, &locksDone))
    return 0;
  if (locksDone) return 1;
  return SfileTransferLockItems(file, flags | kSfileWrite, ctx, kLockFirst, kLockLast) ? 1 : 0;
}
