// The public DEVMODE fields of a caller into the working record and the
// items: every announced field is checked by its acceptor, replaced by a
// default when the model does not take it, and then carried into the items
// (duplex, media type, resolution, source and output paper).
#include <cstring>

#include "model/caps_resolutions.h"
#include "model/judge_resolution.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_public.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/lookup_tables.h"
#include "settings/step_trace.h"
#include "settings/public_model.h"
#include "settings/sys_env.h"
#include "settings/units.h"
#include "settings/validation.h"
#include "storage/devmode_storage.h"
#include "storage/user_lists.h"

namespace {
constexpr WORD kCommandPublicApplied = 124;
constexpr DWORD kFreeShortOverDots = 154771;
constexpr DWORD kSizeBits = DM_PAPERLENGTH | DM_PAPERWIDTH;

// The x resolution of a resolution code; 0 for a code without a row.
int32_t ResolutionXOf(int32_t code) {
  const ResolutionEntry* row = CapsFindResolutionEntry(code);
  return row ? row->xdpi : 0;
}

struct Merge {
  DEVMODEW* w;
  const DEVMODEW* s;
  DrvContext* ctx;
  const ModelRecord* model;

  int32_t def(int i) const { return static_cast<int16_t>(MdlNumber(model, kMdlDefOrientation + i)); }
  bool describes(WORD id) const { return MdlItemNodeType(ctx, id, nullptr, nullptr) != 0; }
  // A rejected value: the item's model default when the model describes
  // the field, else the model record's default.
  void fallBack(WORD id, short* field, int defaultIndex) const {
    if (describes(id))
      ItemResetToModelDefault(ctx, id);
    else
      *field = static_cast<short>(def(defaultIndex));
  }
  // The allowed range of scale or copies: the model record's, or the
  // Numeric block of the field's node.
  void range(WORD id, unsigned minMember, unsigned maxMember, int32_t* lo, int32_t* hi) const {
    *lo = static_cast<int32_t>(MdlNumber(model, minMember));
    *hi = static_cast<int32_t>(MdlNumber(model, maxMember));
    int32_t a = 0, b = 0;
    if (MdlItemNodeType(ctx, id, &a, &b) == kOptNumeric) {
      *lo = a;
      *hi = b;
    }
  }
};

void setLengths(DEVMODEW* w, DWORD lengthDots, DWORD widthDots) {
  w->dmPaperLength = static_cast<short>(ItemDotsToDisplay(kUnitTenthMm, lengthDots, kBaseDpi));
  w->dmPaperWidth = static_cast<short>(ItemDotsToDisplay(kUnitTenthMm, widthDots, kBaseDpi));
}

// The graphics library exchanges a custom size for landscape and remembers
// the size it wrote.
void exchangeSize(DEVMODEW* w, DrvContext* ctx) {
  short t = w->dmPaperLength;
  w->dmPaperLength = w->dmPaperWidth;
  w->dmPaperWidth = t;
  ctx->work->grSizeExchanged = 1;
  ctx->work->grExchangedLength = w->dmPaperLength;
  ctx->work->grExchangedWidth = w->dmPaperWidth;
}
// Whether W's size is the one the graphics merge exchanged last: a second
// merge of the same DEVMODE (the start of a document merges the one the
// device was enabled with) must not swap it back.
bool alreadyExchanged(const DEVMODEW* w, const DrvContext* ctx) {
  return ctx->work->grSizeExchanged && w->dmPaperLength == ctx->work->grExchangedLength &&
         w->dmPaperWidth == ctx->work->grExchangedWidth;
}

// A name that may lack its terminator is copied bounded and terminated.
void copyFormName(WCHAR* to, const WCHAR* from) {
  size_t n = 0;
  while (n < 31 && from[n]) ++n;
  std::memset(to, 0, 32 * sizeof(WCHAR));
  std::memcpy(to, from, n * sizeof(WCHAR));
}
}  // namespace

