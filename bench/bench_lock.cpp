// The administrator's locks on a queue of the full sample: a document-sheet
// merge of an application's DEVMODE and a preset load, each with every lock
// on (/1: the locked values loaded, then held after the merge's item steps
// and at the load's end) beside the same settings with no lock bit (/0, the
// floor: the lock work may add at most a fifth); and event 59 over 16 listed presets with every lock on,
// each round locking other values so every preset's keys are written again,
// beside its floor, the 16 files' bytes written once (compare also
// bench_storage's BM_FloorWriteIniOnce).
#include <benchmark/benchmark.h>

#include "bench_kit.h"

#include <cstring>
#include <string>
#include <vector>

#include "features/fm_codes.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/settings_file.h"
#include "test_library.h"
#include "fixture_queue.h"
#include "test_root.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace {

constexpr WORD kFirstBit = 10418, kLastBit = 10427;
constexpr int kPresets = 16;

struct Lab {
  HANDLE h = nullptr;
  DrvContext* ctx = nullptr;
  std::vector<BYTE> unlocked, locked;  // the working buffer with no lock / every lock on
  std::vector<BYTE> app;
  std::u16string preset;
  std::vector<std::u16string> presets;
  std::vector<std::vector<BYTE>> presetBytes;
};

std::string dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string wide(const std::u16string& text) {
  std::string b(reinterpret_cast<const char*>(text.c_str()), text.size() * 2);
  b.resize(260, '\0');
  return b;
}

void setLocks(DrvContext* c, bool on) {
  for (WORD bit = kFirstBit; bit <= kLastBit; ++bit) ItemSetRaw(c, bit, on ? 1 : 0);
  ItemSetRaw(c, 10434, ItemGetRaw(c, 152, nullptr));  // the locked resolution: the current one
}

