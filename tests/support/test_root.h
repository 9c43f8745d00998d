// Every test process works in a root folder of its own.
#pragma once

#include <string>

namespace zelt::test {

// Creates a fresh temporary root, points the platform at it and removes it
// at exit unless ZELT_KEEP_ROOT is set. Child processes that a test starts
// inherit ZELT_TEST_SHARED_ROOT and work in the same root. Once a test has
// its own folder (useTestRoot), this points the platform at that folder
// again and returns it. Returns the folder.
const std::string& useFreshRoot();

// Points the platform at a new, empty folder inside the process's root,
// for one test: nothing an earlier test of the process left on the emulated
// machine (queues, files, printer data) is seen, and the platform's caches
// of the old root are dropped. Child processes the test starts work in the
// new folder too. Returns the folder.
std::string useTestRoot();

// True in a process a test started: it works in its parent's folder.
bool isChildOfTest();

// For a suite whose SetUpTestSuite makes what all its tests share: its tests
// keep the suite's folder instead of one each. Call from SetUpTestSuite.
void keepSuiteRoot();

// Whether the running suite asked to keep its folder; `reset` forgets it
// (at the next suite's start).
bool takeKeepSuiteRoot(bool reset);

// Removes a folder tree (best effort).
void removeTree(const std::string& dir);

// The path of the running executable, for tests that start a second process.
std::string selfExe();

}  // namespace zelt::test
