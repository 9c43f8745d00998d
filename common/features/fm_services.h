// Services of the feature modules that the graphics, setup, device and
// dialog code call by name: the chapter table, the colour-profile control,
// the preset list and the custom-size tray ranges. Until the modules land
// they are stand-ins (PENDING.md).
#pragma once

#include "features/fm_chapters.h"
#include "settings/context.h"
#include "settings/page_def.h"

// FmChapGetEntry and FmCmmFileControl: fm_chapters.h.
// Sets the three chapter default trays to the setting of device tray code 3.
void FmChapResetDefaultTrays(DrvContext* ctx);
// Appends a preset (file, name, comment) to the list. Returns 1 when done.
int FmPresetAppend(DrvContext* ctx, const WCHAR* file, const WCHAR* name, const WCHAR* comment);
// Empties the preset list. Returns 1 when done.
int FmPresetClearList(DrvContext* ctx);
// The index of the preset named `name` (`preferred` first); negative: none.
int32_t FmPresetFindByName(DrvContext* ctx, const WCHAR* name, int32_t preferred);
// The buffer of the path the last file dialog chose; NULL when none.
WCHAR* FmPresetLastFileName(DrvContext* ctx);
// Keeps the file dialog's file-name offset of a multiple selection.
void FmPresetSetLastFileOffset(DWORD offset);
// The offset FmPresetSetLastFileOffset kept (tests of the stand-in).
DWORD FmPresetPendingLastFileOffset();
// A preset's name (part 1) or comment (part 2) into `out`. Returns 1 when read.
int FmPresetReadEntryText(DrvContext* ctx, HWND list, int32_t listIndex, int32_t part, WCHAR* out);
// The index of a preset whose name another preset also has; negative: none.
int32_t FmPresetSelectDuplicateName(DrvContext* ctx, HWND dialog, int32_t index);
// The custom-size range (1200-dpi dots) of a tray and orientation: of the
// length (`length` 1) or the width (0). Returns 1 with the range, else 0.
int FmSizeGetTrayRange(DrvContext* ctx, int32_t tray, int32_t orientation, int32_t* maximum, int32_t* minimum,
                       int32_t length);
