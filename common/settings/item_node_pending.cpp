// Stand-ins for the model queries the item store asks: no model image is
// read yet, so no symbol has an option node and no control a lock judge.
#include "settings/item_node.h"

unsigned ItemGetOptionNodeKind(DrvContext* ctx, WORD symbol, WORD* unitLabelId) {
  if (unitLabelId) *unitLabelId = 0;
  return kNodeNone;
}

int ItemNodeLockJudge(DrvContext* ctx, const ControlDef* control, int* result) {
  if (result) *result = 0;
  return 0;
}
