// Stand-in: no device has a font table until text output lands.
#include "pdev/gr_pdev.h"
#include "text/device_fonts.h"

void GrFreeDeviceFontTable(GrPdev* pdev) { pdev->deviceFonts = nullptr; }
