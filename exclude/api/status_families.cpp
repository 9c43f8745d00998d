// The handler families of the status items whose settings need no rules of
// their own: single settings and public fields, actions, capability-gated
// items, switches with a trial, the manual-tray orientation, per-object
// colour, the margin-dependent overlap and the read-only items; with the
// bodies other items reuse.
#include "api/api_services.h"
#include "api/status_records.h"
#include "api/status_shared.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"

namespace {

// Field offsets of the common record and its i16 view.
constexpr size_t kValueAt = offsetof(StatusCommonRecord, value);
constexpr size_t kSecondAt = offsetof(StatusCommonRecord, second);
constexpr size_t kSwitchAt = offsetof(StatusCommonRecord, switchValue);
constexpr size_t kObjectAt = offsetof(StatusObjectRecord, objectValues);
// Pins the byte layout that applications see: a struct change that moves one of these fields stops
// the build. Offset 8 appears twice because the 16-bit values of the object view start where the
// common record has its second value.
static_assert(kValueAt == 4 && kSecondAt == 8 && kSwitchAt == 28 && kObjectAt == 8);

enum : WORD {
  kItemFuncSelectMargin = 67,
  kItemColorMatching = 130,
  kItemICMIntent = 132,
  kItemColorBalanceR = 141,
  kItemColorBalanceG = 142,
  kItemColorBalanceB = 143,
  kItemManualTrayOn = 386,        // rdmExtOutput2OrientationManualTray
  kItemManualTrayOrientation = 403,  // rdmOrientationManualTray
  kItemPreviewPrint = 601,
  kItemAuthMode = 10354,
  kItemAuthSecureMode = 10355,
  kItemReduceFont = 10358,
};

// Single settings and public fields: {status id, setting, dmFields bit}.
struct SingleRow {
  uint32_t id;
  WORD setting;
  // Zero for a setting that has no public field; ApiStatusSingleSet then leaves dmFields alone.
  DWORD fieldsBit;
};
// One table serves the plain, action and margin-dependent handlers, which find their row by status
// id. Row {6, 7, 0x1} makes item 6 read and write setting 7, and a successful ApiStatusSingleSet
// also raises bit 0x1 in dmFields.
constexpr SingleRow kSingles[] = {
    {2, 13, 0x200},  {3, 54, 0},   {4, 53, 0},    {5, 15, 0x800},  {6, 7, 0x1},   {9, 12, 0x100},  {22, 183, 0},
    {23, 184, 0},    {24, 187, 0}, {25, 201, 0},  {27, 173, 0},    {38, 128, 0},  {45, 383, 0},    {48, 193, 0},
    {49, 174, 0},    {72, 393, 0}, {74, 394, 0},  {81, 71, 0},     {257, 129, 0}, {263, 154, 0},
    // The action items: single bits of the shared action word.
    {29, 215, 0},    {30, 212, 0}, {31, 211, 0},  {32, 213, 0},    {33, 217, 0},  {76, 218, 0},    {77, 219, 0},
    {78, 220, 0},
    // Margin-dependent and read-only items whose verify or get is a single
    // setting's.
    {69, 80, 0},     {75, 10358, 0},
};

// Capability-gated items: {status id, setting, capability, needs colour
// matching on, per-object colour}.
struct GatedRow {
  uint32_t id;
  WORD setting;
  uint32_t capability;
  bool needsMatching;
  bool perObject;
};
// Item 267 shows all the gates: its set needs an answer to capability 278 and a non-zero colour
// matching setting, and its values are then handled per object. Item 52 needs only capability 80
// and is a plain single setting.
constexpr GatedRow kGated[] = {
    {52, 530, 80, false, false},  {53, 531, 81, false, false},  {57, kItemPreviewPrint, 87, false, false},
    {265, 130, 276, false, false}, {266, 131, 277, true, false}, {267, kItemICMIntent, 278, true, true},
    {268, 196, 280, false, false},
};

// Switches with a trial: {status id, setting} (the switch comes from the
// switch links).
struct SwitchRow {
  uint32_t id;
  WORD setting;
};
constexpr SwitchRow kSwitches[] = {{20, 121}, {21, 120}, {51, 511}};

// Per-object colour: {status id, base setting}; item 43 carries the three
// balances.
constexpr SwitchRow kPerObject[] = {{40, 138}, {41, 139}, {42, 140}, {43, kItemColorBalanceR}, {46, 163}};
// The order is part of the record: red is at offset 8, green at 10 and blue at 12, and the
// variants repeat that order.
constexpr WORD kBalances[3] = {kItemColorBalanceR, kItemColorBalanceG, kItemColorBalanceB};

// Returns the first row with this id, or NULL, which the handlers turn into -1. It works for any
// row type that has an `id` member.
template <typename Row, size_t N>
const Row* find(const Row (&rows)[N], uint32_t id) {
  for (const Row& r : rows)
    if (r.id == id) return &r;
  return nullptr;
}

uint64_t raw(DrvContext* ctx, WORD id) { return ItemGetRaw(ctx, id, nullptr); }

// The devmode buffer starts with the public DEVMODEW, so its first bytes can be used as that
// structure.
DEVMODEW* publicOf(DrvContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes); }

