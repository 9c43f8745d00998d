// The exclusion engine on the full sample: combined codes in either line
// order, applicability and the mandatory check, and the change computation
// with its merge of the base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exc_engine_kit.h"
#include "zplat/host.h"

namespace {

using zelt::test::countOf;
using zelt::test::ExcEngineTest;
using zelt::test::mandatoryLines;
using zelt::test::pjlLine;

enum : WORD {
  kFuncSelectDuplex = 58,
  kFuncSelectPunch = 62,
  kFuncSelectStaple = 63,
  kMediaType = 54,
  kCopies = 12,
  kCollate = 19,
  kDuplexType = 94,
  kPunchType = 120,
  kPunchUnit = 10072,
  kPunchUnit2 = 10073,
  kFin50 = 10083,
};

using EngineTest = ExcEngineTest;

struct CodeCase {
  const char* first[2];
  const char* second[2];
  WORD setting;
  int32_t code;
};

// Both lines of a pair fold their part into the combined code, whichever
// comes first, before any constraint pass.
TEST_F(EngineTest, CombinedCodesInEitherOrder) {
  const CodeCase cases[] = {
      {{"BINDING", "LEFT"}, {"BOOKLET", "BOOKLETC"}, kDuplexType, 19},
      {{"BOOKLET", "BOOKLETC"}, {"BINDING", "LEFT"}, kDuplexType, 19},
      {{"PUNCH", "RIGHT"}, {"PUNCHHOLE", "JP1"}, kPunchType, 66},
      {{"PUNCHHOLE", "JP1"}, {"PUNCH", "RIGHT"}, kPunchType, 66},
      {{"PUNCH", "LEFT"}, {"PUNCHHOLE", "JP1"}, kPunchType, 66},
      {{"PUNCH", "RIGHT"}, {"PUNCHHOLE", "JP2"}, kPunchType, 2},
      {{"PUNCHHOLE", "JP2"}, {"PUNCH", "RIGHT"}, kPunchType, 2},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(std::string(c.first[0]) + " then " + c.second[0] + " " + c.second[1]);
    std::fill(session.given, session.given + kExcPositionCount, 0);
    std::fill(session.values, session.values + kExcPositionCount, 0);
    // The punch unit and the finisher are there, so both hole kinds hold.
    setRaw(kPunchUnit, 1);
    setRaw(kPunchUnit2, 1);
    setRaw(kFin50, 1);
    setRaw(c.setting, 0);
    apply(pjlLine(c.first[0], c.first[1]), 0);
    apply(pjlLine(c.second[0], c.second[1]), 0);
    EXPECT_EQ(raw(c.setting), c.code);
    EXPECT_EQ(position(c.setting), c.code);
  }
}

TEST_F(EngineTest, ApplyResultsNameTheCombinedCommands) {
  EXPECT_EQ(apply(pjlLine("PUNCH", "RIGHT"), 0), kExcApplyPunch);
  EXPECT_EQ(apply(pjlLine("PUNCHHOLE", "JP2"), 0), kExcApplyPunchHole);
  EXPECT_EQ(apply(pjlLine("PUNCH", "OFF"), 0), kExcApplyPlain);  // the off entry
  EXPECT_EQ(apply(pjlLine("DUPLEX", "ON"), 0), kExcApplyPlain);
  // A text the command does not know applies nothing.
  EXPECT_EQ(apply(pjlLine("DUPLEX", "SIDEWAYS"), 0), kExcApplyPlain);
}

TEST_F(EngineTest, ApplicabilityAndMandatoryPositions) {
  EXPECT_EQ(ExcCheckMandatory(&session), -1);
  EXPECT_EQ(ExcIsCommandApplicable(&session, command("DUPLEX")), 0);
  // The pseudo command needs no position.
  EXPECT_EQ(ExcIsCommandApplicable(&session, command("FORCEFEED")), 1);
  EXPECT_EQ(ExcIsCommandApplicable(&session, nullptr), 0);
  ASSERT_GE(setBase(mandatoryLines() + pjlLine("DUPLEX", "OFF")), 0);
  EXPECT_EQ(ExcCheckMandatory(&session), 0);
  EXPECT_EQ(ExcIsCommandApplicable(&session, command("DUPLEX")), 1);
  EXPECT_EQ(ExcIsCommandApplicable(&session, command("STAPLE")), 0);
  // One mandatory command missing is enough.
  std::fill(session.given, session.given + kExcPositionCount, 0);
  apply(pjlLine("APLPAGESIZE", "A4"), 0);
  apply(pjlLine("APLPAGELAYOUT", "PORTRAIT"), 0);
  apply(pjlLine("PAPER", "SAME"), 0);
  EXPECT_EQ(ExcCheckMandatory(&session), -1);
}

TEST_F(EngineTest, PositionsRecordAndCompare) {
  EXPECT_EQ(ExcRecordPosition(&session, 0, 1), -1);
  EXPECT_EQ(ExcRecordPosition(&session, kExcPositionCount + 1, 1), -1);
  EXPECT_EQ(ExcRecordPosition(nullptr, 5, 1), -1);
  EXPECT_EQ(ExcPositionChanged(&session, 5, 1), 1);  // not given
  EXPECT_EQ(ExcRecordPosition(&session, 5, 1), 0);
  EXPECT_EQ(ExcPositionChanged(&session, 5, 1), 0);
  EXPECT_EQ(ExcPositionChanged(&session, 5, 2), 1);
  EXPECT_EQ(ExcPositionChanged(&session, 0, 2), 0);
  // The pseudo positions live only in the session; past 744 nothing is kept.
  ExcSetPosition(&session, kExcPositionBooklet, 2, 0);
  EXPECT_TRUE(given(kExcPositionBooklet));
  ExcSetPosition(&session, kExcPositionCount + 1, 2, 0);
}

// The base's unknown line and the lines of commands that write none leave
// the base at the first computation.
TEST_F(EngineTest, UnknownBaseLineGoneAfterFirstChange) {
  const std::string text = mandatoryLines() + pjlLine("NOSUCHCOMMAND", "1") + pjlLine("DUPLEX", "OFF");
  const int r = setBase(text);
  ASSERT_GE(r, 0);
  EXPECT_EQ(base().find("NOSUCHCOMMAND"), std::string::npos) << base();
  EXPECT_NE(base().find(pjlLine("DUPLEX", "OFF")), std::string::npos) << base();
  EXPECT_NE(base().find(pjlLine("APLPAGELAYOUT", "PORTRAIT")), std::string::npos) << base();
  EXPECT_EQ(session.baseLength, base().size() + 1);
}

// Asking for duplex on an envelope: the duplex rule turns it off again,
// and the line is reported with the base's value though it equals it.
TEST_F(EngineTest, PositionMovedBackIsReportedWithBaseValue) {
  ASSERT_GE(setBase(mandatoryLines() + pjlLine("DUPLEX", "OFF") + pjlLine("MEDIATYPE", "ENVELOPE")), 0);
  const std::string before = base();
  EXPECT_EQ(update(pjlLine("DUPLEX", "ON")), 1);
  EXPECT_EQ(countOf(change(), pjlLine("DUPLEX", "OFF")), 1) << change();
  EXPECT_EQ(raw(kFuncSelectDuplex), 0);
  EXPECT_EQ(base(), before);
}

// An update to the value a position holds runs none of the setting's
// rules: duplex stays on beside an envelope set behind the engine's back,
// which the duplex rule would refuse.
TEST_F(EngineTest, UpdateToHeldValueRunsNoRule) {
  ASSERT_GE(setBase(mandatoryLines() + pjlLine("DUPLEX", "ON") + pjlLine("MEDIATYPE", "PLAIN")), 0);
  ASSERT_EQ(raw(kFuncSelectDuplex), 1);
  setRaw(kMediaType, 276);
  apply(pjlLine("DUPLEX", "ON"), 1);
  EXPECT_EQ(raw(kFuncSelectDuplex), 1);
  // The same line where the position held another value runs them.
  ExcRecordPosition(&session, kFuncSelectDuplex, 0);
  apply(pjlLine("DUPLEX", "ON"), 1);
  EXPECT_EQ(raw(kFuncSelectDuplex), 0);
}

// The same for a number spelled by the model: copies above one make the
// copies rule turn collation on, but not when the update holds the count
// already.
TEST_F(EngineTest, NodeFormUpdateToHeldValueRunsNoRule) {
  ASSERT_GE(setBase(mandatoryLines() + pjlLine("COPIES", "5")), 0);
  ASSERT_EQ(raw(kCopies), 5);
  ASSERT_EQ(position(kCopies), 5);
  setRaw(kCollate, 0);
  apply(pjlLine("COPIES", "5"), 1);
  EXPECT_EQ(raw(kCollate), 0);
  apply(pjlLine("COPIES", "6"), 1);
  EXPECT_EQ(raw(kCopies), 6);
  EXPECT_EQ(position(kCopies), 6);
  EXPECT_EQ(raw(kCollate), 1);
}

// A "PUNCHHOLE" update runs no constraint pass: the envelope set behind the
// engine's back leaves duplex on, which any other step turns off.
TEST_F(EngineTest, PunchHoleUpdateRunsNoPass) {
  setRaw(kPunchUnit, 1);
  setRaw(kPunchUnit2, 1);
  setRaw(kFin50, 1);
  ASSERT_GE(setBase(mandatoryLines() + pjlLine("DUPLEX", "ON") + pjlLine("MEDIATYPE", "PLAIN") +
                    pjlLine("PUNCH", "RIGHT") + pjlLine("PUNCHHOLE", "JP2")),
            0);
  ASSERT_EQ(raw(kFuncSelectDuplex), 1);
  setRaw(kMediaType, 276);
  update(pjlLine("PUNCHHOLE", "JP1"));
  EXPECT_EQ(raw(kFuncSelectDuplex), 1);
  EXPECT_EQ(position(kExcPositionPunchHole), 6);
  // Any other step runs the pass (this one runs no rule of its own: the
  // position holds the value).
  update(pjlLine("DUPLEX", "ON"));
  EXPECT_EQ(raw(kFuncSelectDuplex), 0);
}

// An overruled "FORCEFEED" update: the base's feed is reported twice and
// the base is not rewritten.
TEST_F(EngineTest, ForceFeedOverruledIsReportedTwice) {
  ASSERT_GE(setBase(mandatoryLines() + pjlLine("STAPLE", "LEFT2") + pjlLine("FORCEFEED", "ALL")), 0);
  ASSERT_TRUE(given(kFuncSelectStaple));
  // Stapling on the long edge settles the feed the rules allow with it.
  const std::string before = base();
  ASSERT_NE(before.find(pjlLine("FORCEFEED", "LEF")), std::string::npos) << before;
  EXPECT_EQ(update(pjlLine("FORCEFEED", "SEF")), 1);
  EXPECT_EQ(countOf(change(), pjlLine("FORCEFEED", "LEF")), 2) << change();
  EXPECT_EQ(base(), before);
}

// A merged base says everything the rules settled: sent again, it changes
// nothing and stays as it is.
TEST_F(EngineTest, MergedBaseSentAgainIsSettled) {
  setRaw(kPunchUnit, 1);
  setRaw(kPunchUnit2, 1);
  setRaw(kFin50, 1);
  const std::string bases[] = {
      mandatoryLines(),
      mandatoryLines() + pjlLine("DUPLEX", "ON") + pjlLine("MEDIATYPE", "ENVELOPE"),
      mandatoryLines() + pjlLine("PUNCH", "RIGHT") + pjlLine("PUNCHHOLE", "JP2") + pjlLine("STAPLE", "LEFT2"),
      mandatoryLines() + pjlLine("BINDING", "LEFT") + pjlLine("BOOKLET", "BOOKLETC") + pjlLine("COLLATE", "SORT"),
      pjlLine("TRAY", "MANUAL") + pjlLine("PAPER", "A3WIDE") + pjlLine("APLPAGESIZE", "A3") +
          pjlLine("APLPAGELAYOUT", "LANDSCAPE") + pjlLine("NUP", "4IN1P1"),
  };
  for (const std::string& text : bases) {
    SCOPED_TRACE(text);
    std::fill(session.given, session.given + kExcPositionCount, 0);
    ASSERT_GE(setBase(text), 0);
    const std::string merged = base();
    ASSERT_FALSE(merged.empty());
    std::fill(session.given, session.given + kExcPositionCount, 0);
    EXPECT_EQ(setBase(merged), 0) << change();
    EXPECT_EQ(base(), merged);
  }
}

// Nothing the engine can write back: the session has no base (as
// specified), and the answer is 0.
TEST_F(EngineTest, EmptyMergeLeavesNoBase) {
  const std::string text = pjlLine("NOSUCHCOMMAND", "1");
  session.baseText = static_cast<char*>(SysAllocZero(text.size() + 1));
  std::memcpy(session.baseText, text.c_str(), text.size());
  session.baseLength = static_cast<uint32_t>(text.size() + 1);
  EXPECT_EQ(ExcComputeChange(&session, nullptr, kExcApplyPlain), 0);
  EXPECT_EQ(session.baseText, nullptr);
  EXPECT_EQ(session.baseLength, 0u);
  EXPECT_EQ(ExcComputeChange(nullptr, nullptr, kExcApplyPlain), -1);
}

// Memory running out at any allocation of a step: an answer of -1 keeps the
// base the session had and leaves no change text; any other answer keeps a
// base.
TEST_F(EngineTest, StepOutOfMemoryKeepsThePreviousBase) {
  const std::string text = mandatoryLines() + pjlLine("DUPLEX", "OFF") + pjlLine("MEDIATYPE", "PLAIN");
  bool sawFailure = false;
  for (int k = 0; k < 400; ++k) {
    SCOPED_TRACE(k);
    ASSERT_GE(setBase(text), 0);
    const std::string before = base();
    zplat::faults::arm("alloc", k, 1);
    const int r = update(pjlLine("MEDIATYPE", "THICK"));
    const int calls = zplat::faults::calls("alloc");
    zplat::faults::disarm("alloc");
    if (r == -1) {
      sawFailure = true;
      EXPECT_EQ(base(), before);
      EXPECT_EQ(session.changeText, nullptr);
      EXPECT_EQ(session.changeLength, 0u);
    } else {
      EXPECT_FALSE(base().empty());
    }
    if (calls <= k) break;  // the step ran without reaching the fault
  }
  EXPECT_TRUE(sawFailure);
}

}  // namespace
