// zeltctl jobctl: identity texts stored through the fake job-control library
// in one process and read back in another; secrets never on the command line
// and never in any output or log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "identity_model.h"
#include "zeltctl_run.h"
#include "read_stream.h"

namespace fs = std::filesystem;
using zelt::test::fakeCipher;
using zelt::test::fileText;
using zelt::test::identityModel;
using zelt::test::run;

namespace {

// Every file under `dir` holding `needle`, apart from the fake's store.
std::string FilesHolding(const fs::path& dir, const std::string& needle) {
  std::string found;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() == ".store") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string data = zelt::test::ReadStream(in);
    if (data.find(needle) != std::string::npos) found += e.path().string() + " ";
  }
  return found;
}

TEST(ZeltctlJobctl, SetShowClearAcrossProcesses) {
  ASSERT_EQ(run(std::string("printer add Office --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  // Without the library: show says so and succeeds; set stores nothing.
  auto absent = run("jobctl show Office");
  EXPECT_EQ(absent.code, 0);
  EXPECT_NE(absent.out.find("library: absent"), std::string::npos) << absent.out;
  EXPECT_EQ(run("jobctl set Office owner=Ann").code, 1);

  const std::string script = zplat::rootDir() + "/script.ini";
  std::ofstream(script) << "[attributes]\n";
  auto add = run("fakes add Office jobctl --script " + script);
  ASSERT_EQ(add.code, 0) << add.out;
  EXPECT_TRUE(fs::exists(fs::path(zplat::rootDir()) / "fakes/jobctl/script.ini"));

  const std::string input = zplat::rootDir() + "/secrets.txt";
  std::ofstream(input) << "Uc4Kq7Zp\nAuthPwCanary5521xyzQ\n";
  auto set = run("jobctl set Office owner=OwnerTextQ9 user-code auth-password tel-line=7 < " + input);
  EXPECT_EQ(set.code, 0) << set.out;
  fs::remove(input);

  auto show = run("jobctl show Office");
  EXPECT_EQ(show.code, 0) << show.out;
  EXPECT_NE(show.out.find("owner            OwnerTextQ9"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("user-code        (set)"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("auth-password    (set)"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("job-password     (empty)"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("tel-line         7"), std::string::npos) << show.out;
  for (const char* secret : {"Uc4Kq7Zp", "AuthPwCanary5521xyzQ"}) {
    EXPECT_EQ(show.out.find(secret), std::string::npos);
    EXPECT_EQ(set.out.find(secret), std::string::npos);
    EXPECT_EQ(FilesHolding(zplat::rootDir(), secret), "") << secret;
  }

  EXPECT_EQ(run("jobctl clear Office user-code").code, 0);
  EXPECT_NE(run("jobctl show Office").out.find("user-code        (empty)"), std::string::npos);
  auto log = run("fakes log jobctl");
  EXPECT_NE(log.out.find("delete item=1 status=0x0"), std::string::npos) << log.out;
  EXPECT_EQ(run("fakes remove Office jobctl").code, 0);
  EXPECT_NE(run("jobctl show Office").out.find("library: absent"), std::string::npos);
}

TEST(ZeltctlJobctl, BadCommandLinesChangeNothing) {
  ASSERT_EQ(run(std::string("printer add Q --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  struct Case {
    const char* args;
    int code;
    const char* says;
  } cases[] = {
      {"jobctl set Q job-password=Secret1", 2, "never on the command line"},
      {"jobctl set Q bogus=1", 2, "unknown item"},
      {"jobctl set Q owner", 2, "needs a value"},
      {"jobctl set Q tel-line=x", 2, "tel-line needs a number"},
      {"jobctl set Q user-code < /dev/null", 2, "standard input ended"},
      {"jobctl clear Q bogus", 2, "unknown item"},
      {"jobctl show Nobody", 1, "no printer named Nobody"},
      {"jobctl", 2, "set, show or clear"},
      {"fakes add Q bogus", 2, "unknown fake"},
      {"fakes log", 2, "needs one fake name"},
  };
  for (const Case& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
    EXPECT_EQ(r.out.find("Secret1"), std::string::npos);
  }
  auto help = run("jobctl set --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("example:\n  zeltctl jobctl set"), std::string::npos);
}

}  // namespace

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return zelt::test::ReadStream(in);
}

// Texts stored by one zeltctl process reach the job header printed by
// another: plain texts as stored, passwords as the library's cipher turns
// them; the report shows every secret as (set), the stream keeps them.
TEST(ZeltctlJobctl, StoredTextsReachThePrintedJobHeader) {
  auto added = run("printer add Ident --model " + identityModel());
  ASSERT_EQ(added.code, 0) << added.out;
  ASSERT_EQ(run("fakes add Ident jobctl").code, 0);
  const std::string input = zplat::rootDir() + "/secrets.txt";
  std::ofstream(input) << "73519264\n48215937\nAuthPwCanary\nNetKeyCanary\n";
  auto set = run("jobctl set Ident owner=OwnerQ9 user-code job-password auth-user=AuthUserQ auth-password "
                 "network-key < " + input);
  ASSERT_EQ(set.code, 0) << set.out;

  const std::string file = zplat::rootDir() + "/ident.zelt";
  auto printed = run("print Ident -o " + file);
  ASSERT_EQ(printed.code, 0) << printed.out;
  const std::string stream = readFile(file);
  for (const std::string& line : std::vector<std::string>{
           "@PJL SET USERCODE=\"73519264\"\r\n", "@PJL SET OWNER=\"OwnerQ9\"\r\n",
        "@PJL SET JOBPASSWORD=\"" + fakeCipher("48215937") + "\"\r\n", "@PJL SET AUTHUSER=\"AuthUserQ\"\r\n",
        "@PJL SET AUTHPASSWORD=\"" + fakeCipher("AuthPwCanary") + "\"\r\n",
        "@PJL SET NETWORKKEY=\"NetKeyCanary\"\r\n"})
    EXPECT_NE(stream.find(line), std::string::npos) << line;
  // No plain password in the stream, none of the secrets in the report.
  EXPECT_EQ(stream.find("48215937"), std::string::npos);
  EXPECT_EQ(stream.find("AuthPwCanary"), std::string::npos);
  EXPECT_NE(printed.out.find("@PJL SET OWNER=\"OwnerQ9\""), std::string::npos) << printed.out;
  for (const char* name : {"USERCODE", "JOBPASSWORD", "AUTHPASSWORD", "NETWORKKEY"})
    EXPECT_NE(printed.out.find(std::string("@PJL SET ") + name + "=\"(set)\""), std::string::npos) << name;
  auto shown = run("stream show " + file + " --hex");
  ASSERT_EQ(shown.code, 0) << shown.out;
  EXPECT_NE(shown.out.find("pjl @PJL SET USERCODE=\"(set)\""), std::string::npos) << shown.out;
  for (const std::string& secret : {std::string("73519264"), fakeCipher("48215937"), fakeCipher("AuthPwCanary"),
                                   std::string("NetKeyCanary")}) {
    EXPECT_EQ(printed.out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(shown.out.find(secret), std::string::npos) << secret;
  }

  // Without the library the DEVMODE's texts print, and show says so.
  ASSERT_EQ(run("fakes remove Ident jobctl").code, 0);
  EXPECT_NE(run("jobctl show Ident").out.find("library: absent"), std::string::npos);
  const std::string dmFile = zplat::rootDir() + "/ident.devmode";
  ASSERT_EQ(run("devmode default Ident -o " + dmFile).code, 0);
  std::string dm = readFile(dmFile);
  ASSERT_GE(dm.size(), 1236u);
  dm.replace(615, 7, "DmOwner");  // rdmOwnerName, zero-filled behind
  std::ofstream(dmFile, std::ios::binary) << dm;
  auto plain = run("print Ident -o " + file + " --devmode " + dmFile);
  ASSERT_EQ(plain.code, 0) << plain.out;
  const std::string again = readFile(file);
  EXPECT_NE(again.find("@PJL SET OWNER=\"DmOwner\"\r\n"), std::string::npos);
  EXPECT_EQ(again.find("OwnerQ9"), std::string::npos);
}

}  // namespace

namespace {

// Distinct canaries stored by `jobctl set` appear, after every command that
// reads or writes a queue's settings ran in its own process, in no output
// and no file under the root, as ANSI or UTF-16LE: only the fake's store,
// the printed stream (the passwords converted, never plain) and the user
// code feature's own ini hold them.
TEST(ZeltctlJobctl, CanariesReachNoOutputAndNoOtherFile) {
  ASSERT_EQ(run("printer add Can --model " + identityModel()).code, 0);
  ASSERT_EQ(run("fakes add Can jobctl").code, 0);
  const std::string code = "61830472", jobPassword = "27094618", storedPassword = "50381726",
                    authPassword = "AuthPasswordCanary4Kq9Zt", networkKey = "NetworkKeyCanary8Wm2Xr",
                    authUser = "AuthUserCanary6Hb1Ns";
  const std::string input = zplat::rootDir() + "/secrets.txt";
  std::ofstream(input) << code << "\n" << jobPassword << "\n" << storedPassword << "\n" << authPassword << "\n"
                       << networkKey << "\n";
  auto set = run("jobctl set Can user-code job-password stored-password auth-user=" + authUser +
                 " auth-password network-key < " + input);
  ASSERT_EQ(set.code, 0) << set.out;
  fs::remove(input);

  const std::string stream = zplat::rootDir() + "/can.zelt";
  std::string outputs = set.out;
  for (const std::string& args :
       {std::string("jobctl show Can"), std::string("store show Can"),
        "settings save Can " + zplat::rootDir() + "/can.rst", std::string("presets save Can 0 --name Canary"),
        "print Can -o " + stream + " --pages 2 --reset", "stream show " + stream + " --hex"}) {
    auto r = run(args);
    EXPECT_EQ(r.code, 0) << args << "\n" << r.out;
    outputs += r.out;
  }
  // The reset carried the texts: both devices' job headers hold them.
  const std::string printed = fileText(stream);
  const std::string codeLine = "@PJL SET USERCODE=\"" + code + "\"";
  EXPECT_NE(printed.find(codeLine), printed.rfind(codeLine));
  EXPECT_NE(printed.find("@PJL SET JOBPASSWORD=\"" + fakeCipher(jobPassword) + "\""), std::string::npos);

  auto wide = [](const std::string& s) {
    std::string w;
    for (char c : s) w += std::string{c, '\0'};
    return w;
  };
  const std::string secrets[] = {code, jobPassword, storedPassword, authPassword, networkKey};
  for (const std::string& s : secrets) {
    SCOPED_TRACE(s);
    EXPECT_EQ(outputs.find(s), std::string::npos);
    for (const auto& e : fs::recursive_directory_iterator(zplat::rootDir())) {
      // The fake's store, and the printed stream with the spool-side
      // module's copy of it.
      if (!e.is_regular_file() || e.path().extension() == ".store" || e.path() == stream ||
          e.path().extension() == ".stream")
        continue;
      if (s == code && e.path().filename() == "TV00C170.ini") continue;
      const std::string data = fileText(e.path().string());
      EXPECT_EQ(data.find(s), std::string::npos) << e.path();
      EXPECT_EQ(data.find(wide(s)), std::string::npos) << e.path();
    }
  }
  for (const std::string& plain : {jobPassword, storedPassword, authPassword})
    EXPECT_EQ(printed.find(plain), std::string::npos) << plain;
}

}  // namespace

namespace {

// --as before the command runs the whole command as that user, and `type ID
// -` takes the typed text from standard input, never from the command line.
TEST(ZeltctlJobctl, GlobalUserAndTypedStandardInput) {
  ASSERT_EQ(run(std::string("printer add Who --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  // A user without administer rights stores no printer setting; the same
  // command as an administrator does.
  EXPECT_EQ(run("--as bob store set Who --printer-sheet rdmPrinterMemory=8192", true).code, 1);
  auto admin = run("--as bob:admin store set Who --printer-sheet rdmPrinterMemory=8192");
  EXPECT_EQ(admin.code, 0) << admin.out;
  // The per-user files are the named user's whichever side of the command
  // --as stands.
  auto before = run("--as carol state Who"), after = run("state Who --as carol");
  EXPECT_EQ(before.code, 0) << before.out;
  EXPECT_EQ(before.out, after.out);

  const std::string input = zplat::rootDir() + "/typed.txt";
  std::ofstream(input) << "TypedCanary42\r\n";
  auto typed = run("--as bob sheet Who page 1002 type 2388 - list cancel < " + input);
  EXPECT_NE(typed.out.find("\"TypedCanary42\""), std::string::npos) << typed.out;
  std::ofstream(input, std::ios::trunc);
  auto ended = run("sheet Who page 1002 type 2388 - list cancel < " + input, true);
  EXPECT_EQ(ended.code, 2) << ended.out << ended.err;
}

}  // namespace
