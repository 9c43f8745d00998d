// Feature modules as the settings core reaches them: one row per module,
// three hooks each. Each library links its own table of ten rows.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;
struct PageDef;
struct ControlDef;

// Non-zero claims the command.
typedef int (*FmCommandHook)(DrvContext* ctx, WORD code, void* state);
// Non-zero claims the message and is what the dialog procedure returns.
typedef LRESULT (*FmDialogHook)(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam,
                                LPARAM lParam, void* state);
// Non-zero stops the broadcast; answers travel back through `param`.
typedef int (*FmEventHook)(DrvContext* ctx, DWORD code, void* param, void* state);

struct FeatureModule {
  uint64_t stateSize;
  void* state;
  FmCommandHook command;
  FmDialogHook dialog;
  FmEventHook event;
};
static_assert(sizeof(FeatureModule) == 40);

// What a hook may answer, so that the dispatchers pass over hooks and whole
// calls nobody takes: bit (n % 64) of a mask stands for every event code, or
// dialog message, n of that remainder. A hook declared nowhere takes
// everything; a declared hook must never answer or act outside its mask.
constexpr uint64_t FmTakeBit(uint32_t n) { return uint64_t{1} << (n & 63u); }
uint64_t FmEventTakes(FmEventHook hook);
uint64_t FmDialogTakes(FmDialogHook hook);

// A row's masks and the hooks they were worked out for: a row whose hook was
// replaced since is worked out again before the next dispatch trusts them.
struct FmRowTakes {
  FmEventHook event;
  FmDialogHook dialog;
  uint64_t eventMask;
  uint64_t dialogMask;
};

// The module list of one context: a copy of the table's rows, each row with
// a state size above 0 owning a zero-filled state block. `takes` shares the
// rows' block (count entries after the rows), zeroed until first use.
struct ModuleList {
  FeatureModule* modules;
  int32_t count;
  FmRowTakes* takes;
  uint64_t eventTakes;   // the union of the rows' event masks
  uint64_t dialogTakes;  // the union of the rows' dialog masks
};

// This library's static table of feature modules; `count` receives 10.
const FeatureModule* FmStaticTable(int32_t* count);
