// The size every status item's get answers for a NULL record (structure
// version 0: the item's newest) at interface versions 3, 10, 12, 13, 14, 15,
// 16 and 20 on the full sample: the record size, error 6 where the item's
// version gate needs a later interface version, error 100 where the id lies
// past the version's ids or a capability the get asks does not answer, and
// error 2 for ids never offered.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/api_caps.h"
#include "api/api_state.h"
#include "api/api_status.h"
#include "api_kit.h"

namespace {

using zelt::test::ApiTest;

// Gets not on this tree yet: their rows are left out until their handlers
// land. Remove an id here when its get handler exists.
const std::vector<uint32_t> kGetsNotYetBuilt = {
    1, 7, 8, 10, 12, 13, 16, 17, 26, 28, 34, 35, 39, 50, 54, 56, 59, 60, 61, 62, 63, 64, 65, 66, 67, 75, 262, 264, 269
};

constexpr uint32_t kLeaveError = 0xFFFFFFFFu;  // the row's get leaves the last error as it was

// One status id: what its NULL get answers once the id exists and passes
// its gates, the interface version from which its newest structure version
// is offered (0: no gate), and the capability the get asks first (0: none).
struct SizeRow {
  uint32_t id;
  int32_t size;
  int32_t gatedFrom;
  uint32_t capability;
  uint32_t failure;  // the error of a refusal that is not a gate's: 100, 2, or kLeaveError
};

// clang-format off
const SizeRow kRows[] = {
    {1, 824, 0, 0, 100},   {2, 32, 0, 0, 100},    {3, 32, 0, 0, 100},    {4, 32, 0, 0, 100},
    {5, 32, 0, 0, 100},    {6, 32, 0, 0, 100},    {7, 32, 12, 0, 100},   {8, 32, 12, 0, 100},
    {9, 32, 0, 0, 100},    {10, 484, 14, 0, 100}, {11, 32, 0, 0, 100},   {12, 32, 0, 0, 100},
    {13, 32, 0, 0, 100},   {14, 32, 10, 0, 100},  {15, 32, 0, 0, 100},   {16, 420, 10, 0, 100},
    {17, 32, 0, 0, 100},   {18, 32, 0, 0, 100},   {19, 32, 10, 0, 100},  {20, 32, 0, 0, 100},
    {21, 32, 0, 0, 100},   {22, 32, 0, 0, 100},   {23, 32, 0, 0, 100},   {24, 32, 0, 0, 100},
    {25, 32, 0, 0, 100},   {26, 392, 0, 0, 100},  {27, 32, 0, 0, 100},   {28, 32, 14, 0, 100},
    {29, 32, 0, 0, 100},   {30, 32, 0, 0, 100},   {31, 32, 0, 0, 100},   {32, 32, 0, 0, 100},
    {33, 32, 0, 0, 100},   {34, 32, 0, 0, 100},   {35, 32, 0, 0, 100},   {36, -1, 0, 0, kLeaveError},
    {37, -1, 0, 0, 2},     {38, 32, 0, 0, 100},   {39, 32, 0, 0, 100},   {40, 32, 0, 0, 100},
    {41, 32, 0, 0, 100},   {42, 32, 0, 0, 100},   {43, 32, 0, 0, 100},   {44, -1, 0, 0, 2},
    {45, 32, 0, 0, 100},   {46, 32, 0, 0, 100},   {47, 108, 10, 0, 100}, {48, 32, 0, 0, 100},
    {49, 32, 0, 0, 100},   {50, 300, 0, 0, 100},  {51, 32, 0, 0, 100},   {52, 32, 0, 80, 100},
    {53, 32, 0, 81, 100},  {54, 32, 0, 82, 100},  {55, 172, 0, 84, 100}, {56, 824, 0, 85, 100},
    {57, 32, 0, 87, 100},  {58, 32, 0, 0, 100},   {59, 524, 0, 0, 100},  {60, 44, 0, 0, 100},
    {61, 32, 0, 0, 100},   {62, 32, 0, 0, 100},   {63, 56, 0, 0, 100},   {64, 32, 0, 0, 100},
    {65, 32, 0, 0, 100},   {66, 32, 0, 0, 100},   {67, 40, 15, 0, 100},  {68, 32, 0, 0, 100},
    {69, 32, 0, 0, 100},   {70, 32, 0, 0, 100},   {71, 32, 0, 0, 100},   {72, 32, 0, 0, 100},
    {73, 32, 0, 0, 100},   {74, 32, 0, 0, 100},   {75, 32, 0, 0, 100},   {76, 32, 0, 0, 100},
    {77, 32, 0, 0, 100},   {78, 32, 0, 0, 100},   {79, 32, 0, 0, 100},   {80, 56, 0, 0, 100},
    {81, 32, 0, 0, 100},   {257, 32, 0, 0, 100},  {258, -1, 0, 0, kLeaveError}, {259, -1, 0, 0, kLeaveError},
    {260, -1, 0, 0, kLeaveError}, {261, -1, 0, 0, kLeaveError}, {262, 32, 0, 0, 100}, {263, -1, 0, 0, 2},
    {264, 32, 0, 0, 100},  {265, 32, 0, 276, 100}, {266, 32, 0, 277, 100}, {267, 32, 0, 278, 100},
    {268, 32, 0, 280, 100}, {269, 32, 0, 281, 100},
};
// clang-format on

// The last status id of each interface version asked, low range then high
// (a high id equal to the low one: no high ids).
struct Limit {
  int32_t version;
  uint32_t lastLow, lastHigh;
};
const Limit kLimits[] = {{3, 35, 35},   {10, 54, 269}, {12, 60, 269}, {13, 67, 269},
                         {14, 72, 269}, {15, 78, 269}, {16, 79, 269}, {20, 81, 269}};

bool within(const Limit& l, uint32_t id) { return id <= l.lastLow || (id >= 257 && id <= l.lastHigh && l.lastHigh > l.lastLow); }

class StatusSizes : public ApiTest {};

TEST_F(StatusSizes, NullRecordGetsAnswerTheirSizeOrTheGatesError) {
  setIniVersion(u"20");
  // Item 73 is offered where the model ini's function bits have 0x200.
  WritePrivateProfileStringW(u"ZELTAPI", u"ZELTAPIFunc1", u"512", modelIni.c_str());
  const ApiHandle h = enable();
  ASSERT_NE(h, 0u);
  std::vector<uint32_t> leftOut;
  for (const Limit& limit : kLimits) {
    init(h, limit.version);
    ASSERT_EQ(ApiVersionInEffect(), limit.version);
    for (const SizeRow& row : kRows) {
      if (std::find(kGetsNotYetBuilt.begin(), kGetsNotYetBuilt.end(), row.id) != kGetsNotYetBuilt.end()) {
        if (limit.version == 20) leftOut.push_back(row.id);
        continue;
      }
      SCOPED_TRACE("status " + std::to_string(row.id) + " at interface version " + std::to_string(limit.version));
      int32_t size = row.size;
      uint32_t error = row.failure;
      if (row.failure != 2 && !within(limit, row.id)) {
        size = -1;  // offered by the highest version, not by this one
        error = 100;
      } else if (row.gatedFrom && limit.version < row.gatedFrom) {
        size = -1;
        error = 6;
      } else if (row.capability) {
        const int32_t answer = ApiGetCaps(h, row.capability, nullptr);
        if (answer == -1 || answer == 0) size = -1;
      }
      ApiSetLastError(h, 5);
      EXPECT_EQ(ApiGetStatus(h, row.id, nullptr, 0), size);
      // Below version 9 no error is kept; a success puts the one before back.
      const int32_t kept = ApiGetLastError(h);
      if (limit.version < 9) EXPECT_EQ(kept, -1);
      else if (size >= 0 || error == kLeaveError) EXPECT_EQ(kept, 5);
      else EXPECT_EQ(kept, int32_t(error));
    }
  }
  if (!leftOut.empty()) {
    std::string ids;
    for (uint32_t id : leftOut) ids += " " + std::to_string(id);
    std::printf("rows left out until their get handlers exist:%s\n", ids.c_str());
  }
}

}  // namespace
