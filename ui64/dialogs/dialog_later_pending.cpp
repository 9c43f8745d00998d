// Stand-ins for the flag tables, page refresh and tooltips until they land:
// the refresh shows the controls their state does not hide and no option
// change is refused.
#include "control_kinds.h"
#include "dialogs/dialog_later.h"
#include "features/dialog_services.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/pending_calls.h"

ControlDef* CtlHitTest(DrvContext* ctx, PageDef* page, int x, int y) {
  (void)ctx;
  if (!page || !page->window) return nullptr;
  for (int i = page->controlCount - 1; i >= 0; --i) {
    ControlDef* c = &page->controls[i];
    if (!c->window || !IsWindowVisible(c->window)) continue;
    RECT r{};
    GetWindowRect(c->window, &r);
    MapWindowPoints(nullptr, page->window, reinterpret_cast<POINT*>(&r), 2);
    if (PtInRect(&r, POINT{x, y})) return c;
  }
  return nullptr;
}

void DlgRefreshPage(DrvContext* ctx, PageDef* page, int full) {
  (void)full;
  if (!page || !page->window) return;
  for (int i = 0; i < page->controlCount; ++i) {
    ControlDef* c = &page->controls[i];
    if (!c->window) continue;
    if ((c->state & 0x3) != 1) ShowWindow(c->window, SW_SHOW);
    CtlRefreshControl(ctx, page, c);
  }
}

int DlgChangeOption(DrvContext* ctx, PageDef* page, ControlDef* control, uint64_t value, int set) {
  (void)page;
  if (set == 1 && control) ItemSetControlValue(ctx, control, value);
  return 0;
}

void DlgRunTransacts(DrvContext* ctx, PageDef* page, const void* node, WORD command) {
  (void)page;
  (void)node;
  if (command) DlgRunPostChangeCommand(ctx, command);
}

int DlgShowAlertPrompt(DrvContext*, const void*, HWND) { return 0; }
void DlgUpdateTooltip(DrvContext*, ControlDef*, HWND, int, int) {}
void DlgPaintTooltip(DrvContext*) {}

int SetupSaveDefaultSection(DrvContext*) {
  DmPendingRecord("SetupSaveDefaultSection");
  return 1;
}

void* FmChapAllocTable(DWORD entries) { return SysAllocZero((size_t(entries) + 1) * 38); }
