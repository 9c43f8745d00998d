// The client-side-rendering strip of an ini file on arbitrary bytes, under
// the double-byte code page 932: the file afterwards is the input without
// the sections whose header line begins (after blanks) with "[\\CSR|", cut
// at line ends, and a second strip changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "csr_strip_kit.h"
#include "setup/setup_user.h"
#include "test_root.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    if (const char* r = std::getenv("ZELT_PLATFORM_ROOT"); !r || !*r) zelt::test::useFreshRoot();
    zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; });
    CreateDirectoryW(u"C:\\fz", nullptr);
    return true;
  }();
  (void)ready;
  if (size > 65536) return 0;
  const WCHAR* path = u"C:\\fz\\strip.ini";
  const std::string in(reinterpret_cast<const char*>(data), size);
  if (!zelt::test::WriteWholeFile(path, in)) std::abort();
  if (!SetupStripCsrSections(path)) std::abort();
  const std::string once = zelt::test::ReadWholeFile(path);
  if (once != zelt::test::CsrStripModel(in)) std::abort();
  if (!SetupStripCsrSections(path)) std::abort();
  if (zelt::test::ReadWholeFile(path) != once) std::abort();
  return 0;
}