// The base settings an item carries: one, or the three balances of 43.
struct Bases {
  WORD one;
  const WORD* list;
  int count;
  // Item 43 points at the three balances with a count of 3; another item, such as 40, points at
  // its own member `one` with a count of 1. `one` is declared first and so is set before its
  // address is used.
  Bases(uint32_t id, WORD base) : one(base), list(id == 43 ? kBalances : &one), count(id == 43 ? 3 : 1) {}
  // `list` may point into the object itself, and a copy would go on pointing into the one it was
  // made from.
  Bases(const Bases&) = delete;
};

// Per-object bodies over one or three bases (offsets 8, 10, 12).
int32_t perObjectSet(DrvContext* ctx, const WORD* bases, int count, const void* record) {
  // The values are all checked before the first is stored, so one bad balance in item 43 leaves
  // the other two unchanged as well.
  for (int i = 0; i < count; ++i) {
    const int32_t v = ApiRecordI16(record, kObjectAt + 2 * size_t(i));
    if (!ApiValueSelectable(ctx, bases[i], static_cast<uint32_t>(v))) return -1;
  }
  for (int i = 0; i < count; ++i) {
    const int64_t v = ApiRecordI16(record, kObjectAt + 2 * size_t(i));
    // The value goes to the setting that ApiAdjustTarget names for the base, which need not be the
    // base itself. perObjectVerify asks the same function, so it compares the setting that was
    // written.
    ItemSetRaw(ctx, ApiAdjustTarget(ctx, bases[i]), static_cast<uint64_t>(v));
  }
  return 1;
}
int32_t perObjectVerify(DrvContext* ctx, const WORD* bases, int count, const void* record) {
  for (int i = 0; i < count; ++i) {
    const uint16_t stored = static_cast<uint16_t>(raw(ctx, ApiAdjustTarget(ctx, bases[i])));
    // Both sides are cut to 16 bits, so a negative value matches however wide it is stored: -5 is
    // 0xFFFB on either side.
    if (static_cast<uint16_t>(ApiRecordI16(record, kObjectAt + 2 * size_t(i))) != stored) return -1;
  }
  return 1;
}
// Base values first, then each kind's variants in base order.
int32_t perObjectGet(DrvContext* ctx, const WORD* bases, int count, void* record) {
  if (!record) return int32_t(kStatusCommonRecordSize);
  size_t at = kObjectAt;
  // Kind -1 stands for the base values and 0 to 2 for the variants. One base fills offsets 8, 10,
  // 12 and 14; three bases fill 8 to 12, then 14 to 18, 20 to 24 and 26 to 30, twelve values in
  // all.
  for (int kind = -1; kind < 3; ++kind) {
    for (int i = 0; i < count; ++i, at += 2) {
      const WORD s = kind < 0 ? bases[i] : ApiObjectVariant(ctx, bases[i], uint32_t(kind));
      ApiRecordPutI16(record, at, static_cast<int16_t>(raw(ctx, s)));
    }
  }
  return int32_t(kStatusCommonRecordSize);
}

}  // namespace

// ---- Bodies ---------------------------------------------------------------------------

int32_t ApiSingleSetBody(DrvContext* ctx, WORD setting, const void* record) {
  const uint32_t v = ApiRecordU32(record, kValueAt);
  // The check comes first, so a refused value leaves the setting as it was.
  if (!ApiValueSelectable(ctx, setting, v)) return -1;
  ItemSetRaw(ctx, setting, v);
  return 1;
}

