// The change computation: after a step the settings are written back as
// lines, compared with the job's base, and the base is rewritten.
#include <cstdint>
#include <cstring>

#include "engine/engine_internal.h"
#include "engine/exc_engine.h"
#include "engine/line_index.h"
#include "model/what_if.h"
#include "settings/context.h"

namespace {

constexpr const char* kForceFeed = "FORCEFEED";

// One line's tokens.
struct LineTokens {
  char name[kPjlTokenSize];
  char value[kPjlTokenSize];
};

// The tokens of the first line of `sent`; false when there is no sent line
// or it does not parse.
bool readSent(const char* sent, LineTokens* out) {
  out->name[0] = out->value[0] = '\0';
  return sent && ExcParsePjlLine(sent, out->name, out->value) > 0;
}

// Replaces a session text with a copy of `text` (its length + 1 bytes).
//   slot, length  in-out: the session's pointer and length fields
// Returns false when the copy cannot be had; the session's text is then
// left as it was.
bool storeText(const PjlTextBuffer& text, char** slot, uint32_t* length) {
  const auto bytes = static_cast<size_t>(text.length) + 1;
  auto* copy = static_cast<char*>(SysAllocZero(bytes));
  if (!copy) return false;
  std::memcpy(copy, text.data, static_cast<size_t>(text.length));
  SysFreeBlock(*slot);
  *slot = copy;
  *length = static_cast<uint32_t>(bytes);
  return true;
}

void dropText(char** slot, uint32_t* length) {
  SysFreeBlock(*slot);
  *slot = nullptr;
  *length = 0;
}

// The line appended next joins the lines before a counted NUL that ended
// them, so the readers of the text see it.
void uncountNul(PjlTextBuffer* text) {
  if (text->length > 0 && text->data[text->length - 1] == '\0') --text->length;
}

// ExcWriteForceFeed with the sent line read and the base indexed.
int writeForceFeed(PjlTextBuffer* text, ExcSession* session, const LineTokens* sent, int32_t write,
                   const ExcLineIndex& base) {
  if (!session || !ExcForceFeedPositionsGiven(session)) return 1;
  const char* baseValue = base.find(kForceFeed);
  if (!baseValue) return 1;
  if (sent && std::strcmp(sent->name, kForceFeed) == 0) {
    // The application asked for a feed the base does not hold: the base's
    // feed is what the job keeps.
    if (std::strcmp(sent->value, baseValue) != 0 && text) {
      uncountNul(text);
      ExcWritePjlLine(text, kForceFeed, baseValue);
    }
    return 0;
  }
  uint32_t count = 0;
  const char* const* texts = ExcForceFeedTexts(&count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!ExcForceFeedApplies(session, static_cast<int32_t>(i))) continue;
    if (write && text) {
      uncountNul(text);
      ExcWritePjlLine(text, kForceFeed, texts[i]);
    }
    break;
  }
  return 1;
}

// ExcWriteChangedLines with the base indexed.
void writeChangedLines(PjlTextBuffer* text, const ExcLineIndex& base, const char* all, const LineTokens* sent) {
  LineTokens t;
  for (const char* p = all; p;) {
    const int32_t used = ExcParsePjlLine(p, t.name, t.value);
    if (used <= 0) break;
    p += used;
    if (ExcLineReported(t.name, t.value, base.find(t.name), sent ? sent->name : nullptr,
                        sent ? sent->value : nullptr))
      ExcWritePjlLine(text, t.name, t.value);
  }
}

}  // namespace

int ExcWriteAllPositions(PjlTextBuffer* text, ExcSession* session) {
  if (!text || !session || !session->given || !session->values) return -1;
  // One flag per position: a command reached through its alias writes its
  // line once.
  bool written[kExcPositionCount + 1] = {};
  const uint32_t count = session->positionCount < kExcPositionCount ? session->positionCount : kExcPositionCount;
  for (uint32_t p = 1; p <= count; ++p) {
    if (!session->given[p - 1]) continue;
    uint32_t position = p;
    const PjlCommandDef* row = ExcFindCommandBySetting(position, kPjlKindJob, session->context);
    if (!row) {
      const uint32_t alias = ExcAliasPosition(position);
      if (alias == 0 || alias > kExcPositionCount) continue;
      position = alias;
      row = ExcFindCommandBySetting(position, kPjlKindJob, session->context);
    }
    if (!row || written[position]) continue;
    written[position] = true;
    const auto value = static_cast<uint32_t>(session->values[position - 1]);
    if (row->valueType == kPjlTypeList || row->valueType == kPjlTypeTwoState)
      ExcWriteListLine(text, session, row, value);
    else
      ExcWriteValueLine(text, session, row, value);
  }
  // A text that cannot grow keeps the lines that fit.
  PjlTextAppendByte(text, 0);
  return 0;
}

