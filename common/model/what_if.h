// What-if command values: the values an application command would offer now.
//
// Each command of the PJL command table (model/pjl_table.h) lists its
// values; a value is offered when its condition chain holds under the
// current settings or, for rows that ask for a trial, when it survives being
// set and one resolution pass. The settings are as before afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/pjl_table.h"
#include "zplat/zplat.h"

struct DrvContext;

// Lists the values application command `commandId` offers under the current
// settings.
//   ctx        in-out: the context (settings restored after any trial)
//   commandId  in: the command's setting identifier
//   capacity   in: entries `values` holds
//   values     out, optional: the values, copied when they fit
//   count      out: the number of values (0 when there are none)
// Returns 0 done (also with count 0 for an unknown command, setting 0, a
// printer-value row or one without values); 1 at least one value but
// `values` absent or too small (count set); -1 when the work array or the
// trial save area cannot be allocated (count 0).
int RuleListCommandValues(DrvContext* ctx, WORD commandId, int32_t capacity, int32_t* values, int32_t* count);

// 1 when command `commandId` offers at least one value other than its
// default or off entries now; 0 otherwise, also when memory runs out.
int RuleCommandHasChoices(DrvContext* ctx, WORD commandId);

// The worker of the two above.
//   skipDefaults  in: 1 leaves out the default or off entries
// Other parameters and the result as RuleListCommandValues.
int RuleCollectCommandValues(DrvContext* ctx, WORD commandId, int32_t capacity, int32_t* values, int32_t* count,
                             int skipDefaults);

// The command row of setting `commandId` (not 0) whose kind shares a bit
// with `kindMask`; a printer option only when its installed-option
// condition holds. NULL when there is none.
const PjlCommandDef* RuleFindJobCommand(DrvContext* ctx, WORD commandId, uint64_t kindMask);
// The same under the name the exclusion library uses.
const PjlCommandDef* RuleFindCommandRow(DrvContext* ctx, WORD commandId, uint64_t kindMask);

// 1 when value `entry` of command `row` can be chosen now: by trial for rows
// with kPjlRowTrial, else by its condition chain; then the N-up lock. The
// settings are as before afterwards. 0 also when a trial's save area cannot
// be had (nothing is set then) or an argument is NULL.
int RuleCheckCommandValue(DrvContext* ctx, const PjlCommandDef* row, const PjlValueDef* entry);
// The same under the name the exclusion library uses.
int RuleCommandValueHolds(DrvContext* ctx, const PjlCommandDef* row, const PjlValueDef* entry);

// 1 when condition chain `list` holds for the current settings (NULL and an
// empty chain hold). Links: 0 or, 1 and with everything after, 2 and inside
// one or-alternative.
int RuleCheckConditionList(DrvContext* ctx, const PjlChainNode* list);
// The same for printer-option chains: option ids of the five installed-
// option ranges are read as their support items; other nodes are skipped.
int RuleCheckInstalledOptions(DrvContext* ctx, const PjlChainNode* list);
// The support item that installed-option id `optionId` is read as.
//   item  out: the item id
// Returns 1 mapped, 0 when the id is in none of the five ranges.
int RuleMapInstalledOption(WORD optionId, WORD* item);

// 0 when the N-up lock refuses value `entry` of command `row`; else 1.
int RuleCheckNupLock(DrvContext* ctx, const PjlCommandDef* row, const PjlValueDef* entry);

// One constraint-resolution pass: the resolution limit into dmPrintQuality,
// the resolution items, the source and output paper items and every item's
// transacts, inside a read pass of its own when none is open. Returns 0.
int RuleResolveOnce(DrvContext* ctx);

// Commands that, while their lock bit is set, offer only the locked value.
struct LockedCommandRow {
  WORD command;      // the command's setting id (0: none)
  WORD lockBit;      // the lock bit item
  WORD lockedValue;  // the item holding the locked value
  WORD spare;
};
static_assert(sizeof(LockedCommandRow) == 8);
const LockedCommandRow* TblLockedCommandRows(void);
// 8.
int TblLockedCommandRowCount(void);

// The state a trial changes and must give back: the working DevmodeBuffer
// (its variable-table slots excepted: they mirror the tables the context
// owns), every item's state word, the dirty flag and the change-flag word.
// Kept with the context, so a caller may save while a dialog uses the
// snapshot stack; a save taken while another is open (a transact asking
// again) gets a block of its own.
struct RuleWhatIfSaveArea;
// Saves the state.
//   ctx  in: the context (its DevmodeBuffer, items and work record)
// Returns the open save, NULL when ctx lacks a buffer or work record or
// memory runs out (nothing saved then).
RuleWhatIfSaveArea* RuleWhatIfSave(DrvContext* ctx);
// Puts the state of `save` back and closes it (an inner block is freed).
// NULL is ignored.
void RuleWhatIfRestore(DrvContext* ctx, RuleWhatIfSaveArea* save);
// Puts the state of `save` back and keeps it open, for a caller that runs
// several trials from one saved state. NULL is ignored.
void RuleWhatIfPutBack(DrvContext* ctx, const RuleWhatIfSaveArea* save);

// Frees the trial save area of `ctx` (context destruction), with its kept
// block. NULL is ignored.
void RuleFreeWhatIfSave(DrvContext* ctx);

// A block the context keeps beside its trial save area for an answer worked
// out from trials (the quick caps keep their inputs and answer there). It
// lives until RuleForgetWhatIfKept, a change of the item table's size or
// the context's destruction, and is wiped before it is freed.
//   bytes  in: the block's size; a kept block of another size is replaced
// Returns the block (its bytes undefined when new: the caller fills it
// whole), NULL when memory runs out or without a work record.
void* RuleWhatIfKept(DrvContext* ctx, size_t bytes);
// The kept block when there is one of `bytes`, else NULL; never allocates.
void* RuleWhatIfKeptIfAny(DrvContext* ctx, size_t bytes);
// Drops the kept block: the item table's layout is about to change (the
// page binding makes settings share storage and value lists).
void RuleForgetWhatIfKept(DrvContext* ctx);
