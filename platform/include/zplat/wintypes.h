// Windows-shaped basic types on an LP64 host.
//
// The driver is written against the Windows API; on this host the types keep
// their Windows widths: LONG/DWORD are 32 bits (Linux `long` is 64), WCHAR is
// a 16-bit UTF-16 unit (Linux `wchar_t` is 32), handles are distinct pointer
// types so that passing an HKEY where an HDC is wanted does not compile.
#pragma once

// C clients include these declarations too (an application loading a
// driver library by name).
#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#else
#include <assert.h>
#include <stddef.h>
#include <stdint.h>
#include <uchar.h>
#endif

#ifdef __cplusplus
// C++ callers need extern "C" so that they link to the same unmangled symbol that C clients and
// by-name lookups use; C has no such syntax, so there the macro is empty.
#define ZPLAT_EXTERN_C extern "C"
#else
#define ZPLAT_EXTERN_C
#endif

// Every emulated Windows function is exported by the platform library with C
// linkage under its Windows name.
#define ZPLAT_API ZPLAT_EXTERN_C __attribute__((visibility("default")))

#define WINAPI
#define CALLBACK
#define APIENTRY
#define WINAPIV
#define CONST const

// A 32-bit integer rather than a real bool, because some results carry more than yes or no:
// GetMessageW returns -1 through this type. Test for nonzero instead of comparing with TRUE.
typedef int32_t BOOL;
typedef uint8_t BYTE;
// One byte wide, unlike the four-byte BOOL, so the two cannot be swapped in a record or behind a
// pointer.
typedef uint8_t BOOLEAN;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
typedef unsigned char UCHAR;
// In C++ char16_t is a type of its own, so u"..." literals fit LPCWSTR directly while WORD* and
// WCHAR* do not convert to each other. Library functions for wchar_t cannot read these strings, as
// their units are 32 bits here.
typedef char16_t WCHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
// The _PTR types are 64 bits wide so that a pointer survives a round trip through an integer;
// passing one through LONG or DWORD would drop its upper half.
typedef int64_t INT_PTR;
typedef uint64_t UINT_PTR;
typedef int64_t LONG_PTR;
typedef uint64_t ULONG_PTR;
typedef uint64_t DWORD_PTR;
typedef uint64_t SIZE_T;
typedef int64_t SSIZE_T;
// WPARAM, LPARAM and LRESULT follow the pointer width because messages pass addresses in them.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
// Must stay signed: a failure code has its top bit set and is recognised by being negative.
typedef LONG HRESULT;
typedef DWORD LCID;
typedef WORD LANGID;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;
typedef LONG LSTATUS;
typedef float FLOAT;

typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BOOL* PBOOL;
typedef BOOL* LPBOOL;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef WORD* PWORD;
typedef WORD* LPWORD;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef ULONG* PULONG;
typedef INT* PINT;
typedef INT* LPINT;
typedef UINT* PUINT;
typedef SIZE_T* PSIZE_T;
typedef ULONG_PTR* PULONG_PTR;
typedef CHAR* PSTR;
typedef CHAR* LPSTR;
typedef const CHAR* PCSTR;
typedef const CHAR* LPCSTR;
typedef CHAR* PCHAR;
typedef WCHAR* PWSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* PCWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* PWCHAR;
typedef const WCHAR* PCWCH;
typedef const CHAR* PCCH;
typedef const CHAR* LPCCH;
typedef const WCHAR* LPCWCH;
typedef WCHAR* LPWCH;
typedef CHAR* LPCH;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Distinct opaque handle types.
#define ZPLAT_DECLARE_HANDLE(name) \
  struct name##__ {                \
    int unused;                    \
  };                               \
  typedef struct name##__* name

