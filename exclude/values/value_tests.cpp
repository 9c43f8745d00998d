// The installed and accepted tests and the clamp.
#include <cstdint>
#include <cstring>

#include "engine/engine_internal.h"
#include "values/exc_values.h"
#include "settings/context.h"
#include "settings/item.h"

namespace {

// Answers questions about a value by setting it on the live session, letting the rules run and
// reading what they leave. The trial functions bracket this: begin saves the context's state and
// the positions, end restores and closes the save, rewind restores and keeps it open.
// ExcAcceptedTrial compares the text written after the rules with the indexed base, and
// ExcIsValueAccepted prepares a base and text for a single such trial. ExcClampToAccepted needs
// only the context, so it saves no positions.
constexpr WORD kPunchType = 120;         // rdmPunchType
constexpr WORD kDuplexType = 94;         // rdmDuplexType
constexpr uint32_t kFuncSelectPunch = 62;  // rdmFuncSelectPunch
constexpr int32_t kPunchLeftEdge = 3;
constexpr int32_t kPunchTopEdge = 1;

// Position 0 and positions above the last setting have no item in the context; they are only
// recorded in the session.
void setAndRecord(ExcSession* session, uint32_t position, int32_t value) {
  if (position != 0 && position <= kExcLastSettingPosition)
    ItemSetRaw(session->context, static_cast<WORD>(position), static_cast<uint32_t>(value));
  ExcRecordPosition(session, position, value);
}

}  // namespace

int ExcTrialBegin(ExcSession* session, ExcTrialSave* save) {
  if (!session || !save || !session->context || !session->given || !session->values) return 0;
  save->settings = RuleWhatIfSave(session->context);
  if (!save->settings) return 0;
  // The smaller count keeps the copies inside the save's fixed arrays. End and rewind compute the
  // same count, so they put back exactly what was saved.
  const uint32_t n = session->positionCount < kExcPositionCount ? session->positionCount : kExcPositionCount;
  std::memcpy(save->given, session->given, n);
  std::memcpy(save->values, session->values, sizeof(int32_t) * n);
  return 1;
}

void ExcTrialEnd(ExcSession* session, ExcTrialSave* save) {
  if (!session || !save || !save->settings) return;
  RuleWhatIfRestore(session->context, save->settings);
  // Marks the save closed: a second end or a later rewind then does nothing, and ExcAcceptedTrial
  // no longer takes it for an open one.
  save->settings = nullptr;
  const uint32_t n = session->positionCount < kExcPositionCount ? session->positionCount : kExcPositionCount;
  std::memcpy(session->given, save->given, n);
  std::memcpy(session->values, save->values, sizeof(int32_t) * n);
}

void ExcTrialRewind(ExcSession* session, const ExcTrialSave* save) {
  if (!session || !save || !save->settings) return;
  RuleWhatIfPutBack(session->context, save->settings);
  const uint32_t n = session->positionCount < kExcPositionCount ? session->positionCount : kExcPositionCount;
  std::memcpy(session->given, save->given, n);
  std::memcpy(session->values, save->values, sizeof(int32_t) * n);
}

int ExcIsValueInstalled(DrvContext* ctx, const PjlCommandDef* command, const PjlValueDef* entry) {
  if (!ctx || !command || !entry) return 0;
  if ((entry->flags & kPjlValueAlternative) && !entry->condition) return 0;
  return RuleCheckConditionList(ctx, entry->condition) ? 1 : 0;
}

