// Status items of colour and resolution: the resolution (34), the colour
// planes (35), the colour mode with its value 255 (39), the colour macros
// and the user quality sets they name (262), toner save (264) and the
// colour-matching mode with the profile numbers (269).
//
// A quality set that cannot be loaded or saved fails the set with error
// 100: the settings would otherwise keep whatever the last set left while
// the item reports the set's macro.
#include <cstring>

#include "api/api_caps.h"
#include "api/api_services.h"
#include "api/api_status.h"
#include "api/api_subcommands.h"
#include "api/status_colour_ids.h"
#include "api/status_records.h"
#include "api/status_shared.h"
#include "model/caps_resolutions.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_public.h"
#include "settings/item.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"

namespace {

using namespace colour_ids;

// rdmUserPrintMacro: 32 + n names quality set n, 160 the interface's own
// set 128.
constexpr uint32_t kFirstQualityMacro = 32;
constexpr uint32_t kInterfaceMacro = 160;
constexpr int kInterfaceQualitySet = 128;
// Values of rdmColorMatchingMode from 200 on name the colour profiles.
constexpr int32_t kFirstProfileMode = 200;
constexpr uint32_t kAllColourValue = 255;

uint32_t raw32(DrvContext* ctx, WORD id) { return static_cast<uint32_t>(ItemGetRaw(ctx, id, nullptr)); }
void store(DrvContext* ctx, WORD id, uint32_t value) { ItemSetRaw(ctx, id, value); }
bool selectable(DrvContext* ctx, WORD id, uint32_t value) { return ApiValueSelectable(ctx, id, value); }

StatusCommonRecord readCommon(const void* record) {
  StatusCommonRecord r;
  std::memcpy(&r, record, sizeof r);
  return r;
}

int32_t refuse(DrvContext* ctx, uint32_t code) {
  ApiSetContextError(ctx, code);
  return -1;
}

// A capability's query handler asked directly (no dispatch gates), as the
// colour items ask the macro and toner-save capabilities.
int32_t askDirect(DrvContext* ctx, uint32_t capability, void* buffer) {
  const CapsItemDef* row = ApiFindCapsItem(capability);
  if (!row || !row->enabled || !row->query) return -1;
  return row->query(ctx, capability, buffer);
}
bool answers(int32_t answer) { return answer != -1 && answer != 0; }

// The per-object value at offset 8, sign-extended.
uint32_t objectValue(const void* record) {
  int16_t v;
  std::memcpy(&v, static_cast<const BYTE*>(record) + 8, 2);
  return static_cast<uint32_t>(static_cast<int32_t>(v));
}

// Whether capability 61's list (the colour modes, 255 among them when the
// model ini's "ZELTAPIFunc1" has bit 2) holds 255. A list that is empty or
// cannot be had refuses.
bool allColourListed(DrvContext* ctx) {
  const int32_t count = askDirect(ctx, 61, nullptr);
  if (count <= 0) return false;
  auto* values = static_cast<uint32_t*>(SysAllocZero(sizeof(uint32_t) * static_cast<size_t>(count)));
  if (!values) return false;
  const int32_t filled = askDirect(ctx, 61, values);
  bool found = false;
  for (int32_t i = 0; i < filled && i < count && !found; ++i) found = values[i] == kAllColourValue;
  SysFreeBlock(values);
  return found;
}

// Quality set `macro` - 32 into the settings; false when the macro names
// no set or the set does not load.
bool loadQualityOfMacro(DrvContext* ctx, uint32_t macro) {
  if (macro < kFirstQualityMacro) return false;
  return UlistLoadQualityByIndex(ctx, static_cast<int>(macro - kFirstQualityMacro)) != 0;
}

}  // namespace

// ---- Item 34 -----------------------------------------------------------------------------

int32_t ApiStatusResolutionSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const StatusCommonRecord r = readCommon(record);
  const int k = LockCheckResolutionNode(ctx);
  if (k == -1) return refuse(ctx, kApiErrGeneral);
  if (k == 1) {
    if (!selectable(ctx, kResolutionBoth, r.value)) return -1;
    store(ctx, kResolutionBoth, r.value);
    ApiRunResolutionTransact(ctx);
  } else {
    const ResolutionEntry* entry = CapsFindResolutionEntry(static_cast<int32_t>(r.value & 0xFFFF));
    if (!entry) return refuse(ctx, kApiErrGeneral);
    if (!selectable(ctx, kResolutionW, entry->xdpi)) return -1;
    store(ctx, kResolutionW, entry->xdpi);
  }
  DmSetQualityFromResolution(reinterpret_cast<DEVMODEW*>(CtxGetDevmode(ctx)), ctx);
  return 1;
}