// As void*, this accepts the distinct handle types without a cast; C++ still demands a cast in the
// other direction.
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
// Expands to a struct HINSTANCE__ and a typedef HINSTANCE for a pointer to it. The struct exists
// only to make the pointer type unique, so a handle is passed around and not dereferenced.
ZPLAT_DECLARE_HANDLE(HINSTANCE);
typedef HINSTANCE HMODULE;
ZPLAT_DECLARE_HANDLE(HKEY);
typedef HKEY* PHKEY;
ZPLAT_DECLARE_HANDLE(HWND);
ZPLAT_DECLARE_HANDLE(HDC);
ZPLAT_DECLARE_HANDLE(HGDIOBJ_);
// Left as void* so that brushes, fonts and bitmaps all reach DeleteObject without a cast, at the
// price of no type check there.
typedef void* HGDIOBJ;
ZPLAT_DECLARE_HANDLE(HBITMAP);
ZPLAT_DECLARE_HANDLE(HBRUSH);
// Red sits in the lowest byte: red 255, green 128, blue 0 is 0x000080FF.
typedef DWORD COLORREF;  // 0x00BBGGRR
ZPLAT_DECLARE_HANDLE(HFONT);
ZPLAT_DECLARE_HANDLE(HPEN);
ZPLAT_DECLARE_HANDLE(HRGN);
ZPLAT_DECLARE_HANDLE(HPALETTE);
ZPLAT_DECLARE_HANDLE(HICON);
// The same type as HICON, so the compiler cannot catch an icon passed for a cursor.
typedef HICON HCURSOR;
ZPLAT_DECLARE_HANDLE(HMENU);
ZPLAT_DECLARE_HANDLE(HRSRC);
ZPLAT_DECLARE_HANDLE(HGLOBAL_);
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
ZPLAT_DECLARE_HANDLE(HSURF);
ZPLAT_DECLARE_HANDLE(DHSURF);
ZPLAT_DECLARE_HANDLE(DHPDEV);
ZPLAT_DECLARE_HANDLE(HDEV);
ZPLAT_DECLARE_HANDLE(HPROPSHEETPAGE);
ZPLAT_DECLARE_HANDLE(HIMAGELIST);
ZPLAT_DECLARE_HANDLE(HTHEME);
typedef HANDLE HDESK;
typedef void* PSID;
typedef void* PSECURITY_DESCRIPTOR;

// By Windows convention right and bottom lie just outside the area: {10, 20, 110, 70} is 100 wide
// and 50 high.
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef RECT RECTL;
typedef RECT* PRECTL;
typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT;
typedef POINT POINTL;
typedef POINT* PPOINTL;
typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE, *PSIZE, *LPSIZE;
typedef SIZE SIZEL;
typedef SIZE* PSIZEL;
typedef struct _POINTS {
  SHORT x;
  SHORT y;
} POINTS;

// Holds a 64-bit count as two DWORDs, so its alignment is only 4. Combine the halves through
// ULARGE_INTEGER or shifts rather than casting the pointer to ULONGLONG*.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

// The halves match QuadPart only on a little-endian host, where 0x100000002 reads as LowPart 2 and
// HighPart 1. HighPart is signed because it carries the sign of the whole. The struct is named, so
// access goes through u.LowPart.
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW;

// Repeats the fields of OSVERSIONINFOW in the same order, so a pointer to either can be read as
// the shorter one; dwOSVersionInfoSize (276 or 284) tells them apart.
typedef struct _OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXW, *POSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;


