// The quick-settings block (DEVMODE bytes 285-316) through which an
// application changes common settings by small codes, and the quick-caps
// block (bytes 317-348) that tells it which codes are offered now.
#include <cstddef>
#include <cstring>

#include "features/fm_cmm.h"
#include "model/caps_lists.h"
#include "model/model_image.h"
#include "model/pjl_table.h"
#include "model/what_if.h"
#include "settings/command_claims.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_public.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/lookup_tables.h"
#include "settings/name_tables.h"
#include "settings/step_trace.h"
#include "settings/public_model.h"
#include "settings/quick_settings.h"
#include "settings/sys_env.h"
#include "settings/validation.h"
#include "storage/data_folders.h"
#include "zplat/zplat.h"

namespace {
// The items a block may write, in change-mask bit order.
const WORD kQuickItems[] = {724, 38, 46, 53, 55, 56, 58, 61, 62, 63, 87, 89, 91, 92, 94, 119, 120, 121, 173, 0xFFFF};
constexpr WORD kItemJobBinder = 724, kItemOutputTray = 53, kItemScaleSwitch = 55, kItemNupSwitch = 56;
constexpr WORD kItemPunchSwitch = 62, kItemStapleSwitch = 63, kItemScaleType = 87, kItemScaleH = 89;
constexpr WORD kItemNupKind = 91, kItemNupType = 92, kItemSortType = 119, kItemPunchType = 120;
constexpr WORD kItemStapleType = 121, kItemPrintArea = 173, kItemRcomMember = 722, kItemRcomCaps = 723;
constexpr WORD kQuickRefreshFlags = 4;

// Code tables: index = code; -1 past the end.
const int32_t kStapleTypes[] = {-1, -1, 34, 33, 50, 49, 50, 49, 65, 67, 66, 50, 49};
const int32_t kOutPapers[] = {-1, 8, 9, 11, 70, 12, 13, 88, 1, 5, 43, 6, 3, 267, 268, 66, -1, -1, 269};
const int32_t kScales[] = {67, 70, 75, 80, 88, 100, 115};  // codes 16385-16391

template <size_t N>
int32_t lookup(const int32_t (&table)[N], unsigned code) {
  return code < N ? table[code] : -1;
}

DEVMODEW* contextRecord(DrvContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes); }

// A switch and its type: 1 off, 2-4 on with a type, anything else on with
// an unknown type.
DWORD switchAndType(DrvContext* ctx, BYTE code, WORD sw, WORD type, const int32_t (&types)[3]) {
  if (code == 0) return 0;
  if (code == 1) return QuickSetItem(ctx, sw, 0);
  DWORD mask = QuickSetItem(ctx, sw, 1);
  return mask | QuickSetItem(ctx, type, code >= 2 && code <= 4 ? types[code - 2] : -1);
}

