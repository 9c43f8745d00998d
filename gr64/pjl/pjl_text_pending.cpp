// Stand-in: the job-start, page-start and page-end texts of the model's
// command groups, until the PJL builder lands. Each gives an empty text.
#include "pjl/pjl_text.h"

namespace {
int32_t emptyText(int32_t* length) {
  if (length) *length = 0;
  return 0;
}
}  // namespace

int32_t GrPjlJobStartText(DrvContext*, int32_t, char*, int32_t* length) { return emptyText(length); }
int32_t GrPjlPageStartText(DrvContext*, int32_t, char*, int32_t* length) { return emptyText(length); }
int32_t GrPjlPageEndText(DrvContext*, int32_t, char*, int32_t* length) { return emptyText(length); }
