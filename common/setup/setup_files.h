// Setup's services around settings files: paths in the shared data folder
// and the driver folder, the language's default settings file, the quality
// set copy and the locale's paper and unit defaults.
#pragma once

#include <cstddef>

#include "settings/context.h"
#include "zplat/zplat.h"

// The shared data folder, a backslash and `name` into `buffer`.
//   buffer  out: `size` units; emptied when the whole does not fit or the
//           folder cannot be found
//   name    in: file name
//   ctx     in: context
// Returns `buffer`; a NULL buffer or name or a size of 0 leaves it untouched.
WCHAR* SetupMakeSharedDataPath(WCHAR* buffer, size_t size, const WCHAR* name, DrvContext* ctx);

// The path of a quality file's copy in the shared data folder: the folder, a
// backslash and the file part of `source` with the extension "rsq".
//   dest  out: `size` units
// Returns 1; 0 (dest emptied when given) when no folder can be resolved, the
// file part has no extension, the result does not fit or an argument is NULL.
int SetupMakeQualityFilePath(WCHAR* dest, const WCHAR* source, size_t size, DrvContext* ctx);

// Copies the settings file `source` over `dest` through the context: the
// [condition] and [disable] sections of `dest` become the source's when the
// source has non-empty ones (a section too long to read whole is not
// copied), the
// source is loaded and `dest` saved with `flags` plus 0x2000, the "Readonly"
// key of the language section is copied, and the context's settings are
// put back as they were.
// Returns the save's result; 0 when the source does not exist or the
// snapshot cannot be taken.
int SetupCopySettingsFile(const WCHAR* dest, const WCHAR* source, DWORD flags, DrvContext* ctx);

// Applies the user locale's country: a code beginning with 1, 2 or 5 gives
// the locale digit, unit 1 and Letter paper, every other code digit 0, unit
// 0 and A4 (kept for the installation); rdmLocaleID becomes the digit.
void SetupApplyLocaleCountry(DrvContext* ctx);

// The display language's "DefaultRst" of the defaults ini.
//   out  out: 260 units
// Returns 1 when the defaults ini path is absolute and the value is not
// empty; else 0 (out emptied).
int SetupReadDefaultRstOfLanguage(WCHAR* out, DrvContext* ctx);

// Replaces a path without a drive letter (second character not ':') in place
// by the same name in the printer's driver folder, when that fits `size`. A
// relative name with a ".." component or a ':' is no driver file: the path
// is emptied.
// Returns `path`.
WCHAR* SetupQualifyDriverPath(WCHAR* path, size_t size, DrvContext* ctx);
// The same against a given driver folder (ending in '\'): a path whose
// joined form does not fit stays as it is.
WCHAR* SetupQualifyDriverPathIn(WCHAR* path, size_t size, const WCHAR* driverDir);
