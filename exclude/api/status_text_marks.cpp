// The status items that print a text mark with a font: the header and
// footer (47, HeaderFooterRecord) and the copy-protect pattern (55,
// CopyProtectRecord).
//
// Texts stay inside their fields: a record text with no NUL inside its
// field is refused and never read on into the next field; a text longer
// than its setting keeps its leading part, cut on a character boundary (a
// lead byte only with its trail); a get writes the setting's text cut the
// same way with the NUL inside the record's field.
#include <cstring>

#include "api/api_caps_internal.h"
#include "api/api_services.h"
#include "api/api_state.h"
#include "api/status_layout.h"
#include "api/status_layout_kit.h"
#include "api/status_shared.h"
#include "api/status_text_marks_ids.h"
#include "model/rules.h"
#include "settings/item.h"

using namespace layout_kit;

namespace {

using namespace text_mark_ids;

constexpr int32_t kErrFontMissing = 8;

// ---- Header and footer -----------------------------------------------------------------
//   offset  field
//     4     flags: bit 0 date, 1 page number, 2 text
//     8     font face, char[32]
//    40     font size
//    44-64  date, page-number and text position and form (u32 pairs)
//    68     text, char[36] (text form 2)
//   104     order (structure version 2)
constexpr uint32_t kHFFlagMask = 0x7;
constexpr uint32_t kHFOwnText = 2;
constexpr size_t kHFFaceAt = 8, kHFFaceBytes = 32, kHFTextAt = 68, kHFTextBytes = 36;
constexpr uint32_t kCapOrder = 79;

// One part of the header and footer: its flag, switch, position and form.
struct HFPart {
  uint32_t flag;
  WORD switchSetting, position, form;
  size_t at;  // the position's offset; the form follows at + 4
};
constexpr HFPart kHFParts[3] = {{0x1, kHFDate, kHFDatePosi, kHFDateForm, 44},
                                {0x2, kHFPage, kHFPagePosi, kHFPageForm, 52},
                                {0x4, kHFString, kHFStrPosi, kHFStrForm, 60}};

// The margin function disabled by the rules refuses; a model without its
// node does not.
bool marginFunctionDisabled(DrvContext* ctx) {
  const OptionNode* node = ApiFindSettingNode(kFuncSelectMargin, ctx);
  return node && RuleGetControlState(node, 0, ctx) == 1;
}

// The record's own text, cut as the setting keeps it; false when its field
// holds no NUL.
bool hfText(DrvContext* ctx, const void* record, char* out, size_t* length) {
  const int32_t n = fieldTextLength(record, kHFTextAt, kHFTextBytes);
  if (n < 0) return false;
  *length = cutForSetting(ctx, kHFText, static_cast<const char*>(record) + kHFTextAt, size_t(n), out);
  return true;
}

bool hfTakesText(const void* record, uint32_t flags) {
  return (flags & 0x4) && ApiRecordU32(record, 64) == kHFOwnText;
}

}  // namespace

int32_t ApiHeaderFooterSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const uint32_t version = ApiGateSetVersion(id, record);
  if (!version) return -1;
  if (marginFunctionDisabled(ctx)) return -1;
  // The caller learns which flags were taken.
  const uint32_t flags = ApiRecordU32(record, 4) & kHFFlagMask;
  ApiRecordPutU32(record, 4, flags);

  char text[kTextCopyBytes] = {};
  size_t textLength = 0;
  for (const HFPart& p : kHFParts) {
    if (!(flags & p.flag)) continue;
    if (!ApiValueSelectable(ctx, p.position, ApiRecordU32(record, p.at)) || !ApiValueSelectable(ctx, p.form, ApiRecordU32(record, p.at + 4)))
      return -1;
  }
  if (hfTakesText(record, flags) && (!hfText(ctx, record, text, &textLength) || textLength == 0)) return -1;

  char face[kTextCopyBytes] = {};
  const bool order = version >= 2 && ApiCapabilityAnswers(ctx, kCapOrder);
  if (flags) {
    const int32_t n = fieldTextLength(record, kHFFaceAt, kHFFaceBytes);
    if (n <= 0) return -1;
    cutForSetting(ctx, kHFFontName, static_cast<const char*>(record) + kHFFaceAt, size_t(n), face);
    if (!ApiIsFontInstalled(ctx, face)) {
      ApiSetContextError(ctx, kErrFontMissing);
      return -1;
    }
    if (!ApiValueSelectable(ctx, kHFFontPoint, ApiRecordU32(record, 40))) return -1;
    if (order && !ApiValueSelectable(ctx, kHFOrder, ApiRecordU32(record, 104))) return -1;
  }

  for (const HFPart& p : kHFParts) {
    if (!(flags & p.flag)) {
      store(ctx, p.switchSetting, 0);
      continue;
    }
    store(ctx, p.switchSetting, 1);
    store(ctx, p.position, ApiRecordU32(record, p.at));
    store(ctx, p.form, ApiRecordU32(record, p.at + 4));
  }
  if (hfTakesText(record, flags)) storeText(ctx, kHFText, text);
  if (!flags) return 1;
  store(ctx, kFuncSelectMargin, 1);
  storeText(ctx, kHFFontName, face);
  store(ctx, kHFFontPoint, ApiRecordU32(record, 40));
  if (order) store(ctx, kHFOrder, ApiRecordU32(record, 104));
  return 1;
}

