// The exclusion engine: PJL lines become settings of a session's context
// and settings become lines again.
//
// A session remembers, per position (a setting id 1-742, or the two
// pseudo-settings 743 "PUNCHHOLE" and 744 "BOOKLET"), whether the job named
// it and the value it holds. Applying a command sets its setting with what
// the command table drags along; a change computation runs the constraint
// pass, writes every given position back as a line and compares those
// lines with the job's base: the lines that differ are the change text the
// application reads, and the base is rewritten with the new values.
//
// Everything runs on the caller's thread on the session's own context.
#pragma once

#include <cstdint>

#include "pjl/pjl_commands.h"
#include "pjl/pjl_line.h"
#include "pjl/pjl_node_values.h"
#include "pjl/pjl_text.h"
#include "session/exc_session.h"
#include "model/pjl_table.h"

struct DrvContext;

// Positions the session keeps: settings 1-742 and the two pseudo-settings.
// (kExcPositionCount 744, kExcPositionPunchHole 743 and kExcPositionBooklet
// 744 come with the session record.)
constexpr uint32_t kExcLastSettingPosition = 742;

// Apply results ExcComputeChange takes as its third argument.
enum : int32_t {
  kExcApplyPlain = 0,
  kExcApplyPunchHole = 2,  // the constraint pass is skipped
  kExcApplyPunch = 3,      // the punch code is re-synchronised after the pass
};

// ---- Positions ------------------------------------------------------------------

// Marks position `position` given with `value`.
// Returns 0, or -1 for a NULL session, position 0 or one past the count.
int ExcRecordPosition(ExcSession* session, uint32_t position, int32_t value);

// 1 when `position` is not given or holds another value than `value`; 0
// when it holds this value, and 0 for a NULL session, position 0 or one
// past the count.
int ExcPositionChanged(ExcSession* session, uint32_t position, int32_t value);

// Records the position and sets its setting raw (positions up to 742).
//   update  in: 0 while a base is read; 1 for an update: nothing happens
//           when the position already holds `value`, else the setting's own
//           automatic changes run and every given position is re-read
void ExcSetPosition(ExcSession* session, uint32_t position, int32_t value, int32_t update);

// Re-reads every given setting position from the context, derives the
// booklet value from the binding code and, with `deriveHole`, the hole
// value from the punch code.
// Returns 0, or -1 without a session, positions or context.
int ExcRefreshPositions(ExcSession* session, int32_t deriveHole);

// Runs the first transact list of the model node of `setting` (variant 0):
// the setting's own automatic changes. Nothing without a node.
void ExcRunSettingRules(DrvContext* ctx, uint32_t setting);

// 1 when `command` may be updated: its own position and those of its
// extra settings were all given (a command without position: its pseudo
// flag). 0 for a NULL command.
int ExcIsCommandApplicable(ExcSession* session, const PjlCommandDef* command);

// 0 when the four mandatory positions (paper size, orientation, output
// paper, tray) are given, else -1 (also for a NULL session).
int ExcCheckMandatory(ExcSession* session);

// ---- Combined codes ---------------------------------------------------------------

// The punch code `code` with the hole part of the given "PUNCHHOLE" value:
// the punch-map row's base plus the code's edge offset; 66 for hole 6.
// Unchanged for code 0, without a given hole value or without a row.
int32_t ExcPunchCode(ExcSession* session, int32_t code);
// The "PUNCHHOLE" value that punch code `code` implies, starting from the
// given one (which is kept when no map row has the code's base).
int32_t ExcPunchHoleFromType(ExcSession* session, int32_t code);
// The binding code `code` with the booklet part of the given "BOOKLET"
// value; unchanged without a given booklet value or a row for it.
int32_t ExcBindingCode(ExcSession* session, int32_t code);
// The value of the first entry of `command` whose condition holds; 0 when
// none (or no list).
int32_t ExcFirstHoldingValue(DrvContext* ctx, const PjlCommandDef* command);
// Applies a "PUNCHHOLE" entry: records the hole value and folds it into a
// given punch code. Returns the hole value applied.
int32_t ExcApplyPunchHole(ExcSession* session, const PjlCommandDef* command, const PjlValueDef* entry,
                          int32_t update);
// Applies a "BOOKLET" entry: records it and folds it into a given binding
// code. Returns the booklet value.
int32_t ExcApplyBooklet(ExcSession* session, const PjlCommandDef* command, const PjlValueDef* entry,
                        int32_t update);
// After a pass that followed a "PUNCH" line: a punch code the rules moved
// to another hole kind is put back to the given hole, punching off.
void ExcSyncPunchType(ExcSession* session);
// The hole value follows the punch code (both given).
void ExcSyncPunchHole(ExcSession* session);
// The booklet value follows the binding code (both given).
void ExcBookletFromBinding(ExcSession* session);
// Whether "FORCEFEED" text `index` (0 "SEF", 1 "LEF", 2 "ALL") is the one
// the staple and punch positions call for now.
int ExcForceFeedApplies(ExcSession* session, int32_t index);

// ---- Applying a command ---------------------------------------------------------------

// Applies command line {name, value} of `command`: its extra settings, then
// its value (node form through the model, list form through its entries).
//   update  in: 0 while a base is read, 1 for an update
// Returns kExcApplyPunch after "PUNCH", kExcApplyPunchHole after
// "PUNCHHOLE", else kExcApplyPlain (also when nothing applied).
int32_t ExcApplyCommand(ExcSession* session, const PjlCommandDef* command, const char* name, const char* value,
                        int32_t update);

// ---- Change computation ---------------------------------------------------------------

// Writes the line of every given position, in position order, and finishes
// the text with a counted NUL. Returns 0, or -1 when the scratch flags
// cannot be had.
int ExcWriteAllPositions(PjlTextBuffer* text, ExcSession* session);
// The "FORCEFEED" part of a step.
//   sent   in, optional: the line the step applied
//   write  in: 1 appends the "FORCEFEED" line the positions call for
// Returns 0 when the sent line is a "FORCEFEED" line (after appending the
// base's line when the sent value differs from it), else 1.
int ExcWriteForceFeed(PjlTextBuffer* text, ExcSession* session, const char* sent, int32_t write);
// Appends each line of `all` that differs from `base` (or that the sent
// line asked otherwise and the rules put back). Returns 0.
int ExcWriteChangedLines(PjlTextBuffer* text, const char* base, const char* all, const char* sent);
// Writes `base` with the values of `all` (and of the sent line); lines the
// engine cannot write back are dropped.
// Returns 0, or -1 when a line could not be appended (the text is then not
// the whole merge).
int ExcMergeIntoBase(PjlTextBuffer* text, ExcSession* session, const char* base, const char* all,
                     const char* sent);
// One step's change computation: constraint pass (unless after
// "PUNCHHOLE"), the changed lines as the session's change text and the
// merged base.
//   sent         in, optional: the line of an update
//   applyResult  in: ExcApplyCommand's result
// Returns 1 a change text was stored, 0 none, -1 failure (no session, or a
// text or the merged base could not be stored: the session keeps its
// previous base and has no change text then).
int ExcComputeChange(ExcSession* session, const char* sent, int32_t applyResult);
