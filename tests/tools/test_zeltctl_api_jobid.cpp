// zeltctl api status on the job type, user ID and authentication items:
// passwords and the network key come from standard input, go to the fake
// job-control store, and reach no output and no file but the store's, in
// successful and failed sets and in the gets of later processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "job_control_rules.h"
#include "printer_values_file.h"
#include "zeltctl_run.h"
#include "zplat/profile.h"
#include "read_stream.h"

namespace fs = std::filesystem;
using zelt::test::run;

namespace {

// Every file under the root holding one of `needles` (ANSI or UTF-16LE),
// apart from the fake's store unless `storeToo`.
std::string filesHolding(const std::vector<std::string>& needles, bool storeToo = false) {
  std::string found;
  for (const auto& e : fs::recursive_directory_iterator(zplat::rootDir())) {
    if (!e.is_regular_file() || (!storeToo && e.path().extension() == ".store")) continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string data = zelt::test::ReadStream(in);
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

// The user code of the driver information: from standard input only, never
// shown but as (set) or (empty). The sample gives its printer settings
// page's job-control button no rule group, so a set is refused there: the
// refused code reaches no output and no file, not even the store, and a code
// the store holds is shown only as (set).
TEST_F(ZeltctlApiJobId, UserCodeFromStandardInputIsNeverShown) {
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  const std::string refused = "48215937", held = "11112222";
  auto set = withInput("api info Office 246 -", refused + "\n");
  EXPECT_EQ(set.code, 1) << set.out;
  EXPECT_NE(set.out.find("last error 7"), std::string::npos) << set.out;
  auto onLine = run("api info Office 246 " + refused);
  EXPECT_EQ(onLine.code, 2) << onLine.out;
  auto empty = run("api info Office 246");
  EXPECT_EQ(empty.code, 0) << empty.out;
  EXPECT_NE(empty.out.find("user code: (empty)"), std::string::npos) << empty.out;

  auto store = withInput("jobctl set Office user-code", held + "\n");
  ASSERT_EQ(store.code, 0) << store.out;
  auto again = withInput("api info Office 246 -", refused + "\n");
  EXPECT_EQ(again.code, 1) << again.out;
  auto get = run("api info Office 246");
  EXPECT_EQ(get.code, 0) << get.out;
  EXPECT_NE(get.out.find("user code: (set)"), std::string::npos) << get.out;
  outputs += set.out + onLine.out + empty.out + store.out + again.out + get.out;

  for (const std::string& secret : {refused, held}) EXPECT_EQ(outputs.find(secret), std::string::npos) << secret;
  EXPECT_EQ(filesHolding({held}), "");
  EXPECT_EQ(filesHolding({refused}, true), "");
}

// With the printer settings page's job-control button usable (a model
// giving the page's symbol its rule group), a user code from standard input
// is set: into the store while it holds none, then, once it holds one, into
// the printer-data value "JCUserCode". The first is found only in the store,
// the second only inside that value's data (UTF-16); no output shows either.
TEST_F(ZeltctlApiJobId, AnAcceptedUserCodeReachesOnlyTheStoreOrItsValue) {
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  const std::string model = zplat::rootDir() + "/job-control.zmd";
  const std::string text =
      zelt::test::withJobControlRules(zelt::test::fileText(std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd"));
  ASSERT_FALSE(text.empty());
  std::ofstream(model, std::ios::binary) << text;
  ASSERT_EQ(run("printer add Job --model " + model).code, 0);
  const std::string script = zplat::rootDir() + "/script.ini";
  std::ofstream(script) << "[attributes]\n";
  ASSERT_EQ(run("fakes add Job jobctl --script " + script).code, 0);
  fs::remove(script);

  const std::string toStore = "73950286", toValue = "26048173";
  auto empty = run("api info Job 246");
  EXPECT_NE(empty.out.find("user code: (empty)"), std::string::npos) << empty.out;
  auto first = withInput("api info Job 246 -", toStore + "\n");
  EXPECT_EQ(first.code, 0) << first.out;
  auto held = run("api info Job 246");
  EXPECT_NE(held.out.find("user code: (set)"), std::string::npos) << held.out;
  auto second = withInput("api info Job 246 -", toValue + "\n");
  EXPECT_EQ(second.code, 0) << second.out;
  outputs += empty.out + first.out + held.out + second.out + run("jobctl show Job").out + run("store show Job").out;
  for (const std::string& code : {toStore, toValue}) EXPECT_EQ(outputs.find(code), std::string::npos) << code;

  auto wide = [](const std::string& s) {
    const std::u16string w(s.begin(), s.end());
    return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
  };
  const std::string wideStore = wide(toStore), wideValue = wide(toValue);
  int inStore = 0, inValue = 0;
  for (const auto& e : fs::recursive_directory_iterator(zplat::rootDir())) {
    if (!e.is_regular_file()) continue;
    const std::string data = zelt::test::fileText(e.path().string());
    if (data.find(toStore) != std::string::npos || data.find(wideStore) != std::string::npos) {
      EXPECT_EQ(e.path().extension(), ".store") << e.path();
      ++inStore;
    }
    EXPECT_EQ(data.find(toValue), std::string::npos) << e.path();
    const auto [dataAt, dataBytes] = e.path().filename() == "values.bin" ? zelt::test::valueData(data, u"JCUserCode")
                                                                         : std::pair<size_t, size_t>{0, 0};
    for (size_t at = data.find(wideValue); at != std::string::npos; at = data.find(wideValue, at + 1)) {
      const bool inside = dataBytes && at >= dataAt && at + wideValue.size() <= dataAt + dataBytes;
      EXPECT_TRUE(inside) << e.path() << " at " << at;
      inValue += inside;
    }
  }
  // The allowances are used: each code is really where it is kept.
  EXPECT_GT(inStore, 0);
  EXPECT_GT(inValue, 0);
}

}  // namespace