int32_t ApiHeaderFooterVerify(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const uint32_t version = ApiGateSetVersion(id, record);
  const uint32_t flags = ApiRecordU32(record, 4) & kHFFlagMask;
  for (const HFPart& p : kHFParts) {
    const bool on = (flags & p.flag) != 0;
    if ((stored(ctx, p.switchSetting) != 0) != on) return -1;
    if (on && (stored(ctx, p.position) != ApiRecordU32(record, p.at) || stored(ctx, p.form) != ApiRecordU32(record, p.at + 4)))
      return -1;
  }
  if (hfTakesText(record, flags)) {
    char text[kTextCopyBytes] = {};
    size_t length = 0;
    if (!hfText(ctx, record, text, &length) || !textEquals(ctx, kHFText, text, length)) return -1;
  }
  if (!flags) return 1;
  const int32_t n = fieldTextLength(record, kHFFaceAt, kHFFaceBytes);
  if (n < 0) return -1;
  char face[kTextCopyBytes] = {};
  const size_t faceLength =
      cutForSetting(ctx, kHFFontName, static_cast<const char*>(record) + kHFFaceAt, size_t(n), face);
  if (!textEquals(ctx, kHFFontName, face, faceLength) || stored(ctx, kHFFontPoint) != ApiRecordU32(record, 40)) return -1;
  if (version >= 2 && ApiCapabilityAnswers(ctx, kCapOrder) && stored(ctx, kHFOrder) != ApiRecordU32(record, 104))
    return -1;
  return 1;
}

int32_t ApiHeaderFooterGet(DrvContext* ctx, uint32_t id, void* record, uint32_t asked) {
  uint32_t version = 0;
  const int32_t size = ApiGateGetSize(ctx, id, asked, &version);
  if (size < 0 || !record) return size;
  uint32_t flags = 0;
  for (const HFPart& p : kHFParts) {
    if (stored(ctx, p.switchSetting)) flags |= p.flag;
    ApiRecordPutU32(record, p.at, stored(ctx, p.position));
    ApiRecordPutU32(record, p.at + 4, stored(ctx, p.form));
  }
  ApiRecordPutU32(record, 4, flags);
  putSettingText(ctx, kHFText, record, kHFTextAt, kHFTextBytes);
  putSettingText(ctx, kHFFontName, record, kHFFaceAt, kHFFaceBytes);
  ApiRecordPutU32(record, 40, stored(ctx, kHFFontPoint));
  if (version >= 2) ApiRecordPutU32(record, 104, ApiCapabilityAnswers(ctx, kCapOrder) ? stored(ctx, kHFOrder) : 0);
  return size;
}

// ---- Copy-protect pattern ----------------------------------------------------------------
//   offset  field
//     4     mode: 0 off, 1 copy guard, 2 text pattern, 3 copy guard with text
//     8-20  colour, density, tile mask, switch pattern (mode 2)
//    24     text, char[65]
//    89     font face, char[35]
//   124-148 font size, style, angle, position (64: repeated), line pitch,
//           reverse, background (0 none, 3 outline, 255 white)
namespace {

constexpr int32_t kCopyProtectBytes = 172;
constexpr uint32_t kCapCopyProtect = 84;
constexpr uint32_t kRepeatPosition = 64;
constexpr size_t kCpTextAt = 24, kCpTextBytes = 65, kCpFaceAt = 89, kCpFaceBytes = 35;
constexpr size_t kCpMaxText = 64;

bool inNumericRange(DrvContext* ctx, WORD setting, uint32_t value) {
  int32_t lo = 0, hi = 0;
  if (!ExcGetNumericRange(ctx, setting, &lo, &hi)) return false;
  return int64_t(value) >= int64_t(lo) && int64_t(value) <= int64_t(hi);
}

// Position 64 asks for repetition only where the model does not offer 64
// as a position of its own.
bool repeats(DrvContext* ctx, uint32_t position) {
  return position == kRepeatPosition && !ApiValueSelectable(ctx, kCpPosition, position);
}

// The record's text and face, cut as their settings keep them; false when
// a field holds no NUL.
struct CopyProtectTexts {
  char text[kTextCopyBytes] = {};
  char face[kTextCopyBytes] = {};
  size_t textLength = 0, faceLength = 0, givenText = 0;
  bool read(DrvContext* ctx, const void* record) {
    const int32_t t = fieldTextLength(record, kCpTextAt, kCpTextBytes);
    const int32_t f = fieldTextLength(record, kCpFaceAt, kCpFaceBytes);
    if (t < 0 || f < 0) return false;
    givenText = size_t(t);
    textLength = cutForSetting(ctx, kCpText, static_cast<const char*>(record) + kCpTextAt, size_t(t), text);
    faceLength = cutForSetting(ctx, kCpFontName, static_cast<const char*>(record) + kCpFaceAt, size_t(f), face);
    return true;
  }
};

}  // namespace

