// The custom paper size module: the length and width ranges by tray and
// orientation, the inch values kept while the user types inches, the
// custom-size commands and the events of the number edits and spins. The
// dialogs themselves live with the printer-interface library.
#include <climits>
#include <cstring>
#include <cstddef>
#include <string_view>

#include "features/fm_codes.h"
#include "features/fm_hooks.h"
#include "features/fm_services.h"
#include "features/fm_size_range.h"
#include "model/image_layout.h"
#include "model/model_numeric.h"
#include "model/model_queries.h"
#include "model/model_records.h"
#include "settings/context.h"
#include "settings/devmode_public.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/item_states.h"
#include "settings/lookup_tables.h"
#include "settings/page_def.h"
#include "settings/page_lookup.h"
#include "settings/sys_env.h"
#include "settings/units.h"
#include "storage/data_folders.h"
#include "storage/storage_classes.h"
#include "storage/user_lists.h"

namespace {

enum : WORD {
  kItemPaperSize = 8,            // dmPaperSize
  kItemOutPaperSize = 46,        // rdmOutPaperSize
  kItemDspUnit = 171,            // rdmDspUnit
  kItemPaperFreeWidth = 340,     // rdmPaperFreeSizeWidth
  kItemPaperFreeLength = 341,    // rdmPaperFreeSizeLength
  kItemPaperFreeTray = 342,      // rdmPaperFreeSizeTray
  kItemPaperFreeOrient = 343,    // rdmPaperFreeSizeOrient
  kItemPrintFreeWidth = 344,     // rdmPrintFreeSizeWidth
  kItemPrintFreeLength = 345,    // rdmPrintFreeSizeLength
  kItemPrintFreeTray = 346,      // rdmPrintFreeSizeTray
  kItemPrintFreeOrient = 347,    // rdmPrintFreeSizeOrient
  kItemInchLength = 594,         // rdmPaperINCHLength
  kItemInchWidth = 595,          // rdmPaperINCHWidth
  kItemSlotWidth = 936,          // wdmFreeSizeWidth
  kItemSlotLength = 937,         // wdmFreeSizeLength
  kItemSlotTray = 938,           // wdmFreeSizeTray
  kItemSlotOrient = 939,         // wdmFreeSizeOrient
  kItemInputType = 1048,         // wdmInputFreeSizeType
  kItemWorkDspUnit = 1148,       // wdmDspUnit
  kItemPaperFreeOrient2 = 1194,  // wdmPaperFreeSizeOrient2
  kItemPrintFreeOrient2 = 1196,  // wdmPrintFreeSizeOrient2
};

constexpr WORD kCustomPaper = 256;
constexpr int32_t kNoSlot = -1;

// The dimension of a length or width control of one of the two dialogs.
enum Dimension { kNone = -1, kWidth = 0, kLength = 1 };

Dimension dimensionOf(WORD pageId, WORD controlId) {
  if (pageId == kFmSizeSlotsPage) {
    switch (controlId) {
      case 2220: case 2221: case 2392: case 2393: case 2400: case 2401: return kLength;
      case 2224: case 2225: case 2394: case 2395: case 2398: case 2399: return kWidth;
      default: return kNone;
    }
  }
  if (pageId == kFmSizeInputPage) {
    if (controlId >= 2682 && controlId <= 2687) return kLength;
    if (controlId >= 2689 && controlId <= 2694) return kWidth;
  }
  return kNone;
}

// The input dialog's edits (not spins) of each dimension, and its spins.
Dimension inputEditDimension(WORD controlId) {
  if (controlId >= 2682 && controlId <= 2684) return kLength;
  if (controlId >= 2689 && controlId <= 2691) return kWidth;
  return kNone;
}
Dimension inputSpinDimension(WORD controlId) {
  if (controlId >= 2685 && controlId <= 2687) return kLength;
  if (controlId >= 2692 && controlId <= 2694) return kWidth;
  return kNone;
}

WORD inchItem(Dimension d) { return d == kLength ? kItemInchLength : kItemInchWidth; }

int32_t raw32(DrvContext* ctx, WORD id) { return static_cast<int32_t>(ItemGetRaw(ctx, id, nullptr)); }
void setRaw32(DrvContext* ctx, WORD id, int32_t v) {
  ItemSetRaw(ctx, id, static_cast<uint64_t>(static_cast<uint32_t>(v)));
}

// The tray and orientation whose range applies on a page.
bool trayAndOrientation(DrvContext* ctx, WORD pageId, int32_t* tray, int32_t* orientation) {
  WORD trayItem, orientItem;
  if (pageId == kFmSizeSlotsPage) {
    trayItem = kItemSlotTray, orientItem = kItemSlotOrient;
  } else if (pageId == kFmSizeInputPage) {
    const bool paper = ItemGetRaw(ctx, kItemInputType, nullptr) == 1;
    trayItem = paper ? kItemPaperFreeTray : kItemPrintFreeTray;
    orientItem = paper ? kItemPaperFreeOrient : kItemPrintFreeOrient;
  } else {
    return false;
  }
  *tray = raw32(ctx, trayItem);
  *orientation = raw32(ctx, orientItem);
  return true;
}

// Tenths of a millimetre that a public DEVMODE's i16 length can carry.
bool fitsPublicField(DWORD tenthMm) { return tenthMm >= 1 && tenthMm <= 32767; }

// An inch value that can stand for the size: positive, and its millimetres
// fit a public field.
bool usableInch(int32_t inch) { return inch > 0 && fitsPublicField(UlistInchToMm(static_cast<DWORD>(inch))); }

// The numeric default of a control's feature, when it has one.
bool numericDefault(const ControlDef* control, int32_t* value) {
  int32_t lo = 0, hi = 0;
  if (!control || !MdlNodeNumericRange(control->node, &lo, &hi)) return false;
  const BYTE* block = MdlNodeValues(control->node);
  if (!block) return false;
  *value = ImgI32(block, offsetof(NumericBlock, defaultValue));
  return true;
}

// x held inside [lo, hi], compared unsigned: the maximum first.
uint32_t clampUnsigned(uint32_t x, uint32_t lo, uint32_t hi) {
  if (x > hi) x = hi;
  if (x < lo) x = lo;
  return x;
}

}  // namespace

