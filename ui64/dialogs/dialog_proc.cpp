// The generic dialog procedure: every page and dialog of the driver runs
// it, whatever its controls. It finds the page and context, offers each
// message to the hook chain, binds the controls at WM_INITDIALOG, routes
// commands, notifications and mouse messages to them and commits the sheet
// at PSN_APPLY.
#include "features/res_bitmap_file.h"
#include "dialogs/dialog_proc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "control_kinds.h"
#include "dialogs/dialog_later.h"
#include "features/dialog_services.h"
#include "features/fm_services.h"
#include "features/res_libraries.h"
#include "kinds/kinds.h"
#include "settings/ansi_text.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/host_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/item_states.h"
#include "settings/lookup_tables.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"
#include "settings/sys_env.h"
#include "settings/tray_override_table.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/locks.h"
#include "storage/sheet_commit.h"
#include "storage/user_lists.h"

namespace {

constexpr WORD kItemPresentUiMode = 732;    // rdmPresentUIMode
constexpr WORD kItemBiDirect = 728;         // rdmBiDirect
constexpr WORD kItemUiStart = 1009;         // wdmUIStart
constexpr WORD kItemLockSmallTray = 10417;  // rdmLockInfoLockSmallPaperTray
constexpr WORD kItemLockedTray = 1233;      // wdmLock001Info
constexpr WORD kItemDefaultSource = 13;     // dmDefaultSource
constexpr WORD kLockInfoByte = 10418;
constexpr WORD kPresetNameEdit = 2145;
constexpr WORD kPresetList = 2139;
constexpr WORD kPresetIconList = 2001;
constexpr WORD kMaintenanceButton = 2002;  // opens the preset maintenance dialog 1007
constexpr WORD kCommandLockApply = 326;
constexpr DWORD kFlagPresetButton = 0x2000000, kFlagHiddenFunction = 0x20000000;

DrvContext* ContextOf(HWND window) { return reinterpret_cast<DrvContext*>(GetWindowLongPtrW(window, DWLP_USER)); }

ControlDef* ControlById(PageDef* page, WORD id) {
  if (!page || !page->controls) return nullptr;
  for (int i = 0; i < page->controlCount; ++i)
    if (page->controls[i].controlId == id) return &page->controls[i];
  return nullptr;
}

HWND SheetOf(HWND page) { return GetParent(page); }

// The page forgets its windows: they are gone or about to go, and a cached
// context must never reach them from the next sheet.
void ForgetWindows(PageDef* page) {
  if (!page) return;
  DlgForgetOwedWindowWork(page);
  page->window = nullptr;
  for (int i = 0; page->controls && i < page->controlCount; ++i) {
    page->controls[i].window = nullptr;
    page->controls[i].oldProc = nullptr;
    CtlListForget(&page->controls[i]);
  }
}

void SetMessageResult(HWND window, LONG_PTR value) { SetWindowLongPtrW(window, DWLP_MSGRESULT, value); }

// The page-level alerts with the sheet taken as confirmed; 1 when refused.
int PageAlertsRefused(DrvContext* ctx, PageDef* page) {
  ControlDef blank{};
  blank.node = const_cast<OptionNode*>(ItemGetOptionNode(ctx, page->symbol));
  WorkRecord* w = ctx->work;
  const int32_t saved = w->lastModalResult;
  w->lastModalResult = 1;
  const int refused = DlgChangeOption(ctx, page, &blank, 0, 0) != 0 || w->lastModalResult == 0;
  w->lastModalResult = saved;
  return refused;
}

void ShowWarningString(DrvContext* ctx, HWND owner, UINT id, UINT buttons, int* answer) {
  WCHAR* text = ctx->work->scratch;
  text[0] = 0;
  ResLoadString(ctx, id, text, kScratchUnits, 1);
  const int r = MessageBoxW(owner, text, PdataGetPrinterName(ctx), MB_ICONWARNING | buttons);
  if (answer) *answer = r;
}

// The stored preset number as the value id the dialogs use (119 + index).
int PresetValue(DrvContext* ctx) {
  const int n = FmPresetGetNumber(ctx);
  return n < 0 ? kFmPresetNone : kFmPresetFirst + n;
}

// 11111 and 22222: stores the current settings as a new preset or over the
// applied one. Answers the procedure's result.
INT_PTR SavePreset(DrvContext* ctx, PageDef* page, HWND window, WORD command, bool ownCommand) {
  WorkRecord* w = ctx->work;
  if (command == kCmdSaveNewPreset) CtxAddChangeFlags(ctx, w->changeFlags | kChangeSaveRequest);
  if (PageAlertsRefused(ctx, page)) {
    w->changeFlags &= ~kChangeSaveRequest;
    DlgRefreshPage(ctx, page, 0);
    return 0;
  }
  if (command == kCmdOverwritePreset) {
    WCHAR name[64] = {};
    ItemGetControlText(ctx, kPresetNameEdit, name);
    UINT refusal = 0;
    if (!name[0]) {
      refusal = 10031;
    } else {
      const int32_t idx = FmPresetFindByName(ctx, name, PresetValue(ctx) - 119);
      if (idx == 0 || (idx > 0 && !FmPresetIsEntryWritable(ctx, idx))) {
        refusal = 10024;
      } else if (idx > 0 && idx != PresetValue(ctx) - 119) {
        int answer = 0;
        ShowWarningString(ctx, window, 10032, MB_YESNO, &answer);
        if (answer == IDNO) {
          CtxDispatchDialog(ctx, page, ControlById(page, kPresetNameEdit), kMsgPresetRefused, 0, 0);
          return 0;
        }
        FmPresetSetNumber(ctx, idx);
      }
    }
    if (refusal) {
      ShowWarningString(ctx, window, refusal, MB_OK, nullptr);
      CtxDispatchDialog(ctx, page, ControlById(page, kPresetNameEdit), kMsgPresetRefused, 0, 0);
      return 0;
    }
  } else if (DlgRunSubDialog(ctx, 4, 1032, window) == IDCANCEL) {
    return 0;
  }
  HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  if (PresetValue(ctx) > kFmPresetNone) {
    // Entry 0 is the printer's fixed default: it is never written.
    const int idx = FmPresetGetNumber(ctx);
    if (idx > 0) {
      UlistEnsureUserPresetFile(ctx, idx);
      UlistSavePresetByIndex(ctx, idx);
    }
  } else {
    // A new entry: its file is written whole before the list names it.
    FmPresetSetNumber(ctx, UlistAppendPresetEntry(ctx));
  }
  const int idx = FmPresetGetNumber(ctx);
  DlgReinitPresetChoices(ctx);
  FmPresetSetNumber(ctx, idx);
  if (ownCommand) {
    w->changeFlags &= ~kChangeSavePending;
    PostMessageW(window, WM_COMMAND, kCmdPressOk, 0);
  }
  SetCursor(old);
  DlgRefreshPage(ctx, page, 0);
  return 0;
}

// Whether the preset list holds two entries of one name that the user can
// tell apart by renaming one. Entry 0 and read-only files are never
// renamed: a pair of those would hold the maintenance dialog open for good,
// with deleting a preset the only way out.
bool RenameableDuplicate(DrvContext* ctx) {
  const int32_t later = FmPresetFindDuplicateName(ctx, nullptr, -1);
  if (later < 0) return false;
  WCHAR name[MAX_PATH] = {};
  FmPresetReadEntryText(ctx, later, 1, name, MAX_PATH);
  const int32_t earlier = FmPresetFindByName(ctx, name, -1);
  return FmPresetIsEntryWritable(ctx, later) || FmPresetIsEntryWritable(ctx, earlier);
}

// IDOK, IDCANCEL, IDYES, IDNO and IDCLOSE: the page's own checks, then the
// dialog ends unless it is a file dialog.
INT_PTR EndingCommand(DrvContext* ctx, PageDef* page, HWND window, WORD command) {
  WorkRecord* w = ctx->work;
  ControlDef* control = ControlById(page, command);
  if (page->pageId == 1011 && ItemGetRaw(ctx, kItemBiDirect, nullptr) == 1) control = ControlById(page, 1);
  if (command == IDOK) {
    if (HWND ok = GetDlgItem(window, IDOK)) SetFocus(ok);
    // A conflict prompt still waiting must be answered before the dialog ends.
    MSG pending;
    if (PeekMessageW(&pending, window, kMsgAlertPrompt, kMsgAlertPrompt, PM_NOREMOVE)) return 0;
  }
  if (control && DlgChangeOption(ctx, page, control, 0, 0)) {
    DlgRefreshPage(ctx, page, 0);
    return 0;
  }
  w->lastModalResult = (command == IDCANCEL || command == IDNO) ? 0 : 1;
  const void* node = control ? control->node : nullptr;
  const WORD post = control ? control->postCommand : 0;
  switch (page->pageId) {
    case 1041:
      if (command == IDOK) DlgRunTransacts(ctx, page, node, post);
      break;
    case 1017:
      if (command != IDOK) {
        w->changeFlags &= ~kChangeCustomSizes;
        UlistLoadCustomSizes(ctx);
      } else {
        DlgRunTransacts(ctx, page, node, post);
        UlistSaveCustomSizes(ctx);
        DlgRunPostChangeCommand(ctx, 1);
        DlgReinitPaperSizeChoices(ctx);
      }
      break;
    case 1011:
      if (command == IDOK || ItemGetRaw(ctx, kItemBiDirect, nullptr) == 1) {
        w->lastModalResult = 1;
        DlgReinitTrayChoices(ctx);
        DlgReinitOutputChoices(ctx);
      }
      break;
    case 1007:
      // The list's edits are written as they are made, so however the user
      // leaves the dialog (its Close button, Enter, Escape) two entries of
      // one name would stay behind: every close checks the names first.
      if (command == IDCLOSE || command == IDOK || command == IDCANCEL) {
        if (command == IDCLOSE) {
          HWND close = GetDlgItem(window, 8);
          if (close) SetFocus(close);
          if (!close || GetFocus() != close) return 1;
        } else if (HWND list = GetDlgItem(window, kPresetList)) {
          // Leaving the name or comment edit writes what was typed there,
          // so the names checked are the ones the user sees.
          SetFocus(list);
        }
        const int32_t dup = RenameableDuplicate(ctx) ? FmPresetSelectDuplicateName(ctx, window, -1) : -1;
        if (dup >= 0) {
          SendDlgItemMessageW(window, kPresetList, LB_SETCURSEL, static_cast<WPARAM>(dup), 0);
          HWND edit = GetDlgItem(window, kPresetNameEdit);
          if (edit) {
            SetFocus(edit);
            SendMessageW(edit, EM_SETSEL, 0, -1);
          }
          UlistLoadPresetByIndex(ctx, dup);
          ControlDef* list = ControlById(page, kPresetList);
          if (list) {
            ItemSetControlValue(ctx, list, static_cast<uint64_t>(dup + kFmPresetFirst));
            DlgChangeOption(ctx, page, list, 0, 0);
          }
          DlgRefreshPage(ctx, page, 1);
          w->lastModalResult = 0;
          return 0;
        }
      }
      break;
    case 1023:
    case 1037:
      if (command == IDOK) {
        WCHAR path[MAX_PATH] = {};
        GetDlgItemTextW(window, page->pageId == 1023 ? 2341 : 2586, path, MAX_PATH);
        bool good;
        if (page->pageId == 1023) {
          HANDLE file = INVALID_HANDLE_VALUE;
          good = ResCheckBitmapFile(path, &file) == 1;
          if (good) CloseHandle(file);
        } else {
          good = DlgFileExists(path) && DlgExtensionMatches(page, path);
        }
        if (!good) {
          ShowWarningString(ctx, window, 10043, MB_OK, nullptr);
          w->lastModalResult = 0;
          return 0;
        }
      }
      break;
    default: {
      FmRecord<kFmEventDialogClosed> event{page, control, command};
      CtxBroadcastEvent(ctx, kFmEventDialogClosed, &event);
      break;
    }
  }
  ForgetWindows(page);
  if (!DlgIsFileDialogPage(page)) {
    EndDialog(window, command);
    return 1;
  }
  return 0;
}

// The maintenance button's close of the preset maintenance dialog reloads
// the applied preset and runs the preset list's transacts, rewriting
// settings with the values they already hold. Every write marks its
// setting changed, and the refresh after it takes a marked setting for the
// user's change and leaves the preset: the user who applied a preset and
// closed the dialog would find none applied. Only marks those rewrites
// left on values that did not move are taken back.
class UnmovedRewrites {
 public:
  explicit UnmovedRewrites(DrvContext* ctx) : ctx_(ctx) {
    if (!ctx || !ctx->devmode || !ctx->items) return;
    before_ = *ctx->devmode;
    const auto* rows = TableRows<ContextItem>(ctx->items);
    marked_.resize(ctx->items->count);
    for (size_t i = 0; i < marked_.size(); ++i) marked_[i] = (rows[i].state & kItemStateChangeMask) != 0;
  }
  void Unmark() {
    if (marked_.empty() || !ctx_->devmode || ctx_->items->count != marked_.size()) return;
    auto* rows = TableRows<ContextItem>(ctx_->items);
    for (size_t i = 0; i < marked_.size(); ++i) {
      ContextItem* item = &rows[i];
      if (marked_[i] || !(item->state & kItemStateChangeMask) || !Unmoved(item)) continue;
      item->state &= ~kItemStateChangeMask;
    }
  }

