// The list operations of the capability handlers and the name cells they
// write: choosable values, the values the exclusion rules leave, their
// names, and the handlers that are a bare call of one of them.
#include <cstring>

#include "api/api_caps_internal.h"
#include "api/api_services.h"
#include "model/caps_lists.h"
#include "model/model_queries.h"
#include "model/model_records.h"
#include "model/rules.h"
#include "model/what_if.h"
#include "settings/item.h"
#include "settings/name_tables.h"
#include "settings/res_strings.h"
#include "zplat/codepage.h"

namespace {

constexpr WORD kOutputTrayId = 53;  // rdmOutputTrayID
constexpr UINT kStringUnknownValue = 204;
constexpr size_t kScratchTextUnits = 1025;

// A zero-filled array of n elements (n >= 1), freed with SysFreeBlock.
template <typename T>
T* allocArray(int32_t n) {
  // A count of zero or less gives a null pointer, which the callers treat as a failed allocation,
  // so they rule out an empty list before asking.
  return n > 0 ? static_cast<T*>(SysAllocZero(sizeof(T) * static_cast<size_t>(n))) : nullptr;
}

// Owns one scratch block and frees it on every return path. It must not be copied, because both
// copies would free the same pointer.
struct Block {
  void* p = nullptr;
  ~Block() { SysFreeBlock(p); }
};

// The leading part of an ANSI text within `limit` bytes that ends on a
// character boundary: a lead byte counts only with its trail byte.
size_t boundaryCut(const BYTE* text, size_t length, size_t limit) {
  // Walks whole characters from the start, since a trail byte cannot be recognised by looking
  // backwards from the cut. With two double-byte characters (length 4) and a limit of 3, the first
  // step reaches 2, the second would reach 4, and the answer is 2.
  size_t at = 0;
  while (at < length) {
    const size_t step = IsDBCSLeadByte(text[at]) ? 2 : 1;
    // A lead byte whose trail byte the text lost is half a character.
    if (at + step > length || at + step > limit) break;
    at += step;
  }
  return at;
}

}  // namespace

const uint32_t WatermarkKindList[4] = {1, 2, 3, 128};

// ---- Name cells ---------------------------------------------------------------------------------

int ApiPutAnsiCell(char* cell, int width, const WCHAR* text) {
  if (!cell || width <= 0) return 0;
  // Clearing the whole cell first means every later return, failures included, leaves a terminated
  // text and no stale bytes behind it. A null or empty text counts as fitting.
  std::memset(cell, 0, static_cast<size_t>(width));
  if (!text || !text[0]) return 1;
  size_t units = 0;
  while (text[units]) ++units;
  // Two bytes per unit hold any ANSI form of the text.
  const size_t room = units * 2 + 1;
  Block scratch;
  scratch.p = SysAllocZero(room);
  char* ansi = static_cast<char*>(scratch.p);
  if (!ansi) return 0;
  // The explicit length keeps the terminator out of n, so length counts text bytes only and can be
  // compared directly with what was kept.
  const int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(units), ansi, static_cast<int>(room), nullptr,
                                    nullptr);
  if (n <= 0) return 0;
  const size_t length = static_cast<size_t>(n);
  // The last byte of the cell stays the zero set above. A text of 70 single-byte characters in a
  // 64-byte cell keeps 63 and answers 0.
  const size_t kept = boundaryCut(reinterpret_cast<const BYTE*>(ansi), length, static_cast<size_t>(width) - 1);
  std::memcpy(cell, ansi, kept);
  return kept == length ? 1 : 0;
}

void ApiCopyAnsiCell(char* cell, int width, const BYTE* text, size_t limit) {
  if (!cell || width <= 0) return;
  // A null text still leaves a blank cell; the watermark names rely on this for a kind that has no
  // text item.
  std::memset(cell, 0, static_cast<size_t>(width));
  if (!text) return;
  size_t length = 0;
  while (length < limit && text[length]) ++length;
  std::memcpy(cell, text, boundaryCut(text, length, static_cast<size_t>(width) - 1));
}

