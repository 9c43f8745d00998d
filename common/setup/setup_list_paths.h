// Checks of the list entries that files every user may write hold: only a
// plain absolute path of this machine is followed.
#pragma once

#include <cstddef>

#include "zplat/zplat.h"

namespace setup_detail {

// 1 when `path` is "X:\..." shorter than 260 units, without "..", '/' or a
// second ':' and with a file name after its last backslash.
int IsSafeListPath(const WCHAR* path);
// A count key read as plain decimal digits, clamped to [0, max]; anything
// else reads as 0.
int ReadCount(const WCHAR* section, const WCHAR* key, int max, const WCHAR* file);
// `folder` + "\" + the file name of `path`, with its extension replaced by
// `ext` when `ext` is given. False when it does not fit or the path has no
// file name (or no extension to replace).
bool PathInFolder(WCHAR* out, size_t units, const WCHAR* folder, const WCHAR* path, const WCHAR* ext);
// Whether the folder part of `path` is `folder` (without regard to case).
bool IsInFolder(const WCHAR* path, const WCHAR* folder);

}  // namespace setup_detail
