// Installs the driver into the emulated machine the way a printer
// installation does: files copied into the driver folder under their
// Windows names, the driver registered with the spooler.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zelt::install {

// "C:\Windows\System32\spool\drivers\x64\3\"
extern const std::u16string kDriverFolder;

// Copies a host file into the emulated file system at a Windows path,
// creating its folders. False with a reason.
bool copyIn(const std::string& hostFile, const std::u16string& windowsPath, std::string* error = nullptr);

// Copies `files` ({host path, name in the driver folder}; the first three
// are the graphics, printer-interface and application libraries) and the
// model description `modelFile` as `dataFileName` into the driver folder,
// then registers driver `driverName`. False with a reason.
bool installDriver(const std::u16string& driverName, const std::vector<std::pair<std::string, std::u16string>>& files,
                   const std::string& modelFile, const std::u16string& dataFileName, std::string* error = nullptr);

}  // namespace zelt::install
