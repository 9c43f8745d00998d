// Page-layout lookups: N-up page counts, the region paper list and the
// position-adjustment ranges.
#include <iterator>

#include "settings/fit_paper.h"
#include "settings/lookup_tables.h"

namespace {

// Codes start at 0, so a zero row cannot end this table; the -1 row marks
// the end for a reader that scans, and the count bounds every use.
const NupRow kNup[] = {{0, 1}, {1, 2}, {2, 4}, {3, 9}, {4, 16}, {-1, 0}};
static_assert(std::size(kNup) == 6);
constexpr int32_t kNupCount = 5;

// Region papers: the codes for Letter/A4 regions, the marker, the codes for
// the other regions, the zero end. Both parts are empty in this build.
constexpr int32_t kRegionSplit = 1027;
const int32_t kRegionPapers[] = {kRegionSplit, 0};
static_assert(std::size(kRegionPapers) == 2);

const AdjustRangeRow kAdjustRanges[] = {{0, 0, 0, 0, 0}};
static_assert(std::size(kAdjustRanges) == 1);

}  // namespace

const NupRow* TblNupValues(int32_t* count) {
  if (count) *count = kNupCount;
  return kNup;
}

int ItemIsPaperInRegionList(DrvContext* ctx, int32_t paperCode) {
  // 0 and the marker are the list's own punctuation, never papers.
  if (paperCode == 0 || paperCode == kRegionSplit) return 0;
  const int32_t* p = kRegionPapers;
  // The empty list answers 0 for every region; the region is asked only when
  // there is something to look up.
  if (p[0] == kRegionSplit && p[1] == 0) return 0;
  int32_t fit = ItemGetDefaultFitPaper(ctx);
  bool firstPart = fit == 1 || fit == 9;
  if (!firstPart) {
    while (*p != 0 && *p != kRegionSplit) ++p;
    if (*p == 0) return 0;
    ++p;
  }
  for (; *p != 0 && *p != kRegionSplit; ++p)
    if (*p == paperCode) return 1;
  return 0;
}

const AdjustRangeRow* TblAdjustRanges(void) { return kAdjustRanges; }
