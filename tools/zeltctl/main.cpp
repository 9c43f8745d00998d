// zeltctl: the host tool that drives the driver's libraries from a shell.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

struct Library {
  const char* name;
  const char* folder;
};
constexpr Library kLibraries[] = {
    {"zeltui", "ui64"},
    {"zeltgr", "gr64"},
    {"zeltexc", "exclude"},
};

int usage(FILE* out) {
  std::fprintf(out,
               "usage: zeltctl [--version] [--help]\n"
               "  without arguments: show the version, the platform root and the libraries\n");
  return out == stdout ? 0 : 2;
}

// Where a library is found: the build tree first, then the system's search.
std::string libraryPath(const Library& lib) {
  std::string built = std::string(ZELT_BUILD_LIBDIR) + "/" + lib.folder + "/" + lib.name + ".so";
  if (FILE* f = std::fopen(built.c_str(), "rb")) {
    std::fclose(f);
    return built;
  }
  return std::string(lib.name) + ".so";
}

int status() {
  std::printf("zeltctl %s\n", ZELT_VERSION);
  std::printf("platform root: %s\n", zplat::rootDir().c_str());
  int failed = 0;
  for (const Library& lib : kLibraries) {
    std::string path = libraryPath(lib);
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      std::printf("%-8s not loaded: %s\n", lib.name, dlerror());
      ++failed;
      continue;
    }
    bool entry = dlsym(h, "DllMain") != nullptr;
    std::printf("%-8s %s (entry point %s)\n", lib.name, path.c_str(), entry ? "present" : "missing");
    if (!entry) ++failed;
    dlclose(h);
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return status();
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("zeltctl %s\n", ZELT_VERSION);
    return 0;
  }
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return usage(stdout);
  std::fprintf(stderr, "zeltctl: unknown command '%s'\n", args[0].c_str());
  return 2;
}
