// A configuration library for the spooler-call tests: each export appends
// "name:argument" to the environment variable PEER_CALLS, so the test sees
// what the spooler passed without linking the library. It has no
// DevQueryPrintEx, for the missing-export path.
#include <cstdlib>
#include <string>

#include "zplat/winddiui.h"
#include "zplat/zplat.h"

namespace {
void record(const std::string& what) {
  const char* v = std::getenv("PEER_CALLS");
  std::string s = v ? v : "";
  if (!s.empty()) s += ",";
  setenv("PEER_CALLS", (s + what).c_str(), 1);
}
std::string narrow(const WCHAR* w) {
  std::string s;
  for (; w && *w; ++w) s.push_back(static_cast<char>(*w));
  return s;
}
}  // namespace

#define PEER_EXPORT extern "C" __attribute__((visibility("default")))

PEER_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

PEER_EXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR name, INT event, DWORD flags, LPARAM) {
  record("event:" + narrow(name) + ":" + std::to_string(event) + ":" + std::to_string(flags));
  return TRUE;
}

PEER_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR name, PDEVMODEW, PDEVMODEW, PLONG needed, DWORD mode) {
  record("convert:" + narrow(name) + ":" + std::to_string(mode));
  if (needed) *needed = 1236;
  return TRUE;
}

PEER_EXPORT BOOL WINAPI DrvUpgradePrinter(DWORD level, LPBYTE info) {
  auto* i = reinterpret_cast<DRIVER_UPGRADE_INFO_1*>(info);
  record("upgrade:" + std::to_string(level) + ":" + narrow(i->pPrinterName) + ":" + narrow(i->pOldDriverDirectory));
  return TRUE;
}

PEER_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE printer, LPWSTR name, WORD index, PVOID, PDEVMODEW) {
  record("caps:" + narrow(name) + ":" + std::to_string(index) + ":" + (printer ? "handle" : "null"));
  return 220;
}

