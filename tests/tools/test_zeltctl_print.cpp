// zeltctl print: blank pages through the device-context calls on an
// installed queue. The small sample's two-page stream equals one worked out
// by hand (frame heads, PJL bytes, page records); the full sample's is
// pinned by a reviewed golden; bad command lines and failed calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver_kit.h"
#include "help_library.h"
#include "zeltctl_run.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace fs = std::filesystem;
using zelt::test::fileText;
using zelt::test::run;

namespace {

std::string le32(uint32_t v) {
  return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}
std::string le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

// A frame: type, three zero bytes, the payload's length, the payload.
std::string frame(uint8_t type, const std::string& payload) {
  return std::string(1, char(type)) + std::string(3, '\0') + le32(uint32_t(payload.size())) + payload;
}

class ZeltctlPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    // The PJL date and time come from the machine's clock, fixed here for
    // every process of this root.
    ASSERT_TRUE(zplat::clock::setLocalTime(SYSTEMTIME{2026, 3, 6, 7, 9, 5, 1, 0}));
  }
  void TearDown() override { zplat::clock::useRealClock(); }
};

// Two pages of the small sample as queue "Q1" (driver "ZELT zelt-small.zmd"),
// on its defaults and from a DEVMODE file, worked out by hand: the JobStart
// frame (copies, a branch of the orientation chain, the UTF-16 form name
// the paper size names, no LOGFILE or LOGDLL
// without a log file, an empty page form: its default row has no escape
// text and the queue no language library for its string), the job-name
// frame with the quote made single, no notification line (the model has no
// job-end items) and no DEVMODE copy (judge off); each page its PageStart
// frame, the empty 0xF0, one drawing frame with the page-start record and
// the page-end record, and the PageEnd frame.
TEST_F(ZeltctlPrint, SmallSampleTwoPagesByHand) {
  ASSERT_EQ(run(std::string("printer add Q1 --model ") + ZELT_MODELS_DIR + "/zelt-small.zmd").code, 0);
  // The queue's DEVMODE turned to landscape with three copies, as an
  // application hands it over (dmFields names both).
  const std::string landscape = zplat::rootDir() + "/landscape.devmode";
  ASSERT_EQ(run("devmode default Q1 -o " + landscape).code, 0);
  std::string dm = fileText(landscape);
  ASSERT_EQ(dm.size(), 1236u);
  dm[72] = char(dm[72] | 0x01);  // DM_ORIENTATION
  dm[73] = char(dm[73] | 0x01);  // DM_COPIES
  dm.replace(76, 2, le16(2));    // dmOrientation: landscape
  dm.replace(86, 2, le16(3));    // dmCopies
  std::ofstream(landscape, std::ios::binary) << dm;

  struct Case {
    std::string options;
    std::string copies, rotate, orientation;  // the numeric, the ElseIf chain's branch, the list value
    uint32_t width, height;                   // printable dots of A4 at 600 dpi
  };
  const Case cases[] = {
      {"", "\x1b&l1X", "@PJL SET ROTATE = OFF\r\n", "\x1b&l0O", 4760, 6815},  // the Else branch
      // The ElseIf branch; the portrait printable area turned.
      {" --devmode " + landscape, "\x1b&l3X", "@PJL SET ROTATE = ON\r\n", "\x1b&l1O", 6815, 4760},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string file = zplat::rootDir() + "/small.zelt";
    auto r = run("print Q1 -o " + file + " --pages 2 --document 'Plan \"B\"'" + c.options);
    ASSERT_EQ(r.code, 0) << r.out;

    const std::string jobStart =
        "\x1b%-12345X\x1b" "E" + c.copies + c.rotate +
        "@PJL SET ZELTDRIVERNAME = \"ZELT zelt-small.zmd\" \r\n"
        "@PJL SET ZELTPRINTERNAME = \"Q1\" \r\n"
        "@PJL SET DATE = \"2026/03/07\" \r\n"
        "@PJL SET TIME = \"09:05:01\" \r\n"
        "@PJL SET FORMNAME = \"A4\" \r\n"
        "@PJL SET TTFONT = SUBST\r\n"
        "@PJL SET DRIVERDIR = \"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\\" \r\n"
        "@PJL SET PAGEFORM = \"\" \r\n"
        "@PJL SET CHAPTER = OFF\r\n";
    const std::string jobName = "@PJL SET JOBNAME = \"Plan 'B'\"\r\n";
    const std::string pageStart = "\x1b&l26A" "\x1b&l7H" + c.orientation +
                                  "@PJL SET MARGINODD = 0 \r\n"
                                  "@PJL SET SHIFTX = 0 \r\n"
                                  "@PJL SET SHIFTY = 0 \r\n";
    const std::string records = std::string("\x60\0\0\0", 4) + le32(c.width) + le32(c.height) + le16(600) +
                                le16(600) + std::string("\x61\0\0\0", 4);
    const std::string page =
        frame(0xF4, pageStart) + frame(0xF0, "") + frame(0xF5, records) + frame(0xF1, "\x1b*rB");
    const std::string expected = frame(0xF3, jobStart) + frame(0xF3, jobName) + page + page;
    EXPECT_EQ(fileText(file), expected);

    // The report: pages, job and size, then the job's PJL lines.
    EXPECT_NE(r.out.find("printed 2 pages of \"Plan \"B\"\" on Q1 as job "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(": " + std::to_string(expected.size()) + " bytes to " + file + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n@PJL SET JOBNAME = \"Plan 'B'\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n\\x1B*rB\n"), std::string::npos) << r.out;
  }
}

// The full sample's two pages on its defaults, as `stream show --hex` lists
// them (every byte of every frame), against a reviewed golden
// (tests/tools/data/zelt-full-print.txt; ZELT_WRITE_GOLDEN=1 rewrites it).
TEST_F(ZeltctlPrint, FullSampleStreamGolden) {
  ASSERT_EQ(run(std::string("printer add \"ZELT Sample\" --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const std::string file = zplat::rootDir() + "/full.zelt";
  auto r = run("print \"ZELT Sample\" -o " + file + " --pages 2 --document Report");
  ASSERT_EQ(r.code, 0) << r.out;
  auto show = run("stream show " + file + " --hex");
  ASSERT_EQ(show.code, 0) << show.out;
  const std::string path = std::string(ZELT_TOOLS_DATA) + "/zelt-full-print.txt";
  if (std::getenv("ZELT_WRITE_GOLDEN")) std::ofstream(path, std::ios::binary) << show.out;
  EXPECT_EQ(show.out, fileText(path));
}

// The quoted command text of the model line that starts with `head`, its
// <hex> bytes decoded; empty when the model has no such line.
std::string modelCommand(const std::string& model, const std::string& head) {
  const size_t at = model.find("\n" + head);
  if (at == std::string::npos) return "";
  const size_t open = model.find('"', at);
  const size_t close = model.find('"', open + 1);
  std::string text;
  for (size_t i = open + 1; i < close; ++i) {
    if (model[i] == '<') {
      const size_t end = model.find('>', i);
      for (size_t k = i + 1; k + 1 < end; k += 2) text += char(std::stoi(model.substr(k, 2), nullptr, 16));
      i = end;
    } else {
      text += model[i];
    }
  }
  return text;
}

// The payloads of the stream's frames of one type, in order.
std::vector<std::string> framesOf(const std::string& stream, uint8_t type) {
  std::vector<std::string> found;
  for (size_t at = 0; at + 8 <= stream.size();) {
    const uint32_t n = uint8_t(stream[at + 4]) | uint8_t(stream[at + 5]) << 8 | uint8_t(stream[at + 6]) << 16 |
                       uint32_t(uint8_t(stream[at + 7])) << 24;
    if (uint8_t(stream[at]) == type) found.push_back(stream.substr(at + 8, n));
    at += 8 + n;
  }
  return found;
}

// Both orientations on every sample model: the page the device prints and
// the job's PJL agree. PageStart carries the model's command for the chosen
// orientation value (and not the other's); JobStart carries the command
// string the model's JobStart group gives landscape (its ElseIf branch on
// the Landscape judge) only for landscape, and the portrait branch's only
// for portrait; the page-start record is turned with the orientation. Each
// on the model's default tray and on tray 1, which the full sample feeds
// portrait only: the job's follow-up changes must not turn the PJL away
// from the page the device was made with.
TEST_F(ZeltctlPrint, BothOrientationsOnEverySampleModelReachThePjl) {
  // The JobStart group's command strings of the Landscape branch and of the
  // branch taken otherwise (none when the model has no Else there).
  struct Sample {
    const char* file;
    const char* landscapeString;
    const char* portraitString;
  };
  const Sample samples[] = {
      {"zelt-full.zmd", "*CommandString 3:", nullptr},
      {"zelt-small.zmd", "*CommandString 3:", "*CommandString 4:"},
  };
  size_t checked = 0;
  for (const auto& entry : fs::directory_iterator(ZELT_MODELS_DIR)) {
    if (entry.path().extension() != ".zmd") continue;
    const std::string name = entry.path().filename().string();
    const Sample* sample = nullptr;
    for (const Sample& s : samples)
      if (name == s.file) sample = &s;
    ASSERT_NE(sample, nullptr) << "a sample model without its row here: " << name;
    ++checked;
    const std::string model = fileText(entry.path().string());
    ASSERT_EQ(run("printer add Q --replace --model " + entry.path().string()).code, 0);
    // Tray 1 reports A4: a tray that reports another paper is refused for it.
    ASSERT_EQ(run("--as admin:admin store set Q --printer-sheet rdmTray1Paper=9").code, 0);
    const std::string landscapeLine = modelCommand(model, sample->landscapeString);
    const std::string portraitLine = sample->portraitString ? modelCommand(model, sample->portraitString) : "";
    ASSERT_FALSE(landscapeLine.empty()) << name;
    const std::string tray1 = modelCommand(model, "*ZLD_dmDefaultSource DMDEFAULTSOURCE_1:");
    ASSERT_FALSE(tray1.empty()) << name;
    for (const bool onTray1 : {false, true}) {
      for (int orientation : {1, 2}) {
        SCOPED_TRACE(name + (orientation == 2 ? " landscape" : " portrait") + (onTray1 ? " tray 1" : ""));
        const std::string command =
            modelCommand(model, "*ZLD_dmOrientation DMORIENTATION_" + std::to_string(orientation) + ":");
        const std::string other =
            modelCommand(model, "*ZLD_dmOrientation DMORIENTATION_" + std::to_string(3 - orientation) + ":");
        ASSERT_FALSE(command.empty());
        const std::string file = zplat::rootDir() + "/orientation.zelt";
        auto r = run("print Q -o " + file + " --set dmOrientation=" + (orientation == 2 ? "landscape" : "portrait") +
                     (onTray1 ? " --set dmDefaultSource=1" : ""));
        ASSERT_EQ(r.code, 0) << r.out;
        const std::string stream = fileText(file);
        const auto jobStart = framesOf(stream, 0xF3);
        const auto pageStart = framesOf(stream, 0xF4);
        const auto body = framesOf(stream, 0xF5);
        ASSERT_FALSE(jobStart.empty());
        ASSERT_EQ(pageStart.size(), 1u);
        ASSERT_FALSE(body.empty());
        EXPECT_NE(pageStart[0].find(command), std::string::npos) << pageStart[0];
        EXPECT_EQ(pageStart[0].find(other), std::string::npos) << pageStart[0];
        EXPECT_EQ(pageStart[0].find(tray1) != std::string::npos, onTray1) << pageStart[0];
        const bool landscape = orientation == 2;
        EXPECT_EQ(jobStart[0].find(landscapeLine) != std::string::npos, landscape) << jobStart[0];
        if (!portraitLine.empty()) {
          EXPECT_EQ(jobStart[0].find(portraitLine) != std::string::npos, !landscape) << jobStart[0];
        }
        // The page-start record: 0x60, three bytes, printable width, height.
        ASSERT_GE(body[0].size(), 12u);
        ASSERT_EQ(uint8_t(body[0][0]), 0x60);
        const uint32_t width = uint8_t(body[0][4]) | uint8_t(body[0][5]) << 8 | uint8_t(body[0][6]) << 16;
        const uint32_t height = uint8_t(body[0][8]) | uint8_t(body[0][9]) << 8 | uint8_t(body[0][10]) << 16;
        EXPECT_EQ(width > height, landscape) << width << " x " << height;
      }
    }
  }
  EXPECT_GE(checked, 2u);
}

// A --set the job does not print as asked is named on standard error, one
// line each, with what was asked and what is printed: a combination the
// rules repair (a DEVMODE asking duplex on envelopes prints plain media; one
// without dmDuplex prints one-sided) and a follow-up change (tray 1 holding
// another size gives way to automatic selection). Settings printed as
// asked, a secret among them, say nothing; standard output has no warning.
TEST_F(ZeltctlPrint, ASettingTheDriverReplacedIsNamedOnStandardError) {
  ASSERT_EQ(run(std::string("printer add Q --replace --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  ASSERT_EQ(run("store set Q --printer-sheet rdmTray1Paper=8").code, 0);  // A3 in tray 1, the job on A4
  const std::string replaced = " is printed: the driver replaced it\n";
  const struct {
    const char* sets;
    std::string err;
  } cases[] = {
      {"--set dmDuplex=2 --set rdmMediaType=ENVELOPE --set rdmFuncSelectDuplex=1",
       "zeltctl: warning: rdmMediaType ENVELOPE (276) was asked but SPECIAL (258)" + replaced},
      {"--set rdmMediaType=ENVELOPE --set rdmFuncSelectDuplex=1",
       "zeltctl: warning: rdmFuncSelectDuplex 1 was asked but 0" + replaced},
      {"--set dmDefaultSource=1 --set dmOrientation=landscape",
       "zeltctl: warning: dmDefaultSource TRAY1 (1) was asked but ALL (7)" + replaced},
      {"--set dmOrientation=landscape --set dmCopies=2 --set rdmUserCode=1234", ""},
  };
  const std::string file = zplat::rootDir() + "/replaced.zelt";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sets);
    auto r = run("print Q -o " + file + " " + c.sets, true);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("printed 1 page"), std::string::npos) << r.out;
  }
}

// GDI tells the printer-interface library of the document's start before
// the graphics library's, and the library hands the start-of-document texts
// of the help-named resource library over by its escape: the page form's
// default row (731) carries string 15000 into the job header.
TEST_F(ZeltctlPrint, StartOfDocumentTextsReachTheJobHeader) {
  ASSERT_EQ(run(std::string("printer add Q1 --replace --model ") + ZELT_MODELS_DIR + "/zelt-small.zmd").code, 0);
  const std::string file = zplat::rootDir() + "/texts.zelt";
  auto r = run("print Q1 -o " + file);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(fileText(file).find("@PJL SET PAGEFORM = \"\" \r\n"), std::string::npos);

  ASSERT_NO_FATAL_FAILURE(zelt::test::PlaceHelpLibrary(u"Q1", "15000, \"Sheet heading\"\n"));
  r = run("print Q1 -o " + file);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(fileText(file).find("@PJL SET PAGEFORM = \"Sheet heading\" \r\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n@PJL SET PAGEFORM = \"Sheet heading\" \n"), std::string::npos) << r.out;
}

TEST_F(ZeltctlPrint, BadCommandLinesAndFailedCalls) {
  ASSERT_EQ(run(std::string("printer add Q1 --replace --model ") + ZELT_MODELS_DIR + "/zelt-small.zmd").code, 0);
  const std::string out = zplat::rootDir() + "/out.zelt";
  const std::string devmode = zplat::rootDir() + "/short.devmode";
  std::ofstream(devmode, std::ios::binary) << std::string(40, '\0');
  const zelt::test::Case cases[] = {
      {"print", 2, "zeltctl: print needs a printer name"},
      {"print Q1", 2, "zeltctl: print needs -o FILE"},
      {"print Q1 -o", 2, "zeltctl: -o needs a value"},
      {"print Q1 -o " + out + " --pages 0", 2, "zeltctl: --pages takes a number from 1 to 9999"},
      {"print Q1 -o " + out + " --pages 10000", 2, "zeltctl: --pages takes a number from 1 to 9999"},
      {"print Q1 -o " + out + " --pages 2x", 2, "zeltctl: --pages takes a number from 1 to 9999"},
      {"print Q1 -o " + out + " --document", 2, "zeltctl: --document needs a value"},
      {"print Q1 Q2 -o " + out, 2, "zeltctl: unexpected argument 'Q2'"},
      {"print Q1 -o " + out + " --devmode " + devmode, 1, "zeltctl: "},
      {"print Q1 -o /no/such/folder/out.zelt", 1, "zeltctl: cannot write /no/such/folder/out.zelt"},
      {"print Nobody -o " + out, 1, "zeltctl: no printer named Nobody\n"},
  };
  zelt::test::expectCases(cases);
  EXPECT_FALSE(fs::exists(out));

  // A module that refuses its first write: the job frame fails, so the
  // first page start does, and nothing is written.
  const fs::path control = fs::path(zplat::rootDir()) / "fs/C/ZeltFakes";
  fs::create_directories(control);
  std::ofstream(control / "TV76C124.ini") << "[Control]\nFailWrite=1\n";
  auto r = run("print Q1 -o " + out);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "zeltctl: StartPage failed (error 29) on page 1\n");
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
