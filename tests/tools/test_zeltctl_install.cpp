// What "zeltctl printer add" puts in the driver folder besides the three
// libraries: the spool-side writer module under the model record's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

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

}  // namespace
