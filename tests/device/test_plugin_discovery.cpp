// Plug-in discovery over the registry and the driver folder's ini: one table
// of installations and the records they give, in order.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "device/plugin_discovery.h"
#include "plugin_fixture.h"
#include "zplat/host.h"
#include "zplat/readpass.h"

namespace fs = std::filesystem;
using namespace zelt::test;

namespace {

// Flattens the list PlugDiscover returns into strings, so that a test compares content, order and
// repeats in one step. The fixture clears the emulated registry and the ini, which are files under
// zplat::rootDir() and outlive a test; the test then writes its installations, calls discover and
// compares. Table rows cover what is listed and what is dropped, and separate tests cover a caller
// without administrator rights, NULL arguments and an ini that changes between read passes.
constexpr char kFolder[] = "C:\\Drivers\\Zelt";

// A record as "id|name|path|forceRaw"; "-" stands for NULL.
std::string describe(const PluginRecord* r) {
  // NULL and an empty string stay apart: a registry entry without a name gives "r|-|-|0", an ini
  // entry without a section gives "a||C:\Drivers\Zelt\|0".
  auto s = [](const char* t) { return t ? std::string(t) : std::string("-"); };
  return s(r->id) + "|" + s(r->name) + "|" + s(r->installPath) + "|" + std::to_string(r->forceRaw);
}

// The records are copied into strings before the list is freed. A NULL list and an empty one both
// come back as an empty vector, so a test that must tell them apart calls PlugDiscover itself.
std::vector<std::string> discover(const char* category, const char* folder = kFolder) {
  std::vector<std::string> out;
  PluginList* list = PlugDiscover(category, folder);
  for (DWORD i = 0; list && i < list->count; ++i) out.push_back(describe(list->records[i]));
  PlugFreeList(list);
  return out;
}

class PlugDiscoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path host = fs::path(zplat::rootDir()) / "fs/C/Drivers/Zelt";
    fs::remove_all(fs::path(zplat::rootDir()) / "registry");
    fs::create_directories(host);
    fs::remove(host / "ZELTPLUG.ini");
  }
};

struct DiscoverCase {
  const char* name;
  std::vector<RegisteredPlugin> registry;
  std::string ini;
  std::vector<std::string> records;
};

void PrintTo(const DiscoverCase& c, std::ostream* os) { *os << c.name; }

// Long enough to be refused: as an id it drops the ini entry, as a name or path it leaves that
// field NULL. It must outlive the table, which keeps pointers from c_str().
const std::string kLong(251, 'x');

// In the duplicate row BETA and ALPHA match registry ids without regard to case and are dropped,
// while gamma, named twice in the ini, is listed twice. In the Count=3 row PluginID3 is out of
// range, PluginID01 does not stand for 1, and the first of two spellings of PluginID1 wins.
const std::vector<DiscoverCase>& cases() {
  static const std::vector<DiscoverCase> c = {
      {"nothing_installed", {}, "", {}},
      {"registry_then_ini_duplicate_once_from_the_registry",
       {{"F", "alpha", "Alpha", "C:\\p\\a.dll", 1, 4}, {"F", "Beta", nullptr, nullptr}},
       "[F]\r\nCount=4\r\nPluginID0=BETA\r\nPluginID1=gamma\r\nPluginID2=gamma\r\nPluginID3=ALPHA\r\n"
       "[gamma]\r\nName=Gamma\r\nInstallPath=g.dll\r\nForceRAW=1\r\n",
       {"alpha|Alpha|C:\\p\\a.dll|1", "Beta|-|-|0", "gamma|Gamma|C:\\Drivers\\Zelt\\g.dll|1",
        "gamma|Gamma|C:\\Drivers\\Zelt\\g.dll|1"}},
      {"ini_in_order_of_n_below_count",
       {},
       "[F]\r\nCount=3\r\nPluginID2=c\r\nPluginID0=a\r\nPluginID3=d\r\nPluginID01=z\r\npluginid1=b\r\n"
       "PluginID1=shadowed\r\n",
       {"a||C:\\Drivers\\Zelt\\|0", "b||C:\\Drivers\\Zelt\\|0", "c||C:\\Drivers\\Zelt\\|0"}},
      {"huge_count_costs_nothing", {}, "[F]\r\nCount=2147483647\r\nPluginID7=h\r\n", {"h||C:\\Drivers\\Zelt\\|0"}},
      {"negative_or_zero_count", {}, "[F]\r\nCount=-3\r\nPluginID0=a\r\n", {}},
      {"long_ids_names_and_paths",
       {{"F", "r", kLong.c_str(), kLong.c_str()}},
       "[F]\r\nCount=2\r\nPluginID0=" + kLong + "\r\nPluginID1=ok\r\n[ok]\r\nName=" + kLong +
           "\r\nInstallPath=" + kLong + "\r\n",
       {"r|-|-|0", "ok|-|-|0"}},
      {"registry_numbers_only_of_four_bytes",
       {{"F", "two", nullptr, nullptr, 1, 2}, {"F", "eight", nullptr, nullptr, 1, 8}},
       "",
       {"two|-|-|0", "eight|-|-|0"}},
      {"other_category_unseen", {{"G", "g", nullptr, nullptr}}, "[G]\r\nCount=1\r\nPluginID0=x\r\n", {}},
  };
  return c;
}

