// This library's own rows of the tables the shared code builds contexts
// from: the feature-module table and the page table.
#include "features/fm_exclusion_rows.h"
#include "settings/page_def.h"

const FeatureModule* FmStaticTable(int32_t* count) {
  if (count) *count = 10;
  return kFmExclusionRows;
}

const PageDef* PageStaticTable(WORD* count) {
  if (count) *count = 0;
  return nullptr;
}

// The exclusion library writes the substitution table with
// ExcWriteFontTables (stale values kept) and saves quality sets with
// ExcSaveQualityFile (no display name).
#include "storage/library_storage.h"

int StorageWriters(void) { return kStorageWritersExclude; }

// This library runs the shared settings functions as they are.
int SettingsBuilds(void) { return kSettingsBuildShared; }

// This library reads the shared PJL command table.
#include "model/pjl_table.h"

const PjlTableHeader* PjlLibraryTable(void) { return PjlSharedTable(); }

// This library draws no previews.
#include "features/picture_events.h"

const PreviewPainters* FmPreviewPainters(void) { return nullptr; }
