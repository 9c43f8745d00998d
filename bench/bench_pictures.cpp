// What a picture control's paint costs: the printer picture with its base
// bitmap and every tray layer composed off screen and shown with one copy,
// and the page preview with a tiled text watermark; each beside one BitBlt
// of the control's area onto the window (the floor: a paint ends in one).
// And the preset icon list drawn with its 16 entries, beside loading the 16
// presets once (each entry loads its preset under a snapshot).
#include <benchmark/benchmark.h>

#include "bench_kit.h"
#include "fixture_queue.h"
#include "model/model_image.h"
#include "model/model_records.h"
#include "pictures/pictures.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "storage/user_lists.h"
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
// printer picture 6001 with the nine tray layers 6495-6503. Each bitmap is
// decoded once per context (the first paint), so a paint is the
// composition, its layers and the one copy to the window.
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
      // As the control's WM_PAINT does: its paint DC held for the paint.
      HDC dc = GetDC(wnd);
      ctx->work->pictures.paintDc = dc;
      DlgResetPictureBuffer(ctx);
      DlgDrawPicture(ctx, nullptr, nullptr, wnd, nullptr, 6001, kPicBase, 0);
      for (int id = 6495; id <= 6503; ++id)
        DlgDrawPicture(ctx, nullptr, nullptr, wnd, nullptr, id, kPicTransparentShowsTarget, 0);
      DlgFlushPicture(ctx, wnd, nullptr);
      ctx->work->pictures.paintDc = nullptr;
      ReleaseDC(wnd, dc);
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
      HDC dc = GetDC(wnd);
      ctx->work->pictures.paintDc = dc;
      DlgResetPictureBuffer(ctx);
      DlgDrawPicture(ctx, page, preview, wnd, nullptr, 6001, 0, 0);
      benchmark::DoNotOptimize(DlgPaintWatermarkPreview(ctx, preview, 50, 69, nullptr, &box));
      DlgFlushPicture(ctx, wnd, nullptr);
      ctx->work->pictures.paintDc = nullptr;
      ReleaseDC(wnd, dc);
    }
  }
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}
BENCHMARK(BM_WatermarkPreviewPaint)->Arg(0)->Arg(1)->ArgNames({"preview"})->Unit(benchmark::kMicrosecond);

// range(0): 0 the floor, the 16 presets loaded once; 1 the 16 entries drawn.
void BM_PresetIconList(benchmark::State& state) {
  DrvContext* ctx = fullSample();
  PageDef* page = ctx ? CtxFindPage(ctx, 1001) : nullptr;
  ControlDef* list = page ? CtxFindControlByDlgId(ctx, page, 2001) : nullptr;
  if (!list) {
    state.SkipWithError("no preset list");
    return;
  }
  static OptionValue pageValue{nullptr, 6001, nullptr};
  static OptionNode pageNode{};
  pageNode.values = &pageValue;
  pageNode.typeFlags = kUiPickMany;
  auto* pages = TableRows<PageDef>(ctx->pages);
  for (WORD i = 0; i < ctx->pages->count; ++i)
    if (ControlDef* c = CtxFindControlByDlgId(ctx, &pages[i], 2039)) c->node = &pageNode;
  list->window = CreateWindowExW(0, u"ListBox", u"", WS_VISIBLE, 0, 0, 120, 130, nullptr, nullptr, nullptr, nullptr);
  WCHAR keys[16][16];
  for (int i = 0; i < 16; ++i) {
    std::u16string key = u"Preset " + std::u16string(1, static_cast<char16_t>(u'A' + i));
    std::copy(key.c_str(), key.c_str() + key.size() + 1, keys[i]);
    SendMessageW(list->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(keys[i]));
  }
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 108, 107);
  HGDIOBJ old = SelectObject(dc, bmp);
  for (auto _ : state) {
    for (UINT i = 0; i < 16; ++i) {
      if (state.range(0) == 0) {
        UlistLoadPreset(ctx, keys[i]);
      } else {
        DRAWITEMSTRUCT dis{ODT_LISTBOX, 2001, i, ODA_DRAWENTIRE, 0, list->window, dc, RECT{0, 0, 108, 107}, 119 + i};
        DlgDrawPresetEntry(ctx, page, list, &dis);
      }
    }
  }
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  DestroyWindow(list->window);
  list->window = nullptr;
}
BENCHMARK(BM_PresetIconList)->Arg(0)->Arg(1)->ArgNames({"drawn"})->Unit(benchmark::kMicrosecond);

}  // namespace
