#include "driver_install.h"

#include <filesystem>
#include <system_error>

#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace zelt::install {

const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

bool copyIn(const std::string& hostFile, const std::u16string& windowsPath, std::string* error) {
  // The folders through the platform, so they exist under its names.
  std::u16string folder = windowsPath.substr(0, windowsPath.find_last_of(u'\\'));
  for (size_t at = folder.find(u'\\', 3); ; at = folder.find(u'\\', at + 1)) {
    CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
    if (at == std::u16string::npos) break;
  }
  HANDLE h = CreateFileW(windowsPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = "cannot create the copy (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  std::error_code ec;
  auto size = std::filesystem::file_size(hostFile, ec);
  FILE* in = ec ? nullptr : std::fopen(hostFile.c_str(), "rb");
  bool ok = in != nullptr;
  char buf[65536];
  while (ok && size > 0) {
    size_t n = std::fread(buf, 1, sizeof buf, in);
    DWORD written = 0;
    ok = n > 0 && WriteFile(h, buf, static_cast<DWORD>(n), &written, nullptr) && written == n;
    size -= n;
  }
  if (in) std::fclose(in);
  CloseHandle(h);
  if (!ok && error) *error = "cannot copy " + hostFile;
  return ok;
}

bool installDriver(const std::u16string& driverName, const std::vector<std::pair<std::string, std::u16string>>& files,
                   const std::string& modelFile, const std::u16string& dataFileName, std::string* error) {
  if (files.size() < 3) {
    if (error) *error = "the three libraries are needed";
    return false;
  }
  for (auto& [host, name] : files)
    if (!copyIn(host, kDriverFolder + name, error)) return false;
  if (!modelFile.empty() && !copyIn(modelFile, kDriverFolder + dataFileName, error)) return false;
  zplat::spooler::DriverSpec d;
  d.name = driverName;
  d.driverPath = kDriverFolder + files[0].second;
  d.configFile = kDriverFolder + files[1].second;
  d.dataFile = kDriverFolder + dataFileName;
  for (size_t i = 2; i < files.size(); ++i) d.dependentFiles.push_back(kDriverFolder + files[i].second);
  return zplat::spooler::addDriver(d, error);
}

}  // namespace zelt::install
