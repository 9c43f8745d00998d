// The merge of a caller's DEVMODE into a context's buffer W, in its fixed
// order of steps. S is a scratch copy of W's first 1,236 bytes into which
// the caller's record is copied, judged and adjusted before its private part
// replaces W's.
#include <cstdint>
#include <cstring>

#include "device/outside_libraries.h"
#include "model/model_defaults.h"
#include "settings/exclusion_builds.h"
#include "settings/ctx_services.h"
#include "settings/devmode_convert.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_public.h"
#include "settings/devmode_records.h"
#include "settings/item_predicates.h"
#include "settings/quick_settings.h"
#include "settings/sys_env.h"
#include "settings/validation.h"
#include "storage/devmode_storage.h"
#include "storage/library_storage.h"

namespace {

// Items and fields the merge touches.
constexpr WORD kItemCtrlWorkPrompt = 1039;   // wdmCtrlWorkPrompt
constexpr WORD kItemPreviewFlag = 561;       // rdmFunc2SelectPreviewFlag
constexpr WORD kItemTextBitmapSupport = 166; // rdmQualityFuncTextBitmapSupport
constexpr WORD kItemCustomFunc1 = 1505;      // wdmCustomFunc1
constexpr WORD kItemImageFormJob = 1190;     // wdmImageFormJob
constexpr WORD kItemOrientation = 7;
constexpr WORD kItemPaperSize = 8;
constexpr WORD kItemOutPaperSize = 46;
constexpr WORD kItemFuncSelectScale = 55;
constexpr WORD kItemFuncSelectNup = 56;
constexpr WORD kItemFuncSelectWaterMark = 60;
constexpr WORD kItemFuncSelectTonerSave = 68;
constexpr WORD kItemFuncSelectCopyProtect = 79;
constexpr WORD kItemNupPostKind = 91;
constexpr WORD kItemNupType = 92;
constexpr WORD kItemExtOutputEmfSpool = 193;
constexpr WORD kItemA4Fit = 383;
constexpr WORD kItemTintBlockUi = 540;
constexpr WORD kItemUiStart = 1009;          // wdmUIStart
constexpr DWORD kSameAsSourcePaper = 1024;
constexpr DWORD kJobReadMask = 0x389F;

constexpr size_t kQualityFuncAt = 576;   // u16, bit 13: item 166
constexpr size_t kFrontFuncAt = 852;     // u32 rdmFrontFunc
constexpr size_t kHidden2FuncAt = 896;   // u32
constexpr size_t kSupportFunc2At = 1020; // u32, bits 0-1 job complete / error
constexpr size_t kLockPrnMethodAt = 1178;
constexpr WORD kQualityTextBitmapBit = 0x2000;
constexpr DWORD kHidden2CustomBit = 0x80;
constexpr DWORD kSupportFunc2JobBits = 0x3;

// The flag bytes that describe this call rather than the job: they stay W's.
constexpr size_t kCallBytes[] = {
    1219,  // rdmCallSrc
    1220,  // rdmOSKind
    1221,  // rdmBatchInst
    1222,  // rdmPrintLog
    1223,  // rdmBiDirect
    1224,  // rdmNoPermission
    1227,  // rdmServerClientMode
    1231,  // rdmPropertyType
    1233,  // rdmTSE
    1234,  // rdmAdmin
    1235,  // rdmBidiFunc
};
constexpr size_t kCallByteCount = sizeof kCallBytes / sizeof kCallBytes[0];
static_assert(kCallByteCount == 11);

// Fixed-width ANSI texts of the private part. A kept foreign part may fill
// one to its last byte; the merge terminates each inside its width so that
// no reader of the raw bytes runs past it.
constexpr WORD kFixedAnsiTexts[] = {114, 115, 202, 203, 204, 205, 206, 207, 208, 231,
                                    524, 525, 598, 608, 609, 610, 682, 683};

constexpr int kFeatureTintBlock = 8;
constexpr int kFeatureUiControls = 10;
constexpr WORD kSwitchLocks = 2;
constexpr WORD kSwitchTintBlock = 3;
constexpr WORD kSwitchUiControls = 4;


DWORD get32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
void put32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
WORD get16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
void put16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}

