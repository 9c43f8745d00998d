// A bare device record for the stream's own tests and benchmarks: just the
// pool, the state flags and the facts the stream reads, with no context.
#pragma once

#include "stream/gr_stream.h"

struct GrPool;

// A bare device on `pool`, allocated from it (NULL when that fails).
GrPdev* GrPendingDeviceCreate(GrPool* pool);
// Sets the facts GrPdevStreamFacts answers.
void GrPendingDeviceSetFacts(GrPdev* pdev, const GrStreamDeviceFacts* facts);
// The device's state flags (0x8: output failed).
uint32_t GrPendingDeviceFlags(const GrPdev* pdev);
