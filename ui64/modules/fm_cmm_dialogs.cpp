// The colour module's dialog hook: the per-object matching dialog 4010 with
// its profile choice, the profile dialogs 4011 and 4012 with their browse
// button and the hook of the profile file dialog, the quality pages 1006,
// 1021, 1033 and the density dialog 4024.
#include <string>

#include "control_kinds.h"
#include "dialogs/dialog_change.h"
#include "dialogs/dialog_later.h"
#include "dialogs/dialog_proc.h"
#include "features/dialog_services.h"
#include "features/fm_cmm.h"
#include "features/fm_cmm_quality.h"
#include "features/fm_codes.h"
#include "fm_dialog_hooks.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "pictures/pictures.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/user_lists.h"
#include "subdialogs/subdialog.h"

namespace {

using Text = std::u16string;

constexpr WORD kPageUserIcm = 4010, kPageAddProfile = 4011, kPageChangeProfile = 4012;
constexpr WORD kPageFileReference = 4003, kPageQuality = 1006, kPageUserQuality = 1021;
constexpr WORD kPageSaveSet = 1033, kPageDensity = 4024;
constexpr WORD kControlChoice = 2256, kControlName = 2823, kControlFile = 2825, kControlBrowse = 2826;
constexpr WORD kControlAdd = 2827, kControlChange = 2829;
constexpr WORD kControlSetName = 2281, kControlSaveName = 2455, kControlSetIcon = 2457;
constexpr WORD kControlUseSet = 2133, kControlSetList = 2134, kControlSaveSet = 2136;
// The first radio's control stands for the whole group: its item's mapped value is compared with
// these ids to find the radio that is set.
constexpr WORD kPrintModeRadios[4] = {2122, 2126, 2127, 2128};
// The two values page 4003's flags take: the first only while a profile is being browsed for, the
// second put back afterwards.
constexpr WORD kPageFlagsProfiles = 0x4400, kPageFlagsReference = 0x400;
// A one-shot request: AddProfile sets it before opening 4011, and ProfileDialogHook empties the
// exchange texts and clears it when the dialog starts.
constexpr DWORD kChangeNewProfile = 0x10000000;
constexpr UINT kFocusRequest = WM_APP + 7;
constexpr UINT kMessageBadProfile = 10077;
// Control ids of the old-style Windows file dialog, as dlgs.h defines them: edt1 for the file
// name, lst2 for the folders, cmb1 for the file type.
constexpr int kNameField = 1152, kFolderList = 1121, kTypeCombo = 1136;
// Counts the terminator, so the longest path taken has 1,024 units.
constexpr size_t kPathUnits = 1025;
enum : WORD { kItemAdjustMode = 128, kItemAdjustObject = 129, kItemUseUserMacro = 176, kItemUserPrintMacro = 179 };
// One icon value for each of the eight sets: the value less 6137 is the set's index, so 6139 is
// set 2. DrawSet numbers its enabled bitmaps from the same base.
constexpr uint64_t kSetIconFirst = 6137, kSetIconLast = 6144;

// WM_COMMAND carries the id of its sender in the low word, so a control's branch runs only for its
// own command.
bool IsCommandFor(const ControlDef* control, WPARAM wParam) { return control && LOWORD(wParam) == control->controlId; }

void Focus(PageDef* page, WORD id) {
  if (page && page->window) SetFocus(GetDlgItem(page->window, id));
}

// ---- Dialog 4010 ----------------------------------------------------------------

// Lists the choice's values: every value the rules allow, and the listed
// profiles by their names (each loaded into the exchange texts).
void FillProfileChoice(DrvContext* ctx, ControlDef* choice) {
  HWND list = choice->window;
  if (list) SendMessageW(list, CB_RESETCONTENT, 0, 0);
  const OptionNode* node = choice->node;
  // The values from kFmCmmValueFirst on are profile slots: max of them are reserved, and only the
  // first count are in use.
  const int count = FmCmmGetProfileCount(ctx), max = FmCmmGetMaxProfiles(ctx);
  for (const BYTE* v = node ? MdlNodeValues(node) : nullptr; v; v = MdlValueNext(v)) {
    const WORD id = MdlValueId(v);
    if (!id) break;
    const bool profile = id >= kFmCmmValueFirst && id < kFmCmmValueFirst + max;
    // The rules are asked only about values that are not profiles; a profile slot is judged by
    // count alone.
    if (!profile && RuleIsExcluded(node, id, ctx)) continue;
    WCHAR text[261] = {};
    if (profile) {
      // The first unused slot ends the whole listing, not just this value. With count 3, slots 0
      // to 2 are listed and slot 3 stops the loop, so a value placed after the profile slots would
      // not be reached once a slot is free.
      if (id - kFmCmmValueFirst >= count) break;
      // This overwrites the exchange texts on each pass, so after the loop they belong to the last
      // profile listed, not to the selected one.
      FmCmmLoadProfileEntry(ctx, id - kFmCmmValueFirst);
      zplat::wstr::copy(text, 261, FmCmmExchangeText(ctx, kFmCmmName));
    } else {
      ResLoadString(ctx, id, text, 261, 1);
    }
    if (!list) continue;
    // The box may sort its entries, so the value id is attached at the index returned here, not at
    // a running count. A negative result means the entry was not added.
    const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (at >= 0) SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), id);
  }
  CtxBroadcastEvent(ctx, kFmEventCmmChanged, nullptr);
  if (choice->item) choice->item->state = (choice->item->state & ~kItemStateChangeMask) | kItemStateChanged;
}

