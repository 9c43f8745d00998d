// Until the custom-size module lands no control has a tray range. Tests may
// give one range to every control through FmSizePendingSetRange.
#include "features/fm_size_range.h"

namespace {
bool g_hasRange = false;
int32_t g_maximum = 0;
int32_t g_minimum = 0;
}  // namespace

void FmSizePendingSetRange(bool hasRange, int32_t maximum, int32_t minimum) {
  g_hasRange = hasRange;
  g_maximum = maximum;
  g_minimum = minimum;
}

int FmSizeGetControlRange(DrvContext* ctx, const ControlDef* control, int32_t* maximum, int32_t* minimum) {
  if (!ctx || !control || !maximum || !minimum || !g_hasRange) return 0;
  *maximum = g_maximum;
  *minimum = g_minimum;
  return 1;
}