int32_t ApiSingleVerifyBody(DrvContext* ctx, WORD setting, const void* record) {
  // The stored value is 64 bits wide and the record's field 32, so only the low half is compared.
  // A setting stored as -1 matches 0xFFFFFFFF.
  return ApiRecordU32(record, kValueAt) == static_cast<uint32_t>(raw(ctx, setting)) ? 1 : -1;
}

int32_t ApiSingleGetBody(DrvContext* ctx, WORD setting, void* record) {
  // With a NULL record only the size is answered and the setting is not read.
  if (record) ApiRecordPutU32(record, kValueAt, static_cast<uint32_t>(raw(ctx, setting)));
  return int32_t(kStatusCommonRecordSize);
}

int32_t ApiSwitchTrialSetBody(DrvContext* ctx, uint32_t id, WORD setting, const void* record) {
  const WORD switchSetting = ApiFindSwitchSetting(id, nullptr);
  const uint32_t on = ApiRecordU32(record, kSwitchAt);
  // A zero switch counts as off only when the item has a switch. Without one the field is ignored
  // and the value is checked and stored like that of a single setting.
  if (switchSetting && on == 0) {
    // Off: the value field is neither checked nor stored.
    ItemSetRaw(ctx, switchSetting, 0);
    return 1;
  }
  const uint32_t v = ApiRecordU32(record, kValueAt);
  // The order matters: the trial runs only for a value that can be chosen, and the real settings
  // are written only after the trial answers 1.
  if (!ApiValueSelectable(ctx, setting, v) || ApiTrialApply(ctx, id, switchSetting, setting, v) != 1) return -1;
  ItemSetRaw(ctx, setting, v);
  // The caller's number is stored as given, not reduced to 1.
  if (switchSetting) ItemSetRaw(ctx, switchSetting, on);
  return 1;
}

int32_t ApiSwitchGetBody(DrvContext* ctx, uint32_t id, WORD setting, void* record) {
  if (!record) return int32_t(kStatusCommonRecordSize);
  const WORD switchSetting = ApiFindSwitchSetting(id, nullptr);
  ApiRecordPutU32(record, kValueAt, static_cast<uint32_t>(raw(ctx, setting)));
  // An item without a switch reports 0 here, so the field never keeps what the caller left in it.
  ApiRecordPutU32(record, kSwitchAt, switchSetting ? static_cast<uint32_t>(raw(ctx, switchSetting)) : 0);
  return int32_t(kStatusCommonRecordSize);
}

int32_t ApiPerObjectSetBody(DrvContext* ctx, WORD base, const void* record) {
  // A single base is treated as a list of one. The address of the parameter is good for the length
  // of this call, which is as long as it is needed.
  return perObjectSet(ctx, &base, 1, record);
}
int32_t ApiPerObjectVerifyBody(DrvContext* ctx, WORD base, const void* record) {
  return perObjectVerify(ctx, &base, 1, record);
}
int32_t ApiPerObjectGetBody(DrvContext* ctx, WORD base, void* record) { return perObjectGet(ctx, &base, 1, record); }

bool ApiMarginGate(DrvContext* ctx) {
  const OptionNode* node = ApiFindSettingNode(kItemFuncSelectMargin, ctx);
  // The gate is closed when the margin setting has no node, or when its control state is 1.
  return node && RuleGetControlState(node, 0, ctx) != 1;
}

int32_t ApiMarginDependentSetBody(DrvContext* ctx, WORD setting, const void* record) {
  if (!ApiMarginGate(ctx)) return -1;
  const uint32_t v = ApiRecordU32(record, kValueAt);
  if (!ApiValueSelectable(ctx, setting, v)) return -1;
  // The margin function is switched on only after the gate and the value have passed, so a refused
  // call does not turn it on as a side effect.
  ItemSetRaw(ctx, kItemFuncSelectMargin, 1);
  ItemSetRaw(ctx, setting, v);
  return 1;
}

// ---- Handlers -------------------------------------------------------------------------

