// Which builds of the storage writers this library links. The shared code is
// compiled once for all three libraries; where the exclusion library stores
// differently (the substitution table keeps its stale values, a quality set
// is saved without its display name), the shared caller asks this answer
// instead of being compiled twice.
#pragma once

enum StorageWriterSet : int {
  kStorageWritersShared = 0,   // user-interface and graphics libraries
  kStorageWritersExclude = 1,  // zeltexc: ExcWriteFontTables, ExcSaveQualityFile
};

// The writer set of the library this code is linked into. Defined once per
// library, in its library_tables.cpp (the test programs: test_library.cpp).
// Returns a StorageWriterSet value.
int StorageWriters(void);
