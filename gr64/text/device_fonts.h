// The device's table of printer-resident fonts.
#pragma once

struct GrPdev;

// Releases the device's font table and clears its pointer (the device
// reports no device fonts, so there never is one).
void GrFreeDeviceFontTable(GrPdev* pdev);