void DmMergePrintQuality(DEVMODEW* w, const DEVMODEW* s, DrvContext* ctx) {
  if (!w || !s || !ctx || !ctx->devmode || !ctx->work) return;
  Merge m{w, s, ctx, ctx->model ? ctx->model : MdlStaticRecord()};
  short asked = s->dmPrintQuality;
  // 1. The quality itself.
  if (DmIsPresetResolution(asked)) {
    m.fallBack(kItemPrintQualityId, &w->dmPrintQuality, 7);
  } else if (DmAcceptPrintQuality(ctx, asked)) {
    w->dmPrintQuality = asked;
  } else if (ItemFind(ctx, kItemDstResolutionWId)) {
    FmRecord<kFmEventFieldDefault> p{w, ItemFind(ctx, kItemDstResolutionWId), asked};
    CtxBroadcastEvent(ctx, kFmEventFieldDefault, &p);
    // The job-type module answers with the model default; when no module
    // answers, the caller's value is still not a quality the model takes.
    if (DmAcceptPrintQuality(ctx, static_cast<int32_t>(p.value)) || DmIsPresetResolution(static_cast<int32_t>(p.value)))
      ItemSetPrintQuality(ctx, static_cast<int32_t>(p.value));
    else
      m.fallBack(kItemPrintQualityId, &w->dmPrintQuality, 7);
  } else {
    w->dmPrintQuality = static_cast<short>(m.def(7));
  }

  // 2. The resolution item that must offer it.
  WORD item = kItemDstResolutionWId;
  int32_t value = w->dmPrintQuality;
  if (MdlItemNodeType(ctx, kItemDstResolutionWId, nullptr, nullptr) == kOptNumeric) {
    item = kItemResolutionBoth;
    int32_t current = static_cast<int32_t>(ItemGetRaw(ctx, kItemResolutionBoth, nullptr));
    if (ItemGetRaw(ctx, kItemUseUserMacro, nullptr) == 1 && ResolutionXOf(current) == w->dmPrintQuality) {
      value = current;
    } else {
      // The code chain is bounded by the table it walks: a cycle cannot hang.
      const ResolutionEntry* rows = TblResolutions();
      int limit = 0;
      while (rows && rows[limit].code) ++limit;
      int32_t code = CapsGetResolutionCode(w->dmPrintQuality);
      value = w->dmPrintQuality;
      for (int step = 0; code && step <= limit; ++step) {
        int v = ItemCheckChoiceSimple(ctx, item, code);
        if (v == 1 || v == 5) {
          value = code;
          break;
        }
        code = CapsGetNextResolutionCode(w->dmPrintQuality, code);
      }
    }
  }
  // 3. A value the item does not offer is replaced by a module.
  if (ItemFind(ctx, item)) {
    int v = ItemCheckChoiceSimple(ctx, item, value);
    if (v != 1 && v != 5) {
      FmRecord<kFmEventFieldDefault> p{w, ItemFind(ctx, item), value};
      CtxBroadcastEvent(ctx, kFmEventFieldDefault, &p);
      if (item == kItemResolutionBoth) {
        int32_t dpi = ResolutionXOf(static_cast<int32_t>(p.value));
        if (dpi) ItemSetPrintQuality(ctx, dpi);
      } else {
        ItemSetPrintQuality(ctx, static_cast<int32_t>(p.value));
      }
    }
  }
  // 4. A user quality set decides the resolution of the document sheets.
  DWORD flags = ctx->work->mergeFlags;
  uint64_t macro = ItemGetRaw(ctx, kItemUserPrintMacro, nullptr);
  if (ItemGetRaw(ctx, kItemUseUserMacro, nullptr) == 1 && (flags & kMergeDocument) && (flags & kMergePrompt) &&
      ((macro >= 32 && macro <= 39) || macro == 160)) {
    int32_t before = w->dmPrintQuality;
    if (CtxPushSnapshot(ctx)) {
      UlistLoadQualityByIndex(ctx, static_cast<int>(macro - 32));
      int32_t read = ItemGetDstResolutionW(ctx);
      CtxPopSnapshot(ctx, 1);
      if (read != before) ItemSetPrintQuality(ctx, read);
    }
  }
  // 5. The model's resolution limit.
  if (!(flags & kMergeSettingsFile)) {
    int32_t limit = JudgeGetResolutionLimit(ctx, 0);
    if (limit) w->dmPrintQuality = static_cast<short>(limit);
  }
  w->dmFields |= DM_PRINTQUALITY;
}

