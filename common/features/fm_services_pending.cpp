// Stand-ins for the feature modules' named services until the modules land:
// each records its call and finds, changes and answers nothing.
#include "features/fm_services.h"
#include "settings/pending_calls.h"

void FmChapResetDefaultTrays(DrvContext*) { DmPendingRecord("FmChapResetDefaultTrays"); }
int FmPresetAppend(DrvContext*, const WCHAR*, const WCHAR*, const WCHAR*) {
  DmPendingRecord("FmPresetAppend");
  return 0;
}
int FmPresetClearList(DrvContext*) {
  DmPendingRecord("FmPresetClearList");
  return 0;
}
int32_t FmPresetFindByName(DrvContext*, const WCHAR*, int32_t) {
  DmPendingRecord("FmPresetFindByName");
  return -1;
}
WCHAR* FmPresetLastFileName(DrvContext* ctx) {
  DmPendingRecord("FmPresetLastFileName");
  return ctx && ctx->work ? ctx->work->lastFile : nullptr;
}
namespace {
DWORD g_lastFileOffset = 0;
}
void FmPresetSetLastFileOffset(DWORD offset) {
  DmPendingRecord("FmPresetSetLastFileOffset");
  g_lastFileOffset = offset;
}
DWORD FmPresetPendingLastFileOffset() { return g_lastFileOffset; }
int FmPresetReadEntryText(DrvContext*, HWND, int32_t, int32_t, WCHAR* out) {
  DmPendingRecord("FmPresetReadEntryText");
  if (out) out[0] = 0;
  return 0;
}
int32_t FmPresetSelectDuplicateName(DrvContext*, HWND, int32_t) {
  DmPendingRecord("FmPresetSelectDuplicateName");
  return -1;
}
int FmSizeGetTrayRange(DrvContext*, int32_t, int32_t, int32_t*, int32_t*, int32_t) {
  DmPendingRecord("FmSizeGetTrayRange");
  return 0;
}
