// zeltctl model lint FILE and zeltctl model dump FILE: a model description
// compiled by the driver's own compile path, with every refused or dropped
// statement and its line, or as the stable text of docs/model-dump.md.
// zeltctl model compile FILE writes FILE's BCS file beside it; zeltctl model
// check FILE.BCS [--dump] runs the image validator over a BCS file (and
// prints the relocated image).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/compile_dump.h"
#include "model/image_layout.h"
#include "settings/context.h"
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

// The BCS name of a model file: everything after the last '.' replaced by
// "BCS", or ".BCS" appended (the driver's own rule).
std::string cachePathOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ".BCS";
}

int compile(const std::string& path) {
  std::string bytes, why;
  if (!readModel(path, bytes, why)) return fail(1, why);
  const auto start = std::chrono::steady_clock::now();
  CompileState* state = MdlCompileBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
  uint32_t size = 0;
  BYTE* image = state ? MdlBuildUnrelocated(state, &size) : nullptr;
  const auto end = std::chrono::steady_clock::now();
  if (!image) return fail(1, "the image of " + path + " could not be built (memory, or a size past its limits)");
  const std::string out = cachePathOf(path);
  FILE* f = std::fopen(out.c_str(), "wb");
  const bool written = f && std::fwrite(image, 1, size, f) == size;
  if (f && std::fclose(f) != 0) why = "close failed";
  SysFreeBlock(image);
  if (!written || !why.empty()) return fail(1, "cannot write " + out);
  std::printf("%s: %u bytes, built in %.3f ms\n", out.c_str(), size,
              std::chrono::duration<double, std::milli>(end - start).count());
  return 0;
}

int check(const std::string& path, bool dumpIt) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return fail(1, "cannot read " + path);
  std::string bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  if (bytes.size() <= kModelHeaderSize) return fail(1, path + ": too short for a model image (" + std::to_string(bytes.size()) + " bytes)");
  if (bytes.size() > kImgMaxSize) return fail(1, path + ": larger than a model image may be");
  auto* image = static_cast<BYTE*>(SysAllocZero(bytes.size()));
  if (!image) return fail(1, "out of memory");
  std::memcpy(image, bytes.data(), bytes.size());
  char reason[128] = {};
  if (!MdlValidateImage(image, bytes.size(), reason)) {
    SysFreeBlock(image);
    return fail(1, path + ": not a valid model image: " + reason);
  }
  std::printf("%s: valid model image of %zu bytes\n", path.c_str(), bytes.size());
  if (dumpIt) {
    MdlDumpWriter writer{[](void*, const char* t, size_t len) { std::fwrite(t, 1, len, stdout); }, nullptr};
    MdlDumpImage(MdlRelocateImage(reinterpret_cast<ModelImage*>(image)), &writer);
  }
  SysFreeBlock(image);
  return 0;
}

}  // namespace

int modelCommand(const std::vector<std::string>& args) {
  if (args.size() < 2 || (args[1] != "lint" && args[1] != "dump" && args[1] != "compile" && args[1] != "check"))
    return fail(2, "model needs 'lint FILE', 'dump FILE', 'compile FILE' or 'check FILE.BCS [--dump]'");
  if (args.size() < 3) return fail(2, "model " + args[1] + " needs a file");
  const bool dumpOption = args[1] == "check" && args.size() == 4 && args[3] == "--dump";
  if (args.size() > 3 && !dumpOption) return fail(2, "unexpected argument '" + args[3] + "'");
  if (args[1] == "compile") return compile(args[2]);
  if (args[1] == "check") return check(args[2], dumpOption);
  return args[1] == "lint" ? lint(args[2]) : dump(args[2]);
}
