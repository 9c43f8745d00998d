// The parameters of the picture events a paint raises to the feature
// modules, and the per-library seam that names the preview painters a
// module's answer calls.
#pragma once

#include "settings/context.h"
#include "settings/page_def.h"

// Event 7: the first drawn page picture of a paint. The box is the given
// rectangle moved to (0, 0), or the control's client rectangle; `row` is the
// picture's row in the picture table.
struct PagePictureEvent {
  ControlDef* control;
  int32_t pageWidth;
  int32_t pageHeight;
  HDC dc;
  RECT* box;
  int32_t row;
};

// Event 56: a module that sets `answer` (from 0xFFFF) gives the picture's
// brightness as answer + 50.
struct BalancedPictureEvent {
  ControlDef* control;
  WORD valueId;
  int32_t answer;
};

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
