// Context services: the feature-module list and its dispatchers, the
// snapshot stack of the working DEVMODE, item-table snapshots, and the
// constant build switches and feature bits.
#pragma once

#include <cstdint>

#include "features/feature_module.h"
#include "features/fm_codes.h"
#include "settings/context.h"


// ---- Feature modules -------------------------------------------------------

// This library's static feature-module table.
//   count  out, optional: the number of rows
// Returns the rows (never written).
const FeatureModule* CtxGetModuleTable(int32_t* count);

// Creates the context's module list: clears the chapter-table fields,
// forgets the per-preset value snapshots, copies the table's rows and gives
// each row with a state size above 0 a zero-filled state block; then raises
// event 1. A context that already has a list keeps it unchanged.
//   ctx  in-out: a context with a work record
// Returns 1; 0 for a NULL context or work record, or when an allocation
// failed (everything made so far is freed, the context has no list and
// event 1 is not raised).
int CtxCreateModules(DrvContext* ctx);

// Destroys the module list: raises event 2 while the modules still hold
// their states, then frees every state block, the rows and the list, the
// chapters module's table and the per-preset value snapshots.
//   ctx  in-out: the context (NULL or no work record: nothing happens)
void CtxDestroyModules(DrvContext* ctx);

// Offers a command to the modules' command hooks in row order, stopping
// after the first hook that claims it.
//   ctx   in: the context
//   code  in: the command code
// Returns the number of modules (not the hook's answer); 0 without a list.
int CtxDispatchCommand(DrvContext* ctx, WORD code);

// Offers a dialog message first to the dialog framework's built-in page hook,
// then to the modules' dialog hooks in row order until one claims it.
//   ctx                      in: the context, or NULL (built-in hook only)
//   page, control            in: the page and control (control may be NULL)
//   msg, wParam, lParam      in: the message
// Returns the claiming value, 0 when nobody claims the message.
LRESULT CtxDispatchDialog(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam,
                          LPARAM lParam);

// Whether a module's dialog hook may claim `msg` (see FmDialogTakes): when
// not, CtxDispatchDialog answers it with the built-in page hook alone.
//   ctx  in: the context
// Returns 1 or 0; 0 without a list.
int CtxModulesTakeDialog(DrvContext* ctx, UINT msg);

// Broadcasts an event to the modules' event hooks in row order; a hook that
// returns non-zero stops the broadcast. Answers travel through `param`.
//   ctx    in: the context
//   code   in: the event code
//   param  in-out, optional: the event's parameter record
// Returns the number of modules; 0 without a list.
int CtxBroadcastEvent(DrvContext* ctx, DWORD code, void* param);

// Whether a module's event hook may take `code` (see FmEventTakes): when
// not, CtxBroadcastEvent calls no hook for it. A caller raising one code
// many times asks once and spares the broadcasts while the hooks stay.
//   ctx  in: the context
// Returns 1 or 0; 0 without a list.
int CtxModulesTakeEvent(DrvContext* ctx, DWORD code);

// ---- Snapshot stack ----------------------------------------------------------
// Up to kSnapshotLevels copies of the working DEVMODE buffer with their
// change-flag words, slot 0 the newest. Each level owns private copies of the
// four variable tables (font substitution, device fonts, option fonts,
// installed option fonts), so replacing or freeing a working table never
// leaves a snapshot pointing at freed memory.

// Pushes a copy of the working DEVMODE buffer, its variable tables and the
// change-flag word, then raises event 26.
//   ctx  in-out: a context with a work record and a working buffer
// Returns the number of modules the event reached (the broadcast's result);
// 0 when the push was refused: no context, work record or working buffer,
// the stack is full, or an allocation failed (then nothing changed).
int CtxPushSnapshot(DrvContext* ctx);

// Clears the change marks of every item row; NULL or no table does nothing.
void CtxClearItemChangeStates(DrvContext* ctx);

// Pops the newest snapshot. With `restore` the working buffer (with its
// variable tables) and the change-flag word become the snapshot's, the dirty
// flag and every item's change state are cleared, and event 27 is raised;
// without it the edits made since the push are kept and the snapshot's
// tables are freed. In both cases a font-substitution table kept for
// rollback is freed and forgotten.
//   ctx      in-out: the context
//   restore  in: non-zero to restore
// Returns 1 when a level was popped; 0 for an empty stack or no work record
// (nothing changes).
int CtxPopSnapshot(DrvContext* ctx, int restore);

// The number of snapshots held (0 without a work record).
int CtxSnapshotDepth(DrvContext* ctx);

// Frees every snapshot level with its tables, every snapshot buffer and the
// font-substitution table kept for rollback; the context's destruction calls
// it. The stack is empty afterwards.
//   ctx  in-out: the context (NULL or no work record: nothing happens)
void CtxFreeSnapshots(DrvContext* ctx);

// ---- Item-table snapshots ----------------------------------------------------

// A new copy of the context's item table: a TableRef with the same count and
// a byte copy of every ContextItem (value information shared with the live
// table).
//   ctx  in: the context
// Returns the copy; NULL without an item table or when memory runs out.
TableRef* ItemSnapshotTable(DrvContext* ctx);

// Copies a snapshot's records back over the context's item table (as many as
// both hold) and frees the snapshot.
//   ctx       in-out: the context
//   snapshot  in, taken over: a copy from ItemSnapshotTable, or NULL
void ItemRestoreTable(DrvContext* ctx, TableRef* snapshot);

// ---- Build switches, feature bits, model flags -------------------------------

// Whether build switch `sw` is on: 1 for switches 0-5, 0 above.
//   ctx, reserved  ignored
int TblIsSwitchOn(DrvContext* ctx, WORD sw, void* reserved);
// The bit `bit` of this build's 128-bit feature set; 0 beyond it.
int TblIsFeatureBit(unsigned bit);
// The build flag word, 2: bit 1 turns on the authentication steps of the
// document sheet and of the start of a document. Never changed.
constexpr DWORD TblBuildFlags = 2;
// 0: the per-user user-code store is not part of this build.
int TblUserCodeStoreOn(void);
// 1: the quick-settings block and the job-control wrappers are in use.
int TblCommonFeaturesOn(void);
// 0 in this build.
int TblFixedSwitchOn(void);
// Entry `index` (1-8) of the fixed-feature table; 0 for other indexes.
int TblFixedFeatureOn(int index);
// Feature bit 15 (custom paper sizes).
int TblHasFeature15(void);

// 1 when the context's model flag word has any bit of `mask`; 0 otherwise or
// without a context or work record.
int CtxHasModelFlag(DrvContext* ctx, DWORD mask);

// The raw value of a custom-function item (identifiers 1504-1535).
//   ctx  in: the context
//   id   in: the item identifier
// Returns the value; 0 for any other identifier or an item that is missing.
uint64_t ItemGetCustomFunc(DrvContext* ctx, WORD id);
