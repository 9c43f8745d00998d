// What "zeltctl printer add" puts in the driver folder besides the three
// libraries: the spool-side writer module under the model record's name.
// An installation with a batch control file: its identity values reach the
// job-control store and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zeltctl_run.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace {

TEST(ZeltctlInstall, PrinterAddInstallsTheSpoolModule) {
  std::string model = zplat::rootDir() + "/module.zmd";
  std::ofstream(model) << "*ModelName: \"Sample\"\n*OpenUI *ZLD_dmColor: PickOne\n*DefaultZLD_dmColor: DMCOLOR_1\n"
                          "*ZLD_dmColor DMCOLOR_1: \"\"\n*CloseUI: *ZLD_dmColor\n";
  zelt::test::Outcome r = zelt::test::run("printer add Spooled --model " + model);
  ASSERT_EQ(r.code, 0) << r.out;
  zplat::spooler::DriverSpec d;
  ASSERT_TRUE(zplat::spooler::getDriver(zplat::spooler::driverOf(u"Spooled"), d));
  const std::u16string module = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TV76C124.DLL";
  EXPECT_NE(std::find(d.dependentFiles.begin(), d.dependentFiles.end(), module), d.dependentFiles.end());
  HMODULE lib = LoadLibraryW(module.c_str());
  ASSERT_NE(lib, nullptr) << GetLastError();
  EXPECT_NE(GetProcAddress(lib, "DrvSplStartDocEx"), nullptr);
  EXPECT_NE(GetProcAddress(lib, "DrvSplWritePrinter"), nullptr);
  FreeLibrary(lib);
}

// The identity values of "ZELT.ini" are secrets: after the batch
// installation each is in the job-control store (and the user code in
// "TV00C170.ini"'s user-code keys, where the installation writes it), in no
// other file of the root, and never in zeltctl's output or a fake's log.
TEST(ZeltctlInstall, BatchIdentityValuesReachOnlyTheStore) {
  namespace fs = std::filesystem;
  using zelt::test::run;
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  ASSERT_EQ(run(std::string("printer add Office --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const std::string script = zplat::rootDir() + "/script.ini";
  std::ofstream(script) << "[attributes]\n";
  ASSERT_EQ(run("fakes add Office jobctl --script " + script).code, 0);
  struct Canary {
    const char* key;
    const char* value;
  } canaries[] = {
      {"SetUserCode", "73915502"},
      {"SetUserID", "QZUID71"},
      {"SetOwnerID", "QZOWNER72"},
      {"SetAuthenticationNetworkKey", "QZNETKEY73"},
      {"SetAuthenticationUserName", "QZUSERNAME74"},
  };
  const std::string batch = zplat::rootDir() + "/batch.ini";
  {
    std::ofstream out(batch);
    out << "[Office]\r\n";
    for (const Canary& c : canaries) out << c.key << "=" << c.value << "\r\n";
  }
  const auto install = run("printer install Office --batch " + batch);
  ASSERT_EQ(install.code, 0) << install.out;
  EXPECT_NE(install.out.find("SetOwnerID"), std::string::npos) << install.out;  // keys by name
  fs::remove(batch);
  fs::remove(script);
  const auto state = run("state Office");
  const auto log = run("fakes log jobctl");
  EXPECT_EQ(state.code, 0) << state.out;
  // The batch markers and the device-query state, by name and value.
  for (const char* line : {"ZELT.ini   DrvInstSet             0", "shared     PresetRefresh          0",
                           "shared     DefaultSection", "state ini  BidiFlag               absent",
                           "printer    BidiFlag               0", "printer    BidiFunc               0"})
    EXPECT_NE(state.out.find(line), std::string::npos) << line << "\n" << state.out;
  for (const Canary& c : canaries) {
    SCOPED_TRACE(c.key);
    const std::string v = c.value;
    for (const std::string* out : {&install.out, &state.out, &log.out})
      EXPECT_EQ(out->find(v), std::string::npos) << *out;
    std::string wide;
    for (char ch : v) wide += {ch, '\0'};
    std::vector<std::string> holders;
    for (const auto& e : fs::recursive_directory_iterator(zplat::rootDir())) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (data.find(v) == std::string::npos && data.find(wide) == std::string::npos) continue;
      const std::string name = e.path().filename().string();
      if (e.path().extension() == ".store") continue;
      // The user code in the user-code keys the installation writes.
      if (name == "TV00C170.ini" && std::string(c.key) == "SetUserCode" &&
          data.find("UserCodeString=" + v) != std::string::npos)
        continue;
      holders.push_back(e.path().string());
    }
    EXPECT_TRUE(holders.empty()) << holders.front();
  }
}

// A section holding the user code alone: the copy printer data took for
// the hand-over is gone after the installation as well.
TEST(ZeltctlInstall, ABatchUserCodeAloneLeavesNoCopyInPrinterData) {
  namespace fs = std::filesystem;
  using zelt::test::run;
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  ASSERT_EQ(run(std::string("printer add Coded --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const std::string batch = zplat::rootDir() + "/coded.ini";
  std::ofstream(batch) << "[Coded]\r\nSetUserCode=61829374\r\n";
  const auto install = run("printer install Coded --batch " + batch);
  ASSERT_EQ(install.code, 0) << install.out;
  fs::remove(batch);
  EXPECT_NE(run("state Coded").out.find("ZELT.ini   DrvInstSet             0"), std::string::npos);
  for (const auto& e : fs::recursive_directory_iterator(zplat::rootDir())) {
    if (!e.is_regular_file() || e.path().extension() == ".store") continue;
    const std::string data = zelt::test::fileText(e.path().string());
    if (e.path().filename() == "TV00C170.ini") continue;  // the user-code keys
    EXPECT_EQ(data.find("61829374"), std::string::npos) << e.path();
    EXPECT_EQ(data.find(std::string("6\0" "1\0" "8\0" "2\0" "9\0" "3\0" "7\0" "4", 15)), std::string::npos)
        << e.path();
  }
}

}  // namespace
