// The handlers of the control kinds (rows of the control-kind table) and the
// services of the edit kinds that the common subclass procedure calls.
#pragma once

#include <cstdint>

#include "features/fm_codes.h"
#include "settings/page_def.h"
#include "zplat/zplat.h"

struct DrvContext;
struct OptionNode;

// ---- Feature records behind a control's option node ----

// A number feature's record: the first four fields of its parameter block
// with the block's own minimum and maximum.
struct CtlNumberRecord {
  WORD unitStringId;  // 0: none
  WORD textLength;
  WORD scale;  // the stored value is the shown number times the scale
  WORD step;
  int32_t minimum;
  int32_t maximum;
};
// 1 and the record when `node` is a number feature with a parameter block.
int CtlGetNumberRecord(const OptionNode* node, CtlNumberRecord* record);

// A text feature's record.
struct CtlTextRecord {
  WORD textLength;
  WORD inputFlags;    // bit 1: letters and digits only
  WORD passwordMark;  // 256: a password
};
int CtlGetTextRecord(const OptionNode* node, CtlTextRecord* record);

// The kinds raise events 38-41, 43, 51, 55 and 58 with FmControlValueEvent,
// 46 with FmSpinRangeEvent and 67 with FmControlEvent (fm_events.h).

// ---- Services of the edit kinds ----

// The first number of `text` read with the decimals of `scale` and the
// display language's separator (see CtlParseNumberWith).
int CtlParseNumber(const WCHAR* text, DWORD scale, DrvContext* ctx);
// 1 when a number edit accepts the typed character: digits, backspace, the
// decimal separator, and '-' while a signed adjustment control is noted.
// Characters above U+00FF are refused whatever their low byte.
int CtlNumericCharAllowed(DrvContext* ctx, WCHAR character);
// 1 when the text edit's text, with its selection replaced by `inserted`,
// still fits the control's setting: size - 1 bytes of the ANSI code page, or
// size / 2 - 1 UTF-16 units for the wide text types. 1 for a control
// without a text setting.
int CtlEditTextFits(DrvContext* ctx, const ControlDef* control, const WCHAR* inserted);
// The same for the clipboard's text pasted into the edit (its first line
// in a single-line edit).
int CtlEditPasteFits(DrvContext* ctx, const ControlDef* control);
// The characters a text setting holds: size / 2 - 1 units for the wide
// types (8, 11), else size - 1 (the byte count bounds the characters).
DWORD CtlTextCapacity(const ControlDef* control);

// ---- Handlers: edits (kinds 61-63) ----
LRESULT CtlTextEditInit(DrvContext* ctx, PageDef* page, ControlDef* control);
void CtlTextEditRefresh(DrvContext* ctx, PageDef* page, ControlDef* control);
LRESULT CtlTextEditCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam);
LRESULT CtlNumberEditInit(DrvContext* ctx, PageDef* page, ControlDef* control);
void CtlNumberEditRefresh(DrvContext* ctx, PageDef* page, ControlDef* control);
LRESULT CtlNumberEditCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam);
// WM_KILLFOCUS: writes the typed number within the record's bounds, runs
// the rules and marks the setting changed.
LRESULT CtlNumberEditCommit(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                            LPARAM lParam);

// ---- Handlers: captions, pictures, buttons, checks, radios (kinds 1-6,
// 21-24, 41, and the passive label kinds) ----
void CtlCaptionRefresh(DrvContext* ctx, PageDef* page, ControlDef* control);
void CtlPictureRefresh(DrvContext* ctx, PageDef* page, ControlDef* control);
void CtlIconRefresh(DrvContext* ctx, PageDef* page, ControlDef* control);
LRESULT CtlButtonInit(DrvContext* ctx, PageDef* page, ControlDef* control);
LRESULT CtlButtonLabelInit(DrvContext* ctx, PageDef* page, ControlDef* control);
LRESULT CtlButtonCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam);
LRESULT CtlButtonMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                         LPARAM lParam);
void CtlCheckRefresh(DrvContext* ctx, PageDef* page, ControlDef* control);
LRESULT CtlCheckCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam);
int CtlCheckClick(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam, LPARAM lParam);
void CtlRadioRefresh(DrvContext* ctx, PageDef* page, ControlDef* control);
LRESULT CtlRadioCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam);
int CtlRadioClick(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam, LPARAM lParam);
// Steps each control the step button's list names by its step, within the
// feature's bounds, without the rule engine.
void CtlStepLinkedSettings(DrvContext* ctx, PageDef* page, ControlDef* button);

