// Stand-in: the graphics library's merge is the shared merge until its
// graphics variant lands.
#include "settings/devmode_records.h"

int GrDmMergeIncoming(DrvContext* ctx, const DEVMODEW* incoming, DWORD flags) {
  return DmMergeIncoming(ctx, incoming, flags);
}