enum class Decision { Keep, Upgrade, Discard };

Decision decide(const DEVMODEW* scratch) {
  if (DmCheckPrivateFull(scratch)) return Decision::Keep;
  if (!DmCheckPrivateModel(scratch)) return Decision::Discard;
  switch (SfileCompareDevmodeVersion(scratch)) {
    case 0: return Decision::Keep;
    case 1: return Decision::Upgrade;
    default: return Decision::Discard;
  }
}

void terminateFixedTexts(DrvContext* ctx, BYTE* record) {
  for (WORD id : kFixedAnsiTexts) {
    const ContextItem* item = ItemFind(ctx, id);
    if (!item || ItemSection(item) != 1 || ItemSize(item) == 0) continue;
    size_t at = static_cast<size_t>(item->offset), width = ItemSize(item);
    if (at < kDmPublicSize || at + width > kDmDevmodeSize) continue;
    if (!std::memchr(record + at, 0, width)) record[at + width - 1] = 0;
  }
}

// Step 11: the tint-block plug-in forces its settings when it is listed and
// registered.
void applyTintBlock(DrvContext* ctx) {
  int listed = PlugIsTintBlockEnabled(ctx);
  int registered = PlugFindTintBlockPath(ctx, nullptr);
  ctx->work->tintBlock.enabled = listed ? 1 : 0;
  ctx->work->tintBlock.found = registered ? 1 : 0;
  if (!listed || !registered) {
    ItemSetRaw(ctx, kItemTintBlockUi, 0);
    return;
  }
  ItemSetRaw(ctx, kItemTintBlockUi, 1);
  ItemSetRaw(ctx, kItemFuncSelectCopyProtect, 1);
  ItemSetRaw(ctx, kItemFuncSelectWaterMark, 0);
  ItemSetRaw(ctx, kItemFuncSelectTonerSave, 0);
  uint64_t kind = ItemGetRaw(ctx, kItemNupPostKind, nullptr);
  if (kind == 10 || kind == 11) {
    ItemSetRaw(ctx, kItemFuncSelectNup, 0);
    ItemSetRaw(ctx, kItemNupPostKind, 1);
    ItemSetRaw(ctx, kItemNupType, ItemGetRaw(ctx, kItemOrientation, nullptr) == 1 ? 1 : 3);
  }
}

// The merge; `builds` (a SettingsBuildSet value) runs that library's. The
// graphics library's: no quick-settings block, its own public-field merge,
// no companion flags and no job-control read. The exclusion library's: step
// 5 left out whole, so an incoming quick-settings block is neither applied
// nor cleared and reaches W with the rest of the private part, and no
// job-control read in step 16; every other step as the shared merge.
// The named mutex held for a whole merge: the lock, stored-settings and
// settings-file steps then take it without a wait of their own.
class MergeMutex {
 public:
  MergeMutex(DrvContext* ctx, bool hold) : ctx_(hold ? ctx : nullptr) {
    if (ctx_) SysAcquireSettingsMutex(ctx_);
  }
  ~MergeMutex() {
    if (ctx_) SysReleaseSettingsMutex(ctx_);
  }
  MergeMutex(const MergeMutex&) = delete;
  MergeMutex& operator=(const MergeMutex&) = delete;

 private:
  DrvContext* ctx_;
};