 private:
  bool Unmoved(const ContextItem* item) const {
    const BYTE* now = ItemFieldPtr(ctx_, item);
    const size_t size = ItemSize(item);
    if (!now || now < ctx_->devmode->bytes || size == 0) return false;
    const auto at = static_cast<size_t>(now - ctx_->devmode->bytes);
    if (at + size > sizeof before_.bytes) return false;
    const unsigned type = ItemType(item);
    if (ItemIsBitType(type)) {
      const unsigned byte = (type - 16) / 8, bit = (type - 16) % 8;
      return byte < size && ((now[byte] ^ before_.bytes[at + byte]) >> bit & 1) == 0;
    }
    return std::memcmp(now, before_.bytes + at, size) == 0;
  }
  DrvContext* ctx_;
  DevmodeBuffer before_{};
  std::vector<bool> marked_;
};

void ShowHelp(DrvContext* ctx, PageDef* page, HWND window) {
  if (!CtxUsesHtmlHelp(ctx)) {
    WinHelpW(window, SfileGetHelpFilePath(ctx), HELP_CONTEXT, page->helpId);
    return;
  }
  if (page->helpId) DlgShowControlHelp(ctx, window, window, WM_HELP);
}

// The other commands go to the page's controls; the first that handles one
// ends the walk.
INT_PTR ControlCommand(DrvContext* ctx, PageDef* page, HWND window, WPARAM wParam, LPARAM lParam) {
  // Only the modules and the kind of the control the command names answer
  // a command: when no module takes WM_COMMAND the other controls would
  // answer 0 and are passed over.
  const bool modulesTake = CtxModulesTakeDialog(ctx, WM_COMMAND) != 0;
  for (int i = 0; i < page->controlCount; ++i) {
    ControlDef* c = &page->controls[i];
    if (!c->window || (!modulesTake && c->controlId != LOWORD(wParam))) continue;
    if (CtlHandleCommand(ctx, page, c, wParam, lParam) != 1) continue;
    ControlDef* icons = ControlById(page, kPresetIconList);
    const int idx = PresetValue(ctx) - 119;
    if (page->pageId == 1001 && icons && idx >= 0 && idx <= 15) {
      std::unique_ptr<UnmovedRewrites> rewrites;
      if (c->controlId == kMaintenanceButton) rewrites = std::make_unique<UnmovedRewrites>(ctx);
      // Loading a preset keeps the paper source, media, output tray and colour.
      const WORD keep[4] = {13, 54, 53, 15};
      uint64_t kept[4];
      for (int k = 0; k < 4; ++k) kept[k] = ItemGetRaw(ctx, keep[k], nullptr);
      UlistLoadPresetByIndex(ctx, idx);
      for (int k = 0; k < 4; ++k) ItemSetRaw(ctx, keep[k], kept[k]);
      DlgRunTransacts(ctx, page, icons->node, icons->postCommand);
      if (rewrites) rewrites->Unmark();
    }
    if (DlgAnyItemMarked(ctx)) SendMessageW(SheetOf(window), PSM_CHANGED, reinterpret_cast<WPARAM>(window), 0);
    DlgRefreshPage(ctx, page, 0);
    return 1;
  }
  return 0;
}

INT_PTR Command(DrvContext* ctx, PageDef* page, HWND window, WPARAM wParam, LPARAM lParam) {
  DlgUpdateTooltip(ctx, nullptr, window, 0, 0);
  WORD command = LOWORD(wParam);
  const ControlDef* control = ControlById(page, command);
  const bool presetButton = control && (control->flags & kFlagPresetButton);
  if (presetButton) command = kCmdSaveNewPreset;
  switch (command) {
    case kCmdContextHelp:
      DlgShowControlHelp(ctx, window, ctx->work->contextHelpTarget, WM_CONTEXTMENU);
      return 0;
    case kCmdPressOk:
      PostMessageW(SheetOf(window), PSM_PRESSBUTTON, PSBTN_OK, 0);
      return 0;
    case kCmdSaveNewPreset:
    case kCmdOverwritePreset:
      return SavePreset(ctx, page, window, command, !presetButton);
    case IDOK:
    case IDCANCEL:
    case IDYES:
    case IDNO:
    case IDCLOSE:
      return EndingCommand(ctx, page, window, command);
    case IDHELP:
      ShowHelp(ctx, page, window);
      return 0;
    default:
      return ControlCommand(ctx, page, window, wParam, lParam);
  }
}

// The lock settings of the device sheet's commit, before the settings are
// stored.
void DeviceLocksBeforeCommit(DrvContext* ctx) {
  if (ItemGetLockInfo(ctx) != 0 || !ctx->work->lockChanged) return;
  if (!ItemIsTrayLocked(ctx)) {
    ItemSetRaw(ctx, kItemLockSmallTray, 0);
    return;
  }
  BYTE bits = 0;
  if (!LockReadInfoBits(ctx->printer, &bits, kLockInfoByte) || (bits & 0x2)) return;
  const uint64_t locked = ItemGetRaw(ctx, kItemLockedTray, nullptr);
  const uint64_t source = ItemGetSavedRaw(ctx, kItemDefaultSource, nullptr);
  for (const TrayOverrideRow* r = TblValueStringOverrides(); r && r->valueId; ++r) {
    if (ItemGetRaw(ctx, r->conditionItem, nullptr) == 0 || r->valueId != source) continue;
    ItemSetRaw(ctx, kItemLockSmallTray, locked == source ? 1 : 0);
    break;
  }
}

// The locks are stored first and pushed into the user's files only when
// every lock write took: files must never show a lock state printer data
// does not hold (a user without administer rights stores nothing, and a
// cleared bit would otherwise lift the lock from every preset).
void DeviceLocksAfterCommit(DrvContext* ctx) {
  WorkRecord* w = ctx->work;
  const bool defaultLocked = ItemIsDefaultLocked(ctx) != 0;
  bool stored = w->commitFailedWrites == 0;
  if (stored && defaultLocked) {
    if (w->lockDefault && ctx->devmode) std::memcpy(w->lockDefault, ctx->devmode, kDmBufferSize);
    stored = LockWriteDefaultBlock(ctx->printer, ctx) != 0;
    if (stored) SetupSaveDefaultSection(ctx);
  }
  if (stored && !SysIsPrinterConnection(ctx)) stored = LockSaveValues(ctx->printer, ctx) != 0;
  if (stored) {
    if (ItemGetLockInfo(ctx) == 0 && w->lockChanged) {
      CtxBroadcastEvent(ctx, kFmEventLocksChanging, nullptr);
      CtxBroadcastEvent(ctx, kFmEventLocksChanged, nullptr);
    }
    CtxBroadcastEvent(ctx, defaultLocked ? kFmEventDefaultLocked : kFmEventDefaultFree, nullptr);
  }
  w->lockChanged = 0;
}

// PSN_KILLACTIVE, sent when the page is left for another one and before
// OK and Apply. A control still holding the focus gives it up as it would
// when the user moves on, so a number edit takes its text now: it keeps its
// feature's range and runs its rules. The prompt such an edit leaves for
// later is shown before the page goes, which may be for good when the sheet
// closes; the page stays where the user put it.
void KillActive(DrvContext* ctx, HWND window) {
  HWND focus = GetFocus();
  if (focus && IsChild(window, focus)) {
    HWND sheet = SheetOf(window);
    HWND ok = sheet ? GetDlgItem(sheet, IDOK) : nullptr;
    SetFocus(ok ? ok : sheet);
  }
  MSG pending;
  while (PeekMessageW(&pending, window, kMsgAlertPrompt, kMsgAlertPrompt, PM_REMOVE))
    if (pending.lParam) DlgShowAlertPrompt(ctx, reinterpret_cast<const void*>(pending.lParam), window);
}

// The checks the feature modules make at a page's own PSN_APPLY (the
// network key's confirmation) are offered to the sheet's other pages before
// the first page stores the sheet: the sheet notifies its pages in order, so
// a later page's refusal would come after its secret and the settings beside
// it were stored, with the sheet reporting nothing stored. A page that
// passes is not asked again at its own turn (its module clears what it
// checked). True when a page refused; it keeps its own message result.
bool OtherPagesRefuse(DrvContext* ctx, PageDef* first, HWND window, bool closing) {
  auto* pages = TableRows<PageDef>(ctx->pages);
  const WORD count = ctx->pages ? ctx->pages->count : 0;
  for (WORD i = 0; i < count; ++i) {
    PageDef* p = &pages[i];
    if (p == first || !p->window || SheetOf(p->window) != SheetOf(window)) continue;
    PSHNOTIFY notify{};
    notify.hdr.hwndFrom = SheetOf(window);
    notify.hdr.code = PSN_APPLY;
    notify.lParam = closing ? TRUE : FALSE;
    SetMessageResult(p->window, PSNRET_NOERROR);
    if (CtxDispatchDialog(ctx, p, nullptr, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify)) &&
        GetWindowLongPtrW(p->window, DWLP_MSGRESULT) != PSNRET_NOERROR)
      return true;
  }
  return false;
}

