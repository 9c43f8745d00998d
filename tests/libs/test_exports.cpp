// Each library exports only its published names and depends only on the
// platform library and the C/C++ runtime.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "driver_kit.h"
#include "zplat/zplat.h"

namespace {

std::vector<std::string> runLines(const std::string& cmd) {
  std::vector<std::string> lines;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return lines;
  char buf[4096];
  while (fgets(buf, sizeof buf, p)) {
    std::string s(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    lines.push_back(s);
  }
  pclose(p);
  return lines;
}

// Defined dynamic symbols of a shared library.
std::set<std::string> exportsOf(const std::string& lib) {
  std::set<std::string> names;
  for (auto& line : runLines("nm -D --defined-only --format=posix '" + lib + "' 2>/dev/null")) {
    auto sp = line.find(' ');
    std::string name = line.substr(0, sp);
    auto at = name.find('@');
    if (at != std::string::npos) name.resize(at);
    names.insert(name);
  }
  return names;
}

std::set<std::string> neededOf(const std::string& lib) {
  std::set<std::string> needed;
  std::regex re(R"(\(NEEDED\).*\[(.*)\])");
  for (auto& line : runLines("readelf -d '" + lib + "' 2>/dev/null")) {
    std::smatch m;
    if (std::regex_search(line, m, re)) needed.insert(m[1]);
  }
  return needed;
}

struct LibCase {
  const char* path;
  std::set<std::string> allowed;
  const char* hookPrefix;  // further names allowed by prefix (DDI hooks), or nullptr
};

const std::vector<LibCase>& cases() {
  static const std::vector<LibCase> c = {
      {ZELTUI_PATH,
       {"DevQueryPrintEx", "DllMain", "DrvAdvancedDocumentProperties", "DrvConvertDevMode", "DrvDeviceCapabilities",
        "DrvDevicePropertySheets", "DrvDocumentEvent", "DrvDocumentProperties", "DrvDocumentPropertySheets",
        "DrvPrinterEvent", "DrvUpgradePrinter", "PrinterProperties"},
       nullptr},
      {ZELTGR_PATH, {"DllMain", "DrvDisableDriver", "DrvEnableDriver", "DrvQueryDriverInfo"}, nullptr},
      {ZELTEXC_PATH,
       {"ExcFreeExclusive", "ExcGetCommandBase", "ExcGetCommandChange", "ExcGetCommandValue", "ExcGetDriverDevmode",
        "ExcGetExclusive", "ExcGetIniFileName", "ExcGetPrinterOption", "ExcGetPrinterValue", "ExcGetWaterMarkList",
        "ExcSetCommandBase", "ExcUpdateCommand", "ZELTDrvCheckAPIVer", "ZELTDrvDisable", "ZELTDrvEnable",
        "ZELTDrvGetCaps", "ZELTDrvGetDevmode", "ZELTDrvGetDevmodeEx", "ZELTDrvGetLastError", "ZELTDrvInit",
        "ZELTDrvGetStatus", "ZELTDrvSetStatus",
        "ZELTDrvRestoreQualityData", "ZELTDrvSaveQualityData", "DllMain"},
       nullptr},
  };
  return c;
}

// The printer-interface library's names that the spooler and GDI find by
// name: each must resolve through the platform's loader once the library is
// in the driver folder (LoadLibraryW runs its DllMain, as Windows does).
const char* const kRequiredUiNames[] = {
    "DllMain",         "DevQueryPrintEx",         "DrvAdvancedDocumentProperties", "DrvConvertDevMode",
    "DrvDeviceCapabilities", "DrvDevicePropertySheets", "DrvDocumentEvent", "DrvDocumentProperties",
    "DrvDocumentPropertySheets", "DrvPrinterEvent", "DrvUpgradePrinter", "PrinterProperties"};

// The exclusion interface's twelve names, which applications find by name.
const char* const kRequiredExcNames[] = {
    "ExcFreeExclusive",  "ExcGetCommandBase",  "ExcGetCommandChange", "ExcGetCommandValue",
    "ExcGetDriverDevmode", "ExcGetExclusive",  "ExcGetIniFileName",   "ExcGetPrinterOption",
    "ExcGetPrinterValue", "ExcGetWaterMarkList", "ExcSetCommandBase", "ExcUpdateCommand"};

// The application interface's names of this build.
const char* const kRequiredApiNames[] = {
    "ZELTDrvCheckAPIVer", "ZELTDrvDisable",        "ZELTDrvEnable",           "ZELTDrvGetDevmode",
    "ZELTDrvGetDevmodeEx", "ZELTDrvGetLastError",  "ZELTDrvInit",             "ZELTDrvRestoreQualityData",
    "ZELTDrvGetStatus", "ZELTDrvSetStatus",
    "ZELTDrvSaveQualityData", "ZELTDrvGetCaps"};

bool runtimeLibrary(const std::string& so) {
  static const std::regex ok(
      R"(^(libzplat\.so|libstdc\+\+\.so\.\d+|libc\+\+\.so\.\d+|libgcc_s\.so\.\d+|libc\.so\.\d+|libm\.so\.\d+|)"
      R"(libdl\.so\.\d+|libpthread\.so\.\d+|librt\.so\.\d+|ld-linux-x86-64\.so\.\d+|)"
      R"(libasan\.so\.\d+|libubsan\.so\.\d+|libclang_rt\..*\.so)$)");
  return std::regex_match(so, ok);
}

TEST(Exports, EachLibraryExportsOnlyItsPublishedNames) {
  for (const auto& c : cases()) {
    auto names = exportsOf(c.path);
    ASSERT_FALSE(names.empty()) << "no dynamic symbols read from " << c.path << " (is binutils installed?)";
    EXPECT_TRUE(names.count("DllMain")) << c.path;
    for (const auto& n : names) {
      bool allowed = c.allowed.count(n) || (c.hookPrefix && n.rfind(c.hookPrefix, 0) == 0);
      EXPECT_TRUE(allowed) << c.path << " exports " << n;
    }
  }
}

// The graphics library hands its hooks over in a table, so its four names
// are all it exports, and all of them are there.
TEST(Exports, GraphicsLibraryExportsExactlyItsFourNames) {
  const auto names = exportsOf(ZELTGR_PATH);
  EXPECT_EQ(names, (std::set<std::string>{"DllMain", "DrvDisableDriver", "DrvEnableDriver", "DrvQueryDriverInfo"}));
}

// The exclusion library: its twelve exclusion names, the application
// interface's and its entry point, nothing else.
TEST(Exports, ExclusionLibraryExportsExactlyItsNames) {
  std::set<std::string> want(std::begin(kRequiredExcNames), std::end(kRequiredExcNames));
  want.insert(std::begin(kRequiredApiNames), std::end(kRequiredApiNames));
  want.insert("DllMain");
  EXPECT_EQ(exportsOf(ZELTEXC_PATH), want);
}

TEST(Exports, ThePrinterInterfaceNamesResolveThroughTheLoader) {
  std::string why;
  ASSERT_TRUE(zelt::test::installDriver(u"ZELT Exports", "", u"ZELT1.ZMD", &why)) << why;
  const std::u16string path = zelt::test::kDriverFolder + u"zeltui.dll";
  HMODULE ui = LoadLibraryW(path.c_str());
  ASSERT_NE(ui, nullptr);
  for (const char* name : kRequiredUiNames) EXPECT_NE(GetProcAddress(ui, name), nullptr) << name;
  EXPECT_TRUE(FreeLibrary(ui));
}

TEST(Exports, TheExclusionNamesResolveThroughTheLoader) {
  std::string why;
  ASSERT_TRUE(zelt::test::installDriver(u"ZELT Exports", "", u"ZELT1.ZMD", &why)) << why;
  const std::u16string path = zelt::test::kDriverFolder + u"zeltexc.dll";
  HMODULE exc = LoadLibraryW(path.c_str());
  ASSERT_NE(exc, nullptr);
  for (const char* name : kRequiredExcNames) EXPECT_NE(GetProcAddress(exc, name), nullptr) << name;
  for (const char* name : kRequiredApiNames) EXPECT_NE(GetProcAddress(exc, name), nullptr) << name;
  EXPECT_TRUE(FreeLibrary(exc));
}

TEST(Exports, EachLibraryDependsOnlyOnThePlatformAndTheRuntime) {
  for (const auto& c : cases()) {
    auto needed = neededOf(c.path);
    for (const auto& so : needed) EXPECT_TRUE(runtimeLibrary(so)) << c.path << " needs " << so;
  }
  // The platform itself brings nothing either: fonts from system files come
  // through a provider library that only tests and tools link.
  auto needed = neededOf(ZPLAT_PATH);
  EXPECT_FALSE(needed.empty()) << "no dependencies read from " << ZPLAT_PATH;
  for (const auto& so : needed) EXPECT_TRUE(runtimeLibrary(so) && so != "libzplat.so") << ZPLAT_PATH << " needs " << so;
}

}  // namespace
