// A host that never linked the platform, as a spooler or a script is: it
// opens one library by its path with dlopen, calls an export from its own
// thread and from a thread that existed before the load (whose thread-locals
// the library can reach only through the dynamic TLS model), closes it.
// Also checks that the library does not ask for the static TLS block.
//   dlopen_host [--instrumented] <library>
// exits 0 when all holds, else 1 with the reason; --instrumented (a build
// whose instrumentation asks for the static block itself) skips the
// STATIC_TLS check.
#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// The platform's types only (the calls go through the pointers dlsym gives:
// nothing here links the platform).
#include "zplat/zplat.h"

namespace {

using GetLastErrorFn = DWORD(WINAPI*)(void);
using SetLastErrorFn = void(WINAPI*)(DWORD);
using QueryDriverInfoFn = BOOL(WINAPI*)(DWORD, PVOID, DWORD, PDWORD);
using ConvertDevModeFn = BOOL(WINAPI*)(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD);
using DllMainFn = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
constexpr DWORD kErrorInvalidParameter = 87;
constexpr DWORD kDllThreadAttach = 2;

bool fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return false;
}

// True when the library's dynamic section carries DF_STATIC_TLS.
bool asksStaticTls(const char* path) {
  std::string cmd = std::string("readelf -d '") + path + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char line[512];
  bool found = false;
  while (std::fgets(line, sizeof line, p))
    if (std::strstr(line, "STATIC_TLS")) found = true;
  pclose(p);
  return found;
}

// One call of the library's own export that goes through the platform's
// thread state where it can.
bool callExport(void* lib, const char* path) {
  auto getLast = reinterpret_cast<GetLastErrorFn>(dlsym(lib, "GetLastError"));
  auto setLast = reinterpret_cast<SetLastErrorFn>(dlsym(lib, "SetLastError"));
  if (auto query = reinterpret_cast<QueryDriverInfoFn>(dlsym(lib, "DrvQueryDriverInfo"))) {
    DWORD mode = 0, needed = 0;
    if (!query(1, &mode, sizeof mode, &needed) || mode != 1) return fail(std::string(path) + ": DrvQueryDriverInfo failed");
  } else if (auto convert = reinterpret_cast<ConvertDevModeFn>(dlsym(lib, "DrvConvertDevMode"))) {
    // No size pointer: refused with the last error set in the platform.
    if (convert(nullptr, nullptr, nullptr, nullptr, 0)) return fail(std::string(path) + ": DrvConvertDevMode took no size");
    if (getLast && getLast() != kErrorInvalidParameter)
      return fail(std::string(path) + ": last error " + std::to_string(getLast()) + " after DrvConvertDevMode");
  } else if (setLast && getLast) {
    setLast(1234);
    if (getLast() != 1234) return fail(std::string(path) + ": the last error did not hold");
  } else if (auto main = reinterpret_cast<DllMainFn>(dlsym(lib, "DllMain"))) {
    if (!main(nullptr, kDllThreadAttach, nullptr)) return fail(std::string(path) + ": DllMain refused a thread attach");
  } else {
    return fail(std::string(path) + ": no export to call");
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool instrumented = argc == 3 && std::strcmp(argv[1], "--instrumented") == 0;
  if (argc != 2 && !instrumented) {
    std::fprintf(stderr, "usage: dlopen_host [--instrumented] <library>\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  if (!instrumented && asksStaticTls(path)) {
    std::fprintf(stderr, "%s: its dynamic section asks for the static TLS block (STATIC_TLS)\n", path);
    return 1;
  }
  // A thread started before the load, released to call once it is done.
  std::mutex m;
  std::condition_variable cv;
  void* lib = nullptr;
  bool go = false, early = false;
  std::thread before([&] {
    std::unique_lock<std::mutex> hold(m);
    cv.wait(hold, [&] { return go; });
    if (lib) early = callExport(lib, path);
  });
  lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib) std::fprintf(stderr, "dlopen %s: %s\n", path, dlerror());
  bool ok = lib && callExport(lib, path);
  {
    std::lock_guard<std::mutex> hold(m);
    go = true;
  }
  cv.notify_one();
  before.join();
  if (!lib) return 1;
  ok = ok && early;
  if (dlclose(lib) != 0) {
    std::fprintf(stderr, "dlclose %s: %s\n", path, dlerror());
    return 1;
  }
  return ok ? 0 : 1;
}
