// One document sheet end to end as an application opens it on a queue of
// the full sample, with the 80 pages and 1,449 controls of the page table
// and the built language and neutral libraries: the request, the context,
// the first page created, laid out and refreshed, OK and the output DEVMODE
// written. Floors: one context build and release on that queue, cold (the
// cache emptied first; beside it one plain read of the language library the
// cold sheet loads) and warm (taken from the cache, with the commit OK
// makes, and the first page's windows made from its template). Also the queue scope every callback opens and closes, beside one
// look at the queue's ini, and the string loader with value substitution
// beside a copy of the same text, on libraries of 100 and 5,000 strings.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_kit.h"
#include "driver_install.h"
#include "features/ui_queue_scope.h"
#include "settings/context.h"
#include "settings/item_states.h"
#include "settings/res_strings.h"
#include "sheets/sheet_entry.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/sheet_commit.h"
#include "test_library.h"
#include "zplat/host.h"
#include "zrc_compile.h"

namespace {

namespace ui = zplat::ui;

bool writeLibrary(const std::u16string& path, const std::string& script) {
  std::string out, error;
  if (!zrc::compile(script, out, error, [](const std::string&, std::string&) { return false; })) return false;
  for (size_t i = 3; i < path.size(); ++i)
    if (path[i] == u'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(h, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
  CloseHandle(h);
  return written == out.size();
}

// The installed language library of the sheet's queue and the template of
// the document sheet's first page (both set by sheetQueue).
std::u16string g_languageLibrary;
WORD g_firstPage = 0;

// The installation records the queue's name and driver name in its printer
// data. Without them every sheet would take the queue for a renamed one and
// try, with the user's rights, to record the new name again.
bool recordQueueNames() {
  std::u16string name = u"ZELT sheet";
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  // An administrator installs; the sheets run as the user they run as now.
  const bool wasAdmin = zplat::machine().isAdmin;
  zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; });
  const bool opened = OpenPrinterW(name.data(), &h, &admin);
  zplat::updateMachine([wasAdmin](zplat::MachineState& m) { m.isAdmin = wasAdmin; });
  if (!opened) return false;
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
  const bool ok = needed && GetPrinterW(h, 2, info.data(), needed, &needed) && PdataWritePrinterName(h, p2) &&
                  PdataWriteDriverName(h, p2);
  ClosePrinter(h);
  return ok;
}

HANDLE sheetQueue() {
  static HANDLE h = [] {
    zelt::bench::benchQueue();
    HANDLE q = zelt::bench::sampleQueue("sheet", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    if (!q || !recordQueueNames()) return static_cast<HANDLE>(nullptr);
    WORD count = 0;
    const PageDef* rows = PageSharedTable(&count);
    zelt::test::setPageTable(rows, count);
    DrvContext* c = CtxBuild(q, q, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    if (!c) return static_cast<HANDLE>(nullptr);
    const std::u16string path = SfileGetLanguageDllPath(c);
    const std::u16string neutral = SfileGetNeutralDllPath(c);
    // The first page the document sheet adds: the first of its rows the
    // model does not hide.
    for (WORD i = 0; i < count && !g_firstPage; ++i)
      if ((rows[i].flags & 1) && ItemIsHidden(c, rows[i].symbol) != 1) g_firstPage = rows[i].pageId;
    // The installation makes the shared data folder: without it every
    // commit's ini writes would fail and be retried at DESTROY.
    const int folder = SfileCreateSharedDataDirCtx(c);
    CtxFree(c, 5);
    CtxCacheFlush(1);
    if (!folder || path.empty() || !zelt::install::copyIn(std::string(ZELT_RESOURCE_DIR) + "/TV76C1us.DLL", path) ||
        !zelt::install::copyIn(std::string(ZELT_RESOURCE_DIR) + "/TV76C1XX.DLL", neutral))
      return static_cast<HANDLE>(nullptr);
    g_languageLibrary = path;
    return q;
  }();
  return h;
}

// The sheet as DrvDocumentProperties shows it, OK pressed on the first page.
void runSheet(benchmark::State& state, HANDLE h, bool cold) {
  std::u16string name = u"ZELT sheet";
  std::vector<BYTE> out(1236);
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      CtxCacheFlush(1);
      state.ResumeTiming();
    }
    ui::setScript({ui::click(IDOK)});
    const LONG r = UiDocumentProperties(nullptr, h, name.data(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                        DM_OUT_BUFFER | DM_PROMPT);
    if (r != IDOK) return state.SkipWithError("the sheet did not end with OK");
    benchmark::DoNotOptimize(out.data());
  }
  CtxCacheFlush(1);
}

void BM_DocumentSheetCold(benchmark::State& state) {
  HANDLE h = sheetQueue();
  if (!h) return state.SkipWithError("no queue of the full sample");
  runSheet(state, h, true);
}

void BM_DocumentSheetWarm(benchmark::State& state) {
  HANDLE h = sheetQueue();
  if (!h) return state.SkipWithError("no queue of the full sample");
  runSheet(state, h, false);
}

// Floors: one context build and release on the queue, as the sheet's INIT
// and DESTROY make them.
void floor(benchmark::State& state, bool cold) {
  HANDLE h = sheetQueue();
  if (!h) return state.SkipWithError("no queue of the full sample");
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      CtxCacheFlush(1);
      state.ResumeTiming();
    }
    DrvContext* c = CtxCreateWithDriver(h, h, nullptr, kKindGeneral, nullptr, nullptr);
    benchmark::DoNotOptimize(c);
    CtxRelease(c);
  }
  CtxCacheFlush(1);
}
void BM_FloorContextCold(benchmark::State& state) { floor(state, true); }