const BYTE* ApiAnsiItemBytes(DrvContext* ctx, WORD itemId, size_t* size) {
  ContextItem* item = ItemFind(ctx, itemId);
  if (!item || !ItemIsAnsiTextType(ItemType(item))) return nullptr;
  const BYTE* field = ItemFieldPtr(ctx, item);
  // The size is written only when there is a field, so callers start it at 0. The pointer leads
  // into the live settings, not a copy: its bytes have to be used before another stored entry is
  // loaded.
  if (field && size) *size = ItemSize(item);
  return field;
}

// ---- Listers in mode 0 ----------------------------------------------------------------------------

int ApiListValueCodesAll(DrvContext* ctx, WORD* out, WORD settingId) {
  return ApiListValueCodes(ctx, out, settingId, 0);
}

int ApiListValueTextsAll(DrvContext* ctx, WCHAR* out, int cellUnits, WORD settingId) {
  return ApiListValueTexts(ctx, out, cellUnits, settingId, 0);
}

// ---- Choosable values -------------------------------------------------------------------------------

int32_t ApiCountValues(DrvContext* ctx, uint32_t, uint32_t* out, WORD settingId) {
  int32_t count = 0;
  // The sizing call answers 1 when it has a count and -1 on failure; any other answer is taken as
  // nothing to choose. The filling calls below answer 0 on success, so the two results must not be
  // tested alike.
  const int asked = RuleListCommandValues(ctx, settingId, 0, nullptr, &count);
  if (asked == -1) return -1;
  if (asked != 1 || count <= 0) return 0;
  if (settingId != kOutputTrayId) {
    if (!out) return count;
    int32_t written = 0;
    if (RuleListCommandValues(ctx, settingId, count, reinterpret_cast<int32_t*>(out), &written) != 0) return -1;
    return written;
  }
  // Output trays: the printer default 0 first, once; with at most one tray
  // besides it there is nothing to choose and only the 0 is listed. The
  // count and the fill both come from the fetched trays, so they agree.
  Block scratch;
  scratch.p = allocArray<int32_t>(count);
  auto* trays = static_cast<int32_t*>(scratch.p);
  if (!trays) return -1;
  int32_t got = 0;
  if (RuleListCommandValues(ctx, settingId, count, trays, &got) != 0) return -1;
  int32_t kept = 0;
  // Drops zeros in place, which is sound because kept never passes i. Trays {0, 3, 5} leave {3, 5}
  // and give 0, 3, 5 with a count of 3; trays {0, 3} leave one entry and give just 0 with a count
  // of 1. If the rules list no 0, the answer is one longer than the fetched list, so buffers must
  // be sized from this method's own count.
  for (int32_t i = 0; i < got; ++i)
    if (trays[i] != 0) trays[kept++] = trays[i];
  if (out) out[0] = 0;
  if (kept < 2) return 1;
  if (out)
    for (int32_t i = 0; i < kept; ++i) out[1 + i] = static_cast<uint32_t>(trays[i]);
  return kept + 1;
}

// The listers write 16-bit codes while callers hold 32-bit entries, so the codes go through a
// narrow scratch array. A zero or negative count from the lister is passed on unchanged.
int32_t ApiWidenValueCodes(DrvContext* ctx, uint32_t, uint32_t* out, WORD settingId, ApiCodeLister* codes) {
  const int count = codes(ctx, nullptr, settingId);
  if (!out || count <= 0) return count;
  Block scratch;
  scratch.p = allocArray<WORD>(count);
  auto* narrow = static_cast<WORD*>(scratch.p);
  if (!narrow) return -1;
  const int got = codes(ctx, narrow, settingId);
  // Both bounds matter: got may be negative, and it may exceed the first count, in which case only
  // the entries there was room for are copied and the answer becomes -1.
  for (int i = 0; i < got && i < count; ++i) out[i] = narrow[i];
  return got > count ? -1 : got;
}

