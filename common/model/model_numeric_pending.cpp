// Until the model image is read no option node has a numeric record. Tests
// may give every non-NULL node one range through MdlPendingSetNumericRange.
#include "model/model_numeric.h"

namespace {
bool g_hasRange = false;
int32_t g_minimum = 0;
int32_t g_maximum = 0;
}  // namespace

void MdlPendingSetNumericRange(bool hasRange, int32_t minimum, int32_t maximum) {
  g_hasRange = hasRange;
  g_minimum = minimum;
  g_maximum = maximum;
}

int MdlNodeNumericRange(const OptionNode* node, int32_t* minimum, int32_t* maximum) {
  if (!node || !minimum || !maximum || !g_hasRange) return 0;
  *minimum = g_minimum;
  *maximum = g_maximum;
  return 1;
}
