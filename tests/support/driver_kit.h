// The driver as a test installs it: the three libraries, the stand-in
// terminal-server probe, the stand-in spool-side writer module
// ("TV76C124.DLL") and the resource libraries (TV76C1us.DLL, TV76C1cz.DLL,
// TV76C1XX.DLL) in the driver folder, registered with the spooler.
#pragma once

#include <string>

#include "driver_install.h"

namespace zelt::test {

using zelt::install::kDriverFolder;

// Installs driver `driverName` with `modelFile` (a host path; may be empty)
// as its data file `dataFileName`. False with a reason.
bool installDriver(const std::u16string& driverName, const std::string& modelFile, const std::u16string& dataFileName,
                   std::string* error = nullptr);

}  // namespace zelt::test
