// Event 6, the settings-file transfer's question about each item, through
// the exclusion library's ten module rows (its filters in front of the
// module hooks) beside its floor, ten indirect calls of a hook that answers
// nothing: a settings-file import raises the event once per item, so the
// filters may add at most twice the floor.
#include <benchmark/benchmark.h>

#include "features/fm_codes.h"
#include "features/fm_exclusion_rows.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/sys_env.h"
#include "test_library.h"

namespace {

void BM_Event6ThroughExclusionRows(benchmark::State& state) {
  zelt::test::setModuleTable(kFmExclusionRows, 10);
  auto* ctx = static_cast<DrvContext*>(SysAllocZero(sizeof(DrvContext)));
  ctx->work = static_cast<WorkRecord*>(SysAllocZero(sizeof(WorkRecord)));
  if (!CtxCreateModules(ctx)) {
    state.SkipWithError("no module list");
    return;
  }
  ContextItem item{};
  item.id = 500;
  for (auto _ : state) {
    FmRecord<kFmEventSfileItem> ask{&item, 0};
    CtxBroadcastEvent(ctx, kFmEventSfileItem, &ask);
    benchmark::DoNotOptimize(ask.veto);
  }
  CtxDestroyModules(ctx);
  SysFreeBlock(ctx->work);
  SysFreeBlock(ctx);
  zelt::test::setModuleTable(nullptr, 0);
}

int quietHook(DrvContext*, DWORD code, void* param, void*) {
  benchmark::DoNotOptimize(param);
  return code == 0xFFFFFFFFu;
}

// Floor: ten indirect calls of a hook, as a list of ten rows without masks
// would make them.
void BM_FloorTenIndirectCalls(benchmark::State& state) {
  FmEventHook hooks[10];
  for (FmEventHook& h : hooks) h = quietHook;
  benchmark::DoNotOptimize(hooks);
  ContextItem item{};
  for (auto _ : state) {
    FmRecord<kFmEventSfileItem> ask{&item, 0};
    for (FmEventHook h : hooks)
      if (h(nullptr, kFmEventSfileItem, &ask, nullptr)) break;
    benchmark::DoNotOptimize(ask.veto);
  }
}

BENCHMARK(BM_Event6ThroughExclusionRows);
BENCHMARK(BM_FloorTenIndirectCalls);

}  // namespace
