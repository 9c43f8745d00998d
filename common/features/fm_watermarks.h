// The watermark module's names that its hooks in the shared code and in the
// printer-interface library's dialogs share: the settings, controls and
// limits of the list.
#pragma once

#include "settings/context.h"
#include "settings/page_def.h"

// Settings.
inline constexpr WORD kFmItemWmOn = 60;         // rdmFuncSelectWaterMark
inline constexpr WORD kFmItemWmKind = 117;      // rdmWmKind: 1 text, 2 image, 3 overlay
inline constexpr WORD kFmItemWmId = 118;        // rdmWmID: the selected slot
inline constexpr WORD kFmItemWmFontName = 965;  // wdmWmFontName
inline constexpr WORD kFmItemWmFont = 953;      // wdmWmFont
inline constexpr WORD kFmItemHFFontName = 115;  // rdmHFFontName
inline constexpr WORD kFmItemHFFont = 1008;     // wdmHFFont
inline constexpr WORD kFmItemCopyProtectFontName = 525;  // rdmCopyProtectFontName
inline constexpr WORD kFmItemCopyProtectFont = 1140;     // wdmCopyProtectFont
inline constexpr WORD kFmItemValidDefaultStamp = 1260;   // wdmWorkFuncValidDefaultStamp

// Controls of the edit page 1003.
inline constexpr WORD kFmCtlWmOn = 2088;
inline constexpr WORD kFmCtlWmChoice = 2089;
inline constexpr WORD kFmCtlWmEdit = 2090;
inline constexpr WORD kFmCtlWmNewText = 2091;
inline constexpr WORD kFmCtlWmNewImage = 2092;
inline constexpr WORD kFmCtlWmDefault = 2093;
inline constexpr WORD kFmCtlWmDelete = 2406;
inline constexpr WORD kFmCtlWmNewOverlay = 2407;

// The list: entries 0-4 are fixed, at most 32 in all.
inline constexpr int kFmWmFixedEntries = 5;
inline constexpr int kFmWmMaxEntries = 32;

// 1 when command 327 may write the current watermark: printing is on and
// rdmWmID names a slot of the list (0 <= id < StampCount).
int FmWmSlotWritable(DrvContext* ctx);
