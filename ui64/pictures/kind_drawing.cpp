// The owner drawing of the control kinds: the push buttons (kinds 21 and
// 24), the picture choice (48), the image list (47), the hidden-function
// list (49), the preset icon list (50) and the painted bar (84), with the
// list and bar background answers. Every entry is drawn through the DC its
// WM_DRAWITEM brings; the pictures go through the painters of this folder.
#include <algorithm>
#include <string>

#include "control_kinds.h"
#include "kinds/kinds.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "dialogs/dialog_change.h"
#include "pictures/pictures.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_states.h"
#include "settings/lookup_tables.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"

namespace {

constexpr size_t kTextUnits = 1025;
constexpr int kHiddenFunctionEntries = 96;
// COLOR_SCROLLBAR: the plain track of a painted bar.
constexpr int kColourScrollbar = 0;
// The check pictures of the hidden-function list: off, off disabled, on,
// on disabled.
constexpr int kCheckOff = 7001, kCheckOffDisabled = 7002, kCheckOn = 7003, kCheckOnDisabled = 7004;

const void* idOf(int id) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(id & 0xFFFF)); }

bool disabled(const ControlDef* control) { return (control->state & 0xC) != 0; }

int widthOf(const RECT& r) { return r.right - r.left; }
int heightOf(const RECT& r) { return r.bottom - r.top; }

int lengthOf(const WCHAR* text) {
  int n = 0;
  while (text[n]) ++n;
  return n;
}

// The rules disable `value` for this control's feature now.
bool rulesDisable(DrvContext* ctx, const ControlDef* control, ULONG_PTR value) {
  return control->node && RuleGetControlState(control->node, static_cast<WORD>(value & 0xFFFF), ctx) != 0;
}

// The unavailable mark of a choice whose type-4 kind data refuses disabled
// values; 0 without one.
int refusedMark(const ControlDef* control) {
  const auto* status = static_cast<const KindDataStatus*>(CtlGetKindData(control, 4));
  return status && status->refuse ? status->unavailableBitmap : 0;
}

// An entry's text as its list holds it, the buffer cleared first; empty when
// it would not fit.
void entryText(const ControlDef* control, const DRAWITEMSTRUCT* dis, bool combo, WCHAR* text) {
  text[0] = 0;
  if (!control->window || dis->itemID == static_cast<UINT>(-1)) return;
  const LRESULT length =
      SendMessageW(control->window, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, dis->itemID, 0);
  if (length < 0 || length >= static_cast<LRESULT>(kTextUnits)) return;
  SendMessageW(control->window, combo ? CB_GETLBTEXT : LB_GETTEXT, dis->itemID, reinterpret_cast<LPARAM>(text));
}

// Text at `left` of the entry, vertically centred, over the entry filled
// with the DC's background colour.
void entryTextOut(HDC dc, const RECT& item, int left, const WCHAR* text) {
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int y = item.top + (heightOf(item) - tm.tmHeight) / 2;
  ExtTextOutW(dc, left, y, ETO_CLIPPED | ETO_OPAQUE, &item, text, static_cast<UINT>(lengthOf(text)), nullptr);
}

// A picture centred in the square (the entry's height) at the entry's left,
// its transparent colour showing `background`.
void squarePicture(DrvContext* ctx, PageDef* page, ControlDef* control, HDC dc, const RECT& item, int side,
                   int id, COLORREF background) {
  PictureWork& pic = ctx->work->pictures;
  const COLORREF saved = pic.background;
  pic.background = background;
  const RECT square{item.left, item.top, item.left + side, item.top + heightOf(item)};
  DlgDrawBitmap(ctx, page, control, dc, &square, side / 2, heightOf(item) / 2, idOf(id), kPicCentreX | kPicCentreY,
                0);
  pic.background = saved;
}

void focusFrame(const DRAWITEMSTRUCT* dis) {
  if ((dis->itemAction & ODA_FOCUS) || (dis->itemState & ODS_FOCUS)) DrawFocusRect(dis->hDC, &dis->rcItem);
}