// PSN_APPLY; `closing` when the sheet ends if every page takes it (OK, not
// Apply). Returns true when the notification is answered at once (a
// refusal or a deferred save); the message result is set either way.
bool Apply(DrvContext* ctx, PageDef* page, HWND window, bool closing) {
  WorkRecord* w = ctx->work;
  w->applyRunning = 1;
  // A refusal keeps the sheet open: a page whose refresh was spared its
  // window work because the sheet was closing is brought up to date.
  if (w->changeFlags & kChangeSavePending) {
    DlgPayOwedWindowWork(ctx);
    SetMessageResult(window, PSNRET_INVALID_NOCHANGEPAGE);
    const bool overwrite = GetDlgItem(SheetOf(window), kCmdOverwritePreset) != nullptr;
    PostMessageW(window, WM_COMMAND, overwrite ? kCmdOverwritePreset : kCmdSaveNewPreset, 0);
    w->applyRunning = 0;
    return true;
  }
  if (PageAlertsRefused(ctx, page)) {
    DlgPayOwedWindowWork(ctx);
    HWND current = reinterpret_cast<HWND>(SendMessageW(SheetOf(window), PSM_GETCURRENTPAGEHWND, 0, 0));
    DlgRefreshPage(ctx, CtxFindPageByWindow(ctx, current), 1);
    SetMessageResult(window, PSNRET_INVALID_NOCHANGEPAGE);
    w->applyRunning = 0;
    return true;
  }
  const bool sheetPage =
      (page->flags & 0x3) || ((page->flags & 0x10) && ItemGetRaw(ctx, kItemPresentUiMode, nullptr) != 1);
  if (sheetPage && page->pageId == w->firstPageId && OtherPagesRefuse(ctx, page, window, closing)) {
    SetMessageResult(window, PSNRET_INVALID_NOCHANGEPAGE);
    w->applyRunning = 0;
    return true;
  }
  SetMessageResult(window, PSNRET_NOERROR);
  w->lastModalResult = 1;
  if (sheetPage && page->pageId == w->firstPageId) {
    const bool device = w->sheetKind == 2;
    const bool locks = TblIsSwitchOn(ctx, 2, nullptr) != 0;
    if (!device && locks) CtxDispatchCommand(ctx, kCommandLockApply);
    if (device && locks) DeviceLocksBeforeCommit(ctx);
    if (SysIsNt5OrLater()) {
      SendMessageW(SheetOf(window), PSM_QUERYSIBLINGS, reinterpret_cast<WPARAM>(window), 0);
      ItemSetRaw(ctx, kItemUiStart, 0);
      PdataApplyOk(ctx);
      ItemSetRaw(ctx, kItemUiStart, 1);
    } else {
      ItemSetRaw(ctx, kItemUiStart, 0);
    }
    if (closing)
      DlgClearMarksAndRefreshClosingPage(ctx, page);
    else
      DlgClearMarksAndRefreshPage(ctx, page, 1);
    if (!device) CtxBroadcastEvent(ctx, kFmEventSheetApplied, nullptr);
    if (device && locks) DeviceLocksAfterCommit(ctx);
  }
  w->applyRunning = 0;
  return false;
}

