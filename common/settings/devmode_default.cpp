// Creation of a context's DEVMODE buffer and its reset to the model defaults.
#include <cstring>

#include "model/model_defaults.h"
#include "settings/ansi_text.h"
#include "settings/ctx_defaults.h"
#include "settings/ctx_services.h"
#include "settings/devmode_convert.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_public.h"
#include "settings/devmode_records.h"
#include "settings/languages.h"
#include "settings/sys_env.h"
#include "settings/validation.h"
#include "storage/devmode_storage.h"

namespace {

// Items the reset treats apart.
constexpr WORD kItemPresetNo = 37;
constexpr WORD kPresetValueBase = 119;  // value identifier of preset 0
constexpr WORD kItemFontTableNum = 10004;
constexpr WORD kItemOptionFontLast = 10009;  // 10004-10009: the font tables and their counts
constexpr WORD kItemHFFontName = 115;
constexpr WORD kItemCopyProtectFontName = 525;
constexpr WORD kItemLanguageId = 169;
constexpr WORD kItemDspLanguageId = 170;
constexpr WORD kItemCharSet = 686;
constexpr WORD kItemDriverVersion = 1292;  // wdmDriverVersion
constexpr WORD kItemUiModeChange = 36;
constexpr WORD kItemLogCodeUse = 10002;
constexpr int kCompanionJobBinder = 2;
constexpr int kCompanionPreview = 8;
constexpr int kAuthBothCharsets = 3;

void put16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void put32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

const ModelRecord* modelOf(DrvContext* ctx) { return ctx && ctx->model ? ctx->model : MdlStaticRecord(); }

void setText(DrvContext* ctx, WORD id, const WCHAR* text) {
  if (ContextItem* item = ItemFind(ctx, id)) ItemSetText(ctx, item, text ? text : u"");
}

// A text of the model record into a zero-filled 16-byte ANSI field.
void putHeaderText(BYTE* field, const WCHAR* text) {
  char ansi[kDmHeaderTextBytes];
  std::memset(ansi, 0, sizeof ansi);
  if (text) SysWideToAnsi(ansi, text, static_cast<int>(sizeof ansi));
  std::memcpy(field, ansi, sizeof ansi);
}

// The queue's DEVMODE as the spooler hands it out: the record and the bytes
// of the spooler's block from it on (it cannot be read past them). `block`
// receives what the caller frees; NULL when the queue has none.
const DEVMODEW* queueDevmode(DrvContext* ctx, void** block, size_t* bytes) {
  *block = nullptr;
  *bytes = 0;
  auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(ctx->printer, 2));
  if (!info) return nullptr;
  *block = info;
  const BYTE* start = reinterpret_cast<const BYTE*>(info);
  const BYTE* dm = reinterpret_cast<const BYTE*>(info->pDevMode);
  size_t held = GlobalSize(info);
  if (!dm || dm < start || size_t(dm - start) >= held) return nullptr;
  *bytes = held - size_t(dm - start);
  return info->pDevMode;
}

// Overlay of the create: a queue DEVMODE whose sizes and driver version are
// the buffer's and whose private part passes the full check replaces the
// defaulted 1,236 bytes.
void overlayQueueDevmode(DrvContext* ctx) {
  void* block;
  size_t bytes;
  const DEVMODEW* q = queueDevmode(ctx, &block, &bytes);
  const auto* own = reinterpret_cast<const DEVMODEW*>(ctx->devmode->bytes);
  if (q && bytes >= kDmDevmodeSize && q->dmSize != 0 && q->dmDriverExtra != 0 && q->dmDriverVersion != 0 &&
      q->dmSize == own->dmSize && q->dmDriverExtra == own->dmDriverExtra &&
      q->dmDriverVersion == own->dmDriverVersion && q->dmSize + size_t(q->dmDriverExtra) == kDmDevmodeSize &&
      DmCheckPrivateFull(q)) {
    std::memcpy(ctx->devmode->bytes, q, kDmDevmodeSize);
    // The queue's record may carry any bases; items are found through ours.
    DmRewriteSectionBases(reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes));
  }
  SysFreeBlock(block);
}

}  // namespace

