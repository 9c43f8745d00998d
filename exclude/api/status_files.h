// The handlers of the settings-file, preset and watermark status items
// (1, 56, 16, 17); the rows of tools/tables/api_items.txt name them.
#pragma once

#include "api/api_tables.h"

// Item 1: a settings file loaded (set) or its preset name and comment read
// (get).
ApiStatusSetHandler ApiStatusSettingsFileSet;
ApiStatusGetHandler ApiStatusSettingsFileGet;
// Item 56: a stored preset applied, or an entry's name and comment read.
ApiStatusSetHandler ApiStatusPresetSet;
ApiStatusSetHandler ApiStatusPresetVerify;
ApiStatusGetHandler ApiStatusPresetGet;
// Item 16: the interface's own watermark, kept in slot 256.
ApiStatusSetHandler ApiStatusWatermarkSet;
ApiStatusGetHandler ApiStatusWatermarkGet;
// Item 17: which watermark prints, and whether one does.
ApiStatusSetHandler ApiStatusWatermarkChoiceSet;
ApiStatusGetHandler ApiStatusWatermarkChoiceGet;

// Whether watermark slot 256 exists: its section holds a non-empty value
// under rdmWmKind's key.
int ApiStampSlotExists(DrvContext* ctx);
