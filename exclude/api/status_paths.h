// The paths an application hands the status items (a settings file, a
// watermark image or overlay): read out of their fixed record fields, and
// held to plain files in the folders of drives and shares before anything
// opens them.
#pragma once

#include <cstddef>

#include "zplat/zplat.h"

// A path field holds 260 bytes and a path 259 UTF-16 units.
constexpr size_t kApiPathFieldBytes = 260;
constexpr int kApiPathUnits = 260;

// Converts an ANSI path field of `fieldBytes` bytes into `wide` (room for
// kApiPathUnits units). The field must hold its NUL inside itself, convert
// whole in the ANSI code page and need at most 259 units: a field read past
// its end, or a path cut short, would name another file.
// Returns 1 with `wide` terminated; 0 otherwise with `wide` emptied.
int ApiReadPathField(const void* field, size_t fieldBytes, WCHAR* wide);

// 1 when `path` names a regular file that may be opened:
//  - its form is "X:\..." with an ASCII letter X, or "\\server\share\..."
//    with both names present (not "." or "..": "\\.\" and "\\?\" are the
//    device and raw namespaces);
//  - it holds no ':' past the drive, no '*', '?', '"', '<', '>', '|' and no
//    control character;
//  - no segment is a reserved device name (CON, PRN, AUX, NUL, COM1-COM9,
//    LPT1-LPT9, with or without an extension) or longer than 255 units;
//  - what it names (resolved as Windows does: ".." stops at the drive or
//    share root) exists, is no folder and opens for reading as a file (a
//    FIFO, socket or device does not).
// Empty, "." and ".." segments and segments ending in a dot or a blank
// pass. The form is judged before anything is looked up; the platform
// never resolves a path, or a link on it, outside its root.
int ApiCheckApplicationPath(const WCHAR* path);
