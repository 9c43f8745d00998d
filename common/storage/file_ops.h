// File helpers of installation and the user lists: existence, copy, delete,
// time comparison, copying files from the driver folder, and path pieces.
//
// Every copy here writes a temporary file in the target's folder and
// renames it over the target, so a failed or interrupted copy leaves the
// old target whole and a reader never sees half a file.
#pragma once

#include <cstddef>

#include "settings/context.h"

// 1 when `path` opens for reading; 0 otherwise or for NULL.
int SfileExists(const WCHAR* path);

// Resets the file's attributes to normal and deletes it.
// Returns 1 when the attributes could be reset; 0 for NULL or when that fails.
int SfileDelete(const WCHAR* path);

// Deletes every entry matching `mask` (which must contain a folder part).
// Returns 1 when at least one entry's attributes could be reset.
int SfileDeleteByMask(const WCHAR* mask);

// Copies `source` over `target`, keeping the source's last-write time, then
// sets the target's attributes to normal and then to archive.
//   failIfExists in: nonzero fails on an existing target
// A read-only or hidden target fails as CopyFileW fails on it.
// Returns 1 when copied and the attributes set; 0 otherwise or for NULL.
int SfileCopy(const WCHAR* source, const WCHAR* target, BOOL failIfExists);

// Removes FILE_ATTRIBUTE_READONLY from `path` when it has it. Returns 1.
int SfileClearReadOnly(const WCHAR* path);

// Compares the last-write times of two files.
//   mode in: 0 equal times; 1 `b` not older than `a`
// Returns 1 when the mode's test holds; 0 when it fails, when either file
// does not open, or for another mode.
int SfileCompareTimes(const WCHAR* a, const WCHAR* b, int mode);

// ---- Temporary files of a writer ------------------------------------------------
// A file built whole before it is renamed into place is first written as
// "<prefix><process id, 8 hex digits><count, 8 hex digits>.tmp" in the
// target's folder, while its process holds the mutex "<guard><process id, 8
// hex digits>" (SfileHoldWriterGuard) from before the file is made until
// after it is renamed or deleted. A file of that form whose guard nobody
// holds was left by a process that died before its rename.

// Opens this process's guard "<guard><process id>". Returns the handle to
// close once the temporary files are gone; NULL when it cannot be made.
HANDLE SfileHoldWriterGuard(const WCHAR* guard);

// 1 when some process holds the guard of process `pid`: its temporary files
// are live (this process's own while it holds its guard; a dead process
// that had the same id holds none).
int SfileWriterAlive(const WCHAR* guard, unsigned long pid);

// A new temporary name of this process in the folder of `beside`.
//   out   out: `units` units
//   prefix in: at most 16 units
// Returns 1; 0 when it would not fit.
int SfileMakeWriterTempPath(WCHAR* out, size_t units, const WCHAR* beside, const WCHAR* prefix);

// Whether `name` (a file part) is a temporary name of `prefix`, with the
// process id it carries in *pid.
int SfileWriterTempOwner(const WCHAR* name, const WCHAR* prefix, unsigned long* pid);

// Deletes the temporary files of `prefix` in the folder of `beside` whose
// process holds no guard any more.
void SfileRemoveDeadTempFiles(const WCHAR* beside, const WCHAR* prefix, const WCHAR* guard);

// Creates a folder. Returns 1 when the folder exists afterwards; 0 for NULL.
int SfileCreateDir(const WCHAR* path);

// One ReadFile call. Returns the number of bytes read, -1 when it fails.
int SfileReadBytes(HANDLE file, void* buffer, DWORD count);

// Copies a file of the printer's driver folder into the system folder.
//   name   in: file name in the system folder
//   source in: file name in the driver folder, NULL for `name`
//   mode   in: 1 copies only when the target is missing; otherwise copies
//          when the target is missing or older than the source
//   ctx    in: context (printer handle, cached driver information)
// A read-only target is replaced. Returns 1 when copied or nothing was to
// do (equal paths; mode 1 with an existing target), else 0.
int SfileInstallToSystemDir(const WCHAR* name, const WCHAR* source, int mode, DrvContext* ctx);

// Copies a file of the printer's driver folder to `path`; a path that is not
// absolute goes to the system folder (SfileInstallToSystemDir).
//   source   in: file name in the driver folder, NULL for the file part of `path`
//   mode     in: 1 copies only when the target is missing
//   timeMode in: otherwise 0 copies when the last-write times differ, 1
//            when the target is older (a missing target is always copied)
// Returns 1 or 0 as SfileInstallToSystemDir.
int SfileInstallFileEx(const WCHAR* path, const WCHAR* source, int mode, DrvContext* ctx, int timeMode);
// SfileInstallFileEx with time mode 0.
int SfileInstallFile(const WCHAR* path, const WCHAR* source, int mode, DrvContext* ctx);
// SfileInstallFileEx with the given time mode.
int SfileInstallFileTimed(const WCHAR* path, const WCHAR* source, int mode, DrvContext* ctx, int timeMode);

// Copies `source` over `target` when they differ.
//   target, source in: absolute paths
//   mode in: 1 copies only when the target is missing; otherwise copies
//        when the last-write times differ
// Returns 1 when copied or nothing was to do in mode 1 / equal paths; 0 for
// a relative path, a missing source, equal times or a failed copy.
int SfileCopyIfChanged(const WCHAR* target, const WCHAR* source, int mode);

// The text behind the last backslash; the whole text when there is none or
// the part is empty. NULL for NULL.
const WCHAR* SfileFindFileName(const WCHAR* path);
// The file part and, in *length, the number of its units before its first
// dot (all when there is none); for an empty file part the path and 0.
const WCHAR* SfileFindBaseName(const WCHAR* path, size_t* length);
// The text behind the last dot of the file part and, in *length, its
// length; without a dot the file part and 0; for an empty file part the
// path and 0.
const WCHAR* SfileFindExtension(const WCHAR* path, size_t* length);
// 1 when the base name is not empty and the extension has 1 to 3 units.
int SfileHasShortExtension(const WCHAR* path);
// Copies `path` into `dest` with `ext` in place of the text behind the last
// dot of its file part.
//   dest out: must hold the path's length plus the extension's plus one unit
// Returns 1; 0 for a NULL argument, an empty path, or a file part without a
// dot (dest untouched).
int SfileReplaceExtension(WCHAR* dest, const WCHAR* path, const WCHAR* ext);
// `path` with the extension "rsq" into dest[size].
// Returns `dest`, empty when the result would not fit or the path has no
// extension; NULL for NULL.
WCHAR* SfileMakeRsqPath(WCHAR* dest, const WCHAR* path, size_t size);
// The data folder, a backslash and the file part of `file` with the
// extension "rsr": the per-user data folder when the printer runs under
// terminal services and the context is not installing (kind bit 0x40000),
// else the shared data folder (both with the work record's cached
// PRINTER_INFO_2).
//   dest out: `size` units; emptied on failure
// Returns 1; 0 for a NULL argument, no folder, a file part without a dot,
// or a result that would not fit.
int SfileMakeRsrPath(WCHAR* dest, const WCHAR* file, size_t size, DrvContext* ctx);
int SfileMakeRsrPathEx(WCHAR* dest, const WCHAR* file, size_t size, DrvContext* ctx);
