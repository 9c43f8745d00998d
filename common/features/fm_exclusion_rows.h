// The ten feature-module rows of the exclusion library, in the dispatch
// order of the standard rows: no dialogs, and of each module only the
// commands and events a library without user interface answers there.
#pragma once

#include "features/fm_hooks.h"

extern const FeatureModule kFmExclusionRows[10];
