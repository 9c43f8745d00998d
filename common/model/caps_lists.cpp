// The paper, bin and resolution lists of the device capabilities.
//
// Each list is one walk over the model's values. The walk runs first
// without writing, which gives the count or the failure; only a walk that
// succeeded runs again to fill, and the fill never writes past the count the
// first pass found. The passes read the same context state and nothing in
// between changes it, so the count-only answer and the fill always agree and
// a failing list never leaves a partial list behind.
#include "model/caps_lists.h"

#include <climits>
#include <cstring>

#include "model/image_layout.h"
#include "model/model_queries.h"
#include "model/model_records.h"
#include "model/rules.h"
#include "settings/ansi_text.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/name_tables.h"
#include "settings/res_strings.h"
#include "settings/units.h"
#include "storage/devmode_storage.h"
#include "storage/user_lists.h"

namespace {

enum : WORD {
  kItemPaperSize = 8,
  kItemDefaultSource = 13,
  kItemDstResolutionW = 38,
  kItemDstResolutionBoth = 152,
  kItemDuplexUnit = 10014,  // rdmSourceOptionTypeDuplex
};
constexpr DWORD kBaseDpi = 1200;
// Resource texts are loaded whole into this much room and then cut to the
// caller's cell, so the cut can respect surrogate pairs.
constexpr int kNameUnits = 256;

// One entry of a paper or bin walk, as the fill sees it.
struct ListEntry {
  const BYTE* value;  // the model value record
  WORD valueId;
  const ValueNameDef* row;  // its value-name row (valid)
};

// A paper or bin list walk: the node, whether every value is listed, and
// the item whose value-name rows give the codes.
struct ListSource {
  const OptionNode* node;
  bool all;
  WORD item;
};

// The node of a paper list. dmPaperSize comes from the slot table and must
// be PickPage; another list setting comes through MdlFindOptionNode, must be
// PickOne and lists every value. Every dmPaperSize list (codes, sizes and
// names) loads the custom sizes first, so the three see the same settings
// and stay parallel.
bool PaperSource(DrvContext* ctx, WORD setting, ListSource* src) {
  const bool paper = setting == kItemPaperSize;
  const OptionNode* node = paper ? MdlFindOptionSlot(setting, ctx) : MdlFindOptionNode(setting, ctx);
  if (!node || MdlNodeOptionId(node) == 0) return false;
  if (MdlNodeKind(node) != (paper ? kUiPickPage : kUiPickOne) || !MdlNodeValues(node)) return false;
  *src = {node, !paper, setting};
  if (paper) UlistLoadCustomSizes(ctx);
  return true;
}

bool BinSource(DrvContext* ctx, ListSource* src) {
  // A module that answers asks for every bin, excluded or not.
  FmRecord<kFmEventAllBins> asked{};
  CtxBroadcastEvent(ctx, kFmEventAllBins, &asked);
  const bool answer = static_cast<DWORD>(asked.answer) != 0;
  const OptionNode* node = MdlFindOptionSlot(kItemDefaultSource, ctx);
  if (!node || MdlNodeOptionId(node) == 0) return false;
  if (MdlNodeKind(node) != kUiPickSlot || !MdlNodeValues(node)) return false;
  *src = {node, answer, kItemDefaultSource};
  return true;
}

// Walks the list. `emit` (may be empty) receives entry n for n below
// `limit`. Returns the count, or -1 for a value without a valid value-name
// row or an empty list.
template <class Emit>
int WalkList(DrvContext* ctx, const ListSource& src, int limit, Emit&& emit) {
  int n = 0;
  for (const BYTE* v = MdlNodeValues(src.node); v; v = MdlValueNext(v)) {
    const WORD id = MdlValueId(v);
    const ValueNameDef* row = TblFindValueName(src.item, id);
    if (!row || !row->usable) return -1;
    if (!src.all && RuleIsExcluded(src.node, id, ctx)) continue;
    if (n < limit) emit(n, ListEntry{v, id, row});
    ++n;
  }
  return n > 0 ? n : -1;
}

// Counts, then fills when asked and the count holds.
template <class Emit>
int CountThenFill(DrvContext* ctx, const ListSource& src, bool fill, Emit&& emit) {
  const int count = WalkList(ctx, src, 0, emit);
  if (count < 0 || !fill) return count;
  WalkList(ctx, src, count, emit);
  return count;
}

// 1200-dpi dots into 0.1 mm for an output of 32 bits: a length that is not
// positive gives 0, and the conversion runs in 64 bits.
LONG DotsToTenthMm(int64_t dots) {
  if (dots <= 0) return 0;
  if (dots > 0xFFFFFFFFll) dots = 0xFFFFFFFFll;
  const DWORD v = ItemDotsToDisplay(kUnitTenthMm, static_cast<DWORD>(dots), kBaseDpi);
  return v > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<LONG>(v);
}

// The size of one paper entry in 0.1 mm; `pickPage` says the value record
// carries a paper size.
POINT PaperSizeOf(DrvContext* ctx, const ListEntry& e, bool pickPage) {
  const int32_t code = e.row->stored;
  if (UlistIsCustomSizeForm(code) || code == 256) {
    const int slot = UlistFormToSlot(code, ctx);
    UlistCacheCurrentCustomPaper(ctx, code, slot);
    const CustomSizeSlot* row = UlistGetCacheSlot(ctx, slot);
    if (!row) return POINT{0, 0};
    return POINT{DotsToTenthMm(row->width), DotsToTenthMm(row->length)};
  }
  // The PickPage record's paper size is already in 0.1 mm; another list
  // setting's values carry no size.
  if (!pickPage) return POINT{0, 0};
  return POINT{ImgI32(e.value, offsetof(PageValue, paperWidth)), ImgI32(e.value, offsetof(PageValue, paperLength))};
}

// Cuts `text` into a cleared cell of `units` units, never between the two
// units of a surrogate pair.
void PutCell(WCHAR* cell, int units, const WCHAR* text) {
  std::memset(cell, 0, sizeof(WCHAR) * static_cast<size_t>(units));
  int n = 0;
  while (n < units && text[n]) ++n;
  if (n == units && n > 0 && text[n] && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  std::memcpy(cell, text, sizeof(WCHAR) * static_cast<size_t>(n));
}

// The name of one entry: a user custom size's own name, else the string
// resource of its value id.
void NameOf(DrvContext* ctx, const ListEntry& e, bool paper, WCHAR* cell, int units) {
  WCHAR text[kNameUnits] = {};
  const CustomSizeSlot* slot = nullptr;
  if (paper && UlistIsCustomSizeForm(e.row->stored)) slot = UlistGetCacheSlot(ctx, UlistFormToSlot(e.row->stored, ctx));
  if (slot) {
    char name[sizeof slot->userName + 1] = {};
    std::memcpy(name, slot->userName, sizeof slot->userName);
    // The ANSI conversion never ends inside a double-byte character.
    SysAnsiToWide(text, name, kNameUnits);
  } else {
    ResLoadString(ctx, e.valueId, text, kNameUnits, 1);
  }
  PutCell(cell, units, text);
}

int ListNames(DrvContext* ctx, const ListSource& src, WCHAR* out, int cellUnits, bool paper) {
  if (out && cellUnits < 1) return -1;
  return CountThenFill(ctx, src, out != nullptr, [&](int n, const ListEntry& e) {
    NameOf(ctx, e, paper, out + static_cast<size_t>(n) * static_cast<size_t>(cellUnits), cellUnits);
  });
}

// ---- Resolutions ----------------------------------------------------------------------------
struct ResolutionEntryOut {
  int32_t x, y;
  int32_t code;
};

// Walks the resolution list. Returns the count, or 0 for a failure or no
// pair (the caller then answers the default resolution).
template <class Emit>
int WalkResolutions(DrvContext* ctx, int limit, Emit&& emit) {
  FmRecord<kFmEventAllResolutions> asked{};
  CtxBroadcastEvent(ctx, kFmEventAllResolutions, &asked);
  const bool all = static_cast<DWORD>(asked.answer) != 0;
  if (!ItemFind(ctx, kItemDstResolutionW)) return 0;
  const OptionNode* node = MdlFindOptionNode(kItemDstResolutionW, ctx);
  if (!node) return 0;
  const int32_t raw = static_cast<int16_t>(ItemGetRaw(ctx, kItemDstResolutionW, nullptr));
  int n = 0;
  auto put = [&](int32_t x, int32_t y, int32_t code) {
    if (n < limit) emit(n, ResolutionEntryOut{x, y, code});
    ++n;
  };
  const WORD kind = MdlNodeKind(node);
  if (kind == kUiPickOne) {
    if (!MdlNodeValues(node)) return 0;
    for (const BYTE* v = MdlNodeValues(node); v; v = MdlValueNext(v)) {
      const WORD id = MdlValueId(v);
      const ValueNameDef* row = TblFindValueName(kItemDstResolutionW, id);
      if (!row || !row->usable) return 0;
      if (!all && RuleIsExcluded(node, id, ctx)) continue;
      put(row->stored, row->stored, CapsFindResolutionCodeXY(row->stored, row->stored));
    }
    return n;
  }
  if (kind != kUiNumeric || raw == 0) return 0;
  if (!ItemFind(ctx, kItemDstResolutionBoth)) return 0;
  const OptionNode* both = MdlFindOptionNode(kItemDstResolutionBoth, ctx);
  if (!both) return 0;
  const WORD bothKind = MdlNodeKind(both);
  if (bothKind == kUiNumeric) {
    put(raw, raw, CapsFindResolutionCodeXY(raw, raw));
    return n;
  }
  if (bothKind != kUiPickOne || !MdlNodeValues(both)) return 0;
  int32_t lastX = 0, lastY = 0;
  for (const BYTE* v = MdlNodeValues(both); v; v = MdlValueNext(v)) {
    const WORD id = MdlValueId(v);
    const ValueNameDef* row = TblFindValueName(kItemDstResolutionBoth, id);
    const ResolutionEntry* res = row && row->usable ? CapsFindResolutionEntry(row->stored) : nullptr;
    if (!res) return 0;
    if (!all && RuleIsExcluded(both, id, ctx)) continue;
    // Equal resolutions of neighbouring codes are one pair to an
    // application; the first code of the run names it.
    if (res->xdpi != res->ydpi || res->xdpi == lastX || res->ydpi == lastY) continue;
    lastX = res->xdpi;
    lastY = res->ydpi;
    put(res->xdpi, res->ydpi, row->stored);
  }
  return n;
}

}  // namespace

// ---- Papers ---------------------------------------------------------------------------------------

int CapsListPapers(DrvContext* ctx, WORD* out, WORD setting) {
  ListSource src;
  if (!ctx || !PaperSource(ctx, setting, &src)) return -1;
  return CountThenFill(ctx, src, out != nullptr,
                       [&](int n, const ListEntry& e) { out[n] = static_cast<WORD>(e.row->stored); });
}

int CapsGetPaperSizes(DrvContext* ctx, POINT* out, WORD setting) {
  ListSource src;
  if (!ctx || !PaperSource(ctx, setting, &src)) return -1;
  return CountThenFill(ctx, src, out != nullptr,
                       [&](int n, const ListEntry& e) { out[n] = PaperSizeOf(ctx, e, setting == kItemPaperSize); });
}

int CapsListPaperNames(DrvContext* ctx, WCHAR* out, int cellUnits, WORD setting) {
  ListSource src;
  if (!ctx || !PaperSource(ctx, setting, &src)) return -1;
  return ListNames(ctx, src, out, cellUnits, true);
}

// ---- Bins -------------------------------------------------------------------------------------------

int CapsListBins(DrvContext* ctx, WORD* out, WORD /*setting*/) {
  ListSource src;
  if (!ctx || !BinSource(ctx, &src)) return -1;
  return CountThenFill(ctx, src, out != nullptr,
                       [&](int n, const ListEntry& e) { out[n] = static_cast<WORD>(e.row->stored); });
}

int CapsListBinNames(DrvContext* ctx, WCHAR* out, int cellUnits, WORD /*setting*/) {
  ListSource src;
  if (!ctx || !BinSource(ctx, &src)) return -1;
  return ListNames(ctx, src, out, cellUnits, false);
}

// ---- Resolutions ---------------------------------------------------------------------------------------

int CapsListResolutionsUpTo(DrvContext* ctx, int32_t* out, int capacity, int mode) {
  if (!ctx || (mode != 0 && mode != 1) || capacity < 0) return -1;
  auto emit = [&](int n, const ResolutionEntryOut& r) {
    if (mode == 0) {
      out[2 * n] = r.x;
      out[2 * n + 1] = r.y;
    } else {
      out[n] = r.code;
    }
  };
  // One walk fills and counts: each value asks the rules, and a rule may ask
  // the resolution judge, which is the dearest step of the list.
  const int count = WalkResolutions(ctx, out ? capacity : 0, emit);
  if (count > 0) return count;
  const int32_t dpi = ctx->model ? static_cast<int32_t>(MdlNumber(ctx->model, kMdlDefaultResolution)) : 0;
  if (out && capacity > 0) emit(0, ResolutionEntryOut{dpi, dpi, CapsFindResolutionCodeXY(dpi, dpi)});
  return 1;
}

int CapsListResolutions(DrvContext* ctx, int32_t* out, int mode) {
  return CapsListResolutionsUpTo(ctx, out, INT_MAX, mode);
}

int CapsGetResolutions(DrvContext* ctx, LONG* out) { return CapsListResolutions(ctx, out, 0); }

int CapsHasDuplexUnit(DrvContext* ctx) { return ctx && ItemGetRaw(ctx, kItemDuplexUnit, nullptr) != 0 ? 1 : 0; }

// ---- Names other callers use -------------------------------------------------------------------------

int CapsGetPapers(DrvContext* ctx, WORD* out, WORD setting) { return CapsListPapers(ctx, out, setting); }
int CapsGetPaperNames(DrvContext* ctx, WCHAR* out, int cellUnits, WORD setting) {
  return CapsListPaperNames(ctx, out, cellUnits, setting);
}
int CapsGetBins(DrvContext* ctx, WORD* out, WORD setting) { return CapsListBins(ctx, out, setting); }
int CapsGetBinNames(DrvContext* ctx, WCHAR* out, int cellUnits, WORD setting) {
  return CapsListBinNames(ctx, out, cellUnits, setting);
}
