// The settings into the public DEVMODE fields: resolution, duplex, media
// type, the paper fields through the paper geometry, and the public defaults
// of a reset record.
#include <cstring>

#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_public.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/lookup_tables.h"
#include "settings/step_trace.h"
#include "settings/public_model.h"
#include "settings/sys_env.h"
#include "settings/validation.h"

namespace {
constexpr WORD kItemExtOutputEmfSpoolId = 193;

DEVMODEW* contextRecord(DrvContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes); }

// Duplex types that bind on the long side in portrait.
bool inDuplexSet0(uint64_t t) { return t == 1 || t == 17 || t == 20; }
}  // namespace

void DmSetQualityFromResolution(DEVMODEW* record, DrvContext* ctx) {
  if (!record || !ctx || !ctx->devmode) return;
  int32_t r = ItemGetDstResolutionW(ctx);
  // A code the quick block could not map (-1) is no resolution; the merge's
  // validation replaces it, and the public fields keep their dpi meanwhile.
  if (r <= 0) return;
  ItemSetDstResolutionH(ctx, r);
  record->dmPrintQuality = static_cast<short>(r);
  record->dmYResolution = static_cast<short>(r);
}

void DmSetResolutionFromQuality(DEVMODEW* record, DrvContext* ctx) {
  if (!record || !ctx || !ctx->devmode) return;
  int32_t q = ItemGetPrintQuality(ctx);
  // A preset code (-4..-1) or 0 is a quality, not a resolution.
  if (q <= 0) return;
  ItemSetYResolution(ctx, q);
  ItemSetDstResolutionW(ctx, q);
  ItemSetDstResolutionH(ctx, q);
  DmSetBalanceMacro(static_cast<DWORD>(q), ctx);
}

void DmSetDuplexFromItems(DEVMODEW* record, DrvContext* ctx) {
  if (!record || !ctx || !ctx->devmode) return;
  short d = 1;  // simplex
  if (ItemGetRaw(ctx, kItemDuplexSwitch, nullptr)) {
    if (ItemGetCustomFunc(ctx, kItemCustomFunc0) && record->dmDuplex != 2 && record->dmDuplex != 3) return;
    uint64_t t = ItemGetRaw(ctx, kItemDuplexTypeId, nullptr);
    bool landscape = record->dmOrientation == DMORIENT_LANDSCAPE;
    if (t == 0)
      d = 1;
    else if (inDuplexSet0(t))
      d = landscape ? 2 : 3;
    else
      d = landscape ? 3 : 2;
  }
  record->dmDuplex = d;
}

void DmSetMediaTypeFromItem(DEVMODEW* record, DrvContext* ctx) {
  if (!record || !ctx || !ctx->devmode) return;
  record->dmMediaType = static_cast<DWORD>(ItemGetRaw(ctx, kItemMediaTypeId, nullptr));
}

void DmApplyItemsToPublicBase(DEVMODEW* record, DrvContext* ctx, int mode) {
  DmNoteStep("DmApplyItemsToPublicBase");
  if (!record || !ctx || !ctx->devmode) return;
  DmSetQualityFromResolution(record, ctx);
  DmSourcePaperItems(record->dmPaperSize, kItemPaperSizeId, ctx, record, 0);
  DmOutputPaperItems(static_cast<int>(ItemGetRaw(ctx, kItemOutPaperSizeId, nullptr)), kItemOutPaperSizeId, ctx,
                     record, 0);
  CtxSetPresentUIMode(ctx, ItemGetRaw(ctx, kItemPresentUIModeSrc, nullptr) != 0);
  CtxSetBidiSupport(ctx, SysIsBidiEnabled(ctx) ? 1 : 0);
  CtxSetServerClientMode(ctx, SysIsPrinterConnection(ctx) ? 1 : 0);
  if (mode == 1 || mode == 3 || mode == 4) ItemSetOtherIdentification(ctx);
  ItemSetRaw(ctx, kItemUiStartId, 0);
  CtxBroadcastEvent(ctx, kFmEventPublicRebuilt, nullptr);
  ItemSetRaw(ctx, kItemExtOutputEmfSpoolId, 1);
}

