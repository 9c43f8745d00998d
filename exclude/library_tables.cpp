// This library's own rows of the tables the shared code builds contexts
// from: the feature-module table and the page table.
#include "features/fm_exclusion_rows.h"
#include "settings/page_def.h"

const FeatureModule* FmStaticTable(int32_t* count) {
  if (count) *count = 10;
  return kFmExclusionRows;
}

// The library shows no pages, yet every context carries the 80 pages: the
// shared code finds controls, symbols and nodes through them.
const PageDef* PageStaticTable(WORD* count) { return PageSharedTable(count); }

// The exclusion library writes the substitution table with
// ExcWriteFontTables (stale values kept) and saves quality sets with
// ExcSaveQualityFile (no display name).
#include "storage/library_storage.h"

int StorageWriters(void) { return kStorageWritersExclude; }

// This library runs its own builds of the shared settings functions.
int SettingsBuilds(void) { return kSettingsBuildExclude; }

// This library reads the shared PJL command table.
#include "model/pjl_table.h"

const PjlTableHeader* PjlLibraryTable(void) { return PjlSharedTable(); }

// This library draws no previews.
#include "features/picture_events.h"

const PreviewPainters* FmPreviewPainters(void) { return nullptr; }

// This library answers the application interface with the rows generated
// from tools/tables/api_items.txt.
#include "api/api_tables.h"

const ApiItemTables* ApiLibraryItemTables(void) { return ApiSharedItemTables(); }

// The chapter dialog's commands 300-302 belong to the printer-interface
// library alone.
#include "features/fm_chapters.h"

const ChapterDialogCommands* FmChapDialogCommands(void) { return nullptr; }

// The job type's dialog side belongs to the printer-interface library alone.
#include "features/fm_job.h"

const FmJobDialogSide* FmJobDialogCommands(void) { return nullptr; }
