// The feature modules' own work, each beside its floor:
// - the TrueType list of the font substitution page filled from 1,000
//   installed faces against a 500-row substitution table, beside the bare
//   enumeration of the same faces;
// - the list stored back as the substitution table at 1,000 entries, beside
//   reading the same entries out and copying them into rows;
// - the watermark choice filled from 32 entries (each loaded on a snapshot
//   that is then restored), beside loading the 32 entries once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_kit.h"
#include "features/fm_watermarks.h"
#include "fm_dialog_hooks.h"
#include "fm_font_dialog.h"
#include "fm_wm_dialog.h"
#include "settings/ctx_services.h"
#include "settings/devmode_fonts.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/user_lists.h"
#include "test_library.h"
#include "zplat/host.h"

namespace {

constexpr int kFaces = 1000;
constexpr int kTableRows = 500;
constexpr int kWatermarks = 32;

std::u16string FaceName(int i) {
  const std::string digits = std::to_string(i);
  return u"ZELT Face " + std::u16string(digits.begin(), digits.end());
}

// A context of the full sample with 1,000 installed TrueType faces, four
// printer fonts and a substitution table of 500 rows (every other face).
DrvContext* FontContext() {
  static DrvContext* ctx = [] {
    zelt::bench::benchQueue();
    HANDLE q = zelt::bench::sampleQueue("modules", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    if (!q) return static_cast<DrvContext*>(nullptr);
    zplat::updateMachine([](zplat::MachineState& m) {
      m.fonts.clear();
      for (int i = 0; i < kFaces; ++i) m.fonts.push_back({FaceName(i), 4});
    });
    DrvContext* c = CtxBuild(q, q, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    if (!c) return c;
    auto* fonts = static_cast<DeviceFontEntry*>(SysAllocZero(sizeof(DeviceFontEntry) * 4));
    const char16_t* names[4] = {u"Courier", u"Helvetica", u"Times", u"Gothic"};
    for (int i = 0; i < 4; ++i) std::memcpy(fonts[i].name, names[i], std::char_traits<char16_t>::length(names[i]) * 2);
    CtxSetVarTable(c, kItemDeviceFont, fonts, 4);
    DmSetVarTableCount(c->devmode, kItemDeviceFont, 4);
    DmSetVarTableCount(c->devmode, kItemOptionFont, 0);
    auto* table = static_cast<FontSubstEntry*>(SysAllocZero(sizeof(FontSubstEntry) * kTableRows));
    for (int i = 0; i < kTableRows; ++i) {
      const std::u16string face = FaceName(2 * i);
      std::memcpy(table[i].trueTypeFace, face.data(), face.size() * 2);
      std::memcpy(table[i].deviceFont, u"Times", 10);
    }
    CtxSetVarTable(c, kItemFontTable, table, kTableRows);
    DmSetVarTableCount(c->devmode, kItemFontTable, kTableRows);
    return c;
  }();
  return ctx;
}

HWND List(const char16_t* cls) {
  return CreateWindowExW(0, cls, u"", LBS_HASSTRINGS, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
}

void BM_FontListFill(benchmark::State& state) {
  DrvContext* ctx = FontContext();
  if (!ctx) return state.SkipWithError("no context");
  HWND list = List(u"ListBox");
  for (auto _ : state) {
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    benchmark::DoNotOptimize(FmFontEnumerate(ctx, list, kFmFontAppendEntry));
  }
  state.counters["faces"] = static_cast<double>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  DestroyWindow(list);
}
BENCHMARK(BM_FontListFill)->Unit(benchmark::kMicrosecond);

int CALLBACK CountFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM p) {
  ++*reinterpret_cast<int*>(p);
  return 1;
}

// Floor: the enumeration alone.
void BM_FontListFill_FloorEnumerate(benchmark::State& state) {
  if (!FontContext()) return state.SkipWithError("no context");
  for (auto _ : state) {
    int n = 0;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesW(dc, nullptr, CountFace, reinterpret_cast<LPARAM>(&n));
    ReleaseDC(nullptr, dc);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_FontListFill_FloorEnumerate)->Unit(benchmark::kMicrosecond);

HWND FilledList(DrvContext* ctx) {
  HWND list = List(u"ListBox");
  FmFontEnumerate(ctx, list, kFmFontAppendEntry);
  return list;
}

void BM_FontStoreTable(benchmark::State& state) {
  DrvContext* ctx = FontContext();
  if (!ctx) return state.SkipWithError("no context");
  HWND list = FilledList(ctx);
  for (auto _ : state) FmFontStoreTable(ctx, list);
  state.counters["rows"] = CtxVarTableRows(ctx, kItemFontTable);
  DestroyWindow(list);
}
BENCHMARK(BM_FontStoreTable)->Unit(benchmark::kMicrosecond);

// Floor: the entries read out of the list and copied into rows.
void BM_FontStoreTable_FloorCopyRows(benchmark::State& state) {
  DrvContext* ctx = FontContext();
  if (!ctx) return state.SkipWithError("no context");
  HWND list = FilledList(ctx);
  std::vector<FontSubstEntry> rows(kFaces);
  WCHAR entry[kFmFontEntryUnits];
  for (auto _ : state) {
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry));
      std::memcpy(rows[static_cast<size_t>(i)].trueTypeFace, entry, sizeof rows[0].trueTypeFace);
      std::memcpy(rows[static_cast<size_t>(i)].deviceFont, entry + kFmFontSubstAt, sizeof rows[0].deviceFont);
    }
    benchmark::DoNotOptimize(rows.data());
  }
  DestroyWindow(list);
}
BENCHMARK(BM_FontStoreTable_FloorCopyRows)->Unit(benchmark::kMicrosecond);

// A context whose printer lists 32 watermarks.
DrvContext* WatermarkContext() {
  static DrvContext* ctx = [] {
    DrvContext* c = FontContext();
    if (!c) return c;
    // The per-printer ini's folder, where the list lives.
    const std::u16string ini = SfileGetPrinterIniPath(c);
    for (size_t i = 3; i < ini.size(); ++i)
      if (ini[i] == u'\\') CreateDirectoryW(ini.substr(0, i).c_str(), nullptr);
    for (int i = 0; i < kWatermarks; ++i) {
      ItemSet(c, kFmItemWmKind, 1);
      const std::u16string name = u"Stamp " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
      ItemSetText(c, ItemFind(c, 951), name.c_str());
      UlistSaveWatermarkByIndex(c, i);
    }
    return UlistGetWatermarkCount(c) == kWatermarks ? c : nullptr;
  }();
  return ctx;
}

void BM_WatermarkFill(benchmark::State& state) {
  DrvContext* ctx = WatermarkContext();
  if (!ctx) return state.SkipWithError("no context");
  HWND combo = CreateWindowExW(0, u"ComboBox", u"", CBS_DROPDOWNLIST, 0, 0, 200, 200, nullptr, nullptr,
                               nullptr, nullptr);
  ControlDef choice{105, kFmCtlWmChoice, 43};
  choice.window = combo;
  PageDef page{1003, 0, 0x11, "ZLD_IDD_EDIT", 0, &choice, 0, 1};
  for (auto _ : state) {
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    FmWmPageHook(ctx, &page, &choice, WM_INITDIALOG, 0, 0);
  }
  state.counters["entries"] = static_cast<double>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  DestroyWindow(combo);
}
BENCHMARK(BM_WatermarkFill)->Unit(benchmark::kMicrosecond);

// Floor: the 32 sections read once each.
void BM_WatermarkFill_FloorReadSections(benchmark::State& state) {
  DrvContext* ctx = WatermarkContext();
  if (!ctx) return state.SkipWithError("no context");
  for (auto _ : state)
    for (int i = 0; i < kWatermarks; ++i) UlistLoadWatermarkByIndex(ctx, i);
}
BENCHMARK(BM_WatermarkFill_FloorReadSections)->Unit(benchmark::kMicrosecond);

}  // namespace
