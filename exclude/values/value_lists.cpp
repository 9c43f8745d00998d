// The value lists of job commands, printer values and the texts that hold
// for a setting.
#include <cstdint>
#include <cstring>

#include "engine/engine_internal.h"
#include "model/model_records.h"
#include "model/what_if.h"
#include "settings/context.h"
#include "settings/item.h"
#include "values/exc_values.h"

namespace {

// Turns command values into text, either one printer value or a NUL-separated list. The list
// functions append to a PjlTextBuffer, where appended items count their own NUL and finishList
// closes the list. When only allowed values are wanted, list and pair commands try their entries
// through one TrialKit, while number commands pass their limits through ExcClampToAccepted. The
// two functions that fill a caller's sized buffer work out the size first and report it even when
// the buffer is too small.
constexpr uint64_t kForceFeedFlags = kPjlRowPseudo | kPjlRowForceFeed;

// Appends one list item and counts its NUL.
void appendItem(PjlTextBuffer* text, const char* item) {
  // The NUL is counted only after a successful append, so a failed one leaves the length as it
  // was. "ON" and "OFF" make 3 + 4 = 7 bytes, and finishList makes it 8.
  if (PjlTextAppend(text, item) == 0) ++text->length;
}

// Appends the number text of `value` and counts its NUL.
void appendNumber(PjlTextBuffer* text, DrvContext* ctx, const OptionNode* node, uint32_t value) {
  // The first call has no room and only measures; the second writes. Data and capacity are read
  // after the reserve, so they describe the buffer it leaves. A number without text, or a failed
  // reserve, adds nothing.
  const int32_t need = ExcNodeValueText(ctx, node, value, static_cast<uint32_t>(kPjlTypeNumber), 0, nullptr);
  if (need <= 0 || PjlTextReserve(text, static_cast<uint32_t>(need)) != 0) return;
  ExcNodeValueText(ctx, node, value, static_cast<uint32_t>(kPjlTypeNumber), text->capacity - text->length,
                   text->data + text->length);
  text->length += need;
}

// A list that is not empty ends with one more NUL.
void finishList(PjlTextBuffer* text) {
  // An empty list stays at length 0, so a caller can tell it from a list with items.
  if (text->length > 0) PjlTextAppendByte(text, 0);
}

// The condition of a number command's numeric record ("PAPERSCALEH",
// "PAPERSCALEW"): the record begins with an empty value list, so its list
// field addresses the record itself.
const PjlChainNode* numericCondition(const PjlCommandDef* command) {
  // The type test must come before the cast: for other value types the field addresses real value
  // entries, not a numeric record.
  if (command->valueType != kPjlTypeNumber || !command->values) return nullptr;
  return reinterpret_cast<const PjlNumericRecord*>(command->values)->condition;
}

int32_t clampSize(int32_t size) { return size < 0 ? 0 : size; }

}  // namespace

// Node rows read the item with ItemGet and format it through their option node; other rows format
// the raw item from the value table. A node row whose node is not found keeps a need of 0 and so
// counts as having no text.
int ExcFormatPrinterValue(DrvContext* ctx, const PjlCommandDef* command, int32_t size, char* buffer,
                          int32_t* needed) {
  if (needed) *needed = 0;
  if (!ctx || !command) return 0;
  size = clampSize(size);
  // A printer value's chain says when the printer reports it at all.
  if (!RuleCheckConditionList(ctx, command->extra)) return 0;
  const auto setting = static_cast<WORD>(command->position);
  // Without a buffer the room is 0 whatever size was passed, so the formatters are only asked for
  // the size.
  const int32_t room = buffer ? size : 0;
  int32_t need = 0;
  if (command->flags & kPjlRowNode) {
    const OptionNode* node = ExcFindOptionNode(ctx, setting, static_cast<uint32_t>(command->variantKey));
    if (node) {
      const auto value = static_cast<uint32_t>(ItemGet(ctx, setting, nullptr));
      need = ExcNodeValueText(ctx, node, value, static_cast<uint32_t>(command->valueType), room, buffer);
    }
  } else {
    need = ExcTableValueText(nullptr, command, static_cast<uint32_t>(ItemGetRaw(ctx, setting, nullptr)), room,
                             buffer, nullptr);
  }
  if (need < 0) need = 0;
  if (needed) *needed = need;
  if (need == 0) return 0;
  // The size is already reported here, so the caller can retry: a need of 12 with a size of 8
  // returns 1, with a size of 12 it returns 0.
  return !buffer || size < need ? 1 : 0;
}

