// The model queries of the public-field code, over the context's model
// image: papers are named by their stored codes here and mapped to the
// model's value ids through the item that lists them.
#include <cstring>

#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/item.h"
#include "settings/public_model.h"

namespace {

constexpr WORD kItemPaperSize = 8;

WORD valueIdOf(DrvContext* ctx, WORD id, int32_t code) {
  ContextItem* item = ItemFind(ctx, id);
  return item ? static_cast<WORD>(ItemMapStoredValue(ctx, item, static_cast<uint64_t>(static_cast<uint32_t>(code)))) : 0;
}

int fromSize(int found, const SIZE& s, int32_t* length, int32_t* width) {
  if (!found) return 0;
  *length = s.cy;
  *width = s.cx;
  return 1;
}

}  // namespace

unsigned MdlItemNodeType(DrvContext* ctx, WORD id, int32_t* minimum, int32_t* maximum) {
  const OptionNode* node = MdlFindOptionNode(id, ctx);
  if (!node) return 0;
  const unsigned type = MdlNodeTypeFlags(node) & kMdlTypeMask;
  const BYTE* block = MdlNodeValues(node);
  if (type == kOptNumeric && block) {
    if (minimum) *minimum = ImgI32(block, 16);
    if (maximum) *maximum = ImgI32(block, 20);
  }
  return type;
}

int DmGetModelPrintableArea(DrvContext* ctx, WORD id, int32_t paper, PaperArea* area) {
  std::memset(area, 0, sizeof *area);
  RECT r{};
  SIZE s{};
  if (!MdlGetPrintableArea(ctx, &r, &s, valueIdOf(ctx, id, paper))) return 0;
  *area = PaperArea{r.left, r.top, r.right, r.bottom, s.cx, s.cy};
  return 1;
}

int DmGetModelPaperExtent(DrvContext* ctx, int32_t paper, int32_t orientation, int32_t* length, int32_t* width) {
  const BYTE* v = MdlFindPaperValue(ctx, valueIdOf(ctx, kItemPaperSize, paper));
  if (!v) return 0;
  const int32_t w = ImgI32(v, 24), l = ImgI32(v, 28);
  *length = orientation == 2 ? w : l;
  *width = orientation == 2 ? l : w;
  return 1;
}

int DmGetModelOutputExtent(DrvContext* ctx, int32_t* length, int32_t* width) {
  SIZE s{};
  return fromSize(MdlGetOutputPaperExtent(ctx, &s), s, length, width);
}
int DmGetModelBodyExtent(DrvContext* ctx, int32_t* length, int32_t* width) {
  SIZE s{};
  return fromSize(MdlGetBodyPaperExtent(ctx, &s), s, length, width);
}
int DmGetModelBindExtent(DrvContext* ctx, int32_t* length, int32_t* width) {
  SIZE s{};
  return fromSize(MdlGetBindPaperExtent(ctx, &s), s, length, width);
}
int DmGetModelAdjustPosition(DrvContext* ctx, int index, int32_t* value) {
  if (!ctx) return 0;
  *value = MdlGetAdjustPosition(ctx, index);
  return 1;
}

int MdlItemListValueIds(DrvContext* ctx, WORD id, WORD* out, int capacity) {
  const OptionNode* node = MdlFindOptionNode(id, ctx);
  if (!node || (MdlNodeTypeFlags(node) & 0xFF) != 1) return -1;
  int n = 0;
  for (const BYTE* v = MdlNodeValues(node); v; v = MdlValueNext(v), ++n)
    if (out && n < capacity) out[n] = MdlValueId(v);
  return n;
}

int ItemIsValueExcluded(DrvContext* ctx, WORD id, WORD valueId) {
  return RuleIsExcluded(MdlFindOptionNode(id, ctx), valueId, ctx);
}

int ItemRunNodeTransact(DrvContext* ctx, WORD id) {
  const OptionNode* node = MdlFindOptionNode(id, ctx);
  if (!node) return 0;
  RuleRunNodeTransact(node, ctx);
  return 1;
}
