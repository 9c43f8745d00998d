// The application interface's status and capability rows of the test
// programs that link the exclusion library's code directly.
#pragma once

struct ApiItemTables;

namespace zelt::test {
// Replaces the rows the interface's code reads (NULL restores the rows the
// exclusion library's code carries): fixture rows are one call.
void setApiItemTables(const ApiItemTables* tables);
}  // namespace zelt::test
