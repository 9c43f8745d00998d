// Until the device queries land: a fake device that tests fill.
#include <cstring>

#include "settings/pending_calls.h"
#include "settings/public_model.h"
#include "settings/public_model_pending.h"

namespace {
struct FakeModel {
  int32_t resolutions[8];
  int resolutionCount;
  int duplexUnit;
  int bidiResult;
};
FakeModel g_model;

}  // namespace

void DmPendingClearModel() { std::memset(&g_model, 0, sizeof g_model); g_model.bidiResult = 1; }
void DmPendingSetResolutions(const int32_t* dpi, int count) {
  g_model.resolutionCount = count > 8 ? 8 : count;
  std::memcpy(g_model.resolutions, dpi, sizeof(int32_t) * g_model.resolutionCount);
}
void DmPendingSetDuplexUnit(int present) { g_model.duplexUnit = present; }
void DmPendingSetBidiResult(int ok) { g_model.bidiResult = ok; }
int CapsHasDuplexUnit(DrvContext*) { return g_model.duplexUnit; }
int CapsGetResolutions(DrvContext*, int32_t* out, int capacity) {
  for (int i = 0; out && i < g_model.resolutionCount && i < capacity; ++i) out[i] = g_model.resolutions[i];
  return g_model.resolutionCount;
}

int BidiQuery(DrvContext*, DWORD) {
  DmPendingRecord("BidiQuery");
  return g_model.bidiResult;
}
