// The watermark lines of one stamp.
#include "pjl/pjl_watermark.h"

#include <cstring>

#include "model/model_queries.h"
#include "model/pjl_table.h"
#include "pjl/pjl_line.h"
#include "pjl/pjl_node_values.h"
#include "settings/item.h"

namespace {

// Settings by their item ids.
enum : uint32_t {
  kWmChar = 949,
  kWmImage = 950,
  kWmOpaque = 955,
  kWmDensity = 957,
  kWmEffect = 958,
  kWmPosi = 959,
  kWmPage = 961,
  kWmStartPage = 962,
  kWmEndPage = 963,
  kWmAngle = 964,
  kWmFontName = 965,
  kWmFontPoint = 966,
  kWmColorR = 968,
  kWmColorG = 969,
  kWmColorB = 970,
  kWmFontStyle = 971,
  kWmFontScale = 972,
};

// clang-format off
const WatermarkPjlRow kRows[kWatermarkRowCount] = {
    {0,    0, kPjlTypeString,   kWmChar},
    {1,    0, kPjlTypeString,   kWmImage},
    {0x10, 2, kPjlTypeTwoState, kWmPage},
    {0x10, 0, kPjlTypeNumber,   kWmStartPage},
    {0x10, 0, kPjlTypeNumber,   kWmEndPage},
    {0x10, 0, kWatermarkTypeFixed, 0},
    {0x10, 0, kPjlTypeList,     kWmPosi},
    {0x10, 0, kPjlTypeTwoState, kWmOpaque},
    {0,    0, kPjlTypeNumber,   kWmDensity},
    {1,    0, kPjlTypeNumber,   kWmFontScale},
    {0,    0, kPjlTypeList,     kWmEffect},
    {0,    0, kPjlTypeNumber,   kWmAngle},
    {0,    0, kPjlTypeString,   kWmFontName},
    {0,    0, kPjlTypeNumber,   kWmFontPoint},
    {0,    0, kPjlTypeList,     kWmFontStyle},
    {0,    0, kPjlTypeNumber,   kWmColorR},
    {0,    0, kPjlTypeNumber,   kWmColorG},
    {0,    0, kPjlTypeNumber,   kWmColorB},
};
// clang-format on

// The fixed-text list: a type-256 row's name and value are entries
// `setting` and `setting` + 1.
const char* const kFixedTexts[] = {"WMKORDER", "PAPER"};

const char* TextAt(const void* record, uint64_t at) { return reinterpret_cast<const char*>(ImgPtr(record, at)); }

// Appends `s` without its last byte when that is a double quote (a string
// value brings its own).
bool AppendPrefix(PjlTextBuffer* text, const char* s) {
  if (!s) return true;
  size_t n = std::strlen(s);
  if (n && s[n - 1] == '"') --n;
  return PjlTextAppendN(text, s, n) == 0;
}

// Appends `s` without its first byte when that is a double quote.
bool AppendSuffix(PjlTextBuffer* text, const char* s) {
  if (!s) return true;
  if (s[0] == '"') ++s;
  return PjlTextAppend(text, s) == 0;
}

}  // namespace

const WatermarkPjlRow* ExcWatermarkRows(void) { return kRows; }

int32_t ExcBuildWatermarkPjl(PjlTextBuffer* text, DrvContext* ctx, uint32_t kind) {
  if (!ctx) return -1;
  if (!text) return 0;
  // The rows follow the stamps taken: a caller asking for image stamps by
  // any non-zero kind gets their image rows.
  const uint32_t wanted = kind == 0 ? 0 : 1;
  const int32_t start = text->length;
  uint32_t passOver = 0;
  for (const WatermarkPjlRow& row : kRows) {
    if (passOver) {
      --passOver;
      continue;
    }
    if (row.rowClass != wanted && row.rowClass != kWatermarkClassBoth) continue;
    uint64_t value = 0;
    if (row.valueType == kWatermarkTypeFixed) {
      ExcWritePjlLine(text, kFixedTexts[row.setting], kFixedTexts[row.setting + 1]);
    } else {
      value = ItemGet(ctx, static_cast<WORD>(row.setting), nullptr);
      if (const OptionNode* node = ExcFindOptionNode(ctx, row.setting, 0)) {
        const BYTE* block = ImgPtr(node, 8);
        const int32_t before = text->length;
        bool ok = AppendPrefix(text, block ? TextAt(block, 0) : nullptr);
        ok = ok && ExcAppendNodeValueText(text, ctx, node, static_cast<uint32_t>(value), row.valueType) > 0;
        ok = ok && AppendSuffix(text, block ? TextAt(block, 8) : nullptr);
        if (!ok) PjlTextCut(text, before);
      }
    }
    if (row.skip && value == 0) passOver = row.skip;
  }
  if (text->length > start) PjlTextAppendByte(text, 0);
  return 0;
}
