// The tint-block page and the UI-control pass against the fake plug-ins in
// the driver folder, on a context built for the fixture queue.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "device/outside_libraries.h"
#include "fixture_queue.h"
#include "plugin_fixture.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "zplat/host.h"

namespace fs = std::filesystem;
using namespace zelt::test;

namespace {

// Drives the plug-in code with fake libraries and checks what it leaves in the context and what
// the fakes recorded. The fixture opens queue P1, builds a context and empties the fakes' home
// folders; a test then copies a fake into the driver folder, names it in the ini and may write a
// script that sets how it behaves. Afterwards the test reads the fake's calls.log or request.bin,
// where a missing file reads as an empty string, and the context's items and tint-block binding.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path fakeHome(const char* name) { return fs::path(zplat::rootDir()) / "fakes" / name; }

// Pages the sheet was given, through the common property sheet callback.
int g_pagesAdded = 0;
// Accepts any page with 1 and refuses a null one with 0; just the calls with function 0 are
// counted. A plain callback carries no state, hence the global counter, which SetUp resets.
LONG_PTR sheetCallback(HANDLE, UINT function, LPARAM page, LPARAM) {
  if (function == 0 && page) ++g_pagesAdded;
  return page ? 1 : 0;
}

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SysInitLocks();
    printer_ = openFixtureQueue(u"P1");
    ASSERT_NE(printer_, nullptr);
    ctx_ = CtxBuild(printer_, printer_, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    folder_ = driverFolderOf(SfileGetDriverDir(ctx_));
    // folder_ is the driver folder's Windows path, used for the ini and in expected results;
    // hostFolder_ is the same folder on the host disk, with C: under fs/C, where install() copies
    // libraries.
    hostFolder_ = fs::path(zplat::rootDir()) / "fs" / "C";
    for (const char* part : {"Windows", "System32", "spool", "drivers", "x64", "3"}) hostFolder_ /= part;
    fs::create_directories(hostFolder_);
    for (const char* f : {"tintblock", "uicontrol", "uicontrol2"}) fs::remove_all(fakeHome(f));
    g_pagesAdded = 0;
  }
  void TearDown() override {
    // The binding lives in the context, so it is closed before the context is freed; the locks go
    // last, as they were made first. Closing must also work with nothing bound, since a test may
    // have closed the page itself or never opened it.
    PlugCloseTintBlock(ctx_);
    CtxFree(ctx_, 5);
    ClosePrinter(printer_);
    SysDeleteLocks();
  }
  void install(const char* built, const char* file) {
    fs::copy_file(built, hostFolder_ / file, fs::copy_options::overwrite_existing);
  }
  // Replaces the whole script, so settings of an earlier call do not linger. The temporary stream
  // closes at the end of the statement, before the fake can read the file.
  void script(const char* fake, const std::string& text) {
    fs::create_directories(fakeHome(fake));
    std::ofstream(fakeHome(fake) / "script.ini") << text;
  }
  // The tint-block plug-in installed, listed for the printer, and its ini line.
  void installTintBlock() {
    install(ZELT_FAKE_TINTBLOCK, "ZavuzTBU.dll");
    // The plug-in comes second in both the printer's list and the ini, so a search that stops at
    // the first entry fails.
    ASSERT_EQ(0u, setEnabledPlugins(u"P1", {u"other", kPlugTintBlockIdW}));
    ASSERT_TRUE(writePluginIni(folder_, std::string("[ZavuzUI]\r\nCount=2\r\nPluginID0=x\r\nPluginID1=") +
                                            "COM.torva.zavuz.TBU\r\n[COM.torva.zavuz.TBU]\r\nInstallPath=ZavuzTBU.dll\r\n"));
  }

  HANDLE printer_ = nullptr;
  DrvContext* ctx_ = nullptr;
  std::string folder_;
  fs::path hostFolder_;
};

