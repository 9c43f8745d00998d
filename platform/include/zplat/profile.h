// Private-profile (ini) files.
//
// Files are read in the machine's ANSI code page, or as UTF-16LE when they
// begin with the BOM FF FE, and written back the same way; a file the layer
// creates is ANSI. Lines end in CR LF (a bare LF is read too). Section and
// key names compare without regard to case after conversion to UTF-16, so a
// double-byte character's trail byte is never taken for '[', ']', '=' or a
// letter (observed under code page 932).
//
// Reading rules (doc unless marked):
//  - Blanks (space, tab) around names and values are dropped; then one pair
//    of enclosing quotes, the same mark (' or ") at both ends, is removed.
//  - A value longer than the buffer is cut to nSize-1 characters and the
//    call returns nSize-1 (last error ERROR_MORE_DATA). An empty value
//    returns 0.
//  - Absent key, section or file: the default is copied, trailing blanks
//    dropped, cut like a value; a NULL default is "" (last error
//    ERROR_FILE_NOT_FOUND).
//  - lpAppName NULL lists the section names, lpKeyName NULL the key names of
//    the section, as NUL-separated names ending with a second NUL. When the
//    list fits the call returns the characters copied, each name's NUL
//    included and the final NUL not; when it does not fit, the list is cut
//    to nSize-2 characters, two NULs follow and the call returns nSize-2.
//  - GetPrivateProfileSectionW copies the section's "key=value" entries the
//    same way (blanks trimmed, quotes kept); nSize-2 when cut.
//  - GetPrivateProfileIntW: an optional sign, then the leading decimal
//    digits ("257x" gives 257, "abc" gives 0, "-5" gives (UINT)-5); digits
//    beyond 32 bits wrap. An EMPTY value gives the default (observed).
//  - A file name without a folder is looked up in the Windows folder.
//
// Writing rules:
//  - WritePrivateProfileStringW: a NULL value deletes the key, a NULL key
//    deletes the section with its header, "" writes "key=". The all-NULL
//    flush call does nothing and returns FALSE (the layer never buffers).
//  - WritePrivateProfileSectionW replaces every key of the section with the
//    given "key=value" strings; NULL data removes the section with its
//    header, an empty list (a lone NUL) leaves the header with no keys (both
//    observed).
//  - New keys go after the last non-blank line of their section, new
//    sections at the end of the file; lines are written "key=value\r\n".
//    Comments, lines the parser does not understand and the order of
//    everything else are kept byte for byte.
//  - The file's folder must exist (ERROR_PATH_NOT_FOUND, doc). A READONLY
//    file is not written (ERROR_ACCESS_DENIED).
//  - Every write is on disk when the call returns; writers of one file
//    exclude each other across processes; a writer killed half-way leaves
//    the old file or the new one.
//
// Deviations from Windows:
//  - A NULL lpFileName (win.ini) is refused with ERROR_INVALID_PARAMETER.
//  - Only the first of several sections with one name is read or changed by
//    key calls; deleting a section removes every section of that name, and
//    deleting a key removes every line of that name in the section.
//  - Lines before the first section header belong to no section.
//  - A line starting with ';' is a comment; a line starting with '[' without
//    a closing ']' is neither a header nor a key (kept as it is); a line
//    without '=' is not a key. A NUL character ends a line's text.
//  - Listing keys of a missing section gives an empty list, not the default.
//  - Name comparison folds ASCII and Latin-1 letters only.
//  - The A forms never cut a double-byte character in two: a cut value may
//    return one byte less than nSize-1.
//  - Text the file's code page cannot hold is written as its default
//    character.
#pragma once

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"

ZPLAT_API DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                                LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName);
ZPLAT_API DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                                LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
ZPLAT_API UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault,
                                            LPCWSTR lpFileName);
ZPLAT_API UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
ZPLAT_API DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                                 LPCWSTR lpFileName);
ZPLAT_API BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                                 LPCWSTR lpFileName);
ZPLAT_API BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                                 LPCSTR lpFileName);
ZPLAT_API BOOL WINAPI WritePrivateProfileSectionW(LPCWSTR lpAppName, LPCWSTR lpString, LPCWSTR lpFileName);

// ---- Extension: a run of key writes written once ----------------------------
// Not Windows calls. Between zplat_BeginProfileWrites(file) and the matching
// zplat_EndProfileWrites(file), this thread's WritePrivateProfileStringW
// calls that set a key of `file` (spelled as given to Begin) are held in
// memory and answer TRUE; End writes them as one replacement of the file,
// leaving the bytes the same calls made one at a time would have left.
// Other processes see the run's effect when End returns; a process that
// dies before then leaves the file as it was.
//  - Held are only sets whose section and key are printable ASCII without
//    '[', ']', outer blanks (and '=' in a key, nor a key starting with ';'),
//    and whose value has no CR or LF; any other write, and any list read, of
//    the file on this thread first writes what is held.
//  - Key reads of the file on this thread (the W and A forms, strings and
//    numbers) answer what is held.
//  - Begin refuses (FALSE, nothing held) a file whose writes would fail
//    (ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED for READONLY) and a second
//    spelling of a file already held (ERROR_ALREADY_EXISTS); the writes then
//    go to the file one by one. Runs of one file nest: the outermost End
//    writes.
//  - End returns the write's result (FALSE with its last error); FALSE with
//    ERROR_INVALID_PARAMETER when no run of that spelling is open.
ZPLAT_API BOOL WINAPI zplat_BeginProfileWrites(LPCWSTR lpFileName);
ZPLAT_API BOOL WINAPI zplat_EndProfileWrites(LPCWSTR lpFileName);

// ---- Extension: the identity of a file's content ----------------------------
// Not a Windows call. A number other than 0 that comes back the same only
// while `file` holds the same bytes as when the number was first given (the
// file's status is taken at the call, so a change by any process is seen),
// in the same ANSI code page. Equal bytes may still give a new number (a
// file parsed again after other files pushed it out). 0 when the file is
// missing or unreadable, or while this thread holds writes to it.
ZPLAT_API ULONGLONG WINAPI zplat_ProfileContentId(LPCWSTR lpFileName);
