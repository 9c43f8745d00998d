// A memory DC over a w x h bitmap filled with one colour, for tests that
// read back what a drawing call put there.
#pragma once

#include "zplat/paint_host.h"
#include "zplat/zplat.h"

namespace zelt::test {

struct MemCanvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp;
  HGDIOBJ old;
  MemCanvas(int w, int h, COLORREF fill = 0xFFFFFF) {
    bmp = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bmp);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  ~MemCanvas() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  MemCanvas(const MemCanvas&) = delete;
  MemCanvas& operator=(const MemCanvas&) = delete;
  zplat::paint::Image image() const {
    zplat::paint::Image i;
    zplat::paint::dcImage(dc, &i);
    return i;
  }
};

}  // namespace zelt::test
