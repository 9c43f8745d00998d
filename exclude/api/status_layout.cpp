// The layout, margin and finishing status items: scaling (11), N-up (14),
// duplex with binding margins (15), the shift margin (18), sorting (19),
// the margin-dependent edge corner, crop marks and creep margins (68, 70,
// 71), page separation (73), folding (79) and perfect binding (80).
//
// Records: the common 32-byte record (item 80: PerfectBindingRecord, 56
// bytes). Margins of 15, 18 and 71 travel in 0.1 mm whatever the display
// unit; item 80's lengths in the display unit. Every length converts in 64
// bits and a length whose dots do not fit an i32 is refused: a wrapped
// conversion would store a small margin the caller never asked for.
#include <climits>
#include <cstdlib>

#include "api/api_caps_internal.h"
#include "api/api_services.h"
#include "api/api_state.h"
#include "api/status_layout_ids.h"
#include "api/status_layout_kit.h"
#include "api/status_shared.h"
#include "settings/devmode_public.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/units.h"
#include "api/status_layout.h"

using namespace layout_kit;


// Settings (items.tsv).
using namespace layout_ids;

constexpr uint32_t kCommonRecordBytes = 32;
constexpr uint32_t kPerfectBindingBytes = 56;
// Item 79 has no switch field. This type value stands for folding off, in the set, the verify and
// the get alike.
constexpr uint32_t kFoldingOff = 255;

// Verify handlers ask this first, so an item id without a switch setting fails even when the
// record asks for off, which would otherwise pass at once.
static bool hasSwitch(uint32_t id) { return ApiFindSwitchSetting(id, nullptr) != 0; }

// A view onto the context's own devmode bytes, not a copy: it needs no freeing and is good only as
// long as that buffer is.
static DEVMODEW* publicRecord(DrvContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes); }

// A margin of the record in 0.1 mm, as dots the setting accepts.
static bool marginDots(DrvContext* ctx, WORD setting, uint32_t tenthMm, int32_t* dots) {
  // The order matters: the dots are tested against the setting only once the conversion has
  // succeeded, so a failed conversion is never judged by whatever the output holds. A tenthMm of
  // 50 means 5.0 mm.
  return tenthMmToDots(tenthMm, dots) && ApiValueSelectable(ctx, setting, static_cast<uint32_t>(*dots));
}

// Settings hold dots as unsigned 32-bit values; the cast brings back the sign before the
// conversion to 0.1 mm.
static uint32_t marginTenthMm(DrvContext* ctx, WORD setting) {
  return static_cast<uint32_t>(dotsToTenthMm(static_cast<int32_t>(stored(ctx, setting))));
}

// ---- 11 scale --------------------------------------------------------------------------

static bool scaleTakesH(uint32_t type) { return type == 1 || type == 3; }

// Tests each field that the type uses before the first store, so a refused record leaves the scale
// settings as they were. Type 1 uses the horizontal scale, type 3 both scales, and other types
// store only the type and the switch. For type 1 the vertical field is neither tested nor stored.
int32_t ApiScaleSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const uint32_t version = ApiGateSetVersion(id, record);
  if (!version) return -1;
  const uint32_t on = ApiRecordU32(record, 28);
  // Off clears only the switch. Type and scales stay in their settings, and the get goes on
  // reporting them.
  if (on == 0) {
    store(ctx, kFuncSelectScale, 0);
    return 1;
  }
  const uint32_t type = ApiRecordU32(record, 4), h = ApiRecordU32(record, 8), v = ApiRecordU32(record, 12), centring = ApiRecordU32(record, 16);
  if (!ApiValueSelectable(ctx, kScaleType, type)) return -1;
  if (scaleTakesH(type)) {
    if (!ApiValueSelectable(ctx, kScaleH, h)) return -1;
    if (type == 3 && !ApiValueSelectable(ctx, kScaleV, v)) return -1;
    // A version 1 record does not carry the centring, so its field at 16 is neither tested nor
    // stored.
    if (version >= 2 && !ApiValueSelectable(ctx, kScaleCentering, centring)) return -1;
  }
  store(ctx, kScaleType, type);
  if (scaleTakesH(type)) {
    store(ctx, kScaleH, h);
    if (type == 3) store(ctx, kScaleV, v);
    if (version >= 2) store(ctx, kScaleCentering, centring);
  }
  // The caller's own nonzero value is stored, not a normalised 1. The sync below comes last, when
  // type and switch are already in the settings.
  store(ctx, kFuncSelectScale, on);
  // Fit to paper: the scales follow the paper.
  if (type == 2) ItemSyncPaperItems(ctx, 1);
  return 1;
}

