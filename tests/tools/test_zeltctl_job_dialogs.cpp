// The preset maintenance dialog, the job type dialog's merge file checks
// and the hidden-function and disk-limit dialogs, driven through zeltctl
// sheet on a queue of the full sample as a user would: what each shows,
// the messages it answers with, and whether it closes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "full_queue.h"
#include "zeltctl_run.h"
#include "zplat/zplat.h"

using zelt::test::run;

namespace {

class ZeltctlJobDialogs : public zelt::test::FullQueueTest {};

// The line of `list` output for control `id` ("" when it is missing).
std::string controlLine(const std::string& out, const std::string& id) {
  const std::string mark = "\n" + std::string(9 - id.size(), ' ') + id + "  ";
  const size_t at = out.find(mark);
  return at == std::string::npos ? "" : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

bool shows(const std::string& line, const std::string& state, const std::string& text) {
  return line.find(" shown " + state + "  \"" + text + "\"") != std::string::npos;
}

// The maintenance button of the preset page opens the maintenance dialog
// on the applied entry: its name and comment in the edits, and the move,
// delete, add and save buttons enabled only where they act (entry 0 can be
// neither moved nor deleted; the last entry cannot move down).
TEST_F(ZeltctlJobDialogs, TheMaintenanceButtonOpensTheDialogOnTheAppliedEntry) {
  for (int i = 0; i < 4; ++i) {
    auto saved = run("presets save Full " + std::to_string(i) + " --name 'Preset " + std::to_string(i) +
                     "' --comment 'Comment " + std::to_string(i) + "'");
    ASSERT_EQ(saved.code, 0) << saved.out;
  }
  struct Row {
    int applied;
    const char *up, *down, *remove;
  } rows[] = {
      {0, "disabled", "disabled", "disabled"},
      {1, "disabled", "enabled", "enabled"},
      {2, "enabled", "enabled", "enabled"},
      {3, "enabled", "disabled", "enabled"},
  };
  for (const Row& row : rows) {
    const std::string n = std::to_string(row.applied);
    auto r = run("sheet Full --set rdmPresetNo=" + n + " page 1001 click 2002 list cancel cancel");
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_NE(r.out.find("dialog \"Preset Maintenance\"\n"), std::string::npos) << r.out;
    // The list holds each entry under its key, the applied one selected.
    EXPECT_NE(controlLine(r.out, "2139").find("selection " + n + " \"PresetList" + n + "\" data " +
                                              std::to_string(119 + row.applied)),
              std::string::npos)
        << n << "\n" << r.out;
    EXPECT_NE(r.out.find("items: 'PresetList0', 'PresetList1', 'PresetList2', 'PresetList3'\n"), std::string::npos)
        << r.out;
    EXPECT_TRUE(shows(controlLine(r.out, "2145"), "enabled", "Preset " + n)) << n << "\n" << r.out;
    EXPECT_TRUE(shows(controlLine(r.out, "2146"), "enabled", "Comment " + n)) << n << "\n" << r.out;
    EXPECT_NE(controlLine(r.out, "2143").find(std::string(" shown ") + row.up + " "), std::string::npos) << n << r.out;
    EXPECT_NE(controlLine(r.out, "2144").find(std::string(" shown ") + row.down + " "), std::string::npos) << n << r.out;
    EXPECT_NE(controlLine(r.out, "2140").find(std::string(" shown ") + row.remove + " "), std::string::npos)
        << n << r.out;
    EXPECT_NE(controlLine(r.out, "2142").find(" shown enabled "), std::string::npos) << n << r.out;
    EXPECT_NE(controlLine(r.out, "2705").find(" shown enabled "), std::string::npos) << n << r.out;
    EXPECT_NE(r.out.find("dialog 1007 closed\n"), std::string::npos) << r.out;
  }
  // The list itself is never written by opening and closing the dialog.
  const std::string listed = run("presets list Full").out;
  EXPECT_NE(listed.find("count 4\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("\n2\tPreset 2\t"), std::string::npos) << listed;
}

// Each edit in the maintenance dialog is written to the preset list at
// once (its Cancel takes none back): moves swap two entries, a delete keeps
// the selected position (the new last entry when the last went), and a new
// name is written when the name edit is left, except into entry 0 or a
// read-only entry, which say 10024 and keep their texts.
TEST_F(ZeltctlJobDialogs, TheMaintenanceDialogWritesEachListEditAtOnce) {
  const std::string root = zplat::rootDir();
  struct Row {
    const char* what;
    int applied;
    std::string actions;
    std::string names;  // the list's names afterwards, in entry order
    std::string shown;  // the name edit's text after the actions
    bool refused;       // message 10024 shown
  } rows[] = {
      {"move down from 2", 2, "click 2144", "Preset 0|Preset 1|Preset 3|Preset 2|Preset 4|", "Preset 2", false},
      {"move up from 3", 3, "click 2143", "Preset 0|Preset 1|Preset 3|Preset 2|Preset 4|", "Preset 3", false},
      {"delete 2", 2, "click 2140", "Preset 0|Preset 1|Preset 3|Preset 4|", "Preset 3", false},
      {"delete the last", 4, "click 2140", "Preset 0|Preset 1|Preset 2|Preset 3|", "Preset 3", false},
      {"rename 3", 3, "type 2145 Mine type 2146 Note", "Preset 0|Preset 1|Preset 2|Mine|Preset 4|", "Mine", false},
      {"rename 0", 0, "type 2145 Mine type 2146 Note", "Preset 0|Preset 1|Preset 2|Preset 3|Preset 4|", "Mine", true},
      {"rename read-only 1", 1, "type 2145 Mine type 2146 Note", "Preset 0|Preset 1|Preset 2|Preset 3|Preset 4|",
       "Mine", true},
  };
  for (const Row& row : rows) {
    // A fresh list each row: the replaced queue's user files go first.
    ASSERT_EQ(std::system(("rm -rf '" + root + "/fs/C/_zelt'").c_str()), 0);
    ASSERT_EQ(zelt::test::addFullQueue().code, 0);
    for (int i = 0; i < 5; ++i)
      ASSERT_EQ(run("presets save Full " + std::to_string(i) + " --name 'Preset " + std::to_string(i) + "'").code, 0);
    // Entry 1's file says it may not be written.
    const std::string file = root + "/fs/C/_zelt/user0001.rst";
    std::string bytes = zelt::test::fileText(file);
    ASSERT_EQ(bytes.rfind("[Full]\r\n", 0), 0u) << bytes.substr(0, 40);
    bytes.insert(8, "Readonly=1\r\n");
    if (FILE* f = std::fopen(file.c_str(), "wb")) std::fwrite(bytes.data(), 1, bytes.size(), f), std::fclose(f);

    auto r = run("sheet Full --set rdmPresetNo=" + std::to_string(row.applied) + " page 1001 click 2002 " + row.actions +
                 " list cancel cancel");
    ASSERT_EQ(r.code, 0) << row.what << "\n" << r.out;
    EXPECT_TRUE(shows(controlLine(r.out, "2145"), "enabled", row.shown)) << row.what << "\n" << r.out;
    EXPECT_EQ(r.out.find("message box \"Full\": The file name is not valid. [OK]") != std::string::npos, row.refused)
        << row.what << "\n" << r.out;
    const std::string listed = run("presets list Full").out;
    std::string names;
    for (int i = 0; i < 16; ++i) {
      const std::string mark = "\n" + std::to_string(i) + "\t";
      const size_t at = listed.find(mark);
      if (at == std::string::npos) break;
      const size_t from = at + mark.size();
      const std::string name = listed.substr(from, listed.find('\t', from) - from);
      if (name.empty()) break;
      names += name + "|";
    }
    EXPECT_EQ(names, row.names) << row.what << "\n" << listed;
  }
}

// Add from file: the settings-file dialog opens, and a file whose printer
// section names no preset is added under its own file name, not under the
// name of the preset the dialog showed (the open dialog's save-back used
// to write that one into the file first).
TEST_F(ZeltctlJobDialogs, AFileWithoutAPresetNameIsAddedUnderItsFileName) {
  const std::string root = zplat::rootDir();
  ASSERT_EQ(std::system(("rm -rf '" + root + "/fs/C/_zelt'").c_str()), 0);
  ASSERT_EQ(run("printer add Full --replace --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd").code, 0);
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(run("presets save Full " + std::to_string(i) + " --name 'Preset " + std::to_string(i) + "'").code, 0);
  // A settings file of this printer without wdmPresetName.
  std::string bytes = zelt::test::fileText(root + "/fs/C/_zelt/user0002.rst");
  const size_t at = bytes.find("wdmPresetName=");
  ASSERT_NE(at, std::string::npos);
  bytes.erase(at, bytes.find('\n', at) + 1 - at);
  ASSERT_EQ(std::system(("mkdir -p '" + root + "/fs/C/work'").c_str()), 0);
  const std::string file = root + "/fs/C/work/Holiday.rst";
  if (FILE* f = std::fopen(file.c_str(), "wb")) std::fwrite(bytes.data(), 1, bytes.size(), f), std::fclose(f);

  auto r = run("sheet Full --set rdmPresetNo=1 page 1001 click 2002 file 'C:\\work\\Holiday.rst' click 2142 list "
               "cancel cancel");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("file dialog \"Open Preset Files\" in C:\\: chosen C:\\work\\Holiday.rst"), std::string::npos)
      << r.out;
  EXPECT_NE(controlLine(r.out, "2139").find("selection 3 \"PresetList3\" data 122"), std::string::npos) << r.out;
  EXPECT_TRUE(shows(controlLine(r.out, "2145"), "enabled", "Holiday")) << r.out;
  const std::string listed = run("presets list Full").out;
  EXPECT_NE(listed.find("\n3\tHoliday\tC:\\work\\Holiday.rst\t"), std::string::npos) << listed;
  EXPECT_NE(listed.find("\n1\tPreset 1\t"), std::string::npos) << listed;
  EXPECT_EQ(zelt::test::fileText(file).find("wdmPresetName=Preset"), std::string::npos);
}

// The change-settings button's nested sheet saves as a new preset through
// dialog 1032: it proposes "Copy of" the shown name, asks before taking
// another entry's name (No keeps it open), refuses entry 0's name (10024),
// and a new name closes it and is appended to the list.
TEST_F(ZeltctlJobDialogs, TheSaveDialogAsksBeforeAnotherEntrysNameAndAppendsANewOne) {
  const std::string root = zplat::rootDir();
  ASSERT_EQ(std::system(("rm -rf '" + root + "/fs/C/_zelt'").c_str()), 0);
  ASSERT_EQ(run("printer add Full --replace --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd").code, 0);
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(run("presets save Full " + std::to_string(i) + " --name 'Preset " + std::to_string(i) + "'").code, 0);
  auto r = run("sheet Full --set rdmPresetNo=2 page 1001 click 2003 click 2080 list type 2452 'Preset 3' answer no ok "
               "type 2452 'Preset 0' ok type 2452 Fresh ok cancel cancel");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(shows(controlLine(r.out, "2452"), "enabled", "Copy of Preset 2")) << r.out;
  EXPECT_NE(r.out.find("message box \"Full\": Another preset has this name. Replace its settings with the current "
                       "ones? [Yes No] -> no (answered)\ndialog 1032 stays open\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("message box \"Full\": The file name is not valid. [OK] -> ok (default)\ndialog 1032 stays "
                       "open\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("dialog 1032 closed\n"), std::string::npos) << r.out;
  const std::string listed = run("presets list Full").out;
  EXPECT_NE(listed.find("count 5\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("\n3\tPreset 3\t"), std::string::npos) << listed;
  EXPECT_NE(listed.find("\n4\tFresh\t"), std::string::npos) << listed;
}

// The job type dialog with the merge print method: a name with a
// character a file name cannot hold (10051) and a name whose merge file
// already exists (10050) keep the dialog open; another name closes it and
// reaches the returned DEVMODE.
TEST_F(ZeltctlJobDialogs, TheMergeFileNameIsCheckedBeforeTheJobTypeDialogCloses) {
  const std::string root = zplat::rootDir();
  const std::string folder = root + "/fs/C/Windows/Temp/Rmp";
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  if (FILE* f = std::fopen((folder + "/taken.rmp").c_str(), "wb")) std::fclose(f);
  const std::string dm = root + "/merge.dm";
  const zelt::test::Case cases[] = {
      {"sheet Full --set rdmPrnMethod=RDMPRNMETHOD_5 dialog 1019 type 2243 'a:b' ok cancel cancel", 0,
       "message box \"Full\": A merge file name cannot hold any of these characters: \\ / : ; , * ? \" < > | [OK]"},
      {"sheet Full --set rdmPrnMethod=RDMPRNMETHOD_5 dialog 1019 type 2243 'a:b' ok cancel cancel", 0,
       "dialog 1019 stays open\n"},
      {"sheet Full --set rdmPrnMethod=RDMPRNMETHOD_5 dialog 1019 type 2243 taken ok cancel cancel", 0,
       "message box \"Full\": A merge file of this name already exists. Type another name. [OK]"},
      {"sheet Full --set rdmPrnMethod=RDMPRNMETHOD_5 -o " + dm + " dialog 1019 type 2243 taken ok type 2243 fresh ok ok",
       0, "dialog 1019 closed\n"},
      {"devmode show " + dm + " rdmMergeFileName", 0, "rdmMergeFileName                         \"fresh\""},
  };
  zelt::test::expectCases(cases);
}

// The hidden-function dialog (as an administrator, who may store its
// values) runs the disk-limit dialog at OK when hidden function 5 is on: a limit not entered (-1) keeps the disk-limit dialog
// open, its Cancel keeps the hidden-function dialog open, and its OK with a
// limit closes both.
TEST_F(ZeltctlJobDialogs, TheHiddenFunctionDialogClosesOnlyAfterTheDiskLimitDialog) {
  auto notEntered = run("--as admin:admin sheet Full --set rdmHidden2Func5=1 --set rdmDiskSpace=4294967295 dialog 1065 ok ok cancel "
                        "cancel cancel");
  ASSERT_EQ(notEntered.code, 0) << notEntered.out;
  EXPECT_NE(notEntered.out.find("dialog 1065 \"Hidden Functions\" open\ndialog 1065 stays open\ndialog 4029 stays "
                                "open\ndialog 4029 closed\ndialog 1065 closed\n"),
            std::string::npos)
      << notEntered.out;
  EXPECT_NE(notEntered.out.find("result: 2 (IDCANCEL)"), std::string::npos) << notEntered.out;

  auto entered = run("--as admin:admin sheet Full --set rdmHidden2Func5=1 --set rdmDiskSpace=20 dialog 1065 ok ok ok");
  ASSERT_EQ(entered.code, 0) << entered.out;
  EXPECT_NE(entered.out.find("dialog 1065 stays open\ndialog 4029 closed\ndialog 1065 closed\nresult: 1 (IDOK)"),
            std::string::npos)
      << entered.out;

  // Without hidden function 5 the OK closes the dialog at once; Cancel
  // closes it too.
  for (const char* press : {"ok", "cancel"}) {
    auto r = run(std::string("--as admin:admin sheet Full dialog 1065 ") + press + " cancel");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("dialog 1065 \"Hidden Functions\" open\ndialog 1065 closed\n"), std::string::npos) << r.out;
  }
}

// F1 on a control of a page or of a driver's dialog shows the topic of the
// control's help id; a control without a help id shows nothing; the page's
// Help button shows the page's topic; a control that cannot take the focus
// takes no F1.
TEST_F(ZeltctlJobDialogs, FOneShowsTheTopicOfTheControlsHelpId) {
  struct Row {
    std::string actions;
    std::string shown;  // what follows "help ID:" or the closing help call
    int code;
  } rows[] = {
      {"page 1001 help 2007 cancel", "help 2007:\n  help HtmlHelpW command 0 topic zelt_rtf/IDH_TAB_PRESET.htm#IDH_10102\n", 0},
      {"page 1001 help 3619 cancel", "help 3619:\n  help HtmlHelpW command 0 topic zelt_rtf/IDH_TAB_PRESET.htm#IDH_10116\n", 0},
      // The preset icon list has help id 0.
      {"page 1001 help 2001 cancel", "help 2001: nothing shown\n", 0},
      {"page 1001 click 2002 help 2139 cancel cancel",
       "help 2139:\n  help HtmlHelpW command 0 topic zelt_rtf/IDH_DLG_PRESET_MAINTE.htm#IDH_10205\n", 0},
      // The sheet's Help button: the page's own topic, without an anchor.
      {"page 1001 click 9 cancel", "\nhelp HtmlHelpW command 0 topic zelt_rtf/IDH_TAB_PRESET.htm\n", 0},
      {"page 1001 help 3303 cancel", "'help 3303' cannot run: control 3303 on page 1001 is hidden", 1},
      {"page 1001 help 9999 cancel", "'help 9999' cannot run: no control 9999 on page 1001", 1},
  };
  for (const Row& row : rows) {
    auto r = run("sheet Full " + row.actions);
    EXPECT_EQ(r.code, row.code) << row.actions << "\n" << r.out;
    EXPECT_NE(r.out.find(row.shown), std::string::npos) << row.actions << "\n" << r.out;
  }
  // The topics are the help-topic table's: the lookup agrees.
  EXPECT_EQ(run("helptopic 10102").out, "zelt_rtf/IDH_TAB_PRESET.htm#IDH_10102\n");
}

// The hidden-function and disk-limit dialogs write printer data, which only
// a user who may administer the printer may change: an administrator's OK
// stores and closes; another user's OK says the setting could not be
// stored, stores nothing and keeps the dialog open (its Cancel closes it).
TEST_F(ZeltctlJobDialogs, ARefusedPrinterDataWriteKeepsTheDialogOpen) {
  const std::string data = zplat::rootDir() + "/spool/printers/FULL/data/PRINTERDRIVERDATA/values.bin";
  const std::string refused = "message box \"Full\": The setting could not be stored: you may not change this "
                              "printer's settings. Ask an administrator to change it. [OK] -> ok (default)\n";
  // Whether printer data holds a value of that name.
  auto holds = [&](const std::u16string& name) {
    const std::string bytes = zelt::test::fileText(data);
    return bytes.find(std::string(reinterpret_cast<const char*>(name.data()), name.size() * 2)) != std::string::npos;
  };
  auto admin = run("--as admin:admin sheet Full --set rdmHidden2Func3=1 --set rdmHidden2Func5=1 --set rdmDiskSpace=20 "
                   "dialog 1065 ok ok ok");
  ASSERT_EQ(admin.code, 0) << admin.out;
  EXPECT_EQ(admin.out.find("could not be stored"), std::string::npos) << admin.out;
  EXPECT_NE(admin.out.find("dialog 4029 closed\ndialog 1065 closed\nresult: 1 (IDOK)"), std::string::npos) << admin.out;
  EXPECT_TRUE(holds(u"RMFSave")) << admin.out;
  EXPECT_TRUE(holds(u"DiskLimit")) << admin.out;

  const std::string stored = zelt::test::fileText(data);
  struct Row {
    std::string actions;
    std::string shown;
  } others[] = {
      // Hidden function 3 off would remove "RMFSave"; function 5 would run
      // the disk-limit dialog next.
      {"--set rdmHidden2Func3=0 --set rdmHidden2Func5=1 --set rdmDiskSpace=30 dialog 1065 ok cancel cancel",
       "dialog 1065 \"Hidden Functions\" open\n" + refused + "dialog 1065 stays open\ndialog 1065 closed\n"},
      {"--set rdmHidden2Func3=1 dialog 1065 ok cancel cancel",
       "dialog 1065 \"Hidden Functions\" open\n" + refused + "dialog 1065 stays open\ndialog 1065 closed\n"},
      {"--set rdmDiskSpace=30 dialog 4029 ok cancel cancel", refused + "dialog 4029 stays open\ndialog 4029 closed\n"},
  };
  for (const Row& row : others) {
    auto r = run("--as bob sheet Full " + row.actions);
    ASSERT_EQ(r.code, 0) << row.actions << "\n" << r.out;
    EXPECT_NE(r.out.find(row.shown), std::string::npos) << row.actions << "\n" << r.out;
    // The disk-limit dialog does not run after a refused write.
    if (row.actions.find("dialog 1065") != std::string::npos) { EXPECT_EQ(r.out.find("4029"), std::string::npos) << r.out; }
    EXPECT_TRUE(zelt::test::fileText(data) == stored) << row.actions << ": printer data moved";
  }
  EXPECT_TRUE(holds(u"RMFSave"));
}

// Closing the maintenance dialog keeps the preset the user applied (or the
// one picked in the dialog): the rewrites of unchanged settings that follow
// its close are no change of the user's. A setting the user then changes
// still leaves the preset.
TEST_F(ZeltctlJobDialogs, ClosingTheMaintenanceDialogKeepsTheAppliedPreset) {
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(run("presets save Full " + std::to_string(i) + " --name 'Preset " + std::to_string(i) + "'").code, 0);
  struct Row {
    std::string in1007;  // the actions in the dialog, ending with its ok or cancel
    std::string applied, name;
  } rows[] = {
      {"cancel", "", "Preset 2"},
      {"ok", "", "Preset 2"},
      {"choose 2139 PresetList3 ok", "  changed: rdmPresetNo 2 -> 3\n", "Preset 3"},
  };
  for (const Row& row : rows) {
    auto r = run("sheet Full --set rdmPresetNo=2 page 1001 click 2002 " + row.in1007 + " list choose 2007 'Tray 1' cancel");
    ASSERT_EQ(r.code, 0) << row.in1007 << "\n" << r.out;
    const size_t closed = r.out.find("dialog 1007 closed\n");
    ASSERT_NE(closed, std::string::npos) << r.out;
    const size_t listed = r.out.find("pages:", closed);
    ASSERT_NE(listed, std::string::npos) << r.out;
    // Between the close and the list: only the entry picked in the dialog.
    EXPECT_EQ(r.out.substr(closed + 19, listed - closed - 19), row.applied) << row.in1007 << "\n" << r.out;
    EXPECT_TRUE(shows(controlLine(r.out, "2408"), "enabled", row.name)) << row.in1007 << "\n" << r.out;
    EXPECT_NE(r.out.find("  changed: dmDefaultSource ALL (7) -> TRAY1 (1)\n  changed: rdmPresetNo "), std::string::npos)
        << row.in1007 << "\n" << r.out;
  }
}

// Add from file with several files picked at once in the preset file
// dialog: the dialog refuses a selection the list has no room for (10049,
// nothing added) and takes one that fits; the files come back as the
// folder, a blank and the names, and a folder whose name holds blanks is
// read whole.
TEST_F(ZeltctlJobDialogs, SeveralFilesPickedAtOnceAreAddedWhenTheyFit) {
  const std::string root = zplat::rootDir();
  ASSERT_EQ(std::system(("rm -rf '" + root + "/fs/C/_zelt'").c_str()), 0);
  ASSERT_EQ(run("printer add Full --replace --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd").code, 0);
  for (int i = 0; i < 13; ++i)
    ASSERT_EQ(run("presets save Full " + std::to_string(i) + " --name 'Preset " + std::to_string(i) + "'").code, 0);
  // Five settings files of this printer in a folder whose name has a blank.
  const std::string bytes = zelt::test::fileText(root + "/fs/C/_zelt/user0001.rst");
  const size_t at = bytes.find("wdmPresetName=Preset 1");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::system(("mkdir -p '" + root + "/fs/C/My Presets'").c_str()), 0);
  for (char c = 'a'; c <= 'e'; ++c) {
    std::string file = bytes;
    file.replace(at, 22, std::string("wdmPresetName=From ") + c);
    const std::string path = root + "/fs/C/My Presets/" + c + ".rst";
    if (FILE* f = std::fopen(path.c_str(), "wb")) std::fwrite(file.data(), 1, file.size(), f), std::fclose(f);
  }
  const std::string tooMany = "message box \"Full\": A printer keeps at most 16 presets. Delete a preset first, or "
                              "select fewer files. [OK] -> ok (default)\n";
  struct Row {
    const char* what;
    std::vector<std::string> before;  // zeltctl commands run first
    std::string names;
    int code;
    bool refused;
    std::string listed;  // the list's names afterwards, from entry 12
  } rows[] = {
      {"four into 13", {}, "a.rst|b.rst|c.rst|d.rst", 1, true, "Preset 12|"},
      {"three into 13", {}, "a.rst|b.rst|c.rst", 0, false, "Preset 12|From a|From b|From c|"},
      {"five into 14", {"presets delete Full 15", "presets delete Full 14"}, "a.rst|b.rst|c.rst|d.rst|e.rst", 1, true,
       "Preset 12|From a|"},
      {"two into 14", {}, "d.rst|e.rst", 0, false, "Preset 12|From a|From d|From e|"},
      {"one into 15", {"presets delete Full 15"}, "b.rst", 0, false, "Preset 12|From a|From d|From b|"},
  };
  for (const Row& row : rows) {
    for (const std::string& command : row.before) ASSERT_EQ(run(command).code, 0) << row.what << ": " << command;
    auto r = run("sheet Full --set rdmPresetNo=1 page 1001 click 2002 files 'C:\\My Presets' '" + row.names +
                 "' click 2142 cancel cancel");
    EXPECT_EQ(r.code, row.code) << row.what << "\n" << r.out;
    EXPECT_EQ(r.out.find(tooMany) != std::string::npos, row.refused) << row.what << "\n" << r.out;
    if (!row.refused) {
      std::string chosen = "chosen C:\\My Presets";
      if (row.names.find('|') == std::string::npos) {
        chosen += "\\" + row.names + "\n";
      } else {
        for (size_t from = 0;;) {
          const size_t bar = row.names.find('|', from);
          chosen += " " + row.names.substr(from, bar - from);
          if (bar == std::string::npos) break;
          from = bar + 1;
        }
        chosen += "\n";
      }
      EXPECT_NE(r.out.find(chosen), std::string::npos) << row.what << "\n" << r.out;
    }
    const std::string listed = run("presets list Full").out;
    std::string names;
    for (int i = 12; i < 16; ++i) {
      const std::string mark = "\n" + std::to_string(i) + "\t";
      const size_t found = listed.find(mark);
      if (found == std::string::npos) break;
      const size_t from = found + mark.size();
      const std::string name = listed.substr(from, listed.find('\t', from) - from);
      if (name.empty()) break;
      names += name + "|";
    }
    EXPECT_EQ(names, row.listed) << row.what << "\n" << listed;
  }
  // Each file is listed under its full path, the folder's blank kept.
  EXPECT_NE(run("presets list Full").out.find("\tFrom b\tC:\\My Presets\\b.rst\t"), std::string::npos);

  // The full list refuses a new name in the save dialog too, with no preset
  // applied, and the dialog stays open.
  auto saved = run("sheet Full --set rdmPresetNo=-1 page 1001 click 2003 click 2080 type 2452 Fresh ok cancel cancel "
                   "cancel");
  ASSERT_EQ(saved.code, 0) << saved.out;
  EXPECT_NE(saved.out.find(tooMany + "dialog 1032 stays open\n"), std::string::npos) << saved.out;
  EXPECT_EQ(run("presets list Full").out.find("Fresh"), std::string::npos);

  // Two entries of one name: the maintenance dialog's refresh selects the
  // later one, shows its name and says so (the user then renames it, or the
  // dialog would not close).
  auto duplicate = run("sheet Full --set rdmPresetNo=3 page 1001 click 2002 type 2145 'Preset 1' type 2146 x "
                       "click 2141 list type 2145 'Preset 3' cancel cancel");
  ASSERT_EQ(duplicate.code, 0) << duplicate.out;
  EXPECT_NE(duplicate.out.find("message box \"Full\": Another preset has this name. Type another name. [OK]"),
            std::string::npos)
      << duplicate.out;
  EXPECT_NE(controlLine(duplicate.out, "2139").find("selection 3 \"PresetList3\" data 122"), std::string::npos)
      << duplicate.out;
  EXPECT_TRUE(shows(controlLine(duplicate.out, "2145"), "enabled", "Preset 1")) << duplicate.out;
}

// However the maintenance dialog is left (OK or Enter, Cancel or Escape),
// two entries of one name keep it open: it says so, selects and loads the
// later entry and shows its name, and closes once that is renamed. Unique
// names close it at once, and so does a pair no one can rename (entry 0 and
// a read-only entry), which would otherwise hold the dialog open for good.
TEST_F(ZeltctlJobDialogs, LeavingTheMaintenanceDialogChecksForTwoEntriesOfOneName) {
  const std::string root = zplat::rootDir();
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(run("presets save Full " + std::to_string(i) + " --name 'Preset " + std::to_string(i) + "'").code, 0);
  const std::string said = "message box \"Full\": Another preset has this name. Type another name. [OK]";
  const std::string open = "dialog \"Preset Maintenance\"\n";
  struct Row {
    const char* entry3;  // the name entry 3 has when the dialog opens
    std::string typed;   // actions in the dialog before it is left
    std::string leave;
    int later;  // the later entry of the two sharing a name, -1 none
    bool readOnly3 = false;
  } rows[] = {
      {"Preset 1", "", "cancel", 3},
      {"Preset 1", "", "ok", 3},
      {"Preset 1", "", "key 2139 escape", 3},
      {"Preset 1", "", "key 2139 enter", 3},
      {"Preset 3", "type 2145 'Preset 1'", "key 2145 escape", 2},
      {"Preset 3", "type 2145 'Preset 1'", "key 2145 enter", 2},
      {"Preset 3", "", "cancel", -1},
      {"Preset 3", "", "ok", -1},
      {"Preset 3", "", "key 2139 escape", -1},
      {"Preset 3", "type 2145 'Mine'", "key 2145 enter", -1},
      // Read-only entry 3: entry 1 can still be renamed, entry 0 never.
      {"Preset 1", "", "cancel", 3, true},
      {"Preset 0", "", "cancel", -1, true},
      {"Preset 0", "", "key 2139 enter", -1, true},
  };
  for (const Row& row : rows) {
    const std::string what = std::string(row.entry3) + " / " + row.typed + " / " + row.leave;
    const std::string file3 = root + "/fs/C/_zelt/user0003.rst";
    std::string bytes = zelt::test::fileText(file3);
    if (const size_t at = bytes.find("Readonly=1\r\n"); at != std::string::npos) {
      bytes.erase(at, 12);
      if (FILE* f = std::fopen(file3.c_str(), "wb")) std::fwrite(bytes.data(), 1, bytes.size(), f), std::fclose(f);
    }
    for (int i = 1; i < 4; ++i) {
      const std::string name = i == 3 ? row.entry3 : "Preset " + std::to_string(i);
      ASSERT_EQ(run("presets save Full " + std::to_string(i) + " --name '" + name + "'").code, 0);
    }
    if (row.readOnly3) {
      bytes = zelt::test::fileText(file3);
      ASSERT_EQ(bytes.rfind("[Full]\r\n", 0), 0u) << bytes.substr(0, 40);
      bytes.insert(8, "Readonly=1\r\n");
      if (FILE* f = std::fopen(file3.c_str(), "wb")) std::fwrite(bytes.data(), 1, bytes.size(), f), std::fclose(f);
    }
    std::string actions = "page 1001 click 2002 " + row.typed + " " + row.leave + " list";
    // Renamed: the later entry, or entry 1 when the later one is read-only.
    if (row.later >= 0)
      actions += (row.readOnly3 ? " choose 2139 PresetList1" : "") + std::string(" type 2145 Renamed ") + row.leave +
                 " list";
    auto r = run("sheet Full --set rdmPresetNo=2 " + actions + " cancel");
    ASSERT_EQ(r.code, 0) << what << "\n" << r.out;
    const size_t first = r.out.find("\npages:");
    ASSERT_NE(first, std::string::npos) << what << "\n" << r.out;
    if (row.later < 0) {
      EXPECT_EQ(r.out.find(said), std::string::npos) << what << "\n" << r.out;
      EXPECT_EQ(r.out.find(open), std::string::npos) << what << "\n" << r.out;
      continue;
    }
    // The first leave: said once, the dialog still open on the later entry.
    const size_t message = r.out.find(said);
    const size_t shown = r.out.find(open);
    ASSERT_NE(message, std::string::npos) << what << "\n" << r.out;
    ASSERT_NE(shown, std::string::npos) << what << "\n" << r.out;
    EXPECT_LT(message, shown) << what << "\n" << r.out;
    EXPECT_EQ(r.out.find(said, message + 1), std::string::npos) << what << "\n" << r.out;
    const std::string n = std::to_string(row.later);
    // Moving off the applied entry 2 loads the later one.
    if (row.later != 2) {
      EXPECT_NE(r.out.find("IDC_MAINTENANCE_ICONLIST_2 -> IDC_MAINTENANCE_ICONLIST_" + n + "\n", message),
                std::string::npos)
          << what << "\n" << r.out;
    }
    const std::string dialog = r.out.substr(shown, first - shown);
    EXPECT_NE(controlLine(dialog, "2139").find("selection " + n + " \"PresetList" + n + "\" data " +
                                               std::to_string(119 + row.later)),
              std::string::npos)
        << what << "\n" << dialog;
    EXPECT_TRUE(shows(controlLine(dialog, "2145"), "enabled", "Preset 1")) << what << "\n" << dialog;
    // Renamed, the second leave closes the dialog.
    EXPECT_EQ(r.out.find(open, shown + 1), std::string::npos) << what << "\n" << r.out;
    const std::string listed = run("presets list Full").out;
    const std::string renamed = row.readOnly3 ? "1" : n, kept = row.readOnly3 ? n : "1";
    EXPECT_NE(listed.find("\n" + renamed + "\tRenamed\t"), std::string::npos) << what << "\n" << listed;
    EXPECT_NE(listed.find("\n" + kept + "\tPreset 1\t"), std::string::npos) << what << "\n" << listed;
  }
}

}  // namespace