// ---- Ranges ---------------------------------------------------------------------------------

const TrayRangeRow* FmSizeModelRangeTable(DrvContext* ctx) {
  const PaperTrayTableRow* list = TblPaperTrayTables();
  if (!list || !list->table || !ctx) return nullptr;
  const WCHAR* name = PdataGetDriverName(ctx);
  const int count = CtxModelEntryCount(ctx);
  if (!name || count <= 0) return nullptr;
  int position = -1;
  for (int i = 0; i < count && position < 0; ++i) {
    const ModelListEntry* e = CtxModelEntryAt(ctx, i);
    if (e && e->name && std::u16string_view(e->name) == std::u16string_view(name)) position = i;
  }
  // The first entry is the family itself: it has the default table.
  if (position <= 0 || position > 16) return nullptr;
  for (const PaperTrayTableRow* row = list; row->table; ++row)
    if (row->modelMask & (1u << (position - 1))) return row->table;
  return nullptr;
}

void FmSizeSnapRange(DrvContext* ctx, int32_t* maximum, int32_t* minimum) {
  int32_t d = ItemGetInDisplayUnits(ctx, 0, *maximum);
  if (ItemSetFromDisplayUnits(ctx, 0, d) > *maximum) *maximum = ItemSetFromDisplayUnits(ctx, 0, d - 1);
  d = ItemGetInDisplayUnits(ctx, 0, *minimum);
  if (ItemSetFromDisplayUnits(ctx, 0, d) < *minimum) *minimum = ItemSetFromDisplayUnits(ctx, 0, d + 1);
}

