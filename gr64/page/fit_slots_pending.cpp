// Stand-in: no fit rule has run, so no slot holds values to put back
// around the DEVMODE copy; the rules change nothing.
#include "page/job_settings.h"

void GrRestoreFitSlotA(DrvContext*) {}
void GrRestoreFitSlotB(DrvContext*) {}
DWORD GrGetFitSlotAFlag(DrvContext*) { return 0; }
DWORD GrGetFitSlotBFlag(DrvContext*) { return 0; }
void GrSetFitSlotAFlag(DrvContext*, DWORD) {}
void GrSetFitSlotBFlag(DrvContext*, DWORD) {}
void GrFitRuleA(DrvContext*) {}
void GrFitRuleB(DrvContext*) {}
