// The chapter table on a queue of the full sample, each figure beside its
// floor: storing and loading tables of 100 and 255 entries (the most a
// one-byte "ChapterMax" allows; five keys each) against writing the same
// ini bytes once and reading the same keys from one view of the section;
// command 300 with a page range filling an empty table, and refused at the
// limit, against sorting 512 integers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_kit.h"
#include "features/fm_chapters.h"
#include "fixture_queue.h"
#include "fm_dialog_hooks.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/store_views.h"
#include "storage/user_lists.h"
#include "test_library.h"
#include "zplat/host.h"

namespace {

struct Queue {
  HANDLE printer = nullptr;
  DrvContext* ctx = nullptr;
  std::u16string ini;
};

int answerOk(const zplat::MessageBoxRequest&, void*) { return IDOK; }

const Queue* queue() {
  static Queue* made = []() -> Queue* {
    zelt::bench::benchQueue();
    auto* q = new Queue;
    q->printer = zelt::bench::sampleQueue("chapters", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    if (!q->printer) return nullptr;
    q->ctx = CtxBuild(q->printer, q->printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    if (!q->ctx || SfileCreateSharedDataDirCtx(q->ctx) != 1) return nullptr;
    q->ini = SfileGetPrinterIniPath(q->ctx);
    zelt::test::setChapterDialogCommands(FmChapUiDialogCommands());
    zplat::setMessageBoxResponder(answerOk, nullptr);
    return q;
  }();
  return made;
}

void fill(DrvContext* ctx, int entries) {
  ItemSetRaw(ctx, kChapItemMax, 255);
  ChapterEntry* table = FmChapTable(ctx);
  std::memset(table, 0, sizeof(ChapterEntry) * kChapterCapacity);
  for (int i = 0; i < entries; ++i) {
    table[i].page = static_cast<int16_t>(1 + 3 * i);
    table[i].tray = 2;
    table[i].kind = i % 4 == 3 ? 3 : 0;
    if (table[i].kind == 3) std::memcpy(table[i].range, u"10-12", 10);
  }
  ItemSetRaw(ctx, kChapItemNum, static_cast<uint64_t>(entries));
}

void BM_ChapterStore(benchmark::State& state) {
  const Queue* q = queue();
  if (!q) return state.SkipWithError("no queue");
  fill(q->ctx, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(FmChapStoreTable(q->ctx, nullptr));
}
BENCHMARK(BM_ChapterStore)->Arg(100)->Arg(255)->Unit(benchmark::kMicrosecond);

void BM_ChapterLoad(benchmark::State& state) {
  const Queue* q = queue();
  if (!q) return state.SkipWithError("no queue");
  fill(q->ctx, static_cast<int>(state.range(0)));
  FmChapStoreTable(q->ctx, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(FmChapLoadTable(q->ctx, nullptr, 0));
}
BENCHMARK(BM_ChapterLoad)->Arg(100)->Arg(255)->Unit(benchmark::kMicrosecond);

// Floor of the store: the ini's bytes after a store, written once.
void BM_FloorChapterIniWrite(benchmark::State& state) {
  const Queue* q = queue();
  if (!q) return state.SkipWithError("no queue");
  fill(q->ctx, static_cast<int>(state.range(0)));
  FmChapStoreTable(q->ctx, nullptr);
  const std::vector<BYTE> bytes = zelt::bench::rootFileBytes(q->ini);
  const std::u16string target = q->ini + u".floor";
  for (auto _ : state)
    benchmark::DoNotOptimize(zelt::test::putFile(target.c_str(), bytes.data(), bytes.size()));
  state.SetLabel(std::to_string(bytes.size()) + " bytes");
}
BENCHMARK(BM_FloorChapterIniWrite)->Arg(100)->Arg(255)->Unit(benchmark::kMicrosecond);

// Floor of the load: the same keys read from one view of the section.
void BM_FloorChapterKeysRead(benchmark::State& state) {
  const Queue* q = queue();
  if (!q) return state.SkipWithError("no queue");
  const int entries = static_cast<int>(state.range(0));
  fill(q->ctx, entries);
  FmChapStoreTable(q->ctx, nullptr);
  const WCHAR* section = UlistGetPrinterSection(q->ctx);
  for (auto _ : state) {
    StoreViews* views = StoreViewsOpen(q->printer, q->ini.c_str(), section);
    WCHAR key[32], text[24];
    for (int i = 0; i < entries; ++i)
      for (int field = 1; field <= 5; ++field) {
        FmChapKeyName(key, i, field);
        ProfGetString(section, key, u"", text, 24, q->ini.c_str());
        benchmark::DoNotOptimize(text[0]);
      }
    StoreViewsClose(views);
  }
}
BENCHMARK(BM_FloorChapterKeysRead)->Arg(100)->Arg(255)->Unit(benchmark::kMicrosecond);

// Command 300: "1-255" into an empty table of 255; "1-30000" into a full
// one (refused at the limit).
void BM_ChapterAddRange(benchmark::State& state) {
  const Queue* q = queue();
  if (!q) return state.SkipWithError("no queue");
  const bool full = state.range(0) == 1;
  ItemSetRaw(q->ctx, kChapItemTrayMax, 8);
  ItemSetRaw(q->ctx, kChapItemKind, 0);
  ItemSetRaw(q->ctx, kChapItemTray, 2);
  ItemSetText(q->ctx, ItemFind(q->ctx, kChapItemPage), full ? u"1-30000" : u"1-255");
  for (auto _ : state) {
    state.PauseTiming();
    fill(q->ctx, full ? 255 : 0);
    state.ResumeTiming();
    CtxDispatchCommand(q->ctx, 300);
  }
  state.SetLabel(full ? "1-30000 at the limit" : "1-255 into an empty table");
}
BENCHMARK(BM_ChapterAddRange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Floor of the add: sorting 512 integers.
void BM_FloorSort512(benchmark::State& state) {
  std::vector<int> source(512);
  std::mt19937 random(7);
  for (int& v : source) v = static_cast<int>(random() % 30000);
  for (auto _ : state) {
    std::vector<int> v = source;
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_FloorSort512)->Unit(benchmark::kMicrosecond);

}  // namespace