// The add button: a button showing a feature runs its own rules (which open
// 4011 and send the add). One showing none has no transact, so the profile
// dialog runs here, starting empty, and only its OK adds the profile.
LRESULT AddProfile(DrvContext* ctx, PageDef* page, ControlDef* control) {
  // Returning 0 leaves a button with a node to the normal handling, which runs its rules.
  if (control->node || !page->window || !ctx->work) return 0;
  CtxAddChangeFlags(ctx, kChangeNewProfile);
  // Cleared first so that an answer left by an earlier dialog cannot pass for this one's OK.
  ctx->work->lastModalResult = 0;
  DlgRunSubDialog(ctx, 4, kPageAddProfile, page->window);
  // A refused or cancelled dialog leaves the request unread.
  CtxClearChangeFlags(ctx, kChangeNewProfile);
  if (ctx->work->lastModalResult) CtxDispatchCommand(ctx, BUILT_IN_FUNC_CMM_ADD_OK);
  return 1;
}

// The change button, likewise: a button showing a feature runs its rules.
// One showing none opens 4012 on the selected profile, a user profile only
// (a shipped one, or none selected, is not changed); only OK stores the
// typed name and file, and a cancel puts the selected profile's texts back
// into the exchange area.
LRESULT ChangeProfile(DrvContext* ctx, PageDef* page, ControlDef* control) {
  if (control->node || !page->window || !ctx->work) return 0;
  const int index = FmCmmSelectedProfileIndex(ctx);
  // Returns 1 because the click is dealt with even though nothing opens. With 3 shipped profiles
  // and 5 in all, only indexes 3 and 4 go on.
  if (index < FmCmmGetDefaultCount(ctx) || index >= FmCmmGetProfileCount(ctx)) return 1;
  // The edits of 4012 show the exchange texts, so the selected profile has to be in them before
  // the dialog opens.
  FmCmmLoadProfileEntry(ctx, index);
  ctx->work->lastModalResult = 0;
  DlgRunSubDialog(ctx, 4, kPageChangeProfile, page->window);
  // Typing in 4012 goes straight into the exchange texts, so a cancel has to load the profile
  // again to drop it.
  if (ctx->work->lastModalResult)
    CtxDispatchCommand(ctx, BUILT_IN_FUNC_CMM_EDIT_OK);
  else
    FmCmmLoadProfileEntry(ctx, index);
  return 1;
}

