// The watermark module's dialog side: the list of the edit page 1003 with
// its edit, new and delete buttons, the three stamp dialogs, the font
// choices of the text stamp, header/footer and copy-protect dialogs, and
// the header/footer dialog's layout.
#include "fm_wm_dialog.h"

#include <cstring>
#include <vector>

#include "control_kinds.h"
#include "dialogs/dialog_change.h"
#include "dialogs/dialog_later.h"
#include "dialogs/dialog_proc.h"
#include "features/fm_watermarks.h"
#include "fm_dialog_hooks.h"
#include "fm_font_dialog.h"
#include "settings/ctx_defaults.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"
#include "storage/data_folders.h"
#include "storage/user_lists.h"
#include "zplat/codepage.h"

namespace {

// Handles the messages of the watermark edit page, its stamp dialogs and the font controls of the
// header/footer and copy-protect dialogs. The hook at the end of the file routes by page id; a
// handler returns 1 when it has dealt with the message and 0 to let the framework go on. A
// position in the watermark list is also the slot number in storage, so list, item data and the
// slot setting must change together. The edit page passes requests to a stamp dialog through the
// change-flag word, which the dialog reads when it opens. Confirmed edits are saved to the slot
// afterwards, by the page.
constexpr WORD kPageEdit = 1003;
constexpr WORD kDlgTextStamp = 1022;
constexpr WORD kDlgImageStamp = 1023;
constexpr WORD kDlgMargins = 1024;
constexpr WORD kDlgOverlay = 1037;
constexpr WORD kDlgCopyProtect = 4017;

constexpr WORD kFontChoiceText = 2314;
constexpr WORD kDefaultText = 2330;
constexpr WORD kFontChoiceHF = 2647;
constexpr WORD kDefaultHF = 2357;
constexpr WORD kFontChoiceCopyProtect = 2948;
constexpr WORD kDefaultCopyProtect = 2973;

// The request bits sit above the low 16 bits, which carry the argument: a control id with this
// one, a title string id with the next. A new text stamp sends 0x20000000 + 2330, and the dialog
// gets 2330 back with & 0xFFFF.
constexpr DWORD kRunDefaultTransacts = 0x20000000;
constexpr DWORD kStampTitle = 0x2000000;

constexpr UINT kMsgFixedEntry = 10041;
constexpr UINT kMsgDeleteOverlay = 10029;
constexpr UINT kMsgDeleteNoOverlay = 10063;

// One stamp kind: its dialog, the control of its display name and its text
// or file edit.
struct StampKind {
  int kind;
  WORD dialog;
  WORD nameControl;
  UINT editTitle;      // the dialog title when an entry is edited
  WORD newButton;      // the page's new button
  WORD defaultButton;  // whose transacts a new entry starts from
};
// The first column is the value stored in the kind setting, so the numbers must stay as they are
// for slots already saved.
constexpr StampKind kKinds[] = {
    {1, kDlgTextStamp, 2310, 10381, kFmCtlWmNewText, kDefaultText},
    {2, kDlgImageStamp, 2339, 10382, kFmCtlWmNewImage, 2347},
    {3, kDlgOverlay, 2584, 10383, kFmCtlWmNewOverlay, 2581},
};
// The text fields blanked for a new entry: the three name controls from the table above and a
// second field for each dialog.
constexpr WORD kStampTexts[] = {2310, 2339, 2584, 2312, 2341, 2586};

// Returns null for a kind that is not in the table, which callers must test, since the kind comes
// from loaded settings.
const StampKind* KindOf(int kind) {
  for (const StampKind& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

HWND Window(DrvContext* ctx, PageDef* page, WORD id) {
  ControlDef* c = page ? CtxFindControlByDlgId(ctx, page, id) : nullptr;
  return c ? c->window : nullptr;
}

// Narrows to the low byte with its sign, so a stored 0xFF reads as -1 and matches no stamp kind.
int WmKind(DrvContext* ctx) { return static_cast<int>(static_cast<int8_t>(ItemGet(ctx, kFmItemWmKind, nullptr))); }
// Reads the low 16 bits as a signed number: 0xFFFF becomes -1, which Delete turns into slot 0 and
// the combo box takes as no selection.
int WmId(DrvContext* ctx) { return static_cast<int16_t>(static_cast<WORD>(ItemGet(ctx, kFmItemWmId, nullptr))); }

// Returns the id of the pressed button. The text goes through the shared scratch buffer, so
// nothing else may be kept there across this call.
int ShowMessage(DrvContext* ctx, PageDef* page, UINT id, UINT buttons) {
  WCHAR* text = ctx->work->scratch;
  // Emptied first, so that a string load that writes nothing does not show what an earlier user
  // left in the scratch buffer.
  text[0] = 0;
  ResLoadString(ctx, id, text, kScratchUnits, 1);
  return MessageBoxW(page ? page->window : nullptr, text, PdataGetPrinterName(ctx), MB_ICONWARNING | buttons);
}

// The display name of the loaded slot, by its kind.
void SlotName(DrvContext* ctx, WCHAR* out, size_t units) {
  const StampKind* k = KindOf(WmKind(ctx));
  out[0] = 0;
  if (!k) {
    // Ten characters and the terminator, copied without a look at `units`: a caller must offer
    // room for at least 11.
    std::memcpy(out, u"read error", 11 * sizeof(WCHAR));
    return;
  }
  WCHAR text[kScratchUnits] = {};
  ItemGetControlText(ctx, k->nameControl, text);
  text[kScratchUnits - 1] = 0;
  size_t n = 0;
  // Stops one unit early to keep room for the terminator; a longer name is cut.
  while (n + 1 < units && text[n]) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
}

// Sets the data of each entry to its own position. Deleting entry 3 moves entry 4 up with its old
// data 4, so this has to follow a delete or an insert.
void Renumber(HWND choice) {
  const LRESULT count = SendMessageW(choice, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) SendMessageW(choice, CB_SETITEMDATA, static_cast<WPARAM>(i), i);
}

// The change marks and dirty flag of the settings, kept across a trial
// load: a pop with restore clears them, and a refresh still pending would
// be lost.
struct KeptMarks {
  int32_t dirty = 0;
  std::vector<uint8_t> marks;
};

KeptMarks KeepMarks(DrvContext* ctx) {
  KeptMarks k;
  k.dirty = ctx->work->dirty;
  ContextItem* rows = ctx->items ? TableRows<ContextItem>(ctx->items) : nullptr;
  if (!rows) return k;
  k.marks.resize(ctx->items->count);
  // Keeps just the change bits; the other state bits are not part of what is put back.
  for (size_t i = 0; i < k.marks.size(); ++i) k.marks[i] = static_cast<uint8_t>(rows[i].state & kItemStateChangeMask);
  return k;
}

void PutMarksBack(DrvContext* ctx, const KeptMarks& k) {
  ctx->work->dirty = k.dirty;
  ContextItem* rows = ctx->items ? TableRows<ContextItem>(ctx->items) : nullptr;
  if (!rows) return;
  // Rows are matched by index and bounded by both sizes, so a table whose count differs from the
  // saved one is not overrun. Bits outside the mask keep their present value.
  for (size_t i = 0; i < k.marks.size() && i < ctx->items->count; ++i)
    rows[i].state = (rows[i].state & ~kItemStateChangeMask) | k.marks[i];
}

// Fills the watermark choice with every slot's name, loading each slot on a
// snapshot that is then restored.
void FillChoice(DrvContext* ctx, ControlDef* choice) {
  HWND list = choice->window;
  if (!list) return;
  const int count = UlistGetWatermarkCount(ctx);
  // Taken before the snapshot, since the pop below clears the marks that must survive.
  const KeptMarks kept = KeepMarks(ctx);
  const int depth = CtxSnapshotDepth(ctx);
  CtxPushSnapshot(ctx);
  // Without a snapshot the trial loads would overwrite the settings.
  if (CtxSnapshotDepth(ctx) != depth + 1) return;
  WCHAR name[kScratchUnits];
  for (int i = 0; i < count; ++i) {
    UlistLoadWatermarkByIndex(ctx, i);
    ItemSet(ctx, kFmItemWmId, static_cast<uint64_t>(i));
    SlotName(ctx, name, kScratchUnits);
    const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (at >= 0) SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), at);
  }
  // The order matters: the pop brings back the user's settings, then the marks go back on top of
  // them. The selection comes last because only now does the slot setting hold the user's value
  // again and not the last slot tried.
  CtxPopSnapshot(ctx, 1);
  PutMarksBack(ctx, kept);
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(WmId(ctx)), 0);
}

