// A folder text one read pass found, kept on this thread while the pass's
// stamp stays: an operation asks for the same folder a score of times, and
// nothing it is formed from can change under one stamp (any write of this
// process, a wait or the pass's end moves it).
#pragma once

#include "storage/data_folders.h"
#include "zplat/readpass_stamp.h"

struct PassFolderMemo {
  ULONGLONG stamp = 0;
  const void* key = nullptr;  // what the folder belongs to (a queue handle, or none)
  DWORD units = 0;
  WCHAR text[kSfilePathUnits];

  // Copies the kept folder of `key` for a buffer of `units` into `out`;
  // false when there is none for this pass.
  bool Get(const void* k, WCHAR* out, DWORD n) const {
    const ULONGLONG now = zplat_ReadPassStamp();
    if (now == 0 || stamp != now || key != k || units != n || n > kSfilePathUnits) return false;
    for (DWORD i = 0; i < n; ++i)
      if (!(out[i] = text[i])) break;
    return true;
  }
  // Keeps `found`, read under `readStamp`, unless the read moved the stamp.
  void Put(ULONGLONG readStamp, const void* k, const WCHAR* found, DWORD n) {
    stamp = 0;
    if (readStamp == 0 || n > kSfilePathUnits || zplat_ReadPassStamp() != readStamp) return;
    for (DWORD i = 0; i < n; ++i)
      if (!(text[i] = found[i])) break;
    key = k;
    units = n;
    stamp = readStamp;
  }
};