int32_t ApiCopyProtectSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const uint32_t mode = ApiRecordU32(record, 4);
  if (mode == 0) {
    store(ctx, kFuncSelectCopyProtect, 0);
    return 1;
  }
  // A model without copy protection offers no mode: the get would refuse
  // what the set stored.
  if (mode <= 3 && !ApiCapabilityAnswers(ctx, kCapCopyProtect)) return -1;
  // Stored before the rest is checked: a refusal below is undone by the
  // status core's rollback.
  store(ctx, kFuncSelectCopyProtect, 1);
  if (mode == 1) {
    store(ctx, kCpCopyGuard, 1);
    storeText(ctx, kCpText, "");
    return 1;
  }
  if (mode != 2 && mode != 3) return -1;

  const uint32_t colour = ApiRecordU32(record, 8), density = ApiRecordU32(record, 12), mask = ApiRecordU32(record, 16),
                 pattern = ApiRecordU32(record, 20), size = ApiRecordU32(record, 124), style = ApiRecordU32(record, 128),
                 angle = ApiRecordU32(record, 132), position = ApiRecordU32(record, 136), pitch = ApiRecordU32(record, 140),
                 reverse = ApiRecordU32(record, 144), background = ApiRecordU32(record, 148);
  if (mode == 2 && (!ApiValueSelectable(ctx, kCpColour, colour) || !ApiValueSelectable(ctx, kCpDensity, density) ||
                    (mask != 0 && !ApiValueSelectable(ctx, kCpTileMask, mask)) || pattern > 1))
    return -1;
  CopyProtectTexts texts;
  if (!texts.read(ctx, record) || texts.givenText > kCpMaxText || texts.faceLength == 0) return -1;
  if (!ApiIsFontInstalled(ctx, texts.face)) {
    ApiSetContextError(ctx, kErrFontMissing);
    return -1;
  }
  if (!inNumericRange(ctx, kCpFontPoint, size) || !ApiValueSelectable(ctx, kCpFontStyle, style)) return -1;
  const bool repetition = repeats(ctx, position);
  if (!repetition && !ApiValueSelectable(ctx, kCpPosition, position)) return -1;
  if (repetition && (!inNumericRange(ctx, kCpLinePitch, pitch) || reverse > 1)) return -1;
  const bool angled = repetition || position == 0;
  if (angled && !inNumericRange(ctx, kCpAngle, angle)) return -1;
  if (background != 0 && background != 3 && background != 255) return -1;

  store(ctx, kCpCopyGuard, mode == 3 ? 1 : 0);
  storeText(ctx, kCpText, texts.text);
  if (mode == 2) {
    store(ctx, kCpColour, colour);
    store(ctx, kCpDensity, density);
    store(ctx, kCpMaskPattern, mask != 0 ? 1 : 0);
    if (mask != 0) store(ctx, kCpTileMask, mask);
    store(ctx, kCpSwitchPattern, pattern);
    if (background == 255) {
      store(ctx, kCpWhiteBackground, 1);
      store(ctx, kCpOutline, 0);
    }
  }
  if (repetition) {
    store(ctx, kCpRepeat, 1);
    store(ctx, kCpReverse, reverse);
    store(ctx, kCpLinePitch, pitch);
  } else {
    store(ctx, kCpPosition, position);
    store(ctx, kCpRepeat, 0);
  }
  store(ctx, kCpAngle, angled ? angle : 0);
  if (background == 3 || background == 0) {
    store(ctx, kCpOutline, background == 3 ? 1 : 0);
    store(ctx, kCpWhiteBackground, 0);
  }
  storeText(ctx, kCpText, texts.text);
  storeText(ctx, kCpFontName, texts.face);
  store(ctx, kCpFontPoint, size);
  store(ctx, kCpFontStyle, style);
  return 1;
}

