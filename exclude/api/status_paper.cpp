// Status items of paper and output (7, 8, 28, 61, 62, 63) and the custom
// size test they share.
#include "api/status_paper.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "api/api_caps_internal.h"
#include "api/api_services.h"
#include "api/status_paper_ids.h"
#include "api/status_shared.h"
#include "features/fm_size_range.h"
#include "model/model_queries.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_public.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/lookup_tables.h"
#include "settings/sys_env.h"
#include "settings/units.h"
#include "settings/validation.h"

namespace {

#include "api/status_trays.inc"

using namespace paper_ids;

// Carries the paper and output items between API records and the driver's settings. A Set handler
// tests the record's values and stores them; where paper or load share is at stake it then asks
// ApiPaperJudgeFails about the stored state. Verify compares a record with the settings, and Get
// fills one or, given no record, reports its size. The input size lives twice, in the public
// DEVMODE fields in 0.1 mm and in settings in dots, and both must change together. Refusals return
// -1.
constexpr uint32_t kCustomPaper = 256;
constexpr uint32_t kCustomOutput = 448;
constexpr uint32_t kSameAsSource = 1024;
constexpr WORD kLockPaperSizeFreeMessage = 10205;  // ZLD_LockPaperSizeFreeMessage
constexpr uint32_t kApiErrPaperRefused = 15;
// In 0.1 mm, so 3276 mm. It lies under 32767, the largest value the short dmPaperWidth and
// dmPaperLength can hold.
constexpr int32_t kPublicLengthLimit = 32760;
constexpr uint32_t kTrayRecordSize = 56;
constexpr uint32_t kMultiTrayEntry = 28;
constexpr WORD kMultiTrayValueId = 8;

uint32_t raw(DrvContext* ctx, WORD id) { return static_cast<uint32_t>(ItemGetRaw(ctx, id, nullptr)); }
void put(DrvContext* ctx, WORD id, uint32_t value) { ItemSetRaw(ctx, id, value); }
// The public DEVMODEW lies at the very start of the devmode bytes, so writes through this pointer
// change the context itself.
DEVMODEW* publicPart(DrvContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes); }

bool isUserSize(uint32_t paper) { return paper >= 384 && paper <= 393; }

// Dots at 1200 dpi as 0.1 mm, to the nearest tenth (what the public fields
// hold of a custom size under inch display).
int64_t dotsToNearestTenthMm(int64_t dots) {
  // Adding 600, half the divisor, rounds to the nearest: 100 dots give 26000 / 1200 = 21, for
  // 21.17 exactly. Division truncates toward zero, so a negative count is mirrored and -100 gives
  // -21.
  return dots >= 0 ? (dots * 254 + 600) / 1200 : -((-dots * 254 + 600) / 1200);
}
// A record length as dots, and as 0.1 mm: the record's own value under
// metric display, the dots converted under inch display.
int32_t recordDots(DrvContext* ctx, uint32_t value) {
  return ItemSetFromDisplayUnits(ctx, 0, static_cast<int32_t>(value));
}
int64_t recordTenthMm(DrvContext* ctx, uint32_t value) {
  // The value widens as unsigned: 0xFFFFFFFF becomes 4294967295 and not -1, so the INT32_MAX test
  // in ApiStatusPaperSet refuses it.
  if (ItemIsMetricUnit(ctx)) return value;
  return dotsToNearestTenthMm(recordDots(ctx, value));
}
uint32_t displayOf(DrvContext* ctx, int32_t dots) { return static_cast<uint32_t>(ItemGetInDisplayUnits(ctx, 0, dots)); }
// Reports a setting's own length: the id goes in with 0 dots, the reverse of displayOf, which
// passes id 0 and the dots.
uint32_t displayOfModel(DrvContext* ctx, WORD id) { return static_cast<uint32_t>(ItemGetInDisplayUnits(ctx, id, 0)); }

