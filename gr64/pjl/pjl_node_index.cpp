// The option node of a feature statement: the first node of the image's
// node list with the feature key that has the statement's variant or
// carries Identity. A model of many features would walk its whole node
// list for every statement; instead each image gets, once, its nodes sorted
// by key with list order kept within a key, and a statement looks at only
// its key's nodes, in list order, so the first match is the list's.
//
// Indexes are process-wide, one per image, and are dropped when the image
// list has compiled or loaded any image since (a new image may sit where a
// freed one was).
#include <algorithm>
#include <cstring>
#include <mutex>

#include "model/image_layout.h"
#include "model/model_image.h"
#include "model/model_queries.h"
#include "pjl/pjl_builder.h"

namespace {

struct IndexEntry {
  WORD key;
  uint32_t order;  // place in the node list
  const OptionNode* node;
};

struct NodeIndex {
  const ModelImage* image;
  uint32_t count;
  IndexEntry* entries;  // sorted by key, then order
};

constexpr int kIndexes = 8;
std::mutex g_lock;
NodeIndex g_indexes[kIndexes];
long g_generation = -1;
int g_nextSlot = 0;

void DropAll() {
  for (NodeIndex& x : g_indexes) {
    SysFreeBlock(x.entries);
    x = NodeIndex{};
  }
}

// Builds the index of `image`; an empty record (the plain walk, and a new
// try at the next statement) when memory is short or the list is longer
// than the image could hold.
NodeIndex Build(const ModelImage* image) {
  NodeIndex x{nullptr, 0, nullptr};
  const uint64_t limit = ImgU32(image, kHdrTotalSize) / kImgOptionNodeSize + 1;
  uint64_t count = 0;
  for (const BYTE* n = ImgPtr(image, kHdrNodeList); n && count <= limit; n = ImgPtr(n, 0)) ++count;
  if (!count || count > limit) return x;
  auto* entries = static_cast<IndexEntry*>(SysAllocZero(sizeof(IndexEntry) * count));
  if (!entries) return x;
  uint32_t i = 0;
  for (const BYTE* n = ImgPtr(image, kHdrNodeList); n && i < count; n = ImgPtr(n, 0), ++i) {
    const auto* node = reinterpret_cast<const OptionNode*>(n);
    entries[i] = IndexEntry{MdlNodeFeatureKey(node), i, node};
  }
  std::sort(entries, entries + i, [](const IndexEntry& a, const IndexEntry& b) {
    return a.key != b.key ? a.key < b.key : a.order < b.order;
  });
  x.image = image;
  x.count = i;
  x.entries = entries;
  return x;
}

bool Matches(const OptionNode* node, WORD variant) {
  return MdlNodeVariant(node) == variant || (MdlNodeTypeFlags(node) & kUiIdentity);
}

}  // namespace

const OptionNode* GrPjlFindOptionNode(WORD featureKey, WORD variant, DrvContext* ctx) {
  if (!ctx || !ctx->image) return nullptr;
  const ModelImage* image = ctx->image;
  std::lock_guard<std::mutex> hold(g_lock);
  const MdlImageStats stats = MdlGetImageStats();
  const long generation = stats.compiles + stats.cacheLoads;
  if (generation != g_generation) {
    DropAll();
    g_generation = generation;
  }
  NodeIndex* index = nullptr;
  for (NodeIndex& x : g_indexes)
    if (x.image == image) index = &x;
  if (!index) {
    index = &g_indexes[g_nextSlot];
    g_nextSlot = (g_nextSlot + 1) % kIndexes;
    SysFreeBlock(index->entries);
    *index = Build(image);
  }
  if (!index->entries) {
    for (const OptionNode* n = MdlFirstNode(ctx); n; n = MdlNodeNext(n))
      if (MdlNodeFeatureKey(n) == featureKey && Matches(n, variant)) return n;
    return nullptr;
  }
  const IndexEntry* end = index->entries + index->count;
  const IndexEntry* at = std::lower_bound(static_cast<const IndexEntry*>(index->entries), end, featureKey,
                                          [](const IndexEntry& e, WORD key) { return e.key < key; });
  for (; at != end && at->key == featureKey; ++at)
    if (Matches(at->node, variant)) return at->node;
  return nullptr;
}

void GrPjlFreeNodeIndexes(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  DropAll();
  g_generation = -1;
  GrPjlFreeItemIndex();
}
