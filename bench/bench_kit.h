// What several benchmarks share: one printer of the ZELT driver in a fresh
// platform root, opened once per process.
#pragma once

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/context.h"
#include "settings/devmode_buffer.h"
#include "settings/sys_env.h"
#include "test_root.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace zelt::bench {

// The handle of printer "Bench" (driver "ZELT Printer"), with the cache
// locks made, as a library's attach makes them.
inline HANDLE benchQueue() {
  static HANDLE h = [] {
    zelt::test::useFreshRoot();
    SysInitLocks();
    CtxCacheReset();
    zplat::spooler::DriverSpec d;
    d.name = u"ZELT Printer";
    d.driverPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zeltgr.dll";
    d.dataFile = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZELT1.ZMD";
    d.configFile = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zeltui.dll";
    zplat::spooler::addDriver(d);
    zplat::spooler::PrinterSpec p;
    p.name = u"Bench";
    p.driverName = d.name;
    zplat::spooler::addPrinter(p);
    HANDLE handle = nullptr;
    std::u16string name = u"Bench";
    OpenPrinterW(name.data(), &handle, nullptr);
    return handle;
  }();
  return h;
}

// The CPU time this thread has used, in seconds: the clock Google Benchmark
// reads for every figure it times itself, for the figures timed by hand
// (UseManualTime), whose untimed set-up comes between rounds.
inline double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// What a span timed by hand between two reads of that clock counts besides
// its work: the median of many back-to-back reads, measured once. Each
// read is a system call, over a microsecond here, as long as a small
// floor: a hand-timed span subtracts it, or the floor would be mostly the
// clock.
inline double threadClockCost() {
  static const double cost = [] {
    std::vector<double> spans(2001);
    for (double& span : spans) {
      const double start = threadCpuSeconds();
      span = threadCpuSeconds() - start;
    }
    std::nth_element(spans.begin(), spans.begin() + spans.size() / 2, spans.end());
    return spans[spans.size() / 2];
  }();
  return cost;
}

// Writes `text` as C:\bench\<label>.zmd of the current root; its Windows path.
inline std::u16string putModelText(const std::string& label, const std::string& text) {
  std::string dir = zplat::rootDir() + "/fs/C/bench";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/" + label + ".zmd", std::ios::binary) << text;
  return u"C:\\bench\\" + std::u16string(label.begin(), label.end()) + u".zmd";
}

// The text of a host file; false when it cannot be read (a sample not built).
inline bool readHostText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

// A queue "ZELT <label>" whose driver's data file holds the model
// description at host path `modelPath`, opened; NULL when the description
// cannot be read or the queue not made.
//   access in: the rights asked for (0: the defaults, which may not change
//              printer data)
inline HANDLE sampleQueue(const std::string& label, const std::string& modelPath, DWORD access = 0) {
  std::string text;
  if (!readHostText(modelPath, text)) return nullptr;
  zplat::spooler::DriverSpec d;
  d.name = u"ZELT " + std::u16string(label.begin(), label.end());
  d.driverPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zeltgr.dll";
  d.dataFile = putModelText(label, text);
  d.configFile = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zeltui.dll";
  zplat::spooler::addDriver(d);
  zplat::spooler::PrinterSpec p;
  p.name = d.name;
  p.driverName = d.name;
  zplat::spooler::addPrinter(p);
  HANDLE h = nullptr;
  std::u16string queue = p.name;
  PRINTER_DEFAULTSW rights{nullptr, nullptr, access};
  return OpenPrinterW(queue.data(), &h, access ? &rights : nullptr) ? h : nullptr;
}

// The bytes of a file of the platform root (empty when it cannot be read).
inline std::vector<BYTE> rootFileBytes(const std::u16string& path) {
  std::vector<BYTE> out;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return out;
  BYTE chunk[65536];
  DWORD got = 0;
  while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) out.insert(out.end(), chunk, chunk + got);
  CloseHandle(h);
  return out;
}

// An application's record of this driver as the merge benchmarks hand it
// in: the context's own first 1,236 bytes with orientation, copies and paper
// changed.
inline std::vector<BYTE> applicationRecord(DrvContext* c) {
  std::vector<BYTE> app(c->devmode->bytes, c->devmode->bytes + kDmDevmodeSize);
  auto* dm = reinterpret_cast<DEVMODEW*>(app.data());
  dm->dmOrientation = 2;
  dm->dmCopies = 3;
  dm->dmPaperSize = 8;
  return app;
}

}  // namespace zelt::bench
