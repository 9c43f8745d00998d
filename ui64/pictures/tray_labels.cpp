// Tray labels: one line per tray with its name, paper size (cut with an
// ellipsis), feed-direction icon and paper type.
#include <string>

#include "pictures/pictures.h"
#include "settings/item.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"

namespace {

// Paints a tray's line in a dialog by drawing it piece by piece from left to right.
// DlgPaintTrayLabelsByTable turns a control id into a tray index through a zero-ended table; the
// three thin wrappers take the tray from their caller and fix the mode. All of them end in
// DlgPaintTrayLabel, which derives the tray's item ids from its index, reads the stored values,
// and turns them into text through the value lists of two other controls. The left edge of one
// rectangle serves as the pen position between the pieces.
struct TrayLabelRow {
  WORD controlId;
  WORD tray;
};
// Control to tray index, ended by a zero row (58 rows).
const TrayLabelRow kTrayLabels[] = {
    {2410, 0},  {2412, 1},  {2413, 2},  {2411, 28}, {2458, 0},  {2459, 1},  {2460, 2},  {2461, 28}, {2462, 0},
    {2463, 1},  {2464, 2},  {2465, 28}, {2518, 0},  {2519, 1},  {2520, 2},  {2521, 28}, {2538, 3},  {2539, 25},
    {2540, 27}, {2541, 3},  {2542, 25}, {2543, 27}, {2544, 3},  {2545, 25}, {2546, 27}, {2547, 3},  {2548, 25},
    {2549, 27}, {2566, 25}, {2567, 25}, {2568, 25}, {2569, 25}, {2770, 4},  {2768, 4},  {2717, 4},  {2809, 29},
    {2718, 4},  {2810, 29}, {2772, 0},  {2782, 1},  {2783, 2},  {2786, 3},  {2787, 25}, {2784, 25}, {2788, 27},
    {2785, 28}, {2720, 4},  {2812, 29}, {2754, 0},  {2760, 1},  {2761, 2},  {2764, 3},  {2765, 25}, {2762, 25},
    {2766, 27}, {2763, 28}, {2719, 4},  {2811, 29}, {0, 0},
};
// 58 rows plus the zero row. The loops over the table stop at controlId 0, so without that last
// row they would read past the array.
static_assert(sizeof(kTrayLabels) / sizeof(kTrayLabels[0]) == 59);

// The setting of control `id` on any page; NULL when no page has it.
ContextItem* settingOfControl(DrvContext* ctx, WORD id) {
  // The first control with this id ends the search, even when its symbol lookup yields NULL; later
  // pages are not tried. A control without a bound item is resolved through its symbol.
  auto* pages = TableRows<PageDef>(ctx->pages);
  for (WORD i = 0; pages && i < ctx->pages->count; ++i)
    for (SHORT j = 0; pages[i].controls && j < pages[i].controlCount; ++j) {
      ControlDef& c = pages[i].controls[j];
      if (c.controlId == id) return c.item ? c.item : ItemFindByControl(ctx, c.symbol);
    }
  return nullptr;
}

// The display string of a tray's stored value through a value list.
std::u16string valueText(DrvContext* ctx, ContextItem* list, WORD item) {
  if (!list) return {};
  // The list maps the raw value to a string resource id. Zero, an id above 16 bits or a failed
  // load gives an empty text, which callers measure as width 0 and draw as nothing.
  const uint64_t id = ItemMapStoredValue(ctx, list, ItemGetRaw(ctx, item, nullptr));
  WCHAR buffer[1025] = {};
  if (id == 0 || id > 0xFFFF || ResLoadString(ctx, static_cast<UINT>(id), buffer, 1025, 1) <= 0) return {};
  return buffer;
}

// Measures with the font selected in dc at that moment, so call it after the page font has been
// selected.
int widthOf(HDC dc, const std::u16string& text) {
  SIZE sz{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
  return sz.cx;
}

}  // namespace

// Mode 0 draws name, size, icon and type, mode 1 leaves out the type, and mode 2 draws the name
// alone. Returns 1 when the message was handled, 0 to leave it to the caller.
int DlgPaintTrayLabel(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, int tray, int mode) {
  if (!ctx || !control || !control->window) return 0;
  HWND window = control->window;
  // Erasing is answered as done and a paint is queued instead; the background is filled there,
  // together with the text.
  if (message == WM_ERASEBKGND) {
    PostMessageW(window, WM_PAINT, 0, 0);
    return 1;
  }
  if (message != WM_PAINT) return 0;
  // The three item ranges lie 32 apart: tray 31 gives 10143 + 31 = 10174, the last id before the
  // size range starts at 10175. A larger index would read another range's item.
  if (tray < 0 || tray > 31) return 0;  // items 10143 + t ... hold 32 trays
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  if (!dc) return 0;
  const int saved = SaveDC(dc);
  SetTextColor(dc, GetSysColor((control->state & 0xC) ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
  if (page && page->window) SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(page->window, WM_GETFONT, 0, 0)));
  RECT rect{};
  GetClientRect(window, &rect);
  FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);

