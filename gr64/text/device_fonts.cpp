// The device reports no printer-resident fonts (the query hooks find none),
// so no device ever holds a font table: releasing one only clears the
// pointer.
#include "pdev/gr_pdev.h"
#include "text/device_fonts.h"

void GrFreeDeviceFontTable(GrPdev* pdev) { pdev->deviceFonts = nullptr; }