// The input paper's width and length as a record reports them: the public
// fields, or, for a custom size over the public fields' limit or shown in
// inches, its settings in the display unit. Returns 1 when the settings
// gave them.
int inputPaperExtent(DrvContext* ctx, uint32_t paper, uint32_t* width, uint32_t* length) {
  // These defaults stand unless a branch below replaces them. The shorts are widened with their
  // sign before they become unsigned.
  const DEVMODEW* dm = publicPart(ctx);
  *width = static_cast<uint32_t>(static_cast<int32_t>(dm->dmPaperWidth));
  *length = static_cast<uint32_t>(static_cast<int32_t>(dm->dmPaperLength));
  // Under inch display the public fields are 0.1 mm: the record shows the
  // settings instead.
  const bool fromSettings = raw(ctx, kFreeShortOver) != 0 || !ItemIsMetricUnit(ctx);
  if (!fromSettings) return 0;
  // A custom size over the limit has zeros in the public fields, put there by ApiStatusPaperSet,
  // so the settings are the one place that still holds it.
  if (paper == kCustomPaper) {
    *width = displayOf(ctx, static_cast<int32_t>(raw(ctx, kPaperFreeWidth)));
    *length = displayOf(ctx, static_cast<int32_t>(raw(ctx, kPaperFreeLength)));
    return 1;
  }
  if (isUserSize(paper)) {
    *width = displayOfModel(ctx, kFreeSizeWidth);
    *length = displayOfModel(ctx, kFreeSizeLength);
    return 1;
  }
  return 0;
}

// Copies through memcpy because the answer is a plain byte array with no alignment promised. Width
// comes first and length second: at 0 and 2 here, at 0 and 4 for wideAt.
int16_t pairAt(const BYTE* b, int at) {
  int16_t v;
  std::memcpy(&v, b + at, 2);
  return v;
}
int32_t wideAt(const BYTE* b, int at) {
  int32_t v;
  std::memcpy(&v, b + at, 4);
  return v;
}

}  // namespace

// The table has internal linkage through the include in the unnamed namespace, so code outside
// this unit reaches it by this pointer.
const uint32_t* ApiStatusTrayTable(void) { return kStatusTrayValues; }

// Takes both sides in 0.1 mm. The limits themselves are allowed, a zero side is refused, and so is
// any size when the capability query fails with -1.
int ApiCustomSizeInRange(DrvContext* ctx, int32_t width, int32_t length) {
  if (width == 0 || length == 0) return 0;
  if (ApiVersionInEffect() < 16) {
    // The 16-bit extents compare 16-bit values: a value beyond them would
    // pass on its low half and store a size the printer never offered.
    const auto w = static_cast<int16_t>(width), l = static_cast<int16_t>(length);
    // For example 65636 becomes 100 as a 16-bit value; the difference shows that the cast lost
    // something.
    if (w != width || l != length) return 0;
    BYTE largest[4] = {}, smallest[4] = {};
    if (ApiCapsPaperExtent(ctx, 13, largest) == -1 || ApiCapsPaperExtent(ctx, 14, smallest) == -1) return 0;
    return w >= pairAt(smallest, 0) && w <= pairAt(largest, 0) && l >= pairAt(smallest, 2) && l <= pairAt(largest, 2)
               ? 1
               : 0;
  }
  BYTE largest[8] = {}, smallest[8] = {};
  // From version 16 on, the extents are asked as 32-bit pairs, so the sides are compared whole and
  // need no narrowing test.
  if (ApiCapsPaperExtent(ctx, 124, largest) == -1 || ApiCapsPaperExtent(ctx, 125, smallest) == -1) return 0;
  return width >= wideAt(smallest, 0) && width <= wideAt(largest, 0) && length >= wideAt(smallest, 4) &&
                 length <= wideAt(largest, 4)
             ? 1
             : 0;
}

// ---- Item 7: the input paper size ------------------------------------------------------------

