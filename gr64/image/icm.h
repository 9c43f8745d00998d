// The device's colour transform and profile.
#pragma once

struct GrPdev;

// Deletes the transform and closes the profile the device holds, and
// clears both handles (what DrvDisablePDEV does with a pair still held; a
// device that handed its pair on at DrvResetPDEV holds none:
// GrCopyIcmHandles, declared with the page hooks, moves the pair).
void GrIcmRelease(GrPdev* pdev);
