// The settings summary's tray rows read the tray ordinal table.
#include "features/fm_summary_trays.h"

#include "features/fm_chapters.h"
#include "settings/tray_ordinals.h"

int FmSummaryTrayOrdinal(WORD valueId, int* ordinal, WORD* display) {
  if (valueId == 0) return 0;
  const TrayOrdinalRow* row = FmTrayOrdinalRow(valueId);
  if (!row || row->valueId == 0) return 0;
  if (ordinal) *ordinal = row->ordinal;
  if (display) *display = row->stringId;
  return 1;
}
