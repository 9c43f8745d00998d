// The settings summary: the read-only text of a status, maintenance, lock
// or version dialog, one line per setting, built from the text control's
// summary rows (a type-4 KindData record, page_def.h).
#pragma once

#include <cstddef>

#include "settings/context.h"
#include "settings/page_def.h"

// Capacities of the summary text in UTF-16 units, terminator included: a
// control with summary rows, and one without (its setting's text).
inline constexpr size_t kSummaryListCapacity = 10240;
inline constexpr size_t kSummaryPlainCapacity = 1025;
// Below this many free units after a line end, the text ends with the
// marker and no further row is written.
inline constexpr size_t kSummaryReserve = 256;

// The summary rows of a control: its type-4 record's rows and their count;
// NULL (count 0) for a control without a record or with one that carries
// no rows.
const SummaryRow* FmSummaryRows(const ControlDef* control, size_t* count);

// Builds the summary text of `control` into `text` without touching a
// window: the rows that stay visible under the checks, each label with its
// value text. Without summary rows, the text of the control's setting (a
// setting stored in section 0 gives nothing).
//   ctx       in: the context whose settings are shown
//   control   in: the text control (its summary rows)
//   text      out: the text, always terminated
//   capacity  in: units of `text`, terminator included (0 writes nothing)
// Returns the units written without the terminator; -1 when the control
// has no summary rows and no such setting (the caller keeps the window's
// own text).
long FmSummaryComposeText(DrvContext* ctx, const ControlDef* control, WCHAR* text, size_t capacity);

// Rebuilds the summary text of a read-only text control and sets it on the
// control's window only when it differs from what the window shows, so the
// repaint that a set causes finds the same text and ends there. Each dialog
// passes its own text control; the page is not read. Nothing happens
// without a control, without a window or when a buffer cannot be had.
//   ctx      in: the context
//   page     in: not read
//   control  in: the text control (2248 on 1020, 2148 on 1007, 3164 on
//            4032, 3086 on 4027)
void FmSummaryBuildText(DrvContext* ctx, PageDef* page, ControlDef* control);
