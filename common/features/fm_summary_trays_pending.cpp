// Stand-in for the tray ordinal table until the chapters module brings it:
// no tray value has a row, so the summary's tray rows list no tray.
#include "features/fm_summary_trays.h"

int FmSummaryTrayOrdinal(WORD /*valueId*/, int* /*ordinal*/, WORD* /*display*/) { return 0; }
