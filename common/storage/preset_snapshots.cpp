// Per-entry snapshots of the preset list: a preset loaded once in a context
// comes back from memory the next time, until a save of a preset or a
// watermark changes what the entries hold.
#include <cstring>

#include "settings/context.h"
#include "settings/item.h"
#include "storage/user_lists.h"

namespace {

constexpr uint64_t kSnapshotStates = kItemStatePreset | kItemStateWatermark;

bool InSnapshot(const ContextItem* item) { return (item->state & kSnapshotStates) != 0; }

// The entry n (0-15) whose key "PresetList<n>" equals `key`; -1 otherwise.
int EntryOf(const WCHAR* key) {
  if (!key) return -1;
  for (int n = 0; n < kUlistPresetEntries; ++n) {
    WCHAR name[32];
    UlistFormatPresetKey(name, n, 0);
    size_t i = 0;
    while (name[i] && key[i] == name[i]) ++i;
    if (name[i] == 0 && key[i] == 0) return n;
  }
  return -1;
}

size_t BlockBytes(DrvContext* ctx) {
  size_t total = 0;
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  for (WORD i = 0; rows && i < ctx->items->count; ++i)
    if (InSnapshot(&rows[i])) total += ItemSize(&rows[i]);
  return total;
}

void Capture(DrvContext* ctx, int n) {
  void*& slot = ctx->work->presetSnapshots[n];
  if (!slot) {
    size_t bytes = BlockBytes(ctx);
    if (bytes == 0) return;
    slot = SysAllocZero(bytes);
    if (!slot) return;  // not kept: the next load reads the file again
  }
  BYTE* out = static_cast<BYTE*>(slot);
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  for (WORD i = 0; i < ctx->items->count; ++i) {
    if (!InSnapshot(&rows[i])) continue;
    WORD size = ItemSize(&rows[i]);
    const BYTE* field = ItemFieldPtr(ctx, &rows[i]);
    if (field)
      std::memcpy(out, field, size);
    else
      std::memset(out, 0, size);
    out += size;
  }
}

void Restore(DrvContext* ctx, const BYTE* in) {
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  for (WORD i = 0; i < ctx->items->count; ++i) {
    if (!InSnapshot(&rows[i])) continue;
    WORD size = ItemSize(&rows[i]);
    BYTE* field = ItemFieldPtr(ctx, &rows[i]);
    unsigned type = ItemType(&rows[i]);
    if (field && ItemIsBitType(type)) {
      // Bit items share their word with other items: only this item's bit
      // comes back.
      unsigned n = type - 16;
      size_t at = n / 8;
      BYTE mask = static_cast<BYTE>(1u << (n % 8));
      if (at < size) field[at] = static_cast<BYTE>((field[at] & ~mask) | (in[at] & mask));
    } else if (field) {
      std::memcpy(field, in, size);
    }
    in += size;
  }
}

}  // namespace

int UlistPresetSnapshot(DrvContext* ctx, const WCHAR* key, int operation) {
  if (!ctx || !ctx->work) return 0;
  WorkRecord* work = ctx->work;
  switch (operation) {
    case kUlistSnapshotFree:
      for (void*& block : work->presetSnapshots) {
        SysFreeBlock(block);
        block = nullptr;
      }
      return 0;
    case kUlistSnapshotForget:
      for (void*& block : work->presetSnapshots) block = nullptr;
      return 0;
    case kUlistSnapshotRestore:
    case kUlistSnapshotCapture: {
      int n = EntryOf(key);
      if (n < 0 || !ctx->items || !ctx->devmode) return 0;
      if (operation == kUlistSnapshotCapture) {
        Capture(ctx, n);
        return 0;
      }
      if (!work->presetSnapshots[n]) return 0;
      Restore(ctx, static_cast<const BYTE*>(work->presetSnapshots[n]));
      return 1;
    }
    default:
      return 0;
  }
}