// A click position of a mouse message in the page's client coordinates.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

INT_PTR ContextMenu(DrvContext* ctx, PageDef* page, HWND window, WPARAM wParam, LPARAM lParam) {
  DlgUpdateTooltip(ctx, nullptr, window, 0, 0);
  HWND clicked = reinterpret_cast<HWND>(wParam);
  ControlDef* control = nullptr;
  if (clicked != window) {
    control = CtxFindControlByHwnd(ctx, page, clicked);
  } else {
    POINT p = PointOf(lParam);
    ScreenToClient(window, &p);
    control = CtlHitTest(ctx, page, p.x, p.y);
    if (control && (control->flags & kFlagHiddenFunction)) control = nullptr;
    clicked = control ? control->window : nullptr;
  }
  if (!clicked) return 1;
  if (!CtxUsesHtmlHelp(ctx)) {
    DlgShowControlHelp(ctx, window, clicked, WM_CONTEXTMENU);
  } else if (control && control->helpId && IsWindowVisible(clicked) && ctx->work->helpMenu) {
    ctx->work->contextHelpTarget = clicked;
    TrackPopupMenu(ctx->work->helpMenu, TPM_RIGHTBUTTON, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), 0, window,
                   nullptr);
  }
  return 1;
}

// Per kind number, whether its row (the one CtlFindKind gives) has a message
// handler. The kind table is constant, so the answers are worked out once:
// a message to the page asks it for each of the page's controls.
struct MessageKinds {
  std::array<bool, 256> has{};
  MessageKinds() {
    for (size_t k = 0; k < has.size(); ++k) {
      const ControlKind* row = CtlFindKind(static_cast<DWORD>(k));
      has[k] = row && row->message;
    }
  }
  bool operator()(WORD kind) const {
    if (kind < has.size()) return has[kind];
    const ControlKind* row = CtlFindKind(kind);
    return row && row->message;
  }
};

