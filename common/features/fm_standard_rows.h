// The ten feature-module rows in dispatch order, as the printer-interface
// library has them. A library whose modules differ defines its own rows.
#pragma once

#include "features/fm_hooks.h"

// Dispatch order matters: an event hook that answers stops the later rows.
inline constexpr FeatureModule kFmStandardRows[10] = {
    {0, nullptr, FmNoCommand, FmPresetDialog, FmPresetEvent},
    {0, nullptr, FmWmarkCommand, FmWmarkDialog, FmWmarkEvent},
    {0, nullptr, FmCmmCommand, FmCmmDialog, FmCmmEvent},
    {0, nullptr, FmSizeCommand, FmSizeDialog, FmSizeEvent},
    {8, nullptr, FmChapCommand, FmChapDialog, FmChapEvent},
    {0, nullptr, FmNoCommand, FmOptsDialog, FmNoEvent},
    {0, nullptr, FmNoCommand, FmFontSubDialog, FmFontSubEvent},
    {0, nullptr, FmNoCommand, FmSummaryDialog, FmNoEvent},
    {0, nullptr, FmLockCommand, FmLockDialog, FmLockEvent},
    {0, nullptr, FmJobCommand, FmJobDialog, FmJobEvent},
};
