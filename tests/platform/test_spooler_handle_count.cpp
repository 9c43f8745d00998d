// The host's count of open printer handles follows OpenPrinterW and
// ClosePrinter, and nothing else.
#include <gtest/gtest.h>

#include <string>

#include "test_root.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace {

namespace sp = zplat::spooler;

// Opens one printer twice and a missing one once, then closes the handles, comparing each count
// with one taken beforehand so that handles already open do not matter.
TEST(SpoolerHandleCount, CountsOpenPrinterHandles) {
  zelt::test::useFreshRoot();
  sp::DriverSpec d;
  d.name = u"ZELT Model 1";
  d.driverPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zeltgr.dll";
  ASSERT_TRUE(sp::addDriver(d));
  sp::PrinterSpec p;
  p.name = u"Counted";
  p.driverName = d.name;
  ASSERT_TRUE(sp::addPrinter(p));
  // Named, non-const strings because OpenPrinterW takes a writable pointer, which data() gives
  // only on these.
  std::u16string name = p.name, missing = u"No Such Printer";
  const int before = sp::openPrinterHandles();
  HANDLE a = nullptr, b = nullptr, c = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &a, nullptr));
  ASSERT_TRUE(OpenPrinterW(name.data(), &b, nullptr));
  // A failed open must leave the count alone: two successes and this failure give before + 2.
  EXPECT_FALSE(OpenPrinterW(missing.data(), &c, nullptr));
  EXPECT_EQ(sp::openPrinterHandles(), before + 2);
  EXPECT_TRUE(ClosePrinter(a));
  EXPECT_FALSE(ClosePrinter(a));  // closed already: not counted twice
  EXPECT_EQ(sp::openPrinterHandles(), before + 1);
  EXPECT_TRUE(ClosePrinter(b));
  EXPECT_EQ(sp::openPrinterHandles(), before);
}

}  // namespace
