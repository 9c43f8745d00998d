// The ten feature-module rows in dispatch order, as the printer-interface
// library has them, without their dialog column: the dialog hooks drive
// dialogs and live with that library, whose table (ui64/fm_ui_rows.h) puts
// them in. A dispatcher passes over a row without a hook.
#pragma once

#include "features/fm_hooks.h"

// Dispatch order matters: an event hook that answers stops the later rows.
inline constexpr FeatureModule kFmStandardRows[10] = {
    {0, nullptr, FmNoCommandHook, nullptr, FmPresetEvent},
    {0, nullptr, FmWmCommand, nullptr, FmWmEvent},
    {0, nullptr, FmCmmCommand, nullptr, FmCmmEvent},
    {0, nullptr, FmSizeCommand, nullptr, FmSizeEvent},
    {8, nullptr, FmChapCommand, nullptr, FmChapEvent},
    {0, nullptr, FmNoCommandHook, nullptr, FmNoEventHook},
    {0, nullptr, FmNoCommandHook, nullptr, FmFontEvent},
    {0, nullptr, FmNoCommandHook, nullptr, FmNoEventHook},
    {0, nullptr, FmLockCommandHook, nullptr, FmLockEventHook},
    {0, nullptr, FmJobCommandHook, nullptr, FmJobEventHook},
};