// Compares only what the set would have stored for this type. A record asking for off passes
// whatever the switch holds; one asking for on needs the switch set and the same type, then the
// scales that the type uses.
int32_t ApiScaleVerify(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  if (!hasSwitch(id)) return -1;
  if (ApiRecordU32(record, 28) == 0) return 1;
  const uint32_t version = ApiGateSetVersion(id, record);
  const uint32_t type = ApiRecordU32(record, 4);
  if (!stored(ctx, kFuncSelectScale) || stored(ctx, kScaleType) != type) return -1;
  if (!scaleTakesH(type)) return 1;
  if (stored(ctx, kScaleH) != ApiRecordU32(record, 8)) return -1;
  if (type == 3 && stored(ctx, kScaleV) != ApiRecordU32(record, 12)) return -1;
  // The centring is compared where the set stored it: types 1 and 3.
  if (version >= 2 && stored(ctx, kScaleCentering) != ApiRecordU32(record, 16)) return -1;
  return 1;
}

// A null record is a question for the size and returns before anything is read or synced. With a
// record and type 2 the call also changes settings, since it recomputes the scales, so it is not a
// pure read.
int32_t ApiScaleGet(DrvContext* ctx, uint32_t, void* record, uint32_t asked) {
  if (!record) return kCommonRecordBytes;
  const uint32_t type = stored(ctx, kScaleType);
  ApiRecordPutU32(record, 4, type);
  // Fit to paper reports the fitted scales; the recomputed scales stay in
  // the settings.
  if (type == 2) ItemSyncPaperItems(ctx, 1);
  // The scales must be read after the sync above; read earlier, they would be those of the
  // previous paper.
  ApiRecordPutU32(record, 8, stored(ctx, kScaleH));
  ApiRecordPutU32(record, 12, stored(ctx, kScaleV));
  // The get has no gate: any version up to the item's fills its fields.
  if (asked == 0 || asked >= 2) ApiRecordPutU32(record, 16, stored(ctx, kScaleCentering));
  ApiRecordPutU32(record, 28, stored(ctx, kFuncSelectScale));
  return kCommonRecordBytes;
}

// ---- 14 N-up ---------------------------------------------------------------------------

// The N-up kind of a type; 0 for a type outside the table. `late`: the
// types offered from interface version 15.
static uint32_t nupKindOf(uint32_t type, bool* late) {
  *late = false;
  // Several types share one kind: 33, 34, 37 and 38 all give kind 2. The 0 of the default case
  // tells the set handler to leave the stored kind alone.
  switch (type) {
    case 1: case 2: case 3: return 1;
    case 33: case 34: case 37: case 38: return 2;
    case 65: case 66: case 69: case 70: return 3;
    case 97: case 98: case 101: case 102: return 4;
    case 129: case 130: *late = true; return 11;
    case 161: case 162: case 163: *late = true; return 10;
    case 32769: case 32770: case 32771: case 32772: return 9;
    default: return 0;
  }
}

// Types from this value up take no line setting: the set ignores their line field and the verify
// does not compare it.
constexpr uint32_t kPosterTypes = 32769;

// Unlike the other set handlers here, this one stores a setting, the kind, before its checks are
// finished, because the trial of the type has to run with the matching kind in place. Each refusal
// after that store must therefore go through the branch that puts the old kind back.
int32_t ApiNupSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const uint32_t version = ApiGateSetVersion(id, record);
  if (!version) return -1;
  const uint32_t type = ApiRecordU32(record, 4), line = ApiRecordU32(record, 8), on = ApiRecordU32(record, 28);
  // Stands before the test for off, so while the kind is locked a record with type 0 is refused
  // even when it only asks to switch N-up off.
  if (ItemIsNupKindLocked(ctx) && type == 0) return -1;
  if (on == 0) {
    store(ctx, kFuncSelectNup, 0);
    return 1;
  }
  if (!ApiValueSelectable(ctx, kNupType, type)) return -1;
  // Read before the kind can change, since this is the value a failed trial restores.
  const uint32_t oldKind = stored(ctx, kNupKind);
  bool late = false;
  if (const uint32_t kind = nupKindOf(type, &late)) {
    // Types 129, 130 and 161 to 163 are refused when the interface version in effect is below 15.
    // Nothing has been stored yet, so a plain return is enough here and on the next line.
    if (late && ApiVersionInEffect() < 15) return -1;
    if (!ApiValueSelectable(ctx, kNupKind, kind)) return -1;
    store(ctx, kNupKind, kind);
  }
  // A version 1 record has no line field. For example, type 33 takes the line from a version 2
  // record but not from a version 1 record.
  const bool takesLine = version >= 2 && type < kPosterTypes;
  // The line is tested only if the trial succeeds. Both failures share one branch so that neither
  // can leave the new kind beside the old type.
  if (ApiTrialApply(ctx, id, kFuncSelectNup, kNupType, type) != 1 || (takesLine && !ApiValueSelectable(ctx, kNupLine, line))) {
    store(ctx, kNupKind, oldKind);
    return -1;
  }
  store(ctx, kNupType, type);
  if (takesLine) store(ctx, kNupLine, line);
  store(ctx, kFuncSelectNup, on);
  return 1;
}