int32_t ApiListAnsiNames(DrvContext* ctx, uint32_t, char* out, int width, WORD settingId, ApiTextLister* texts) {
  const int count = texts(ctx, nullptr, width, settingId);
  if (!out || count <= 0) return count;
  if (width <= 0) return -1;
  Block scratch;
  // Each scratch cell has as many UTF-16 units as the output cell has bytes, so both arrays use
  // the same index and stride.
  scratch.p = SysAllocZero(sizeof(WCHAR) * static_cast<size_t>(count) * static_cast<size_t>(width));
  auto* cells = static_cast<WCHAR*>(scratch.p);
  if (!cells) return -1;
  const int got = texts(ctx, cells, width, settingId);
  if (got != count) return -1;
  for (int i = 0; i < count; ++i) {
    WCHAR* cell = cells + static_cast<size_t>(i) * width;
    cell[width - 1] = 0;
    if (!ApiPutAnsiCell(out + static_cast<size_t>(i) * width, width, cell)) return -1;
  }
  return count;
}

int32_t ApiListValueNames(DrvContext* ctx, uint32_t id, char* out, WORD settingId, int width, ApiCodeLister* codes,
                          ApiTextLister* texts) {
  // Joins two lists by value: the choosable values decide which cells exist and their order, while
  // the listers supply codes and names. An empty choosable list is a failure here, although
  // ApiCountValues answers 0 for it.
  const int32_t n = ApiCountValues(ctx, id, nullptr, settingId);
  if (n <= 0) return -1;
  // The sizing call fails where the fill would, when the listers cannot
  // name the values: a count the fill then refuses would leave the caller
  // with a buffer and no names.
  const int32_t c = ApiWidenValueCodes(ctx, id, nullptr, settingId, codes);
  const int32_t d = ApiListAnsiNames(ctx, id, nullptr, width, settingId, texts);
  // Name j belongs to code j only while both lists have the same length. That length may differ
  // from n, since values are matched by code and not by position.
  if (c <= 0 || d <= 0 || c != d) return -1;
  if (!out) return n;
  Block valuesBlock, codesBlock, namesBlock;
  valuesBlock.p = allocArray<uint32_t>(n);
  auto* values = static_cast<uint32_t*>(valuesBlock.p);
  // The caller's buffer was sized for n cells, so a list that has changed length since the first
  // count is refused before anything is written to it.
  if (!values || ApiCountValues(ctx, id, values, settingId) != n) return -1;
  codesBlock.p = allocArray<uint32_t>(c);
  namesBlock.p = SysAllocZero(static_cast<size_t>(d) * static_cast<size_t>(width));
  auto* known = static_cast<uint32_t*>(codesBlock.p);
  auto* names = static_cast<char*>(namesBlock.p);
  if (!known || !names) return -1;
  if (ApiWidenValueCodes(ctx, id, known, settingId, codes) != c) return -1;
  // A name that does not fit leaves its cut form: the value's place is kept.
  int32_t answer = ApiListAnsiNames(ctx, id, names, width, settingId, texts) == d ? n : -1;
  WCHAR unknown[kScratchTextUnits];
  bool unknownLoaded = false;
  for (int32_t i = 0; i < n; ++i) {
    char* cell = out + static_cast<size_t>(i) * width;
    int32_t j = 0;
    while (j < c && known[j] != values[i]) ++j;
    if (j < c) {
      std::memcpy(cell, names + static_cast<size_t>(j) * width, static_cast<size_t>(width));
      continue;
    }
    if (!unknownLoaded) {
      ResLoadString(ctx, kStringUnknownValue, unknown, kScratchTextUnits, 1);
      unknownLoaded = true;
    }
    // A cut text turns the answer into -1, but the loop goes on so that the remaining cells are
    // still filled.
    if (!ApiPutAnsiCell(cell, width, unknown)) answer = -1;
  }
  return answer;
}

// ---- Values the exclusion rules leave -----------------------------------------------------------

int32_t ExcListEnabledValues(DrvContext* ctx, uint32_t* out, WORD settingId) {
  // Counting and filling take the same walk, so they agree as long as no setting that the rules
  // look at changes in between. Handlers that change settings temporarily must therefore hold the
  // change over both calls.
  const OptionNode* node = MdlFindOptionNode(settingId, ctx);
  const int32_t count = MdlCountValues(settingId, ctx);
  const BYTE* value = MdlGetValueList(settingId, ctx, nullptr);
  if (!node || MdlGetOptionType(settingId, ctx) != kUiPickOne || count <= 0 || !value) return -1;
  int32_t written = 0;
  for (int32_t walked = 0; value && walked < count; value = MdlValueNext(value), ++walked) {
    const WORD valueId = MdlValueId(value);
    const ValueNameDef* row = TblFindValueName(settingId, valueId);
    // This test comes before the exclusion test, so one value without a usable row fails the whole
    // list even if the rules would have left it out. Entries already written stay in the buffer.
    if (!row || row->usable == 0) return -1;
    if (RuleIsExcluded(node, valueId, ctx)) continue;
    if (out) out[written] = static_cast<uint32_t>(row->stored);
    ++written;
  }
  // An empty result is reported as -1, never 0. Callers that want "none" turn the negative answer
  // into 0 themselves.
  return written > 0 ? written : -1;
}