TEST_F(PluginTest, TintBlockListedAndFound) {
  EXPECT_EQ(PlugIsTintBlockEnabled(ctx_), 0);  // no "PluginIDCount"
  char path[kPlugPathBytes];
  EXPECT_EQ(PlugFindTintBlockPath(ctx_, path), 0);
  installTintBlock();
  EXPECT_EQ(PlugIsTintBlockEnabled(ctx_), 1);
  ASSERT_EQ(PlugFindTintBlockPath(ctx_, path), 1);
  EXPECT_EQ(std::string(path), folder_ + "\\ZavuzTBU.dll");
  // The printer's list compares exactly.
  ASSERT_EQ(0u, setEnabledPlugins(u"P1", {u"COM.torva.zavuz.TBU"}));
  // The ini's id has this same spelling and was found above, so the two lists are compared by
  // different rules.
  EXPECT_EQ(PlugIsTintBlockEnabled(ctx_), 0);
}

TEST_F(PluginTest, TintBlockPageGetsTheFortyByteRequest) {
  installTintBlock();
  ctx_->work->sheetCallback = reinterpret_cast<void*>(&sheetCallback);
  if (!CtxFindModelEntry(ctx_, ctx_->work->driverName)) GTEST_SKIP() << "the fixture model lists no entry";
  ASSERT_EQ(PlugOpenTintBlockPage(ctx_), 1);
  EXPECT_EQ(g_pagesAdded, 1);
  EXPECT_NE(ctx_->work->tintBlock.module, nullptr);
  const std::string request = readFile(fakeHome("tintblock") / "request.bin");
  ASSERT_EQ(request.size(), 40u);
  const ModelListEntry* entry = CtxFindModelEntry(ctx_, ctx_->work->driverName);
  // The first byte is the request's length; bytes not set below must be zero, so the gaps are
  // checked too.
  BYTE expected[40] = {40};
  const DWORD mayChange = CtxGetNoPermission(ctx_) ? 0 : 1, color = ItemGetRaw(ctx_, 234, nullptr) ? 1 : 0;
  const DWORD auth = static_cast<DWORD>(ItemGetRaw(ctx_, 10354, nullptr));
  std::memcpy(expected + 16, &mayChange, 4);
  std::memcpy(expected + 20, &color, 4);
  std::memcpy(expected + 24, &auth, 4);
  // Three two-byte numbers at offsets 28, 30 and 32, so the next field starts at 34.
  for (int i = 0; i < 3; ++i) std::memcpy(expected + 28 + 2 * i, &entry->numbers[i], 2);
  expected[34] = 17;
  expected[36] = 1;
  EXPECT_EQ(request, std::string(reinterpret_cast<char*>(expected), 40));
  PlugCloseTintBlock(ctx_);
  EXPECT_EQ(ctx_->work->tintBlock.module, nullptr);
  const std::string log = readFile(fakeHome("tintblock") / "calls.log");
  EXPECT_NE(log.find("close-session\ndispose-interface\n"), std::string::npos) << log;
}

// Each way the plug-in can fail: no page, everything it bound undone.
TEST_F(PluginTest, TintBlockFailuresUndoTheBinding) {
  installTintBlock();
  ctx_->work->sheetCallback = reinterpret_cast<void*>(&sheetCallback);
  const char* scripts[] = {"interface-status=5\n", "interface-null=1\n", "null-slot=1\n", "null-slot=2\n",
                           "null-slot=3\n",        "session-null=1\n",   "page-status=3\n", "page-null=1\n"};
  // One context serves all eight scripts, so a binding left by one failure would reach the next.
  // They fail progressively later, from fetching the interface through its slots and the session
  // to the page.
  for (const char* s : scripts) {
    SCOPED_TRACE(s);
    script("tintblock", s);
    EXPECT_EQ(PlugOpenTintBlockPage(ctx_), 0);
    EXPECT_EQ(ctx_->work->tintBlock.module, nullptr);
    EXPECT_EQ(ctx_->work->tintBlock.table, nullptr);
    EXPECT_EQ(ctx_->work->tintBlock.session, nullptr);
  }
  EXPECT_EQ(g_pagesAdded, 0);
}

struct UiCase {
  const char* name;
  const char* first;   // script of the first plug-in
  const char* second;  // script of the second
  // Expected values of items 541 and 542. Where one is 1, its counterpart, 79 or 60, must have
  // dropped from 1 to 0.
  uint64_t copyGuard, waterMark;
  const char* secondQueries;  // the second plug-in's query lines
};

void PrintTo(const UiCase& c, std::ostream* os) { *os << c.name; }

