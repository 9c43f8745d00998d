// Every rule and model query over an image the loader accepts: a context of
// a fixture printer is given the image (in a block of exactly its size, so a
// read past it is caught) and asked every judge of every feature and value,
// its alerts and transacts, defaults and counts, paper geometry and font
// copies. The first byte chooses the image: 0, compiled from the rest as a
// model description; other, the rest as BCS bytes that must pass the
// validator. Invariants: no crash, no leak, the evaluation depth back at 0.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/image_layout.h"
#include "model/model_compile.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "fixture_queue.h"
#include "test_root.h"
#include "zplat/zplat.h"

namespace {

DrvContext* fixtureContext() { return zelt::test::fixtureContextOnce(); }

void ask(DrvContext* ctx) {
  const RuleBuiltInHandler write{nullptr, nullptr, nullptr};
  int n = 0;
  for (const OptionNode* node = MdlFirstNode(ctx); node && n < 4096; node = MdlNodeNext(node), ++n) {
    const WORD option = MdlNodeOptionId(node);
    RuleIsExcluded(node, 0, ctx);
    RuleGetControlState(node, 0, ctx);
    RuleGetLockJudge(node, 0, ctx);
    RuleFindFeatureAlert(node, ctx);
    if (const RuleNode* rules = MdlNodeRules(node)) {
      const RuleAlert* fired = RuleFindFiredAlert(reinterpret_cast<const RuleAlert*>(ImgPtr(rules, 32)), ctx);
      RuleRunAlertActionList(fired, MdlNodeFeatureKey(node), ctx);
    }
    RuleRunNodeTransactEx(node, ctx, &write);
    MdlGetDefaultValue(option, ctx);
    MdlCountValues(option, ctx);
    MdlGetOptionType(option, ctx);
    if (MdlNodeHasValueChain(node))
      for (const BYTE* v = MdlNodeValues(node); v; v = MdlValueNext(v)) {
        RuleIsExcluded(node, MdlValueId(v), ctx);
        RuleGetControlState(node, MdlValueId(v), ctx);
        RECT rect;
        SIZE size;
        MdlGetPrintableArea(ctx, &rect, &size, MdlValueId(v));
      }
  }
  SIZE size;
  MdlGetPaperExtent(ctx, &size, 0);
  MdlGetPaperSizeExtent(ctx, &size);
  MdlGetOutputPaperExtent(ctx, &size);
  MdlFindPaperBySize(ctx, 2100, 2970, 1);
  int32_t count = 0;
  SysFreeBlock(MdlCopyDeviceFonts(ctx, &count));
  SysFreeBlock(MdlCopyFontCartridges(ctx, &count));
  SysFreeBlock(MdlCopyFontSubstTable(ctx, &count));
  if (ctx->work->evalDepth != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!size || size > (1u << 20)) return 0;
  DrvContext* ctx = fixtureContext();
  BYTE* image = nullptr;
  uint32_t imageSize = 0;
  if (data[0] == 0) {
    image = MdlBuildUnrelocated(MdlCompileBuffer(data + 1, static_cast<uint32_t>(size - 1)), &imageSize);
    if (!image) std::abort();
  } else {
    imageSize = static_cast<uint32_t>(size - 1);
    if (imageSize < kModelHeaderSize) return 0;
    image = static_cast<BYTE*>(SysAllocZero(imageSize));
    if (!image) std::abort();
    std::memcpy(image, data + 1, imageSize);
    ImgPutU32(image, kHdrTotalSize, imageSize);
    if (!MdlValidateImage(image, imageSize, nullptr)) {
      SysFreeBlock(image);
      return 0;
    }
  }
  ModelImage* own = ctx->image;
  ctx->image = MdlRelocateImage(reinterpret_cast<ModelImage*>(image));
  ask(ctx);
  ctx->image = own;
  SysFreeBlock(image);
  return 0;
}
