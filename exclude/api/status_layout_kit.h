// What the layout, finishing, header-and-footer and copy-protect status
// handlers share beyond the status items' shared operations: record fields
// read and written through memcpy (records may be misaligned), lengths
// converted without wrapping, and ANSI texts kept inside their fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "settings/context.h"

namespace layout_kit {

// The setting's stored value as a u32 (signed settings sign-extended).
uint32_t stored(DrvContext* ctx, WORD setting);
void store(DrvContext* ctx, WORD setting, uint32_t value);

// A margin of 0.1 mm (whatever the display unit) into 1200-dpi dots in 64
// bits; false when the dots do not fit an i32.
bool tenthMmToDots(uint32_t tenthMm, int32_t* dots);
// Dots back into 0.1 mm, sign kept.
int32_t dotsToTenthMm(int32_t dots);
// A length in the display unit into dots as the store converts it
// (rounded to an even count), in 64 bits; false when they do not fit an i32
// (INT_MIN included).
bool displayToDots(DrvContext* ctx, int32_t value, int32_t* dots);

// The length of an ANSI text within its field; -1 when the field holds no
// NUL.
int32_t fieldTextLength(const void* record, size_t offset, size_t fieldBytes);
// Copies an ANSI setting's text (at most its size, maybe unterminated) into
// a record field, cut on a character boundary, the NUL inside the field.
void putSettingText(DrvContext* ctx, WORD setting, void* record, size_t offset, size_t fieldBytes);
// The part of a record's text (length bytes, no NUL among them) that an
// ANSI setting keeps: cut on a character boundary within the setting's
// size less its NUL, a lead byte only with its trail. `out` holds
// kTextCopyBytes; returns the length written before its NUL.
constexpr size_t kTextCopyBytes = 80;
size_t cutForSetting(DrvContext* ctx, WORD setting, const char* text, size_t length, char* out);
// Stores a NUL-terminated text into an ANSI setting.
void storeText(DrvContext* ctx, WORD setting, const char* text);
// 1 when the ANSI setting holds exactly `length` bytes of `text`.
bool textEquals(DrvContext* ctx, WORD setting, const char* text, size_t length);
// The ANSI setting's length within its size.
size_t settingTextLength(DrvContext* ctx, WORD setting);

}  // namespace layout_kit