int32_t ApiStatusSwitchVerify(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const WORD switchSetting = ApiFindSwitchSetting(id, nullptr);
  if (!switchSetting) return -1;
  // Asking for off passes whatever is stored. Asking for on passes if the stored switch is
  // non-zero, even if the numbers differ: 1 asked and 2 stored is a match. The value field is not
  // compared.
  return ApiRecordU32(record, kSwitchAt) == 0 || raw(ctx, switchSetting) != 0 ? 1 : -1;
}

int32_t ApiStatusVerifyAlways(DrvContext*, uint32_t, void*, BYTE*, uint32_t) { return 1; }

int32_t ApiStatusSingleSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const SingleRow* row = find(kSingles, id);
  if (!row || ApiSingleSetBody(ctx, row->setting, record) != 1) return -1;
  // A public field is present once the application set it.
  if (row->fieldsBit) publicOf(ctx)->dmFields |= row->fieldsBit;
  return 1;
}

int32_t ApiStatusSingleVerify(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const SingleRow* row = find(kSingles, id);
  return row ? ApiSingleVerifyBody(ctx, row->setting, record) : -1;
}

int32_t ApiStatusSingleGet(DrvContext* ctx, uint32_t id, void* record, uint32_t) {
  const SingleRow* row = find(kSingles, id);
  return row ? ApiSingleGetBody(ctx, row->setting, record) : -1;
}

int32_t ApiStatusActionSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const SingleRow* row = find(kSingles, id);
  if (!row) return -1;
  // Merge printing needs the job binder beside the driver.
  if (id == 29 && !PdataIsCompanionInstalled(2, ctx)) return -1;
  if (ApiSingleSetBody(ctx, row->setting, record) != 1) return -1;
  // The item is looked up and saved after the set above, so the save works on the new value. A
  // refused value returns earlier and is not saved.
  ApiSaveActionItem(ctx->printer, ctx, ItemFind(ctx, row->setting), SfileGetPrinterIniPath(ctx));
  return 1;
}

int32_t ApiStatusGatedSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const GatedRow* row = find(kGated, id);
  // An unknown id or a capability without an answer is refused before the record is read.
  if (!row || !ApiCapabilityAnswers(ctx, row->capability)) return -1;
  if (row->needsMatching && raw(ctx, kItemColorMatching) == 0) return -1;
  // Per-object items leave here, so the save below is reached by single settings only.
  if (row->perObject) return ApiPerObjectSetBody(ctx, row->setting, record);
  if (ApiSingleSetBody(ctx, row->setting, record) != 1) return -1;
  // The preview answer is also saved under the printer's ini path, the same path ApiStatusGatedGet
  // loads it from before it answers.
  if (row->setting == kItemPreviewPrint)
    PdataSaveItem(ctx->printer, ctx, ItemFind(ctx, row->setting), SfileGetPrinterIniPath(ctx));
  return 1;
}

int32_t ApiStatusGatedVerify(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const GatedRow* row = find(kGated, id);
  if (!row) return -1;
  // Neither the capability nor colour matching is asked again here; the check only compares the
  // record with the stored values.
  return row->perObject ? ApiPerObjectVerifyBody(ctx, row->setting, record)
                        : ApiSingleVerifyBody(ctx, row->setting, record);
}

int32_t ApiStatusGatedGet(DrvContext* ctx, uint32_t id, void* record, uint32_t) {
  const GatedRow* row = find(kGated, id);
  // The capability is tested before the record, so even a size query fails for an item the model
  // does not offer. Colour matching, which a set may need, is not needed for reading.
  if (!row || !ApiCapabilityAnswers(ctx, row->capability)) return -1;
  if (row->perObject) return ApiPerObjectGetBody(ctx, row->setting, record);
  if (record && row->setting == kItemPreviewPrint) {
    // Another process may have stored a newer answer under the item's key.
    if (ContextItem* item = ItemFind(ctx, row->setting))
      ProfLoadItem(ctx, item, SfileGetPrinterIniPath(ctx), nullptr, nullptr);
  }
  return ApiSingleGetBody(ctx, row->setting, record);
}

int32_t ApiStatusSwitchSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const SwitchRow* row = find(kSwitches, id);
  return row ? ApiSwitchTrialSetBody(ctx, id, row->setting, record) : -1;
}

int32_t ApiStatusSwitchGet(DrvContext* ctx, uint32_t id, void* record, uint32_t) {
  const SwitchRow* row = find(kSwitches, id);
  return row ? ApiSwitchGetBody(ctx, id, row->setting, record) : -1;
}

