// The full sample with what the family tables need beside it: the settings
// the sample does not describe (output direction, two actions, the job
// completion notice, preview, the printer-side output, sorting, the margin and its
// overlap, the manual-tray orientation, authentication), staple usable on
// anything but envelopes, and a staple type whose rule turns sorting on.
#pragma once

#include <string>


namespace zelt::test {

inline void replaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}
// Replaces the whole line that begins with `start`.
inline void replaceLine(std::string& text, const std::string& start, const std::string& to) {
  const size_t at = text.find("\n" + start);
  if (at == std::string::npos) return;
  const size_t end = text.find('\n', at + 1);
  text.replace(at + 1, (end == std::string::npos ? text.size() : end) - at - 1, to);
}

// `text`: the full sample's text (models/zelt-full.zmd).
inline std::string familiesModelText(std::string text) {
  replaceOnce(text, "*Judge 14=StapleImpossible: NoFinisher || Envelope || Fin50StapleBad",
              "*Judge 14=StapleImpossible: Envelope");
  // The sample's staple switch is disabled by its own state while on, so
  // the staple item could never be set again once on.
  replaceOnce(text, " { ZLD_rdmFuncSelectStaple StapleImpossible StapleOn NULL NULL StapleOffWhenBad NULL NULL }",
              " { ZLD_rdmFuncSelectStaple StapleImpossible NULL NULL NULL StapleOffWhenBad NULL NULL }");
  // The staple type's rule group runs the fixture's sorting rule, whatever
  // list the sample gives it.
  replaceLine(text, " { ZLD_rdmStapleType ",
              " { ZLD_rdmStapleType StapleImpossible NULL Item1 NULL FixtureSortWithStaple NULL NULL }");
  auto boolean = [](const char* name, const char* def) {
    return std::string("*OpenUI *ZLD_") + name + ": Boolean\n*DefaultZLD_" + name + ": " + def + "\n*CloseUI: *ZLD_" +
           name + "\n";
  };
  text += "\n";
  if (text.find("*OpenUI *ZLD_rdmFuncSelectSort:") == std::string::npos) text += boolean("rdmFuncSelectSort", "False");
  for (const char* name :
       {"rdmExtOutputDirection", "rdmActionMarge", "rdmActionProof", "rdmFunc2SelectJobComplete",
        "rdmFuncSelectMargin", "rdmFuncSelectMarginOverlap", "rdmExtOutput2OrientationManualTray",
        "rdmPrnFuncAuthenticationMode", "rdmPrnFuncAuthenticationSecureMode", "rdmExtOutputprinterSide"})
    text += boolean(name, "False");
  text +=
      "*OpenUI *ZLD_rdmPreviewPrint: PickOne\n*DefaultZLD_rdmPreviewPrint: RDMPREVIEWPRINT_0\n"
      "*ZLD_rdmPreviewPrint RDMPREVIEWPRINT_0: \"\"\n*ZLD_rdmPreviewPrint RDMPREVIEWPRINT_1: \"\"\n"
      "*CloseUI: *ZLD_rdmPreviewPrint\n"
      "*OpenUI *ZLD_rdmOrientationManualTray: PickOne\n"
      "*DefaultZLD_rdmOrientationManualTray: RDMORIENTATIONMANUALTRAY_0\n"
      "*ZLD_rdmOrientationManualTray RDMORIENTATIONMANUALTRAY_0: \"\"\n"
      "*ZLD_rdmOrientationManualTray RDMORIENTATIONMANUALTRAY_1: \"\"\n*CloseUI: *ZLD_rdmOrientationManualTray\n"
      "";
  replaceOnce(text, "*% Per-value judges",
              "*Judge 400=FixtureStapleTopRight: ZLD_rdmStapleType == RDMSTAPLETYPE_2\n"
              "*Action 400=FixtureSortOn: { { ZLD_rdmFuncSelectSort 1 } }\n"
              "*Transact 400=FixtureSortWithStaple: { { FixtureStapleTopRight FixtureSortOn } }\n"
              "*% Per-value judges");
  return text;
}

}  // namespace zelt::test
