// Modules: loading by name or path, exports, file names; the process
// environment; the built-in system modules "UserEnv.dll", "shell32.dll",
// "ole32.dll", "compstui.dll" (zplat/compstui.h) and "hhctrl.ocx"
// (zplat/htmlhelp.h).
//
// A module is a real shared library placed in the emulated file system
// under a Windows name ("C:\...\TV00C150.dll" is an ELF file), or a
// built-in system module. Deviations from Windows:
// - GetProcAddress by ordinal resolves through the module's optional export
//   `ZplatOrdinals`, a NULL-ended array of export names (ordinal n is entry
//   n-1); ELF has no ordinals of its own.
// - A module's entry point `DllMain` is called by this loader alone, on the
//   first load (DLL_PROCESS_ATTACH) and the last free (DLL_PROCESS_DETACH);
//   thread attach and detach are never sent.
#pragma once

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"

typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID, IID, CLSID, KNOWNFOLDERID;
#ifdef __cplusplus
typedef const GUID& REFGUID;
typedef const KNOWNFOLDERID& REFKNOWNFOLDERID;
#else
typedef const GUID* REFGUID;
typedef const KNOWNFOLDERID* REFKNOWNFOLDERID;
#endif
typedef INT_PTR(WINAPI* FARPROC)(void);
typedef BOOL(WINAPI* PDLLMAIN)(HINSTANCE, DWORD, LPVOID);

// Search order for a plain name: a module already loaded under the same base
// name (without case), the built-in modules, then the folder of the host
// process, the system folder, the Windows folder and each folder of the
// PATH environment variable. ".DLL" is appended to a name without an
// extension (a trailing '.' means none). Failures: ERROR_MOD_NOT_FOUND 126
// (no file), ERROR_BAD_EXE_FORMAT 193 (not a module), ERROR_DLL_INIT_FAILED
// 1114 (DllMain answered FALSE; it then got DLL_PROCESS_DETACH).
ZPLAT_API HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
ZPLAT_API HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
// dwFlags: LOAD_LIBRARY_AS_DATAFILE is accepted and loads the module
// normally (our resource libraries are read through their own format).
ZPLAT_API HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
ZPLAT_API BOOL WINAPI FreeLibrary(HMODULE hLibModule);
ZPLAT_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// NULL: the host process ("...\explorer.exe" by default, machine setting).
// A short buffer: the name cut to nSize-1 units and a NUL, nSize returned,
// ERROR_INSUFFICIENT_BUFFER (doc, Windows Vista and later).
ZPLAT_API DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
ZPLAT_API HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);

// The process environment, seeded from the machine (PATH, SystemRoot,
// windir, USERPROFILE, USERNAME, TEMP).
ZPLAT_API DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);
ZPLAT_API BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue);

// Built-in "UserEnv.dll": the user's profile folder, "C:\Users\<user name>".
ZPLAT_API BOOL WINAPI GetUserProfileDirectoryW(HANDLE hToken, LPWSTR lpProfileDir, LPDWORD lpcchSize);
// Built-in "shell32.dll": FOLDERID_LocalAppDataLow, FOLDERID_LocalAppData and
// FOLDERID_RoamingAppData under the profile folder (created when missing);
// other folders: E_INVALIDARG. The path is freed with CoTaskMemFree.
ZPLAT_API HRESULT WINAPI SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD dwFlags, HANDLE hToken, PWSTR* ppszPath);
// Built-in "ole32.dll".
ZPLAT_API LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);
ZPLAT_API void WINAPI CoTaskMemFree(LPVOID pv);
ZPLAT_API HRESULT WINAPI CoInitialize(LPVOID pvReserved);
ZPLAT_API void WINAPI CoUninitialize(void);

// The folder ids are the platform library's data: declared, never defined,
// here. A C file-scope declaration without "extern" would define a second,
// zero copy in every C program that includes this header.
#ifdef __cplusplus
#define ZPLAT_DATA ZPLAT_API
#else
#define ZPLAT_DATA extern __attribute__((visibility("default")))
#endif
ZPLAT_DATA const KNOWNFOLDERID FOLDERID_LocalAppDataLow;
ZPLAT_DATA const KNOWNFOLDERID FOLDERID_LocalAppData;
ZPLAT_DATA const KNOWNFOLDERID FOLDERID_RoamingAppData;
#undef ZPLAT_DATA