// Serves three controls of dialog 4010: the add and change buttons, and the profile choice, which
// is filled at the start and followed on each command.
LRESULT UserIcmHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (control && control->controlId == kControlAdd && msg == WM_COMMAND && IsCommandFor(control, wParam))
    return AddProfile(ctx, page, control);
  if (control && control->controlId == kControlChange && msg == WM_COMMAND && IsCommandFor(control, wParam))
    return ChangeProfile(ctx, page, control);
  if (!control || control->controlId != kControlChoice) return 0;
  if (msg == WM_INITDIALOG) {
    if (!control->item) return 0;
    FillProfileChoice(ctx, control);
    CtlRefreshControl(ctx, page, control);
    return 1;
  }
  if (msg == WM_COMMAND && IsCommandFor(control, wParam)) {
    // The command runs first, so that the index asked for next is the new selection's and the
    // exchange texts follow it.
    CtlDispatchCommand(ctx, page, control, wParam, lParam);
    FmCmmLoadProfileEntry(ctx, FmCmmSelectedProfileIndex(ctx));
    return 1;
  }
  return 0;
}

// ---- Dialogs 4011 and 4012 ----------------------------------------------------------

void Warn(DrvContext* ctx, HWND owner, UINT id) {
  // Needs ctx->work, whose printer name is the box's title; both callers test it beforehand.
  WCHAR text[kScratchUnits] = {};
  ResLoadString(ctx, id, text, kScratchUnits, 1);
  MessageBoxW(owner, text, ctx->work->printerName, MB_ICONWARNING | MB_OK);
}

// The add and change dialogs' OK take only a file that passes the header
// check, as the browse dialog's OK does: else 10077 and the dialog stays,
// so nothing is added or changed. An OK button showing a feature has the
// rules judge it instead (the framework runs that node's alerts), so the
// check is never asked twice.
bool RefuseBadFile(DrvContext* ctx, PageDef* page) {
  const ControlDef* ok = CtxFindControlByDlgId(ctx, page, IDOK);
  if ((ok && ok->node) || !ctx->work) return false;
  const WCHAR* file = FmCmmExchangeText(ctx, kFmCmmFile);
  // A missing file text is refused in the same way as a file that fails the check.
  if (file && ProfileHeaderCheck(file)) return false;
  Warn(ctx, page->window, kMessageBadProfile);
  return true;
}

LRESULT ProfileDialogHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam,
                          LPARAM lParam) {
  // Calls without a control concern the dialog as a whole: its OK and its start. Returning 1 for
  // OK holds the dialog open.
  if (!control) {
    if (msg == WM_COMMAND && LOWORD(wParam) == IDOK &&
        (page->pageId == kPageAddProfile || page->pageId == kPageChangeProfile))
      return RefuseBadFile(ctx, page) ? 1 : 0;
    // A new profile starts empty.
    if (msg == WM_INITDIALOG && (CtxGetChangeFlags(ctx) & kChangeNewProfile)) {
      FmCmmSetExchangeText(ctx, kFmCmmName, u"");
      FmCmmSetExchangeText(ctx, kFmCmmFile, u"");
      // The request is used up here; left set, it would also empty the texts of a profile opened
      // for changing.
      CtxClearChangeFlags(ctx, kChangeNewProfile);
    }
    return 0;
  }
  const WORD id = control->controlId;
  // Ties each edit to its exchange text; -1 means the control is neither edit.
  const int which = id == kControlName ? kFmCmmName : id == kControlFile ? kFmCmmFile : -1;
  if (which >= 0) {
    // The edits show the exchange texts and write back what is typed.
    if ((msg == WM_INITDIALOG || msg == WM_PAINT) && control->window) {
      const WCHAR* text = FmCmmExchangeText(ctx, which);
      WCHAR shown[kPathUnits] = {};
      GetWindowTextW(control->window, shown, static_cast<int>(kPathUnits));
      // Written only when the text differs. SetWindowTextW makes an edit send EN_CHANGE and
      // repaint, so an unconditional write on WM_PAINT would keep causing new paints and would
      // reset the caret while the user types.
      if (text && Text(shown) != text) SetWindowTextW(control->window, text);
      return 1;
    }
    if (msg == WM_COMMAND && IsCommandFor(control, wParam) && HIWORD(wParam) == EN_CHANGE && control->window) {
      WCHAR typed[kPathUnits] = {};
      GetWindowTextW(control->window, typed, static_cast<int>(kPathUnits));
      FmCmmSetExchangeText(ctx, which, typed);
      return 1;
    }
    return 0;
  }
  if (id == kControlBrowse && msg == WM_COMMAND && IsCommandFor(control, wParam)) {
    PageDef* files = CtxFindPage(ctx, kPageFileReference);
    // Page 4003 also serves another purpose, so the profile flags hold only while the dialog runs
    // and must be replaced on the way out.
    if (files) files->flags = kPageFlagsProfiles;
    if (control->node || files)
      FmRunButtonOrDialog(ctx, page, control, wParam, lParam, control->node, kPageFileReference);
    if (files) files->flags = kPageFlagsReference;
    // The edit is brought into line with the exchange text whatever the answer was; if the text
    // did not change, the same one is shown again.
    if (ControlDef* file = CtxFindControlByDlgId(ctx, page, kControlFile); file && file->window)
      SetWindowTextW(file->window, FmCmmExchangeText(ctx, kFmCmmFile));
    return 1;
  }
  return 0;
}