int32_t ApiStatusPaperSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const uint32_t version = ApiGateSetVersion(id, record);
  if (version == 0) return -1;
  const uint32_t paper = ApiRecordU32(record, 4);
  // Up to the first put, every refusal leaves the settings as they were. New tests belong above
  // that point.
  if (!ApiValueSelectable(ctx, kPaperSize, paper)) return -1;
  const uint32_t oldPaper = raw(ctx, kPaperSize);
  // Under a settings lock the paper-size alert may forbid a custom size.
  if (ItemAnyLockSet(ctx) && ApiTryAlertMessage(ctx, kPaperSize, kLockPaperSizeFreeMessage, paper, 1)) return -1;
  uint32_t width = ApiRecordU32(record, 8), length = ApiRecordU32(record, 12);
  const uint32_t orientation = ApiRecordU32(record, 16);
  DEVMODEW* dm = publicPart(ctx);
  if (paper == kCustomPaper) {
    const int64_t w = recordTenthMm(ctx, width), l = recordTenthMm(ctx, length);
    // Keeps the two casts below exact; a value outside 32 bits would otherwise be tested as some
    // other length.
    if (w < INT32_MIN || w > INT32_MAX || l < INT32_MIN || l > INT32_MAX) return -1;
    // The sides are tested in the order the record gives them, since the swap comes later.
    if (!ApiCustomSizeInRange(ctx, static_cast<int32_t>(w), static_cast<int32_t>(l))) return -1;
    if (version >= 2 && !ApiValueSelectable(ctx, kPaperFreeOrient, orientation)) return -1;
  }
  put(ctx, kPaperSize, paper);
  if (paper != kCustomPaper) {
    // dmFields says which public members count. A size known by its code is described by
    // dmPaperSize alone, so leftover width and length must be marked as not in use.
    dm->dmFields = (dm->dmFields & ~DWORD(DM_PAPERLENGTH | DM_PAPERWIDTH)) | DM_PAPERSIZE;
    ItemSyncPaperItems(ctx, 1);
    return 1;
  }
  // The smaller side is the width, in the caller's record too.
  if (width > length) {
    // Swapping before the conversions lets the public fields, the settings and the caller's record
    // agree on which side is the width. A record of 4200 by 2970 is stored as 2970 by 4200.
    std::swap(width, length);
    ApiRecordPutU32(record, 8, width);
    ApiRecordPutU32(record, 12, length);
  }
  // Taken before the fields below are overwritten, because the judge can be asked only after the
  // new size is in place.
  const short oldWidth = dm->dmPaperWidth, oldLength = dm->dmPaperLength;
  const DWORD oldFields = dm->dmFields;
  const uint32_t oldFreeWidth = raw(ctx, kPaperFreeWidth), oldFreeLength = raw(ctx, kPaperFreeLength);
  const int32_t widthDots = recordDots(ctx, width), lengthDots = recordDots(ctx, length);
  const int64_t widthTenth = recordTenthMm(ctx, width), lengthTenth = recordTenthMm(ctx, length);
  // One long side is enough: a sheet of 2970 by 40000 tenths sets the flag, and then neither side
  // goes into the public fields.
  const bool over = widthTenth > kPublicLengthLimit || lengthTenth > kPublicLengthLimit;
  put(ctx, kFreeShortOver, over ? 1 : 0);
  if (over) {
    dm->dmPaperWidth = 0;
    dm->dmPaperLength = 0;
    dm->dmFields = (dm->dmFields & ~DWORD(DM_PAPERLENGTH | DM_PAPERWIDTH)) | DM_PAPERSIZE;
  } else {
    dm->dmPaperWidth = static_cast<short>(widthTenth);
    dm->dmPaperLength = static_cast<short>(lengthTenth);
    // The opposite marking of the branch above: width and length now describe the paper and the
    // size code does not.
    dm->dmFields = (dm->dmFields | DM_PAPERLENGTH | DM_PAPERWIDTH) & ~DWORD(DM_PAPERSIZE);
  }
  // The size in dots is stored in both cases, so readers of these settings need not look at
  // kFreeShortOver first.
  put(ctx, kPaperFreeWidth, static_cast<uint32_t>(widthDots));
  put(ctx, kPaperFreeLength, static_cast<uint32_t>(lengthDots));
  // The judge is given only the context, so it can weigh the new size only once that size has been
  // stored.
  if (ApiPaperJudgeFails(ctx)) {
    put(ctx, kPaperSize, oldPaper);
    dm->dmPaperWidth = oldWidth;
    dm->dmPaperLength = oldLength;
    dm->dmFields = oldFields;
    put(ctx, kPaperFreeWidth, oldFreeWidth);
    put(ctx, kPaperFreeLength, oldFreeLength);
    ApiSetContextError(ctx, kApiErrPaperRefused);
    return -1;
  }
  // Stored after the judge has agreed, which is why the orientation has no old value to put back.
  if (version >= 2) put(ctx, kPaperFreeOrient, orientation);
  // Runs last, so the paper items are synchronized from the accepted size and not from one that
  // may be withdrawn.
  ItemSyncPaperItems(ctx, 1);
  return 1;
}

