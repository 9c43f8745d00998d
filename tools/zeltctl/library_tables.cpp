// zeltctl's answers to the per-library questions of the shared code. The
// tool links the shared code once and can stand for any of the three
// libraries: `--lib` picks whose rows, pages, writers and builds a context
// gets (see library_choice.h). Without it, the printer-interface library's.
#include "features/fm_graphics_rows.h"
#include "features/fm_exclusion_rows.h"
#include "fm_dialog_hooks.h"
#include "features/picture_events.h"
#include "library_choice.h"
#include "model/pjl_table.h"
#include "pictures/pictures.h"
#include "settings/page_def.h"
#include "storage/library_storage.h"

namespace {

ZeltctlLibrary g_library = ZeltctlLibrary::Ui;

}  // namespace

bool ZeltctlSetLibrary(const std::string& name) {
  if (name == "ui") {
    g_library = ZeltctlLibrary::Ui;
  } else if (name == "exc") {
    g_library = ZeltctlLibrary::Exc;
  } else if (name == "gr") {
    g_library = ZeltctlLibrary::Gr;
  } else {
    return false;
  }
  return true;
}

ZeltctlLibrary ZeltctlCurrentLibrary() { return g_library; }

const char* ZeltctlLibraryName() {
  switch (g_library) {
    case ZeltctlLibrary::Exc:
      return "exc";
    case ZeltctlLibrary::Gr:
      return "gr";
    case ZeltctlLibrary::Ui:
      break;
  }
  return "ui";
}

const FeatureModule* FmStaticTable(int32_t* count) {
  if (count) *count = 10;
  switch (g_library) {
    case ZeltctlLibrary::Exc:
      return kFmExclusionRows;
    case ZeltctlLibrary::Gr:
      return kFmGraphicsRows;
    case ZeltctlLibrary::Ui:
      break;
  }
  return kFmUiRows;
}

// The graphics library shows no dialogs: no pages. The other two copy the
// shared 80 pages into every context.
const PageDef* PageStaticTable(WORD* count) {
  if (g_library == ZeltctlLibrary::Gr) {
    if (count) *count = 0;
    return nullptr;
  }
  return PageSharedTable(count);
}

int StorageWriters(void) {
  return g_library == ZeltctlLibrary::Exc ? kStorageWritersExclude : kStorageWritersShared;
}

int SettingsBuilds(void) {
  switch (g_library) {
    case ZeltctlLibrary::Exc:
      return kSettingsBuildExclude;
    case ZeltctlLibrary::Gr:
      return kSettingsBuildGraphics;
    case ZeltctlLibrary::Ui:
      break;
  }
  return kSettingsBuildShared;
}

const PjlTableHeader* PjlLibraryTable(void) { return PjlSharedTable(); }

// Only the printer-interface library draws the previews.
const PreviewPainters* FmPreviewPainters(void) {
  static const PreviewPainters painters{DlgPaintWatermarkPreview, DlgPaintCopyProtectPreview};
  return g_library == ZeltctlLibrary::Ui ? &painters : nullptr;
}

// The application interface's rows, as the exclusion library answers.
#include "api/api_tables.h"

const ApiItemTables* ApiLibraryItemTables(void) { return ApiSharedItemTables(); }

// Only the printer-interface library runs the chapter dialog's commands.
const ChapterDialogCommands* FmChapDialogCommands(void) {
  return g_library == ZeltctlLibrary::Ui ? FmChapUiDialogCommands() : nullptr;
}

// Only the printer-interface library has the job type's dialog side.
#include "features/fm_job.h"

const FmJobDialogSide* FmJobDialogCommands(void) {
  return g_library == ZeltctlLibrary::Ui ? FmJobUiDialogCommands() : nullptr;
}
