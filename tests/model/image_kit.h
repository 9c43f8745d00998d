// Helpers of the image tests: serialised images of model texts and samples,
// and the text of a relocated image's dump.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/compile_dump.h"
#include "model/image_layout.h"
#include "model/model_compile.h"
#include "settings/context.h"

namespace zelt::test {

inline std::string readHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The unrelocated image of `text` as bytes; empty when the build fails.
inline std::vector<BYTE> imageOf(const std::string& text) {
  CompileState* state = MdlCompileBuffer(text.data(), static_cast<uint32_t>(text.size()));
  uint32_t size = 0;
  BYTE* image = MdlBuildUnrelocated(state, &size);
  if (!image) return {};
  std::vector<BYTE> bytes(image, image + size);
  SysFreeBlock(image);
  return bytes;
}

// Copies `bytes` into a new block, relocates it there and dumps it.
inline std::string relocatedDump(const std::vector<BYTE>& bytes) {
  auto* block = static_cast<BYTE*>(SysAllocZero(bytes.size()));
  if (!block) return {};
  std::memcpy(block, bytes.data(), bytes.size());
  ModelImage* image = MdlRelocateImage(reinterpret_cast<ModelImage*>(block));
  std::string out;
  MdlDumpWriter writer{[](void* c, const char* t, size_t n) { static_cast<std::string*>(c)->append(t, n); }, &out};
  MdlDumpImage(image, &writer);
  SysFreeBlock(block);
  return out;
}

}  // namespace zelt::test
