// Internal: Windows paths to host paths inside the root.
//
//   C:\Windows\x.ini        -> <root>/fs/C/Windows/x.ini
//   \\server\share\dir\x    -> <root>/unc/server/share/dir/x
// '\' and '/' both separate; names are matched without regard to case, so
// an existing file is found under any spelling and a new file whose name
// matches an existing one without case reuses it. ".." stops at the drive
// (or share) root, so a path never leaves the root; a symbolic link met on
// the way is followed only while its target stays inside <root>/fs or
// <root>/unc.
//
// Rules chosen where Windows leaves room:
//  - Relative paths are taken against the machine's current folder, which is
//    always "C:\" (there is no SetCurrentDirectory); "\x" means "C:\x" and a
//    drive-relative "D:x" means "D:\x".
//  - '%' is an ordinary character: file calls never expand variables.
//  - Trailing dots and blanks of a component are dropped, as Win32 does.
//  - A full path of MAX_PATH (260) units or more fails with
//    ERROR_FILENAME_EXCED_RANGE (observed on CreateFileW without the "\\?\"
//    prefix; some calls report ERROR_PATH_NOT_FOUND instead, this layer
//    always gives 206).
//  - Drives and shares exist on demand: "X:\" is an empty drive until used.
//  - Each component is matched under its exact spelling first and, when
//    that misses, by the smallest host name equal without case. The folders
//    walked are kept across calls while a watch on each says nothing changed
//    in them (pathmemo.h); where no watch can be had, each lookup asks the
//    disk. Either way, whoever changes the tree, the next lookup sees it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "zplat/wintypes.h"

namespace zplat::fs {

// Maps a Windows path (absolute: drive letter or UNC) to its host path.
// The last component may be missing on disk; the folders before it are
// matched without case where they exist.
// Returns ERROR_SUCCESS, or ERROR_PATH_NOT_FOUND / ERROR_INVALID_NAME /
// ERROR_FILENAME_EXCED_RANGE for paths Windows would refuse.
DWORD mapPath(std::u16string_view winPath, std::string& hostPath);

// The same for a NUL-terminated path (NULL gives ERROR_INVALID_PARAMETER).
DWORD mapPath(const WCHAR* winPath, std::string& hostPath);

// A Windows path taken apart and normalised (no disk access).
struct WinPath {
  bool unc = false;
  char16_t drive = u'C';               // drive letter as typed, when !unc
  std::u16string server, share;        // when unc
  std::vector<std::u16string> parts;   // components below the drive/share root
  bool trailingSep = false;            // the input ended in '\' or '/'
  std::u16string full() const;         // "C:\a\b" or "\\srv\share\a"
};

// Parses and normalises `in`. Wildcards are allowed in the last component
// only when `allowWild` is set. Errors: ERROR_INVALID_NAME (empty, bad
// characters), ERROR_BAD_PATHNAME ("\\server" without a share),
// ERROR_FILENAME_EXCED_RANGE (too long; `noLimit` lifts the MAX_PATH limit,
// for calls that only compute names).
DWORD parse(std::u16string_view in, WinPath& out, bool allowWild = false, bool noLimit = false);

// A path resolved against the disk.
struct Resolved {
  std::string host;        // host path (existing folders in their on-disk case)
  std::string parent;      // host path of the folder holding the last part
  std::string name;        // last part as on disk (or as given when missing)
  bool isRoot = false;     // the drive or share root itself
  bool exists = false;     // the last part exists (lstat succeeded)
  bool parentExists = false;
  struct stat st {};       // lstat of `host` when exists
  bool hasBirthTime = false;  // `birthTime` holds the creation time of `host`
  struct timespec birthTime {};  // (its mtime where the file system keeps none)
  std::string existing;    // host path of the deepest folder on the way that exists
  // The lookup read the change queue (change_queue.h) to its end: whatever
  // it keeps of `host` needs no second read of the queue in this call.
  bool heard = false;
};

// Resolves a parsed path: every folder matched without case; links followed
// inside the root only (one that leaves it: ERROR_ACCESS_DENIED); a folder
// on the way that is a file: ERROR_PATH_NOT_FOUND is left to the caller via
// parentExists == false.
DWORD resolve(const WinPath& p, Resolved& out);
DWORD resolve(const WCHAR* winPath, Resolved& out);

// Looks at the last part of `winPath` without following it: the folders on
// the way are resolved as resolve() does. `isLink` is true when the last
// part is a symbolic link; then `linkHost` is the host path of the link
// itself and `targetIsDir` whether it points at a folder (a missing target
// counts as a file).
DWORD resolveLink(const WCHAR* winPath, bool& isLink, std::string& linkHost, bool& targetIsDir);

// The host entry of folder `dir` whose name equals `name` without case
// (exact spelling preferred). Returns false when there is none.
bool findEntry(const std::string& dir, std::u16string_view name, std::string& hostName);

// Simple upper-casing used for every name comparison of the layer.
char16_t foldCase(char16_t c);
bool equalNoCase(std::u16string_view a, std::u16string_view b);

// UTF-16 <-> UTF-8 for host names. toUtf8 fails on a lone surrogate,
// toUtf16 on malformed UTF-8.
bool toUtf8(std::u16string_view in, std::string& out);
bool toUtf16(std::string_view in, std::u16string& out);

}  // namespace zplat::fs