int32_t ApiStatusPaperVerify(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const uint32_t version = ApiGateSetVersion(id, record);
  if (version == 0) return -1;
  const uint32_t paper = ApiRecordU32(record, 4);
  if (raw(ctx, kPaperSize) != paper) return -1;
  if (paper != kCustomPaper) return 1;
  const uint32_t width = ApiRecordU32(record, 8), length = ApiRecordU32(record, 12);
  // With the flag set the public fields hold 0 for both sides, so comparing them would fail a
  // correctly stored size.
  if (raw(ctx, kFreeShortOver) == 0) {
    const DEVMODEW* dm = publicPart(ctx);
    // The sides are compared as they stand, without a swap. A record that went through
    // ApiStatusPaperSet matches, since the swapped sides were written back into it.
    if (recordTenthMm(ctx, width) != dm->dmPaperWidth || recordTenthMm(ctx, length) != dm->dmPaperLength) return -1;
  }
  // Uses the same conversion as ApiStatusPaperSet, so equal record values give equal dots and
  // rounding cannot cause a mismatch.
  if (static_cast<uint32_t>(recordDots(ctx, width)) != raw(ctx, kPaperFreeWidth) ||
      static_cast<uint32_t>(recordDots(ctx, length)) != raw(ctx, kPaperFreeLength))
    return -1;
  if (version >= 2 && ApiRecordU32(record, 16) != raw(ctx, kPaperFreeOrient)) return -1;
  return 1;
}

int32_t ApiStatusPaperGet(DrvContext* ctx, uint32_t id, void* record, uint32_t version) {
  uint32_t used = 0;
  const int32_t size = ApiGateGetSize(ctx, id, version, &used);
  if (size < 0 || !record) return size;
  // Read from the public field, not from kPaperSize as the Set and Verify handlers do. The short
  // is widened with its sign.
  const uint32_t paper = static_cast<uint32_t>(static_cast<int32_t>(publicPart(ctx)->dmPaperSize));
  uint32_t width = 0, length = 0;
  inputPaperExtent(ctx, paper, &width, &length);
  ApiRecordPutU32(record, 4, paper);
  ApiRecordPutU32(record, 8, width);
  ApiRecordPutU32(record, 12, length);
  // Stays 0 for a version-1 request and for a paper that is neither custom nor a user size.
  uint32_t orientation = 0;
  if (used >= 2) {
    if (paper == kCustomPaper) orientation = raw(ctx, kPaperFreeOrient);
    else if (isUserSize(paper)) orientation = raw(ctx, kSrcFreeSizeOrient);
  }
  ApiRecordPutU32(record, 16, orientation);
  return size;
}

// ---- Item 8: the output paper size -----------------------------------------------------------

int32_t ApiStatusOutputPaperSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const uint32_t version = ApiGateSetVersion(id, record);
  if (version == 0) return -1;
  const uint32_t size = ApiRecordU32(record, 4);
  if (!ApiValueSelectable(ctx, kOutPaperSize, size)) return -1;
  // A hidden value is offered but not for choosing.
  if (size != kSameAsSource && ExcCheckValueStateById(nullptr, kOutPaperSize, size, ctx) != 1) return -1;
  const bool custom = size == kCustomOutput;
  int32_t widthDots = 0, lengthDots = 0;
  const uint32_t orientation = ApiRecordU32(record, 16);
  if (custom) {
    if (version < 2) return -1;
    // Lengths go straight from the record to dots here, with no swap of the sides and no public
    // fields to keep in step, unlike the input paper.
    widthDots = recordDots(ctx, ApiRecordU32(record, 8));
    lengthDots = recordDots(ctx, ApiRecordU32(record, 12));
    // The limits of a custom output size are those of the settings themselves, so the values
    // tested must be the dots that will be stored.
    if (ExcCheckValueStateById(nullptr, kPrintFreeWidth, static_cast<uint32_t>(widthDots), ctx) != 1 ||
        ExcCheckValueStateById(nullptr, kPrintFreeLength, static_cast<uint32_t>(lengthDots), ctx) != 1)
      return -1;
    if (version >= 3 && !ApiValueSelectable(ctx, kPrintFreeOrient, orientation)) return -1;
  }
  const uint32_t oldSize = raw(ctx, kOutPaperSize);
  put(ctx, kOutPaperSize, size);
  // Only a custom size is put before the judge. Any other size is final once its code is stored.
  if (custom) {
    const uint32_t oldWidth = raw(ctx, kPrintFreeWidth), oldLength = raw(ctx, kPrintFreeLength);
    put(ctx, kPrintFreeWidth, static_cast<uint32_t>(widthDots));
    put(ctx, kPrintFreeLength, static_cast<uint32_t>(lengthDots));
    // On refusal the size code and both lengths go back together; a restored code with new lengths
    // would describe a size nobody chose. The orientation is not yet touched at this point.
    if (ApiPaperJudgeFails(ctx)) {
      put(ctx, kOutPaperSize, oldSize);
      put(ctx, kPrintFreeWidth, oldWidth);
      put(ctx, kPrintFreeLength, oldLength);
      ApiSetContextError(ctx, kApiErrPaperRefused);
      return -1;
    }
    if (version >= 3) put(ctx, kPrintFreeOrient, orientation);
  }
  ItemSyncPaperItems(ctx, 1);
  return 1;
}

