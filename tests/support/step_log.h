// The steps the driver code reports (settings/step_trace.h), kept in call
// order for tests that check the order of a merge, a commit or a load. The
// log is per process and holds the last kStepLogCalls names; it starts
// recording as soon as a test program links it.
#pragma once

#include <cstddef>

namespace zelt::test {

constexpr size_t kStepLogCalls = 256;

// The names recorded since the last clear, in call order, joined by single
// spaces ("" when none). The text stays valid until the next step or clear.
const char* StepLogText();
// Empties the log.
void StepLogClear();

}  // namespace zelt::test
