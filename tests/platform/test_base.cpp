// Base calls: version, user, locale, clock, memory, critical sections and the
// last error. "doc": the documented Windows value; "observed": what Windows
// does where the documentation is silent.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "zplat/host.h"
#include "zplat/zplat.h"

static_assert(offsetof(OSVERSIONINFOEXW, wServicePackMajor) == 276);  // doc: the EX record extends the 276 bytes
static_assert(offsetof(OSVERSIONINFOEXW, wProductType) == 282);
static_assert(sizeof(CRITICAL_SECTION) >= 40);

namespace {
void setMachine(void (*f)(zplat::MachineState&)) {
  ASSERT_TRUE(zplat::updateMachine([f](zplat::MachineState& m) { f(m); }));
}
}  // namespace

// ---- Version -----------------------------------------------------------------------

TEST(Version, GetVersionExSizes) {
  setMachine([](zplat::MachineState& m) {
    m.osMajor = 6;
    m.osMinor = 1;
    m.osBuild = 7601;
    m.csdVersion = u"Service Pack 1";
    m.servicePackMajor = 1;
    m.suiteMask = 0x0110;
    m.productType = 1;
  });
  OSVERSIONINFOEXW ex;
  std::memset(&ex, 0xCC, sizeof ex);
  ex.dwOSVersionInfoSize = 284;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.dwMajorVersion, 6u);
  EXPECT_EQ(ex.dwMinorVersion, 1u);
  EXPECT_EQ(ex.dwBuildNumber, 7601u);
  EXPECT_EQ(ex.dwPlatformId, 2u);  // doc: VER_PLATFORM_WIN32_NT
  EXPECT_EQ(std::u16string(ex.szCSDVersion), u"Service Pack 1");
  EXPECT_EQ(ex.wServicePackMajor, 1);
  EXPECT_EQ(ex.wSuiteMask, 0x0110);
  EXPECT_EQ(ex.wProductType, 1);

  // The plain record: the bytes past 276 are not touched.
  std::memset(&ex, 0xCC, sizeof ex);
  ex.dwOSVersionInfoSize = 276;
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.dwMajorVersion, 6u);
  EXPECT_EQ(ex.wServicePackMajor, 0xCCCC);

  for (DWORD size : {0u, 275u, 277u, 283u, 285u, 148u}) {
    ex.dwOSVersionInfoSize = size;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex))) << size;
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER) << size;  // doc
  }
}

TEST(Version, VerSetConditionMaskKeepsEachType) {
  ULONGLONG mask = 0;
  mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_SUITENAME, VER_OR);
  mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_EQUAL);  // a later call replaces
  EXPECT_EQ(VerSetConditionMask(mask, 0, VER_EQUAL), mask);          // nothing to set
  EXPECT_EQ(VerSetConditionMask(mask, VER_MINORVERSION, 0), mask);
  // Each type keeps its own condition: checked through VerifyVersionInfoW below.
}

struct VerifyCase {
  const char* name;
  DWORD types;
  BYTE cond;       // for every type except the suite
  BYTE suiteCond;  // VER_AND / VER_OR when VER_SUITENAME is asked
  DWORD major, minor;
  WORD spMajor, spMinor;
  WORD suite;
  BYTE product;
  bool pass;
};