int FmSizeGetTrayRange(DrvContext* ctx, int32_t tray, int32_t orientation, int32_t* maximum, int32_t* minimum,
                       int32_t length) {
  if (!ctx || !maximum || !minimum) return 0;
  const WORD platform = SysIsWin9x() ? 1 : 2;
  const TrayRangeRow* row = TblSelectTrayRange(ctx, FmSizeModelRangeTable(ctx), tray, orientation, platform);
  if (!row) return 0;
  int32_t hi, lo;
  if (ItemIsMetricUnit(ctx)) {
    hi = length ? row->metricLengthMax : row->metricWidthMax;
    lo = length ? row->metricLengthMin : row->metricWidthMin;
  } else {
    hi = length ? row->inchLengthMax : row->inchWidthMax;
    lo = length ? row->inchLengthMin : row->inchWidthMin;
  }
  FmSizeSnapRange(ctx, &hi, &lo);
  *maximum = hi;
  *minimum = lo;
  return 1;
}

int FmSizeGetPageControlRange(DrvContext* ctx, const PageDef* page, const ControlDef* control, int32_t* maximum,
                              int32_t* minimum) {
  if (!ctx || !page || !control || !maximum || !minimum) return 0;
  const Dimension d = dimensionOf(page->pageId, control->controlId);
  int32_t tray = 0, orientation = 0;
  if (d == kNone || !trayAndOrientation(ctx, page->pageId, &tray, &orientation)) return 0;
  return FmSizeGetTrayRange(ctx, tray, orientation, maximum, minimum, d == kLength ? 1 : 0);
}

int FmSizeGetControlRange(DrvContext* ctx, const ControlDef* control, int32_t* maximum, int32_t* minimum) {
  if (!ctx) return 0;
  const WORD pageId = ctx->currentPage;
  if (pageId != kFmSizeSlotsPage && pageId != kFmSizeInputPage) return 0;
  // The page's id is all the range asks of it.
  PageDef page{};
  page.pageId = pageId;
  return FmSizeGetPageControlRange(ctx, &page, control, maximum, minimum);
}

int FmSizeGetPageControlDisplayRange(DrvContext* ctx, const PageDef* page, const ControlDef* control,
                                     int32_t* minimum, int32_t* maximum) {
  if (!ctx || !control || !minimum || !maximum) return 0;
  int32_t hi = 0, lo = 0;
  if (FmSizeGetPageControlRange(ctx, page, control, &hi, &lo)) {
    *minimum = ItemGetInDisplayUnits(ctx, 0, lo);
    *maximum = ItemGetInDisplayUnits(ctx, 0, hi);
    return 1;
  }
  if (!MdlNodeNumericRange(control->node, &lo, &hi)) return 0;
  int32_t dHi = ItemGetInDisplayUnits(ctx, 0, hi);
  if (ItemSetFromDisplayUnits(ctx, 0, dHi) > hi) --dHi;
  int32_t dLo = ItemGetInDisplayUnits(ctx, 0, lo);
  if (ItemSetFromDisplayUnits(ctx, 0, dLo) < lo) ++dLo;
  *minimum = dLo;
  *maximum = dHi;
  return 1;
}

// ---- Inch input -----------------------------------------------------------------------------

int FmSizeInchInputMode(DrvContext* ctx) {
  return ctx && ItemGetRaw(ctx, kItemPaperSize, nullptr) == kCustomPaper &&
                 ItemGetRaw(ctx, kItemDspUnit, nullptr) == 1 && ItemGetRaw(ctx, kItemInputType, nullptr) == 1
             ? 1
             : 0;
}

ControlDef* FmSizeFirstShownEdit(DrvContext* ctx, PageDef* page, int length) {
  if (!ctx || !page) return nullptr;
  const WORD first = length ? 2682 : 2689;
  for (WORD id = first; id < first + 3; ++id) {
    ControlDef* c = CtxFindControlByDlgId(ctx, page, id);
    if (c && (c->state & 0x3) == 0) return c;
  }
  return nullptr;
}

int FmSizeIsModelDefault(DrvContext* ctx, int32_t dots, int length) {
  ControlDef* edit = FmSizeFirstShownEdit(ctx, ctx ? CtxFindPage(ctx, kFmSizeInputPage) : nullptr, length);
  int32_t value = 0;
  return edit && numericDefault(edit, &value) && value == dots ? 1 : 0;
}