// Loads slot `slot` and makes it the choice's setting.
void LoadSlot(DrvContext* ctx, int slot) {
  UlistLoadWatermarkByIndex(ctx, slot);
  ItemSet(ctx, kFmItemWmId, static_cast<uint64_t>(slot));
}

LRESULT Delete(DrvContext* ctx, PageDef* page, HWND choice) {
  const LRESULT sel = SendMessageW(choice, CB_GETCURSEL, 0, 0);
  // No selection comes back as -1 and ends here too, with the same message as one of the fixed
  // entries.
  if (sel < kFmWmFixedEntries) {
    ShowMessage(ctx, page, kMsgFixedEntry, MB_OK);
    return 1;
  }
  HWND overlay = Window(ctx, page, kFmCtlWmNewOverlay);
  // The wording of the question depends on whether the page shows its overlay button.
  const UINT ask = overlay && IsWindowVisible(overlay) ? kMsgDeleteOverlay : kMsgDeleteNoOverlay;
  if (ShowMessage(ctx, page, ask, MB_OKCANCEL) != IDOK) return 1;
  // The list in the ini goes first: an entry the storage refused to delete
  // stays listed.
  if (UlistDeleteWatermark(ctx, static_cast<int>(sel)) != 0) return 1;
  SendMessageW(choice, CB_DELETESTRING, static_cast<WPARAM>(sel), 0);
  Renumber(choice);
  int i = WmId(ctx);
  // After the last of four entries (slot 3) is deleted, three remain and 3 is out of range, so
  // slot 0 is taken. If a middle entry goes, the same number now means the entry that moved up.
  if (i < 0 || i >= SendMessageW(choice, CB_GETCOUNT, 0, 0)) i = 0;
  LoadSlot(ctx, i);
  SendMessageW(choice, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
  InvalidateRect(choice, nullptr, TRUE);
  // The watermark is switched off after a delete, so that the entry now selected is not printed
  // unasked; the refresh below brings the tick box in line.
  ItemSetRaw(ctx, kFmItemWmOn, 0);
  PageDef* edit = CtxFindPage(ctx, kPageEdit);
  if (ControlDef* on = edit ? CtxFindControlByDlgId(ctx, edit, kFmCtlWmOn) : nullptr) CtlRefreshControl(ctx, edit, on);
  return 1;
}

// Runs a stamp dialog; 1 when it was confirmed.
int RunStamp(DrvContext* ctx, PageDef* page, WORD dialog) {
  // Cleared before the dialog runs, so that a result left by an earlier dialog is not taken as a
  // confirmation.
  ctx->work->lastModalResult = 0;
  DlgRunSubDialog(ctx, 4, dialog, page->window);
  return ctx->work->lastModalResult != 0 ? 1 : 0;
}

// Serves the edit button and the three new buttons. Both paths run the stamp dialog on the live
// settings, bring the list text up to date, and meet at the common save below. It returns 0 only
// for a button that belongs to no stamp kind.
LRESULT EditOrNew(DrvContext* ctx, PageDef* page, WORD button, HWND choice) {
  LRESULT sel = SendMessageW(choice, CB_GETCURSEL, 0, 0);
  LRESULT count = SendMessageW(choice, CB_GETCOUNT, 0, 0);
  int confirmed = 0;
  WCHAR name[kScratchUnits];
  if (button == kFmCtlWmEdit) {
    // An edit needs an entry to edit: without a selection there is no slot
    // to write back (the dialog would add a duplicate past the list).
    if (count <= 0 || sel < 0) return 1;
    if (TblIsSwitchOn(ctx, 2, nullptr)) ItemSetRaw(ctx, kFmItemValidDefaultStamp, 1);
    // The dialog follows the kind of the loaded slot, not the list selection. This relies on the
    // slot having been loaded when the selection changed.
    const StampKind* k = KindOf(WmKind(ctx));
    if (!k) {
      ctx->work->lastModalResult = 0;
      return 1;
    }
    CtxAddChangeFlags(ctx, kStampTitle + k->editTitle);
    confirmed = RunStamp(ctx, page, k->dialog);
    if (confirmed) {
      SlotName(ctx, name, kScratchUnits);
      // A combo box cannot change the text of an entry, so it is removed and inserted again at the
      // same position, which keeps its slot number. The delete also loses the selection, which the
      // common part sets again.
      SendMessageW(choice, CB_DELETESTRING, static_cast<WPARAM>(sel), 0);
      SendMessageW(choice, CB_INSERTSTRING, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(name));
    }
  } else {
    // A full list takes no new entry, whatever enabled the button.
    if (count >= kFmWmMaxEntries) return 1;
    const StampKind* k = nullptr;
    for (const StampKind& s : kKinds)
      if (s.newButton == button) k = &s;
    if (!k) return 0;
    if (button == kFmCtlWmNewText && TblIsSwitchOn(ctx, 2, nullptr)) ItemSetRaw(ctx, kFmItemValidDefaultStamp, 0);
    CtxAddChangeFlags(ctx, kRunDefaultTransacts + k->defaultButton);
    confirmed = RunStamp(ctx, page, k->dialog);
    if (confirmed) {
      // Must come before SlotName, which picks the name control by the kind setting.
      ItemSet(ctx, kFmItemWmKind, static_cast<uint64_t>(k->kind));
      SlotName(ctx, name, kScratchUnits);
      sel = SendMessageW(choice, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      SendMessageW(choice, CB_SETCURSEL, static_cast<WPARAM>(sel), 0);
      // Counts the new entry, so that the first one in an empty list (0 becomes 1) passes the test
      // below and is saved.
      ++count;
    }
  }
  // A cancelled dialog or a failed insert (negative `sel`) saves nothing. The slot setting is set
  // before the save, so both name the same slot.
  if (count > 0 && confirmed && sel >= 0) {
    ItemSet(ctx, kFmItemWmId, static_cast<uint64_t>(sel));
    SendMessageW(choice, CB_SETCURSEL, static_cast<WPARAM>(sel), 0);
    UlistSaveWatermarkByIndex(ctx, static_cast<int>(sel));
    // The entry inserted or added above has no position in its item data yet.
    Renumber(choice);
  }
  // Repainted after a cancelled dialog too; the early returns above do not come here.
  for (WORD id : {kFmCtlWmEdit, kFmCtlWmNewText, kFmCtlWmNewImage, kFmCtlWmNewOverlay})
    if (HWND w = Window(ctx, page, id)) InvalidateRect(w, nullptr, TRUE);
  return 1;
}

// WM_INITDIALOG of a stamp dialog: the requests the page left in the
// change-flag word.
void OpenStampDialog(DrvContext* ctx, PageDef* page) {
  // Read once before anything is cleared, because the low word is still needed as the argument. If
  // both requests are set, the one for a new entry wins and the title stays pending.
  const DWORD flags = CtxGetChangeFlags(ctx);
  if (flags & kRunDefaultTransacts) {
    CtxClearChangeFlags(ctx, kRunDefaultTransacts);
    ControlDef* button = CtxFindControlByDlgId(ctx, page, static_cast<WORD>(flags & 0xFFFF));
    // Runs the default button's transacts as the starting values. The texts are blanked and the
    // font name set after this, or the defaults would overwrite them.
    if (button && button->node) DlgRunTransacts(ctx, page, button->node, 0);
    for (WORD id : kStampTexts) ItemSetControlText(ctx, id, u"");
    LOGFONTW lf{};
    // A new stamp starts with the face of the dialog's own font. A window that uses the system
    // font returns null here, and the font name then stays as the transacts left it.
    HFONT font = page->window ? reinterpret_cast<HFONT>(SendMessageW(page->window, WM_GETFONT, 0, 0)) : nullptr;
    if (font && GetObjectW(font, sizeof lf, &lf) == static_cast<int>(sizeof lf)) {
      lf.lfFaceName[LF_FACESIZE - 1] = 0;
      ItemSetText(ctx, ItemFind(ctx, kFmItemWmFontName), lf.lfFaceName);
    }
  } else if (flags & kStampTitle) {
    CtxClearChangeFlags(ctx, kStampTitle);
    WCHAR title[kScratchUnits] = {};
    if (ResLoadString(ctx, flags & 0xFFFF, title, kScratchUnits, 1) > 0 && title[0] && page->window)
      SetWindowTextW(page->window, title);
  }
  // Done for new and edited entries alike and after the transacts, so the kind setting agrees with
  // the open dialog whatever ran before.
  for (const StampKind& k : kKinds)
    if (k.dialog == page->pageId) ItemSet(ctx, kFmItemWmKind, static_cast<uint64_t>(k.kind));
}

// ---- Font choices ---------------------------------------------------------------

// The position of `face` in the choice (exact compare), or -1.
LRESULT FindFace(HWND list, const WCHAR* face) {
  const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
  WCHAR text[LF_FACESIZE + 1];
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT len = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    // The buffer has 33 units, so 32 characters and the terminator still fit; a longer entry is
    // passed over, not cut.
    if (len < 0 || len > LF_FACESIZE) continue;
    text[0] = 0;
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    text[LF_FACESIZE] = 0;
    // One unit more than the entry's length takes in the terminator. Without it the entry "Arial"
    // would match the face "Arial Black".
    if (std::char_traits<char16_t>::compare(text, face, static_cast<size_t>(len) + 1) == 0) return i;
  }
  return -1;
}

// Selects position `pos` and sets both settings from it.
void TakePosition(DrvContext* ctx, ControlDef* choice, WORD faceSetting, LRESULT pos) {
  WCHAR text[LF_FACESIZE + 1] = {};
  const LRESULT len = SendMessageW(choice->window, CB_GETLBTEXTLEN, static_cast<WPARAM>(pos), 0);
  // An entry that cannot be read, or is too long, leaves both the selection and the settings as
  // they were.
  if (len < 0 || len > LF_FACESIZE) return;
  SendMessageW(choice->window, CB_GETLBTEXT, static_cast<WPARAM>(pos), reinterpret_cast<LPARAM>(text));
  text[LF_FACESIZE] = 0;
  // Setting the selection from code sends no CBN_SELCHANGE, so the two settings have to be written
  // here: the position to the control's own item, if it has one, and the name to the face setting.
  SendMessageW(choice->window, CB_SETCURSEL, static_cast<WPARAM>(pos), 0);
  if (choice->item) ItemWriteValue(ctx, choice->item, static_cast<uint64_t>(pos));
  ItemSetText(ctx, ItemFind(ctx, faceSetting), text);
}

// Selects `face`, else the default face, else the first listed one; an
// empty list keeps the face setting and selects nothing.
void SelectFace(DrvContext* ctx, ControlDef* choice, WORD faceSetting, const WCHAR* face) {
  HWND list = choice->window;
  const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
  if (count <= 0) {
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return;
  }
  // A null or empty face skips the search and goes straight to the default face.
  LRESULT pos = face && face[0] ? FindFace(list, face) : -1;
  if (pos < 0) {
    WCHAR fallback[LF_FACESIZE + 1] = {};
    CtxDefaultFontName(ctx, fallback);
    fallback[LF_FACESIZE] = 0;
    pos = FindFace(list, fallback);
  }
  // If the default face is not listed either, position 0 is used; the list is known not to be
  // empty by now.
  TakePosition(ctx, choice, faceSetting, pos < 0 ? 0 : pos);
}

// The face a text setting holds, as UTF-16.
void FaceOf(DrvContext* ctx, WORD faceSetting, WCHAR* out) {
  // `out` must hold LF_FACESIZE + 1 units. It is cleared first, so a missing item yields an empty
  // face.
  std::memset(out, 0, (LF_FACESIZE + 1) * sizeof(WCHAR));
  ContextItem* item = ItemFind(ctx, faceSetting);
  if (item) ItemGetTextN(ctx, item, out, LF_FACESIZE + 1);
  out[LF_FACESIZE] = 0;
}

// The locked face: at most the setting's 32 bytes of 8-bit text, whole
// characters only (a lead byte whose trail lies past them is dropped).
void LockedFace(DrvContext* ctx, WORD faceSetting, WCHAR* out) {
  std::memset(out, 0, (LF_FACESIZE + 1) * sizeof(WCHAR));
  ContextItem* item = ItemFind(ctx, faceSetting);
  const BYTE* bytes = item ? ItemLockDefaultFieldPtr(ctx, item) : nullptr;
  if (!bytes) return;
  const int size = ItemSize(item) < 32 ? ItemSize(item) : 32;
  int n = 0;
  while (n < size && bytes[n]) {
    if (IsDBCSLeadByte(bytes[n])) {
      // With 31 single-byte characters and a lead byte at index 31, n + 1 is 32, the loop ends and
      // 31 bytes are converted. A lead byte followed by a zero is dropped the same way.
      if (n + 1 >= size || !bytes[n + 1]) break;
      n += 2;
    } else {
      ++n;
    }
  }
  // With an explicit byte count no terminator is written; the cleared buffer supplies it.
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes), n, out, LF_FACESIZE);
  out[LF_FACESIZE] = 0;
}

