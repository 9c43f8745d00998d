// Stand-ins for the feature modules' named services until the modules land:
// each records its call and finds, changes and answers nothing, except the
// preset append, which adds the entry as the real one will.
#include "features/fm_services.h"
#include "settings/pending_calls.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/user_lists.h"

int FmPresetAppend(DrvContext* ctx, const WCHAR* file, const WCHAR* name, const WCHAR* comment) {
  DmPendingRecord("FmPresetAppend");
  const WCHAR* ini = ctx ? SfileGetPrinterIniPath(ctx) : nullptr;
  if (!ini || !ini[0] || !file) return 0;
  // The entry's keys and the count in one write of the ini, under the
  // settings mutex: a reader never counts an entry whose keys are not yet
  // written, and a process killed on the way leaves the list as it was.
  SysAcquireSettingsMutex(ctx);
  const int n = UlistGetPresetCount(ctx);
  int ok = 0;
  if (n < 16) {
    WCHAR key[40];
    const WCHAR* section = UlistGetSection(ctx);
    ProfHeldWrites held(ini);
    ok = ProfWriteString(section, UlistFormatPresetKey(key, n, 0), file, ini) &&
         ProfWriteString(section, UlistFormatPresetKey(key, n, 1), name ? name : u"", ini) &&
         ProfWriteString(section, UlistFormatPresetKey(key, n, 2), comment ? comment : u"", ini);
    WCHAR count[12];
    wsprintfW(count, u"%d", n + 1);
    ok = ok && ProfWriteString(section, u"Count", count, ini);
    ok = held.Finish() && ok;
  }
  SysReleaseSettingsMutex(ctx);
  return ok ? 1 : 0;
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
