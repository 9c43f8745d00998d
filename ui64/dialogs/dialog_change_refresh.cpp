// The page refresh: after a change, each control of a page is shown or
// hidden, enabled or disabled, given or spared a lock icon, and refilled or
// repainted, from the change marks the item store keeps per setting. A
// partial refresh leaves alone every control nothing it depends on changed.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "dialogs/dialog_change.h"
#include "dialogs/dialog_later.h"
#include "dialogs/dialog_proc.h"
#include "features/feature_module.h"
#include "features/fm_presets.h"
#include "features/res_libraries.h"
#include "kinds/kinds.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/item_states.h"
#include "settings/page_lookup.h"
#include "pictures/pictures.h"
#include "settings/res_strings.h"
#include "settings/devmode_buffer.h"
#include "storage/data_folders.h"
#include "storage/user_lists.h"

#ifndef TCM_GETCURSEL
#define TCM_GETCURSEL 0x130B
#endif

namespace {

constexpr WORD kItemPresetNo = 37, kItemUiModeChange = 36, kItemPresetName = 945, kItemLogCode = 10003,
               kItemChapterNum = 1016, kItemPresentUiMode = 732, kItemOrientation = 7, kItemSelectWatermark = 60,
               kItemSelectCopyProtect = 79, kItemOsKind = 727, kItemNoPermission = 731, kItemCallSrc = 726;
constexpr WORD kKindSpin = 23, kKindImageList = 47, kKindIconList = 50, kKindTab = 104;
constexpr WORD kControlMaintenanceHelp = 2146, kControlOptionChoice = 2164, kControlAlwaysDue = 2406;
constexpr DWORD kChangeClasses = 0x011F0000;
constexpr DWORD kFlagNoRefill = 0x04000000;
constexpr DWORD kMarkUserChanged = 0x2;
constexpr DWORD kLockIconStyle = 0x5081000E;  // WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | SS_BITMAP
constexpr int kLockIconSize = 20;
constexpr WORD kLockBitmap = 7006;
constexpr size_t kCopiesRow = 11;  // dmCopies, the twelfth row of the item table

bool Marked(const ContextItem* item) { return item && (item->state & kItemStateChangeMask) != 0; }
bool MarkedId(DrvContext* ctx, WORD id) { return Marked(ItemFind(ctx, id)); }

// The control with dialog id `id` on any page of the context.
ControlDef* ControlOnAnyPage(DrvContext* ctx, WORD id) {
  if (!ctx || !ctx->pages) return nullptr;
  auto* pages = TableRows<PageDef>(ctx->pages);
  for (WORD p = 0; p < ctx->pages->count; ++p)
    if (ControlDef* c = CtxFindControlByDlgId(ctx, &pages[p], id)) return c;
  return nullptr;
}

bool IsPageWindowOf(DrvContext* ctx, HWND window) { return window && CtxFindPageByWindow(ctx, window) != nullptr; }

// Setting any preset-kept item while a preset is selected leaves the preset:
// the selection falls back to "none". `first` is the first marked row (-1
// none). Returns true when the marks may have changed.
bool PresetReset(DrvContext* ctx, PageDef* page, int first) {
  if (page->pageId == 1007 || first < 0) return false;
  const int index = FmPresetGetNumber(ctx);
  if (index < 0 || ItemGetRaw(ctx, kItemPresentUiMode, nullptr) != 0 || MarkedId(ctx, kItemPresetNo))
    return false;
  if (page->pageId == 1011 && !IsPageWindowOf(ctx, GetParent(page->window))) return false;
  const ControlDef* help = ControlOnAnyPage(ctx, kControlMaintenanceHelp);
  const ContextItem* skipped = help ? help->item : nullptr;
  auto* rows = TableRows<ContextItem>(ctx->items);
  for (int i = first; i >= 0; i = DlgNextMarkedRow(ctx, i + 1)) {
    const ContextItem* item = &rows[i];
    const auto id = static_cast<WORD>(item->id);
    if (item == skipped || id == kItemPresetName || id == kItemUiModeChange || id == kItemLogCode ||
        id == kItemChapterNum)
      continue;
    if (page->pageId != 1032) {
      FmPresetSetNumber(ctx, -1);
      DlgReinitPresetChoices(ctx);
      UlistLoadPresetByIndex(ctx, -1);
      return true;
    }
    return false;
  }
  return false;
}

bool AnyMarkedBesidesCopies(DrvContext* ctx, int first) {
  auto* rows = TableRows<ContextItem>(ctx->items);
  for (int i = first; i >= 0; i = DlgNextMarkedRow(ctx, i + 1))
    if (i != static_cast<int>(kCopiesRow) && (rows[i].state & kItemStateChangeMask) == kItemStateChanged) return true;
  return false;
}

// Every setting's change mark becomes kItemStateChanged before a full
// refresh, which shows every control again, and 0 after it (the end
// DlgClearItemMarks gives, without first looking for a mark: every row has
// one then). Both run over all 2,034 rows twice a sheet: each pass is a
// single read-modify-write per row, which the compiler can only emit when
// the row is changed by one operation, so the mark is set and its other
// bit cleared in two passes.
template <typename Op>
void EachRowState(DrvContext* ctx, Op op) {
  auto* rows = TableRows<ContextItem>(ctx->items);
  const int count = ctx->items->count;
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    ContextItem* r = rows + i;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) op(r[k].state);
  }
  for (; i < count; ++i) op(rows[i].state);
}

void MarkAllRows(DrvContext* ctx) {
  static_assert(kItemStateChangeMask == (kItemStateChanged | 0x2));
  EachRowState(ctx, [](uint64_t& state) { state |= kItemStateChanged; });
  EachRowState(ctx, [](uint64_t& state) { state &= ~(kItemStateChangeMask & ~kItemStateChanged); });
}

// Copies the settings' bytes into `to` (sized to them).
void CopySettings(std::vector<BYTE>& to, const BYTE* from) {
  to.resize(kDmBufferSize);
  SysCopyMemory(to.data(), from, kDmBufferSize);
}