class DiscoverTable : public PlugDiscoverTest, public ::testing::WithParamInterface<DiscoverCase> {};

TEST_P(DiscoverTable, RecordsInOrder) {
  const DiscoverCase& c = GetParam();
  for (const RegisteredPlugin& p : c.registry) ASSERT_TRUE(registerPlugin(p));
  // An empty string means no ini file at all, not an empty file.
  if (!c.ini.empty()) {
    ASSERT_TRUE(writePluginIni(kFolder, c.ini));
  }
  // The limit is for the Count=2147483647 row: looking up every number below Count in turn would
  // overrun it.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(discover("F"), c.records);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

INSTANTIATE_TEST_SUITE_P(Cases, DiscoverTable, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A user who may not write HKLM still sees the registry's plug-ins: a
// registered output filter never silently stops running.
TEST_F(PlugDiscoverTest, NonAdministratorSeesRegistryPlugins) {
  ASSERT_TRUE(registerPlugin({"iZELTFilter", "f1", "Filter", "C:\\f\\f1.dll"}));
  setAdmin(false);
  EXPECT_EQ(discover("iZELTFilter"), std::vector<std::string>{"f1|Filter|C:\\f\\f1.dll|0"});
}

TEST_F(PlugDiscoverTest, WithoutFolderOnlyTheRegistry) {
  ASSERT_TRUE(registerPlugin({"F", "r", nullptr, nullptr}));
  EXPECT_EQ(discover("F", nullptr), std::vector<std::string>{"r|-|-|0"});
  EXPECT_EQ(PlugDiscover(nullptr, kFolder), nullptr);
  EXPECT_EQ(PlugFreeList(nullptr), 1);
  EXPECT_EQ(PlugFreeIdList(nullptr), 1);
}

// A section found empty is kept with the ini's change stamp: each later
// pass must still see the file made, rewritten with plug-ins, or removed.
TEST_F(PlugDiscoverTest, EmptyIniSectionKeptOnlyWhileTheIniIsUnchanged) {
  const fs::path ini = fs::path(zplat::rootDir()) / "fs/C/Drivers/Zelt/ZELTPLUG.ini";
  struct Step {
    const char* ini;  // nullptr: the file removed
    std::vector<std::string> records;
  };
  // Steps build on each other, going from empty to filled and back. Count=0 and Count=1 give files
  // of the same length, so the size alone would not reveal that change.
  const std::vector<Step> steps = {
      {nullptr, {}},
      {"[F]\r\nCount=0\r\nPluginID0=a\r\n", {}},
      {"[F]\r\nCount=1\r\nPluginID0=a\r\n", {"a||C:\\Drivers\\Zelt\\|0"}},
      {"[F]\r\nCount=-1\r\nPluginID0=a\r\n", {}},
      {"[F]\r\nCount=1\r\nPluginID0=b\r\n", {"b||C:\\Drivers\\Zelt\\|0"}},
      {nullptr, {}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    if (steps[i].ini)
      ASSERT_TRUE(writePluginIni(kFolder, steps[i].ini));
    else
      fs::remove(ini);
    // Twice in a pass and once more in the next: the kept answer is taken
    // only while nothing changed.
    for (int pass = 0; pass < 2; ++pass) {
      zplat_BeginReadPass();
      EXPECT_EQ(discover("F"), steps[i].records);
      EXPECT_EQ(discover("F"), steps[i].records);
      // G has no section in any step, so its empty answer must not mix with F's.
      EXPECT_EQ(discover("G"), std::vector<std::string>{});
      zplat_EndReadPass();
    }
  }
}

}  // namespace
