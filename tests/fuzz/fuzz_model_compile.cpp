// Fuzzes the model-description compiler with arbitrary bytes, held in a block
// of exactly their size so that any read past the text is caught by the
// sanitizer. Invariants: no crash, no leak, no out-of-bounds access; the
// compile is deterministic (the same bytes twice give the same dump) and the
// lint changes no result (a compile with diagnostics dumps the same); a
// compile depends on its bytes alone (the previous input, compiled again
// after this one, dumps as it did); the FileVersion probe always answers 1.
//
// The target works in a platform root of its own: the machine's code page
// decides lead bytes and text conversions, and in the shared per-user root
// another process (zeltctl, a test) may change it between two compiles.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/compile_dump.h"
#include "model/model_compile.h"
#include "test_root.h"

namespace {

std::string dumpOf(const CompileState* state) {
  std::string out;
  MdlDumpWriter writer{[](void* c, const char* t, size_t n) { static_cast<std::string*>(c)->append(t, n); }, &out};
  if (state) MdlDumpCompileState(state, &writer);
  return out;
}

std::string compileAndDump(const void* bytes, uint32_t size, MdlLintSink* lint) {
  MdlCompileOptions options{};
  options.lint = lint;
  CompileState* state = MdlCompileBuffer(bytes, size, &options);
  if (!state) std::abort();  // only memory can fail a compile from a buffer
  std::string dump = dumpOf(state);
  MdlFreeCompileState(state);
  return dump;
}

}  // namespace

// The previous input and its dump, compiled again after the next one.
struct Previous {
  std::string bytes;
  std::string dump;
  bool held = false;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool rooted = (zelt::test::useFreshRoot(), true);
  (void)rooted;
  static Previous previous;
  if (size > (1u << 20)) return 0;
  char* text = static_cast<char*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(text, data, size);
  uint32_t n = static_cast<uint32_t>(size);
  std::string first = compileAndDump(text, n, nullptr);
  size_t notes = 0;
  MdlLintSink sink{[](void* c, uint32_t, const char* m) {
                     if (!m) std::abort();
                     ++*static_cast<size_t*>(c);
                   },
                   &notes};
  std::string second = compileAndDump(text, n, &sink);
  if (first != second) std::abort();
  if (previous.held) {
    char* again = static_cast<char*>(std::malloc(previous.bytes.size() ? previous.bytes.size() : 1));
    if (!previous.bytes.empty()) std::memcpy(again, previous.bytes.data(), previous.bytes.size());
    const bool same =
        compileAndDump(again, static_cast<uint32_t>(previous.bytes.size()), nullptr) == previous.dump;
    std::free(again);
    if (!same) std::abort();
  }
  previous.bytes.assign(reinterpret_cast<const char*>(data), size);
  previous.dump = first;
  previous.held = true;
  WCHAR version[15] = {};
  if (MdlReadFileVersionBuffer(text, n, version) != 1 || version[14] != 0) std::abort();
  std::free(text);
  return 0;
}
