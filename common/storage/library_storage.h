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

// Which builds of the shared settings functions a library runs: the
// graphics library's differ (no quick-settings block, landscape custom
// sizes exchanged, no job-control or batch hand-over, no device query); the
// shared callers (context build, DEVMODE merge, settings-file load, paper
// items) ask this answer instead of being compiled twice.
enum SettingsBuildSet : int {
  kSettingsBuildShared = 0,    // zeltui
  kSettingsBuildGraphics = 1,  // zeltgr: the Gr* builds
  kSettingsBuildExclude = 2,   // zeltexc: the Exc* builds
};

// The settings builds of the library this code is linked into. Defined once
// per library, in its library_tables.cpp (the test programs:
// test_library.cpp). Returns a SettingsBuildSet value.
int SettingsBuilds(void);

// The writer set of the library this code is linked into. Defined once per
// library, in its library_tables.cpp (the test programs: test_library.cpp).
// Returns a StorageWriterSet value.
int StorageWriters(void);