DWORD applyCodes(DrvContext* ctx, const BYTE* b) {
  DWORD mask = QuickSetItem(ctx, kItemJobBinder, 0);
  mask |= switchAndType(ctx, b[2], kItemDuplexSwitch, kItemDuplexTypeId, {1, 2, 3});
  mask |= switchAndType(ctx, b[3], kItemSortSwitch, kItemSortType, {1, 4, 6});
  // dmCollate follows sorting whatever the code.
  ItemSetRaw(ctx, kItemCollateId, ItemGetRaw(ctx, kItemSortSwitch, nullptr) ? 1 : 0);
  mask |= switchAndType(ctx, b[4], kItemPunchSwitch, kItemPunchType, {1, 2, 3});
  if (b[5] == 1)
    mask |= QuickSetItem(ctx, kItemStapleSwitch, 0);
  else if (b[5])
    mask |= QuickSetItem(ctx, kItemStapleSwitch, 1) | QuickSetItem(ctx, kItemStapleType, lookup(kStapleTypes, b[5]));
  if (BYTE c = b[6]) {
    int32_t tray = -1;
    const OutputOptionRow* option = TblFindInstalledOutputOption(ctx);
    if (c == 1) tray = 0;
    else if (c == 2) tray = 2;
    else if (c == 3) tray = 13;
    else if (c == 4) tray = 4;
    else if (c >= 5 && c <= 13) tray = c + 10;
    else if (c == 14) tray = option && option->item != -1 ? option->tray32 : 0;
    else if (c == 15) tray = option && option->item != -1 ? option->tray64 : 0;
    else if (c == 16) tray = 14;
    else if (c == 17) tray = 1;
    mask |= QuickSetItem(ctx, kItemOutputTray, tray);
  }
  if (BYTE c = b[7]) mask |= QuickSetItem(ctx, kItemDstResolutionWId, c == 1 ? 400 : c == 2 ? 600 : c == 3 ? 1200 : -1);
  if (BYTE c = b[8]) mask |= QuickSetItem(ctx, kItemPrintArea, c == 1 ? 0 : c == 2 ? 1 : -1);
  if (WORD scale = DmRead16(b + 10)) {
    mask |= QuickSetItem(ctx, kItemScaleSwitch, 1) | QuickSetItem(ctx, kItemScaleType, 1);
    mask |= QuickSetItem(ctx, kItemScaleH, scale >= 16385 && scale <= 16391 ? kScales[scale - 16385] : scale);
  }
  if (BYTE c = b[12]) {
    if (c == 1) {
      mask |= QuickSetItem(ctx, kItemNupSwitch, 0);
    } else {
      int32_t kind = -1, type = -1;
      switch (c) {
        case 2: kind = 1; type = contextRecord(ctx)->dmOrientation == 1 ? 1 : 3; break;
        case 3: kind = 1; type = 2; break;
        case 4: kind = 2; type = 33; break;
        case 5: kind = 2; type = 34; break;
        case 6: kind = 2; type = 37; break;
        case 7: kind = 2; type = 38; break;
        default: break;
      }
      mask |= QuickSetItem(ctx, kItemNupSwitch, 1) | QuickSetItem(ctx, kItemNupKind, kind) | QuickSetItem(ctx, kItemNupType, type);
    }
  }
  if (BYTE c = b[13]) mask |= QuickSetItem(ctx, kItemOutPaperSizeId, lookup(kOutPapers, c));
  return mask;
}

// The administrator's locks as the printer-side load reads them from the
// queue's printer data: the packed words of the lock bits and the locked
// resolution. A value that is missing or of another size leaves the item as
// the reset wrote it.
void reloadLocks(DrvContext* ctx) {
  const struct {
    const char16_t* name;
    WORD first;
    DWORD bytes;
  } rows[] = {{u"rdmLockInfo", 10386, 4},
              {u"rdmLock000InfoBit", 10418, 1},
              {u"rdmLock001InfoBit", 10426, 1},
              {u"LockResolutionBoth", 10434, 2}};
  for (const auto& r : rows) {
    ContextItem* item = ItemFind(ctx, r.first);
    BYTE* field = item ? ItemFieldPtr(ctx, item) : nullptr;
    if (!field) continue;
    BYTE value[4] = {};
    DWORD type = 0, needed = 0;
    DWORD rc = GetPrinterDataW(ctx->printer, const_cast<LPWSTR>(r.name), &type, value, sizeof value, &needed);
    if (rc != ERROR_SUCCESS || type != REG_BINARY || needed != r.bytes) continue;
    std::memcpy(field, value, r.bytes);
  }
}

// The flag bytes describe this call; a reset must not replace them with
// their defaults (the merge remembers them from here).
void resetKeepingCall(DrvContext* ctx) {
  BYTE flags[kDmFlagBytesCount];
  std::memcpy(flags, ctx->devmode->bytes + kDmFlagBytesAt, kDmFlagBytesCount);
  DmResetToDefaults(ctx);
  std::memcpy(ctx->devmode->bytes + kDmFlagBytesAt, flags, kDmFlagBytesCount);
}
}  // namespace

namespace {
// A code outside the tables (-1) or a scale outside 1-1000 is left for the
// merge's validation to correct. Where the model does not describe the item
// (check 3) neither validation nor the fallback walk would touch it, so it
// takes its model default now.
bool takesDefaultNow(DrvContext* ctx, WORD id, int32_t value) {
  const bool outside = value == -1 || (id == kItemScaleH && (value < 1 || value > 1000));
  return outside && ItemCheckValue(id, value, ctx) == 3;
}
}  // namespace

DWORD QuickSetItem(DrvContext* ctx, WORD id, int32_t value) {
  for (DWORD k = 0; kQuickItems[k] != 0xFFFF; ++k) {
    if (kQuickItems[k] != id) continue;
    if (takesDefaultNow(ctx, id, value))
      ItemResetToModelDefault(ctx, id);
    else
      ItemSetRaw(ctx, id, static_cast<uint64_t>(static_cast<uint32_t>(value)));
    return DWORD(1) << k;
  }
  return 0;
}

