// Tests that need a second process start their own program again, running
// one test case that plays a role told by an environment variable.
#pragma once

#include <sys/types.h>

#include <string>

namespace zelt::test {

// Starts this test program again running only the tests of `filter` (a
// GoogleTest filter), with `roleVar` set to `role` in its environment
// (replacing any inherited value). Returns the child's pid, or -1.
pid_t spawnSelf(const std::string& filter, const std::string& roleVar, const std::string& role);

// Waits for a child: its exit code, or 128 + the signal that ended it.
int waitChild(pid_t pid);

}  // namespace zelt::test