void FmSizeSyncInchSize(DrvContext* ctx) {
  if (!FmSizeInchInputMode(ctx)) return;
  PageDef* page = CtxFindPage(ctx, kFmSizeInputPage);
  ControlDef* edits[2] = {FmSizeFirstShownEdit(ctx, page, 1), FmSizeFirstShownEdit(ctx, page, 0)};
  if (!page || !edits[0] || !edits[1]) return;
  const WORD dotItems[2] = {kItemPaperFreeLength, kItemPaperFreeWidth};
  const WORD inchItems[2] = {kItemInchLength, kItemInchWidth};
  for (int i = 0; i < 2; ++i) {
    const int32_t dots = raw32(ctx, dotItems[i]);
    int32_t shown = ItemGetInDisplayUnits(ctx, 0, dots);
    // A range the control does not have is no bound: nothing is clamped.
    int32_t lo = INT32_MIN, hi = INT32_MIN;
    ItemGetControlRange(ctx, edits[i], &lo, &hi);
    int32_t nMin = 0, nMax = 0;
    const bool known = hi != INT32_MIN && MdlNodeNumericRange(edits[i]->node, &nMin, &nMax);
    if (known) {
      if (nMax >= dots && hi < shown) shown = hi;
      if (dots >= nMin && shown < lo) shown = lo;
    }
    if (raw32(ctx, inchItems[i]) != shown) setRaw32(ctx, inchItems[i], shown);
  }
}

void FmSizeUnitConfirmed(DrvContext* ctx) {
  if (!ctx) return;
  const uint64_t now = ItemGetRaw(ctx, kItemDspUnit, nullptr);
  if ((ItemGetRaw(ctx, kItemWorkDspUnit, nullptr) & 0xFF) == (now & 0xFF)) return;
  ItemSetRaw(ctx, kItemWorkDspUnit, now);
  PageDef* input = CtxFindPage(ctx, kFmSizeInputPage);
  const WORD dotItems[2] = {kItemPaperFreeLength, kItemPaperFreeWidth};
  const WORD inchItems[2] = {kItemInchLength, kItemInchWidth};
  if (FmSizeInchInputMode(ctx)) {
    for (int i = 0; i < 2; ++i) {
      const int length = i == 0 ? 1 : 0;
      const int32_t v = raw32(ctx, dotItems[i]);
      if (FmSizeIsModelDefault(ctx, v, length)) {
        setRaw32(ctx, inchItems[i], ItemGetInDisplayUnits(ctx, 0, v));
        continue;
      }
      // The value as the millimetres showed it, in hundredths of an inch.
      uint32_t x = UlistMmToInch(ItemDotsToDisplay(kUnitTenthMm, static_cast<DWORD>(v), kBaseDpi));
      int32_t lo = 0, hi = 0;
      if (ControlDef* edit = FmSizeFirstShownEdit(ctx, input, length))
        if (FmSizeGetPageControlDisplayRange(ctx, input, edit, &lo, &hi))
          x = clampUnsigned(x, static_cast<uint32_t>(lo), static_cast<uint32_t>(hi));
      setRaw32(ctx, inchItems[i], static_cast<int32_t>(x));
    }
    return;
  }
  if (ItemGetRaw(ctx, kItemPaperSize, nullptr) != kCustomPaper || now != 0 ||
      ItemGetRaw(ctx, kItemInputType, nullptr) != 1)
    return;
  for (int i = 0; i < 2; ++i) {
    const int length = i == 0 ? 1 : 0;
    const int32_t v = raw32(ctx, dotItems[i]);
    const int32_t inch = raw32(ctx, inchItems[i]);
    // The dots stay when the inch value is not a size (never typed, or
    // beyond what the millimetres hold).
    if (FmSizeIsModelDefault(ctx, v, length) || !usableInch(inch)) continue;
    uint32_t y = static_cast<uint32_t>(
        ItemSetFromDisplayUnits(ctx, 0, static_cast<int32_t>(UlistInchToMm(static_cast<DWORD>(inch)))));
    int32_t lo = 0, hi = 0;
    if (ControlDef* edit = FmSizeFirstShownEdit(ctx, input, length))
      if (FmSizeGetPageControlDisplayRange(ctx, input, edit, &lo, &hi))
        y = clampUnsigned(y, static_cast<uint32_t>(ItemSetFromDisplayUnits(ctx, 0, lo)),
                          static_cast<uint32_t>(ItemSetFromDisplayUnits(ctx, 0, hi)));
    setRaw32(ctx, dotItems[i], static_cast<int32_t>(y));
  }
}

