// The answer shape of each capability that writes a buffer: lists with
// their entry size and twin, and the small records of single answers.
#include "api/api_caps.h"

namespace {

// clang-format off
const ApiCapsShape kShapes[] = {
    {2, kCapsValues, 4, 2},
    {3, kCapsCells, 24, 2},
    {4, kCapsValues, 4, 4},
    {5, kCapsCells, 64, 4},
    {6, kCapsValues, 4, 6},
    {7, kCapsCells, 64, 6},
    {10, kCapsValues, 4, 10},
    {11, kCapsCells, 64, 10},
    {12, kCapsSizes, 8, 10},
    {13, kCapsPair16, 4, 13},
    {14, kCapsPair16, 4, 14},
    {15, kCapsValues, 4, 15},
    {16, kCapsCells, 64, 15},
    {18, kCapsValues, 4, 18},
    {20, kCapsPair16, 4, 20},
    {21, kCapsPair16, 4, 21},
    {30, kCapsValues, 4, 30},
    {32, kCapsValues, 4, 32},
    {33, kCapsCells, 64, 32},
    {39, kCapsValues, 4, 39},
    {40, kCapsValues, 4, 40},
    {41, kCapsValues, 4, 41},
    {45, kCapsValues, 4, 45},
    {47, kCapsValues, 4, 47},
    {54, kCapsValues, 4, 54},
    {56, kCapsValues, 4, 56},
    {61, kCapsValues, 4, 61},
    {66, kCapsValues, 4, 66},
    {67, kCapsValues, 4, 67},
    {75, kCapsValues, 4, 75},
    {77, kCapsValues, 4, 77},
    {85, kCapsValues, 4, 85},
    {86, kCapsCells, 64, 85},
    {92, kCapsValues, 4, 92},
    {93, kCapsValues, 4, 93},
    {103, kCapsValues, 4, 103},
    {104, kCapsValues, 4, 104},
    {105, kCapsValues, 4, 105},
    {106, kCapsValues, 4, 106},
    {107, kCapsValues, 4, 107},
    {109, kCapsValues, 4, 109},
    {124, kCapsPair32, 8, 124},
    {125, kCapsPair32, 8, 125},
    {127, kCapsCells, 260, 4},
    {129, kCapsValues, 4, 129},
    {130, kCapsValues, 4, 130},
    {131, kCapsSignWord, 4, 131},
    {132, kCapsSignWord, 4, 132},
    {133, kCapsSignWord, 4, 133},
    {134, kCapsSignWord, 4, 134},
    {135, kCapsSignWord, 4, 135},
    {136, kCapsSignWord, 4, 136},
    {137, kCapsSignWord, 4, 137},
    {138, kCapsSignWord, 4, 138},
    {139, kCapsSignWord, 4, 139},
    {140, kCapsSignWord, 4, 140},
    {141, kCapsSignWord, 4, 141},
    {142, kCapsSignWord, 4, 142},
    {143, kCapsSignWord, 4, 143},
    {144, kCapsSignWord, 4, 144},
    {266, kCapsValues, 4, 266},
    {267, kCapsCells, 64, 266},
    {268, kCapsValues, 4, 268},
    {269, kCapsCells, 64, 268},
    {271, kCapsValues, 4, 271},
    {272, kCapsCells, 64, 271},
    {275, kCapsValues, 4, 275},
    {277, kCapsValues, 4, 277},
    {278, kCapsValues, 4, 278},
    {279, kCapsCells, 64, 278},
    {281, kCapsValues, 4, 281},
    {282, kCapsCells, 64, 281},
};
// clang-format on
constexpr uint32_t kShapeCount = sizeof(kShapes) / sizeof(kShapes[0]);
// Adding or removing a row means changing this number too. The check covers only the count, not
// the order: a row placed out of id order still compiles, but the lookup below can then miss it.
static_assert(kShapeCount == 72);

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and the caller
// must not free it. An id without a row, such as 17, gives null.
const ApiCapsShape* ApiFindCapsShape(uint32_t id) {
  // Ids ascend: a binary search.
  uint32_t lo = 0, hi = kShapeCount;
  // The candidates are the rows from lo up to but not including hi. Id 13 probes row 36 (id 104),
  // row 18 (id 33), then row 9, which matches.
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (kShapes[mid].id == id) return &kShapes[mid];
    // The probed row is dropped by the + 1; with lo = mid, a range of one row would never shrink
    // and the loop would not end.
    if (kShapes[mid].id < id) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

// The table has no end marker, so a caller that walks it needs the count; a null count is accepted
// and skipped.
const ApiCapsShape* ApiCapsShapes(uint32_t* count) {
  if (count) *count = kShapeCount;
  return kShapes;
}