int32_t ApiStatusManualTraySet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const uint32_t on = ApiRecordU32(record, kValueAt);
  // Off stores only the switch. The orientation field is neither checked nor stored, so the
  // earlier orientation stays.
  if (on == 0) {
    ItemSetRaw(ctx, kItemManualTrayOn, 0);
    return 1;
  }
  const uint32_t orientation = ApiRecordU32(record, kSecondAt);
  // Both values must pass before either is stored, so a bad orientation does not leave the tray
  // switched on.
  if (!ApiValueSelectable(ctx, kItemManualTrayOn, on) ||
      !ApiValueSelectable(ctx, kItemManualTrayOrientation, orientation))
    return -1;
  ItemSetRaw(ctx, kItemManualTrayOn, on);
  // The 32-bit field is widened with its sign: 0xFFFFFFFF is stored as -1, not as 4294967295.
  ItemSetRaw(ctx, kItemManualTrayOrientation, static_cast<uint64_t>(int64_t(int32_t(orientation))));
  return 1;
}

int32_t ApiStatusManualTrayVerify(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const uint32_t on = ApiRecordU32(record, kValueAt);
  if (on != static_cast<uint32_t>(raw(ctx, kItemManualTrayOn))) return -1;
  const uint32_t orientation = static_cast<uint32_t>(raw(ctx, kItemManualTrayOrientation));
  // The orientation counts only while the tray is on, to match the set, which ignores that field
  // when it switches off.
  if (on != 0 && ApiRecordU32(record, kSecondAt) != orientation) return -1;
  return 1;
}

int32_t ApiStatusManualTrayGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!record) return int32_t(kStatusCommonRecordSize);
  ApiRecordPutU32(record, kValueAt, static_cast<uint32_t>(raw(ctx, kItemManualTrayOn)));
  // The orientation is reported even while the tray is off, so a caller can see the one last
  // stored.
  ApiRecordPutU32(record, kSecondAt, static_cast<uint32_t>(raw(ctx, kItemManualTrayOrientation)));
  return int32_t(kStatusCommonRecordSize);
}

int32_t ApiStatusPerObjectSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const SwitchRow* row = find(kPerObject, id);
  if (!row) return -1;
  // The object has to stay alive through the call below, because `list` may point at a member of
  // it.
  const Bases bases(id, row->setting);
  return perObjectSet(ctx, bases.list, bases.count, record);
}

int32_t ApiStatusPerObjectVerify(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const SwitchRow* row = find(kPerObject, id);
  if (!row) return -1;
  const Bases bases(id, row->setting);
  return perObjectVerify(ctx, bases.list, bases.count, record);
}

int32_t ApiStatusPerObjectGet(DrvContext* ctx, uint32_t id, void* record, uint32_t) {
  const SwitchRow* row = find(kPerObject, id);
  if (!row) return -1;
  const Bases bases(id, row->setting);
  return perObjectGet(ctx, bases.list, bases.count, record);
}

int32_t ApiStatusMarginDependentSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const SingleRow* row = find(kSingles, id);
  // The row only supplies the setting, which is 80 for item 69; the margin gate and the switching
  // on are in the shared body.
  return row ? ApiMarginDependentSetBody(ctx, row->setting, record) : -1;
}

int32_t ApiStatusReadOnlyGet(DrvContext* ctx, uint32_t id, void* record, uint32_t) {
  if (id == 54) {
    // The capability is asked before the record is looked at, so a size query for item 54 is
    // refused too when there is no answer.
    if (!ApiCapabilityAnswers(ctx, 82)) return -1;
    if (record) {
      // Two settings make one level: mode 0 gives 0 whatever the secure setting holds, a non-zero
      // mode with secure 0 gives 1, and both non-zero give 2.
      const uint32_t level = raw(ctx, kItemAuthMode) == 0 ? 0 : raw(ctx, kItemAuthSecureMode) == 0 ? 1 : 2;
      ApiRecordPutU32(record, kValueAt, level);
    }
    return int32_t(kStatusCommonRecordSize);
  }
  if (id == 75) return ApiSingleGetBody(ctx, kItemReduceFont, record);
  return -1;
}
