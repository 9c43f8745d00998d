// The tooltip of a page's controls: a hidden popup prepared when the pointer
// reaches a control, shown by the page's timer a second later if the
// pointer is still there, and removed by any update for another control or
// key, a change, or a command.
#include <algorithm>
#include <cstring>

#include "dialogs/dialog_change.h"
#include "dialogs/dialog_later.h"
#include "features/fm_services.h"
#include "features/res_libraries.h"
#include "settings/lookup_tables.h"
#include "settings/res_strings.h"

namespace {

constexpr WORD kPrinterPicture = 2067, kExtensionsPicture = 3203;
constexpr WORD kKindCombo = 43, kKindChoice = 48, kKindIconList = 50;
constexpr UINT_PTR kTooltipTimer = 1;
constexpr UINT kTooltipDelayMs = 1000;
constexpr COLORREF kTooltipFill = 0x00D8FFFF;  // R 255, G 255, B 216

bool IsCombo(const ControlDef* c) { return c && (c->kind == kKindCombo || c->kind == kKindChoice); }

// Width and height of lines of text in `font`, measured in a memory DC: the
// widest line, and the font's height times the lines.
SIZE MeasureLines(HFONT font, const std::u16string& text, char16_t lineEnd) {
  // With no DC the size stays 0 by 0, which DlgShowTooltip takes as no text for an icon list.
  SIZE size{0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return size;
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  int lines = 0;
  // The test is `<=`, so empty text still counts as one line and a trailing line end adds an empty
  // one: "ab\n" has size 3, gives "ab" at 0 and "" at 3, and so two lines.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(lineEnd, start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    // Both characters go, whichever one split the text: splitting "\r\n" at '\r' leaves the '\n'
    // at the head of the next line.
    line.erase(std::remove(line.begin(), line.end(), u'\n'), line.end());
    line.erase(std::remove(line.begin(), line.end(), u'\r'), line.end());
    SIZE extent{0, 0};
    if (!line.empty()) GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &extent);
    size.cx = std::max(size.cx, extent.cx);
    ++lines;
    start = end + 1;
  }
  size.cy = tm.tmHeight * lines;
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
  return size;
}

struct CommentRead {
  HWND list;
  int index;
  WCHAR* out;
};

// The preset comment of an icon-list entry, read under a settings snapshot
// so that reading it leaves the settings as they were.
bool PresetComment(DrvContext* ctx, HWND list, int index, std::u16string& text) {
  // The text is built in the context's shared scratch buffer and copied out below, so nothing here
  // may hold on to `out`.
  WCHAR* out = ctx->work->scratch;
  out[0] = 0;
  CommentRead read{list, index, out};
  const int r = DlgWithSettingsSnapshot(
      ctx,
      [](DrvContext* c, void* arg) {
        auto* p = static_cast<CommentRead*>(arg);
        return FmPresetReadEntryText(c, p->index, kFmPresetCommentPart, p->out, kScratchUnits);
      },
      &read);
  // A refused push shows nothing.
  if (r < 0) return false;
  // Ends the walk below even if the read filled the whole buffer.
  out[kScratchUnits - 1] = 0;
  text.clear();
  for (const WCHAR* p = out; *p; ++p) {
    // The comment stores a line break as a backslash and an 'n'. Looking at p[1] stays inside the
    // string, since p[0] is not the terminator.
    if (p[0] == u'\\' && p[1] == u'n') {
      text += u"\r\n";
      ++p;
    } else {
      text += *p;
    }
  }
  return true;
}

RECT WorkArea() {
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  HWND bar = FindWindowW(u"Shell_TrayWnd", nullptr);
  RECT r{};
  if (!bar || !GetWindowRect(bar, &r)) return area;
  // A bar is cut off only when it lies wholly on one side of a middle line. On a 1920 by 1080
  // screen, a bar from (0, 1040) to (1920, 1080) spans midX 960 but starts below midY 540, so the
  // bottom becomes 1040.
  const LONG midX = (area.left + area.right) / 2, midY = (area.top + area.bottom) / 2;
  if (r.left > midX) area.right = r.left;
  else if (r.right < midX) area.left = r.right;
  else if (r.top > midY) area.bottom = r.top;
  else if (r.bottom < midY) area.top = r.bottom;
  return area;
}

