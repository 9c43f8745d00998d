// Tests that need a second process start their own program again, running
// one test case that plays a role told by an environment variable, or fork
// a child that runs a function once the parent gives it the word.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace zelt::test {

// Starts this test program again running only the tests of `filter` (a
// GoogleTest filter), with `roleVar` set to `role` in its environment
// (replacing any inherited value). Returns the child's pid, or -1.
pid_t spawnSelf(const std::string& filter, const std::string& roleVar, const std::string& role);

// Waits for a child: its exit code, or 128 + the signal that ended it.
int waitChild(pid_t pid);

// spawnSelf() and waitChild() in one: the child's exit code, or -1 when it
// could not be started.
int runSelf(const std::string& filter, const std::string& roleVar, const std::string& role);

// In a test that runs only as a child started with the parent's root as its
// role: makes that root this process's. False in the test program's own
// run (no role set), where the test skips.
bool enterParentRoot(const char* roleVar);

// Forks a child that waits for the parent's word, then runs `child` and
// exits with what it returns (3 when the word never came). The parent runs
// `meanwhile`, gives the word and waits: the child's exit code, 128 + the
// signal that ended it, or -1 when no child could be made.
int forkAfterWord(const std::function<int()>& child, const std::function<void()>& meanwhile = {});

}  // namespace zelt::test