// ---- Slots ----------------------------------------------------------------------------------

int32_t FmSizeCurrentSlot(DrvContext* ctx) {
  if (!ctx || !ctx->work) return kNoSlot;
  return ctx->work->customSizeSlot;
}

void FmSizeSetCurrentSlot(DrvContext* ctx, int32_t slot) {
  if (ctx && ctx->work) ctx->work->customSizeSlot = slot;
}

int FmSizeStoreCurrentSlot(DrvContext* ctx) {
  const int32_t slot = FmSizeCurrentSlot(ctx);
  // Slots 10 and 11 of the cache are forms 256 and 448: never the dialog's.
  if (slot < 0 || slot >= kCustomSizeSlots) return 0;
  return UlistItemsToCache(ctx, slot);
}

// ---- Commands -------------------------------------------------------------------------------

namespace {

struct Binding {
  WORD control;
  WORD paper;  // command 200
  WORD print;  // command 201
};
constexpr Binding kBindings[] = {
    {2682, kItemPaperFreeLength, kItemPrintFreeLength}, {2683, kItemPaperFreeLength, kItemPrintFreeLength},
    {2684, kItemPaperFreeLength, kItemPrintFreeLength}, {2685, kItemPaperFreeLength, kItemPrintFreeLength},
    {2686, kItemPaperFreeLength, kItemPrintFreeLength}, {2687, kItemPaperFreeLength, kItemPrintFreeLength},
    {2689, kItemPaperFreeWidth, kItemPrintFreeWidth},   {2690, kItemPaperFreeWidth, kItemPrintFreeWidth},
    {2691, kItemPaperFreeWidth, kItemPrintFreeWidth},   {2692, kItemPaperFreeWidth, kItemPrintFreeWidth},
    {2693, kItemPaperFreeWidth, kItemPrintFreeWidth},   {2694, kItemPaperFreeWidth, kItemPrintFreeWidth},
    {2697, kItemPaperFreeTray, kItemPrintFreeTray},     {2701, kItemPaperFreeOrient, kItemPrintFreeOrient},
    {2702, kItemPaperFreeOrient, kItemPrintFreeOrient}, {3073, kItemPaperFreeOrient2, kItemPrintFreeOrient2},
    {3074, kItemPaperFreeOrient2, kItemPrintFreeOrient2},
};

// The controls are the input dialog's: other pages reuse some of these ids
// (the margin dialog 1024 has its own 2683-2697), and a search of every
// page would bind the first of them to the custom size.
//
// A control bound to a setting also takes the setting's option node, as the
// framework's own binding gives each control the node of its symbol: the
// page table's symbols of these controls name no feature, and without a
// node an edit has no number record, so neither the feature's bounds nor
// the tray range would hold when it loses the focus, and the setting's
// rules (the longer side first) would never run from the dialog.
void bindInputControls(DrvContext* ctx, bool paper) {
  PageDef* input = CtxFindPage(ctx, kFmSizeInputPage);
  if (!input) return;
  for (const Binding& b : kBindings) {
    ControlDef* c = CtxFindControlByDlgId(ctx, input, b.control);
    if (!c) continue;
    ContextItem* item = ItemFind(ctx, paper ? b.paper : b.print);
    if (!item) continue;
    c->item = item;
    if (ctx->image) {
      const OptionNode* node = ItemGetOptionNode(ctx, static_cast<WORD>(item->symbol));
      c->node = const_cast<OptionNode*>(node ? node : ItemGetOptionNode(ctx, c->symbol));
    }
  }
}

// Length first: each pair exchanged when its length is the shorter side.
void orderLengths(DrvContext* ctx) {
  const WORD pairs[3][2] = {{kItemSlotLength, kItemSlotWidth},
                            {kItemPaperFreeLength, kItemPaperFreeWidth},
                            {kItemPrintFreeLength, kItemPrintFreeWidth}};
  for (int i = 0; i < 3; ++i) {
    const uint64_t length = ItemGetRaw(ctx, pairs[i][0], nullptr) & 0xFFFFFFFFu;
    const uint64_t width = ItemGetRaw(ctx, pairs[i][1], nullptr) & 0xFFFFFFFFu;
    if (length >= width) continue;
    ItemSetRaw(ctx, pairs[i][0], width);
    ItemSetRaw(ctx, pairs[i][1], length);
    if (i == 0) FmSizeStoreCurrentSlot(ctx);
  }
  if (!FmSizeInchInputMode(ctx)) return;
  const uint64_t inchLength = ItemGetRaw(ctx, kItemInchLength, nullptr) & 0xFFFFFFFFu;
  const uint64_t inchWidth = ItemGetRaw(ctx, kItemInchWidth, nullptr) & 0xFFFFFFFFu;
  if (inchLength < inchWidth) {
    ItemSetRaw(ctx, kItemInchLength, inchWidth);
    ItemSetRaw(ctx, kItemInchWidth, inchLength);
  }
}

int16_t paperOf(DrvContext* ctx, WORD id) { return static_cast<int16_t>(ItemGetRaw(ctx, id, nullptr)); }

}  // namespace