TEST(Version, VerifyVersionInfoTable) {
  // The machine: 6.1 SP1.0, build 7601, a workstation with Terminal Services.
  setMachine([](zplat::MachineState& m) {
    m.osMajor = 6;
    m.osMinor = 1;
    m.osBuild = 7601;
    m.servicePackMajor = 1;
    m.servicePackMinor = 0;
    m.suiteMask = VER_SUITE_TERMINAL | VER_SUITE_SINGLEUSERTS;
    m.productType = VER_NT_WORKSTATION;
  });
  const DWORD kVer = VER_MAJORVERSION | VER_MINORVERSION;
  const DWORD kVerSp = kVer | VER_SERVICEPACKMAJOR | VER_SERVICEPACKMINOR;
  // All doc: the hierarchy of the remarks of VerifyVersionInfo.
  const VerifyCase cases[] = {
      {">= 6.1", kVer, VER_GREATER_EQUAL, 0, 6, 1, 0, 0, 0, 0, true},
      {">= 6.0", kVer, VER_GREATER_EQUAL, 0, 6, 0, 0, 0, 0, 0, true},
      {">= 5.2: minor below is fine", kVer, VER_GREATER_EQUAL, 0, 5, 2, 0, 0, 0, 0, true},
      {">= 6.2", kVer, VER_GREATER_EQUAL, 0, 6, 2, 0, 0, 0, 0, false},
      {">= 10.0", kVer, VER_GREATER_EQUAL, 0, 10, 0, 0, 0, 0, 0, false},
      {"> 6.1", kVer, VER_GREATER, 0, 6, 1, 0, 0, 0, 0, false},
      {"== 6.1", kVer, VER_EQUAL, 0, 6, 1, 0, 0, 0, 0, true},
      {"< 6.2", kVer, VER_LESS, 0, 6, 2, 0, 0, 0, 0, true},
      {">= 6.1 SP1", kVerSp, VER_GREATER_EQUAL, 0, 6, 1, 1, 0, 0, 0, true},
      {">= 6.1 SP2", kVerSp, VER_GREATER_EQUAL, 0, 6, 1, 2, 0, 0, 0, false},
      {">= 6.0 SP2: SP of an older version", kVerSp, VER_GREATER_EQUAL, 0, 6, 0, 2, 0, 0, 0, true},
      {">= SP1.1", VER_SERVICEPACKMAJOR | VER_SERVICEPACKMINOR, VER_GREATER_EQUAL, 0, 0, 0, 1, 1, 0, 0, false},
      {"suite AND present", VER_SUITENAME, 0, VER_AND, 0, 0, 0, 0, VER_SUITE_TERMINAL | VER_SUITE_SINGLEUSERTS, 0,
       true},
      {"suite AND one missing", VER_SUITENAME, 0, VER_AND, 0, 0, 0, 0, VER_SUITE_TERMINAL | VER_SUITE_ENTERPRISE, 0,
       false},
      {"suite OR one present", VER_SUITENAME, 0, VER_OR, 0, 0, 0, 0, VER_SUITE_TERMINAL | VER_SUITE_ENTERPRISE, 0,
       true},
      {"suite OR none present", VER_SUITENAME, 0, VER_OR, 0, 0, 0, 0, VER_SUITE_ENTERPRISE | VER_SUITE_DATACENTER, 0,
       false},
      {"workstation", VER_PRODUCT_TYPE, VER_EQUAL, 0, 0, 0, 0, 0, 0, VER_NT_WORKSTATION, true},
      {"server", VER_PRODUCT_TYPE, VER_EQUAL, 0, 0, 0, 0, 0, 0, VER_NT_SERVER, false},
      {"version and suite", kVer | VER_SUITENAME, VER_GREATER_EQUAL, VER_AND, 6, 0, 0, 0, VER_SUITE_TERMINAL, 0,
       true},
  };
  for (const VerifyCase& c : cases) {
    SCOPED_TRACE(c.name);
    OSVERSIONINFOEXW want{};
    want.dwOSVersionInfoSize = sizeof want;
    want.dwMajorVersion = c.major;
    want.dwMinorVersion = c.minor;
    want.wServicePackMajor = c.spMajor;
    want.wServicePackMinor = c.spMinor;
    want.wSuiteMask = c.suite;
    want.wProductType = c.product;
    ULONGLONG mask = 0;
    for (DWORD t = 1; t <= VER_PRODUCT_TYPE; t <<= 1)
      if (c.types & t) mask = VerSetConditionMask(mask, t, t == VER_SUITENAME ? c.suiteCond : c.cond);
    SetLastError(0);
    EXPECT_EQ(VerifyVersionInfoW(&want, c.types, mask) != FALSE, c.pass);
    if (!c.pass) {
      EXPECT_EQ(GetLastError(), ERROR_OLD_WIN_VERSION);  // doc
    }
  }

  // Bad arguments fail with something other than ERROR_OLD_WIN_VERSION (doc).
  OSVERSIONINFOEXW want{};
  want.dwOSVersionInfoSize = sizeof want;
  SetLastError(0);
  EXPECT_FALSE(VerifyVersionInfoW(&want, VER_MAJORVERSION, 0));  // no condition
  EXPECT_NE(GetLastError(), ERROR_OLD_WIN_VERSION);
  EXPECT_NE(GetLastError(), 0u);
}