// For an N-up record that asks for on, the switch must be set; the line is compared only where the
// set handler would have stored it.
int32_t ApiNupVerify(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  if (!hasSwitch(id)) return -1;
  if (ApiRecordU32(record, 28) == 0) return 1;
  if (!stored(ctx, kFuncSelectNup)) return -1;
  // The type itself is not compared: the rules may turn it into its kind's
  // neighbour, and that is reported through the changed items.
  if (ApiGateSetVersion(id, record) < 2 || ApiRecordU32(record, 4) >= kPosterTypes) return 1;
  return stored(ctx, kNupLine) == ApiRecordU32(record, 8) ? 1 : -1;
}

// The gate picks the size and the version for the one asked. A negative size is passed on as the
// failure, and a null record gets the size alone.
int32_t ApiNupGet(DrvContext* ctx, uint32_t id, void* record, uint32_t asked) {
  uint32_t version = 0;
  const int32_t size = ApiGateGetSize(ctx, id, asked, &version);
  if (size < 0 || !record) return size;
  ApiRecordPutU32(record, 4, stored(ctx, kNupType));
  if (version >= 2) ApiRecordPutU32(record, 8, stored(ctx, kNupLine));
  ApiRecordPutU32(record, 28, stored(ctx, kFuncSelectNup));
  return size;
}

// ---- 15 duplex -------------------------------------------------------------------------

// While the duplex lock holds, the type must be one capability 104 lists.
// 1 listed, 0 not (or an empty list), -1 the list could not be allocated.
static int32_t lockedDuplexListed(DrvContext* ctx, uint32_t type) {
  // The first call, with no buffer, only counts. The count sizes the buffer and is checked for
  // being positive before it is cast to size_t, so a negative answer cannot turn into a huge
  // allocation.
  const int32_t count = ApiCapsComposite(ctx, 104, nullptr);
  if (count <= 0) return 0;
  auto* list = static_cast<uint32_t*>(SysAllocZero(size_t(count) * sizeof(uint32_t)));
  if (!list) return -1;
  // The list is filled from the same settings it was counted from; a fill
  // that answers otherwise is not read.
  const int32_t filled = ApiCapsComposite(ctx, 104, list);
  int32_t found = 0;
  // The condition on the fill count is part of the loop test, so a mismatch reads no entry, leaves
  // found at 0 and still reaches the release of the list.
  for (int32_t i = 0; filled == count && i < count; ++i)
    if (list[i] == type) found = 1;
  SysFreeBlock(list);
  return found;
}

// Type and both margins are checked and converted before the first store, so a refusal further
// down cannot leave a new type beside old margins. The public devmode record is updated on both
// the on and the off path, to keep it in step with the settings.
int32_t ApiDuplexSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const uint32_t type = ApiRecordU32(record, 4), on = ApiRecordU32(record, 28);
  // The lock is tested before the switch, so even a record that turns duplex off must carry a
  // listed type while the lock holds.
  if (ItemIsDuplexLocked(ctx)) {
    const int32_t listed = lockedDuplexListed(ctx, type);
    // Only a failed allocation records a context error here; a type that is not listed returns -1
    // without one.
    if (listed < 0) ApiSetContextError(ctx, kApiErrGeneral);
    if (listed != 1) return -1;
  }
  if (on == 0) {
    store(ctx, kFuncSelectDuplex, 0);
    // Must follow the store, because the public record's duplex field is derived from the settings
    // as they now stand.
    DmSetDuplexFromItems(publicRecord(ctx), ctx);
    return 1;
  }
  if (!ApiValueSelectable(ctx, kDuplexType, type)) return -1;
  if (ApiTrialApply(ctx, id, kFuncSelectDuplex, kDuplexType, type) != 1) return -1;
  int32_t odd = 0, even = 0;
  const bool margins = ApiDuplexTypeHasMargins(type) != 0;
  // The margin fields are looked at only for types that have margins. For other types, whatever
  // the caller left at 8 and 12 cannot cause a refusal.
  if (margins && (!marginDots(ctx, kMarginOdd, ApiRecordU32(record, 8), &odd) ||
                  !marginDots(ctx, kMarginEven, ApiRecordU32(record, 12), &even)))
    return -1;
  store(ctx, kDuplexType, type);
  store(ctx, kFuncSelectDuplex, on);
  DmSetDuplexFromItems(publicRecord(ctx), ctx);
  // Binding margins count only with the margin function on, so it is switched on with them. A type
  // without margins leaves the function and both margins untouched.
  if (margins) {
    store(ctx, kFuncSelectMargin, 1);
    store(ctx, kMarginOdd, static_cast<uint32_t>(odd));
    store(ctx, kMarginEven, static_cast<uint32_t>(even));
  }
  return 1;
}

