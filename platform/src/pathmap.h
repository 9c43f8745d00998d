// Internal: Windows paths to host paths inside the root.
//
//   C:\Windows\x.ini        -> <root>/fs/C/Windows/x.ini
//   \\server\share\dir\x    -> <root>/unc/server/share/dir/x
// '\' and '/' both separate; names are matched without regard to case, so
// an existing file is found under any spelling and a new file whose name
// matches an existing one without case reuses it. ".." stops at the drive
// (or share) root, so a path never leaves the root.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace zplat::fs