int32_t ApiStatusOutputPaperVerify(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const uint32_t version = ApiGateSetVersion(id, record);
  if (version == 0) return -1;
  const uint32_t size = ApiRecordU32(record, 4);
  if (raw(ctx, kOutPaperSize) != size) return -1;
  if (size != kCustomOutput || version < 2) return 1;
  // Compares in the display unit, the form ApiStatusOutputPaperGet reports, so a record filled by
  // Get matches even where its lengths were rounded.
  if (ApiRecordU32(record, 8) != displayOfModel(ctx, kPrintFreeWidth) ||
      ApiRecordU32(record, 12) != displayOfModel(ctx, kPrintFreeLength))
    return -1;
  if (version >= 3 && ApiRecordU32(record, 16) != raw(ctx, kPrintFreeOrient)) return -1;
  return 1;
}

int32_t ApiStatusOutputPaperGet(DrvContext* ctx, uint32_t id, void* record, uint32_t version) {
  uint32_t used = 0;
  const int32_t recordSize = ApiGateGetSize(ctx, id, version, &used);
  if (recordSize < 0) return -1;
  const uint32_t size = raw(ctx, kOutPaperSize);
  // A version-1 record has no fields for a custom output size.
  if (size == kCustomOutput && used == 1) {
    ApiSetContextError(ctx, kApiErrNewerVersion);
    return -1;
  }
  // Comes after the version test on purpose: a version-1 caller asking only for the size also
  // learns that the present custom size cannot be reported.
  if (!record) return recordSize;
  ApiRecordPutU32(record, 4, size);
  // Cleared first, so a custom size asked for below version 3, or a size without an orientation,
  // does not leave the caller's old value in the field.
  ApiRecordPutU32(record, 16, 0);
  if (used == 1) return recordSize;
  uint32_t width = 0, length = 0;
  if (size == kSameAsSource) {
    // The output follows the input, so the extent comes from the input paper, including its choice
    // between public fields and settings.
    inputPaperExtent(ctx, static_cast<uint32_t>(static_cast<int32_t>(publicPart(ctx)->dmPaperSize)), &width, &length);
  } else if (size == kCustomOutput || DmIsCustomPaperCode(static_cast<int>(size))) {
    // The custom output size has its own width, length and orientation settings; other custom
    // codes take theirs from the free-size settings. All three reads must use the same choice.
    const bool own = size == kCustomOutput;
    width = displayOfModel(ctx, own ? kPrintFreeWidth : kFreeSizeWidth);
    length = displayOfModel(ctx, own ? kPrintFreeLength : kFreeSizeLength);
    if (used >= 3) ApiRecordPutU32(record, 16, raw(ctx, own ? kPrintFreeOrient : kFreeSizeOrient));
  } else {
    // A standard size: the model's extent (0.1 mm) in the display unit;
    // none known gives 0 and 0.
    SIZE extent{};
    if (MdlGetPaperExtent(ctx, &extent, kOutPaperSize)) {
      if (ItemIsMetricUnit(ctx)) {
        width = static_cast<uint32_t>(extent.cx);
        length = static_cast<uint32_t>(extent.cy);
      } else {
        // No direct path from 0.1 mm to inches is used: the extent goes through dots at the base
        // resolution, the unit displayOf expects.
        width = displayOf(ctx, static_cast<int32_t>(ItemDotsFromTenthMm(static_cast<DWORD>(extent.cx), kBaseDpi)));
        length = displayOf(ctx, static_cast<int32_t>(ItemDotsFromTenthMm(static_cast<DWORD>(extent.cy), kBaseDpi)));
      }
    }
  }
  ApiRecordPutU32(record, 8, width);
  ApiRecordPutU32(record, 12, length);
  return recordSize;
}

// ---- Item 28: the output rotation --------------------------------------------------------------

namespace {

// A layout setting takes part while it is neither excluded nor disabled.
bool layoutInPlay(DrvContext* ctx, WORD setting) { return ApiIsSettingSelectable(ctx, setting, 0, 3) != 0; }

}  // namespace