// With the margin function off both margins are reported as 0, although the dots remain in their
// settings. A caller therefore sees the margins in effect, not the remembered ones.
int32_t ApiDuplexGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!record) return kCommonRecordBytes;
  const bool margin = stored(ctx, kFuncSelectMargin) != 0;
  ApiRecordPutU32(record, 4, stored(ctx, kDuplexType));
  ApiRecordPutU32(record, 8, margin ? marginTenthMm(ctx, kMarginOdd) : 0);
  ApiRecordPutU32(record, 12, margin ? marginTenthMm(ctx, kMarginEven) : 0);
  ApiRecordPutU32(record, 28, stored(ctx, kFuncSelectDuplex));
  return kCommonRecordBytes;
}

// ---- 18 shift margin -------------------------------------------------------------------

int32_t ApiShiftMarginSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const uint32_t dir = ApiRecordU32(record, 4);
  int32_t x = 0, y = 0;
  if (!ApiValueSelectable(ctx, kShiftDir, dir) || !marginDots(ctx, kShiftMarginX, ApiRecordU32(record, 8), &x) ||
      !marginDots(ctx, kShiftMarginY, ApiRecordU32(record, 12), &y))
    return -1;
  // Even a record with both shifts 0 reaches these stores and ends with the margin function on;
  // this item has no way to switch it off.
  store(ctx, kShiftDir, dir);
  store(ctx, kShiftMarginX, static_cast<uint32_t>(x));
  store(ctx, kShiftMarginY, static_cast<uint32_t>(y));
  // The record carries no switch: a shift is a margin switched on.
  store(ctx, kFuncSelectMargin, 1);
  return 1;
}

// Shifts read as 0 while the margin function is off, but the direction is reported as stored
// either way.
int32_t ApiShiftMarginGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!record) return kCommonRecordBytes;
  const bool margin = stored(ctx, kFuncSelectMargin) != 0;
  ApiRecordPutU32(record, 4, stored(ctx, kShiftDir));
  ApiRecordPutU32(record, 8, margin ? marginTenthMm(ctx, kShiftMarginX) : 0);
  ApiRecordPutU32(record, 12, margin ? marginTenthMm(ctx, kShiftMarginY) : 0);
  return kCommonRecordBytes;
}

// ---- 19 sort ---------------------------------------------------------------------------

int32_t ApiSortSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const uint32_t version = ApiGateSetVersion(id, record);
  if (!version) return -1;
  const uint32_t on = ApiRecordU32(record, 28);
  // An off record skips the whole block: its type and sheet fields are not tested, and the earlier
  // choices stay stored behind the cleared switch.
  if (on != 0) {
    const uint32_t type = ApiRecordU32(record, 4), sheet = ApiRecordU32(record, 8), cycle = ApiRecordU32(record, 12);
    // Separation sheets need both a version 2 record and an answer to capability 76. If either is
    // missing, the fields at 8 and 12 are ignored, not refused.
    const bool sheets = version >= 2 && ApiCapabilityAnswers(ctx, 76);
    if (!ApiValueSelectable(ctx, kSortType, type)) return -1;
    // The cycle matters only with sheet 1. A record with sheet 0 and cycle 9 passes this test, and
    // its 9 is not stored.
    if (sheets && (!ApiValueSelectable(ctx, kSeparationSheet, sheet) || (sheet == 1 && !ApiValueSelectable(ctx, kSeparationCycle, cycle))))
      return -1;
    store(ctx, kSortType, type);
    if (sheets) {
      store(ctx, kSeparationSheet, sheet);
      if (sheet == 1) store(ctx, kSeparationCycle, cycle);
    }
  }
  store(ctx, kFuncSelectSort, on);
  return 1;
}

