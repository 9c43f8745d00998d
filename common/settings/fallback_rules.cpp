// The fallback table and its walk. Items without a model link get their
// value checked here by a fixed rule; model-described items are corrected by
// the model check, which the walk asks first.
#include "settings/fallback_rules.h"

#include <array>
#include <cstring>

#include "model/model_image.h"
#include "model/model_queries.h"
#include "settings/item.h"
#include "settings/step_trace.h"
#include "settings/public_model.h"
#include "settings/validation.h"
#include "settings/value_sets.h"

namespace {

constexpr WORD kItemPrintQuality = 14;

int writeDefault(ContextItem* item, uint64_t value, DrvContext* ctx) {
  ItemWriteValue(ctx, item, value);
  return 0;
}

// Rows marked "always": the setting is the driver's own and takes its
// default whatever came in.
int ruleAlways(WORD, uint64_t, ContextItem* item, DWORD def, int, DrvContext* ctx) {
  return writeDefault(item, def, ctx);
}

// The keyed row of each item the walk meets, found once per process: the
// keyed table is constant, and searching its rows from the head for every
// listed setting of every merge cost more than the rest of the walk. Each
// slot holds the first row naming its item, as TblFindItemValues finds it.
struct KeyedRows {
  const ItemValueSetRow* row[kFallbackRuleCount] = {};
  KeyedRows() {
    for (const ItemValueSetRow* r = TblItemValueSets(); r && r->item != 0; ++r) {
      if (r->item < kFallbackFirstItem || static_cast<size_t>(r->item - kFallbackFirstItem) >= kFallbackRuleCount) continue;
      const ItemValueSetRow*& slot = row[r->item - kFallbackFirstItem];
      if (!slot) slot = r;
    }
  }
};

// TblIsValueAllowed for the walk's items through the rows found once; any
// other item (a caller of the table's handlers may name one) is searched.
bool keyedAllows(WORD id, int32_t value) {
  static const KeyedRows rows;
  if (id < kFallbackFirstItem || static_cast<size_t>(id - kFallbackFirstItem) >= kFallbackRuleCount) return TblIsValueAllowed(id, value) != 0;
  return TblValueSetHas(rows.row[id - kFallbackFirstItem], value) != 0;
}

// A merged value stays when the keyed allowed-value table lists it for the
// item; an item without a keyed row keeps nothing.
int ruleListed(WORD id, uint64_t stored, ContextItem* item, DWORD def, int mode, DrvContext* ctx) {
  if (mode == kFallbackMerge && keyedAllows(id, static_cast<int32_t>(stored))) return 1;
  return writeDefault(item, def, ctx);
}

// A merged value stays inside a fixed range (signed compare).
template <int32_t Lo, int32_t Hi>
int ruleRange(WORD, uint64_t stored, ContextItem* item, DWORD def, int mode, DrvContext* ctx) {
  const int32_t v = static_cast<int32_t>(stored);
  if (mode == kFallbackMerge && v >= Lo && v <= Hi) return 1;
  return writeDefault(item, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(def))), ctx);
}

// The machine code ties a private part to its model. A context's model
// record is a copy of the one static record, so its code is the template's;
// comparing with the context's own record keeps that true for any record.
int ruleMachineId(WORD, uint64_t stored, ContextItem* item, DWORD, int mode, DrvContext* ctx) {
  if (!ctx->model) return 1;
  const uint64_t code = MdlNumber(ctx->model, kMdlMachineCode) & 0xFF;
  if (mode == kFallbackMerge && stored == code) return 1;
  return writeDefault(item, code, ctx);
}

// The private part always carries the version word of the running model.
int ruleVersionWord(WORD, uint64_t, ContextItem* item, DWORD, int, DrvContext* ctx) {
  if (!ctx->model) return 1;
  return writeDefault(item, MdlNumber(ctx->model, kMdlVersionWord) & 0xFFFF, ctx);
}

// The destination resolutions: a listed resolution stays; otherwise the
// public print quality when its acceptor takes it, else the model's default.
int ruleResolution(WORD id, uint64_t stored, ContextItem* item, DWORD, int mode, DrvContext* ctx) {
  if (mode == kFallbackMerge && keyedAllows(id, static_cast<int32_t>(stored))) return 1;
  const int32_t quality = static_cast<int16_t>(ItemGetRaw(ctx, kItemPrintQuality, nullptr));
  if (DmAcceptPrintQuality(ctx, quality)) return writeDefault(item, static_cast<uint64_t>(quality), ctx);
  const uint64_t fallback = ctx->model ? MdlNumber(ctx->model, kMdlFallbackDefaults) : 600;
  return writeDefault(item, fallback, ctx);
}

