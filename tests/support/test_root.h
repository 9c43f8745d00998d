// Every test process works in a root folder of its own.
#pragma once

#include <string>

namespace zelt::test {

// Creates a fresh temporary root, points the platform at it (also through
// ZELT_PLATFORM_ROOT, so child processes share it) and removes it at exit
// unless ZELT_KEEP_ROOT is set. Returns the folder.
const std::string& useFreshRoot();

// Removes a folder tree (best effort).
void removeTree(const std::string& dir);

// The path of the running executable, for tests that start a second process.
std::string selfExe();

}  // namespace zelt::test