// Compares the switch and, under the same two conditions as the set, the separation sheet. Type
// and cycle are not compared.
int32_t ApiSortVerify(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  if (!hasSwitch(id)) return -1;
  if (ApiRecordU32(record, 28) == 0) return 1;
  if (!stored(ctx, kFuncSelectSort)) return -1;
  if (ApiGateSetVersion(id, record) < 2 || !ApiCapabilityAnswers(ctx, 76)) return 1;
  return stored(ctx, kSeparationSheet) == ApiRecordU32(record, 8) ? 1 : -1;
}

int32_t ApiSortGet(DrvContext* ctx, uint32_t id, void* record, uint32_t asked) {
  uint32_t version = 0;
  const int32_t size = ApiGateGetSize(ctx, id, asked, &version);
  if (size < 0 || !record) return size;
  ApiRecordPutU32(record, 4, stored(ctx, kSortType));
  if (version >= 2) {
    const bool sheets = ApiCapabilityAnswers(ctx, 76);
    // Without capability 76 the two fields are written as 0, so a caller does not see stored
    // values that the set would not accept from it.
    ApiRecordPutU32(record, 8, sheets ? stored(ctx, kSeparationSheet) : 0);
    ApiRecordPutU32(record, 12, sheets ? stored(ctx, kSeparationCycle) : 0);
  }
  ApiRecordPutU32(record, 28, stored(ctx, kFuncSelectSort));
  return size;
}

// ---- 68, 70, 71: items that need the margin function -----------------------------------

int32_t ApiEdgeCornerSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  // The gate comes first, so without the margin function available even a request for off is
  // refused.
  if (!ApiMarginGate(ctx)) return -1;
  const uint32_t position = ApiRecordU32(record, 4), on = ApiRecordU32(record, 28);
  // Off clears the corner's own switch only. The margin function stays as it is, since other items
  // such as the shift margin share it.
  if (on == 0) {
    store(ctx, kFunc2EdgeCorner, 0);
    return 1;
  }
  if (!ApiValueSelectable(ctx, kCornerPosi, position)) return -1;
  // The corner depends on the margin function, so switching it on brings the function with it.
  store(ctx, kFuncSelectMargin, 1);
  store(ctx, kFunc2EdgeCorner, on);
  store(ctx, kCornerPosi, position);
  return 1;
}

int32_t ApiEdgeCornerVerify(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  if (ApiRecordU32(record, 28) == 0) return 1;
  // The conditional binds last: both the switch and the position must match for 1. An off record
  // has already passed above.
  return stored(ctx, kFunc2EdgeCorner) && stored(ctx, kCornerPosi) == ApiRecordU32(record, 4) ? 1 : -1;
}

int32_t ApiEdgeCornerGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!record) return kCommonRecordBytes;
  ApiRecordPutU32(record, 4, stored(ctx, kCornerPosi));
  ApiRecordPutU32(record, 28, stored(ctx, kFunc2EdgeCorner));
  return kCommonRecordBytes;
}

// The first field is itself the value of the crops setting, not a switch, so there is no separate
// off path: any accepted value, 0 included if selectable, also turns the margin function on. The
// second field is tested and stored only when the first is 1.
int32_t ApiCropsSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  if (!ApiMarginGate(ctx)) return -1;
  const uint32_t crops = ApiRecordU32(record, 4), first = ApiRecordU32(record, 8);
  if (!ApiValueSelectable(ctx, kFuncSelectCrops, crops) || (crops == 1 && !ApiValueSelectable(ctx, kFuncSelectCropsFirst, first)))
    return -1;
  store(ctx, kFuncSelectCrops, crops);
  if (crops == 1) store(ctx, kFuncSelectCropsFirst, first);
  store(ctx, kFuncSelectMargin, 1);
  return 1;
}

int32_t ApiCropsVerify(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const uint32_t crops = ApiRecordU32(record, 4);
  if (stored(ctx, kFuncSelectCrops) != crops) return -1;
  // The conditional covers the whole test: with crops other than 1 the second setting is not
  // compared, because the set did not store it.
  return crops != 1 || stored(ctx, kFuncSelectCropsFirst) == ApiRecordU32(record, 8) ? 1 : -1;
}