void DmApplyItemsToPublic(DEVMODEW* record, DrvContext* ctx, int mode) {
  DmNoteStep("DmApplyItemsToPublic");
  if (!record || !ctx || !ctx->devmode) return;
  DmApplyItemsToPublicBase(record, ctx, mode);
  DmSetDuplexFromItems(record, ctx);
  DmSetMediaTypeFromItem(record, ctx);
}

void DmFinishDefaults(DEVMODEW* record, DrvContext* ctx) {
  if (!record || !ctx || !ctx->devmode) return;
  ItemApplyFallbackRules(record, ctx, 1);
  DmApplyItemsToPublicBase(record, ctx, 1);
  DmWriteHeaderTexts(ctx);
}

void DmFillIdentityHeader(DrvContext* ctx) { DmWriteHeaderTexts(ctx); }

// ---- Public defaults -------------------------------------------------------------------
namespace {
struct Defaults {
  DrvContext* ctx;
  const ModelRecord* model;
  DEVMODEW* r;

  int32_t def(unsigned member) const { return static_cast<int32_t>(static_cast<int16_t>(MdlNumber(model, member))); }
  int32_t pub(int i) const { return def(kMdlDefOrientation + i); }  // 0 orientation .. 12 collate
  unsigned node(WORD id, int32_t* lo = nullptr, int32_t* hi = nullptr) const {
    int32_t a = 0, b = 0;
    unsigned t = MdlItemNodeType(ctx, id, &a, &b);
    if (lo) *lo = a;
    if (hi) *hi = b;
    return t;
  }
  void bit(DWORD mask, bool on) const {
    if (on)
      r->dmFields |= mask;
    else
      r->dmFields &= ~mask;
  }
  // PickOne with a positive value, or Numeric within its range.
  bool pickOrRange(WORD id, int32_t v) const {
    int32_t lo, hi;
    unsigned t = node(id, &lo, &hi);
    return (t == kOptPickOne && v > 0) || (t == kOptNumeric && v >= lo && v <= hi);
  }
  bool qualityStays() const {
    unsigned t = node(kItemPrintQualityId);
    if ((t == kOptPickOne || t == kOptNumeric) && DmIsPresetResolution(r->dmPrintQuality)) return true;
    return pickOrRange(kItemPrintQualityId, r->dmPrintQuality);
  }
};
}  // namespace

