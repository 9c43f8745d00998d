// The PJL texts of a document: the full sample's JobStart text built in its
// two passes beside one copy of the same bytes (its floor), and the time
// per feature statement on the small and the generated large sample (a
// statement must not walk the model's node list). The page hooks: a blank
// page (DrvStartPage + DrvSendPage) on the three samples beside the same
// bytes written in the same calls; the full sample's JobStart frame beside
// one copy and write of its text; escape 19 at its largest count beside the
// write path alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_kit.h"
#include "model/image_layout.h"
#include "model/model_queries.h"
#include "pjl/pjl_builder.h"
#include "pjl/pjl_text.h"
#include "page/page_control.h"
#include "pdev/gr_pdev.h"
#include "settings/context.h"
#include "stream/stream_bare_device.h"

namespace {

struct Sample {
  std::string label;
  DrvContext* ctx = nullptr;
};

const std::vector<Sample>& samples() {
  static std::vector<Sample> made = [] {
    std::vector<Sample> out;
    zelt::bench::benchQueue();
    const std::pair<const char*, std::string> files[] = {
        {"zelt-small", std::string(ZELT_MODELS_DIR) + "/zelt-small.zmd"},
        {"zelt-full", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd"},
        {"zelt-large", ZELT_LARGE_MODEL},
    };
    for (const auto& [name, path] : files) {
      HANDLE h = zelt::bench::sampleQueue(name, path);
      DrvContext* ctx = h ? CtxBuild(h, h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr) : nullptr;
      out.push_back({name, ctx});
    }
    return out;
  }();
  return made;
}

DrvContext* sampleAt(benchmark::State& state) {
  const Sample& s = samples()[static_cast<size_t>(state.range(0))];
  state.SetLabel(s.label);
  if (!s.ctx) state.SkipWithError("sample not built");
  return s.ctx;
}

// The JobStart text: measured, then filled into a buffer of that size.
void BM_JobStartText(benchmark::State& state) {
  DrvContext* ctx = sampleAt(state);
  if (!ctx) return;
  std::vector<char> buffer(1 << 16);
  int32_t length = 0;
  for (auto _ : state) {
    GrPjlJobStartText(ctx, 0, nullptr, &length);
    GrPjlJobStartText(ctx, length, buffer.data(), &length);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * length);
}
BENCHMARK(BM_JobStartText)->Arg(1);

// Floor: one copy of the same text.
void BM_JobStartTextCopyFloor(benchmark::State& state) {
  DrvContext* ctx = sampleAt(state);
  if (!ctx) return;
  std::vector<char> text(1 << 16), buffer(1 << 16);
  int32_t length = 0;
  GrPjlJobStartText(ctx, 0, nullptr, &length);
  GrPjlJobStartText(ctx, length, text.data(), &length);
  for (auto _ : state) {
    std::memcpy(buffer.data(), text.data(), static_cast<size_t>(length));
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * length);
}
BENCHMARK(BM_JobStartTextCopyFloor)->Arg(1);

// One GroupType statement per option node of the model (its key and
// variant) whose item the type writers serve, measured; the figure is per
// statement. Items of special kinds are left out: their values (printer
// data, paths, names) cost the same in any model and would hide the lookup.
void BM_FeatureStatement(benchmark::State& state) {
  DrvContext* ctx = sampleAt(state);
  if (!ctx) return;
  std::vector<CommandFeatureNode> nodes;
  for (const OptionNode* n = MdlFirstNode(ctx); n; n = MdlNodeNext(n))
    if (const ContextItem* item = GrPjlFindItem(ctx, MdlNodeFeatureKey(n)); item && !item->specialKind)
      nodes.push_back(CommandFeatureNode{{nullptr, kCmdFeature}, static_cast<int16_t>(MdlNodeFeatureKey(n)),
                                       static_cast<int16_t>(MdlNodeVariant(n)), 0});
  for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].head.next = &nodes[i + 1].head;
  for (auto _ : state) {
    GrPjlCursor out{nullptr, 0, 0, 0};
    benchmark::DoNotOptimize(GrPjlRunStatements(ctx, reinterpret_cast<const BYTE*>(nodes.data()), &out, 0));
  }
  state.counters["statements"] = static_cast<double>(nodes.size());
  state.counters["per_statement"] =
      benchmark::Counter(static_cast<double>(nodes.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_FeatureStatement)->Arg(0)->Arg(2);

// ---- The page hooks -------------------------------------------------------------

// The consumer's writer: every byte copied into a sink, each call noted.
struct Sink {
  std::vector<char> bytes = std::vector<char>(1 << 17);
  std::vector<DWORD> calls;
  bool record = false;
  std::string kept;
};

BOOL WINAPI SinkWrite(HANDLE job, LPVOID bytes, DWORD count, LPDWORD written) {
  auto* sink = static_cast<Sink*>(job);
  std::memcpy(sink->bytes.data(), bytes, count < sink->bytes.size() ? count : sink->bytes.size());
  if (sink->record) {
    sink->calls.push_back(count);
    sink->kept.append(static_cast<const char*>(bytes), count);
  }
  *written = count;
  return TRUE;
}

// A device inside a document, past its first page, on the sample's context.
struct PageDevice {
  GrPool* pool = GrPoolCreate();
  GrPdev* pdev = nullptr;
  SURFOBJ so{};
  Sink sink;

  explicit PageDevice(DrvContext* ctx) {
    pdev = GrPendingDeviceCreate(pool);
    pdev->context = ctx;
    pdev->printableSize = SIZE{4760, 6815};
    pdev->resolution = 600;
    pdev->stateFlags = kGrInDocument;
    pdev->pageCount = 1;
    pdev->stream.module = reinterpret_cast<HMODULE>(&sink);
    pdev->stream.job = &sink;
    pdev->stream.write = SinkWrite;
    so.dhpdev = reinterpret_cast<DHPDEV>(pdev);
  }
  ~PageDevice() {
    pdev->context = nullptr;
    GrPoolDestroy(pool);
  }
  void page() {
    if (!DrvStartPage(&so) || !DrvSendPage(&so)) std::abort();
  }
};

void BM_BlankPageCycle(benchmark::State& state) {
  DrvContext* ctx = sampleAt(state);
  if (!ctx) return;
  PageDevice d(ctx);
  for (auto _ : state) d.page();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BlankPageCycle)->Arg(0)->Arg(1)->Arg(2);

// Floor: the same bytes handed to the same writer in the same calls.
void BM_BlankPageWriteFloor(benchmark::State& state) {
  DrvContext* ctx = sampleAt(state);
  if (!ctx) return;
  PageDevice d(ctx);
  d.sink.record = true;
  d.page();
  d.sink.record = false;
  const std::vector<DWORD> calls = d.sink.calls;
  const std::string bytes = d.sink.kept;
  for (auto _ : state) {
    size_t at = 0;
    for (DWORD n : calls) {
      DWORD written = 0;
      SinkWrite(&d.sink, const_cast<char*>(bytes.data() + at), n, &written);
      at += n;
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.counters["calls"] = static_cast<double>(calls.size());
}
BENCHMARK(BM_BlankPageWriteFloor)->Arg(0)->Arg(1)->Arg(2);

// The full sample's JobStart frame: both passes, the frame head and one write.
void BM_JobStartFrame(benchmark::State& state) {
  DrvContext* ctx = sampleAt(state);
  if (!ctx) return;
  PageDevice d(ctx);
  for (auto _ : state)
    if (!GrWriteJobStartFrame(&d.pdev->stream, ctx)) std::abort();
}
BENCHMARK(BM_JobStartFrame)->Arg(1);

// Floor: one copy of the frame's bytes and one write of them.
void BM_JobStartFrameFloor(benchmark::State& state) {
  DrvContext* ctx = sampleAt(state);
  if (!ctx) return;
  PageDevice d(ctx);
  d.sink.record = true;
  GrWriteJobStartFrame(&d.pdev->stream, ctx);
  d.sink.record = false;
  const std::string frame = d.sink.kept;
  std::vector<char> copy(frame.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), frame.data(), frame.size());
    GrWriteOutput(&d.pdev->stream, copy.data(), copy.size());
  }
  state.counters["bytes"] = static_cast<double>(frame.size());
}
BENCHMARK(BM_JobStartFrameFloor)->Arg(1);

// Escape 19 with 65,535 bytes on a passthrough device.
void BM_PassthroughEscape(benchmark::State& state) {
  DrvContext* ctx = sampleAt(state);
  if (!ctx) return;
  PageDevice d(ctx);
  d.pdev->passthrough = 1;
  std::vector<BYTE> in(2 + 65535, 'z');
  in[0] = in[1] = 0xFF;
  for (auto _ : state)
    if (DrvEscape(&d.so, 19, static_cast<ULONG>(in.size()), in.data(), 0, nullptr) != 65535) std::abort();
  state.SetBytesProcessed(int64_t(state.iterations()) * 65535);
}
BENCHMARK(BM_PassthroughEscape)->Arg(1);

// Floor: the write path alone with the same bytes.
void BM_PassthroughWriteFloor(benchmark::State& state) {
  DrvContext* ctx = sampleAt(state);
  if (!ctx) return;
  PageDevice d(ctx);
  std::vector<BYTE> bytes(65535, 'z');
  for (auto _ : state)
    if (!GrWriteOutput(&d.pdev->stream, bytes.data(), bytes.size())) std::abort();
  state.SetBytesProcessed(int64_t(state.iterations()) * 65535);
}
BENCHMARK(BM_PassthroughWriteFloor)->Arg(1);

}  // namespace