const Lab* lab() {
  static Lab* made = []() -> Lab* {
    zelt::bench::benchQueue();
    auto* l = new Lab;
    l->h = zelt::bench::sampleQueue("full", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    if (!l->h) return nullptr;
    l->ctx = CtxBuild(l->h, l->h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    if (!l->ctx) return nullptr;
    DrvContext* c = l->ctx;
    // Every locked value in printer data, as an administrator's apply leaves it.
    const struct {
      const char16_t* name;
      WORD item;
    } numbers[] = {{u"LockTrayData", 13},          {u"LockMediaData", 54},           {u"LockPrnMethodData", 209},
                   {u"LockColorData", 15},         {u"LockNUPPOSTKindData", 91},     {u"LockNUPTypeData", 92},
                   {u"LockDuplexTypeData", 94},    {u"LockHFChoiceDateData", 100},   {u"LockHFChoiceDatePosData", 108},
                   {u"LockHFChoiceDateFormData", 109}, {u"LockHFChoicePageData", 101}, {u"LockHFChoicePageFormData", 111},
                   {u"LockHFChoiceStrData", 102},  {u"LockHFChoiceStrPosData", 112}, {u"LockHFChoiceStrFormData", 113},
                   {u"LockHFChoiceFontData", 1008}, {u"LockHFChoiceSizeData", 116}};
    for (const auto& n : numbers)
      zplat::spooler::setData(u"ZELT full", u"PrinterDriverData", n.name, REG_BINARY,
                              dword(static_cast<DWORD>(ItemGetRaw(c, n.item, nullptr))));
    zplat::spooler::setData(u"ZELT full", u"PrinterDriverData", u"LockHFChoiceStrStringData", REG_SZ, wide(u"Locked"));
    zplat::spooler::setData(u"ZELT full", u"PrinterDriverData", u"LockHFChoiceFontDataName", REG_SZ, wide(u"Arial"));

    const std::u16string ini = SfileGetPrinterIniPath(c);
    for (size_t i = 3; i < ini.size(); ++i)
      if (ini[i] == u'\\') CreateDirectoryW(ini.substr(0, i).c_str(), nullptr);
    CreateDirectoryW(u"C:\\lockbench", nullptr);
    setLocks(c, false);
    l->preset = u"C:\\lockbench\\preset.rst";
    if (!SfileSave(l->h, l->preset.c_str(), kSfilePreset, c)) return nullptr;
    const std::u16string section = PdataGetPrinterName(c);
    for (int i = 0; i < kPresets; ++i) {
      const std::u16string n = std::u16string(u"p") + char16_t(u'A' + i);
      l->presets.push_back(u"C:\\lockbench\\" + n + u".rst");
      if (!SfileSave(l->h, l->presets.back().c_str(), kSfilePreset, c)) return nullptr;
      l->presetBytes.push_back(zelt::bench::rootFileBytes(l->presets.back()));
      const std::u16string key = u"PresetList" + std::u16string(i >= 10 ? u"1" : u"") + char16_t(u'0' + i % 10);
      WritePrivateProfileStringW(section.c_str(), key.c_str(), l->presets.back().c_str(), ini.c_str());
    }
    WritePrivateProfileStringW(section.c_str(), u"Count", u"16", ini.c_str());
    // Both buffers hold the locked values (and the switches the locks turn
    // on), so the rules see the same settings: only the lock work differs.
    setLocks(c, true);
    LockHoldValues(c);
    l->locked.assign(c->devmode->bytes, c->devmode->bytes + kDmBufferSize);
    setLocks(c, false);
    l->unlocked.assign(c->devmode->bytes, c->devmode->bytes + kDmBufferSize);
    setLocks(c, true);
    l->app = zelt::bench::applicationRecord(c);
    auto* dm = reinterpret_cast<DEVMODEW*>(l->app.data());
    dm->dmColor = dm->dmColor == 1 ? 2 : 1;  // the application asks for another colour
    dm->dmFields |= 0x800;
    return l;
  }();
  return made;
}

#define NEED_LAB(state)                                \
  const Lab* l = lab();                                \
  if (!l) {                                            \
    state.SkipWithError("the full sample is missing"); \
    return;                                            \
  }

void BM_LockDocumentSheetMerge(benchmark::State& state) {
  NEED_LAB(state);
  const std::vector<BYTE>& fresh = state.range(0) ? l->locked : l->unlocked;
  const auto* dm = reinterpret_cast<const DEVMODEW*>(l->app.data());
  for (auto _ : state) {
    std::memcpy(l->ctx->devmode->bytes, fresh.data(), kDmBufferSize);
    benchmark::DoNotOptimize(DmMergeIncoming(l->ctx, dm, kMergePrompt | kMergeInBuffer | kMergeDocument));
  }
  state.SetLabel(state.range(0) ? "every lock on" : "no lock");
}
BENCHMARK(BM_LockDocumentSheetMerge)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LockPresetLoad(benchmark::State& state) {
  NEED_LAB(state);
  const std::vector<BYTE>& fresh = state.range(0) ? l->locked : l->unlocked;
  for (auto _ : state) {
    std::memcpy(l->ctx->devmode->bytes, fresh.data(), kDmBufferSize);
    benchmark::DoNotOptimize(SfileLoad(l->h, l->preset.c_str(), kSfilePreset, l->ctx));
  }
  state.SetLabel(state.range(0) ? "every lock on" : "no lock");
}
BENCHMARK(BM_LockPresetLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Each round locks another colour, tray and header text, so every preset's
// keys are written again.
void BM_LockEvent59SixteenPresets(benchmark::State& state) {
  NEED_LAB(state);
  std::memcpy(l->ctx->devmode->bytes, l->locked.data(), kDmBufferSize);
  int round = 0;
  for (auto _ : state) {
    ++round;
    ItemSetRaw(l->ctx, 15, round & 1 ? 1 : 2);
    ItemSetRaw(l->ctx, 13, round & 1 ? 7 : 15);
    ItemSetText(l->ctx, ItemFind(l->ctx, 114), round & 1 ? u"One" : u"Two");
    CtxBroadcastEvent(l->ctx, kFmEventLocksChanged, nullptr);
  }
  state.SetLabel("16 presets, 3 locked values changed a round");
}
BENCHMARK(BM_LockEvent59SixteenPresets)->Unit(benchmark::kMicrosecond);

// Floor: the 16 preset files' bytes written once.
void BM_FloorWriteSixteenPresetsOnce(benchmark::State& state) {
  NEED_LAB(state);
  const std::u16string target = u"C:\\lockbench\\floor.rst";
  for (auto _ : state)
    for (const auto& bytes : l->presetBytes)
      benchmark::DoNotOptimize(zelt::test::putFile(target.c_str(), bytes.data(), bytes.size()));
}
BENCHMARK(BM_FloorWriteSixteenPresetsOnce)->Unit(benchmark::kMicrosecond);

}  // namespace