void QuickRunTransacts(DrvContext* ctx, DWORD mask) {
  for (DWORD k = 0; kQuickItems[k] != 0xFFFF; ++k)
    if (mask & (DWORD(1) << k)) ItemRunNodeTransact(ctx, kQuickItems[k]);
}

int DmApplyQuickSettings(DrvContext* ctx, DEVMODEW* record) {
  DmNoteStep("DmApplyQuickSettings");
  if (!ctx || !ctx->work || !ctx->devmode || !record) return 1;
  BYTE block[kDmQuickBlockBytes];
  std::memcpy(block, reinterpret_cast<const BYTE*>(record) + kDmQuickSettingsAt, sizeof block);
  if (block[1] != 1) return 1;
  DmNoteStep("QuickBlockApplied");
  ctx->work->mergeFlags |= kMergeQuickApplied;
  BYTE* c = ctx->devmode->bytes;
  BYTE* r = reinterpret_cast<BYTE*>(record);
  switch (block[0]) {
    case 2:
      resetKeepingCall(ctx);
      // The administrator's locks come from the queue, not the defaults.
      reloadLocks(ctx);
      std::memcpy(r, c, kDmDevmodeSize);
      return 1;
    case 3:
      if (!BidiQuery(ctx, nullptr, kQuickRefreshFlags)) return 0;
      std::memcpy(r, c, kDmDevmodeSize);
      return 1;
    case 4:
      resetKeepingCall(ctx);
      PdataLoadClasses(ctx, 2);
      std::memcpy(r, c, kDmDevmodeSize);
      if (!BidiQuery(ctx, nullptr, kQuickRefreshFlags)) return 0;
      std::memcpy(r, c, kDmDevmodeSize);
      return 1;
    default:
      break;
  }
  BYTE* saved = static_cast<BYTE*>(SysAllocZero(kDmDevmodeSize));
  if (!saved) return 0;
  std::memcpy(saved, c, kDmDevmodeSize);
  std::memcpy(c, r, kDmDevmodeSize);
  DWORD mask = applyCodes(ctx, block);
  QuickRunTransacts(ctx, mask);
  DmSetQualityFromResolution(contextRecord(ctx), ctx);
  DmSetDuplexFromItems(contextRecord(ctx), ctx);
  std::memcpy(r, c, kDmDevmodeSize);
  std::memcpy(c, saved, kDmDevmodeSize);
  SysFreeBlock(saved);
  return 1;
}

namespace {
// As ItemListOfferedValues, with -2 when memory runs out.
int listOffered(DrvContext* ctx, WORD* out, int capacity, WORD id) {
  if (!ctx) return -1;
  int n = MdlItemListValueIds(ctx, id, nullptr, 0);
  if (n < 1) return -1;
  // A short list's ids stay on the stack.
  constexpr int kStackIds = 64;
  WORD stackIds[kStackIds];
  WORD* ids = n <= kStackIds ? stackIds : static_cast<WORD*>(SysAllocZero(sizeof(WORD) * static_cast<size_t>(n)));
  if (!ids) return -2;
  n = MdlItemListValueIds(ctx, id, ids, n);
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const ValueNameDef* row = TblFindValueName(id, ids[i]);
    if (!row) {
      count = -1;
      break;
    }
    if (ItemIsValueExcluded(ctx, id, ids[i])) continue;
    if (out && count < capacity) out[count] = static_cast<WORD>(row->stored);
    ++count;
  }
  if (ids != stackIds) SysFreeBlock(ids);
  return count > 0 ? count : -1;
}
}  // namespace

int ItemListOfferedValues(DrvContext* ctx, WORD* out, int capacity, WORD id) {
  int n = listOffered(ctx, out, capacity, id);
  return n < 0 ? -1 : n;
}

int QuickListOfferedTrays(DrvContext* ctx, WORD* out, int capacity) {
  return ItemListOfferedValues(ctx, out, capacity, kItemOutputTray);
}

