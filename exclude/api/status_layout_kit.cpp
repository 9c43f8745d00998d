// The helpers of the layout, finishing, header-and-footer and copy-protect
// status handlers.
#include "api/status_layout_kit.h"

#include <climits>

#include "api/api_caps_internal.h"
#include "settings/item.h"
#include "settings/units.h"

namespace layout_kit {

// Moves values between status records and the settings store: raw 32-bit numbers, lengths turned
// into dots and back, and ANSI texts kept inside bounded fields. The length conversions work on an
// unsigned magnitude and put the sign back at the end. A text cut by cutForSetting is what
// storeText can keep whole and what textEquals can later match.
uint32_t stored(DrvContext* ctx, WORD setting) { return static_cast<uint32_t>(ItemGetRaw(ctx, setting, nullptr)); }

void store(DrvContext* ctx, WORD setting, uint32_t value) { ItemSetRaw(ctx, setting, value); }

namespace {

constexpr uint32_t kI32Max = static_cast<uint32_t>(INT32_MAX);

}  // namespace

bool tenthMmToDots(uint32_t tenthMm, int32_t* dots) {
  // The conversion saturates at 32 bits unsigned; anything past the signed
  // range is a length no setting holds, never a small one after a wrap.
  const DWORD d = ItemDisplayToDots(kUnitTenthMm, tenthMm, kBaseDpi);
  if (d > kI32Max) return false;
  *dots = static_cast<int32_t>(d);
  return true;
}

int32_t dotsToTenthMm(int32_t dots) {
  // Negating in unsigned 64 bits keeps INT32_MIN defined: it gives 2147483648, which still fits
  // the DWORD passed on.
  const uint64_t magnitude = dots < 0 ? uint64_t(0) - uint64_t(int64_t(dots)) : uint64_t(dots);
  const DWORD m = ItemDotsToDisplay(kUnitTenthMm, static_cast<DWORD>(magnitude), kBaseDpi);
  return dots < 0 ? -static_cast<int32_t>(m) : static_cast<int32_t>(m);
}

bool displayToDots(DrvContext* ctx, int32_t value, int32_t* dots) {
  const unsigned code = ItemIsMetricUnit(ctx) ? kUnitTenthMm : kUnitHundredthInch;
  // The magnitude of INT_MIN needs 33 bits: it saturates and is refused.
  const uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(int64_t(value)) : uint64_t(value);
  const DWORD d = magnitude > 0xFFFFFFFFu ? 0xFFFFFFFFu : ItemDisplayToDots(code, DWORD(magnitude), kBaseDpi);
  if (d > kI32Max) return false;
  *dots = value < 0 ? -static_cast<int32_t>(d) : static_cast<int32_t>(d);
  return true;
}

int32_t fieldTextLength(const void* record, size_t offset, size_t fieldBytes) {
  const BYTE* field = static_cast<const BYTE*>(record) + offset;
  const void* nul = std::memchr(field, 0, fieldBytes);
  return nul ? static_cast<int32_t>(static_cast<const BYTE*>(nul) - field) : -1;
}

size_t settingTextLength(DrvContext* ctx, WORD setting) {
  size_t size = 0;
  const BYTE* bytes = ApiAnsiItemBytes(ctx, setting, &size);
  if (!bytes) return 0;
  // A text that fills its setting has no NUL, so the search stops at the setting's size and that
  // size is the length.
  const void* nul = std::memchr(bytes, 0, size);
  return nul ? static_cast<size_t>(static_cast<const BYTE*>(nul) - bytes) : size;
}

void putSettingText(DrvContext* ctx, WORD setting, void* record, size_t offset, size_t fieldBytes) {
  size_t size = 0;
  const BYTE* bytes = ApiAnsiItemBytes(ctx, setting, &size);
  ApiCopyAnsiCell(static_cast<char*>(record) + offset, static_cast<int>(fieldBytes), bytes, bytes ? size : 0);
}

size_t cutForSetting(DrvContext* ctx, WORD setting, const char* text, size_t length, char* out) {
  size_t size = 0;
  // A setting without bytes, of size 0 or larger than `out` gets a limit of 1, which leaves room
  // for the NUL alone: the result is then an empty text.
  if (!ApiAnsiItemBytes(ctx, setting, &size) || size == 0 || size > kTextCopyBytes) size = 1;
  ApiCopyAnsiCell(out, static_cast<int>(size), reinterpret_cast<const BYTE*>(text), length);
  return std::strlen(out);
}

void storeText(DrvContext* ctx, WORD setting, const char* text) {
  // The store copies up to the setting's size or the first NUL.
  ItemSetRaw(ctx, setting, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(text)));
}

bool textEquals(DrvContext* ctx, WORD setting, const char* text, size_t length) {
  size_t size = 0;
  const BYTE* bytes = ApiAnsiItemBytes(ctx, setting, &size);
  // A setting that has no bytes counts as the empty text.
  if (!bytes) return length == 0;
  // The lengths are compared first, so memcmp never reads past the stored bytes.
  return settingTextLength(ctx, setting) == length && std::memcmp(bytes, text, length) == 0;
}

}  // namespace layout_kit
