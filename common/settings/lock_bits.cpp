// The administrator's lock bits and the lock mark of a control.
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/item_node.h"
#include "settings/item_predicates.h"

namespace {
enum : WORD {
  kLockInfo = 10386,
  kLockBitFirst = 10418,  // rdmLock000InfoBitDefault
  kLockBitLast = 10433,   // rdmLock001InfoBit7
};
constexpr WORD kSwitchSettingsLock = 2;  // the administrator settings lock

int isSet(DrvContext* ctx, WORD id) { return ItemGetRaw(ctx, id, nullptr) != 0 ? 1 : 0; }
}  // namespace

int ItemIsDefaultLocked(DrvContext* ctx) { return isSet(ctx, 10418); }
int ItemIsTrayLocked(DrvContext* ctx) { return isSet(ctx, 10419); }
int ItemIsMediaLocked(DrvContext* ctx) { return isSet(ctx, 10420); }
int ItemIsNupKindLocked(DrvContext* ctx) { return isSet(ctx, 10421); }
int ItemIsNupKindAllLocked(DrvContext* ctx) { return isSet(ctx, 10422); }
int ItemIsDuplexLocked(DrvContext* ctx) { return isSet(ctx, 10423); }
int ItemIsPrintTypeLocked(DrvContext* ctx) { return isSet(ctx, 10424); }
int ItemIsResolutionLocked(DrvContext* ctx) { return isSet(ctx, 10425); }
int ItemIsColorLocked(DrvContext* ctx) { return isSet(ctx, 10426); }
int ItemIsHeaderFooterLocked(DrvContext* ctx) { return isSet(ctx, 10427); }

int ItemAnyLockSet(DrvContext* ctx) {
  for (WORD id = kLockBitFirst; id <= kLockBitLast; ++id)
    if (isSet(ctx, id)) return 1;
  return 0;
}

DWORD ItemGetLockInfo(DrvContext* ctx) { return static_cast<DWORD>(ItemGetRaw(ctx, kLockInfo, nullptr)); }

int ItemControlIsLocked(DrvContext* ctx, const ControlDef* control) {
  if (!control || control->lockStringId == 0) return 0;
  if (!TblIsSwitchOn(ctx, kSwitchSettingsLock, nullptr)) return 0;
  if (control->node) {
    int judged = 0;
    if (ItemNodeLockJudge(ctx, control, &judged)) return judged ? 1 : 0;
  }
  return control->lockItemId != 0 && isSet(ctx, control->lockItemId) ? 1 : 0;
}