INT_PTR OtherMessage(DrvContext* ctx, PageDef* page, HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!page) return 0;
  const bool byId = msg == WM_MEASUREITEM || msg == WM_DRAWITEM;
  // Only the modules and a kind's message handler answer a control's
  // message: when no module takes this one, a control whose kind has no
  // handler would answer 0 and is passed over.
  const bool modulesTake = CtxModulesTakeDialog(ctx, msg) != 0;
  static const MessageKinds hasMessage;
  for (int i = 0; i < page->controlCount; ++i) {
    ControlDef* c = &page->controls[i];
    // A drawing message names its control: the id is the first test.
    if (byId && c->controlId != LOWORD(wParam)) continue;
    if (!c->window && msg != WM_MEASUREITEM) continue;
    if (!modulesTake && !hasMessage(c->kind)) continue;
    if (CtlHandleMessageAsked(ctx, page, c, msg, wParam, lParam, modulesTake) != 1) continue;
    if (msg == WM_CTLCOLORSCROLLBAR || msg == WM_CTLCOLORLISTBOX) return GetWindowLongPtrW(window, DWLP_MSGRESULT);
    return 1;
  }
  return 0;
}

INT_PTR MouseMessage(DrvContext* ctx, PageDef* page, HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  ControlDef* control = CtxFindControlByHwnd(ctx, page, GetCapture());
  if (!control) {
    const POINT p = PointOf(lParam);
    control = CtlHitTest(ctx, page, p.x, p.y);
  }
  if (control) {
    if (CtlHandleMessage(ctx, page, control, msg, wParam, lParam) == 1) return 0;
    if (control->controlId == ctx->work->tooltipControlId && ctx->work->tooltipWindow) return 0;
  }
  if (msg == WM_MOUSEMOVE) DlgUpdateTooltip(ctx, nullptr, window, 0, 0);
  return 0;
}

