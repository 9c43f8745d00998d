// The combined codes: rdmPunchType holds an edge part ("PUNCH") and a hole
// part ("PUNCHHOLE"); rdmDuplexType an edge part ("BINDING") and a booklet
// part ("BOOKLET"). The hole and booklet parts live only in the session
// (positions 743 and 744), so each line of a pair folds the other's part
// into the code, whichever order the job sends them in.
#include <cstdint>

#include "engine/engine_internal.h"
#include "engine/exc_engine.h"
#include "model/judge_finisher.h"
#include "model/what_if.h"
#include "settings/item.h"

namespace {

constexpr WORD kPunchType = 120;        // rdmPunchType
constexpr WORD kDuplexType = 94;        // rdmDuplexType
constexpr WORD kFuncSelectPunch = 62;   // rdmFuncSelectPunch
constexpr WORD kFuncSelectStaple = 63;  // rdmFuncSelectStaple
constexpr int32_t kHoleFree = 6;        // "PUNCHHOLE" = "JP1": the free punch code whatever the edge
constexpr int32_t kFreePunchCode = 66;

// The edge part of a punch code: 1 for the codes one above a base, 2 for
// those two above (66, the free code, counts as two above).
int32_t punchEdgeOffset(int32_t code) {
  switch (code) {
    case 2: case 18: case 34: case 50: case 68:
      return 1;
    case 3: case 19: case 35: case 51: case 69: case 66:
      return 2;
    default:
      return 0;
  }
}

int32_t bindingEdgeOffset(int32_t code) {
  switch (code) {
    case 2: case 18: case 21:
      return 1;
    case 3: case 19: case 22:
      return 2;
    default:
      return 0;
  }
}

const ExcCodeMapRow* findByValue(const ExcCodeMapRow* rows, uint32_t count, int32_t value) {
  for (uint32_t i = 0; rows && i < count; ++i)
    if (rows[i].value == value) return &rows[i];
  return nullptr;
}

const ExcCodeMapRow* findByBase(const ExcCodeMapRow* rows, uint32_t count, int32_t base) {
  for (uint32_t i = 0; rows && i < count; ++i)
    if (rows[i].code == base) return &rows[i];
  return nullptr;
}

// The first entry of `command` whose condition holds.
//   value  out: its value, when found
bool firstHolding(DrvContext* ctx, const PjlCommandDef* command, int32_t* value) {
  uint32_t count = 0;
  const PjlValueDef* entries = ExcCommandValues(command, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const PjlValueDef& e = entries[i];
    if (RuleCheckConditionList(ctx, e.condition)) {
      *value = static_cast<int32_t>(e.value);
      return true;
    }
  }
  return false;
}

}  // namespace

int32_t ExcPunchCode(ExcSession* session, int32_t code) {
  if (code == 0 || !ExcIsGiven(session, kExcPositionPunchHole)) return code;
  const int32_t hole = ExcPositionValue(session, kExcPositionPunchHole);
  if (hole == kHoleFree) return kFreePunchCode;
  uint32_t count = 0;
  const ExcCodeMapRow* rows = ExcPunchMap(&count);
  const ExcCodeMapRow* row = findByValue(rows, count, hole);
  return row ? row->code + punchEdgeOffset(code) : code;
}

int32_t ExcPunchHoleFromType(ExcSession* session, int32_t code) {
  const int32_t current = ExcPositionValue(session, kExcPositionPunchHole);
  int32_t base = code;
  if (code != kFreePunchCode) base -= punchEdgeOffset(code);
  uint32_t count = 0;
  const ExcCodeMapRow* rows = ExcPunchMap(&count);
  const ExcCodeMapRow* row = findByBase(rows, count, base);
  if (!row) return current;
  // Two holes and three holes share the base of the first row: a hole
  // kind the job chose among those stays as the second.
  if (row->value == 1 && (current == 2 || current == 3)) return 2;
  return row->value;
}

