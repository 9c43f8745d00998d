// Option changes, the conflict prompt and the page refresh; the control
// subclass procedure, tooltips and lock icons.
#pragma once

#include "settings/context.h"
#include "settings/page_def.h"
#include "zplat/zplat.h"

// ---- Option changes (dialog_change.cpp) ---------------------------------------------

// Writes (set 1) a control's setting and runs the feature's rules: with no
// alert the transacts, the post-change command and a follow-up dialog; with
// one the conflict prompt and the action of its answer.
//   ctx      in-out: the context
//   page     in: the control's page; NULL does nothing
//   control  in: the control; its option node decides whether rules run
//   value    in: the model value written when `set` is 1
//   set      in: 1 writes `value` first; 0 only runs the rules
// Returns 1 when the change was refused at the prompt (with set 1 the old
// value is back), else 0.
int DlgChangeOption(DrvContext* ctx, PageDef* page, ControlDef* control, uint64_t value, int set);
// DlgChangeOption with set 1: the kind handlers' way to write a setting.
int DlgSetOptionValue(DrvContext* ctx, PageDef* page, ControlDef* control, uint64_t value);
// Shows a rule alert (a RuleAlert of the model image) as a message box over
// `owner`. Returns the box's answer; 0 when the alert's message is not in the
// message table or there is no context or alert.
int DlgShowAlertPrompt(DrvContext* ctx, const void* alert, HWND owner);
// The alert of a node, when one fires, and the action of its answer; a
// control group the action names opens as a follow-up dialog. Returns the
// answer, 0 without an alert.
int DlgRunNodeAlert(DrvContext* ctx, PageDef* page, const void* node);
// Runs a node's transacts and the post-change `command`, then the follow-up
// dialog a transact names. Returns 1 when a follow-up dialog was opened.
int DlgRunTransacts(DrvContext* ctx, PageDef* page, const void* node, WORD command);
// Brings the page's controls up to date: shown, enabled, lock icons,
// refilled or repainted. full = 1 treats every setting as changed; 0 touches
// only the controls whose setting, dependencies or change classes changed or
// which have a pending update region.
void DlgRefreshPage(DrvContext* ctx, PageDef* page, int full);
// DlgClearItemMarks, then DlgRefreshPage: the refresh knows no setting is
// marked without looking.
void DlgClearMarksAndRefreshPage(DrvContext* ctx, PageDef* page, int full);
// The number of page refreshes this thread has run (those that returned at
// once not counted).
unsigned DlgRefreshCount(void);
// 1 when a partial refresh of `page` now would change nothing: the one
// refresh run since the count was `before` was a partial refresh of this
// page, it brought every control it could touch up to date, and no setting,
// change class or dirty mark moved since. A paint whose background refresh
// has just run asks this before refreshing again.
int DlgRefreshStillCurrent(DrvContext* ctx, PageDef* page, unsigned before);

// Runs `work` under a settings snapshot that is pushed before and restored
// after, with the settings' change marks and the dirty flag put back as
// they were (a restore alone clears them, and a paint must not lose a
// pending refresh). No follow-up dialog opens meanwhile.
// Returns `work`'s answer; -1 without running it when the snapshot stack
// refused the push (its depth did not grow).
int DlgWithSettingsSnapshot(DrvContext* ctx, int (*work)(DrvContext* ctx, void* arg), void* arg);

// ---- Subclass procedure, tooltips and lock icons (control_procs.cpp, dialog_tooltip.cpp)

// The shown control of `page` whose window holds the page's client point
// (x, y) (left and top inclusive), searching from the last control to the
// first; NULL when none or without a page.
ControlDef* CtlHitTest(DrvContext* ctx, PageDef* page, int x, int y);
// Prepares, moves or removes the tooltip of a control; x and y are in the
// owner's client coordinates; `listIndex` -1 takes a combo's selection.
void DlgShowTooltip(DrvContext* ctx, ControlDef* control, HWND owner, int x, int y, int listIndex);
void DlgUpdateTooltip(DrvContext* ctx, ControlDef* control, HWND owner, int x, int y);
// Paints the tooltip popup.
void DlgPaintTooltip(DrvContext* ctx);
// Window procedure of the lock icons beside restricted controls.
LRESULT CALLBACK DlgLockIconProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- The refresh of a closing sheet (dialog_change_refresh.cpp)

// DlgClearMarksAndRefreshPage(ctx, page, 1) for a sheet whose OK is closing
// it: what the refresh leaves in the context, the settings and the events
// the modules hear is the same, but the window work of controls whose
// repaint nobody can hear is left undone when no module takes a dialog
// message and the focus is off the page. The page then owes that work
// until DlgPayOwedWindowWork does it or its windows go.
void DlgClearMarksAndRefreshClosingPage(DrvContext* ctx, PageDef* page);
// Does the window work a page of `ctx` owes, if any: the sheet stays open
// after all. A later refresh of the page does it first as well.
void DlgPayOwedWindowWork(DrvContext* ctx);
// The page's windows are going: it owes nothing any more.
void DlgForgetOwedWindowWork(const PageDef* page);
// The page's WM_INITDIALOG has initialised every control of `page` (no
// module taking the message): the full refresh of the deferred layout that
// follows, with no refresh and no change of the settings in between, leaves
// the lists it filled as they are instead of filling them again. A null
// `ctx` or `page` forgets what was noted (a module took the message).
void DlgNoteControlsInitialised(DrvContext* ctx, PageDef* page);
