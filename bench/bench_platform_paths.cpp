// Path lookups of the platform: a Windows path resolved folder by folder
// without regard to case, then the file's status and attributes. Each figure
// sits beside one stat of the same host path, the least an up-to-date answer
// can cost. The "AfterWrite" cases write a file elsewhere inside an open read
// pass before each lookup, as a settings commit does between its reads: a
// write ends what the pass remembers, so they show the cost that survives.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_root.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

const WCHAR* const kFile = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZELT1.ZMD";
// The same file as callers often spell it: folders in another case.
const WCHAR* const kFileOtherCase = u"C:\\WINDOWS\\system32\\SPOOL\\Drivers\\X64\\3\\zelt1.zmd";
const WCHAR* const kMissing = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZELT9.ZMD";

// The host path of kFile, with its folders and a few neighbours made once.
const std::string& setUp() {
  static const std::string host = [] {
    zelt::test::useFreshRoot();
    const std::string dir = zplat::rootDir() + "/fs/C/Windows/System32/spool/drivers/x64/3";
    std::filesystem::create_directories(dir);
    for (const char* name : {"ZELT1.ZMD", "zeltui.dll", "zeltgr.dll", "ZELT2.ZMD", "TV00C150.dll"})
      std::ofstream(dir + "/" + name, std::ios::binary) << "data";
    std::filesystem::create_directories(zplat::rootDir() + "/fs/C/Temp");
    return dir + "/ZELT1.ZMD";
  }();
  return host;
}

void BM_FloorStatFile(benchmark::State& state) {
  const std::string& host = setUp();
  struct stat st;
  for (auto _ : state) benchmark::DoNotOptimize(::stat(host.c_str(), &st));
}

void lookup(benchmark::State& state, const WCHAR* path, DWORD expect) {
  setUp();
  if ((GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) != (expect == INVALID_FILE_ATTRIBUTES)) {
    state.SkipWithError("the set-up is not what the lookup expects");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(GetFileAttributesW(path));
}

void BM_LookupFile(benchmark::State& state) { lookup(state, kFile, FILE_ATTRIBUTE_NORMAL); }
void BM_LookupFileOtherCase(benchmark::State& state) { lookup(state, kFileOtherCase, FILE_ATTRIBUTE_NORMAL); }
void BM_LookupMissing(benchmark::State& state) { lookup(state, kMissing, INVALID_FILE_ATTRIBUTES); }

// The details a caller asks for a file's times and size.
void BM_LookupFileDetails(benchmark::State& state) {
  setUp();
  WIN32_FILE_ATTRIBUTE_DATA d;
  for (auto _ : state) benchmark::DoNotOptimize(GetFileAttributesExW(kFile, GetFileExInfoStandard, &d));
}

// A write of one byte to a file in another folder (untimed), then the
// lookup, all inside one read pass.
void lookupAfterWrite(benchmark::State& state, const WCHAR* path) {
  setUp();
  HANDLE h = CreateFileW(u"C:\\Temp\\other.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    state.SkipWithError("cannot make the written file");
    return;
  }
  zplat_BeginReadPass();
  DWORD written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    WriteFile(h, "x", 1, &written, nullptr);
    state.ResumeTiming();
    benchmark::DoNotOptimize(GetFileAttributesW(path));
  }
  zplat_EndReadPass();
  CloseHandle(h);
}

void BM_LookupFileAfterWrite(benchmark::State& state) { lookupAfterWrite(state, kFile); }
void BM_LookupMissingAfterWrite(benchmark::State& state) { lookupAfterWrite(state, kMissing); }

// The same untimed write, then one stat: the floor of the two above.
void BM_FloorStatFileAfterWrite(benchmark::State& state) {
  const std::string& host = setUp();
  HANDLE h = CreateFileW(u"C:\\Temp\\other.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  DWORD written = 0;
  struct stat st;
  for (auto _ : state) {
    state.PauseTiming();
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    WriteFile(h, "x", 1, &written, nullptr);
    state.ResumeTiming();
    benchmark::DoNotOptimize(::stat(host.c_str(), &st));
  }
  CloseHandle(h);
}

BENCHMARK(BM_FloorStatFile);
BENCHMARK(BM_LookupFile);
BENCHMARK(BM_LookupFileOtherCase);
BENCHMARK(BM_LookupMissing);
BENCHMARK(BM_LookupFileDetails);
BENCHMARK(BM_FloorStatFileAfterWrite);
BENCHMARK(BM_LookupFileAfterWrite);
BENCHMARK(BM_LookupMissingAfterWrite);

}  // namespace
