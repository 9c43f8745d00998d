// Post-change commands of controls and rule actions.
#include "features/dialog_services.h"

#include "settings/ctx_services.h"
#include "settings/item_predicates.h"

// Recomputes the paper-dependent items; kind 1, 3 or 4.

namespace {
constexpr DWORD kChangeClassPostCommand = 0x10000000u;
}

void DlgRunPostChangeCommand(DrvContext* ctx, WORD code) {
  if (!ctx) return;
  switch (code) {
    case 1:
    case 3:
    case 4:
      ItemSyncPaperItems(ctx, code);
      break;
    case 2:
      CtxAddChangeFlags(ctx, kChangeClassPostCommand);
      break;
    default:
      CtxDispatchCommand(ctx, code);
      break;
  }
}
