// Value lists and value tests of the exclusion interface: which values a
// command has, which of them the rules accept now, which the installed
// options allow, and what the printer side reports.
//
// A test that tries a value does so on the session itself and gives back
// everything it touched: the given flags and values, the working
// DevmodeBuffer, every item's state word, the dirty flag and the change
// word. So an answer never depends on which questions were asked before.
#pragma once

#include <cstdint>

#include "engine/exc_engine.h"
#include "engine/line_index.h"
#include "model/pjl_table.h"
#include "model/what_if.h"

struct DrvContext;

// What a trial on a session gives back.
struct ExcTrialSave {
  RuleWhatIfSaveArea* settings;  // the context's state (what_if.h)
  uint8_t given[kExcPositionCount];
  int32_t values[kExcPositionCount];
};

// Saves the session's positions and its context's state.
// Returns 1, or 0 when the context's state cannot be saved (nothing to
// restore then) or an argument is NULL.
int ExcTrialBegin(ExcSession* session, ExcTrialSave* save);
// Puts everything ExcTrialBegin saved back.
void ExcTrialEnd(ExcSession* session, ExcTrialSave* save);
// Puts it back and keeps the save open for the next trial.
void ExcTrialRewind(ExcSession* session, const ExcTrialSave* save);

// 1 when value `entry` of `command` is installed: its condition chain holds
// (none holds); an alternative entry without a chain is not. 0 for a NULL
// argument.
int ExcIsValueInstalled(DrvContext* ctx, const PjlCommandDef* command, const PjlValueDef* entry);

// 1 when the rules, given value `entry` of `command`, keep it and change no
// other command of the session's base; 0 otherwise, without a base, or when
// the trial cannot be saved. The session is as before afterwards.
int ExcIsValueAccepted(ExcSession* session, const PjlCommandDef* command, const PjlValueDef* entry);

// ExcIsValueAccepted with the base already indexed, a text to write the
// trial's lines in (emptied first) and, optionally, a save already open
// (rewound afterwards, not closed): a list tries many values on one base
// from one saved state.
int ExcAcceptedTrial(ExcSession* session, const PjlCommandDef* command, const PjlValueDef* entry,
                     const ExcLineIndex& base, PjlTextBuffer* all, ExcTrialSave* open);

// The raw value the setting of `command` holds after the rules, given
// `value` (a model value for a node-form command, else raw). The context is
// as before afterwards; `value` itself when it cannot be saved.
uint32_t ExcClampToAccepted(DrvContext* ctx, const PjlCommandDef* command, uint32_t value);

// The printer-side text of printer value `command`.
//   size    in: bytes `buffer` holds (negative counts as 0)
//   buffer  out, optional: the text and its NUL, when they fit
//   needed  out, optional: the text's size with its NUL (0: no text)
// Returns 1 when `size` is smaller than the text's size (or `buffer` is
// NULL while there is a text), else 0.
int ExcFormatPrinterValue(DrvContext* ctx, const PjlCommandDef* command, int32_t size, char* buffer,
                          int32_t* needed);

// The value texts of a list command as a NUL-separated list in `text`.
//   onlyAllowed  in: 1 lists only what ExcIsValueAccepted keeps
// Returns 0.
int ExcListListValues(ExcSession* session, const PjlCommandDef* command, const char* name, int32_t onlyAllowed,
                      PjlTextBuffer* text);
// The minimum, maximum and step of a number command (the first two through
// ExcClampToAccepted with onlyAllowed). Returns 0.
int ExcListNumberValues(ExcSession* session, const PjlCommandDef* command, int32_t onlyAllowed,
                        PjlTextBuffer* text);
// The entries of a two-state command. Returns 0.
int ExcListPairValues(ExcSession* session, const PjlCommandDef* command, const char* name, int32_t onlyAllowed,
                      PjlTextBuffer* text);

// The texts of the values of setting `setting`'s command (job command or
// printer option) that hold now, as a NUL-separated list.
//   size    in: bytes `buffer` holds (negative counts as 0)
//   buffer  out, optional: the list, when it fits
//   needed  out, optional: the list's size with its final NUL (0: nothing)
// Returns 0 listed or nothing to list, 1 buffer too small or NULL, -1 when
// memory runs out.
int ExcListHoldingValueTexts(DrvContext* ctx, WORD setting, int32_t size, char* buffer, int32_t* needed);
