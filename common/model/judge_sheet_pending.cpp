// Stand-in for the sheet-landscape judge: every printed sheet counts as
// portrait until the judges are built.
#include "model/judge_sheet.h"

int JudgeIsSheetLandscape(DrvContext* ctx) { return 0; }
