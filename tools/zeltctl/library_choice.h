// Which library's answers zeltctl's own copy of the shared code gives: the
// feature-module rows, the page table, the storage writers and the settings
// builds of zeltui (the default), zeltexc or zeltgr. The global option
// `--lib ui|exc|gr` chooses them before the first context is built; a
// context built afterwards keeps the choice it was built under.
#pragma once

#include <string>

enum class ZeltctlLibrary { Ui, Exc, Gr };

// Sets the answers from an option value ("ui", "exc", "gr"); false (nothing
// changed) for any other text.
bool ZeltctlSetLibrary(const std::string& name);
// The library whose answers are in effect, and its option text.
ZeltctlLibrary ZeltctlCurrentLibrary();
const char* ZeltctlLibraryName();