// The base, a scratch text and the saved state for a list's trials, made
// on the first trial; the state is given back when the list is done.
struct TrialKit {
  ExcSession* session;
  ExcLineIndex base;
  PjlTextBuffer all{};
  ExcTrialSave save{};
  // The -1 also covers a session without a base and a state that could not be saved. It is final:
  // later entries are refused without another attempt.
  int state = 0;  // 0 not made, 1 ready, -1 no memory
  explicit TrialKit(ExcSession* s) : session(s) {}
  // A copy would restore the same save and free the same text a second time.
  TrialKit(const TrialKit&) = delete;
  TrialKit& operator=(const TrialKit&) = delete;
  ~TrialKit() {
    // Only state 1 has an open save. The text is freed in every state, which is why it starts
    // zeroed.
    if (state == 1) ExcTrialEnd(session, &save);
    PjlTextFree(&all);
  }
  int accepted(const PjlCommandDef* command, const PjlValueDef* entry) {
    if (state == 0) {
      // The save comes last in the chain, so a failure before it leaves nothing to restore.
      state = session->baseText && base.build(session->baseText) && PjlTextInit(&all) == 0 &&
                      ExcTrialBegin(session, &save)
                  ? 1
                  : -1;
    }
    return state == 1 ? ExcAcceptedTrial(session, command, entry, base, &all, &save) : 0;
  }
};

int ExcListListValues(ExcSession* session, const PjlCommandDef* command, const char* name, int32_t onlyAllowed,
                      PjlTextBuffer* text) {
  if (!session || !command || !text) return 0;
  // The force-feed row has no setting position, and its texts come from ExcForceFeedTexts instead
  // of value entries. The flags must match exactly; a row with any further flag takes the normal
  // path.
  if (command->position == 0 && command->flags == kForceFeedFlags) {
    uint32_t texts = 0;
    const char* const* feeds = ExcForceFeedTexts(&texts);
    // At most one text applies to the session: an index of 2 lists only the third, and an index
    // that matches none leaves the list empty.
    const int applies = onlyAllowed ? ExcForceFeedIndex(session) : -1;
    for (uint32_t i = 0; i < texts; ++i) {
      if (onlyAllowed && applies != static_cast<int>(i)) continue;
      appendItem(text, feeds[i]);
    }
    finishList(text);
    return 0;
  }
  // Costs little when everything is listed, because the base is indexed and the state saved only
  // at the first trial.
  TrialKit trials(session);
  uint32_t count = 0;
  const PjlValueDef* entries = ExcCommandValues(command, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const PjlValueDef* entry = &entries[i];
    const bool alternative = (entry->flags & kPjlValueAlternative) != 0;
    bool listed = false;
    if (!onlyAllowed) {
      // Only a printer option's values depend on what is installed.
      listed = !alternative &&
               (!(command->kind & kPjlKindOption) || RuleCheckInstalledOptions(session->context, entry->condition));
    } else {
      // An alternative entry without a condition is dropped before the trial, which would refuse
      // it anyway through ExcIsValueInstalled.
      listed = (!alternative || entry->condition) && trials.accepted(command, entry);
    }
    if (listed) appendItem(text, entry->text ? entry->text : "");
  }
  finishList(text);
  return 0;
}

