// zeltctl model lint FILE and zeltctl model dump FILE: a model description
// compiled by the driver's own compile path, with every refused or dropped
// statement and its line, or as the stable text of docs/model-dump.md.
// zeltctl model compile FILE [-o OUT] writes FILE's BCS file beside it (or
// OUT), never over FILE itself; zeltctl model check FILE.BCS [--dump] runs
// the image validator over a BCS file (and prints the relocated image).
// Lint and compile fail on a description that gives no usable image: one
// that defines no feature, or whose image the validator refuses.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/compile_dump.h"
#include "model/image_layout.h"
#include "settings/context.h"
#include "model/model_compile.h"
#include "model/model_image.h"
#include "zeltctl.h"

namespace {

// The file's bytes ("-": standard input); false with the reason. The driver
// maps the file, and an empty file cannot be mapped: it gives no image
// there, so here too.
bool readModel(const std::string& path, std::string& bytes, std::string& why) {
  std::vector<BYTE> read;
  if (!readFile(path, read, 0xFFFFFFFEu, &why)) {
    why = "cannot read the model description " + why.substr(std::string("cannot read ").size());
    return false;
  }
  bytes.assign(read.begin(), read.end());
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
  uint32_t size = 0;
  BYTE* image = buildModelImage(state, path, size, why);
  const bool usable = image != nullptr;
  SysFreeBlock(image);
  std::fflush(stdout);
  const std::string findings = std::to_string(notes.size()) + " finding" + (notes.size() == 1 ? "" : "s");
  if (notes.empty()) return usable ? 0 : fail(1, why);
  return fail(1, findings + " in " + path + (usable ? "" : "; " + why));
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

// The BCS name of a model file, as the driver names it: the part of the
// file name after its last '.' replaced by "BCS", or ".BCS" appended.
std::string cachePathOf(const std::string& path) {
  std::u16string wide;
  if (!widen(path, wide)) return std::string();
  WCHAR* name = MdlMakeCachePath(wide.c_str());
  if (!name) return std::string();
  std::string out = narrow(name);
  SysFreeBlock(name);
  return out;
}

int compile(const std::string& path, std::string out) {
  if (out.empty()) {
    if (path == "-") return fail(2, "model compile - needs -o FILE (standard input has no name to take)");
    out = cachePathOf(path);
    if (out.empty()) return fail(2, "the model file name is not valid UTF-8");
  }
  // The description itself is never replaced by its image.
  if (path != "-" && sameFile(path, out))
    return fail(1, "cannot write " + out + ": it is the model description being compiled (name another with -o)");
  std::string bytes, why;
  if (!acceptOutputPath(out, &why)) return fail(1, why);
  if (!readModel(path, bytes, why)) return fail(1, why);
  const auto start = std::chrono::steady_clock::now();
  CompileState* state = MdlCompileBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
  uint32_t size = 0;
  BYTE* image = buildModelImage(state, path, size, why);
  const auto end = std::chrono::steady_clock::now();
  if (!image) return fail(1, why);
  const bool written = writeFileWhole(out, image, size, &why);
  SysFreeBlock(image);
  if (!written) return fail(1, why);
  std::printf("%s: %u bytes, built in %.3f ms\n", out == "-" ? "standard output" : out.c_str(), size,
              std::chrono::duration<double, std::milli>(end - start).count());
  return 0;
}

int check(const std::string& path, bool dumpIt) {
  std::vector<BYTE> read;
  std::string why;
  if (!readFile(path, read, kImgMaxSize, &why)) return fail(1, why);
  const std::string bytes(read.begin(), read.end());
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
    return fail(2, "model needs 'lint FILE', 'dump FILE', 'compile FILE [-o FILE.BCS]' or 'check FILE.BCS [--dump]'");
  std::string file, out;
  bool dumpOption = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[1] == "compile" && args[i] == "-o") {
      if (i + 1 >= args.size()) return fail(2, "-o needs a file");
      out = args[++i];
    } else if (args[1] == "check" && args[i] == "--dump") {
      dumpOption = true;
    } else if (file.empty() && (args[i] == "-" || args[i].rfind("-", 0) != 0)) {
      file = args[i];
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (file.empty()) return fail(2, "model " + args[1] + " needs a file");
  if (args[1] == "compile") return compile(file, out);
  if (args[1] == "check") return check(file, dumpOption);
  return args[1] == "lint" ? lint(file) : dump(file);
}

BYTE* buildModelImage(CompileState* state, const std::string& path, uint32_t& size, std::string& why) {
  BYTE* image = state ? MdlBuildUnrelocated(state, &size) : nullptr;
  if (!image) {
    why = state ? "the image of " + path + " could not be built (memory, or a size past its limits)"
                : "out of memory: the compile gives no image";
    return nullptr;
  }
  char reason[128] = {};
  if (!MdlValidateImage(image, size, reason)) {
    why = path + " gives no valid image: " + reason;
  } else if (ImgU64(image, kHdrNodeList) == 0) {
    // Such an image is no more than its header: the driver refuses it as a
    // BCS file, and a queue on it has no setting the model decides.
    why = path + " defines no feature, so it gives no usable image";
  } else {
    return image;
  }
  SysFreeBlock(image);
  return nullptr;
}

int checkModelFile(const std::string& path, std::string* why) {
  std::string bytes;
  if (!readModel(path, bytes, *why)) return 1;
  uint32_t size = 0;
  BYTE* image = buildModelImage(MdlCompileBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())), path, size, *why);
  const bool usable = image != nullptr;
  SysFreeBlock(image);
  return usable ? 0 : 1;
}
