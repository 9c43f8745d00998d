// zeltctl's commands are an interface: names, options, exit codes and the
// one-line reason on failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "zplat/host.h"

namespace {

struct Outcome {
  int code;
  std::string out;
};

Outcome run(const std::string& args) {
  std::string cmd = std::string(ZELTCTL_PATH) + " " + args + " 2>&1";
  Outcome r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) r.out += buf;
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// One command line, the exit status it must end with and a part of what it
// must print.
struct Case {
  std::string args;
  int code;
  std::string output;
};

// Runs the cases in order (later ones see what earlier ones stored).
template <size_t N>
void expectCases(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.output), std::string::npos) << c.args << "\n" << r.out;
  }
}

TEST(Zeltctl, CommandsAndExitCodes) {
  std::string model = zplat::rootDir() + "/sample.zmd";
  std::ofstream(model) << "*ModelName: \"Sample\"\n";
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
      {"context 'Office A'", 0, "devmode yes, image 16288 bytes, cache hit"},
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
      {"items rdmNoSuchItem", 2, "zeltctl: no item named or numbered 'rdmNoSuchItem'"},
      {"items 7 8", 2, "zeltctl: unexpected argument '8'"},
      {"symbols ZLD_rdmJobBinder", 0, ": item 724"},
      {"symbols IDOKBUTTON", 0, "symbol 1 IDOKBUTTON"},
      {"symbols RDMJOBBINDER_OFF", 0, "value name RDMJOBBINDER_OFF: item 724, value id 0, stored 0"},
      {"symbols BF_rdmOutputOption3Type_0", 0, "bit-field name BF_rdmOutputOption3Type_0: item 10290, bit 0"},
      {"symbols ZLD_LockPaperSizeFreeMessage", 0, "string 10205"},
      {"symbols zld_rdmjobbinder", 2, "zeltctl: no symbol, value name or item named 'zld_rdmjobbinder'"},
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

TEST(Zeltctl, ModelLintAndDump) {
  std::string dir = zplat::rootDir();
  std::ofstream(dir + "/good.zmd") << "*% fine\n*FileVersion: 9.00\n";
  std::ofstream(dir + "/bad.zmd") << "*FileVersion: 9.00\n*Nonsense: 1\n*CloseUI  \n*FileVersion: 9.10";
  std::ofstream(dir + "/empty.zmd") << "";
  std::ofstream(dir + "/img.zmd") << "*FileVersion: 9.00\n*UIResDLLName: \"r.dll\"\n";
  const Case cases[] = {
      {"model lint " + dir + "/good.zmd", 0, "statements read 1, taken 1, refused or unknown 0; syntax errors 0\n"},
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
      {"model", 2, "zeltctl: model needs 'lint FILE', 'dump FILE', 'compile FILE' or 'check FILE.BCS [--dump]'"},
      {"model frob x", 2, "zeltctl: model needs 'lint FILE', 'dump FILE'"},
      {"model compile " + dir + "/img.zmd", 0, dir + "/img.BCS: 16304 bytes, built in "},
      {"model check " + dir + "/img.BCS", 0, dir + "/img.BCS: valid model image of 16304 bytes\n"},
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
      {"settings show Full", 0, "ZLD_rdmFuncSelectStaple [Boolean] = False  (disabled now)\n"},
      {"settings show Full", 0, " RDMSTAPLETYPE_65 RDMSTAPLETYPE_66 RDMSTAPLETYPE_68(disabled)\n"},
      {"settings set Full dmCopies=5", 0,
       "ZLD_dmCopies = 5\n  transact: dmCollate := DMCOLLATE_1\n  moved: dmCollate DMCOLLATE_0 -> DMCOLLATE_1\n"},
      // The resolution judge reads the new resolution and recomputes the
      // paper items when a rule reads it.
      {"settings set Full ZLD_rdmDstResolutionW=RDMDSTRESOLUTIONW_1200", 0,
       "  moved: dmPrintQuality DMPRINTQUALITY_600 -> DMPRINTQUALITY_1200\n"},
      {"settings set Full ZLD_rdmDstResolutionW=RDMDSTRESOLUTIONW_1200", 0, "  moved: rdmSrcPaperLengthDot 7016 -> 14031\n"},
      {"settings set Full ZLD_rdmFuncSelectStaple=True dmCopies=2", 1,
       "ZLD_rdmFuncSelectStaple = True\n  refused: the rules exclude it now\n"},
      {"settings set Full ZLD_rdmFuncSelectStaple=True dmCopies=2", 1,
       "zeltctl: ZLD_rdmFuncSelectStaple=True refused: the rules exclude it now"},
      {"settings set Full ZLD_rdmFuncSelectStaple=True dmCopies=2", 1, "ZLD_dmCopies = 2\n"},
      {"settings set Full dmScale=10", 1, "zeltctl: ZLD_dmScale takes a number from 25 to 400"},
      {"settings set Full dmCopies=many", 1, "zeltctl: ZLD_dmCopies takes a number"},
      {"settings set Full dmOrientation=DMCOLOR_1", 1, "zeltctl: DMCOLOR_1 is not a value of ZLD_dmOrientation"},
      {"settings set Full nothing=1", 1, "zeltctl: no feature named nothing"},
      {"settings set Full dmCopies", 1, "zeltctl: 'dmCopies' is not NAME=VALUE"},
      {"settings set Full", 2, "zeltctl: settings set needs at least one NAME=VALUE"},
      {"settings check Full", 0, "0 findings\n"},
      {"settings check Excluding", 1, "refused dmColor = DMCOLOR_2 (check 0)\n1 finding\n"},
      {"settings check Full Excluding", 2, "zeltctl: settings check takes one printer name"},
      {"settings show Nobody", 1, "zeltctl: no printer named Nobody"},
      {"settings", 2, "zeltctl: usage: zeltctl settings show|check PRINTER"},
  };
  expectCases(cases);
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
      {"whatif Full TRAY", 0, "TRAY (setting 13 dmDefaultSource) on Full: 4 of 8 values can be chosen now\n"},
      {"whatif Full TRAY", 0, standard + "  4 \"MANUAL\"\ncannot be chosen now:\n"},
      {"whatif Full TRAY rdmSourceOptionTypeLCT1=1", 0, standard + "  11 \"LCT\"\n  4 \"MANUAL\"\ncannot"},
      {"whatif Full TRAY rdmSourceOptionTypeLCT1=0", 0, standard + "  4 \"MANUAL\"\ncannot be chosen now:\n"},
      {"whatif Full TRAY rdmSourceOptionTypeManual=0", 0, standard + "cannot be chosen now:\n"},
      {"whatif Full tray --devmode " + dir + "/default.devmode rdmSourceOptionTypeBank=1", 0,
       standard + "  2 \"TRAY3\"\n  256 \"TRAY4\"\n  4 \"MANUAL\"\ncannot be chosen now:\n  2 \"TRAY3\"\n  11"},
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
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
  std::string langText((std::istreambuf_iterator<char>(lang)), std::istreambuf_iterator<char>());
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
      // A bit of a packed value is stored through its group's value.
      {"store set Full rdmActionProof=1", 0, "stored: rdmActionProof = 1\n"},
      {"store show Full", 0, "  rdmActionProof = 1\n"},
      {"store set Full rdmActionProof=2", 2, "zeltctl: 2 is outside rdmActionProof's range 0 to 1"},
      {"store show Full", 0, "  rdmPrnMethod = RDMPRNMETHOD_1\n"},
      // Printer data needs an administrator's handle; nothing is written.
      {"store set Full --printer-sheet rdmPrinterMemory=8192", 1,
       "zeltctl: the printer data of Full can be written only by an administrator (access denied)"},
      {"store show Full", 0, "  rdmPrinterMemory = 0\n"},
      {"store set Full rdmNoSuch=1", 2, "zeltctl: no setting named 'rdmNoSuch'"},
      {"store set Full rdmPrnMethod=BOGUS", 2, "zeltctl: 'BOGUS' is no value of rdmPrnMethod"},
      {"store set Full rdmPrnMethod=99", 2, "zeltctl: 99 is no value of rdmPrnMethod"},
      {"store set Full wdmChapterMax=256", 2, "zeltctl: 256 is outside wdmChapterMax's range 0 to 255"},
      {"store set Full wdmChapterMax=3x", 2, "zeltctl: '3x' is not a number"},
      {"store set Full rdmPrinterMemory=1", 2, "zeltctl: rdmPrinterMemory is a printer setting (stored with --printer-sheet)"},
      {"store set Full dmCopies=2", 2, "zeltctl: dmCopies is kept in no store"},
      {"store set Full wdmOvlPath=" + std::string(1100, 'x'), 2, "is too long for wdmOvlPath"},
      {"store set Full", 2, "zeltctl: usage: zeltctl store set PRINTER [--printer-sheet] NAME=VALUE ..."},
      {"store set Nobody rdmPrnMethod=1", 1, "zeltctl: no printer named Nobody"},
      {"store show Nobody", 1, "zeltctl: no printer named Nobody"},
      {"store show", 2, "zeltctl: usage: zeltctl store show PRINTER"},
      {"store bogus Full", 2, "zeltctl: usage: zeltctl store show PRINTER"},
      // The bad change after a good one commits neither.
      {"store set Full wdmChapterMax=5 rdmPrnMethod=BOGUS", 2, "no value of rdmPrnMethod"},
      {"store show Full", 0, "  wdmChapterMax = 3\n"},
      {"presets list Full", 0, "count 0\n0\t\t-\n"},
      {"presets save Full 3 --name Mine --comment 'first one'", 0, "saved preset 3 \"Mine\" to C:\\_zelt\\user0000.rst"},
      {"presets list Full", 0, "3\tMine\tC:\\_zelt\\user0000.rst\n"},
      {"store show Full", 0, "  3: C:\\_zelt\\user0000.rst \"Mine\"\n"},
      {"presets load Full 3 -o " + dir + "/preset.dm", 0, "  changed: wdmPresetName \"\" -> \"Mine\"\n"},
      {"presets load Full 3", 0, "  changed: wdmPresetComment \"\" -> \"first one\"\n"},
      {"presets load Full 7", 1, "zeltctl: preset 7 of Full has no file"},
      {"presets load Full 16", 2, "zeltctl: '16' is no preset entry (0 to 15)"},
      {"presets load Full -1", 2, "zeltctl: unexpected argument '-1'"},
      {"presets save Full x", 2, "zeltctl: 'x' is no preset entry (0 to 15)"},
      {"presets save Full 3 --name " + std::string(40, 'n'), 2, "is too long for --name (at most 36 characters)"},
      {"presets save Full 3 --name", 2, "zeltctl: --name needs a text"},
      {"presets load Nobody 3", 1, "zeltctl: no printer named Nobody"},
      {"presets list", 2, "zeltctl: usage: zeltctl presets list PRINTER"},
      {"presets", 2, "zeltctl: usage: zeltctl presets list|load|save PRINTER ..."},
  };
  expectCases(cases);
  EXPECT_EQ(std::filesystem::file_size(dir + "/preset.dm"), 1236u);

  // The load reads the saved file: a value changed in it comes back.
  const std::string preset = dir + "/fs/C/_zelt/user0000.rst";
  std::ifstream in(preset, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_NE(text.find("\r\nrdmFuncSelectScale=0\r\n"), std::string::npos);
  text.replace(text.find("\r\nrdmFuncSelectScale=0\r\n"), 24, "\r\nrdmFuncSelectScale=1\r\n");
  in.close();
  std::ofstream(preset, std::ios::binary) << text;
  Outcome loaded = run("presets load Full 3");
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
  EXPECT_EQ(wrong.code, 2) << wrong.out;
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
      {"caps Full", 0, "bins 7 (names 7)\n      7  \n      1  \n"},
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
      {"pdev Nobody", 1, "zeltctl: cannot load the graphics library of Nobody: "},
      {"pdev", 2, "zeltctl: pdev needs a printer name"},
      {"pdev --help", 0, "example: zeltctl pdev "},
  };
  expectCases(cases);
}

}  // namespace
