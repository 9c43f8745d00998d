// Base services: the thread's last error, memory blocks, critical sections,
// version, user, locale and clock queries.
//
// Deviations from Windows are written beside the call they concern.
#pragma once

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"

// ---- Last error ----------------------------------------------------------
// One value per thread, shared by every module of the process.
ZPLAT_API void WINAPI SetLastError(DWORD dwErrCode);
ZPLAT_API DWORD WINAPI GetLastError(void);
ZPLAT_API void WINAPI EngSetLastError(ULONG iError);
ZPLAT_API ULONG WINAPI EngGetLastError(void);

// ---- Memory blocks ---------------------------------------------------------
// Every allocation passes the "alloc" fault point: an armed point fails the
// call with NULL and ERROR_NOT_ENOUGH_MEMORY.
// A GMEM_FIXED block's handle is its address. A GMEM_MOVEABLE block has a
// separate handle that GlobalLock turns into the address; the block never
// actually moves. Local* is the same allocator (LMEM_* share the values).
// Deviation: a handle the layer did not hand out (or one already freed) is
// refused with ERROR_INVALID_HANDLE rather than corrupting the heap.
// GlobalUnlock on a fixed block returns FALSE with NO_ERROR (the block is
// never "locked").
ZPLAT_API HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
ZPLAT_API LPVOID WINAPI GlobalLock(HGLOBAL hMem);
ZPLAT_API BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
ZPLAT_API SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
ZPLAT_API HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);  // NULL on success
ZPLAT_API HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
ZPLAT_API LPVOID WINAPI LocalLock(HLOCAL hMem);
ZPLAT_API BOOL WINAPI LocalUnlock(HLOCAL hMem);
ZPLAT_API SIZE_T WINAPI LocalSize(HLOCAL hMem);
ZPLAT_API HLOCAL WINAPI LocalFree(HLOCAL hMem);  // NULL on success
// One process heap; HeapCreate is not provided. HeapAlloc does not set the
// last error when it fails (doc).
ZPLAT_API HANDLE WINAPI GetProcessHeap(void);
ZPLAT_API LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
ZPLAT_API BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
ZPLAT_API SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);

// ---- Virtual memory ------------------------------------------------------------
// Regions of whole pages (docs/platform-memory.md). Only MEM_RESERVE |
// MEM_COMMIT together (or MEM_COMMIT alone, which reserves too) with
// PAGE_READWRITE or PAGE_READONLY; the pages are zero-filled. A requested
// base is rounded down to the 64 KB allocation granularity and must be free
// over the whole size: a base that any mapping of the process takes fails
// with ERROR_INVALID_ADDRESS (Windows does the same). NULL lets the layer
// choose. The "alloc" fault point fails the call with NULL and
// ERROR_NOT_ENOUGH_MEMORY.
// VirtualFree: only MEM_RELEASE with dwSize 0 and the base VirtualAlloc
// returned; anything else fails with ERROR_INVALID_PARAMETER (a base the
// layer did not hand out: ERROR_INVALID_ADDRESS). Deviation: MEM_DECOMMIT is
// not provided.
ZPLAT_API LPVOID WINAPI VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect);
ZPLAT_API BOOL WINAPI VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType);

// ---- Critical sections -------------------------------------------------------
// The record holds a recursive host mutex; the Windows fields (LockCount,
// OwningThread ...) are not kept, so nothing may read them. Same size as the
// 64-bit Windows record on x86-64.
typedef struct _RTL_CRITICAL_SECTION {
  union {
#if defined(__x86_64__)
    unsigned char opaque[40];
#else
    unsigned char opaque[64];
#endif
    void* alignPointer;
    long long alignLong;
  } u;
} CRITICAL_SECTION, RTL_CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;

ZPLAT_API void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// FALSE with ERROR_NOT_ENOUGH_MEMORY under the "critsec" fault point.
ZPLAT_API BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection,
                                                            DWORD dwSpinCount);
