// The feature-module list of a context and the three dispatchers through
// which the dialog framework and the settings code reach the modules.
#include <cstdint>
#include <cstring>

#include "features/dialog_services.h"
#include "settings/command_claims.h"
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

// Per mask bit, the first row whose event mask has it (meaningful for the
// bits of the union only), after the rows' masks in their block.
constexpr size_t kFirstRowBytes = 64 * sizeof(int32_t);
int32_t* FirstEventRows(ModuleList* list) { return reinterpret_cast<int32_t*>(list->takes + list->count); }

// The masks are worked out again for every row when any row's hook is not
// the one they were made for: rows are copied at creation, but a caller may
// replace a hook in place at any time. The check runs on every dispatch, so
// it compares without branching per row, and it is made in the dispatcher
// itself: only the rare remaking is a call of its own.
// Every library's table has ten rows: a list of that length is compared in
// one straight run, without a loop's count and remainder; any other length
// takes the loop.
constexpr int32_t kTableRows = 10;
template <class Hook>
[[gnu::always_inline]] inline bool SameHooks(const ModuleList* list, Hook FeatureModule::*hook,
                                             Hook FmRowTakes::*seen) {
  const FeatureModule* rows = list->modules;
  const FmRowTakes* takes = list->takes;
  const int32_t n = list->count;
  uintptr_t diff = 0;
  if (n == kTableRows) {
#pragma GCC unroll 10
    for (int32_t i = 0; i < kTableRows; ++i)
      diff |= reinterpret_cast<uintptr_t>(rows[i].*hook) ^ reinterpret_cast<uintptr_t>(takes[i].*seen);
    return diff == 0;
  }
#pragma GCC unroll 4
  for (int32_t i = 0; i < n; ++i)
    diff |= reinterpret_cast<uintptr_t>(rows[i].*hook) ^ reinterpret_cast<uintptr_t>(takes[i].*seen);
  return diff == 0;
}

[[gnu::noinline, gnu::cold]] void RemakeEventTakes(ModuleList* list) {
  uint64_t all = 0;
  for (int32_t i = list->count - 1; i >= 0; --i) {
    FmRowTakes& t = list->takes[i];
    t.event = list->modules[i].event;
    t.eventMask = t.event ? FmEventTakes(t.event) : 0;
    all |= t.eventMask;
    for (int bit = 0; bit < 64; ++bit)
      if (t.eventMask & (uint64_t{1} << bit)) FirstEventRows(list)[bit] = i;
  }
  list->eventTakes = all;
}

[[gnu::noinline, gnu::cold]] void RemakeDialogTakes(ModuleList* list) {
  uint64_t all = 0;
  for (int32_t i = 0; i < list->count; ++i) {
    FmRowTakes& t = list->takes[i];
    t.dialog = list->modules[i].dialog;
    t.dialogMask = t.dialog ? FmDialogTakes(t.dialog) : 0;
    all |= t.dialogMask;
  }
  list->dialogTakes = all;
}

[[gnu::always_inline]] inline void SyncEventTakes(ModuleList* list) {
  if (!SameHooks(list, &FeatureModule::event, &FmRowTakes::event)) RemakeEventTakes(list);
}

[[gnu::always_inline]] inline void SyncDialogTakes(ModuleList* list) {
  if (!SameHooks(list, &FeatureModule::dialog, &FmRowTakes::dialog)) RemakeDialogTakes(list);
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
    // The rows, their masks and the first rows per bit in one block: the
    // masks stay zero (no hook seen yet) until the first dispatch works them
    // out.
    const size_t rowBytes = sizeof(FeatureModule) * static_cast<size_t>(count);
    list->modules = static_cast<FeatureModule*>(
        SysAllocZero(rowBytes + sizeof(FmRowTakes) * static_cast<size_t>(count) + kFirstRowBytes));
    if (!list->modules) {
      FreeList(list);
      return 0;
    }
    list->takes = reinterpret_cast<FmRowTakes*>(reinterpret_cast<BYTE*>(list->modules) + rowBytes);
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

namespace {
thread_local long t_commandsClaimed = 0;
}  // namespace

long CtxCommandsClaimed(void) { return t_commandsClaimed; }

int CtxDispatchCommand(DrvContext* ctx, WORD code) {
  ModuleList* list = ListOf(ctx);
  if (!list) return 0;
  for (int32_t i = 0; i < list->count; ++i) {
    const FeatureModule& m = list->modules[i];
    if (m.command && m.command(ctx, code, m.state)) {
      ++t_commandsClaimed;
      break;
    }
  }
  return list->count;
}

namespace {
// CtxModulesTakeDialog after a hook was replaced: the masks made again, then
// the answer. A call of its own reached by a jump, so that the common path
// keeps nothing across a call.
[[gnu::noinline, gnu::cold]] int TakeDialogRemade(ModuleList* list, UINT msg) {
  RemakeDialogTakes(list);
  return (list->dialogTakes & FmTakeBit(msg)) != 0;
}
}  // namespace

int CtxModulesTakeDialog(DrvContext* ctx, UINT msg) {
  ModuleList* list = ListOf(ctx);
  if (!list) return 0;
  if (!SameHooks(list, &FeatureModule::dialog, &FmRowTakes::dialog)) return TakeDialogRemade(list, msg);
  return (list->dialogTakes & FmTakeBit(msg)) != 0;
}

LRESULT CtxDispatchDialog(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam,
                          LPARAM lParam) {
  LRESULT claimed = DlgBuiltinPageHook(ctx, page, control, msg, wParam, lParam);
  if (claimed) return claimed;
  ModuleList* list = ListOf(ctx);
  if (!list) return 0;
  SyncDialogTakes(list);
  const uint64_t bit = FmTakeBit(msg);
  if (!(list->dialogTakes & bit)) return 0;
  for (int32_t i = 0; i < list->count; ++i) {
    const FeatureModule& m = list->modules[i];
    // A hook replaced by an earlier hook of this same dispatch is asked.
    if (!m.dialog || (m.dialog == list->takes[i].dialog && !(list->takes[i].dialogMask & bit))) continue;
    claimed = m.dialog(ctx, page, control, msg, wParam, lParam, m.state);
    if (claimed) return claimed;
  }
  return 0;
}

int CtxModulesTakeEvent(DrvContext* ctx, DWORD code) {
  ModuleList* list = ListOf(ctx);
  if (!list) return 0;
  SyncEventTakes(list);
  return (list->eventTakes & FmTakeBit(code)) != 0;
}

int CtxBroadcastEvent(DrvContext* ctx, DWORD code, void* param) {
  ModuleList* list = ListOf(ctx);
  if (!list) return 0;
  SyncEventTakes(list);
  const uint64_t bit = FmTakeBit(code);
  if (!(list->eventTakes & bit)) return list->count;
  // The rows before the first that takes the code are passed over: none of
  // them takes it, and a hook put there during this dispatch would come too
  // late in row order anyway.
  for (int32_t i = FirstEventRows(list)[code & 63]; i < list->count; ++i) {
    const FeatureModule& m = list->modules[i];
    if (!m.event || (m.event == list->takes[i].event && !(list->takes[i].eventMask & bit))) continue;
    if (m.event(ctx, code, param, m.state)) break;
  }
  return list->count;
}
