// Until the model image, the rule engine, the custom-size lists and the
// device queries land: a fake model that tests fill. Without one the model
// describes nothing: no nodes, no printable areas, no offered values, and the
// acceptors take the values that the public DEVMODE defines.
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
struct FakePaper {
  int32_t code;
  int32_t lengthTenthMm, widthTenthMm;
  PaperArea area;
};
struct FakeList {
  WORD id;
  int count;
  WORD values[24];
  WORD excluded[24];
  int excludedCount;
};
struct FakeSlot {
  int slot;
  DWORD width, length;
  int32_t tray;
};
struct FakeModel {
  FakeNode nodes[40];
  int nodeCount;
  FakePaper papers[8];
  int paperCount;
  FakeList lists[8];
  int listCount;
  FakeSlot slots[12];
  int slotCount;
  int32_t resolutions[8];
  int resolutionCount;
  int duplexUnit;
  int32_t resolutionLimit;
  int bidiResult;
  WORD transacts[64];
  int transactCount;
  int quality;  // dpi of the user quality set, 0 none
};
FakeModel g_model;

const FakeNode* findNode(WORD id) {
  for (int i = 0; i < g_model.nodeCount; ++i)
    if (g_model.nodes[i].id == id) return &g_model.nodes[i];
  return nullptr;
}
const FakePaper* findPaper(int32_t code) {
  for (int i = 0; i < g_model.paperCount; ++i)
    if (g_model.papers[i].code == code) return &g_model.papers[i];
  return nullptr;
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
void DmPendingAddPaper(int32_t code, int32_t lengthTenthMm, int32_t widthTenthMm, const PaperArea& area) {
  if (g_model.paperCount < 8) g_model.papers[g_model.paperCount++] = {code, lengthTenthMm, widthTenthMm, area};
}
void DmPendingSetList(WORD id, const WORD* values, int count, const WORD* excluded, int excludedCount) {
  if (g_model.listCount >= 8 || count > 24 || excludedCount > 24) return;
  FakeList& l = g_model.lists[g_model.listCount++];
  l.id = id;
  l.count = count;
  if (count) std::memcpy(l.values, values, sizeof(WORD) * count);
  l.excludedCount = excludedCount;
  if (excludedCount) std::memcpy(l.excluded, excluded, sizeof(WORD) * excludedCount);
}
void DmPendingSetCustomSlot(int slot, DWORD width, DWORD length, int32_t tray) {
  if (g_model.slotCount < 12) g_model.slots[g_model.slotCount++] = {slot, width, length, tray};
}
void DmPendingSetResolutions(const int32_t* dpi, int count) {
  g_model.resolutionCount = count > 8 ? 8 : count;
  std::memcpy(g_model.resolutions, dpi, sizeof(int32_t) * g_model.resolutionCount);
}
void DmPendingSetDuplexUnit(int present) { g_model.duplexUnit = present; }
void DmPendingSetResolutionLimit(int32_t dpi) { g_model.resolutionLimit = dpi; }
void DmPendingSetBidiResult(int ok) { g_model.bidiResult = ok; }
void DmPendingSetQualitySetDpi(int dpi) { g_model.quality = dpi; }
int DmPendingTransacts(const WORD** ids) {
  if (ids) *ids = g_model.transacts;
  return g_model.transactCount;
}
void DmPendingClearTransacts() { g_model.transactCount = 0; }

int DmAcceptDefaultSource(DrvContext*, int32_t v) { return accept(13, v, 1, 15, true); }
int DmAcceptOrientation(DrvContext*, int32_t v) { return accept(7, v, 1, 2, false); }
int DmIsModelForm(DrvContext*, int32_t paper) {
  if (g_model.paperCount) return findPaper(paper) != nullptr;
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

unsigned MdlItemNodeType(DrvContext*, WORD id, int32_t* minimum, int32_t* maximum) {
  const FakeNode* n = findNode(id);
  if (!n) return 0;
  if (minimum) *minimum = n->minimum;
  if (maximum) *maximum = n->maximum;
  return n->type;
}
int MdlGetPrintableArea(DrvContext*, WORD, int32_t paper, PaperArea* area) {
  std::memset(area, 0, sizeof *area);
  const FakePaper* p = findPaper(paper);
  if (!p) return 0;
  *area = p->area;
  return 1;
}
int MdlGetPaperExtent(DrvContext*, int32_t paper, int32_t orientation, int32_t* length, int32_t* width) {
  const FakePaper* p = findPaper(paper);
  if (!p || !p->lengthTenthMm) return 0;
  *length = orientation == 2 ? p->widthTenthMm : p->lengthTenthMm;
  *width = orientation == 2 ? p->lengthTenthMm : p->widthTenthMm;
  return 1;
}
int MdlGetOutputPaperExtent(DrvContext*, int32_t*, int32_t*) { return 0; }
int MdlGetBodyPaperExtent(DrvContext*, int32_t*, int32_t*) { return 0; }
int MdlGetBindPaperExtent(DrvContext*, int32_t*, int32_t*) { return 0; }
int MdlGetAdjustPosition(DrvContext*, int, int32_t*) { return 0; }
int MdlItemListValueIds(DrvContext*, WORD id, WORD* out, int capacity) {
  for (int i = 0; i < g_model.listCount; ++i) {
    const FakeList& l = g_model.lists[i];
    if (l.id != id) continue;
    for (int k = 0; out && k < l.count && k < capacity; ++k) out[k] = l.values[k];
    return l.count;
  }
  return -1;
}
int RuleIsExcluded(DrvContext*, WORD id, WORD valueId) {
  for (int i = 0; i < g_model.listCount; ++i) {
    const FakeList& l = g_model.lists[i];
    if (l.id != id) continue;
    for (int k = 0; k < l.excludedCount; ++k)
      if (l.excluded[k] == valueId) return 1;
  }
  return 0;
}
int RuleRunNodeTransact(DrvContext*, WORD id) {
  if (g_model.transactCount < 64) g_model.transacts[g_model.transactCount++] = id;
  return 1;
}

int CapsHasDuplexUnit(DrvContext*) { return g_model.duplexUnit; }
int CapsGetResolutions(DrvContext*, int32_t* out, int capacity) {
  for (int i = 0; out && i < g_model.resolutionCount && i < capacity; ++i) out[i] = g_model.resolutions[i];
  return g_model.resolutionCount;
}
int32_t CapsGetResolutionCode(DrvContext*, int32_t) { return 0; }
int32_t CapsGetNextResolutionCode(DrvContext*, int32_t, int32_t) { return 0; }
int32_t CapsFindResolutionEntry(DrvContext*, int32_t) { return 0; }
int32_t JudgeGetResolutionLimit(DrvContext*, int) { return g_model.resolutionLimit; }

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
