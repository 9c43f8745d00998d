// A bare device for the stream's own tests: a zero-filled device record on
// a pool, without context, whose stream facts a test sets directly.
#include "stream/stream_bare_device.h"

#include <cstring>

#include "pdev/gr_pdev.h"

GrPdev* GrPendingDeviceCreate(GrPool* pool) {
  auto* pdev = static_cast<GrPdev*>(GrPoolAlloc(pool, sizeof(GrPdev)));
  if (!pdev) return nullptr;
  std::memset(pdev, 0, sizeof *pdev);
  pdev->pool = pool;
  pdev->magic = pdev->magicEnd = kGrPdevMagic;
  pdev->colourMachine = 1;
  pdev->colour = 2;
  GrResetCommandBuffer(&pdev->stream);
  pdev->stream.owner = pdev;
  return pdev;
}

void GrPendingDeviceSetFacts(GrPdev* pdev, const GrStreamDeviceFacts* facts) {
  // The device fields from which GrPdevStreamFacts answers these facts.
  pdev->passthrough = facts->holdDrawing ? 1 : 0;
  pdev->pageCount = facts->holdDrawing ? 1 : 2;
  pdev->printMethod = facts->plainImages ? 5 : 0;
  pdev->colourMachine = facts->greyImages ? 0 : 1;
  pdev->colour = facts->greyImages ? 1 : 2;
  pdev->rasterMode = facts->rasterMode ? 1 : 0;
}

uint32_t GrPendingDeviceFlags(const GrPdev* pdev) { return pdev->stateFlags; }
