// zeltctl's commands are an interface: names, options, exit codes and the
// one-line reason on failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "zeltctl_run.h"
#include "zplat/host.h"
#include "read_stream.h"

namespace {

using zelt::test::Case;
using zelt::test::expectCases;
using zelt::test::Outcome;
using zelt::test::run;

// The least a model description needs to give a usable image: one feature.
constexpr const char* kOneFeature = "*OpenUI *ZLD_dmColor: PickOne\n*DefaultZLD_dmColor: DMCOLOR_1\n*ZLD_dmColor DMCOLOR_1: \"\"\n*CloseUI: *ZLD_dmColor\n";

TEST(Zeltctl, CommandsAndExitCodes) {
  std::string model = zplat::rootDir() + "/sample.zmd";
  std::ofstream(model) << "*ModelName: \"Sample\"\n" << kOneFeature;
  std::string dm = zplat::rootDir() + "/default.dm", merged = zplat::rootDir() + "/merged.dm";
  std::string tiny = zplat::rootDir() + "/tiny.dm";
  std::ofstream(tiny) << "not a DEVMODE";
  const Case cases[] = {
      {"--version", 0, "zeltctl "},
      {"", 0, "platform root: " + zplat::rootDir()},
      {"printer list", 0, ""},
      {"printer add 'Office A' --model " + model, 0, "added printer Office A"},
      {"printer add 'Office B' --model " + model, 0, "added printer Office B"},
      {"printer list", 0, "Office A\nOffice B\n"},
      {"printer add X", 2, "zeltctl: printer add needs --model FILE"},
      {"printer add --model " + model, 2, "zeltctl: printer add needs a printer name"},
      {"printer add X --model /no/such/file", 1, "zeltctl: cannot read the model description"},
      {"printer add X --model", 2, "zeltctl: --model needs a file"},
      {"printer add $(printf 'x%.0s' $(seq 1 300)) --model " + model, 1, "zeltctl: a printer name must have"},
      {"context 'Office A'", 0, "build 2: flags 0x0803, kind 0x80000000 (general), devmode mode 3, items 2034"},
      {"context 'Office A'", 0, "devmode yes, image 16360 bytes, cache hit"},
      {"context 'Office A' --reopen", 0, "build 2: flags 0x1803"},
      {"context 'Office A' --reopen", 0, "cache hit"},
      {"context 'Office A'", 0, "build 1: flags 0x0803, kind 0x80000000 (general), devmode mode 3"},
      {"context 'Office A' --mode 4", 0, "build 2: flags 0x0804, kind 0x80000000 (general), devmode mode 4, items 2034, "
                                         "devmode no, image no, cache hit"},
      {"context 'Office A' --mode x", 2, "zeltctl: --mode needs a devmode mode from 0 to 9"},
      {"context Nobody", 1, "zeltctl: no printer named Nobody"},
      {"context", 2, "zeltctl: context needs a printer name"},
      {"context 'Office A' --bogus", 2, "zeltctl: unexpected argument '--bogus'"},
      {"items", 0, "10434\trdmLockDstResolutionBoth\tu16\t2\t334\n"},
      {"items", 0, "55\trdmFuncSelectScale\tbit0/4\t1\t436\n"},
      {"items dmOrientation", 0, "7\tdmOrientation\ti16\t1\t76\n"},
      {"items 10012", 0, "store printer data [OPTION] RAM"},
      {"items 46", 0, "value list 190 entries"},
      {"items rdmNoSuchItem", 1, "zeltctl: no item named or numbered 'rdmNoSuchItem'"},
      {"items 7 8", 2, "zeltctl: unexpected argument '8'"},
      {"symbols ZLD_rdmJobBinder", 0, ": item 724"},
      {"symbols IDOKBUTTON", 0, "symbol 1 IDOKBUTTON"},
      {"symbols RDMJOBBINDER_OFF", 0, "value name RDMJOBBINDER_OFF: item 724, value id 0, stored 0"},
      {"symbols BF_rdmOutputOption3Type_0", 0, "bit-field name BF_rdmOutputOption3Type_0: item 10290, bit 0"},
      {"symbols ZLD_LockPaperSizeFreeMessage", 0, "string 10205"},
      {"symbols zld_rdmjobbinder", 1, "zeltctl: no symbol, value name or item named 'zld_rdmjobbinder'"},
      {"symbols", 2, "zeltctl: symbols needs a name"},
      {"devmode default 'Office A' -o " + dm, 0, "wrote the default DEVMODE of Office A"},
      {"devmode show " + dm, 0, "  signature          \"ZELT\"\n"},
      {"devmode show " + dm, 0, "    35 rdmMachineID                             109\n"},
      {"devmode merge 'Office A' " + dm + " -o " + merged, 0, "(1236 bytes)"},
      {"devmode show " + merged, 0, "  section bases      0 1236 6500\n"},
      {"devmode show " + tiny, 1, "zeltctl: " + tiny + " holds 13 bytes; a DEVMODE needs at least 72"},
      {"devmode merge 'Office A' " + tiny + " -o " + merged, 1, "a DEVMODE needs at least 72"},
      {"devmode default Nobody -o " + merged, 1, "zeltctl: no printer named Nobody"},
      {"devmode default 'Office A'", 2, "zeltctl: devmode default needs -o FILE"},
      {"devmode merge 'Office A' -o " + merged, 2, "zeltctl: devmode merge needs a printer name and a file"},
      {"devmode show", 2, "zeltctl: devmode show needs a file"},
      {"devmode", 2, "zeltctl: devmode needs default, show or merge"},
      {"paths 'Office A'", 0, "printer section name         Office A\n"},
      {"paths 'Office A'", 0, "per-printer ini              C:\\_zelt\\TV76D170.ini\n"},
      {"paths 'Office A'", 0, "driver folder                C:\\"},
      {"paths Nobody", 1, "zeltctl: no printer named Nobody"},
      {"paths", 2, "zeltctl: paths needs a printer name"},
      {"frobnicate", 2, "zeltctl: unknown command 'frobnicate'"},
  };
  expectCases(cases);
}

// Every command has help that names its usage and one example, reached the
// three ways; the overview names the root variable and the exit codes.
TEST(Zeltctl, HelpForEveryCommand) {
  const Outcome overview = run("--help");
  ASSERT_EQ(overview.code, 0);
  EXPECT_NE(overview.out.find("ZELT_PLATFORM_ROOT"), std::string::npos);
  EXPECT_NE(overview.out.find("  2  a bad command line"), std::string::npos);
  // Each command line of the overview has help of its own.
  size_t commands = 0;
  for (size_t at = overview.out.find("\ncommands:\n"); at != std::string::npos;) {
    const size_t line = at + 1, end = overview.out.find('\n', line);
    at = end;
    const std::string text = overview.out.substr(line, end - line);
    if (text.rfind("   ", 0) == 0 || text == "commands:") continue;  // a brief of its own line
    if (text.rfind("  ", 0) != 0) break;
    const std::string usage = text.substr(2, text.find("  ", 2) - 2);
    std::string words = usage.substr(0, usage.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ[-"));
    while (!words.empty() && words.back() == ' ') words.pop_back();
    ++commands;
    for (const std::string& way : {"help " + words, words + " --help"}) {
      const Outcome r = run(way);
      EXPECT_EQ(r.code, 0) << way << "\n" << r.out;
      EXPECT_EQ(r.out.rfind("usage: zeltctl " + words, 0), 0u) << way << "\n" << r.out;
      EXPECT_NE(r.out.find("\nexample:\n  zeltctl " + words), std::string::npos) << way << "\n" << r.out;
    }
  }
  EXPECT_GE(commands, 28u);
  const Case cases[] = {
      {"settings set Q dmCopies=2 --help", 0, "usage: zeltctl settings set PRINTER NAME=VALUE ...\n"},
      {"help settings", 0, "  settings load PRINTER FILE [-o DEVMODE]"},
      {"help frob", 2, "zeltctl: no command named 'frob'"},
      {"frob", 2, "zeltctl: unknown command 'frob' (zeltctl --help lists the commands)"},
  };
  expectCases(cases);
  // An unknown command is one line on standard error, nothing else.
  EXPECT_EQ(run("frob 2>&1 >/dev/null | wc -l").out, "1\n");
}

// The emulated machine: keys shown as the file holds them, changes checked
// by the file's own reader, a refused one changing nothing.
TEST(Zeltctl, MachineShowAndSet) {
  const Case cases[] = {
      {"machine show", 0, "\nisAdmin=0\nuserName=user\n"},
      {"machine set isAdmin=1 userName=alice", 0, "isAdmin=1\nuserName=alice\n"},
      {"machine show", 0, "\nisAdmin=1\nuserName=alice\n"},
      {"machine set userName=bob isAdmin=2", 1, "zeltctl: isAdmin: not 0, 1, true or false; nothing changed"},
      {"machine set computerName=" + std::string(16, 'c'), 1, "computerName: too long"},
      {"machine set noSuchKey=1", 1, "zeltctl: the machine has no key noSuchKey; nothing changed"},
      {"machine show", 0, "\nuserName=alice\n"},
      {"machine set isAdmin", 2, "zeltctl: 'isAdmin' is not KEY=VALUE"},
      {"machine set", 2, "zeltctl: machine set needs at least one KEY=VALUE"},
      {"machine", 2, "zeltctl: machine needs show or set"},
  };
  expectCases(cases);
  EXPECT_EQ(zplat::machine().userName, u"alice");
  // A malformed file: the defaults are shown, and said to be.
  std::ofstream(zplat::rootDir() + "/machine.ini") << "isAdmin=7\nend\n";
  const Outcome r = run("machine show");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("machine.ini (malformed: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nisAdmin=0\n"), std::string::npos) << r.out;
  ASSERT_TRUE(zplat::resetMachine());
}

TEST(Zeltctl, ModelLintAndDump) {
  std::string dir = zplat::rootDir();
  std::ofstream(dir + "/good.zmd") << "*% fine\n*FileVersion: 9.00\n" << kOneFeature;
  std::ofstream(dir + "/bad.zmd") << "*FileVersion: 9.00\n*Nonsense: 1\n*CloseUI  \n*FileVersion: 9.10";
  std::ofstream(dir + "/empty.zmd") << "";
  std::ofstream(dir + "/img.zmd") << "*FileVersion: 9.00\n*UIResDLLName: \"r.dll\"\n" << kOneFeature;
  const Case cases[] = {
      {"model lint " + dir + "/good.zmd", 0, "statements read 5, taken 5, refused or unknown 0; syntax errors 0\n"},
      {"model lint " + dir + "/bad.zmd", 1, "statements read 2, taken 1, refused or unknown 1; syntax errors 1\n"},
      {"model lint " + dir + "/bad.zmd", 1, dir + "/bad.zmd:2: unknown keyword \"Nonsense\"\n"},
      {"model lint " + dir + "/bad.zmd", 1, dir + "/bad.zmd:3: \":\" or an option must follow the keyword"},
      {"model lint " + dir + "/bad.zmd", 1, dir + "/bad.zmd:4: the last statement has no end of line"},
      {"model lint " + dir + "/bad.zmd", 1, "zeltctl: 3 findings in " + dir + "/bad.zmd"},
      {"model dump " + dir + "/good.zmd", 0, "zelt-model-dump 1\nfile-version \"9.00\"\n"},
      {"model dump " + dir + "/bad.zmd", 0, "file-version \"9.00\"\n"},
      {"model dump " + dir + "/empty.zmd", 1, "zeltctl: " + dir + "/empty.zmd is empty"},
      {"model lint /no/such.zmd", 1, "zeltctl: cannot read the model description /no/such.zmd"},
      {"model dump", 2, "zeltctl: model dump needs a file"},
      {"model dump a b", 2, "zeltctl: unexpected argument 'b'"},
      {"model", 2, "zeltctl: model needs 'lint FILE', 'dump FILE', 'compile FILE [-o FILE.BCS]' or 'check FILE.BCS [--dump]'"},
      {"model frob x", 2, "zeltctl: model needs 'lint FILE', 'dump FILE'"},
      {"model compile " + dir + "/img.zmd", 0, dir + "/img.BCS: 16376 bytes, built in "},
      {"model check " + dir + "/img.BCS", 0, dir + "/img.BCS: valid model image of 16376 bytes\n"},
      {"model check " + dir + "/img.BCS --dump", 0, "zelt-image-dump 1\nfile-version \"9.00\"\n"},
      {"model check " + dir + "/img.BCS -x", 2, "zeltctl: unexpected argument '-x'"},
      {"model check " + dir + "/good.zmd", 1, "too short for a model image"},
      {"model compile " + dir + "/empty.zmd", 1, "zeltctl: " + dir + "/empty.zmd is empty"},
  };
  expectCases(cases);
  // The dump of a file is the same every time.
  EXPECT_EQ(run("model dump " + dir + "/bad.zmd").out, run("model dump " + dir + "/bad.zmd").out);
}

}  // namespace

namespace {

// On the full sample: the features with what the rules disable, a change the
// rules refuse and one whose transact completes it.
TEST(Zeltctl, SettingsShowAndSet) {
  ASSERT_EQ(run(std::string("printer add Full --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  // A model whose rules exclude its own default colour.
  const std::string excluding = zplat::rootDir() + "/excluding.zmd";
  std::ofstream(excluding) << "*FileVersion: 9.00\n*OpenUI *ZLD_dmColor: PickOne\n*DefaultZLD_dmColor: DMCOLOR_2\n"
                              "*ZLD_dmColor DMCOLOR_1: \"\"\n*ZLD_dmColor DMCOLOR_2: \"\"\n*CloseUI: *ZLD_dmColor\n"
                              "*Judge 1=Always: ZLD_dmCopies >= 0\n*Item 1=NoColour: { { DMCOLOR_2 Always NULL NULL } }\n"
                              "*Exclusive: { { ZLD_dmColor NULL NULL NoColour NULL NULL NULL NULL } }\n";
  ASSERT_EQ(run("printer add Excluding --model " + excluding).code, 0);
  const Case cases[] = {
      {"settings show Full", 0, "ZLD_dmCopies [Numeric] = 1\n  1 to 999\n"},
      // The finisher staples; its default punch position needs the second
      // punch unit, which is not installed.
      {"settings show Full", 0, "ZLD_rdmFuncSelectStaple [Boolean] = False\n"},
      {"settings show Full", 0, "ZLD_rdmFuncSelectPunch [Boolean] = False  (disabled now)\n"},
      {"settings show Full", 0, " TOP2 RIGHT2 RDMSTAPLETYPE_68(disabled)\n"},
      {"settings set Full dmCopies=5", 0,
       "ZLD_dmCopies = 5\n  transact: dmCollate := DMCOLLATE_1\n  moved: dmCollate DMCOLLATE_0 -> DMCOLLATE_1\n"},
      // The resolution judge reads the new resolution and recomputes the
      // paper items when a rule reads it.
      {"settings set Full ZLD_rdmDstResolutionW=RDMDSTRESOLUTIONW_1200", 0,
       "  moved: dmPrintQuality DMPRINTQUALITY_600 -> DMPRINTQUALITY_1200\n"},
      {"settings set Full ZLD_rdmDstResolutionW=RDMDSTRESOLUTIONW_1200", 0, "  moved: rdmSrcPaperLengthDot 7016 -> 14031\n"},
      {"settings set Full ZLD_rdmFuncSelectPunch=True dmCopies=2", 1,
       "ZLD_rdmFuncSelectPunch = True\n  refused: the rules exclude it now\n"},
      {"settings set Full ZLD_rdmFuncSelectPunch=True dmCopies=2", 1,
       "zeltctl: ZLD_rdmFuncSelectPunch=True refused: the rules exclude it now"},
      {"settings set Full dmScale=10", 1, "zeltctl: ZLD_dmScale takes a number from 25 to 400"},
      {"settings set Full dmCopies=many", 1, "zeltctl: ZLD_dmCopies takes a number"},
      {"settings set Full dmOrientation=DMCOLOR_1", 1, "zeltctl: DMCOLOR_1 is not a value of ZLD_dmOrientation"},
      {"settings set Full nothing=1", 1, "zeltctl: no setting named 'nothing'\n"},
      {"settings set Full dmCopies", 2, "zeltctl: 'dmCopies' is not NAME=VALUE"},
      {"settings set Full", 2, "zeltctl: settings set needs at least one NAME=VALUE"},
      {"settings check Full", 0, "0 findings\n"},
      {"settings check Excluding", 1, "refused dmColor = DMCOLOR_2 (check 0)\n1 finding\n"},
      {"settings check Full Excluding", 2, "zeltctl: settings check takes one printer name"},
      {"settings show Nobody", 1, "zeltctl: no printer named Nobody"},
      {"settings", 2, "zeltctl: usage: zeltctl settings show|check PRINTER"},
  };
  expectCases(cases);
}

// One naming rule in every command: a setting by item name or ZLD_ symbol,
// a value by the name the tables give it; values print with those names.
TEST(Zeltctl, NamesWhereAPersonWantsThem) {
  ASSERT_EQ(run(std::string("printer add Full --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const std::string dm = zplat::rootDir() + "/names.devmode";
  ASSERT_EQ(run("devmode default Full -o " + dm).code, 0);
  const std::string copies = "symbol 16 ZLD_dmCopies: item 12 dmCopies\n";
  const Case cases[] = {
      {"symbols dmCopies", 0, copies},
      {"symbols ZLD_dmCopies", 0, copies},
      {"items ZLD_dmCopies", 0, "12\tdmCopies\ti16\t1\t86\nsymbol 16 ZLD_dmCopies\n"},
      {"settings set Full dmPaperSize=A3 ZLD_dmOrientation=landscape", 0,
       "ZLD_dmPaperSize = A3 (8)\nZLD_dmOrientation = LANDSCAPE (2)\n"},
      {"settings set Full dmPaperSize=DMPAPERSIZE_8", 0, "ZLD_dmPaperSize = A3 (8)\n"},
      // Checked before any applies: the good first change is not run.
      {"settings set Full dmCopies=3 dmPaperSize=A9", 1, "zeltctl: A9 is not a value of ZLD_dmPaperSize"},
      {"settings set Full rdmUserID=ABCDEFGHIJ", 0, "ZLD_rdmUserID = \"ABCDEFGH\"\n"},
      {"settings set Full rdmUserID=ABCDEFGHIJ", 0, "zeltctl: warning: ZLD_rdmUserID holds \"ABCDEFGH\": the text was cut"},
      {"store set Full ZLD_rdmPrnMethod=RDMPRNMETHOD_2", 0, "stored: rdmPrnMethod = RDMPRNMETHOD_2\n"},
      {"whatif Full TRAY ZLD_rdmSourceOptionTypeLCT1=1", 0, "  11 \"LCT\"\n"},
      {"devmode show " + dm + " dmPaperSize ZLD_dmOrientation dmPaperLength rdmMediaType", 0,
       "public part (220 bytes):\n  dmOrientation      PORTRAIT (1)\n  dmPaperSize        A4 (9)\n"
       "  dmPaperLength      2970 (0.1 mm)\nitems:\n    54 rdmMediaType                             SPECIAL (258)\n"},
      {"devmode show " + dm + " dmNothing", 1, "zeltctl: no setting named 'dmNothing'\n"},
      {"store set Full --printer-sheet rdmPrinterMemory=8192", 1, "act as one with: zeltctl machine set isAdmin=1"},
  };
  expectCases(cases);
  EXPECT_EQ(run("settings set Full dmCopies=3 dmPaperSize=A9").out.find("ZLD_dmCopies"), std::string::npos);
}

// Every command words a missing printer and a misnamed setting alike, with
// the same exit status; values and items print by name wherever the tables
// have one; a report lists only what changed.
TEST(Zeltctl, OneWordingForEveryCommand) {
  ASSERT_EQ(run(std::string("printer add Full --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const std::string dm = zplat::rootDir() + "/words.devmode", out = zplat::rootDir() + "/words.zelt";
  ASSERT_EQ(run("devmode default Full -o " + dm).code, 0);
  const std::string near = "no setting named 'dmpapersize' (did you mean 'dmPaperSize'?)";
  const Case cases[] = {
      {"print Nope -o " + out, 1, "zeltctl: no printer named Nope\n"},
      {"pdev Nope", 1, "zeltctl: no printer named Nope\n"},
      // An unknown setting is a failure of the work, as in settings set.
      {"print Full -o " + out + " --set dmpapersize=A4", 1, "zeltctl: " + near + "\n"},
      {"settings set Full dmpapersize=A4", 1, "zeltctl: " + near + "\n"},
      {"store set Full dmpapersize=A4", 1, "zeltctl: " + near + "; nothing stored\n"},
      {"whatif Full TRAY dmpapersize=A4", 1, "zeltctl: " + near + "\n"},
      {"devmode show " + dm + " dmpapersize", 1, "zeltctl: " + near + "\n"},
      {"store set Full zld_dmcopies=2", 1, "(did you mean 'ZLD_dmCopies'?)"},
      {"settings set Full dmNothing=1", 1, "zeltctl: no setting named 'dmNothing'\n"},
      // Choices by the names a person types, as the current value shows.
      {"settings show Full", 0, "ZLD_dmOrientation [PickOne] = PORTRAIT (1)\n  PORTRAIT LANDSCAPE\n"},
      {"settings show Full", 0, "ZLD_dmPaperSize [PickPage] = A4 (9)\n  A3 A4 A5 JISB4 JISB5 LETTER LEGAL "},
      {"settings show Full", 0, " THIN LABELS ENVELOPE "},
      // An item without a name in the item table goes by its ZLD_ symbol.
      {"settings set Full dmOrientation=landscape", 0,
       "  transact: ZLD_IDC_BASIC_STATIC_PREVIEW := IDC_BASIC_STATIC_PREVIEW_2\n"},
      // A filter that leaves a part empty prints no heading for it.
      {"devmode show " + dm + " rdmMediaType", 0, "items:\n    54 rdmMediaType "},
  };
  expectCases(cases);
  EXPECT_EQ(run("devmode show " + dm + " rdmMediaType").out.find("public part"), std::string::npos);
  EXPECT_EQ(run("settings set Full dmOrientation=landscape").out.find("item 1593"), std::string::npos);
  EXPECT_EQ(run("settings show Full").out.find("DMPAPERSIZE_8 "), std::string::npos);
  // Landscape renames the staple positions but moves no staple setting: the
  // sheet's change list leaves it out.
  const auto sheet = run("sheet Full page 1002 choose 3318 'Landscape' cancel");
  EXPECT_NE(sheet.out.find("  changed: dmOrientation PORTRAIT (1) -> LANDSCAPE (2)\n"), std::string::npos) << sheet.out;
  EXPECT_EQ(sheet.out.find("rdmStapleType"), std::string::npos) << sheet.out;
  // state names each marker once: the language section's is told apart.
  const auto state = run("state Full");
  std::map<std::string, int> lines;
  size_t at = 0;
  for (size_t end; (end = state.out.find('\n', at)) != std::string::npos; at = end + 1)
    ++lines[state.out.substr(at, std::min<size_t>(33, end - at))];
  for (const auto& [line, count] : lines) EXPECT_EQ(count, 1) << line << "\n" << state.out;
  EXPECT_NE(state.out.find("user [us]  LocalLowCorrectDone"), std::string::npos) << state.out;
}

// What-if: the TRAY values follow the installed tray options, after a
// DEVMODE and changes; bad names and files give one line.
TEST(Zeltctl, WhatIfFollowsTheTrayOptions) {
  ASSERT_EQ(run(std::string("printer add Full --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const std::string dir = zplat::rootDir();
  ASSERT_EQ(run("devmode default Full -o " + dir + "/default.devmode").code, 0);
  std::ofstream(dir + "/short.devmode") << "too short";
  const std::string standard = "can be chosen now:\n  7 \"ALL\"\n  1 \"TRAY1\"\n  3 \"TRAY2\"\n";
  const Case cases[] = {
      {"whatif Full TRAY", 0, "TRAY (setting 13 dmDefaultSource) on Full: 4 of 7 values can be chosen now\n"},
      {"whatif Full TRAY", 0, standard + "  4 \"MANUAL\"\ncannot be chosen now:\n"},
      {"whatif Full TRAY rdmSourceOptionTypeLCT1=1", 0, standard + "  11 \"LCT\"\n  4 \"MANUAL\"\ncannot"},
      {"whatif Full TRAY rdmSourceOptionTypeLCT1=0", 0, standard + "  4 \"MANUAL\"\ncannot be chosen now:\n"},
      {"whatif Full TRAY rdmSourceOptionTypeManual=0", 0, standard + "cannot be chosen now:\n"},
      {"whatif Full tray --devmode " + dir + "/default.devmode rdmSourceOptionTypeBank=1", 0,
       standard + "  2 \"TRAY3\"\n  256 \"TRAY4\"\n  4 \"MANUAL\"\ncannot be chosen now:\n  11 \"LCT\"\n"},
      {"whatif Full STAPLE", 0, "  0 \"OFF\" (off)\n"},
      {"whatif Full NOPE", 1, "zeltctl: no PJL command named NOPE\n"},
      {"whatif Full COPIES", 1, "zeltctl: COPIES has no value list"},
      {"whatif Full TRAYPAPER1", 1, "zeltctl: TRAYPAPER1 is not a job command"},
      {"whatif Full FORCEFEED", 1, "zeltctl: FORCEFEED is not a job command"},
      {"whatif Nobody TRAY", 1, "zeltctl: no printer named Nobody"},
      {"whatif Full TRAY --devmode " + dir + "/short.devmode", 1, "holds 9 bytes; a DEVMODE needs at least 72"},
      {"whatif Full TRAY --devmode", 2, "zeltctl: --devmode needs a file"},
      {"whatif Full TRAY nothing=1", 1, "zeltctl: no setting named 'nothing'"},
      {"whatif Full TRAY rdmSourceOptionTypeLCT1=7", 1, "zeltctl: 7 is outside"},
      {"whatif Full", 2, "zeltctl: usage: zeltctl whatif PRINTER COMMAND"},
      {"whatif Full TRAY --fast", 2, "zeltctl: unexpected argument '--fast'"},
  };
  expectCases(cases);
}

// The table lists "TRAY3" twice (the same tray under either of two
// options): it is one value, shown once, on the side the options decide.
TEST(Zeltctl, WhatIfShowsEachValueOnceOnOneSide) {
  ASSERT_EQ(run(std::string("printer add Full --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  struct Side {
    std::string changes, header, can, cannot;
  };
  const std::string base = "  7 \"ALL\"\n  1 \"TRAY1\"\n  3 \"TRAY2\"\n";
  const Side cases[] = {
      {"", "4 of 7 values", base + "  4 \"MANUAL\"\n", "  2 \"TRAY3\"\n  256 \"TRAY4\"\n  11 \"LCT\"\n"},
      {"rdmSourceOptionTypeManual=0 rdmSourceOptionTypeLCT2=1", "4 of 7 values", base + "  2 \"TRAY3\"\n",
       "  256 \"TRAY4\"\n  11 \"LCT\"\n  4 \"MANUAL\"\n"},
      {"rdmSourceOptionTypeLCT2=1 rdmSourceOptionTypeBank=1", "6 of 7 values",
       base + "  2 \"TRAY3\"\n  256 \"TRAY4\"\n  4 \"MANUAL\"\n", "  11 \"LCT\"\n"},
  };
  for (const Side& c : cases) {
    const Outcome r = run("whatif Full TRAY " + c.changes);
    EXPECT_EQ(r.code, 0) << c.changes << "\n" << r.out;
    EXPECT_NE(r.out.find(": " + c.header + " can be chosen now\n"), std::string::npos) << c.changes << "\n" << r.out;
    EXPECT_NE(r.out.find("can be chosen now:\n" + c.can + "cannot be chosen now:\n" + c.cannot), std::string::npos)
        << c.changes << "\n" << r.out;
  }
}

}  // namespace

namespace {

// A whole export of the full sample loads back; the file's bytes are what
// the driver wrote; bad files and arguments give one line and a non-zero
// status.
TEST(Zeltctl, SettingsSaveAndLoad) {
  ASSERT_EQ(run(std::string("printer add Full --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const std::string dir = zplat::rootDir();
  const std::string file = dir + "/export.rst";
  Outcome saved = run("settings save Full " + file);
  ASSERT_EQ(saved.code, 0) << saved.out;
  std::ifstream in(file, std::ios::binary);
  std::string text = zelt::test::ReadStream(in);
  EXPECT_EQ(text.rfind("[ZELT ", 0), 0u) << "filed under the driver name";
  EXPECT_NE(text.find("\r\nRstVersion=330\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\ndmCopies=1\r\n"), std::string::npos);
  EXPECT_EQ(text.find("rdmJOBPassword"), std::string::npos) << "an export leaves out the passwords";

  // A change in the file comes back as a change.
  std::string changed = text;
  changed.replace(changed.find("\r\ndmCopies=1\r\n"), 14, "\r\ndmCopies=4\r\n");
  std::ofstream(dir + "/changed.rst", std::ios::binary) << changed;
  Outcome loaded = run("settings load Full " + dir + "/changed.rst -o " + dir + "/out.devmode");
  EXPECT_EQ(loaded.code, 0) << loaded.out;
  EXPECT_NE(loaded.out.find("accepted\n"), std::string::npos) << loaded.out;
  EXPECT_NE(loaded.out.find("  changed: dmCopies 1 -> 4\n"), std::string::npos) << loaded.out;
  EXPECT_EQ(std::filesystem::file_size(dir + "/out.devmode"), 1236u);

  std::string other = text;
  other.replace(other.find("RstMachine="), 11, "RstMachine=9");
  std::ofstream(dir + "/other.rst", std::ios::binary) << other;
  std::ofstream(dir + "/empty.rst", std::ios::binary) << "";
  std::ofstream(dir + "/junk.rst", std::ios::binary) << std::string("\0\xff[\r\n=\n", 7);
  const Case cases[] = {
      {"settings save Full " + dir + "/lang.rst --language", 0, "saved the settings of Full"},
      {"settings load Full " + dir + "/other.rst", 1, "refused: the file's machine, display language or settings version"},
      {"settings load Full " + dir + "/empty.rst", 1, "zeltctl: " + dir + "/empty.rst was not loaded"},
      {"settings load Full " + dir + "/junk.rst", 1, "was not loaded"},
      {"settings load Full " + dir + "/missing.rst", 1, "zeltctl: cannot read " + dir + "/missing.rst"},
      {"settings load Nobody " + file, 1, "zeltctl: no printer named Nobody"},
      {"settings load Full", 2, "zeltctl: usage: zeltctl settings load PRINTER FILE [-o DEVMODE]"},
      {"settings save Full " + file + " --bad", 2, "zeltctl: unexpected argument '--bad'"},
      {"settings load Full " + file + " -o", 2, "zeltctl: -o needs a file"},
  };
  expectCases(cases);
  // The language export keeps its settings under the display language's code.
  std::ifstream lang(dir + "/lang.rst", std::ios::binary);
  std::string langText = zelt::test::ReadStream(lang);
  EXPECT_EQ(langText.rfind("[us]\r\n", 0), 0u) << langText.substr(0, 40);
}

// A setting stored by `store set` is what `store show` reads back, on a
// document sheet and (for an administrator) on a printer sheet; a preset
// saved by `presets save` loads back, its file read again.
TEST(Zeltctl, StoreAndPresets) {
  ASSERT_EQ(run(std::string("printer add Full --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const std::string dir = zplat::rootDir();
  const Case cases[] = {
      {"store set Full rdmPrnMethod=RDMPRNMETHOD_2", 0, "stored: rdmPrnMethod = RDMPRNMETHOD_2\n"},
      {"store show Full", 0, "per-printer ini settings:\n  rdmPrnMethod = RDMPRNMETHOD_2\n"},
      {"store set Full rdmPrnMethod=1 wdmChapterMax=3", 0, "stored: wdmChapterMax = 3\n"},
      // The chapter table as loaded: the limit read from the ini first.
      {"store show Full", 0, "chapters: ChapterMax 3, ChapterTrayMax 0, wdmChapterNum 0\n  chapter use trays 0:"},
      // A bit of a packed value is stored through its group's value.
      {"store set Full rdmActionProof=1", 0, "stored: rdmActionProof = 1\n"},
      {"store show Full", 0, "  rdmActionProof = 1\n"},
      {"store set Full rdmActionProof=2", 1, "zeltctl: 2 is outside rdmActionProof's range 0 to 1"},
      {"store show Full", 0, "  rdmPrnMethod = RDMPRNMETHOD_1\n"},
      // Printer data needs an administrator's handle; nothing is written.
      {"store set Full --printer-sheet rdmPrinterMemory=8192", 1,
       "zeltctl: the printer data of Full can be written only by an administrator (access denied)"},
      {"store show Full", 0, "  rdmPrinterMemory = 0\n"},
      {"store set Full rdmNoSuch=1", 1, "zeltctl: no setting named 'rdmNoSuch'"},
      {"store set Full rdmPrnMethod=BOGUS", 1, "zeltctl: 'BOGUS' is no value of rdmPrnMethod"},
      {"store set Full rdmPrnMethod=99", 1, "zeltctl: 99 is no value of rdmPrnMethod"},
      {"store set Full wdmChapterMax=256", 1, "zeltctl: 256 is outside wdmChapterMax's range 0 to 255"},
      {"store set Full wdmChapterMax=3x", 1, "zeltctl: '3x' is not a number"},
      {"store set Full rdmPrinterMemory=1", 1, "zeltctl: rdmPrinterMemory is a printer setting (stored with --printer-sheet)"},
      {"store set Full dmCopies=2", 1, "zeltctl: dmCopies is kept in no store"},
      {"store set Full wdmOvlPath=" + std::string(1100, 'x'), 1, "is too long for wdmOvlPath"},
      {"store set Full", 2, "zeltctl: usage: zeltctl store set PRINTER [--printer-sheet] NAME=VALUE ..."},
      {"store set Nobody rdmPrnMethod=1", 1, "zeltctl: no printer named Nobody"},
      {"store show Nobody", 1, "zeltctl: no printer named Nobody"},
      {"store show", 2, "zeltctl: usage: zeltctl store show PRINTER"},
      {"store bogus Full", 2, "zeltctl: usage: zeltctl store show PRINTER"},
      // The bad change after a good one commits neither.
      {"store set Full wdmChapterMax=5 rdmPrnMethod=BOGUS", 1, "no value of rdmPrnMethod"},
      {"store show Full", 0, "  wdmChapterMax = 3\n"},
      {"presets list Full", 0, "count 0\n0\t\t-\t-\n"},
      // An entry past the list's end would leave the ones before it without a file.
      {"presets save Full 3 --name Mine", 1,
       "zeltctl: preset 3 is past the end of the list, which holds 0 entries: save entry 0 to add one"},
      {"presets list Full", 0, "count 0\n"},
      {"presets save Full 0 --name Mine --comment 'first one'", 0, "saved preset 0 \"Mine\" to C:\\_zelt\\user0000.rst"},
      {"presets list Full", 0, "count 1\n0\tMine\tC:\\_zelt\\user0000.rst\tread-only\n"},
      {"store show Full", 0, "  0: C:\\_zelt\\user0000.rst \"Mine\"\n"},
      {"presets load Full 0 -o " + dir + "/preset.dm", 0, "  changed: wdmPresetName \"\" -> \"Mine\"\n"},
      {"presets load Full 0", 0, "  changed: wdmPresetComment \"\" -> \"first one\"\n"},
      {"presets load Full 7", 1, "zeltctl: preset 7 of Full has no file"},
      {"presets load Full 16", 2, "zeltctl: '16' is no preset entry (0 to 15)"},
      {"presets load Full -1", 2, "zeltctl: unexpected argument '-1'"},
      {"presets save Full x", 2, "zeltctl: 'x' is no preset entry (0 to 15)"},
      {"presets save Full 3 --name " + std::string(40, 'n'), 1, "is too long for --name (at most 36 characters)"},
      {"presets save Full 3 --name", 2, "zeltctl: --name needs a text"},
      {"presets load Nobody 3", 1, "zeltctl: no printer named Nobody"},
      // The list operations by entry number; entry 0 is never written.
      {"presets add Full 'C:\\_zelt\\user0000.rst' --name Again", 0, "added preset 1 Again: C:\\_zelt\\user0000.rst\n"},
      {"presets add Full 'C:\\_zelt\\user0000.rst' --comment other", 0, "added preset 2 Mine: C:\\_zelt\\user0000.rst\n"},
      {"presets move Full 2 1", 0, "moved preset 2 to 1\n"},
      {"presets list Full", 0, "count 3\n0\tMine\tC:\\_zelt\\user0000.rst\tread-only\n1\tMine\t"},
      {"presets rename Full 0 X", 1, "zeltctl: entry 0 is the printer's default: it keeps its name"},
      {"presets rename Full 2 Renamed", 0, "renamed preset 2 to Renamed\n"},
      {"presets delete Full 1", 0, "deleted preset 1 (its file C:\\_zelt\\user0000.rst stays)\n"},
      {"presets list Full", 0, "count 2\n0\tMine\tC:\\_zelt\\user0000.rst\tread-only\n1\tRenamed\tC:\\_zelt\\user0000.rst\twritable\n"},
      {"presets delete Full 0", 1, "zeltctl: entry 0 is the printer's default: it cannot be deleted"},
      {"presets move Full 1 5", 1, "zeltctl: the list holds 2 entries"},
      {"presets move Full 0 1", 1, "zeltctl: entry 0 is the printer's default: it stays where it is"},
      {"presets add Full 'C:\\nope.rst'", 1, "zeltctl: 'C:\\nope.rst' does not exist"},
      {"presets add Full nope.rst", 2, "zeltctl: 'nope.rst' is no full path (drive letter, backslash)"},
      {"presets rename Full 1 " + std::string(40, 'n'), 2, "zeltctl: the name holds more than 36 characters"},
      {"presets list", 2, "zeltctl: usage: zeltctl presets list PRINTER"},
      {"presets", 2, "zeltctl: usage: zeltctl presets list|load|save|refresh|rebuild|add|move|delete|rename PRINTER ..."},
  };
  expectCases(cases);
  EXPECT_EQ(std::filesystem::file_size(dir + "/preset.dm"), 1236u);

  // The load reads the saved file: a value changed in it comes back.
  const std::string preset = dir + "/fs/C/_zelt/user0000.rst";
  std::ifstream in(preset, std::ios::binary);
  std::string text = zelt::test::ReadStream(in);
  ASSERT_NE(text.find("\r\nrdmFuncSelectScale=0\r\n"), std::string::npos);
  text.replace(text.find("\r\nrdmFuncSelectScale=0\r\n"), 24, "\r\nrdmFuncSelectScale=1\r\n");
  in.close();
  std::ofstream(preset, std::ios::binary) << text;
  Outcome loaded = run("presets load Full 0");
  EXPECT_EQ(loaded.code, 0) << loaded.out;
  EXPECT_NE(loaded.out.find("  changed: rdmFuncSelectScale 0 -> 1\n"), std::string::npos) << loaded.out;

  // An administrator stores printer data through the printer sheet.
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
  Outcome set = run("store set Full --printer-sheet rdmPrinterMemory=8192 rdmLock000InfoBitTray=1 rdmLockInfo3=1");
  EXPECT_EQ(set.code, 0) << set.out;
  EXPECT_NE(set.out.find("stored: rdmPrinterMemory = 8192\n"), std::string::npos) << set.out;
  Outcome shown = run("store show Full");
  EXPECT_EQ(shown.code, 0) << shown.out;
  EXPECT_NE(shown.out.find("printer data:\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("  rdmPrinterMemory = 8192\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("  rdmLock000InfoBitTray on\n    dmDefaultSource = "), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("locks: rdmLockInfoLockInfo = 0x00000008\n"), std::string::npos) << shown.out;
  Outcome wrong = run("store set Full --printer-sheet rdmPrnMethod=1");
  EXPECT_EQ(wrong.code, 1) << wrong.out;
  EXPECT_NE(wrong.out.find("zeltctl: rdmPrnMethod is a document setting (stored without --printer-sheet)"),
            std::string::npos)
      << wrong.out;
}

// Capabilities on the full sample: the paper lists side by side, bins,
// resolutions and extents; a bad DEVMODE file gives one line.
TEST(Zeltctl, CapsPrintsParallelLists) {
  ASSERT_EQ(run(std::string("printer add Full --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const std::string dir = zplat::rootDir();
  ASSERT_EQ(run("devmode default Full -o " + dir + "/default.devmode").code, 0);
  std::ofstream(dir + "/short.devmode") << "too short";
  // 72 bytes whose dmSize (bytes 68-69) says 48.
  std::string small(72, '\0');
  small[68] = 48;
  std::ofstream(dir + "/small.devmode", std::ios::binary) << small;
  const Case cases[] = {
      {"caps Full", 0, "papers 19 (sizes 19, names 19)\n      8   2970 x 4200"},
      {"caps Full", 0, "\n    384      0 x 0"},
      // The bin names come from the installed language library.
      {"caps Full", 0, "bins 7 (names 7)\n      7  Auto Tray Select\n      1  Tray 1\n"},
      {"caps Full", 0, "resolutions 3\n  300 x 300 dpi\n  600 x 600 dpi\n  1200 x 1200 dpi\n"},
      {"caps Full", 0, "minimum extent 900 x 1480 (0.1 mm)\nmaximum extent 3050 x 6000 (0.1 mm)\nlandscape angle 90\n"},
      {"caps Full --devmode " + dir + "/default.devmode", 0, "papers 19 (sizes 19, names 19)\n"},
      {"caps Full --devmode " + dir + "/short.devmode", 1, "zeltctl: " + dir + "/short.devmode holds 9 bytes; a DEVMODE needs at least 72"},
      {"caps Full --devmode " + dir + "/small.devmode", 1, "zeltctl: " + dir + "/small.devmode: dmSize 48 is below 72"},
      {"caps Full --devmode", 2, "zeltctl: --devmode needs a file"},
      {"caps Nobody", 1, "zeltctl: no printer named Nobody"},
      {"caps", 2, "zeltctl: caps needs a printer name"},
  };
  expectCases(cases);
}

// The graphics device of the full sample through the GDI simulator: the
// snapshot, GDIINFO and DEVINFO by name, the surface, hooks and bands.
TEST(Zeltctl, PdevPrintsTheDevice) {
  ASSERT_EQ(run(std::string("printer add Full --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const std::string dir = zplat::rootDir();
  ASSERT_EQ(run("devmode default Full -o " + dir + "/default.devmode").code, 0);
  std::ofstream(dir + "/short.devmode") << "too short";
  const Case cases[] = {
      {"pdev Full", 0, "snapshot.resolution 600\n"},
      {"pdev Full", 0, "GDIINFO.ulLogPixelsX 600\nGDIINFO.ulLogPixelsY 600\n"},
      {"pdev Full", 0, "GDIINFO.ulAspectXY 848\n"},
      {"pdev Full", 0, "GDIINFO.ulHTPatternSize 7\n"},
      {"pdev Full", 0, "DEVINFO.lfDefaultFont.lfFaceName "},
      {"pdev Full", 0, "hooks 0x"},
      {"pdev Full", 0, "\nbands "},
      {"pdev Full --devmode " + dir + "/default.devmode", 0, "GDIINFO.ulVersion 1280\n"},
      {"pdev Full --devmode " + dir + "/short.devmode", 1, "zeltctl: " + dir + "/short.devmode holds 9 bytes; a DEVMODE needs at least 72"},
      {"pdev Full --devmode", 2, "zeltctl: --devmode needs a file"},
      {"pdev Nobody", 1, "zeltctl: no printer named Nobody\n"},
      {"pdev", 2, "zeltctl: pdev needs a printer name"},
      {"pdev --help", 0, "example:\n  zeltctl pdev "},
  };
  expectCases(cases);
}

}  // namespace

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return zelt::test::ReadStream(in);
}

// Saving a queue's settings and loading them back changes nothing: what
// every import sets on its own is said as such, not as a change; a file cut
// short is accepted with a warning that counts the keys it lacks.
TEST(Zeltctl, SettingsRoundTripIsNeutral) {
  const std::string dir = zplat::rootDir();
  int models = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ZELT_MODELS_DIR)) {
    if (entry.path().extension() != ".zmd") continue;
    ++models;
    const std::string queue = entry.path().stem().string();
    SCOPED_TRACE(queue);
    ASSERT_EQ(run("printer add " + queue + " --model " + entry.path().string()).code, 0);
    const std::string file = dir + "/" + queue + ".rst";
    ASSERT_EQ(run("settings save " + queue + " " + file).code, 0);
    Outcome loaded = run("settings load " + queue + " " + file);
    EXPECT_EQ(loaded.code, 0) << loaded.out;
    EXPECT_NE(loaded.out.find(file + ": accepted\n"), std::string::npos) << loaded.out;
    EXPECT_EQ(loaded.out.find("changed:"), std::string::npos) << loaded.out;
    EXPECT_EQ(loaded.out.find("warning"), std::string::npos) << loaded.out;
    EXPECT_NE(loaded.out.find("\n0 settings changed by the file; "), std::string::npos) << loaded.out;
    EXPECT_NE(loaded.out.find("  set by the import itself: rdmPresetNo 0 -> -1\n"), std::string::npos) << loaded.out;
  }
  EXPECT_GE(models, 2);

  // The first 43 % of an export: most keys are gone.
  const std::string whole = readAll(dir + "/zelt-full.rst");
  std::ofstream(dir + "/cut.rst", std::ios::binary) << whole.substr(0, whole.size() * 43 / 100);
  Outcome cut = run("settings load zelt-full " + dir + "/cut.rst");
  EXPECT_EQ(cut.code, 0) << cut.out;
  int missing = 0, wanted = 0;
  const size_t at = cut.out.find("  warning: ");
  ASSERT_NE(at, std::string::npos) << cut.out;
  ASSERT_EQ(std::sscanf(cut.out.c_str() + at, "  warning: %d of the %d settings an import reads have no key in the file",
                        &missing, &wanted),
            2)
      << cut.out;
  EXPECT_GT(missing, wanted / 2);
  EXPECT_LT(missing, wanted);
}

// Files that are no settings file, folders and oversized files are refused
// with the reason that fits; a warning without its text names its number.
TEST(Zeltctl, SettingsFileReasons) {
  ASSERT_EQ(run(std::string("printer add Full --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const std::string dir = zplat::rootDir();
  std::ofstream(dir + "/empty.rst", std::ios::binary) << "";
  std::ofstream(dir + "/junk.rst", std::ios::binary) << std::string("\x13\xf7\0\xff\x80[x\r\n=\x01", 11);
  ASSERT_EQ(run("devmode default Full -o " + dir + "/default.dm").code, 0);
  std::filesystem::create_directory(dir + "/folder");
  { std::ofstream(dir + "/big.rst", std::ios::binary) << "[x]\r\n"; }
  std::filesystem::resize_file(dir + "/big.rst", 50u << 20);
  const Case cases[] = {
      {"settings load Full " + dir + "/empty.rst", 1, dir + "/empty.rst: refused: not a settings file\n"},
      // The warning box's text comes from the installed language library.
      {"settings load Full " + dir + "/empty.rst", 1,
       "zeltctl: warning: The settings file " + dir +
           "/empty.rst does not fit this printer, its display language or this driver version, and was not loaded.\n"},
      {"settings load Full " + dir + "/junk.rst", 1, "refused: not a settings file"},
      {"settings load Full " + dir + "/default.dm", 1, "refused: not a settings file"},
      {"settings load Full " + dir + "/folder", 1, "zeltctl: " + dir + "/folder is a directory\n"},
      {"settings save Full " + dir + "/folder", 1, "zeltctl: cannot write " + dir + "/folder: Is a directory\n"},
      {"settings load Full " + dir + "/big.rst", 1, "zeltctl: " + dir + "/big.rst is larger than 16777216 bytes"},
      {"settings save Full " + dir + "/big.rst", 1, "zeltctl: " + dir + "/big.rst is larger than 16777216 bytes"},
  };
  expectCases(cases);
  EXPECT_EQ(std::filesystem::file_size(dir + "/big.rst"), 50u << 20);
}

// Passwords, keys and user codes never reach the terminal; the files keep
// them.
TEST(Zeltctl, SecretsShowOnlyWhetherTheyAreSet) {
  ASSERT_EQ(run(std::string("printer add Full --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const std::string dir = zplat::rootDir();
  ASSERT_EQ(run("settings save Full " + dir + "/export.rst").code, 0);
  std::string text = readAll(dir + "/export.rst");
  const size_t line = text.find("\r\nrdmUserCode=\r\n");
  ASSERT_NE(line, std::string::npos);
  text.replace(line, 16, "\r\nrdmUserCode=11223344\r\n");
  std::ofstream(dir + "/coded.rst", std::ios::binary) << text;
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
  const Case cases[] = {
      {"settings load Full " + dir + "/coded.rst -o " + dir + "/coded.dm", 0, "  changed: rdmUserCode (empty) -> (set)\n"},
      {"devmode show " + dir + "/coded.dm", 0, "rdmUserCode                              (set)\n"},
      {"devmode show " + dir + "/coded.dm", 0, "rdmJOBPassword                           (empty)\n"},
      {"settings set Full ZLD_rdmJOBPassword=55667788", 0, "ZLD_rdmJOBPassword = (set)\n"},
      {"settings set Full ZLD_rdmUserCode=11223344", 0, "ZLD_rdmUserCode = (set)\n"},
      {"settings show Full", 0, "ZLD_rdmUserCode [String] = (empty)\n"},
      {"store set Full --printer-sheet rdmDllLogCode=99887766", 0, "stored: rdmDllLogCode = (set)\n"},
      {"store show Full", 0, "  rdmDllLogCode = (set)\n"},
      {"store show Full", 0, "  rdmLogCode = (empty)\n"},
  };
  for (const Case& c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.output), std::string::npos) << c.args << "\n" << r.out;
    for (const char* secret : {"11223344", "55667788", "99887766"})
      EXPECT_EQ(r.out.find(secret), std::string::npos) << c.args << "\n" << r.out;
  }
  EXPECT_NE(readAll(dir + "/coded.dm").find("11223344"), std::string::npos) << "the DEVMODE keeps the user code";
}

// A save killed at any moment leaves no copy of the export in the root once
// the next save or load has run; a copy whose run is gone is removed too.
TEST(Zeltctl, KilledSavesLeaveNoExportBehind) {
  ASSERT_EQ(run(std::string("printer add Full --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const std::string dir = zplat::rootDir();
  const std::string temp = dir + "/fs/C/Windows/Temp";
  std::filesystem::create_directories(temp);
  std::ofstream(temp + "/zeltctl-999999.rst") << "[x]\r\nrdmUserCode=11223344\r\n";
  std::ofstream(temp + "/zeltctl-999998.rst.Ab12Cd") << "[x]\r\nrdmUserCode=11223344\r\n";
  for (int i = 0; i < 24; ++i) {
    const std::string delay = std::to_string(0.005 + 0.005 * i);
    std::system(("timeout -s KILL " + delay + " " + ZELTCTL_PATH + " settings save Full " + dir + "/k.rst >/dev/null 2>&1").c_str());
  }
  ASSERT_EQ(run("settings save Full " + dir + "/last.rst").code, 0);
  for (const auto& entry : std::filesystem::directory_iterator(temp))
    EXPECT_NE(entry.path().filename().string().rfind("zeltctl-", 0), 0u) << entry.path();
}

// A killed run's leftover named after the very process id a later run gets
// (ids wrap) is that later run's to remove too: the run holds no guard yet.
TEST(Zeltctl, ASaveRemovesTheLeftoverOfADeadRunWithItsOwnId) {
  ASSERT_EQ(run(std::string("printer add Full --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const std::string dir = zplat::rootDir();
  const std::string temp = dir + "/fs/C/Windows/Temp/";
  std::filesystem::create_directories(temp);
  const std::string out = dir + "/own.rst";
  // exec keeps the process id, so the leftover is written under the id the
  // save then runs with. Only calls safe after a fork run in the child.
  const std::string prefix = temp + "zeltctl-";
  char path[4096] = {};
  ASSERT_LT(prefix.size() + 32, sizeof path);
  std::memcpy(path, prefix.data(), prefix.size());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char digits[16];
    int n = 0;
    for (pid_t id = getpid(); id > 0; id /= 10) digits[n++] = static_cast<char>('0' + id % 10);
    char* at = path + prefix.size();
    while (n > 0) *at++ = digits[--n];
    std::memcpy(at, ".rst.Ab12Cd", 12);
    const int fd = open(path, O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0 || write(fd, "rdmUserCode=11223344\r\n", 22) != 22) _exit(125);
    close(fd);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execl(ZELTCTL_PATH, "zeltctl", "settings", "save", "Full", out.c_str(), static_cast<char*>(nullptr));
    _exit(126);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::exists(out));
  for (const auto& entry : std::filesystem::directory_iterator(temp))
    EXPECT_NE(entry.path().filename().string().rfind("zeltctl-", 0), 0u) << entry.path();
}

// The storage commands work on a printer whose name the ANSI code page
// cannot hold; the preset list counts its entries; a preset name the code
// page cannot hold is refused.
TEST(Zeltctl, StorageCommandsOnANonAsciiPrinter) {
  const std::string name = "'B\xc3\xbcro \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e'";  // Büro ✓ 日本語
  ASSERT_EQ(run("printer add " + name + " --model " + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  // A printer of the same model has settings in the shared ini already.
  ASSERT_EQ(run(std::string("printer add Plain --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  ASSERT_EQ(run("store set Plain wdmChapterMax=7").code, 0);
  const std::string dir = zplat::rootDir();
  const Case cases[] = {
      {"settings save " + name + " " + dir + "/b.rst", 0, "saved the settings of"},
      {"settings load " + name + " " + dir + "/b.rst", 0, "accepted\n"},
      {"store set " + name + " rdmPrnMethod=RDMPRNMETHOD_2", 0, "stored: rdmPrnMethod = RDMPRNMETHOD_2\n"},
      {"store show " + name, 0, "per-printer ini settings:\n  rdmPrnMethod = RDMPRNMETHOD_2\n"},
      {"presets save " + name + " 0 --name First", 0, "saved preset 0 \"First\" to C:\\_zelt\\user0000.rst"},
      {"presets save " + name + " 1 --name Second", 0, "saved preset 1 \"Second\" to C:\\_zelt\\user0001.rst"},
      {"presets save " + name + " 2 --name 'B\xc3\xbcro'", 0, "saved preset 2 \"B\xc3\xbcro\" to C:\\_zelt\\user0002.rst"},
      {"presets list " + name, 0, "count 3\n0\tFirst\tC:\\_zelt\\user0000.rst\tread-only\n1\tSecond\tC:\\_zelt\\user0001.rst\twritable\n"},
      {"presets load " + name + " 1", 0, "  changed: wdmPresetName \"\" -> \"Second\"\n"},
      {"presets save " + name + " 3 --name '\xe6\x97\xa5\xe6\x9c\xac'", 1,
       "zeltctl: the value of --name has characters that code page 1252 cannot hold"},
      {"presets list " + name, 0, "count 3\n"},
      {"presets save " + name + " 5 --name Sixth", 1,
       "zeltctl: preset 5 is past the end of the list, which holds 3 entries: save entry 3 to add one"},
      {"presets list " + name, 0, "count 3\n"},
      {"presets save " + name + " 3 --name Fourth", 0, "saved preset 3"},
      {"presets list " + name, 0, "count 4\n"},
      {"store show Plain", 0, "  wdmChapterMax = 7\n"},
      {"presets list Plain", 0, "count 0\n"},
  };
  expectCases(cases);
}

}  // namespace

namespace {

// A queue's life as the spooler runs it: installed, checked, renamed,
// asked and deleted, each step through the installed library.
TEST(Zeltctl, AQueuesLifeThroughTheSpooler) {
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  const std::string model = std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd";
  const zelt::test::Case cases[] = {
      {"printer install Life --model " + model, 0, "driver default stored (1236 bytes)"},
      {"state Life", 0, "printer    BatchInstallDone       1"},
      {"user check Life", 0,
       "answer 1: the driver's entry point may go on\n"
       "installations run: none (the queue's files for this user were up to date)\n"},
      {"spooler convert Life --mode convert351 --size 1203", 1, "last error ERROR_INSUFFICIENT_BUFFER (122)\nneeded 1204"},
      {"spooler event Life initialize", 0, "answer TRUE"},
      {"spooler event Life frob", 2, "unknown event 'frob'"},
      {"spooler upgrade Life", 0, "answer TRUE"},
      {"spooler query Life", 0, "answer TRUE"},
      {"spooler", 2, "spooler needs convert, event, upgrade or query"},
      {"printer rename Life Later", 0, "renamed printer Life to Later"},
      {"printer rename Life Again", 1, ""},
      {"state Later", 0, "printer    ZELTPrinterName        Life"},
      {"sheet Later --device cancel", 0, "result: FALSE (nothing stored)"},
      {"state Later", 0, "printer    ZELTPrinterName        Later"},
      {"user check Later --as", 2, "--as needs USER or USER:admin"},
      {"printer delete Later", 0, "deleted printer Later"},
      {"state Later", 1, "no printer named Later"},
      {"printer install Missing", 1, "no printer named Missing"},
  };
  zelt::test::expectCases(cases);
}

// The root's stored files (the emulated disk, the spooler's records and the
// registry, or only the folder `only` of them), each path with a hash of
// its bytes, without the lock files that any open leaves.
using Stored = std::map<std::string, size_t>;
Stored storedFiles(const char* only = nullptr) {
  Stored files;
  for (const char* top : {"fs", "spool", "registry"}) {
    if (only && std::string(only) != top) continue;
    const std::filesystem::path dir = std::filesystem::path(zplat::rootDir()) / top;
    if (!std::filesystem::exists(dir)) continue;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
      if (e.is_regular_file()) {
        // Read whole at once: the emulated disk holds fonts of megabytes.
        std::string bytes(static_cast<size_t>(e.file_size()), '\0');
        std::ifstream(e.path(), std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
        files[e.path().string()] = std::hash<std::string>{}(bytes);
      }
  }
  return files;
}

// The paths that differ between two listings, for the failure message.
std::string changedFiles(const Stored& a, const Stored& b) {
  std::string out;
  for (const auto& [path, hash] : a)
    if (!b.count(path) || b.at(path) != hash) out += path + "\n";
  for (const auto& [path, hash] : b)
    if (!a.count(path)) out += path + "\n";
  return out;
}

// The device sheet opens the queue as the printer folder does: with full
// access for a user who may administer it, so the driver records a rename
// it notices, once; for any other user on a default handle, recording
// nothing and noticing the rename again at the next open.
TEST(Zeltctl, TheDeviceSheetRecordsARenameOnlyForAnAdministrator) {
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  ASSERT_EQ(run("printer install Before --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd").code, 0);
  ASSERT_EQ(run("printer rename Before After").code, 0);
  const Case first[] = {
      {"state After", 0, "printer    ZELTPrinterName        Before"},
      {"sheet After --device cancel", 0, "result: FALSE (nothing stored)"},
      {"state After", 0, "printer    ZELTPrinterName        After"},
  };
  expectCases(first);
  // Handled once: a second open finds the rename recorded and writes nothing.
  Stored before = storedFiles();
  ASSERT_EQ(run("sheet After --device cancel").code, 0);
  EXPECT_EQ(changedFiles(before, storedFiles()), "");

  ASSERT_EQ(run("printer rename After Third").code, 0);
  ASSERT_EQ(run("machine set isAdmin=0").code, 0);
  // A rename is recorded in printer data. The user's own settings land in
  // the per-printer ini at the first open, as on any queue, and not again.
  const Stored data = storedFiles("spool");
  for (int open = 0; open < 2; ++open) {
    before = storedFiles();
    const Outcome r = run("sheet Third --device cancel");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("result: FALSE (nothing stored)"), std::string::npos) << r.out;
    EXPECT_EQ(changedFiles(data, storedFiles("spool")), "") << "open " << open;
    if (open) {
      EXPECT_EQ(changedFiles(before, storedFiles()), "");
    }
  }
  const Outcome state = run("state Third");
  EXPECT_NE(state.out.find("printer    ZELTPrinterName        After\n"), std::string::npos) << state.out;

  // The administrator's next open records it.
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  ASSERT_EQ(run("sheet Third --device cancel").code, 0);
  EXPECT_NE(run("state Third").out.find("printer    ZELTPrinterName        Third\n"), std::string::npos);
}

}  // namespace
