/*
 * Computes bitmap row lengths by arithmetic alone; 3 pixels at 24 bits, for example, take 9 bytes,
 * padded to 12.
 */
#include "image/scanline.h"

int64_t GrGetScanlineBytes(int64_t width, ULONG format) {
  int64_t bits;
  switch (format) {
    case BMF_4BPP: bits = width * 4; break;
    case BMF_8BPP: bits = width * 8; break;
    case BMF_16BPP: bits = width * 16; break;
    case BMF_24BPP: bits = width * 24; break;
    case BMF_32BPP: return (width * 32 + 7) / 8;
    default: bits = width; break;
  }
  return ((bits + 7) / 8 + 3) / 4 * 4;
}