int32_t ApiCropsGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!record) return kCommonRecordBytes;
  ApiRecordPutU32(record, 4, stored(ctx, kFuncSelectCrops));
  ApiRecordPutU32(record, 8, stored(ctx, kFuncSelectCropsFirst));
  return kCommonRecordBytes;
}

// Both margins must convert and be accepted before either is stored. The margin function is
// switched on with them because the get reports 0 for both while it is off.
int32_t ApiCreepMarginSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  if (!ApiMarginGate(ctx)) return -1;
  int32_t inside = 0, outside = 0;
  if (!marginDots(ctx, kCreepInside, ApiRecordU32(record, 4), &inside) ||
      !marginDots(ctx, kCreepOutside, ApiRecordU32(record, 8), &outside))
    return -1;
  store(ctx, kCreepInside, static_cast<uint32_t>(inside));
  store(ctx, kCreepOutside, static_cast<uint32_t>(outside));
  store(ctx, kFuncSelectMargin, 1);
  return 1;
}

// Compares in 0.1 mm, the unit of the record, after converting the stored dots back. Unlike the
// get, it does not consult the margin switch.
int32_t ApiCreepMarginVerify(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  return marginTenthMm(ctx, kCreepInside) == ApiRecordU32(record, 4) && marginTenthMm(ctx, kCreepOutside) == ApiRecordU32(record, 8)
             ? 1
             : -1;
}

int32_t ApiCreepMarginGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!record) return kCommonRecordBytes;
  const bool margin = stored(ctx, kFuncSelectMargin) != 0;
  ApiRecordPutU32(record, 4, margin ? marginTenthMm(ctx, kCreepInside) : 0);
  ApiRecordPutU32(record, 8, margin ? marginTenthMm(ctx, kCreepOutside) : 0);
  return kCommonRecordBytes;
}

// ---- 73 page separation ----------------------------------------------------------------

constexpr uint32_t kFuncBitPageSeparation = 0x200;

int32_t ApiPageSeparationSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const uint32_t v = ApiRecordU32(record, 4);
  // Only 0 and 1 are accepted, and neither is when the function bit is missing.
  if (!ApiTestFuncBits(ctx, kFuncBitPageSeparation) || v > 1) return -1;
  store(ctx, kFunc2PageSeparation, v);
  return 1;
}

int32_t ApiPageSeparationVerify(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  return stored(ctx, kFunc2PageSeparation) == ApiRecordU32(record, 4) ? 1 : -1;
}

int32_t ApiPageSeparationGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  // The function bit is tested before the null record, so without it even the question for the
  // size is answered with -1.
  if (!ApiTestFuncBits(ctx, kFuncBitPageSeparation)) return -1;
  if (!record) return kCommonRecordBytes;
  ApiRecordPutU32(record, 4, stored(ctx, kFunc2PageSeparation));
  return kCommonRecordBytes;
}

// ---- 79 folding ------------------------------------------------------------------------

constexpr WORD kFoldingFlags[3] = {kFoldingPunch, kFoldingCorner, kFoldingStamp};

// The sub-type setting of folding types 5, 6 and 7; 0 for the others.
static WORD foldingSubType(uint32_t type) {
  // The result is the id of the setting that holds the sub-type. Callers treat 0 as none and then
  // neither test nor store the record's sub-type field.
  switch (type) {
    case 5: return kFoldingLongFan;
    case 6: return kFoldingCustom;
    case 7: return kFoldingProgram;
    default: return 0;
  }
}

// All checks run before the first store, so a refused type or flag leaves folding as it was.
// Switching off needs no check and keeps the type, flags and sub-type in their settings.
int32_t ApiFoldingSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const uint32_t type = ApiRecordU32(record, 4), sub = ApiRecordU32(record, 8), flags = ApiRecordU32(record, 12);
  if (type == kFoldingOff) {
    store(ctx, kFunc2Folding, 0);
    return 1;
  }
  if (!ApiValueSelectable(ctx, kFunc2Folding, 1)) return -1;
  // Bits 0, 1 and 2 stand for punch, corner and stamp, in the order of kFoldingFlags. Flags 5 asks
  // for punch and stamp on and corner off. A cleared bit is tested too, as value 0, and higher
  // bits are ignored.
  for (int i = 0; i < 3; ++i)
    if (!ApiValueSelectable(ctx, kFoldingFlags[i], (flags >> i) & 1)) return -1;
  if (!ApiValueSelectable(ctx, kFoldingType, type)) return -1;
  const WORD subSetting = foldingSubType(type);
  if (subSetting && !ApiValueSelectable(ctx, subSetting, sub)) return -1;
  store(ctx, kFunc2Folding, 1);
  for (int i = 0; i < 3; ++i) store(ctx, kFoldingFlags[i], (flags >> i) & 1);
  store(ctx, kFoldingType, type);
  if (subSetting) store(ctx, subSetting, sub);
  return 1;
}