namespace {

// The public-field merge; `graphics` runs the graphics library's build.
void mergePublic(DEVMODEW* w, const DEVMODEW* s, DrvContext* ctx, bool graphics) {
  if (!w || !s || !ctx || !ctx->devmode || !ctx->work) return;
  Merge m{w, s, ctx, ctx->model ? ctx->model : MdlStaticRecord()};
  DWORD f = s->dmFields;

  // 2. Raw copy of the announced fields. A length or width below 1 is no
  // size: W keeps its own.
  if (f & DM_ORIENTATION) w->dmOrientation = s->dmOrientation;
  if (f & DM_PAPERSIZE) w->dmPaperSize = s->dmPaperSize;
  if ((f & DM_PAPERLENGTH) && s->dmPaperLength >= 1) w->dmPaperLength = s->dmPaperLength;
  if ((f & DM_PAPERWIDTH) && s->dmPaperWidth >= 1) w->dmPaperWidth = s->dmPaperWidth;
  if (f & DM_SCALE) w->dmScale = s->dmScale;
  if (f & DM_COPIES) w->dmCopies = s->dmCopies;
  if (f & DM_DEFAULTSOURCE) w->dmDefaultSource = s->dmDefaultSource;
  if (f & DM_PRINTQUALITY) w->dmPrintQuality = s->dmPrintQuality;
  if (f & DM_COLOR) w->dmColor = s->dmColor;
  if (f & DM_DUPLEX) w->dmDuplex = s->dmDuplex;
  if (f & DM_YRESOLUTION) w->dmYResolution = s->dmYResolution;
  if (f & DM_TTOPTION) w->dmTTOption = s->dmTTOption;
  if (f & DM_COLLATE) w->dmCollate = s->dmCollate;
  if (f & DM_ICMMETHOD) w->dmICMMethod = s->dmICMMethod;
  if (f & DM_ICMINTENT) w->dmICMIntent = s->dmICMIntent;
  if (f & DM_MEDIATYPE) w->dmMediaType = s->dmMediaType;
  if (f & DM_DITHERTYPE) w->dmDitherType = s->dmDitherType;

  // 3, 4. Default source and orientation.
  if (f & DM_DEFAULTSOURCE) {
    if (DmAcceptDefaultSource(ctx, s->dmDefaultSource))
      w->dmDefaultSource = s->dmDefaultSource;
    else
      m.fallBack(kItemDefaultSourceId, &w->dmDefaultSource, 6);
    w->dmFields |= DM_DEFAULTSOURCE;
  }
  if (f & DM_ORIENTATION) {
    if (DmAcceptOrientation(ctx, s->dmOrientation))
      w->dmOrientation = s->dmOrientation;
    else
      m.fallBack(kItemOrientationId, &w->dmOrientation, 0);
    w->dmFields |= DM_ORIENTATION;
  }

  // 5. A custom size is given by its lengths; a size too large for them by
  // its code.
  bool overSize = ItemGetRaw(ctx, kItemFreeShortOver, nullptr) == 1;
  if (s->dmPaperSize == DMPAPER_USER) f = (f | kSizeBits) & ~DWORD(DM_PAPERSIZE);
  if (overSize) f = (f & ~kSizeBits) | DM_PAPERSIZE;

  // 6. Paper, by the first case that applies.
  bool paperCase = true;
  // The graphics library also takes lengths given beside a custom code.
  const bool customCode = (f & DM_PAPERSIZE) && DmIsCustomPaperCode(s->dmPaperSize);
  if ((f & kSizeBits) == kSizeBits && s->dmPaperLength >= 1 && s->dmPaperWidth >= 1 &&
      (!(f & DM_PAPERSIZE) || (graphics && customCode))) {
    // A size by lengths is the driver's user size, inside the model's limits.
    DWORD l = DmClampCustomDots(ctx, kItemFreeSizeLength, ItemDisplayToDots(kUnitTenthMm, DWORD(s->dmPaperLength), kBaseDpi));
    DWORD wd = DmClampCustomDots(ctx, kItemFreeSizeWidth, ItemDisplayToDots(kUnitTenthMm, DWORD(s->dmPaperWidth), kBaseDpi));
    w->dmPaperSize = graphics && customCode ? s->dmPaperSize : short(DMPAPER_USER);
    setLengths(w, l, wd);
    if (graphics && w->dmOrientation == DMORIENT_LANDSCAPE) exchangeSize(w, ctx);
    w->dmFields |= kSizeBits;
    if (ItemGetRaw(ctx, kItemHidden2Func24, nullptr))
      w->dmFields |= DM_PAPERSIZE;
    else
      w->dmFields &= ~DWORD(DM_PAPERSIZE);
    FmRecord<kFmEventCustomSizeIn> taken{w};
    CtxBroadcastEvent(ctx, kFmEventCustomSizeIn, &taken);
    ItemSetRaw(ctx, kItemFreeSizeLengthDots, ItemDisplayToDots(kUnitTenthMm, DWORD(w->dmPaperLength), kBaseDpi));
    ItemSetRaw(ctx, kItemFreeSizeWidthDots, ItemDisplayToDots(kUnitTenthMm, DWORD(w->dmPaperWidth), kBaseDpi));
  } else if (f & DM_PAPERSIZE) {
    short paper = s->dmPaperSize;
    if (DmIsCustomPaper(paper, ctx)) {
      w->dmPaperSize = paper;
      if (overSize) {
        w->dmFields &= ~kSizeBits;
      } else {
        UlistLoadCustomSizes(ctx);
        int slot = UlistFormToSlot(paper, ctx);
        UlistCacheCurrentCustomPaper(ctx, paper, slot);
        DWORD sw = 0, sl = 0;
        int32_t tray = 0;
        UlistGetCustomSlot(ctx, slot, &sw, &sl, &tray);
        sw = DmClampCustomDots(ctx, kItemFreeSizeWidth, sw);
        sl = DmClampCustomDots(ctx, kItemFreeSizeLength, sl);
        if (sl > kFreeShortOverDots || sw > kFreeShortOverDots) {
          // The i16 fields would wrap.
          w->dmPaperLength = 0;
          w->dmPaperWidth = 0;
          w->dmFields &= ~kSizeBits;
        } else {
          setLengths(w, sl, sw);
          if (graphics && w->dmOrientation == DMORIENT_LANDSCAPE) exchangeSize(w, ctx);
          w->dmFields |= kSizeBits;
        }
      }
    } else if (DmIsModelForm(ctx, paper)) {
      w->dmPaperSize = paper;
      w->dmFields &= ~kSizeBits;
      int32_t length = 0, width = 0;
      if (!overSize && DmGetModelPaperExtent(ctx, paper, w->dmOrientation, &length, &width)) {
        w->dmPaperLength = static_cast<short>(length);
        w->dmPaperWidth = static_cast<short>(width);
      }
    } else {
      m.fallBack(kItemPaperSizeId, &w->dmPaperSize, 1);
      w->dmFields &= ~kSizeBits;
    }
    w->dmFields |= DM_PAPERSIZE;
  } else if (graphics && (f & DM_ORIENTATION) &&
             (((w->dmFields & kSizeBits) == kSizeBits && w->dmPaperLength >= 1 && w->dmPaperWidth >= 1 &&
               (!(w->dmFields & DM_PAPERSIZE) || DmIsCustomPaperCode(w->dmPaperSize))) ||
              ((w->dmFields & DM_PAPERSIZE) && DmIsCustomPaperCode(w->dmPaperSize)))) {
    // An orientation alone turns the custom size W holds, once.
    const bool explicitSize = (w->dmFields & kSizeBits) == kSizeBits && w->dmPaperLength >= 1 && w->dmPaperWidth >= 1;
    if (w->dmOrientation == DMORIENT_LANDSCAPE && !alreadyExchanged(w, ctx)) exchangeSize(w, ctx);
    if (explicitSize) {
      ItemSetRaw(ctx, kItemFreeSizeLengthDots, ItemDisplayToDots(kUnitTenthMm, DWORD(w->dmPaperLength), kBaseDpi));
      ItemSetRaw(ctx, kItemFreeSizeWidthDots, ItemDisplayToDots(kUnitTenthMm, DWORD(w->dmPaperWidth), kBaseDpi));
    }
  } else if (f & DM_ORIENTATION) {
    int32_t length = 0, width = 0;
    if ((w->dmFields & DM_PAPERSIZE) && !DmIsCustomPaper(w->dmPaperSize, ctx) &&
        DmGetModelPaperExtent(ctx, w->dmPaperSize, w->dmOrientation, &length, &width)) {
      w->dmPaperLength = static_cast<short>(length);
      w->dmPaperWidth = static_cast<short>(width);
    }
  } else {
    paperCase = false;
  }
  if (!paperCase && (f & DM_FORMNAME)) {
    WCHAR name[32];
    copyFormName(name, s->dmFormName);
    if (DmAcceptFormName(ctx, name)) {
      if (name[0] && w->dmFormName[0]) {
        copyFormName(w->dmFormName, name);
        w->dmFields |= DM_FORMNAME;
      } else if (name[0]) {
        w->dmFields &= ~DWORD(DM_FORMNAME);
      } else {
        std::memset(w->dmFormName, 0, sizeof w->dmFormName);
        w->dmFields &= ~DWORD(DM_FORMNAME);
      }
    } else {
      std::memset(w->dmFormName, 0, sizeof w->dmFormName);
      if (const WCHAR* form = MdlText(m.model, kMdlDefFormName)) copyFormName(w->dmFormName, form);
      w->dmFields &= ~DWORD(DM_FORMNAME);
    }
  }

  // 7, 8. Scale and copies within their ranges.
  int32_t lo, hi;
  if (f & DM_SCALE) {
    m.range(11, kMdlScaleMin, kMdlScaleMax, &lo, &hi);
    w->dmScale = (s->dmScale < lo || s->dmScale > hi) ? static_cast<short>(m.def(4)) : s->dmScale;
  }
  w->dmFields &= ~DWORD(DM_SCALE);
  if (f & DM_COPIES) {
    m.range(12, kMdlCopiesMin, kMdlCopiesMax, &lo, &hi);
    w->dmCopies = (s->dmCopies < lo || s->dmCopies > hi) ? static_cast<short>(m.def(5)) : s->dmCopies;
    w->dmFields |= DM_COPIES;
  }
  // 9. Media type.
  if (f & DM_MEDIATYPE)
    w->dmMediaType = DmAcceptMediaType(ctx, static_cast<int32_t>(s->dmMediaType)) ? s->dmMediaType
                                                                                   : static_cast<DWORD>(MdlNumber(m.model, kMdlDefICMMethod + 2));
  // 10, 11. Print quality, and the Y resolution that follows it.
  if (f & DM_PRINTQUALITY) DmMergePrintQuality(w, s, ctx);
  w->dmYResolution = w->dmPrintQuality;
  w->dmFields |= DM_YRESOLUTION;
  // 12. Duplex, colour, TrueType option.
  if (f & DM_DUPLEX) {
    w->dmDuplex = DmAcceptDuplex(ctx, s->dmDuplex) ? s->dmDuplex : static_cast<short>(m.def(9));
    w->dmFields |= DM_DUPLEX;
  }
  if (f & DM_COLOR) {
    w->dmColor = DmAcceptColor(ctx, s->dmColor) ? s->dmColor : static_cast<short>(m.def(8));
    w->dmFields |= DM_COLOR;
  }
  if (f & DM_TTOPTION) {
    if (DmAcceptTTOption(ctx, s->dmTTOption)) {
      w->dmTTOption = s->dmTTOption;
      w->dmFields |= DM_TTOPTION;
    } else {
      w->dmTTOption = static_cast<short>(m.def(11));
    }
  }
  // 13. Collate only where sorting is offered.
  w->dmFields &= ~DWORD(DM_COLLATE);
  w->dmCollate = 0;
  if (DmIsCollateAvailable(ctx)) {
    w->dmFields |= DM_COLLATE;
    if (s->dmFields & DM_COLLATE)
      w->dmCollate = s->dmCollate == 1 ? 1 : 0;
    else
      w->dmCollate = ItemGetRaw(ctx, kItemSortSwitch, nullptr) ? 1 : 0;
  }
  // 14. ICM method and intent, dither type.
  struct Row {
    DWORD bit;
    int (*accept)(DrvContext*, int32_t);
    DWORD* field;
    DWORD from;
    int defaultIndex;
  } rows[3] = {{DM_ICMMETHOD, DmAcceptICMMethod, &w->dmICMMethod, s->dmICMMethod, 0},
               {DM_ICMINTENT, DmAcceptICMIntent, &w->dmICMIntent, s->dmICMIntent, 1},
               {DM_DITHERTYPE, DmAcceptDitherType, &w->dmDitherType, s->dmDitherType, 3}};
  for (const Row& r : rows) {
    if (!(f & r.bit)) continue;
    if (r.accept(ctx, static_cast<int32_t>(r.from))) {
      *r.field = r.from;
      w->dmFields |= r.bit;
    } else {
      *r.field = static_cast<DWORD>(MdlNumber(m.model, kMdlDefICMMethod + r.defaultIndex));
    }
  }
}

}  // namespace

