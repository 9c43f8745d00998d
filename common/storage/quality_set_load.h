// What loading a user quality set asks of storage: a text from the
// per-printer ini, the load of a settings file and the set's display name.
#pragma once

#include "settings/context.h"

// GetPrivateProfileStringW of `key` in `section` (brackets in the section
// name read as commas) of `file`.
//   buffer  out: `size` units, always terminated
// Returns the number of characters written.
DWORD ProfGetString(const WCHAR* section, const WCHAR* key, const WCHAR* def, WCHAR* buffer, DWORD size,
                    const WCHAR* file);
// Loads the settings file `file` into the context with load flags `flags`.
// Returns 1 when loaded, 0 otherwise.
int SfileLoad(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx);
// Loads the display name of the quality set of ini key `key` (the key with
// "Name" appended) into wdmUserSetName.
void UlistLoadQualityName(DrvContext* ctx, const WCHAR* key);
