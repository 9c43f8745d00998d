// What a picture control's paint costs: the printer picture with its base
// bitmap and every tray layer composed off screen and shown with one copy,
// and the page preview with a tiled text watermark; each beside one BitBlt
// of the control's area onto the window (the floor: a paint ends in one).
#include <benchmark/benchmark.h>

#include "bench_kit.h"
#include "fixture_queue.h"
#include "model/model_image.h"
#include "pictures/pictures.h"
#include "settings/item.h"
#include "settings/page_lookup.h"

void DlgInitFlagTables(DrvContext* ctx);

namespace {

DrvContext* fullSample() {
  static DrvContext* ctx = [] {
    zelt::test::useFreshRoot();
    SysInitLocks();
    CtxCacheReset();
    HANDLE h = zelt::test::openFixtureQueue(u"Pictures");
    static std::string text;
    zelt::bench::readHostText(std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd", text);
    MdlSetMissingModelText(text.data(), static_cast<uint32_t>(text.size()));
    DrvContext* c = h ? CtxBuild(h, h, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr) : nullptr;
    if (c) DlgInitFlagTables(c);
    return c;
  }();
  return ctx;
}

HWND pictureWindow(int w, int h) {
  static HWND wnd = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
  return wnd;
}

// range(0): 0 the floor, one BitBlt of 108 x 107 onto the window; 1 the
// printer picture 6001 with the nine tray layers 6495-6503.
void BM_PrinterPicturePaint(benchmark::State& state) {
  DrvContext* ctx = fullSample();
  if (!ctx) {
    state.SkipWithError("no context");
    return;
  }
  HWND wnd = pictureWindow(108, 107);
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(mem, 108, 107);
  HGDIOBJ old = SelectObject(mem, bmp);
  for (auto _ : state) {
    if (state.range(0) == 0) {
      HDC dc = GetDC(wnd);
      BitBlt(dc, 0, 0, 108, 107, mem, 0, 0, SRCCOPY);
      ReleaseDC(wnd, dc);
    } else {
      DlgResetPictureBuffer(ctx);
      DlgDrawPicture(ctx, nullptr, nullptr, wnd, nullptr, 6001, kPicBase, 0);
      for (int id = 6495; id <= 6503; ++id)
        DlgDrawPicture(ctx, nullptr, nullptr, wnd, nullptr, id, kPicTransparentShowsTarget, 0);
      DlgFlushPicture(ctx, wnd, nullptr);
    }
  }
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}
BENCHMARK(BM_PrinterPicturePaint)->Arg(0)->Arg(1)->ArgNames({"picture"})->Unit(benchmark::kMicrosecond);

// range(0): 0 the floor; 1 the portrait page picture with a tiled text
// watermark drawn into it.
void BM_WatermarkPreviewPaint(benchmark::State& state) {
  DrvContext* ctx = fullSample();
  PageDef* page = ctx ? CtxFindPage(ctx, 1002) : nullptr;
  ControlDef* preview = page ? CtxFindControlByDlgId(ctx, page, 2039) : nullptr;
  if (!preview || KindDataType(preview->kindData) != 8) {
    state.SkipWithError("no preview control");
    return;
  }
  // The watermark's settings in the order the preview reads them.
  static const KindDataPreview data = {8, {949, 965, 971, 958, 967, 957, 964, 966, 950, 972, 959, 960, 955, 0}};
  preview->kindData = &data;
  const WORD* e = data.entries;
  ItemSetRaw(ctx, 60, 1);
  ItemSetRaw(ctx, 117, 1);
  ItemSetText(ctx, ItemFind(ctx, e[0]), u"CONFIDENTIAL");
  ItemSetRaw(ctx, e[7], 36);
  ItemSetRaw(ctx, e[6], 45);
  ItemSetRaw(ctx, e[11], 1);
  ItemSetRaw(ctx, 48, 4960);
  ItemSetRaw(ctx, 47, 7016);
  ItemSetRaw(ctx, 38, 600);
  HWND wnd = pictureWindow(108, 107);
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(mem, 108, 107);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT box{0, 0, 108, 107};
  for (auto _ : state) {
    if (state.range(0) == 0) {
      HDC dc = GetDC(wnd);
      BitBlt(dc, 0, 0, 108, 107, mem, 0, 0, SRCCOPY);
      ReleaseDC(wnd, dc);
    } else {
      DlgResetPictureBuffer(ctx);
      DlgDrawPicture(ctx, page, preview, wnd, nullptr, 6001, 0, 0);
      benchmark::DoNotOptimize(DlgPaintWatermarkPreview(ctx, preview, 50, 69, nullptr, &box));
      DlgFlushPicture(ctx, wnd, nullptr);
    }
  }
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}
BENCHMARK(BM_WatermarkPreviewPaint)->Arg(0)->Arg(1)->ArgNames({"preview"})->Unit(benchmark::kMicrosecond);

}  // namespace