// ---- Handlers: spins, bars, trackbar (kinds 23, 81, 82, 84, 85) ----
LRESULT CtlSpinInit(DrvContext* ctx, PageDef* page, ControlDef* control);
void CtlSpinRefresh(DrvContext* ctx, PageDef* page, ControlDef* control);
LRESULT CtlSpinScroll(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CtlBarInit(DrvContext* ctx, PageDef* page, ControlDef* control);
void CtlBarRefresh(DrvContext* ctx, PageDef* page, ControlDef* control);
LRESULT CtlBarScroll(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CtlTrackbarInit(DrvContext* ctx, PageDef* page, ControlDef* control);
void CtlTrackbarRefresh(DrvContext* ctx, PageDef* page, ControlDef* control);
LRESULT CtlTrackbarScroll(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                          LPARAM lParam);
// Where a painted bar (kind 84) draws its arrows and thumb: arrows
// SM_CXHSCROLL wide at both ends (half the width each on a narrower bar),
// the thumb at cx + (width - 3 cx) x position / range. No thumb for an
// empty range or a bar narrower than three arrows.
struct CtlBarLayout {
  RECT left, right, thumb;
  int hasThumb;
};
CtlBarLayout CtlGetBarLayout(int width, int height, int64_t position, int64_t minimum, int64_t maximum);

// ---- Handlers: lists, tabs, tree (kinds 42-50, 104, 105) ----
// Fills a combo or list box with the feature's values that the rules do
// not exclude (texts left empty for kinds 47 and 49), each entry's item
// data its value; ends with the kind's select step (not kind 42).
// A combo that shows the very entries already (values, texts, item data,
// as this fill left them) keeps them and only has its selection set as a
// refill would leave it.
LRESULT CtlListFill(DrvContext* ctx, PageDef* page, ControlDef* control);
// ControlDef::marks bit: the record CtlListFill keeps of the list's entries
// still holds for its window.
inline constexpr DWORD kCtlMarkListRecorded = 0x40000000;
// The control's window is new or gone: its list record no longer holds.
void CtlListForget(ControlDef* control);
// A message reaching a list control's window: one that may change its
// entries (anything but the questions and the selection) drops the record.
void CtlListNoteChange(ControlDef* control, UINT message);
inline void CtlListNoteMessage(ControlDef* control, UINT message) {
  if (control->marks & kCtlMarkListRecorded) CtlListNoteChange(control, message);
}
// Selects the entry of the current value; clears the selection when none
// matches (kind 43; also called by the feature modules).
void CtlComboSelectValue(DrvContext* ctx, PageDef* page, ControlDef* control);
void CtlListSelectValue(DrvContext* ctx, PageDef* page, ControlDef* control);
// Kind 48: only for a setting with its change mark; never clears.
void CtlChoiceSelectValue(DrvContext* ctx, PageDef* page, ControlDef* control);
LRESULT CtlComboCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam);
LRESULT CtlListCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam);
LRESULT CtlHiddenFunctionMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                                 LPARAM lParam);
LRESULT CtlPresetListFill(DrvContext* ctx, PageDef* page, ControlDef* control);
LRESULT CtlPresetListCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam);
LRESULT CtlTabFill(DrvContext* ctx, PageDef* page, ControlDef* control);
LRESULT CtlTabMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CtlSettingsTreeFill(DrvContext* ctx, PageDef* page, ControlDef* control);
