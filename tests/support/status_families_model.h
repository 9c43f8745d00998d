// The full sample with what the family tables need beside it: the settings
// the sample does not describe (output direction, two actions, the job
// completion notice, preview, colour matching, sorting, the margin and its
// overlap, the manual-tray orientation, authentication), staple usable on
// anything but envelopes, and a staple type whose rule turns sorting on.
#pragma once

#include <string>


namespace zelt::test {

inline void replaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

// `text`: the full sample's text (models/zelt-full.zmd).
inline std::string familiesModelText(std::string text) {
  replaceOnce(text, "*Judge 14=StapleImpossible: NoFinisher || Envelope || Fin50StapleBad",
              "*Judge 14=StapleImpossible: Envelope");
  // The sample's staple switch is disabled by its own state while on, so
  // the staple item could never be set again once on.
  replaceOnce(text, " { ZLD_rdmFuncSelectStaple StapleImpossible StapleOn NULL NULL StapleOffWhenBad NULL NULL }",
              " { ZLD_rdmFuncSelectStaple StapleImpossible NULL NULL NULL StapleOffWhenBad NULL NULL }");
  replaceOnce(text, " { ZLD_rdmStapleType StapleImpossible NULL Item1 NULL NULL NULL NULL }",
              " { ZLD_rdmStapleType StapleImpossible NULL Item1 NULL SortWithStaple NULL NULL }");
  auto boolean = [](const char* name, const char* def) {
    return std::string("*OpenUI *ZLD_") + name + ": Boolean\n*DefaultZLD_" + name + ": " + def + "\n*CloseUI: *ZLD_" +
           name + "\n";
  };
  text += "\n";
  for (const char* name :
       {"rdmExtOutputDirection", "rdmActionMarge", "rdmActionProof", "rdmFunc2SelectJobComplete", "rdmFuncSelectSort",
        "rdmFuncSelectMargin", "rdmFuncSelectMarginOverlap", "rdmExtOutput2OrientationManualTray",
        "rdmPrnFuncAuthenticationMode", "rdmPrnFuncAuthenticationSecureMode", "rdmColorMatching"})
    text += boolean(name, "False");
  text +=
      "*OpenUI *ZLD_rdmPreviewPrint: PickOne\n*DefaultZLD_rdmPreviewPrint: RDMPREVIEWPRINT_0\n"
      "*ZLD_rdmPreviewPrint RDMPREVIEWPRINT_0: \"\"\n*ZLD_rdmPreviewPrint RDMPREVIEWPRINT_1: \"\"\n"
      "*CloseUI: *ZLD_rdmPreviewPrint\n"
      "*OpenUI *ZLD_rdmOrientationManualTray: PickOne\n"
      "*DefaultZLD_rdmOrientationManualTray: RDMORIENTATIONMANUALTRAY_0\n"
      "*ZLD_rdmOrientationManualTray RDMORIENTATIONMANUALTRAY_0: \"\"\n"
      "*ZLD_rdmOrientationManualTray RDMORIENTATIONMANUALTRAY_1: \"\"\n*CloseUI: *ZLD_rdmOrientationManualTray\n"
      "*OpenUI *ZLD_rdmICMIntent: PickOne\n*DefaultZLD_rdmICMIntent: RDMICMINTENT_1\n"
      "*ZLD_rdmICMIntent RDMICMINTENT_1: \"\"\n*ZLD_rdmICMIntent RDMICMINTENT_2: \"\"\n*CloseUI: *ZLD_rdmICMIntent\n"
      "";
  replaceOnce(text, "*% Per-value judges",
              "*Judge 400=StapleTopRight: ZLD_rdmStapleType == RDMSTAPLETYPE_2\n"
              "*Action 400=SortOn: { { ZLD_rdmFuncSelectSort 1 } }\n"
              "*Transact 400=SortWithStaple: { { StapleTopRight SortOn } }\n"
              "*% Per-value judges");
  return text;
}

}  // namespace zelt::test
