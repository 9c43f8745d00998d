// The presets module's dialog hook: the preset choices and name edits of the
// main pages, the preset page's icon list and buttons, the save dialog 1032
// and the maintenance dialog 1007. The list itself is written only through
// features/fm_presets.h, by entry number; the dialogs' list positions are
// those numbers.
#include <cstring>
#include <string>
#include <string_view>

#include "control_kinds.h"
#include "dialogs/dialog_change.h"
#include "dialogs/dialog_later.h"
#include "dialogs/dialog_proc.h"
#include "features/fm_presets.h"
#include "fm_dialog_hooks.h"
#include "fm_preset_dialogs.h"
#include "device/bidi_query.h"
#include "device/print_notify.h"
#include "model/model_queries.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"
#include "setup/setup_presets.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/user_lists.h"

namespace {

constexpr UINT kMsgFocusRequest = WM_APP + 7;  // 32775
constexpr UINT kMsgSelectEntry = WM_APP + 4;   // 32772: wParam the entry to select

constexpr WORD kPagePresets = 1001, kPageMaintenance = 1007, kPageSave = 1032, kPageFileOpen = 4001;
constexpr WORD kIconList = 2001, kMaintenanceList = 2139;
constexpr WORD kButtonChange = 2003, kButtonMaintenance = 2002, kButtonDefault = 2034, kButtonUtility = 3010;
constexpr WORD kMenuChange = 20002, kMenuMaintenance = 20003;
// Dialog 1007.
constexpr WORD kRefresh = 2141, kDelete = 2140, kAddFile = 2142, kMoveUp = 2143, kMoveDown = 2144;
constexpr WORD kNameEdit = 2145, kCommentEdit = 2146;
// Dialog 1032.
constexpr WORD kSaveNameEdit = 2452;

constexpr WORD kItemSelectWatermark = 60, kItemWmKind = 117, kItemWmId = 118, kItemPresetName = 945;
constexpr DWORD kChangeHiddenFunction = 0x20000000;
constexpr UINT kStringSavePrefix = 564, kMsgNameEmpty = 10031, kMsgOverwriteOther = 10032,
               kMsgListFull = 10049, kMsgNameTaken = 10052;

// The preset choices, maintenance buttons and name edits of the pages,
// in the same order of pages (1002, 1003, 1004, 4016, 4030, 1005, 1042).
constexpr WORD kChoices[] = {2036, 2078, 2095, 2921, 3112, 2109, 2713};
// Holds eight ids against seven in the lists beside it: 2002, the preset page's own button, comes
// first and shifts the others by one, so the three lists cannot be read by a common index.
constexpr WORD kMaintenanceButtons[] = {2002, 2037, 2079, 2096, 2922, 3114, 2114, 2714};
constexpr WORD kNameEdits[] = {2388, 2389, 2390, 2924, 3113, 2391, 2733};
// The main control each page's focus request goes to.
constexpr struct {
  WORD page, control;
} kFocusTargets[] = {{1032, 2452}, {1002, 2388}, {1003, 2389}, {1004, 2390},
                     {1005, 2391}, {1042, 2733}, {4016, 2924}, {4030, 3113}};

template <size_t N>
bool Among(WORD id, const WORD (&ids)[N]) {
  for (WORD i : ids)
    if (i == id) return true;
  return false;
}

WORD IdOf(const ControlDef* c) { return c ? c->controlId : 0; }
// A page's command can be offered with a control it does not name, so a handler acts only when the
// low word is its own control's id. Callers rule out a null control first: IdOf gives 0 for one,
// which would match a command whose low word is 0.
bool OwnCommand(const ControlDef* c, UINT msg, WPARAM wParam) { return msg == WM_COMMAND && LOWORD(wParam) == IdOf(c); }

// A warning owned by `owner`, captioned with the printer name. Returns the
// button pressed.
int Warn(DrvContext* ctx, HWND owner, UINT stringId, UINT buttons = MB_OK) {
  // The work area's scratch buffer is shared, so the text holds only until its next use. It is
  // emptied first so that a string that does not load shows as a blank message and not as whatever
  // was left there.
  WCHAR* text = ctx->work->scratch;
  text[0] = 0;
  ResLoadString(ctx, stringId, text, kScratchUnits, 1);
  return MessageBoxW(owner, text, PdataGetPrinterName(ctx), MB_ICONWARNING | buttons);
}

void FocusControl(HWND dialog, WORD id, bool selectAll = false) {
  HWND w = dialog ? GetDlgItem(dialog, id) : nullptr;
  if (!w) return;
  SetFocus(w);
  // The range 0 to -1 selects the whole text of an edit, so the next key typed replaces it.
  if (selectAll) SendMessageW(w, EM_SETSEL, 0, -1);
}

// The preset page's icon list, which every preset change runs its option
// change on.
ControlDef* IconList(DrvContext* ctx, PageDef** page) {
  PageDef* p = CtxFindPage(ctx, kPagePresets);
  // The page is handed back even when it is null or lacks the list; callers must test the returned
  // control before they use the page.
  if (page) *page = p;
  return p ? CtxFindControlByDlgId(ctx, p, kIconList) : nullptr;
}

void ChangeOnIconList(DrvContext* ctx) {
  PageDef* page = nullptr;
  if (ControlDef* icons = IconList(ctx, &page)) DlgChangeOption(ctx, page, icons, 0, 0);
}

// Loads entry n (the default for none) and names it applied.
void Apply(DrvContext* ctx, int n) {
  // The entry's values are loaded and its number is set before the option change runs, so the
  // change already works on the new entry.
  UlistLoadPresetByIndex(ctx, n);
  FmPresetSetNumber(ctx, n);
  ChangeOnIconList(ctx);
}

// Finds the list through the page definition and not through a window, which lets
// MaintenanceButton set the list's value before dialog 1007 is opened.
ControlDef* MaintenanceList(DrvContext* ctx) {
  PageDef* page = CtxFindPage(ctx, kPageMaintenance);
  return page ? CtxFindControlByDlgId(ctx, page, kMaintenanceList) : nullptr;
}

// ---- The main pages ----------------------------------------------------------------------

// The preset choice of a page: the entries' names, the applied one selected.
LRESULT InitChoice(DrvContext* ctx, ControlDef* control) {
  if (!control->item || !control->window) return 0;
  // Emptied first, so that running the initialisation again does not add the names a second time.
  SendMessageW(control->window, CB_RESETCONTENT, 0, 0);
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  const int count = FmPresetCount(ctx);
  // With a node, its value chain is walked in step with the entry numbers: the first value belongs
  // to entry 0, the next to entry 1. A chain shorter than the entry count ends the list early.
  const BYTE* value = control->node && MdlNodeHasValueChain(control->node) ? MdlNodeValues(control->node) : nullptr;
  for (int added = 0; added < count; ++added) {
    WORD id;
    if (control->node) {
      if (!value) break;
      id = MdlValueId(value);
      value = MdlValueNext(value);
    } else {
      id = static_cast<WORD>(kFmPresetFirst + added);
    }
    WCHAR key[40] = {};
    ResLoadString(ctx, id, key, 32, 0);
    // Without the value's string the entry's own key stands for it.
    if (!key[0]) UlistFormatPresetKey(key, added, 0);
    const size_t n = std::char_traits<char16_t>::length(key);
    // Five units are the four letters and the terminator. A key loaded above takes at most 32
    // units, so the result stays within 37 of the 40.
    std::memcpy(key + n, u"Name", 5 * sizeof(WCHAR));
    WCHAR name[kUlistPathUnits] = {};
    // Without an ini path the name stays empty, but the row is still added, since the row's
    // position has to equal the entry number.
    if (ini && ini[0]) ProfGetString(UlistGetSection(ctx), key, u"", name, kUlistPathUnits, ini);
    const LRESULT at = SendMessageW(control->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // The row carries its value id, which ChoiceCommand compares with the control's value and then
    // stores in it.
    if (at >= 0) SendMessageW(control->window, CB_SETITEMDATA, static_cast<WPARAM>(at), id);
  }
  const int applied = FmPresetGetNumber(ctx);
  // The applied number serves directly as the row, which holds only while the rows stand in the
  // order they were added. With no entry applied (-1) the emptied box keeps no selection.
  if (applied >= 0) SendMessageW(control->window, CB_SETCURSEL, static_cast<WPARAM>(applied), 0);
  return 1;
}

LRESULT ChoiceCommand(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam) {
  if (HIWORD(wParam) != CBN_SELCHANGE || !control->window) return 1;
  const LRESULT pos = SendMessageW(control->window, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives -1 when nothing is selected. The position is also the entry number, so one
  // past the largest list is turned away before it reaches the load.
  if (pos < 0 || pos >= kFmPresetEntries) return 1;
  const auto data = static_cast<uint64_t>(SendMessageW(control->window, CB_GETITEMDATA, static_cast<WPARAM>(pos), 0));
  // Picking the entry the control already names ends here, so the current settings are not
  // replaced by a fresh load of the same entry.
  if (data == ItemGetControlValue(ctx, control)) return 1;
  UlistPresetSnapshot(ctx, nullptr, kUlistSnapshotFree);
  UlistLoadPresetByIndex(ctx, static_cast<int>(pos));
  ItemSetControlValue(ctx, control, data);
  ChangeOnIconList(ctx);
  DlgReinitPresetChoices(ctx);
  DlgRefreshPage(ctx, page, 0);
  // Tells the property sheet, the parent of the page's window, that this page has changes to
  // apply.
  if (page->window)
    SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
  return 1;
}

LRESULT MaintenanceButton(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam) {
  ControlDef* list = MaintenanceList(ctx);
  const int applied = FmPresetGetNumber(ctx);
  // Hands the applied entry to dialog 1007 through the list's value. Entry 3 is stored as
  // kFmPresetFirst + 3, and the subtraction after the dialog turns the value back into 3.
  if (list) ItemSetControlValue(ctx, list, static_cast<uint64_t>(applied < 0 ? kFmPresetNone : kFmPresetFirst + applied));
  UlistLoadPresetByIndex(ctx, applied);
  ChangeOnIconList(ctx);
  // These buttons carry their page's node, which opens nothing: what gives
  // them rules of their own is a setting.
  FmRunButtonOrDialog(ctx, page, control, wParam, lParam, control->item, kPageMaintenance);
  // The dialog's result is read from the list's setting, not from its window. Without a list the
  // entry applied before is used.
  int n = list ? static_cast<int>(ItemGetControlValue(ctx, list)) - kFmPresetFirst : applied;
  // A value that names no entry falls back to entry 0: with five entries, 0 to 4 are kept and 5
  // becomes 0. So an entry is applied after this button even if none was before.
  if (n < 0 || n >= FmPresetCount(ctx)) n = 0;
  Apply(ctx, n);
  DlgReinitPresetChoices(ctx);
  DlgRefreshPage(ctx, page, 0);
  return 1;
}

// Change settings (2003): the nested sheet, told which save buttons to
// offer; entry 0 and read-only entries offer only "save as new".
LRESULT ChangeSettings(DrvContext* ctx, PageDef* page, ControlDef* control) {
  // Taken before the nested sheet opens, because a grown count is the only sign used below that a
  // new entry was saved.
  const int before = FmPresetCount(ctx);
  const int applied = FmPresetGetNumber(ctx);
  if (FmPresetIsEntryWritable(ctx, applied))
    CtxAddChangeFlags(ctx, before >= kFmPresetEntries ? kChangeExtraOverwrite : kChangeExtraOverwrite | kChangeExtraNew);
  else
    CtxAddChangeFlags(ctx, kChangeExtraNew);
  ControlDef* icons = CtxFindControlByDlgId(ctx, page, kIconList);
  if (applied < 0 && icons) DlgRunTransacts(ctx, page, icons->node, icons->postCommand);
  if (DlgRunSubDialog(ctx, 16, 1003, page->window) == IDCANCEL) {
    const auto wm = static_cast<int>(ItemGetRaw(ctx, kItemWmId, nullptr));
    const auto kind = ItemGetRaw(ctx, kItemWmKind, nullptr);
    // After a cancel the watermark selection is checked against the list as it now stands. With
    // four watermarks the numbers 0 to 3 stay selected, and those from 1 up are loaded again if
    // their kind is 1 to 3; number 4 clears both the selection and the id.
    if (ItemGetRaw(ctx, kItemSelectWatermark, nullptr) && wm >= 0 && wm < UlistGetWatermarkCount(ctx)) {
      if (kind >= 1 && kind <= 3 && wm) UlistLoadWatermarkByIndex(ctx, wm);
    } else {
      ItemSetRaw(ctx, kItemSelectWatermark, 0);
      ItemSetRaw(ctx, kItemWmId, 0);
    }
  }
  const int now = FmPresetCount(ctx);
  // Exactly one more entry means that one was saved as new, and it stands last: going from 5 to 6
  // applies entry 5. Otherwise the applied entry is left alone.
  if (now == before + 1) Apply(ctx, now - 1);
  if (control->window) InvalidateRect(control->window, nullptr, TRUE);
  return 1;
}

LRESULT PresetPageControl(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam,
                          LPARAM lParam) {
  const WORD id = IdOf(control);
  if (id == kIconList) {
    // The menu's commands are turned into clicks on the matching buttons and posted, so they run
    // after this message is done and take the same path as a real click: ChangeSettings for 2003,
    // MaintenanceButton for 2002.
    if (msg == WM_COMMAND && (LOWORD(wParam) == kMenuChange || LOWORD(wParam) == kMenuMaintenance))
      PostMessageW(page->window, WM_COMMAND, LOWORD(wParam) == kMenuChange ? kButtonChange : kButtonMaintenance, 0);
    if (msg == WM_LBUTTONDBLCLK) {
      HWND change = page->window ? GetDlgItem(page->window, kButtonChange) : nullptr;
      // A double click counts as the change button only while that button is enabled, so it cannot
      // get round a disabled one.
      if (change && IsWindowEnabled(change))
        PostMessageW(page->window, WM_COMMAND, MAKEWPARAM(kButtonChange, BN_CLICKED), reinterpret_cast<LPARAM>(change));
    }
    return 0;
  }
  // From here on only the control's own command matters. That of 2002 does not get this far,
  // because FmPresetDialogHook gives it to MaintenanceButton first.
  if (!OwnCommand(control, msg, wParam)) return 0;
  if (id == kButtonDefault) {
    Apply(ctx, 0);
    DlgReinitPresetChoices(ctx);
    DlgRefreshPage(ctx, page, 0);
    // The 0 leaves the click to the framework as well, unlike the branches that return 1.
    return 0;
  }
  if (id == kButtonChange) return ChangeSettings(ctx, page, control);
  if (id == kButtonUtility && TblIsSwitchOn(ctx, 1, nullptr)) {
    // The notification library's capability first, so the utility sees it.
    NotifQueryPrinter(ctx, 1);
    CtlDispatchCommand(ctx, page, control, wParam, lParam);
    return 1;
  }
  return 0;
}

// ---- The save dialog 1032 ------------------------------------------------------------------

void SaveDialogInit(DrvContext* ctx) {
  WCHAR name[64] = {};
  ItemGetTextN(ctx, ItemFind(ctx, kItemPresetName), name, 64);
  // The proposed name is left as it is unless an entry already has it; only then is the prefix put
  // in front.
  if (FmPresetFindByName(ctx, name, FmPresetGetNumber(ctx)) < 0) return;
  WCHAR text[kUlistPathUnits] = {};
  ResLoadString(ctx, kStringSavePrefix, text, 128, 1);
  const size_t n = std::char_traits<char16_t>::length(text);
  // The copy is limited to the room the prefix leaves in the buffer.
  SfileCopyText(text + n, name, kUlistPathUnits - n);
  ItemSetText(ctx, ItemFind(ctx, kItemPresetName), text);
}

// OK: 0 lets the dialog close with rdmPresetNo naming what the sheet's save
// button writes; 1 keeps it open after a message.
LRESULT SaveDialogOk(DrvContext* ctx, PageDef* page) {
  WCHAR name[64] = {};
  HWND edit = page->window ? GetDlgItem(page->window, kSaveNameEdit) : nullptr;
  // The window's text is preferred as what the user sees now; the stored text serves only when
  // there is no edit window. Either way the name is held in 64 units, terminator included.
  if (edit)
    GetWindowTextW(edit, name, 64);
  else
    ItemGetTextN(ctx, ItemFind(ctx, kItemPresetName), name, 64);
  const int applied = FmPresetGetNumber(ctx);
  int n = FmPresetFindByName(ctx, name, applied);
  UINT refusal = 0;
  // With entry 3 applied, an unknown name or entry 3's own name gives n = 3, so that entry is
  // written, while the name of entry 5 is refused. With none applied, an unknown name leaves n at
  // -1 for a new entry, and the name of entry 5 gives 5 once the user agrees.
  if (applied >= 0) {
    if (n < 0) n = applied;
    else if (n != applied) refusal = kMsgNameTaken;
  }
  if (!refusal && n < 0 && FmPresetCount(ctx) >= kFmPresetEntries) refusal = kMsgListFull;
  if (!refusal && n >= 0 && !FmPresetIsEntryWritable(ctx, n)) refusal = kFmPresetNotWritable;
  // Asked only after the refusals have been worked out, so the user is not asked to confirm an
  // overwrite that would then be turned down.
  if (!refusal && n > 0 && applied < 0 && Warn(ctx, page->window, kMsgOverwriteOther, MB_YESNO) == IDNO) {
    FocusControl(page->window, kSaveNameEdit);
    return 1;
  }
  if (refusal) {
    Warn(ctx, page->window, refusal);
    FocusControl(page->window, kSaveNameEdit);
    return 1;
  }
  FmPresetSetNumber(ctx, n);
  return 0;
}

LRESULT SaveDialogHook(DrvContext* ctx, PageDef* page, UINT msg, WPARAM wParam) {
  // The request flag is cleared as it is acted on, so the applied number is dropped once per
  // request. Were it left set, each later message would drop the number again, including the one
  // SaveDialogOk has just chosen.
  if (CtxGetChangeFlags(ctx) & kChangeSaveRequest) {
    FmPresetSetNumber(ctx, -1);
    CtxClearChangeFlags(ctx, kChangeSaveRequest);
  }
  if (msg == WM_INITDIALOG) {
    SaveDialogInit(ctx);
    return 0;
  }
  if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) return SaveDialogOk(ctx, page);
  return 0;
}

// ---- The maintenance dialog 1007 ------------------------------------------------------------

int Selection(ControlDef* list) {
  // LB_GETCURSEL gives -1 for no selection, the same value as for a missing list, so callers need
  // only one test.
  return list && list->window ? static_cast<int>(SendMessageW(list->window, LB_GETCURSEL, 0, 0)) : -1;
}

void SelectInList(ControlDef* list, int pos) {
  // LB_SETCURSEL sends no selection notification, so callers have to bring the list's setting and
  // the edits in line themselves.
  if (list && list->window) SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(pos), 0);
}

// "select": entry `pos` loaded and named by the list's setting.
LRESULT SelectEntry(DrvContext* ctx, PageDef* page, ControlDef* list, int pos) {
  // This does not move the list's own selection; callers do that with SelectInList beforehand.
  UlistLoadPresetByIndex(ctx, pos);
  if (list) {
    ItemSetControlValue(ctx, list, static_cast<uint64_t>(kFmPresetFirst + pos));
    DlgChangeOption(ctx, page, list, 0, 0);
  }
  DlgRefreshPage(ctx, page, 1);
  return 1;
}

// "show": the selected entry's name and comment in the edits.
LRESULT ShowEntry(DrvContext* ctx, PageDef* page, ControlDef* list, int full) {
  // The entry comes from the list window, so a caller that changes the selection must do so before
  // it calls this.
  const int pos = Selection(list);
  WCHAR text[1025];
  FmPresetReadEntryText(ctx, pos, kFmPresetNamePart, text, 1025);
  // The text goes to the control's stored text as well as to the window, because CheckNameEmpty
  // and TextCommand read the stored one.
  ItemSetControlText(ctx, kNameEdit, text);
  if (page->window) SetDlgItemTextW(page->window, kNameEdit, text);
  FmPresetReadEntryText(ctx, pos, kFmPresetCommentPart, text, 1025);
  ItemSetControlText(ctx, kCommentEdit, text);
  if (page->window) SetDlgItemTextW(page->window, kCommentEdit, text);
  DlgRefreshPage(ctx, page, full);
  return 1;
}

// Whether the name edit's empty text stops a write (message 10031 when
// the user was typing the name).
int CheckNameEmpty(DrvContext* ctx, PageDef* page, ControlDef* list, int pos) {
  WCHAR name[64] = {};
  ItemGetControlText(ctx, kNameEdit, name);
  // Feature bit 20: a write not typed in the name edit only asks whether
  // there is a name.
  if (TblIsFeatureBit(20) && ctx->work->lastCommandId != kNameEdit) return name[0] ? 0 : 1;
  if (name[0]) return 0;
  Warn(ctx, page->window, kMsgNameEmpty);
  FocusControl(page->window, kNameEdit);
  SelectInList(list, pos);
  return 1;
}

LRESULT MoveCommand(DrvContext* ctx, PageDef* page, ControlDef* list, bool up) {
  const int cur = Selection(list);
  const int count = list && list->window ? static_cast<int>(SendMessageW(list->window, LB_GETCOUNT, 0, 0)) : 0;
  // At either end the target stays on the current entry: with five entries, moving 4 down gives 4,
  // and the next line then ends the command.
  const int target = up ? (cur > 0 ? cur - 1 : cur) : (cur < count - 1 ? cur + 1 : cur);
  // Entry 0 keeps its place. It cannot be moved, and entry 1 cannot go up past it, since its
  // target would be 0. No selection (-1) ends here too.
  if (target == cur || cur < 1 || target < 1) return 1;
  if (!FmPresetSwapEntries(ctx, cur, target)) return 1;
  DlgReinitPresetChoices(ctx);
  SelectInList(list, target);
  ItemSetControlValue(ctx, list, static_cast<uint64_t>(kFmPresetFirst + target));
  return ShowEntry(ctx, page, list, 0);
}

LRESULT DeleteCommand(DrvContext* ctx, PageDef* page, ControlDef* control, ControlDef* list) {
  const int pos = Selection(list);
  // Covers both no selection and entry 0, which is not deleted.
  if (pos < 1) return 1;
  if (control->node && DlgRunNodeAlert(ctx, page, control->node) != IDOK) return 1;
  if (!FmPresetDeleteEntry(ctx, pos)) return 1;
  DlgReinitPresetChoices(ctx);
  const int count = FmPresetCount(ctx);
  // The selection stays at the same number, now held by the following entry, or moves to the new
  // last one. Of five entries, deleting 2 selects 2, and deleting 4 leaves four entries and
  // selects 3.
  const int now = pos < count ? pos : count - 1;
  SelectInList(list, now);
  UlistLoadPresetByIndex(ctx, now);
  ItemSetControlValue(ctx, list, static_cast<uint64_t>(kFmPresetFirst + now));
  DlgChangeOption(ctx, page, list, 0, 0);
  return ShowEntry(ctx, page, list, 1);
}

LRESULT AddCommand(DrvContext* ctx, PageDef* page, ControlDef* control, ControlDef* list, WPARAM wParam,
                   LPARAM lParam) {
  if (FmPresetCount(ctx) >= kFmPresetEntries) return 1;
  // Reset so that a result left by an earlier dialog is not taken for this one's OK.
  ctx->work->lastModalResult = 0;
  // As the maintenance buttons, a setting gives it rules of its own.
  FmRunButtonOrDialog(ctx, page, control, wParam, lParam, control->item, kPageFileOpen);
  if (ctx->work->lastModalResult == 1) {
    const WCHAR* text = FmPresetLastFileName(ctx);
    const DWORD offset = FmPresetGetLastFileOffset(ctx);
    // In the common file dialog's layout a single file comes as one full path, so a backslash
    // stands before the name; with several files the folder ends in a null there. For C:\p\a.x the
    // offset is 5 and unit 4 is the backslash. The range test keeps the index between 0 and 1023.
    const bool single = text && offset > 0 && offset < 1025 && text[offset - 1] == u'\\';
    const int added = FmPresetAddFiles(ctx, text, offset);
    DlgReinitPresetChoices(ctx);
    // Only a single added file is loaded and selected, as the last entry. After several files the
    // selected entry is not changed here.
    if (single && added) {
      const int last = FmPresetCount(ctx) - 1;
      UlistLoadPresetByIndex(ctx, last);
      ItemSetControlValue(ctx, list, static_cast<uint64_t>(kFmPresetFirst + last));
      DlgChangeOption(ctx, page, list, 0, 0);
      SelectInList(list, last);
      // Set again after the option change, so that the setting ends up naming the new entry.
      ItemSetControlValue(ctx, list, static_cast<uint64_t>(kFmPresetFirst + last));
    }
  }
  DlgRefreshPage(ctx, page, 1);
  return 1;
}

LRESULT RefreshCommand(DrvContext* ctx, PageDef* page, ControlDef* control, ControlDef* list) {
  BidiQueryWithDialog(ctx, page->window);
  DlgUpdateTooltip(ctx, control, page->window, 0, 0);
  SetupRebuildPresetList(ctx, 1);
  // Looked for only after the rebuild, so that the new list is the one checked. A negative result
  // selects entry 0.
  int pos = FmPresetSelectDuplicateName(ctx, page->window, -1);
  if (pos < 0) pos = 0;
  DlgReinitPresetChoices(ctx);
  SelectInList(list, pos);
  FocusControl(page->window, kNameEdit, true);
  return SelectEntry(ctx, page, list, pos);
}

// Name and comment: stored as typed; on leaving the edit the entry is
// written, unless it may not be (entry 0, a read-only file: 10024 when the
// text differs from the entry's, so a new name that is not kept never
// stands in the edit unexplained).
LRESULT TextCommand(DrvContext* ctx, PageDef* page, ControlDef* control, ControlDef* list, WPARAM wParam,
                    LPARAM lParam) {
  const WORD code = HIWORD(wParam);
  if (code != EN_KILLFOCUS && code != EN_CHANGE) return 0;
  // Runs before the checks below, which read the control's stored text and would otherwise judge
  // the text from before this edit.
  CtlDispatchCommand(ctx, page, control, wParam, lParam);
  if (code != EN_KILLFOCUS) return 1;
  const int pos = Selection(list);
  // An empty name stops the write for entries from 1 up, also when it is the comment edit that is
  // left. Entry 0 skips this test and goes on to the writable test.
  if (pos < 0 || (pos > 0 && CheckNameEmpty(ctx, page, list, pos))) return 1;
  if (!FmPresetIsEntryWritable(ctx, pos)) {
    WCHAR typed[1025] = {}, stored[1025] = {};
    const int part = IdOf(control) == kNameEdit ? kFmPresetNamePart : kFmPresetCommentPart;
    ItemGetControlText(ctx, IdOf(control), typed);
    FmPresetReadEntryText(ctx, pos, part, stored, 1025);
    if (std::u16string_view(typed) != std::u16string_view(stored)) Warn(ctx, page->window, kFmPresetNotWritable);
    return 1;
  }
  UlistSavePresetByIndex(ctx, pos);
  return 1;
}

}  // namespace

