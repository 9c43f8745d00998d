// The file checks of the dialogs: file-dialog pages and existence (the
// bitmap-file test is with the picture loaders, pictures/bitmap_load.cpp).
#include "dialogs/dialog_later.h"

int DlgIsFileDialogPage(const PageDef* page) { return page && (page->flags & 0xFF00) ? 1 : 0; }

int DlgFileExists(const WCHAR* path) {
  if (!path || !path[0]) return 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}
