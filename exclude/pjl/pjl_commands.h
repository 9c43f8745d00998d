// Lookups in the PJL command table (model/pjl_table.h) for the exclusion
// engine: commands by name and by position, value entries by text and
// value texts by value, and the small maps of the combined commands.
//
// All compares of names and value texts are exact byte compares. Value
// entries are counted with TblValueListLength, so the numeric records of
// "PAPERSCALEH" and "PAPERSCALEW" are never read as lists.
#pragma once

#include <cstdint>

#include "model/pjl_table.h"

struct DrvContext;
struct ExcSession;

// The value entries of a command's list, counted by TblValueListLength.
//   count  out: the entries (0 for NULL, node-form and numeric rows)
// Returns the entries, or NULL when there are none.
const PjlValueDef* ExcCommandValues(const PjlCommandDef* command, uint32_t* count);

// The command named `name` among the rows this library reads.
//   session  in, optional: its context checks a printer option's condition
//   name     in: the PJL name; NULL finds nothing
//   mask     in: kPjlKind* bits the row must share
// The first row of that name decides: it is returned when its kind shares a
// bit with `mask` and, for a printer option, its own condition holds
// (RuleCheckInstalledOptions); otherwise NULL without looking further.
const PjlCommandDef* ExcFindCommand(ExcSession* session, const char* name, uint64_t mask);

// The first row of position `position` when its kind shares a bit with
// `mask`, else NULL (a later row of the same position is not looked at).
const PjlCommandDef* ExcFindCommandBySetting(uint32_t position, uint64_t mask, DrvContext* ctx);

// The position a change at `position` is reported under: rdmFuncSelectSort
// (61) is written as rdmSortType (119), "COLLATE". 0 when there is no alias.
uint32_t ExcAliasPosition(uint32_t position);

// The entry of `command` whose PJL text is `text`: the first such entry
// whose condition holds (RuleCheckConditionList), else the first with that
// text; NULL when none has it.
//   name  in: the command name as sent (unused: no entry has another name)
const PjlValueDef* ExcFindValueByText(DrvContext* ctx, const PjlCommandDef* command, const char* name,
                                      const char* text);

// The PJL text of `value` for a table-form command.
//   session  in, optional: given positions that contradict an entry's extra
//            settings (or the command's own) rule it out
//   value    in: the setting's value (compared as 32 bits); the off entry
//            matches any value
//   room     in: bytes `out` holds
//   out      out, optional: the text and its NUL when they fit
//   index    out, optional: the entry's index (0 when none)
// Returns the text's length + 1, or 0 when there is no text.
int32_t ExcTableValueText(const ExcSession* session, const PjlCommandDef* command, uint32_t value, int32_t room,
                          char* out, int32_t* index);

// ---- The combined commands -------------------------------------------------------
struct ExcCodeMapRow {
  int32_t value;  // the command's value
  int32_t code;   // the base of the setting's code
};
// PUNCHHOLE value to the base of the rdmPunchType code (7 rows).
const ExcCodeMapRow* ExcPunchMap(uint32_t* count);
// BOOKLET value to the base of the rdmDuplexType code (3 rows).
const ExcCodeMapRow* ExcBookletMap(uint32_t* count);
// The code of `value` in a map. Returns 1 with *code set, 0 when no row.
int ExcMapCode(const ExcCodeMapRow* map, uint32_t count, int32_t value, int32_t* code);

// The FORCEFEED texts in order ("SEF", "LEF", "ALL"); `count` receives 3.
const char* const* ExcForceFeedTexts(uint32_t* count);
// The settings FORCEFEED is about: rdmFuncSelectStaple (63), then
// rdmFuncSelectPunch (62).
constexpr uint32_t kExcForceFeedPositions[2] = {63, 62};
