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

// Appends "@PJL SET " name " = " value " \r\n", as ExcWritePjlLine does,
// with one reservation: a step writes every line of the base again.
// Returns 0, or -1 (text unchanged) when the text cannot grow.
int appendLine(PjlTextBuffer* text, const char* name, const char* value) {
  static constexpr char kHead[] = "@PJL SET ";
  static constexpr char kEquals[] = " = ";
  static constexpr char kEnd[] = " \r\n";
  const size_t n = std::strlen(name);
  const size_t v = std::strlen(value);
  const size_t total = (sizeof kHead - 1) + n + (sizeof kEquals - 1) + v + (sizeof kEnd - 1);
  if (total > 0x7FFFFFF0u || PjlTextReserve(text, static_cast<uint32_t>(total + 1)) != 0) return -1;
  char* at = text->data + text->length;
  std::memcpy(at, kHead, sizeof kHead - 1);
  at += sizeof kHead - 1;
  std::memcpy(at, name, n);
  at += n;
  std::memcpy(at, kEquals, sizeof kEquals - 1);
  at += sizeof kEquals - 1;
  std::memcpy(at, value, v);
  at += v;
  std::memcpy(at, kEnd, sizeof kEnd - 1);
  at += sizeof kEnd - 1;
  *at = '\0';
  text->length += static_cast<int32_t>(total);
  return 0;
}

// Replaces a session text with a copy of `text` (its length + 1 bytes).
//   slot, length  in-out: the session's pointer and length fields
// Returns false when the copy cannot be had; the session's text is then
// left as it was.
bool storeText(const PjlTextBuffer& text, char** slot, uint32_t* length) {
  const auto bytes = static_cast<size_t>(text.length) + 1;
  // A step that changed nothing keeps the text it had.
  if (*slot && *length == bytes && std::memcmp(*slot, text.data, bytes) == 0) return true;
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
  if (!write || !text) return 1;
  uint32_t count = 0;
  const char* const* texts = ExcForceFeedTexts(&count);
  const int index = ExcForceFeedIndex(session);
  if (index >= 0 && static_cast<uint32_t>(index) < count) {
    uncountNul(text);
    ExcWritePjlLine(text, kForceFeed, texts[index]);
  }
  return 1;
}

// ExcWriteChangedLines with the base and the written lines indexed.
void writeChangedLines(PjlTextBuffer* text, const ExcLineIndex& base, const ExcLineIndex& all,
                       const LineTokens* sent) {
  all.each([&](const char* name, const char* value) {
    if (ExcLineReported(name, value, base.find(name), sent ? sent->name : nullptr, sent ? sent->value : nullptr))
      appendLine(text, name, value);
  });
}

}  // namespace

int ExcWriteAllPositions(PjlTextBuffer* text, ExcSession* session) {
  if (!text || !session || !session->given || !session->values) return -1;
  // The job command of each position, as ExcFindCommandBySetting answers
  // (the first row of a position decides), read from the table once.
  const PjlCommandDef* rowOf[kExcPositionCount + 1] = {};
  bool decided[kExcPositionCount + 1] = {};
  const PjlTableHeader* table = TblValueListTable(session->context);
  const uint32_t rows = table && table->rows ? TblValueListCount(session->context) : 0;
  for (uint32_t i = 0; i < rows; ++i) {
    const PjlCommandDef* row = &table->rows[i];
    if (row->position == 0 || row->position > kExcPositionCount || decided[row->position]) continue;
    decided[row->position] = true;
    if (row->kind & kPjlKindJob) rowOf[row->position] = row;
  }
  // One flag per position: a command reached through its alias writes its
  // line once.
  bool written[kExcPositionCount + 1] = {};
  const uint32_t count = session->positionCount < kExcPositionCount ? session->positionCount : kExcPositionCount;
  for (uint32_t p = 1; p <= count; ++p) {
    if (!session->given[p - 1]) continue;
    uint32_t position = p;
    const PjlCommandDef* row = rowOf[position];
    if (!row) {
      const uint32_t alias = ExcAliasPosition(position);
      if (alias == 0 || alias > kExcPositionCount) continue;
      position = alias;
      row = rowOf[position];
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
  ExcLineIndex baseIndex;
  ExcLineIndex allIndex;
  // Without memory for the indexes nothing can be compared: no line is
  // reported.
  if (baseIndex.build(base) && allIndex.build(all))
    writeChangedLines(text, baseIndex, allIndex, haveSent ? &request : nullptr);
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

// ExcMergeIntoBase with the base and the written lines indexed.
int mergeIntoBase(PjlTextBuffer* text, ExcSession* session, const ExcLineIndex& base, const ExcLineIndex& all,
                  const LineTokens* sent) {
  int result = 0;
  base.each([&](const char* name, const char* own) {
    const char* value = all.find(name);
    if (!value && sent && ExcFindCommand(session, name, kPjlKindJob))
      value = std::strcmp(sent->name, name) == 0 ? sent->value : own;
    if (value && appendLine(text, name, value) != 0) result = -1;
  });
  return result;
}

}  // namespace

int ExcMergeIntoBase(PjlTextBuffer* text, ExcSession* session, const char* base, const char* all,
                     const char* sent) {
  if (!text || !base) return 0;
  LineTokens request;
  const bool haveSent = readSent(sent, &request);
  ExcLineIndex baseIndex;
  ExcLineIndex allIndex;
  if (!baseIndex.build(base) || !allIndex.build(all)) return -1;
  return mergeIntoBase(text, session, baseIndex, allIndex, haveSent ? &request : nullptr);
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
    if (!allIndex.build(all.data)) {
      result = -1;
    } else {
      if (session->baseText) writeChangedLines(&text, baseIndex, allIndex, line);
      feed = writeForceFeed(&text, session, line, 0, baseIndex);
    }
    if (result == 0 && text.length > 0) {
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
    const int merged = mergeIntoBase(&text, session, baseIndex, allIndex, line);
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
