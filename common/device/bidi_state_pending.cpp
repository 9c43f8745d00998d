// Stand-in for the bidirectional state until the printer query lands: the
// state is current unless a test says otherwise, and applying the printer's
// values changes no setting.
#include <atomic>

#include "device/bidi_state.h"

namespace {
std::atomic<int> g_current{1};
std::atomic<int> g_applied{0};
std::atomic<int> g_recorded{0};
}  // namespace

void BidiRestoreState(DrvContext* ctx, HWND owner) {
  (void)ctx;
  (void)owner;
}

int BidiIsStateCurrent(DrvContext* ctx) {
  (void)ctx;
  return g_current.load();
}

void BidiApplyReportedValues(DrvContext* ctx) {
  (void)ctx;
  ++g_applied;
}

void BidiRecordStateCurrent(DrvContext* ctx) {
  (void)ctx;
  ++g_recorded;
  g_current = 1;
}

void BidiPendingSetStateCurrent(int current) {
  g_current = current ? 1 : 0;
  g_applied = 0;
  g_recorded = 0;
}

int BidiPendingAppliedCount(void) { return g_applied.load(); }
int BidiPendingRecordedCount(void) { return g_recorded.load(); }