int32_t ApiStatusResolutionGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  const int k = LockCheckResolutionNode(ctx);
  if (k == -1) return refuse(ctx, kApiErrGeneral);
  if (!record) return 32;
  uint32_t code = 0;
  if (k == 1) {
    code = raw32(ctx, kResolutionBoth);
  } else {
    const auto dpi = static_cast<int32_t>(static_cast<int16_t>(raw32(ctx, kResolutionW)));
    code = CapsFindResolutionCodeXY(dpi, dpi);
    if (!code) return -1;
  }
  ApiRecordPutU32(record, 4, code);
  return 32;
}

// ---- Item 35 -----------------------------------------------------------------------------

namespace {
constexpr WORD kPlanes[4] = {kPlaneCyan, kPlaneMagenta, kPlaneYellow, kPlaneBlack};
}

int32_t ApiStatusPlanesSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  uint32_t v[4];
  for (int i = 0; i < 4; ++i) v[i] = ApiRecordU32(record, 4 + 4 * size_t(i));
  if ((v[0] | v[1] | v[2] | v[3]) == 0) return -1;
  for (int i = 0; i < 4; ++i)
    if (!selectable(ctx, kPlanes[i], v[i])) return -1;
  for (int i = 0; i < 4; ++i) store(ctx, kPlanes[i], v[i]);
  return 1;
}

int32_t ApiStatusPlanesVerify(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  for (int i = 0; i < 4; ++i)
    if (raw32(ctx, kPlanes[i]) != ApiRecordU32(record, 4 + 4 * size_t(i))) return -1;
  return 1;
}

int32_t ApiStatusPlanesGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!record) return 32;
  for (int i = 0; i < 4; ++i) ApiRecordPutU32(record, 4 + 4 * size_t(i), raw32(ctx, kPlanes[i]));
  return 32;
}

// ---- Item 39 -----------------------------------------------------------------------------

int32_t ApiStatusColourModeSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const uint32_t v = objectValue(record);
  if (!selectable(ctx, kColorMode, v)) return -1;
  if (v == kAllColourValue) {
    if (!allColourListed(ctx)) return -1;
    // Per-object colour mode 255 is for images only.
    if (raw32(ctx, kAdjustMode) == 1 && raw32(ctx, kAdjustObject) != 2) return -1;
  }
  store(ctx, ApiAdjustTarget(ctx, kColorMode), v);
  return 1;
}

int32_t ApiStatusColourModeVerify(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  return ApiPerObjectVerifyBody(ctx, kColorMode, record);
}

int32_t ApiStatusColourModeGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  return ApiPerObjectGetBody(ctx, kColorMode, record);
}

// ---- Item 262 ----------------------------------------------------------------------------

int32_t ApiStatusColourMacroSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  if (!ApiFindSwitchSetting(id, nullptr)) return -1;
  const StatusCommonRecord r = readCommon(record);
  const bool p = answers(askDirect(ctx, 266, nullptr));
  const bool b = answers(askDirect(ctx, 268, nullptr));
  if (r.switchValue == 0) {
    if (p && !selectable(ctx, kPrintMacro, r.value)) return -1;
    if (b && !selectable(ctx, kBalanceMacro, r.second)) return -1;
    store(ctx, kUseUserMacro, 0);
    if (p) store(ctx, kPrintMacro, r.value);
    if (b) {
      // The media's rules see the user's quality set for a moment.
      store(ctx, kUIStart, 1);
      store(ctx, kUserPrintMacro, kFirstQualityMacro);
      ApiRunSettingRules(ctx, kMediaType);
      store(ctx, kUIStart, 0);
      store(ctx, kBalanceMacro, r.second);
      if (r.second == kFirstQualityMacro && !loadQualityOfMacro(ctx, raw32(ctx, kUserPrintMacro)))
        return refuse(ctx, kApiErrGeneral);
    }
    return 1;
  }
  const uint32_t macro = r.third;
  if (!selectable(ctx, kUserPrintMacro, macro)) return -1;
  if (macro == kInterfaceMacro) {
    if (!UlistSaveQualityByIndex(ctx, kInterfaceQualitySet)) return refuse(ctx, kApiErrGeneral);
  } else {
    if (!ApiIsSettingOffered(ctx, kUserPrintMacro)) return -1;
    if (!loadQualityOfMacro(ctx, macro)) return refuse(ctx, kApiErrGeneral);
  }
  store(ctx, kUseUserMacro, r.switchValue);
  store(ctx, kUserPrintMacro, macro);
  if (!p && b) store(ctx, kBalanceMacro, kFirstQualityMacro);
  return 1;
}

