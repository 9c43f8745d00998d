// A queue of the platform's own tests: driver and queue added through the
// spooler's host calls, with no driver files behind them.
#pragma once

#include <string>

#include "zplat/spooler_host.h"

namespace zelt::test {

// Adds (or replaces) `driver`, then queue `printer` on it. False with the
// spooler's reason in `why`.
inline bool addQueueOn(const zplat::spooler::DriverSpec& driver, zplat::spooler::PrinterSpec printer,
                       std::string* why = nullptr) {
  if (!zplat::spooler::addDriver(driver, why)) return false;
  printer.driverName = driver.name;
  return zplat::spooler::addPrinter(printer, why);
}

}  // namespace zelt::test