TEST(Version, DefaultMachineIsAWorkstationWithTerminalSuite) {
  OSVERSIONINFOEXW want{};
  want.dwOSVersionInfoSize = sizeof want;
  want.wSuiteMask = VER_SUITE_TERMINAL;
  EXPECT_TRUE(VerifyVersionInfoW(&want, VER_SUITENAME, VerSetConditionMask(0, VER_SUITENAME, VER_AND)));  // doc
  want.wSuiteMask = VER_SUITE_SINGLEUSERTS;
  EXPECT_TRUE(VerifyVersionInfoW(&want, VER_SUITENAME, VerSetConditionMask(0, VER_SUITENAME, VER_AND)));
}

// ---- User, computer, locale ----------------------------------------------------------

TEST(User, GetUserNameSizes) {
  setMachine([](zplat::MachineState& m) { m.userName = u"Jörg"; });
  WCHAR buf[8];
  DWORD n = 5;  // exact fit: four characters and the NUL
  ASSERT_TRUE(GetUserNameW(buf, &n));
  EXPECT_EQ(n, 5u);  // doc: characters copied, the NUL included
  EXPECT_EQ(std::u16string(buf), u"Jörg");

  n = 4;
  SetLastError(0);
  EXPECT_FALSE(GetUserNameW(buf, &n));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);  // doc
  EXPECT_EQ(n, 5u);                                      // doc: the size needed

  setMachine([](zplat::MachineState& m) { m.userName = std::u16string(UNLEN, u'u'); });
  WCHAR big[UNLEN + 1];
  n = UNLEN + 1;  // doc: UNLEN + 1 always fits
  EXPECT_TRUE(GetUserNameW(big, &n));
  EXPECT_EQ(n, UNLEN + 1u);
}

TEST(User, GetComputerNameSizes) {
  setMachine([](zplat::MachineState& m) { m.computerName = u"PRINTHOST"; });
  WCHAR buf[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD n = 9;
  SetLastError(0);
  EXPECT_FALSE(GetComputerNameW(buf, &n));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);  // doc
  EXPECT_EQ(n, 10u);                                 // doc: needed, NUL included
  n = 10;
  ASSERT_TRUE(GetComputerNameW(buf, &n));
  EXPECT_EQ(n, 9u);  // doc: copied, NUL excluded
  EXPECT_EQ(std::u16string(buf), u"PRINTHOST");
}

struct LocaleCase {
  LCID lcid;
  DWORD type;
  const char16_t* text;
};

TEST(Locale, GetLocaleInfoTable) {
  setMachine([](zplat::MachineState& m) {
    m.userLcid = 0x0407;
    m.country = 41;  // the machine's own setting wins for the user locale
  });
  EXPECT_EQ(GetUserDefaultLCID(), 0x0407u);
  EXPECT_EQ(GetUserDefaultLangID(), 0x0407);
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0409u);

  const LocaleCase cases[] = {
      {LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, u"41"},
      {LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, u","},    // doc: German
      {LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, u"1"},  // doc: en-US
      {LOCALE_SYSTEM_DEFAULT, LOCALE_SDECIMAL, u"."},
      {0x0809, LOCALE_ICOUNTRY, u"44"},  // doc
      {0x0411, LOCALE_ICOUNTRY, u"81"},  // doc
      {0x0411, LOCALE_IDEFAULTANSICODEPAGE, u"932"},
      {0x040C, LOCALE_SDECIMAL, u","},  // doc: French
      {0x0409, LOCALE_SDECIMAL | LOCALE_NOUSEROVERRIDE, u"."},
  };
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(c.lcid);
    const int len = static_cast<int>(std::u16string(c.text).size()) + 1;
    EXPECT_EQ(GetLocaleInfoW(c.lcid, c.type, nullptr, 0), len);  // doc: size query, NUL included
    WCHAR buf[16];
    EXPECT_EQ(GetLocaleInfoW(c.lcid, c.type, buf, 16), len);
    EXPECT_EQ(std::u16string(buf), c.text);
  }

  WCHAR buf[4];
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 2), 0);  // "41" needs 3
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);                         // doc
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x7777, buf, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);  // doc

  DWORD number = 0;
  EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&number), 2),
            2);  // doc: sizeof(DWORD) / sizeof(WCHAR)
  EXPECT_EQ(number, 81u);
}

