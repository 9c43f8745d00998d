// The document sheet's use of the stored query state: take it, or ask for a
// query; and the device's default trays, copied into the job settings once.
#include <cstdio>

#include "device/bidi_access.h"
#include "device/bidi_install_state.h"
#include "device/bidi_query.h"
#include "device/bidi_shared_ini.h"
#include "device/bidi_state.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/profile.h"

namespace {

// Decides from the stored BidiFlag whether the last query's result can be reused or a query event
// must be raised, and copies the device's default trays into the job's tray items while BidiExFlag
// is clear. Each flag is looked up on its own, in the shared ini or in printer data.
// BidiDeviceDefaultsDue tests both flags, BidiApplyDeviceDefaults copies, and
// BidiMarkDefaultsApplied then sets BidiExFlag. The mark has to come last, because once it is set
// the copy does nothing.
enum : WORD {
  kItemMpInputTray = 123,
  kItemCoverInputTray = 125,
  kItemBackCoverInputTray = 127,
  kItemReverseCoverInputTray = 408,
  kItemChapterTray = 1023,  // wdmChapterTray, also kept in the per-printer ini
  kItemCoverDefTray = 10276,
  kItemMpDefTray = 10277,
  kItemChapterDefTray1 = 10278,
  kItemReverseCoverDefTray = 10288,
};

// The test is made per value: with `has` true for one flag and false for the other, the first
// comes from the ini and the second from printer data.
bool sharedMode(DrvContext* ctx, int (*has)(DrvContext*)) {
  return CtxGetServerClientMode(ctx) != 1 && has(ctx);
}

// "BidiExFlag" where it is kept: the ini in shared-ini mode, else printer
// data bit 0.
int exFlag(DrvContext* ctx) {
  if (sharedMode(ctx, BidiSharedIniHasExFlag)) return BidiSharedIniExFlagSet(ctx);
  return BidiPrinterExFlagSet(ctx->printer, ctx);
}

// "BidiFlag" where it is kept.
int flag(DrvContext* ctx) {
  if (sharedMode(ctx, BidiSharedIniHasFlag)) return BidiSharedIniFlagSet(ctx);
  DWORD v = 0;
  return BidiPrinterFlagGet(ctx->printer, &v) && (v & 1) ? 1 : 0;
}

}  // namespace

int BidiSetDirectFromSupport(DrvContext* ctx) {
  CtxSetBiDirect(ctx, BidiIsSupported(ctx) ? 1 : 0);
  return 1;
}

int BidiRaiseQueryEvent(DrvContext* ctx, HWND owner) {
  FmRecord<kFmEventBidiRun> e{owner, 0};
  CtxBroadcastEvent(ctx, kFmEventBidiRun, &e);
  return static_cast<int>(e.result);
}

int BidiAskRequery(DrvContext* ctx) {
  FmRecord<kFmEventBidiRequery> asked{};
  CtxBroadcastEvent(ctx, kFmEventBidiRequery, &asked);
  return static_cast<int>(static_cast<DWORD>(asked.answer));
}

int BidiRestoreState(DrvContext* ctx, HWND owner) {
  if (!ctx || !ctx->work || !ctx->devmode) return 0;
  if (!BidiIsSupported(ctx)) return 1;
  if (sharedMode(ctx, BidiSharedIniHasFlag)) {
    if (BidiSharedIniFlagSet(ctx)) return BidiSetDirectFromSupport(ctx);
    return BidiRaiseQueryEvent(ctx, owner);
  }
  DWORD stored = 0;
  // The order matters: the requery event is raised only when a stored flag was read with bit 0
  // set, since otherwise a query is due anyway.
  if (!BidiPrinterFlagGet(ctx->printer, &stored) || !(stored & 1) || BidiAskRequery(ctx))
    return BidiRaiseQueryEvent(ctx, owner);
  CtxSetBiDirect(ctx, 1);
  // Stays 0 when BidiFunc cannot be read, so no function bits are then set.
  BYTE func = 0;
  BidiPrinterFuncGet(ctx->printer, &func);
  CtxSetBidiFunc(ctx, func);
  return 1;
}

// Answers 1 for a missing context too, so that callers copy nothing.
int BidiDefaultsApplied(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 1;
  if (exFlag(ctx)) return 1;
  // A user who cannot write printer data could never mark them copied: the
  // defaults would be copied over their choices at every sheet.
  return BidiProbeWriteAccess(ctx) ? 0 : 1;
}

int BidiDeviceDefaultsDue(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  return !BidiDefaultsApplied(ctx) && flag(ctx) ? 1 : 0;
}

void BidiSetUnlessApplied(WORD item, uint64_t value, DrvContext* ctx) {
  if (!ctx || !ctx->work || exFlag(ctx)) return;
  ItemSetRaw(ctx, item, value);
}

void BidiApplyDeviceDefaults(DrvContext* ctx) {
  if (!ctx || !ctx->work || !ctx->devmode) return;
  if (BidiDefaultsApplied(ctx) || SetupHasBatchInstRst(ctx)) return;
  // Only the low 16 bits are the tray value; the one cover default serves both front and back
  // cover.
  const uint64_t cover = ItemGetRaw(ctx, kItemCoverDefTray, nullptr) & 0xFFFF;
  BidiSetUnlessApplied(kItemCoverInputTray, cover, ctx);
  BidiSetUnlessApplied(kItemBackCoverInputTray, cover, ctx);
  BidiSetUnlessApplied(kItemMpInputTray, ItemGetRaw(ctx, kItemMpDefTray, nullptr) & 0xFFFF, ctx);
  BidiSetUnlessApplied(kItemReverseCoverInputTray, ItemGetRaw(ctx, kItemReverseCoverDefTray, nullptr) & 0xFFFF,
                       ctx);
  // The signed casts keep a negative value negative when widened: 0xFFFFFFFF becomes -1 and is
  // written as 64 one bits.
  const int32_t chapter = static_cast<int32_t>(ItemGetRaw(ctx, kItemChapterDefTray1, nullptr));
  ContextItem* item = nullptr;
  // Called for the item pointer alone; the value is dropped.
  ItemGetRaw(ctx, kItemChapterTray, &item);
  if (!item) return;
  ItemWriteValue(ctx, item, static_cast<uint64_t>(static_cast<int64_t>(chapter)));
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  if (!ini || !ini[0]) return;
  char digits[16];
  // The ini gets the low 16 bits as a signed number, so 65535 is written as "-1".
  std::snprintf(digits, sizeof digits, "%d", static_cast<int>(static_cast<int16_t>(chapter)));
  WCHAR text[16] = {};
  for (int i = 0; digits[i]; ++i) text[i] = WCHAR(digits[i]);
  ProfWriteString(ctx->work->printerSection, u"wdmChapterTray", text, ini);
}

void BidiMarkDefaultsApplied(DrvContext* ctx) {
  if (!ctx || !ctx->work) return;
  if (sharedMode(ctx, BidiSharedIniHasExFlag))
    BidiWriteSharedExFlag(ctx, 1);
  else
    BidiPrinterExFlagPut(ctx->printer, 1);
}
