// Helpers of the model tests: a compile of text in memory, its dump as a
// string, and the lint notes it gave.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/compile_dump.h"
#include "model/model_compile.h"

namespace zelt::test {

struct CompileStateDeleter {
  void operator()(CompileState* s) const { MdlFreeCompileState(s); }
};
using CompileStatePtr = std::unique_ptr<CompileState, CompileStateDeleter>;

inline CompileStatePtr compileText(const std::string& text, const MdlCompileOptions* options = nullptr) {
  return CompileStatePtr(MdlCompileBuffer(text.data(), static_cast<uint32_t>(text.size()), options));
}

inline std::string dumpOf(const CompileState* state) {
  std::string out;
  MdlDumpWriter writer{[](void* c, const char* t, size_t n) { static_cast<std::string*>(c)->append(t, n); }, &out};
  MdlDumpCompileState(state, &writer);
  return out;
}

struct LintNote {
  uint32_t line;
  std::string message;
};

// Collects the notes of one compile.
struct LintCollector {
  std::vector<LintNote> notes;
  MdlLintSink sink{[](void* c, uint32_t line, const char* m) {
                     static_cast<LintCollector*>(c)->notes.push_back({line, m});
                   },
                   this};
  bool has(uint32_t line, const std::string& part) const {
    for (const auto& n : notes)
      if (n.line == line && n.message.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace zelt::test
