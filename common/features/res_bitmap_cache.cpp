// The decoded-bitmap cache: an open-addressed table of entry pointers keyed
// by (module, id), grown by doubling; every block from SysAllocZero.
#include "features/res_bitmap_cache.h"

// A lookup hashes the module handle and id to a slot and steps forward until it meets the pair or
// an empty slot; on a miss the bitmap is loaded, described in a new entry and stored. The table
// hangs off the context's work record, is made on the first request and is emptied only as a
// whole, so probe chains never get gaps. Each entry is its own block: growing moves pointers only,
// and an entry's address holds until the release.
struct ResBitmapCache {
  ResBitmapEntry** slots;
  size_t capacity;  // a power of two
  size_t used;
};

namespace {

// With 64 slots the 33rd bitmap gives (32 + 1) * 2 = 66, over 64, so the table doubles to 128
// before it goes in.
constexpr size_t kFirstCapacity = 64;

size_t hashOf(HMODULE module, int id, size_t capacity) {
  uint64_t h = reinterpret_cast<uintptr_t>(module) * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(id);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  // The mask stands in for a modulo, which works only while the capacity is a power of two.
  return static_cast<size_t>(h) & (capacity - 1);
}

ResBitmapEntry** slotOf(ResBitmapCache* cache, HMODULE module, int id) {
  size_t at = hashOf(module, id, cache->capacity);
  while (cache->slots[at] && (cache->slots[at]->module != module || cache->slots[at]->id != id))
    at = (at + 1) & (cache->capacity - 1);
  return &cache->slots[at];
}

// Doubles the table; false (the cache as it was) when memory is short.
bool grow(ResBitmapCache* cache) {
  const size_t capacity = cache->capacity ? cache->capacity * 2 : kFirstCapacity;
  auto** slots = static_cast<ResBitmapEntry**>(SysAllocZero(capacity * sizeof(ResBitmapEntry*)));
  if (!slots) return false;
  ResBitmapEntry** old = cache->slots;
  const size_t oldCapacity = cache->capacity;
  cache->slots = slots;
  cache->capacity = capacity;
  // slotOf probes the table installed in the cache, so the new array must be in place before the
  // old entries are put back.
  for (size_t i = 0; i < oldCapacity; ++i)
    if (old[i]) *slotOf(cache, old[i]->module, old[i]->id) = old[i];
  SysFreeBlock(old);
  return true;
}

void deleteEntry(ResBitmapEntry* e) {
  if (!e) return;
  if (e->bitmap) DeleteObject(e->bitmap);
  if (e->masked) DeleteObject(e->masked);
  if (e->keyMask) DeleteObject(e->keyMask);
  SysFreeBlock(e);
}

}  // namespace

ResBitmapEntry* ResCachedBitmap(DrvContext* ctx, HMODULE module, int id) {
  if (!ctx || !ctx->work || !module) return nullptr;
  ResBitmapCache* cache = ctx->work->bitmapCache;
  if (!cache) {
    cache = static_cast<ResBitmapCache*>(SysAllocZero(sizeof(ResBitmapCache)));
    if (!cache) return nullptr;
    if (!grow(cache)) {
      SysFreeBlock(cache);
      return nullptr;
    }
    ctx->work->bitmapCache = cache;
  }
  // This slot is not kept for the store below, since grow may replace the array in between.
  if (ResBitmapEntry* found = *slotOf(cache, module, id)) return found;
  // At most half full, so that every probe ends on an empty slot soon.
  if ((cache->used + 1) * 2 > cache->capacity && !grow(cache)) return nullptr;
  HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(id));
  if (!bitmap) return nullptr;
  auto* e = static_cast<ResBitmapEntry*>(SysAllocZero(sizeof(ResBitmapEntry)));
  if (!e) {
    DeleteObject(bitmap);
    return nullptr;
  }
  e->module = module;
  e->id = id;
  e->bitmap = bitmap;
  BITMAP info{};
  if (GetObjectW(bitmap, sizeof info, &info)) {
    e->width = info.bmWidth;
    e->height = info.bmHeight;
  }
  // Without the raw resource the entry is still cached, with a null dib and size 0.
  if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_BITMAP)) {
    e->dib = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    e->dibSize = e->dib ? SizeofResource(module, found) : 0;
  }
  *slotOf(cache, module, id) = e;
  ++cache->used;
  return e;
}

void ResReleaseBitmapCache(DrvContext* ctx) {
  if (!ctx || !ctx->work || !ctx->work->bitmapCache) return;
  ResBitmapCache* cache = ctx->work->bitmapCache;
  for (size_t i = 0; i < cache->capacity; ++i) deleteEntry(cache->slots[i]);
  SysFreeBlock(cache->slots);
  SysFreeBlock(cache);
  ctx->work->bitmapCache = nullptr;
}

size_t ResBitmapCacheSize(const DrvContext* ctx) {
  return ctx && ctx->work && ctx->work->bitmapCache ? ctx->work->bitmapCache->used : 0;
}