ZPLAT_API BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount,
                                                  DWORD Flags);
ZPLAT_API void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
ZPLAT_API BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
ZPLAT_API void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
ZPLAT_API void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// ---- Version -----------------------------------------------------------------
// Both answer from the machine's version record. Deviation: no manifest
// logic; the recorded version is reported as it is.
// GetVersionExW takes the 276-byte OSVERSIONINFOW or the 284-byte
// OSVERSIONINFOEXW; any other dwOSVersionInfoSize fails with
// ERROR_INSUFFICIENT_BUFFER.
ZPLAT_API BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);
// Major, minor, service-pack major and minor compare as one number (the
// condition of the highest one given decides); VER_SUITENAME takes VER_AND
// (every suite asked for is present) or VER_OR (at least one). An unmet
// condition: FALSE with ERROR_OLD_WIN_VERSION. A zero type mask, a type
// without a condition or a size other than 284: FALSE with
// ERROR_BAD_ARGUMENTS (the layer's choice; the call's failure code is not
// documented).
ZPLAT_API BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW lpVersionInformation, DWORD dwTypeMask,
                                         ULONGLONG dwlConditionMask);
// Three bits per type, at 3 * (the type's bit index).
ZPLAT_API ULONGLONG WINAPI VerSetConditionMask(ULONGLONG ConditionMask, DWORD TypeMask, BYTE Condition);

// ---- User and computer ---------------------------------------------------------
// *pcbBuffer counts characters with the NUL; a short buffer fails with
// ERROR_INSUFFICIENT_BUFFER and the size needed.
ZPLAT_API BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);
// On success *nSize is the length without the NUL; a short buffer fails with
// ERROR_BUFFER_OVERFLOW and the size needed with the NUL.
ZPLAT_API BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize);

// ---- Locale ---------------------------------------------------------------------
ZPLAT_API LCID WINAPI GetUserDefaultLCID(void);
ZPLAT_API LANGID WINAPI GetUserDefaultLangID(void);
ZPLAT_API LCID WINAPI GetSystemDefaultLCID(void);
ZPLAT_API LANGID WINAPI GetSystemDefaultLangID(void);
// Types answered: LOCALE_ICOUNTRY, LOCALE_SDECIMAL, LOCALE_IDEFAULTANSICODEPAGE,
// with LOCALE_RETURN_NUMBER for the numeric ones; others fail with
// ERROR_INVALID_FLAGS. Deviation: locale data is a small table: the country
// is the machine's for the user locale, else taken from the table; the decimal
// sign goes by the primary language only (',' for most of continental
// Europe, '.' otherwise). An LCID the table lacks fails with
// ERROR_INVALID_PARAMETER.
ZPLAT_API int WINAPI GetLocaleInfoW(LCID Locale, DWORD LCType, LPWSTR lpLCData, int cchData);

// ---- Clock and time -----------------------------------------------------------
// GetTickCount is the host's boot-time clock in milliseconds, cut to 32 bits
// (it wraps after 49.7 days), or the machine's fake tick while its fake clock
// is on (zplat::clock in host.h). Sleep always waits in real time; it does
// not move a fake tick.
ZPLAT_API DWORD WINAPI GetTickCount(void);
ZPLAT_API ULONGLONG WINAPI GetTickCount64(void);
ZPLAT_API void WINAPI Sleep(DWORD dwMilliseconds);
// The machine's fake local time when one is set (UTC from its tzBias),
// else the host's clock and time zone.
ZPLAT_API void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
ZPLAT_API void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
ZPLAT_API void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
// Invalid fields (or a FILETIME from 0x8000000000000000 on): FALSE with
// ERROR_INVALID_PARAMETER. wDayOfWeek is ignored on input.
ZPLAT_API BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
ZPLAT_API BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);

// ---- Process and thread ---------------------------------------------------------
ZPLAT_API DWORD WINAPI GetCurrentProcessId(void);
ZPLAT_API DWORD WINAPI GetCurrentThreadId(void);
