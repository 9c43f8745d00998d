// The ten feature-module rows in dispatch order, as the printer-interface
// library has them. A library whose modules differ defines its own rows.
#pragma once

#include "features/fm_hooks.h"

// Dispatch order matters: an event hook that answers stops the later rows.
inline constexpr FeatureModule kFmStandardRows[10] = {
    {0, nullptr, FmNoCommandHook, FmPresetDialogHook, FmPresetEvent},
    {0, nullptr, FmWmCommand, FmWmDialogHook, FmWmEvent},
    {0, nullptr, FmCmmCommand, FmCmmDialogHook, FmCmmEvent},
    {0, nullptr, FmSizeCommand, FmSizeDialogHook, FmSizeEvent},
    {8, nullptr, FmChapCommand, FmChapDialogHook, FmChapEvent},
    {0, nullptr, FmNoCommandHook, FmOptDialogHook, FmNoEventHook},
    {0, nullptr, FmNoCommandHook, FmFontDialogHook, FmFontEvent},
    {0, nullptr, FmNoCommandHook, FmSummaryDialogHook, FmNoEventHook},
    {0, nullptr, FmLockCommandHook, FmLockDialogHook, FmLockEventHook},
    {0, nullptr, FmJobCommandHook, FmJobDialogHook, FmJobEventHook},
};
