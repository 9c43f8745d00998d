// The batch hand-over: identities a batch installation left in printer data
// reach the job-control store at the next full context build, and leave
// printer data whatever the store answered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "device/job_control.h"
#include "model_context.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "setup/setup_services.h"
#include "storage/data_folders.h"
#include "zplat/host.h"
#include "read_stream.h"

namespace fs = std::filesystem;

namespace {

class JcBatchHandOver : public zelt::test::ModelContextTest {
 protected:
  // Puts the fake library in the context's driver folder.
  void PlaceFake(DrvContext* c) {
    std::string folder = zplat::rootDir() + "/fs/";
    const std::u16string dir = SfileGetDriverDir(c);
    ASSERT_GT(dir.size(), 3u);
    folder += char(dir[0]);
    for (size_t i = 2; i < dir.size(); ++i) folder += dir[i] == u'\\' ? '/' : char(dir[i]);
    fs::create_directories(folder);
    fs::copy_file(ZELT_FAKE_JOBCTL, folder + "/TORJC64.DLL", fs::copy_options::overwrite_existing);
  }
  std::u16string Text(DrvContext* c, WORD id) {
    WCHAR text[300] = {};
    ItemGetTextN(c, ItemFind(c, id), text, 300);
    return text;
  }
  bool InPrinterData(const char16_t* name) {
    DWORD type = 0, needed = 0;
    BYTE byte = 0;
    DWORD r = GetPrinterDataW(printer, const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(name)), &type, &byte, 1, &needed);
    return r != ERROR_FILE_NOT_FOUND;
  }
};

TEST_F(JcBatchHandOver, IdentitiesReachTheStoreAndLeavePrinterData) {
  // The installer's rights: printer data is the administrator's to write.
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
  ClosePrinter(printer);
  PRINTER_DEFAULTSW all = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string queue = u"Q1";
  ASSERT_TRUE(OpenPrinterW(queue.data(), &printer, &all));
  std::string model = zelt::test::sampleText("zelt-full.zmd");
  DrvContext* c = buildOn(model);
  ASSERT_NE(c, nullptr);
  PlaceFake(c);
  ItemSetText(c, ItemFind(c, 204), u"BatchOwner");
  ItemSetText(c, ItemFind(c, 1143), u"BatchNetKey");
  ASSERT_EQ(JcSaveItemsToPrinter(c, 0x2 | 0x2000), 2);
  ASSERT_TRUE(InPrinterData(u"rdmOwnerName"));
  const std::u16string ini = SetupGetBatchIniPath(c);
  const std::u16string name = CtxGetPrinterName(nullptr, c);
  ASSERT_EQ(SetupWriteDrvInstSet(ini.c_str(), name.c_str(), 1), 1);

  c = buildOn(model);  // mode 0: the batch step runs
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(InPrinterData(u"rdmOwnerName"));
  EXPECT_FALSE(InPrinterData(u"wdmAuthenticationNetworkKey"));
  EXPECT_EQ(SetupReadDrvInstSet(ini.c_str(), name.c_str()), 0);

  ItemSetText(c, ItemFind(c, 204), u"");
  ItemSetText(c, ItemFind(c, 1143), u"");
  ASSERT_EQ(JcReadItemsOnce(c, 0x2 | 0x2000), 0u);
  EXPECT_EQ(Text(c, 204), u"BatchOwner");
  EXPECT_EQ(Text(c, 1143), u"BatchNetKey");
}

// The authentication request at document start works from the printer
// handle alone: inside bracket 3 when item 9 asks for it, never otherwise.
TEST_F(JcBatchHandOver, AuthenticationRequestAtDocumentStart) {
  DrvContext* c = buildOn(zelt::test::sampleText("zelt-full.zmd"));
  ASSERT_NE(c, nullptr);
  PlaceFake(c);
  const fs::path home = fs::path(zplat::rootDir()) / "fakes" / "jobctl";
  for (bool flagged : {false, true}) {
    fs::remove_all(home);
    fs::create_directories(home);
    std::ofstream(home / "script.ini") << (flagged ? "[attributes]\n9=0x100\n" : "");
    JcCheckAuthAtStartDoc(printer);
    std::ifstream in(home / "calls.log");
    std::string log = zelt::test::ReadStream(in);
    EXPECT_NE(log.find("open printer=Q1"), std::string::npos) << log;
    EXPECT_EQ(log.find("getsize item=9 type=1 capacity=0 needed=0 bracket=3") != std::string::npos, flagged) << log;
    EXPECT_EQ(log.find("bracket a=0 b=3") != std::string::npos, flagged) << log;
    EXPECT_NE(log.find("close\ndispose table=0x205"), std::string::npos) << log;
  }
}

}  // namespace
