// The step observer: one pointer, read on every step, set by tests alone.
#include "settings/step_trace.h"

#include <atomic>

namespace {
std::atomic<DmStepObserver> g_observer{nullptr};
}  // namespace

DmStepObserver DmSetStepObserver(DmStepObserver observer) { return g_observer.exchange(observer); }

void DmNoteStep(const char* step) {
  if (DmStepObserver observer = g_observer.load(std::memory_order_acquire)) observer(step ? step : "?");
}
