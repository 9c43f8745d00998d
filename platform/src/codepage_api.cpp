// The exported Windows code-page calls over the engines in codepage.cpp.
#include <climits>
#include <cstring>

#include "codepage.h"
#include "zplat/winbase.h"
#include "zplat/codepage.h"

namespace {

// Code page for the byte-count forms: the ANSI page, or 1252 when the machine
// names a page without tables.
UINT rtlCodePage() {
  UINT cp = zplat::cp::ansiCodePage();
  return zplat::cp::isKnown(cp) && cp != CP_UTF8 ? cp : 1252;
}

int fail(DWORD code) {
  SetLastError(code);
  return 0;
}

size_t wideLength(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr) ||
      (cchWideChar > 0 && static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)))
    return fail(ERROR_INVALID_PARAMETER);
  UINT cp = zplat::cp::resolve(CodePage);
  if (!zplat::cp::isKnown(cp)) return fail(ERROR_INVALID_PARAMETER);
  const DWORD allowed = cp == CP_UTF8 ? MB_ERR_INVALID_CHARS
                                      : MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
  if ((dwFlags & ~allowed) || ((dwFlags & MB_PRECOMPOSED) && (dwFlags & MB_COMPOSITE)))
    return fail(ERROR_INVALID_FLAGS);
  size_t n = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  zplat::cp::ToWideOptions opt;
  opt.failOnInvalid = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
  auto in = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
  zplat::cp::ToWideResult r = cchWideChar == 0
                                  ? zplat::cp::toWide(cp, in, n, nullptr, 0, opt)
                                  : zplat::cp::toWide(cp, in, n, lpWideCharStr, static_cast<size_t>(cchWideChar), opt);
  if (r.invalid) return fail(ERROR_NO_UNICODE_TRANSLATION);
  if (r.full) return fail(ERROR_INSUFFICIENT_BUFFER);
  if (r.units > INT_MAX) return fail(ERROR_INSUFFICIENT_BUFFER);
  return static_cast<int>(r.units);
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr) ||
      (cbMultiByte > 0 && static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)))
    return fail(ERROR_INVALID_PARAMETER);
  UINT cp = zplat::cp::resolve(CodePage);
  if (!zplat::cp::isKnown(cp)) return fail(ERROR_INVALID_PARAMETER);
  if (cp == CP_UTF8) {
    if (dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) return fail(ERROR_INVALID_FLAGS);
    if (lpDefaultChar || lpUsedDefaultChar) return fail(ERROR_INVALID_PARAMETER);
  } else if (dwFlags & ~static_cast<DWORD>(WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR |
                                           WC_NO_BEST_FIT_CHARS)) {
    return fail(ERROR_INVALID_FLAGS);
  }
  size_t n = cchWideChar == -1 ? wideLength(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
  zplat::cp::FromWideOptions opt;
  opt.failOnInvalid = (dwFlags & WC_ERR_INVALID_CHARS) != 0;
  if (lpDefaultChar) {
    opt.defaultChar = reinterpret_cast<const unsigned char*>(lpDefaultChar);
    opt.defaultLen =
        zplat::cp::isLeadByte(cp, opt.defaultChar[0]) && opt.defaultChar[1] != 0 ? 2 : 1;
  }
  auto out = reinterpret_cast<unsigned char*>(lpMultiByteStr);
  zplat::cp::FromWideResult r = cbMultiByte == 0
                                    ? zplat::cp::fromWide(cp, lpWideCharStr, n, nullptr, 0, opt)
                                    : zplat::cp::fromWide(cp, lpWideCharStr, n, out, static_cast<size_t>(cbMultiByte), opt);
  if (r.invalid) return fail(ERROR_NO_UNICODE_TRANSLATION);
  if (r.full || r.bytes > INT_MAX) return fail(ERROR_INSUFFICIENT_BUFFER);
  if (lpUsedDefaultChar) *lpUsedDefaultChar = r.usedDefault ? TRUE : FALSE;
  return static_cast<int>(r.bytes);
}

NTSTATUS WINAPI RtlMultiByteToUnicodeN(PWCH UnicodeString, ULONG MaxBytesInUnicodeString, PULONG BytesInUnicodeString,
                                       const CHAR* MultiByteString, ULONG BytesInMultiByteString) {
  if (BytesInUnicodeString) *BytesInUnicodeString = 0;
  if ((!UnicodeString && MaxBytesInUnicodeString >= 2) || (!MultiByteString && BytesInMultiByteString))
    return STATUS_INVALID_PARAMETER;
  if (MaxBytesInUnicodeString < 2 || BytesInMultiByteString == 0) return STATUS_SUCCESS;
  zplat::cp::ToWideOptions opt;
  opt.stopAtLoneLead = true;
  zplat::cp::ToWideResult r =
      zplat::cp::toWide(rtlCodePage(), reinterpret_cast<const unsigned char*>(MultiByteString),
                        BytesInMultiByteString, UnicodeString, MaxBytesInUnicodeString / 2, opt);
  if (BytesInUnicodeString) *BytesInUnicodeString = static_cast<ULONG>(r.units * 2);
  return STATUS_SUCCESS;
}