int32_t ApiStatusRotationSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const uint32_t version = ApiGateSetVersion(id, record);
  if (version == 0) return -1;
  const uint32_t rotation = ApiRecordU32(record, 4);
  // A version-1 record knows no mode, so the rotation alone is stored and kRotationMode keeps its
  // value.
  if (version == 1) {
    if (!ApiValueSelectable(ctx, kExtOutputPaperRotation, rotation)) return -1;
    put(ctx, kExtOutputPaperRotation, rotation);
    return 1;
  }
  const uint32_t mode = ApiRecordU32(record, 8);
  if (!ApiValueSelectable(ctx, kRotationMode, mode)) return -1;
  // Mode 2 is the one mode that takes the rotation from the record. In other modes the field is
  // neither tested nor stored.
  if (mode == 2) {
    if (!ApiValueSelectable(ctx, kExtOutputPaperRotation, rotation)) return -1;
    put(ctx, kExtOutputPaperRotation, rotation);
  }
  // Any other mode is stored as it is; a version-3 mode 1 also takes the
  // layouts that are in play.
  put(ctx, kRotationMode, mode);
  if (version >= 3 && mode == 1) {
    // Pairs each layout setting with the record offset of its value, so both go through the same
    // test and store.
    const struct {
      WORD setting;
      size_t at;
    } layouts[] = {{kNupLayout, 12}, {kBookLayout, 16}};
    for (const auto& l : layouts) {
      // A layout out of play is passed over before its field is read, so whatever the caller left
      // there cannot cause a refusal.
      if (!layoutInPlay(ctx, l.setting)) continue;
      const uint32_t value = ApiRecordU32(record, l.at);
      if (!ApiValueSelectable(ctx, l.setting, value)) return -1;
      put(ctx, l.setting, value);
    }
  }
  return 1;
}

int32_t ApiStatusRotationVerify(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  const uint32_t version = ApiGateSetVersion(id, record);
  if (version == 0) return -1;
  const uint32_t rotation = ApiRecordU32(record, 4);
  if (version == 1) return raw(ctx, kExtOutputPaperRotation) == rotation ? 1 : -1;
  const uint32_t mode = ApiRecordU32(record, 8);
  // Compared in mode 2 only, because ApiStatusRotationSet leaves the stored rotation alone in the
  // other modes.
  if (mode == 2 && raw(ctx, kExtOutputPaperRotation) != rotation) return -1;
  if (raw(ctx, kRotationMode) != mode) return -1;
  if (version >= 3 && mode == 1) {
    if (layoutInPlay(ctx, kNupLayout) && raw(ctx, kNupLayout) != ApiRecordU32(record, 12)) return -1;
    if (layoutInPlay(ctx, kBookLayout) && raw(ctx, kBookLayout) != ApiRecordU32(record, 16)) return -1;
  }
  return 1;
}

int32_t ApiStatusRotationGet(DrvContext* ctx, uint32_t id, void* record, uint32_t version) {
  uint32_t used = 0;
  const int32_t size = ApiGateGetSize(ctx, id, version, &used);
  if (size < 0 || !record) return size;
  ApiRecordPutU32(record, 4, raw(ctx, kExtOutputPaperRotation));
  if (used >= 2) ApiRecordPutU32(record, 8, raw(ctx, kRotationMode));
  if (used >= 3) {
    // Asks with mask 1 where layoutInPlay asks with 3. A layout that does not pass leaves its
    // record field as the caller had it.
    if (ApiIsSettingSelectable(ctx, kNupLayout, 0, 1)) ApiRecordPutU32(record, 12, raw(ctx, kNupLayout));
    if (ApiIsSettingSelectable(ctx, kBookLayout, 0, 1)) ApiRecordPutU32(record, 16, raw(ctx, kBookLayout));
  }
  return size;
}

// ---- Item 61: the load share -------------------------------------------------------------------

int32_t ApiStatusLoadShareSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const ApiState* state = ApiStateOf(ctx);
  if (!state) return -1;
  const uint32_t code = ApiRecordU32(record, 4);
  const LoadShareRow* chosen = nullptr;
  // The record carries the API's code, which the state's rows translate into the setting's value.
  // The first enabled row with that code wins, so the order of the rows matters.
  for (const LoadShareRow& row : state->loadShare) {
    if (row.enabled && row.apiCode == code) {
      chosen = &row;
      break;
    }
  }
  if (!chosen) return -1;
  const uint32_t old = raw(ctx, kLoadShare);
  // Stored before the judge is asked, since it sees the choice only through the context; the old
  // value goes back if it refuses.
  put(ctx, kLoadShare, chosen->valueType);
  if (ApiPaperJudgeFails(ctx)) {
    put(ctx, kLoadShare, old);
    ApiSetContextError(ctx, kApiErrPaperRefused);
    return -1;
  }
  return 1;
}

