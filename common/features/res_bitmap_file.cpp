// The bitmap-file check.
#include "features/res_bitmap_file.h"

namespace {
uint32_t le32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
}  // namespace

int ResCheckBitmapFile(const WCHAR* path, HANDLE* out) {
  if (out) *out = INVALID_HANDLE_VALUE;
  if (!path || !path[0] || !out) return 0;
  // The UTF-16 path as it is (an ANSI round trip loses names outside the
  // code page); longer than MAX_PATH units is refused, not cut.
  size_t units = 0;
  while (path[units] && units <= MAX_PATH) ++units;
  if (units > MAX_PATH) return 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // The information header's size sits at byte 14; a file too short to
  // hold it is no bitmap, whatever its first bytes say.
  BYTE size[4] = {};
  DWORD got = 0;
  const bool bitmap = GetFileSize(file, nullptr) >= 18 && SetFilePointer(file, 14, nullptr, FILE_BEGIN) == 14 &&
                      ReadFile(file, size, 4, &got, nullptr) && got == 4 && le32(size) == 40;
  if (!bitmap) {
    CloseHandle(file);
    return 0;
  }
  *out = file;
  return 1;
}