// A dialog of the page table opened over `page` by the page's host
// (kMsgOpenDialog): only a dialog, not a sheet page, not the page itself
// and not one already open, so no template runs twice over one context.
INT_PTR OpenDialog(DrvContext* ctx, PageDef* page, HWND window, WPARAM pageId) {
  if (pageId == 0 || pageId > 0xFFFF) return -2;
  PageDef* target = CtxFindPage(ctx, static_cast<DWORD>(pageId));
  if (!target || target == page || !(target->flags & kPageDialog) || target->modalOpen || target->window) return -2;
  return DlgRunSubDialog(ctx, 4, static_cast<WORD>(pageId), window);
}

INT_PTR InitDialog(DrvContext* ctx, PageDef* page, HWND window) {
  WorkRecord* w = ctx->work;
  w->layoutPending = 1;
  EnableWindow(window, FALSE);
  if (SysIsVistaOrLater())
    SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_CONTEXTHELP));
  if (GetWindowTextLengthW(window) == 0) SetWindowTextW(window, PdataGetPrinterName(ctx));
  DlgInitPageOnce(ctx, nullptr);
  // One walk over the page's children finds every control's window: a
  // search per control would walk them again for each, and matching each
  // child against every control grows with their product. The children are
  // sorted by id, then by their place in the walk, so the first of them
  // bearing an id is the one taken, as GetDlgItem takes it.
  struct Child {
    int id;
    int order;
    HWND window;
  };
  std::vector<Child> children;
  children.reserve(static_cast<size_t>(std::max<int>(page->controlCount, 0)));
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(Child{GetDlgCtrlID(child), static_cast<int>(children.size()), child});
  std::sort(children.begin(), children.end(),
            [](const Child& a, const Child& b) { return a.id != b.id ? a.id < b.id : a.order < b.order; });
  const bool modulesTake = CtxModulesTakeDialog(ctx, WM_INITDIALOG) != 0;
  for (int i = 0; i < page->controlCount; ++i) {
    ControlDef* c = &page->controls[i];
    const int id = c->controlId;
    const auto first = std::lower_bound(children.begin(), children.end(), id,
                                        [](const Child& a, int wanted) { return a.id < wanted; });
    c->window = first != children.end() && first->id == id ? first->window : nullptr;
    c->oldProc = nullptr;
    CtlInitControlAsked(ctx, page, c, modulesTake);
  }
  DlgNoteControlsInitialised(modulesTake ? nullptr : ctx, page);
  PostMessageW(window, kMsgLayout, 0, 0);
  return 1;
}

}  // namespace

