// First version: the machine lives in memory only; persistence follows.
#include <mutex>

#include "zplat/host.h"

namespace zplat {
namespace {
std::mutex g_mu;
MachineState g_state;
}  // namespace

MachineState machine() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_state;
}

bool updateMachine(void (*change)(MachineState&, void*), void* arg, std::string*) {
  std::lock_guard<std::mutex> lk(g_mu);
  change(g_state, arg);
  return true;
}
}  // namespace zplat
