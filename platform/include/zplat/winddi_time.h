// The graphics engine's clock service for printer graphics libraries.
#pragma once

#include "zplat/wintypes.h"

typedef struct _ENG_TIME_FIELDS {
  USHORT usYear;
  USHORT usMonth;
  USHORT usDay;
  USHORT usHour;
  USHORT usMinute;
  USHORT usSecond;
  USHORT usMilliseconds;
  USHORT usWeekday;  // 0 Sunday ... 6 Saturday
} ENG_TIME_FIELDS, *PENG_TIME_FIELDS;

#ifdef __cplusplus
static_assert(sizeof(ENG_TIME_FIELDS) == 16);
#endif

// The machine's local time, as GetLocalTime reads it (so the host side's
// zplat::clock::setLocalTime fixes it too). A NULL pointer is ignored.
ZPLAT_API void WINAPI EngQueryLocalTime(PENG_TIME_FIELDS ptf);
