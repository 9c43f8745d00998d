// zeltctl cmm check: a profile file the header check takes prints "ok";
// any other prints its first failing field (offset and the four bytes
// found) and ends with 1, as do a missing file, a folder and a path of the
// machine that does not go through the ANSI code page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "zeltctl_run.h"
#include "zplat/zplat.h"

using zelt::test::fileText;
using zelt::test::run;

namespace {

// The full sample installed as "Full" by an administrator, so that its
// shipped profiles are in the driver folder.
void installFullForProfiles() {
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  auto installed = run("printer install Full --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
  ASSERT_EQ(installed.code, 0) << installed.out;
}

// The bytes of one of the sample's shipped profiles.
std::string cmmShippedProfile() {
  return fileText(std::string(ZELT_MODELS_DIR) + "/zelt-full.profiles/zelt-office.rcm");
}

// What `store show Full` prints from its colour-profile list on ("" when
// there is none).
std::string cmmProfilesShown() {
  const std::string shown = run("store show Full").out;
  const size_t at = shown.find("colour profiles: ");
  return at == std::string::npos ? std::string() : shown.substr(at);
}

int cmmOccurrences(const std::string& out, const std::string& text) {
  int n = 0;
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
  return n;
}

TEST(ZeltctlCmm, CheckNamesTheFirstFailingField) {
  const std::string shipped = cmmShippedProfile();
  ASSERT_GE(shipped.size(), 52u);
  const std::string dir = zplat::rootDir() + "/cmm";
  std::filesystem::create_directories(dir);
  auto with = [&](size_t at, char c) {
    std::string b = shipped;
    b[at] = c;
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {"shipped", shipped, 0, "ok\n"},
      {"52 bytes", shipped.substr(0, 52), 0, "ok\n"},
      {"51 bytes", shipped.substr(0, 51), 1, "offset 48: found 54 4F 52 00"},
      {"empty", "", 1, "offset 4: found 00 00 00 00"},
      {"cmm type", with(5, 'v'), 1, "offset 4: found 54 76 4D 53"},
      {"device class", with(12, 'P'), 1, "offset 12: found 50 72 74 72"},
      {"connection space", with(20, 'X'), 1, "offset 20: found 58 47 42 20"},
      {"signature", with(39, 'P'), 1, "offset 36: found 61 63 73 50"},
      {"maker", with(51, 'v'), 1, "offset 48: found 54 4F 52 76"},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name + ".rcm";
    std::ofstream(path, std::ios::binary) << c.bytes;
    const auto r = run("cmm check '" + path + "'");
    EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << "\n" << r.out;
  }
  EXPECT_EQ(run("cmm check '" + dir + "/missing.rcm'").code, 1);
  EXPECT_EQ(run("cmm check '" + dir + "'").code, 1);
  // A path of the emulated machine, opened as the driver opens it: a name
  // the ANSI code page cannot carry is never opened.
  const auto wide = run("cmm check 'C:\\\xe4\xb8\xad.rcm'");
  EXPECT_EQ(wide.code, 1) << wide.out;
  EXPECT_NE(wide.out.find("the file does not open through the ANSI code page"), std::string::npos) << wide.out;
}

// A profile added on the sample's own sheet: the matching dialog 4010's
// add button opens 4011, whose browse button opens the profile file dialog;
// 4011's OK adds the profile at the list's end and selects it. A cancelled
// 4011 adds nothing.
TEST(ZeltctlCmm, AProfileAddedThroughTheDialogsIsListedAndSelected) {
  ASSERT_NO_FATAL_FAILURE(installFullForProfiles());
  const std::string shipped = cmmShippedProfile();
  std::ofstream(zplat::rootDir() + "/fs/C/mine.rcm", std::ios::binary) << shipped;
  const std::string list = "colour profiles: 2 of 16 (2 shipped)\n";
  ASSERT_EQ(cmmProfilesShown().substr(0, list.size()), list);

  auto cancelled = run("sheet Full page 1006 dialog 4010 click 2827 type 2823 Mine cancel ok ok");
  ASSERT_EQ(cancelled.code, 0) << cancelled.out;
  EXPECT_EQ(cancelled.out.find("rdmColorMatchingMode"), std::string::npos) << cancelled.out;
  EXPECT_EQ(cmmProfilesShown().substr(0, list.size()), list);

  auto added = run("sheet Full page 1006 dialog 4010 click 2827 type 2823 Mine file 'C:\\mine.rcm' click 2826 ok ok ok");
  ASSERT_EQ(added.code, 0) << added.out;
  EXPECT_NE(added.out.find("file dialog \"Select a Color Profile\" in C:\\: chosen C:\\mine.rcm"), std::string::npos)
      << added.out;
  // The new profile is selected: stored value 200 + its index.
  EXPECT_NE(added.out.find("  changed: rdmColorMatchingMode 1 -> 202\n"), std::string::npos) << added.out;
  EXPECT_NE(cmmProfilesShown().find("colour profiles: 3 of 16 (2 shipped)\n"
                            "  0: \"zelt-office\" C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zelt-office.rcm: ok\n"
                            "  1: \"zelt-vivid\" C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zelt-vivid.rcm: ok\n"
                            "  2: \"Mine\" C:\\mine.rcm: ok\n"),
            std::string::npos)
      << cmmProfilesShown();
}

// The add dialog's OK takes only a file that passes the header check: a
// typed file that fails it, or none, gives the warning and the dialog
// stays, so nothing is added; a good file typed after the refusal is added.
TEST(ZeltctlCmm, TheAddDialogsOkRefusesAFileThatFailsTheHeaderCheck) {
  ASSERT_NO_FATAL_FAILURE(installFullForProfiles());
  const std::string shipped = cmmShippedProfile();
  std::ofstream(zplat::rootDir() + "/fs/C/mine.rcm", std::ios::binary) << shipped;
  std::string wrong = shipped;
  wrong[20] = 'X';  // the connection space alone is wrong
  std::ofstream(zplat::rootDir() + "/fs/C/wrong.rcm", std::ios::binary) << wrong;
  auto count = [] {
    const std::string shown = cmmProfilesShown();
    return shown.substr(0, shown.find(" of "));
  };
  ASSERT_EQ(count(), "colour profiles: 2");
  const std::string box = "message box \"Full\": The file is not a colour profile this printer can use.";
  struct Case {
    const char* typed;  // the actions inside 4011 before its last OK or Cancel
    const char* close;
    int refusals;
    const char* after;
  };
  const Case cases[] = {
      {"type 2823 Wrong type 2825 'C:\\wrong.rcm' ok", "cancel", 1, "colour profiles: 2"},
      {"type 2823 None ok", "cancel", 1, "colour profiles: 2"},
      {"type 2823 Missing type 2825 'C:\\missing.rcm' ok", "cancel", 1, "colour profiles: 2"},
      {"type 2823 Mine type 2825 'C:\\wrong.rcm' ok type 2825 'C:\\mine.rcm'", "ok", 1, "colour profiles: 3"},
  };
  for (const Case& c : cases) {
    const auto r = run(std::string("sheet Full page 1006 dialog 4010 click 2827 ") + c.typed + " " + c.close + " ok ok");
    ASSERT_EQ(r.code, 0) << c.typed << "\n" << r.out;
    EXPECT_EQ(cmmOccurrences(r.out, box), c.refusals) << c.typed << "\n" << r.out;
    EXPECT_NE(r.out.find("dialog 4011 stays open"), std::string::npos) << c.typed << "\n" << r.out;
    EXPECT_EQ(count(), c.after) << c.typed;
  }
}

// A user profile changed on the sample's own sheet: 4010's change button
// opens 4012 on the profile the matching setting selects (stored value
// 200 + index), whose OK stores the typed name and
// file in the profile's place. Its OK refuses a file that fails the header
// check (the dialog stays), a cancelled change stores nothing, and a
// shipped profile opens no change dialog.
TEST(ZeltctlCmm, AUserProfileIsChangedThroughTheChangeDialog) {
  ASSERT_NO_FATAL_FAILURE(installFullForProfiles());
  const std::string shipped = cmmShippedProfile();
  std::ofstream(zplat::rootDir() + "/fs/C/mine.rcm", std::ios::binary) << shipped;
  std::ofstream(zplat::rootDir() + "/fs/C/other.rcm", std::ios::binary) << shipped;
  std::string wrong = shipped;
  wrong[12] = 'P';  // the device class alone is wrong
  std::ofstream(zplat::rootDir() + "/fs/C/wrong.rcm", std::ios::binary) << wrong;
  auto added = run("sheet Full page 1006 dialog 4010 click 2827 type 2823 Mine type 2825 'C:\\mine.rcm' ok ok ok");
  ASSERT_EQ(added.code, 0) << added.out;
  const std::string head = "colour profiles: 3 of 16 (2 shipped)\n"
                           "  0: \"zelt-office\" C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zelt-office.rcm: ok\n"
                           "  1: \"zelt-vivid\" C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zelt-vivid.rcm: ok\n";
  const std::string mine = head + "  2: \"Mine\" C:\\mine.rcm: ok\n";
  ASSERT_EQ(cmmProfilesShown().substr(0, mine.size()), mine);

  const std::string box = "message box \"Full\": The file is not a colour profile this printer can use.";
  struct Case {
    const char* actions;  // inside 4012, up to and including its closing OK or Cancel
    int refusals;
    bool stays;
  };
  const Case unchanged[] = {
      {"type 2823 Gone type 2825 'C:\\other.rcm' cancel", 0, false},
      {"type 2823 Gone type 2825 'C:\\wrong.rcm' ok cancel", 1, true},
      {"type 2823 Gone type 2825 'C:\\missing.rcm' ok cancel", 1, true},
      {"type 2825 'C:\\Windows' ok cancel", 1, true},
  };
  for (const Case& c : unchanged) {
    const auto r = run(std::string("sheet Full --set rdmColorMatchingMode=202 page 1006 dialog 4010 click 2829 ") + c.actions + " ok ok");
    ASSERT_EQ(r.code, 0) << c.actions << "\n" << r.out;
    EXPECT_EQ(cmmOccurrences(r.out, box), c.refusals) << c.actions << "\n" << r.out;
    EXPECT_EQ(r.out.find("dialog 4012 stays open") != std::string::npos, c.stays) << c.actions << "\n" << r.out;
    EXPECT_EQ(cmmProfilesShown().substr(0, mine.size()), mine) << c.actions;
  }

  // The dialog opens on the selected profile's name and file.
  auto shown = run("sheet Full --set rdmColorMatchingMode=202 page 1006 dialog 4010 click 2829 list cancel ok ok");
  ASSERT_EQ(shown.code, 0) << shown.out;
  EXPECT_NE(shown.out.find("\"Mine\""), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("C:\\mine.rcm"), std::string::npos) << shown.out;

  // Refused first, then a good file: the profile keeps its place.
  auto changed = run(
      "sheet Full --set rdmColorMatchingMode=202 page 1006 dialog 4010 click 2829 type 2823 Other type 2825 'C:\\wrong.rcm' ok "
      "type 2825 'C:\\other.rcm' ok ok ok");
  ASSERT_EQ(changed.code, 0) << changed.out;
  EXPECT_NE(changed.out.find("dialog 4012 closed"), std::string::npos) << changed.out;
  const std::string other = head + "  2: \"Other\" C:\\other.rcm: ok\n";
  EXPECT_EQ(cmmProfilesShown().substr(0, other.size()), other);

  // The browse button's file dialog gives the file, as on 4011.
  std::ofstream(zplat::rootDir() + "/fs/C/third.rcm", std::ios::binary) << shipped;
  auto browsed = run("sheet Full --set rdmColorMatchingMode=202 page 1006 dialog 4010 click 2829 file 'C:\\third.rcm' "
                     "click 2826 ok ok ok");
  ASSERT_EQ(browsed.code, 0) << browsed.out;
  EXPECT_NE(browsed.out.find("chosen C:\\third.rcm"), std::string::npos) << browsed.out;
  const std::string third = head + "  2: \"Other\" C:\\third.rcm: ok\n";
  EXPECT_EQ(cmmProfilesShown().substr(0, third.size()), third);

  // A shipped profile is not changed: the button opens no dialog.
  auto refused = run("sheet Full --set rdmColorMatchingMode=200 page 1006 dialog 4010 click 2829 ok ok");
  ASSERT_EQ(refused.code, 0) << refused.out;
  EXPECT_EQ(refused.out.find("dialog 4012"), std::string::npos) << refused.out;
  EXPECT_EQ(cmmProfilesShown().substr(0, third.size()), third);
}

}  // namespace
