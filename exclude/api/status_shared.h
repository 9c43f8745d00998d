// What the status items' handlers share: the value checks, the trial of a
// switched function, the per-object colour target, the action store, the
// version gates of the items whose record changed between versions, the
// record fields, and the handler bodies several items use.
//
// Handler contract (the status core calls them through the rows):
//   set (ctx, id, record, bitmap, mode) -> 1 applied, -1 refused. It reads
//       only the context, the id and the record; the core presets error 7,
//       a handler that refuses without a code of its own leaves it. The
//       core puts back whatever a refused set changed in the context.
//   verify (same arguments) -> 1 the settings hold the record, -1 not.
//   get (ctx, id, record or NULL, version) -> the record size, or -1. A
//       NULL record asks the size only (after the version and capability
//       gates); version 0 means the item's newest.
// Records may sit anywhere in the caller's memory: fields are read and
// written through memcpy, never past the size of the version in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "api/api_status.h"
#include "api/api_tables.h"
#include "settings/context.h"

struct ContextItem;

// ---- Record fields -------------------------------------------------------------------
// The common record is 32 bytes of u32 fields: 0 version, 4 value, 8-24
// further values, 28 the switch. The per-object colour record reads the
// same bytes as i16 from offset 8.
constexpr uint32_t kStatusCommonRecordSize = 32;
inline uint32_t ApiRecordU32(const void* record, size_t at) {
  uint32_t v;
  std::memcpy(&v, static_cast<const BYTE*>(record) + at, 4);
  return v;
}
inline void ApiRecordPutU32(void* record, size_t at, uint32_t v) {
  std::memcpy(static_cast<BYTE*>(record) + at, &v, 4);
}
inline int16_t ApiRecordI16(const void* record, size_t at) {
  int16_t v;
  std::memcpy(&v, static_cast<const BYTE*>(record) + at, 2);
  return v;
}
inline void ApiRecordPutI16(void* record, size_t at, int16_t v) {
  std::memcpy(static_cast<BYTE*>(record) + at, &v, 2);
}

// ---- Value checks ----------------------------------------------------------------------
// 1 when `value` may be chosen for the setting now (ItemCheckValue, this
// library's value-state rules); its other answers (0 not valid, 2 no model
// link, 3 no node) refuse a set.
bool ApiValueSelectable(DrvContext* ctx, WORD setting, uint32_t value);
// The value state of the exclusion library's check for one setting, with
// the setting's option node: 0 not offered, 1 selectable, 4 excluded by the
// rules, 5 offered but hidden (also 2 no model link, 3 no node). `item` is
// the setting's item record (ItemFind), or NULL to have it found. Changes
// nothing.
int ExcCheckValueStateById(ContextItem* item, WORD setting, uint32_t value, DrvContext* ctx);
// ItemCheckValue's answers for a setting checked against its numeric range
// alone (the perfect-binding positions): 2 no model link, 3 no node, 1
// inside the range or not a range, 0 outside.
int ExcCheckItemInRange(WORD setting, int32_t value, DrvContext* ctx);
// Whether a capability answers neither -1 nor 0; the handle's last error
// stays as it was.
bool ApiCapabilityAnswers(DrvContext* ctx, uint32_t capability);

// ---- Shared operations ---------------------------------------------------------------
// Whether `value` stays selectable for `setting` once the function switched
// by `switchSetting` is on: 1 at once when the switch is on already;
// otherwise the switch is turned on and the value stored, the rules of the
// switch's nodes run and the settings merged, and the answer read. The
// context comes back whole (DEVMODE buffer but its table slots, item
// states, dirty and change flags). 0 with error 100 when the state cannot
// be saved; 0 for an item without a switch.
int ApiTrialApply(DrvContext* ctx, uint32_t id, WORD switchSetting, WORD setting, uint32_t value);
// The setting a per-object colour value goes to: the setting itself, or
// while rdmAdjustMode holds 1 its variant for the object kind in
// rdmAdjustObject.
WORD ApiAdjustTarget(DrvContext* ctx, WORD setting);
// Stores one action setting at once in the printer's storage under the
// shared key "rdmAction" as a u16 (the whole word of action bits), through
// a temporary copy of the item record: the context's item is never
// changed. Returns PdataSaveItem's answer; 0 without the item.
int ApiSaveActionItem(HANDLE printer, DrvContext* ctx, ContextItem* item, const WCHAR* ini);
// The switch of a status item (StatusSwitchLink), 0 when it has none;
// declared with the tables: WORD ApiFindSwitchSetting(id, row).

