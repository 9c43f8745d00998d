// Whether the driver runs under terminal services. On a 5.2 server and on
// version 6 and later the version service's terminal suite is set on nearly
// every machine, so the maker's probe library in the driver folder decides
// there.
#include <atomic>
#include <cstring>
#include <mutex>

#include "settings/kept_slot.h"
#include "settings/sys_env.h"
#include "zplat/change_stamp.h"

namespace {

constexpr size_t kPathUnits = 260;
constexpr WCHAR kProbeName[] = u"TV00C150.dll";
constexpr char kProbeExport[] = "_IsTSE_WMICOM_ZELT_Printer_Driver";

// 0 not asked yet, 1 yes, 2 no; shared by both cached tests. Racing threads
// compute the same answer.
std::atomic<int> g_terminal{0};

bool IsAbsolutePath(const WCHAR* p) {
  return (p[0] && p[1] == u':' && p[2] == u'\\') || (p[0] == u'\\' && p[1] == u'\\');
}

// The probe's full path: the folder of the driver file with its trailing
// backslash, then the probe's name, into path[260]. Only an absolute driver
// path qualifies: a bare name would let the loader's search order pick up
// any library of that name.
//   driver  in: the queue's DRIVER_INFO_3, or NULL to ask the spooler
bool ProbePath(HANDLE printer, const DRIVER_INFO_3W* driver, WCHAR* path) {
  DRIVER_INFO_3W* fetched = nullptr;
  if (!driver) {
    fetched = static_cast<DRIVER_INFO_3W*>(SysGetDriverInfo(printer, 3));
    driver = fetched;
  }
  bool ok = false;
  const WCHAR* file = driver ? driver->pDriverPath : nullptr;
  if (file && IsAbsolutePath(file)) {
    size_t len = zplat::wstr::u16nlen(file, kPathUnits);
    size_t folder = 0;  // units up to and including the last backslash
    for (size_t i = 0; i < len; ++i)
      if (file[i] == u'\\') folder = i + 1;
    size_t nameLen = sizeof kProbeName / sizeof kProbeName[0];  // with its NUL
    if (len < kPathUnits && folder > 0 && folder + nameLen <= kPathUnits) {
      std::memcpy(path, file, folder * sizeof(WCHAR));
      std::memcpy(path + folder, kProbeName, nameLen * sizeof(WCHAR));
      ok = true;
    }
  }
  SysFreeBlock(fetched);
  return ok;
}

// The probe's answer is a property of the machine, which cannot change while
// the driver runs; what can change is the probe file itself (a driver
// update replaces it). Every entry point asks (the per-user check among
// them, a page start too), and a load and unload of the library costs
// tens of times what the rest of the check does. So the answer is kept per
// probe file with the file's size, write time and creation time, and the
// file is loaded again whenever any of them differs: a probe another
// process replaced or removed since is asked at the next test. A file
// written within kRacyUnits of the answer is not kept: the file system's
// clock may not have moved between two writes that close together. Inside
// a read pass the path's change stamp answers first: while it comes back as
// it was before the look that kept the answer, nothing on the way to the
// probe changed and the file is not looked at.
struct ProbeFingerprint {
  DWORD sizeLow = 0, sizeHigh = 0;
  FILETIME write = {}, creation = {};
  bool operator==(const ProbeFingerprint& o) const {
    return sizeLow == o.sizeLow && sizeHigh == o.sizeHigh && write.dwLowDateTime == o.write.dwLowDateTime &&
           write.dwHighDateTime == o.write.dwHighDateTime && creation.dwLowDateTime == o.creation.dwLowDateTime &&
           creation.dwHighDateTime == o.creation.dwHighDateTime;
  }
};
struct ProbeAnswer {
  WCHAR path[kPathUnits] = {};
  ProbeFingerprint file;
  ULONGLONG stamp = 0;  // the path's change stamp before the look (0: none)
  int answer = 0;
  bool absent = false;  // nothing lay at the path: only the stamp can answer
};
constexpr int kProbeAnswers = 4;  // one driver folder per driver installed
constexpr ULONGLONG kRacyUnits = 1000000;  // 100 ms in FILETIME units
std::mutex g_probeLock;
ProbeAnswer g_probeAnswers[kProbeAnswers];
int g_probeNext = 0;

// The same probe path, whatever the case of its letters.
bool SamePath(const WCHAR* a, const WCHAR* b) { return lstrcmpiW(a, b) == 0; }

ULONGLONG Units(const FILETIME& t) { return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// The probe file's fingerprint; false when it cannot be read (then nothing
// is kept and the loader decides). `absent` says that nothing lies at the
// path, nor its folder: no load could find a library there either.
bool FingerprintProbe(const WCHAR* path, ProbeFingerprint* out, bool* absent) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  *absent = false;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &d)) {
    const DWORD error = GetLastError();
    *absent = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return false;
  }
  if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  out->sizeLow = d.nFileSizeLow;
  out->sizeHigh = d.nFileSizeHigh;
  out->write = d.ftLastWriteTime;
  out->creation = d.ftCreationTime;
  return true;
}

