// Drawing the open sheet, one of its pages or a dialog as a person sees
// them on screen, for `sheet render`: the frame with its title, the tab
// strip, the page and the sheet's buttons, each control drawn by its kind
// and state from what the window system answers about it, and the windows
// the driver paints itself (pictures, owner-drawn items) copied from their
// own pixels. The same drawing goes to pixels (PNG) and to SVG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zplat/zplat.h"

struct SheetRenderOptions {
  // A combo box drawn with its list dropped (0: none).
  int openCombo = 0;
};

// What was drawn.
struct SheetPicture {
  std::vector<uint8_t> png;  // a PNG file
  std::string svg;           // or an SVG document
  int windows = 0;           // windows drawn (controls, tabs, buttons)
};

// Draws `root` as it is shown: a page of the property sheet `sheet` is
// drawn inside the whole sheet with its tab selected; a dialog with its
// own frame. With `controlId` only that control of `root`, at its own
// size. `svg` chooses the SVG document over the PNG file.
// Returns false, with `why`, when `root` has no control `controlId` or the
// PNG could not be made.
bool SheetRender(HWND sheet, HWND root, int controlId, bool svg, const SheetRenderOptions& options,
                 SheetPicture* out, std::string* why);
