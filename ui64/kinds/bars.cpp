// Spins, bars and the trackbar (kinds 23, 81, 82, 84 and 85). All range and
// position arithmetic runs in 64 bits and every position stays inside its
// range, whatever the model's bounds.
#include <algorithm>

#include "control_kinds.h"
#include "dialogs/dialog_later.h"
#include "kinds.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/page_lookup.h"
#include "settings/units.h"
#include "zplat/libloader.h"

namespace {

bool isLength(const ControlDef* control) { return (control->flags & kCtlLengthInDisplayUnit) != 0; }
// Either of the two bits in 0xC counts as disabled.
bool isDisabled(const ControlDef* control) { return (control->state & 0xC) != 0; }

// Takes 64-bit input so that a position plus a step cannot wrap before it is bounded. std::clamp
// needs low <= high, so an inverted pair is swapped first: clampTo(250, 200, 0) gives 200.
int32_t clampTo(int64_t value, int64_t low, int64_t high) {
  if (low > high) std::swap(low, high);
  return static_cast<int32_t>(std::clamp(value, low, high));
}

// Keeps the low 32 bits and reads them as signed, so a negative setting written through asValue
// comes back negative.
int32_t modelValue(DrvContext* ctx, const ControlDef* control) {
  return static_cast<int32_t>(ItemGetMappedValue(ctx, control->item));
}

// Sign-extends: -1 becomes 0xFFFFFFFFFFFFFFFF, not 0x00000000FFFFFFFF.
uint64_t asValue(int32_t value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); }

// Works one way: it turns the window off but does not turn it on again once the state bits clear.
void disableWhenDisabled(const ControlDef* control) {
  if (isDisabled(control) && IsWindowEnabled(control->window)) EnableWindow(control->window, FALSE);
}

// Both bounds start at 0, so a window that does not answer SBM_GETRANGE yields the range 0 to 0.
void barRange(HWND window, int* low, int* high) {
  *low = 0, *high = 0;
  SendMessageW(window, SBM_GETRANGE, reinterpret_cast<WPARAM>(low), reinterpret_cast<LPARAM>(high));
}

// The spin's range in the setting's units (display units for lengths).
void spinRange(DrvContext* ctx, ControlDef* control, int32_t* low, int32_t* high) {
  // Read only after CtlGetNumberRecord succeeds; a control that is no length and has no record
  // keeps -100 to 100.
  CtlNumberRecord record;
  *low = -100, *high = 100;
  if (isLength(control)) {
    ItemGetControlRange(ctx, control, low, high);
  } else if (CtlGetNumberRecord(control->node, &record)) {
    *low = record.minimum, *high = record.maximum;
  }
}

// Event 58: whether the bar runs reversed.
bool reversed(DrvContext* ctx, ControlDef* control) {
  // A listener answers by writing the event's value. Without an answer the 0 stays and the bar
  // counts as not reversed.
  FmRecord<kFmEventBarReversed> event{control, 0};
  CtxBroadcastEvent(ctx, kFmEventBarReversed, &event);
  return static_cast<int32_t>(event.value) != 0;
}

// The property sheet is the page window's parent; PSM_CHANGED makes it enable its Apply button.
void sheetChanged(PageDef* page) {
  if (page && page->window) SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
}

}  // namespace

