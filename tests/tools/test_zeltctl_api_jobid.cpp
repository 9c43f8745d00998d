// zeltctl api status on the job type, user ID and authentication items:
// passwords and the network key come from standard input, go to the fake
// job-control store, and reach no output and no file but the store's, in
// successful and failed sets and in the gets of later processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zeltctl_run.h"
#include "zplat/profile.h"

namespace fs = std::filesystem;
using zelt::test::run;

namespace {

// Every file under the root holding one of `needles` (ANSI or UTF-16LE),
// apart from the fake's store.
std::string filesHolding(const std::vector<std::string>& needles) {
  std::string found;
  for (const auto& e : fs::recursive_directory_iterator(zplat::rootDir())) {
    if (!e.is_regular_file() || e.path().extension() == ".store") continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& needle : needles) {
      std::u16string wide(needle.begin(), needle.end());
      const std::string wideBytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
      if (data.find(needle) != std::string::npos || data.find(wideBytes) != std::string::npos)
        found += e.path().string() + " ";
    }
  }
  return found;
}

class ZeltctlApiJobId : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run(std::string("printer add Office --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
    // The model ini beside the driver offers every interface version.
    WritePrivateProfileStringA("ZELTAPI", "ZELTAPIVer", "20",
                               "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TV76D172.ini");
    const std::string script = zplat::rootDir() + "/script.ini";
    std::ofstream(script) << "[attributes]\n";
    auto add = run("fakes add Office jobctl --script " + script);
    ASSERT_EQ(add.code, 0) << add.out;
    fs::remove(script);
  }
  // zeltctl with `lines` on standard input (the file removed after).
  zelt::test::Outcome withInput(const std::string& args, const std::string& lines) {
    const std::string input = zplat::rootDir() + "/input.txt";
    std::ofstream(input) << lines;
    auto r = run(args + " < " + input);
    fs::remove(input);
    return r;
  }
  std::string outputs;  // every output, for the sweep
};

TEST_F(ZeltctlApiJobId, PasswordsFromStandardInputAreShownAsSet) {
  const char* const secrets[] = {"48215937", "90628417", "AuthPwCanaryQ7v", "NetKeyCanaryZ3pR8sTy"};
  // Security with the user ID and both passwords, from standard input.
  auto set = withInput("api status Office set 10 printMethod=1 flags=0x83 userId=bob jobPassword longJobPassword",
                       "1234\n48215937\n");
  EXPECT_EQ(set.code, 0) << set.out;
  outputs += set.out;
  // A secret on the command line is refused before anything runs.
  auto onLine = run("api status Office set 10 printMethod=1 flags=0x80 longJobPassword=48215937");
  EXPECT_EQ(onLine.code, 2) << onLine.out;
  outputs += onLine.out;

  // A later process reads the store: the password is there, never shown.
  auto get = run("api status Office get 10");
  EXPECT_EQ(get.code, 0) << get.out;
  EXPECT_NE(get.out.find("longJobPassword"), std::string::npos) << get.out;
  EXPECT_NE(get.out.find("(set)"), std::string::npos) << get.out;
  EXPECT_NE(get.out.find("bob"), std::string::npos) << get.out;
  outputs += get.out;

  // Refused sets: a hyphen in the user ID, a stored password of letters;
  // items 59 and 60 on a model without authentication.
  auto badId = withInput("api status Office set 10 printMethod=1 flags=0x81 userId=b-b longJobPassword", "48215937\n");
  EXPECT_EQ(badId.code, 1) << badId.out;
  auto stored = withInput("api status Office set 10 printMethod=3 flags=0x100 longStoredPassword", "90628417\n");
  EXPECT_EQ(stored.code, 0) << stored.out;
  auto auth = withInput("api status Office set 59 userName=user password", "AuthPwCanaryQ7v\n");
  EXPECT_EQ(auth.code, 1) << auth.out;
  auto key = withInput("api status Office set 60 mode=2 networkKey", "NetKeyCanaryZ3pR8sTy\n");
  EXPECT_EQ(key.code, 1) << key.out;
  outputs += badId.out + stored.out + auth.out + key.out;
  for (const char* id : {"10", "26", "59", "60"}) {
    auto r = run(std::string("api status Office get ") + id);
    outputs += r.out;
  }

  for (const char* secret : secrets) EXPECT_EQ(outputs.find(secret), std::string::npos) << secret;
  EXPECT_EQ(filesHolding(std::vector<std::string>(std::begin(secrets), std::end(secrets))), "");
}

}  // namespace