// ---- Clock and time ---------------------------------------------------------------------

TEST(Clock, FakeTickWrapsAt32Bits) {
  ASSERT_TRUE(zplat::clock::setTick(0xFFFFFFF0u));
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
  ASSERT_TRUE(zplat::clock::advance(0x0F));
  EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu);
  ASSERT_TRUE(zplat::clock::advance(0x11));
  EXPECT_EQ(GetTickCount(), 0x00000010u);  // doc: wraps to zero after 49.7 days
  EXPECT_EQ(GetTickCount64(), 0x100000010ull);  // doc: the 64-bit count does not wrap
  // Code that measures with unsigned subtraction still sees 0x20 ms.
  EXPECT_EQ(static_cast<DWORD>(GetTickCount() - 0xFFFFFFF0u), 0x20u);
}

TEST(Clock, RealTickMovesForward) {
  ASSERT_TRUE(zplat::clock::useRealClock());
  const ULONGLONG a = GetTickCount64();
  Sleep(20);
  const ULONGLONG b = GetTickCount64();
  EXPECT_GE(b - a, 20u);
}

TEST(Clock, FakeLocalTimeAndUtc) {
  SYSTEMTIME st{2024, 2, 0, 29, 23, 59, 30, 250};  // a leap day, late evening
  ASSERT_TRUE(zplat::clock::setLocalTime(st));
  setMachine([](zplat::MachineState& m) { m.tzBias = -60; });  // UTC+1
  SYSTEMTIME local, utc;
  GetLocalTime(&local);
  GetSystemTime(&utc);
  EXPECT_EQ(local.wYear, 2024);
  EXPECT_EQ(local.wMonth, 2);
  EXPECT_EQ(local.wDay, 29);
  EXPECT_EQ(local.wDayOfWeek, 4);  // doc: 2024-02-29 was a Thursday
  EXPECT_EQ(local.wHour, 23);
  EXPECT_EQ(local.wMilliseconds, 250);
  EXPECT_EQ(utc.wHour, 22);  // UTC = local + bias

  ASSERT_TRUE(zplat::clock::advance(30 * 1000));  // the fake local time moves with the tick
  GetLocalTime(&local);
  EXPECT_EQ(local.wMonth, 3);
  EXPECT_EQ(local.wDay, 1);
  EXPECT_EQ(local.wHour, 0);
  EXPECT_EQ(local.wSecond, 0);

  FILETIME ft, fromSt;
  GetSystemTimeAsFileTime(&ft);
  GetSystemTime(&utc);
  ASSERT_TRUE(SystemTimeToFileTime(&utc, &fromSt));
  EXPECT_EQ(ft.dwLowDateTime, fromSt.dwLowDateTime);
  EXPECT_EQ(ft.dwHighDateTime, fromSt.dwHighDateTime);
}