int32_t ApiListEnabledValues(DrvContext* ctx, uint32_t, uint32_t* out, WORD settingId) {
  return ExcListEnabledValues(ctx, out, settingId);
}

int32_t ApiListEnabledValueNames(DrvContext* ctx, uint32_t, char* out, WORD settingId, int width, int mode) {
  const int32_t n = ExcListEnabledValues(ctx, nullptr, settingId);
  if (n <= 0) return -1;
  if (!out) return n;
  if (width <= 0) return -1;
  Block valuesBlock;
  valuesBlock.p = allocArray<uint32_t>(n);
  auto* values = static_cast<uint32_t*>(valuesBlock.p);
  if (!values || ExcListEnabledValues(ctx, values, settingId) != n) return -1;
  ContextItem* item = ItemFind(ctx, settingId);
  const ItemValueEntry* list = item && item->valueInfo ? item->valueInfo->valueList : nullptr;
  if (mode != 0 && mode != 1) return -1;
  int32_t answer = n;
  WCHAR text[kScratchTextUnits];
  // Limits the load to the smaller of the cell width and the stack buffer: a width of 64 asks for
  // 64 units, a width of 2000 for 1025.
  const size_t units = static_cast<size_t>(width) < kScratchTextUnits ? static_cast<size_t>(width) : kScratchTextUnits;
  for (int32_t i = 0; i < n && list; ++i) {
    char* cell = out + static_cast<size_t>(i) * width;
    for (const ItemValueEntry* e = list; e->valueId != 0; ++e) {
      // Several entries may share a stored value. Mode 1 takes the first match and stops; mode 0
      // keeps going, skips entries without a substitution row, and lets a later match overwrite an
      // earlier one.
      if (static_cast<uint32_t>(e->stored) != values[i]) continue;
      UINT stringId = 0;
      if (mode == 1) {
        stringId = e->valueId;
      } else {
        for (const CapsNameSubstitutionRow* s = CapsNameSubstitution; s->valueId; ++s)
          if (s->valueId == e->valueId) {
            stringId = s->stringId;
            break;
          }
        if (!stringId) continue;
      }
      ResLoadString(ctx, stringId, text, units, 1);
      if (!ApiPutAnsiCell(cell, width, text)) answer = -1;
      if (mode == 1) break;
    }
  }
  return answer;
}

int32_t ExcGetResolutionCodes(DrvContext* ctx, uint32_t* out) {
  const int count = CapsListResolutions(ctx, nullptr, 1);
  if (!out || count <= 0) return count;
  const int whole = CapsListResolutionsUpTo(ctx, reinterpret_cast<int32_t*>(out), count, 1);
  // The lister may report more codes than the buffer was sized for, so the answer is held to
  // count, the number of entries it was allowed to fill.
  return whole < 0 ? -1 : whole > count ? count : whole;
}

// ---- Handlers that are one family call --------------------------------------------------------------

namespace {

// A setting of 0 cannot be used in a row, because settingOf answers 0 for an id that is not in the
// table.
struct ListRow {
  uint32_t id;
  WORD setting;
};

// ApiCountValues lists.
const ListRow kCounted[] = {{2, 13},  {4, 54},   {6, 53},    {15, 46},   {39, 119},
                            {40, 121}, {41, 120}, {129, 697}, {130, 700}};
// ExcListEnabledValues lists.
const ListRow kEnabled[] = {{45, 201}, {47, 173}, {266, 177}, {268, 178}};

template <size_t N>
WORD settingOf(const ListRow (&rows)[N], uint32_t id) {
  for (const ListRow& r : rows)
    if (r.id == id) return r.setting;
  return 0;
}

constexpr WORD kDmPaperSize = 8;
constexpr WORD kDmColor = 15;
constexpr WORD kDmDefaultSource = 13;
constexpr WORD kMediaType = 54;
constexpr WORD kOutPaperSize = 46;

}  // namespace

