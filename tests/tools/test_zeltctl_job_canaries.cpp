// Canaries typed through the sheets, from standard input, into every
// password and key edit of the job and authentication dialogs, then carried
// through every path that saves or hands on settings: the device and document
// commits, the preset list, the exports, the dump, the shared state ini, the
// DEVMODE a sheet returns, a merge and a printed job. Afterwards each canary
// is found, as ANSI or UTF-16LE, only where the job-control fake keeps it and
// (the key and the passwords as the fake's cipher turns them) in the printed
// job; none is in any output, and a typed text the user then replaced or whose
// confirmation failed is nowhere at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "identity_model.h"
#include "zeltctl_run.h"

namespace fs = std::filesystem;
using zelt::test::fakeCipher;
using zelt::test::fileText;
using zelt::test::identityModel;
using zelt::test::Outcome;
using zelt::test::run;

namespace {

std::string wide(const std::string& s) {
  std::string w;
  for (char c : s) w += std::string{c, '\0'};
  return w;
}

// Runs zeltctl with `lines` as its standard input, one a line.
Outcome runTyped(const std::string& args, const std::vector<std::string>& lines) {
  const std::string input = zplat::rootDir() + "/typed.txt";
  {
    std::ofstream out(input, std::ios::binary);
    for (const std::string& l : lines) out << l << "\n";
  }
  Outcome r = run(args + " < " + input);
  fs::remove(input);
  return r;
}

// The edits of `listing` (a `sheet ... list` of one dialog or page) that
// show their text as "(set)" or "(empty)": the password and key edits.
std::set<int> secretEdits(const std::string& listing) {
  std::set<int> ids;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    int id = 0;
    if (!(words >> id) || id <= 0 || line.find(" Edit ") == std::string::npos) continue;
    if (line.find("(set)") != std::string::npos || line.find("(empty)") != std::string::npos) ids.insert(id);
  }
  return ids;
}

class ZeltctlJobCanaries : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run("machine set isAdmin=1").code, 0);
    auto added = run("printer add Can --replace --model " + identityModel());
    ASSERT_EQ(added.code, 0) << added.out;
    ASSERT_EQ(run("fakes add Can jobctl bidi").code, 0);
  }
};

// Every password and key edit of the job and authentication dialogs, where
// the sheet reaches it: the sweep below types into each of them.
struct Edit {
  int dialog;   // the dialog, or the device sheet's page
  int control;
};
constexpr Edit kTyped[] = {{1019, 2245}, {1019, 2533}, {1019, 3060}, {1019, 3108}, {4005, 2527},
                           {4019, 2988}, {4020, 2996}, {4021, 2999}, {4022, 3006}};

TEST_F(ZeltctlJobCanaries, TheSweepTypesIntoEveryPasswordAndKeyEdit) {
  std::set<std::pair<int, int>> found, typed;
  for (const Edit& e : kTyped) typed.insert({e.dialog, e.control});
  for (int dialog : {1019, 4005, 4020, 4021, 4022}) {
    auto r = run("sheet Can dialog " + std::to_string(dialog) + " list cancel cancel");
    ASSERT_EQ(r.code, 0) << r.out;
    for (int id : secretEdits(r.out)) found.insert({dialog, id});
  }
  auto device = run("sheet Can --device page 4019 list cancel");
  ASSERT_EQ(device.code, 0) << device.out;
  const size_t at = device.out.find("page 4019");
  ASSERT_NE(at, std::string::npos) << device.out;
  for (int id : secretEdits(device.out.substr(at))) found.insert({4019, id});
  EXPECT_EQ(found, typed);
}

