// The item store's two hottest calls, each beside its floor: ItemGet on
// random items and ItemSetRaw on random number and bit items, against a
// plain array read or write of the same count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "item_context_kit.h"
#include "settings/item.h"

namespace {

constexpr size_t kOps = 1024;

std::vector<WORD> randomIds(bool writableOnly) {
  WORD count = 0;
  const ItemDef* rows = ItemStaticTable(&count);
  std::vector<WORD> pool;
  for (WORD i = 0; i < count; ++i) {
    unsigned type = static_cast<unsigned>((rows[i].descriptor >> 24) & 0x3F);
    bool number = (type >= 1 && type <= 6) || (type >= 16 && type <= 47);
    bool slot = rows[i].id == kItemFontTable || rows[i].id == kItemDeviceFont || rows[i].id == kItemOptionFont ||
                rows[i].id == kItemInstOptionFont;
    if (!writableOnly || (number && !slot)) pool.push_back(static_cast<WORD>(rows[i].id));
  }
  std::mt19937 rng(42);
  std::vector<WORD> ids(kOps);
  for (WORD& id : ids) id = pool[rng() % pool.size()];
  return ids;
}

void BM_ItemGet(benchmark::State& state) {
  zelt::test::ItemContext c;
  std::vector<WORD> ids = randomIds(false);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (WORD id : ids) sum += ItemGet(c.get(), id, nullptr);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kOps));
}

// Floor: the same number of reads from a plain array indexed by the ids.
void BM_FloorArrayRead(benchmark::State& state) {
  std::vector<WORD> ids = randomIds(false);
  std::vector<uint32_t> values(65536, 1);
  for (auto _ : state) {
    uint64_t sum = 0;
    for (WORD id : ids) sum += values[id];
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kOps));
}

void BM_ItemSetRaw(benchmark::State& state) {
  zelt::test::ItemContext c;
  std::vector<WORD> ids = randomIds(true);
  uint64_t v = 0;
  for (auto _ : state) {
    for (WORD id : ids) benchmark::DoNotOptimize(ItemSetRaw(c.get(), id, ++v & 0xFF));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kOps));
}

// Floor: the same number of writes into a plain array.
void BM_FloorArrayWrite(benchmark::State& state) {
  std::vector<WORD> ids = randomIds(true);
  std::vector<uint32_t> values(65536, 0);
  uint32_t v = 0;
  for (auto _ : state) {
    for (WORD id : ids) values[id] = ++v & 0xFF;
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kOps));
}

BENCHMARK(BM_FloorArrayRead);
BENCHMARK(BM_ItemGet);
BENCHMARK(BM_FloorArrayWrite);
BENCHMARK(BM_ItemSetRaw);

}  // namespace
