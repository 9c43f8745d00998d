// The driver folder of a queue and the PATH it is added to.
#include <gtest/gtest.h>

#include <string>

#include "pdev/gr_pdev.h"
#include "stream/stream_bare_device.h"
#include "test_root.h"
#include "zplat/spooler_host.h"

namespace {

namespace sp = zplat::spooler;

// Checks how the graphics library derives its driver folder from an open queue and appends it to
// the process PATH. Every test gets a fresh root and a device from its own pool; the folder tests
// then register a queue with queueOn, set PATH to a known value and compare the returned text and
// PATH afterwards. TearDown does not restore PATH, so a test must set it before relying on it.
class DriverDir : public ::testing::Test {
 protected:
  void SetUp() override {
    zelt::test::useFreshRoot();
    pdev->moduleFileName = u"TV76C124.DLL";
  }
  void TearDown() override {
    if (printer) ClosePrinter(printer);
    GrPoolDestroy(pool);
  }
  // A queue whose graphics library is `driverPath`; false when the spooler
  // refuses it.
  bool queueOn(const std::u16string& driverPath) {
    // Closing and clearing the old handle first leaves null after a failed registration, so
    // TearDown cannot close it twice. One test can thus switch driver paths while reusing the same
    // names.
    if (printer) ClosePrinter(printer);
    printer = nullptr;
    sp::DriverSpec d;
    d.name = u"ZELT Dir";
    d.driverPath = driverPath;
    d.dataFile = u"C:\\x\\ZELT1.ZMD";
    d.configFile = u"C:\\x\\zeltui.dll";
    std::string why;
    if (!sp::addDriver(d, &why)) return false;
    sp::PrinterSpec p;
    p.name = u"D1";
    p.driverName = d.name;
    if (!sp::addPrinter(p, &why)) return false;
    std::u16string n = p.name;
    return OpenPrinterW(n.data(), &printer, nullptr) != FALSE;
  }
  static std::u16string path() {
    WCHAR buf[70000];
    const DWORD n = GetEnvironmentVariableW(u"PATH", buf, 70000);
    // When the buffer is too small the call returns the size needed, so a count of 70000 or more
    // becomes an empty string, just as an unset variable does.
    return std::u16string(buf, n < 70000 ? n : 0);
  }
  static void setPath(const std::u16string& p) { SetEnvironmentVariableW(u"PATH", p.c_str()); }

  // Must stay declared before pdev, which is created from it during member initialisation.
  GrPool* pool = GrPoolCreate();
  GrPdev* pdev = GrPendingDeviceCreate(pool);
  HANDLE printer = nullptr;
  WCHAR out[260];
};

TEST_F(DriverDir, AddsTheFolderOnceAsAWholeElement) {
  ASSERT_TRUE(queueOn(u"C:\\Drv\\x64\\3\\zeltgr.dll"));
  struct Case {
    std::u16string before;
    std::u16string after;
  } cases[] = {
      {u"C:\\Windows", u"C:\\Windows;C:\\Drv\\x64\\3"},
      {u"C:\\Windows;c:\\drv\\X64\\3", u"C:\\Windows;c:\\drv\\X64\\3"},   // present, in another case
      {u"C:\\Drv\\x64\\3;C:\\Windows", u"C:\\Drv\\x64\\3;C:\\Windows"},   // present first
      {u"C:\\Drv\\x64\\30", u"C:\\Drv\\x64\\30;C:\\Drv\\x64\\3"},         // a longer element is another folder
      {u"", u"C:\\Drv\\x64\\3"},
  };
  for (const Case& c : cases) {
    setPath(c.before);
    ASSERT_EQ(GrGetDriverDirectory(pdev, printer, out, 0), 1);
    EXPECT_EQ(std::u16string(out), u"C:\\Drv\\x64\\3");
    EXPECT_EQ(path(), c.after);
  }
  setPath(u"C:\\Windows");
  ASSERT_EQ(GrGetDriverDirectory(pdev, printer, out, 1), 1);
  EXPECT_EQ(std::u16string(out), u"C:\\Drv\\x64\\3\\TV76C124.DLL");
  pdev->moduleFileName = nullptr;
  // Resets PATH so that the successful call above cannot hide a change made by the failing one.
  setPath(u"C:\\Windows");
  EXPECT_EQ(GrGetDriverDirectory(pdev, printer, out, 1), 0);
  EXPECT_EQ(path(), u"C:\\Windows");
}

TEST_F(DriverDir, LongPathsFailWithoutTouchingPath) {
  // 240 units are taken, 241 are not.
  const std::u16string folder = u"C:\\" + std::u16string(226, u'd') + u"\\";
  ASSERT_TRUE(queueOn(folder + u"zeltgr.dll"));  // 3 + 226 + 1 + 10 = 240
  setPath(u"C:\\Windows");
  EXPECT_EQ(GrGetDriverDirectory(pdev, printer, out, 0), 1);
  // With the module name the whole would pass 259 units: refused, not cut.
  setPath(u"C:\\Windows");
  // The folder is 229 units without its trailing backslash; a separator and this 43-unit name make
  // 273.
  pdev->moduleFileName = u"A_VERY_LONG_MODULE_NAME_FOR_THIS_FOLDER.DLL";
  EXPECT_EQ(GrGetDriverDirectory(pdev, printer, out, 1), 0);
  EXPECT_EQ(path(), u"C:\\Windows");
  ASSERT_TRUE(queueOn(folder + u"zeltgr1.dll"));  // 241
  EXPECT_EQ(GrGetDriverDirectory(pdev, printer, out, 0), 0);
  EXPECT_EQ(path(), u"C:\\Windows");
  ASSERT_TRUE(queueOn(u"zeltgr.dll"));  // no folder
  EXPECT_EQ(GrGetDriverDirectory(pdev, printer, out, 0), 0);
}

TEST_F(DriverDir, PathLongerThanTheBuffer) {
  ASSERT_TRUE(queueOn(u"C:\\Drv\\zeltgr.dll"));
  const std::u16string longPath = u"C:\\" + std::u16string(5000, u'p');
  setPath(longPath);
  ASSERT_EQ(GrGetDriverDirectory(pdev, printer, out, 0), 1);
  EXPECT_EQ(path(), longPath + u";C:\\Drv");
  // The second call must find the folder at the end of a PATH of over 5000 units and add nothing.
  ASSERT_EQ(GrGetDriverDirectory(pdev, printer, out, 0), 1);
  EXPECT_EQ(path(), longPath + u";C:\\Drv");
}

TEST_F(DriverDir, WindowsFilePath) {
  WCHAR buf[40];
  ASSERT_EQ(GrGetWindowsFilePath(buf, 40, u"splwow64.exe"), 1);
  EXPECT_EQ(std::u16string(buf), u"C:\\Windows\\splwow64.exe");
  EXPECT_EQ(GrGetWindowsFilePath(buf, 24, u"splwow64.exe"), 0);  // 23 units need 2 spare
  // Failure empties the buffer, which still held the earlier result.
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(GrGetWindowsFilePath(buf, 40, nullptr), 0);
}

}  // namespace
