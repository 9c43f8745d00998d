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
// Keeps the control's visible siblings above it in z-order out of `dc`'s
// clip region (a window DC of the control), except those enclosing it whole
// (a frame or a tab pane).
void CtlClipSiblingsAbove(HWND window, HDC dc);
LRESULT CALLBACK CtlButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Dispatch of dialog messages to a control's kind (the hook chain of
// CtxDispatchDialog is asked first in every case) ----

// Binds the control to its kind: unless the hook chain claims WM_INITDIALOG
// for it, installs the kind's window procedure once (the replaced one kept
// in the control, the ControlDef as the window's GWLP_USERDATA) and runs
// the kind's init handler.
// Returns the init handler's result; 0 when claimed, without a kind or
// without an init handler.
LRESULT CtlInitControl(DrvContext* ctx, PageDef* page, ControlDef* control);
// Runs the kind's refresh handler unless the hook chain claims WM_PAINT.
void CtlRefreshControl(DrvContext* ctx, PageDef* page, ControlDef* control);
// The kind's command handler's result; 0 without one.
LRESULT CtlDispatchCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam);
// WM_COMMAND for a control: the hook chain, then (for the control the low
// word of wParam names) the kind; a handled command posts WM_PAINT to the
// page. Returns the handler's answer.
LRESULT CtlHandleCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam);
// The kind's message handler's result; WM_LBUTTONDOWN never reaches a
// kind-84 handler (0).
LRESULT CtlDispatchMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                           LPARAM lParam);
// Another message for a control: ignored (0) for a hidden control and for
// WM_RBUTTONDOWN on control 2001; else the hook chain, then the kind. A
// handled message posts WM_PAINT to the page, except WM_DRAWITEM,
// WM_CTLCOLORLISTBOX and WM_CTLCOLORSCROLLBAR.
LRESULT CtlHandleMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                         LPARAM lParam);
// Selects the combo-box item of control `controlId` whose item data is
// `value` and runs the kind's command with CBN_SELCHANGE.
// Returns the command's result; the item count when no item has the value;
// 0 when the page has no such control.
LRESULT CtlSelectByItemData(DrvContext* ctx, PageDef* page, WORD controlId, LPARAM value);
// CtlInitControl and CtlRefreshControl for a caller that asked the modules
// once for all the controls it walks (CtxModulesTakeDialog for the message):
// when `modulesTake` is false the chain would claim nothing for a control
// (the built-in page hook claims no control's message), so it is not asked.
LRESULT CtlInitControlAsked(DrvContext* ctx, PageDef* page, ControlDef* control, bool modulesTake);
void CtlRefreshControlAsked(DrvContext* ctx, PageDef* page, ControlDef* control, bool modulesTake);

// Re-initialises each listed control (CtlInitControl) whose page has a
// window; entries end with page id 0. Missing pages or controls are skipped.
void DlgReinitControls(DrvContext* ctx, const ReinitEntry* list);
void DlgReinitTrayChoices(DrvContext* ctx);
void DlgReinitPaperSizeChoices(DrvContext* ctx);
void DlgReinitOutputChoices(DrvContext* ctx);
void DlgReinitEditSamples(DrvContext* ctx);
// The preset lists, choices and name edits; a preset icon list whose value
// points past the saved presets falls back to 119 first.
void DlgReinitPresetChoices(DrvContext* ctx);
// Empties and re-initialises the watermark list of page 1003 while a
// watermark is selected.
void DlgReinitWatermarkList(DrvContext* ctx);

// Completes the context's copy of the tables once, before the first page's
// controls are bound: the settings' change classes and length marks, the
// control flags by control id, the preset value list, and the controls and
// settings that share a symbol, a state mark or storage. Missing pages,
// controls or settings are skipped.
void DlgInitFlagTables(DrvContext* ctx);

// CtlHandleMessage for a caller that asked CtxModulesTakeDialog about
// `message` once for many controls: with `modulesTake` false no module
// hook is offered it (the built-in page hook claims no control's message).
LRESULT CtlHandleMessageAsked(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                              LPARAM lParam, bool modulesTake);
