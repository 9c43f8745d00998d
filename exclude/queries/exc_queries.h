// The exclusion library's own queries of the model, the rules, the stored
// device state and the preset list: the ones the printer-interface library
// answers differently or not at all. They never ask the user.
#pragma once

#include <cstdint>

#include "settings/context.h"

struct ContextItem;
struct OptionNode;
struct RuleNode;

// ---- Values, extents, copies -----------------------------------------------------------
// Whether `value` lies in the numeric range of a setting's option node,
// compared as signed 32-bit numbers; no value list, rule or dependant is
// read. Any node that is not a numeric range (or no node) accepts every
// value.
//   item, id  in: the setting (not read: the node decides)
//   node      in, optional: the setting's option node
// Returns 1 inside the range or not a range; 0 outside it, or a numeric node
// without its range record.
int ExcCheckValueInRange(const ContextItem* item, WORD id, int32_t value, DrvContext* ctx, const OptionNode* node);
// The smallest (which 0) or largest (any other) custom paper size in 0.1 mm,
// held inside the custom-size limits in 0.1 mm whatever the display unit:
// CapsGetExtent's computation with 32-bit answers.
//   out  out, optional: {width, length}; {0, 0} without a model record
// Returns 1.
int ExcGetCustomExtent(DrvContext* ctx, int32_t* out, WORD which);
// The largest copy count: the maximum of dmCopies' numeric range when the
// model gives one, else the model record's (999 in the template; 0 without
// a record).
int32_t ExcGetMaxCopies(DrvContext* ctx);

// ---- Rules -------------------------------------------------------------------------------
// The rule record of an option: the node MdlFindOptionSlot finds for the
// id, and its rule link. NULL for id 0, an id without a node or a node
// without rules.
const RuleNode* ExcFindOptionRules(WORD optionId, DrvContext* ctx);
// The state judge (judge B) of a feature key's rule record (valueId 0) or
// of the value's rule item (0 when the value has none).
// Returns 1 or 0; -1 when the key has no rule record.
int ExcGetFeatureState(WORD featureKey, WORD valueId, DrvContext* ctx);

// ---- The stored device state and the device query ------------------------------------
// Session start: the stored bidirectional flag (BidiStoredFlag) set switches
// rdmBiDirect by the model's support and answers 1; clear, the printer is
// asked (ExcQueryDevice) when `queryNow`, else rdmBiDirect goes off and the
// answer is 0.
int ExcRestoreBidiState(DrvContext* ctx, int queryNow);
// The full device query without the wait dialog or an owner window:
// BidiQuery (ctx, NULL, 8).
int ExcQueryDevice(DrvContext* ctx);
// 1 on the Windows 9x family with a minor version above 0, else 0 (always 0
// on the systems the driver runs on).
int ApiIsWin98Family(void);

// ---- The preset list ---------------------------------------------------------------------
// Rebuilds the preset list from the printer's default set without asking:
// entries that no longer qualify leave it at once.
//   ignored  in: not read
// Returns the new preset count, or 0 when there is no default set.
int ExcRebuildPresetList(DrvContext* ctx, int ignored);
