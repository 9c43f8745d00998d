// The session's positions: which settings the job named and the values
// they hold, applicability of an update and the mandatory commands.
#include <cstdint>
#include <cstring>

#include "engine/exc_engine.h"
#include "engine/engine_internal.h"
#include "model/rules.h"
#include "settings/context.h"
#include "settings/item.h"

namespace {

// Paper size, orientation, output paper and tray, in the order they are
// checked: a base is usable only with all four.
constexpr uint32_t kMandatoryPositions[4] = {8, 7, 46, 13};

}  // namespace

bool ExcPositionInRange(const ExcSession* session, uint32_t position) {
  return session && session->given && session->values && position != 0 && position <= session->positionCount;
}

int32_t ExcPositionValue(const ExcSession* session, uint32_t position) {
  return ExcPositionInRange(session, position) ? session->values[position - 1] : 0;
}

int ExcRecordPosition(ExcSession* session, uint32_t position, int32_t value) {
  if (!ExcPositionInRange(session, position)) return -1;
  session->given[position - 1] = 1;
  session->values[position - 1] = value;
  return 0;
}

int ExcPositionChanged(ExcSession* session, uint32_t position, int32_t value) {
  if (!ExcPositionInRange(session, position)) return 0;
  if (!session->given[position - 1]) return 1;
  return session->values[position - 1] != value ? 1 : 0;
}

void ExcSetPosition(ExcSession* session, uint32_t position, int32_t value, int32_t update) {
  if (!session || position > kExcPositionCount) return;
  if (update) {
    // Updating to the value held changes nothing and must run no rule.
    if (!ExcPositionChanged(session, position, value)) return;
  }
  ExcRecordPosition(session, position, value);
  if (position == 0 || position > kExcLastSettingPosition || !session->context) return;
  ItemSetRaw(session->context, static_cast<WORD>(position), static_cast<uint64_t>(static_cast<uint32_t>(value)));
  if (update) {
    ExcRunSettingRules(session->context, position);
    ExcRefreshPositions(session, 0);
  }
}

int ExcRefreshPositions(ExcSession* session, int32_t deriveHole) {
  if (!session || !session->given || !session->values || !session->context) return -1;
  const uint32_t last =
      session->positionCount < kExcLastSettingPosition ? session->positionCount : kExcLastSettingPosition;
  // Few positions are given: jump from one to the next.
  const uint8_t* given = session->given;
  for (const uint8_t* at = given; at < given + last;) {
    at = static_cast<const uint8_t*>(std::memchr(at, 1, static_cast<size_t>(given + last - at)));
    if (!at) break;
    const auto p = static_cast<uint32_t>(at - given) + 1;
    session->values[p - 1] = static_cast<int32_t>(ItemGetRaw(session->context, static_cast<WORD>(p), nullptr));
    ++at;
  }
  ExcBookletFromBinding(session);
  if (deriveHole) ExcSyncPunchHole(session);
  return 0;
}

void ExcRunSettingRules(DrvContext* ctx, uint32_t setting) {
  if (!ctx) return;
  const OptionNode* node = ExcFindOptionNode(ctx, setting, 0);
  if (node) RuleRunNodeTransact(node, ctx);
}

int ExcIsCommandApplicable(ExcSession* session, const PjlCommandDef* command) {
  if (!command) return 0;
  if (command->position == 0) return (command->flags & kPjlRowPseudo) ? 1 : 0;
  if (!ExcIsGiven(session, static_cast<uint32_t>(command->position))) return 0;
  for (const PjlChainNode* n = command->extra; n; n = n->next) {
    if (!ExcIsGiven(session, n->setting & 0xFFFF)) return 0;
  }
  return 1;
}

int ExcCheckMandatory(ExcSession* session) {
  if (!session) return -1;
  for (uint32_t p : kMandatoryPositions) {
    if (!ExcIsGiven(session, p)) return -1;
  }
  return 0;
}
