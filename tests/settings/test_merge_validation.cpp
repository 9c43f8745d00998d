// End to end: the DEVMODE records of the merge's regression corpus (and of
// the copy's) merged into a context of the full sample, through validation
// and the fallback walk. No record may crash the merge, and once a walk has
// ended every setting with a model link holds a value the model takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model_context.h"
#include "settings/devmode_buffer.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/validation.h"

namespace {

using zelt::test::ModelContextTest;

std::vector<std::string> corpus() {
  std::vector<std::string> files;
  for (const char* dir : {"devmode_merge", "devmode_copy"}) {
    const std::filesystem::path root = std::filesystem::path(ZELT_FUZZ_REGRESSIONS) / dir;
    for (const auto& entry : std::filesystem::directory_iterator(root)) files.push_back(entry.path().string());
  }
  return files;
}

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(ModelContextTest, CorpusMergesIntoTheFullSampleAndValidates) {
  const std::vector<std::string> files = corpus();
  ASSERT_GE(files.size(), 10u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    DrvContext* ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    const std::string bytes = bytesOf(file);
    if (bytes.size() < 72) continue;
    // The record in a block of exactly its bytes, as an application hands it.
    std::vector<BYTE> record(bytes.begin(), bytes.end());
    DmMergeIncomingN(ctx, reinterpret_cast<const DEVMODEW*>(record.data()), record.size(),
                     kMergeInBuffer | kMergeDocument | kMergeNoSheet);
    // The merge's later steps (transacts among them) write on after its
    // walk: check right after a walk of its own.
    ItemApplyFallbackRules(nullptr, ctx, 2);
    for (WORD id = 35; id <= 647; ++id) {
      ContextItem* item = ItemFind(ctx, id);
      if (!item || !item->symbol) continue;
      const int32_t value = static_cast<int32_t>(ItemReadValue(ctx, item));
      const int result = ItemCheckValue(id, value, ctx);
      EXPECT_TRUE(result == 1 || result == 3) << "item " << id << " value " << value << " check " << result;
    }
  }
}

// A record of this driver whose model-linked settings the model does not
// take: each comes out corrected.
TEST_F(ModelContextTest, MergedValuesTheModelRefusesAreCorrected) {
  DrvContext* ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  std::vector<BYTE> record(ctx->devmode->bytes, ctx->devmode->bytes + kDmDevmodeSize);
  DrvContext* scratch = buildOnSample("zelt-full.zmd");  // writes through a context of its own
  ASSERT_NE(scratch, nullptr);
  std::memcpy(scratch->devmode->bytes, record.data(), record.size());
  const struct {
    WORD id;
    uint64_t bad;
  } bad[] = {{7, 9}, {38, 333}, {182, 7}, {209, 44}};
  for (const auto& b : bad) {
    ItemSetRaw(scratch, b.id, b.bad);
    ASSERT_EQ(ItemCheckValue(b.id, static_cast<int32_t>(ItemGetRaw(scratch, b.id, nullptr)), scratch), 0) << b.id;
  }
  std::memcpy(record.data(), scratch->devmode->bytes, record.size());
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(DmMergeIncomingN(ctx, reinterpret_cast<const DEVMODEW*>(record.data()), record.size(),
                             kMergeInBuffer | kMergeDocument | kMergeNoSheet),
            1);
  for (const auto& b : bad) {
    const uint64_t now = ItemGetRaw(ctx, b.id, nullptr);
    EXPECT_NE(now, b.bad) << b.id;
    EXPECT_EQ(ItemCheckValue(b.id, static_cast<int32_t>(now), ctx), 1) << b.id;
  }
}

}  // namespace
