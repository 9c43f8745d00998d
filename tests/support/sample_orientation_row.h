// Tests that append their own orientation rule to the full sample: a feature's
// first rule row is the one that counts, so the sample's own row for the
// orientation (the page preview's transact) makes way for the test's, which
// keeps that transact.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace zelt::test {

inline std::string withOwnOrientationRow(std::string text) {
  const std::string row = " { ZLD_dmOrientation NULL NULL NULL NULL PreviewFollowsOrientation NULL NULL }\n";
  const size_t at = text.find(row);
  EXPECT_NE(at, std::string::npos) << "the sample's orientation row";
  if (at != std::string::npos) text.erase(at, row.size());
  return text;
}

}  // namespace zelt::test
