// The client-side-rendering strip of an ini file on arbitrary bytes, under
// the double-byte code page 932: the file afterwards is the input without
// the sections whose header line begins (after blanks) with "[\\CSR|", cut
// at line ends, and a second strip changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "setup/setup_user.h"
#include "test_root.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

// The reference: lines end after each LF; a header line starts, after
// spaces and tabs, with '['; it opens a dropped section when "[\\CSR|"
// follows; every other line keeps the state of the header above it.
std::string Model(const std::string& in) {
  std::string out;
  bool dropping = false;
  size_t at = 0;
  while (at < in.size()) {
    size_t end = in.find('\n', at);
    end = end == std::string::npos ? in.size() : end + 1;
    size_t p = at;
    while (p < end && (in[p] == ' ' || in[p] == '\t')) ++p;
    if (p < end && in[p] == '[') dropping = in.compare(p, 7, "[\\\\CSR|") == 0 && end - p >= 7;
    if (!dropping) out.append(in, at, end - at);
    at = end;
  }
  return out;
}

std::string ReadAll(const WCHAR* path) {
  std::string bytes;
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) bytes.append(buf, got);
  CloseHandle(h);
  return bytes;
}

bool WriteAll(const WCHAR* path, const std::string& bytes) {
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  const bool ok = bytes.empty() || (WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr) && done == bytes.size());
  CloseHandle(h);
  return ok;
}

}  // namespace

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
  if (!WriteAll(path, in)) std::abort();
  if (!SetupStripCsrSections(path)) std::abort();
  const std::string once = ReadAll(path);
  if (once != Model(in)) std::abort();
  if (!SetupStripCsrSections(path)) std::abort();
  if (ReadAll(path) != once) std::abort();
  return 0;
}