struct RowSpec {
  DWORD item;
  FallbackHandler handler;
  DWORD def;
};

// The rows with a handler. The first 37 take effect (their items have no
// model link); the others meet items with one, so the model check answers
// for them and their handlers are not reached.
constexpr RowSpec kHandlers[] = {
    {35, ruleMachineId, 109},  // rdmMachineID: the default is the model record's code
    {57, ruleAlways, 0},       // rdmFuncSelectPoster
    {59, ruleAlways, 0},       // rdmFuncSelectBooklet
    {104, ruleAlways, 0},      // rdmHFFuncSelect4-7
    {105, ruleAlways, 0},
    {106, ruleAlways, 0},
    {107, ruleAlways, 0},
    {130, ruleListed, 0},  // rdmColorMatching: no keyed row, so always 0
    {131, ruleListed, 0},  // rdmICMType
    {132, ruleListed, 1},  // rdmICMIntent
    {133, ruleListed, 1},  // rdmColorMatchingMode
    {134, ruleListed, 0},  // rdmColorMode
    {136, ruleListed, 0},  // rdmAutoCorrectPhoto: no keyed row
    {140, ruleRange<-50, 50>, 0},  // rdmSaturation, rdmColorBalanceR/G/B
    {141, ruleRange<-50, 50>, 0},
    {142, ruleRange<-50, 50>, 0},
    {143, ruleRange<-50, 50>, 0},
    {144, ruleAlways, 1},  // rdmPlaneUseCMYKCyan/Magenta/Yellow/Black
    {145, ruleAlways, 2},
    {146, ruleAlways, 4},
    {147, ruleAlways, 8},
    {199, ruleListed, 0},                // rdmCosmeticLine: no keyed row
    {214, ruleAlways, 8},                // rdmActionStoredPrn
    {228, ruleListed, 0},                // rdmRemotePrint: no keyed row
    {233, ruleVersionWord, 16},          // rdmZELTVer: the model's version word
    {398, ruleListed, 0},                // rdmPassMode
    {399, ruleRange<1, 9>, 5},           // rdmGammaC/M/Y/K
    {400, ruleRange<1, 9>, 5},
    {401, ruleRange<1, 9>, 5},
    {402, ruleRange<1, 9>, 5},
    {411, ruleRange<1, 99>, 1},          // rdmSeparationSheetCycle
    {445, ruleAlways, 2},                // rdmSkipCount
    {446, ruleAlways, 3},                // rdmPrintSpeed
    {600, ruleAlways, 0},                // rdmDitherEDType
    {603, ruleAlways, 1},                // rdmTonerSaveDensityType
    {611, ruleAlways, 1027},             // rdmPaperFitType
    {612, ruleAlways, 1},                // rdmSpoolType
    // Not reached: the items have a model link.
    {38, ruleResolution, 600},           // rdmDstResolutionW
    {39, ruleResolution, 600},           // rdmDstResolutionH
    {89, ruleRange<20, 400>, 100},       // rdmScaleH
    {90, ruleRange<20, 400>, 100},       // rdmScaleV
    // Rows 581-612 name these items, but the walk meets items 616-647 at
    // their positions (see the walk).
    {687, ruleAlways, 1},  // rdmGroupMediaType
    {688, ruleAlways, 1},  // rdmPrintMode
    {690, ruleAlways, 1},  // rdmCornerPosi
    {693, ruleAlways, 5},  // rdmFoldingType
    {694, ruleAlways, 0},  // rdmFoldingLongFanType
    {695, ruleAlways, 0},  // rdmFoldingCustomType
    {696, ruleAlways, 0},  // rdmFoldingProgramType
};

// The keyed rows of model-linked items 36-615 follow the "listed" pattern
// too; their default is the row's first value.
constexpr std::array<FallbackRule, kFallbackRuleCount + 1> buildTable() {
  std::array<FallbackRule, kFallbackRuleCount + 1> t{};
  size_t k = 0;
  for (DWORD id = 35; id <= 615; ++id) t[k++] = {id, nullptr, 0};
  t[k++] = {647, nullptr, 0};
  for (DWORD id = 679; id <= 709; ++id) t[k++] = {id, nullptr, 0};
  for (size_t r = 0; r < k; ++r)
    for (const RowSpec& s : kHandlers)
      if (s.item == t[r].item) t[r] = {s.item, s.handler, s.def};
  t[k] = {0, nullptr, 0};
  return t;
}

