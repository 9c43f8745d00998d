// The host's count of the printer handles open in this process, for tests
// that check a call closes every handle it opened.
#include <atomic>

#include "zplat/spooler_host.h"

namespace zplat::spooler {

namespace detail {
std::atomic<int>& openPrinterCounter() {
  static std::atomic<int> count{0};
  return count;
}
}  // namespace detail

int openPrinterHandles() { return detail::openPrinterCounter().load(); }

}  // namespace zplat::spooler