namespace {
// Fetches a list into `room` when it fits, else into a driver block.
//   room   in: kRoomValues entries of the caller's
//   list   out: `room`, the block, or NULL when nothing is offered; free it
//          when it is not `room`
// Returns the count (0 when none); -1 when memory runs out.
constexpr int kRoomValues = 64;
int fetch(DrvContext* ctx, WORD id, WORD* room, WORD** list) {
  *list = nullptr;
  if (id != kItemOutputTray) {
    // Sort, punch, staple and output paper are offered as their commands'
    // what-if values: the rules decide them as an application sees them.
    // Their lists are short, so one walk into the stack buffer gives the
    // values; only a longer list is walked again into a block.
    constexpr int32_t kStackValues = 64;
    int32_t stackValues[kStackValues];
    int32_t* values = stackValues;
    int32_t count = 0;
    int r = RuleListCommandValues(ctx, id, kStackValues, stackValues, &count);
    if (r < 0) return -1;
    if (count < 1) return 0;
    if (r != 0) {
      values = static_cast<int32_t*>(SysAllocZero(sizeof(int32_t) * static_cast<size_t>(count)));
      if (!values) return -1;
      int32_t again = 0;
      r = RuleListCommandValues(ctx, id, count, values, &again);
      if (r < 0) {
        SysFreeBlock(values);
        return -1;
      }
      if (r != 0 || again > count) again = 0;
      count = again;
    }
    static_assert(kStackValues <= kRoomValues);
    *list = count <= 0 ? nullptr
            : count <= kRoomValues ? room
                                   : static_cast<WORD*>(SysAllocZero(sizeof(WORD) * static_cast<size_t>(count)));
    if (count > 0 && !*list) {
      if (values != stackValues) SysFreeBlock(values);
      return -1;
    }
    for (int32_t i = 0; i < count; ++i) (*list)[i] = static_cast<WORD>(values[i]);
    if (values != stackValues) SysFreeBlock(values);
    return count;
  }
  // One walk fills the room and counts; a longer list is walked again into
  // a block (the walks read the same settings and agree).
  int n = listOffered(ctx, room, kRoomValues, id);
  if (n == -2) return -1;
  if (n < 1) return 0;
  if (n <= kRoomValues) {
    *list = room;
    return n;
  }
  *list = static_cast<WORD*>(SysAllocZero(sizeof(WORD) * static_cast<size_t>(n)));
  if (!*list) return -1;
  int got = listOffered(ctx, *list, n, id);
  if (got == -2) return -1;
  return got < n ? (got < 0 ? 0 : got) : n;
}
// Sets bit k of `bits` (counting across bytes) for each offered value that
// is the k-th entry of `values`.
void mapBits(const WORD* list, int n, const int32_t* values, int count, BYTE* bits) {
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < count; ++k)
      if (values[k] >= 0 && list[i] == values[k]) bits[k / 8] |= static_cast<BYTE>(1u << (k % 8));
}

// Works the caps block out from the offered lists.
//   caps  out: the block (zero-filled by the caller)
// Returns false when memory runs out.
bool computeCaps(DrvContext* ctx, BYTE* caps) {
  static const int32_t kSort[] = {1, 4, 6};
  static const int32_t kPunch[] = {1, 2, 3};
  static const int32_t kStaple[] = {34, 33, 18, 17, 2, 1, 65, 67, 66, 50, 49};
  static const int32_t kTrays[] = {0, 2, 13, 4, 15, 16, 17, 18, 19, 20, 21, 22, 23, -1, -1, 14};
  static const int32_t kPapers[] = {8, 9, 11, 70, 12, 13, 88, 1, 5, 43, 6, 3, 267, 268, 66, -1, -1, 269};
  struct ListRow {
    WORD id;
    const int32_t* values;
    int count;
    int at;
  } lists[] = {{kItemSortType, kSort, 3, 2},
               {kItemPunchType, kPunch, 3, 4},
               {kItemStapleType, kStaple, 11, 5},
               {kItemOutputTray, kTrays, 16, 7},
               {kItemOutPaperSizeId, kPapers, 18, 13}};
  caps[1] = CapsHasDuplexUnit(ctx) ? 7 : 0;
  caps[3] = 3;
  caps[7] = 0x02;  // the standard output tray is always there
  WORD room[kRoomValues];
  for (const ListRow& l : lists) {
    WORD* list = nullptr;
    int n = fetch(ctx, l.id, room, &list);
    if (n < 0) {
      if (list && list != room) SysFreeBlock(list);
      return false;
    }
    mapBits(list, n, l.values, l.count, caps + l.at);
    if (l.id == kItemOutputTray) {
      // Trays of installed output options have no code of their own.
      for (int i = 0; i < n; ++i) {
        bool known = false;
        for (int k = 0; k < l.count; ++k) known = known || list[i] == l.values[k];
        if (known) continue;
        if (TblIsOutputOptionTray(list[i], 32))
          caps[8] |= 0x20;
        else if (TblIsOutputOptionTray(list[i], 64))
          caps[8] |= 0x40;
      }
    }
    if (list != room) SysFreeBlock(list);
  }
  // The pairs are {x, y}; the bits go by the x resolution. One walk of the
  // list fills the stack buffer; a longer list is walked again into a block.
  constexpr int kStackPairs = 32;
  int32_t stackPairs[2 * kStackPairs];
  int32_t* pairs = stackPairs;
  int n = CapsListResolutionsUpTo(ctx, stackPairs, kStackPairs, 0);
  if (n > kStackPairs) {
    pairs = static_cast<int32_t*>(SysAllocZero(2 * sizeof(int32_t) * static_cast<size_t>(n)));
    if (!pairs) return false;
    const int room = n;
    n = CapsListResolutionsUpTo(ctx, pairs, room, 0);
    if (n > room) n = room;
  }
  for (int i = 0; i < n; ++i) {
    const int32_t x = pairs[2 * i];
    caps[10] |= x == 400 ? 1 : x == 600 ? 2 : x == 1200 ? 4 : 0;
  }
  if (pairs != stackPairs) SysFreeBlock(pairs);
  caps[11] = 1;
  caps[12] = 63;
  caps[17] = 1;
  return true;
}