TEST(Clock, SystemTimeFileTimeConversions) {
  struct Case {
    SYSTEMTIME st;
    ULONGLONG ft;
  };
  const Case cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},                     // doc: FILETIME's origin (a Monday)
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},  // doc: the Unix epoch
      {{2000, 3, 5, 3, 12, 30, 15, 999}, 125965602159990000ull},     // a Friday in a leap year
      {{30827, 12, 5, 31, 23, 59, 59, 999}, 0x7FFF35F4F06C58F0ull},  // doc: the last year SYSTEMTIME takes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.st.wYear);
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ(static_cast<ULONGLONG>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime, c.ft);
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(std::memcmp(&back, &c.st, sizeof back), 0);  // the day of the week included
  }

  const SYSTEMTIME bad[] = {
      {1600, 12, 0, 31, 0, 0, 0, 0}, {2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0},
      {2024, 1, 0, 0, 0, 0, 0, 0},   {2024, 1, 0, 1, 24, 0, 0, 0}, {2024, 1, 0, 1, 0, 0, 0, 1000},
  };
  for (const SYSTEMTIME& st : bad) {
    FILETIME ft;
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  FILETIME negative{0, 0x80000000u};
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&negative, &st));  // doc: must be below 0x8000000000000000
}

// ---- Memory -------------------------------------------------------------------------------

TEST(Memory, GlobalFixedZeroFilled) {
  HGLOBAL h = GlobalAlloc(GPTR, 100);
  ASSERT_NE(h, nullptr);
  const auto* p = static_cast<const unsigned char*>(h);  // doc: a fixed block's handle is its address
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(GlobalLock(h), h);
  EXPECT_EQ(GlobalSize(h), 100u);
  EXPECT_EQ(GlobalFree(h), nullptr);  // doc: NULL on success
}

TEST(Memory, GlobalMovableLocks) {
  HGLOBAL h = GlobalAlloc(GHND, 16);
  ASSERT_NE(h, nullptr);
  auto* p = static_cast<char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), h);  // doc: a movable block's handle is not its address
  EXPECT_EQ(p[15], 0);
  std::strcpy(p, "kept");
  EXPECT_EQ(GlobalLock(h), p);  // locked twice
  EXPECT_TRUE(GlobalUnlock(h));  // doc: still locked
  SetLastError(1);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));  // doc: unlocked
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);  // doc
  EXPECT_STREQ(static_cast<char*>(GlobalLock(h)), "kept");
  GlobalUnlock(h);
  EXPECT_EQ(GlobalSize(h), 16u);
  EXPECT_EQ(GlobalFree(h), nullptr);

  // A freed or foreign handle is refused, never passed to free(); test
  // programs make it abort instead.
  zplat::memory::abortOnBadFree(false);
  SetLastError(0);
  EXPECT_EQ(GlobalFree(h), h);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  zplat::memory::abortOnBadFree(true);
  EXPECT_DEATH(GlobalFree(h), "double free");
  int local = 0;
  EXPECT_EQ(GlobalLock(&local), nullptr);
}

// Thousands of blocks of mixed kinds, freed in an order that leaves holes
// inside runs of the handle table and grows it several times: every live
// block keeps its size and bytes, and every freed one is refused.
TEST(Memory, ManyBlocksFreedOutOfOrderStayTracked) {
  constexpr int kBlocks = 5000;
  std::vector<HGLOBAL> handles(kBlocks);
  for (int i = 0; i < kBlocks; ++i) {
    handles[i] = GlobalAlloc(i % 7 == 0 ? GHND : GPTR, static_cast<SIZE_T>(1 + i % 61));
    ASSERT_NE(handles[i], nullptr) << i;
    auto* p = static_cast<unsigned char*>(GlobalLock(handles[i]));
    ASSERT_NE(p, nullptr) << i;
    p[0] = static_cast<unsigned char>(i);
    GlobalUnlock(handles[i]);
  }
  auto freed = [](int i) { return i % 3 == 1 || (i / 100) % 2 == 0; };
  for (int i = kBlocks - 1; i >= 0; --i) {
    if (freed(i)) {
      ASSERT_EQ(GlobalFree(handles[i]), nullptr) << i;
    }
  }
  zplat::memory::abortOnBadFree(false);
  for (int i = 0; i < kBlocks; ++i) {
    if (freed(i)) {
      EXPECT_EQ(GlobalSize(handles[i]), 0u) << i;
      EXPECT_EQ(GlobalFree(handles[i]), handles[i]) << i;
      continue;
    }
    EXPECT_EQ(GlobalSize(handles[i]), static_cast<SIZE_T>(1 + i % 61)) << i;
    auto* p = static_cast<unsigned char*>(GlobalLock(handles[i]));
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(p[0], static_cast<unsigned char>(i)) << i;
    GlobalUnlock(handles[i]);
    EXPECT_EQ(GlobalFree(handles[i]), nullptr) << i;
  }
  zplat::memory::abortOnBadFree(true);
}