int ExcListNumberValues(ExcSession* session, const PjlCommandDef* command, int32_t onlyAllowed,
                        PjlTextBuffer* text) {
  if (!session || !command || !text || !session->context) return 0;
  DrvContext* ctx = session->context;
  if (onlyAllowed) {
    const PjlChainNode* condition = numericCondition(command);
    // An unmet condition empties the list only when allowed values are asked for; otherwise the
    // limits are listed regardless.
    if (condition && !RuleCheckConditionList(ctx, condition)) return 0;
  }
  const OptionNode* node =
      ExcFindOptionNode(ctx, static_cast<uint32_t>(command->position), static_cast<uint32_t>(command->variantKey));
  // The kind test guards the cast below: only a numeric node's values are read as a NumericBlock.
  if (!node || !node->values || MdlValueKind(node->typeFlags) != kUiNumeric) return 0;
  const auto* block = static_cast<const NumericBlock*>(node->values);
  auto minimum = static_cast<uint32_t>(block->minimum);
  auto maximum = static_cast<uint32_t>(block->maximum);
  if (onlyAllowed) {
    // Each clamp puts the context back, so the maximum is tried from the same state as the minimum
    // and not on top of it.
    minimum = ExcClampToAccepted(ctx, command, minimum);
    maximum = ExcClampToAccepted(ctx, command, maximum);
  }
  appendNumber(text, ctx, node, minimum);
  appendNumber(text, ctx, node, maximum);
  // The step is listed as its low 16 bits, unsigned, and is never clamped.
  appendNumber(text, ctx, node, static_cast<uint16_t>(block->list6));
  finishList(text);
  return 0;
}

// Without onlyAllowed every entry is listed, alternatives included and with no installed test.
// With it, the trial also refuses entries that are not installed.
int ExcListPairValues(ExcSession* session, const PjlCommandDef* command, const char* name, int32_t onlyAllowed,
                      PjlTextBuffer* text) {
  if (!session || !command || !text) return 0;
  TrialKit trials(session);
  uint32_t count = 0;
  const PjlValueDef* entries = ExcCommandValues(command, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const PjlValueDef* entry = &entries[i];
    if (onlyAllowed && !trials.accepted(command, entry)) continue;
    appendItem(text, entry->text ? entry->text : "");
  }
  finishList(text);
  return 0;
}

// Works in two passes: the first tests and measures each value, the second copies those that hold.
// The rules are thus asked once per value, and size and content cannot disagree.
int ExcListHoldingValueTexts(DrvContext* ctx, WORD setting, int32_t size, char* buffer, int32_t* needed) {
  if (needed) *needed = 0;
  size = clampSize(size);
  const PjlCommandDef* row = RuleFindCommandRow(ctx, setting, kPjlKindJob | kPjlKindOption);
  uint32_t count = 0;
  const PjlValueDef* entries = ExcCommandValues(row, &count);
  if (count == 0) return 0;
  // Zeroed memory matters: a length of 0 marks a value that does not hold, while one that holds
  // has at least 1 for its NUL, even with an empty text.
  auto* lengths = static_cast<int32_t*>(SysAllocZero(sizeof(int32_t) * count));
  if (!lengths) return -1;
  int64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const PjlValueDef* entry = &entries[i];
    if (!RuleCommandValueHolds(ctx, row, entry)) continue;
    lengths[i] = static_cast<int32_t>(std::strlen(entry->text ? entry->text : "")) + 1;
    total += lengths[i];
  }
  int result = 0;
  if (total > 0) {
    // One more for the final NUL: "A4" and "A3" take 3 + 3 + 1 = 7 bytes.
    const int64_t need = total + 1;
    if (needed) *needed = static_cast<int32_t>(need);
    if (!buffer || size < need) {
      result = 1;
    } else {
      char* out = buffer;
      for (uint32_t i = 0; i < count; ++i) {
        if (!lengths[i]) continue;
        const char* t = entries[i].text;
        // The length includes the NUL, so the copy also ends the item.
        std::memcpy(out, t ? t : "", static_cast<size_t>(lengths[i]));
        out += lengths[i];
      }
      *out = '\0';
    }
  }
  SysFreeBlock(lengths);
  return result;
}