void DmRewriteSectionBases(DEVMODEW* record) {
  if (!record) return;
  BYTE* b = reinterpret_cast<BYTE*>(record);
  put16(b + kDmSectionBaseAt[1], 0);
  put16(b + kDmSectionBaseAt[2], static_cast<WORD>(kDmSection2Base));
  put16(b + kDmSectionBaseAt[3], static_cast<WORD>(kDmSection3Base));
}

void DmWritePrivateHeader(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return;
  const ModelRecord* m = modelOf(ctx);
  BYTE* b = ctx->devmode->bytes;
  std::memcpy(b + kDmSignatureAt, "ZELT", 4);
  put32(b + kDmJobBinderAt, 0);
  put32(b + kDmPrivateTagAt, static_cast<DWORD>(MdlNumber(m, kMdlPrivateTag)));
  put32(b + kDmPrivateSizeAt, static_cast<DWORD>(kDmPrivateSize));
  put32(b + kDmPrivateVersionAt, static_cast<DWORD>(MdlNumber(m, kMdlPrivateVersion)));
  DmRewriteSectionBases(reinterpret_cast<DEVMODEW*>(b));
}

void DmWriteHeaderTexts(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return;
  const ModelRecord* m = modelOf(ctx);
  BYTE* b = ctx->devmode->bytes;
  putHeaderText(b + kDmIniFileNameAt, MdlText(m, kMdlIniName));
  putHeaderText(b + kDmVersionText1At, MdlText(m, kMdlVersionText1));
  putHeaderText(b + kDmVersionText2At, MdlText(m, kMdlVersionText2));
  std::memset(b + kDmRcomMarkAt, 0, 8);
  if (TblCommonFeaturesOn()) {
    std::memcpy(b + kDmRcomMarkAt, "DEDAREZ", 8);
    b[kDmRcomVersionAt] = kDmRcomVersion;
  } else {
    b[kDmRcomVersionAt] = 0;
  }
  std::memset(b + kDmQuickSettingsAt, 0, 2 * kDmQuickBlockBytes);
}

uint64_t ItemResetToModelDefault(DrvContext* ctx, WORD id) {
  ContextItem* item = ItemFind(ctx, id);
  if (!item) return 0;
  return ItemSetMappedValue(ctx, item, MdlGetDefaultValue(id, ctx));
}

void DmResetItemsToDefaults(DrvContext* ctx) {
  if (!ctx || !ctx->devmode || !ctx->items) return;
  DmWritePrivateHeader(ctx);

  auto* items = static_cast<ContextItem*>(ctx->items->rows);
  for (WORD i = 0; i < ctx->items->count; ++i) {
    WORD id = static_cast<WORD>(items[i].id);
    if (id >= kItemFontTableNum && id <= kItemOptionFontLast) continue;
    if (id == kItemInstOptionFont) {
      // The slot holds a table, never a number from the model.
      ItemSetRaw(ctx, id, 0);
      continue;
    }
    DWORD def = MdlGetDefaultValue(id, ctx);
    if (id == kItemPresetNo) {
      // Presets are numbered from value identifier 119; a model without a
      // preset default (below 119) means preset 0, not a negative number.
      ItemSetMappedValue(ctx, &items[i], def >= kPresetValueBase ? def - kPresetValueBase : 0);
      continue;
    }
    ItemSetFromStringId(ctx, id, def);
  }

  int language = TblLangNumberFromDriverHelp(ctx);
  ItemSetRaw(ctx, kItemLanguageId, static_cast<uint64_t>(language));
  ItemSetRaw(ctx, kItemDspLanguageId, static_cast<uint64_t>(language));
  WCHAR face[64] = {};
  CtxDefaultFontName(ctx, face);
  face[63] = 0;
  setText(ctx, kItemHFFontName, face);
  setText(ctx, kItemCopyProtectFontName, face);
  ItemSetAuthCharsets(ctx, kAuthBothCharsets);
  ItemLoadDriverId(ctx);
  ItemSetCharsetFromCodePage(ctx, kItemCharSet);
}