TEST(Memory, AllocFaultPoint) {
  zplat::faults::arm("alloc", 1, 2);  // the 2nd and 3rd allocations fail
  HGLOBAL first = GlobalAlloc(GMEM_FIXED, 8);
  EXPECT_NE(first, nullptr);
  SetLastError(0);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 8), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);  // doc
  SetLastError(0);
  EXPECT_EQ(LocalAlloc(LPTR, 8), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  HLOCAL after = LocalAlloc(LMEM_FIXED, 8);
  EXPECT_NE(after, nullptr);
  zplat::faults::clear();
  EXPECT_EQ(GlobalFree(first), nullptr);
  EXPECT_EQ(LocalFree(after), nullptr);

  zplat::faults::arm("alloc");
  EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, 8), nullptr);
  zplat::faults::clear();
  void* p = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 8);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<char*>(p)[7], 0);
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, p), 8u);
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, p));
}

// ---- Critical sections -------------------------------------------------------------------

TEST(CriticalSection, RecursiveAndExclusive) {
  CRITICAL_SECTION cs;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);  // doc: the owner may enter again
  EXPECT_TRUE(TryEnterCriticalSection(&cs));

  auto otherThreadGetsIn = [&] {
    bool got = false;
    std::thread t([&] {
      got = TryEnterCriticalSection(&cs);
      if (got) LeaveCriticalSection(&cs);
    });
    t.join();
    return got;
  };
  EXPECT_FALSE(otherThreadGetsIn());
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(otherThreadGetsIn());  // doc: one Leave per Enter
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(otherThreadGetsIn());
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, CreationFaultPoint) {
  CRITICAL_SECTION cs;
  zplat::faults::arm("critsec");
  SetLastError(0);
  EXPECT_FALSE(InitializeCriticalSectionAndSpinCount(&cs, 0));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 0));  // armed for one call
  zplat::faults::clear();
  DeleteCriticalSection(&cs);
}

// ---- Last error, process and thread -------------------------------------------------------

TEST(LastError, PerThread) {
  std::atomic<int> stage{0};
  DWORD seenA = 0, seenB = 0;
  std::thread a([&] {
    SetLastError(111);
    stage = 1;
    while (stage != 2) std::this_thread::yield();
    seenA = GetLastError();
  });
  std::thread b([&] {
    while (stage != 1) std::this_thread::yield();
    SetLastError(222);  // after a set its own
    stage = 2;
    seenB = GetLastError();
  });
  a.join();
  b.join();
  EXPECT_EQ(seenA, 111u);
  EXPECT_EQ(seenB, 222u);
}

TEST(LastError, SharedWithAnotherModule) {
  void* lib = dlopen(LASTERROR_PEER_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto set = reinterpret_cast<void (*)(DWORD)>(dlsym(lib, "zeltPeerSetLastError"));
  ASSERT_NE(set, nullptr);
  SetLastError(0);
  set(1234);
  EXPECT_EQ(GetLastError(), 1234u);  // one value per thread for every module
  EngSetLastError(77);
  EXPECT_EQ(GetLastError(), 77u);
  dlclose(lib);
}

TEST(Process, Ids) {
  EXPECT_NE(GetCurrentProcessId(), 0u);
  const DWORD main = GetCurrentThreadId();
  DWORD other = main;
  std::thread t([&] { other = GetCurrentThreadId(); });
  t.join();
  EXPECT_NE(other, main);
  EXPECT_EQ(GetCurrentThreadId(), main);
}
