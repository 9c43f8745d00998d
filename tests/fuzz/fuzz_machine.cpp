// The machine file parser on arbitrary bytes: never a crash, and whatever it
// accepts is written back and read again unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_root.h"
#include "zplat/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = zelt::test::useFreshRoot();
  const std::string path = root + "/machine.ini";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const zplat::MachineState m = zplat::machine();
  if (zplat::machineError()) {
    if (!(m == zplat::MachineState())) std::abort();  // a malformed file gives the defaults
    return 0;
  }
  if (!zplat::resetMachine(m)) std::abort();  // an accepted machine can always be stored
  if (!(zplat::machine() == m) || zplat::machineError()) std::abort();
  return 0;
}