constexpr std::array<FallbackRule, kFallbackRuleCount + 1> kTable = buildTable();

static_assert(kTable[0].item == 35 && kTable[580].item == 615 && kTable[581].item == 647 &&
              kTable[582].item == 679 && kTable[612].item == 709 && kTable[613].item == 0);
// The walk pairs position k with item 35 + k. That holds for rows 0-580 only:
constexpr bool rowsMatchWalk() {
  for (size_t k = 0; k <= 580; ++k)
    if (kTable[k].item != FallbackWalkItem(k)) return false;
  return true;
}
static_assert(rowsMatchWalk(), "rows 0-580 are items 35-615 in id order");
static_assert(FallbackWalkItem(kFallbackRuleCount - 1) == 647);

// The positions a walk over an image visits: those whose row has a rule or
// whose item the image describes. It is a function of the image's described
// bits of items 35-647 alone, so it is kept with a copy of the words holding
// them and made again whenever the image at hand has other bits (another
// image, or one built where a freed one was), whatever its address.
constexpr size_t kDescribedWords = (FallbackWalkItem(kFallbackRuleCount - 1) >> 6) + 1;
static_assert(kDescribedWords == 11);

struct VisitList {
  bool made = false;
  uint64_t described[kDescribedWords] = {};
  WORD count = 0;
  WORD positions[kFallbackRuleCount] = {};
};

const VisitList& visitListFor(const uint64_t* described) {
  // One per thread: walks on other threads keep their own.
  thread_local VisitList list;
  if (list.made && std::memcmp(list.described, described, sizeof list.described) == 0) return list;
  std::memcpy(list.described, described, sizeof list.described);
  list.count = 0;
  for (size_t k = 0; k < kFallbackRuleCount; ++k) {
    const WORD id = FallbackWalkItem(k);
    if (kTable[k].handler || (described[id >> 6] & (1ull << (id & 63)))) list.positions[list.count++] = static_cast<WORD>(k);
  }
  list.made = true;
  return list;
}

// Position k of the walk: validates item 35 + k by row k.
void visit(size_t k, int mode, DrvContext* ctx) {
  const WORD id = FallbackWalkItem(k);
  const FallbackRule& row = kTable[k];
  ContextItem* item = ItemFind(ctx, id);
  if (!item) return;
  if (item->symbol == 0) {
    // No model link: the row's rule decides, and a row without one
    // leaves the value as it came, so it need not be read.
    // The rules that write their value whatever came in are not given it.
    if (row.handler) {
      const bool ignoresValue = row.handler == ruleAlways || row.handler == ruleVersionWord;
      row.handler(id, ignoresValue ? 0 : ItemReadValue(ctx, item), item, row.def, mode, ctx);
    }
    return;
  }
  // A linked item the model image does not describe has nothing to be
  // checked against; most of the walk's items are such, so their value
  // is not read either.
  if (!MdlFindOptionNode(id, ctx)) return;
  ItemValidateAndFixItem(item, id, static_cast<int32_t>(ItemReadValue(ctx, item)), ctx);
}

}  // namespace

const FallbackRule* TblFallbackRules(void) { return kTable.data(); }

void ItemApplyFallbackRules(const DEVMODEW*, DrvContext* ctx, int mode) {
  DmNoteStep(mode == kFallbackReset ? "ItemApplyFallbackRules(1)" : "ItemApplyFallbackRules(2)");
  if (!ctx || (mode != kFallbackReset && mode != kFallbackMerge)) return;
  // Position k reads row k and validates item 35 + k, so the walk covers
  // items 35-647. Rows 0-580 name that item; at positions 581-612 the walk
  // meets items 616-647 while the rows name 647 and 679-709. Items 616-646
  // have a model link and 647's row has no handler, so the seven handlers
  // of the rows naming 687, 688, 690 and 693-696 never run: they write their
  // default in both modes and would reset those settings on every merge.
  //
  // A position whose row has no rule and whose item has no node in the
  // image does nothing whatever the item's link, so the image's bits (fixed
  // while it is listed) pass over it unlooked. The judges that find the
  // free-size dots' node start from the same slot, so its bit answers for
  // them too.
  const uint64_t* described = MdlDescribedIds(ctx->image);
  if (!described) {
    for (size_t k = 0; k < kFallbackRuleCount; ++k) visit(k, mode, ctx);
    return;
  }
  const VisitList& list = visitListFor(described);
  for (WORD n = 0; n < list.count; ++n) visit(list.positions[n], mode, ctx);
}
