// The judge-program evaluator. Programs are postfix cells; each evaluation
// pushes above whatever an outer evaluation holds on the context's stack and
// gives the depth back as it found it, however it ends: contexts are cached
// and reused, so a creeping depth would sooner or later write past the block.
#include <cstring>

#include "model/image_layout.h"
#include "model/judge_items.h"
#include "model/rules.h"
#include "settings/item.h"
#include "settings/item_hooks.h"

namespace {

enum : WORD {
  kItemFrontFunc = 348,
  kItemApiUseFlag = 243,
  kItemJobBinder = 724,
  kItemPreviewPrint = 601,
  kItemPlInstalled = 725,
  kItemJudgeCoreFirst = 1462,
  kItemJudgeCoreLast = 1493,
  kItemJudgeFirst = 743,
  kItemJudgeLast = 934,
  kItemHookFirst = 1302,
  kItemHookLast = 1461,
};

enum : uint16_t { kOpEq = 1, kOpNe, kOpAnd, kOpOr, kOpNot, kOpGt, kOpLt, kOpGe, kOpLe };

// The UTF-16 length of a text item, read into a buffer of as many units as
// the item has bytes; 0 when that buffer cannot be had.
uint32_t textLength(DrvContext* ctx, const ContextItem* item) {
  const size_t units = ItemSize(item);
  if (!units) return 0;
  auto* buffer = static_cast<WCHAR*>(SysAllocZero(units * sizeof(WCHAR)));
  if (!buffer) return 0;
  ItemGetTextN(ctx, item, buffer, units);
  uint32_t n = 0;
  while (n < units && buffer[n]) ++n;
  SysFreeBlock(buffer);
  return n;
}

uint32_t settingValue(DrvContext* ctx, ContextItem* item) {
  const WORD id = static_cast<WORD>(item->id);
  if (id >= kItemJudgeFirst && id <= kItemJudgeLast) return JudgeEvaluateItem(ctx, id);
  if (id >= kItemHookFirst && id <= kItemHookLast) return ItemComputeHookValue(ctx, id);
  if (id >= kItemJudgeCoreFirst && id <= kItemJudgeCoreLast) return JudgeEvaluateCoreHook(ctx, id);
  if (ItemIsTextType(ItemType(item))) return textLength(ctx, item);
  return static_cast<uint32_t>(ItemGetMappedValue(ctx, item));
}

thread_local uint64_t t_evaluations = 0;

}  // namespace

uint64_t RuleEvaluationCount(void) { return t_evaluations; }

int RuleAllocEvalStack(DrvContext* ctx) {
  if (!ctx || !ctx->work) return -1;
  ctx->work->evalStack = static_cast<int32_t*>(SysAllocZero(kEvalStackBytes));
  ctx->work->evalDepth = 0;
  return ctx->work->evalStack ? 0 : -1;
}

void RuleFreeEvalStack(DrvContext* ctx) {
  if (!ctx || !ctx->work) return;
  SysFreeBlock(ctx->work->evalStack);
  ctx->work->evalStack = nullptr;
  ctx->work->evalDepth = 0;
}

int RulePush(DrvContext* ctx, int32_t value) {
  WorkRecord* w = ctx ? ctx->work : nullptr;
  if (!w || !w->evalStack || w->evalDepth >= kEvalStackEntries) return 0;
  w->evalStack[w->evalDepth++] = value;
  return 1;
}

int RulePop(DrvContext* ctx, int32_t* value) {
  WorkRecord* w = ctx ? ctx->work : nullptr;
  if (!w || !w->evalStack || w->evalDepth == 0) return 0;
  *value = w->evalStack[--w->evalDepth];
  return 1;
}

uint32_t RuleEvaluate(const RuleCell* program, DrvContext* ctx) {
  if (!program || !ctx || !ctx->work || !ctx->work->evalStack) return 0;
  ++t_evaluations;
  WorkRecord* w = ctx->work;
  const WORD start = w->evalDepth;
  // Pops never go below this evaluation's own entries.
  auto pop = [&](uint32_t* v) {
    if (w->evalDepth <= start) return false;
    int32_t x = 0;
    RulePop(ctx, &x);
    *v = static_cast<uint32_t>(x);
    return true;
  };
  auto push = [&](uint32_t v) { return RulePush(ctx, static_cast<int32_t>(v)) == 1; };

  bool remembered = false;  // nothing read yet: no value to repeat
  WORD memoId = 0;
  uint32_t memoValue = 0;
  uint32_t result = 0;
  const BYTE* cell = reinterpret_cast<const BYTE*>(program);
  for (;; cell += 4) {
    const uint16_t kind = ImgU16(cell, 0);
    const uint16_t value = ImgU16(cell, 2);
    if (kind == kCellItem) {
      if (!(remembered && value == memoId)) {
        ContextItem* item = ItemFind(ctx, value);
        if (!item) break;  // an unreadable setting: the judge does not hold
        memoValue = settingValue(ctx, item);
        memoId = value;
        remembered = true;
      }
      if (!push(memoValue)) break;
    } else if (kind == kCellLiteral) {
      if (!push(value)) break;
    } else if (kind == kCellOperator) {
      if (value == kOpEnd) {
        pop(&result);
        break;
      }
      if (value == kOpNot) {
        uint32_t a;
        if (!pop(&a) || !push(a == 0)) break;
        continue;
      }
      if (value < kOpEq || value > kOpLe) continue;
      uint32_t r, l;
      if (!pop(&r) || !pop(&l)) break;
      uint32_t v = 0;
      switch (value) {
        case kOpEq: v = l == r; break;
        case kOpNe: v = l != r; break;
        case kOpAnd: v = l && r; break;
        case kOpOr: v = l || r; break;
        case kOpGt: v = l > r; break;
        case kOpLt: v = l < r; break;
        case kOpGe: v = l >= r; break;
        case kOpLe: v = l <= r; break;
      }
      if (!push(v)) break;
    }
  }
  w->evalDepth = start;
  return result;
}

uint32_t JudgeEvaluateCoreHook(DrvContext* ctx, WORD id) {
  if (id != kItemJudgeCoreFirst) return 0;
  if (!(ItemGetRaw(ctx, kItemFrontFunc, nullptr) & 0x100)) return 0;
  if (ItemGetRaw(ctx, kItemApiUseFlag, nullptr) != 0) return 0;
  if (ItemGetRaw(ctx, kItemJobBinder, nullptr) & 1) return 0;
  if (!(ItemGetRaw(ctx, kItemPreviewPrint, nullptr) & 0xFF)) return 0;
  if (!(ItemGetRaw(ctx, kItemPlInstalled, nullptr) & 0xFF)) return 0;
  return 1;
}
