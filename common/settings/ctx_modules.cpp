// The feature-module list of a context and the three dispatchers through
// which the dialog framework and the settings code reach the modules.
#include <cstring>

#include "features/dialog_services.h"
#include "settings/ctx_services.h"
#include "storage/user_lists.h"

// The per-preset value snapshots of the user lists: operation 0 forgets them
// without freeing, 3 frees them.

namespace {

constexpr int kPresetSnapshotsForget = 0;
constexpr int kPresetSnapshotsFree = 3;

ModuleList* ListOf(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  ModuleList* list = ctx->work->modules;
  if (!list || !list->modules || list->count <= 0) return nullptr;
  return list;
}

// Frees the state blocks, the rows and the list block itself.
void FreeList(ModuleList* list) {
  if (!list) return;
  if (list->modules) {
    for (int32_t i = 0; i < list->count; ++i) SysFreeBlock(list->modules[i].state);
    SysFreeBlock(list->modules);
  }
  SysFreeBlock(list);
}

}  // namespace

const FeatureModule* CtxGetModuleTable(int32_t* count) { return FmStaticTable(count); }

int CtxCreateModules(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  WorkRecord* work = ctx->work;
  // A second creation would orphan the modules' states; the list lives from
  // the build to the destruction.
  if (work->modules) return 1;

  work->chapterTable = nullptr;
  work->chapterCapacity = 0;
  work->chapterLoaded = 0;
  UlistPresetSnapshot(ctx, nullptr, kPresetSnapshotsForget);

  auto* list = static_cast<ModuleList*>(SysAllocZero(sizeof(ModuleList)));
  if (!list) return 0;
  int32_t count = 0;
  const FeatureModule* rows = CtxGetModuleTable(&count);
  if (rows && count > 0) {
    list->modules = static_cast<FeatureModule*>(SysAllocZero(sizeof(FeatureModule) * static_cast<size_t>(count)));
    if (!list->modules) {
      FreeList(list);
      return 0;
    }
    // The rows are copied whole first so that a failure part-way leaves
    // every state pointer either owned or NULL for FreeList.
    std::memcpy(list->modules, rows, sizeof(FeatureModule) * static_cast<size_t>(count));
    list->count = count;
    for (int32_t i = 0; i < count; ++i) list->modules[i].state = nullptr;
    for (int32_t i = 0; i < count; ++i) {
      FeatureModule& m = list->modules[i];
      if (m.stateSize == 0) continue;
      m.state = SysAllocZero(static_cast<size_t>(m.stateSize));
      if (!m.state) {
        // A build whose modules are missing a state would run them on NULL;
        // the caller fails the build instead.
        FreeList(list);
        return 0;
      }
    }
  }
  work->modules = list;
  CtxBroadcastEvent(ctx, kFmEventCreated, nullptr);
  return 1;
}

void CtxDestroyModules(DrvContext* ctx) {
  if (!ctx || !ctx->work) return;
  WorkRecord* work = ctx->work;
  if (work->modules) {
    // Raised before anything is freed, so the modules still see their own
    // states and the chapter table while they say goodbye.
    CtxBroadcastEvent(ctx, kFmEventDestroyed, nullptr);
    FreeList(work->modules);
    work->modules = nullptr;
  }
  SysFreeBlock(work->chapterTable);
  work->chapterTable = nullptr;
  work->chapterCapacity = 0;
  work->chapterLoaded = 0;
  UlistPresetSnapshot(ctx, nullptr, kPresetSnapshotsFree);
}

int CtxDispatchCommand(DrvContext* ctx, WORD code) {
  ModuleList* list = ListOf(ctx);
  if (!list) return 0;
  for (int32_t i = 0; i < list->count; ++i) {
    const FeatureModule& m = list->modules[i];
    if (m.command && m.command(ctx, code, m.state)) break;
  }
  return list->count;
}

LRESULT CtxDispatchDialog(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam,
                          LPARAM lParam) {
  LRESULT claimed = DlgBuiltinPageHook(ctx, page, control, msg, wParam, lParam);
  if (claimed) return claimed;
  ModuleList* list = ListOf(ctx);
  if (!list) return 0;
  for (int32_t i = 0; i < list->count; ++i) {
    const FeatureModule& m = list->modules[i];
    if (!m.dialog) continue;
    claimed = m.dialog(ctx, page, control, msg, wParam, lParam, m.state);
    if (claimed) return claimed;
  }
  return 0;
}

int CtxBroadcastEvent(DrvContext* ctx, DWORD code, void* param) {
  ModuleList* list = ListOf(ctx);
  if (!list) return 0;
  for (int32_t i = 0; i < list->count; ++i) {
    const FeatureModule& m = list->modules[i];
    if (m.event && m.event(ctx, code, param, m.state)) break;
  }
  return list->count;
}
