// What "zeltctl printer add" puts in the driver folder besides the three
// libraries: the spool-side writer module under the model record's name.
// An installation with a batch control file: its identity values reach the
// job-control store and nothing else; its report. Who may install, and the
// default every way of installing stores.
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
#include "read_stream.h"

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

// The full sample's two shipped colour profiles: copied into the driver
// folder, listed first as shipped profiles that pass the header check; a
// model without a profile folder, and the sample's queue replaced, list
// nothing twice (the list is the data folder's, shared by its queues).
TEST(ZeltctlInstall, PrinterAddListsTheSamplesShippedProfiles) {
  const std::string full = std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd";
  const std::string shipped =
      "colour profiles: 2 of 16 (2 shipped)\n"
      "  0: \"zelt-office\" C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zelt-office.rcm: ok\n"
      "  1: \"zelt-vivid\" C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zelt-vivid.rcm: ok\n";
  auto profiles = [](const std::string& printer) {
    const zelt::test::Outcome r = zelt::test::run("store show " + printer);
    const size_t at = r.out.find("colour profiles:");
    if (at == std::string::npos) return std::string();
    size_t end = at;
    for (int lines = 0; lines < 3 && end != std::string::npos; ++lines) end = r.out.find('\n', end + 1);
    return r.out.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
  };
  std::string small = zplat::rootDir() + "/small.zmd";
  std::ofstream(small) << "*OpenUI *ZLD_dmColor: PickOne\n*DefaultZLD_dmColor: DMCOLOR_1\n"
                          "*ZLD_dmColor DMCOLOR_1: \"\"\n*CloseUI: *ZLD_dmColor\n";
  ASSERT_EQ(zelt::test::run("printer add Plain --model " + small).code, 0);
  EXPECT_EQ(profiles("Plain").rfind("colour profiles: 0 of 16", 0), 0u) << profiles("Plain");
  ASSERT_EQ(zelt::test::run("printer add P --model " + full).code, 0);
  EXPECT_EQ(profiles("P"), shipped);
  ASSERT_EQ(zelt::test::run("printer add P --model " + full + " --replace").code, 0);
  EXPECT_EQ(profiles("P"), shipped);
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
      const std::string data = zelt::test::ReadStream(in);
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

// The four settings the installation takes from the locale, as
// `devmode show` prints them, from a DEVMODE file.
std::string localeItems(const std::string& file) {
  const auto show =
      zelt::test::run("devmode show " + file + " rdmDspUnit rdmLocaleID rdmBodyPrint rdmPfectBindFinSize");
  std::string items;
  size_t at = show.out.find("items:");
  if (at != std::string::npos) items = show.out.substr(at);
  return items;
}

std::string storedDefault(const std::string& queue) {
  const std::string file = zplat::rootDir() + "/" + queue + ".dm";
  const auto r = zelt::test::run("devmode default '" + queue + "' -o " + file);
  EXPECT_EQ(r.code, 0) << r.out;
  return localeItems(file);
}

// Installing a local queue needs an administrator: anyone else is refused
// before anything is added, with the command that makes the user one.
TEST(ZeltctlInstall, OnlyAnAdministratorInstalls) {
  using zelt::test::run;
  const std::string model = std::string(ZELT_MODELS_DIR) + "/zelt-small.zmd";
  const std::string batch = zplat::rootDir() + "/refused.ini";
  std::ofstream(batch) << "[Refused]\r\nSetUserID=ALICE01\r\n";
  ASSERT_EQ(run("machine set isAdmin=0").code, 0);
  for (const std::string& extra : {std::string(), " --batch " + batch}) {
    SCOPED_TRACE(extra);
    const auto refused = run("printer install Refused --model " + model + extra);
    EXPECT_EQ(refused.code, 1) << refused.out;
    EXPECT_NE(refused.out.find("needs an administrator"), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("zeltctl machine set isAdmin=1"), std::string::npos) << refused.out;
    EXPECT_EQ(run("printer list").out.find("Refused"), std::string::npos);
  }
  WCHAR system[MAX_PATH] = {}, probe[8] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ(GetPrivateProfileStringW(u"Refused", nullptr, u"", probe, 8, (std::u16string(system) + u"\\ZELT.ini").c_str()),
            0u);
  // A queue added before is refused too, and left as it was.
  ASSERT_EQ(run("printer add Added --model " + model).code, 0);
  EXPECT_EQ(run("printer install Added").code, 1);
  EXPECT_NE(run("caps Added").out.find("colour device unknown"), std::string::npos);

  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  const auto installed = run("printer install Granted --model " + model);
  EXPECT_EQ(installed.code, 0) << installed.out;
  EXPECT_NE(run("printer list").out.find("Granted\n"), std::string::npos);
  EXPECT_EQ(run("caps Granted").out.find("colour device unknown"), std::string::npos);
}

// The first installation, a reinstall, a batch installation and the
// spooler's driver default all give the installation's display defaults.
TEST(ZeltctlInstall, EveryInstallationStoresTheSameDefault) {
  using zelt::test::run;
  const std::string model = std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd";
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  ASSERT_EQ(run("printer install Same --model " + model).code, 0);
  const std::string first = storedDefault("Same");
  for (const char* line : {"rdmDspUnit                               1", "rdmLocaleID                              1",
                           "rdmBodyPrint                             9", "rdmPfectBindFinSize                      9"})
    EXPECT_NE(first.find(line), std::string::npos) << first;

  ASSERT_EQ(run("printer install Same").code, 0);
  EXPECT_EQ(storedDefault("Same"), first);
  const std::string file = zplat::rootDir() + "/spooler.dm";
  ASSERT_EQ(run("spooler convert Same --mode default --out " + file).code, 0);
  EXPECT_EQ(localeItems(file), first);

  const std::string batch = zplat::rootDir() + "/batch.ini";
  std::ofstream(batch) << "[SameBatch]\r\nSetUserID=ALICE01\r\n";
  ASSERT_EQ(run("printer install SameBatch --model " + model + " --batch " + batch).code, 0);
  EXPECT_EQ(storedDefault("SameBatch"), first);
  ASSERT_EQ(run("printer install SameBatch --batch " + batch).code, 0);
  EXPECT_EQ(storedDefault("SameBatch"), first);
}

// caps answers from the DEVMODE it is given, also on a queue that stores
// none: the colour answer follows the record's machine-type colour bit.
TEST(ZeltctlInstall, CapsAnswersFromTheGivenDevmode) {
  using zelt::test::run;
  ASSERT_EQ(run(std::string("printer add NoDevmode --model ") + ZELT_MODELS_DIR + "/zelt-full.zmd").code, 0);
  const auto bare = run("caps NoDevmode");
  EXPECT_NE(bare.out.find("colour device unknown (the queue has no DEVMODE: printer add stores none, zeltctl printer "
                          "install does)"),
            std::string::npos)
      << bare.out;
  const std::string file = zplat::rootDir() + "/plain.dm";
  const auto written = run("devmode default NoDevmode -o " + file);
  ASSERT_EQ(written.code, 0) << written.out;
  EXPECT_NE(written.out.find("note: NoDevmode stores no DEVMODE"), std::string::npos) << written.out;
  std::string record = zelt::test::fileText(file);
  ASSERT_EQ(record.size(), 1236u);
  const auto plain = run("caps NoDevmode --devmode " + file);
  EXPECT_NE(plain.out.find("colour device no\n"), std::string::npos) << plain.out;
  record[810] = char(record[810] | 1);  // rdmMachineTypeColor
  const std::string colour = zplat::rootDir() + "/colour.dm";
  std::ofstream(colour, std::ios::binary) << record;
  const auto given = run("caps NoDevmode --devmode " + colour);
  EXPECT_EQ(given.code, 0) << given.out;
  EXPECT_NE(given.out.find("colour device yes\n"), std::string::npos) << given.out;
}

// The sample control file of the docs installs as it says; the report
// lists the keys applied and those dropped with the reason, and warns of a
// key the installation does not know and of a file without the queue's
// section.
TEST(ZeltctlInstall, TheSampleControlFileAndItsReport) {
  using zelt::test::run;
  const std::string model = std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd";
  const std::string sample = std::string(ZELT_DOCS_DIR) + "/zelt-batch-sample.ini";
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  const char* identity[] = {"SetUserCode", "SetUserID", "SetOwnerID", "SetAuthenticationUserName"};

  // Without the job-control library no job could carry the identity.
  ASSERT_EQ(run("printer add 'ZELT Office' --model " + model).code, 0);
  run("fakes remove 'ZELT Office' jobctl");
  const auto plain = run("printer install 'ZELT Office' --batch " + sample);
  ASSERT_EQ(plain.code, 0) << plain.out;
  for (const char* key : identity)
    EXPECT_NE(plain.out.find(std::string("dropped  ") + key +
                             " (the job-control library TORJC64.DLL is not in the driver folder"),
              std::string::npos)
        << key << "\n" << plain.out;
  EXPECT_EQ(plain.out.find("warning"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find("12345678"), std::string::npos) << plain.out;

  // With it, each is applied and the store holds it.
  ASSERT_EQ(run("printer add Second --model " + model).code, 0);
  const std::string script = zplat::rootDir() + "/script.ini";
  std::ofstream(script) << "[attributes]\n";
  ASSERT_EQ(run("fakes add Second jobctl --script " + script).code, 0);
  std::string text = zelt::test::fileText(sample);
  const size_t at = text.find("[ZELT Office]");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 13, "[Second]");
  text += "SetUserCod=1\n";
  const std::string mine = zplat::rootDir() + "/mine.ini";
  std::ofstream(mine) << text;
  const auto store = run("printer install Second --batch " + mine);
  ASSERT_EQ(store.code, 0) << store.out;
  for (const char* key : identity)
    EXPECT_NE(store.out.find(std::string("applied  ") + key + "\n"), std::string::npos) << key << "\n" << store.out;
  EXPECT_NE(store.out.find("warning: [Second] key SetUserCod is not a batch key"), std::string::npos) << store.out;
  EXPECT_NE(run("jobctl show Second").out.find("user-id          ALICE01"), std::string::npos);

  // A file without the queue's section installs, and says so.
  const auto other = run("printer install Third --model " + model + " --batch " + sample);
  EXPECT_EQ(other.code, 0) << other.out;
  EXPECT_NE(other.out.find("has no section [Third]: nothing in it is for this queue (its sections: ZELT Office)"),
            std::string::npos)
      << other.out;
}

// A value the installation refuses is reported dropped with the reason its
// own rules give, and a mode key another key turns on as taken by it.
TEST(ZeltctlInstall, TheReportGivesTheInstallationsReasons) {
  using zelt::test::run;
  const std::string model = std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd";
  ASSERT_EQ(run("machine set isAdmin=1").code, 0);
  // An existing folder whose path is 250 characters: too long for the
  // driver's files in it.
  std::string longPath = "C:";
  while (longPath.size() < 250) longPath += "\\" + std::string(std::min<size_t>(60, 249 - longPath.size()), '1');
  ASSERT_EQ(longPath.size(), 250u);
  std::string host = longPath.substr(2);
  std::replace(host.begin(), host.end(), '\\', '/');
  std::filesystem::create_directories(zplat::rootDir() + "/fs/C" + host);
  struct Case {
    const char* queue;
    std::string keys;
    std::vector<const char*> lines;
  } cases[] = {
      {"Judged",
       "SetUserCode=12a4\r\nSetUserID=AB-CD\r\nSetOwnerID=0123456789ABCDEFG\r\n"
       "SetAuthenticationUserName=user 1\r\nSetAuthenticationSecureMode=2\r\nSetAuthenticationMode=1\r\n",
       {"dropped  SetUserCode (not digits)\n", "dropped  SetUserID (not 1 to 8 letters and digits)\n",
        "dropped  SetOwnerID (longer than 16 bytes)\n",
        "dropped  SetAuthenticationUserName (not 1 to 128 letters and digits)\n",
        "dropped  SetAuthenticationSecureMode (not 0 or 1)\n",
        "dropped  SetAuthenticationMode (SetAuthenticationSecureMode turns the mode on)\n"}},
      {"Folders",
       "ZELTDirectory=" + longPath + "\r\nZELTDirectoryClient=C:\\Data\r\nSpoolDirectory=\r\nSpoolDirectoryAll=OFF\r\n",
       {"dropped  ZELTDirectory (the folder's path is too long for the driver's files in it)\n",
        "dropped  ZELTDirectoryClient (used by a connection only)\n",
        "dropped  SpoolDirectory (empty: it clears the machine's spool folder only with SpoolDirectoryAll=ON)\n",
        "dropped  SpoolDirectoryAll (SpoolDirectory was dropped)\n"}},
      {"Spool",
       "ZELTDirectory=C:\\Absent\r\nSpoolDirectory=" + longPath + "\r\nSpoolDirectoryAll=ON\r\n",
       {"dropped  ZELTDirectory (the folder does not exist)\n",
        "dropped  SpoolDirectory (the folder's path is too long for the driver's files in it)\n",
        "dropped  SpoolDirectoryAll (SpoolDirectory was dropped)\n"}},
      {"AllAlone", "ZELTDirectory=C:\\Absent\r\nSpoolDirectoryAll=ON\r\n",
       {"dropped  SpoolDirectoryAll (without SpoolDirectory)\n"}},
      {"Climbing", "DefaultRst=..\\set.rsb\r\n", {"dropped  DefaultRst (not a file of the driver folder)\n"}},
      {"LongExtension", "DefaultRst=set.rsbx\r\n",
       {"dropped  DefaultRst (not a set file name (an extension of 1 to 3 characters))\n"}},
      {"Missing", "DefaultRst=absent.rsb\r\n", {"\\absent.rsb does not exist)\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue);
    const std::string batch = zplat::rootDir() + "/judged.ini";
    std::ofstream(batch) << "[" << c.queue << "]\r\n" << c.keys;
    const auto install = run(std::string("printer install ") + c.queue + " --model " + model + " --batch " + batch);
    ASSERT_EQ(install.code, 0) << install.out;
    for (const char* line : c.lines) EXPECT_NE(install.out.find(line), std::string::npos) << line << install.out;
    EXPECT_EQ(install.out.find("applied"), std::string::npos) << install.out;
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
