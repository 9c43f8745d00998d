// A queue with the built graphics library, the stand-in spool-side module
// and optionally the stand-in output filter, and a device on it driven
// through the GDI simulator: what the document, page and escape tests use.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "driver_install.h"
#include "driver_kit.h"
#include "fake_files.h"
#include "pdev/gr_pdev.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "stream_decoder.h"
#include "test_root.h"
#include "zplat/gdi_host.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace zelt::test {

namespace gdi = zplat::gdi;

inline std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The whole file, or "<missing>".
inline std::string ReadWhole(const std::u16string& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string out;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
  CloseHandle(h);
  return out;
}

inline void WriteWhole(const std::u16string& path, const std::string& bytes) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
  CloseHandle(h);
}

inline std::vector<std::string> Lines(const std::string& all) {
  std::vector<std::string> lines;
  if (all == "<missing>") return lines;
  size_t start = 0;
  for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(all.substr(start, nl - start));
  return lines;
}

// A log's lines with the variable parts cut: "entry" alone, and for writes
// "write" (consecutive writes collapse into one).
inline std::vector<std::string> Calls(const std::u16string& who) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(ReadWhole(zelt::fakes::logFile(who)))) {
    std::string entry = line.substr(0, line.find(' '));
    if (entry == "DrvSplWritePrinter" || entry == "Write") entry = "write";
    if (entry == "write" && !out.empty() && out.back() == "write") continue;
    out.push_back(entry);
  }
  return out;
}

inline void ClearFakes() {
  for (const std::u16string& who : {zelt::fakes::kModule, zelt::fakes::kFilter}) {
    DeleteFileW(zelt::fakes::logFile(who).c_str());
    DeleteFileW(zelt::fakes::controlFile(who).c_str());
  }
}

inline void SetFakeControl(const std::u16string& who, const char16_t* key, const char16_t* value) {
  CreateDirectoryW(zelt::fakes::kFolder.c_str(), nullptr);
  ASSERT_TRUE(WritePrivateProfileStringW(zelt::fakes::kControlSection.c_str(), key, value,
                                         zelt::fakes::controlFile(who).c_str()));
}

// The frame types of a stream in order (raw bytes end the walk: "raw").
inline std::string FrameTypes(const std::string& bytes, std::vector<std::string>* payloads = nullptr) {
  std::string out;
  size_t at = 0;
  while (at + 8 <= bytes.size()) {
    const auto type = static_cast<uint8_t>(bytes[at]);
    if (type < 0xF0 || bytes[at + 1] || bytes[at + 2] || bytes[at + 3]) return out + " raw";
    uint32_t len = 0;
    std::memcpy(&len, bytes.data() + at + 4, 4);
    if (at + 8 + len > bytes.size()) return out + " cut";
    char hex[8];
    std::snprintf(hex, sizeof hex, "%s%02X", out.empty() ? "" : " ", type);
    out += hex;
    if (payloads) payloads->push_back(bytes.substr(at + 8, len));
    at += 8 + len;
  }
  return at == bytes.size() ? out : out + " cut";
}