void DmResetFlagBytes(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return;
  CtxSetCallSrc(ctx, 1);
  CtxSetOSKind(ctx, SysIsNt5OrLater() ? 2 : 1);
  CtxSetTSE(ctx, SysIsTerminalServerCached(ctx->printer));
  CtxSetAdmin(ctx, SysIsAdmin(ctx));
  CtxSetBatchInst(ctx, 1);
  CtxSetPrintLog(ctx, 0);
  CtxSetBiDirect(ctx, 0);
  CtxSetNoPermission(ctx, 0);
  CtxSetPresentUIMode(ctx, ItemGetRaw(ctx, kItemUiModeChange, nullptr) != 0);
  CtxSetBidiSupport(ctx, SysIsBidiEnabled(ctx));
  CtxSetServerClientMode(ctx, SysIsPrinterConnection(ctx));
  CtxSetUserCodeFIX(ctx, ItemGetRaw(ctx, kItemLogCodeUse, nullptr) != 0);
  CtxSetUserCodeGet(ctx, 0);
  CtxSetJBInstalled(ctx, PdataIsCompanionInstalled(kCompanionJobBinder, ctx));
  CtxSetPLInstalled(ctx, PdataIsCompanionInstalled(kCompanionPreview, ctx));
  CtxSetPropertyType(ctx, 0);
  CtxSetUserCodeDLL(ctx, 0);
}

void DmSetEnvironmentFlags(DrvContext* ctx) { DmResetFlagBytes(ctx); }

void DmResetToDefaults(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return;
  DmResetItemsToDefaults(ctx);
  setText(ctx, kItemDriverVersion, MdlText(modelOf(ctx), kMdlFileVersion));
  DmSetPublicDefaults(1, ctx);
  auto* record = reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes);
  ItemApplyFallbackRules(record, ctx, 1);
  DmApplyItemsToPublicBase(record, ctx, 1);
  DmWriteHeaderTexts(ctx);
  DmResetFlagBytes(ctx);
  int language = TblLangNumberFromHelpFileName(ctx);
  ItemSetRaw(ctx, kItemLanguageId, static_cast<uint64_t>(language));
  ItemSetRaw(ctx, kItemDspLanguageId, static_cast<uint64_t>(language));
}

namespace {

DevmodeBuffer* createDefaultRecord(DrvContext* ctx, WORD mode, bool graphics) {
  if (!ctx) return nullptr;
  auto* dm = static_cast<DevmodeBuffer*>(SysAllocZero(sizeof(DevmodeBuffer)));
  if (!dm) return nullptr;
  // The item store works on the context's buffer: lend it the new block for
  // the duration and give the old pointer back at the end.
  DevmodeBuffer* previous = ctx->devmode;
  ctx->devmode = dm;
  auto* record = reinterpret_cast<DEVMODEW*>(dm->bytes);

  if (PdataAdoptPrinterDevmode(ctx) && mode != 3) {
    DmRewriteSectionBases(record);
    if (ctx->items && !graphics) {
      auto* items = static_cast<ContextItem*>(ctx->items->rows);
      for (WORD i = 0; i < ctx->items->count; ++i) {
        if (ItemSection(&items[i]) != 3) continue;
        WORD id = static_cast<WORD>(items[i].id);
        ItemSetFromStringId(ctx, id, MdlGetDefaultValue(id, ctx));
      }
    }
    if (!graphics) setText(ctx, kItemDriverVersion, MdlText(modelOf(ctx), kMdlFileVersion));
    if (mode == 1) DmApplyItemsToPublicBase(record, ctx, 1);
  } else {
    // A take that failed its check left the queue's bytes behind; the reset
    // starts from a clean record so none of them survives between items.
    std::memset(dm->bytes, 0, kDmDevmodeSize);
    DmResetToDefaults(ctx);
    overlayQueueDevmode(ctx);
  }

  ctx->devmode = previous;
  return dm;
}

}  // namespace

DevmodeBuffer* DmCreateDefaultRecord(DrvContext* ctx, WORD mode) { return createDefaultRecord(ctx, mode, false); }

DevmodeBuffer* GrDmCreateDefaultRecord(DrvContext* ctx, WORD mode) { return createDefaultRecord(ctx, mode, true); }
