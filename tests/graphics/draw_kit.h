// A vector device for the drawing tests: a bare device record with its
// clip cache, an engine device, a device surface and a recording writer,
// and the record stream it produced.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/icm.h"
#include "page/page_control.h"
#include "pdev/later_hooks.h"
#include "pdev/gr_pdev.h"
#include "stream/le_bytes.h"
#include "stream/stream_bare_device.h"
#include "stream_kit.h"
#include "zplat/gdi_host.h"

namespace zelt::test {

struct DrawDevice {
  GrPool* pool = GrPoolCreate();
  GrPdev* pdev = GrPendingDeviceCreate(pool);
  HDEV hdev = zplat::gdi::createDevice();
  HSURF handle = nullptr;
  SURFOBJ* surface = nullptr;  // the device surface, associated and locked
  WriteRecorder recorder;

  explicit DrawDevice(SIZEL size = SIZEL{4960, 7014}) {
    GrClipCacheCreate(pdev);
    zplat::gdi::pairDevice(hdev, reinterpret_cast<DHPDEV>(pdev));
    zplat::gdi::DeviceHooks hooks;
    hooks.bitBlt = DrvBitBlt;
    hooks.copyBits = DrvCopyBits;
    hooks.realizeBrush = DrvRealizeBrush;
    zplat::gdi::setDeviceHooks(hdev, hooks);
    pdev->engineDevice = hdev;
    pdev->resolution = 600;
    pdev->surfaceWidth = size.cx;
    pdev->surfaceHeight = size.cy;
    pdev->stream.module = reinterpret_cast<HMODULE>(this);
    pdev->stream.job = &recorder;
    pdev->stream.write = RecordWrite;
    handle = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), size, BMF_24BPP);
    EngAssociateSurface(handle, hdev,
                        HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_STROKEANDFILLPATH |
                            HOOK_COPYBITS | HOOK_STRETCHBLTROP);
    surface = EngLockSurface(handle);
    GrResetDrawingState(pdev);
  }
  ~DrawDevice() {
    if (surface) EngUnlockSurface(surface);
    if (handle) EngDeleteSurface(handle);
    GrIcmRelease(pdev);
    zplat::gdi::deleteDevice(hdev);
    GrPoolDestroy(pool);
  }
  DrawDevice(const DrawDevice&) = delete;
  DrawDevice& operator=(const DrawDevice&) = delete;

  // The hooks the engine's drawing calls reach.
  zplat::gdi::DrawHooks hooks() const {
    zplat::gdi::DrawHooks h;
    h.bitBlt = DrvBitBlt;
    h.stretchBlt = DrvStretchBlt;
    h.stretchBltRop = DrvStretchBltROP;
    h.copyBits = DrvCopyBits;
    h.fillPath = DrvFillPath;
    h.strokePath = DrvStrokePath;
    h.strokeAndFillPath = DrvStrokeAndFillPath;
    return h;
  }

  // The record stream written so far (the drawing frames' payloads), after
  // a flush; each call returns only what is new since the last. A flush
  // that failed clears `flushed`.
  bool flushed = true;
  std::vector<uint8_t> records() {
    if (!GrFlushCommandBuffer(&pdev->stream)) flushed = false;
    std::vector<uint8_t> out;
    const auto& b = recorder.bytes;
    size_t at = 0;
    while (at + 8 <= b.size()) {
      uint32_t n = GrGet32(&b[at + 4]);
      if (b[at] == 0xF5) out.insert(out.end(), b.begin() + long(at + 8), b.begin() + long(at + 8 + n));
      at += 8 + n;
    }
    recorder.bytes.clear();
    return out;
  }
  void newPage() { GrResetDrawingState(pdev); }
};

// Bytes from a readable table: hex pairs, spaces and '|' ignored.
inline std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  int hi = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<uint8_t>(hi << 4 | v));
      hi = -1;
    }
  }
  return out;
}

// Bytes as spaced hex, for failure messages.
inline std::string HexOf(const std::vector<uint8_t>& v) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) s += (i % 4 == 0) ? " | " : " ";
    s += d[v[i] >> 4];
    s += d[v[i] & 15];
  }
  return s;
}

}  // namespace zelt::test