int mergeIncoming(DrvContext* ctx, const DEVMODEW* incoming, size_t incomingBytes, DWORD flags, int builds) {
  if (!ctx || !ctx->devmode || !ctx->work) return 0;
  // The exclusion library's contexts always use the mutex (see the build).
  MergeMutex held(ctx, builds == kSettingsBuildExclude && (flags & (kMergeInBuffer | kMergeDocument)));
  const bool graphics = builds == kSettingsBuildGraphics;
  const bool quickStep = builds == kSettingsBuildShared;
  const bool jobControlRead = builds == kSettingsBuildShared;
  // 1. Only a requested merge does anything.
  if (!(flags & (kMergeInBuffer | kMergeDocument))) return 1;
  SysReadPass pass;
  BYTE* w = ctx->devmode->bytes;
  auto* wRecord = reinterpret_cast<DEVMODEW*>(w);

  // 3. The scratch record S. Steps 3 to 4.2 touch only S, so they run before
  // the flags are stored: an allocation failure then leaves W and the work
  // record exactly as they were.
  // Both blocks are written whole before they are read: no fill first.
  auto* s = static_cast<BYTE*>(SysAllocUnfilled(kDmDevmodeSize));
  if (!s) return 0;
  std::memcpy(s, w, kDmDevmodeSize);
  auto* sRecord = reinterpret_cast<DEVMODEW*>(s);
  // S is sized by the buffer's own layout whatever W's header claims.
  put16(s + 68, static_cast<WORD>(kDmPublicSize));
  put16(s + 70, static_cast<WORD>(kDmPrivateSize));

  // 4.1-4.2 Take the caller's record into S and judge its private part.
  bool fromIncoming = false;  // S's private part is the caller's
  Decision decision = Decision::Keep;
  if (incoming) {
    bool taken = DmCopyIncomingN(incoming, incomingBytes, sRecord) >= 0;
    DmRewriteSectionBases(sRecord);
    decision = decide(sRecord);
    fromIncoming = taken && decision != Decision::Discard;
  }
  BYTE* saved = nullptr;
  if (decision == Decision::Upgrade && !(saved = static_cast<BYTE*>(SysAllocUnfilled(kDmDevmodeSize)))) {
    SysWipeMemory(s, kDmDevmodeSize);
    SysFreeBlock(s);
    return 0;
  }

  // 2. The flag word for the acceptors and correctors, and the prompt mark.
  ctx->work->mergeFlags = flags;
  if (!(flags & kMergeSettingsFile)) ItemSetRaw(ctx, kItemCtrlWorkPrompt, (flags & kMergePrompt) ? 1 : 0);

  if (incoming) {
    if (decision == Decision::Upgrade) {
      // 4.3 The conversion rules run on the context, so S stands in W for
      // them; W's own first 1,236 bytes come back afterwards.
      std::memcpy(saved, w, kDmDevmodeSize);
      std::memcpy(w, s, kDmDevmodeSize);
      SfileUpgradeDevmode(sRecord, ctx);
      std::memcpy(s, w, kDmDevmodeSize);
      std::memcpy(w, saved, kDmDevmodeSize);
      SysWipeMemory(saved, kDmDevmodeSize);
      SysFreeBlock(saved);
      DmRewriteSectionBases(sRecord);
    } else if (decision == Decision::Discard) {
      // 4.4 A foreign or damaged private part is replaced by W's own.
      std::memcpy(s + kDmPublicSize, w + kDmPublicSize, kDmPrivateSize);
    }
  }
  if (fromIncoming) terminateFixedTexts(ctx, s);

  // 5. A quick-settings block is applied only when it arrived with this
  // call's private part; it is then cleared in S so that step 7 cannot carry
  // it into W, where a later merge would fire it again (a reset or a device
  // refresh on every printer-sheet or capability merge).
  if (quickStep && fromIncoming && TblCommonFeaturesOn()) {
    DmApplyQuickSettings(ctx, sRecord);
    if (ctx->work->mergeFlags & kMergeQuickApplied) flags |= kMergeQuickApplied;
  }
  if (builds != kSettingsBuildExclude) std::memset(s + kDmQuickSettingsAt, 0, kDmQuickBlockBytes);

  // 6. What describes this call, not the job, is remembered from W.
  BYTE callBytes[kCallByteCount];
  for (size_t i = 0; i < kCallByteCount; ++i) callBytes[i] = w[kCallBytes[i]];
  bool lockSwitch = TblIsSwitchOn(ctx, kSwitchLocks, nullptr) != 0;
  BYTE lockPrnMethod = w[kLockPrnMethodAt];
  DWORD frontFunc = get32(w + kFrontFuncAt);
  DWORD supportFunc2 = get32(w + kSupportFunc2At);

  // 7. S's private part becomes W's; the bases and the signature stay the
  // driver's, so a kept part whose signature bytes were damaged still goes
  // back to the caller marked as this driver's record.
  std::memcpy(w + kDmPublicSize, s + kDmPublicSize, kDmPrivateSize);
  DmRewriteSectionBases(wRecord);
  std::memcpy(w + kDmSignatureAt, "ZELT", 4);

  // 8. Put back the call's bytes.
  for (size_t i = 0; i < kCallByteCount; ++i) w[kCallBytes[i]] = callBytes[i];
  if (lockSwitch && ItemGetRaw(ctx, kItemPreviewFlag, nullptr) == 0 && ItemIsPrintTypeLocked(ctx) &&
      !(flags & kMergeKeepIncomingLock))
    w[kLockPrnMethodAt] = lockPrnMethod;
  put32(w + kFrontFuncAt, frontFunc);
  if (flags & kMergeKeepJobBits)
    put32(w + kSupportFunc2At, (get32(w + kSupportFunc2At) & ~kSupportFunc2JobBits) | (supportFunc2 & kSupportFunc2JobBits));

  // 9. Bits the model decides.
  WORD quality = get16(w + kQualityFuncAt) & static_cast<WORD>(~kQualityTextBitmapBit);
  if (MdlGetDefaultValue(kItemTextBitmapSupport, ctx)) quality |= kQualityTextBitmapBit;
  put16(w + kQualityFuncAt, quality);
  if (MdlGetDefaultValue(kItemCustomFunc1, ctx)) put32(w + kHidden2FuncAt, get32(w + kHidden2FuncAt) | kHidden2CustomBit);

  // 10. An image-form job prints on the source paper, unscaled.
  if ((flags & kMergeImageFormJob) && ItemGetRaw(ctx, kItemImageFormJob, nullptr) != 0) {
    ItemSetRaw(ctx, kItemFuncSelectScale, 0);
    ItemSetRaw(ctx, kItemOutPaperSize, kSameAsSourcePaper);
    ItemSetRaw(ctx, kItemA4Fit, 0);
  }

  // 11. Tint-block plug-in.
  if (TblIsFeatureBit(kFeatureTintBlock) && TblIsSwitchOn(ctx, kSwitchTintBlock, nullptr) &&
      (flags & kMergeMaskTintBlock))
    applyTintBlock(ctx);

  // 12. The administrator's locks.
  LockHeld lockValues;
  lockValues.taken = 0;
  if (lockSwitch && (flags & kMergeMaskLocks)) {
    // Only locks read whole reach the user's files. The values just loaded
    // are the ones the merge holds later.
    const int loaded = LockLoadValues(ctx->printer, ctx);
    if (loaded == 1) LockTakeHeld(ctx, &lockValues);
    if (loaded == 1 && SysIsPrinterConnection(ctx)) {
      CtxBroadcastEvent(ctx, kFmEventLocksChanging, nullptr);
      CtxBroadcastEvent(ctx, kFmEventLocksChanged, nullptr);
    }
  }

  // 13. The caller's public fields, through the acceptors.
  if (graphics)
    GrDmMergePublicFields(wRecord, sRecord, ctx);
  else
    DmMergePublicFields(wRecord, sRecord, ctx);

  // 14. Companion components, as installed now.
  if (!graphics) {
    CtxSetJBInstalled(ctx, PdataIsCompanionInstalled(2, ctx));
    CtxSetPLInstalled(ctx, PdataIsCompanionInstalled(8, ctx));
  }

  // 15. The user-code provider probe is not part of this build.

  // 16. Job identity texts for the document sheets.
  if (jobControlRead && (flags & kMergePrompt)) JcReadItemsOnce(ctx, kJobReadMask);

  // 17. The stored document settings (class 1).
  if (!(flags & kMergeSettingsFile) && (flags & kMergeMaskLocks)) PdataLoadClass(ctx->printer, ctx, 1, 0);

  // 18. The user-code read gate is not part of this build.

  // 19. UI-control plug-ins.
  if (TblIsFeatureBit(kFeatureUiControls) && TblIsSwitchOn(ctx, kSwitchUiControls, nullptr) &&
      (flags & kMergeMaskUiControls))
    PlugApplyUiControls(ctx);

  // 20. Items from the public fields.
  DmApplyPublicToItems(wRecord, sRecord, ctx);
  // The locks are held, not only checked: an application's public fields
  // (step 13 follows the lock step) and flag words without the lock step
  // would otherwise carry another value of a locked setting.
  const bool holdLocks = lockSwitch && ItemAnyLockSet(ctx);
  if (holdLocks) {
    if (!lockValues.taken) LockReadHeld(ctx, &lockValues);
    LockApplyHeld(ctx, &lockValues);
  }

  // 21. The modules see (and may change) the flag word.
  FmRecord<kFmEventMergeDone> word{flags};
  CtxBroadcastEvent(ctx, kFmEventMergeDone, &word);
  flags = static_cast<DWORD>(word.flags);

  // 22.
  ItemSetRaw(ctx, kItemExtOutputEmfSpool, 1);
  ItemSetRaw(ctx, kItemUiStart, 0);

  // 23. Automatic follow-up changes.
  if (flags & kMergeMaskTransacts) ItemRunAllTransacts(ctx);
  // The follow-up changes may have moved a locked setting again.
  if (holdLocks) LockApplyHeld(ctx, &lockValues);

  // 24. Public fields from the items, or the paper items brought in line.
  if (ctx->work->mergeFlags & (kMergeQuickApplied | kMergePrompt)) {
    DmApplyItemsToPublic(wRecord, ctx, 2);
  } else {
    int paper = static_cast<int>(static_cast<int16_t>(ItemGetRaw(ctx, kItemPaperSize, nullptr)));
    if (DmIsCustomPaper(paper, ctx)) {
      UlistLoadCustomSizes(ctx);
      int slot = UlistFormToSlot(paper, ctx);
      UlistCacheCurrentCustomPaper(ctx, paper, slot);
      UlistCacheToSourceItems(ctx, slot);
    }
    DmSetOutputPaperItems(static_cast<int>(ItemGetRaw(ctx, kItemOutPaperSize, nullptr)), kItemOutPaperSize, ctx,
                          wRecord);
  }

  // 25. S holds the job's passwords and user code as the settings do.
  SysWipeMemory(s, kDmDevmodeSize);
  SysFreeBlock(s);
  return 1;
}

}  // namespace

int DmMergeIncomingN(DrvContext* ctx, const DEVMODEW* incoming, size_t incomingBytes, DWORD flags) {
  return mergeIncoming(ctx, incoming, incomingBytes, flags, SettingsBuilds());
}

int GrDmMergeIncoming(DrvContext* ctx, const DEVMODEW* incoming, DWORD flags) {
  size_t bytes = 0;
  if (incoming) bytes = size_t(incoming->dmSize) + incoming->dmDriverExtra;
  return mergeIncoming(ctx, incoming, bytes, flags, kSettingsBuildGraphics);
}

int ExcMergeIncoming(DrvContext* ctx, const DEVMODEW* incoming, DWORD flags) {
  size_t bytes = 0;
  if (incoming) bytes = size_t(incoming->dmSize) + incoming->dmDriverExtra;
  return mergeIncoming(ctx, incoming, bytes, flags, kSettingsBuildExclude);
}

int DmMergeIncoming(DrvContext* ctx, const DEVMODEW* incoming, DWORD flags) {
  size_t bytes = 0;
  if (incoming) bytes = size_t(incoming->dmSize) + incoming->dmDriverExtra;
  return DmMergeIncomingN(ctx, incoming, bytes, flags);
}