ZELT_FM_COMMAND(FmSizeCommand) {
  (void)state;
  if (code < BUILT_IN_FUNC_PAPER || code > BUILT_IN_FUNC_FREE_REGIST) return 0;
  if (!ctx) return 1;
  switch (code) {
    case BUILT_IN_FUNC_PAPER: bindInputControls(ctx, true); break;
    case BUILT_IN_FUNC_PRINT: bindInputControls(ctx, false); break;
    case BUILT_IN_FUNC_FREE_LENGTH: orderLengths(ctx); break;
    case BUILT_IN_FUNC_FREE_SET_PAPER: DmCustomPaperTray(ctx, paperOf(ctx, kItemPaperSize), 1); break;
    case BUILT_IN_FUNC_FREE_SET_PRINT: DmCustomPaperTray(ctx, paperOf(ctx, kItemOutPaperSize), 1); break;
    case BUILT_IN_FUNC_FREE_REGIST: FmSizeStoreCurrentSlot(ctx); break;
    default: break;
  }
  return 1;
}

// ---- Events ---------------------------------------------------------------------------------

namespace {

bool ownEvent(DWORD code) {
  return (code >= kFmEventNumberRefresh && code <= kFmEventTransacts) || code == kFmEventNumberInches ||
         code == kFmEventNumberStep;
}

// Event 51: the length and width edits of both dialogs keep the text the
// user typed when it reads as the value.
bool keepsTypedText(WORD id) {
  switch (id) {
    case 2220: case 2224: case 2392: case 2394: case 2398: case 2400: return true;
    default: return inputEditDimension(id) != kNone;
  }
}

void transactsAboutToRun(DrvContext* ctx, const FmTransactsEvent* e) {
  if (e->page && e->page->pageId == kFmSizeSlotsPage && ctx->work && ctx->work->lastModalResult)
    for (int slot = 0; slot < kCustomSizeSlots; ++slot) UlistApplyCustomSizeSlot(ctx, slot);
  if (!e->node) return;
  const ControlDef* c = CtxFindControlBySymbol(ctx, nullptr, MdlNodeFeatureKey(e->node));
  if (!c) return;
  if (c->controlId == 2017) ItemSyncPaperItems(ctx, 3);
  if (c->controlId == 2023 || c->controlId == 2053) ItemSyncPaperItems(ctx, 4);
}

void customSizeIn(DrvContext* ctx, const DEVMODEW* dm) {
  // A length the field cannot hold as a size gives no inch value: the
  // writer then converts from the dots.
  const int16_t length = dm->dmPaperLength, width = dm->dmPaperWidth;
  setRaw32(ctx, kItemInchLength, length > 0 ? static_cast<int32_t>(UlistMmToInch(static_cast<DWORD>(length))) : 0);
  setRaw32(ctx, kItemInchWidth, width > 0 ? static_cast<int32_t>(UlistMmToInch(static_cast<DWORD>(width))) : 0);
}

void customSizeOut(DrvContext* ctx, FmDevmodeAnswerEvent* e) {
  const int32_t length = raw32(ctx, kItemInchLength), width = raw32(ctx, kItemInchWidth);
  // Unset or unusable inch values would give a 0 x 0 paper or a wrapped
  // field: the writer's own conversion from the dots stands instead.
  if (!usableInch(length) || !usableInch(width)) return;
  e->devmode->dmPaperLength = static_cast<short>(UlistInchToMm(static_cast<DWORD>(length)));
  e->devmode->dmPaperWidth = static_cast<short>(UlistInchToMm(static_cast<DWORD>(width)));
  e->handled = 1;
}

}  // namespace

