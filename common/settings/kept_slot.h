// The row a small table of kept answers writes next.
#pragma once

#include <cstddef>

// The row of `rows` that `same` matches (the last one, should several),
// else the next in turn: the oldest written once the table is full.
template <class Row, size_t N, class Same>
Row& KeptSlot(Row (&rows)[N], int& next, Same same) {
  Row* slot = nullptr;
  for (Row& r : rows)
    if (same(r)) slot = &r;
  if (slot) return *slot;
  Row& taken = rows[next];
  next = (next + 1) % static_cast<int>(N);
  return taken;
}
