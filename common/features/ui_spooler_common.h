// What the spooler's entry points share: opening a printer with a given
// access, its information held for a call, and the spooler's own identity
// held for a scope.
#pragma once

#include "settings/context.h"
#include "settings/sys_env.h"
#include "zplat/zplat.h"

namespace ui_detail {

// Opens `name` with `access`. NULL when it does not open.
HANDLE OpenWithAccess(const WCHAR* name, ACCESS_MASK access);

// A printer opened for a call with its information, closed and freed on
// every return.
struct OpenQueue {
  HANDLE printer = nullptr;
  PRINTER_INFO_2W* info = nullptr;
  DRIVER_INFO_3W* driver = nullptr;
  OpenQueue() = default;
  ~OpenQueue() { Close(); }
  OpenQueue(const OpenQueue&) = delete;
  OpenQueue& operator=(const OpenQueue&) = delete;
  // Opens with the first access of the list that works (0 ends it) and
  // reads the information. False when none opens.
  bool Open(const WCHAR* name, const ACCESS_MASK* accesses);
  void ReadInfo();
  void Close();
};

// The thread on the spooler's own identity for a scope: the client is put
// back on every return.
class SpoolerSelf {
 public:
  SpoolerSelf() : token_(RevertToPrinterSelf()) {}
  ~SpoolerSelf() {
    if (token_) ImpersonatePrinterClient(token_);
  }
  SpoolerSelf(const SpoolerSelf&) = delete;
  SpoolerSelf& operator=(const SpoolerSelf&) = delete;

 private:
  HANDLE token_;
};

}  // namespace ui_detail