// Steps 3 to 5 of a choice entry: the entry's text and, for the picture
// choice, its image-choice picture; a value the rules disable under a
// refusing kind data is greyed with the unavailable mark.
void drawChoiceEntry(DrvContext* ctx, PageDef* page, ControlDef* control, const DRAWITEMSTRUCT* dis,
                     const WCHAR* text, COLORREF back, bool withPicture) {
  HDC dc = dis->hDC;
  const RECT& item = dis->rcItem;
  const int side = heightOf(item);
  const int mark = refusedMark(control);
  if (mark && rulesDisable(ctx, control, dis->itemData)) {
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    entryTextOut(dc, item, item.left + side, text);
    squarePicture(ctx, page, control, dc, item, side, mark, back);
  } else {
    const int picture = withPicture ? TblChoiceBitmap(control, static_cast<WORD>(dis->itemData)) : 0;
    SetTextColor(dc, GetSysColor(disabled(control)                    ? COLOR_GRAYTEXT
                                 : (dis->itemState & ODS_SELECTED) != 0 ? COLOR_HIGHLIGHTTEXT
                                                                       : COLOR_MENUTEXT));
    entryTextOut(dc, item, picture ? item.left + side : item.left, text);
    if (picture) squarePicture(ctx, page, control, dc, item, side, picture, back);
  }
  SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
}

// The list's background as the dialog result: the disabled brush or white.
LRESULT listBackground(DrvContext* ctx, PageDef* page, ControlDef* control, LPARAM list) {
  if (reinterpret_cast<HWND>(list) != control->window || !page || !page->window) return 0;
  HGDIOBJ brush = GetStockObject(WHITE_BRUSH);
  if (disabled(control)) {
    brush = ctx->work->gdiObjects[0];
    if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
  }
  SetWindowLongPtrW(page->window, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(brush));
  return 1;
}

const DRAWITEMSTRUCT* entryToDraw(UINT message, LPARAM lParam) {
  const auto* dis = message == WM_DRAWITEM ? reinterpret_cast<const DRAWITEMSTRUCT*>(lParam) : nullptr;
  return dis && dis->hDC ? dis : nullptr;
}

