// Which default presets suit a printer, the rebuild of its preset list from
// its default set, and the once-only refresh that runs the rebuild.
#pragma once

#include "settings/context.h"

struct PresetImportEntry;

// 1 when the preset file qualifies by its condition lines: groups
// "ConditionOption<g>_<l>" of section [condition], joined by AND, the lines
// of a group by OR; a line names values of the model joined by '&' and '|'
// left to right without precedence ("!" inverts a name). A model without
// the condition node qualifies every file.
int SetupCheckPresetConditions(const WCHAR* file, DrvContext* ctx);
// One token of a condition line: blanks skipped, '!' read into `negate`,
// the name (at most 259 characters kept, NUL-terminated into name[260]), an
// operator after it consumed ('&' sets `andFollows`).
// Returns the characters consumed; `name` empty ends the line.
int SetupNextConditionToken(const char* text, char* name, int* negate, int* andFollows);
// 1 unless section [disable] gives the driver's name a non-zero number.
int SetupPresetNotDisabled(const WCHAR* file, DrvContext* ctx);
// 1 unless the tint-block UI is on and the file's watermark function is on
// (an "rsr" copy's printer section, an "rsd" file's language section; any
// other extension fails).
int SetupCheckPresetTintBlock(const WCHAR* file, DrvContext* ctx);
// 1 when the file loads without an alert of the preset control's feature
// (a load status of 1 or 3 qualifies). The settings are put back.
int SetupTestSettingsFileAlert(const WCHAR* file, DrvContext* ctx);
// 1 when an entry is a duplicate of the registered copy `copy` named
// `setName`: the first 8 characters of the file names, or the first 36 of
// the names, equal without regard to case.
//   index  out: the first duplicate's index; may be NULL
int SetupFindPresetDuplicate(const WCHAR* copy, const WCHAR* setName, int count, const PresetImportEntry* entries,
                             int* index);
// Rebuilds the preset list from the printer's default set: entries that no
// longer qualify leave it (after question 10017 when `ask`), the default
// presets missing from it are added. Returns the import's result; 0 when the
// set, one of its entries or the user's answer stops it (nothing changed).
int SetupRebuildPresetList(DrvContext* ctx, int ask);
// The same with a caller's answer to question 10017 (the exclusion
// library's build): `confirm` NULL asks nothing.
int SetupRebuildPresetListWith(DrvContext* ctx, int (*confirm)(DrvContext* ctx));

// Rebuilds the preset list from the default preset set once per queue.
//   ctx   in-out: the context
//   type  in: 0 the document sheet opens (asks first), 1 without asking
//         (the printer-sheet commit), 2 the device sheet opens
// Returns 1.
int SetupRefreshDefaultPresets(DrvContext* ctx, int type);
// The preset dialog the type-0 refresh runs (the user-interface library
// sets it): IDOK when the user confirmed. Without one the refresh stops.
typedef int (*SetupPresetDialogRunner)(DrvContext* ctx);
void SetupSetPresetDialogRunner(SetupPresetDialogRunner runner);