// Emptying the list before the fill matters because the fill only appends. A WM_COMMAND of the
// choice counts as handled even when the selection did not change.
LRESULT FontChoice(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, WORD faceSetting) {
  if (msg == WM_INITDIALOG) {
    if (control->window) SendMessageW(control->window, CB_RESETCONTENT, 0, 0);
    FmWmFillFontChoice(ctx, page, control, faceSetting);
    CtlRefreshControl(ctx, page, control);
    return 1;
  }
  if (msg == WM_COMMAND) {
    if (DlgNotifyCode(wParam) == CBN_SELCHANGE) FmWmTakeFontChoice(ctx, page, control, faceSetting);
    return 1;
  }
  return 0;
}

// Ties a dialog to its font list, the setting that holds the face name and the button that resets
// it. Another dialog with a font choice needs a row here and a case in FmWmDialogHook.
struct FontRow {
  WORD page;
  WORD choice;
  WORD faceSetting;
  WORD defaultButton;
};
constexpr FontRow kFontRows[] = {
    {kDlgTextStamp, kFontChoiceText, kFmItemWmFontName, kDefaultText},
    {kDlgMargins, kFontChoiceHF, kFmItemHFFontName, kDefaultHF},
    {kDlgCopyProtect, kFontChoiceCopyProtect, kFmItemCopyProtectFontName, kDefaultCopyProtect},
};

