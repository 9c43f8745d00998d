// Fuzzes the model image's loader: the validator, relocation and the image
// dump over arbitrary BCS bytes, and the serialiser over arbitrary model
// texts. The first byte chooses:
//   0      the rest is a model description: its image must validate, and it
//          relocates and dumps the same at two addresses;
//   other  the rest is a BCS file (its total-size field is set to its length
//          so that inputs reach past the size test): anything the validator
//          accepts must relocate and dump without a fault, and the loader's
//          walk (check and relocation in one) must refuse the same inputs and
//          relocate the others to the same bytes. The pass over the
//          serialiser's layout may accept only what the walk accepts, must
//          relocate it to the walk's bytes, and must leave the bytes of what
//          it does not accept as they were.
// Invariants: no crash, no leak, no out-of-bounds access (the bytes sit in a
// block of exactly their size).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/compile_dump.h"
#include "model/image_layout.h"
#include "model/model_compile.h"
#include "settings/context.h"

namespace {

std::string relocatedDump(const BYTE* bytes, uint64_t size) {
  auto* block = static_cast<BYTE*>(SysAllocZero(size));
  if (!block) std::abort();
  std::memcpy(block, bytes, size);
  std::string out;
  MdlDumpWriter writer{[](void* c, const char* t, size_t n) { static_cast<std::string*>(c)->append(t, n); }, &out};
  MdlDumpImage(MdlRelocateImage(reinterpret_cast<ModelImage*>(block)), &writer);
  SysFreeBlock(block);
  return out;
}

void fromText(const uint8_t* data, size_t size) {
  CompileState* state = MdlCompileBuffer(data, static_cast<uint32_t>(size));
  if (!state) std::abort();  // only memory can fail a compile from a buffer
  uint32_t imageSize = 0;
  BYTE* image = MdlBuildUnrelocated(state, &imageSize);
  if (!image) std::abort();
  char why[128];
  if (!MdlValidateImage(image, imageSize, why)) {  // everything serialised must pass
    std::fprintf(stderr, "the validator refuses a serialised image: %s\n", why);
    std::abort();
  }
  if (relocatedDump(image, imageSize) != relocatedDump(image, imageSize)) std::abort();
  SysFreeBlock(image);
}

void fromBcs(const uint8_t* data, size_t size) {
  auto* bytes = static_cast<BYTE*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(bytes, data, size);
  if (size >= kModelHeaderSize) ImgPutU32(bytes, kHdrTotalSize, static_cast<uint32_t>(size));
  char why[128];
  const int valid = MdlWalkImage(bytes, size, why, 0);
  if (valid) (void)relocatedDump(bytes, size);
  if ((MdlValidateImage(bytes, size, nullptr) != 0) != (valid != 0)) std::abort();
  const int laidOut = MdlCheckWriterLayout(bytes, size);
  if (laidOut && !valid) {
    std::fprintf(stderr, "the layout pass accepts an image the walk refuses: %s\n", why);
    std::abort();
  }
  // Every relocation below happens in one block, so that equal bytes mean
  // equal fields.
  auto* block = static_cast<BYTE*>(std::malloc(size ? size : 1));
  auto* walked = static_cast<BYTE*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(block, bytes, size);
  if ((MdlWalkImage(block, size, nullptr, 1) != 0) != (valid != 0)) std::abort();
  if (size) std::memcpy(walked, block, size);
  // The layout pass alone: the walk's bytes, or the bytes as they were.
  if (size) std::memcpy(block, bytes, size);
  const bool relocatedFast = MdlRelocateWriterLayout(block, size) != nullptr;
  if (relocatedFast != (laidOut != 0)) std::abort();
  if (size && std::memcmp(block, relocatedFast ? walked : bytes, size)) std::abort();
  if (valid) {
    // The separate relocation, and the loader's entry (layout pass or walk).
    std::memcpy(block, bytes, size);
    MdlRelocateImage(reinterpret_cast<ModelImage*>(block));
    if (std::memcmp(block, walked, size)) std::abort();
    std::memcpy(block, bytes, size);
    if (MdlValidateAndRelocate(block, size, nullptr) != reinterpret_cast<ModelImage*>(block)) std::abort();
    if (std::memcmp(block, walked, size)) std::abort();
  } else {
    if (size) std::memcpy(block, bytes, size);
    if (MdlValidateAndRelocate(block, size, nullptr)) std::abort();
  }
  std::free(walked);
  std::free(block);
  std::free(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!size || size > (1u << 20)) return 0;
  if (data[0] == 0)
    fromText(data + 1, size - 1);
  else
    fromBcs(data + 1, size - 1);
  return 0;
}
