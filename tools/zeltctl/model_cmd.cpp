// zeltctl model lint FILE and zeltctl model dump FILE: a model description
// compiled by the driver's own compile path, with every refused or dropped
// statement and its line, or as the stable text of docs/model-dump.md.
#include <cstdio>
#include <string>
#include <vector>

#include "model/compile_dump.h"
#include "model/model_compile.h"
#include "zeltctl.h"

namespace {

// The file's bytes; false with the reason. The driver maps the file, and an
// empty file cannot be mapped: it gives no image there, so here too.
bool readModel(const std::string& path, std::string& bytes, std::string& why) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    why = "cannot read the model description " + path;
    return false;
  }
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    why = "cannot read the model description " + path;
    return false;
  }
  if (bytes.empty()) {
    why = path + " is empty: an empty model description gives no image";
    return false;
  }
  if (bytes.size() > 0xFFFFFFFEu) {
    why = path + " is too large for a model description";
    return false;
  }
  return true;
}

struct Note {
  uint32_t line;
  std::string message;
};

int lint(const std::string& path) {
  std::string bytes, why;
  if (!readModel(path, bytes, why)) return fail(1, why);
  std::vector<Note> notes;
  MdlLintSink sink{[](void* c, uint32_t line, const char* m) { static_cast<std::vector<Note>*>(c)->push_back({line, m}); },
                   &notes};
  MdlCompileStats stats{};
  MdlCompileOptions options{};
  options.lint = &sink;
  options.stats = &stats;
  CompileState* state = MdlCompileBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), &options);
  for (const Note& n : notes) std::printf("%s:%u: %s\n", path.c_str(), n.line, n.message.c_str());
  std::printf("statements read %u, taken %u, refused or unknown %u; syntax errors %u\n", stats.statements,
              stats.taken, stats.skipped, stats.syntaxErrors);
  if (!state) return fail(1, "out of memory: the compile gives no image");
  MdlFreeCompileState(state);
  std::fflush(stdout);
  if (!notes.empty()) return fail(1, std::to_string(notes.size()) + " findings in " + path);
  return 0;
}

int dump(const std::string& path) {
  std::string bytes, why;
  if (!readModel(path, bytes, why)) return fail(1, why);
  CompileState* state = MdlCompileBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (!state) return fail(1, "out of memory: the compile gives no image");
  MdlDumpWriter writer{[](void*, const char* t, size_t n) { std::fwrite(t, 1, n, stdout); }, nullptr};
  MdlDumpCompileState(state, &writer);
  MdlFreeCompileState(state);
  return 0;
}

}  // namespace

int modelCommand(const std::vector<std::string>& args) {
  if (args.size() < 2 || (args[1] != "lint" && args[1] != "dump"))
    return fail(2, "model needs 'lint FILE' or 'dump FILE'");
  if (args.size() < 3) return fail(2, "model " + args[1] + " needs a file");
  if (args.size() > 3) return fail(2, "unexpected argument '" + args[3] + "'");
  return args[1] == "lint" ? lint(args[2]) : dump(args[2]);
}