bool ExcLineReported(const char* name, const char* value, const char* baseValue, const char* sentName,
                     const char* sentValue) {
  if (!baseValue) return false;
  const bool named = sentName && std::strcmp(sentName, name) == 0;
  if (std::strcmp(value, baseValue) != 0) {
    // What the application just asked for is no news to it.
    return !(named && std::strcmp(sentValue, value) == 0);
  }
  // The request was overruled back to the base value.
  return named && std::strcmp(sentValue, value) != 0;
}

bool ExcAnyLineReported(const char* all, const ExcLineIndex& base, const char* sentName, const char* sentValue) {
  LineTokens t;
  for (const char* p = all; p;) {
    const int32_t used = ExcParsePjlLine(p, t.name, t.value);
    if (used <= 0) break;
    p += used;
    if (ExcLineReported(t.name, t.value, base.find(t.name), sentName, sentValue)) return true;
  }
  return false;
}

int ExcWriteChangedLines(PjlTextBuffer* text, const char* base, const char* all, const char* sent) {
  if (!text || !base || !all) return 0;
  LineTokens request;
  const bool haveSent = readSent(sent, &request);
  ExcLineIndex index;
  // Without memory for the index nothing can be compared: no line is
  // reported.
  if (index.build(base)) writeChangedLines(text, index, all, haveSent ? &request : nullptr);
  return 0;
}

int ExcWriteForceFeed(PjlTextBuffer* text, ExcSession* session, const char* sent, int32_t write) {
  if (!session) return 1;
  LineTokens request;
  const bool haveSent = readSent(sent, &request);
  ExcLineIndex index;
  if (!index.build(session->baseText)) return 1;
  return writeForceFeed(text, session, haveSent ? &request : nullptr, write, index);
}

namespace {

// ExcMergeIntoBase with the sent line read and the written lines indexed.
int mergeIntoBase(PjlTextBuffer* text, ExcSession* session, const char* base, const ExcLineIndex& all,
                  const LineTokens* sent) {
  int result = 0;
  LineTokens t;
  for (const char* p = base; p;) {
    const int32_t used = ExcParsePjlLine(p, t.name, t.value);
    if (used <= 0) break;
    p += used;
    const char* value = all.find(t.name);
    if (!value && sent && ExcFindCommand(session, t.name, kPjlKindJob))
      value = std::strcmp(sent->name, t.name) == 0 ? sent->value : t.value;
    if (value && ExcWritePjlLine(text, t.name, value) != 0) result = -1;
  }
  return result;
}

}  // namespace

int ExcMergeIntoBase(PjlTextBuffer* text, ExcSession* session, const char* base, const char* all,
                     const char* sent) {
  if (!text || !base) return 0;
  LineTokens request;
  const bool haveSent = readSent(sent, &request);
  ExcLineIndex index;
  if (!index.build(all)) return -1;
  return mergeIntoBase(text, session, base, index, haveSent ? &request : nullptr);
}

int ExcComputeChange(ExcSession* session, const char* sent, int32_t applyResult) {
  if (!session) return -1;
  // A "PUNCHHOLE" update compares the positions as it set them: a pass
  // would fold the hole kind back through the punch code.
  if (applyResult != kExcApplyPunchHole && session->context) {
    RuleResolveOnce(session->context);
    if (applyResult == kExcApplyPunch) ExcSyncPunchType(session);
    ExcRefreshPositions(session, 1);
  }
  LineTokens request;
  const LineTokens* line = readSent(sent, &request) ? &request : nullptr;
  // The base and the written lines are each read once for every lookup of
  // the step.
  ExcLineIndex baseIndex;
  ExcLineIndex allIndex;
  PjlTextBuffer all{};
  PjlTextBuffer text{};
  int result = 0;
  int feed = 1;
  if (!baseIndex.build(session->baseText) || PjlTextInit(&all) != 0 || PjlTextInit(&text) != 0 ||
      ExcWriteAllPositions(&all, session) != 0) {
    result = -1;
  } else {
    writeForceFeed(&all, session, line, 1, baseIndex);
    if (session->baseText) writeChangedLines(&text, baseIndex, all.data, line);
    feed = writeForceFeed(&text, session, line, 0, baseIndex);
    if (text.length > 0) {
      if (storeText(text, &session->changeText, &session->changeLength)) {
        result = 1;
      } else {
        dropText(&session->changeText, &session->changeLength);
        result = -1;
      }
    }
  }
  if (result != -1 && feed != 0 && session->baseText) {
    PjlTextCut(&text, 0);
    const int merged = allIndex.build(all.data) ? mergeIntoBase(&text, session, session->baseText, allIndex, line) : -1;
    if (merged == 0 && text.length == 0) {
      // Nothing of the base can be written back: the session has no base.
      dropText(&session->baseText, &session->baseLength);
    } else if (merged != 0 || !storeText(text, &session->baseText, &session->baseLength)) {
      // The merged base cannot be kept: the previous one stays, and the
      // step's change text goes with the merge it described.
      dropText(&session->changeText, &session->changeLength);
      result = -1;
    }
  }
  PjlTextFree(&all);
  PjlTextFree(&text);
  return result;
}
