// An exclusion session on the full sample for the engine's and the value
// lists' tests: a context built as the shared code builds one, with the
// exclusion library's builds chosen, and the session record around it made
// here, so each step of an export can be run and looked at alone.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/exc_engine.h"
#include "model_context.h"
#include "settings/context.h"
#include "settings/devmode_buffer.h"
#include "settings/item.h"
#include "storage/library_storage.h"
#include "test_library.h"

namespace zelt::test {

// "@PJL SET " name " = " value " \r\n".
inline std::string pjlLine(const std::string& name, const std::string& value) {
  return "@PJL SET " + name + " = " + value + " \r\n";
}

// The four commands every base needs.
inline std::string mandatoryLines() {
  return pjlLine("APLPAGESIZE", "A4") + pjlLine("APLPAGELAYOUT", "PORTRAIT") + pjlLine("PAPER", "SAME") +
         pjlLine("TRAY", "TRAY1");
}

// How many times `line` occurs in `text`.
inline int countOf(const std::string& text, const std::string& line) {
  int n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
  return n;
}

// What a query must give back: the positions and the context's state.
struct SessionState {
  std::vector<uint8_t> given;
  std::vector<int32_t> values;
  std::vector<BYTE> devmode;
  std::vector<uint64_t> states;
  int32_t dirty = 0;
  DWORD changeFlags = 0;
  bool operator==(const SessionState&) const = default;
};

class ExcEngineTest : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    setSettingsBuilds(kSettingsBuildExclude);
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    session.context = ctx;
    session.positionCount = kExcPositionCount;
    session.given = static_cast<uint8_t*>(SysAllocZero(kExcPositionCount));
    session.values = static_cast<int32_t*>(SysAllocZero(sizeof(int32_t) * kExcPositionCount));
    ASSERT_NE(session.given, nullptr);
    ASSERT_NE(session.values, nullptr);
  }
  void TearDown() override {
    SysFreeBlock(session.given);
    SysFreeBlock(session.values);
    SysFreeBlock(session.baseText);
    SysFreeBlock(session.changeText);
    session = ExcSession{};
    setSettingsBuilds(kSettingsBuildShared);
    ModelContextTest::TearDown();
  }

  const PjlCommandDef* command(const char* name, uint64_t mask = kPjlKindJob | kPjlKindOption) {
    return ExcFindCommand(&session, name, mask);
  }

  // Applies one line as a base or an update does. Returns the apply result,
  // or -9 when the line does not parse or names no command.
  int32_t apply(const std::string& line, int32_t update) {
    char name[kPjlTokenSize];
    char value[kPjlTokenSize];
    if (ExcParsePjlLine(line.c_str(), name, value) <= 0) return -9;
    const PjlCommandDef* row = command(name, update ? kPjlKindJob : kPjlKindJob | kPjlKindOption);
    if (!row) return -9;
    return ExcApplyCommand(&session, row, name, value, update);
  }

  // The base step: every known line applied, the text kept as the base and
  // the change computed. Returns the computation's answer, -2 without the
  // mandatory commands.
  int setBase(const std::string& text) {
    SysFreeBlock(session.baseText);
    session.baseText = nullptr;
    session.baseLength = 0;
    clearChange();
    for (size_t at = 0; at < text.size();) {
      char name[kPjlTokenSize];
      char value[kPjlTokenSize];
      const int32_t used = ExcParsePjlLine(text.c_str() + at, name, value);
      if (used <= 0) break;
      if (const PjlCommandDef* row = command(name)) ExcApplyCommand(&session, row, name, value, 0);
      at += static_cast<size_t>(used);
    }
    if (ExcCheckMandatory(&session) != 0) return -2;
    session.baseText = static_cast<char*>(SysAllocZero(text.size() + 1));
    std::memcpy(session.baseText, text.c_str(), text.size());
    session.baseLength = static_cast<uint32_t>(text.size() + 1);
    return ExcComputeChange(&session, nullptr, kExcApplyPlain);
  }

  // The update step. Returns the computation's answer, 0 when the command
  // is unknown or not applicable.
  int update(const std::string& line) {
    clearChange();
    char name[kPjlTokenSize];
    char value[kPjlTokenSize];
    if (ExcParsePjlLine(line.c_str(), name, value) <= 0) return -1;
    const PjlCommandDef* row = command(name, kPjlKindJob);
    if (!row || !ExcIsCommandApplicable(&session, row)) return 0;
    const int32_t r = ExcApplyCommand(&session, row, name, value, 1);
    return ExcComputeChange(&session, line.c_str(), r);
  }

  void clearChange() {
    SysFreeBlock(session.changeText);
    session.changeText = nullptr;
    session.changeLength = 0;
  }
  std::string change() const { return session.changeText ? session.changeText : ""; }
  std::string base() const { return session.baseText ? session.baseText : ""; }
  int32_t raw(WORD id) { return static_cast<int32_t>(ItemGetRaw(ctx, id, nullptr)); }
  void setRaw(WORD id, int32_t value) { ItemSetRaw(ctx, id, static_cast<uint32_t>(value)); }
  int32_t position(uint32_t p) const { return session.values[p - 1]; }
  bool given(uint32_t p) const { return session.given[p - 1] != 0; }

  SessionState state() const {
    SessionState s;
    s.given.assign(session.given, session.given + kExcPositionCount);
    s.values.assign(session.values, session.values + kExcPositionCount);
    s.devmode.assign(ctx->devmode->bytes, ctx->devmode->bytes + kDmBufferSize);
    const auto* rows = TableRows<ContextItem>(ctx->items);
    for (uint32_t i = 0; i < ctx->items->count; ++i) s.states.push_back(rows[i].state);
    s.dirty = ctx->work->dirty;
    s.changeFlags = ctx->work->changeFlags;
    return s;
  }

  DrvContext* ctx = nullptr;
  ExcSession session{};
};

}  // namespace zelt::test
