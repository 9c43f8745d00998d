// The host side of the spooler's value cache: what tests use to tell the
// copies the spooler keeps of printer data from copies nobody should hold.
// Driver code never includes this.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "zplat/host.h"

namespace zplat::spooler {

// Where the spooler's cache in this process holds the bytes of a printer
// data value now, as {address, bytes} ranges (none when it is not cached):
// tests that look for secrets in memory allow these and nothing else.
//   printer: in, the printer's full name; key: in, the data key
//   ("PrinterDriverData" is what GetPrinterDataW reads); value: in, the
//   value's name, without regard to case.
ZPLAT_CXX_API std::vector<std::pair<const void*, size_t>> cachedDataBytes(const std::u16string& printer,
                                                                          const std::u16string& key,
                                                                          const std::u16string& value);

}  // namespace zplat::spooler
