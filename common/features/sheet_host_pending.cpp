// Stand-in until the dialog framework lands: no page is open unless a test
// says so; a text set on an open page is recorded, not shown.
#include "features/sheet_host.h"
#include "settings/pending_calls.h"

namespace {

constexpr int kOpenPages = 8;
WORD g_open[kOpenPages];
DlgPendingTextCall g_last;

bool isOpen(WORD page) {
  for (WORD p : g_open)
    if (p && p == page) return true;
  return false;
}

}  // namespace

int DlgSetPageControlText(DrvContext* /*ctx*/, WORD page, WORD control, const WCHAR* text) {
  DmPendingRecord("DlgSetPageControlText");
  if (!isOpen(page)) return 0;
  g_last.page = page;
  g_last.control = control;
  ++g_last.count;
  size_t n = 0;
  while (text && text[n] && n + 1 < sizeof g_last.text / sizeof g_last.text[0]) {
    g_last.text[n] = text[n];
    ++n;
  }
  g_last.text[n] = 0;
  return 1;
}

void DlgPendingSetPageOpen(WORD page, int open) {
  for (WORD& p : g_open) {
    if (open && p == 0 && !isOpen(page)) {
      p = page;
      return;
    }
    if (!open && p == page) p = 0;
  }
}

const DlgPendingTextCall* DlgPendingLastText(void) { return &g_last; }
