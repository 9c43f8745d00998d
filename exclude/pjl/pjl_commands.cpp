// Lookups in the PJL command table for the exclusion engine.
#include "pjl/pjl_commands.h"

#include <cstring>

#include "model/what_if.h"
#include "session/exc_session.h"

namespace {

constexpr uint32_t kPositionFuncSelectSort = 61, kPositionSortType = 119;

// Values 1 and 2 share code 1, so the map cannot be read backwards: code 1 does not tell which
// value was sent. ExcMapCode turns value 4 into 33.
const ExcCodeMapRow kPunchMap[] = {{1, 1}, {2, 1}, {3, 17}, {4, 33}, {5, 49}, {6, 66}, {7, 67}};
const ExcCodeMapRow kBookletMap[] = {{0, 1}, {1, 17}, {2, 20}};
const char* const kForceFeedTexts[] = {"SEF", "LEF", "ALL"};

// 1 when a node of `chain` names a position the session gave with another
// value. Positions not given, and those beyond the session's, never count.
bool Contradicted(const ExcSession* session, const PjlChainNode* chain) {
  if (!session) return false;
  for (const PjlChainNode* node = chain; node; node = node->next) {
    int32_t given = 0;
    // The position is the low 16 bits of the node's setting; the higher bits are dropped before
    // the session is asked. If a node wants 2, a given 3 contradicts it, while a given 2 or no
    // given value lets the walk go on.
    if (ExcPositionGiven(session, node->setting & 0xFFFF, &given) && given != node->value) return true;
  }
  return false;
}

}  // namespace

const PjlValueDef* ExcCommandValues(const PjlCommandDef* command, uint32_t* count) {
  *count = 0;
  if (!command || !command->values || !command->values->entries) return nullptr;
  *count = TblValueListLength(command->values->entries);
  // An empty list gives NULL as well, so a NULL result and a count of 0 go together and callers
  // can loop on the count alone.
  return *count ? command->values->entries : nullptr;
}

const PjlCommandDef* ExcFindCommand(ExcSession* session, const char* name, uint64_t mask) {
  if (!name) return nullptr;
  DrvContext* ctx = session ? session->context : nullptr;
  const PjlTableHeader* table = TblValueListTable(ctx);
  if (!table || !table->rows) return nullptr;
  const uint32_t rows = TblValueListCount(ctx);
  for (uint32_t i = 0; i < rows; ++i) {
    const PjlCommandDef* row = &table->rows[i];
    if (!row->name || std::strcmp(row->name, name) != 0) continue;
    // A row of the right name but the wrong kind ends the search, so row order matters when a name
    // occurs twice.
    if (!(row->kind & mask)) return nullptr;
    // Only option rows have their condition checked here; a row of another kind is returned even
    // if it carries one.
    if ((row->kind & kPjlKindOption) && row->condition && !RuleCheckInstalledOptions(ctx, row->condition))
      return nullptr;
    return row;
  }
  return nullptr;
}

const PjlCommandDef* ExcFindCommandBySetting(uint32_t position, uint64_t mask, DrvContext* ctx) {
  const PjlTableHeader* table = TblValueListTable(ctx);
  if (!table || !table->rows) return nullptr;
  const uint32_t rows = TblValueListCount(ctx);
  for (uint32_t i = 0; i < rows; ++i) {
    const PjlCommandDef* row = &table->rows[i];
    if (row->position != position) continue;
    // Unlike the search by name, this one leaves the row's condition unchecked.
    return (row->kind & mask) ? row : nullptr;
  }
  return nullptr;
}

uint32_t ExcAliasPosition(uint32_t position) { return position == kPositionFuncSelectSort ? kPositionSortType : 0; }

const PjlValueDef* ExcFindValueByText(DrvContext* ctx, const PjlCommandDef* command, const char*, const char* text) {
  if (!text) return nullptr;
  uint32_t count = 0;
  const PjlValueDef* entries = ExcCommandValues(command, &count);
  const PjlValueDef* first = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const PjlValueDef* entry = &entries[i];
    if (!entry->text || std::strcmp(entry->text, text) != 0) continue;
    if (RuleCheckConditionList(ctx, entry->condition)) return entry;
    // Kept as the fallback. If entries 2 and 5 have the text and only 5's condition holds, 5 is
    // returned; if neither holds, 2 is.
    if (!first) first = entry;
  }
  return first;
}

int32_t ExcTableValueText(const ExcSession* session, const PjlCommandDef* command, uint32_t value, int32_t room,
                          char* out, int32_t* index) {
  if (index) *index = 0;
  if (!command || Contradicted(session, command->extra)) return 0;
  uint32_t count = 0;
  const PjlValueDef* entries = ExcCommandValues(command, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const PjlValueDef* entry = &entries[i];
    // An off entry takes any value, so one placed before the exact match wins unless it has no
    // text or is contradicted.
    const bool candidate = static_cast<uint32_t>(entry->value) == value || (entry->flags & kPjlValueOff);
    if (!candidate || !entry->text || Contradicted(session, entry->extra)) continue;
    const size_t n = std::strlen(entry->text) + 1;
    // A text that does not fit leaves the buffer untouched, yet its full size is still returned:
    // "ALL" gives 4 even with room for 3. Callers must compare the result with their room before
    // using the buffer.
    if (out && room > 0 && n <= static_cast<size_t>(room)) std::memcpy(out, entry->text, n);
    if (index) *index = static_cast<int32_t>(i);
    return static_cast<int32_t>(n);
  }
  return 0;
}

const ExcCodeMapRow* ExcPunchMap(uint32_t* count) {
  if (count) *count = sizeof kPunchMap / sizeof kPunchMap[0];
  return kPunchMap;
}

const ExcCodeMapRow* ExcBookletMap(uint32_t* count) {
  if (count) *count = sizeof kBookletMap / sizeof kBookletMap[0];
  return kBookletMap;
}

int ExcMapCode(const ExcCodeMapRow* map, uint32_t count, int32_t value, int32_t* code) {
  // A NULL map finds nothing, and a miss leaves the caller's code unchanged.
  for (uint32_t i = 0; map && i < count; ++i)
    if (map[i].value == value) {
      if (code) *code = map[i].code;
      return 1;
    }
  return 0;
}

const char* const* ExcForceFeedTexts(uint32_t* count) {
  // This count must stay equal to the number of texts in kForceFeedTexts.
  if (count) *count = 3;
  return kForceFeedTexts;
}
