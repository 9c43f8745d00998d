// A context on the full sample model or on a model text, with the names the
// model texts of the validation tests need: an item's "ZLD_" feature name, the
// value name of a stored value, and a value name that stands for a value
// identifier (items without a value list of their own compare identifiers).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "model/model_queries.h"
#include "model_context.h"
#include "settings/devmode_buffer.h"
#include "settings/item.h"
#include "model_names.h"
#include "settings/name_tables.h"
#include "settings/table_ref.h"

namespace zelt::test {

class ValidationTest : public ModelContextTest {
 protected:
  DrvContext* full() {
    ctx = buildOnSample("zelt-full.zmd");
    return ctx;
  }
  DrvContext* on(const std::string& text) {
    ctx = buildOn("*FileVersion: 9.00\n*Judge 1=Always: ZLD_dmCopies >= 0\n" + text);
    return ctx;
  }
  int64_t raw(WORD id) { return static_cast<int64_t>(ItemGetRaw(ctx, id, nullptr)); }

  static std::string featureName(WORD id) { return zelt::test::featureName(id); }
  static std::string valueName(WORD id, int32_t stored) { return zelt::test::valueName(id, stored); }
  static std::string nameOfValueId(int32_t valueId) {
    const TableRef* t = NameValueNameTable();
    const auto* rows = static_cast<const ValueNameDef*>(t->rows);
    for (WORD i = 0; i < t->count; ++i)
      if (rows[i].valueId == valueId && rows[i].name) return rows[i].name;
    return "";
  }
  // A PickOne feature of `id` with `names` as values; `excluded` of them
  // excluded by the rules always (group `group`).
  static std::string pickOne(WORD id, const std::vector<std::string>& names,
                             const std::vector<std::string>& excluded = {}, int group = 1) {
    const std::string f = featureName(id);
    std::string t = "*OpenUI *" + f + ": PickOne\n";
    for (const std::string& n : names) t += "*" + f + " " + n + ": \"\"\n";
    t += "*CloseUI: *" + f + "\n";
    if (excluded.empty()) return t;
    const std::string g = std::to_string(group);
    t += "*Item " + g + "=Off" + g + ": {";
    for (const std::string& n : excluded) t += " { " + n + " Always NULL NULL }";
    return t + " }\n*Exclusive: { { " + f + " NULL NULL Off" + g + " NULL NULL NULL NULL } }\n";
  }
  static std::string boolean(WORD id) {
    const std::string f = featureName(id);
    return "*OpenUI *" + f + ": Boolean\n*CloseUI: *" + f + "\n";
  }
  // A Numeric feature: default, minimum, maximum.
  static std::string numeric(WORD id, int32_t def, int32_t lo, int32_t hi) {
    const std::string f = featureName(id);
    return "*OpenUI *" + f + ": Numeric\n*NumericValue: \"0 " + std::to_string(def) + " " + std::to_string(lo) + " " +
           std::to_string(hi) + "\"\n*CloseUI: *" + f + "\n";
  }

  // Gives value `from` of item `id`'s node, and its rule item, identifier
  // `to`: the name table names no identifier in 8-1000 but a handful, and
  // items without a value list of their own compare raw values as
  // identifiers.
  void renumber(WORD id, WORD from, WORD to) {
    const OptionNode* node = MdlFindOptionNode(id, ctx);
    ASSERT_NE(node, nullptr);
    bool found = false;
    for (const BYTE* v = MdlNodeValues(node); v; v = MdlValueNext(v)) {
      if (MdlValueId(v) != from) continue;
      const uint64_t wide = to;
      std::memcpy(const_cast<BYTE*>(v) + 8, &wide, sizeof wide);
      found = true;
    }
    ASSERT_TRUE(found) << from;
    // RuleNode: items at 24; RuleItem: value id at 32.
    const BYTE* rules = reinterpret_cast<const BYTE*>(MdlNodeRules(node));
    for (const BYTE* i = rules ? ImgPtr(rules, 24) : nullptr; i; i = ImgPtr(i, 0))
      if (ImgU16(i, 32) == from) std::memcpy(const_cast<BYTE*>(i) + 32, &to, sizeof to);
  }

  // The item store as bytes: the working buffer and every context item.
  std::vector<BYTE> store() {
    std::vector<BYTE> out(ctx->devmode->bytes, ctx->devmode->bytes + kDmBufferSize);
    const BYTE* items = static_cast<const BYTE*>(ctx->items->rows);
    out.insert(out.end(), items, items + sizeof(ContextItem) * ctx->items->count);
    return out;
  }

  DrvContext* ctx = nullptr;
};

}  // namespace zelt::test