// An answer counts only when both the query and the getter succeed. In failing_getter the first
// plug-in's copy guard is lost, so the second is still asked for both kinds; in both_from_first
// both kinds are settled and it is asked nothing.
const UiCase kUiCases[] = {
    {"none", "", "", 0, 0, "query kind=1 result=1 flag=0\nquery kind=2 result=1 flag=0\n"},
    // A copy-guard answer stops kind-1 queries to later plug-ins.
    {"first_copy_guard", "copy-guard=1\n", "copy-guard=1\nwatermark=1\n", 1, 1, "query kind=2 result=1 flag=1\n"},
    {"both_from_first", "copy-guard=1\nwatermark=1\n", "", 1, 1, ""},
    {"failing_query_counts_nothing", "copy-guard=1\nquery=0\n", "", 0, 0,
     "query kind=1 result=1 flag=0\nquery kind=2 result=1 flag=0\n"},
    {"null_query_slot", "copy-guard=1\nnull-slot=4\n", "", 0, 0,
     "query kind=1 result=1 flag=0\nquery kind=2 result=1 flag=0\n"},
    {"failing_getter", "copy-guard=1\nget=0\n", "watermark=1\n", 0, 1,
     "query kind=1 result=1 flag=0\nquery kind=2 result=1 flag=1\n"},
};

class UiControlTable : public PluginTest, public ::testing::WithParamInterface<UiCase> {};

TEST_P(UiControlTable, TakeOverAndQueries) {
  const UiCase& c = GetParam();
  install(ZELT_FAKE_UICONTROL, "ZeltUiCtl.dll");
  install(ZELT_FAKE_UICONTROL2, "ZeltUiCtl2.dll");
  ASSERT_TRUE(writePluginIni(folder_, "[UIControl]\r\nCount=2\r\nPluginID0=one\r\nPluginID1=two\r\n"
                                      "[one]\r\nInstallPath=ZeltUiCtl.dll\r\n[two]\r\nInstallPath=ZeltUiCtl2.dll\r\n"));
  script("uicontrol", c.first);
  script("uicontrol2", c.second);
  // Both start at 1, so a 0 afterwards shows that the pass cleared them.
  for (WORD id : {60, 79}) ItemSetRaw(ctx_, id, 1);
  PlugApplyUiControls(ctx_);
  EXPECT_EQ(ItemGetRaw(ctx_, 541, nullptr), c.copyGuard);
  EXPECT_EQ(ItemGetRaw(ctx_, 542, nullptr), c.waterMark);
  EXPECT_EQ(ItemGetRaw(ctx_, 79, nullptr), c.copyGuard ? 0u : 1u);
  EXPECT_EQ(ItemGetRaw(ctx_, 60, nullptr), c.waterMark ? 0u : 1u);
  std::string queries;
  std::istringstream log(readFile(fakeHome("uicontrol2") / "calls.log"));
  for (std::string line; std::getline(log, line);)
    if (line.rfind("query", 0) == 0) queries += line + "\n";
  EXPECT_EQ(queries, c.secondQueries);
}

INSTANTIATE_TEST_SUITE_P(Cases, UiControlTable, ::testing::ValuesIn(kUiCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Installation writes it as an administrator, through a handle with
// administer rights.
TEST_F(PluginTest, CapabilityWrittenAsDword) {
  EXPECT_EQ(PlugWriteCapability(printer_, nullptr, ctx_), 0);  // a use handle may not
  setAdmin(true);
  HANDLE admin = nullptr;
  WCHAR queue[] = u"P1";
  PRINTER_DEFAULTSW rights{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(queue, &admin, &rights));
  EXPECT_EQ(PlugWriteCapability(admin, nullptr, ctx_), 1);
  ClosePrinter(admin);
  // The value is read back through the ordinary handle with the rights dropped, so seeing it takes
  // no administrator.
  setAdmin(false);
  DWORD value = 0, type = 0, needed = 0;
  WCHAR name[] = u"RCapability";
  ASSERT_EQ(GetPrinterDataW(printer_, name, &type, reinterpret_cast<BYTE*>(&value), sizeof value, &needed), 0u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(value, 1u);
}

}  // namespace
