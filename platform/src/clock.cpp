// The clock (real, or the machine's fake tick and local time), time
// conversions, Sleep and the process and thread ids.
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "civiltime.h"
#include "root.h"
#include "zplat/host.h"
#include "zplat/winbase.h"
#include "zplat/winddi_time.h"

namespace {

// Windows counts from boot, suspended time included.
ULONGLONG hostTickMs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000 + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000;
}

int64_t hostUtcMs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Local and UTC milliseconds since 1970 as the machine sees them.
void nowMs(int64_t& local, int64_t& utc) {
  const auto ref = zplat::detail::machineRef();
  const zplat::MachineState& m = *ref;
  if (m.fakeLocalTimeMs != 0) {
    local = m.fakeLocalTimeMs;
    utc = local + static_cast<int64_t>(m.tzBias) * 60000;
    return;
  }
  utc = hostUtcMs();
  time_t secs = static_cast<time_t>(utc / 1000);
  struct tm tmv;
  long offset = ::localtime_r(&secs, &tmv) ? tmv.tm_gmtoff : 0;
  local = utc + static_cast<int64_t>(offset) * 1000;
}

// 100-ns intervals since 1601-01-01.
constexpr int64_t k100nsPerMs = 10000;

void toSystemTime(int64_t ms, LPSYSTEMTIME out) {
  if (!zplat::civil::fromUnixMs(ms, *out)) zplat::civil::fromUnixMs(0, *out);
}

}  // namespace

DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(GetTickCount64()); }

ULONGLONG WINAPI GetTickCount64(void) {
  const auto ref = zplat::detail::machineRef();
  const zplat::MachineState& m = *ref;
  if (m.fakeClock) return static_cast<ULONGLONG>(m.fakeTickWraps) << 32 | m.fakeTick;
  return hostTickMs();
}

void WINAPI Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    ::sched_yield();
    return;
  }
  if (dwMilliseconds == INFINITE) {
    for (;;) ::pause();
  }
  struct timespec ts;
  ts.tv_sec = dwMilliseconds / 1000;
  ts.tv_nsec = static_cast<long>(dwMilliseconds % 1000) * 1000000;
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  int64_t local, utc;
  nowMs(local, utc);
  toSystemTime(local, lpSystemTime);
}

void WINAPI EngQueryLocalTime(PENG_TIME_FIELDS ptf) {
  if (!ptf) return;
  SYSTEMTIME st;
  GetLocalTime(&st);
  *ptf = ENG_TIME_FIELDS{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds,
                         st.wDayOfWeek};
}

void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  int64_t local, utc;
  nowMs(local, utc);
  toSystemTime(utc, lpSystemTime);
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME ft) {
  int64_t local, utc;
  nowMs(local, utc);
  const uint64_t v = static_cast<uint64_t>(utc + zplat::civil::kEpochDelta1601Ms) * k100nsPerMs;
  ft->dwLowDateTime = static_cast<DWORD>(v);
  ft->dwHighDateTime = static_cast<DWORD>(v >> 32);
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  if (!st || !ft || !zplat::civil::valid(*st)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint64_t v = static_cast<uint64_t>(zplat::civil::toUnixMs(*st) + zplat::civil::kEpochDelta1601Ms) * k100nsPerMs;
  ft->dwLowDateTime = static_cast<DWORD>(v);
  ft->dwHighDateTime = static_cast<DWORD>(v >> 32);
  return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (!ft || !st || (ft->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint64_t v = static_cast<uint64_t>(ft->dwHighDateTime) << 32 | ft->dwLowDateTime;
  const int64_t ms = static_cast<int64_t>(v / k100nsPerMs) - zplat::civil::kEpochDelta1601Ms;
  if (!zplat::civil::fromUnixMs(ms, *st)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(::getpid()); }
DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(::syscall(SYS_gettid)); }