void RemoveTooltip(DrvContext* ctx, HWND owner) {
  WorkRecord* w = ctx->work;
  // A popup with a timer is still pending; one without counts as showing. This must be read before
  // the timer is cleared below, and only a showing popup makes the owner repaint.
  const bool showing = w->tooltipWindow && !w->tooltipTimer;
  if (w->tooltipTimer) {
    HWND timerOwner = w->tooltipWindow ? GetWindow(w->tooltipWindow, GW_OWNER) : owner;
    KillTimer(timerOwner ? timerOwner : owner, w->tooltipTimer);
    w->tooltipTimer = 0;
  }
  if (w->tooltipWindow) {
    DestroyWindow(w->tooltipWindow);
    w->tooltipWindow = nullptr;
    w->tooltipControlId = 0;
    w->tooltipKey = 0;
    if (showing && owner) PostMessageW(owner, WM_PAINT, 0, 0);
  }
}

}  // namespace

void DlgShowTooltip(DrvContext* ctx, ControlDef* control, HWND owner, int x, int y, int listIndex) {
  if (!ctx || !ctx->work) return;
  WorkRecord* w = ctx->work;
  // The key tells whether the pointer is still at the same spot of the control: y for the two
  // pictures, the entry index for combos, x for the rest. Moving from x 40 to 41 over an ordinary
  // control therefore starts a new tooltip.
  int key = control && (control->controlId == kPrinterPicture || control->controlId == kExtensionsPicture) ? y : x;
  if (IsCombo(control)) {
    if (listIndex == -1 && control->window)
      listIndex = static_cast<int>(SendMessageW(control->window, CB_GETCURSEL, 0, 0));
    key = listIndex;
  }
  if (w->tooltipWindow) {
    // Returning here keeps the running timer; rebuilding on each repeated call would restart the
    // delay.
    if (control && control->controlId == w->tooltipControlId && key == w->tooltipKey) return;
    // A pending tooltip is left to its timer.
    if (!control && w->tooltipTimer) return;
  }
  // Comes before the checks below, so that reaching a control with no tooltip still takes the old
  // one away.
  RemoveTooltip(ctx, owner);
  if (!control || !control->window || !owner) return;
  const bool comboEntry = IsCombo(control) && listIndex >= 0;
  if (!control->tooltipId && !comboEntry && control->kind != kKindIconList) return;

  std::u16string text;
  char16_t lineEnd = u'\n';
  POINT anchor{x, y};
  if (control->tooltipId) {
    WCHAR* s = w->scratch;
    s[0] = 0;
    ResLoadString(ctx, control->tooltipId, s, kScratchUnits, 1);
    text = s;
  } else if (comboEntry) {
    const LRESULT data = SendMessageW(control->window, CB_GETITEMDATA, static_cast<WPARAM>(listIndex), 0);
    const int32_t extra = data != -1 ? TblChoiceExtra(control, static_cast<WORD>(data)) : 0;
    WCHAR* s = w->scratch;
    s[0] = 0;
    if (extra) {
      ResLoadString(ctx, static_cast<UINT>(extra), s, kScratchUnits, 1);
    } else if (SendMessageW(control->window, CB_GETLBTEXTLEN, static_cast<WPARAM>(listIndex), 0) < LRESULT(kScratchUnits)) {
      SendMessageW(control->window, CB_GETLBTEXT, static_cast<WPARAM>(listIndex), reinterpret_cast<LPARAM>(s));
    }
    text = s;
  } else {
    const ControlSizeRow* cell = TblFindControlSize(control->controlId);
    // A zero width would divide by zero below.
    if (!cell || !cell->width || !cell->height) return;
    RECT list{};
    GetWindowRect(control->window, &list);
    MapWindowPoints(nullptr, owner, reinterpret_cast<POINT*>(&list), 2);
    // The list was mapped to the owner's client area, where x and y are too. Only the first row of
    // cells answers.
    if (x < list.left || y < list.top || y >= list.top + cell->height) return;
    // With the list at 10, cells 40 wide and x 95, the column is 85 / 40 = 2; if entry 3 is the
    // first visible, the index is 5 and the anchor's x is 10 + 80 + 20 = 110.
    const int column = (x - list.left) / cell->width;
    const int index = column + static_cast<int>(SendMessageW(control->window, LB_GETTOPINDEX, 0, 0));
    if (index < 0 || index >= static_cast<int>(SendMessageW(control->window, LB_GETCOUNT, 0, 0))) return;
    anchor = POINT{list.left + column * cell->width + cell->width / 2, list.top + cell->height / 2};
    if (!PresetComment(ctx, control->window, index, text)) return;
    lineEnd = u'\r';
  }
  auto* font = reinterpret_cast<HFONT>(SendMessageW(owner, WM_GETFONT, 0, 0));
  const SIZE size = MeasureLines(font, text, lineEnd);
  if (size.cx == 0 && control->kind == kKindIconList) return;

  const RECT area = WorkArea();
  ClientToScreen(owner, &anchor);
  // Keeps 16 pixels free at the right: with the area ending at 1920, a 200 wide text at 1800 moves
  // to 1704. Text too wide for the area starts 16 pixels inside its left edge instead.
  if (anchor.x + size.cx + 16 > area.right) anchor.x = std::max<LONG>(area.right - size.cx - 16, area.left + 16);
  if (anchor.y + size.cy + 12 > area.bottom) anchor.y = std::max<LONG>(area.bottom - size.cy - 12, area.top + 12);
  // Without WS_VISIBLE the popup stays hidden until the timer shows it. The extra 8 and 6 pixels
  // hold the border and the 2-pixel inset DlgPaintTooltip draws with.
  HWND popup = CreateWindowExW(0, u"STATIC", text.c_str(), WS_POPUP | WS_BORDER, anchor.x, anchor.y, size.cx + 8,
                               size.cy + 6, owner, nullptr, ResLoadLanguageDll(ctx), nullptr);
  if (!popup) return;
  // DlgPaintTooltip asks the popup for its font, so it draws with the one measured here.
  SendMessageW(popup, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  w->tooltipWindow = popup;
  w->tooltipControlId = control->controlId;
  w->tooltipKey = key;
  w->hoveredWindow = control->window;
  w->tooltipTimer = SetTimer(owner, kTooltipTimer, kTooltipDelayMs, nullptr) ? kTooltipTimer : 0;
}

void DlgUpdateTooltip(DrvContext* ctx, ControlDef* control, HWND owner, int x, int y) {
  DlgShowTooltip(ctx, control, owner, x, y, -1);
}

void DlgPaintTooltip(DrvContext* ctx) {
  if (!ctx || !ctx->work || !ctx->work->tooltipWindow) return;
  HWND popup = ctx->work->tooltipWindow;
  HDC dc = GetDC(popup);
  if (dc) {
    RECT client{};
    GetClientRect(popup, &client);
    if (HBRUSH fill = CreateSolidBrush(kTooltipFill)) {
      FillRect(dc, &client, fill);
      DeleteObject(fill);
    }
    // The text comes from the popup itself, as the scratch buffer may have been reused since.
    const int length = GetWindowTextLengthW(popup);
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    GetWindowTextW(popup, text.data(), length + 1);
    auto* font = reinterpret_cast<HFONT>(SendMessageW(popup, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, 0);
    SetBkMode(dc, TRANSPARENT);
    RECT inside{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
    DrawTextW(dc, text.c_str(), length, &inside, DT_NOPREFIX | DT_NOCLIP | DT_EXPANDTABS);
    if (old) SelectObject(dc, old);
    ReleaseDC(popup, dc);
  }
  // Drawing through GetDC leaves the update region as it was; unless it is validated, WM_PAINT
  // would keep coming for the popup.
  ValidateRect(popup, nullptr);
}
