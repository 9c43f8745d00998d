// What-if command values: which values of a PJL command can be chosen now.
#include "model/what_if.h"

#include <cstddef>
#include <cstring>

#include "model/judge_resolution.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/devmode_buffer.h"
#include "settings/devmode_public.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/sys_env.h"
#include "settings/validation.h"

namespace {

constexpr WORD kSwitchLocks = 2;
constexpr unsigned kFeatureBooklet = 23;
constexpr uint64_t kNupCommand = 92;
constexpr uint64_t kLastDevmodeSetting = 742;  // settings a trial may set as the command's own
constexpr WORD kItemNupLockedValue = 1235;     // wdmLock003Info

// clang-format off
const LockedCommandRow kLockedCommands[8] = {
    {13,    10419, 1233, 0},  // dmDefaultSource: rdmLock000InfoBitTray, wdmLock001Info
    {54,    10420, 1234, 0},  // rdmMediaType: rdmLock000InfoBitMedia, wdmLock002Info
    {91,    10421, 1235, 0},  // rdmNUPPOSTKind: rdmLock000InfoBitNupKind, wdmLock003Info
    {0,     10422, 1236, 0},  // none: rdmLock000InfoBitNupKindAll, wdmLock004Info
    {58,    10423, 1237, 0},  // rdmFuncSelectDuplex: rdmLock000InfoBitDuplex, wdmLock005Info
    {689,   10424, 1238, 0},  // rdmLockPrnMethod: rdmLock000InfoBitPrintType, wdmLock006Info
    {10434, 10425, 1239, 0},  // rdmLockDstResolutionBoth: rdmLock000InfoBitResolution, wdmLock007Info
    {15,    10426, 1240, 0},  // dmColor: rdmLock001InfoBitColor, wdmLock008Info
};

// Installed-option ranges: 32 option ids from `first` read as the support
// items from `item`; ended by a zero row.
struct InstalledOptionRange {
  WORD first;
  WORD item;
};
const InstalledOptionRange kInstalledOptions[6] = {
    {10014, 244}, {10046, 276}, {10078, 308}, {10290, 412}, {10322, 479}, {0, 0},
};
// clang-format on

// The state a trial restores: the whole working buffer (its variable-table
// slots excepted), every item's state word, the dirty flag and the
// change-flag word. It is kept with the context rather than on the snapshot
// stack, which a dialog may be using while it asks.
struct WhatIfSave {
  DevmodeBuffer devmode;
  uint32_t itemCount;
  int32_t busy;  // a trial is using it (a transact may ask again)
  int32_t temporary;  // an inner trial's own block, freed when restored
  int32_t dirty;
  DWORD changeFlags;
  // The block answers built on trials keep with the context
  // (RuleWhatIfKept): its bytes, wiped before it is freed.
  void* kept;
  size_t keptBytes;
  uint64_t states[1];  // itemCount entries
};

size_t saveBytes(uint32_t items) {
  return offsetof(WhatIfSave, states) + sizeof(uint64_t) * (items ? items : 1);
}

uint32_t itemCount(DrvContext* ctx) { return ctx->items && ctx->items->rows ? ctx->items->count : 0; }

// The kept block holds a copy of the working buffer, and with it the
// identity texts: it is wiped before it goes back to the heap.
void dropKept(WhatIfSave* area) {
  if (!area || !area->kept) return;
  SysWipeMemory(area->kept, area->keptBytes);
  SysFreeBlock(area->kept);
  area->kept = nullptr;
  area->keptBytes = 0;
}

// The save area holds a copy of the working buffer too, identity texts
// included: wiped like the kept block before it goes back to the heap.
void freeSave(WhatIfSave* area) {
  if (!area) return;
  dropKept(area);
  SysWipeMemory(&area->devmode, sizeof area->devmode);
  SysFreeBlock(area);
}

// The save area for one trial: the context's own, or a block of its own
// when the context's is in use by an outer trial (`temporary` set then).
WhatIfSave* takeSave(DrvContext* ctx, bool* temporary) {
  *temporary = false;
  WorkRecord* w = ctx->work;
  auto* area = static_cast<WhatIfSave*>(w->whatIfSave);
  const uint32_t items = itemCount(ctx);
  if (area && !area->busy && area->itemCount != items) {
    // Another item table: what was kept was worked out on the old one.
    freeSave(area);
    area = nullptr;
    w->whatIfSave = nullptr;
  }
  if (area && !area->busy) return area;
  auto* fresh = static_cast<WhatIfSave*>(SysAllocZero(saveBytes(items)));
  if (!fresh) return nullptr;
  fresh->itemCount = items;
  if (area) {
    *temporary = true;
    fresh->temporary = 1;
  } else {
    w->whatIfSave = fresh;
  }
  return fresh;
}

void saveState(DrvContext* ctx, WhatIfSave* s) {
  std::memcpy(s->devmode.bytes, ctx->devmode->bytes, kDmBufferSize);
  auto* rows = TableRows<ContextItem>(ctx->items);
  for (uint32_t i = 0; i < s->itemCount; ++i) s->states[i] = rows[i].state;
  s->dirty = ctx->work->dirty;
  s->changeFlags = ctx->work->changeFlags;
}

void restoreState(DrvContext* ctx, const WhatIfSave* s) {
  // The slots mirror the tables the context owns now; a byte copy must
  // neither bring back a pointer it no longer owns nor lose one it does.
  BYTE slots[32];
  std::memcpy(slots, ctx->devmode->bytes + kDmVarSlotAt, sizeof slots);
  std::memcpy(ctx->devmode->bytes, s->devmode.bytes, kDmBufferSize);
  std::memcpy(ctx->devmode->bytes + kDmVarSlotAt, slots, sizeof slots);
  auto* rows = TableRows<ContextItem>(ctx->items);
  const uint32_t n = itemCount(ctx) < s->itemCount ? itemCount(ctx) : s->itemCount;
  for (uint32_t i = 0; i < n; ++i) rows[i].state = s->states[i];
  ctx->work->dirty = s->dirty;
  ctx->work->changeFlags = s->changeFlags;
}

uint32_t chainLength(const PjlChainNode* n) {
  uint32_t k = 0;
  for (; n; n = n->next) ++k;
  return k;
}

bool setsOwnValue(const PjlCommandDef* row, const PjlValueDef* entry) {
  return !(entry->flags & kPjlValueOff) && row->position != 0 && row->position <= kLastDevmodeSetting;
}

// Recorded pair `index` of a trial, in the order it was set: the command's
// own value, the row's extra settings, the entry's extra settings.
void pairAt(const PjlCommandDef* row, const PjlValueDef* entry, uint32_t index, WORD* setting, int32_t* value) {
  if (setsOwnValue(row, entry)) {
    if (index == 0) {
      *setting = static_cast<WORD>(row->position);
      *value = static_cast<int32_t>(entry->value);
      return;
    }
    --index;
  }
  const PjlChainNode* n = row->extra;
  const uint32_t rowPairs = chainLength(row->extra);
  if (index >= rowPairs) {
    index -= rowPairs;
    n = entry->extra;
  }
  while (index--) n = n->next;
  *setting = static_cast<WORD>(n->setting & 0xFFFF);
  *value = n->value;
}

void setPair(DrvContext* ctx, WORD setting, int32_t value) {
  ItemSetRaw(ctx, setting, static_cast<uint64_t>(static_cast<uint32_t>(value)));
}

bool holdsRaw(DrvContext* ctx, WORD setting, int32_t value) {
  return static_cast<uint32_t>(ItemGetRaw(ctx, setting, nullptr)) == static_cast<uint32_t>(value);
}

// Sets the value and what it drags along, resolves once and sees whether
// every pair survived, checked from the last set. The pairs are read back
// from the chains, so no record bounds their number.
//   noMemory  out: set when the save area cannot be had (nothing is set)
int trialHolds(DrvContext* ctx, const PjlCommandDef* row, const PjlValueDef* entry, bool* noMemory) {
  RuleWhatIfSaveArea* save = RuleWhatIfSave(ctx);
  if (!save) {
    *noMemory = true;
    return 0;
  }
  const uint32_t pairs =
      (setsOwnValue(row, entry) ? 1u : 0u) + chainLength(row->extra) + chainLength(entry->extra);
  for (uint32_t i = 0; i < pairs; ++i) {
    WORD setting = 0;
    int32_t value = 0;
    pairAt(row, entry, i, &setting, &value);
    setPair(ctx, setting, value);
  }
  RuleResolveOnce(ctx);
  int holds = 1;
  for (uint32_t i = pairs; i-- > 0 && holds;) {
    WORD setting = 0;
    int32_t value = 0;
    pairAt(row, entry, i, &setting, &value);
    if (!holdsRaw(ctx, setting, value)) holds = 0;
  }
  RuleWhatIfRestore(ctx, save);
  return holds;
}

// The value check of RuleCheckCommandValue, telling a refusal for want of
// memory apart.
int checkValue(DrvContext* ctx, const PjlCommandDef* row, const PjlValueDef* entry, bool* noMemory) {
  int holds = 0;
  if (row->flags & kPjlRowTrial) {
    if (!ctx->devmode || !ctx->work) return 0;
    holds = trialHolds(ctx, row, entry, noMemory);
  } else {
    holds = RuleCheckConditionList(ctx, entry->condition);
  }
  return holds && RuleCheckNupLock(ctx, row, entry) ? 1 : 0;
}

// The condition walk of both chain kinds.
//   mapInstalled  in: read option ids as their support items, skip others
int walkConditions(DrvContext* ctx, const PjlChainNode* n, bool mapInstalled) {
  int result = 1;
  while (n) {
    WORD id = static_cast<WORD>(n->setting & 0xFFFF);
    if (mapInstalled && !RuleMapInstalledOption(id, &id)) {
      n = n->next;
      continue;
    }
    const PjlChainNode* stop = n;
    if (holdsRaw(ctx, id, n->value)) {
      result = 1;
      if (n->link == kPjlLinkAndWithin) {
        n = n->next;
        continue;
      }
      // This alternative holds: pass over the rest of the or-group.
      while (stop && (stop->link == kPjlLinkOr || (stop->link & 0x2))) stop = stop->next;
      if (!stop) return 1;
      n = stop->next;
    } else {
      result = 0;
      // This alternative fails: pass over its and-within nodes to the next
      // alternative, if the group has one.
      while (stop && (stop->link & 0x2)) stop = stop->next;
      if (!stop) return 0;
      if (stop->link != kPjlLinkOr) return 0;
      n = stop->next;
    }
  }
  return result;
}

}  // namespace