bool drawsEntry(const DRAWITEMSTRUCT* dis) { return (dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0; }

// A minus (and with `plus` a plus) in the middle of an arrow button.
void arrowSign(HDC dc, const RECT& arrow, bool plus) {
  HBRUSH ink = GetSysColorBrush(COLOR_MENUTEXT);
  const int mid = (arrow.top + arrow.bottom) / 2;
  RECT minus{arrow.left + 4, mid - 1, arrow.right - 4, mid + 1};
  if (minus.right > minus.left) FillRect(dc, &minus, ink);
  if (plus) {
    const int centre = (arrow.left + arrow.right) / 2;
    RECT bar{centre - 1, arrow.top + 4, centre + 1, arrow.bottom - 4};
    if (bar.bottom > bar.top) FillRect(dc, &bar, ink);
  }
}

bool reversedBar(DrvContext* ctx, ControlDef* control) {
  FmRecord<kFmEventBarReversed> event{control, 0};
  CtxBroadcastEvent(ctx, kFmEventBarReversed, &event);
  return static_cast<int32_t>(event.value) != 0;
}

// The painted bar: arrows, track (its bitmap where it has one) and thumb.
LRESULT paintBar(DrvContext* ctx, PageDef* page, ControlDef* control, HDC dc, const RECT* client) {
  if (!dc || !client || !control->window) return 0;
  int low = 0, high = 0;
  SendMessageW(control->window, SBM_GETRANGE, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  const auto position = static_cast<int32_t>(SendMessageW(control->window, SBM_GETPOS, 0, 0));
  // Nothing to show for an empty range.
  if (int64_t{high} - low <= 0) return 1;
  const int width = widthOf(*client), height = heightOf(*client);
  const CtlBarLayout layout = CtlGetBarLayout(width, height, position, low, high);
  RECT track{layout.left.right, 0, layout.right.left, height};
  OffsetRect(&track, client->left, client->top);
  const auto* bar = static_cast<const KindDataBar*>(CtlGetKindData(control, 3));
  // A palette display shows the plain track (the bitmap's colours would
  // fight the palette).
  const bool bitmap = bar && bar->backgroundBitmap && DlgPaletteEntry(nullptr, 0, 0) == nullptr;
  if (track.right > track.left) {
    FillRect(dc, &track, GetSysColorBrush(kColourScrollbar));
    if (bitmap) DlgDrawBitmap(ctx, page, control, dc, &track, 0, 0, idOf(bar->backgroundBitmap), kPicOpaque, 0);
  }
  const bool reversed = reversedBar(ctx, control);
  RECT left = layout.left, right = layout.right;
  OffsetRect(&left, client->left, client->top);
  OffsetRect(&right, client->left, client->top);
  for (const RECT* arrow : {&left, &right}) {
    if (arrow->right <= arrow->left) continue;
    DlgDrawButtonFace(ctx, page, control, nullptr, dc, arrow, 2, 0, 0);
    // The plus marks the arrow that raises the value.
    arrowSign(dc, *arrow, (arrow == &left) == reversed);
  }
  if (layout.hasThumb) {
    RECT thumb = layout.thumb;
    OffsetRect(&thumb, client->left, client->top);
    const bool focused = GetFocus() == control->window;
    DlgDrawButtonFace(ctx, page, control, nullptr, dc, &thumb, 2, 0, focused);
    if (focused) {
      InflateRect(&thumb, -3, -3);
      DrawFocusRect(dc, &thumb);
    }
  }
  return 1;
}

// The pressed arrow's feedback: a popup over the arrow under the press
// (bar-relative x `at`), painted as a pressed face with its minus, and its
// plus where the arrow raises the value. A press between the arrows makes
// none. The subclass procedure destroys the popup once the scroll bar's own
// tracking has returned.
void arrowPopup(DrvContext* ctx, PageDef* page, ControlDef* control, int at) {
  if (!control->window) return;
  WorkRecord* w = ctx->work;
  // A popup an interrupted press left behind goes before a new one is made.
  if (w->barArrowPopup) {
    if (IsWindow(w->barArrowPopup)) DestroyWindow(w->barArrowPopup);
    w->barArrowPopup = nullptr;
  }
  RECT client{};
  GetClientRect(control->window, &client);
  const int width = widthOf(client), height = heightOf(client);
  const int cx = GetSystemMetrics(SM_CXHSCROLL);
  const bool left = at < cx;
  if (!left && at < width - cx) return;
  PageDef* current = CtxFindPage(ctx, ctx->currentPage);
  HWND owner = current && current->window ? current->window : page ? page->window : nullptr;
  POINT origin{left ? 0 : width - cx, 0};
  ClientToScreen(control->window, &origin);
  HWND popup = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, origin.x, origin.y, cx, height, owner, nullptr, nullptr,
                               nullptr);
  if (!popup) return;
  w->barArrowPopup = popup;
  ShowWindow(popup, SW_SHOWNOACTIVATE);
  if (HDC dc = GetDC(popup)) {
    const RECT face{0, 0, cx, height};
    DlgDrawButtonFace(ctx, page, control, nullptr, dc, &face, 2, 1, 0);
    // The right arrow raises the value, the left one on a reversed bar.
    arrowSign(dc, face, left == reversedBar(ctx, control));
    ReleaseDC(popup, dc);
  }
  ValidateRect(popup, nullptr);
}

// The pictures of a push button's feature: each value the rules do not
// exclude, drawn over the face.
void buttonPictures(DrvContext* ctx, PageDef* page, ControlDef* control, HDC dc, const RECT& item, int x, int y,
                    DWORD flags) {
  const OptionNode* node = control->node;
  if (!node) return;
  for (const BYTE* c = MdlNodeValues(node); c; c = ItemNextChoice(node, c)) {
    const RuleItem* rules = nullptr;
    const WORD value = ItemChoiceValue(node, c, &rules);
    if (value == 0) break;
    if (rules && RuleIsExcluded(node, value, ctx)) continue;
    DlgDrawBitmap(ctx, page, control, dc, &item, x, y, idOf(value), flags | kPicTransparentShowsTarget, 0);
  }
}

}  // namespace

