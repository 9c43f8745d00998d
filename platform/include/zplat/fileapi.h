// Files and folders under Windows paths, mapped into the platform root:
//   C:\dir\file           -> <root>/fs/C/dir/file
//   \\server\share\file   -> <root>/unc/server/share/file
// Names are matched without regard to case; '\' and '/' both separate; ".."
// stops at the drive or share root; '%' is literal; relative paths are taken
// against "C:\" (the machine's only current folder). A path of MAX_PATH (260)
// units or more fails with ERROR_FILENAME_EXCED_RANGE (observed; some
// Windows calls say ERROR_PATH_NOT_FOUND).
//
// Error model: BOOL calls set the thread's last error only on failure, except
// where a call documents a value on success (CreateFileW with CREATE_ALWAYS
// or OPEN_ALWAYS, SetFilePointer with a high part).
//
// Attributes READONLY, HIDDEN, SYSTEM and ARCHIVE are kept by the layer and
// enforced by it (write opens, DeleteFileW, CopyFileW and MoveFileExW
// targets), not by mode bits. Every descriptor is opened close-on-exec.
//
// Deviations from Windows:
//  - Sharing modes are accepted and ignored: two handles may write a file at
//    once.
//  - A truncating open (CREATE_ALWAYS or TRUNCATE_EXISTING on an existing
//    file) writes a NEW file and renames it over the old one, so a process
//    that has the old file mapped keeps its bytes (Windows refuses to
//    truncate a mapped file with ERROR_USER_MAPPED_FILE). Handles opened
//    earlier keep reading and writing the old data.
//  - Anything that is not a regular file or a folder (FIFO, socket, device)
//    cannot be opened: ERROR_ACCESS_DENIED, at once, never blocking.
//  - Creation time: the host's birth time where it has one, else the last
//    write time; SetFileTime cannot change it (the value is ignored).
//  - READONLY on a folder is kept and reported but not enforced (Windows
//    treats it as a display hint too).
//  - No 8.3 short names: cAlternateFileName is always empty, and wildcards
//    match long names only.
//  - A symbolic link inside the root is followed; one whose target leaves
//    <root>/fs and <root>/unc, or is missing, is refused with
//    ERROR_ACCESS_DENIED. As on Windows, a folder listing reports a link
//    with FILE_ATTRIBUTE_REPARSE_POINT (plus FILE_ATTRIBUTE_DIRECTORY when
//    it points at a folder), and DeleteFileW (a link to a file) and
//    RemoveDirectoryW (a link to a folder) remove the link itself, never
//    its target, wherever the target lies.
#pragma once

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"
#include "zplat/handleapi.h"

typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;

// 52 bytes: 0 attributes, 4/12/20 creation/access/write times, 28 volume
// serial, 32/36 size high/low, 40 links, 44/48 file index high/low.
typedef struct _BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel } GET_FILEEX_INFO_LEVELS;

#ifdef __cplusplus
static_assert(sizeof(WIN32_FIND_DATAW) == 592);
static_assert(offsetof(WIN32_FIND_DATAW, cFileName) == 44);
static_assert(sizeof(WIN32_FILE_ATTRIBUTE_DATA) == 36);
static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == 52 && offsetof(BY_HANDLE_FILE_INFORMATION, nFileIndexLow) == 48);
#endif

// ---- Opening, reading, writing ---------------------------------------------
// Access 0 (or only FILE_READ_ATTRIBUTES / FILE_WRITE_ATTRIBUTES) opens for
// times and attributes. Folders open with FILE_FLAG_BACKUP_SEMANTICS only
// (else ERROR_ACCESS_DENIED). A write or truncating open of a READONLY file
// fails with ERROR_ACCESS_DENIED; CREATE_ALWAYS on a HIDDEN or SYSTEM file
// without those bits in dwFlagsAndAttributes fails with ERROR_ACCESS_DENIED
// (doc). CREATE_ALWAYS / OPEN_ALWAYS on an existing file succeed with last
// error ERROR_ALREADY_EXISTS, on a new one with 0 (doc). CREATE_NEW on an
// existing file: ERROR_FILE_EXISTS (doc). A new file gets the requested
// attribute bits plus ARCHIVE. FILE_FLAG_DELETE_ON_CLOSE deletes the file
// when its handle is closed. hTemplateFile is ignored.
ZPLAT_API HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// The name is converted through the ANSI code page (CP_ACP) and opened as
// CreateFileW does; a name longer than MAX_PATH - 1 characters fails with
// ERROR_FILENAME_EXCED_RANGE (doc: the ANSI form is limited to MAX_PATH).
ZPLAT_API HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Overlapped I/O is not supported (lpOverlapped must be NULL, else
// ERROR_INVALID_PARAMETER). On a folder handle: ERROR_INVALID_FUNCTION.
ZPLAT_API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                               LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
// Fault point "file.write": fails with ERROR_DISK_FULL, writing nothing.
ZPLAT_API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
// A position before the start: ERROR_NEGATIVE_SEEK. Without a high part, a
// position beyond 32 bits: ERROR_INVALID_PARAMETER.
ZPLAT_API DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                      DWORD dwMoveMethod);
ZPLAT_API BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                                       DWORD dwMoveMethod);
ZPLAT_API DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
// The volume serial number and file index come from the host file's device
// and inode: two handles of one file (by whatever path) answer the same
// pair, different files different pairs. ERROR_INVALID_HANDLE for a handle
// that is not a file or folder.
ZPLAT_API BOOL WINAPI GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation);
ZPLAT_API BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
ZPLAT_API BOOL WINAPI FlushFileBuffers(HANDLE hFile);
// Deviation: cuts the file in place, even under another process's mapping.
ZPLAT_API BOOL WINAPI SetEndOfFile(HANDLE hFile);

