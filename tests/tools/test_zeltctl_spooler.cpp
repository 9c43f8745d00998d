// zeltctl spooler on an installed queue of the full sample: the conversion
// gets its target as a spooler hands it and converts; a call's last error
// is shown, by name, only when it failed; an input file is handed to the
// driver only when it holds every byte its header declares.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "zeltctl_run.h"
#include "zplat/zplat.h"

using zelt::test::fileText;
using zelt::test::run;

namespace {

// The private part's version: a DWORD at byte 357 of the whole record.
constexpr size_t kPrivateVersionAt = 357;

class ZeltctlSpooler : public ::testing::Test {
 protected:
  void SetUp() override {
    root = zplat::rootDir();
    ASSERT_EQ(run("machine set isAdmin=1").code, 0);
    const auto installed = run("printer install Q --model " + std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    ASSERT_EQ(installed.code, 0) << installed.out;
    const auto made = run("spooler convert Q --mode default --out " + root + "/default.dm");
    ASSERT_EQ(made.code, 0) << made.out;
    driverDefault = fileText(root + "/default.dm");
    ASSERT_EQ(driverDefault.size(), 1236u);
  }
  std::string file(const std::string& name, const std::string& bytes) const {
    const std::string path = root + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string root, driverDefault;
};

TEST_F(ZeltctlSpooler, ConvertFillsTheTargetAsASpoolerDoesAndConverts) {
  std::string older = driverDefault;
  older[kPrivateVersionAt] = static_cast<char>(older[kPrivateVersionAt] - 1);  // an older minor version
  const std::string in = file("in.dm", driverDefault), old = file("old.dm", older);
  for (const std::string size : {"1236", "2000"}) {
    const std::string out = root + "/out" + size + ".dm";
    const auto r = run("spooler convert Q --mode convert --in " + in + " --size " + size + " --out " + out);
    ASSERT_EQ(r.code, 0) << size << "\n" << r.out;
    EXPECT_NE(r.out.find("target dmSpecVersion 0x0401 dmDriverVersion 0x0400 dmSize 220 dmDriverExtra 1016\n"
                         "answer TRUE\nneeded 1236\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("last error"), std::string::npos) << r.out;
    EXPECT_EQ(fileText(out), driverDefault) << size;
  }
  const auto upgraded = run("spooler convert Q --mode convert --in " + old + " --out " + root + "/up.dm");
  EXPECT_EQ(upgraded.code, 0) << upgraded.out;
  EXPECT_EQ(fileText(root + "/up.dm").size(), 1236u);
  // The 3.51 form and back.
  ASSERT_EQ(run("spooler convert Q --mode convert351 --in " + in + " --out " + root + "/351.dm").code, 0);
  EXPECT_EQ(fileText(root + "/351.dm").size(), 1204u);
  const auto back = run("spooler convert Q --mode convert --in " + root + "/351.dm --out " + root + "/back.dm");
  EXPECT_EQ(back.code, 0) << back.out;
  EXPECT_EQ(fileText(root + "/back.dm").substr(72, 188 - 72), driverDefault.substr(72, 188 - 72));

  // A buffer below the driver's form: refused, said by name.
  for (const std::string size : {"188", "220", "1204"}) {
    const auto r = run("spooler convert Q --mode convert --in " + in + " --size " + size);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("answer FALSE\nlast error ERROR_INVALID_PARAMETER (87)\nneeded " + size + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("zeltctl: the conversion failed: ERROR_INVALID_PARAMETER (87); --size " + size +
                         " is below the 1236 bytes of the driver's form"),
              std::string::npos)
        << r.out;
  }
}

TEST_F(ZeltctlSpooler, TheLastErrorIsShownOnlyWhenACallFails) {
  const zelt::test::Case cases[] = {
      {"spooler event Q initialize", 0, "answer TRUE\n"},
      {"spooler upgrade Q", 0, "answer TRUE\n"},
      {"spooler query Q", 0, "answer TRUE\nneeded 0\n"},
      {"spooler convert Q --mode default", 0, "answer TRUE\nneeded 1236\n"},
      {"spooler convert Q --mode default --size 1235", 1,
       "answer FALSE\nlast error ERROR_INSUFFICIENT_BUFFER (122)\nneeded 1236\n"},
      {"spooler convert Nowhere --mode default", 1, "no printer named Nowhere"},
  };
  zelt::test::expectCases(cases);
  for (const auto& c : cases)
    if (c.code == 0) {
      EXPECT_EQ(run(c.args).out.find("last error"), std::string::npos) << c.args;
    }
}

// A record cut below its dmSize + dmDriverExtra never reaches the driver,
// which is given no input size: the command names what the file lacks.
TEST_F(ZeltctlSpooler, ACutRecordIsRefusedBeforeTheDriverSeesIt) {
  struct Cut {
    size_t bytes;
    std::string said;
  } cuts[] = {
      {0, "holds 0 bytes; a DEVMODE needs at least 72"},
      {71, "holds 71 bytes; a DEVMODE needs at least 72"},
      {72, "dmSize + dmDriverExtra is 1236 bytes but the file holds 72"},
      {220, "dmSize + dmDriverExtra is 1236 bytes but the file holds 220"},
      {463, "dmSize + dmDriverExtra is 1236 bytes but the file holds 463"},
      {1235, "dmSize + dmDriverExtra is 1236 bytes but the file holds 1235"},
  };
  for (const char* mode : {"convert", "convert351"}) {
    for (const Cut& c : cuts) {
      const std::string in = file("cut.dm", driverDefault.substr(0, c.bytes)), out = root + "/cut-out.dm";
      const auto r = run(std::string("spooler convert Q --mode ") + mode + " --in " + in + " --out " + out);
      EXPECT_EQ(r.code, 1) << mode << " " << c.bytes << "\n" << r.out;
      EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("answer"), std::string::npos) << "the driver was called\n" << r.out;
      EXPECT_TRUE(fileText(out).empty()) << mode << " " << c.bytes;
    }
  }
}

}  // namespace