LRESULT CtlButtonDrawMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                             LPARAM lParam) {
  const DRAWITEMSTRUCT* dis = entryToDraw(message, lParam);
  if (!dis) return CtlButtonMessage(ctx, page, control, message, wParam, lParam);
  if (!control || !ctx || !ctx->work) return 0;
  if (!(dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS))) return 0;
  HDC dc = dis->hDC;
  const RECT& item = dis->rcItem;
  const int focused = (dis->itemAction & ODA_FOCUS) || (dis->itemState & ODS_FOCUS) ? 1 : 0;
  const int pressed = (dis->itemState & ODS_SELECTED) ? 1 : 0;
  const int side = heightOf(item);
  if (const auto* label = static_cast<const KindDataButtonLabel*>(CtlGetKindData(control, 9))) {
    DlgDrawButtonFace(ctx, page, control, nullptr, dc, &item, 2, pressed, focused);
    HGDIOBJ oldFont = control->window
                          ? SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control->window, WM_GETFONT, 0, 0)))
                          : nullptr;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = GetTextColor(dc);
    RECT text{item.left + side, item.top + 8, item.right - 8, item.bottom - 8};
    WCHAR first[kTextUnits] = {};
    ResLoadString(ctx, label->firstString, first, kTextUnits, 1);
    const int length = lengthOf(first);
    const UINT format = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX;
    const bool enabled = !control->window || IsWindowEnabled(control->window);
    if (!enabled) {
      RECT moved = text;
      OffsetRect(&moved, 1, 1);
      SetTextColor(dc, 0xFFFFFF);
      DrawTextW(dc, first, length, &moved, format);
      SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    } else {
      SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    }
    DrawTextW(dc, first, length, &text, format);
    if (label->underline && length) {
      SIZE extent{};
      GetTextExtentPoint32W(dc, first, length, &extent);
      HPEN pen = CreatePen(PS_SOLID, 1, enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT));
      HGDIOBJ oldPen = SelectObject(dc, pen);
      const int y = text.top + extent.cy;
      MoveToEx(dc, text.left, y, nullptr);
      LineTo(dc, std::min<LONG>(text.left + extent.cx, text.right), y);
      SelectObject(dc, oldPen);
      DeleteObject(pen);
    }
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    if (oldFont) SelectObject(dc, oldFont);
    buttonPictures(ctx, page, control, dc, item, side / 2, side / 2, kPicCentreX | kPicCentreY);
    return 1;
  }
  CtxSetControlHint(ctx, control);
  const WORD hint = ctx->work->hintStringId;
  const int caption = DlgDrawButtonFace(ctx, page, control, control->window, dc, &item, 2, pressed, focused);
  CtxClearControlHint(ctx);
  // Over a centred caption the pictures end where it begins; a button
  // without a caption has them in its middle.
  const int half = widthOf(item) / 2;
  const int x = hint == 0xFFFF ? half - side / 2 : half - caption / 2 - side;
  buttonPictures(ctx, page, control, dc, item, x, 2, 0);
  return 1;
}

