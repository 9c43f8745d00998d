// The numeric value record of an option node (the feature's number range).
#pragma once

#include <cstdint>

struct OptionNode;

// The minimum and maximum of a numeric feature.
//   node              in: option node or NULL
//   minimum, maximum  out: written only when answering 1
// Returns 1 when the node is numeric and has a value record, else 0.
int MdlNodeNumericRange(const OptionNode* node, int32_t* minimum, int32_t* maximum);
