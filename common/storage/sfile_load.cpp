// Loading a settings file into a context: the section the file keeps its
// settings under, the item and lock-item transfers under the settings
// mutex, the quality set's rebuild from its shared copy, and the repairs a
// whole import needs before the context is usable again.
#include "device/job_control.h"
#include "features/fm_presets.h"
#include "model/model_queries.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/item_queries.h"
#include "settings/sys_env.h"
#include "settings/validation.h"
#include "setup/setup_files.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/data_folders_text.h"
#include "storage/file_ops.h"
#include "storage/profile.h"
#include "storage/library_storage.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"

namespace {

constexpr size_t kNameUnits = 261;

// Items the repairs read and write.
enum : WORD {
  kDmFields = 6,
  kDmICMMethod = 27,
  kDmICMIntent = 28,
  kUiModeChange = 36,  // rdmUIModeChange
  kPresetNo = 37,      // rdmPresetNo
  kWmId = 118,         // rdmWmID
  kAdjustMode = 128,   // rdmAdjustMode
  kColorMatching = 130,
  kIcmType = 131,
  kIcmIntent = 132,
  kOsKind = 727,  // rdmOSKind
  kSpecialFirst = 1200,  // wdmSpecial1 .. wdmSpecial16
  kSpecialCount = 16,
};
constexpr DWORD kDmIcmFields = 0x01800000;  // DM_ICMMETHOD | DM_ICMINTENT
constexpr DWORD kDmMediaTypeField = 0x02000000;
constexpr DWORD kRepairMergeFlags = 0x10000008;
constexpr DWORD kJcReadMask = 0x1;
constexpr DWORD kJcWriteMask = 0x389E;
constexpr WORD kLockFirst = 10001;
constexpr WORD kLockLast = 10434;

void CopyName(WCHAR* dest, const WCHAR* source) { SfileCopyText(dest, source, kNameUnits); }

// The lock state a user-level load must not move: the lock word, the lock
// bits and the locked resolution. Only printer data sets them, through an
// administrator's sheet, installation or a server sync.
constexpr WORD kLockStateFirst = 10386;
constexpr WORD kLockStateLast = 10434;
struct LockState {
  uint64_t value[kLockStateLast - kLockStateFirst + 1];
  void Take(DrvContext* ctx) {
    for (WORD id = kLockStateFirst; id <= kLockStateLast; ++id) {
      ContextItem* item = ItemFind(ctx, id);
      value[id - kLockStateFirst] = item && !ItemIsTextType(ItemType(item)) ? ItemReadValue(ctx, item) : 0;
    }
  }
  void Restore(DrvContext* ctx) const {
    for (WORD id = kLockStateFirst; id <= kLockStateLast; ++id) {
      ContextItem* item = ItemFind(ctx, id);
      if (!item || ItemIsTextType(ItemType(item))) continue;
      const uint64_t kept = value[id - kLockStateFirst];
      if (ItemReadValue(ctx, item) != kept) ItemWriteValueQuiet(ctx, item, kept);
    }
  }
};

// Presets, quality sets and watermarks are users' files, and a user without
// administer rights imports nothing that may move a lock.
bool MovesLockState(DrvContext* ctx, DWORD flags) {
  if (flags & (kSfilePreset | kSfileQuality | kSfileWatermark)) return false;
  return SysIsAdmin(ctx) != 0;
}

// Everything a load must give back however it ends: the buffers, the
// printer's section name, the mutex and the warnings raised under it.
// Releasing happens in the destructor so that an early return cannot skip
// a step.
struct LoadScope {
  DrvContext* ctx;
  WCHAR* ownName = nullptr;   // the printer's section name on entry
  WCHAR* driverName = nullptr;
  WCHAR* probe = nullptr;
  bool deferring = false;
  bool locked = false;
  bool swapped = false;

