// Judges the item store consults.
#pragma once

struct DrvContext;

// 1 when the printed sheet is landscape, else 0.
int JudgeIsSheetLandscape(DrvContext* ctx);