const LockedCommandRow* TblLockedCommandRows(void) { return kLockedCommands; }

int TblLockedCommandRowCount(void) { return 8; }

int RuleMapInstalledOption(WORD optionId, WORD* item) {
  for (const InstalledOptionRange* r = kInstalledOptions; r->first; ++r) {
    if (optionId >= r->first && optionId - r->first < 32) {
      if (item) *item = static_cast<WORD>(r->item + (optionId - r->first));
      return 1;
    }
  }
  return 0;
}

int RuleCheckConditionList(DrvContext* ctx, const PjlChainNode* list) {
  if (!ctx) return 0;
  return walkConditions(ctx, list, false);
}

int RuleCheckInstalledOptions(DrvContext* ctx, const PjlChainNode* list) {
  if (!ctx) return 0;
  return walkConditions(ctx, list, true);
}

const PjlCommandDef* RuleFindJobCommand(DrvContext* ctx, WORD commandId, uint64_t kindMask) {
  if (!ctx || commandId == 0) return nullptr;
  const PjlTableHeader* table = TblValueListTable(ctx);
  if (!table || !table->rows) return nullptr;
  const uint32_t rows = TblValueListCount(ctx);
  for (uint32_t i = 0; i < rows; ++i) {
    const PjlCommandDef* row = &table->rows[i];
    if (row->position == 0 || row->position != commandId) continue;
    if (!(row->kind & kindMask)) return nullptr;
    if ((row->kind & kPjlKindOption) && row->condition && !RuleCheckInstalledOptions(ctx, row->condition))
      return nullptr;
    return row;
  }
  return nullptr;
}

