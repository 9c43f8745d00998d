// One entry of the preset icon list, drawn from its own preset: the
// preset's settings loaded under a snapshot, its picture above and its name
// below, and everything the drawing touched put back as it was.
#include <vector>

#include "dialogs/dialog_later.h"
#include "pictures/pictures.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "features/fm_services.h"
#include "storage/user_lists.h"

namespace {

// dmDefaultSource, rdmMediaType, rdmOutputTrayID and dmColor: what a
// selected entry drawn in full keeps from before its preset's load.
const WORD kKeptOnSelected[] = {13, 54, 53, 15};

// The linked preview control (2039) on any page.
ControlDef* previewControl(DrvContext* ctx, WORD id) {
  auto* pages = TableRows<PageDef>(ctx->pages);
  for (WORD i = 0; pages && i < ctx->pages->count; ++i)
    for (SHORT j = 0; pages[i].controls && j < pages[i].controlCount; ++j)
      if (pages[i].controls[j].controlId == id) return &pages[i].controls[j];
  return nullptr;
}

}  // namespace

int DlgDrawPresetEntry(DrvContext* ctx, PageDef* page, ControlDef* control, const DRAWITEMSTRUCT* dis) {
  if (!ctx || !ctx->work || !control || !dis || !dis->hDC) return 0;
  WorkRecord* w = ctx->work;
  if (dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    // The change marks and the dirty flag as they are: restoring the
    // snapshot clears them, which would lose a pending refresh.
    std::vector<uint64_t> marks;
    auto* items = TableRows<ContextItem>(ctx->items);
    const WORD count = ctx->items ? ctx->items->count : 0;
    marks.reserve(count);
    for (WORD i = 0; items && i < count; ++i) marks.push_back(items[i].state & kItemStateChangeMask);
    const int32_t dirty = w->dirty;

    // A refused push (8 levels held, or no memory) leaves the depth as it
    // was: the entry then shows its name without its picture.
    const int depth = CtxSnapshotDepth(ctx);
    CtxPushSnapshot(ctx);
    const bool pushed = CtxSnapshotDepth(ctx) > depth;
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    WCHAR key[1025] = {};
    if (control->window && dis->itemID != static_cast<UINT>(-1))
      SendMessageW(control->window, LB_GETTEXT, dis->itemID, reinterpret_cast<LPARAM>(key));
    if (pushed) {
      uint64_t kept[4];
      for (int i = 0; i < 4; ++i) kept[i] = ItemGetRaw(ctx, kKeptOnSelected[i], nullptr);
      UlistLoadPreset(ctx, key);
      if (selected && !(dis->itemAction & ODA_SELECT))
        for (int i = 0; i < 4; ++i) ItemSetRaw(ctx, kKeptOnSelected[i], kept[i]);
      DlgRunTransacts(ctx, page, control->node, control->postCommand);
    }
    if (dis->itemData) {
      const bool disabled = (control->state & 0xC) != 0;
      const COLORREF back = disabled ? GetSysColor(COLOR_BTNFACE) : selected ? GetSysColor(COLOR_HIGHLIGHT) : 0xFFFFFF;
      const COLORREF savedBackground = w->pictures.background;
      w->pictures.background = back;
      WCHAR name[1025] = {};
      if (!FmPresetReadEntryText(ctx, static_cast<int>(dis->itemID), kFmPresetNamePart, name, 1025) || !name[0]) {
        for (int i = 0; i < 1024 && key[i]; ++i) name[i] = key[i];
      }
      HDC dc = dis->hDC;
      const COLORREF oldText =
          SetTextColor(dc, disabled ? GetSysColor(COLOR_GRAYTEXT) : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : 0);
      const int oldMode = SetBkMode(dc, TRANSPARENT);
      HGDIOBJ oldFont = nullptr;
      if (page && page->window)
        oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(page->window, WM_GETFONT, 0, 0)));
      DlgFillBox(dc, &dis->rcItem, back);
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      RECT band = dis->rcItem;
      band.top = band.bottom - (tm.tmHeight + 4);
      int length = 0;
      while (name[length]) ++length;
      DrawTextW(dc, name, length, &band, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
      ControlDef* preview = pushed ? previewControl(ctx, control->linkedId ? control->linkedId : 2039) : nullptr;
      if (preview) {
        RECT above = dis->rcItem;
        above.bottom = band.top;
        DlgPaintPictureControl(ctx, page, preview, dc, &above);
      }
      if (oldFont) SelectObject(dc, oldFont);
      SetBkMode(dc, oldMode);
      SetTextColor(dc, oldText);
      w->pictures.background = savedBackground;
    }
    if (pushed) CtxPopSnapshot(ctx, 1);
    for (WORD i = 0; items && i < count && i < marks.size(); ++i)
      items[i].state = (items[i].state & ~kItemStateChangeMask) | marks[i];
    w->dirty = dirty;
  }
  if ((dis->itemAction & ODA_FOCUS) || (dis->itemState & ODS_FOCUS)) DrawFocusRect(dis->hDC, &dis->rcItem);
  return 1;
}