int32_t ApiCopyProtectVerify(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  if (!ApiFindSwitchSetting(id, nullptr)) return -1;
  const uint32_t mode = ApiRecordU32(record, 4);
  if (mode == 0) return 1;
  if (!stored(ctx, kFuncSelectCopyProtect)) return -1;
  const bool guard = stored(ctx, kCpCopyGuard) != 0;
  const size_t storedText = settingTextLength(ctx, kCpText);
  if (mode == 1) return guard && storedText == 0 ? 1 : -1;
  if ((mode == 3 && !guard) || storedText == 0) return -1;
  if (mode == 2) {
    const uint32_t mask = ApiRecordU32(record, 16);
    if (stored(ctx, kCpColour) != ApiRecordU32(record, 8) || stored(ctx, kCpDensity) != ApiRecordU32(record, 12)) return -1;
    if (mask != 0 ? stored(ctx, kCpTileMask) != mask : stored(ctx, kCpMaskPattern) != 0) return -1;
    if (stored(ctx, kCpSwitchPattern) != ApiRecordU32(record, 20)) return -1;
    if (ApiRecordU32(record, 148) == 255 && !stored(ctx, kCpWhiteBackground)) return -1;
  }
  const uint32_t position = ApiRecordU32(record, 136);
  const bool repetition = repeats(ctx, position);
  if (repetition) {
    if (!stored(ctx, kCpRepeat) || (stored(ctx, kCpReverse) != 0) != (ApiRecordU32(record, 144) != 0) ||
        stored(ctx, kCpLinePitch) != ApiRecordU32(record, 140))
      return -1;
  } else if (stored(ctx, kCpPosition) != position) {
    return -1;
  }
  if ((repetition || position == 0) && stored(ctx, kCpAngle) != ApiRecordU32(record, 132)) return -1;
  const uint32_t background = ApiRecordU32(record, 148);
  if (background == 3 && (!stored(ctx, kCpOutline) || stored(ctx, kCpWhiteBackground))) return -1;
  if (background == 0 && (stored(ctx, kCpOutline) || stored(ctx, kCpWhiteBackground))) return -1;
  CopyProtectTexts texts;
  if (!texts.read(ctx, record)) return -1;
  if (!textEquals(ctx, kCpText, texts.text, texts.textLength) ||
      !textEquals(ctx, kCpFontName, texts.face, texts.faceLength) || stored(ctx, kCpFontPoint) != ApiRecordU32(record, 124) ||
      stored(ctx, kCpFontStyle) != ApiRecordU32(record, 128))
    return -1;
  return 1;
}

int32_t ApiCopyProtectGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!ApiCapabilityAnswers(ctx, kCapCopyProtect)) return -1;
  if (!record) return kCopyProtectBytes;
  const bool on = stored(ctx, kFuncSelectCopyProtect) != 0;
  const bool guard = stored(ctx, kCpCopyGuard) != 0;
  const bool text = settingTextLength(ctx, kCpText) != 0;
  uint32_t mode = 0;
  if (on) mode = guard ? (text ? 3 : 1) : (text ? 2 : 0);
  ApiRecordPutU32(record, 4, mode);
  ApiRecordPutU32(record, 8, stored(ctx, kCpColour));
  ApiRecordPutU32(record, 12, stored(ctx, kCpDensity));
  ApiRecordPutU32(record, 16, stored(ctx, kCpMaskPattern) ? stored(ctx, kCpTileMask) : 0);
  ApiRecordPutU32(record, 20, stored(ctx, kCpSwitchPattern));
  putSettingText(ctx, kCpText, record, kCpTextAt, kCpTextBytes);
  putSettingText(ctx, kCpFontName, record, kCpFaceAt, kCpFaceBytes);
  ApiRecordPutU32(record, 124, stored(ctx, kCpFontPoint));
  ApiRecordPutU32(record, 128, stored(ctx, kCpFontStyle));
  ApiRecordPutU32(record, 132, stored(ctx, kCpAngle));
  ApiRecordPutU32(record, 136, stored(ctx, kCpRepeat) ? kRepeatPosition : stored(ctx, kCpPosition));
  ApiRecordPutU32(record, 140, stored(ctx, kCpLinePitch));
  ApiRecordPutU32(record, 144, stored(ctx, kCpReverse));
  uint32_t background = 0;
  if (stored(ctx, kCpOutline)) background = 3;
  else if (stored(ctx, kCpWhiteBackground)) background = 255;
  ApiRecordPutU32(record, 148, background);
  return kCopyProtectBytes;
}
