// The registry: keys and values kept as files under the root folder.
//
// Every call returns a Win32 code (ERROR_SUCCESS = 0) and leaves the thread's
// last error alone.
//
// Store: one folder per key under <root>/registry/HKLM, HKCU/<user>, HKCR and
// HKU. A folder's name is the key's name upper-cased and escaped (anything
// but A-Z, 0-9, '_' and '-' becomes %XXXX), so names may hold '/' and any
// other character and match without regard to case; the name as given is kept
// inside the folder (key.bin) for enumeration. The values of a key live in
// its values.bin, replaced whole under a lock per key, so that writers in
// several processes lose nothing and a killed writer leaves the old or the
// new file.
//
// Rights: a handle keeps the access it was opened with. Querying needs
// KEY_QUERY_VALUE, enumerating subkeys KEY_ENUMERATE_SUB_KEYS, setting and
// deleting values KEY_SET_VALUE, creating subkeys KEY_CREATE_SUB_KEY;
// otherwise ERROR_ACCESS_DENIED. Under HKEY_LOCAL_MACHINE a user who is not
// an administrator (machine().isAdmin) may read but not write: opening with a
// write right, creating a key, setting or deleting a value or a key fail with
// ERROR_ACCESS_DENIED (doc). The other roots belong to the user.
//
// Order: values and subkeys enumerate in creation order, so that deleting
// index 0 and enumerating index 0 again walks every entry (Windows documents
// no order; this is the order its hives show in practice, observed).
//
// Deviations from Windows:
// - HKEY_CLASSES_ROOT is a store of its own, not a merged view of
//   HKLM\Software\Classes and HKCU\Software\Classes; HKEY_USERS is a store
//   of its own and does not hold HKEY_CURRENT_USER.
// - No key classes, volatile keys (REG_OPTION_VOLATILE is stored like any
//   key), links, or security descriptors (RegQueryInfoKey reports 0 bytes);
//   KEY_WOW64_* flags are ignored.
// - A values file that is not in the store's format answers
//   ERROR_REGISTRY_CORRUPT to every value call on that key; a subkey folder
//   without a readable name record is left out of enumeration.
// - The A forms convert names and REG_SZ / REG_EXPAND_SZ / REG_MULTI_SZ data
//   through the machine's ANSI code page; the size they report for string
//   data is the converted size, also when no buffer is given (Windows may
//   report the larger stored size then).
#pragma once

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"

// Opens an existing key. lpSubKey NULL or "" opens a new handle to hKey.
// ERROR_FILE_NOT_FOUND when a component is missing; *phkResult is NULL on
// failure.
ZPLAT_API LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                       PHKEY phkResult);
ZPLAT_API LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                       PHKEY phkResult);
// The old form: the greatest access the user has; NULL or "" returns hKey.
ZPLAT_API LSTATUS WINAPI RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);

// Opens a key, creating it and every missing key on its path. The
// disposition tells REG_CREATED_NEW_KEY from REG_OPENED_EXISTING_KEY.
ZPLAT_API LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                                         DWORD dwOptions, REGSAM samDesired,
                                         const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                                         LPDWORD lpdwDisposition);
ZPLAT_API LSTATUS WINAPI RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);

// Reads a value (NULL or "" names the default value). Without lpData: the
// size and ERROR_SUCCESS; a short buffer: ERROR_MORE_DATA and the size
// needed; a missing value: ERROR_FILE_NOT_FOUND. Data comes back exactly as
// stored (a REG_SZ set without its terminator has none).
ZPLAT_API LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                          LPBYTE lpData, LPDWORD lpcbData);
ZPLAT_API LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                          LPBYTE lpData, LPDWORD lpcbData);

// Stores exactly cbData bytes of lpData.
ZPLAT_API LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                                        const BYTE* lpData, DWORD cbData);
ZPLAT_API LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                        const BYTE* lpData, DWORD cbData);

ZPLAT_API LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Deletes a key that has no subkeys (one that has: ERROR_ACCESS_DENIED).
// hKey needs no particular access: Windows checks the subkey's own security,
// which here means only the HKLM rule.
// Handles still open on it answer ERROR_KEY_DELETED.
ZPLAT_API LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);

// Enumeration: ERROR_NO_MORE_ITEMS past the end. A name buffer too short for
// the name and its NUL gives ERROR_MORE_DATA; on success *lpcchName holds the
// length without the NUL.
ZPLAT_API LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                       LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
ZPLAT_API LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                                       LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                                       PFILETIME lpftLastWriteTime);
ZPLAT_API LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                                       LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                                       PFILETIME lpftLastWriteTime);

// Counts and longest lengths (names in characters without the NUL, data in
// bytes). The A form measures names in ANSI bytes.
ZPLAT_API LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                          LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                          LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                          LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime);
ZPLAT_API LSTATUS WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                          LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                          LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                          LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime);

// Closing a predefined root is harmless; an unknown handle gives
// ERROR_INVALID_HANDLE.
ZPLAT_API LSTATUS WINAPI RegCloseKey(HKEY hKey);