int32_t ApiCapsCountedList(DrvContext* ctx, uint32_t id, void* buffer) {
  // Kept out of the table because it needs a check first: without colour the answer is 0, an empty
  // list, and not the -1 of an unknown id.
  if (id == 107) {
    // Colour values only where colour is available (capability 8).
    if (ApiCapsFlag(ctx, 8, nullptr) == 0) return 0;
    return ApiCountValues(ctx, id, static_cast<uint32_t*>(buffer), kDmColor);
  }
  const WORD setting = settingOf(kCounted, id);
  return setting ? ApiCountValues(ctx, id, static_cast<uint32_t*>(buffer), setting) : -1;
}

int32_t ApiCapsValueNames(DrvContext* ctx, uint32_t id, void* buffer) {
  char* out = static_cast<char*>(buffer);
  // Ids 3, 5, 7 and 16 name the lists of ids 2, 4, 6 and 15. Each pair must use the same setting,
  // since callers match cell i to value i. Id 127 gives the names of id 5 in wider cells.
  switch (id) {
    case 3:
      return ApiListValueNames(ctx, id, out, kDmDefaultSource, 24, CapsListBins, CapsListBinNames);
    case 5:
      return ApiListValueNames(ctx, id, out, kMediaType, 64, ApiListValueCodesAll, ApiListValueTextsAll);
    case 7:
      return ApiListValueNames(ctx, id, out, kOutputTrayId, 64, ApiListValueCodesAll, ApiListValueTextsAll);
    case 16:
      return ApiListValueNames(ctx, id, out, kOutPaperSize, 64, CapsListPapers, CapsListPaperNames);
    case 127:
      return ApiListValueNames(ctx, id, out, kMediaType, 260, ApiListValueCodesAll, ApiListValueTextsAll);
    default:
      return -1;
  }
}

// 10 paper codes, 11 their names, 12 their sizes.
int32_t ApiCapsPapers(DrvContext* ctx, uint32_t id, void* buffer) {
  // Codes and names come straight from the paper listers without the ApiCountValues filter, so ids
  // 10 and 11 line up only while both listers keep the same order.
  switch (id) {
    case 10:
      return ApiWidenValueCodes(ctx, id, static_cast<uint32_t*>(buffer), kDmPaperSize, CapsListPapers);
    case 11:
      return ApiListAnsiNames(ctx, id, static_cast<char*>(buffer), 64, kDmPaperSize, CapsListPaperNames);
    case 12: {
      // POINT is two i32 {x, y}: the size entry's layout.
      static_assert(sizeof(POINT) == 8);
      return CapsGetPaperSizes(ctx, static_cast<POINT*>(buffer), kDmPaperSize);
    }
    default:
      return -1;
  }
}

int32_t ApiCapsEnabledList(DrvContext* ctx, uint32_t id, void* buffer) {
  auto* out = static_cast<uint32_t*>(buffer);
  // ApiQueryCapability puts the earlier error back unless the result is -1, so this refusal has to
  // answer -1 and not 0.
  if (id == 45 && ctx && ctx->model && MdlNumber(ctx->model, kMdlDriverType) == 1) {
    ApiSetContextError(ctx, 3);
    return -1;
  }
  const WORD setting = settingOf(kEnabled, id);
  return setting ? ApiListEnabledValues(ctx, id, out, setting) : -1;
}

int32_t ApiCapsEnabledNames(DrvContext* ctx, uint32_t id, void* buffer) {
  char* out = static_cast<char*>(buffer);
  // These name the lists of ids 266 and 268, so the setting numbers must match those rows. Mode 0
  // takes the texts from the substitution rows, unlike ids 279 and 282, which use mode 1.
  if (id == 267) return ApiListEnabledValueNames(ctx, id, out, 177, 64, 0);
  if (id == 269) return ApiListEnabledValueNames(ctx, id, out, 178, 64, 0);
  return -1;
}