void DmSetPublicDefaults(int mode, DrvContext* ctx) {
  DmNoteStep("DmSetPublicDefaults");
  (void)mode;  // the only mode of this build is 1
  if (!ctx || !ctx->devmode) return;
  Defaults d{ctx, ctx->model ? ctx->model : MdlStaticRecord(), contextRecord(ctx)};
  DEVMODEW* r = d.r;
  const ModelRecord* m = d.model;
  if (!d.node(2)) r->dmSpecVersion = static_cast<WORD>(MdlNumber(m, kMdlSpecVersion));
  if (!d.node(3)) r->dmDriverVersion = static_cast<WORD>(MdlNumber(m, kMdlDriverVersion));
  if (!d.node(4)) r->dmSize = static_cast<WORD>(kDmPublicSize);
  if (!d.node(5)) r->dmDriverExtra = static_cast<WORD>(kDmPrivateSize);
  if (!d.node(6)) r->dmFields = static_cast<DWORD>(MdlNumber(m, kMdlFields));

  if (!(d.node(7) == kOptPickOne && (r->dmOrientation == 1 || r->dmOrientation == 2))) r->dmOrientation = static_cast<short>(d.pub(0));
  r->dmFields |= DM_ORIENTATION;
  if (!(d.node(8) == kOptPickPage && ((r->dmPaperSize >= 1 && r->dmPaperSize <= 118) || r->dmPaperSize >= 256)))
    r->dmPaperSize = static_cast<short>(d.pub(1));
  r->dmFields |= DM_PAPERSIZE;

  // Lengths: a Numeric node keeps a positive value (the bit follows whether
  // both are given) and leaves 0 alone; anything else takes the default.
  short* lengths[2] = {&r->dmPaperLength, &r->dmPaperWidth};
  const DWORD bits[2] = {DM_PAPERLENGTH, DM_PAPERWIDTH};
  for (int i = 0; i < 2; ++i) {
    short v = *lengths[i];
    bool numeric = d.node(static_cast<WORD>(9 + i)) == kOptNumeric;
    if (numeric && v == 0) continue;
    if (numeric && v > 0) {
      d.bit(bits[i], *lengths[1 - i] > 0);
    } else {
      *lengths[i] = static_cast<short>(d.pub(2 + i));
      d.bit(bits[i], false);
    }
  }

  {
    int32_t lo, hi;
    unsigned t = d.node(11, &lo, &hi);
    short v = r->dmScale;
    if (!((t == kOptPickOne && v > 0) || (t == kOptNumeric && v >= lo && v <= hi))) r->dmScale = static_cast<short>(d.pub(4));
  }
  {
    int32_t lo, hi;
    unsigned t = d.node(12, &lo, &hi);
    short v = r->dmCopies;
    if (!(t == kOptNumeric && v >= lo && v <= hi && v > 0)) r->dmCopies = static_cast<short>(d.pub(5));
    r->dmFields |= DM_COPIES;
  }
  {
    short v = r->dmDefaultSource;
    if (!(d.node(13) == kOptPickSlot && ((v >= 1 && v <= 15) || v >= 256))) r->dmDefaultSource = static_cast<short>(d.pub(6));
    r->dmFields |= DM_DEFAULTSOURCE;
  }
  if (!d.qualityStays()) r->dmPrintQuality = static_cast<short>(d.pub(7));
  r->dmFields |= DM_PRINTQUALITY;
  if (d.node(15) == kOptPickOne && r->dmColor > 0)
    r->dmFields |= DM_COLOR;
  else
    r->dmColor = static_cast<short>(d.pub(8));
  {
    unsigned t = d.node(16);
    if (!((t == kOptPickOne || t == kOptBoolean) && r->dmDuplex > 0)) r->dmDuplex = static_cast<short>(d.pub(9));
    r->dmFields |= DM_DUPLEX;
  }
  if (d.pickOrRange(17, r->dmYResolution)) {
    r->dmFields |= DM_YRESOLUTION;
  } else if (d.node(kItemPrintQualityId)) {
    // dmYResolution follows the print quality, checked once more.
    if (!d.qualityStays()) r->dmPrintQuality = static_cast<short>(d.pub(7));
    r->dmYResolution = r->dmPrintQuality;
  } else {
    r->dmYResolution = static_cast<short>(d.pub(10));
  }
  if (!(d.node(18) == kOptPickOne && r->dmTTOption > 0)) r->dmTTOption = static_cast<short>(d.pub(11));
  r->dmFields |= DM_TTOPTION;
  if (DmIsCollateAvailable(ctx)) {
    if (!(r->dmFields & DM_COLLATE)) {
      r->dmCollate = ItemGetRaw(ctx, kItemSortSwitch, nullptr) ? 1 : 0;
      r->dmFields |= DM_COLLATE;
    }
  } else {
    r->dmCollate = 0;
    r->dmFields &= ~DM_COLLATE;
  }
  if (d.node(20) && r->dmFormName[0]) {
    r->dmFields |= DM_FORMNAME;
  } else if (const WCHAR* form = MdlText(m, kMdlDefFormName)) {
    std::memset(r->dmFormName, 0, sizeof r->dmFormName);
    for (size_t i = 0; i < 31 && form[i]; ++i) r->dmFormName[i] = form[i];
    r->dmFields &= ~DM_FORMNAME;
  }
  struct IcmRow {
    WORD id;
    DWORD* field;
    DWORD bit;
  } rows[4] = {{27, &r->dmICMMethod, DM_ICMMETHOD},
               {28, &r->dmICMIntent, DM_ICMINTENT},
               {29, &r->dmMediaType, 0},
               {30, &r->dmDitherType, DM_DITHERTYPE}};
  for (int i = 0; i < 4; ++i) {
    if (d.node(rows[i].id) == kOptPickOne && *rows[i].field != 0)
      r->dmFields |= rows[i].bit;
    else
      *rows[i].field = static_cast<DWORD>(MdlNumber(m, kMdlDefICMMethod + i));
  }
}
