#include "test_library.h"
#include "api_items_kit.h"

#include "features/fm_chapters.h"
#include "features/fm_standard_rows.h"
#include "model/model_image.h"
#include "model/pjl_table.h"
#include "storage/library_storage.h"

namespace {
// Fixture printers name a data file that does not exist: they get the image
// of an empty description, so contexts of modes 0-3 build without a model.
// Tests of the image cache turn this off.
const int kEmptyModelForMissingFiles = (MdlSetMissingModelText("", 0), 0);
const FeatureModule* const kStandIn = kFmStandardRows;
const FeatureModule* g_modules = kStandIn;
int32_t g_moduleCount = 10;
// The user-interface library's pages unless a test installs its own.
const PageDef* g_pages = nullptr;
WORD g_pageCount = 0;
// The user-interface library's answer unless a test of the exclusion
// library's writers switches it.
int g_storageWriters = kStorageWritersShared;
// The shared settings builds unless a test runs the graphics library's.
int g_settingsBuilds = kSettingsBuildShared;
// The shared PJL command table unless a test installs a fixture.
const PjlTableHeader* g_pjlTable = nullptr;
}  // namespace

namespace zelt::test {
void setModuleTable(const FeatureModule* rows, int32_t count) {
  g_modules = rows ? rows : kStandIn;
  g_moduleCount = rows ? count : 10;
}
void setPageTable(const PageDef* rows, WORD count) {
  g_pages = rows;
  g_pageCount = rows ? count : 0;
}
void setStorageWriters(int set) { g_storageWriters = set; }
void setSettingsBuilds(int set) { g_settingsBuilds = set; }
void setPjlTable(const PjlTableHeader* table) { g_pjlTable = table; }
}  // namespace zelt::test

const FeatureModule* FmStaticTable(int32_t* count) {
  if (count) *count = g_moduleCount;
  return g_modules;
}

const PageDef* PageStaticTable(WORD* count) {
  if (!g_pages) return PageSharedTable(count);
  if (count) *count = g_pageCount;
  return g_pages;
}

int StorageWriters(void) { return g_storageWriters; }

int SettingsBuilds(void) { return g_settingsBuilds; }

const PjlTableHeader* PjlLibraryTable(void) { return g_pjlTable ? g_pjlTable : PjlSharedTable(); }

// The preview painters of the printer-interface library, when a test links
// them (zelt::test::setPreviewPainters); none by default.
#include "features/picture_events.h"

namespace {
const PreviewPainters* g_previewPainters = nullptr;
}
namespace zelt::test {
void setPreviewPainters(const PreviewPainters* painters) { g_previewPainters = painters; }
}  // namespace zelt::test

const PreviewPainters* FmPreviewPainters(void) { return g_previewPainters; }

// The application interface's rows: a fixture's when a test sets one, else
// the rows the exclusion library's code carries. A test program that does
// not link that code has none (the weak reference stays empty).
struct ApiItemTables;
const ApiItemTables* ApiSharedItemTables(void) __attribute__((weak));

namespace {
const ApiItemTables* g_apiTables = nullptr;
}
namespace zelt::test {
void setApiItemTables(const ApiItemTables* tables) { g_apiTables = tables; }
}  // namespace zelt::test

const ApiItemTables* ApiLibraryItemTables(void) {
  if (g_apiTables) return g_apiTables;
  return ApiSharedItemTables ? ApiSharedItemTables() : nullptr;
}

// The chapter dialog's commands of the printer-interface library, when a
// test links them (zelt::test::setChapterDialogCommands); none by default.
namespace {
const ChapterDialogCommands* g_chapterDialog = nullptr;
}
namespace zelt::test {
void setChapterDialogCommands(const ChapterDialogCommands* commands) { g_chapterDialog = commands; }
}  // namespace zelt::test
const ChapterDialogCommands* FmChapDialogCommands(void) { return g_chapterDialog; }

// The job type's dialog side: the printer-interface library's when the test
// links it (the weak reference stays empty otherwise).
#include "features/fm_job.h"

const FmJobDialogSide* FmJobUiDialogCommands(void) __attribute__((weak));
const FmJobDialogSide* FmJobDialogCommands(void) { return FmJobUiDialogCommands ? FmJobUiDialogCommands() : nullptr; }
