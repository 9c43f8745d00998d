// The device's table of printer-resident fonts.
#pragma once

struct GrPdev;

// Frees the device's font table and clears its pointer.
void GrFreeDeviceFontTable(GrPdev* pdev);
