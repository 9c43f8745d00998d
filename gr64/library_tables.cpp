// This library's own rows of the tables the shared code builds contexts
// from: the feature-module table (the rows without user interface) and the
// page table (none: this library shows no dialogs).
#include "features/fm_graphics_rows.h"
#include "settings/page_def.h"

const FeatureModule* FmStaticTable(int32_t* count) {
  if (count) *count = 10;
  return kFmGraphicsRows;
}

const PageDef* PageStaticTable(WORD* count) {
  if (count) *count = 0;
  return nullptr;
}

// This library stores the substitution table and quality sets with the
// shared writers.
#include "storage/library_storage.h"

int StorageWriters(void) { return kStorageWritersShared; }

// This library runs the graphics builds of the shared settings functions.
int SettingsBuilds(void) { return kSettingsBuildGraphics; }

// This library reads the shared PJL command table.
#include "model/pjl_table.h"

const PjlTableHeader* PjlLibraryTable(void) { return PjlSharedTable(); }

// This library draws no previews.
#include "features/picture_events.h"

const PreviewPainters* FmPreviewPainters(void) { return nullptr; }

// The chapter dialog's commands 300-302 belong to the printer-interface
// library alone.
#include "features/fm_chapters.h"

const ChapterDialogCommands* FmChapDialogCommands(void) { return nullptr; }

// The job type's dialog side belongs to the printer-interface library alone.
#include "features/fm_job.h"

const FmJobDialogSide* FmJobDialogCommands(void) { return nullptr; }
