// Resources of resource libraries (our own "ZRES" format, compiled by
// tools/zrc from a text script; see docs/resources.md).
//
// Deviations from Windows: LoadStringW with a capacity of 0 (which on
// Windows returns a pointer into the resource) is refused with
// ERROR_INVALID_PARAMETER; modules other than resource libraries have no
// resources.
#pragma once

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"

// Copies string `uID` of the module into the buffer, cut to cchBufferMax-1
// units and NUL-terminated. Returns the units copied; 0 when the module or
// the string does not exist (ERROR_RESOURCE_NAME_NOT_FOUND).
ZPLAT_API int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
// Finds a resource by type and name (each a MAKEINTRESOURCE id or a name
// compared without case). Languages: the neutral one, else the first.
ZPLAT_API HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
ZPLAT_API HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
ZPLAT_API HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
ZPLAT_API LPVOID WINAPI LockResource(HGLOBAL hResData);
ZPLAT_API DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
ZPLAT_API BOOL WINAPI FreeResource(HGLOBAL hResData);
