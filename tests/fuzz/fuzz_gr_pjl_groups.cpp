// The PJL builder on any model text: the text is compiled, the image given
// to a context of a fixture printer, and the JobStart, PageStart and
// PageEnd groups are measured and filled into a heap block of exactly the
// measured size (a write past it is caught). Invariants: no crash, no leak,
// the fill as long as the measure, the evaluation depth back at 0.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fixture_queue.h"
#include "model/image_layout.h"
#include "model/model_compile.h"
#include "pjl/pjl_builder.h"
#include "pjl/pjl_text.h"
#include "settings/context.h"
#include "settings/sys_env.h"
#include "test_root.h"
#include "zplat/zplat.h"

namespace {

DrvContext* fixtureContext() { return zelt::test::fixtureContextOnce(); }

void group(DrvContext* ctx, GrPjlTextBuilder builder) {
  int32_t measured = -1;
  if (builder(ctx, 0, nullptr, &measured) < 0) return;
  if (measured < 0) std::abort();
  if (measured == 0) return;
  char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(measured)));
  if (!buffer) return;
  int32_t filled = -1;
  // The clock may tick between the passes; every other input stays.
  if (builder(ctx, measured, buffer, &filled) >= 0 && filled != measured) std::abort();
  std::free(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  DrvContext* ctx = fixtureContext();
  uint32_t imageSize = 0;
  BYTE* image = MdlBuildUnrelocated(MdlCompileBuffer(data, static_cast<uint32_t>(size)), &imageSize);
  if (!image) return 0;
  ModelImage* own = ctx->image;
  ctx->image = MdlRelocateImage(reinterpret_cast<ModelImage*>(image));
  group(ctx, GrPjlJobStartText);
  group(ctx, GrPjlPageStartText);
  group(ctx, GrPjlPageEndText);
  if (ctx->work->evalDepth != 0) std::abort();
  ctx->image = own;
  // The image was built outside the image list: its node index goes with it.
  GrPjlFreeNodeIndexes();
  SysFreeBlock(image);
  return 0;
}
