// Stand-in for the maker's print-notification library "QWPNInf.dll". Its
// answers come from <root>/fakes/notify/script.ini ([answers] capability,
// capability-status, value, value-status; all 0 when unset); each call is
// logged to <root>/fakes/notify/calls.log. docs/fakes.md holds the contract.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "zplat/host.h"
#include "zplat/zplat.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace fs = std::filesystem;

namespace {

fs::path home() { return fs::path(zplat::rootDir()) / "fakes" / "notify"; }

DWORD answer(const std::string& key) {
  std::ifstream in(home() / "script.ini");
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    size_t eq = line.find('=');
    if (eq != std::string::npos && line.substr(0, eq) == key)
      return DWORD(std::strtoul(line.c_str() + eq + 1, nullptr, 0));
  }
  return 0;
}

void logLine(const std::string& line) {
  std::error_code ec;
  fs::create_directories(home(), ec);
  std::ofstream(home() / "calls.log", std::ios::app) << line << '\n';
}

}  // namespace

FAKE_EXPORT DWORD WINAPI QWGetPrintNotificationCapability(const char* printer, DWORD* flags) {
  DWORD status = answer("capability-status");
  if (flags) *flags = status ? 0 : answer("capability");
  logLine("capability printer=" + std::string(printer ? printer : "(null)") + " status=" + std::to_string(status));
  return status;
}

FAKE_EXPORT DWORD WINAPI QWGetPrintNotificationValue(DWORD* flags) {
  DWORD status = answer("value-status");
  if (flags) *flags = status ? 0 : answer("value");
  logLine("value status=" + std::to_string(status));
  return status;
}
