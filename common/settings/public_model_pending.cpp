// Until validation, the custom-size lists and the device queries land: a
// fake model that tests fill. Without one the acceptors take the values that
// the public DEVMODE defines and the model accepts papers 1-118.
#include <cstring>

#include "settings/pending_calls.h"
#include "settings/public_model.h"
#include "settings/public_model_pending.h"

namespace {
struct FakeNode {
  WORD id;
  unsigned type;
  int32_t minimum, maximum;
};
struct FakeSlot {
  int slot;
  DWORD width, length;
  int32_t tray;
};
struct FakeModel {
  FakeNode nodes[40];
  int nodeCount;
  int32_t papers[8];
  int paperCount;
  FakeSlot slots[12];
  int slotCount;
  int32_t resolutions[8];
  int resolutionCount;
  int duplexUnit;
  int bidiResult;
  int quality;  // dpi of the user quality set, 0 none
};
FakeModel g_model;

const FakeNode* findNode(WORD id) {
  for (int i = 0; i < g_model.nodeCount; ++i)
    if (g_model.nodes[i].id == id) return &g_model.nodes[i];
  return nullptr;
}
bool findPaper(int32_t code) {
  for (int i = 0; i < g_model.paperCount; ++i)
    if (g_model.papers[i] == code) return true;
  return false;
}
// With a node the value must lie in its range; without one the public
// DEVMODE's own range decides.
int accept(WORD id, int32_t value, int32_t lo, int32_t hi, bool driverCodes) {
  if (const FakeNode* n = findNode(id)) return value >= n->minimum && value <= n->maximum;
  return (value >= lo && value <= hi) || (driverCodes && value >= 256);
}
}  // namespace

void DmPendingClearModel() { std::memset(&g_model, 0, sizeof g_model); g_model.bidiResult = 1; }
void DmPendingSetNode(WORD id, unsigned type, int32_t minimum, int32_t maximum) {
  if (g_model.nodeCount < 40) g_model.nodes[g_model.nodeCount++] = {id, type, minimum, maximum};
}
void DmPendingAddModelForm(int32_t code) {
  if (g_model.paperCount < 8) g_model.papers[g_model.paperCount++] = code;
}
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
int DmAcceptDefaultSource(DrvContext*, int32_t v) { return accept(13, v, 1, 15, true); }
int DmAcceptOrientation(DrvContext*, int32_t v) { return accept(7, v, 1, 2, false); }
int DmIsModelForm(DrvContext*, int32_t paper) {
  if (g_model.paperCount) return findPaper(paper);
  return paper >= 1 && paper <= 118;
}
int DmAcceptFormName(DrvContext*, const WCHAR*) { return 1; }
int DmAcceptMediaType(DrvContext*, int32_t v) { return accept(29, v, 1, 3, true); }
int DmAcceptPrintQuality(DrvContext*, int32_t v) {
  if (const FakeNode* n = findNode(14)) return v >= n->minimum && v <= n->maximum;
  return v > 0;
}
int DmAcceptDuplex(DrvContext*, int32_t v) { return accept(16, v, 1, 3, false); }
int DmAcceptColor(DrvContext*, int32_t v) { return accept(15, v, 1, 2, false); }
int DmAcceptTTOption(DrvContext*, int32_t v) { return accept(18, v, 1, 4, false); }
int DmAcceptICMMethod(DrvContext*, int32_t v) { return accept(27, v, 1, 4, true); }
int DmAcceptICMIntent(DrvContext*, int32_t v) { return accept(28, v, 1, 4, true); }
int DmAcceptDitherType(DrvContext*, int32_t v) { return accept(30, v, 1, 5, true); }
int DmIsPresetResolution(int32_t v) { return v >= -4 && v <= -1; }
int ItemCheckChoiceSimple(DrvContext*, WORD id, int32_t v) {
  if (const FakeNode* n = findNode(id)) return v >= n->minimum && v <= n->maximum;
  return 1;  // a model without the item's node restricts nothing
}
void ItemApplyUserMacro(DrvContext*) { DmPendingRecord("ItemApplyUserMacro"); }

int CapsHasDuplexUnit(DrvContext*) { return g_model.duplexUnit; }
int CapsGetResolutions(DrvContext*, int32_t* out, int capacity) {
  for (int i = 0; out && i < g_model.resolutionCount && i < capacity; ++i) out[i] = g_model.resolutions[i];
  return g_model.resolutionCount;
}
int32_t CapsGetResolutionCode(DrvContext*, int32_t) { return 0; }
int32_t CapsGetNextResolutionCode(DrvContext*, int32_t, int32_t) { return 0; }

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
