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

// The module list of one context: a copy of the table's rows, each row with
// a state size above 0 owning a zero-filled state block.
struct ModuleList {
  FeatureModule* modules;
  int32_t count;
};

// This library's static table of feature modules; `count` receives 10.
const FeatureModule* FmStaticTable(int32_t* count);
