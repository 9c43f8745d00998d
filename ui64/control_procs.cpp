// The window procedure of every table control: the feature modules' hooks
// see each message first; then the input rules of the edits, the auto-repeat
// of step buttons, the hand cursor over clickable pictures and hot spots,
// clicks on pictures turned into selections, and the tooltips.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "control_kinds.h"
#include "dialogs/dialog_change.h"
#include "dialogs/dialog_later.h"
#include "kinds/kinds.h"
#include "model/image_layout.h"
#include "model/model_numeric.h"
#include "model/model_queries.h"
#include "model/model_records.h"
#include "model/rules.h"
#include "pictures/pictures.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/item_states.h"
#include "settings/lookup_tables.h"
#include "settings/page_lookup.h"
#include "features/fm_size_range.h"
#include "settings/units.h"
#include "zplat/codepage.h"

namespace {

enum : WORD {
  kKindStatic = 1,
  kKindBmp = 2,
  kKindIcon = 3,
  kKindGroup = 4,
  kKindButton = 21,
  kKindCheck = 22,
  kKindRadio = 41,
  kKindImageList = 47,
  kKindHiddenFunc = 49,
  kKindIconList = 50,
  kKindEdit = 61,
  kKindEditNumber = 63,
  kKindBarRange = 84,
  kKindTab = 104,
};
constexpr UINT kMsgStep = WM_APP + 2;  // a step button's press (wParam the pressing message) or release (0)
constexpr UINT_PTR kStepTimer = 2;
constexpr UINT kStepPeriodMs = 100;
constexpr int kStepDelayTicks = 3;
constexpr WORD kPrinterPicture = 2067, kExtensionsPicture = 3203, kSourceChoice = 2007, kOutputChoice = 2066,
               kPreviewPicture = 2039, kOptionChoice = 2164;
constexpr WORD kItemLockTray = 10419, kItemLockedSource = 1233, kItemDefaultSource = 13;

// The context of a control's page window, NULL without one.
DrvContext* ContextOfPage(HWND parent) {
  auto* ctx = parent ? reinterpret_cast<DrvContext*>(GetWindowLongPtrW(parent, DWLP_USER)) : nullptr;
  return ctx && ctx->work ? ctx : nullptr;
}

// The messages the subclass procedure acts on itself; every other one only
// passes on, unless a feature module takes it.
[[gnu::always_inline]] inline bool HandledHere(UINT message) {
  switch (message) {
    case WM_KILLFOCUS:
    case WM_PAINT:
    case WM_ERASEBKGND:
    case WM_SETCURSOR:
    case WM_NCHITTEST:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_CHAR:
    case WM_PASTE:
    case kMsgStep:
      return true;
    default:
      return false;
  }
}

// A paint or erase of a control whose kind this procedure never draws or
// erases: Taken would only pass it on, after looking the page up.
[[gnu::always_inline]] inline bool NeverDraws(const ControlDef* c, UINT message) {
  if (message == WM_PAINT) return c->kind != kKindBmp && c->kind != kKindBarRange;
  if (message == WM_ERASEBKGND)
    return c->kind != kKindIconList && c->kind != kKindImageList && !(c->kind == kKindBmp && c->controlId == kPreviewPicture);
  return false;
}

LRESULT PassOn(const ControlDef* c, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (c && c->oldProc) return CallWindowProcW(c->oldProc, window, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

bool Shown(const ControlDef* c) { return (c->state & 0x3) == 0; }
bool Enabled(const ControlDef* c) { return (c->state & 0xC) == 0; }
bool IsStepButton(const ControlDef* c) { return c->kind == kKindButton && CtlGetKindData(c, 5) != nullptr; }

RECT ScreenRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}
// Whether rectangle `cut` (its corners in either order) shares no point
// with `box`.
bool Clear(const RECT& cut, const RECT& box) {
  return std::max(cut.left, cut.right) <= box.left || std::min(cut.left, cut.right) >= box.right ||
         std::max(cut.top, cut.bottom) <= box.top || std::min(cut.top, cut.bottom) >= box.bottom ||
         box.right <= box.left || box.bottom <= box.top;
}
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.y >= r.top && p.x < r.right && p.y < r.bottom; }

void PostPaint(PageDef* page) {
  if (page && page->window) PostMessageW(page->window, WM_PAINT, 0, 0);
}

// A bar's value for its arrows: mirrored when a module says it runs
// reversed, then limited to the bar's range.
int64_t BarValue(DrvContext* ctx, ControlDef* c, int32_t minimum, int32_t maximum) {
  int64_t value = static_cast<int32_t>(ItemGetControlValue(ctx, c));
  FmRecord<kFmEventBarReversed> event{c, 0};
  CtxBroadcastEvent(ctx, kFmEventBarReversed, &event);
  if (static_cast<int32_t>(event.value)) value = int64_t(maximum) - value;
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  return value;
}

// 1 when a click at screen point `p` on a bar's arrow cannot move it.
bool ArrowBlocked(DrvContext* ctx, ControlDef* c, POINT p) {
  int32_t minimum = 0, maximum = 0;
  if (!c->item || !MdlNodeNumericRange(c->node, &minimum, &maximum)) return false;
  const RECT r = ScreenRect(c->window);
  const int arrow = GetSystemMetrics(SM_CXHSCROLL);
  const int64_t value = BarValue(ctx, c, minimum, maximum);
  if (p.x < r.left + arrow) return value <= minimum;
  if (p.x >= r.right - arrow) return value >= maximum;
  return false;
}

// ---- Pictures, hot spots and the cursor -------------------------------------------

// The control a linked id names: by dialog id on any page, else the first
// shown and enabled control with that symbol on any page.
ControlDef* LinkedControl(DrvContext* ctx, WORD id) {
  if (!ctx->pages) return nullptr;
  auto* pages = TableRows<PageDef>(ctx->pages);
  for (WORD p = 0; p < ctx->pages->count; ++p)
    if (ControlDef* c = CtxFindControlByDlgId(ctx, &pages[p], id)) return c;
  for (WORD p = 0; p < ctx->pages->count; ++p)
    for (int i = 0; pages[p].controls && i < pages[p].controlCount; ++i) {
      ControlDef* c = &pages[p].controls[i];
      if (c->symbol == id && Shown(c) && Enabled(c)) return c;
    }
  return nullptr;
}

// Whether a picture's point lies in the box of one of its feature's
// selectable values.
bool OnValuePicture(DrvContext* ctx, const ControlDef* c, POINT rel) {
  const OptionNode* node = c->node;
  for (const BYTE* choice = MdlNodeValues(node); choice; choice = ItemNextChoice(node, choice)) {
    const RuleItem* rules = nullptr;
    const WORD value = ItemChoiceValue(node, choice, &rules);
    if (!value) continue;
    if (rules && (RuleIsExcluded(node, value, ctx) || RuleGetControlState(node, value, ctx))) continue;
    const PictureBitmapRow* row = TblFindPictureBitmap(value);
    if (!row) continue;
    if (rel.x >= row->x && rel.x < row->x + row->width && rel.y >= row->y && rel.y < row->y + row->height)
      return true;
  }
  return false;
}

// A hot spot of the printer picture under `rel` for the choice `choiceId`,
// when that choice is on the page and enabled.
const HotSpotRow* PrinterHotSpot(DrvContext* ctx, PageDef* page, WORD choiceId, POINT rel) {
  ControlDef* choice = CtxFindControlByDlgId(ctx, page, choiceId);
  if (!choice || !choice->window || !IsWindowEnabled(choice->window)) return nullptr;
  return TblHitHotSpot(ctx, choiceId == kSourceChoice ? TblSourceHotSpots(0) : TblOutputHotSpots(0), rel.x, rel.y);
}

// The point relative to the control's top-left corner (top-right for the
// extensions picture, whose spots are measured from the right).
POINT Relative(const ControlDef* c, POINT screen) {
  const RECT r = ScreenRect(c->window);
  return POINT{screen.x - (c->controlId == kExtensionsPicture ? r.right : r.left), screen.y - r.top};
}

void ShowHotCursor(WorkRecord* w, bool hot) {
  HCURSOR hotCursor = w->cursors[0], pressed = w->cursors[1];
  HCURSOR now = GetCursor();
  if (hot) {
    if (hotCursor && now != hotCursor && now != pressed) {
      w->savedCursor = now;
      SetCursor(hotCursor);
    }
  } else if (w->savedCursor) {
    SetCursor(w->savedCursor);
    w->savedCursor = nullptr;
  }
}

LRESULT HitTest(DrvContext* ctx, PageDef* page, ControlDef* c, HWND window, WPARAM wParam, LPARAM lParam) {
  const POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // Something above this control in the page answers for the point: a lock
  // icon, or a later shown control.
  for (HWND h = GetWindow(page->window, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (h == window || !IsWindowVisible(h) || !Inside(ScreenRect(h), screen)) continue;
    if (!CtxFindControlByHwnd(ctx, page, h)) return PassOn(c, window, WM_NCHITTEST, wParam, lParam);
  }
  int self = page->controlCount;
  for (int i = 0; i < page->controlCount; ++i)
    if (&page->controls[i] == c) self = i;
  for (int i = self + 1; i < page->controlCount; ++i) {
    const ControlDef* later = &page->controls[i];
    if (later->kind != kKindTab && later->window && Shown(later) && Inside(ScreenRect(later->window), screen))
      return PassOn(c, window, WM_NCHITTEST, wParam, lParam);
  }
  WorkRecord* w = ctx->work;
  bool hot = false;
  const bool clickable = Shown(c) && Enabled(c) &&
                         (c->kind == kKindBmp || c->kind == kKindIcon || c->kind == kKindIconList ||
                          (c->kind == kKindImageList && c->controlId != kOptionChoice));
  if (clickable && (c->kind == kKindImageList || c->kind == kKindIconList)) hot = true;
  const POINT rel = Relative(c, screen);
  const RECT box = ScreenRect(c->window);
  bool anchored = false;
  POINT anchor{};
  if (c->kind == kKindBmp && (c->controlId == kPrinterPicture || c->controlId == kExtensionsPicture)) {
    c->tooltipId = 0;
    for (WORD choice : {kSourceChoice, kOutputChoice}) {
      if (hot) break;
      const HotSpotRow* spot = PrinterHotSpot(ctx, page, choice, rel);
      if (!spot) continue;
      c->tooltipId = spot->value;
      const bool fromRight = c->controlId == kExtensionsPicture;
      anchor = POINT{(fromRight ? box.right + spot->left : box.left + spot->right), box.top + spot->top};
      anchored = true;
      hot = clickable;
    }
  } else if (clickable && !hot && c->node && MdlNodeValues(c->node) && (c->linkedId || c->symbol) &&
             c->controlId != kPreviewPicture) {
    hot = OnValuePicture(ctx, c, rel);
    if (hot && c->kind == kKindBmp && c->linkedId) {
      const ControlDef* linked = LinkedControl(ctx, c->linkedId);
      if (!linked || !Shown(linked) || !Enabled(linked)) hot = false;
    }
  }
  ShowHotCursor(w, hot);
  if (!anchored) {
    anchor = POINT{box.left, box.bottom + 4};
    const ControlSizeRow* cell = c->kind == kKindIconList ? TblFindControlSize(c->controlId) : nullptr;
    if (cell && cell->width && screen.y >= box.top && screen.y < box.top + cell->height)
      anchor = POINT{box.left + (rel.x / cell->width) * cell->width + cell->width / 2, screen.y};
  }
  ScreenToClient(page->window, &anchor);
  DlgUpdateTooltip(ctx, c, page->window, anchor.x, anchor.y);
  if (c->kind == kKindBmp || c->kind == kKindIcon || c->kind == kKindStatic || c->kind == kKindGroup) return HTCLIENT;
  if (c->kind == kKindBarRange && ArrowBlocked(ctx, c, screen)) return HTERROR;
  return PassOn(c, window, WM_NCHITTEST, wParam, lParam);
}

// The radio button after the selected one of group `symbol` that is shown
// and enabled, else the first shown and enabled one that is not selected.
ControlDef* NextRadio(DrvContext* ctx, WORD symbol) {
  auto* pages = TableRows<PageDef>(ctx->pages);
  for (WORD p = 0; ctx->pages && p < ctx->pages->count; ++p) {
    PageDef& page = pages[p];
    int selected = -1;
    for (int i = 0; page.controls && i < page.controlCount; ++i) {
      const ControlDef& c = page.controls[i];
      if (c.symbol == symbol && c.item && ItemGetControlValue(ctx, &c) == c.controlId) selected = i;
    }
    if (selected < 0) continue;
    for (int i = selected + 1; i < page.controlCount; ++i) {
      ControlDef& c = page.controls[i];
      if (c.symbol == symbol && Shown(&c) && Enabled(&c)) return &c;
    }
    for (int i = 0; i < page.controlCount; ++i) {
      ControlDef& c = page.controls[i];
      if (c.symbol == symbol && i != selected && Shown(&c) && Enabled(&c)) return &c;
    }
  }
  return nullptr;
}

LRESULT PictureClick(DrvContext* ctx, PageDef* page, ControlDef* c, HWND window, UINT message, WPARAM wParam,
                     LPARAM lParam) {
  WorkRecord* w = ctx->work;
  PostMessageW(window, kMsgStep, 0, 0);
  if (w->cursors[1] && GetCursor() == w->cursors[1]) SetCursor(w->cursors[0]);
  if (c->kind == kKindHiddenFunc) {
    CtlDispatchMessage(ctx, page, c, message, wParam, lParam);
    return PassOn(c, window, message, wParam, lParam);
  }
  if (c->kind == kKindBarRange && (!Shown(c) || !Enabled(c))) return 0;
  if (c->kind != kKindBmp && c->kind != kKindIcon && !w->savedCursor) return PassOn(c, window, message, wParam, lParam);
  POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ClientToScreen(window, &screen);
  const RECT r = ScreenRect(window);
  if (screen.x < r.left || screen.y < r.top || screen.x > r.right || screen.y > r.bottom)
    return PassOn(c, window, message, wParam, lParam);
  if (c->controlId == kPrinterPicture || c->controlId == kExtensionsPicture) {
    const POINT rel = Relative(c, screen);
    if (const HotSpotRow* spot = PrinterHotSpot(ctx, page, kSourceChoice, rel)) {
      if (TblIsSwitchOn(ctx, 2, nullptr) && ItemGetRaw(ctx, kItemLockTray, nullptr)) {
        // The source is locked to a tray: only that tray's spot selects.
        ContextItem* source = ItemFind(ctx, kItemDefaultSource);
        const uint64_t locked = ItemMapStoredValue(ctx, source, ItemGetRaw(ctx, kItemLockedSource, nullptr));
        if (spot->value != locked) return PassOn(c, window, message, wParam, lParam);
      }
      CtlSelectByItemData(ctx, page, kSourceChoice, spot->value);
      PostPaint(page);
      SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
    }
    if (const HotSpotRow* spot = PrinterHotSpot(ctx, page, kOutputChoice, rel)) {
      CtlSelectByItemData(ctx, page, kOutputChoice, spot->value);
      PostPaint(page);
      SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
    }
    return 0;
  }
  ControlDef* target = c;
  if (c->linkedId) {
    target = LinkedControl(ctx, c->linkedId);
    if (!target) target = NextRadio(ctx, c->linkedId);
    if (!target || !Shown(target) || !Enabled(target)) return PassOn(c, window, message, wParam, lParam);
  }
  const ControlKind* kind = CtlFindKind(target->kind);
  if (kind && kind->hotSpot && kind->hotSpot(ctx, page, target, message, wParam, lParam)) {
    if (target->window) SetFocus(target->window);
    PostPaint(page);
    return 0;
  }
  return PassOn(c, window, message, wParam, lParam);
}

// ---- Number and text input ------------------------------------------------------------

// A number edit's arrow keys step its value within the feature's bounds,
// straight into the setting (the rules run when the edit is committed).
LRESULT ArrowStep(DrvContext* ctx, PageDef* page, ControlDef* c, bool up) {
  int32_t minimum = 0, maximum = 0;
  if (!c->item || !MdlNodeNumericRange(c->node, &minimum, &maximum)) return 1;
  int64_t step = 1;
  // A length steps by one display unit, in 1200-dpi dots.
  if (c->flags & kCtlLengthInDisplayUnit) step = ItemSetFromDisplayUnits(ctx, 0, 1);
  if (step < 1) step = 1;
  if (page->pageId == 1017 || page->pageId == 1041) {
    int32_t high = maximum, low = minimum;
    if (FmSizeGetControlRange(ctx, c, &high, &low)) maximum = high, minimum = low;
  }
  const int64_t value = static_cast<int32_t>(ItemGetControlValue(ctx, c));
  if (up ? value >= maximum : value <= minimum) return 0;
  int64_t next = up ? value + step : value - step;
  if (next > maximum) next = maximum;
  if (next < minimum) next = minimum;
  FmRecord<kFmEventNumberStep> event{c, next};
  CtxBroadcastEvent(ctx, kFmEventNumberStep, &event);
  ItemSetMappedValue(ctx, c->item, static_cast<uint64_t>(next));
  InvalidateRect(c->window, nullptr, FALSE);
  PostMessageW(c->window, WM_PAINT, 0, 0);
  PostPaint(page);
  return 0;
}

// The ANSI bytes of `text` (n units) in the display code page.
int AnsiBytes(const WCHAR* text, int n) {
  if (n <= 0) return 0;
  return WideCharToMultiByte(CP_ACP, 0, text, n, nullptr, 0, nullptr, nullptr);
}

// Whether a text setting restricts input to letters and digits: its string
// record's display flags carry bit 1.
bool RestrictsInput(const ControlDef* c) {
  if (!c->node || MdlNodeKind(c->node) != kUiString) return false;
  const BYTE* block = MdlNodeValues(c->node);
  return block && (ImgU16(block, offsetof(StringBlock, displayFlags)) & 0x2) != 0;
}

bool TextEdit(const ControlDef* c) { return c->kind == kKindEdit && c->item && c->node && MdlNodeKind(c->node) == kUiString; }

// The control's text without its selection.
std::u16string TextWithoutSelection(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  DWORD start = 0, end = 0;
  SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  if (start > end) std::swap(start, end);
  if (end > text.size()) end = static_cast<DWORD>(text.size());
  if (start < end) text.erase(start, end - start);
  return text;
}

bool CharRefused(DrvContext* ctx, PageDef* page, ControlDef* c, HWND window, WCHAR ch) {
  (void)page;
  if (c->kind == kKindEditNumber) {
    CtxNoteSignedAdjustControl(ctx, c);
    const int allowed = CtlNumericCharAllowed(ctx, ch);
    CtxNoteSignedAdjustControl(ctx, nullptr);
    return !allowed;
  }
  if (!TextEdit(c)) return false;
  const bool alnum = (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
  if (RestrictsInput(c) && !alnum && ch != 8) return true;
  if (ch == 8) return false;
  const std::u16string text = TextWithoutSelection(window);
  const unsigned type = ItemType(c->item);
  if (type == 8 || type == 11) {
    // A UTF-16 setting holds size / 2 - 1 units: counting ANSI bytes would
    // refuse characters the setting can hold.
    return static_cast<int>(text.size()) + 1 > static_cast<int>(ItemSize(c->item)) / 2 - 1;
  }
  const int bytes = AnsiBytes(text.data(), static_cast<int>(text.size())) + AnsiBytes(&ch, 1);
  return bytes > static_cast<int>(ItemSize(c->item)) - 1;
}

// ---- Step buttons ---------------------------------------------------------------------

// Steps while the button is held: at once, then on the fourth tick of its
// own timer and every tick after, paused while the pointer is off a button
// pressed by the mouse. Ends on the release, on a mouse-up after a mouse
// press, when the button loses the capture or goes, and on WM_QUIT (left
// for the outer loop).
LRESULT StepRepeat(DrvContext* ctx, PageDef* page, ControlDef* c, HWND button, WPARAM pressedBy) {
  CtlStepLinkedSettings(ctx, page, c);
  PostPaint(page);
  if (!SetTimer(button, kStepTimer, kStepPeriodMs, nullptr)) return 0;
  const bool byMouse = pressedBy != WM_KEYDOWN;
  const bool captured = GetCapture() == button;
  int delay = kStepDelayTicks;
  bool inside = true;
  for (;;) {
    if (!IsWindow(button)) return 0;
    if (captured && GetCapture() != button) break;
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    if (msg.message == kMsgStep && msg.hwnd == button) break;
    if (msg.message == WM_TIMER && msg.hwnd == button && msg.wParam == kStepTimer) {
      if (delay > 0) {
        --delay;
      } else if (inside) {
        CtlStepLinkedSettings(ctx, page, c);
        PostPaint(page);
      }
      continue;
    }
    if (msg.message == WM_MOUSEMOVE && byMouse && msg.hwnd) {
      POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      MapWindowPoints(msg.hwnd, page->window, &p, 1);
      inside = CtlHitTest(ctx, page, p.x, p.y) == c;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (byMouse && msg.message == WM_LBUTTONUP) break;
  }
  if (!IsWindow(button)) return 0;
  KillTimer(button, kStepTimer);
  return 0;
}

LRESULT Press(DrvContext* ctx, PageDef* page, ControlDef* c, HWND window, UINT message, WPARAM wParam,
              LPARAM lParam) {
  if (IsStepButton(c)) PostMessageW(window, kMsgStep, message, 0);
  if (c->kind == kKindBarRange) {
    if (!Shown(c) || !Enabled(c)) return 0;
    POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(window, &screen);
    if (ArrowBlocked(ctx, c, screen)) return 0;
    DlgUpdateTooltip(ctx, nullptr, page->window, 0, 0);
    // The dispatch keeps a bar's presses from its kind; the arrow feedback
    // is asked for here, straight from the kind's own handler.
    const ControlKind* kind = CtlFindKind(c->kind);
    if (kind && kind->message) kind->message(ctx, page, c, WM_LBUTTONDOWN, wParam, lParam);
    HWND popup = ctx->work->barArrowPopup;
    const LRESULT tracked = PassOn(c, window, message, wParam, lParam);
    // The tracking runs a loop of its own: the bar (and with it the page and
    // the context) may be gone when it returns. The popup goes in any case;
    // the record is touched only while the bar still stands.
    if (popup && IsWindow(popup)) DestroyWindow(popup);
    if (IsWindow(window) && ctx->work->barArrowPopup == popup) ctx->work->barArrowPopup = nullptr;
    return tracked;
  }
  return PassOn(c, window, message, wParam, lParam);
}

}  // namespace

// A sibling drawn over the control (above it in z-order) is kept out of its
// paint, unless it encloses the control whole (a frame or a tab pane).
void CtlClipSiblingsAbove(HWND window, HDC dc) {
  const RECT self = ScreenRect(window);
  // Excluding a rectangle clear of the clip region leaves the region as it
  // was, so a sibling clear of the region's box (which exclusions only
  // shrink) is passed over, except the first: its exclusion still turns the
  // DC's clipping on as excluding every sibling did.
  RECT box{};
  const bool boxed = GetClipBox(dc, &box) != ERROR;
  bool clipping = false;
  // A hidden sibling cuts nothing either; it is asked last, as the other
  // tests pass over most siblings without it.
  for (HWND h = GetWindow(window, GW_HWNDPREV); h; h = GetWindow(h, GW_HWNDPREV)) {
    const RECT r = ScreenRect(h);
    if (r.left <= self.left && r.top <= self.top && r.right >= self.right && r.bottom >= self.bottom) continue;
    const RECT cut{r.left - self.left, r.top - self.top, r.right - self.left, r.bottom - self.top};
    if (clipping && boxed && Clear(cut, box)) continue;
    if (!IsWindowVisible(h)) continue;
    ExcludeClipRect(dc, cut.left, cut.top, cut.right, cut.bottom);
    clipping = true;
  }
}

ControlDef* CtlHitTest(DrvContext* ctx, PageDef* page, int x, int y) {
  (void)ctx;
  if (!page || !page->window || !page->controls) return nullptr;
  POINT screen{x, y};
  ClientToScreen(page->window, &screen);
  for (int i = page->controlCount - 1; i >= 0; --i) {
    ControlDef* c = &page->controls[i];
    if (!c->window || !Shown(c) || !IsWindowVisible(c->window)) continue;
    if (Inside(ScreenRect(c->window), screen)) return c;
  }
  return nullptr;
}

namespace {

// A message of a control on page window `parent` of `ctx` that this
// procedure or a module takes (see Subclassed).
[[gnu::noinline]] LRESULT Taken(DrvContext* ctx, HWND parent, bool modulesTake, ControlDef* c, HWND window,
                                UINT message, WPARAM wParam, LPARAM lParam) {
  PageDef* page = CtxFindPageByWindow(ctx, parent);
  if (!page) return PassOn(c, window, message, wParam, lParam);
  if (modulesTake && CtxDispatchDialog(ctx, page, c, message, wParam, lParam) == 1) return 0;
  WorkRecord* w = ctx->work;
  // Every message with a case here is one HandledHere names.
  switch (message) {
    case WM_KILLFOCUS:
      if (c->kind == kKindEditNumber) CtlDispatchMessage(ctx, page, c, message, wParam, lParam);
      if (c->kind == kKindBarRange) InvalidateRect(window, nullptr, FALSE);
      break;
    case WM_PAINT: {
      if (NeverDraws(c, message)) break;
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(window, &ps);
      CtlClipSiblingsAbove(window, dc);
      w->pictures.paintDc = dc;
      RECT client{};
      GetClientRect(window, &client);
      if (c->kind == kKindBmp)
        DlgPaintPictureControl(ctx, page, c, nullptr, nullptr);
      else  // the bar with its arrows, drawn by its kind into the paint DC
        CtlDispatchMessage(ctx, page, c, WM_PAINT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&client));
      w->pictures.paintDc = nullptr;
      EndPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      if (NeverDraws(c, message)) break;
      RECT client{};
      GetClientRect(window, &client);
      HBRUSH brush = !IsWindowEnabled(window)    ? static_cast<HBRUSH>(w->gdiObjects[0])
                     : c->kind == kKindImageList ? GetSysColorBrush(COLOR_WINDOW)
                                                 : static_cast<HBRUSH>(w->gdiObjects[1]);
      if (brush) FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      return 1;
    }
    case WM_SETCURSOR:
      if (GetCursor() && (GetCursor() == w->cursors[0] || GetCursor() == w->cursors[1])) return 1;
      break;
    case WM_NCHITTEST:
      return HitTest(ctx, page, c, window, wParam, lParam);
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && IsStepButton(c)) return Press(ctx, page, c, window, message, wParam, lParam);
      if ((wParam == VK_UP || wParam == VK_DOWN) && c->kind == kKindEditNumber && !(c->flags & kCtlNoArrowStep))
        return ArrowStep(ctx, page, c, wParam == VK_UP);
      break;
    case WM_KEYUP:
      if (wParam == VK_SPACE && IsStepButton(c)) {
        PostMessageW(window, kMsgStep, 0, 0);
        return PassOn(c, window, message, wParam, lParam);
      }
      break;
    case WM_LBUTTONDOWN:
      if (w->cursors[0] && GetCursor() == w->cursors[0]) SetCursor(w->cursors[1]);
      return Press(ctx, page, c, window, message, wParam, lParam);
    case WM_LBUTTONDBLCLK:
      return Press(ctx, page, c, window, message, wParam, lParam);
    case WM_LBUTTONUP:
      return PictureClick(ctx, page, c, window, message, wParam, lParam);
    case WM_RBUTTONDOWN:
      // A right press during a left one ends a step button's repeat.
      if (wParam & MK_LBUTTON) PostMessageW(window, WM_LBUTTONUP, wParam, lParam);
      break;
    case WM_MOUSEMOVE:
      if (w->cursors[0] && GetCursor() == w->cursors[0] && (wParam & MK_LBUTTON)) SetCursor(w->cursors[1]);
      break;
    case WM_CHAR:
      if (c->kind == kKindHiddenFunc) CtlDispatchMessage(ctx, page, c, message, wParam, lParam);
      if (CharRefused(ctx, page, c, window, static_cast<WCHAR>(wParam))) return 0;
      break;
    case WM_PASTE: {
      if (!TextEdit(c)) break;
      DWORD start = 0, end = 0;
      SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
      if (start != end) break;
      const std::u16string text = TextWithoutSelection(window);
      if (AnsiBytes(text.data(), static_cast<int>(text.size())) >= static_cast<int>(ItemSize(c->item)) - 1) return 0;
      break;
    }
    case kMsgStep:
      if (!wParam || !IsStepButton(c)) return 0;
      return StepRepeat(ctx, page, c, window, wParam);
    default:
      break;
  }
  return PassOn(c, window, message, wParam, lParam);
}

// Inline in the procedures: most messages (the list fills' sends, the
// creation and destruction messages) only pass on, and their path saves no
// more registers than the pass needs; the rest is a call of its own.
[[gnu::always_inline]] inline LRESULT Subclassed(ControlDef* c, HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
  // The context and page are found once here and handed down. A message
  // nobody here or in the modules takes passes on without the page lookup:
  // the built-in page hook takes no control's message. The modules are
  // asked once: nothing before their dispatch can replace a hook, and a
  // dispatch of a message none takes answers 0.
  HWND parent = GetParent(window);
  DrvContext* ctx = ContextOfPage(parent);
  if (!ctx) return PassOn(c, window, message, wParam, lParam);
  const bool modulesTake = CtxModulesTakeDialog(ctx, message) != 0;
  if (!modulesTake && (!HandledHere(message) || NeverDraws(c, message))) return PassOn(c, window, message, wParam, lParam);
  return Taken(ctx, parent, modulesTake, c, window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK CtlSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* c = reinterpret_cast<ControlDef*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!c) return 0;
  CtlListNoteMessage(c, message);
  return Subclassed(c, window, message, wParam, lParam);
}

LRESULT CALLBACK CtlButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Until the control carries its ControlDef there is nothing to pass on to.
  // The ControlDef is asked for once and handed on.
  auto* c = reinterpret_cast<ControlDef*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!c) return 0;
  return Subclassed(c, window, message, wParam, lParam);
}
