// The status items that test a font face (header and footer 47,
// copy-protect pattern 55) on a machine with 1,000 installed font
// families, the face they name enumerated last. Each figure beside its
// floor:
// - BM_FloorFontEnumeration: one EnumFontFamiliesW pass over the families
//   with a callback that only compares the face (the least a face test can
//   do);
// - BM_FontInstalledTest: ApiIsFontInstalled for that face: one pass;
// - BM_SetStatus/47/1 and /55/1: a whole ZELTDrvSetStatus that tests the
//   face, the face enumerated last; /47/0 and /55/0 the same with the face
//   first, so that each pair differs by what the face tests walk: one pass
//   for one face test. BM_SetStatus/18/1 (the shift margin) is the same
//   core without a face.
#include <benchmark/benchmark.h>

#include "bench_kit.h"

#include <cstring>
#include <string>

#include "api/api_exports.h"
#include "api/api_services.h"
#include "api/api_state.h"
#include "api/api_status.h"
#include "layout_model.h"
#include "settings/exclusion_builds.h"
#include "storage/library_storage.h"
#include "test_library.h"
#include "zplat/host.h"
#include "zplat/wingdi_paint.h"
#include "zplat/zplat.h"

namespace {

const char kQueue[] = "ZELT marks";
constexpr int kFamilies = 1000;

// 1,000 families with the face the items name first or last.
void placeFace(bool last) {
  zplat::updateMachine([last](zplat::MachineState& m) {
    m.fonts.clear();
    if (!last) m.fonts.push_back({u"Arial", 4});
    for (int i = 0; i < kFamilies - 1; ++i) {
      const std::string face = "Bench Face " + std::to_string(i);
      m.fonts.push_back({std::u16string(face.begin(), face.end()), 4});
    }
    if (last) m.fonts.push_back({u"Arial", 4});
  });
}

HANDLE marksQueue() {
  static HANDLE h = [] {
    zelt::bench::benchQueue();
    zelt::test::setSettingsBuilds(kSettingsBuildExclude);
    zelt::test::setStorageWriters(kStorageWritersExclude);
    placeFace(true);
    std::string text;
    if (!zelt::bench::readHostText(std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd", text)) return HANDLE(nullptr);
    text += zelt::test::layoutModelFeatures();
    zplat::spooler::DriverSpec d;
    d.name = u"ZELT marks";
    d.driverPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zeltgr.dll";
    d.dataFile = zelt::bench::putModelText("marks", text);
    d.configFile = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zeltui.dll";
    zplat::spooler::addDriver(d);
    zplat::spooler::PrinterSpec p;
    p.name = d.name;
    p.driverName = d.name;
    zplat::spooler::addPrinter(p);
    HANDLE q = nullptr;
    std::u16string name = p.name;
    OpenPrinterW(name.data(), &q, nullptr);
    return q;
  }();
  return h;
}

struct FaceSearch {
  const WCHAR* face;
  int found;
};

int CALLBACK compareFace(const LOGFONTW* logical, const TEXTMETRICW*, DWORD, LPARAM lParam) {
  auto* s = reinterpret_cast<FaceSearch*>(lParam);
  if (std::u16string_view(logical->lfFaceName) != std::u16string_view(s->face)) return 1;
  s->found = 1;
  return 0;
}

void BM_FloorFontEnumeration(benchmark::State& state) {
  if (!marksQueue()) {
    state.SkipWithError("no queue");
    return;
  }
  HDC dc = GetDC(nullptr);
  for (auto _ : state) {
    FaceSearch s{u"Arial", 0};
    EnumFontFamiliesW(dc, nullptr, compareFace, reinterpret_cast<LPARAM>(&s));
    benchmark::DoNotOptimize(s.found);
  }
  ReleaseDC(nullptr, dc);
}
BENCHMARK(BM_FloorFontEnumeration);

void BM_FontInstalledTest(benchmark::State& state) {
  if (!marksQueue()) {
    state.SkipWithError("no queue");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ApiIsFontInstalled(nullptr, "Arial"));
}
BENCHMARK(BM_FontInstalledTest);

void putU32(BYTE* r, size_t at, uint32_t v) { std::memcpy(r + at, &v, 4); }

void BM_SetStatus(benchmark::State& state) {
  if (!marksQueue()) {
    state.SkipWithError("no queue");
    return;
  }
  WCHAR ini[kApiNameUnits] = {};
  if (ApiGetModelIniPath(marksQueue(), ini) && ini[0]) {
    // The driver folder of a fresh machine, level by level.
    const std::u16string path(ini);
    for (size_t i = 3; i < path.size(); ++i)
      if (path[i] == u'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    WritePrivateProfileStringW(u"ZELTAPI", u"ZELTAPIVer", u"20", ini);
  }
  const ApiHandle h = ApiEnable(kQueue);
  if (!h) {
    state.SkipWithError("enable failed");
    return;
  }
  const ApiInitInfo info{0, 20};
  ApiInit(h, &info);
  const uint32_t id = static_cast<uint32_t>(state.range(0));
  placeFace(state.range(1) != 0);
  BYTE record[172] = {};
  if (id == 47) {
    // The date at position 1 in form 1, Arial 12 points.
    putU32(record, 0, 2);
    putU32(record, 4, 1);
    std::memcpy(record + 8, "Arial", 5);
    putU32(record, 40, 12);
    putU32(record, 44, 1);
    putU32(record, 48, 1);
  } else if (id == 55) {
    // A text pattern in Arial 20 points at position 0.
    putU32(record, 0, 1);
    putU32(record, 4, 2);
    putU32(record, 8, 1);
    putU32(record, 12, 2);
    std::memcpy(record + 24, "COPY", 4);
    std::memcpy(record + 89, "Arial", 5);
    putU32(record, 124, 20);
    putU32(record, 128, 1);
  } else {
    putU32(record, 0, 1);
    putU32(record, 4, 1);
    putU32(record, 8, 50);
    putU32(record, 12, 60);
  }
  BYTE bitmap[64];
  for (auto _ : state) {
    if (ApiSetStatus(h, id, record, bitmap, 0) != 0) {
      state.SkipWithError(("set refused, error " + std::to_string(ApiGetLastError(h))).c_str());
      break;
    }
  }
  ApiDisable(h);
  placeFace(true);
}
BENCHMARK(BM_SetStatus)
    ->Args({18, 1})
    ->Args({47, 0})
    ->Args({47, 1})
    ->Args({55, 0})
    ->Args({55, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
