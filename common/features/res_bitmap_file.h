// The bitmap-file check the watermark picture and the application
// interface's file test share.
#pragma once

#include "zplat/zplat.h"

// Opens a bitmap file for reading and checks that it carries a 40-byte
// information header (the u32 at byte 14 is 40).
//   path  in: UTF-16 path, at most MAX_PATH units (a longer one is refused,
//         not cut)
//   out   out: the open file on success (the caller closes it), else
//         INVALID_HANDLE_VALUE
// Returns 1 for such a bitmap, else 0 (nothing left open).
int ResCheckBitmapFile(const WCHAR* path, HANDLE* out);
