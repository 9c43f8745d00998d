// A stand-in device record for the stream until the device record lands:
// just the pool, the state flags and the facts the stream reads.
#pragma once

#include "stream/gr_stream.h"

struct GrPool;

// A stand-in device on `pool`, allocated from it (NULL when that fails).
GrPdev* GrPendingDeviceCreate(GrPool* pool);
// Sets the facts GrPdevStreamFacts answers.
void GrPendingDeviceSetFacts(GrPdev* pdev, const GrStreamDeviceFacts* facts);
// The device's state flags (0x8: output failed).
uint32_t GrPendingDeviceFlags(const GrPdev* pdev);