// Whether anything a control shows beside its own setting changed.
bool DependencyMarked(DrvContext* ctx, PageDef* page, ControlDef* c) {
  if (const auto* sample = static_cast<const KindDataSample*>(CtlGetKindData(c, 1)))
    for (WORD id : sample->entries)
      if (MarkedId(ctx, id)) return true;
  if (const auto* preview = static_cast<const KindDataPreview*>(CtlGetKindData(c, 8))) {
    if (MarkedId(ctx, kItemSelectWatermark)) return true;
    if (ItemGetRaw(ctx, kItemSelectWatermark, nullptr) != 0)
      for (WORD id : preview->entries)
        if (MarkedId(ctx, id)) return true;
  }
  if (ItemGetRaw(ctx, kItemSelectCopyProtect, nullptr) != 0)
    for (WORD id = 512; id <= 529; ++id)
      if (id != 521 && MarkedId(ctx, id)) return true;
  if (page->pageId == 1017 || page->pageId == 1041) {
    for (WORD id : {938, 939, 342, 343, 346, 347, 1198, 1199, 1194, 1195, 1196, 1197})
      if (MarkedId(ctx, id)) return true;
  }
  if (page->pageId == 4024)
    for (WORD id : {604, 605, 606})
      if (MarkedId(ctx, id)) return true;
  if (page->pageId == 4031 && TblIsSwitchOn(ctx, 2, nullptr) && MarkedId(ctx, 10422)) return true;
  return false;
}

// Tab pages: {caption string id; control count; the control ids}.
struct TabRow {
  WORD caption;
  SHORT count;
  const WORD* ids;
};
static_assert(sizeof(TabRow) == 16);

bool TabLists(const TabRow& row, WORD id) {
  for (SHORT i = 0; row.ids && i < row.count; ++i)
    if (row.ids[i] == id) return true;
  return false;
}

// The first tab control of a page, -1 for none: a control's kind never
// changes, so one walk serves a whole refresh.
int FirstTab(const PageDef* page) {
  for (int i = 0; i < page->controlCount; ++i)
    if (page->controls[i].kind == kKindTab) return i;
  return -1;
}

// A control listed under a tab that is not selected is hidden, unless the
// selected tab lists it too: the selected tab wins. Only the page's first
// tab control (`firstTab`, -1 none) decides.
bool HiddenByTabs(PageDef* page, const ControlDef* c, int firstTab) {
  if (firstTab >= 0 && firstTab < page->controlCount) {
    const ControlDef& tab = page->controls[firstTab];
    const auto* tabs = static_cast<const KindDataTabs*>(CtlGetKindData(&tab, 6));
    if (!tabs || !tabs->rows || !tab.window) return false;
    const auto* rows = static_cast<const TabRow*>(tabs->rows);
    const LRESULT selected = SendMessageW(tab.window, TCM_GETCURSEL, 0, 0);
    bool elsewhere = false;
    for (SHORT t = 0; t < tabs->count; ++t) {
      if (!TabLists(rows[t], c->controlId)) continue;
      if (t == selected) return false;
      elsewhere = true;
    }
    return elsewhere;
  }
  return false;
}

// ---- Lock icons ---------------------------------------------------------------

