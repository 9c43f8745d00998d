// The per-library tables of the test programs, which link the shared code
// directly: tests choose the feature-module and page tables a build copies.
#pragma once

#include <cstdint>

#include "features/feature_module.h"
#include "settings/page_def.h"

struct PjlTableHeader;
struct PreviewPainters;

struct ChapterDialogCommands;
namespace zelt::test {

// Replaces the module table (NULL restores the stand-in rows of the libraries).
void setModuleTable(const FeatureModule* rows, int32_t count);
// Replaces the page table (NULL: the user-interface library's 80 pages).
// Contexts copy the table the first template build saw, once per process.
void setPageTable(const PageDef* rows, WORD count);
// Chooses the storage writers the shared code calls (a StorageWriterSet
// value; kStorageWritersShared, the user-interface library's, by default).
void setStorageWriters(int set);
// Chooses the settings builds the shared callers run (a SettingsBuildSet
// value; kSettingsBuildShared by default, kSettingsBuildGraphics as zeltgr).
void setSettingsBuilds(int set);
// Replaces the PJL command table the shared code reads (NULL restores the
// shared table). A fixture holds exactly its header count of rows.
void setPjlTable(const PjlTableHeader* table);
// The preview painters the watermark module's event-7 answer calls (NULL,
// the default: none, as in the libraries without dialogs).
void setPreviewPainters(const PreviewPainters* painters);
// Installs the chapter dialog's commands 300-302 (NULL: none, the default).
void setChapterDialogCommands(const ChapterDialogCommands* commands);

}  // namespace zelt::test
