// zeltctl's print-server commands on the full sample: the server fake
// placed by "fakes add PRINTER server", a synchronisation run and its
// markers, a failing server, and bad command lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "zeltctl_run.h"
#include "zplat/host.h"

namespace {

using zelt::test::run;

TEST(ZeltctlServer, SyncPlacesTheFilesAndMarksTheQueueOnce) {
  ASSERT_EQ(run(std::string("printer add Office --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const auto before = run("server sync Office");
  EXPECT_EQ(before.code, 1) << before.out;
  EXPECT_NE(before.out.find("no print-server client"), std::string::npos) << before.out;
  // The one reason that holds, not the three that might.
  EXPECT_NE(before.out.find("synchronisation  nothing to do: the switch HKLM\\Software\\TORVA\\Vantro Printer Driver "
                            "\"QWBIDI_FLG\" is not 1"),
            std::string::npos)
      << before.out;

  ASSERT_EQ(run("fakes add Office server").code, 0);
  const std::string script = zplat::rootDir() + "/server.ini";
  std::ofstream(script) << "file.%SystemDrive%\\_zelt\\TV00C171.ini=[Office]\\nCanaryKey=QZCANARY81\\n\n"
                           "value.Logging=05000000\n";
  const auto sync = run("server sync Office --script " + script);
  ASSERT_EQ(sync.code, 0) << sync.out;
  EXPECT_NE(sync.out.find("synchronisation  synchronised"), std::string::npos) << sync.out;
  EXPECT_NE(sync.out.find("download folder  C:\\_zelt\\Office"), std::string::npos) << sync.out;
  EXPECT_NE(sync.out.find("file TV00C171.ini"), std::string::npos) << sync.out;
  for (const char* marker : {"NexcomConnection       1", "NexcomIni              1", "NexcomFlg              1"})
    EXPECT_NE(sync.out.find(marker), std::string::npos) << marker << "\n" << sync.out;
  const auto again = run("server sync Office");
  EXPECT_EQ(again.code, 0);
  EXPECT_NE(again.out.find("already synchronised"), std::string::npos) << again.out;
  EXPECT_NE(run("state Office").out.find("NexcomConnection       1"), std::string::npos);
  // The fake's log names what was asked, never a value or a file's text.
  const auto log = run("fakes log server");
  EXPECT_NE(log.out.find("QWSetDevmode"), std::string::npos) << log.out;
  EXPECT_EQ(log.out.find("QZCANARY81"), std::string::npos);
  EXPECT_EQ(log.out.find("05000000"), std::string::npos);

  // With the switch on and the library there, the probe is what says no.
  ASSERT_EQ(run(std::string("printer add Probe --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  setenv("ZELT_FAKE_TSE_ANSWER", "0", 1);
  const auto probe = run("server sync Probe");
  unsetenv("ZELT_FAKE_TSE_ANSWER");
  EXPECT_EQ(probe.code, 1) << probe.out;
  EXPECT_NE(probe.out.find("nothing to do: the terminal-server probe"), std::string::npos) << probe.out;
  EXPECT_EQ(probe.out.find("QWBIDI_FLG"), std::string::npos) << probe.out;

  // A server whose library fails marks nothing.
  ASSERT_EQ(run(std::string("printer add Other --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  std::ofstream(script) << "fail.QWClientOSType=5\n";
  const auto failed = run("server sync Other --script " + script);
  EXPECT_EQ(failed.code, 1) << failed.out;
  EXPECT_NE(failed.out.find("synchronisation  failed"), std::string::npos) << failed.out;
  EXPECT_NE(failed.out.find("NexcomConnection       absent"), std::string::npos) << failed.out;
}

TEST(ZeltctlServer, BadCommandLines) {
  for (const char* args : {"server", "server sync", "server sync Office --script", "server sync Office extra",
                           "server frob Office"})
    EXPECT_EQ(run(args).code, 2) << args;
  EXPECT_EQ(run("server sync Nowhere").code, 1);
  EXPECT_EQ(run("server sync Nowhere --script /nonexistent/server.ini").code, 1);
  const auto help = run("server sync --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("example:"), std::string::npos);
}

}  // namespace