int32_t ApiFoldingVerify(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  if (!hasSwitch(id)) return -1;
  // Compares only the switch; type, flags and sub-type are not checked.
  return ApiRecordU32(record, 4) == kFoldingOff || stored(ctx, kFunc2Folding) ? 1 : -1;
}

int32_t ApiFoldingGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!record) return kCommonRecordBytes;
  // With folding off the type becomes 255, for which foldingSubType gives 0, so the sub-type field
  // is 0 as well. The flags are still reported from their settings.
  const uint32_t type = stored(ctx, kFunc2Folding) ? stored(ctx, kFoldingType) : kFoldingOff;
  const WORD subSetting = foldingSubType(type);
  uint32_t flags = 0;
  for (int i = 0; i < 3; ++i)
    if (stored(ctx, kFoldingFlags[i]) == 1) flags |= 1u << i;
  ApiRecordPutU32(record, 4, type);
  ApiRecordPutU32(record, 8, subSetting ? stored(ctx, subSetting) : 0);
  ApiRecordPutU32(record, 12, flags);
  return kCommonRecordBytes;
}

// ---- 80 perfect binding ----------------------------------------------------------------

namespace {

// The record's length fields: offset and setting.
struct BindLength {
  size_t offset;
  WORD setting;
};
// Each pair ties a byte offset to its setting, so set, verify and get cannot disagree about a
// field's place. The last one starts at 52 and takes 4 bytes, which ends exactly at the record's
// 56.
constexpr BindLength kAdjustVertical{28, kAjstPosVer}, kAdjustHorizontal{32, kAjstPosHor}, kCutHead{36, kCutPosHead},
    kCutTail{40, kCutPosTail}, kCutFore{44, kCutPosFore}, kCutWidth{48, kCutPosWidth}, kCutAdjust{52, kCutPosAdjst};

// The lengths each binding option carries besides the two adjustments.
struct BindOption {
  // Only the first count entries are meaningful; the rest are zeroed, so loops must stop at count.
  BindLength lengths[3];
  int count;
};

}  // namespace
static const BindOption* bindOption(uint32_t option) {
  static const BindOption kOptions[4] = {
      {{kCutFore}, 1}, {{kCutWidth}, 1}, {{kCutHead, kCutTail, kCutFore}, 3}, {{kCutAdjust}, 1}};
  // Options start at 1 and the table at 0: option 3 reads kOptions[2], the head, tail and fore
  // cuts. Anything outside 1 to 4 gives null, which callers must test.
  return option >= 1 && option <= 4 ? &kOptions[option - 1] : nullptr;
}

// The three signed adjustments take the range test; the cuts the value test.
static bool bindLengthPasses(DrvContext* ctx, const BindLength& l, int32_t dots) {
  // The value test takes an unsigned number, in which -10 would arrive as 4294967286. The
  // adjustments may be negative, so they go to the test that takes signed dots.
  const bool ranged = l.setting == kAjstPosVer || l.setting == kAjstPosHor || l.setting == kCutPosAdjst;
  if (ranged) return ExcCheckItemInRange(l.setting, dots, ctx) == 1;
  return ApiValueSelectable(ctx, l.setting, static_cast<uint32_t>(dots));
}

// A length of the record into the dots the store will hold, checked.
static bool bindLengthDots(DrvContext* ctx, const void* record, const BindLength& l, int32_t* dots) {
  // The field is read as signed, and the check sees the dots only after a successful conversion.
  return displayToDots(ctx, static_cast<int32_t>(ApiRecordU32(record, l.offset)), dots) && bindLengthPasses(ctx, l, *dots);
}

