// The ten feature-module rows of the graphics library, in the dispatch order
// of the standard rows: no dialogs, and of each module only the commands
// and events a library without user interface answers.
#pragma once

#include "features/fm_hooks.h"

extern const FeatureModule kFmGraphicsRows[10];

// What the graphics library's event hooks and the wrapped module hooks take
// (see FmTakeBit), built on what the wrapped hooks declare; everything for
// a hook this library does not know. FmEventTakes asks it last.
uint64_t GrFmEventTakes(FmEventHook hook);
