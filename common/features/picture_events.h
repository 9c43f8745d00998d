// The parameters of the picture events a paint raises to the feature
// modules, and the per-library seam that names the preview painters a
// module's answer calls.
#pragma once

#include "features/fm_codes.h"
#include "settings/context.h"
#include "settings/page_def.h"

// Events 7 and 56 carry PagePictureEvent and FmSampleIndexEvent
// (fm_events.h).

// Draws a preview into the composition of the paint in progress; 0 when
// nothing was drawn.
using PreviewPainter = int (*)(DrvContext* ctx, ControlDef* control, int pageWidth, int pageHeight, HDC dc,
                               const RECT* box);
struct PreviewPainters {
  PreviewPainter watermark;
  PreviewPainter copyProtect;
};
// The library's preview painters (library_tables.cpp): the printer-interface
// library's own; NULL in the libraries that draw no dialogs.
const PreviewPainters* FmPreviewPainters(void);