// A queue's DEVMODE (public and private part) with items changed, as an
// application would hand it over.
inline std::string QueueDevmodeWith(const std::u16string& queue, const std::vector<std::pair<WORD, uint64_t>>& items) {
  SysInitLocks();
  HANDLE h = nullptr;
  std::u16string n = queue;
  EXPECT_TRUE(OpenPrinterW(n.data(), &h, nullptr));
  DrvContext* ctx = CtxBuild(h, h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  std::string bytes;
  if (ctx) {
    for (auto [id, value] : items) ItemSetRaw(ctx, id, value);
    bytes.assign(reinterpret_cast<const char*>(ctx->devmode->bytes), 1236);
    CtxFree(ctx, 5);
  }
  CtxCacheFlush(1);
  ClosePrinter(h);
  SysDeleteLocks();
  return bytes;
}

// The queue: the driver with `model`, and in its folder "ZELTPLUG.ini"
// naming the stand-in filter when `filters` is given.
struct Queue {
  std::u16string name;

  static std::u16string driverFolderNoSlash() {
    std::u16string f = zelt::install::kDriverFolder;
    if (!f.empty() && f.back() == u'\\') f.pop_back();
    return f;
  }
  static std::u16string pluginIni() { return driverFolderNoSlash() + u"\\ZELTPLUG.ini"; }

  // Lists `installPaths` (relative to the driver folder; "" for a filter
  // without install path) as output filters.
  static void listFilters(const std::vector<std::string>& installPaths) {
    std::string ini = "[iZELTFilter]\r\nCount=" + std::to_string(installPaths.size()) + "\r\n";
    for (size_t i = 0; i < installPaths.size(); ++i)
      ini += "PluginID" + std::to_string(i) + "=f" + std::to_string(i) + "\r\n";
    for (size_t i = 0; i < installPaths.size(); ++i) {
      ini += "[f" + std::to_string(i) + "]\r\nName=Filter " + std::to_string(i) + "\r\n";
      // "-": a path too long to keep, so the filter has none.
      ini += "InstallPath=" + (installPaths[i] == "-" ? std::string(251, 'x') : installPaths[i]) + "\r\n";
    }
    WriteWhole(pluginIni(), ini);
  }
  static void noFilters() { DeleteFileW(pluginIni().c_str()); }
  static void installModule(const char* build) {
    std::string why;
    ASSERT_TRUE(zelt::install::copyIn(build, zelt::install::kDriverFolder + u"TV76C124.DLL", &why)) << why;
  }
  static void installFilter(const char* build, const std::string& relative) {
    std::string why;
    ASSERT_TRUE(zelt::install::copyIn(build, zelt::install::kDriverFolder + Widen(relative), &why)) << why;
  }

  // Installs the driver under `driverName` and adds the queue.
  void add(const std::u16string& queue, const std::u16string& driverName, const std::string& model) {
    name = queue;
    std::string why;
    ASSERT_TRUE(installDriver(driverName, model, u"ZELT1.ZMD", &why)) << why;
    zplat::spooler::PrinterSpec p;
    p.name = queue;
    p.driverName = driverName;
    ASSERT_TRUE(zplat::spooler::addPrinter(p, &why)) << why;
  }

  // Sets `key` of the queue's section in its per-printer ini.
  void setIni(const char16_t* key, const char16_t* value) const {
    SysInitLocks();
    HANDLE h = nullptr;
    std::u16string n = name;
    EXPECT_TRUE(OpenPrinterW(n.data(), &h, nullptr));
    DrvContext* ctx = CtxBuild(h, h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    if (ctx) {
      std::u16string ini = SfileGetPrinterIniPath(ctx);
      const std::u16string folder = ini.substr(0, ini.rfind(u'\\'));
      CreateDirectoryW(folder.c_str(), nullptr);
      EXPECT_TRUE(WritePrivateProfileStringW(n.c_str(), key, value, ini.c_str()))
          << std::string(ini.begin(), ini.end()) << " " << GetLastError();
      CtxFree(ctx, 5);
    }
    CtxCacheFlush(1);
    ClosePrinter(h);
    SysDeleteLocks();
  }

  // The queue's DEVMODE with items changed.
  std::string devmodeWith(const std::vector<std::pair<WORD, uint64_t>>& items) const {
    return QueueDevmodeWith(name, items);
  }
};

// A device on the queue, and the spooler job its documents belong to.
struct Device {
  gdi::Simulator sim;
  HANDLE spool = nullptr;  // the application's printer handle that holds the job
  DWORD job = 0;
  std::string why;

  bool open(const Queue& q, const std::string& devmode = {}) {
    if (!sim.loadDriver(q.name, &why)) return false;
    gdi::Simulator::PdevRequest req;
    req.withDevmode = !devmode.empty();
    req.devmode = devmode;
    return sim.enablePdev(req, &why) && sim.enableSurface(&why);
  }
  // A spooler job on the queue (data type "RAW" or an EMF type).
  DWORD startJob(const Queue& q, const std::u16string& document, const std::u16string& type = u"RAW") {
    std::u16string n = q.name, d = document, t = type;
    EXPECT_TRUE(OpenPrinterW(n.data(), &spool, nullptr));
    DOC_INFO_1W info{d.data(), nullptr, t.data()};
    job = StartDocPrinterW(spool, 1, reinterpret_cast<LPBYTE>(&info));
    EXPECT_NE(job, 0u);
    return job;
  }
  void endJob() {
    if (spool) {
      EndDocPrinter(spool);
      ClosePrinter(spool);
    }
    spool = nullptr;
  }
  ~Device() { endJob(); }

  SURFOBJ* so() const { return sim.surfaceObject(); }
  GrPdev* pdev() const { return reinterpret_cast<GrPdev*>(sim.pdev()); }
  BOOL startDoc(const char16_t* name, DWORD id) {
    std::u16string n = name ? name : u"";
    return sim.hookAs<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(so(), name ? n.data() : nullptr, id);
  }
  BOOL startPage() { return sim.hookAs<PFN_DrvStartPage>(INDEX_DrvStartPage)(so()); }
  BOOL sendPage() { return sim.hookAs<PFN_DrvSendPage>(INDEX_DrvSendPage)(so()); }
  BOOL endDoc() { return sim.hookAs<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(so(), 0); }
  ULONG escape(ULONG esc, ULONG cjIn, const void* in, ULONG cjOut, void* out) {
    return sim.hookAs<PFN_DrvEscape>(INDEX_DrvEscape)(so(), esc, cjIn, const_cast<void*>(in), cjOut, out);
  }
  // The bytes the module kept for the job.
  std::string moduleStream() const { return ReadWhole(zelt::fakes::streamFile(zelt::fakes::kModule, job)); }
  std::string filterStream() const { return ReadWhole(zelt::fakes::streamFile(zelt::fakes::kFilter, job)); }
};

}  // namespace zelt::test
