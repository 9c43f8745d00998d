// This library's own rows of the tables the shared code builds contexts
// from: the feature-module table and the page table.
#include "fm_dialog_hooks.h"
#include "settings/page_def.h"

const FeatureModule* FmStaticTable(int32_t* count) {
  if (count) *count = 10;
  return kFmUiRows;
}

const PageDef* PageStaticTable(WORD* count) { return PageSharedTable(count); }

// This library stores the substitution table and quality sets with the
// shared writers.
#include "storage/library_storage.h"

int StorageWriters(void) { return kStorageWritersShared; }

// This library runs the shared settings functions as they are.
int SettingsBuilds(void) { return kSettingsBuildShared; }

// This library reads the shared PJL command table.
#include "model/pjl_table.h"

const PjlTableHeader* PjlLibraryTable(void) { return PjlSharedTable(); }

// This library draws the watermark and copy-protect previews.
#include "pictures/pictures.h"

const PreviewPainters* FmPreviewPainters(void) {
  static const PreviewPainters painters{DlgPaintWatermarkPreview, DlgPaintCopyProtectPreview};
  return &painters;
}

// This library runs the chapter dialog's commands 300-302.
const ChapterDialogCommands* FmChapDialogCommands(void) { return FmChapUiDialogCommands(); }

// This library runs the job type's alert command and hidden-function dialog.
#include "features/fm_job.h"

const FmJobDialogSide* FmJobDialogCommands(void) { return FmJobUiDialogCommands(); }