// ---- Times and attributes --------------------------------------------------
// FILETIME counts 100 ns since 1601-01-01 UTC. In SetFileTime a NULL pointer
// or a zero FILETIME leaves that time unchanged (observed), and so does
// 0xFFFFFFFF:0xFFFFFFFF. The handle needs write or FILE_WRITE_ATTRIBUTES
// access (else ERROR_ACCESS_DENIED).
ZPLAT_API BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                                  LPFILETIME lpLastWriteTime);
ZPLAT_API BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                                  const FILETIME* lpLastWriteTime);
ZPLAT_API DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName);
ZPLAT_API BOOL WINAPI GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                           LPVOID lpFileInformation);
// Keeps READONLY, HIDDEN, SYSTEM and ARCHIVE; NORMAL alone clears them all;
// other bits are accepted and dropped.
ZPLAT_API BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);

// ---- Whole-file operations -------------------------------------------------
// A READONLY file: ERROR_ACCESS_DENIED (doc); a folder: ERROR_ACCESS_DENIED.
// A symbolic link to a file is removed itself; one to a folder:
// ERROR_ACCESS_DENIED.
ZPLAT_API BOOL WINAPI DeleteFileW(LPCWSTR lpFileName);
// Copies data, attributes and the last-write time, writing a temporary file
// renamed over the target. bFailIfExists on an existing target:
// ERROR_FILE_EXISTS (doc); a READONLY or HIDDEN target: ERROR_ACCESS_DENIED
// (doc); source and target the same file: ERROR_SHARING_VIOLATION
// (observed). Fault point "file.write": ERROR_DISK_FULL, target untouched.
ZPLAT_API BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
// An existing target fails with ERROR_ALREADY_EXISTS unless
// MOVEFILE_REPLACE_EXISTING (files only; a READONLY target:
// ERROR_ACCESS_DENIED). A target that differs only in case renames in place.
// A file replacing another is one rename: a reader sees the old file or the
// new one, never a mix (MOVEFILE_REPLACE_EXISTING 0x1; MOVEFILE_COPY_ALLOWED
// 0x2 is accepted, a rename never crosses the root's volume).
ZPLAT_API BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
ZPLAT_API BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);

// ---- Folders ---------------------------------------------------------------
// An existing name (folder or file): ERROR_ALREADY_EXISTS; a missing parent:
// ERROR_PATH_NOT_FOUND (doc). The security attributes are ignored.
ZPLAT_API BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// Not empty: ERROR_DIR_NOT_EMPTY; a file: ERROR_DIRECTORY (observed); a
// drive or share root: ERROR_ACCESS_DENIED. A symbolic link to a folder is
// removed itself, even when the target is not empty; one to a file:
// ERROR_DIRECTORY.
ZPLAT_API BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName);

// ---- Searching ---------------------------------------------------------------
// Windows wildcard rules, without regard to case: '*' any run, '?' one
// character (none at a '.' or the end), "*.*" and "*" match every name,
// "x.*" also matches "x", a pattern ending in '.' matches names without an
// extension. A folder listing returns "." and ".." first (not at a drive
// root, observed). A pattern without wildcards finds that one entry, so a
// folder path tests the folder's existence. A path ending in '\' fails
// (doc) with ERROR_FILE_NOT_FOUND (observed); no match: ERROR_FILE_NOT_FOUND;
// a missing folder: ERROR_PATH_NOT_FOUND. The entries are read when
// FindFirstFileW is called.
ZPLAT_API HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
// The end: ERROR_NO_MORE_FILES.
ZPLAT_API BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
ZPLAT_API BOOL WINAPI FindClose(HANDLE hFindFile);

// ---- Path names ----------------------------------------------------------------
// A string operation (the disk is not consulted, the case is kept): '/'
// becomes '\', "." and ".." are folded (".." stops at the root), trailing
// dots and blanks of a name are dropped, relative paths are taken against
// "C:\". Returns the length without the NUL, or when the buffer is short
// the size needed including it (doc). *lpFilePart points at the last name,
// or is NULL when the path ends in '\'.
ZPLAT_API DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer,
                                        LPWSTR* lpFilePart);
// "<Windows folder>\Temp\" ("C:\Windows\Temp\" by default), created on
// demand. Return value as GetFullPathNameW.
ZPLAT_API DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
// The machine's folders: Windows folder from the machine state, system
// folder = Windows folder + "\System32". Return the length without the NUL,
// or when uSize is too small the size needed including it (doc).
ZPLAT_API UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
ZPLAT_API UINT WINAPI GetSystemWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
ZPLAT_API UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);

// ---- File mappings ---------------------------------------------------------------
// Over mmap of the file (MAP_SHARED). flProtect PAGE_READONLY or
// PAGE_READWRITE (the file handle needs matching access, else
// ERROR_ACCESS_DENIED). An empty file with size 0: ERROR_FILE_INVALID (doc).
// A read-only mapping larger than the file: ERROR_NOT_ENOUGH_MEMORY
// (decision); a read-write one extends the file (doc). Deviations: lpName
// is ignored (no named sharing); hFile INVALID_HANDLE_VALUE (paging-file
// backed) is not supported: ERROR_INVALID_HANDLE.
ZPLAT_API HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName);
// The offset must be a multiple of 65536 (ERROR_MAPPED_ALIGNMENT, doc).
// dwNumberOfBytesToMap 0 maps to the end of the mapping. The view stays
// valid after the mapping and file handles are closed, until
// UnmapViewOfFile (doc).
ZPLAT_API LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                                      DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
// Only the base address of a view: otherwise ERROR_INVALID_ADDRESS.
ZPLAT_API BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress);