// The public DEVMODE record (documented layout; its bytes travel between the
// spooler, applications and the three libraries).
#define CCHDEVICENAME 32
// Counts characters, not bytes: the form name takes 64 bytes in DEVMODEW and 32 in DEVMODEA.
#define CCHFORMNAME 32
// Shared by both variants so that they differ only in the character type. The two structs in the
// first union overlay the same 16 bytes (eight SHORTs, or a POINTL and two DWORDs), so writing
// dmPosition overwrites the paper fields. Adding, moving or resizing a member shifts everything
// after it and breaks the exchanged layout.
#define ZPLAT_DEVMODE_BODY(TCH)      \
  WORD dmSpecVersion;                \
  WORD dmDriverVersion;              \
  WORD dmSize;                       \
  WORD dmDriverExtra;                \
  DWORD dmFields;                    \
  union {                            \
    struct {                         \
      SHORT dmOrientation;           \
      SHORT dmPaperSize;             \
      SHORT dmPaperLength;           \
      SHORT dmPaperWidth;            \
      SHORT dmScale;                 \
      SHORT dmCopies;                \
      SHORT dmDefaultSource;         \
      SHORT dmPrintQuality;          \
    };                               \
    struct {                         \
      POINTL dmPosition;             \
      DWORD dmDisplayOrientation;    \
      DWORD dmDisplayFixedOutput;    \
    };                               \
  };                                 \
  SHORT dmColor;                     \
  SHORT dmDuplex;                    \
  SHORT dmYResolution;               \
  SHORT dmTTOption;                  \
  SHORT dmCollate;                   \
  TCH dmFormName[CCHFORMNAME];       \
  WORD dmLogPixels;                  \
  DWORD dmBitsPerPel;                \
  DWORD dmPelsWidth;                 \
  DWORD dmPelsHeight;                \
  union {                            \
    DWORD dmDisplayFlags;            \
    DWORD dmNup;                     \
  };                                 \
  DWORD dmDisplayFrequency;          \
  DWORD dmICMMethod;                 \
  DWORD dmICMIntent;                 \
  DWORD dmMediaType;                 \
  DWORD dmDitherType;                \
  DWORD dmReserved1;                 \
  DWORD dmReserved2;                 \
  DWORD dmPanningWidth;              \
  DWORD dmPanningHeight;

typedef struct _devicemodeW {
  WCHAR dmDeviceName[CCHDEVICENAME];
  // No semicolon follows, since the macro's last member already ends with one.
  ZPLAT_DEVMODE_BODY(WCHAR)
} DEVMODEW, *PDEVMODEW, *LPDEVMODEW;

typedef struct _devicemodeA {
  // BYTE is unsigned, so the name needs a cast before it can be used as an LPCSTR.
  BYTE dmDeviceName[CCHDEVICENAME];
  ZPLAT_DEVMODE_BODY(BYTE)
} DEVMODEA, *PDEVMODEA, *LPDEVMODEA;

#ifdef __cplusplus
// These checks run only in C++ builds, so a layout change has to be compiled there to be caught.
// The one-argument form needs C++17.
static_assert(sizeof(WCHAR) == 2);
static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(BOOL) == 4);
static_assert(sizeof(LPARAM) == 8 && sizeof(WPARAM) == 8 && sizeof(SIZE_T) == 8);
static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8 && sizeof(SIZE) == 8);
static_assert(sizeof(FILETIME) == 8 && sizeof(SYSTEMTIME) == 16);
// 4 + 4 padding + 8 for the pointer + 4 + 4 tail padding.
static_assert(sizeof(SECURITY_ATTRIBUTES) == 24);
// Five DWORDs (20) plus 128 two-byte units (256).
static_assert(sizeof(OSVERSIONINFOW) == 276);
static_assert(sizeof(OSVERSIONINFOEXW) == 284);
static_assert(offsetof(OSVERSIONINFOW, dwMajorVersion) == 4);
static_assert(offsetof(OSVERSIONINFOW, dwPlatformId) == 16);
// The 64 bytes of difference are the two 32-character names, each 32 bytes longer in the wide
// form.
static_assert(sizeof(DEVMODEW) == 220 && sizeof(DEVMODEA) == 156);
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64 && offsetof(DEVMODEW, dmFields) == 72);
// The union starts at 76, right after dmFields; dmPaperSize is its second SHORT and dmPrintQuality
// its eighth (76 + 14).
static_assert(offsetof(DEVMODEW, dmPaperSize) == 78 && offsetof(DEVMODEW, dmPrintQuality) == 90);
static_assert(offsetof(DEVMODEW, dmCollate) == 100 && offsetof(DEVMODEW, dmFormName) == 102);
// dmFormName ends at 102 + 64 = 166. dmLogPixels then fills the two bytes up to 168, so the DWORDs
// that follow are aligned without padding.
static_assert(offsetof(DEVMODEW, dmLogPixels) == 166 && offsetof(DEVMODEW, dmNup) == 180);
static_assert(offsetof(DEVMODEW, dmMediaType) == 196 && offsetof(DEVMODEW, dmPanningHeight) == 216);
static_assert(offsetof(DEVMODEA, dmFormName) == 70 && offsetof(DEVMODEA, dmLogPixels) == 102);
#endif