const PjlCommandDef* RuleFindCommandRow(DrvContext* ctx, WORD commandId, uint64_t kindMask) {
  return RuleFindJobCommand(ctx, commandId, kindMask);
}

int RuleCheckNupLock(DrvContext* ctx, const PjlCommandDef* row, const PjlValueDef* entry) {
  if (!ctx || !row || !entry) return 1;
  // The cheap row test first: every value of every command passes here.
  if (row->position != kNupCommand) return 1;
  // The one N-up bit before the walk over every lock bit: with the N-up
  // kind unlocked, as it mostly is, one read answers for every value.
  if (!TblIsSwitchOn(ctx, kSwitchLocks, nullptr) || !ItemIsNupKindLocked(ctx) || !ItemAnyLockSet(ctx)) return 1;
  if (static_cast<int32_t>(entry->value) == 0) return 0;
  if (ItemIsNupKindAllLocked(ctx)) return 1;
  if (!entry->extra) return 1;
  return holdsRaw(ctx, kItemNupLockedValue, entry->extra->value) ? 1 : 0;
}

int RuleCheckCommandValue(DrvContext* ctx, const PjlCommandDef* row, const PjlValueDef* entry) {
  if (!ctx || !row || !entry) return 0;
  bool noMemory = false;
  return checkValue(ctx, row, entry, &noMemory);
}

