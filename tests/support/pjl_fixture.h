// A one-command PJL table for tests of the what-if's callers: command
// `command` offers exactly the given values (no conditions, no trial), and
// no other command offers any.
#pragma once

#include <cstdint>

#include "model/pjl_table.h"
#include "test_library.h"

namespace zelt::test {

// Installs the table (it stays installed until replaced or setPjlTable(NULL)).
//   command  in: the setting id of the command; 0 makes no command offer values
//   values   in: `count` values (0-16; more are dropped), each offered
inline void offerCommandValues(WORD command, const int32_t* values, int32_t count) {
  static PjlValueDef entries[16];
  static PjlValueList list;
  static PjlCommandDef row;
  static PjlTableHeader table;
  if (count < 0 || !values) count = 0;
  if (count > 16) count = 16;
  for (int32_t i = 0; i < count; ++i) entries[i] = PjlValueDef{0, values[i], "VALUE", nullptr, nullptr, nullptr, nullptr};
  list = PjlValueList{static_cast<uint32_t>(count), entries};
  row = PjlCommandDef{command, 0, kPjlRowList, kPjlKindJob, kPjlTypeList, "FIXTURE", nullptr, &list, nullptr};
  table = PjlTableHeader{1, &row};
  setPjlTable(&table);
}

}  // namespace zelt::test