// What the caps were last worked out from on a context, and the answer.
// The answer reads the settings through the model's rules, the what-if
// trials and the resolution judge, so the key is everything those read:
// the working buffer (all but the two quick blocks: the answer writes them,
// and being binary records no rule reads them), the model record, the
// custom sizes, the per-printer ini's content, the image with its command
// table, the context's item table and modules, the colour module's kept list
// figures (its judges 1334-1336 answer from them), and the platform kind the
// judge asks. The item table's layout changes only when the page binding
// shares storage, and that drops the block (RuleForgetWhatIfKept).
struct QuickCapsScalars {
  const ModelImage* image;
  uint64_t generation;
  const void* commands;
  uint32_t commandRows;
  int32_t win9x;
  const void* items;
  const void* modules;
  ULONGLONG iniContent;  // the per-printer ini's content number (0: keep nothing)
  uint64_t cmmJudges;    // FmCmmJudgeKey: what the colour judges read
};
struct QuickCapsKept {
  QuickCapsScalars scalars;
  BYTE caps[kDmQuickBlockBytes];
  BYTE model[sizeof(ModelRecord)];
  BYTE customSizes[sizeof(WorkRecord::customSizeCache)];
  BYTE devmode[kDmBufferSize];  // the quick blocks left zero
};
constexpr size_t kQuickBlocksEnd = kDmQuickCapsAt + kDmQuickBlockBytes;
static_assert(kDmQuickCapsAt == kDmQuickSettingsAt + kDmQuickBlockBytes && kQuickBlocksEnd < kDmBufferSize);

thread_local long t_quickCapsKeptHits = 0;

// The event the resolution list raises to ask the modules whether every
// resolution is offered (see caps_lists.cpp).

// The scalar part of the key as the context has it now.
QuickCapsScalars scalarsOf(DrvContext* ctx) {
  QuickCapsScalars k{};
  k.image = ctx->image;
  k.generation = ctx->image ? MdlImageGeneration(ctx->image) : 0;
  k.commands = TblValueListTable(ctx);
  k.commandRows = TblValueListCount(ctx);
  k.win9x = SysIsWin9x();
  k.items = ctx->items;
  k.modules = ctx->work->modules;
  // A trial that sets a custom paper reads its size from the per-printer
  // ini: the file's content is an input too. A file with writes held, or
  // none, has no number, and then nothing is kept or taken.
  k.iniContent = zplat_ProfileContentId(SfileGetPrinterIniPath(ctx));
  k.cmmJudges = FmCmmJudgeKey(ctx);
  return k;
}

