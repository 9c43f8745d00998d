// Stand-in for the what-if command values until they land: no command
// offers values, unless a test gives one command a list.
#include <cstring>

#include "model/what_if.h"
#include "model/what_if_pending.h"

namespace {
WORD gCommand = 0;
int32_t gValues[16];
int32_t gCount = 0;
}  // namespace

void RulePendingSetCommandValues(WORD commandId, const int32_t* values, int32_t count) {
  if (count < 0 || count > 16) count = 0;
  gCommand = commandId;
  gCount = count;
  if (count) std::memcpy(gValues, values, sizeof(int32_t) * static_cast<size_t>(count));
}

int RuleListCommandValues(DrvContext*, WORD commandId, int32_t capacity, int32_t* values, int32_t* count) {
  if (!count) return 0;
  if (commandId != gCommand || gCount == 0) {
    *count = 0;
    return 0;
  }
  *count = gCount;
  if (!values || capacity < gCount) return 1;
  std::memcpy(values, gValues, sizeof(int32_t) * static_cast<size_t>(gCount));
  return 0;
}
