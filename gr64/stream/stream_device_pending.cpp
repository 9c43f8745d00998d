// Stand-in: the device record's answers to the stream, over a record of
// its own, until the real device record defines them.
#include "stream/stream_device_pending.h"

#include "pdev/gr_pool.h"

struct GrPdev {
  GrPool* pool;
  uint32_t stateFlags;
  GrStreamDeviceFacts facts;
};

GrPdev* GrPendingDeviceCreate(GrPool* pool) {
  auto* pdev = static_cast<GrPdev*>(GrPoolAlloc(pool, sizeof(GrPdev)));
  if (!pdev) return nullptr;
  *pdev = GrPdev{};
  pdev->pool = pool;
  return pdev;
}

void GrPendingDeviceSetFacts(GrPdev* pdev, const GrStreamDeviceFacts* facts) { pdev->facts = *facts; }

uint32_t GrPendingDeviceFlags(const GrPdev* pdev) { return pdev->stateFlags; }

GrPool* GrPdevPool(GrPdev* pdev) { return pdev ? pdev->pool : nullptr; }

void GrPdevSetOutputFailed(GrPdev* pdev) {
  if (pdev) pdev->stateFlags |= 0x8;
}

void GrPdevStreamFacts(const GrPdev* pdev, GrStreamDeviceFacts* out) {
  *out = pdev ? pdev->facts : GrStreamDeviceFacts{};
}
