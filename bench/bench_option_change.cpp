// What one user change costs on the busiest page: the option change with its
// rule pass (transacts, alert, post-change command) and the partial refresh
// that follows, for the page's most expensive control, over the full and the
// large sample. Beside it the floor, the same rule pass without the dialog
// (the write, the node's transacts and its alert, as the rule benchmark's
// change case), and a full refresh of the page.
#include <benchmark/benchmark.h>

#include "bench_kit.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/dialog_change.h"
#include "dialogs/dialog_proc.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/page_lookup.h"
#include "zplat/host.h"

namespace {

struct Busiest {
  std::string label;
  DrvContext* ctx = nullptr;
  PageDef* page = nullptr;
  ControlDef* control = nullptr;  // the page's most expensive change
  uint64_t values[2] = {0, 0};    // the two values the change alternates between
};

// The second selectable value of a control's feature, or its current value
// plus one for a number.
uint64_t otherValue(DrvContext* ctx, ControlDef* c) {
  const uint64_t now = ItemGetControlValue(ctx, c);
  if (MdlIsListType(MdlNodeTypeFlags(c->node)))
    for (const BYTE* v = MdlNodeValues(c->node); v; v = MdlValueNext(v))
      if (MdlValueId(v) != now) return MdlValueId(v);
  return now + 1;
}

// The page with the most bound controls, opened as windows the refresh can
// reach.
PageDef* openBusiest(DrvContext* ctx) {
  PageDef* best = nullptr;
  int bestCount = -1;
  auto* pages = TableRows<PageDef>(ctx->pages);
  for (WORD p = 0; p < ctx->pages->count; ++p) {
    int bound = 0;
    for (int i = 0; i < pages[p].controlCount; ++i) bound += pages[p].controls[i].node != nullptr;
    if (bound > bestCount) best = &pages[p], bestCount = bound;
  }
  if (!best) return nullptr;
  best->window = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrW(best->window, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
  for (int i = 0; i < best->controlCount; ++i) {
    ControlDef* c = &best->controls[i];
    c->window = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 4 + (i % 10) * 58, 4 + (i / 10) * 30, 54,
                                24, best->window, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(c->controlId)),
                                nullptr, nullptr);
  }
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  return best;
}

void change(Busiest& b, uint64_t value) {
  DlgChangeOption(b.ctx, b.page, b.control, value, 1);
  DlgRefreshPage(b.ctx, b.page, 0);
}

const std::vector<Busiest>& samples() {
  static std::vector<Busiest> made = [] {
    std::vector<Busiest> out;
    zelt::bench::benchQueue();
    // Prompts take their default button: a benchmark has nobody to ask.
    zplat::setMessageBoxResponder(nullptr, nullptr);
    const std::pair<const char*, std::string> files[] = {
        {"zelt-full", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd"},
        {"zelt-large", ZELT_LARGE_MODEL},
    };
    for (const auto& [name, path] : files) {
      HANDLE h = zelt::bench::sampleQueue(name, path);
      DrvContext* ctx = h ? CtxBuild(h, h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr) : nullptr;
      if (!ctx) continue;
      DlgInitPageOnce(ctx, nullptr);
      ctx->work->layoutPending = 0;
      Busiest b{name, ctx, openBusiest(ctx)};
      if (!b.page) continue;
      // The worst of the page's changes, each timed over a few rounds.
      double worst = -1;
      for (int i = 0; i < b.page->controlCount; ++i) {
        ControlDef* c = &b.page->controls[i];
        if (!c->node || !c->item) continue;
        Busiest trial = b;
        trial.control = c;
        trial.values[0] = ItemGetControlValue(ctx, c);
        trial.values[1] = otherValue(ctx, c);
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < 20; ++r) change(trial, trial.values[r & 1]);
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (spent > worst) worst = spent, b.control = c, b.values[0] = trial.values[0], b.values[1] = trial.values[1];
      }
      if (b.control) out.push_back(b);
    }
    return out;
  }();
  return made;
}

Busiest* sampleAt(benchmark::State& state) {
  auto& all = const_cast<std::vector<Busiest>&>(samples());
  const size_t i = static_cast<size_t>(state.range(0));
  if (i >= all.size()) {
    state.SkipWithError("sample not built");
    return nullptr;
  }
  Busiest& b = all[i];
  state.SetLabel(b.label + " page " + std::to_string(b.page->pageId) + " control " +
                 std::to_string(b.control->controlId));
  return &b;
}

void BM_OptionChangePartialRefresh(benchmark::State& state) {
  Busiest* b = sampleAt(state);
  if (!b) return;
  int round = 0;
  for (auto _ : state) change(*b, b->values[++round & 1]);
}

// The floor: the same write and rule pass with no dialog around it.
void BM_OptionChangeFloor(benchmark::State& state) {
  Busiest* b = sampleAt(state);
  if (!b) return;
  int round = 0;
  for (auto _ : state) {
    ItemSetControlValue(b->ctx, b->control, b->values[++round & 1]);
    benchmark::DoNotOptimize(RuleRunNodeTransact(b->control->node, b->ctx));
    benchmark::DoNotOptimize(RuleFindFeatureAlert(b->control->node, b->ctx));
  }
}

void BM_FullRefresh(benchmark::State& state) {
  Busiest* b = sampleAt(state);
  if (!b) return;
  for (auto _ : state) DlgRefreshPage(b->ctx, b->page, 1);
}

}  // namespace

BENCHMARK(BM_OptionChangeFloor)->Arg(0)->Arg(1);
BENCHMARK(BM_OptionChangePartialRefresh)->Arg(0)->Arg(1);
BENCHMARK(BM_FullRefresh)->Arg(0)->Arg(1);
