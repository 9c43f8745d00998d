// A queue's stored settings on the full sample, each beside its floor: a
// context build that loads every storage class (printer data, the
// per-printer ini, font tables, custom media) against reading the same
// printer-data values once; a printer-class save with nothing changed and
// one forced to write every value, against writing those values once; a
// preset loaded from its file, from its snapshot, and saved; a
// document-sheet OK against writing its ini once.
#include <benchmark/benchmark.h>

#include "bench_kit.h"
#include "fixture_queue.h"

#include <string>
#include <vector>

#include "settings/context.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/settings_file.h"
#include "storage/sheet_commit.h"
#include "storage/storage_classes.h"
#include "storage/user_lists.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"

namespace {

struct Queue {
  HANDLE printer = nullptr;
  DrvContext* ctx = nullptr;
  std::vector<std::u16string> keys;  // printer-data values of the printer class
};

const Queue* queue() {
  static Queue* made = []() -> Queue* {
    zelt::bench::benchQueue();
    auto* q = new Queue;
    // An administrator's handle: the printer class lives in printer data.
    zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; });
    q->printer =
        zelt::bench::sampleQueue("stored", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd", PRINTER_ALL_ACCESS);
    if (!q->printer) return nullptr;
    q->ctx = CtxBuild(q->printer, q->printer, nullptr, 0x0200, kKindGeneral, 0, nullptr, nullptr);
    if (!q->ctx) return nullptr;
    // A fully populated queue: every printer-class value written once, and
    // preset 0 saved to its file.
    PdataSaveClass(q->printer, q->ctx, 2, 0x80000000u);
    if (PdataGetFailedWrites(q->ctx, nullptr, 0)) return nullptr;  // the figures would time failures
    ContextItem* rows = TableRows<ContextItem>(q->ctx->items);
    for (WORD i = 0; i < q->ctx->items->count; ++i)
      if (ItemSection(&rows[i]) == 2 && rows[i].storageKind == kStorePrinterData && rows[i].key && rows[i].key[0])
        q->keys.push_back(rows[i].key);
    UlistEnsureUserPresetFile(q->ctx, 0);
    UlistSavePresetByIndex(q->ctx, 0);
    return q;
  }();
  return made;
}

#define NEED_QUEUE(state)                              \
  const Queue* q = queue();                            \
  if (!q) {                                            \
    state.SkipWithError("the full sample is missing"); \
    return;                                            \
  }

void BM_ContextBuildLoadingEverything(benchmark::State& state) {
  NEED_QUEUE(state);
  for (auto _ : state) {
    DrvContext* c = CtxBuild(q->printer, q->printer, nullptr, 0x0200, kKindGeneral, 0, nullptr, nullptr);
    benchmark::DoNotOptimize(c);
    CtxFree(c, 5);
  }
}
BENCHMARK(BM_ContextBuildLoadingEverything)->Unit(benchmark::kMicrosecond);

// Floor of the build's load: every printer-class value read once.
void BM_FloorReadPrinterValues(benchmark::State& state) {
  NEED_QUEUE(state);
  BYTE buffer[1100];
  for (auto _ : state) {
    for (const auto& k : q->keys) {
      DWORD type = 0, needed = 0;
      GetPrinterDataW(q->printer, const_cast<WCHAR*>(k.c_str()), &type, buffer, sizeof buffer, &needed);
    }
  }
  state.SetLabel(std::to_string(q->keys.size()) + " values");
}
BENCHMARK(BM_FloorReadPrinterValues)->Unit(benchmark::kMicrosecond);

void BM_PrinterClassSaveUnchanged(benchmark::State& state) {
  NEED_QUEUE(state);
  for (auto _ : state) benchmark::DoNotOptimize(PdataSaveClass(q->printer, q->ctx, 2, 0));
}
BENCHMARK(BM_PrinterClassSaveUnchanged)->Unit(benchmark::kMicrosecond);

void BM_PrinterClassSaveForced(benchmark::State& state) {
  NEED_QUEUE(state);
  for (auto _ : state) benchmark::DoNotOptimize(PdataSaveClass(q->printer, q->ctx, 2, 0x80000000u));
}
BENCHMARK(BM_PrinterClassSaveForced)->Unit(benchmark::kMicrosecond);

// Floor of the forced save: the same values written once.
void BM_FloorWritePrinterValues(benchmark::State& state) {
  NEED_QUEUE(state);
  BYTE value[4] = {1, 0, 0, 0};
  for (auto _ : state)
    for (const auto& k : q->keys) SetPrinterDataW(q->printer, const_cast<WCHAR*>(k.c_str()), REG_BINARY, value, 4);
}
BENCHMARK(BM_FloorWritePrinterValues)->Unit(benchmark::kMicrosecond);