  explicit LoadScope(DrvContext* c) : ctx(c) {}
  bool Allocate() {
    ownName = static_cast<WCHAR*>(SysAllocZero(kNameUnits * sizeof(WCHAR)));
    driverName = static_cast<WCHAR*>(SysAllocZero(kNameUnits * sizeof(WCHAR)));
    probe = static_cast<WCHAR*>(SysAllocZero(kNameUnits * sizeof(WCHAR)));
    return ownName && driverName && probe;
  }
  void Lock() {
    // Warnings wait until this load's own hold of the mutex is given back,
    // so a message box never keeps the other processes waiting.
    SfileDeferWarnings(ctx);
    deferring = true;
    SysAcquireSettingsMutex(ctx);
    locked = true;
  }
  // Puts `name` into the section-name buffer for what follows.
  void Swap(const WCHAR* name) {
    CopyName(ctx->work->printerSection, name);
    swapped = true;
  }
  ~LoadScope() {
    if (swapped) CopyName(ctx->work->printerSection, ownName);
    if (locked) SysReleaseSettingsMutex(ctx);
    if (deferring) SfileShowDeferredWarnings(ctx);
    SysFreeBlock(probe);
    SysFreeBlock(driverName);
    SysFreeBlock(ownName);
  }
};

// Runs `step` with the printer's own section name in the buffer and puts
// the substituted name back afterwards.
template <typename Step>
void WithOwnName(LoadScope& scope, Step step) {
  if (!scope.swapped) {
    step();
    return;
  }
  WCHAR substituted[kNameUnits];
  CopyName(substituted, scope.ctx->work->printerSection);
  CopyName(scope.ctx->work->printerSection, scope.ownName);
  step();
  CopyName(scope.ctx->work->printerSection, substituted);
}

// Rebuilds a quality file whose header did not match from the copy of the
// same name in the shared data folder. The file it replaces is kept beside
// itself with ".bak" appended (only the latest); when that copy fails the
// file stays as it was.
void RebuildQualityFile(const WCHAR* file, DrvContext* ctx) {
  WCHAR copy[kSfilePathUnits];
  if (!SetupMakeQualityFilePath(copy, file, kSfilePathUnits, ctx) || !SfileExists(copy)) return;
  // A path of up to kSfilePathUnits units, ".bak" and the terminator.
  WCHAR backup[kSfilePathUnits + 5];
  if (!sfile_text::Join(backup, kSfilePathUnits + 5, file, u".bak")) return;
  if (SfileExists(file) && !SfileCopy(file, backup, FALSE)) return;
  SetupCopySettingsFile(file, copy, kSfileQuality, ctx);
}

// The repairs after a whole import, in their order.
void RepairAfterImport(LoadScope& scope, DWORD osKind, const uint64_t* specials, const SfileVariant* variant) {
  DrvContext* ctx = scope.ctx;
  for (int i = 0; i < kSpecialCount; ++i) ItemSetRaw(ctx, WORD(kSpecialFirst + i), specials[i]);

  int slot = ItemGetOutPaperSlot(ctx);
  if (slot >= 0 && slot <= 9) {
    UlistSaveCustomSizeByIndex(ctx, slot);
    UlistItemsToCache(ctx, slot);
  }
  slot = ItemGetPaperSlot(ctx);
  if (slot >= 0 && slot <= 9) {
    UlistSourceItemsToCache(ctx, slot);
    UlistCacheToItems(ctx, slot);
    UlistSaveCustomSizeByIndex(ctx, slot);
  }

  int32_t watermark = ItemGetWatermarkNumber(ctx);
  if (watermark >= 0) {
    int count = UlistGetWatermarkCount(ctx);
    if (watermark >= count) {
      watermark = count;
      ItemSetRaw(ctx, kWmId, DWORD(count));
    }
    UlistSaveWatermarkByIndex(ctx, watermark);
  }

  DWORD fields = static_cast<DWORD>(ItemGetRaw(ctx, kDmFields, nullptr));
  if (osKind == 0 || osKind == 1) {
    ItemSetRaw(ctx, kDmICMMethod, 1);
    ItemSetRaw(ctx, kDmICMIntent, 1);
    fields &= ~kDmIcmFields;
    ItemSetRaw(ctx, kDmFields, fields);
    ItemSetRaw(ctx, kColorMatching, 0);
    ItemSet(ctx, kIcmType, MdlGetDefaultValue(kIcmType, ctx));
    ItemSet(ctx, kIcmIntent, MdlGetDefaultValue(kIcmIntent, ctx));
  }
  fields = static_cast<DWORD>(ItemGetRaw(ctx, kDmFields, nullptr));
  if (osKind == 0 || osKind == 3)
    fields |= kDmMediaTypeField;
  else
    fields &= ~kDmMediaTypeField;
  ItemSetRaw(ctx, kDmFields, fields);
  ItemSetRaw(ctx, kOsKind, osKind);

  int32_t macro = ItemGetUserMacroNumber(ctx);
  if (macro >= 0) WithOwnName(scope, [&] { UlistSaveQualityByIndex(ctx, macro); });

  FmPresetSetNumber(ctx, -1);
  bool uiModeChange = (ItemGetRaw(ctx, kUiModeChange, nullptr) & 0xFF) == 1;
  if (uiModeChange) ItemSetRaw(ctx, kUiModeChange, 0);
  SetupApplyLocaleCountry(ctx);

  if (variant->exchangeJobControl) {
    WithOwnName(scope, [&] {
      JcOpenSession(ctx);
      JcReadItems(ctx, kJcReadMask);
      JcWriteItems(ctx, kJcWriteMask);
      JcCloseSession(ctx);
    });
  }

  bool adjustOff = variant->adjustModeOffInMerge && (ItemGetRaw(ctx, kAdjustMode, nullptr) & 0xFF) == 1;
  if (adjustOff) ItemSetRaw(ctx, kAdjustMode, 0);
  (variant->repairMerge ? variant->repairMerge : &DmMergeIncoming)(ctx, nullptr, kRepairMergeFlags);
  if (adjustOff) ItemSetRaw(ctx, kAdjustMode, 1);
  CtxBroadcastRecheck(ctx);
  if (uiModeChange) ItemSetRaw(ctx, kUiModeChange, 1);
}

}  // namespace