// ---- Page 1006 ----------------------------------------------------------------------

ControlDef* Control(DrvContext* ctx, PageDef* page, WORD id) { return page ? CtxFindControlByDlgId(ctx, page, id) : nullptr; }

// Gives LB_ERR, which is negative, both for no selection and for a missing list, so callers need
// only test the sign.
LRESULT SelectedSet(ControlDef* list) {
  return list && list->window ? SendMessageW(list->window, LB_GETCURSEL, 0, 0) : LB_ERR;
}

// The display name of the set `key` names, read the way UlistLoadQuality
// leaves it (wdmUserSetName's 33-byte ANSI round trip), with nothing
// loaded: painting opens no settings file and writes nothing.
void SetDisplayName(DrvContext* ctx, const WCHAR* key, WCHAR* out, size_t units) {
  out[0] = 0;
  // At most 40 units of the key are taken; with the 4 of "Name" and the terminator that makes 45,
  // which fits the 64.
  WCHAR nameKey[64];
  size_t n = 0;
  while (key[n] && n < 40) nameKey[n] = key[n], ++n;
  const WCHAR suffix[] = u"Name";
  for (size_t i = 0; suffix[i]; ++i) nameKey[n++] = suffix[i];
  nameKey[n] = 0;
  WCHAR read[261] = {};
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  // Without a settings file the name stays empty, as out was terminated at the top.
  if (!ini || !ini[0]) return;
  ProfGetString(UlistGetSection(ctx), nameKey, u"", read, 261, ini);
  char ansi[33] = {};
  // Only 32 of the 33 bytes are offered, and a name that does not fit may be left without a
  // terminator; the zero set next ends it.
  WideCharToMultiByte(CP_ACP, 0, read, -1, ansi, 32, nullptr, nullptr);
  ansi[32] = 0;
  MultiByteToWideChar(CP_ACP, 0, ansi, -1, out, static_cast<int>(units));
  out[units - 1] = 0;
}