// Sets the range before the refresh sets the position, because a scroll bar limits a new position
// to the range it has at that moment.
LRESULT CtlSpinInit(DrvContext* ctx, PageDef* page, ControlDef* control) {
  if (!control || !control->window) return 0;
  int32_t low = 0, high = 0;
  spinRange(ctx, control, &low, &high);
  FmRecord<kFmEventSpinRange> event{control, high, low, 0};
  CtxBroadcastEvent(ctx, kFmEventSpinRange, &event);
  // A listener's bounds replace the computed ones only when it sets `answered` to exactly 1.
  if (event.answered == 1) low = event.minimum, high = event.maximum;
  SendMessageW(control->window, SBM_SETRANGE, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
  CtlRefreshControl(ctx, page, control);
  return 0;
}

// A length's bounds are in display units and change with the unit, so they are computed again on
// each refresh and sent before the position. Other spins keep the range they were given at init.
void CtlSpinRefresh(DrvContext* ctx, PageDef* /*page*/, ControlDef* control) {
  if (!control || !control->item || !control->window) return;
  int32_t value = modelValue(ctx, control);
  if (isLength(control)) {
    int32_t low = 0, high = 0;
    spinRange(ctx, control, &low, &high);
    int shownLow = 0, shownHigh = 0;
    barRange(control->window, &shownLow, &shownHigh);
    if (shownLow != low || shownHigh != high)
      SendMessageW(control->window, SBM_SETRANGE, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
    value = ItemGetInDisplayUnits(ctx, 0, value);
  }
  SendMessageW(control->window, SBM_SETPOS, static_cast<WPARAM>(value), TRUE);
  disableWhenDisabled(control);
}

// Steps from the position the window holds, not from the setting, then bounds the result, converts
// lengths and stores it. It does not move the bar itself; CtlSpinRefresh does that from the stored
// value.
LRESULT CtlSpinScroll(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                      LPARAM lParam) {
  if (message != WM_VSCROLL || !control || !control->item || !control->window) return 0;
  // lParam names the scroll bar that sent the message, so scrolls of the page's other bars are
  // turned away here.
  if (reinterpret_cast<HWND>(lParam) != control->window || !IsWindowEnabled(control->window)) return 0;
  const auto* bar = static_cast<const KindDataBar*>(CtlGetKindData(control, 3));
  // Without bar data that has a background bitmap the page step is 0, and a page click leaves the
  // position where it was.
  const int64_t small = 1, large = bar && bar->backgroundBitmap ? bar->pageStep : 0;
  int64_t pos = static_cast<int32_t>(SendMessageW(control->window, SBM_GETPOS, 0, 0));
  switch (LOWORD(wParam)) {
    // Up raises the number, the reverse of a scroll bar's usual direction: at 5, SB_LINEUP gives
    // 6.
    case SB_LINEUP: pos += small; break;
    case SB_LINEDOWN: pos -= small; break;
    case SB_PAGEUP: pos += large; break;
    case SB_PAGEDOWN: pos -= large; break;
    case SB_THUMBPOSITION:
    // The thumb position arrives as 16 bits and is read as signed, so 0xFFFB becomes -5 for ranges
    // that go below zero.
    case SB_THUMBTRACK: pos = static_cast<SHORT>(HIWORD(wParam)); break;
    default: break;
  }
  int low = 0, high = 0;
  barRange(control->window, &low, &high);
  int32_t value = clampTo(pos, low, high);
  if (isLength(control)) {
    // Listeners get the bounded value while it is still in display units; what they write back is
    // not used.
    FmRecord<kFmEventSpinMoved> event{control, value};
    CtxBroadcastEvent(ctx, kFmEventSpinMoved, &event);
    value = ItemSetFromDisplayUnits(ctx, 0, value);
  }
  ItemSetMappedValue(ctx, control->item, asValue(value));
  if (control->linkedId && page) {
    ControlDef* edit = CtxFindControlByDlgId(ctx, page, control->linkedId);
    // Posted rather than sent, so the linked edit handles it after this handler has returned.
    if (edit && edit->window) PostMessageW(edit->window, WM_PAINT, 0, 0);
  }
  sheetChanged(page);
  return 1;
}

LRESULT CtlBarInit(DrvContext* ctx, PageDef* /*page*/, ControlDef* control) {
  if (!control || !control->item || !control->window) return 0;
  CtlNumberRecord record;
  int32_t low = 0, high = 200;
  if (CtlGetNumberRecord(control->node, &record)) low = record.minimum, high = record.maximum;
  // With SIF_RANGE alone, the page size and position in this structure are ignored; CtlBarRefresh
  // sets the position.
  SCROLLINFO info{sizeof info, SIF_RANGE, low, high, 0, 0, 0};
  SendMessageW(control->window, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&info));
  SendMessageW(control->window, SBM_ENABLE_ARROWS, ESB_ENABLE_BOTH, 0);
  if (control->kind == 84) {
    // The painted bar is drawn by the driver; the themed look is turned off
    // where the theme library exists.
    if (HMODULE theme = LoadLibraryW(u"UxTheme.DLL")) {
      using SetTheme = LONG(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
      if (auto set = reinterpret_cast<SetTheme>(GetProcAddress(theme, "SetWindowTheme")))
        set(control->window, u" ", u" ");
      FreeLibrary(theme);
    }
  }
  (void)ctx;
  return 0;
}

void CtlBarRefresh(DrvContext* ctx, PageDef* /*page*/, ControlDef* control) {
  if (!control || !control->item || !control->window) return;
  int64_t value = modelValue(ctx, control);
  if (control->kind == 84 && reversed(ctx, control)) {
    int low = 0, high = 0;
    barRange(control->window, &low, &high);
    // Mirrors the value for display: in a range of 0 to 200, a stored 30 puts the thumb at 170.
    // The subtraction is done in 64 bits because a negative value could carry it past 32.
    value = clampTo(int64_t{high} - value, low, high);
  }
  SendMessageW(control->window, SBM_SETPOS, static_cast<WPARAM>(static_cast<int32_t>(value)), TRUE);
  disableWhenDisabled(control);
  if (control->kind == 84) InvalidateRect(control->window, nullptr, FALSE);
}

// Turns a scroll into an option change: the window's position is stepped, bounded, mirrored back
// if the bar is reversed, and handed to DlgChangeOption.
LRESULT CtlBarScroll(DrvContext* ctx, PageDef* page, ControlDef* control, UINT message, WPARAM wParam,
                     LPARAM lParam) {
  if (!control || !control->window) return 0;
  if (message != WM_HSCROLL || !control->item) return 0;
  if (reinterpret_cast<HWND>(lParam) != control->window || !IsWindowEnabled(control->window)) return 0;
  const auto* bar = static_cast<const KindDataBar*>(CtlGetKindData(control, 3));
  int64_t small = 1, large = 10;
  if (bar && bar->backgroundBitmap) small = bar->lineStep, large = bar->pageStep;
  int64_t pos = static_cast<int32_t>(SendMessageW(control->window, SBM_GETPOS, 0, 0));
  switch (LOWORD(wParam)) {
    case SB_LINELEFT: pos -= small; break;
    case SB_LINERIGHT: pos += small; break;
    case SB_PAGELEFT: pos -= large; break;
    case SB_PAGERIGHT: pos += large; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = static_cast<SHORT>(HIWORD(wParam)); break;
    // SB_LEFT and SB_RIGHT move by one position here, not to the ends of the range.
    case SB_LEFT: pos -= 1; break;
    case SB_RIGHT: pos += 1; break;
    default: break;
  }
  int low = 0, high = 0;
  barRange(control->window, &low, &high);
  int32_t value = clampTo(pos, low, high);
  // Undoes the mirroring of CtlBarRefresh: with 0 to 200, a thumb at 170 stores 30.
  if (reversed(ctx, control)) value = clampTo(int64_t{high} - value, low, high);
  DlgChangeOption(ctx, page, control, asValue(value), 1);
  DlgRefreshPage(ctx, page, 0);
  return 1;
}

LRESULT CtlTrackbarInit(DrvContext* ctx, PageDef* page, ControlDef* control) {
  if (!control || !control->item || !control->window) return 0;
  CtlNumberRecord record;
  int32_t low = 0, high = 200;
  if (CtlGetNumberRecord(control->node, &record)) low = record.minimum, high = record.maximum;
  // TBM_SETRANGE packs both bounds into 16-bit halves of lParam, so the record's bounds have to
  // fit in 16 bits. No redraw is asked for, as the refresh that follows redraws with the position.
  SendMessageW(control->window, TBM_SETRANGE, FALSE, MAKELPARAM(static_cast<WORD>(low), static_cast<WORD>(high)));
  CtlTrackbarRefresh(ctx, page, control);
  return 0;
}

void CtlTrackbarRefresh(DrvContext* ctx, PageDef* /*page*/, ControlDef* control) {
  if (!control || !control->item || !control->window) return;
  SendMessageW(control->window, TBM_SETPOS, TRUE, static_cast<LPARAM>(modelValue(ctx, control)));
}

LRESULT CtlTrackbarScroll(DrvContext* ctx, PageDef* /*page*/, ControlDef* control, UINT message, WPARAM /*wParam*/,
                          LPARAM lParam) {
  if (message != WM_HSCROLL || !control || !control->item || reinterpret_cast<HWND>(lParam) != control->window)
    return 0;
  // The trackbar has already moved its thumb when it notifies, so its own position is read and the
  // scroll code is not needed.
  const auto pos = static_cast<int32_t>(SendMessageW(control->window, TBM_GETPOS, 0, 0));
  ItemSetMappedValue(ctx, control->item, asValue(pos));
  return 1;
}

CtlBarLayout CtlGetBarLayout(int width, int height, int64_t position, int64_t minimum, int64_t maximum) {
  CtlBarLayout layout{};
  const int64_t cx = GetSystemMetrics(SM_CXHSCROLL);
  const int64_t w = std::max(width, 0), h = std::max(height, 0);
  // On a bar narrower than two arrows each arrow takes half the width, so they do not overlap:
  // with a width of 20 and a metric of 17, both are 10 wide.
  const int64_t arrow = std::min(cx, w / 2);
  layout.left = RECT{0, 0, static_cast<LONG>(arrow), static_cast<LONG>(h)};
  layout.right = RECT{static_cast<LONG>(w - arrow), 0, static_cast<LONG>(w), static_cast<LONG>(h)};
  const int64_t range = maximum - minimum;
  // Nothing to show for an empty range, and no room for a thumb on a bar
  // narrower than three arrows.
  if (range <= 0 || w < 3 * cx) return layout;
  const int64_t at = std::clamp<int64_t>(position - minimum, 0, range);
  // The thumb is one arrow wide and travels over what three arrows leave free. With cx 17, width
  // 217 and position 50 of 0 to 100, left is 17 + 166 * 50 / 100 = 100. At 100 it is 183, so the
  // thumb ends at 200, where the right arrow begins.
  const int64_t left = cx + (w - 3 * cx) * at / range;
  layout.thumb = RECT{static_cast<LONG>(left), 0, static_cast<LONG>(left + cx), static_cast<LONG>(h)};
  layout.hasThumb = 1;
  return layout;
}