// The answer kept for `path` with fingerprint `now`; a hit takes `stamp`
// (taken before the fingerprint) as the answer's change stamp.
bool KnownAnswer(const WCHAR* path, const ProbeFingerprint& now, ULONGLONG stamp, int* answer) {
  std::lock_guard<std::mutex> lock(g_probeLock);
  for (ProbeAnswer& a : g_probeAnswers)
    if (a.path[0] && !a.absent && SamePath(a.path, path) && a.file == now) {
      a.stamp = stamp;
      *answer = a.answer;
      return true;
    }
  return false;
}

// The answer kept for `path` while its change stamp comes back as it was
// before the look that kept it: nothing on the way to the probe changed, so
// neither its fingerprint nor the answer did.
bool KnownAnswerByStamp(const WCHAR* path, ULONGLONG stamp, int* answer) {
  if (stamp == 0) return false;
  std::lock_guard<std::mutex> lock(g_probeLock);
  for (const ProbeAnswer& a : g_probeAnswers)
    if (a.path[0] && a.stamp == stamp && SamePath(a.path, path)) {
      *answer = a.answer;
      return true;
    }
  return false;
}

void KeepAnswer(const WCHAR* path, const ProbeFingerprint& then, ULONGLONG stamp, int answer, bool absent) {
  if (!absent) {
    FILETIME nowTime;
    GetSystemTimeAsFileTime(&nowTime);
    const ULONGLONG now = Units(nowTime);
    if (Units(then.write) + kRacyUnits > now || Units(then.creation) + kRacyUnits > now) return;
  }
  std::lock_guard<std::mutex> lock(g_probeLock);
  ProbeAnswer* slot =
      &KeptSlot(g_probeAnswers, g_probeNext, [&](const ProbeAnswer& a) { return a.path[0] && SamePath(a.path, path); });
  lstrcpynW(slot->path, path, kPathUnits);
  slot->file = then;
  slot->stamp = stamp;
  slot->answer = answer;
  slot->absent = absent;
}

// Loads the probe by its full path, asks it once and unloads it. A probe
// that cannot be found, loaded or asked means no terminal server.
int AskProbe(HANDLE printer, const DRIVER_INFO_3W* driver) {
  auto* path = static_cast<WCHAR*>(SysAllocZero(kPathUnits * sizeof(WCHAR)));
  if (!path) return 0;
  int answer = 0;
  if (ProbePath(printer, driver, path)) {
    // Taken before the load: a probe replaced after it gives another
    // fingerprint, so the next test loads it again.
    // A probe that is not there answers no at once: a machine without one
    // would otherwise send the loader looking for it at every entry point.
    const ULONGLONG stamp = zplat_PathChangeStamp(path, FALSE);
    ProbeFingerprint before;
    bool absent = false;
    bool fingerprinted = false;
    if (!KnownAnswerByStamp(path, stamp, &answer) &&
        !((fingerprinted = FingerprintProbe(path, &before, &absent)) && KnownAnswer(path, before, stamp, &answer)) &&
        !absent) {
      HMODULE probe = LoadLibraryW(path);
      if (probe) {
        FARPROC isTerminal = GetProcAddress(probe, kProbeExport);
        if (isTerminal && isTerminal() == 1) answer = 1;
        FreeLibrary(probe);
      }
      if (fingerprinted) KeepAnswer(path, before, stamp, answer, false);
    } else if (absent && stamp != 0) {
      // A missing probe has no fingerprint to compare, but its absence
      // holds while the path's change stamp stays: the per-user check and
      // the page start ask again within one pass without a look on disk.
      KeepAnswer(path, before, stamp, 0, true);
    }
  }
  SysFreeBlock(path);
  return answer;
}

int AskVersionService(void) {
  OSVERSIONINFOEXW v;
  std::memset(&v, 0, sizeof v);
  v.dwOSVersionInfoSize = sizeof v;
  v.wSuiteMask = VER_SUITE_TERMINAL;
  ULONGLONG condition = VerSetConditionMask(0, VER_SUITENAME, VER_AND);
  return VerifyVersionInfoW(&v, VER_SUITENAME, condition) ? 1 : 0;
}

int Cached(HANDLE printer, const DRIVER_INFO_3W* driver) {
  int known = g_terminal.load(std::memory_order_relaxed);
  if (known) return known == 1 ? 1 : 0;
  int yes = SysIsTerminalServerForDriver(printer, driver);
  g_terminal.store(yes ? 1 : 2, std::memory_order_relaxed);
  return yes;
}

}  // namespace

int SysIsTerminalServer(HANDLE printer) { return SysIsTerminalServerForDriver(printer, nullptr); }

int SysIsTerminalServerForDriver(HANDLE printer, const DRIVER_INFO_3W* driver) {
  if (SysIsServer2003OrLater() && printer) return AskProbe(printer, driver);
  return AskVersionService();
}

int SysIsTerminalServerCached(HANDLE printer) { return Cached(printer, nullptr); }

int SysIsTerminalServerForDriverCached(HANDLE printer, const DRIVER_INFO_3W* driver) {
  return Cached(printer, driver);
}

void SysForgetTerminalServerAnswers(void) {
  g_terminal.store(0, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(g_probeLock);
  for (ProbeAnswer& a : g_probeAnswers) a = ProbeAnswer{};
  g_probeNext = 0;
}