void DmMergePublicFields(DEVMODEW* w, const DEVMODEW* s, DrvContext* ctx) {
  DmNoteStep("DmMergePublicFields");
  mergePublic(w, s, ctx, false);
}

void GrDmMergePublicFields(DEVMODEW* w, const DEVMODEW* s, DrvContext* ctx) {
  DmNoteStep("GrDmMergePublicFields");
  mergePublic(w, s, ctx, true);
}

void DmApplyPublicToItems(DEVMODEW* w, const DEVMODEW* s, DrvContext* ctx) {
  DmNoteStep("DmApplyPublicToItems");
  if (!w || !s || !ctx || !ctx->devmode || !ctx->work) return;
  DWORD both = s->dmFields & w->dmFields;

  // 2. Duplex switch and binding side.
  if (both & DM_DUPLEX) {
    short d = w->dmDuplex;
    bool landscape = w->dmOrientation == DMORIENT_LANDSCAPE;
    if (d == 2 || d == 3) {
      bool sideSet0 = (d == 2 && landscape) || (d == 3 && !landscape);
      if (ItemGetRaw(ctx, kItemDuplexSwitch, nullptr)) {
        uint64_t t = ItemGetRaw(ctx, kItemDuplexTypeId, nullptr);
        if (sideSet0) {
          if (!(t == 1 || t == 17 || t == 20)) t = (t == 18 || t == 19) ? 17 : (t == 21 || t == 22) ? 20 : 1;
        } else {
          if (!(t == 2 || t == 3 || t == 18 || t == 19 || t == 21 || t == 22)) t = t == 17 ? 19 : t == 20 ? 22 : 3;
        }
        ItemSetRaw(ctx, kItemDuplexTypeId, t);
      } else {
        ItemSetRaw(ctx, kItemDuplexSwitch, 1);
        ItemSetRaw(ctx, kItemDuplexTypeId, sideSet0 ? 1 : 3);
      }
    } else if (!ItemGetCustomFunc(ctx, kItemCustomFunc0)) {
      ItemSetRaw(ctx, kItemDuplexSwitch, 0);
    }
  }
  // 3. Media type.
  if (both & DM_MEDIATYPE) ItemSetRaw(ctx, kItemMediaTypeId, w->dmMediaType & 0xFFFF);
  // 4. Watermark, user quality set, and the modules.
  UlistApplyWatermark(ctx);
  ItemApplyUserMacro(ctx);
  CtxBroadcastEvent(ctx, kFmEventCmmChanged, nullptr);
  CtxBroadcastEvent(ctx, kFmEventPublicApplied, nullptr);
  CtxDispatchCommand(ctx, kCommandPublicApplied);
  // 6. Resolution items.
  if (!(ctx->work->mergeFlags & kMergeSettingsFile)) DmSetResolutionFromQuality(w, ctx);
  // 7. Source paper items.
  bool wCustom = (w->dmFields & kSizeBits) == kSizeBits && w->dmPaperLength > 0 && w->dmPaperWidth > 0;
  if ((both & kSizeBits) == kSizeBits && w->dmPaperLength > 0 && w->dmPaperWidth > 0 && !(both & DM_PAPERSIZE))
    DmSetSourceItemsFromCustomSize(w, ctx);
  else if (both & DM_PAPERSIZE)
    DmSourcePaperItems(w->dmPaperSize, kItemPaperSizeId, ctx, w, 0);
  else if (both & DM_ORIENTATION) {
    if (wCustom)
      DmSetSourceItemsFromCustomSize(w, ctx);
    else if (w->dmFields & DM_PAPERSIZE)
      DmSourcePaperItems(w->dmPaperSize, kItemPaperSizeId, ctx, w, 0);
  }
  // 8. Output paper items.
  DmOutputPaperItems(static_cast<int>(ItemGetRaw(ctx, kItemOutPaperSizeId, nullptr)), kItemOutPaperSizeId, ctx, w, 0);
  // 9. Flag bytes of this call.
  CtxSetPresentUIMode(ctx, ItemGetRaw(ctx, kItemPresentUIModeSrc, nullptr) != 0);
  CtxSetBidiSupport(ctx, SysIsBidiEnabled(ctx) ? 1 : 0);
  CtxSetServerClientMode(ctx, SysIsPrinterConnection(ctx) ? 1 : 0);
  // 10. The identification, when nobody wrote one.
  if (ContextItem* other = ItemFind(ctx, kItemOtherId)) {
    WCHAR first[2] = {};
    ItemGetTextN(ctx, other, first, 2);
    if (!first[0]) ItemSetOtherIdentification(ctx);
  }
  ItemSetRaw(ctx, kItemUiStartId, 0);
  // 12. Every private item checked against the model.
  ItemApplyFallbackRules(w, ctx, 2);
}