bool sameInputs(DrvContext* ctx, const QuickCapsKept& kept, const QuickCapsScalars& now) {
  const QuickCapsScalars& k = kept.scalars;
  const BYTE* dm = ctx->devmode->bytes;
  return k.image == now.image && k.generation == now.generation && k.commands == now.commands &&
         k.commandRows == now.commandRows && k.win9x == now.win9x && k.items == now.items &&
         k.modules == now.modules && k.iniContent == now.iniContent && k.cmmJudges == now.cmmJudges &&
         std::memcmp(kept.devmode, dm, kDmQuickSettingsAt) == 0 &&
         std::memcmp(kept.devmode + kQuickBlocksEnd, dm + kQuickBlocksEnd, kDmBufferSize - kQuickBlocksEnd) == 0 &&
         std::memcmp(kept.model, ctx->model, sizeof kept.model) == 0 &&
         std::memcmp(kept.customSizes, ctx->work->customSizeCache, sizeof kept.customSizes) == 0;
}

// The two blocks sit where the key leaves its gap; another layout keeps
// nothing.
bool blocksInPlace(DrvContext* ctx) {
  ContextItem* member = ItemFind(ctx, kItemRcomMember);
  ContextItem* caps = ItemFind(ctx, kItemRcomCaps);
  const BYTE* dm = ctx->devmode->bytes;
  return member && caps && ItemFieldPtr(ctx, member) == dm + kDmQuickSettingsAt &&
         ItemFieldPtr(ctx, caps) == dm + kDmQuickCapsAt && ItemSize(member) == kDmQuickBlockBytes &&
         ItemSize(caps) == kDmQuickBlockBytes;
}

void keepAnswer(DrvContext* ctx, const QuickCapsScalars& now, const BYTE* caps) {
  auto* kept = static_cast<QuickCapsKept*>(RuleWhatIfKept(ctx, sizeof(QuickCapsKept)));
  if (!kept) return;  // no memory: the next call works the caps out again
  kept->scalars = now;
  std::memcpy(kept->caps, caps, kDmQuickBlockBytes);
  std::memcpy(kept->model, ctx->model, sizeof kept->model);
  std::memcpy(kept->customSizes, ctx->work->customSizeCache, sizeof kept->customSizes);
  SysCopyMemory(kept->devmode, ctx->devmode->bytes, kDmBufferSize);
  std::memset(kept->devmode + kDmQuickSettingsAt, 0, kQuickBlocksEnd - kDmQuickSettingsAt);
}
}  // namespace

long DmQuickCapsKeptHits(void) { return t_quickCapsKeptHits; }

int DmWriteQuickCaps(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return 0;
  BYTE caps[kDmQuickBlockBytes] = {};
  const BYTE zero[kDmQuickBlockBytes] = {};
  // A module that takes the resolution list's event may answer it
  // differently each time, and it must see each call: then nothing is kept.
  // The judge hook items the rules read answer from the working buffer and
  // the colour module's kept figures, both in the key. A kept answer skips
  // the commands the trials' rule actions would offer the modules: an answer
  // whose trials reached a module that acts on its command (a custom-size or
  // chapter command) is not kept, and is worked out again each time.
  bool keeps = ctx->work && ctx->model && blocksInPlace(ctx) && !CtxModulesTakeEvent(ctx, kFmEventAllResolutions);
  QuickCapsScalars now{};
  if (keeps) now = scalarsOf(ctx);
  keeps = keeps && now.iniContent != 0;
  const auto* kept =
      keeps ? static_cast<const QuickCapsKept*>(RuleWhatIfKeptIfAny(ctx, sizeof(QuickCapsKept))) : nullptr;
  if (kept && sameInputs(ctx, *kept, now)) {
    std::memcpy(caps, kept->caps, kDmQuickBlockBytes);
    ++t_quickCapsKeptHits;
  } else {
    const long claimed = CtxCommandsClaimed();
    if (!computeCaps(ctx, caps)) return 0;
    if (keeps && CtxCommandsClaimed() == claimed) keepAnswer(ctx, now, caps);
  }
  // The blocks are binary: the store's text copy would stop at their first
  // zero byte, so the write marks the items and the bytes go in whole.
  const struct {
    WORD id;
    const BYTE* bytes;
  } blocks[2] = {{kItemRcomCaps, caps}, {kItemRcomMember, zero}};
  for (const auto& b : blocks) {
    ContextItem* item = ItemFind(ctx, b.id);
    if (!item) continue;
    ItemSetRaw(ctx, b.id, reinterpret_cast<uint64_t>(zero));
    if (BYTE* field = ItemFieldPtr(ctx, item)) std::memcpy(field, b.bytes, kDmQuickBlockBytes);
  }
  return 1;
}