LRESULT FmPresetMaintenanceHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam,
                                LPARAM lParam) {
  ControlDef* list = CtxFindControlByDlgId(ctx, page, kMaintenanceList);
  if (!control) {
    // A page-level message with the entry in wParam: the user is told that the name is taken and
    // is brought to that entry with the name edit focused.
    if (msg == kMsgSelectEntry) {
      Warn(ctx, page->window, kMsgNameTaken);
      FocusControl(page->window, kNameEdit);
      SelectInList(list, static_cast<int>(wParam));
      return SelectEntry(ctx, page, list, static_cast<int>(wParam));
    }
    return 0;
  }
  if (msg != WM_COMMAND || LOWORD(wParam) != IdOf(control)) return 0;
  switch (IdOf(control)) {
    case kMoveUp:
      return MoveCommand(ctx, page, list, true);
    case kMoveDown:
      return MoveCommand(ctx, page, list, false);
    case kDelete:
      return DeleteCommand(ctx, page, control, list);
    case kAddFile:
      return AddCommand(ctx, page, control, list, wParam, lParam);
    case kRefresh:
      return RefreshCommand(ctx, page, control, list);
    case kNameEdit:
    case kCommentEdit:
      return TextCommand(ctx, page, control, list, wParam, lParam);
    default:
      return 0;
  }
}

