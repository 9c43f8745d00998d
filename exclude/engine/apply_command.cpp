// Applying one command line to the session's context.
#include <cstdint>

#include "engine/engine_internal.h"
#include "engine/exc_engine.h"
#include "settings/context.h"
#include "settings/item.h"

namespace {

void applyChain(ExcSession* session, const PjlChainNode* chain, int32_t update) {
  for (const PjlChainNode* n = chain; n; n = n->next) ExcSetPosition(session, n->setting & 0xFFFF, n->value, update);
}

// A number (or a model list) spelled by the model: mapped in, read back
// raw, and the setting's rules run only when an update changed it.
int32_t applyNodeForm(ExcSession* session, const PjlCommandDef* command, const char* value, int32_t update) {
  DrvContext* ctx = session->context;
  const auto position = static_cast<uint32_t>(command->position);
  if (!ctx || position == 0 || position > kExcLastSettingPosition) return kExcApplyPlain;
  // A text setting takes no value through a model value id: no job
  // command has that type.
  if (command->valueType == kPjlTypeString) return kExcApplyPlain;
  const OptionNode* node = ExcFindOptionNode(ctx, position, static_cast<uint32_t>(command->variantKey));
  if (!node) return kExcApplyPlain;
  const uint32_t v = ExcNodeValueFromText(ctx, node, static_cast<uint32_t>(command->valueType), value);
  ItemSet(ctx, static_cast<WORD>(position), v);
  const auto held = static_cast<int32_t>(ItemGetRaw(ctx, static_cast<WORD>(position), nullptr));
  if (update && ExcPositionChanged(session, position, held)) ExcRunSettingRules(ctx, position);
  ExcRecordPosition(session, position, held);
  return kExcApplyPlain;
}

}  // namespace

int32_t ExcApplyCommand(ExcSession* session, const PjlCommandDef* command, const char* name, const char* value,
                        int32_t update) {
  if (!session || !command || !value) return kExcApplyPlain;
  applyChain(session, command->extra, update);
  if (command->flags & kPjlRowNode) return applyNodeForm(session, command, value, update);
  // "FORCEFEED" sets nothing: its line is written from the staple and
  // punch positions.
  if (command->position == 0) return kExcApplyPlain;
  if (command->valueType != kPjlTypeList && command->valueType != kPjlTypeTwoState) return kExcApplyPlain;
  const PjlValueDef* entry = ExcFindValueByText(session->context, command, name, value);
  if (!entry) return kExcApplyPlain;
  applyChain(session, entry->extra, update);
  const auto position = static_cast<uint32_t>(command->position);
  if (entry->flags & kPjlValueOff) {
    // The extra settings did the switching off; the command's own setting
    // keeps its value, which is what the job now holds.
    const int32_t held = position <= kExcLastSettingPosition && session->context
                             ? static_cast<int32_t>(ItemGetRaw(session->context, static_cast<WORD>(position), nullptr))
                             : ExcPositionValue(session, position);
    ExcRecordPosition(session, position, held);
    return kExcApplyPlain;
  }
  int32_t result = kExcApplyPlain;
  int32_t v = static_cast<int32_t>(entry->value);
  if (command->flags & kPjlRowPunchEdge) {
    v = ExcPunchCode(session, v);
    result = kExcApplyPunch;
  } else if (command->flags & kPjlRowPunchHole) {
    v = ExcApplyPunchHole(session, command, entry, update);
    result = kExcApplyPunchHole;
  } else if (command->flags & kPjlRowBindingEdge) {
    v = ExcBindingCode(session, v);
  } else if (command->flags & kPjlRowBooklet) {
    v = ExcApplyBooklet(session, command, entry, update);
  }
  ExcSetPosition(session, position, v, update);
  return result;
}
