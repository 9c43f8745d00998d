// Internal: hooks that depend on the root folder.
#pragma once

namespace zplat::detail {
// Registers a function that drops a cache tied to the current root; called
// by setRootDir(). Register from a function-local static, once.
void onRootChange(void (*reset)());
}  // namespace zplat::detail
