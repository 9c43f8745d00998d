// Code pages: ANSI (single- and double-byte) text <-> UTF-16.
//
// Pages with tables: 1252, 1250, 1251, 1253-1257, 437 (the OEM page of 1252),
// the double-byte pages 932, 936, 949, 950, and CP_UTF8. CP_ACP and
// CP_THREAD_ACP mean the machine's ANSI code page (zplat::machine()), CP_OEMCP
// the OEM page that goes with it. The table rules are in
// docs/platform-codepages.md.
//
// Deviations from Windows:
// - WideCharToMultiByte has no best-fit tables: a character the page cannot
//   hold always becomes the default character, as if WC_NO_BEST_FIT_CHARS
//   were given (Windows best-fits, e.g. U+0100 -> 'A', without that flag).
//   WC_COMPOSITECHECK, WC_DISCARDNS, WC_SEPCHARS, WC_DEFAULTCHAR,
//   MB_PRECOMPOSED, MB_COMPOSITE and MB_USEGLYPHCHARS are accepted and have
//   no effect.
// - A surrogate pair that an ANSI page cannot hold gives one default
//   character per UTF-16 unit.
// - CP_UTF7, the OEM pages other than 437 and code pages without tables fail
//   with ERROR_INVALID_PARAMETER.
// - In a double-byte page a lead byte pairs only with a byte of the page's
//   trail range; before any other byte it converts alone, as the default
//   character, and the next byte converts on its own.
#pragma once

#include "zplat/wincodes.h"
#include "zplat/wintypes.h"

typedef LONG NTSTATUS;
typedef USHORT* PUSHORT;
typedef WCHAR* PWCH;

typedef struct _cpinfo {
  UINT MaxCharSize;
  BYTE DefaultChar[MAX_DEFAULTCHAR];
  BYTE LeadByte[MAX_LEADBYTES];
} CPINFO, *LPCPINFO;

// Fails (0) with ERROR_INSUFFICIENT_BUFFER when the output does not fit (it
// may hold a part of the text then); cchWideChar 0 asks for the size.
// cbMultiByte -1 converts up to and including the terminating NUL.
// Undefined bytes become the page's default character: U+30FB under 932
// (observed), '?' under the other pages; MB_ERR_INVALID_CHARS makes them fail
// with ERROR_NO_UNICODE_TRANSLATION. A lone lead byte at the end of the input
// gives the default character as well (chosen: the byte is treated as an
// undefined character, so nothing is dropped without trace).
// CP_UTF8: malformed sequences give U+FFFD (doc).
ZPLAT_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                         LPWSTR lpWideCharStr, int cchWideChar);

// Fails (0) with ERROR_INSUFFICIENT_BUFFER when the output does not fit;
// cbMultiByte 0 asks for the size. lpDefaultChar replaces the page's '?'
// (two bytes when it starts with a lead byte of a double-byte page);
// *lpUsedDefaultChar tells whether a default character was used. Both must be
// null for CP_UTF8 (ERROR_INVALID_PARAMETER, doc), where a lone surrogate
// gives U+FFFD, or fails with ERROR_NO_UNICODE_TRANSLATION under
// WC_ERR_INVALID_CHARS. A double-byte character is never split at the end of
// the output.
ZPLAT_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                         LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                         LPBOOL lpUsedDefaultChar);

// The runtime-library forms: ANSI code page, sizes in BYTES on both sides.
// The output is cut silently where it is full (never inside a double-byte
// character or between the halves of a UTF-16 unit; an odd byte size drops
// its last byte); *BytesIn... (optional) receives the count of bytes
// written. A lone lead byte at the end of the input is not converted. No
// terminating NUL is added. Return STATUS_SUCCESS; a null buffer with a
// non-zero size gives STATUS_INVALID_PARAMETER and writes nothing.
ZPLAT_API NTSTATUS WINAPI RtlMultiByteToUnicodeN(PWCH UnicodeString, ULONG MaxBytesInUnicodeString,
                                                 PULONG BytesInUnicodeString, const CHAR* MultiByteString,
                                                 ULONG BytesInMultiByteString);
ZPLAT_API NTSTATUS WINAPI RtlUnicodeToMultiByteN(PCHAR MultiByteString, ULONG MaxBytesInMultiByteString,
                                                 PULONG BytesInMultiByteString, PCWCH UnicodeString,
                                                 ULONG BytesInUnicodeString);

// The graphics-engine forms: the same as the Rtl forms.
ZPLAT_API void WINAPI EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString,
                                             ULONG* BytesInUnicodeString, PCHAR MultiByteString,
                                             ULONG BytesInMultiByteString);
ZPLAT_API void WINAPI EngUnicodeToMultiByteN(PCHAR MultiByteString, ULONG MaxBytesInMultiByteString,
                                             ULONG* BytesInMultiByteString, PWSTR UnicodeString,
                                             ULONG BytesInUnicodeString);
// OEM and ANSI code pages of the machine; either pointer may be null.
ZPLAT_API void WINAPI EngGetCurrentCodePage(PUSHORT OemCodePage, PUSHORT AnsiCodePage);

ZPLAT_API UINT WINAPI GetACP(void);
ZPLAT_API UINT WINAPI GetOEMCP(void);
// Lead byte of the machine's ANSI code page.
ZPLAT_API BOOL WINAPI IsDBCSLeadByte(BYTE TestChar);
// FALSE with ERROR_INVALID_PARAMETER for a code page without tables.
ZPLAT_API BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
// MaxCharSize, DefaultChar ('?') and the lead-byte ranges; CP_UTF8 reports 4.
ZPLAT_API BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo);
