// Settings files on the full sample: a whole import and a whole export of a
// context whose text settings all hold values (about a thousand keys), each
// beside its floor (reading the file's bytes once; writing the same bytes
// to a temporary file, flushing it to disk and renaming it over the file);
// the import again with the keys in reverse order, where the reader's
// offset never helps; a preset load; and the parts an export is made of
// (settings section, printer-side dump, lock keys). The shared data folder
// exists, as on an installed machine, so the export writes its dump.
#include <benchmark/benchmark.h>

#include "bench_kit.h"
#include "fixture_queue.h"

#include <algorithm>
#include <string>
#include <vector>

#include "settings/context.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/settings_file.h"
#include "zplat/spooler_host.h"

namespace {

struct Files {
  DrvContext* ctx = nullptr;
  std::u16string whole;     // a whole export
  std::u16string reversed;  // the same keys, last first
  std::u16string preset;    // a preset save
};

std::u16string rootPath(const char* name) {
  std::u16string p = u"C:\\bench\\";
  for (const char* c = name; *c; ++c) p.push_back(static_cast<char16_t>(*c));
  return p;
}

std::vector<BYTE> bytesOf(const std::u16string& path) { return zelt::bench::rootFileBytes(path); }

bool putBytes(const std::u16string& path, const std::vector<BYTE>& bytes) {
  return zelt::test::putFile(path.c_str(), bytes.data(), bytes.size());
}

// The export with the key lines of its first section in reverse order.
std::vector<BYTE> reverseKeys(const std::vector<BYTE>& bytes) {
  std::string text(bytes.begin(), bytes.end());
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  size_t first = 1, last = first;
  while (last < lines.size() && !lines[last].empty() && lines[last][0] != '[') ++last;
  std::reverse(lines.begin() + static_cast<long>(first), lines.begin() + static_cast<long>(last));
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return std::vector<BYTE>(out.begin(), out.end());
}

const Files* files() {
  static Files* made = [] () -> Files* {
    zelt::bench::benchQueue();
    HANDLE h = zelt::bench::sampleQueue("full", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    if (!h) return nullptr;
    auto* f = new Files;
    f->ctx = CtxBuild(h, h, nullptr, 0x0200, kKindGeneral, 0, nullptr, nullptr);
    if (!f->ctx || !SfileCreateSharedDataDirCtx(f->ctx)) return nullptr;
    // Every text setting holds a value, as a context a user has filled in.
    ContextItem* rows = TableRows<ContextItem>(f->ctx->items);
    for (WORD i = 0; i < f->ctx->items->count; ++i) {
      ContextItem* item = &rows[i];
      if (!ItemIsTextType(ItemType(item)) || ItemSize(item) < 2 || item->id >= 717) continue;
      const unsigned width = ItemIsAnsiTextType(ItemType(item)) ? ItemSize(item) : ItemSize(item) / 2;
      std::u16string value(std::min(width - 1, 12u), u'x');
      ItemSetText(f->ctx, item, value.c_str());
    }
    f->whole = rootPath("whole.rst");
    f->reversed = rootPath("reversed.rst");
    f->preset = rootPath("preset.rst");
    if (!SfileSave(h, f->whole.c_str(), 0, f->ctx)) return nullptr;
    if (!putBytes(f->reversed, reverseKeys(bytesOf(f->whole)))) return nullptr;
    if (!SfileSave(h, f->preset.c_str(), kSfilePreset, f->ctx)) return nullptr;
    return f;
  }();
  return made;
}

#define NEED_FILES(state)                              \
  const Files* f = files();                            \
  if (!f) {                                            \
    state.SkipWithError("the full sample is missing"); \
    return;                                            \
  }

void BM_ImportWhole(benchmark::State& state) {
  NEED_FILES(state);
  for (auto _ : state) benchmark::DoNotOptimize(SfileLoad(f->ctx->printer, f->whole.c_str(), 0, f->ctx));
  state.SetLabel(std::to_string(bytesOf(f->whole).size()) + " bytes");
}
BENCHMARK(BM_ImportWhole)->Unit(benchmark::kMicrosecond);

void BM_ImportWholeReversedKeys(benchmark::State& state) {
  NEED_FILES(state);
  for (auto _ : state) benchmark::DoNotOptimize(SfileLoad(f->ctx->printer, f->reversed.c_str(), 0, f->ctx));
}
BENCHMARK(BM_ImportWholeReversedKeys)->Unit(benchmark::kMicrosecond);

// Floor of the import: the file's bytes read once.
void BM_FloorReadFile(benchmark::State& state) {
  NEED_FILES(state);
  for (auto _ : state) benchmark::DoNotOptimize(bytesOf(f->whole));
}
BENCHMARK(BM_FloorReadFile)->Unit(benchmark::kMicrosecond);

void BM_PresetLoad(benchmark::State& state) {
  NEED_FILES(state);
  for (auto _ : state) benchmark::DoNotOptimize(SfileLoad(f->ctx->printer, f->preset.c_str(), kSfilePreset, f->ctx));
}
BENCHMARK(BM_PresetLoad)->Unit(benchmark::kMicrosecond);

void BM_ExportWhole(benchmark::State& state) {
  NEED_FILES(state);
  const std::u16string out = rootPath("export.rst");
  for (auto _ : state) benchmark::DoNotOptimize(SfileSave(f->ctx->printer, out.c_str(), 0, f->ctx));
  state.SetLabel(std::to_string(bytesOf(out).size()) + " bytes");
}
BENCHMARK(BM_ExportWhole)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Floor of the export: the same bytes written to a temporary file, flushed
// to disk and renamed over the target.
void BM_FloorWriteFsync(benchmark::State& state) {
  NEED_FILES(state);
  const std::vector<BYTE> bytes = bytesOf(f->whole);
  const std::u16string temp = rootPath("floor.tmp"), target = rootPath("floor.rst");
  for (auto _ : state) {
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD done = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    FlushFileBuffers(h);
    CloseHandle(h);
    benchmark::DoNotOptimize(MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
  }
}
BENCHMARK(BM_FloorWriteFsync)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The export's parts: the item transfer (section and, for a whole export,
// the printer-side dump), the dump alone and the lock keys alone.
void BM_ExportPartSection(benchmark::State& state) {
  NEED_FILES(state);
  const std::u16string out = rootPath("part.rst");
  for (auto _ : state) benchmark::DoNotOptimize(SfileTransferItems(f->ctx->printer, out.c_str(), kSfileWrite, f->ctx));
}
BENCHMARK(BM_ExportPartSection)->Unit(benchmark::kMicrosecond);

void BM_ExportPartDump(benchmark::State& state) {
  NEED_FILES(state);
  for (auto _ : state) benchmark::DoNotOptimize(SfileDumpPrinterItems(nullptr, kSfileDefaults, f->ctx));
}
BENCHMARK(BM_ExportPartDump)->Unit(benchmark::kMicrosecond);

void BM_ExportPartLockKeys(benchmark::State& state) {
  NEED_FILES(state);
  const std::u16string out = rootPath("part.rst");
  for (auto _ : state)
    benchmark::DoNotOptimize(SfileTransferLockItems(out.c_str(), kSfileWrite, f->ctx, 10001, 10434));
}
BENCHMARK(BM_ExportPartLockKeys)->Unit(benchmark::kMicrosecond);

}  // namespace
