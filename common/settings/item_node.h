// What the item store needs to know of the model's feature behind a symbol.
// The model queries answer these once the model image is read; until then
// every symbol has no node.
#pragma once

#include "zplat/zplat.h"

struct DrvContext;
struct ControlDef;

// Option-node kinds (low byte of the node's type flags).
enum : unsigned {
  kNodeNone = 0,
  kNodeList1 = 1,
  kNodeList2 = 2,
  kNodeSwitch = 4,
  kNodeNumber = 8,
  kNodeText = 16,
};

// The kind of the first option node of feature `symbol` in the context's
// model image.
//   unitLabelId  out, optional: for number nodes the string id of the unit
//                label (the parameter block's first field, the lead number of
//                the NumericValue statement; 0 none),
// Returns kNodeNone without an image or a node.
unsigned ItemGetOptionNodeKind(DrvContext* ctx, WORD symbol, WORD* unitLabelId);

// The lock judge of a control's value (the value whose identifier is the
// control's dialog control id) or, without one, of its feature.
//   result  out: the judge's answer when one exists
// Returns 1 when a judge answered, 0 when the model has none for it.
int ItemNodeLockJudge(DrvContext* ctx, const ControlDef* control, int* result);