int SfileLoadEx(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx, const SfileVariant* variant) {
  if (!file || !ctx || !ctx->work) return 0;
  if (!variant) variant = &kSfileDriverVariant;
  // The import reads the settings file, the queue and the machine over and
  // over between its writes: once each per stretch without a write.
  SysReadPass pass;
  LoadScope scope(ctx);
  if (!scope.Allocate()) return 0;
  scope.Lock();
  CopyName(scope.ownName, PdataGetPrinterName(ctx));
  CopyName(scope.driverName, PdataGetDriverName(ctx));

  // A whole import has no bit but 0x1 and 0x8000 (0x8000 alone is a quiet
  // one).
  const bool keepSection = (flags & kSfileKeepSection) != 0;
  flags &= ~DWORD(kSfileKeepSection);
  const bool whole = SfileIsWholeImport(flags | kSfileRead) != 0;
  if (!keepSection && (whole || (flags & kSfilePresetOnly))) {
    // A file exported from this driver keeps its settings under the driver's
    // name; RstVersion there says so.
    ProfGetString(scope.driverName, u"RstVersion", u"*", scope.probe, kNameUnits, file);
    if (!(scope.probe[0] == u'*' && scope.probe[1] == 0)) scope.Swap(scope.driverName);
  }

  DWORD osKind = 0;
  uint64_t specials[kSpecialCount] = {};
  if (whole) {
    osKind = static_cast<DWORD>(ItemGetRaw(ctx, kOsKind, nullptr) & 0xFF);
    for (int i = 0; i < kSpecialCount; ++i) specials[i] = ItemGetRaw(ctx, WORD(kSpecialFirst + i), nullptr);
  }

  LockState lockState;
  const bool keepLocks = !MovesLockState(ctx, flags);
  if (keepLocks) lockState.Take(ctx);

  int result = SfileTransferItemsEx(printer, file, flags | kSfileRead, ctx, variant);
  const DWORD status = CtxGetLoadStatus(ctx);
  if (status != kSfileLockedValue &&
      !SfileTransferLockItems(file, flags | kSfileRead, ctx, kLockFirst, kLockLast))
    result = 0;

  if ((flags & kSfileQuality) && status == kSfileHeaderMismatch) {
    RebuildQualityFile(file, ctx);
    result = 1;
  }

  if (keepLocks) lockState.Restore(ctx);
  if (whole && status != kSfileLockedValue) RepairAfterImport(scope, osKind, specials, variant);

  // Whatever the file held, a locked setting ends with its locked value: a
  // preset, a quality set, or a file whose duplicate key fooled the check.
  LockHoldValues(ctx);

  // The repairs and the rebuild run transfers of their own; the caller sees
  // this file's status.
  CtxSetLoadStatus(ctx, status);
  return result;
}

int SfileLoad(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx) {
  if (SettingsBuilds() == kSettingsBuildGraphics) return GrSfileLoad(printer, file, flags, ctx);
  if (SettingsBuilds() == kSettingsBuildExclude) return ExcLoadSettingsFile(printer, file, flags, ctx);
  return SfileLoadEx(printer, file, flags, ctx, &kSfileDriverVariant);
}

int ExcLoadSettingsFile(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx) {
  return SfileLoadEx(printer, file, flags, ctx, &kSfileExcVariant);
}

int GrSfileLoad(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx) {
  // The graphics library runs the exclusion library's transfer, and its
  // repair merge sees rdmAdjustMode as it is.
  SfileVariant variant = kSfileExcVariant;
  variant.adjustModeOffInMerge = 0;
  variant.repairMerge = &GrDmMergeIncoming;
  return SfileLoadEx(printer, file, flags, ctx, &variant);
}