// Draws one row of the set list: background, the set's bitmap, its name, then the focus frame. It
// returns 1 even when there is nothing to draw, as the message is handled.
LRESULT DrawSet(DrvContext* ctx, ControlDef* list, const DRAWITEMSTRUCT* d) {
  if (!d || !(d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS))) return 1;
  const bool disabled = list->window && !IsWindowEnabled(list->window);
  const bool selected = (d->itemState & ODS_SELECTED) != 0;
  RECT box = d->rcItem;
  // A pure focus change skips the repaint and touches only the frame below.
  if (d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    const int colour = disabled ? COLOR_BTNFACE : selected ? COLOR_HIGHLIGHT : COLOR_WINDOW;
    HBRUSH brush = CreateSolidBrush(GetSysColor(colour));
    FillRect(d->hDC, &box, brush);
    DeleteObject(brush);
    // An itemID of -1 is how Windows asks for the focus of an empty list; such a call, or a row
    // without data, gets no picture or name.
    if (d->itemData && d->itemID != static_cast<UINT>(-1)) {
      const int height = box.bottom - box.top;
      // The picture area is as wide as the row is high, plus 10: a row 32 high gives it 42, and
      // the name starts 2 further right.
      RECT picture{box.left, box.top, box.left + height + 10, box.bottom};
      // The row number selects the bitmap, so the rows must stay in set order: row 2 takes 6139,
      // or 6154 when the list is disabled.
      const WORD bitmap = static_cast<WORD>((disabled ? 6152 : 6137) + d->itemID);
      DlgDrawBitmap(ctx, nullptr, list, d->hDC, &picture, picture.left, picture.top,
                    reinterpret_cast<const void*>(static_cast<uintptr_t>(bitmap)), 0, 0);
      WCHAR key[64] = {}, name[64] = {};
      // The row's data is the id of a string resource that holds the set's key, not the name to
      // show.
      ResLoadString(ctx, static_cast<UINT>(d->itemData), key, 64, 0);
      SetDisplayName(ctx, key, name, 64);
      RECT text{picture.right + 2, box.top, box.right, box.bottom};
      SetBkMode(d->hDC, TRANSPARENT);
      SetTextColor(d->hDC, GetSysColor(disabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
      const int units = lstrlenW(name);
      SIZE size{};
      GetTextExtentPoint32W(d->hDC, name, units, &size);
      ExtTextOutW(d->hDC, text.left, text.top + (height - size.cy) / 2, ETO_CLIPPED, &text, name,
                  static_cast<UINT>(units), nullptr);
    }
  }
  // DrawFocusRect inverts pixels, so a second call at the same place removes the frame. That is
  // why a focus change draws whether the row gained or lost the focus, while a repainted row draws
  // only if it has it.
  if ((d->itemAction & ODA_FOCUS) || (d->itemState & ODS_FOCUS)) DrawFocusRect(d->hDC, &box);
  return 1;
}

LRESULT QualityPageHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!control) return 0;
  const WORD id = control->controlId;
  if (msg == WM_DRAWITEM && id == kControlSetList) return DrawSet(ctx, control, reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
  if (msg != WM_COMMAND || !IsCommandFor(control, wParam)) return 0;
  ControlDef* list = Control(ctx, page, kControlSetList);
  if (id == kControlUseSet) {
    const bool ticked = control->window && SendMessageW(control->window, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // The tick already matches the stored item, so nothing has changed, and returning 0 leaves the
    // command to the normal handling.
    if (ticked == (ItemGetRaw(ctx, kItemUseUserMacro, nullptr) == 1)) return 0;
    if (ticked) {
      // The selected set is loaded before the tick's own command is dispatched below; with no
      // selection, only the command runs.
      const LRESULT n = SelectedSet(list);
      if (n >= 0) UlistLoadQualityByIndex(ctx, static_cast<int>(n));
    } else {
      // The print mode the radio group holds takes its settings back.
      ControlDef* group = Control(ctx, page, kPrintModeRadios[0]);
      // The mapped value is the control id of the radio that is set. The fallback 0 matches none
      // of the four, so no transacts run.
      const uint64_t value = group && group->item ? ItemGetMappedValue(ctx, group->item) : 0;
      for (WORD radio : kPrintModeRadios)
        if (ControlDef* r = Control(ctx, page, radio); r && r->controlId == value)
          DlgRunTransacts(ctx, page, r->node, r->postCommand);
    }
    CtlDispatchCommand(ctx, page, control, wParam, lParam);
    CtxBroadcastEvent(ctx, kFmEventCmmChanged, nullptr);
    return 1;
  }
  if (id == kControlSetList && HIWORD(wParam) == LBN_SELCHANGE) {
    const LRESULT n = SelectedSet(control);
    if (n >= 0) {
      UlistLoadQualityByIndex(ctx, static_cast<int>(n));
      // The row's data doubles as the value of the list's item. A failed read gives LB_ERR, which
      // is negative, and leaves the item as it was.
      const LRESULT data = SendMessageW(control->window, LB_GETITEMDATA, static_cast<WPARAM>(n), 0);
      if (control->item && data > 0) ItemSetMappedValue(ctx, control->item, static_cast<uint64_t>(data));
      // The item already holds the new value at this point; the option change, the transacts and
      // the broadcast follow in that order.
      DlgChangeOption(ctx, page, control, 0, 0);
      DlgRunTransacts(ctx, page, control->node, control->postCommand);
      CtxBroadcastEvent(ctx, kFmEventCmmChanged, nullptr);
    }
    return 1;
  }
  if (id == kControlSaveSet) {
    const LRESULT n = SelectedSet(list);
    if (n < 0) return 1;
    // The selected set is loaded first, so the save dialog starts from its settings.
    UlistLoadQualityByIndex(ctx, static_cast<int>(n));
    // Either way the answer read below is the save dialog's.
    if (control->node) ctx->work->lastModalResult = 0;
    FmRunButtonOrDialog(ctx, page, control, wParam, lParam, control->node, kPageSaveSet);
    if (!ctx->work || !ctx->work->lastModalResult) return 1;
    DlgRunPostChangeCommand(ctx, BUILT_IN_FUNC_RATE);
    PageDef* save = CtxFindPage(ctx, kPageSaveSet);
    ControlDef* icon = Control(ctx, save, kControlSetIcon);
    const uint64_t value = icon && icon->item ? ItemGetMappedValue(ctx, icon->item) : 0;
    // An icon outside the eight sets names no set: nothing is saved.
    if (value < kSetIconFirst || value > kSetIconLast) return 1;
    // The target is the set whose icon was chosen in the save dialog, which need not be the one
    // selected in the list. Icon 6139 gives set 2, and the list's item then becomes 137.
    const int set = static_cast<int>(value - kSetIconFirst);
    if (list && list->item) ItemSetMappedValue(ctx, list->item, 135 + static_cast<uint64_t>(set));
    UlistSaveQualityByIndex(ctx, set);
    // DrawSet reads the names from the settings file while painting, so a redraw is enough to show
    // a new name.
    if (list && list->window) InvalidateRect(list->window, nullptr, TRUE);
    return 1;
  }
  return 0;
}

}  // namespace

