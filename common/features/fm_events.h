// The parameter records of the feature-module events, one per event code
// (fm_codes.def names each code's record). Every field is a 64-bit slot
// unless its comment says otherwise, so a module reads the same layout
// whichever library raised the event; where only the low bits carry a
// meaning the raiser zeroes the whole record first (value-initialised).
// A hook answers through the record, never through its result.
//
// Layouts (offset: field), pinned below:
//   ControlStateQuery     0 control, 8 page, 16 handled
//   PdataItemEvent        0 mode, 8 item, 16 answer
//   SfileItemEvent        0 item, 8 veto
//   PagePictureEvent      0 control, 8 i32 width, 12 i32 height, 16 dc,
//                         24 box, 32 row
//   FmTrayKindsEvent      0 attributes, 8 kind, 16 answer
//   FmTrayReportEvent     0 attributes, 8 tray value, 16 flags pointer
//   FmModuleIniEvent      0 value (in: 1, out: the result)
//   FmPageControlEvent    0 page, 8 control
//   FmIniSeedEvent        0 source, 8 target, 16 keep
//   BidiRunEvent          0 owner, 8 result
//   PdataPassEvent        0 storage class, 8 mode
//   FmAnswerEvent         0 answer
//   SfileTransferEvent    0 flags, 8 file
//   FmDialogClosedEvent   0 page, 8 control, 16 button id
//   FmPicturePlainEvent   0 control, 8 geometry
//   FmFieldDefaultEvent   0 devmode, 8 item, 16 value
//   FmPageEvent           0 page
//   FmControlValueEvent   0 control, 8 value
//   FmDevmodeEvent        0 devmode
//   FmDevmodeAnswerEvent  0 devmode, 8 handled
//   FmSpinRangeEvent      0 control, 8 i32 maximum, 12 i32 minimum,
//                         16 answered
//   FmTransactsEvent      0 page, 8 option node
//   FmInstallKindEvent    0 kind, 8 answer
//   FmMergeDoneEvent      0 merge flags
//   FmSampleIndexEvent    0 control, 8 value id, 16 answer
//   FmTextOfferEvent      0 text, 8 capacity in units
//   FmPathEvent           0 path
//   FmControlEvent        0 control
// Event 16's record is ResStringEvent (settings/res_strings.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/res_strings.h"
#include "zplat/zplat.h"

struct ContextItem;
struct ControlDef;
struct PageDef;
struct OptionNode;

// The events raised without a record (NULL).
struct FmNoRecord {};

// Event 3: a control's enable bits; a module that set them answers
// handled = 1.
struct ControlStateQuery {
  ControlDef* control;
  PageDef* page;
  uint64_t handled;
};

// Events 4 and 5: may this storage-class item go by key name?
struct PdataItemEvent {
  uint64_t mode;  // the load mode or the save flags
  ContextItem* item;
  uint64_t answer;  // 1: leave the item alone
};

// Event 6: may this item travel in a settings file?
struct SfileItemEvent {
  ContextItem* item;
  uint64_t veto;  // 1: the item stays out
};

// Event 7: the first drawn page picture of a paint. The box is the given
// rectangle moved to (0, 0), or the control's client rectangle; `row` is the
// picture's row in the picture table.
struct PagePictureEvent {
  ControlDef* control;
  int32_t pageWidth;
  int32_t pageHeight;
  HDC dc;
  RECT* box;
  int64_t row;
};

// Event 8: does a tray take part in chapter kind `kind` (0 any, 1-3)?
struct FmTrayKindsEvent {
  uint64_t attributes;  // the tray's attribute word
  uint64_t kind;
  uint64_t answer;  // low 16 bits: non-zero, the tray takes part
};

// Event 9: a tray the device query reported.
struct FmTrayReportEvent {
  uint64_t attributes;
  uint64_t trayValue;
  BYTE* flags;  // in-out: the default-tray flag byte being built
};

// Event 12: module ini settings are loaded.
struct FmModuleIniEvent {
  uint64_t value;  // in: 1; out: the result the raiser returns
};

// Events 14 and 66: a control of a page.
struct FmPageControlEvent {
  PageDef* page;
  ControlDef* control;
};

// Event 15: the per-printer ini is seeded from the defaults file.
struct FmIniSeedEvent {
  const WCHAR* source;
  const WCHAR* target;
  uint64_t keep;  // 1: the target already has the source's list
};

// Event 17: run the device query (with its wait dialog where there is one).
struct BidiRunEvent {
  HWND owner;
  int64_t result;  // out: the query's result
};

// Events 18 and 23: a storage-class pass ended.
struct PdataPassEvent {
  uint64_t storageClass;  // the pass's class (-1: all)
  uint64_t mode;          // load mode, or save flags without the force bit
};

// Events 21, 26, 30, 33, 54 and 65: one answer, 0 until a module sets it.
// For event 26 a non-zero answer refuses the level just pushed: a module
// could not keep the copy a restore of that level needs.
struct FmAnswerEvent {
  uint64_t answer;
};

// Event 24: a settings-file transfer ended.
struct SfileTransferEvent {
  uint64_t flags;
  const WCHAR* file;
};

// Event 25: a modal dialog was closed by a button.
struct FmDialogClosedEvent {
  PageDef* page;
  ControlDef* control;  // the button's control, or NULL
  uint64_t buttonId;
};

// Event 29: a picture control without control id is painted.
struct FmPicturePlainEvent {
  ControlDef* control;
  const void* geometry;
};

