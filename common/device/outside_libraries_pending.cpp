// Until the plug-in wrappers land: no plug-in is listed or
// registered (unless a test says so), no UI-control plug-in takes anything over.
#include "device/outside_libraries.h"
#include "settings/pending_calls.h"

#include <atomic>

namespace {
std::atomic<int> g_listed{0}, g_registered{0};
}  // namespace

// Tests may pretend the tint-block plug-in is listed and registered.
void PlugPendingSetTintBlock(int listed, int registered) {
  g_listed = listed;
  g_registered = registered;
}

int PlugIsTintBlockEnabled(DrvContext*) {
  DmPendingRecord("PlugIsTintBlockEnabled");
  return g_listed;
}
int PlugFindTintBlockPath(DrvContext*, char* path) {
  DmPendingRecord("PlugFindTintBlockPath");
  if (path) path[0] = 0;
  return g_registered;
}
void PlugApplyUiControls(DrvContext*) { DmPendingRecord("PlugApplyUiControls"); }