// Names the messages the hook below and its helpers act on; a message newly handled there needs
// its bit here as well.
uint64_t FmCmmDialogTakes() {
  return FmTakeBit(WM_INITDIALOG) | FmTakeBit(WM_PAINT) | FmTakeBit(WM_COMMAND) | FmTakeBit(WM_DRAWITEM) |
         FmTakeBit(kFocusRequest);
}

// Sends each message to the code for its page. A result of 0 means the message was not taken here.
ZELT_FM_DIALOG(FmCmmDialogHook) {
  (void)state;
  if (!ctx || !page) return 0;
  const WORD id = page->pageId;
  // Handled ahead of the page switch because page 1033 has no case there: the focus request is all
  // this hook does for it.
  if (msg == kFocusRequest) {
    if (id == kPageUserQuality) Focus(page, kControlSetName);
    else if (id == kPageSaveSet) Focus(page, kControlSaveName);
    else return 0;
    return 1;
  }
  switch (id) {
    case kPageUserIcm:
      return UserIcmHook(ctx, page, control, msg, wParam, lParam);
    case kPageAddProfile:
    case kPageChangeProfile:
      return ProfileDialogHook(ctx, page, control, msg, wParam, lParam);
    case kPageQuality:
      return QualityPageHook(ctx, page, control, msg, wParam, lParam);
    case kPageUserQuality:
      if (msg == WM_INITDIALOG && !control) {
        const uint64_t mode = ItemGetRaw(ctx, kItemAdjustMode, nullptr);
        const uint64_t object = ItemGetRaw(ctx, kItemAdjustObject, nullptr);
        // Mode 0 runs the command for all objects together. Mode 1 adds the object, 0 to 2, to
        // BUILT_IN_FUNC_TEXT_R, which relies on those three codes being consecutive and in the
        // item's order. Other values run nothing.
        if (mode == 0)
          DlgRunPostChangeCommand(ctx, BUILT_IN_FUNC_ALL_R);
        else if (mode == 1 && object <= 2)
          DlgRunPostChangeCommand(ctx, static_cast<WORD>(BUILT_IN_FUNC_TEXT_R + object));
      }
      return 0;
    case kPageDensity:
      if (msg == WM_INITDIALOG && !control) DlgRunPostChangeCommand(ctx, BUILT_IN_FUNC_TONERSAVE_DENSITY_TYPE);
      return 0;
    default:
      return 0;
  }
}

// ---- The profile file dialog's hook ---------------------------------------------------