int RuleCommandValueHolds(DrvContext* ctx, const PjlCommandDef* row, const PjlValueDef* entry) {
  return RuleCheckCommandValue(ctx, row, entry);
}

int RuleResolveOnce(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return 0;
  // The pass looks up strings, the language library and the driver's
  // records once per transact: inside an operation already open (a build,
  // a merge, a commit) that costs nothing of the disk's, and on its own it
  // is an operation whose freshness is checked once, as it begins.
  SysReadPass pass;
  const WORD limit = JudgeGetResolutionLimit(ctx, 0);
  if (limit) ItemSetRaw(ctx, kItemPrintQualityId, limit);
  auto* record = reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes);
  record->dmFields |= DM_PRINTQUALITY;
  DmSetResolutionFromQuality(record, ctx);
  DmSetSourcePaperItems(static_cast<int16_t>(ItemGetRaw(ctx, kItemPaperSizeId, nullptr)), kItemPaperSizeId, ctx,
                        record);
  DmSetOutputPaperItems(static_cast<int16_t>(ItemGetRaw(ctx, kItemOutPaperSizeId, nullptr)), kItemOutPaperSizeId,
                        ctx, record);
  ItemRunAllTransacts(ctx);
  return 0;
}

int RuleCollectCommandValues(DrvContext* ctx, WORD commandId, int32_t capacity, int32_t* values, int32_t* count,
                             int skipDefaults) {
  if (!count) return 0;
  *count = 0;
  const PjlCommandDef* row = RuleFindJobCommand(ctx, commandId, kPjlKindJob);
  if (!row || !row->values || !row->values->entries) return 0;
  uint32_t length = TblIsFeatureBit(kFeatureBooklet) ? TblValueListLength(row->values->entries) : row->values->count;
  if (length > row->values->count) length = row->values->count;  // never past the list's own end
  if (length == 0) return 0;
  // Command lists are short: their values gather on the stack, and only a
  // longer list takes a block.
  constexpr uint32_t kStackValues = 64;
  int32_t stackWork[kStackValues];
  auto* work = length <= kStackValues ? stackWork : static_cast<int32_t*>(SysAllocZero(sizeof(int32_t) * length));
  if (!work) return -1;
  const PjlValueDef* entries = row->values->entries;
  uint32_t found = 0;
  bool locked = false;
  if (TblIsSwitchOn(ctx, kSwitchLocks, nullptr)) {
    for (const LockedCommandRow& l : kLockedCommands) {
      if (l.command != commandId || ItemGetRaw(ctx, l.lockBit, nullptr) == 0) continue;
      const uint64_t lockedValue = static_cast<uint32_t>(ItemGetRaw(ctx, l.lockedValue, nullptr));
      for (uint32_t i = 0; i < length && !locked; ++i) {
        if (static_cast<uint64_t>(entries[i].value) != lockedValue) continue;
        work[found++] = static_cast<int32_t>(entries[i].value);
        locked = true;
      }
      if (locked) break;
    }
  }
  for (uint32_t i = 0; i < length && !locked; ++i) {
    if (skipDefaults && (entries[i].flags & kPjlValueOff)) continue;
    bool noMemory = false;
    const int holds = checkValue(ctx, row, &entries[i], &noMemory);
    if (noMemory) {
      if (work != stackWork) SysFreeBlock(work);
      return -1;
    }
    if (holds) work[found++] = static_cast<int32_t>(entries[i].value);
  }
  int result = 0;
  if (found) {
    *count = static_cast<int32_t>(found);
    if (values && capacity >= static_cast<int32_t>(found))
      std::memcpy(values, work, sizeof(int32_t) * found);
    else
      result = 1;
  }
  if (work != stackWork) SysFreeBlock(work);
  return result;
}

