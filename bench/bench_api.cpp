// The application interface on a queue of the full sample, warm, each
// figure beside its floor:
// - BM_EnableInitDisable: one handle's whole life; its floor
//   BM_FloorContextCycle is the context alone (CtxCreate of kind 0x200000,
//   the application's merge, the release with its forced flush): the gap is
//   the handle's cost. The counter ini_bytes is the per-printer ini's size
//   after the last cycle, which must not grow with the cycles.
// - BM_GetDevmode/4 and /8: modes 4 and 8 on a live handle; their floor
//   BM_FloorMergeAndOpen is one ExcMergeIncoming (0x2260000a) and an
//   OpenPrinterW / ClosePrinter pair.
// - BM_GetDevmode/1: mode 1; its floor BM_FloorLoadAndMerge is PdataLoadAll
//   and that merge (the work a printer-settings request does per document).
// - BM_SubcommandAddDelete/N: sub-command 2 adding page 1 in front of N
//   entries, then sub-command 3 deleting it again; its floor
//   BM_FloorChapterTableCopy is one copy of the 512-entry table (the add
//   keeps one to undo a refusal).
// - BM_SetStatus/ID: one ZELTDrvSetStatus with its consequence pass at
//   version 20 with a 64-byte bitmap, on fixture rows whose handlers change
//   their main setting to another allowed value and where every row follows
//   eight related settings; the ids are those with the heaviest follow-ups.
//   Its floor is BM_FloorContextCycle (one context build): the worst set
//   should cost no more than that.
// - BM_FamilySet/ID: one ZELTDrvSetStatus through the real handlers of each
//   family's telling member, on a queue of the full sample with the settings
//   the families need beside it (status_families_model.h): 22 single
//   setting (the core's own cost, the floor of the others), 2 public field,
//   30 action (stored at once), 52 capability-gated, 20 switch with its
//   trial (the switch put back off between sets), 58 the switch in the
//   value field, 40 per-object colour, 69 margin-dependent. Goal: 1 ms for
//   the worst, and no more than one context build (BM_FloorContextCycle).
// - BM_TrialApply: ApiTrialApply for the staple type with the switch off;
//   its floor BM_FloorTrialParts is one ApiMergeDevmode and one transact
//   pass over the switch's nodes, the work the trial adds to its save and
//   restore.
// - BM_ChapterGet/N: one ZELTDrvGetStatus of status 67 (chapter 1) with N
//   chapters in the per-printer ini: it reloads the chapter settings and
//   writes them back on every call. Its floor BM_FloorPrinterSectionCycle/N
//   is one read and one rewrite of the ini's printer section (the same
//   section, the same N chapters) through the profile calls.
#include <benchmark/benchmark.h>

#include "bench_kit.h"

#include <cstring>
#include <string>
#include <vector>

#include "api/api_exports.h"
#include "api/api_services.h"
#include "api/api_state.h"
#include "api/api_subcommands.h"
#include "features/fm_chapters.h"
#include "settings/item.h"
#include "api/api_status.h"
#include "api_items_kit.h"
#include "settings/context.h"
#include "settings/exclusion_builds.h"
#include "storage/data_folders.h"
#include "storage/library_storage.h"
#include "storage/storage_classes.h"
#include "storage/user_lists.h"
#include "test_library.h"
#include "zplat/zplat.h"
#include "driver_install.h"
#include "api/status_shared.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "status_families_model.h"

