// The device capabilities that come from the model record and the queue's
// DEVMODE rather than from a list: the custom-size extents, the landscape
// angle and colour.
#include <cstddef>

#include "model/caps_lists.h"
#include "settings/ctx_services.h"
#include "settings/units.h"

namespace {

constexpr DWORD kBaseDpi = 1200;
// The private part's machine-type byte; bit 0 is rdmMachineTypeColor.
constexpr size_t kMachineTypeByte = 810;
constexpr size_t kRecordBytes = 1236;
constexpr WORD kPublicSize = 220, kPrivateSize = 1016;

int32_t Member(DrvContext* ctx, unsigned memberNo) {
  // The members are 32-bit numbers in 8-byte cells.
  return static_cast<int32_t>(static_cast<uint32_t>(MdlNumber(ctx->model, memberNo)));
}

// A limit in 0.1 mm, moved inward when it would convert back outside the
// dots: a maximum down, a minimum up (the conversion already rounds up).
int32_t LimitInTenthMm(int32_t dots, bool isMaximum) {
  if (dots <= 0) return 0;
  const DWORD m = ItemDotsToDisplay(kUnitTenthMm, static_cast<DWORD>(dots), kBaseDpi);
  if (isMaximum && m > 0 && ItemDisplayToDots(kUnitTenthMm, m, kBaseDpi) > static_cast<DWORD>(dots))
    return static_cast<int32_t>(m - 1);
  return static_cast<int32_t>(m);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

int CapsReadExtentLimits(DrvContext* ctx, CapsExtentLimits* out) {
  if (!out) return 0;
  *out = CapsExtentLimits{};
  if (!ctx || !ctx->model) return 0;
  out->minWidth = Member(ctx, kMdlCustomMinWidth);
  out->minLength = Member(ctx, kMdlCustomMinLength);
  out->maxWidth = Member(ctx, kMdlCustomMaxWidth);
  out->maxLength = Member(ctx, kMdlCustomMaxLength);
  return 1;
}

int32_t CapsGetExtentMinWidth(DrvContext* ctx) {
  CapsExtentLimits l;
  CapsReadExtentLimits(ctx, &l);
  return l.minWidth;
}
int32_t CapsGetExtentMinLength(DrvContext* ctx) {
  CapsExtentLimits l;
  CapsReadExtentLimits(ctx, &l);
  return l.minLength;
}
int32_t CapsGetExtentMaxWidth(DrvContext* ctx) {
  CapsExtentLimits l;
  CapsReadExtentLimits(ctx, &l);
  return l.maxWidth;
}
int32_t CapsGetExtentMaxLength(DrvContext* ctx) {
  CapsExtentLimits l;
  CapsReadExtentLimits(ctx, &l);
  return l.maxLength;
}

int CapsComputeExtent(DrvContext* ctx, int smallest, int32_t* width, int32_t* length) {
  if (width) *width = 0;
  if (length) *length = 0;
  CapsExtentLimits l;
  if (!CapsReadExtentLimits(ctx, &l)) return 0;
  // The free-size limits are worked out in 0.1 mm here rather than in the
  // context's display unit: a context that shows inches would otherwise
  // clamp a metric answer with inch numbers.
  const int32_t minW = LimitInTenthMm(l.minWidth, false), maxW = LimitInTenthMm(l.maxWidth, true);
  const int32_t minL = LimitInTenthMm(l.minLength, false), maxL = LimitInTenthMm(l.maxLength, true);
  int32_t w = LimitInTenthMm(smallest ? l.minWidth : l.maxWidth, !smallest);
  int32_t len = LimitInTenthMm(smallest ? l.minLength : l.maxLength, !smallest);
  // A model whose limits cross keeps its maximum.
  w = Clamp(w, minW, maxW < minW ? minW : maxW);
  len = Clamp(len, minL, maxL < minL ? minL : maxL);
  if (width) *width = w;
  if (length) *length = len;
  return 1;
}

int32_t CapsGetExtent(DrvContext* ctx, POINTS* out, int query) {
  if (out) *out = POINTS{0, 0};
  int32_t w = 0, len = 0;
  if (!CapsComputeExtent(ctx, query == 4, &w, &len)) return -1;
  // POINTS holds 16 bits.
  w = Clamp(w, 0, 0x7FFF);
  len = Clamp(len, 0, 0x7FFF);
  if (out) *out = POINTS{static_cast<SHORT>(w), static_cast<SHORT>(len)};
  return static_cast<int32_t>((static_cast<uint32_t>(len) << 16) | static_cast<uint32_t>(w));
}

int CapsGetOrientationAngle(DrvContext* ctx) { return ctx && ctx->model ? Member(ctx, kMdlLandscapeAngle) : 0; }

int CapsIsColorDevice(BYTE lockByte, const DEVMODEW* devmode) {
  // Only a record of our own layout holds the machine-type byte where we
  // look; anything else is a DEVMODE we cannot read.
  if (!devmode || devmode->dmSize != kPublicSize || devmode->dmDriverExtra != kPrivateSize) return -1;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(devmode);
  static_assert(kMachineTypeByte < kRecordBytes);
  if (!(bytes[kMachineTypeByte] & 1)) return 0;
  if (TblIsSwitchOn(nullptr, 2, nullptr) && (lockByte & 1) && devmode->dmColor == 1) return 0;
  return 1;
}