NTSTATUS WINAPI RtlUnicodeToMultiByteN(PCHAR MultiByteString, ULONG MaxBytesInMultiByteString,
                                       PULONG BytesInMultiByteString, PCWCH UnicodeString,
                                       ULONG BytesInUnicodeString) {
  if (BytesInMultiByteString) *BytesInMultiByteString = 0;
  if ((!MultiByteString && MaxBytesInMultiByteString) || (!UnicodeString && BytesInUnicodeString >= 2))
    return STATUS_INVALID_PARAMETER;
  if (MaxBytesInMultiByteString == 0 || BytesInUnicodeString < 2) return STATUS_SUCCESS;
  zplat::cp::FromWideResult r =
      zplat::cp::fromWide(rtlCodePage(), UnicodeString, BytesInUnicodeString / 2,
                          reinterpret_cast<unsigned char*>(MultiByteString), MaxBytesInMultiByteString);
  if (BytesInMultiByteString) *BytesInMultiByteString = static_cast<ULONG>(r.bytes);
  return STATUS_SUCCESS;
}

void WINAPI EngMultiByteToUnicodeN(LPWSTR UnicodeString, ULONG MaxBytesInUnicodeString, ULONG* BytesInUnicodeString,
                                   PCHAR MultiByteString, ULONG BytesInMultiByteString) {
  RtlMultiByteToUnicodeN(UnicodeString, MaxBytesInUnicodeString, BytesInUnicodeString, MultiByteString,
                         BytesInMultiByteString);
}

void WINAPI EngUnicodeToMultiByteN(PCHAR MultiByteString, ULONG MaxBytesInMultiByteString,
                                   ULONG* BytesInMultiByteString, PWSTR UnicodeString, ULONG BytesInUnicodeString) {
  RtlUnicodeToMultiByteN(MultiByteString, MaxBytesInMultiByteString, BytesInMultiByteString, UnicodeString,
                         BytesInUnicodeString);
}

void WINAPI EngGetCurrentCodePage(PUSHORT OemCodePage, PUSHORT AnsiCodePage) {
  if (OemCodePage) *OemCodePage = static_cast<USHORT>(zplat::cp::oemCodePage());
  if (AnsiCodePage) *AnsiCodePage = static_cast<USHORT>(zplat::cp::ansiCodePage());
}

UINT WINAPI GetACP(void) { return zplat::cp::ansiCodePage(); }
UINT WINAPI GetOEMCP(void) { return zplat::cp::oemCodePage(); }

BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) { return zplat::cp::isLeadByte(CP_ACP, TestChar) ? TRUE : FALSE; }

BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
  UINT cp = zplat::cp::resolve(CodePage);
  if (!zplat::cp::isKnown(cp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return zplat::cp::isLeadByte(cp, TestChar) ? TRUE : FALSE;
}

BOOL WINAPI GetCPInfo(UINT CodePage, LPCPINFO lpCPInfo) {
  UINT cp = zplat::cp::resolve(CodePage);
  if (!lpCPInfo || !zplat::cp::isKnown(cp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memset(lpCPInfo, 0, sizeof *lpCPInfo);
  lpCPInfo->DefaultChar[0] = '?';
  if (cp == CP_UTF8) {
    lpCPInfo->MaxCharSize = 4;
    return TRUE;
  }
  lpCPInfo->MaxCharSize = zplat::cp::isDoubleByte(cp) ? 2 : 1;
  // Lead-byte ranges from the table, as inclusive pairs.
  size_t k = 0;
  for (int b = 0; b < 256 && k + 2 < MAX_LEADBYTES; ++b) {
    if (!zplat::cp::isLeadByte(cp, static_cast<unsigned char>(b))) continue;
    int e = b;
    while (e + 1 < 256 && zplat::cp::isLeadByte(cp, static_cast<unsigned char>(e + 1))) ++e;
    lpCPInfo->LeadByte[k++] = static_cast<BYTE>(b);
    lpCPInfo->LeadByte[k++] = static_cast<BYTE>(e);
    b = e;
  }
  return TRUE;
}