int RuleListCommandValues(DrvContext* ctx, WORD commandId, int32_t capacity, int32_t* values, int32_t* count) {
  return RuleCollectCommandValues(ctx, commandId, capacity, values, count, 0);
}

int RuleCommandHasChoices(DrvContext* ctx, WORD commandId) {
  int32_t count = 0;
  const int r = RuleCollectCommandValues(ctx, commandId, 0, nullptr, &count, 1);
  return r >= 0 && count > 0 ? 1 : 0;
}

RuleWhatIfSaveArea* RuleWhatIfSave(DrvContext* ctx) {
  if (!ctx || !ctx->devmode || !ctx->work) return nullptr;
  bool temporary = false;
  WhatIfSave* save = takeSave(ctx, &temporary);
  if (!save) return nullptr;
  saveState(ctx, save);
  save->busy = 1;
  return reinterpret_cast<RuleWhatIfSaveArea*>(save);
}

void RuleWhatIfPutBack(DrvContext* ctx, const RuleWhatIfSaveArea* area) {
  const auto* save = reinterpret_cast<const WhatIfSave*>(area);
  if (save && ctx && ctx->devmode && ctx->work) restoreState(ctx, save);
}

void RuleWhatIfRestore(DrvContext* ctx, RuleWhatIfSaveArea* area) {
  auto* save = reinterpret_cast<WhatIfSave*>(area);
  if (!save) return;
  if (ctx && ctx->devmode && ctx->work) restoreState(ctx, save);
  save->busy = 0;
  if (save->temporary) freeSave(save);
}

void* RuleWhatIfKept(DrvContext* ctx, size_t bytes) {
  if (!ctx || !ctx->work || bytes == 0) return nullptr;
  WorkRecord* w = ctx->work;
  auto* area = static_cast<WhatIfSave*>(w->whatIfSave);
  if (!area) {
    // A trial saves the buffer and the states before it reads them: only
    // the fields before them need a value now.
    const uint32_t items = itemCount(ctx);
    area = static_cast<WhatIfSave*>(SysAllocUnfilled(saveBytes(items)));
    if (!area) return nullptr;
    area->itemCount = items;
    area->busy = 0;
    area->temporary = 0;
    area->dirty = 0;
    area->changeFlags = 0;
    area->kept = nullptr;
    area->keptBytes = 0;
    w->whatIfSave = area;
  }
  if (area->kept && area->keptBytes == bytes) return area->kept;
  dropKept(area);
  // The caller writes the whole block.
  area->kept = SysAllocUnfilled(bytes);
  if (area->kept) area->keptBytes = bytes;
  return area->kept;
}

void* RuleWhatIfKeptIfAny(DrvContext* ctx, size_t bytes) {
  auto* area = ctx && ctx->work ? static_cast<WhatIfSave*>(ctx->work->whatIfSave) : nullptr;
  return area && area->kept && area->keptBytes == bytes ? area->kept : nullptr;
}

void RuleForgetWhatIfKept(DrvContext* ctx) {
  if (ctx && ctx->work) dropKept(static_cast<WhatIfSave*>(ctx->work->whatIfSave));
}

void RuleFreeWhatIfSave(DrvContext* ctx) {
  if (!ctx || !ctx->work) return;
  freeSave(static_cast<WhatIfSave*>(ctx->work->whatIfSave));
  ctx->work->whatIfSave = nullptr;
}