ZELT_FM_EVENT(FmSizeEvent) {
  (void)state;
  if (code == kPdataEventByNameQuery) return PdataReplyByNameSilent(code, param);
  if (!ownEvent(code)) return 0;
  if (!ctx) return 1;
  const bool inch = FmSizeInchInputMode(ctx) != 0;
  if (code == kFmEventChangeReverted) {
    if (inch) FmSizeSyncInchSize(ctx);
    return 1;
  }
  if (!param) return 1;
  switch (code) {
    case kFmEventNumberRefresh:
    case kFmEventNumberLeft: {
      auto* e = static_cast<FmControlValueEvent*>(param);
      const Dimension d = e->control ? inputEditDimension(e->control->controlId) : kNone;
      if (inch && d != kNone) e->value = raw32(ctx, inchItem(d));
      break;
    }
    case kFmEventNumberTyped: {
      auto* e = static_cast<FmControlValueEvent*>(param);
      const Dimension d = e->control ? inputEditDimension(e->control->controlId) : kNone;
      if (inch && d != kNone) setRaw32(ctx, inchItem(d), static_cast<int32_t>(e->value));
      break;
    }
    case kFmEventNumberStore:
    case kFmEventNumberStep: {
      auto* e = static_cast<FmControlValueEvent*>(param);
      const Dimension d = e->control ? inputEditDimension(e->control->controlId) : kNone;
      if (inch && d != kNone)
        setRaw32(ctx, inchItem(d), ItemGetInDisplayUnits(ctx, 0, static_cast<int32_t>(e->value & 0xFFFFFFFF)));
      break;
    }
    case kFmEventSpinMoved: {
      auto* e = static_cast<FmControlValueEvent*>(param);
      const Dimension d = e->control ? inputSpinDimension(e->control->controlId) : kNone;
      if (inch && d != kNone) setRaw32(ctx, inchItem(d), static_cast<int32_t>(e->value));
      break;
    }
    case kFmEventCustomSizeIn: {
      auto* e = static_cast<FmDevmodeEvent*>(param);
      if (inch && e->devmode) customSizeIn(ctx, e->devmode);
      break;
    }
    case kFmEventCustomSizeOut: {
      auto* e = static_cast<FmDevmodeAnswerEvent*>(param);
      if (inch && e->devmode) customSizeOut(ctx, e);
      break;
    }
    case kFmEventSpinRange: {
      auto* e = static_cast<FmSpinRangeEvent*>(param);
      int32_t hi = 0, lo = 0;
      if (FmSizeGetControlRange(ctx, e->control, &hi, &lo)) {
        e->maximum = ItemGetInDisplayUnits(ctx, 0, hi);
        e->minimum = ItemGetInDisplayUnits(ctx, 0, lo);
        e->answered = 1;
      }
      break;
    }
    case kFmEventTransacts: transactsAboutToRun(ctx, static_cast<FmTransactsEvent*>(param)); break;
    case kFmEventNumberInches: {
      auto* e = static_cast<FmControlValueEvent*>(param);
      if (e->control && keepsTypedText(e->control->controlId)) e->value = 1;
      break;
    }
    default: break;
  }
  return 1;
}