// A lock icon is a child of the page carrying the control's ControlDef as its
// user data under another id than the control's.
bool IsLockIconOf(HWND h, const ControlDef* c) {
  return h != c->window && GetWindowLongPtrW(h, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(c) &&
         GetDlgCtrlID(h) != c->controlId;
}

HWND FindLockIcon(PageDef* page, const ControlDef* c) {
  for (HWND h = GetWindow(page->window, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if (IsLockIconOf(h, c)) return h;
  return nullptr;
}

// The index of the current page's control of `data` (a ControlDef
// pointer); -1 for any other value.
int ControlIndexOf(const PageDef* page, LONG_PTR data) {
  const auto at = static_cast<uintptr_t>(data), base = reinterpret_cast<uintptr_t>(page->controls);
  if (!page->controls || at < base) return -1;
  const uintptr_t offset = at - base;
  if (offset % sizeof(ControlDef) != 0 || offset / sizeof(ControlDef) >= static_cast<uintptr_t>(page->controlCount))
    return -1;
  return static_cast<int>(offset / sizeof(ControlDef));
}

// The lock icons of the page being refreshed, found by one walk over its
// children instead of one walk per control: the first icon of each control
// in z-order. Only this file makes or destroys lock icons, and it keeps the
// index up to date as it does. The same walk notes every child carrying one
// of the page's controls as its data, which the repaint after the refresh
// goes through in place of a second walk: besides the controls' own windows
// only lock icons carry a control's data, and this file adds and removes
// them here as it makes and destroys them.
struct LockIconIndex {
  PageDef* page = nullptr;
  std::vector<HWND> icons;
  struct Carrier {
    HWND window;
    int control;
  };
  std::vector<Carrier> carriers;  // in z-order, icons made by the refresh last
};
thread_local LockIconIndex* g_lockIcons = nullptr;  // set while this thread refreshes a page

// The page windows that may have a lock icon: every page given one, until
// a walk over its children finds none. A page not listed has none, so its
// refresh spares the walk, nearly every page's case. Keyed by the page's
// window: a new page window under a listed handle is walked once, then
// dropped.
std::mutex g_iconPagesLock;
std::vector<HWND> g_iconPages;
std::atomic<size_t> g_iconPageCount{0};

bool MayHaveLockIcons(HWND page) {
  if (g_iconPageCount.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard<std::mutex> hold(g_iconPagesLock);
  return std::find(g_iconPages.begin(), g_iconPages.end(), page) != g_iconPages.end();
}

void NoteIconPage(HWND page, bool has) {
  std::lock_guard<std::mutex> hold(g_iconPagesLock);
  const auto at = std::find(g_iconPages.begin(), g_iconPages.end(), page);
  if (has && at == g_iconPages.end())
    g_iconPages.push_back(page);
  else if (!has && at != g_iconPages.end())
    g_iconPages.erase(at);
  g_iconPageCount.store(g_iconPages.size(), std::memory_order_release);
}

void IndexLockIcons(LockIconIndex& index, PageDef* page) {
  index.page = page;
  const size_t controls = static_cast<size_t>(page->controlCount > 0 ? page->controlCount : 0);
  index.icons.assign(controls, nullptr);
  index.carriers.clear();
  // Besides lock icons only the controls' own windows carry a control's
  // data, and the carriers serve only to find the icons.
  if (!MayHaveLockIcons(page->window)) return;
  // Nearly every control's own window carries its data: one allocation
  // holds them all, with room for a few icons, instead of one per doubling.
  index.carriers.reserve(controls + controls / 8 + 4);
  for (HWND h = GetWindow(page->window, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    const int i = ControlIndexOf(page, GetWindowLongPtrW(h, GWLP_USERDATA));
    if (i < 0) continue;
    index.carriers.push_back({h, i});
    // IsLockIconOf with the data just read.
    const ControlDef& c = page->controls[i];
    if (!index.icons[i] && h != c.window && GetDlgCtrlID(h) != c.controlId) index.icons[i] = h;
  }
  if (std::none_of(index.icons.begin(), index.icons.end(), [](HWND h) { return h != nullptr; }))
    NoteIconPage(page->window, false);
}

HWND LockIconOf(PageDef* page, const ControlDef* c) {
  if (g_lockIcons && g_lockIcons->page == page) {
    const int i = ControlIndexOf(page, reinterpret_cast<LONG_PTR>(c));
    if (i >= 0) {
      HWND h = g_lockIcons->icons[i];
      // The control's own window may have been found since the walk.
      if (!h || IsLockIconOf(h, c)) return h;
    }
  }
  return FindLockIcon(page, c);
}

void NoteLockIcon(PageDef* page, const ControlDef* c) {
  if (!g_lockIcons || g_lockIcons->page != page) return;
  const int i = ControlIndexOf(page, reinterpret_cast<LONG_PTR>(c));
  if (i >= 0) g_lockIcons->icons[i] = FindLockIcon(page, c);
}

WNDPROC g_lockIconOldProc = nullptr;
thread_local unsigned g_lockIconChanges = 0;  // icons made or destroyed by this thread

void GiveLockIcon(DrvContext* ctx, PageDef* page, ControlDef* c) {
  if (LockIconOf(page, c)) return;
  RECT r{};
  GetWindowRect(c->window, &r);
  POINT at{r.left - kLockIconSize, r.bottom - r.top > kLockIconSize ? r.top : r.bottom - kLockIconSize};
  ScreenToClient(page->window, &at);
  if (at.x < 0) at.x = 0;
  if (at.y < 0) at.y = 0;
  HWND icon = CreateWindowExW(0, u"STATIC", u"", kLockIconStyle, at.x, at.y, kLockIconSize, kLockIconSize,
                              page->window, nullptr, ResLoadLanguageDll(ctx), nullptr);
  if (!icon) return;
  NoteIconPage(page->window, true);
  ++g_lockIconChanges;
  SetWindowPos(icon, c->window, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowLongPtrW(icon, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(c));
  const auto previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(icon, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DlgLockIconProc)));
  if (previous != &DlgLockIconProc) g_lockIconOldProc = previous;
  NoteLockIcon(page, c);
  if (g_lockIcons && g_lockIcons->page == page)
    if (const int i = ControlIndexOf(page, reinterpret_cast<LONG_PTR>(c)); i >= 0) g_lockIcons->carriers.push_back({icon, i});
}

// `c` is one of the page's controls (as every refresh passes). A refresh
// whose page holds no carrier yet was spared the walk or found nothing to
// index, and has made no icon: the page has none to take, the usual case.
void TakeLockIcon(PageDef* page, const ControlDef* c) {
  if (g_lockIcons && g_lockIcons->page == page && g_lockIcons->carriers.empty()) return;
  if (HWND icon = LockIconOf(page, c)) {
    DestroyWindow(icon);
    ++g_lockIconChanges;
    NoteLockIcon(page, c);
    if (g_lockIcons && g_lockIcons->page == page) std::erase_if(g_lockIcons->carriers, [icon](const auto& k) {
      return k.window == icon;
    });
  }
}

bool HasLockReason(const ControlDef* c) { return c->restrictionId || (c->marks & kCtlMarkLockIcon); }

// Returns true when the window's enabled state did not match the control's
// (the icon then follows the new state alone). `style` is the window's
// style as it is now. Without `windows` only what the control keeps is
// settled (the lock reasons a flip drops), and no window is touched.
bool EnableAndLock(DrvContext* ctx, PageDef* page, ControlDef* c, LONG_PTR style, bool windows = true) {
  const bool disabled = (c->state & 0xC) != 0;
  const bool shown = (c->state & 0x3) == 0;
  // A control's window is a child: only a window that is gone reads 0, and
  // it counts as disabled as IsWindowEnabled answers.
  const bool windowEnabled = style != 0 && (style & WS_DISABLED) == 0;
  if (windowEnabled == disabled) {
    if (windows && !(c->controlId == kControlOptionChoice && disabled))
      EnableWindow(c->window, disabled ? FALSE : TRUE);
    if (windows && (c->kind == kKindIconList || c->kind == kKindImageList)) InvalidateRect(c->window, nullptr, TRUE);
    if (!shown || (!c->restrictionId && !c->lockStringId)) return true;
    if (ItemGetRaw(ctx, kItemOsKind, nullptr) - 1 < 2 && ItemGetRaw(ctx, kItemNoPermission, nullptr) == 1 &&
        ItemGetRaw(ctx, kItemCallSrc, nullptr) == 1) {
      // Without the right to change printer settings a lock tells nothing:
      // this control never shows one while the context lives.
      c->restrictionId = 0;
      c->lockStringId = 0;
      c->lockItemId = 0;
      return true;
    }
    if (!windows) return true;
    if ((disabled && HasLockReason(c)) || ItemControlIsLocked(ctx, c))
      GiveLockIcon(ctx, page, c);
    else
      TakeLockIcon(page, c);
    return true;
  }
  if (!windows) return false;
  if (ItemControlIsLocked(ctx, c))
    GiveLockIcon(ctx, page, c);
  else if (!disabled || !HasLockReason(c))
    TakeLockIcon(page, c);
  return false;
}

// What one refresh did that a second one straight after it would do
// differently: per control, whether it was passed over for want of an
// update region or refilled; whether a window's enabled state flipped (the
// lock icon is settled by the next refresh then).
struct PassRecord {
  std::vector<BYTE> passedOver, refilled;
  // Per control: its window's enabled state flipped before its lock icon
  // was looked at (a hidden control, or one without a lock reason).
  std::vector<BYTE> iconOpen;
  bool flipped = false;
  int firstTab = -1;  // FirstTab of the page
  // Whether the modules take a control's WM_INITDIALOG and WM_PAINT: asked
  // once for the refresh, not once per control.
  bool modulesInit = true, modulesPaint = true;
  // Whether the modules take the state query (event 3) and the shown
  // event, asked once for the refresh as well; and whether the disabled
  // code worked out to see a change may serve again for the control's new
  // state: no module may hear anything in between.
  bool modulesState = true, modulesShown = true, reuseDisabled = false;
  // False for the pass a closing sheet runs: the controls whose window work
  // is quiet (QuietWindowWork) keep only what outlives their windows.
  bool windows = true;
  // The page's controls were initialised from these very settings just
  // before this refresh (InitsStillHold): a list filled then whose entries
  // went untouched holds what a refill would give it.
  bool initsHold = false;
};

// The page whose quiet controls (QuietWindowWork) were left as they were by
// the refresh of a closing sheet, until the sheet is gone or the work is
// done. Keyed by the page's window as well: a page window destroyed and
// made again owes nothing.
struct OwedWindows {
  const DrvContext* ctx = nullptr;
  const PageDef* page = nullptr;
  HWND window = nullptr;
  std::vector<int> refills;  // the controls whose list was not filled again
};
thread_local OwedWindows g_owed;

// The kinds whose init fills a list from the model and the settings: it
// changes nothing but the list's window (and the record of what it holds,
// which goes with the window).
bool FillsAList(const ControlDef* c) {
  return c->kind == 42 || c->kind == 43 || (c->kind >= 47 && c->kind <= 49);
}

// A control's refill; in a pass without windows a quiet list is left as it
// is and owed its refill.
void Refill(DrvContext* ctx, PageDef* page, ControlDef* c, const PassRecord& pass, bool windows, size_t index) {
  if (pass.initsHold && FillsAList(c) && (c->marks & kCtlMarkListRecorded)) return;
  if (!windows && FillsAList(c)) {
    g_owed.refills.push_back(static_cast<int>(index));
    return;
  }
  CtlInitControlAsked(ctx, page, c, pass.modulesInit);
}

// Whether the window work of the control's refresh (enabling, showing,
// lock icons and its kind's repaint) can change nothing the context keeps
// once no module takes a dialog message and the focus is off the page: its
// kind's repaint writes no setting and sends only messages no window class
// answers with a notification (check states, list selections, bar
// positions, drawing). An edit's repaint writes settings and its text
// notifies the page, and a caption's text would if its window were an
// edit: they run whole.
bool QuietWindowWork(const ControlDef* c) {
  switch (c->kind) {
    case 2: case 3: case 22: case 23: case 41: case 42: case 43: case 47: case 48: case 49: case 50:
    case 81: case 82: case 84: case 85: case 104: case 105:
      return true;
    default:
      return false;
  }
}

bool RefillsOnStateChange(const ControlDef* c) {
  return c->kind >= 42 && c->kind <= 49 && !(c->flags & kFlagNoRefill) && !(c->marks & kMarkUserChanged);
}

// In a full refresh every control is refreshed whatever changed: whether its
// disabled or hidden state changed decides only whether a list is filled
// again. For a control that is never filled again on a change of state, with
// no module taking the state query, only the disabled code is worked out (as
// the look for a change works it out first) and the rest of that look, which
// reads settings and rules and writes nothing, is spared. A module hearing
// the query might change the control under it: then the look is made whole.
bool SparesStateLook(DrvContext* ctx, PageDef* page, ControlDef* c, const PassRecord& pass, int* computed) {
  if (pass.modulesState || RefillsOnStateChange(c)) return false;
  *computed = ItemComputeDisabledAsked(ctx, page, c, false);
  return true;
}

void RefreshControl(DrvContext* ctx, PageDef* page, ControlDef* c, bool full, bool dirty, PassRecord& pass,
                    size_t index) {
  if (!c->window) c->window = GetDlgItem(page->window, c->controlId);
  if (!c->window) return;
  const bool windows = pass.windows || !QuietWindowWork(c);
  const bool shownNow = (c->state & 0x3) == 0;
  if ((full || dirty) && c->kind == kKindIconList && shownNow && windows) InvalidateRect(c->window, nullptr, FALSE);
  const DWORD classes = c->flags & kChangeClasses;
  const DWORD met = classes & CtxGetChangeFlags(ctx);
  // The disabled code worked out below, -1 until then or once a refill
  // may have moved a setting it reads.
  int computed = -1;
  if (met) {
    Refill(ctx, page, c, pass, windows, index);
    CtxClearChangeFlags(ctx, met);
    pass.refilled[index] = 1;
  } else if (full && SparesStateLook(ctx, page, c, pass, &computed)) {
    // Nothing more than every control of a full refresh gets.
  } else if (ItemDisabledChangedAsked(ctx, page, c, pass.modulesState, &computed) || ItemHiddenChanged(ctx, c)) {
    if (RefillsOnStateChange(c)) {
      Refill(ctx, page, c, pass, windows, index);
      pass.refilled[index] = 1;
      computed = -1;
    }
  } else if (!full && !Marked(c->item) && !DependencyMarked(ctx, page, c)) {
    RECT update{};
    if (c->controlId != kControlAlwaysDue && !GetUpdateRect(c->window, &update, FALSE)) {
      pass.passedOver[index] = 1;
      return;
    }
  }
  c->marks &= ~kMarkUserChanged;
  if (c->node) {
    c->state = static_cast<WORD>((c->state & ~0x3) | (ItemIsChoiceHidden(ctx, c->node, c->controlId) & 0x3));
  }
  if ((c->state & 0x3) == 0 && HiddenByTabs(page, c, pass.firstTab)) c->state = static_cast<WORD>((c->state & ~0x3) | 1);
  FmRecord<kFmEventControlShown> event{page, c};
  if (pass.modulesShown) CtxBroadcastEvent(ctx, kFmEventControlShown, &event);
  if (ctx->work->firstRunDialog && page->pageId == 1011 && c->controlId == IDCANCEL)
    c->state = static_cast<WORD>((c->state & ~0x3) | 1);
  const bool hidden = (c->state & 0x3) != 0;
  // The code depends on the settings and the control's stored disabled
  // bits alone, and neither moved since it was worked out.
  const int disabled = hidden ? 1
                       : (computed >= 0 && pass.reuseDisabled)
                           ? (computed & 3)
                           : (ItemComputeDisabledAsked(ctx, page, c, pass.modulesState) & 3);
  c->state = static_cast<WORD>((c->state & ~0xC) | (disabled << 2));
  // The window's style is read once for its enabled and its shown state,
  // unless enabling it or making or destroying a lock icon came between:
  // each sends messages that might change it.
  LONG_PTR style = GetWindowLongPtrW(c->window, GWL_STYLE);
  if (!windows) {
    EnableAndLock(ctx, page, c, style, false);
    return;
  }
  const unsigned iconChanges = g_lockIconChanges;
  if (EnableAndLock(ctx, page, c, style)) {
    pass.flipped = true;
    if ((c->state & 0x3) != 0 || (!c->restrictionId && !c->lockStringId)) pass.iconOpen[index] = 1;
    style = GetWindowLongPtrW(c->window, GWL_STYLE);
  } else if (iconChanges != g_lockIconChanges) {
    style = GetWindowLongPtrW(c->window, GWL_STYLE);
  }
  const bool visible = (style & WS_VISIBLE) != 0;
  if (visible == hidden) ShowWindow(c->window, hidden ? SW_HIDE : SW_SHOW);
  if ((!hidden || (c->flags & kCtlLengthInDisplayUnit)) && !(c->kind == kKindSpin && (c->state & 0xC) == 0x4))
    CtlRefreshControlAsked(ctx, page, c, pass.modulesPaint);
}

// Lock icons repaint after every refresh: their control may have moved on.
// Every child carrying a control's data but the control's own window (which
// the refresh may have found only now) is one.
void InvalidateLockIcons(PageDef* page, const LockIconIndex& index) {
  for (const auto& [h, i] : index.carriers)
    if (h != page->controls[i].window) InvalidateRect(h, nullptr, FALSE);
}

// The focus leaves a window the refresh disabled for the next enabled one.
void MoveFocusOff(HWND focus) {
  if (!focus || !IsWindow(focus) || IsWindowEnabled(focus)) return;
  HWND h = focus;
  for (int wraps = 0; wraps < 2;) {
    HWND next = GetWindow(h, GW_HWNDNEXT);
    if (!next) {
      next = GetWindow(focus, GW_HWNDFIRST);
      ++wraps;
    }
    if (!next || next == focus) return;
    if (IsWindowEnabled(next)) {
      SetFocus(next);
      return;
    }
    h = next;
  }
}

// The last refresh this thread ran, for the paint that follows it.
struct LastRefresh {
  const DrvContext* ctx = nullptr;
  const PageDef* page = nullptr;
  unsigned count = 0;
  bool settled = false;  // a partial refresh straight after it changes nothing
  DWORD changeFlags = 0;
};
thread_local unsigned g_refreshCount = 0;
thread_local LastRefresh g_lastRefresh;

// Whether a partial refresh run now, with no setting marked, would do only
// what this one did: it would pass over no control that has become due,
// refill none this one did not, and find no window's enabled state to flip.
bool Settled(DrvContext* ctx, PageDef* page, const PassRecord& pass) {
  if (pass.flipped) return false;
  const DWORD flags = CtxGetChangeFlags(ctx);
  for (int i = 0; i < page->controlCount; ++i) {
    ControlDef* c = &page->controls[i];
    if (!c->window) continue;
    if (c->flags & kChangeClasses & flags) return false;
    if (pass.passedOver[i]) {
      RECT update{};
      if (GetUpdateRect(c->window, &update, FALSE)) return false;
    } else if (!pass.refilled[i] && RefillsOnStateChange(c) &&
               (ItemDisabledChanged(ctx, page, c) || ItemHiddenChanged(ctx, c))) {
      return false;
    }
  }
  return true;
}

// What the last full refresh of this thread left, for a partial refresh
// that follows it with nothing in between: every control was refreshed
// then, so one whose inputs are all as they were has nothing left to do.
// The inputs are the settings' bytes, the change flags, the marks and the
// dirty flag, the windows of the controls with their shown and enabled
// styles, the focus and the selected tab. Kept per thread as the refresh
// count is; the count says whether another refresh came between.
struct FullRefresh {
  const DrvContext* ctx = nullptr;
  const PageDef* page = nullptr;
  unsigned count = 0;
  bool candidate = false;  // the refresh itself left only lock icons to settle
  DWORD changeFlags = 0;
  HWND focus = nullptr;
  LRESULT tab = -1;  // the first tab control's selection, -1 without one
  std::vector<BYTE> settings;
  std::vector<BYTE> refilled, iconOpen;
  std::vector<HWND> windows;  // per control, as the refresh left them
  std::vector<HWND> iconOf;   // per control, its lock icon then
  std::vector<HWND> icons;    // the lock icons it invalidated
};
thread_local FullRefresh g_lastFull;

// A control kind whose refresh draws into the window itself: a paint since
// the full refresh may have covered what it drew.
bool DrawsOnRefresh(const ControlDef* c) { return c->kind == 3; }

LRESULT TabSelection(const PageDef* page, int firstTab) {
  if (firstTab < 0 || firstTab >= page->controlCount) return -1;
  const ControlDef& tab = page->controls[firstTab];
  return tab.window ? SendMessageW(tab.window, TCM_GETCURSEL, 0, 0) : -1;
}

void NoteFullRefresh(DrvContext* ctx, PageDef* page, unsigned count, const PassRecord& pass, const LockIconIndex& icons,
                     HWND focus) {
  FullRefresh& f = g_lastFull;
  f.ctx = ctx;
  f.page = page;
  f.count = count;
  // The sheet usually closes after the refresh its apply makes: a record
  // of it would go unused.
  f.candidate = ctx->devmode && !ctx->work->applyRunning && !CtxModulesTakeDialog(ctx, WM_PAINT);
  if (!f.candidate) return;
  f.changeFlags = CtxGetChangeFlags(ctx);
  f.focus = focus;
  f.tab = TabSelection(page, pass.firstTab);
  CopySettings(f.settings, ctx->devmode->bytes);
  f.refilled = pass.refilled;
  f.iconOpen = pass.iconOpen;
  f.iconOf = icons.icons;
  f.windows.resize(static_cast<size_t>(page->controlCount > 0 ? page->controlCount : 0));
  for (int i = 0; i < page->controlCount; ++i) f.windows[static_cast<size_t>(i)] = page->controls[i].window;
  f.icons.clear();
  for (const auto& [h, i] : icons.carriers)
    if (h != page->controls[i].window) f.icons.push_back(h);
}

// Whether a partial refresh run now would do for every control just what
// the full refresh before it did: nothing came between and none of the
// refresh's inputs moved. `focus` is the focus now.
bool RepeatsLastFull(DrvContext* ctx, PageDef* page, HWND focus) {
  const FullRefresh& f = g_lastFull;
  if (!f.candidate || f.ctx != ctx || f.page != page || f.count != g_refreshCount) return false;
  if (ctx->work->dirty || focus != f.focus || CtxGetChangeFlags(ctx) != f.changeFlags) return false;
  if (f.windows.size() != static_cast<size_t>(page->controlCount)) return false;
  if (!ctx->devmode || std::memcmp(ctx->devmode->bytes, f.settings.data(), kDmBufferSize) != 0) return false;
  if (DlgAnyItemMarked(ctx)) return false;
  const DWORD flags = f.changeFlags;
  int firstTab = -1;
  for (int i = 0; i < page->controlCount; ++i) {
    ControlDef* c = &page->controls[i];
    if (c->window != f.windows[static_cast<size_t>(i)]) return false;
    if (c->kind == kKindTab && firstTab < 0) firstTab = i;
    if (!c->window) {
      // The refresh would look for it again.
      if (GetDlgItem(page->window, c->controlId)) return false;
      continue;
    }
    if (c->flags & kChangeClasses & flags) return false;
    // Typing changes an edit's text and nothing else until it is taken;
    // the always-due control shows what no mark follows.
    if (c->controlId == kControlAlwaysDue || (c->window == focus && c->kind >= 61 && c->kind <= 63)) return false;
    const bool hidden = (c->state & 0x3) != 0;
    if (!hidden && DrawsOnRefresh(c)) return false;
    // The windows show what the refresh made of them: no enabling and no
    // showing or hiding would follow.
    const LONG_PTR style = GetWindowLongPtrW(c->window, GWL_STYLE);
    const bool windowEnabled = style != 0 && (style & WS_DISABLED) == 0;
    if (windowEnabled == ((c->state & 0xC) != 0) || ((style & WS_VISIBLE) != 0) == hidden) return false;
    // A flip left the icon to this refresh: it must find it as it would
    // leave it.
    if (f.iconOpen[static_cast<size_t>(i)]) {
      HWND icon = f.iconOf[static_cast<size_t>(i)];
      const bool hasIcon = icon && IsWindow(icon);
      if (ItemControlIsLocked(ctx, c)) {
        if (!hasIcon) return false;
      } else if ((c->state & 0xC) == 0 || !HasLockReason(c)) {
        if (hasIcon) return false;
      }
    }
    if (!f.refilled[static_cast<size_t>(i)] && RefillsOnStateChange(c) &&
        (ItemDisabledChanged(ctx, page, c) || ItemHiddenChanged(ctx, c)))
      return false;
  }
  return TabSelection(page, firstTab) == f.tab;
}

}  // namespace

unsigned DlgRefreshCount(void) { return g_refreshCount; }

int DlgRefreshStillCurrent(DrvContext* ctx, PageDef* page, unsigned before) {
  const LastRefresh& last = g_lastRefresh;
  if (!ctx || !ctx->work || !page || last.ctx != ctx || last.page != page || !last.settled) return 0;
  if (g_refreshCount != before + 1 || last.count != g_refreshCount) return 0;
  if (ctx->work->dirty || ctx->work->layoutPending || ctx->work->refreshRunning) return 0;
  if (CtxGetChangeFlags(ctx) != last.changeFlags || DlgAnyItemMarked(ctx)) return 0;
  return 1;
}

namespace {

// What the page's controls were last initialised from by the page's
// WM_INITDIALOG, for the full refresh of the deferred layout that follows:
// the settings then, and the refresh count (no refresh may come between).
// Keyed by the page's window; taken by that refresh whatever it finds.
struct InitRecord {
  const DrvContext* ctx = nullptr;
  const PageDef* page = nullptr;
  HWND window = nullptr;
  unsigned count = 0;
  std::vector<BYTE> settings;
};
thread_local InitRecord g_init;

// Whether the refresh about to run (count not yet taken) comes straight
// after the page's controls were initialised, with the settings as they
// were then. Rules, names and entries follow from the settings and the
// model alone, and a list's record mark says its entries went untouched.
bool InitsStillHold(DrvContext* ctx, PageDef* page) {
  InitRecord& r = g_init;
  if (!r.ctx) return false;
  const bool hold = r.ctx == ctx && r.page == page && r.window == page->window && r.count == g_refreshCount &&
                    ctx->devmode && r.settings.size() == kDmBufferSize &&
                    std::memcmp(ctx->devmode->bytes, r.settings.data(), kDmBufferSize) == 0;
  r.ctx = nullptr;
  r.page = nullptr;
  r.window = nullptr;
  return hold;
}

bool Owes(const DrvContext* ctx, const PageDef* page) {
  return g_owed.page == page && g_owed.ctx == ctx && page && page->window && g_owed.window == page->window;
}

// Whether any module takes any dialog message: a row's hook takes one
// unless it is one of the quiet hooks, which the dispatch never calls.
// Read from the rows themselves, so a hook replaced in place is seen.
bool ModulesTakeAnyDialog(DrvContext* ctx) {
  const ModuleList* list = ctx->work->modules;
  if (!list || !list->modules) return false;
  for (int32_t i = 0; i < list->count; ++i)
    if (list->modules[i].dialog && FmDialogTakes(list->modules[i].dialog) != 0) return true;
  return false;
}

// The window work RefreshControl leaves undone in a pass without windows,
// for every quiet control of the page: the lists it did not fill again
// (`refills`, control indexes) are filled, then each control is shown,
// enabled, given or spared its lock icon and repainted as that pass would
// have done after settling it, with every setting marked as a full refresh
// marks them. The marks found are put back after.
void QuietWindowPass(DrvContext* ctx, PageDef* page, const std::vector<int>& refills) {
  auto* rows = TableRows<ContextItem>(ctx->items);
  const int count = ctx->items->count;
  std::vector<BYTE> marks(static_cast<size_t>(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i)
    marks[static_cast<size_t>(i)] = static_cast<BYTE>(rows[i].state & kItemStateChangeMask);
  MarkAllRows(ctx);
  LockIconIndex icons;
  LockIconIndex* outer = g_lockIcons;
  IndexLockIcons(icons, page);
  g_lockIcons = &icons;
  const bool modulesPaint = CtxModulesTakeDialog(ctx, WM_PAINT) != 0;
  const bool modulesInit = CtxModulesTakeDialog(ctx, WM_INITDIALOG) != 0;
  for (int i : refills)
    if (i < page->controlCount && page->controls[i].window)
      CtlInitControlAsked(ctx, page, &page->controls[i], modulesInit);
  for (int i = 0; i < page->controlCount && page->window; ++i) {
    ControlDef* c = &page->controls[i];
    if (!c->window || !QuietWindowWork(c)) continue;
    const bool hidden = (c->state & 0x3) != 0;
    if (c->kind == kKindIconList && !hidden) InvalidateRect(c->window, nullptr, FALSE);
    EnableAndLock(ctx, page, c, GetWindowLongPtrW(c->window, GWL_STYLE));
    const bool visible = (GetWindowLongPtrW(c->window, GWL_STYLE) & WS_VISIBLE) != 0;
    if (visible == hidden) ShowWindow(c->window, hidden ? SW_HIDE : SW_SHOW);
    if ((!hidden || (c->flags & kCtlLengthInDisplayUnit)) && !(c->kind == kKindSpin && (c->state & 0xC) == 0x4))
      CtlRefreshControlAsked(ctx, page, c, modulesPaint);
  }
  g_lockIcons = outer;
  for (int i = 0; i < count; ++i)
    rows[i].state = (rows[i].state & ~kItemStateChangeMask) | marks[static_cast<size_t>(i)];
  if (page->window) InvalidateLockIcons(page, icons);
}

// Does the window work the page owes, if it owes any.
void PayOwedWindows(DrvContext* ctx, PageDef* page) {
  if (!Owes(ctx, page)) return;
  const std::vector<int> refills = std::move(g_owed.refills);
  g_owed = OwedWindows{};
  QuietWindowPass(ctx, page, refills);
}

// DlgRefreshPage; `unmarked` when every mark is to be cleared first, which
// also spares the look for the first one. A full refresh gives every
// setting its mark before it reads one: it clears none only to write over
// them, unless it does not run. `closing` when the sheet is about to go:
// the quiet controls' window work is then left undone (and owed, should
// the sheet stay after all) when nothing could hear it: no module takes a
// dialog message and the focus is off the page.
void RefreshPage(DrvContext* ctx, PageDef* page, int full, bool unmarked, bool closing = false) {
  const bool runs = ctx && ctx->work && ctx->items && page && page->window && !ctx->work->layoutPending &&
                    !ctx->work->refreshRunning;
  if (unmarked && (!runs || !full)) DlgClearItemMarks(ctx);
  if (!runs) return;
  WorkRecord* w = ctx->work;
  HWND focus = GetFocus();
  w->refreshRunning = 1;
  PayOwedWindows(ctx, page);
  if (!full && !unmarked && RepeatsLastFull(ctx, page, focus)) {
    // The controls keep what the full refresh gave them; its lock icons
    // are repainted as a refresh's end repaints them.
    const unsigned count = ++g_refreshCount;
    for (HWND icon : g_lastFull.icons)
      if (IsWindow(icon)) InvalidateRect(icon, nullptr, FALSE);
    MoveFocusOff(focus);
    g_lastRefresh = LastRefresh{ctx, page, count, true, CtxGetChangeFlags(ctx)};
    w->refreshRunning = 0;
    return;
  }
  const bool initsHold = full && InitsStillHold(ctx, page);
  const unsigned count = ++g_refreshCount;
  // One look for the first mark serves the preset check and the dirty
  // check, unless the preset check changed settings.
  int first = unmarked ? -1 : DlgNextMarkedRow(ctx, 0);
  if (PresetReset(ctx, page, first)) first = DlgNextMarkedRow(ctx, 0);
  bool dirty = w->dirty != 0;
  w->dirty = 0;
  if (!AnyMarkedBesidesCopies(ctx, first)) dirty = false;
  if (!unmarked && MarkedId(ctx, kItemOrientation)) {
    if (PageDef* edit = CtxFindPage(ctx, 1003); edit && edit->window) {
      for (WORD id : {2085, 2087})
        if (ControlDef* c = CtxFindControlByDlgId(ctx, edit, id)) CtlInitControl(ctx, edit, c);
    }
  }
  if (full) MarkAllRows(ctx);
  LockIconIndex icons;
  LockIconIndex* outer = g_lockIcons;
  if (page->window) {
    IndexLockIcons(icons, page);
    g_lockIcons = &icons;
  }
  PassRecord pass;
  const size_t controls = static_cast<size_t>(page->controlCount > 0 ? page->controlCount : 0);
  pass.passedOver.assign(controls, 0);
  pass.refilled.assign(controls, 0);
  pass.iconOpen.assign(controls, 0);
  pass.firstTab = FirstTab(page);
  pass.modulesInit = CtxModulesTakeDialog(ctx, WM_INITDIALOG) != 0;
  pass.modulesPaint = CtxModulesTakeDialog(ctx, WM_PAINT) != 0;
  pass.modulesState = CtxModulesTakeEvent(ctx, kFmEventControlState) != 0;
  pass.modulesShown = CtxModulesTakeEvent(ctx, kFmEventControlShown) != 0;
  // The tab query is the one message the control's windows hear in between.
  pass.reuseDisabled = !pass.modulesState && !pass.modulesShown && !CtxModulesTakeDialog(ctx, TCM_GETCURSEL);
  // One page owes at a time: a record still held (its page's windows have
  // not gone) has the refresh do its window work.
  pass.windows = !(closing && full && !g_owed.page && !pass.modulesInit && !pass.modulesPaint &&
                   (!focus || (focus != page->window && !IsChild(page->window, focus))) &&
                   !ModulesTakeAnyDialog(ctx));
  if (!pass.windows) g_owed = OwedWindows{ctx, page, page->window, {}};
  pass.initsHold = initsHold && !pass.modulesInit;
  for (int i = 0; i < page->controlCount && page->window; ++i)
    RefreshControl(ctx, page, &page->controls[i], full != 0, dirty, pass, static_cast<size_t>(i));
  g_lockIcons = outer;
  DlgClearItemMarks(ctx);
  if (page->window) InvalidateLockIcons(page, icons);
  MoveFocusOff(focus);
  // Only a partial refresh vouches for the next one: a full one may pass
  // over nothing yet leave marks it made itself.
  g_lastRefresh = LastRefresh{ctx, page, count, !full && page->window && Settled(ctx, page, pass),
                              CtxGetChangeFlags(ctx)};
  if (full && page->window)
    NoteFullRefresh(ctx, page, count, pass, icons, GetFocus());
  else
    g_lastFull.candidate = false;
  w->refreshRunning = 0;
}

}  // namespace

void DlgRefreshPage(DrvContext* ctx, PageDef* page, int full) { RefreshPage(ctx, page, full, false); }

void DlgClearMarksAndRefreshPage(DrvContext* ctx, PageDef* page, int full) { RefreshPage(ctx, page, full, true); }

void DlgClearMarksAndRefreshClosingPage(DrvContext* ctx, PageDef* page) { RefreshPage(ctx, page, 1, true, true); }

void DlgPayOwedWindowWork(DrvContext* ctx) {
  if (!ctx || !ctx->work || g_owed.ctx != ctx || ctx->work->refreshRunning) return;
  PageDef* page = const_cast<PageDef*>(g_owed.page);
  if (!Owes(ctx, page)) {
    g_owed = OwedWindows{};
    return;
  }
  ctx->work->refreshRunning = 1;
  PayOwedWindows(ctx, page);
  ctx->work->refreshRunning = 0;
}

void DlgNoteControlsInitialised(DrvContext* ctx, PageDef* page) {
  InitRecord& r = g_init;
  if (!ctx || !ctx->devmode || !page || !page->window) {
    r.ctx = nullptr;
    r.page = nullptr;
    r.window = nullptr;
    return;
  }
  r.ctx = ctx;
  r.page = page;
  r.window = page->window;
  r.count = g_refreshCount;
  CopySettings(r.settings, ctx->devmode->bytes);
}

void DlgForgetOwedWindowWork(const PageDef* page) {
  if (page && g_owed.page == page) g_owed = OwedWindows{};
}

namespace {
HWND g_lastFocusedLockIcon = nullptr;
}  // namespace

LRESULT CALLBACK DlgLockIconProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto passOn = [&]() -> LRESULT {
    return g_lockIconOldProc ? CallWindowProcW(g_lockIconOldProc, window, message, wParam, lParam)
                             : DefWindowProcW(window, message, wParam, lParam);
  };
  auto* c = reinterpret_cast<ControlDef*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  HWND parent = GetParent(window);
  auto* ctx = parent ? reinterpret_cast<DrvContext*>(GetWindowLongPtrW(parent, DWLP_USER)) : nullptr;
  if (!c || !ctx || !ctx->work) return passOn();
  WorkRecord* w = ctx->work;
  HCURSOR hot = w->cursors[0], pressed = w->cursors[1];
  switch (message) {
    case WM_NCPAINT:
      return 0;
    case WM_SETFOCUS:
      g_lastFocusedLockIcon = window;
      [[fallthrough]];
    case WM_KILLFOCUS: {
      RECT r{};
      GetWindowRect(window, &r);
      MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
      InvalidateRect(parent, &r, TRUE);
      break;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(window, &ps);
      RECT client{};
      GetClientRect(window, &client);
      PageDef* page = CtxFindPageByWindow(ctx, parent);
      DlgDrawBitmap(ctx, page, c, dc, &client, 0, 0, reinterpret_cast<const void*>(uintptr_t{kLockBitmap}), 0, 0);
      if (g_lastFocusedLockIcon == window && GetFocus() == window) {
        DrawFocusRect(dc, &client);
        g_lastFocusedLockIcon = nullptr;
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_NCHITTEST: {
      const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT r{};
      GetWindowRect(window, &r);
      if (p.x >= r.left && p.y >= r.top && p.x < r.right && p.y < r.bottom && hot && GetCursor() != hot) {
        HCURSOR before = SetCursor(hot);
        if (before != hot && before != pressed) w->savedCursor = before;
        SetCapture(window);
      }
      passOn();
      return HTCLIENT;
    }
    case WM_MOUSEMOVE: {
      RECT client{};
      GetClientRect(window, &client);
      const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      if (x < 0 || y < 0 || x >= client.right || y >= client.bottom) {
        if (GetCapture() == window) ReleaseCapture();
        break;
      }
      passOn();
      return 1;
    }
    case WM_LBUTTONDOWN:
      if (hot && GetCursor() == hot) SetCursor(pressed);
      break;
    case WM_KEYUP:
      if (wParam != VK_SPACE) break;
      [[fallthrough]];
    case WM_LBUTTONUP: {
      if (pressed && GetCursor() == pressed) SetCursor(hot);
      const bool locked = TblIsSwitchOn(ctx, 2, nullptr) && ((c->marks & kCtlMarkLockIcon) || ItemControlIsLocked(ctx, c));
      WCHAR* text = w->scratch;
      text[0] = 0;
      ResLoadString(ctx, locked ? c->lockStringId : c->restrictionId, text, kScratchUnits, 1);
      MessageBoxW(c->window ? c->window : window, text, PdataGetPrinterName(ctx), MB_ICONINFORMATION);
      break;
    }
    default:
      break;
  }
  return passOn();
}