// ---- Version gates ---------------------------------------------------------------------
// The gate of a status item whose record changed between structure
// versions: rows indexed by structure version, row 0 {0, 0}; NULL for an
// item without one. `rows` (may be NULL) receives the row count, the
// item's newest structure version + 1.
const ItemVersionGate* ApiItemVersionGate(uint32_t id, uint32_t* rows);
// The structure version a set reads its record with: the record's own,
// held to the item's newest, and version 0 read as 1 (row 0 holds no
// layout). 0 when the interface version in effect is below that row's
// lowest: the set refuses (-1) with no error of its own. An item without a
// gate answers 1.
uint32_t ApiGateSetVersion(uint32_t id, const void* record);
// The record size of the version a get is asked for (0: the newest), and
// that version through `used` (may be NULL). -1 with error 6 when the
// interface version in effect is below its row's lowest. An item without a
// gate answers 32, version 1.
int32_t ApiGateGetSize(DrvContext* ctx, uint32_t id, uint32_t version, uint32_t* used);

// ---- Handler bodies other items reuse --------------------------------------------------
// Single setting: the u32 at offset 4 must be selectable, then stored.
int32_t ApiSingleSetBody(DrvContext* ctx, WORD setting, const void* record);
// 1 when the u32 at offset 4 equals the stored value, else -1.
int32_t ApiSingleVerifyBody(DrvContext* ctx, WORD setting, const void* record);
// Offset 4 = the stored value; 32 (a NULL record: 32).
int32_t ApiSingleGetBody(DrvContext* ctx, WORD setting, void* record);

// Switch with trial (staple, punch, fold): a switch field of 0 turns the
// function off alone; otherwise the value must be selectable and pass the
// trial, then value and switch are stored.
int32_t ApiSwitchTrialSetBody(DrvContext* ctx, uint32_t id, WORD setting, const void* record);
// Offset 4 = the setting, 28 = its switch; 32.
int32_t ApiSwitchGetBody(DrvContext* ctx, uint32_t id, WORD setting, void* record);

// Per-object colour: the i16 at offset 8 checked against the base setting,
// stored in ApiAdjustTarget's setting; the get fills the base and its
// text, line and image variants at 8, 10, 12, 14.
int32_t ApiPerObjectSetBody(DrvContext* ctx, WORD base, const void* record);
int32_t ApiPerObjectVerifyBody(DrvContext* ctx, WORD base, const void* record);
int32_t ApiPerObjectGetBody(DrvContext* ctx, WORD base, void* record);

// The margin gate of the margin-dependent items: the margin function
// (rdmFuncSelectMargin) has a model node whose state judge does not
// disable it.
bool ApiMarginGate(DrvContext* ctx);
// Margin gate, the value at offset 4 selectable for `setting`, then
// rdmFuncSelectMargin := 1 and the value stored.
int32_t ApiMarginDependentSetBody(DrvContext* ctx, WORD setting, const void* record);

// ---- Handlers (the rows of tools/tables/api_items.txt name them) ---------------------
// The switch verify of items 15, 18, 20, 21 and 51: the item has a switch
// and either the record's switch field is 0 or the switch is on.
ApiStatusSetHandler ApiStatusSwitchVerify;
// The verify that always holds (items 1, 16, 17, 26, 34, 59, 66).
ApiStatusSetHandler ApiStatusVerifyAlways;
// Single settings and public fields (items 2-6, 9, 22-25, 27, 38, 45, 48,
// 49, 72, 74, 81, 257, 263); the public fields also mark their dmFields bit.
ApiStatusSetHandler ApiStatusSingleSet;
ApiStatusSetHandler ApiStatusSingleVerify;
ApiStatusGetHandler ApiStatusSingleGet;
// Action items (29-33, 76-78): single setting, stored at once.
ApiStatusSetHandler ApiStatusActionSet;
// Capability-gated items (52, 53, 57, 265-268).
ApiStatusSetHandler ApiStatusGatedSet;
ApiStatusSetHandler ApiStatusGatedVerify;
ApiStatusGetHandler ApiStatusGatedGet;
// Switch with trial (20, 21, 51).
ApiStatusSetHandler ApiStatusSwitchSet;
ApiStatusGetHandler ApiStatusSwitchGet;
// Item 58, the switch in the value field.
ApiStatusSetHandler ApiStatusManualTraySet;
ApiStatusSetHandler ApiStatusManualTrayVerify;
ApiStatusGetHandler ApiStatusManualTrayGet;
// Per-object colour (40-43, 46).
ApiStatusSetHandler ApiStatusPerObjectSet;
ApiStatusSetHandler ApiStatusPerObjectVerify;
ApiStatusGetHandler ApiStatusPerObjectGet;
// Margin-dependent item 69 (verify and get: the single setting's).
ApiStatusSetHandler ApiStatusMarginDependentSet;
// Read-only items 54 and 75.
ApiStatusGetHandler ApiStatusReadOnlyGet;
