// Internal: hooks that depend on the root folder.
#pragma once

#include <memory>

namespace zplat {
struct MachineState;
}

namespace zplat::detail {
// Registers a function that drops a cache tied to the current root; called
// by setRootDir(). Register from a function-local static, once.
void onRootChange(void (*reset)());
}  // namespace zplat::detail

namespace zplat::detail {
// The current machine, as machine() answers it, without copying it: the hot
// calls (the code page of every conversion, the tick count, the version)
// read a field or two.
std::shared_ptr<const MachineState> machineRef();
}  // namespace zplat::detail
