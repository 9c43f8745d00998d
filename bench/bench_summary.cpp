// The settings summary's rebuild, beside its floor.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_kit.h"
#include "features/fm_summary.h"
#include "fixture_queue.h"
#include "settings/context.h"
#include "settings/page_lookup.h"
#include "settings/res_string_lists.h"
#include "zplat/zplat.h"

namespace {

// ---- Settings summary ----------------------------------------------------------------

// A context of the full sample with the built language library, and the
// lock dialog's text control (179 rows) on a hidden multi-line edit.
struct SummaryBench {
  DrvContext* ctx = nullptr;
  ControlDef* control = nullptr;
  HWND edit = nullptr;
  SummaryBench() {
    zelt::bench::benchQueue();
    static HANDLE queue = zelt::bench::sampleQueue("Summary", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    if (!queue) return;
    ctx = CtxBuild(queue, queue, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    if (!ctx) return;
    if (!ctx->langLibrary) ctx->langLibrary = zelt::test::loadLanguageLibrary("us");
    PageDef* page = CtxFindPage(ctx, 4032);
    control = page ? CtxFindControlByDlgId(ctx, page, 3164) : nullptr;
    edit = CreateWindowExW(0, u"EDIT", u"", ES_MULTILINE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    if (control) control->window = edit;
  }
  ~SummaryBench() {
    if (control) control->window = nullptr;
    if (edit) DestroyWindow(edit);
    if (ctx) CtxFree(ctx, 5);
  }
  bool ready() const { return ctx && ctx->langLibrary && control && FmSummaryRows(control, nullptr); }
};

// The usual paint: the lock list rebuilt with nothing changed since the
// last paint, so the window is not written.
void BM_SummaryLockListUnchanged(benchmark::State& state) {
  SummaryBench b;
  if (!b.ready()) {
    state.SkipWithError("no context, language library or lock list");
    return;
  }
  FmSummaryBuildText(b.ctx, nullptr, b.control);
  for (auto _ : state) FmSummaryBuildText(b.ctx, nullptr, b.control);
}
BENCHMARK(BM_SummaryLockListUnchanged);

// Floor: loading the lock list's 179 label strings in one call.
void BM_FloorSummaryLockLabels(benchmark::State& state) {
  SummaryBench b;
  if (!b.ready()) {
    state.SkipWithError("no context, language library or lock list");
    return;
  }
  size_t count = 0;
  const SummaryRow* rows = FmSummaryRows(b.control, &count);
  std::vector<WORD> labels;
  for (size_t i = 0; i < count; ++i) labels.push_back(rows[i].label);
  for (auto _ : state) {
    std::u16string texts;
    texts.reserve(8192);
    ResLoadStringList(b.ctx, labels.data(), labels.size(), &texts);
    benchmark::DoNotOptimize(texts);
  }
}
BENCHMARK(BM_FloorSummaryLockLabels);

}  // namespace
