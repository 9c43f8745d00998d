// Helpers of the spooler's entry points.
#include "features/ui_spooler_common.h"

namespace ui_detail {

HANDLE OpenWithAccess(const WCHAR* name, ACCESS_MASK access) {
  if (!name || !name[0]) return nullptr;
  const size_t len = static_cast<size_t>(lstrlenW(name));
  auto* copy = static_cast<WCHAR*>(SysAllocZero((len + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  for (size_t i = 0; i < len; ++i) copy[i] = name[i];
  PRINTER_DEFAULTSW defaults = {};
  defaults.DesiredAccess = access;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(copy, &printer, &defaults)) printer = nullptr;
  SysFreeBlock(copy);
  return printer;
}

bool OpenQueue::Open(const WCHAR* name, const ACCESS_MASK* accesses) {
  Close();
  for (; *accesses && !printer; ++accesses) printer = OpenWithAccess(name, *accesses);
  if (!printer) return false;
  ReadInfo();
  return true;
}

void OpenQueue::ReadInfo() {
  SysFreeBlock(info);
  SysFreeBlock(driver);
  info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(printer, 2));
  driver = static_cast<DRIVER_INFO_3W*>(SysGetDriverInfo(printer, 3));
}

void OpenQueue::Close() {
  SysFreeBlock(info);
  SysFreeBlock(driver);
  info = nullptr;
  driver = nullptr;
  if (printer) ClosePrinter(printer);
  printer = nullptr;
}

}  // namespace ui_detail
