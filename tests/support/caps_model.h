// The full sample with what the capability tests need beside it: margin
// limits at the edges of their conversion (a few dots, the whole i32
// range, negative minimums), a shift margin whose horizontal half has no
// numeric range, a creep margin without its outside half, and an N-up kind
// list whose kinds leave different N-up layouts, and mark-sheet paper types
// that a switch excludes.
#pragma once

#include <string>

namespace zelt::test {

// Replaces the block of feature `name` (from its OpenUI to its CloseUI
// line) by `block`, or appends `block` when the text has none.
inline void putFeature(std::string& text, const std::string& name, const std::string& block) {
  const std::string open = "*OpenUI *ZLD_" + name + ":";
  const std::string close = "*CloseUI: *ZLD_" + name + "\n";
  const size_t at = text.find(open);
  const size_t end = at == std::string::npos ? std::string::npos : text.find(close, at);
  if (end == std::string::npos) {
    text += "\n" + block;
    return;
  }
  text.replace(at, end + close.size() - at, block);
}

inline std::string numericFeature(const std::string& name, const std::string& numbers) {
  return "*OpenUI *ZLD_" + name + ": Numeric\n*NumericValue: \"" + numbers + "\"\n*CloseUI: *ZLD_" + name + "\n";
}

// Sets the per-value judge list (the third field after the symbol) of the
// rule group of `symbol` to `item`.
inline void setValueJudges(std::string& text, const std::string& symbol, const std::string& item) {
  const std::string start = "\n { ZLD_" + symbol + " ";
  const size_t at = text.find(start);
  if (at == std::string::npos) return;
  size_t field = at + start.size();
  for (int skip = 0; skip < 2; ++skip) field = text.find(' ', field) + 1;
  const size_t fieldEnd = text.find(' ', field);
  text.replace(field, fieldEnd - field, item);
}

// `text`: the full sample's text (models/zelt-full.zmd).
//   rdmMarginOdd            5 .. 4724 dots
//   rdmMarginEven           INT_MIN .. INT_MAX dots
//   rdmShiftMarginX         a switch, no numeric range
//   rdmShiftMarginY         -5 .. 1200 dots
//   rdmCreepMarginInside    -1200 .. 4 dots; rdmCreepMarginOutside not described
//   rdmCutPosHead           -236 .. 236 dots; rdmCutPosTail 0 .. 0
//   rdmNUPPOSTKind          kinds 0, 1 and 9 (poster): kind 0 leaves the
//                           plain layouts, kind 1 the plain ones but 97,
//                           kind 9 only the poster layouts 32769 and 32770
//   rdmFuncSelectMark       a switch; rdmMarkPaperType 1 and 2, excluded
//                           while the switch is off
inline std::string capsModelText(std::string text) {
  putFeature(text, "rdmMarginOdd", numericFeature("rdmMarginOdd", "0 5 5 4724 0 0 1 2"));
  putFeature(text, "rdmMarginEven", numericFeature("rdmMarginEven", "0 0 -2147483648 2147483647 0 0 1 2"));
  // The horizontal shift is described through the edit page's margin
  // control, whose node stands in the setting's slot.
  for (const char* name : {"rdmShiftMarginX", "IDC_EDIT_EDIT_MARGIN"})
    putFeature(text, name,
               std::string("*OpenUI *ZLD_") + name + ": Boolean\n*DefaultZLD_" + name + ": False\n*CloseUI: *ZLD_" +
                   name + "\n");
  putFeature(text, "rdmShiftMarginY", numericFeature("rdmShiftMarginY", "0 0 -5 1200 0 0 1 2"));
  putFeature(text, "rdmCreepMarginInside", numericFeature("rdmCreepMarginInside", "0 0 -1200 4 0 0 1 2"));
  putFeature(text, "rdmCutPosHead", numericFeature("rdmCutPosHead", "0 0 -236 236 0 0 1 2"));
  putFeature(text, "rdmCutPosTail", numericFeature("rdmCutPosTail", "0 0 0 0 0 0 1 2"));
  putFeature(text, "rdmNUPPOSTKind",
             "*OpenUI *ZLD_rdmNUPPOSTKind: PickOne\n*DefaultZLD_rdmNUPPOSTKind: RDMNUPPOSTKIND_0\n"
             "*ZLD_rdmNUPPOSTKind RDMNUPPOSTKIND_0: \"\"\n*ZLD_rdmNUPPOSTKind RDMNUPPOSTKIND_1: \"\"\n"
             "*ZLD_rdmNUPPOSTKind RDMNUPPOSTKIND_9: \"\"\n*CloseUI: *ZLD_rdmNUPPOSTKind\n");
  const size_t judges = text.find("*% Per-value judges");
  if (judges != std::string::npos)
    text.insert(judges,
                "*Judge 410=FixtureKindPoster: ZLD_rdmNUPPOSTKind == RDMNUPPOSTKIND_9\n"
                "*Judge 411=FixtureKindPlain: ZLD_rdmNUPPOSTKind != RDMNUPPOSTKIND_9\n"
                "*Judge 412=FixtureKindOne: ZLD_rdmNUPPOSTKind == RDMNUPPOSTKIND_1\n"
                "*Judge 413=FixtureKindNotZero: FixtureKindPoster || FixtureKindOne\n"
                "*Item 40=FixtureNupValues: {\n"
                " { RDMNUPTYPE_1 FixtureKindPoster NULL NULL } { RDMNUPTYPE_2 FixtureKindPoster NULL NULL }\n"
                " { RDMNUPTYPE_3 FixtureKindPoster NULL NULL } { RDMNUPTYPE_33 FixtureKindPoster NULL NULL }\n"
                " { RDMNUPTYPE_65 FixtureKindPoster NULL NULL } { RDMNUPTYPE_97 FixtureKindNotZero NULL NULL }\n"
                " { RDMNUPTYPE_32769 FixtureKindPlain NULL NULL } { RDMNUPTYPE_32770 FixtureKindPlain NULL NULL }\n"
                "}\n");
  setValueJudges(text, "rdmNUPType", "Item40");
  // Mark sheets: the paper types are excluded while the switch is off.
  putFeature(text, "rdmFuncSelectMark",
             "*OpenUI *ZLD_rdmFuncSelectMark: Boolean\n*DefaultZLD_rdmFuncSelectMark: False\n"
             "*CloseUI: *ZLD_rdmFuncSelectMark\n");
  putFeature(text, "rdmMarkPaperType",
             "*OpenUI *ZLD_rdmMarkPaperType: PickOne\n*DefaultZLD_rdmMarkPaperType: RDMMARKPAPERTYPE_1\n"
             "*ZLD_rdmMarkPaperType RDMMARKPAPERTYPE_1: \"\"\n*ZLD_rdmMarkPaperType RDMMARKPAPERTYPE_2: \"\"\n"
             "*CloseUI: *ZLD_rdmMarkPaperType\n");
  if (const size_t at = text.find("*% Per-value judges"); at != std::string::npos)
    text.insert(at, "*Judge 414=FixtureMarkOff: ZLD_rdmFuncSelectMark == 0\n");
  if (const size_t group = text.find("\n { ZLD_rdmNUPType "); group != std::string::npos)
    text.insert(group, "\n { ZLD_rdmMarkPaperType FixtureMarkOff NULL NULL NULL NULL NULL NULL }");
  return text;
}

}  // namespace zelt::test