ZELT_FM_DIALOG(FmPresetDialogHook) {
  (void)state;
  if (!ctx || !ctx->work || !page) return 0;
  // Tested before the page branches because the save dialog is one of the targets, and its branch
  // below would otherwise take the message and not set the focus.
  if (msg == kMsgFocusRequest) {
    for (const auto& t : kFocusTargets)
      if (t.page == page->pageId) {
        FocusControl(page->window, t.control);
        return 1;
      }
    return 0;
  }
  if (page->pageId == kPageMaintenance) return FmPresetMaintenanceHook(ctx, page, control, msg, wParam, lParam);
  // The save dialog's work hangs on page-level messages alone; those offered with a control are
  // left to the framework.
  if (page->pageId == kPageSave) return control ? 0 : SaveDialogHook(ctx, page, msg, wParam);
  if (!control) {
    // A hidden-function gesture's deferred transacts on the preset page.
    if (page->pageId == kPagePresets && (CtxGetChangeFlags(ctx) & kChangeHiddenFunction)) {
      // The low word of the change flags carries the control's id: 0x200007D3 means control 2003.
      // The flag is cleared before the transacts run, so that a message arriving during them does
      // not start them again.
      const WORD id = LOWORD(CtxGetChangeFlags(ctx));
      CtxClearChangeFlags(ctx, kChangeHiddenFunction);
      if (ControlDef* c = CtxFindControlByDlgId(ctx, page, id)) DlgRunTransacts(ctx, page, c->node, c->postCommand);
    }
    return 0;
  }
  const WORD id = IdOf(control);
  if (Among(id, kChoices)) {
    if (msg == WM_INITDIALOG) return InitChoice(ctx, control);
    if (OwnCommand(control, msg, wParam)) return ChoiceCommand(ctx, page, control, wParam);
    return 0;
  }
  if (Among(id, kNameEdits)) {
    // Typing is left to the framework; only leaving the edit refreshes the preset choices, not
    // each character.
    if (!OwnCommand(control, msg, wParam) || HIWORD(wParam) != EN_KILLFOCUS) return 0;
    CtlDispatchCommand(ctx, page, control, wParam, lParam);
    DlgReinitPresetChoices(ctx);
    return 1;
  }
  if (Among(id, kMaintenanceButtons) && OwnCommand(control, msg, wParam))
    return MaintenanceButton(ctx, page, control, wParam, lParam);
  if (page->pageId == kPagePresets) return PresetPageControl(ctx, page, control, msg, wParam, lParam);
  return 0;
}

uint64_t FmPresetDialogTakes() {
  // Must stay in step with the messages the hook and its helpers test for: a new case above needs
  // its bit here.
  return FmTakeBit(WM_INITDIALOG) | FmTakeBit(WM_COMMAND) | FmTakeBit(WM_LBUTTONDBLCLK) | FmTakeBit(kMsgFocusRequest) |
         FmTakeBit(kMsgSelectEntry);
}