// The font choice and default button of the dialog, when `control` is one.
LRESULT FontControls(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  for (const FontRow& r : kFontRows) {
    if (r.page != page->pageId) continue;
    if (control->controlId == r.choice) return FontChoice(ctx, page, control, msg, wParam, r.faceSetting);
    if (control->controlId == r.defaultButton && msg == WM_COMMAND) {
      // The button's normal command runs first; the font reset follows, so its face is the one
      // that stays.
      CtlDispatchCommand(ctx, page, control, wParam, lParam);
      FmWmResetFontChoice(ctx, page, control, wParam, lParam, r.faceSetting, r.choice);
      return 1;
    }
  }
  return 0;
}

// ---- Dialog 1024's layout -----------------------------------------------------------

RECT ClientRectOf(HWND dialog, HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  FmWmScreenToClientRect(dialog, &r);
  return r;
}

// Closes up the dialog: a set of controls is shrunk away, the button row moves up to the anchor,
// control 3199, and the dialog loses the height set free.
void LayoutMargins(HWND dialog) {
  HWND ok = GetDlgItem(dialog, IDOK), anchor = GetDlgItem(dialog, 3199), unitsRow = GetDlgItem(dialog, 2664);
  // The pass moves controls to where these stand: without them there is
  // nothing to measure from.
  if (!dialog || !ok || !anchor || !unitsRow) return;
  // All three are measured before anything moves; the height at the end still needs the old place
  // of the OK button.
  const RECT a = ClientRectOf(dialog, anchor);
  const RECT okRect = ClientRectOf(dialog, ok);
  const RECT units = ClientRectOf(dialog, unitsRow);
  static const int kHidden[] = {3181, 3182, 3183, 3184, 3185, 3186, 3187, 3188, 3189,
                                3190, 3191, 3192, 3193, 3194, 3195, 3198, 3209};
  // Shrunk to one pixel at the anchor's corner; the windows stay in existence, so a lookup by id
  // still finds them.
  for (int id : kHidden)
    if (HWND h = GetDlgItem(dialog, id)) MoveWindow(h, a.left, a.top, 1, 1, TRUE);
  for (int id : {IDOK, IDCANCEL, 9, static_cast<int>(kDefaultHF)}) {
    HWND h = GetDlgItem(dialog, id);
    if (!h) continue;
    const RECT r = ClientRectOf(dialog, h);
    // Only the top changes; each button keeps its left edge and its size.
    MoveWindow(h, r.left, a.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
  if (HWND h = GetDlgItem(dialog, 2505)) {
    const RECT r = ClientRectOf(dialog, h);
    MoveWindow(h, r.left, units.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
  RECT self{}, parent{};
  GetWindowRect(dialog, &self);
  HWND owner = GetParent(dialog);
  // Without an owner, or if its rectangle cannot be read, the dialog's own position serves as the
  // base.
  if (!owner || !GetWindowRect(owner, &parent)) parent = self;
  // The gap between the anchor and the old button row. With the anchor's bottom at 200 and OK at
  // 320, 120 is lost and a dialog 400 high becomes 280; a negative gap does not make it grow.
  const int lost = okRect.top - a.bottom;
  const int height = (self.bottom - self.top) - (lost > 0 ? lost : 0);
  // Placed at the owner's left edge and one OK button's height below its top.
  MoveWindow(dialog, parent.left, parent.top + (okRect.bottom - okRect.top), self.right - self.left, height, TRUE);
}

// ---- Dialog 1024's controls ----------------------------------------------------------

bool IsMarginEdit(WORD id) {
  static const WORD kEdits[] = {2352, 2355, 2396, 2605, 3273, 3275, 3278, 3280, 3282, 3284, 3287};
  for (WORD e : kEdits)
    if (e == id) return true;
  return false;
}

}  // namespace

// Converts the rectangle in place, as two separate corner points; a null rectangle is ignored.
void FmWmScreenToClientRect(HWND window, RECT* rect) {
  if (!rect) return;
  POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
  ScreenToClient(window, &a);
  ScreenToClient(window, &b);
  *rect = RECT{a.x, a.y, b.x, b.y};
}

// Appends the faces to whatever the list holds, so the caller empties it first. It then selects
// the stored face or, failing that, a replacement.
void FmWmFillFontChoice(DrvContext* ctx, PageDef* /*page*/, ControlDef* choice, WORD faceSetting) {
  if (!choice || !choice->window) return;
  FmFontEnumerate(ctx, choice->window, kFmFontAppendFace);
  Renumber(choice->window);
  WCHAR face[LF_FACESIZE + 1];
  FaceOf(ctx, faceSetting, face);
  const LRESULT pos = face[0] ? FindFace(choice->window, face) : -1;
  // The face setting already holds this name, so only the position is written; it can differ from
  // the stored one when the installed fonts have changed.
  if (pos >= 0) {
    SendMessageW(choice->window, CB_SETCURSEL, static_cast<WPARAM>(pos), 0);
    if (choice->item) ItemWriteValue(ctx, choice->item, static_cast<uint64_t>(pos));
    return;
  }
  // Passes null because the stored face was just searched for in vain. This path also overwrites
  // the face setting with the replacement, unless the list is empty.
  SelectFace(ctx, choice, faceSetting, nullptr);
}

void FmWmTakeFontChoice(DrvContext* ctx, PageDef* /*page*/, ControlDef* choice, WORD faceSetting) {
  if (!choice || !choice->window) return;
  const LRESULT sel = SendMessageW(choice->window, CB_GETCURSEL, 0, 0);
  if (sel < 0) return;
  TakePosition(ctx, choice, faceSetting, sel);
}

void FmWmResetFontChoice(DrvContext* ctx, PageDef* page, ControlDef* /*control*/, WPARAM /*wParam*/,
                         LPARAM /*lParam*/, WORD faceSetting, WORD choiceId) {
  ControlDef* choice = page ? CtxFindControlByDlgId(ctx, page, choiceId) : nullptr;
  if (!choice || !choice->window) return;
  const bool isMargins = page->pageId == kDlgMargins;
  // A lock counts only while switch 2 is on. The default lock applies to the header/footer and
  // copy-protect dialogs, the header/footer lock to the former alone; the text stamp dialog
  // therefore gets the default face.
  const bool locked = TblIsSwitchOn(ctx, 2, nullptr) &&
                      (((isMargins || page->pageId == kDlgCopyProtect) && ItemIsDefaultLocked(ctx)) ||
                       (isMargins && ItemIsHeaderFooterLocked(ctx)));
  WCHAR face[LF_FACESIZE + 1] = {};
  if (locked)
    LockedFace(ctx, faceSetting, face);
  else
    CtxDefaultFontName(ctx, face);
  face[LF_FACESIZE] = 0;
  HWND list = choice->window;
  // With nothing to select, the face setting keeps its value.
  if (SendMessageW(list, CB_GETCOUNT, 0, 0) <= 0) return;
  const LRESULT pos = FindFace(list, face);
  TakePosition(ctx, choice, faceSetting, pos < 0 ? 0 : pos);
}

// A null control means the message is for the page itself, and there only the opening of a stamp
// dialog matters. Messages for controls of a stamp dialog go to the font handling; the rest of the
// method serves the edit page.
LRESULT FmWmPageHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!page) return 0;
  if (!control) {
    if (msg == WM_INITDIALOG && page->pageId != kPageEdit) OpenStampDialog(ctx, page);
    return 0;
  }
  if (page->pageId != kPageEdit) return FontControls(ctx, page, control, msg, wParam, lParam);
  const WORD id = control->controlId;
  ControlDef* choice = CtxFindControlByDlgId(ctx, page, kFmCtlWmChoice);
  if (id == kFmCtlWmChoice) {
    if (msg == WM_INITDIALOG) {
      // Filled only while empty, so a second initialisation does not list the slots twice.
      if (control->window && SendMessageW(control->window, CB_GETCOUNT, 0, 0) <= 0) FillChoice(ctx, control);
      return 1;
    }
    if (msg == WM_COMMAND && DlgNotifyCode(wParam) == CBN_SELCHANGE) {
      const LRESULT sel = SendMessageW(control->window, CB_GETCURSEL, 0, 0);
      // The slot is loaded before the command is dispatched, so that the normal handling already
      // works with the new slot's settings.
      if (sel >= 0) LoadSlot(ctx, static_cast<int>(sel));
      CtlDispatchCommand(ctx, page, control, wParam, lParam);
      return 1;
    }
    return 0;
  }
  if (msg != WM_COMMAND) return 0;
  if (id == kFmCtlWmOn) {
    const bool ticked = control->window && SendMessageW(control->window, BM_GETCHECK, 0, 0) == BST_CHECKED;
    const bool on = ItemGet(ctx, kFmItemWmOn, nullptr) != 0;
    // Tick and setting agree, so there is no change to act on and the framework goes on alone.
    if (ticked == on) return 0;
    // Switching on loads the selected slot first, so the settings match the entry the list shows;
    // switching off loads nothing.
    if (ticked && choice && choice->window) {
      const LRESULT sel = SendMessageW(choice->window, CB_GETCURSEL, 0, 0);
      if (sel >= 0) LoadSlot(ctx, static_cast<int>(sel));
    }
    CtlDispatchCommand(ctx, page, control, wParam, lParam);
    return 1;
  }
  if (id == kFmCtlWmDefault) {
    CtlDispatchCommand(ctx, page, control, wParam, lParam);
    // Loaded after the dispatch, so the slot number is read as the default command left it and the
    // slot's contents follow that number.
    UlistLoadWatermarkByIndex(ctx, WmId(ctx));
    return 1;
  }
  // The buttons below work on the list window itself and can do nothing without it.
  if (!choice || !choice->window) return 0;
  if (id == kFmCtlWmDelete) return Delete(ctx, page, choice->window);
  if (id == kFmCtlWmEdit || id == kFmCtlWmNewText || id == kFmCtlWmNewImage || id == kFmCtlWmNewOverlay)
    return EditOrNew(ctx, page, id, choice->window);
  return 0;
}

LRESULT FmWmMarginHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!page || !control) return 0;
  if (IsMarginEdit(control->controlId)) {
    if (msg != WM_COMMAND) return 0;
    const WORD note = DlgNotifyCode(wParam);
    // EN_CHANGE comes with each keystroke, so the page follows while the user types; other
    // notifications are left to the framework.
    if (note != EN_KILLFOCUS && note != EN_CHANGE) return 0;
    CtlDispatchCommand(ctx, page, control, wParam, lParam);
    // Comes after the dispatch, so that the page is redrawn from the value just taken over.
    DlgRefreshPage(ctx, page, 0);
    return 1;
  }
  return FontControls(ctx, page, control, msg, wParam, lParam);
}

LRESULT FmWmCopyProtectHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam,
                            LPARAM lParam) {
  if (!page || !control) return 0;
  return FontControls(ctx, page, control, msg, wParam, lParam);
}

ZELT_FM_DIALOG(FmWmDialogHook) {
  (void)state;
  if (!page) return 0;
  // A command is passed on only to the control that its low word names, so one command cannot act
  // on a second control.
  if (control && msg == WM_COMMAND && LOWORD(wParam) != control->controlId) return 0;
  switch (page->pageId) {
    case kPageEdit:
    case kDlgTextStamp:
    case kDlgImageStamp:
    case kDlgOverlay:
      return FmWmPageHook(ctx, page, control, msg, wParam, lParam);
    case kDlgMargins:
      if (control) return FmWmMarginHook(ctx, page, control, msg, wParam, lParam);
      // Runs for the page's own initialisation, not for that of its controls, so the controls are
      // moved once; with feature bit 6 set the layout stays as it is.
      if (msg == WM_INITDIALOG && !TblIsFeatureBit(6)) LayoutMargins(page->window);
      return 0;
    case kDlgCopyProtect:
      return FmWmCopyProtectHook(ctx, page, control, msg, wParam, lParam);
    default:
      return 0;
  }
}
