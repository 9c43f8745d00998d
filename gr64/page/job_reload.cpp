// The document's settings at StartDoc: rebuilt from the stored classes and
// the document's DEVMODE, with the job paper rules applied and the job's
// identity texts kept across the rebuild (an escape may have set them before
// the document started), then the job-control store's texts over them.
#include <cstddef>
#include <cstring>

#include "device/bidi_shared_ini.h"
#include "page/job_settings.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/devmode_public.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "storage/devmode_storage.h"
#include "storage/storage_classes.h"

namespace {

constexpr unsigned kFeatureConvertedPasswords = 14;
constexpr WORD kItemSelectSort = 61, kItemTelLine = 232, kItemPreviewFlag = 561;
constexpr int kAllClasses = -1, kByNameClass = 3;

// The identity texts kept across the rebuild: at most seven, each in a
// zero-filled copy of its setting's size (229 bytes at most).
constexpr size_t kKeptTexts = 7, kKeptBytes = 232;
struct KeptTexts {
  WORD ids[kKeptTexts];
  BYTE text[kKeptTexts][kKeptBytes];
  bool kept[kKeptTexts];
  uint64_t telLine;
};

void keep(DrvContext* ctx, KeptTexts* k) {
  const bool converted = TblIsFeatureBit(kFeatureConvertedPasswords) != 0;
  const WORD ids[kKeptTexts] = {202, 203, 204, 206, static_cast<WORD>(converted ? 1145 : 207),
                                static_cast<WORD>(converted ? 1146 : 208), 231};
  for (size_t i = 0; i < kKeptTexts; ++i) {
    k->ids[i] = ids[i];
    ContextItem* item = ItemFind(ctx, ids[i]);
    const BYTE* field = item ? ItemFieldPtr(ctx, item) : nullptr;
    const size_t size = item ? ItemSize(item) : 0;
    // A text that fills its setting without a terminator does not fit it:
    // it is not kept, and so not written back.
    if (!field || size == 0 || size > kKeptBytes || !std::memchr(field, 0, size)) continue;
    std::memcpy(k->text[i], field, size);
    k->kept[i] = true;
  }
  k->telLine = ItemGetRaw(ctx, kItemTelLine, nullptr);
}

void putBack(DrvContext* ctx, const KeptTexts& k) {
  for (size_t i = 0; i < kKeptTexts; ++i)
    if (k.kept[i] && k.text[i][0]) ItemSetRaw(ctx, k.ids[i], reinterpret_cast<uint64_t>(k.text[i]));
  ItemSetRaw(ctx, kItemTelLine, k.telLine);
}

}  // namespace

void GrPrepareJobPaper(DrvContext* ctx) {
  if (!ctx || !ctx->work || !ctx->devmode) return;
  DEVMODEW dm;
  std::memcpy(&dm, ctx->devmode->bytes, sizeof dm);
  if (!(dm.dmFields & DM_COLLATE))
    ItemSetRaw(ctx, kItemSelectSort, 0);
  else if (dm.dmCollate == 1)
    ItemSetRaw(ctx, kItemSelectSort, 1);
  const auto front = static_cast<uint32_t>(ItemGetRaw(ctx, kItemFrontFunc, nullptr));
  if (front & kFrontFuncFitRuleA) GrFitRuleA(ctx);
  if (front & kFrontFuncFitRuleB) GrFitRuleB(ctx);
  CtxBroadcastEvent(ctx, kFmEventJobPaper, nullptr);
}

int GrReloadJobSettings(DrvContext* ctx, const DEVMODEW* devmode, DWORD flags, HANDLE printer, DWORD jobId) {
  if (!ctx || !ctx->work || !ctx->devmode) return 0;
  auto* kept = static_cast<KeptTexts*>(SysAllocZero(sizeof(KeptTexts)));
  if (!kept) return 0;
  keep(ctx, kept);
  PdataLoadClass(ctx->printer, ctx, kAllClasses, 0);
  PdataLoadClass(ctx->printer, ctx, kByNameClass, kPdataByName);
  if (BidiSharedIniFlagSet(ctx)) BidiMergeSharedIni(ctx);
  int ok = GrDmMergeIncoming(ctx, devmode, flags);
  if (ok) {
    GrPrepareJobPaper(ctx);
    GrSetBiDirectFromStoredFlag(ctx);
  }
  // Put back even after a failed merge: the classes were loaded over them.
  putBack(ctx, *kept);
  SysWipeMemory(kept, sizeof(KeptTexts));
  SysFreeBlock(kept);
  if (!ok) return 0;
  GrJcReadJobFields(ctx, printer, jobId);
  ItemSetRaw(ctx, kItemPreviewFlag, 1);
  return 1;
}
