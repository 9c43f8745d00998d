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

// Sets what the stand-in terminal-server probe answers (nullptr: unset, which
// answers 0). The driver keeps the probe's answer per probe file for as long
// as the file stays as it was (a machine's role does not change while it
// runs), so a change of answer also gives the probe in the driver folder a
// write time of its own, as a replaced probe would have. Every change of
// answer after the driver may have asked goes through here.
void setTerminalAnswer(const char* answer);

}  // namespace zelt::test
