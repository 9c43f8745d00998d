// The scroll bar ("ScrollBar") and the trackbar ("msctls_trackbar32").
// Positions, ranges and pages are kept as Windows documents them; a press
// on a scroll bar tracks the mouse in a loop of its own until the button is
// released or the capture is lost (as Windows' scroll bar does), so that a
// subclass sees WM_LBUTTONDOWN return only once the tracking ended. The
// programmatic messages (SBM_*, TBM_*) notify nobody.
#include <algorithm>
#include <cstdint>
#include <map>

#include "ui_internal.h"

namespace zplat::uisys {
namespace {

using Lock = zplat::uisys::UiGuard;

constexpr int kMetric = 17;               // arrows and thumbs at 96 DPI
constexpr UINT_PTR kRepeatTimer = 0xFFF1;  // private to the tracking loop
constexpr UINT kFirstDelay = 400, kRepeatDelay = 50;

struct Bar {
  int min = 0, max = 100;  // a new scroll bar's range (doc: 0-100)
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  UINT arrows = ESB_ENABLE_BOTH;
  // Trackbar.
  int line = 1;
  int pageSize = 0;  // 0: a fifth of the range (doc)
  bool dragging = false;
};

std::map<HWND, Bar>& bars() {
  static std::map<HWND, Bar> m;
  return m;
}

Bar& barOf(HWND h) { return bars()[h]; }

DWORD styleOf(HWND h) {
  Lock lk(lock());
  Window* w = find(h);
  return w ? w->style : 0;
}

// The highest position the thumb may take: with a page, the last page
// still fits (nMax - nPage + 1, doc).
int topPos(const Bar& b) {
  int64_t top = b.page ? int64_t{b.max} - int64_t{b.page} + 1 : int64_t{b.max};
  return static_cast<int>(std::clamp<int64_t>(top, b.min, std::max(b.min, b.max)));
}

int clampPos(const Bar& b, int64_t pos) { return static_cast<int>(std::clamp<int64_t>(pos, b.min, std::max(b.min, topPos(b)))); }

// Geometry along the bar's long side, in 64 bits: no range or size can
// overflow it.
struct Parts {
  int64_t length = 0, arrow = 0, thumbStart = 0, thumbLength = 0;
  bool thumb = false;
};

Parts partsOf(HWND h, const Bar& b) {
  RECT rc{};
  GetClientRect(h, &rc);
  bool vert = (styleOf(h) & SBS_VERT) != 0;
  Parts p;
  p.length = vert ? rc.bottom : rc.right;
  p.arrow = std::min<int64_t>(kMetric, p.length / 2);
  int64_t track = p.length - 2 * p.arrow;
  // No thumb on a bar shorter than three arrows (there is no room to drag it).
  p.thumb = p.length >= 3 * kMetric && b.max > b.min;
  if (!p.thumb) return p;
  int64_t span = int64_t{b.max} - b.min + 1;
  p.thumbLength = b.page ? std::max<int64_t>(8, track * std::min<int64_t>(b.page, span) / span) : kMetric;
  p.thumbLength = std::min(p.thumbLength, track);
  int64_t travel = track - p.thumbLength;
  int64_t range = int64_t{topPos(b)} - b.min;
  p.thumbStart = p.arrow + (range > 0 ? travel * (int64_t{b.pos} - b.min) / range : 0);
  return p;
}

int posAt(const Parts& p, const Bar& b, int64_t at) {
  int64_t travel = p.length - 2 * p.arrow - p.thumbLength;
  int64_t range = int64_t{topPos(b)} - b.min;
  if (travel <= 0) return b.pos;
  return clampPos(b, b.min + (at - p.arrow - p.thumbLength / 2) * range / travel);
}

void sendScroll(HWND h, UINT code, int pos) {
  HWND parent = GetParent(h);
  if (!parent) return;
  UINT msg = (styleOf(h) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  SendMessageW(parent, msg, MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(h));
}

int posOf(HWND h) {
  Lock lk(lock());
  return barOf(h).pos;
}

// The loop of a press: repeats the line or page code while the button is
// held (the clock's timer), drags the thumb with the mouse, and ends on the
// release, a lost capture or a quit.
void trackPress(HWND h, LPARAM at) {
  Parts p;
  Bar b;
  {
    Lock lk(lock());
    b = barOf(h);
  }
  p = partsOf(h, b);
  bool vert = (styleOf(h) & SBS_VERT) != 0;
  int64_t where = vert ? static_cast<SHORT>(HIWORD(at)) : static_cast<SHORT>(LOWORD(at));
  enum { None, Less, More, PageLess, PageMore, Thumb } part = None;
  if (where < p.arrow)
    part = (b.arrows & ESB_DISABLE_LEFT) ? None : Less;
  else if (where >= p.length - p.arrow)
    part = (b.arrows & ESB_DISABLE_RIGHT) ? None : More;
  else if (!p.thumb)
    part = None;
  else if (where < p.thumbStart)
    part = PageLess;
  else if (where >= p.thumbStart + p.thumbLength)
    part = PageMore;
  else
    part = Thumb;
  if (part == None) return;
  const UINT codes[] = {0, SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, 0};
  SetCapture(h);
  if (part != Thumb) {
    sendScroll(h, codes[part], 0);
    SetTimer(h, kRepeatTimer, kFirstDelay, nullptr);
  }
  int track = b.pos;
  MSG m;
  for (;;) {
    if (GetCapture() != h) break;
    BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(m.wParam));  // the outer loop must see it
      break;
    }
    if (m.hwnd == h && m.message == WM_LBUTTONUP) break;
    if (m.hwnd == h && m.message == WM_TIMER && m.wParam == kRepeatTimer) {
      int before = posOf(h);
      sendScroll(h, codes[part], 0);
      // A held press stops repeating once the position no longer moves (at
      // the end of the range, or a parent that does not scroll): a held
      // button must never keep the loop busy for ever (ours).
      if (posOf(h) == before) {
        KillTimer(h, kRepeatTimer);
        continue;
      }
      SetTimer(h, kRepeatTimer, kRepeatDelay, nullptr);
      continue;
    }
    if (m.hwnd == h && m.message == WM_MOUSEMOVE && part == Thumb) {
      Bar now;
      {
        Lock lk(lock());
        now = barOf(h);
      }
      int64_t at2 = vert ? static_cast<SHORT>(HIWORD(m.lParam)) : static_cast<SHORT>(LOWORD(m.lParam));
      track = posAt(partsOf(h, now), now, at2);
      {
        Lock lk(lock());
        barOf(h).trackPos = track;
      }
      sendScroll(h, SB_THUMBTRACK, track);
      continue;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  KillTimer(h, kRepeatTimer);
  if (GetCapture() == h) ReleaseCapture();
  if (part == Thumb) sendScroll(h, SB_THUMBPOSITION, track);
  sendScroll(h, SB_ENDSCROLL, 0);
}

LRESULT scrollInfo(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Lock lk(lock());
  Bar& b = barOf(h);
  switch (msg) {
    case SBM_SETPOS: {
      int old = b.pos;
      b.pos = clampPos(b, static_cast<int>(wParam));
      if (Window* w = find(h)) w->invalid = w->invalid || lParam;
      return old;
    }
    case SBM_GETPOS: return b.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      int old = b.pos;
      b.min = static_cast<int>(wParam);
      b.max = static_cast<int>(lParam);
      b.pos = clampPos(b, b.pos);
      return old == b.pos ? 0 : old;
    }
    case SBM_GETRANGE:
      if (wParam) *reinterpret_cast<int*>(wParam) = b.min;
      if (lParam) *reinterpret_cast<int*>(lParam) = b.max;
      return 0;
    case SBM_ENABLE_ARROWS: {
      UINT want = static_cast<UINT>(wParam) & ESB_DISABLE_BOTH;
      if (want == b.arrows) return FALSE;
      b.arrows = want;
      return TRUE;
    }
    case SBM_SETSCROLLINFO: {
      auto* si = reinterpret_cast<const SCROLLINFO*>(lParam);
      if (!si) return b.pos;
      if (si->fMask & SIF_RANGE) b.min = si->nMin, b.max = si->nMax;
      if (si->fMask & SIF_PAGE) {
        int64_t span = int64_t{b.max} - b.min + 1;
        b.page = static_cast<UINT>(std::clamp<int64_t>(si->nPage, 0, std::max<int64_t>(span, 0)));
      }
      if (si->fMask & SIF_POS) b.pos = si->nPos;
      b.pos = clampPos(b, b.pos);
      return b.pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* si = reinterpret_cast<SCROLLINFO*>(lParam);
      if (!si) return FALSE;
      if (si->fMask & SIF_RANGE) si->nMin = b.min, si->nMax = b.max;
      if (si->fMask & SIF_PAGE) si->nPage = b.page;
      if (si->fMask & SIF_POS) si->nPos = b.pos;
      if (si->fMask & SIF_TRACKPOS) si->nTrackPos = b.trackPos;
      return TRUE;
    }
    default: return 0;
  }
}

}  // namespace

LRESULT CALLBACK scrollBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case SBM_SETPOS:
    case SBM_GETPOS:
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
    case SBM_GETRANGE:
    case SBM_ENABLE_ARROWS:
    case SBM_SETSCROLLINFO:
    case SBM_GETSCROLLINFO: return scrollInfo(h, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
      if (IsWindowEnabled(h)) trackPress(h, lParam);
      return 0;
    case WM_NCDESTROY: {
      Lock lk(lock());
      bars().erase(h);
      break;
    }
    default: break;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

namespace {

void trackNotify(HWND h, UINT code, int pos) {
  HWND parent = GetParent(h);
  if (!parent) return;
  UINT msg = (styleOf(h) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  WORD high = code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? static_cast<WORD>(pos) : 0;
  SendMessageW(parent, msg, MAKEWPARAM(code, high), reinterpret_cast<LPARAM>(h));
}

int trackClamp(const Bar& b, int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, b.min, std::max(b.min, b.max))); }

int trackPage(const Bar& b) {
  if (b.pageSize > 0) return b.pageSize;
  return static_cast<int>(std::max<int64_t>(1, (int64_t{b.max} - b.min) / 5));
}

// The thumb's centre along the channel, and the position under a point.
int64_t trackLength(HWND h) {
  RECT rc{};
  GetClientRect(h, &rc);
  return (styleOf(h) & TBS_VERT) ? rc.bottom : rc.right;
}

int64_t thumbCentre(HWND h, const Bar& b) {
  int64_t len = std::max<int64_t>(trackLength(h) - 2 * 8, 1);
  int64_t range = int64_t{b.max} - b.min;
  return 8 + (range > 0 ? len * (int64_t{b.pos} - b.min) / range : 0);
}

int trackPosAt(HWND h, const Bar& b, int64_t at) {
  int64_t len = std::max<int64_t>(trackLength(h) - 2 * 8, 1);
  return trackClamp(b, b.min + (at - 8) * (int64_t{b.max} - b.min) / len);
}

// Moves by a user action and tells the parent with `code`.
void trackMove(HWND h, UINT code, int64_t to) {
  int pos;
  {
    Lock lk(lock());
    Bar& b = barOf(h);
    pos = b.pos = trackClamp(b, to);
    if (Window* w = find(h)) w->invalid = true;
  }
  trackNotify(h, code, pos);
}

}  // namespace

LRESULT CALLBACK trackbarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case TBM_GETPOS: {
      Lock lk(lock());
      return barOf(h).pos;
    }
    case TBM_GETRANGEMIN: {
      Lock lk(lock());
      return barOf(h).min;
    }
    case TBM_GETRANGEMAX: {
      Lock lk(lock());
      return barOf(h).max;
    }
    case TBM_SETPOS: {
      Lock lk(lock());
      Bar& b = barOf(h);
      b.pos = trackClamp(b, static_cast<int>(lParam));
      return 0;
    }
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX: {
      Lock lk(lock());
      Bar& b = barOf(h);
      if (msg == TBM_SETRANGE) {
        // Two signed 16-bit halves (doc: MAKELONG(min, max)).
        b.min = static_cast<SHORT>(LOWORD(lParam));
        b.max = static_cast<SHORT>(HIWORD(lParam));
      } else if (msg == TBM_SETRANGEMIN) {
        b.min = static_cast<int>(lParam);
      } else {
        b.max = static_cast<int>(lParam);
      }
      b.pos = trackClamp(b, b.pos);
      return 0;
    }
    case TBM_SETPAGESIZE:
    case TBM_SETLINESIZE: {
      Lock lk(lock());
      Bar& b = barOf(h);
      int& field = msg == TBM_SETPAGESIZE ? b.pageSize : b.line;
      int old = msg == TBM_SETPAGESIZE ? trackPage(b) : b.line;
      field = static_cast<int>(lParam);
      return old;
    }
    case TBM_GETPAGESIZE: {
      Lock lk(lock());
      return trackPage(barOf(h));
    }
    case TBM_GETLINESIZE: {
      Lock lk(lock());
      return barOf(h).line;
    }
    case WM_KEYDOWN: {
      Bar b;
      {
        Lock lk(lock());
        b = barOf(h);
      }
      switch (wParam) {
        case VK_RIGHT:
        case VK_DOWN: trackMove(h, TB_LINEDOWN, int64_t{b.pos} + b.line); break;
        case VK_LEFT:
        case VK_UP: trackMove(h, TB_LINEUP, int64_t{b.pos} - b.line); break;
        case VK_HOME: trackMove(h, TB_TOP, b.min); break;
        case VK_END: trackMove(h, TB_BOTTOM, b.max); break;
        default: return 0;
      }
      return 0;
    }
    case WM_KEYUP:
      if (wParam == VK_RIGHT || wParam == VK_DOWN || wParam == VK_LEFT || wParam == VK_UP || wParam == VK_HOME ||
          wParam == VK_END)
        trackNotify(h, TB_ENDTRACK, 0);
      return 0;
    case WM_LBUTTONDOWN: {
      if (!IsWindowEnabled(h)) return 0;
      SetFocus(h);
      Bar b;
      {
        Lock lk(lock());
        b = barOf(h);
      }
      int64_t at = (styleOf(h) & TBS_VERT) ? static_cast<SHORT>(HIWORD(lParam)) : static_cast<SHORT>(LOWORD(lParam));
      int64_t centre = thumbCentre(h, b);
      if (at >= centre - 5 && at <= centre + 5) {
        Lock lk(lock());
        barOf(h).dragging = true;
      } else {
        trackMove(h, at < centre ? TB_PAGEUP : TB_PAGEDOWN,
                  at < centre ? int64_t{b.pos} - trackPage(b) : int64_t{b.pos} + trackPage(b));
      }
      SetCapture(h);
      return 0;
    }
    case WM_MOUSEMOVE: {
      Bar b;
      {
        Lock lk(lock());
        b = barOf(h);
      }
      if (!b.dragging) return 0;
      int64_t at = (styleOf(h) & TBS_VERT) ? static_cast<SHORT>(HIWORD(lParam)) : static_cast<SHORT>(LOWORD(lParam));
      trackMove(h, TB_THUMBTRACK, trackPosAt(h, b, at));
      return 0;
    }
    case WM_LBUTTONUP: {
      bool dragging;
      int pos;
      {
        Lock lk(lock());
        Bar& b = barOf(h);
        dragging = b.dragging;
        b.dragging = false;
        pos = b.pos;
      }
      if (GetCapture() == h) ReleaseCapture();
      if (dragging) trackNotify(h, TB_THUMBPOSITION, pos);
      trackNotify(h, TB_ENDTRACK, 0);
      return 0;
    }
    case WM_NCDESTROY: {
      Lock lk(lock());
      bars().erase(h);
      break;
    }
    default: break;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace zplat::uisys