  std::u16string text;
  WCHAR buffer[1025] = {};
  // This page shows the text its window already has. Elsewhere the control's value is a string id,
  // and string 854 is appended except in mode 2. The first string is copied into text before the
  // buffer is reused.
  if (page && page->pageId == 1010) {
    GetWindowTextW(window, buffer, 1025);
    text = buffer;
  } else {
    const uint64_t id = ItemGetControlValue(ctx, control);
    if (id && id <= 0xFFFF && ResLoadString(ctx, static_cast<UINT>(id), buffer, 1025, 1) > 0) text = buffer;
    if (mode != 2 && ResLoadString(ctx, 854, buffer, 1025, 1) > 0) text += buffer;
  }
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int textHeight = tm.tmHeight;
  // Centres the line: a control 20 high with 14-high text starts 3 below its top. The icon uses
  // the same top.
  const int top = rect.top + ((rect.bottom - rect.top) - textHeight) / 2;
  ExtTextOutW(dc, rect.left, top, ETO_CLIPPED, &rect, text.c_str(), static_cast<UINT>(text.size()), nullptr);

  if (mode == 0 || mode == 1) {
    rect.left += widthOf(dc, text);
    ContextItem* sizes = settingOfControl(ctx, 2168);
    // Trays 29 and up get neither icon nor type, so their size text may use the whole remaining
    // width.
    const bool feedTray = tray < 29;
    const std::u16string type = mode == 0 ? valueText(ctx, settingOfControl(ctx, 2170), static_cast<WORD>(10207 + tray))
                                          : std::u16string();
    if (sizes) {
      // Space for icon and type is set aside before the size is drawn, so a long size is cut
      // rather than pushing them out. With right edge 300, text height 16 and "/" plus type 64
      // wide, the size must end at 220.
      int reserve = feedTray ? textHeight : 0;
      if (mode == 0 && feedTray) reserve += widthOf(dc, u"/") + widthOf(dc, type);
      const std::u16string size = valueText(ctx, sizes, static_cast<WORD>(10175 + tray));
      RECT room{rect.left, rect.top, rect.right - reserve, rect.bottom};
      const int width = widthOf(dc, size);
      // A narrower text gets a box of exactly its width; a wider one is cut.
      if (width < room.right - room.left) room.right = room.left + width;
      // When the reserve leaves no room the size is skipped, and the max below keeps the pen from
      // moving left.
      if (room.right > room.left)
        DrawTextW(dc, size.c_str(), static_cast<int>(size.size()), &room,
                  DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
      rect.left = std::max(rect.left, room.right);
    }
    if (feedTray) {
      const uint64_t feed = ItemGetRaw(ctx, static_cast<WORD>(10143 + tray), nullptr);
      const uint64_t machine = ItemGetRaw(ctx, 235, nullptr);
      // Icon 6194 is chosen when "feed is nonzero" and "machine is 1" are both true or both false:
      // feed 0 with machine 0 gives 6194, feed 1 with machine 0 gives 6193.
      const int icon = ((feed != 0 && machine == 1) || (feed == 0 && machine != 1)) ? 6194 : 6193;
      RECT box{rect.left, top, rect.left + textHeight, top + textHeight};
      // The picture is passed as a resource number cast to a pointer, not as an address to read.
      DlgDrawBitmap(ctx, page, control, dc, &box, 0, 0, reinterpret_cast<const void*>(static_cast<uintptr_t>(icon)),
                    kPicTransparentShowsTarget, 0);
      rect.left += textHeight;
      if (mode == 0) {
        const std::u16string tail = u"/" + type;
        ExtTextOutW(dc, rect.left, top, ETO_CLIPPED, &rect, tail.c_str(), static_cast<UINT>(tail.size()), nullptr);
      }
    }
  }
  // Puts the original font and colours back before the DC is given up; the page's font must not
  // stay selected in it.
  RestoreDC(dc, saved);
  EndPaint(window, &ps);
  return 1;
}

int DlgPaintTrayLabelSizeType(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, int tray) {
  return DlgPaintTrayLabel(ctx, page, control, message, tray, 0);
}
int DlgPaintTrayLabelSize(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, int tray) {
  return DlgPaintTrayLabel(ctx, page, control, message, tray, 1);
}
int DlgPaintTrayLabelText(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, int tray) {
  return DlgPaintTrayLabel(ctx, page, control, message, tray, 2);
}

int DlgPaintTrayLabelsByTable(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message) {
  if (!ctx || !page) return 0;
  // Without a control the message is the page's own. On erase, the first table control that exists
  // on this page with both low state bits clear is painted directly, and the search ends there.
  if (!control) {
    if (message != WM_ERASEBKGND) return 0;
    for (const TrayLabelRow* row = kTrayLabels; row->controlId; ++row) {
      ControlDef* c = CtxFindControlByDlgId(ctx, page, row->controlId);
      if (c && c->window && (c->state & 0x3) == 0) return DlgPaintTrayLabel(ctx, page, c, WM_PAINT, row->tray, 0);
    }
    return 0;
  }
  if (control->state & 0x3) return 0;
  // Control 2413, for example, finds tray 2 and so reads items 10145, 10177 and 10209. An unlisted
  // control returns 0.
  for (const TrayLabelRow* row = kTrayLabels; row->controlId; ++row)
    if (row->controlId == control->controlId) return DlgPaintTrayLabel(ctx, page, control, message, row->tray, 0);
  return 0;
}
