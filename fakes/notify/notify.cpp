// Stand-in for the maker's print-notification library "QWPNInf.dll". Its
// answers come from <root>/fakes/notify/script.ini ([answers] capability,
// capability-status, value, value-status; all 0 when unset); each call is
// logged to <root>/fakes/notify/calls.log. docs/fakes.md holds the contract.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "../support/fake_home.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace fs = std::filesystem;

namespace {

DWORD answer(const std::string& key) { return zelt::fakes::scriptAnswer("notify", key, 0); }

void logLine(const std::string& line) { zelt::fakes::appendCallLog("notify", line); }

}  // namespace

FAKE_EXPORT DWORD WINAPI QWGetPrintNotificationCapability(const char* printer, DWORD* flags) {
  DWORD status = answer("capability-status");
  if (flags) *flags = status ? 0 : answer("capability");
  logLine("capability printer=" + std::string(printer ? printer : "(null)") + " status=" + std::to_string(status));
  return status;
}

// The build without the value export stands for a library a caller cannot
// bind whole.
#ifndef ZELT_FAKE_NOTIFY_NO_VALUE
FAKE_EXPORT DWORD WINAPI QWGetPrintNotificationValue(DWORD* flags) {
  DWORD status = answer("value-status");
  if (flags) *flags = status ? 0 : answer("value");
  logLine("value status=" + std::to_string(status));
  return status;
}
#endif
