// A built context for the public-field tests: W is the context's record, S
// a scratch copy of it that a test fills as a caller's record.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "devmode_fixture.h"
#include "settings/devmode_public.h"
#include "settings/item.h"
#include "model_names.h"
#include "settings/name_tables.h"

namespace zelt::test {

// A4 and Letter at 600 dpi with 100-dot margins (portrait entries only), the
// two orientations and the resolutions 600 and 1200.
inline constexpr const char* kTwoPapersModel =
    "*FileVersion: 9.00\n"
    "*OpenUI *ZLD_dmOrientation: PickOne\n"
    "*DefaultZLD_dmOrientation: DMORIENTATION_1\n"
    "*ZLD_dmOrientation DMORIENTATION_1: \"\"\n"
    "*ZLD_dmOrientation DMORIENTATION_2: \"\"\n"
    "*CloseUI: *ZLD_dmOrientation\n"
    "*OpenUI *ZLD_dmPaperSize: PickPage\n"
    "*DefaultZLD_dmPaperSize: RDMOUTPAPERSIZE_9\n"
    "*ZLD_dmPaperSize RDMOUTPAPERSIZE_9: \"\"\n"
    "*ZLD_dmPaperSize RDMOUTPAPERSIZE_1: \"\"\n"
    "*PageMMValue ZLD_dmPaperSize RDMOUTPAPERSIZE_9: \"2100 2970\"\n"
    "*PageMMValue ZLD_dmPaperSize RDMOUTPAPERSIZE_1: \"2159 2794\"\n"
    "*PageValue ZLD_dmPaperSize RDMOUTPAPERSIZE_9: RDMDSTRESOLUTIONW_600 DMORIENTATION_1 \"100 100 4760 6816 4960 7016\"\n"
    "*PageValue ZLD_dmPaperSize RDMOUTPAPERSIZE_1: RDMDSTRESOLUTIONW_600 DMORIENTATION_1 \"100 100 4900 6400 5100 6600\"\n"
    "*CloseUI: *ZLD_dmPaperSize\n"
    "*OpenUI *ZLD_rdmDstResolutionW: PickOne\n"
    "*DefaultZLD_rdmDstResolutionW: RDMDSTRESOLUTIONW_600\n"
    "*ZLD_rdmDstResolutionW RDMDSTRESOLUTIONW_600: \"\"\n"
    "*ZLD_rdmDstResolutionW RDMDSTRESOLUTIONW_1200: \"\"\n"
    "*CloseUI: *ZLD_rdmDstResolutionW\n";

class PublicTest : public DevmodeTest {
 protected:
  void SetUp() override {
    DevmodeTest::SetUp();
    ctx = build();
    ASSERT_NE(ctx, nullptr);
    resetScratch();
  }
  void TearDown() override {
    DevmodeTest::TearDown();
  }
  void resetScratch() { scratch = record(ctx); }
  DEVMODEW* W() { return reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes); }
  DEVMODEW* S() { return reinterpret_cast<DEVMODEW*>(scratch.data()); }
  int64_t raw(WORD id) { return static_cast<int64_t>(ItemGetRaw(ctx, id, nullptr)); }
  // Rebuilds the context on model description `text`.
  void useModel(const std::string& text) {
    useModelText(text);
    ctx = build();
    ASSERT_NE(ctx, nullptr);
    resetScratch();
  }
  // A4 and Letter at 600 dpi with 100-dot margins (portrait entries only),
  // and the two orientations; the model accepts only these two papers.
  void addTwoPapers(const std::string& more = std::string()) {
    useModel(std::string(kTwoPapers) + more);
  }
  static constexpr const char* kTwoPapers = kTwoPapersModel;
  // A feature of item `id` of option type `type` (Numeric: range lo-hi and
  // default `def`, lo when 0), with no values.
  static std::string nodeText(WORD id, unsigned type, int32_t lo = 0, int32_t hi = 0, int32_t def = 0) {
    static const std::pair<unsigned, const char*> kWords[] = {
        {1, "PickOne"}, {4, "Boolean"}, {8, "Numeric"}, {257, "PickPage"}, {513, "PickSlot"}};
    const char* word = "PickOne";
    for (const auto& w : kWords)
      if (w.first == type) word = w.second;
    const std::string f = featureName(id);
    std::string t = "*OpenUI *" + f + ": " + word + "\n";
    if (type == 8)
      t += "*NumericValue: \"0 " + std::to_string(def ? def : lo) + " " + std::to_string(lo) + " " + std::to_string(hi) + "\"\n";
    return t + "*CloseUI: *" + f + "\n";
  }
  // The "ZLD_" feature name of item `id`, and the value name of one of its
  // stored values ("" when none).
  static std::string featureName(WORD id) { return zelt::test::featureName(id); }
  static std::string valueName(WORD id, int32_t stored) { return zelt::test::valueName(id, stored); }

  DrvContext* ctx = nullptr;
  std::vector<BYTE> scratch;
};

}  // namespace zelt::test