int32_t ApiStatusColourMacroVerify(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const StatusCommonRecord r = readCommon(record);
  if (r.switchValue != 0)
    return raw32(ctx, kUserPrintMacro) == r.third && raw32(ctx, kUseUserMacro) == r.switchValue ? 1 : -1;
  const bool p = answers(askDirect(ctx, 266, nullptr));
  const bool b = answers(askDirect(ctx, 268, nullptr));
  if (p && raw32(ctx, kPrintMacro) != r.value) return -1;
  if (b && raw32(ctx, kBalanceMacro) != r.second) return -1;
  if (b && r.second == kFirstQualityMacro) return 1;
  return raw32(ctx, kUseUserMacro) == 0 ? 1 : -1;
}

int32_t ApiStatusColourMacroGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!record) return 32;
  ApiRecordPutU32(record, 4, raw32(ctx, kPrintMacro));
  ApiRecordPutU32(record, 8, raw32(ctx, kBalanceMacro));
  ApiRecordPutU32(record, 12, raw32(ctx, kUserPrintMacro));
  uint32_t use = raw32(ctx, kUseUserMacro);
  if (!answers(askDirect(ctx, 266, nullptr)) && answers(askDirect(ctx, 268, nullptr)) &&
      raw32(ctx, kUserPrintMacro) != kInterfaceMacro)
    use = 0;
  ApiRecordPutU32(record, 28, use);
  return 32;
}

// ---- Item 264 ----------------------------------------------------------------------------

int32_t ApiStatusTonerSaveSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const StatusCommonRecord r = readCommon(record);
  const int32_t offered = askDirect(ctx, 274, nullptr);
  if (offered != 1 && offered != 2) return -1;
  // Offered only together with the interface's own colour macro.
  if (offered == 2 && !ApiUserMacroActive(ctx)) return refuse(ctx, kApiErrColourMacro);
  if (r.switchValue != 0) {
    if (askDirect(ctx, 275, nullptr) == 1) {
      if (raw32(ctx, kTonerSave) != r.value) return -1;
    } else {
      if (!selectable(ctx, kTonerSave, r.value)) return -1;
      store(ctx, kTonerSave, r.value);
    }
  }
  store(ctx, kFuncSelectTonerSave, r.switchValue);
  return 1;
}

// The switch is compared raw: a switch field of 2 reads back as 1 from the
// one-bit setting and fails.
int32_t ApiStatusTonerSaveVerify(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  if (!ApiFindSwitchSetting(id, nullptr)) return -1;
  const StatusCommonRecord r = readCommon(record);
  if (r.switchValue == 0) return 1;
  return raw32(ctx, kFuncSelectTonerSave) == r.switchValue && raw32(ctx, kTonerSave) == r.value ? 1 : -1;
}

int32_t ApiStatusTonerSaveGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!record) return 32;
  ApiRecordPutU32(record, 4, raw32(ctx, kTonerSave));
  ApiRecordPutU32(record, 28, raw32(ctx, kFuncSelectTonerSave));
  return 32;
}

// ---- Item 269 ----------------------------------------------------------------------------

int32_t ApiStatusMatchingModeSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  if (!ApiCapabilityAnswers(ctx, 281) || raw32(ctx, kColorMatching) != 0) return -1;
  const uint32_t v = objectValue(record);
  if (!selectable(ctx, kColorMatchingMode, v)) return -1;
  if (static_cast<int32_t>(v) >= ApiGetProfileCount(ctx) + kFirstProfileMode) return -1;
  store(ctx, ApiAdjustTarget(ctx, kColorMatchingMode), v);
  return 1;
}

int32_t ApiStatusMatchingModeVerify(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  return ApiPerObjectVerifyBody(ctx, kColorMatchingMode, record);
}

int32_t ApiStatusMatchingModeGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!ApiCapabilityAnswers(ctx, 281)) return -1;
  return ApiPerObjectGetBody(ctx, kColorMatchingMode, record);
}
