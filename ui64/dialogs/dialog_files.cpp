// The bitmap-file test of the dialogs (file-dialog pages and existence:
// subdialogs/file_dialog.cpp).
#include "dialogs/dialog_later.h"

int DlgOpenBmpFile(const WCHAR* path, HANDLE* out) {
  if (out) *out = INVALID_HANDLE_VALUE;
  if (!path || !path[0] || !out) return 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // The information header's size sits at byte 14; a file too short to
  // hold it is no bitmap, whatever its first bytes say.
  BYTE size[4] = {};
  DWORD got = 0;
  const bool bitmap = GetFileSize(file, nullptr) >= 18 && SetFilePointer(file, 14, nullptr, FILE_BEGIN) == 14 &&
                      ReadFile(file, size, 4, &got, nullptr) && got == 4 &&
                      (size[0] | size[1] << 8 | size[2] << 16 | DWORD(size[3]) << 24) == 40;
  if (!bitmap) {
    CloseHandle(file);
    return 0;
  }
  *out = file;
  return 1;
}
