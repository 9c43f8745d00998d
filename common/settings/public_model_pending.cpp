// Until the custom-size lists and the device queries land: a fake device
// and fake user lists that tests fill.
#include <cstring>

#include "settings/pending_calls.h"
#include "settings/public_model.h"
#include "settings/public_model_pending.h"

namespace {
struct FakeSlot {
  int slot;
  DWORD width, length;
  int32_t tray;
};
struct FakeModel {
  FakeSlot slots[12];
  int slotCount;
  int32_t resolutions[8];
  int resolutionCount;
  int duplexUnit;
  int bidiResult;
  int quality;  // dpi of the user quality set, 0 none
};
FakeModel g_model;

}  // namespace

void DmPendingClearModel() { std::memset(&g_model, 0, sizeof g_model); g_model.bidiResult = 1; }
void DmPendingSetCustomSlot(int slot, DWORD width, DWORD length, int32_t tray) {
  if (g_model.slotCount < 12) g_model.slots[g_model.slotCount++] = {slot, width, length, tray};
}
void DmPendingSetResolutions(const int32_t* dpi, int count) {
  g_model.resolutionCount = count > 8 ? 8 : count;
  std::memcpy(g_model.resolutions, dpi, sizeof(int32_t) * g_model.resolutionCount);
}
void DmPendingSetDuplexUnit(int present) { g_model.duplexUnit = present; }
void DmPendingSetBidiResult(int ok) { g_model.bidiResult = ok; }
void DmPendingSetQualitySetDpi(int dpi) { g_model.quality = dpi; }
int CapsHasDuplexUnit(DrvContext*) { return g_model.duplexUnit; }
int CapsGetResolutions(DrvContext*, int32_t* out, int capacity) {
  for (int i = 0; out && i < g_model.resolutionCount && i < capacity; ++i) out[i] = g_model.resolutions[i];
  return g_model.resolutionCount;
}

int UlistGetCustomSlot(DrvContext*, int slot, DWORD* width, DWORD* length, int32_t* tray) {
  for (int i = 0; i < g_model.slotCount; ++i) {
    if (g_model.slots[i].slot != slot) continue;
    *width = g_model.slots[i].width;
    *length = g_model.slots[i].length;
    *tray = g_model.slots[i].tray;
    return 1;
  }
  return 0;
}
int UlistLoadQualitySet(DrvContext* ctx, int) {
  DmPendingRecord("UlistLoadQualitySet");
  if (!g_model.quality) return 0;
  ItemSetRaw(ctx, 38, static_cast<uint64_t>(g_model.quality));
  return 1;
}
void UlistApplyWatermark(DrvContext*) { DmPendingRecord("UlistApplyWatermark"); }
int BidiQuery(DrvContext*, DWORD) {
  DmPendingRecord("BidiQuery");
  return g_model.bidiResult;
}
int PdataLoadClasses(DrvContext*, int) {
  DmPendingRecord("PdataLoadClasses");
  return 1;
}