namespace {

const char kQueue[] = "ZELT full";

HANDLE fullQueue() {
  static HANDLE h = [] {
    zelt::bench::benchQueue();
    zelt::test::setSettingsBuilds(kSettingsBuildExclude);
    zelt::test::setStorageWriters(kStorageWritersExclude);
    HANDLE q = zelt::bench::sampleQueue("full", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    // The language libraries an installed queue has: without them every
    // string load looks for the library again (as it must), and the
    // figures would time that search instead of the interface.
    DrvContext* c = q ? CtxCreate(q, q, nullptr, kKindApplication) : nullptr;
    if (c) {
      const std::u16string path = SfileGetLanguageDllPath(c), neutral = SfileGetNeutralDllPath(c);
      CtxRelease(c);
      CtxCacheFlush(1);
      zelt::install::copyIn(std::string(ZELT_RESOURCE_DIR) + "/TV76C1us.DLL", path);
      zelt::install::copyIn(std::string(ZELT_RESOURCE_DIR) + "/TV76C1XX.DLL", neutral);
    }
    return q;
  }();
  return h;
}

std::u16string iniPathOf(ApiHandle h) {
  DrvContext* ctx = ApiHandleFind(h);
  const WCHAR* p = ctx ? SfileGetPrinterIniPath(ctx) : nullptr;
  return p ? std::u16string(p) : std::u16string();
}

void BM_EnableInitDisable(benchmark::State& state) {
  if (!fullQueue()) {
    state.SkipWithError("no queue");
    return;
  }
  std::u16string ini;
  const ApiInitInfo info{0, 20};
  for (auto _ : state) {
    const ApiHandle h = ApiEnable(kQueue);
    if (!h) {
      state.SkipWithError("enable failed");
      return;
    }
    if (ini.empty()) {
      // The bench queue's data folder, which no installation made: the
      // handle's ini writes land there from the second cycle on.
      ini = iniPathOf(h);
      CreateDirectoryW(ini.substr(0, ini.rfind(u'\\')).c_str(), nullptr);
    }
    ApiInit(h, &info);
    ApiDisable(h);
  }
  state.counters["ini_bytes"] = static_cast<double>(zelt::bench::rootFileBytes(ini).size());
}

void BM_FloorContextCycle(benchmark::State& state) {
  HANDLE h = fullQueue();
  DrvContext* first = h ? CtxCreate(h, h, nullptr, kKindApplication) : nullptr;
  if (!first) {
    state.SkipWithError("build failed");
    return;
  }
  std::vector<BYTE> app = zelt::bench::applicationRecord(first);
  CtxRelease(first);
  CtxCacheFlush(1);
  for (auto _ : state) {
    DrvContext* c = CtxCreate(h, h, nullptr, kKindApplication);
    int r = c ? ExcMergeIncoming(c, reinterpret_cast<const DEVMODEW*>(app.data()), 0x2220000a) : 0;
    benchmark::DoNotOptimize(r);
    CtxRelease(c);
    CtxCacheFlush(1);
  }
}

void BM_GetDevmode(benchmark::State& state) {
  if (!fullQueue()) {
    state.SkipWithError("no queue");
    return;
  }
  const ApiHandle h = ApiEnable(kQueue);
  if (!h) {
    state.SkipWithError("enable failed");
    return;
  }
  const ApiInitInfo info{0, 20};
  ApiInit(h, &info);
  const int32_t mode = static_cast<int32_t>(state.range(0));
  std::vector<BYTE> dm(1236), out(1236);
  ApiGetDevmode(h, 1, dm.data());
  for (auto _ : state) {
    const int32_t r = mode == 8 ? ApiGetDevmodeEx(h, 8, out.data(), dm.data()) : ApiGetDevmode(h, mode, out.data());
    benchmark::DoNotOptimize(r);
  }
  ApiDisable(h);
}

void BM_FloorMergeAndOpen(benchmark::State& state) {
  HANDLE h = fullQueue();
  DrvContext* c = h ? CtxCreate(h, h, nullptr, kKindApplication) : nullptr;
  if (!c) {
    state.SkipWithError("build failed");
    return;
  }
  std::vector<BYTE> copy(c->devmode->bytes, c->devmode->bytes + kDmDevmodeSize);
  std::u16string name(kQueue, kQueue + sizeof kQueue - 1);
  for (auto _ : state) {
    HANDLE p = nullptr;
    OpenPrinterW(name.data(), &p, nullptr);
    int r = ExcMergeIncoming(c, reinterpret_cast<const DEVMODEW*>(copy.data()), 0x2260000a);
    benchmark::DoNotOptimize(r);
    ClosePrinter(p);
  }
  CtxRelease(c);
  CtxCacheFlush(1);
}

void BM_FloorLoadAndMerge(benchmark::State& state) {
  HANDLE h = fullQueue();
  DrvContext* c = h ? CtxCreate(h, h, nullptr, kKindApplication) : nullptr;
  if (!c) {
    state.SkipWithError("build failed");
    return;
  }
  std::vector<BYTE> copy(c->devmode->bytes, c->devmode->bytes + kDmDevmodeSize);
  for (auto _ : state) {
    PdataLoadAll(c);
    int r = ExcMergeIncoming(c, reinterpret_cast<const DEVMODEW*>(copy.data()), 0x2260000a);
    benchmark::DoNotOptimize(r);
  }
  CtxRelease(c);
  CtxCacheFlush(1);
}

// Fixture status rows: a main setting the sample describes, eight related
// settings from the described ones, and a handler that flips the main
// setting between two of its allowed values.
int32_t flipMainSetting(DrvContext* ctx, uint32_t id, void*, BYTE*, uint32_t) {
  const StatusItemDef* row = ApiFindStatusItem(id);
  if (!row || !row->mainSetting) return 1;
  WORD codes[256];
  const int32_t n = ApiListValueCodes(ctx, codes, row->mainSetting, 1);
  const uint64_t now = ItemGetRaw(ctx, row->mainSetting, nullptr);
  uint64_t next = now + 1;
  for (int32_t i = 0; i < n; ++i)
    if (codes[i] != now) {
      next = codes[i];
      break;
    }
  ItemSetRaw(ctx, row->mainSetting, next);
  return 1;
}

struct BenchStatusRows {
  std::vector<StatusItemDef> low, high;
  ApiItemTables tables{};
  BenchStatusRows() {
    const ApiItemTables* t = ApiSharedItemTables();
    low.assign(t->statusLow, t->statusLow + t->statusLowCount);
    high.assign(t->statusHigh, t->statusHigh + t->statusHighCount);
    // Settings of the full sample with option nodes and rules.
    static constexpr WORD kPool[] = {54, 58, 63, 62, 94, 92, 121, 120, 119, 15, 12, 19, 7, 182, 124, 65, 91, 87, 38, 209};
    constexpr size_t kPoolSize = sizeof kPool / sizeof kPool[0];
    auto fill = [&](StatusItemDef& r, size_t k) {
      r.mainSetting = kPool[k % kPoolSize];
      for (size_t j = 0; j < 8; ++j) r.related[j] = kPool[(k + j) % kPoolSize];
      r.set = flipMainSetting;
    };
    for (size_t i = 0; i < low.size(); ++i) fill(low[i], i);
    for (size_t i = 0; i < high.size(); ++i) fill(high[i], i + low.size());
    // The ids' own follow-ups run the rules of these.
    low[3 - 1].mainSetting = 54;
    low[14 - 1].mainSetting = 92;
    low[15 - 1].mainSetting = 94;
    low[20 - 1].mainSetting = 12;  // the staple type is excluded on the sample's defaults
    // The user macro flip no longer reaches the rules on the sample (the
    // set marked nothing): the media type's does.
    high[262 - 257].mainSetting = 54;
    // A row's own verify reads back what its real handler stores; the
    // fixture handler stores something else, so those of 3, 9 and 79
    // refused every set.
    for (const uint32_t id : {3u, 9u, 79u}) low[id - 1].verify = nullptr;
    tables = *t;
    tables.statusLow = low.data();
    tables.statusHigh = high.data();
  }
};

void BM_SetStatus(benchmark::State& state) {
  if (!fullQueue()) {
    state.SkipWithError("no queue");
    return;
  }
  static BenchStatusRows rows;
  zelt::test::setApiItemTables(&rows.tables);
  // Version 20 from the model's ini, so the bitmap is 64 bytes.
  WCHAR ini[kApiNameUnits] = {};
  if (ApiGetModelIniPath(fullQueue(), ini) && ini[0]) WritePrivateProfileStringW(u"ZELTAPI", u"ZELTAPIVer", u"20", ini);
  const ApiHandle h = ApiEnable(kQueue);
  if (!h) {
    zelt::test::setApiItemTables(nullptr);
    state.SkipWithError("enable failed");
    return;
  }
  const ApiInitInfo info{0, 20};
  ApiInit(h, &info);
  const auto id = static_cast<uint32_t>(state.range(0));
  uint32_t record[8] = {1};
  BYTE changed[64];
  int marked = 0;
  if (ApiVersionInEffect() != 20) {
    ApiDisable(h);
    zelt::test::setApiItemTables(nullptr);
    state.SkipWithError("not at version 20");
    return;
  }
  for (auto _ : state) {
    const int32_t r = ApiSetStatus(h, id, record, changed, 0);
    if (r != 0) {
      const std::string why = "the set failed (code " + std::to_string(ApiGetLastError(h)) + ")";
      state.SkipWithError(why.c_str());
      break;
    }
    benchmark::DoNotOptimize(changed);
  }
  for (BYTE b : changed) marked += __builtin_popcount(b);
  state.counters["marked"] = marked;
  ApiDisable(h);
  zelt::test::setApiItemTables(nullptr);
}

}  // namespace

void BM_SubcommandAddDelete(benchmark::State& state) {
  if (!fullQueue()) {
    state.SkipWithError("no queue");
    return;
  }
  const ApiHandle h = ApiEnable(kQueue);
  DrvContext* ctx = ApiHandleFind(h);
  ApiPrinterOpen open;
  if (!ctx || !ApiOpenPrinter(ctx, &open, nullptr)) {
    state.SkipWithError("enable failed");
    return;
  }
  ItemSetRaw(ctx, kChapItemMax, 255);
  ItemSetRaw(ctx, kChapItemTrayMax, 8);
  for (uint32_t i = 0; i < static_cast<uint32_t>(state.range(0)); ++i) {
    ApiSubcommandRecord r{};
    r.io[0] = 10 + i;
    ApiSubcommand(ctx, 2, &r);
  }
  for (auto _ : state) {
    ApiSubcommandRecord add{}, del{};
    add.io[0] = 1;
    ApiSubcommand(ctx, 2, &add);
    ApiSubcommand(ctx, 3, &del);
    benchmark::DoNotOptimize(add.io[3] + del.io[1]);
  }
  state.counters["entries"] = static_cast<double>(FmChapGetCount(ctx));
  ApiClosePrinter(ctx, &open);
  ApiDisable(h);
}

void BM_FloorChapterTableCopy(benchmark::State& state) {
  std::vector<ChapterEntry> table(kChapterCapacity + 1), copy(kChapterCapacity + 1);
  for (auto _ : state) {
    std::memcpy(copy.data(), table.data(), sizeof(ChapterEntry) * kChapterCapacity);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}

// A handle at version 20 whose per-printer ini holds `chapters` chapters
// (pages 1, 2, ...); 0 when it cannot be had.
ApiHandle chapterHandle(int chapters) {
  WCHAR ini[kApiNameUnits] = {};
  if (ApiGetModelIniPath(fullQueue(), ini) && ini[0]) WritePrivateProfileStringW(u"ZELTAPI", u"ZELTAPIVer", u"20", ini);
  const ApiHandle h = ApiEnable(kQueue);
  DrvContext* ctx = ApiHandleFind(h);
  if (!ctx) return 0;
  const ApiInitInfo info{0, 20};
  ApiInit(h, &info);
  const std::u16string printerIni = iniPathOf(h);
  CreateDirectoryW(printerIni.substr(0, printerIni.rfind(u'\\')).c_str(), nullptr);
  WritePrivateProfileStringW(UlistGetSection(ctx), u"ChapterMax", u"255", printerIni.c_str());
  ItemSetRaw(ctx, kChapItemMax, 255);
  ChapterEntry* table = FmChapTable(ctx);
  for (int i = 0; i < chapters && table; ++i) table[i] = {int16_t(i + 1), 1, 1, 0, {}};
  ItemSetRaw(ctx, kChapItemNum, static_cast<uint64_t>(chapters));
  ApiPrinterOpen open;
  if (ApiOpenPrinter(ctx, &open, nullptr)) {
    ExcSaveWorkItems(ctx);
    ApiClosePrinter(ctx, &open);
  }
  return h;
}

void BM_ChapterGet(benchmark::State& state) {
  if (!fullQueue()) {
    state.SkipWithError("no queue");
    return;
  }
  const auto chapters = static_cast<int>(state.range(0));
  const ApiHandle h = chapterHandle(chapters);
  if (!h) {
    state.SkipWithError("enable failed");
    return;
  }
  uint32_t record[10] = {2, 0, 0, 0, chapters ? 1u : 0u};
  for (auto _ : state) {
    const int32_t r = ApiGetStatus(h, 67, record, 0);
    if (r != 40 || record[3] != static_cast<uint32_t>(chapters)) {
      state.SkipWithError("the get failed");
      break;
    }
    benchmark::DoNotOptimize(record);
  }
  ApiDisable(h);
}

void BM_FloorPrinterSectionCycle(benchmark::State& state) {
  if (!fullQueue()) {
    state.SkipWithError("no queue");
    return;
  }
  const ApiHandle h = chapterHandle(static_cast<int>(state.range(0)));
  DrvContext* ctx = ApiHandleFind(h);
  if (!ctx) {
    state.SkipWithError("enable failed");
    return;
  }
  const std::u16string ini = iniPathOf(h);
  const std::u16string section = UlistGetSection(ctx);
  std::vector<WCHAR> text(1 << 20);
  for (auto _ : state) {
    const DWORD n = GetPrivateProfileSectionW(section.c_str(), text.data(), DWORD(text.size()), ini.c_str());
    WritePrivateProfileSectionW(section.c_str(), text.data(), ini.c_str());
    benchmark::DoNotOptimize(n);
  }
  ApiDisable(h);
}

BENCHMARK(BM_EnableInitDisable)->Iterations(1);
BENCHMARK(BM_EnableInitDisable)->Iterations(2);
BENCHMARK(BM_EnableInitDisable)->Iterations(1000);
BENCHMARK(BM_FloorContextCycle);
BENCHMARK(BM_GetDevmode)->Arg(4)->Arg(8)->Arg(1);
BENCHMARK(BM_FloorMergeAndOpen);
BENCHMARK(BM_FloorLoadAndMerge);
BENCHMARK(BM_SubcommandAddDelete)->Arg(0)->Arg(100)->Arg(254);
BENCHMARK(BM_FloorChapterTableCopy);
// The versions the set reads are those of its own handle.
BENCHMARK(BM_SetStatus)->Arg(3)->Arg(9)->Arg(14)->Arg(15)->Arg(20)->Arg(79)->Arg(262)->Unit(benchmark::kMillisecond);

namespace {

const char kFamiliesQueue[] = "ZELT families";

// A queue of the full sample with what the family benchmarks need beside it.
HANDLE familiesQueue() {
  static HANDLE h = [] {
    if (!fullQueue()) return HANDLE(nullptr);
    std::string text;
    if (!zelt::bench::readHostText(std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd", text)) return HANDLE(nullptr);
    const std::string path = zplat::rootDir() + "/families.zmd";
    {
      std::ofstream out(path, std::ios::binary);
      out << zelt::test::familiesModelText(text);
    }
    HANDLE q = zelt::bench::sampleQueue("families", path);
    DrvContext* c = q ? CtxCreate(q, q, nullptr, kKindApplication) : nullptr;
    if (c) {
      const std::u16string lang = SfileGetLanguageDllPath(c), neutral = SfileGetNeutralDllPath(c);
      const std::u16string ini = SfileGetPrinterIniPath(c);
      CtxRelease(c);
      CtxCacheFlush(1);
      zelt::install::copyIn(std::string(ZELT_RESOURCE_DIR) + "/TV76C1us.DLL", lang);
      zelt::install::copyIn(std::string(ZELT_RESOURCE_DIR) + "/TV76C1XX.DLL", neutral);
      CreateDirectoryW(ini.substr(0, ini.rfind(u'\\')).c_str(), nullptr);
    }
    return q;
  }();
  return h;
}

// A handle at version 20 on the families queue, the user colour set in use.
ApiHandle familiesHandle() {
  if (!familiesQueue()) return 0;
  WCHAR ini[kApiNameUnits] = {};
  if (ApiGetModelIniPath(familiesQueue(), ini) && ini[0])
    WritePrivateProfileStringW(u"ZELTAPI", u"ZELTAPIVer", u"20", ini);
  const ApiHandle h = ApiEnable(kFamiliesQueue);
  if (!h) return 0;
  const ApiInitInfo info{0, 20};
  ApiInit(h, &info);
  DrvContext* ctx = ApiHandleFind(h);
  ItemSetRaw(ctx, 176, 1);    // rdmUseUserMacro
  ItemSetRaw(ctx, 179, 160);  // rdmUserPrintMacro
  return h;
}

void BM_FamilySet(benchmark::State& state) {
  const ApiHandle h = familiesHandle();
  if (!h || ApiVersionInEffect() != 20) {
    if (h) ApiDisable(h);
    state.SkipWithError("no handle at version 20");
    return;
  }
  DrvContext* ctx = ApiHandleFind(h);
  const auto id = static_cast<uint32_t>(state.range(0));
  uint32_t record[8] = {1, 1};
  if (id == 2) record[1] = 3;
  if (id == 20) record[7] = 1;
  if (id == 40) record[2] = 5;
  BYTE changed[64];
  for (auto _ : state) {
    const int32_t r = ApiSetStatus(h, id, record, changed, 0);
    if (r != 0) {
      const std::string why = "the set failed (code " + std::to_string(ApiGetLastError(h)) + ")";
      state.SkipWithError(why.c_str());
      break;
    }
    if (id == 20) {
      // Off again, so that each set runs its trial.
      state.PauseTiming();
      ItemSetRaw(ctx, 63, 0);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(changed);
  }
  ApiDisable(h);
}

void BM_TrialApply(benchmark::State& state) {
  const ApiHandle h = familiesHandle();
  DrvContext* ctx = h ? ApiHandleFind(h) : nullptr;
  if (!ctx) {
    state.SkipWithError("no handle");
    return;
  }
  ItemSetRaw(ctx, 63, 0);
  int answer = 0;
  for (auto _ : state) {
    answer = ApiTrialApply(ctx, 20, 63, 121, 2);
    benchmark::DoNotOptimize(answer);
  }
  state.counters["answer"] = answer;
  ApiDisable(h);
}

void BM_FloorTrialParts(benchmark::State& state) {
  const ApiHandle h = familiesHandle();
  DrvContext* ctx = h ? ApiHandleFind(h) : nullptr;
  if (!ctx) {
    state.SkipWithError("no handle");
    return;
  }
  ItemSetRaw(ctx, 63, 0);
  for (auto _ : state) {
    int merged = ApiMergeDevmode(ctx, nullptr);
    for (const OptionNode* n = MdlFirstNode(ctx); n; n = MdlNodeNext(n))
      if (MdlNodeOptionId(n) == 63) RuleRunNodeTransact(n, ctx);
    benchmark::DoNotOptimize(merged);
  }
  ApiDisable(h);
}

}  // namespace

BENCHMARK(BM_FamilySet)
    ->Arg(22)->Arg(2)->Arg(30)->Arg(52)->Arg(20)->Arg(58)->Arg(40)->Arg(69)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrialApply)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorTrialParts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChapterGet)->Arg(0)->Arg(20)->Arg(255);
BENCHMARK(BM_FloorPrinterSectionCycle)->Arg(0)->Arg(20)->Arg(255);
