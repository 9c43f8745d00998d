// Every test process works in a root folder of its own.
#pragma once

#include <string>

namespace zelt::test {

// Creates a fresh temporary root, points the platform at it and removes it
// at exit unless ZELT_KEEP_ROOT is set. Child processes that a test starts
// inherit ZELT_TEST_SHARED_ROOT and work in the same root. Returns the
// folder.
const std::string& useFreshRoot();

// Points the platform at a new, empty folder inside the process's root,
// for one test: nothing an earlier test of the process left on the emulated
// machine (queues, files, printer data) is seen, and the platform's caches
// of the old root are dropped. Child processes the test starts work in the
// new folder too. Returns the folder.
std::string useTestRoot();

// Removes a folder tree (best effort).
void removeTree(const std::string& dir);

// The path of the running executable, for tests that start a second process.
std::string selfExe();

// Edits the machine file behind the platform's back, as another process
// does: the first `from` in its text replaced by `to`. False, and the file
// left alone, when the text holds no `from`.
bool editMachineBehindTheLayer(const std::string& from, const std::string& to);

}  // namespace zelt::test