// Converts and checks each field the chosen option uses, keeps the dots in locals, and only then
// stores. A record that fails at its last length therefore changes nothing. Cuts that belong to
// other options are neither checked nor cleared.
int32_t ApiPerfectBindSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  if (ApiRecordU32(record, 4) == 0) {
    store(ctx, kFunc2PerfectBind, 0);
    return 1;
  }
  const uint32_t body = ApiRecordU32(record, 8), position = ApiRecordU32(record, 12), option = ApiRecordU32(record, 16),
                 finished = ApiRecordU32(record, 20), tray = ApiRecordU32(record, 24);
  if (!ApiValueSelectable(ctx, kBodyPrint, body) || !ApiValueSelectable(ctx, kPerfectBindPos, position) ||
      !ApiValueSelectable(ctx, kPerfectBindTray, tray))
    return -1;
  // The dots checked are the dots stored: each length converts once, from
  // the display unit, as the store and the get read it.
  int32_t vertical = 0, horizontal = 0;
  if (!bindLengthDots(ctx, record, kAdjustVertical, &vertical) ||
      !bindLengthDots(ctx, record, kAdjustHorizontal, &horizontal))
    return -1;
  const BindOption* chosen = bindOption(option);
  // Both tests are needed: an option the setting accepts must also have an entry in the table
  // before its lengths can be walked.
  if (!ApiValueSelectable(ctx, kPerfectBindOpt, option) || !chosen) return -1;
  // Three slots match the largest option, number 3; the index runs alongside chosen->lengths here
  // and in the store loop at the end.
  int32_t dots[3] = {};
  for (int i = 0; i < chosen->count; ++i)
    if (!bindLengthDots(ctx, record, chosen->lengths[i], &dots[i])) return -1;
  // The finished size belongs to option 4 alone. With options 1 to 3 the field is ignored and the
  // stored size stays.
  if (option == 4 && !ApiValueSelectable(ctx, kFinishedSize, finished)) return -1;

  store(ctx, kFunc2PerfectBind, 1);
  store(ctx, kBodyPrint, body);
  store(ctx, kPerfectBindPos, position);
  store(ctx, kPerfectBindTray, tray);
  store(ctx, kAjstPosVer, static_cast<uint32_t>(vertical));
  store(ctx, kAjstPosHor, static_cast<uint32_t>(horizontal));
  store(ctx, kPerfectBindOpt, option);
  if (option == 4) store(ctx, kFinishedSize, finished);
  for (int i = 0; i < chosen->count; ++i) store(ctx, chosen->lengths[i].setting, static_cast<uint32_t>(dots[i]));
  return 1;
}

// Compares the lengths of the option in the record, not the rest, so cuts left over from an
// earlier option cause no failure. The finished size is not compared.
int32_t ApiPerfectBindVerify(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  if (!hasSwitch(id)) return -1;
  if (ApiRecordU32(record, 4) == 0) return 1;
  if (!stored(ctx, kFunc2PerfectBind)) return -1;
  const uint32_t option = ApiRecordU32(record, 16);
  if (stored(ctx, kBodyPrint) != ApiRecordU32(record, 8) || stored(ctx, kPerfectBindPos) != ApiRecordU32(record, 12) ||
      stored(ctx, kPerfectBindTray) != ApiRecordU32(record, 24) || stored(ctx, kPerfectBindOpt) != option)
    return -1;
  // Reads the setting back in display units, the same way the get does, so the comparison is made
  // in the unit the caller sent.
  auto same = [&](const BindLength& l) { return ItemGetInDisplayUnits(ctx, l.setting, 0) == static_cast<int32_t>(ApiRecordU32(record, l.offset)); };
  if (!same(kAdjustVertical) || !same(kAdjustHorizontal)) return -1;
  const BindOption* chosen = bindOption(option);
  // An option outside the table has no cuts to compare, and the null test then skips the loop.
  for (int i = 0; chosen && i < chosen->count; ++i)
    if (!same(chosen->lengths[i])) return -1;
  return 1;
}

// Reports all seven lengths whatever option is stored, so the cuts of options not chosen show what
// their settings last held. Lengths come back in the display unit, as the set expects them.
int32_t ApiPerfectBindGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!record) return kPerfectBindingBytes;
  ApiRecordPutU32(record, 4, stored(ctx, kFunc2PerfectBind));
  ApiRecordPutU32(record, 8, stored(ctx, kBodyPrint));
  ApiRecordPutU32(record, 12, stored(ctx, kPerfectBindPos));
  ApiRecordPutU32(record, 16, stored(ctx, kPerfectBindOpt));
  ApiRecordPutU32(record, 20, stored(ctx, kFinishedSize));
  ApiRecordPutU32(record, 24, stored(ctx, kPerfectBindTray));
  for (const BindLength& l : {kAdjustVertical, kAdjustHorizontal, kCutHead, kCutTail, kCutFore, kCutWidth, kCutAdjust})
    ApiRecordPutU32(record, l.offset, static_cast<uint32_t>(ItemGetInDisplayUnits(ctx, l.setting, 0)));
  return kPerfectBindingBytes;
}