void BM_PresetLoadFromFile(benchmark::State& state) {
  NEED_QUEUE(state);
  for (auto _ : state) {
    UlistPresetSnapshot(q->ctx, nullptr, kUlistSnapshotFree);
    benchmark::DoNotOptimize(UlistLoadPresetByIndex(q->ctx, 0));
  }
}
BENCHMARK(BM_PresetLoadFromFile)->Unit(benchmark::kMicrosecond);

void BM_PresetLoadFromSnapshot(benchmark::State& state) {
  NEED_QUEUE(state);
  UlistLoadPresetByIndex(q->ctx, 0);
  for (auto _ : state) benchmark::DoNotOptimize(UlistLoadPresetByIndex(q->ctx, 0));
}
BENCHMARK(BM_PresetLoadFromSnapshot)->Unit(benchmark::kMicrosecond);

void BM_PresetSave(benchmark::State& state) {
  NEED_QUEUE(state);
  for (auto _ : state) benchmark::DoNotOptimize(UlistSavePresetByIndex(q->ctx, 0));
}
BENCHMARK(BM_PresetSave)->Unit(benchmark::kMicrosecond);

// A document-sheet OK that stores about 20 changed document settings in the
// per-printer ini, each key written and flushed on its own, against its
// floor: the ini's bytes written once.
struct DocumentCommit {
  std::vector<WORD> items;  // numeric ini settings of the document classes
  std::u16string ini;
  std::vector<BYTE> bytes;  // the ini after a commit
  int writes = 0;           // ini writes of one commit
};

std::vector<BYTE> iniBytes(const std::u16string& path) { return zelt::bench::rootFileBytes(path); }

// Changes every chosen setting (flipping its low bit) and commits as OK on
// a document sheet with no output DEVMODE and no call-back.
int commitDocumentSheet(DrvContext* ctx, const DocumentCommit& d) {
  for (WORD id : d.items) ItemSetRaw(ctx, id, ItemGetRaw(ctx, id, nullptr) ^ 1u);
  ctx->work->sheetKind = kSheetDocument;
  ctx->work->sheetMode = 0;
  ctx->work->sheetCallback = nullptr;
  ctx->work->inDevmode = nullptr;
  ctx->work->outDevmode = nullptr;
  return PdataApplyOk(ctx);
}

DocumentCommit* documentCommit(DrvContext* ctx) {
  static DocumentCommit* made = [ctx]() -> DocumentCommit* {
    auto* d = new DocumentCommit;
    if (!SfileCreateSharedDataDirCtx(ctx)) return nullptr;
    ContextItem* rows = TableRows<ContextItem>(ctx->items);
    for (WORD i = 0; i < ctx->items->count && d->items.size() < 20; ++i) {
      const unsigned section = ItemSection(&rows[i]), type = ItemType(&rows[i]);
      if ((section == 1 || section == 3) && rows[i].storageKind == kStoreIni && rows[i].key && rows[i].key[0] &&
          type >= 1 && type <= 6)
        d->items.push_back(static_cast<WORD>(rows[i].id));
    }
    if (!commitDocumentSheet(ctx, *d)) return nullptr;
    // The profile's crash point, armed far out, counts the ini writes.
    zplat::faults::arm("profile.written.kill", 1 << 30, 1);
    commitDocumentSheet(ctx, *d);
    d->writes = zplat::faults::calls("profile.written.kill");
    zplat::faults::disarm("profile.written.kill");
    d->ini = SfileGetPrinterIniPath(ctx);
    d->bytes = iniBytes(d->ini);
    if (d->bytes.empty()) return nullptr;
    return d;
  }();
  return made;
}

#define NEED_COMMIT(state)                                    \
  NEED_QUEUE(state);                                          \
  const DocumentCommit* d = documentCommit(q->ctx);           \
  if (!d) {                                                   \
    state.SkipWithError("the document sheet cannot commit");  \
    return;                                                   \
  }

void BM_DocumentSheetCommit(benchmark::State& state) {
  NEED_COMMIT(state);
  for (auto _ : state) benchmark::DoNotOptimize(commitDocumentSheet(q->ctx, *d));
  state.SetLabel(std::to_string(d->items.size()) + " settings, " + std::to_string(d->writes) + " ini writes");
}
BENCHMARK(BM_DocumentSheetCommit)->Unit(benchmark::kMicrosecond);

// Floor of the commit: the per-printer ini's bytes written once.
void BM_FloorWriteIniOnce(benchmark::State& state) {
  NEED_COMMIT(state);
  const std::u16string target = d->ini + u".floor";
  for (auto _ : state) {
    benchmark::DoNotOptimize(zelt::test::putFile(target.c_str(), d->bytes.data(), d->bytes.size()));
  }
  state.SetLabel(std::to_string(d->bytes.size()) + " bytes");
}
BENCHMARK(BM_FloorWriteIniOnce)->Unit(benchmark::kMicrosecond);

}  // namespace