LRESULT CtlChoiceDrawMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM /*wParam*/,
                             LPARAM lParam) {
  const DRAWITEMSTRUCT* dis = entryToDraw(message, lParam);
  if (!dis || !control || !ctx || !ctx->work) return 0;
  if (drawsEntry(dis)) {
    WCHAR text[kTextUnits] = {};
    entryText(control, dis, true, text);
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    const COLORREF back = GetSysColor(disabled(control) ? COLOR_BTNFACE : selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    if (!disabled(control) && selected && control->window &&
        SendMessageW(control->window, CB_GETDROPPEDSTATE, 0, 0) && page && page->window) {
      // The entry's tooltip, beside the dropped list.
      RECT combo{};
      GetWindowRect(control->window, &combo);
      POINT at{combo.right, dis->rcItem.top + combo.bottom};
      ScreenToClient(page->window, &at);
      DlgShowTooltip(ctx, control, page->window, at.x, at.y, static_cast<int>(dis->itemID));
    }
    const COLORREF oldBack = SetBkColor(dis->hDC, back);
    drawChoiceEntry(ctx, page, control, dis, text, back, true);
    SetBkColor(dis->hDC, oldBack);
  }
  focusFrame(dis);
  return 1;
}

LRESULT CtlImageListMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM /*wParam*/,
                            LPARAM lParam) {
  if (!control || !ctx || !ctx->work) return 0;
  if (message == WM_CTLCOLORLISTBOX) return listBackground(ctx, page, control, lParam);
  const DRAWITEMSTRUCT* dis = entryToDraw(message, lParam);
  if (!dis) return 0;
  if (drawsEntry(dis) && dis->itemData) {
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    const COLORREF back = GetSysColor(disabled(control) ? COLOR_BTNFACE : selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    DlgFillBox(dis->hDC, &dis->rcItem, back);
    if (control->flags & kCtlValuePictures) {
      // The value's picture, centred in the entry over its colour.
      PictureWork& pic = ctx->work->pictures;
      const COLORREF savedBack = pic.background;
      HDC savedDc = pic.paintDc;
      pic.background = back;
      pic.paintDc = dis->hDC;
      DlgDrawPicture(ctx, page, control, nullptr, &dis->rcItem, static_cast<int>(dis->itemData & 0xFFFF), 0, 0);
      pic.paintDc = savedDc;
      pic.background = savedBack;
    } else {
      WCHAR text[kTextUnits] = {};
      entryText(control, dis, false, text);
      const COLORREF oldBack = SetBkColor(dis->hDC, back);
      drawChoiceEntry(ctx, page, control, dis, text, back, false);
      SetBkColor(dis->hDC, oldBack);
    }
  }
  focusFrame(dis);
  return 1;
}

LRESULT CtlHiddenFunctionDrawMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message,
                                     WPARAM wParam, LPARAM lParam) {
  if (!control || !ctx || !ctx->work) return 0;
  if (message == WM_CTLCOLORLISTBOX) return listBackground(ctx, page, control, lParam);
  const DRAWITEMSTRUCT* dis = entryToDraw(message, lParam);
  if (!dis) return CtlHiddenFunctionMessage(ctx, page, control, message, wParam, lParam);
  if (LOWORD(wParam) != control->controlId) return 0;
  if (drawsEntry(dis) && dis->itemData) {
    HDC dc = dis->hDC;
    const RECT& item = dis->rcItem;
    const auto* list = static_cast<const KindDataSettingList*>(CtlGetKindData(control, 349));
    // Only the list's 96 entries name a setting: a further entry is drawn
    // off and disabled.
    const bool named = list && dis->itemID < static_cast<UINT>(kHiddenFunctionEntries);
    const bool on = named && ItemGet(ctx, list->ids[dis->itemID], nullptr) != 0;
    const bool greyed = !named || disabled(control) || rulesDisable(ctx, control, dis->itemData);
    const COLORREF back = GetSysColor(greyed ? COLOR_BTNFACE : COLOR_WINDOW);
    DlgFillBox(dc, &item, back);
    WCHAR text[kTextUnits] = {};
    ResLoadString(ctx, static_cast<UINT>(dis->itemData & 0xFFFF), text, kTextUnits, 1);
    const COLORREF oldText = SetTextColor(dc, GetSysColor(greyed ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
    const COLORREF oldBack = SetBkColor(dc, back);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    entryTextOut(dc, item, item.left + 2 * tm.tmHeight, text);
    const int check = on ? (greyed ? kCheckOnDisabled : kCheckOn) : (greyed ? kCheckOffDisabled : kCheckOff);
    squarePicture(ctx, page, control, dc, item, 2 * tm.tmHeight, check, back);
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
  }
  focusFrame(dis);
  return 1;
}

LRESULT CtlPresetListMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM /*wParam*/,
                             LPARAM lParam) {
  const DRAWITEMSTRUCT* dis = entryToDraw(message, lParam);
  return dis ? DlgDrawPresetEntry(ctx, page, control, dis) : 0;
}

LRESULT CtlBarRangeMessage(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                           LPARAM lParam) {
  if (!control || !ctx || !ctx->work) return 0;
  if (message == WM_PAINT)
    return paintBar(ctx, page, control, reinterpret_cast<HDC>(wParam), reinterpret_cast<const RECT*>(lParam));
  if (message == WM_LBUTTONDOWN) {
    arrowPopup(ctx, page, control, GET_X_LPARAM(lParam));
    return 0;
  }
  if (message == WM_CTLCOLORSCROLLBAR) {
    // A bar with a track bitmap paints its own track: no brush under it.
    const auto* bar = static_cast<const KindDataBar*>(CtlGetKindData(control, 3));
    if (reinterpret_cast<HWND>(lParam) != control->window || !bar || !bar->backgroundBitmap || !page ||
        !page->window)
      return 0;
    SetWindowLongPtrW(page->window, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(GetStockObject(NULL_BRUSH)));
    return 1;
  }
  return CtlBarScroll(ctx, page, control, message, wParam, lParam);
}