// The part of a cold sheet no context build makes: the language library,
// which the cold sheet loads, read whole once (open, read, close).
void BM_FloorReadLanguageLibrary(benchmark::State& state) {
  if (!sheetQueue() || g_languageLibrary.empty()) return state.SkipWithError("no queue of the full sample");
  std::vector<BYTE> bytes;
  for (auto _ : state) {
    HANDLE f = CreateFileW(g_languageLibrary.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return state.SkipWithError("the library cannot be opened");
    bytes.resize(GetFileSize(f, nullptr));
    DWORD got = 0;
    ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(f);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// The part of OK no sheet can skip: the warm context and the commit that
// stores the settings (public DEVMODE, output DEVMODE, storage classes).
void BM_FloorContextAndCommit(benchmark::State& state) {
  HANDLE h = sheetQueue();
  if (!h) return state.SkipWithError("no queue of the full sample");
  std::vector<BYTE> out(1236);
  for (auto _ : state) {
    DrvContext* c = CtxCreateWithDriver(h, h, nullptr, kKindGeneral, nullptr, nullptr);
    c->work->sheetKind = 1;
    c->work->sheetMode = DM_OUT_BUFFER | DM_PROMPT;
    c->work->outDevmode = out.data();
    PdataApplyOk(c);
    c->work->outDevmode = nullptr;
    CtxRelease(c);
  }
  CtxCacheFlush(1);
}
void BM_FloorContextWarm(benchmark::State& state) { floor(state, false); }

// The windows a sheet cannot do without: its first page made from the
// page's template (every control of it) with no procedure, and destroyed.
void BM_FloorCreateFirstPage(benchmark::State& state) {
  if (!sheetQueue() || !g_firstPage) return state.SkipWithError("no queue of the full sample");
  static HMODULE library = LoadLibraryW(g_languageLibrary.c_str());
  if (!library) return state.SkipWithError("the library cannot be loaded");
  for (auto _ : state) {
    HWND page = CreateDialogParamW(library, MAKEINTRESOURCEW(g_firstPage), nullptr, nullptr, 0);
    if (!page) return state.SkipWithError("the page cannot be made");
    DestroyWindow(page);
  }
  state.SetLabel("page " + std::to_string(g_firstPage));
}

// The queue prologue and epilogue every sheet callback runs, with nothing
// to purge, beside the floor of one look at the queue's shared ini.
void BM_QueueScope(benchmark::State& state) {
  HANDLE h = sheetQueue();
  if (!h) return state.SkipWithError("no queue of the full sample");
  for (auto _ : state) {
    SysReadPass pass;
    UiQueue q;
    UiQueueOpen(&q, h, 1);
    UiQueueClose(&q);
  }
}

void BM_FloorIniStat(benchmark::State& state) {
  HANDLE h = sheetQueue();
  if (!h) return state.SkipWithError("no queue of the full sample");
  WCHAR ini[MAX_PATH];
  if (!SfileBuildPrinterIniPath(ini, nullptr, 0, h)) return state.SkipWithError("no ini path");
  for (auto _ : state) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    benchmark::DoNotOptimize(GetFileAttributesExW(ini, GetFileExInfoStandard, &d));
  }
}

// ---- The string loader --------------------------------------------------------------
struct Strings {
  DrvContext ctx{};
  WorkRecord* work = nullptr;
  std::u16string text;
};

Strings* stringsOf(int count) {
  static Strings* made[2] = {};
  Strings*& s = made[count == 100 ? 0 : 1];
  if (s) return s;
  zelt::bench::benchQueue();
  std::string script = "STRINGTABLE\nBEGIN\n";
  for (int i = 0; i < count; ++i)
    script += "  " + std::to_string(20000 + i) + " \"String number " + std::to_string(i) + " of the library\"\n";
  script += "END\n";
  const std::u16string path = u"C:\\bench\\strings" + std::u16string(count == 100 ? u"100" : u"5000") + u".dll";
  if (!writeLibrary(path, script)) return nullptr;
  s = new Strings;
  s->work = static_cast<WorkRecord*>(SysAllocZero(sizeof(WorkRecord)));
  s->ctx.work = s->work;
  s->ctx.langLibrary = LoadLibraryW(path.c_str());
  s->text = u"String number " + std::u16string(count == 100 ? u"50" : u"2500") + u" of the library";
  return s->ctx.langLibrary ? s : nullptr;
}

void BM_LoadString(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Strings* s = stringsOf(count);
  if (!s) return state.SkipWithError("no string library");
  WCHAR buffer[1025];
  for (auto _ : state) {
    benchmark::DoNotOptimize(ResLoadString(&s->ctx, static_cast<UINT>(20000 + count / 2), buffer, 1025, 1));
  }
}

void BM_FloorCopyString(benchmark::State& state) {
  Strings* s = stringsOf(static_cast<int>(state.range(0)));
  if (!s) return state.SkipWithError("no string library");
  WCHAR buffer[1025];
  for (auto _ : state) {
    std::memcpy(buffer, s->text.c_str(), (s->text.size() + 1) * sizeof(WCHAR));
    benchmark::DoNotOptimize(buffer);
  }
}

BENCHMARK(BM_DocumentSheetCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorContextCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorReadLanguageLibrary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DocumentSheetWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorContextWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorContextAndCommit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorCreateFirstPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueueScope)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorIniStat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadString)->Arg(100)->Arg(5000);
BENCHMARK(BM_FloorCopyString)->Arg(100)->Arg(5000);

}  // namespace