// Event 32: a DEVMODE field is defaulted; a module may replace `value`.
struct FmFieldDefaultEvent {
  DEVMODEW* devmode;
  ContextItem* item;
  int64_t value;
};

// Events 34 and 35: a sub-dialog was cancelled or confirmed.
struct FmPageEvent {
  PageDef* page;
};

// Events 38-41, 43, 51, 55 and 58: a control and a value or answer.
struct FmControlValueEvent {
  ControlDef* control;
  int64_t value;
};

// Event 44: an incoming DEVMODE's custom size is taken over.
struct FmDevmodeEvent {
  DEVMODEW* devmode;
};

// Event 45: a module that fills the DEVMODE's paper length and width
// answers handled = 1.
struct FmDevmodeAnswerEvent {
  DEVMODEW* devmode;
  uint64_t handled;
};

// Event 46: a spin's range, which a module may set (answered = 1).
struct FmSpinRangeEvent {
  ControlDef* control;
  int32_t maximum;  // i32
  int32_t minimum;  // i32
  uint64_t answered;
};

// Event 47: an option's transacts are about to run.
struct FmTransactsEvent {
  PageDef* page;
  const OptionNode* node;
};

// Event 49: printer initialisation for an install kind other than 0, 1, 3, 4.
struct FmInstallKindEvent {
  uint64_t kind;
  uint64_t answer;  // 1: register the model as for kinds 0, 1, 3, 4
};

// Event 52: an incoming DEVMODE was merged.
struct FmMergeDoneEvent {
  uint64_t flags;
};

// Event 56: a picture sample's index; a module that sets `answer` (from
// 0xFFFF) gives the sample index (plus 50).
struct FmSampleIndexEvent {
  ControlDef* control;
  uint64_t valueId;
  uint64_t answer;
};

// Event 57: the driver-version text written to the job-control store.
struct FmTextOfferEvent {
  WCHAR* text;
  uint64_t capacity;  // units, terminator included
};

// Events 63 and 64: a scenario export's folder.
struct FmPathEvent {
  const WCHAR* path;
};

// Event 67: a choice control's value changed.
struct FmControlEvent {
  ControlDef* control;
};

static_assert(sizeof(ControlStateQuery) == 24 && offsetof(ControlStateQuery, handled) == 16);
static_assert(sizeof(PdataItemEvent) == 24 && offsetof(PdataItemEvent, answer) == 16);
static_assert(sizeof(SfileItemEvent) == 16 && offsetof(SfileItemEvent, veto) == 8);
static_assert(sizeof(PagePictureEvent) == 40 && offsetof(PagePictureEvent, pageHeight) == 12 &&
              offsetof(PagePictureEvent, dc) == 16 && offsetof(PagePictureEvent, row) == 32);
static_assert(sizeof(FmTrayKindsEvent) == 24 && offsetof(FmTrayKindsEvent, answer) == 16);
static_assert(sizeof(FmTrayReportEvent) == 24 && offsetof(FmTrayReportEvent, flags) == 16);
static_assert(sizeof(FmModuleIniEvent) == 8);
static_assert(sizeof(FmPageControlEvent) == 16 && offsetof(FmPageControlEvent, control) == 8);
static_assert(sizeof(FmIniSeedEvent) == 24 && offsetof(FmIniSeedEvent, keep) == 16);
static_assert(sizeof(BidiRunEvent) == 16 && offsetof(BidiRunEvent, result) == 8);
static_assert(sizeof(PdataPassEvent) == 16 && offsetof(PdataPassEvent, mode) == 8);
static_assert(sizeof(FmAnswerEvent) == 8);
static_assert(sizeof(SfileTransferEvent) == 16 && offsetof(SfileTransferEvent, file) == 8);
static_assert(sizeof(FmDialogClosedEvent) == 24 && offsetof(FmDialogClosedEvent, buttonId) == 16);
static_assert(sizeof(FmPicturePlainEvent) == 16);
static_assert(sizeof(FmFieldDefaultEvent) == 24 && offsetof(FmFieldDefaultEvent, value) == 16);
static_assert(sizeof(FmPageEvent) == 8);
static_assert(sizeof(FmControlValueEvent) == 16 && offsetof(FmControlValueEvent, value) == 8);
static_assert(sizeof(FmDevmodeEvent) == 8);
static_assert(sizeof(FmDevmodeAnswerEvent) == 16 && offsetof(FmDevmodeAnswerEvent, handled) == 8);
static_assert(sizeof(FmSpinRangeEvent) == 24 && offsetof(FmSpinRangeEvent, minimum) == 12 &&
              offsetof(FmSpinRangeEvent, answered) == 16);
static_assert(sizeof(FmTransactsEvent) == 16 && offsetof(FmTransactsEvent, node) == 8);
static_assert(sizeof(FmInstallKindEvent) == 16 && offsetof(FmInstallKindEvent, answer) == 8);
static_assert(sizeof(FmMergeDoneEvent) == 8);
static_assert(sizeof(FmSampleIndexEvent) == 24 && offsetof(FmSampleIndexEvent, answer) == 16);
static_assert(sizeof(FmTextOfferEvent) == 16 && offsetof(FmTextOfferEvent, capacity) == 8);
static_assert(sizeof(FmPathEvent) == 8);
static_assert(sizeof(FmControlEvent) == 8);
static_assert(sizeof(ResStringEvent) == 24 && offsetof(ResStringEvent, buffer) == 8 &&
              offsetof(ResStringEvent, capacity) == 16);
