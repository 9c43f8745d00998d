// zeltctl api status: records given and printed field by field from the
// record layouts, secrets only from standard input, and scripts of gets and
// sets on one handle.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "zeltctl_run.h"
#include "zplat/profile.h"

namespace {

using zelt::test::Case;
using zelt::test::run;

class ZeltctlApiStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run(std::string("printer add Full --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
    // The model ini beside the driver offers every interface version.
    WritePrivateProfileStringA("ZELTAPI", "ZELTAPIVer", "20",
                               "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TV76D172.ini");
  }
  std::string script(const std::string& text) {
    const std::string path = zplat::rootDir() + "/status-script.txt";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST_F(ZeltctlApiStatus, BadFieldsAreRefusedBeforeAnyHandleIsOpened) {
  const Case cases[] = {
      {"api status Full set 22 noSuchField=1", 2, "zeltctl: 'noSuchField' is not a field of StatusCommonRecord"},
      {"api status Full set 22 value", 2, "zeltctl: value needs a value (value=VALUE)"},
      {"api status Full set 22 value=0x100000000", 2, "the value of value is not a number that fits its field"},
      {"api status Full set 22 value=-2147483649", 2, "the value of value is not a number that fits its field"},
      {"api status Full set 22 value=1 0100000002000000", 2, "'0100000002000000' is not a field"},
      {"api status Full set 22 version=x", 2, "zeltctl: version= needs a number"},
      {"api status Full set 40 'objectValues[12]=1'", 2, "objectValues holds 12 value(s)"},
      {"api status Full set 40 objectValues=1,2,", 2, "the value of objectValues is not a number"},
      {"api status Full set 40 objectValues=65536", 2, "the value of objectValues is not a number"},
      {"api status Full set 40 'value[0]=1'", 2, "value is a single value, not a list"},
      {"api status Full set 600 value=1", 2, "status 600 has no record layout: give the record as HEX or @FILE"},
      {"api status NoSuchPrinter set 22 value=1", 1, "zeltctl: no handle on NoSuchPrinter"},
  };
  zelt::test::expectCases(cases);
}

TEST_F(ZeltctlApiStatus, AScriptWithABadLineRunsNothing) {
  struct Row {
    const char* text;
    const char* why;
  } rows[] = {
      {"get 22\nput 22\n", "line 2: want 'get ID [--version V]' or 'set ID [--mode M] RECORD'"},
      {"get 22\n\n# a comment\nset 22 value=x\n", "line 4: the value of value is not a number"},
      {"set 22 @/etc/hostname\n", "line 1: unexpected '@/etc/hostname'"},
      {"set 22\n", "line 1: set needs the record as HEX or FIELD=VALUE pairs"},
      {"get x\n", "line 1: the status id must be a number"},
      {"get 22 --mode 1\n", "line 1: unexpected '--mode'"},
      {"# nothing\n", "the script has no get or set line"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const auto out = run("api status Full run " + script(r.text));
    EXPECT_EQ(out.code, 2);
    EXPECT_NE(out.out.find(r.why), std::string::npos) << out.out;
    // Nothing ran: no call was printed.
    EXPECT_EQ(out.out.find("interface version"), std::string::npos) << out.out;
  }
  EXPECT_EQ(run("api status Full run /no/such/script").code, 1);
}

TEST_F(ZeltctlApiStatus, AScriptSetsAndReadsBackOnOneHandle) {
  // A watermark the queue's user saved: the list's first entry.
  ASSERT_EQ(run("store set Full --watermark 0 wdmWmChar=CONFIDENTIAL wdmWmFontName=Arial wdmWmFontPoint=36 "
                "wdmWmDensity=50 rdmWmKind=1")
                .code,
            0);
  // Copies through fields, then through bytes; an orientation the item's
  // value check refuses; a get at the item's structure version; then the
  // sample's custom paper, its finisher's staple and the saved watermark.
  const auto r = run("api status Full run " + script("get 9\n"
                                                     "set 9 value=3\n"
                                                     "# bytes work as well\n"
                                                     "set 9 01000000 05000000\n"
                                                     "set 6 value=77\n"
                                                     "get 9 --version 1\n"
                                                     "set 7 paperSize=256 width=1500 length=2500 orientation=1\n"
                                                     "set 20 switchValue=0\n"
                                                     "set 20 value=49 switchValue=1\n"
                                                     "set 17 value=1 switchValue=1\n"));
  EXPECT_EQ(r.code, 1) << r.out;  // the refused set
  const char* const expected[] = {
      "interface version 20\n1: get 9\n  result 32, record 32 bytes, structure version 1, last error 0\n"
      "    version     1\n    value       1\n    second      0\n",
      "2: set 9 value=3\n  set: result 0, last error 0, marked:",
      "  read back:\n    result 32, record 32 bytes, structure version 1\n      version     1\n      value       3\n",
      "4: set 9 01000000 05000000\n  set: result 0, last error 0, marked:",
      "  read back:\n    result 32, record 32 bytes, structure version 1\n      version     1\n      value       5\n",
      "5: set 6 value=77\n  set: result -1, last error 7, marked: none\n",
      "6: get 9 --version 1\n  result 32, record 32 bytes, structure version 1, last error 7\n"
      "    version     1\n    value       5\n",
      "7: set 7 paperSize=256 width=1500 length=2500 orientation=1\n  set: result 0,",
      "      paperSize   256 (0x100)\n      width       1500 (0x5DC)\n      length      2500 (0x9C4)\n"
      "      orientation 1\n",
      "8: set 20 switchValue=0\n  set: result 0,",
      "9: set 20 value=49 switchValue=1\n  set: result 0,",
      "      value       49 (0x31)\n      second      0\n      third       0\n      fourth      0\n"
      "      fifth       0\n      sixth       0\n      switchValue 1\n",
      "10: set 17 value=1 switchValue=1\n  set: result 0,",
      "      value       1\n      second      0\n      third       0\n      fourth      0\n"
      "      fifth       0\n      sixth       0\n      switchValue 1\n",
  };
  for (const char* part : expected) EXPECT_NE(r.out.find(part), std::string::npos) << part << "\nin:\n" << r.out;
  // The settings lived on the script's handle only: a new handle reads the
  // queue's own copies again.
  const auto again = run("api status Full get 9");
  EXPECT_EQ(again.code, 0);
  EXPECT_NE(again.out.find("  value       1\n"), std::string::npos) << again.out;
}

TEST_F(ZeltctlApiStatus, SecretsComeFromStandardInputAndShowOnlyAsSetOrEmpty) {
  // Never on the command line, in a set or in a script.
  const Case refused[] = {
      {"api status Full set 60 networkKey=k3y", 2,
       "zeltctl: networkKey is a secret: give it on standard input, never on the command line"},
      {"api status Full set 60 mode=1 networkKey < /dev/null", 2,
       "zeltctl: standard input ended before the value of networkKey"},
      {"api status Full run " + script("set 10 printMethod=1 longJobPassword=12345678\n"), 2,
       "line 1: longJobPassword is a secret"},
  };
  zelt::test::expectCases(refused);
  // A script on standard input: the secret is the line after the one that
  // names it; the read-back and the get show it only as (set).
  const auto r = run("api status Full run - < " +
                     script("set 10 printMethod=1 flags=0x81 userId=alice longJobPassword\n"
                            "12345678\n"
                            "get 10\n"));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("12345678"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1: set 10 printMethod=1 flags=0x81 userId=alice longJobPassword\n  set: result 0, last error 0"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("3: get 10\n"), std::string::npos) << r.out;
  size_t shown = 0;
  for (size_t at = r.out.find("longJobPassword       (set)"); at != std::string::npos;
       at = r.out.find("longJobPassword       (set)", at + 1))
    ++shown;
  EXPECT_EQ(shown, 2u) << r.out;
  EXPECT_NE(r.out.find("jobPassword           (empty)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("userId                \"alice\""), std::string::npos) << r.out;
  // A set's secret from standard input, a field the get never fills.
  std::ofstream(zplat::rootDir() + "/key.txt") << "k3y\n";
  const auto key = run("api status Full set 60 networkKey < " + zplat::rootDir() + "/key.txt");
  EXPECT_EQ(key.out.find("k3y"), std::string::npos) << key.out;
  const auto get = run("api status Full get 60");
  EXPECT_EQ(get.code, 0) << get.out;
  EXPECT_NE(get.out.find("  networkKey (empty)\n"), std::string::npos) << get.out;
}

}  // namespace
