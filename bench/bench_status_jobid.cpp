// The job type's set with its identity texts and both passwords, beside
// its floor: the three job-control store write cycles the set makes (user
// ID, then the job password twice), on the fake store library beside the
// driver of a full-sample queue.
//
// - BM_SetJobTypeSecurity: one ZELTDrvSetStatus of item 10, method
//   SECURITY, flags user ID, 4-digit and long job password, at interface
//   version 20 with a 64-byte bitmap.
// - BM_FloorThreeStoreWrites: three JcWriteItemsOnce cycles (load, open,
//   write, close, unload) of the same items on the same context.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "api/api_exports.h"
#include "api/api_services.h"
#include "api/api_state.h"
#include "api/api_status.h"
#include "bench_kit.h"
#include "device/job_control.h"
#include "settings/context.h"
#include "settings/exclusion_builds.h"
#include "storage/data_folders.h"
#include "storage/library_storage.h"
#include "test_library.h"

namespace {

const char kQueue[] = "ZELT jobid";

HANDLE jobQueue() {
  static HANDLE h = [] {
    zelt::bench::benchQueue();
    zelt::test::setSettingsBuilds(kSettingsBuildExclude);
    zelt::test::setStorageWriters(kStorageWritersExclude);
    HANDLE q = zelt::bench::sampleQueue("jobid", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    std::filesystem::path folder = std::filesystem::path(zplat::rootDir()) / "fs" / "C";
    for (const char* part : {"Windows", "System32", "spool", "drivers", "x64", "3"}) folder /= part;
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(ZELT_FAKE_JOBCTL, folder / "TORJC64.DLL",
                               std::filesystem::copy_options::overwrite_existing);
    return q;
  }();
  return h;
}

// A handle at version 20 whose data folder exists (the ini writes land).
ApiHandle openHandle() {
  WCHAR ini[kApiNameUnits] = {};
  if (ApiGetModelIniPath(jobQueue(), ini) && ini[0]) WritePrivateProfileStringW(u"ZELTAPI", u"ZELTAPIVer", u"20", ini);
  const ApiHandle h = ApiEnable(kQueue);
  if (!h) return 0;
  const ApiInitInfo info{0, 20};
  ApiInit(h, &info);
  const std::u16string path = SfileGetPrinterIniPath(ApiHandleFind(h));
  CreateDirectoryW(path.substr(0, path.rfind(u'\\')).c_str(), nullptr);
  return h;
}

void BM_SetJobTypeSecurity(benchmark::State& state) {
  if (!jobQueue()) {
    state.SkipWithError("no queue");
    return;
  }
  const ApiHandle h = openHandle();
  if (!h) {
    state.SkipWithError("enable failed");
    return;
  }
  BYTE record[484] = {};
  const uint32_t head[3] = {3, 1, 0x83};
  std::memcpy(record, head, sizeof head);
  std::memcpy(record + 12, "bench", 5);
  std::memcpy(record + 21, "1234", 4);
  std::memcpy(record + 390, "56781234", 8);
  BYTE changed[64];
  for (auto _ : state) {
    if (ApiSetStatus(h, 10, record, changed, 0) != 0) {
      state.SkipWithError("the set failed");
      break;
    }
    benchmark::DoNotOptimize(changed);
  }
  ApiDisable(h);
}

void BM_FloorThreeStoreWrites(benchmark::State& state) {
  if (!jobQueue()) {
    state.SkipWithError("no queue");
    return;
  }
  const ApiHandle h = openHandle();
  DrvContext* ctx = ApiHandleFind(h);
  ApiPrinterOpen open;
  if (!ctx || !ApiOpenPrinter(ctx, &open, nullptr)) {
    state.SkipWithError("enable failed");
    return;
  }
  for (auto _ : state) {
    DWORD status = JcWriteItemsOnce(ctx, 0x8);
    status |= JcWriteItemsOnce(ctx, 0x4);
    status |= JcWriteItemsOnce(ctx, 0x4);
    if (status != 0) {
      state.SkipWithError("a store write failed");
      break;
    }
  }
  ApiClosePrinter(ctx, &open);
  ApiDisable(h);
}

}  // namespace

BENCHMARK(BM_SetJobTypeSecurity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorThreeStoreWrites)->Unit(benchmark::kMillisecond);