// The order is fixed: set the value and its companions, resolve the rules, refresh the positions
// from the result, write them all as text and look for reported differences from the base. Nothing
// is touched before the installed test and the save have succeeded.
int ExcAcceptedTrial(ExcSession* session, const PjlCommandDef* command, const PjlValueDef* entry,
                     const ExcLineIndex& base, PjlTextBuffer* all, ExcTrialSave* open) {
  if (!session || !command || !entry || !session->baseText || !session->context || !all) return 0;
  if (!ExcIsValueInstalled(session->context, command, entry)) return 0;
  DrvContext* ctx = session->context;
  ExcTrialSave own;
  // A save that was passed but is not open is ignored, and the trial makes its own.
  ExcTrialSave* save = open && open->settings ? open : &own;
  if (save == &own && !ExcTrialBegin(session, &own)) return 0;
  const auto position = static_cast<uint32_t>(command->position);
  // An off entry's own value is not set; only the two chains below act for it.
  if (!(entry->flags & kPjlValueOff)) setAndRecord(session, position, static_cast<int32_t>(entry->value));
  // The command's chain runs before the entry's, so where both name a setting the entry's value
  // stands.
  for (const PjlChainNode* n = command->extra; n; n = n->next) setAndRecord(session, n->setting & 0xFFFF, n->value);
  for (const PjlChainNode* n = entry->extra; n; n = n->next) setAndRecord(session, n->setting & 0xFFFF, n->value);
  // Runs after the chains because they may have given the duplex position. The binding code goes
  // to the context only; the recorded position is not changed here.
  if ((command->flags & kPjlRowBooklet) && ExcIsGiven(session, kDuplexType)) {
    ItemSetRaw(ctx, kDuplexType, static_cast<uint32_t>(ExcBindingCode(session, ExcPositionValue(session, kDuplexType))));
  }
  if ((command->flags & kPjlRowPunchHole) && ExcIsGiven(session, kPunchType)) {
    // The left edge first; a hole kind the rules refuse there is tried on
    // the top edge.
    const int32_t code = ExcPunchCode(session, kPunchLeftEdge);
    ItemSetRaw(ctx, kPunchType, static_cast<uint32_t>(code));
    ExcRunSettingRules(ctx, kPunchType);
    // A changed item means the rules refused the left-edge code, so the code for edge 1 replaces
    // it. That one is not checked here; the resolve below settles it.
    if (static_cast<int32_t>(ItemGetRaw(ctx, kPunchType, nullptr)) != code)
      ItemSetRaw(ctx, kPunchType, static_cast<uint32_t>(ExcPunchCode(session, kPunchTopEdge)));
  }
  RuleResolveOnce(ctx);
  const bool keepHole = ExcIsGiven(session, kExcPositionPunchHole) && ExcIsGiven(session, kPunchType) &&
                        ExcIsGiven(session, kFuncSelectPunch);
  // The refresh gets 0 only when the hole position, punch type and punch selection are all given;
  // if one is missing it gets 1.
  ExcRefreshPositions(session, keepHole ? 0 : 1);
  int accepted = 0;
  // The text is shared by a list's trials, so lines of the previous entry must go first.
  PjlTextCut(all, 0);
  if (ExcWriteAllPositions(all, session) == 0) {
    // The trial stands for the line that sets the command to the entry's
    // text: a line that only echoes it is no change.
    accepted = ExcAnyLineReported(all->data, base, command->name, entry->text ? entry->text : "") ? 0 : 1;
  }
  // No path returns between the save and this point, so a failed write also restores the session
  // and counts as not accepted.
  if (save == &own)
    ExcTrialEnd(session, &own);
  else
    ExcTrialRewind(session, save);
  return accepted;
}

int ExcIsValueAccepted(ExcSession* session, const PjlCommandDef* command, const PjlValueDef* entry) {
  if (!session || !command || !entry || !session->baseText || !session->context) return 0;
  ExcLineIndex base;
  PjlTextBuffer all{};
  int accepted = 0;
  // The zeroed text can be freed below even when the base fails to build. With no open save
  // passed, the trial saves and restores by itself.
  if (base.build(session->baseText) && PjlTextInit(&all) == 0)
    accepted = ExcAcceptedTrial(session, command, entry, base, &all, nullptr);
  PjlTextFree(&all);
  return accepted;
}

// Sets the value, resolves the rules and reads what is left: if 600 is tried and the rules bring
// it to 400, the answer is 400.
uint32_t ExcClampToAccepted(DrvContext* ctx, const PjlCommandDef* command, uint32_t value) {
  if (!ctx || !command) return value;
  const auto setting = static_cast<WORD>(command->position);
  RuleWhatIfSaveArea* save = RuleWhatIfSave(ctx);
  if (!save) return value;
  // Only the way in differs: a node-form command takes a model value through ItemSet, but the
  // result is read raw in both cases.
  if (command->flags & kPjlRowNode)
    ItemSet(ctx, setting, value);
  else
    ItemSetRaw(ctx, setting, value);
  RuleResolveOnce(ctx);
  // Must be read before the restore, which brings back the earlier value.
  const auto held = static_cast<uint32_t>(ItemGetRaw(ctx, setting, nullptr));
  RuleWhatIfRestore(ctx, save);
  return held;
}
