// The control-kind table: each kind of dialog control with the handlers that
// give it its behaviour, and the lookups of kinds and kind data.
#pragma once

#include "settings/page_def.h"
#include "zplat/zplat.h"

struct DrvContext;

// One kind of control. A null slot is a behaviour the kind does not have.
struct ControlKind {
  WORD kind;
  // A click on the control's region of the printer picture; non-zero when it
  // changed the value.
  int (*hotSpot)(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT (*init)(DrvContext* ctx, PageDef* page, ControlDef* control);
  void (*refresh)(DrvContext* ctx, PageDef* page, ControlDef* control);
  // 1 when handled.
  LRESULT (*command)(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam);
  // 1 when handled.
  LRESULT (*message)(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                     LPARAM lParam);
  // Installed by subclassing; the control's ControlDef is its GWLP_USERDATA.
  WNDPROC windowProc;
  const char* name;  // "CTLKIND_..."
};

// The 34 rows in table order (1, 2, 3, 4, 5, 6, 21, 24, 22, 41, ...).
//   count  out, optional: kControlKindCount
const ControlKind* CtlKindTable(int* count);

// The first row whose kind equals `kind` (16-bit comparison, table order);
// NULL when no row has it.
const ControlKind* CtlFindKind(DWORD kind);

// The control's KindData record when it has one whose type word is `type`;
// NULL for no control, no record or a record of another type.
const void* CtlGetKindData(const ControlDef* control, WORD type);

// The hot-spot handler of the picture kinds (2 and 3): steps the control's
// setting to the next value of its option node that is not excluded now,
// wrapping to the first; the current value is written back when it is the
// only one left.
//   ctx, page  in: the context and the page (the page is not read)
//   control    in: the control; its option node and setting
// Returns 1 when a value was written, 0 without an option node or setting,
// when the current value is not in the node's list, or when no value
// qualifies.
int CtlStepChoice(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam, LPARAM lParam);

// Window procedures the kinds install (common subclass procedure; the
// button procedure of kinds 21 and 24).
LRESULT CALLBACK CtlSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK CtlButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