namespace {

// A longer text is cut to 1,024 units.
Text ItemText(HWND dlg, int id) {
  WCHAR text[kPathUnits] = {};
  GetDlgItemTextW(dlg, id, text, static_cast<int>(kPathUnits));
  return text;
}

Text ListText(HWND dlg, LRESULT index) {
  HWND list = GetDlgItem(dlg, kFolderList);
  const LRESULT len = list ? SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0) : LB_ERR;
  if (len < 0 || len >= static_cast<LRESULT>(kPathUnits)) return {};
  // LB_GETTEXTLEN leaves out the terminator but LB_GETTEXT writes it, so the string gets one unit
  // more and drops it afterwards. An index that fails, or a text too long for a path, gives an
  // empty string.
  Text t(static_cast<size_t>(len) + 1, u'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(t.data()));
  t.resize(static_cast<size_t>(len));
  return t;
}

// OK: the typed name made a full path (a drive or '\' start taken as it
// is), which must fit the 1,025-unit path and pass the header check; else
// 10077 and the dialog stays.
UINT_PTR BrowseOk(DrvContext* ctx, HWND dlg) {
  DlgClearFollowUpGuard(ctx, 0, 0, 0, 1);
  const Text name = ItemText(dlg, kNameField);
  // A name with wildcards is a filter, not a file: returning 0 lets the file dialog apply it, and
  // the answer stays untouched.
  if (name.find_first_of(u"*?") != Text::npos) return 0;
  Text path = name;
  if (!(name.size() > 1 && name[1] == u':') && !(!name.empty() && name[0] == u'\\')) {
    // Entry 0 of the folder list is the root with its backslash, and the entries down to the
    // selected one are the folders below it. With "c:\", "data", "icc", the third selected and
    // "a.icm" typed, the path becomes c:\data\icc\a.icm.
    path = ListText(dlg, 0);
    const LRESULT selected = SendDlgItemMessageW(dlg, kFolderList, LB_GETCURSEL, 0, 0);
    for (LRESULT i = 1; i <= selected; ++i) path += ListText(dlg, i) + u"\\";
    path += name;
  }
  if (path.size() >= kPathUnits || !ProfileHeaderCheck(path.c_str())) {
    Warn(ctx, dlg, kMessageBadProfile);
    return 1;
  }
  // The answer is set only once the file has passed; the 0 returned then lets the dialog carry out
  // its own OK.
  ctx->work->lastModalResult = 1;
  return 0;
}

}  // namespace

// The hook of the file dialog: it judges OK, records the answer in lastModalResult and applies a
// change of file type. Returning 1 keeps a message from the dialog's own handling, 0 passes it on.
UINT_PTR CALLBACK FmCmmBrowseHookProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
    auto* ctx = ofn ? reinterpret_cast<DrvContext*>(ofn->lCustData) : nullptr;
    // Only WM_INITDIALOG brings the OPENFILENAMEW, so the context from lCustData is kept in the
    // window for the messages that follow.
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(ctx));
    if (SysIsVistaOrLater())
      SetWindowLongPtrW(dialog, GWL_EXSTYLE, GetWindowLongPtrW(dialog, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_CONTEXTHELP));
    UlistRestoreClassWndProcs(nullptr, dialog);
    return 1;
  }
  if (msg == WM_HELP || msg == WM_CONTEXTMENU) return 1;
  auto* ctx = reinterpret_cast<DrvContext*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  // Messages that arrive before WM_INITDIALOG find no context stored and are passed on.
  if (msg != WM_COMMAND || !ctx || !ctx->work) return 0;
  switch (LOWORD(wParam)) {
    case IDOK:
      return BrowseOk(ctx, dialog);
    case IDCANCEL:
      DlgClearFollowUpGuard(ctx, 0, 0, 0, 1);
      ctx->work->lastModalResult = 0;
      return 0;
    case kTypeCombo:
      if (HIWORD(wParam) != CBN_SELCHANGE) return 0;
      // The new type is applied by putting the current page's filter into the name field and
      // pressing OK. That click comes back through this procedure, where BrowseOk lets a pattern
      // such as *.icm through to the dialog.
      SetDlgItemTextW(dialog, kNameField, DlgFileDialogFilter(CtxFindPage(ctx, ctx->currentPage)));
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      return 1;
    default:
      return 0;
  }
}