WORD DlgNotifyCode(WPARAM wParam) { return HIWORD(wParam); }

void DlgClearFollowUpGuard(DrvContext* ctx, UINT msg, WPARAM wParam, LPARAM lParam, int force) {
  bool clear = force != 0;
  if (msg == WM_NOTIFY && lParam) {
    const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
    clear = clear || code == PSN_APPLY || code == PSN_RESET;
  } else if (msg == WM_COMMAND) {
    const WORD id = LOWORD(wParam);
    clear = clear || id == IDOK || id == IDCANCEL || id == IDYES || id == IDNO || id == IDCLOSE;
  }
  if (clear && ctx && ctx->work) {
    ctx->work->followUpNode = nullptr;
    ctx->work->followUpWord = 0;
  }
}

INT_PTR CALLBACK DlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MEASUREITEM) {
    if (CtxDispatchDialog(nullptr, nullptr, nullptr, msg, wParam, lParam)) return 1;
    const ControlSizeRow* size = TblFindControlSize(LOWORD(wParam));
    auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (size && item) {
      if (size->width > 0) item->itemWidth = size->width;
      if (size->height > 0) item->itemHeight = size->height;
      return 1;
    }
  }
  DrvContext* ctx = nullptr;
  PageDef* page = nullptr;
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    ctx = reinterpret_cast<DrvContext*>(lParam);
    if (ctx && ctx->work) {
      page = CtxFindPage(ctx, ctx->currentPage);
      if (page) {
        page->window = window;
        if (ctx->work->firstPageId == 0) ctx->work->firstPageId = page->pageId;
      }
    }
  } else {
    ctx = ContextOf(window);
    page = ctx ? CtxFindPageByWindow(ctx, window) : nullptr;
  }
  if (ctx && !ctx->work) ctx = nullptr;
  if (msg == WM_COMMAND && ctx) ctx->work->lastCommandId = LOWORD(wParam);
  DlgClearFollowUpGuard(ctx, msg, wParam, lParam, 0);
  if (CtxDispatchDialog(ctx, page, nullptr, msg, wParam, lParam)) {
    if (ctx && page) DlgRefreshPage(ctx, page, 0);
    return msg == WM_PAINT ? 0 : 1;
  }
  if (!ctx) return msg == WM_INITDIALOG ? 1 : 0;

  switch (msg) {
    case WM_TIMER: {
      WorkRecord* w = ctx->work;
      if (w->tooltipTimer && wParam == w->tooltipTimer) {
        KillTimer(window, w->tooltipTimer);
        w->tooltipTimer = 0;
        POINT p{};
        GetCursorPos(&p);
        RECT r{};
        if (w->hoveredWindow && GetWindowRect(w->hoveredWindow, &r) && PtInRect(&r, p) && w->tooltipWindow) {
          HWND parent = GetParent(GetFocus());
          HWND owner = GetParent(w->hoveredWindow);
          if (parent == owner || parent == GetParent(owner)) {
            ShowWindow(w->tooltipWindow, SW_SHOWNOACTIVATE);
            DlgPaintTooltip(ctx);
          }
        }
      }
      return 0;
    }
    case WM_NCPAINT:
      return 0;
    case WM_INITDIALOG:
      return page ? InitDialog(ctx, page, window) : 1;
    case WM_DESTROY:
      // The context outlives the window in the cache: its page must not keep
      // the handles of windows that are going.
      ForgetWindows(page);
      break;
    case WM_COMMAND:
      return page ? Command(ctx, page, window, wParam, lParam) : 0;
    case WM_CONTEXTMENU:
      return page ? ContextMenu(ctx, page, window, wParam, lParam) : 1;
    case WM_PAINT:
      if (page && page->window) {
        if (DlgAnyItemMarked(ctx)) {
          DlgRefreshPage(ctx, page, 0);
        } else {
          PAINTSTRUCT ps{};
          // The background's refresh inside BeginPaint has usually just
          // brought the page up to date: a second one would repeat it.
          const unsigned before = DlgRefreshCount();
          BeginPaint(window, &ps);
          if (!IsRectEmpty(&ps.rcPaint) && !DlgRefreshStillCurrent(ctx, page, before)) DlgRefreshPage(ctx, page, 0);
          EndPaint(window, &ps);
        }
      }
      return 0;
    case WM_ERASEBKGND:
      DlgUpdateTooltip(ctx, nullptr, window, 0, 0);
      if (page && page->window) DlgRefreshPage(ctx, page, 0);
      return 0;
    case WM_NOTIFY: {
      DlgUpdateTooltip(ctx, nullptr, window, 0, 0);
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (page && header) {
        switch (header->code) {
          case PSN_HELP:
            ShowHelp(ctx, page, window);
            break;
          case PSN_RESET:
            ctx->work->lastModalResult = 0;
            break;
          case PSN_SETACTIVE:
            ctx->currentPage = page->pageId;
            DlgRefreshPage(ctx, page, 1);
            break;
          case PSN_KILLACTIVE:
            KillActive(ctx, window);
            break;
          case PSN_APPLY:
            if (Apply(ctx, page, window, reinterpret_cast<const PSHNOTIFY*>(header)->lParam != 0)) return 1;
            break;
          default:
            break;
        }
      }
      return OtherMessage(ctx, page, window, msg, wParam, lParam);
    }
    case WM_HELP: {
      DlgUpdateTooltip(ctx, nullptr, window, 0, 0);
      const auto* help = reinterpret_cast<const HELPINFO*>(lParam);
      DlgShowControlHelp(ctx, window, help ? static_cast<HWND>(help->hItemHandle) : nullptr, WM_HELP);
      return 1;
    }
    case WM_RBUTTONDBLCLK:
      if (page && (wParam & MK_CONTROL) && (wParam & MK_SHIFT)) {
        const POINT p = PointOf(lParam);
        ControlDef* control = CtlHitTest(ctx, page, p.x, p.y);
        if (control && (control->flags & kFlagHiddenFunction)) {
          FmRecord<kFmEventHiddenFunction> event{page, control};
          CtxBroadcastEvent(ctx, kFmEventHiddenFunction, &event);
        }
      }
      return 0;
    case kMsgAlertPrompt:
      if (page && lParam) {
        ControlDef* control = ControlById(page, LOWORD(wParam));
        if (control) {
          DlgShowAlertPrompt(ctx, reinterpret_cast<const void*>(lParam), window);
          if (control->window) SetFocus(control->window);
        }
      }
      return 0;
    case kMsgLayout:
      DlgLayoutPage(ctx, window);
      return 0;
    case kMsgOpenDialog:
      SetMessageResult(window, page ? OpenDialog(ctx, page, window, wParam) : -2);
      return 1;
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      return page ? MouseMessage(ctx, page, window, msg, wParam, lParam) : 0;
    case WM_LBUTTONDBLCLK:
      return 0;
    default:
      break;
  }
  return OtherMessage(ctx, page, window, msg, wParam, lParam);
}