int32_t ExcBindingCode(ExcSession* session, int32_t code) {
  if (!ExcIsGiven(session, kExcPositionBooklet)) return code;
  uint32_t count = 0;
  const ExcCodeMapRow* rows = ExcBookletMap(&count);
  const ExcCodeMapRow* row = findByValue(rows, count, ExcPositionValue(session, kExcPositionBooklet));
  return row ? row->code + bindingEdgeOffset(code) : code;
}

int32_t ExcFirstHoldingValue(DrvContext* ctx, const PjlCommandDef* command) {
  int32_t value = 0;
  return firstHolding(ctx, command, &value) ? value : 0;
}

int32_t ExcApplyPunchHole(ExcSession* session, const PjlCommandDef* command, const PjlValueDef* entry,
                          int32_t update) {
  if (!session || !entry) return 0;
  int32_t v = static_cast<int32_t>(entry->value);
  if (!RuleCheckConditionList(session->context, entry->condition)) {
    int32_t holding = 0;
    if (firstHolding(session->context, command, &holding)) v = holding;
  }
  if (ExcIsGiven(session, kPunchType)) {
    ExcSetPosition(session, kExcPositionPunchHole, v, update);
    ExcSetPosition(session, kPunchType, ExcPunchCode(session, ExcPositionValue(session, kPunchType)), update);
  }
  return v;
}

int32_t ExcApplyBooklet(ExcSession* session, const PjlCommandDef* command, const PjlValueDef* entry,
                        int32_t update) {
  if (!session || !entry) return 0;
  const int32_t v = static_cast<int32_t>(entry->value);
  if (ExcIsGiven(session, kDuplexType)) {
    ExcSetPosition(session, kExcPositionBooklet, v, update);
    ExcSetPosition(session, kDuplexType, ExcBindingCode(session, ExcPositionValue(session, kDuplexType)), update);
  }
  return v;
}

void ExcSyncPunchType(ExcSession* session) {
  if (!session || !session->context || !ExcIsGiven(session, kExcPositionPunchHole)) return;
  const int32_t type = static_cast<int32_t>(ItemGetRaw(session->context, kPunchType, nullptr));
  if (ExcPunchHoleFromType(session, type) == ExcPositionValue(session, kExcPositionPunchHole)) return;
  ItemSetRaw(session->context, kPunchType, static_cast<uint32_t>(ExcPunchCode(session, type)));
  ItemSetRaw(session->context, kFuncSelectPunch, 0);
}

void ExcSyncPunchHole(ExcSession* session) {
  if (!ExcIsGiven(session, kPunchType) || !ExcIsGiven(session, kExcPositionPunchHole)) return;
  session->values[kExcPositionPunchHole - 1] = ExcPunchHoleFromType(session, ExcPositionValue(session, kPunchType));
}

void ExcBookletFromBinding(ExcSession* session) {
  if (!ExcIsGiven(session, kDuplexType) || !ExcIsGiven(session, kExcPositionBooklet)) return;
  const int32_t code = ExcPositionValue(session, kDuplexType);
  uint32_t count = 0;
  const ExcCodeMapRow* rows = ExcBookletMap(&count);
  const ExcCodeMapRow* row = findByBase(rows, count, code - bindingEdgeOffset(code));
  if (row) session->values[kExcPositionBooklet - 1] = row->value;
}

int ExcForceFeedIndex(ExcSession* session) {
  if (!session || !session->context) return -1;
  // One judge answers for all three texts: the feed the staple (or punch)
  // edge forces, else either.
  switch (JudgeStapleEdgeKind(session->context)) {
    case 1:
      return 0;
    case 2:
      return 1;
    default:
      return 2;
  }
}

int ExcForceFeedApplies(ExcSession* session, int32_t index) {
  const int applies = ExcForceFeedIndex(session);
  return applies >= 0 && applies == index ? 1 : 0;
}

// The staple and punch switches a "FORCEFEED" line is about.
bool ExcForceFeedPositionsGiven(const ExcSession* session) {
  return ExcIsGiven(session, kFuncSelectStaple) || ExcIsGiven(session, kFuncSelectPunch);
}