TEST_F(ZeltctlJobCanaries, TypedSecretsReachOnlyTheStoreAndThePrintedJob) {
  const std::string root = zplat::rootDir();
  // Kept: each typed, confirmed and stored.
  const std::string networkKey = "NetKeyCanary8Wm2Xr", authPassword = "AuthPwCanary4Kq9Zt",
                    jobPassword = "27094618", storedPassword = "50381726";
  // Gone: replaced by a later text of the same setting, or refused by its
  // confirmation.
  const std::string refusedKey = "RefusedKeyCanary3Jd", storedFirst = "61830472", storedSecond = "73519264",
                    mismatch = "MismatchCanary5Pw", refusedJob = "40917263", jobMismatch = "85200413";
  std::string outputs;
  auto step = [&](const std::string& args, const std::vector<std::string>& lines, int code = 0) {
    auto r = runTyped(args, lines);
    EXPECT_EQ(r.code, code) << args << "\n" << r.out;
    outputs += r.out;
    return r;
  };

  // The device sheet: a key whose confirmation differs is refused and the
  // sheet stays open (then cancelled); a confirmed one is stored.
  auto refused = step("sheet Can --device page 4019 click 2985 click 2986 type 2988 - ok type 2999 - ok cancel",
                      {refusedKey, mismatch});
  EXPECT_NE(refused.out.find("message box \"Can\": The network key and its confirmation differ. Type the network "
                            "key again. [OK]"),
            std::string::npos)
      << refused.out;
  EXPECT_NE(refused.out.find("dialog 4021 closed"), std::string::npos) << refused.out;
  EXPECT_NE(refused.out.find("result: FALSE (nothing stored)"), std::string::npos) << refused.out;
  // Nothing of the refused sheet is stored: neither the key nor the
  // authentication it was typed for.
  EXPECT_NE(run("jobctl show Can").out.find("network-key      (empty)"), std::string::npos);
  EXPECT_NE(run("store show Can").out.find("rdmPrnFuncAuthenticationMode = 0"), std::string::npos);
  step("sheet Can --device page 4019 click 2985 click 2986 type 2988 - ok type 2999 - ok",
       {networkKey, networkKey});
  EXPECT_NE(run("jobctl show Can").out.find("network-key      (set)"), std::string::npos);

  // The document sheet: the authentication password with its confirmation,
  // then the job type dialog's four password edits (the stored password's
  // three edits share one setting: the last typed is kept) and the job
  // password's confirmation, which refuses a first password whose
  // confirmation differs (emptied, the dialog stays open); the sheet's OK
  // returns its DEVMODE.
  ASSERT_EQ(run("store set Can rdmPrnMethod=RDMPRNMETHOD_1").code, 0);  // the job password's method
  const std::string returned = root + "/returned.devmode";
  auto document = step("sheet Can -o " + returned +
                           " dialog 4022 type 3006 - ok type 2996 - ok"
                           " dialog 1019 type 2533 - type 3060 - type 3108 - type 2245 - ok type 2527 - ok"
                           " type 2245 - ok type 2527 - ok ok",
                       {authPassword, authPassword, storedFirst, storedSecond, storedPassword, refusedJob,
                        jobMismatch, jobPassword, jobPassword});
  EXPECT_NE(document.out.find("message box \"Can\": The password and its confirmation differ. Type the password "
                              "again. [OK]"),
            std::string::npos)
      << document.out;
  EXPECT_NE(document.out.find("output DEVMODE: written"), std::string::npos) << document.out;
  auto shown = run("jobctl show Can");
  outputs += shown.out;
  for (const char* line : {"job-password     (set)", "stored-password  (set)", "auth-password    (set)",
                           "network-key      (set)"})
    EXPECT_NE(shown.out.find(line), std::string::npos) << line << "\n" << shown.out;

  // Every other path that saves or hands on settings.
  const std::string stream = root + "/can.zelt";
  for (const std::string& args :
       {std::string("store show Can"), std::string("settings show Can"), "settings save Can " + root + "/can.rst",
        "settings save Can " + root + "/lang.rst --language", std::string("presets save Can 0 --name Canary"),
        std::string("presets list Can"), std::string("--as bob bidi query Can"), std::string("state Can"),
        "devmode show " + returned, "devmode merge Can " + returned + " -o " + root + "/merged.devmode",
        "devmode default Can -o " + root + "/default.devmode", "print Can -o " + stream + " --devmode " + returned,
        "stream show " + stream + " --hex"})
    step(args, {});

  // The printed job carries the key, and the passwords only as the cipher.
  const std::string printed = fileText(stream);
  EXPECT_NE(printed.find("@PJL SET NETWORKKEY=\"" + networkKey + "\""), std::string::npos);
  EXPECT_NE(printed.find("@PJL SET JOBPASSWORD=\"" + fakeCipher(jobPassword) + "\""), std::string::npos);
  // With a network key the authentication password's cipher ends in "@" and
  // the length of the key (the fake's mode 2), hex-coded with the rest.
  const std::string keyLength = std::to_string(networkKey.size());
  EXPECT_NE(printed.find("@PJL SET AUTHPASSWORD=\"" + fakeCipher(authPassword) +
                         fakeCipher(std::string(keyLength.rbegin(), keyLength.rend()) + "@") + "\""),
            std::string::npos);

  struct Canary {
    std::string text;
    bool kept;          // in the store (and the printed job) after the sweep
    bool printedPlain;  // the job header carries it as typed
  } canaries[] = {{networkKey, true, true},    {authPassword, true, false}, {jobPassword, true, false},
                  {storedPassword, true, false}, {refusedKey, false, false}, {storedFirst, false, false},
                  {storedSecond, false, false},  {mismatch, false, false},    {refusedJob, false, false},
                  {jobMismatch, false, false}};
  // The sweep reached every store it means to search: the per-printer ini
  // and printer data of the commits, the preset file, the exports, the dump,
  // the shared state ini, the returned, merged and default DEVMODEs, the job.
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) names.insert(e.path().filename().string());
  for (const char* name : {"TV76D170.ini", "values.bin", "user0000.rst", "can.rst", "lang.rst", "TV00C172.txt",
                           "TV00C171.ini", "returned.devmode", "merged.devmode", "default.devmode", "can.zelt"})
    EXPECT_EQ(names.count(name), 1u) << name;

  std::map<std::string, int> inStore;
  for (const Canary& c : canaries) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(outputs.find(c.text), std::string::npos);
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      const std::string data = fileText(e.path().string());
      const bool holds = data.find(c.text) != std::string::npos || data.find(wide(c.text)) != std::string::npos;
      if (!holds) continue;
      const bool store = e.path().extension() == ".store";
      const bool job = e.path() == stream || e.path().extension() == ".stream";
      if (store) ++inStore[c.text];
      if (c.kept && (store || (job && c.printedPlain))) continue;
      ADD_FAILURE() << c.text << " is in " << e.path();
    }
    // The allowance is used: what is kept is really in the store.
    EXPECT_EQ(inStore[c.text] > 0, c.kept);
  }
}

}  // namespace