// A code with two enabled rows holds when the setting has either value: the
// rules may move the first row's value to the second.
int32_t ApiStatusLoadShareVerify(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const ApiState* state = ApiStateOf(ctx);
  if (!state) return -1;
  const uint32_t code = ApiRecordU32(record, 4), held = raw(ctx, kLoadShare);
  for (const LoadShareRow& row : state->loadShare)
    if (row.enabled && row.apiCode == code && row.valueType == held) return 1;
  return -1;
}

int32_t ApiStatusLoadShareGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  // The size is answered before the state is looked up, so a size query works even without one.
  if (!record) return 32;
  const ApiState* state = ApiStateOf(ctx);
  if (!state) return -1;
  const uint32_t held = raw(ctx, kLoadShare);
  // The scan does not stop at a hit: if several enabled rows hold the value, the last one's code
  // stays. Without a match the field is not written.
  for (const LoadShareRow& row : state->loadShare)
    if (row.enabled && row.valueType == held) ApiRecordPutU32(record, 4, row.apiCode);
  return 32;
}

// ---- Item 62: the index-paper output -----------------------------------------------------------

namespace {
constexpr uint32_t kIndexPaperMedia = 272;
}

int32_t ApiStatusIndexPaperSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const uint32_t mode = ApiRecordU32(record, 4);
  if (mode > 2) return -1;
  // The mode applies to one media type only, so that media must be stored before this item is set.
  if (raw(ctx, kMediaType) != kIndexPaperMedia) {
    ApiSetContextError(ctx, kApiErrPaperRefused);
    return -1;
  }
  // One mode becomes two switches: 0 gives off and off, 1 gives rotation alone, 2 gives rotation
  // and shift.
  put(ctx, kExtOutputIndexRotation, mode >= 1 ? 1 : 0);
  put(ctx, kExtOutputShiftPrint, mode == 2 ? 1 : 0);
  return 1;
}

int32_t ApiStatusIndexPaperVerify(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  // Shift without rotation is a fourth state that none of the modes 0 to 2 matches, although
  // ApiStatusIndexPaperGet reports it as mode 0.
  const bool rotation = raw(ctx, kExtOutputIndexRotation) != 0, shift = raw(ctx, kExtOutputShiftPrint) != 0;
  switch (ApiRecordU32(record, 4)) {
    case 0: return !rotation && !shift ? 1 : -1;
    case 1: return rotation && !shift ? 1 : -1;
    case 2: return rotation && shift ? 1 : -1;
    default: return 1;
  }
}

int32_t ApiStatusIndexPaperGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!record) return 32;
  // Rotation decides first: while it is off the mode is 0 and the shift setting is not consulted.
  const uint32_t mode = raw(ctx, kExtOutputIndexRotation) == 0 ? 0 : raw(ctx, kExtOutputShiftPrint) == 0 ? 1 : 2;
  ApiRecordPutU32(record, 4, mode);
  return 32;
}

// ---- Item 63: the tray information -------------------------------------------------------------

