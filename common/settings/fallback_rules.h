// The fallback table: what the driver does with the private settings that
// have no feature in the model description, after the DEVMODE buffer has
// been defaulted (reset mode) or an incoming DEVMODE merged (merge mode).
//
// FallbackRule layout: {u32 item; handler; u32 default}. 613 rows and a zero
// row: rows 0-580 name items 35-615 in id order, rows 581-612 items 647 and
// 679-709.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/context.h"

struct ContextItem;

enum : int { kFallbackReset = 1, kFallbackMerge = 2 };

// A row's rule for one item.
//   id      in: the item the walk validates
//   stored  in: its stored value (sign-extended)
//   item    in-out: the context item (never NULL)
//   def     in: the row's default
//   mode    in: kFallbackReset or kFallbackMerge
//   ctx     in-out: the context
// Returns 1 when the value was kept, 0 when the default was written.
using FallbackHandler = int (*)(WORD id, uint64_t stored, ContextItem* item, DWORD def, int mode, DrvContext* ctx);

struct FallbackRule {
  DWORD item;
  FallbackHandler handler;  // NULL: the row does nothing
  DWORD def;
};
static_assert(offsetof(FallbackRule, handler) == 8 && sizeof(FallbackRule) == 24);

constexpr size_t kFallbackRuleCount = 613;  // without the zero row
constexpr WORD kFallbackFirstItem = 35;

// The table, 613 rows and the zero row.
const FallbackRule* TblFallbackRules(void);
// The item the walk validates at a position: 35 + position (items 35-647).
// Rows 0-580 name that same item; rows 581-612 name items 647 and 679-709,
// which the walk does not reach through them.
constexpr WORD FallbackWalkItem(size_t position) { return static_cast<WORD>(kFallbackFirstItem + position); }
