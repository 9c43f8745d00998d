// Empty name tables until the real ones are generated.
#include "settings/name_tables.h"

namespace {
const TableRef kEmpty = {0, nullptr};
}

const TableRef* NameSymbolTable(void) { return &kEmpty; }
const TableRef* NameValueNameTable(void) { return &kEmpty; }
const TableRef* NameBitFieldTable(void) { return &kEmpty; }
const TableRef* NameMessageTable(void) { return &kEmpty; }
