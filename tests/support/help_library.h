// A help-named resource library of a test's own making: the driver looks
// for the start-of-document texts in the library named after the queue's
// help file, so a test that names "ZELTus.chm" there and puts "ZELTus.dll"
// beside the driver decides which texts it finds. Needs zrc_lib.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "driver_kit.h"
#include "platform_files.h"
#include "zplat/spooler_host.h"
#include "zrc_compile.h"

namespace zelt::test {

// Compiles the string-table rows `strings` ("15000, \"Text\"\n" a row) into
// "ZELTus.dll" in the driver folder and names "ZELTus.chm" as queue
// `queue`'s help file.
inline void PlaceHelpLibrary(const std::u16string& queue, const std::string& strings) {
  std::string library, error;
  ASSERT_TRUE(zrc::compile("STRINGTABLE\nBEGIN\n" + strings + "END\n", library, error)) << error;
  ASSERT_NO_FATAL_FAILURE(WriteBytes((kDriverFolder + u"ZELTus.dll").c_str(), library));
  const std::u16string help = u"ZELTus.chm";
  ASSERT_TRUE(zplat::spooler::setData(queue, u"PrinterDriverData", u"HelpFileName", REG_SZ,
                                      std::string(reinterpret_cast<const char*>(help.c_str()), (help.size() + 1) * 2)));
}

}  // namespace zelt::test
