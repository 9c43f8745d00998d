// Stand-in for the chapters module's table until the module lands: the
// chapter table is one a test supplies.
#include "features/fm_chapters.h"

#include "settings/item.h"

namespace {
constexpr WORD kItemChapterNum = 1016;  // wdmChapterNum
constexpr int32_t kChapterTableRows = 512;
const ChapterEntry* g_entries = nullptr;
int32_t g_count = 0;
}  // namespace

const ChapterEntry* FmChapGetEntry(DrvContext* ctx, int32_t index) {
  const auto chapters = static_cast<int32_t>(ItemGetRaw(ctx, kItemChapterNum, nullptr));
  if (!g_entries || index < 0 || index >= chapters || index >= g_count || index >= kChapterTableRows) return nullptr;
  return &g_entries[index];
}

void FmChapPendingSetTable(const ChapterEntry* entries, int32_t count) {
  g_entries = entries;
  g_count = entries && count > 0 ? count : 0;
}
