// Where a test program finds the checkout's and the build's files.
//
// The build compiles no absolute path into a test program: a definition such
// as ZELT_MODELS_DIR expands to zeltTestPath("ZELT_MODELS_DIR"), and the
// value comes at run time from zelt_test_paths.txt at the top of the build
// tree (found from the program's own location). An object compiled in one
// checkout is then the same in another, and the compiler cache serves both.
// Included into every source of a program that links the test support.
#pragma once

// The value named, for the life of the process; the program stops with a
// message when the build tree or the name is not found.
const char* zeltTestPath(const char* name);
