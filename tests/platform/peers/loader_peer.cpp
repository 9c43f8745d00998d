// A module for the loader tests: counts its attaches and detaches in the
// environment of the process, so the test can see them without linking it.
#include <cstdlib>
#include <string>

#include "zplat/zplat.h"

namespace {
void bump(const char* name) {
  const char* v = std::getenv(name);
  int n = v ? std::atoi(v) : 0;
  setenv(name, std::to_string(n + 1).c_str(), 1);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    bump("PEER_ATTACH");
    const char* refuse = std::getenv("PEER_REFUSE_ATTACH");
    return refuse && *refuse == '1' ? FALSE : TRUE;
  }
  if (reason == DLL_PROCESS_DETACH) bump("PEER_DETACH");
  return TRUE;
}

extern "C" __attribute__((visibility("default"))) int PeerAnswer(void) { return 42; }
extern "C" __attribute__((visibility("default"))) int PeerOther(void) { return 7; }
extern "C" __attribute__((visibility("default"))) const char* const ZplatOrdinals[] = {"PeerAnswer", "PeerOther",
                                                                                      nullptr};