namespace {

// Whether `tray` is among the trays the model offers (capability 2's list,
// asked directly). -1 when the list cannot be had.
int trayOffered(DrvContext* ctx, uint32_t tray) {
  // Asked twice: without a buffer for the count, then with a buffer of that size for the values.
  const int32_t count = ApiCountValues(ctx, 2, nullptr, kDefaultSource);
  if (count < 0) return -1;
  if (count == 0) return 0;
  auto* values = static_cast<uint32_t*>(SysAllocZero(size_t(count) * sizeof(uint32_t)));
  if (!values) return -1;
  const int32_t got = ApiCountValues(ctx, 2, values, kDefaultSource);
  int found = got < 0 ? -1 : 0;
  // Bounded by both counts, so a second answer larger than the first cannot lead past the buffer.
  // A failed answer of -1 skips the loop.
  for (int32_t i = 0; i < got && i < count; ++i)
    if (values[i] == tray) found = 1;
  SysFreeBlock(values);
  return found;
}

// The two halves of the ranges: orientation 1 at 24-36, any other at 40-52,
// each {length max, length min, width max, width min} of the metric columns
// in the display unit. The scan takes the tray's rows in table order; while
// an installed unit takes the tray's place (model feature 15), the tray's
// first two rows are the ordinary ones and the scan goes on from the next
// row of the tray after them. It never passes the end row.
void fillRanges(DrvContext* ctx, uint32_t tray, void* record) {
  // A range table belonging to the model comes first; the common table serves models without one.
  const TrayRangeRow* table = FmSizeModelRangeTable(ctx);
  if (!table) table = TblTrayPaperRanges();
  const WORD platform = SysIsWin9x() ? 1 : 2;
  const auto sameTray = [&](const TrayRangeRow* r) { return static_cast<uint32_t>(r->tray) == tray; };
  // The table ends with a row whose tray is 0. Finding it once gives the bound for every step
  // below, including the jump of two rows.
  const TrayRangeRow* end = table;
  while (end->tray != 0) ++end;
  bool overrideAsked = false, filled[2] = {false, false};
  for (const TrayRangeRow* row = table; row < end; ++row) {
    if (!sameTray(row)) continue;
    // Whether a unit takes the tray's place depends on the tray alone: one
    // question answers it for every row.
    if (!overrideAsked && TblHasFeature15()) {
      overrideAsked = true;
      if (TblIsTraySubstituted(ctx, static_cast<int32_t>(tray))) {
        // With the tray's rows at 5, 6 and 9, a hit at 5 starts from 7 and stops at 9. Near the
        // end the start is clamped to the end row, so the pointer stays within the table.
        const TrayRangeRow* next = end - row > 2 ? row + 2 : end;
        while (next < end && !sameTray(next)) ++next;
        if (next == end) return;
        // The row found is handled in this same pass; the loop's increment comes only after it has
        // been used.
        row = next;
      }
    }
    // A row for platform 3 serves both values; otherwise 1 must meet Windows 9x and 2 any other
    // system.
    if (row->platform != 3 && row->platform != platform) continue;
    const int half = row->orientation == 1 ? 0 : 1;
    // This order is the record's field order. The second half starts 16 bytes on, so its last
    // value lies at 52 and ends at 56, the record's full size.
    const int32_t values[4] = {row->metricLengthMax, row->metricLengthMin, row->metricWidthMax, row->metricWidthMin};
    for (int k = 0; k < 4; ++k)
      ApiRecordPutU32(record, size_t(24 + 16 * half + 4 * k), static_cast<uint32_t>(ItemGetInDisplayUnits(ctx, 0, values[k])));
    filled[half] = true;
    // Until both halves are filled, a later row of the same orientation overwrites the earlier
    // one. After that the scan stops and further rows have no effect.
    if (filled[0] && filled[1]) return;
  }
}

}  // namespace

int32_t ApiStatusTrayInfoGet(DrvContext* ctx, uint32_t, void* record, uint32_t version) {
  if (!record) return kTrayRecordSize;
  ApiRecordPutU32(record, 0, version);
  // The tray is input even in a Get: the caller names it in the record, so it must be read and
  // kept.
  const uint32_t tray = ApiRecordU32(record, 4);
  // Refuses both a tray that is not offered (0) and a list that could not be had (-1).
  if (trayOffered(ctx, tray) != 1) {
    ApiSetContextError(ctx, kApiErrRefused);
    return -1;
  }
  // Starts at 8 to spare the version and the tray number. What finds no setting or range row below
  // is then reported as 0.
  std::memset(static_cast<BYTE*>(record) + 8, 0, kTrayRecordSize - 8);
  const bool multiOffered = ExcIsOptionExcluded(kDefaultSource, kMultiTrayValueId, ctx) != 1;
  for (uint32_t i = 0; i < kStatusTrayEntries; ++i) {
    // Tray 0 matches no entry, even where the table itself holds a 0, so its four settings stay 0.
    if (kStatusTrayValues[i] != tray || tray == 0) continue;
    // The entry at this index counts only while its own option value is not excluded, even if its
    // tray number matches.
    if (i == kMultiTrayEntry && !multiOffered) continue;
    const WORD k = static_cast<WORD>(i);
    // Paper, orientation, media and lock are four runs of settings in the order of the tray table,
    // so one index serves them all. Reordering the table would pair trays with the wrong settings.
    ApiRecordPutU32(record, 8, raw(ctx, static_cast<WORD>(kTrayPaperBase + k)));
    ApiRecordPutU32(record, 12, raw(ctx, static_cast<WORD>(kTrayOrientBase + k)));
    ApiRecordPutU32(record, 16, raw(ctx, static_cast<WORD>(kTrayMediaBase + k)));
    ApiRecordPutU32(record, 20, raw(ctx, static_cast<WORD>(kTrayLockBase + k)));
  }
  fillRanges(ctx, tray, record);
  return kTrayRecordSize;
}
