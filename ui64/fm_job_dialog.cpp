// The job type module's dialog side: the job type dialog with its identity
// texts and password confirmation, the authentication page and dialog with
// the network-key and password confirmations, the version, disk-limit,
// hidden-function and user-code dialogs, and the small behaviours of the
// preset, basic, finishing, printer-configuration, mailbox and
// perfect-binding pages.
//
// Secrets (job and stored passwords, the network key, the authentication
// password and the confirmations) are read into zero-filled blocks that are
// wiped before they are freed; a check whose block cannot be had refuses
// (the dialog stays open) rather than passing unchecked. A confirmation is
// emptied as soon as it has been compared.
#include <cstring>
#include <utility>

#include "control_kinds.h"
#include "device/bidi_query.h"
#include "device/job_control.h"
#include "dialogs/dialog_change.h"
#include "dialogs/dialog_later.h"
#include "features/fm_job.h"
#include "features/fm_paste_checks.h"
#include "features/fm_summary.h"
#include "fm_dialog_hooks.h"
#include "fm_wm_dialog.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "pictures/pictures.h"
#include "settings/charsets.h"
#include "settings/ctx_defaults.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/fit_paper.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/item_queries.h"
#include "settings/name_tables.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"
#include "setup/setup_warning.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/profile.h"

namespace {

// Carries an alert in wParam. FmJobDialogHook answers it by putting the focus on the edit that the
// alert is about.
constexpr UINT kMsgFocusRequest = WM_APP + 7;  // 32775

// Pages and dialogs.
constexpr WORD kPagePresets = 1001, kPageBasic = 1002, kPageFinish = 1004, kPageInit = 1010, kPageMailbox = 1015,
               kPageJobType = 1019, kPageVersion = 1025, kPageUserCode = 1027, kPageUserCodeConfirm = 1028,
               kPageHidden = 1065, kPagePasswordInput = 4005, kPageAdvanced = 4019, kPageAtPassword = 4020,
               kPageNetworkKey = 4021, kPageAuthentication = 4022, kPageVersion2 = 4027, kPageDiskLimit = 4029,
               kPagePerfectBind = 4035;

// Job type dialog 1019.
constexpr WORD kEditUserId = 2241, kEditOwner = 2423, kEditMergeFile = 2243, kEditDocument3 = 2532,
               kEditDocument8 = 3058, kEditDocument9 = 3059, kEditDocument10 = 3107;
// One password edit for each kind of print method; PasswordEditOf picks the one in force. None of
// them accepts a paste.
constexpr WORD kEditJobPassword = 2245, kEditStoredPassword3 = 2533, kEditStoredPassword9 = 3060,
               kEditStoredPassword = 3108;
constexpr WORD kEditPasswordConfirm = 2527;  // on dialog 4005
// Authentication.
constexpr WORD kCheckAuthentication = 2985, kCheckSecure = 2986, kEditNetworkKey = 2988, kEditAtConfirm = 2996,
               kEditKeyConfirm = 2999, kEditAuthUser = 3003, kEditAuthPassword = 3006;
// Others.
constexpr WORD kVersionList = 3086, kEditDiskLimit = 3110;
constexpr WORD kButtonQuery = 2160, kButtonOptions = 2112, kButtonLanguage = 2570, kChoicePrintArea = 2152,
               kCheckFitPaper = 2877, kLabelMoved = 2411, kLabelTarget = 2540;
constexpr WORD kButtonFinishDefault = 2107, kChoiceStaple = 2100, kChoicePunch = 2102;
// Every second id of this range is a mailbox edit, nine in all; MailboxHook turns the id into the
// mailbox number.
constexpr WORD kMailboxFirst = 2193, kMailboxLast = 2209;

// Settings.
constexpr WORD kItemPrnMethod = 209, kItemCharSet = 686;
// The two Chk settings hold only what was typed as a confirmation. They are emptied before the
// confirmation dialog opens and again once the compare is done.
constexpr WORD kItemAuthUser = 1141, kItemAuthPassword = 1142, kItemNetworkKey = 1143, kItemChkPassword = 1144,
               kItemChkNetworkKey = 1147;
constexpr WORD kItemAuthMode = 10354, kItemAuthSecure = 10355;
constexpr WORD kItemDriverVersion = 1292, kItemDiskSpace = 681, kItemHidden3 = 450, kItemHidden4 = 451,
               kItemHidden5 = 452, kItemPrintPostTrayNo = 1050;
constexpr WORD kItemStapling = 63, kItemPunching = 62;  // rdmFuncSelectStaple, rdmFuncSelectPunch

// Raised when the network-key edit gets the focus. Dropped by a reset of the sheet or by an apply
// that went through, so a refused apply asks again.
constexpr DWORD kChangeNetworkKey = 0x400000;
// Raised by an edit of a job or stored password. Dropped by Cancel, or by an OK whose password was
// confirmed or empty.
constexpr DWORD kChangeJobPassword = 0x8000000;

// Messages.
constexpr UINT kMsgPasswordDiffers = 10034, kMsgMergeExists = 10050, kMsgMergeBadName = 10051,
               kMsgPrintArea = 10056, kMsgAtPasswordDiffers = 12013, kMsgKeyDiffers = 12014, kMsgQueryFailed = 7002,
               kTextFitLetter = 10101, kTextFitA4 = 10100;
// This driver's own message: a printer-data write the spooler refused.
constexpr UINT kMsgSettingNotStored = 19000;
// Alerts whose focus goes to the user id.
constexpr UINT kUserIdAlerts[] = {10003, 10004, 12025, 12026, 12031};
constexpr UINT kAlertAuthUser = 12015, kAlertAuthPassword = 12016;

// Longest texts read from the edits.
constexpr int kJobPasswordUnits = 8, kNetworkKeyUnits = 32, kAuthPasswordUnits = 192, kMergeNameUnits = 64;

constexpr WORD kMachineMovesLabel = 140;

WORD IdOf(const ControlDef* c) { return c ? c->controlId : 0; }
// True only for a command sent by this very control; a command of another control offered along
// with it is left alone.
bool OwnCommand(const ControlDef* c, UINT msg, WPARAM wParam) {
  return c && msg == WM_COMMAND && LOWORD(wParam) == c->controlId;
}
// An edit sends EN_UPDATE before it redraws and EN_CHANGE after; both count as a change of its
// text.
bool IsEditChange(WPARAM wParam) { return HIWORD(wParam) == EN_CHANGE || HIWORD(wParam) == EN_UPDATE; }

template <size_t N>
bool Among(WORD id, const WORD (&ids)[N]) {
  for (WORD i : ids)
    if (i == id) return true;
  return false;
}

// A warning over `owner`, captioned with the printer name.
void Warn(DrvContext* ctx, HWND owner, UINT stringId) {
  // Uses the context's shared scratch buffer, so a caller must not keep text of its own there
  // across a warning. It is emptied first so that old scratch text cannot appear in the box.
  WCHAR* text = ctx->work->scratch;
  text[0] = 0;
  ResLoadString(ctx, stringId, text, kScratchUnits, 1);
  MessageBoxW(owner, text, PdataGetPrinterName(ctx), MB_ICONWARNING | MB_OK);
}

void Focus(HWND dialog, WORD id) {
  if (HWND w = dialog ? GetDlgItem(dialog, id) : nullptr) SetFocus(w);
}

// A secret read into a zero-filled block of `units` + 1, wiped and freed
// with it; `text` is NULL when the block could not be had.
class SecretText {
 public:
  // The stored count includes the terminator: SecretText(8) gets 9 units, and readEdit then copies
  // at most 8 characters.
  explicit SecretText(int units) : units_(static_cast<size_t>(units) + 1) {
    text_ = static_cast<WCHAR*>(SysAllocZero(units_ * sizeof(WCHAR)));
  }
  ~SecretText() {
    if (!text_) return;
    // The whole block is wiped, not just the text up to its terminator, and this has to come
    // before the free, after which the block is no longer ours to write.
    SysWipeMemory(text_, units_ * sizeof(WCHAR));
    SysFreeBlock(text_);
  }
  // A copy would wipe and free the same block a second time.
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  WCHAR* text() const { return text_; }
  // The edit's text, at most `units` characters.
  bool readEdit(HWND dialog, WORD id) {
    // False means only that there is no block. A missing edit leaves the zero-filled text empty
    // and still returns true, so callers look at empty() as well.
    if (!text_) return false;
    HWND edit = dialog ? GetDlgItem(dialog, id) : nullptr;
    if (edit) GetWindowTextW(edit, text_, static_cast<int>(units_));
    return true;
  }
  bool empty() const { return !text_ || !text_[0]; }

 private:
  size_t units_;
  WCHAR* text_ = nullptr;
};

// Exact and case-sensitive. A missing text equals nothing, not even another missing one, which
// makes a failed capture count as different. For "abc" and "abcd" the loop stops at index 3, where
// the terminator and 'd' differ.
bool SameText(const WCHAR* a, const WCHAR* b) {
  if (!a || !b) return false;
  size_t i = 0;
  for (; a[i] && a[i] == b[i]; ++i) {
  }
  return a[i] == b[i];
}

// Empties a setting's text (a secret: the old bytes are overwritten).
void EmptySetting(DrvContext* ctx, WORD id) {
  if (ContextItem* item = ItemFind(ctx, id)) ItemSetText(ctx, item, u"");
}

// Empties an edit of `page` and the setting it shows.
void EmptyEdit(DrvContext* ctx, PageDef* page, WORD id) {
  // Clears the text on screen first and then the setting behind it. The setting is cleared even
  // when the page has no window.
  if (page && page->window) SetDlgItemTextW(page->window, id, u"");
  ControlDef* c = page ? CtxFindControlByDlgId(ctx, page, id) : nullptr;
  if (c && c->item) ItemSetText(ctx, c->item, u"");
}

// What a confirmation dialog's OK typed, kept for the one compare that
// follows on the same thread right after the dialog returns (wiped and
// freed there), and the driver version the version dialog replaced while it
// is open. Both live only while a modal dialog of this thread runs, so they
// are the thread's, with the context they belong to.
constexpr size_t kConfirmationUnits = 194;  // the longest confirmed text (192), a terminator
struct JobDialogState {
  // The context whose dialog was confirmed; Confirm accepts the text only for the same context.
  DrvContext* confirmationOf = nullptr;
  WCHAR* confirmation = nullptr;
  // Set only while keptVersion holds a version to put back; NULL makes VersionClose do nothing.
  DrvContext* versionOf = nullptr;
  char keptVersion[9] = {};
};
thread_local JobDialogState t_job;

// Wipes before freeing and clears both pointers, so it may be called at any time, also twice in a
// row.
void DropConfirmation() {
  if (!t_job.confirmation) return;
  SysWipeMemory(t_job.confirmation, kConfirmationUnits * sizeof(WCHAR));
  SysFreeBlock(t_job.confirmation);
  t_job.confirmation = nullptr;
  t_job.confirmationOf = nullptr;
}

// A confirmation dialog's OK: its edit's text kept for the one compare.
void CaptureConfirmation(DrvContext* ctx, PageDef* page, WORD editId) {
  // An earlier capture is wiped first, so there is at most one confirmation in memory on a thread.
  DropConfirmation();
  auto* text = static_cast<WCHAR*>(SysAllocZero(kConfirmationUnits * sizeof(WCHAR)));
  if (!text) return;  // nothing captured: the compare refuses
  HWND edit = page->window ? GetDlgItem(page->window, editId) : nullptr;
  // The count of 193 includes the terminator, so up to 192 characters are read, the length of the
  // longest secret. The shorter secrets are read at 8 or 32 characters, so a longer confirmation
  // of them shows up as different instead of being cut to fit.
  if (edit) GetWindowTextW(edit, text, static_cast<int>(kConfirmationUnits - 1));
  t_job.confirmation = text;
  t_job.confirmationOf = ctx;
}

// Runs confirmation dialog `dialog` for `secret`. Returns 1 confirmed, 0
// cancelled, -1 different (or not comparable: no captured text). The
// captured text and the confirmation settings are emptied either way.
int Confirm(DrvContext* ctx, PageDef* page, WORD dialog, const WCHAR* secret, WORD chkItem) {
  // Nothing left from an earlier run may be compared: after this, only an OK in the dialog about
  // to run can supply the text.
  DropConfirmation();
  const INT_PTR result = DlgRunSubDialog(ctx, 4, dialog, page->window);
  // Either sign of an OK will do, the dialog's return value or the result it left in the context.
  const bool ok = result == IDOK || ctx->work->lastModalResult == 1;
  // The compare has to come before the drop below, which wipes and frees the captured text.
  const bool same = ok && t_job.confirmationOf == ctx && SameText(t_job.confirmation, secret);
  DropConfirmation();
  if (chkItem) EmptySetting(ctx, chkItem);
  // Clears the confirmation kept by the dialog's own edit. Dialog 4005 depends on this, as the job
  // type dialog passes no setting id in chkItem.
  if (PageDef* d = CtxFindPage(ctx, dialog))
    if (ControlDef* c = d->controls ? CtxFindControlByDlgId(ctx, d, kEditPasswordConfirm) : nullptr)
      if (c->item) ItemSetText(ctx, c->item, u"");
  // A cancel is told apart from a mismatch so that callers warn only about the mismatch.
  if (!ok) return 0;
  return same ? 1 : -1;
}

// The OK button's alerts without a value change. True when they refuse.
bool OkAlertsRefuse(DrvContext* ctx, PageDef* page) {
  // Runs the rules of the OK button with a zero value; a result of 1 means that an alert refused.
  // A page without an OK control, or whose OK has no rules, refuses nothing.
  ControlDef* ok = CtxFindControlByDlgId(ctx, page, IDOK);
  return ok && ok->node && DlgChangeOption(ctx, page, ok, 0, 0) == 1;
}

// Paste rules of the job type dialog's and printer configuration's edits.
LRESULT PasteInto(DrvContext* ctx, PageDef* page, WORD id) {
  (void)ctx;
  // Returns 1 to swallow the paste and 0 to let the edit do it. Each edit has its own length
  // limit; the user id takes letters and digits, while the others follow the no-quote rule that
  // JobTypeControl applies to typed characters.
  size_t window = 0;
  int rule = kFmPasteNoQuote;
  switch (id) {
    case kEditUserId:
      window = 8;
      rule = kFmPasteLettersDigits;
      break;
    case kEditOwner:
      window = 16;
      break;
    case kEditDocument3:
    case kEditDocument8:
    case kEditDocument9:
    case kEditDocument10:
      window = 17;
      break;
    case kEditMergeFile:
      window = 65;
      break;
    case kEditJobPassword:
    case kEditStoredPassword3:
    case kEditStoredPassword9:
    case kEditStoredPassword:
      return 1;  // a password is never pasted
    default:
      return 0;
  }
  // Without clipboard text the edit pastes as it would (nothing).
  return FmPasteCheckClipboard(page->window, window, rule) == 0 ? 1 : 0;
}

// The password edit of the print method in force.
WORD PasswordEditOf(DrvContext* ctx) {
  // Only the low byte of the setting is the method. Method 9 gives edit 3060, for example, and a
  // method not listed here gives 3108.
  switch (ItemGetRaw(ctx, kItemPrnMethod, nullptr) & 0xFF) {
    case 1: return kEditJobPassword;
    case 3: return kEditStoredPassword3;
    case 9: return kEditStoredPassword9;
    default: return kEditStoredPassword;
  }
}

// Password edits get ES_PASSWORD whatever the template says.
void MakePasswordEdit(ControlDef* control) {
  // 0x25CF is the black circle character, shown in place of each character typed.
  if (control && control->window) SendMessageW(control->window, EM_SETPASSWORDCHAR, 0x25CF, 0);
}

// ---- Job type dialog 1019 -------------------------------------------------------------

LRESULT JobTypeOk(DrvContext* ctx, PageDef* page) {
  // Returns 1 to keep the dialog open and 0 to let the OK go on. The checks run in a fixed order:
  // password, merge file, then the character set, which is touched only when nothing was refused.
  HWND dialog = page->window;
  // a. A changed password is confirmed.
  if (CtxGetChangeFlags(ctx) & kChangeJobPassword) {
    const WORD edit = PasswordEditOf(ctx);
    // The dialog's own alerts come first, so nobody is asked to confirm a password for a dialog
    // that would be refused anyway.
    if (OkAlertsRefuse(ctx, page)) return 1;
    SecretText password(kJobPasswordUnits);
    if (!password.readEdit(dialog, edit)) return 1;  // no block: not confirmed, the dialog stays
    // An emptied password needs no confirmation; it goes straight on to the clearing of the change
    // mark.
    if (!password.empty()) {
      const int confirmed = Confirm(ctx, page, kPagePasswordInput, password.text(), 0);
      if (confirmed != 1) {
        // A cancelled confirmation gives no message. In both cases the password is emptied and has
        // to be typed again.
        if (confirmed < 0) Warn(ctx, dialog, kMsgPasswordDiffers);
        EmptyEdit(ctx, page, edit);
        Focus(dialog, edit);
        return 1;
      }
    }
    // Cleared before the merge check: if the file name is then refused, the next OK does not ask
    // again for a password already confirmed.
    CtxClearChangeFlags(ctx, kChangeJobPassword);
  }
  const auto method = static_cast<int>(ItemGetRaw(ctx, kItemPrnMethod, nullptr) & 0xFF);
  // b. The merge file must be new and well named.
  if (method == 5) {
    // 64 characters and a terminator, the same 65 units that PasteInto allows this edit.
    WCHAR name[kMergeNameUnits + 1] = {};
    if (dialog) GetDlgItemTextW(dialog, kEditMergeFile, name, kMergeNameUnits + 1);
    if (name[0]) {
      WCHAR path[MAX_PATH] = {};
      // Just these two results keep the dialog open; any other lets the OK go on. An empty name
      // does not get this far.
      const UINT refusal = FmJobCheckMergeFile(ctx, name, path);
      if (refusal == kMsgMergeBadName || refusal == kMsgMergeExists) {
        Warn(ctx, dialog, refusal);
        Focus(dialog, kEditMergeFile);
        return 1;
      }
    }
  }
  // c. The character set of the texts typed.
  auto typed = [&](WORD id) {
    // Two units, one character and the terminator, are enough to tell whether anything was typed.
    WCHAR first[2] = {};
    if (dialog) GetDlgItemTextW(dialog, id, first, 2);
    return first[0] != 0;
  };
  bool any = false;
  // Only the texts of the method in force count; text left in the edits of another method is
  // ignored.
  if (method == 3) any = typed(kEditOwner) || typed(kEditDocument3);
  else if (method == 5) any = typed(kEditMergeFile);
  else if (method == 8) any = typed(kEditDocument8);
  else if (method == 9) any = typed(kEditDocument9);
  else if (method == 10) any = typed(kEditDocument10);
  // With nothing typed the character set setting stays as it was.
  if (any) ItemSetCharsetFromCodePage(ctx, kItemCharSet);
  return 0;
}

LRESULT JobTypeControl(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Returns 1 for a message that is finished here and 0 to leave it to the normal handling.
  const WORD id = IdOf(control);
  static constexpr WORD kNoQuote[] = {kEditOwner, kEditDocument3, kEditMergeFile, kEditDocument8, kEditDocument9,
                                      kEditDocument10};
  static constexpr WORD kPasswords[] = {kEditJobPassword, kEditStoredPassword3, kEditStoredPassword9,
                                        kEditStoredPassword};
  if (msg == WM_INITDIALOG && Among(id, kPasswords)) {
    // Only the mask character is set here; the 0 leaves the rest of the edit's initialisation to
    // the normal handling.
    MakePasswordEdit(control);
    return 0;
  }
  // Keeps a double quote from being typed into these texts; PasteInto keeps it from being pasted.
  if (msg == WM_CHAR) return Among(id, kNoQuote) && wParam == '"' ? 1 : 0;
  if (msg == WM_PASTE) return PasteInto(ctx, page, id);
  if (OwnCommand(control, msg, wParam) && Among(id, kPasswords) && IsEditChange(wParam)) {
    // The change is dispatched here first, so the setting is up to date before the mark is raised.
    // Returning 1 then keeps the same command from being dispatched a second time.
    CtlDispatchCommand(ctx, page, control, wParam, lParam);
    // A change in a disabled edit, or in one whose setting lies in section 3, raises no mark, so
    // OK will not ask for a confirmation on its account. A control without a window counts as
    // enabled.
    if (control->item && ItemSection(control->item) != 3 && (!control->window || IsWindowEnabled(control->window)))
      CtxAddChangeFlags(ctx, kChangeJobPassword);
    return 1;
  }
  return 0;
}

LRESULT JobTypeFocus(DrvContext* ctx, PageDef* page, WPARAM alert) {
  // The request carries a message id. When the model knows it, its string id is compared;
  // otherwise the number itself is taken as the string id.
  const MessageDef* m = alert ? CtxFindMessageById(ctx, static_cast<DWORD>(alert)) : nullptr;
  const UINT stringId = m ? m->stringId : static_cast<UINT>(alert);
  for (UINT a : kUserIdAlerts)
    if (a == stringId) {
      Focus(page->window, kEditUserId);
      return 1;
    }
  // Every other alert, and a request without one, is taken to be about the password: the edit of
  // the method in force is emptied and focused.
  const WORD edit = PasswordEditOf(ctx);
  EmptyEdit(ctx, page, edit);
  Focus(page->window, edit);
  return 1;
}

// ---- Authentication page 4019 and its key confirmation ------------------------------

bool SheetShows(PageDef* page) {
  // Asks the property sheet which page is in front. False when the page has no window or no
  // parent.
  HWND sheet = page->window ? GetParent(page->window) : nullptr;
  return sheet && reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)) == page->window;
}

// A property sheet reads the answer to a notification from this window slot, not from the dialog
// procedure's plain return value. AdvancedApply therefore sets it and returns 1 when it refuses.
void NotifyResult(PageDef* page, LONG_PTR result) {
  if (page->window) SetWindowLongPtrW(page->window, DWLP_MSGRESULT, result);
}

LRESULT AdvancedApply(DrvContext* ctx, PageDef* page) {
  // a. The page's own alerts.
  ControlDef scratch{};
  // The page itself is not a control, so a temporary one with the page's symbol and rules stands
  // for it; that lets DlgChangeOption run the page's alerts like those of any option.
  scratch.symbol = page->symbol;
  scratch.node = const_cast<OptionNode*>(page->symbol ? MdlFindOptionNode(page->symbol, ctx) : nullptr);
  if (scratch.node && DlgChangeOption(ctx, page, &scratch, 0, 0) == 1) {
    DlgRefreshPage(ctx, page, 1);
    NotifyResult(page, PSNRET_INVALID_NOCHANGEPAGE);
    return 1;
  }
  // b. The key confirmed.
  NotifyResult(page, PSNRET_NOERROR);
  // Reads at most 32 characters. With no block the apply is refused below without a confirmation
  // being asked.
  SecretText key(kNetworkKeyUnits);
  bool refused = !key.readEdit(page->window, kEditNetworkKey);  // no block: refused, not passed
  // The confirmation is asked only while both authentication settings are on and a key has been
  // typed; otherwise the key passes as it is.
  if (!refused && ItemGetRaw(ctx, kItemAuthMode, nullptr) && ItemGetRaw(ctx, kItemAuthSecure, nullptr) &&
      !key.empty()) {
    EmptySetting(ctx, kItemChkNetworkKey);
    const int confirmed = Confirm(ctx, page, kPageNetworkKey, key.text(), kItemChkNetworkKey);
    if (confirmed != 1) {
      if (confirmed < 0) Warn(ctx, page->window, kMsgKeyDiffers);
      // EmptyEdit reaches a setting only through the edit's own control, so the key setting is
      // emptied by its id as well.
      EmptyEdit(ctx, page, kEditNetworkKey);
      EmptySetting(ctx, kItemNetworkKey);
      refused = true;
    }
  }
  if (refused) {
    // The sheet sends its apply to pages that are not in front too; the focus moves only when this
    // page is the visible one.
    if (SheetShows(page)) Focus(page->window, kEditNetworkKey);
    DlgRefreshPage(ctx, page, 1);
    NotifyResult(page, PSNRET_INVALID_NOCHANGEPAGE);
    return 1;
  }
  // Reached only when nothing refused. The 0 that follows lets the normal handling of the apply go
  // on.
  CtxClearChangeFlags(ctx, kChangeNetworkKey);
  return 0;
}

// Backspace and printable ASCII, 32 to 126. Other control characters are refused, such as the 22
// that Ctrl+V produces.
bool KeyChar(WPARAM ch) { return ch == VK_BACK || (ch >= 32 && ch <= 126); }

LRESULT AdvancedHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!control) {
    if (msg != WM_NOTIFY || !lParam) return 0;
    DlgUpdateTooltip(ctx, nullptr, page->window, 0, 0);
    const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
    // Cancelling the sheet drops the mark, so an abandoned key does not ask for a confirmation
    // later.
    if (code == PSN_RESET) CtxClearChangeFlags(ctx, kChangeNetworkKey);
    // Without the mark the key was not visited, and the apply is left to the normal handling
    // without any check here.
    if (code == PSN_APPLY && (CtxGetChangeFlags(ctx) & kChangeNetworkKey)) return AdvancedApply(ctx, page);
    return 0;
  }
  const WORD id = IdOf(control);
  if (id == kEditNetworkKey) {
    switch (msg) {
      case WM_INITDIALOG:
        MakePasswordEdit(control);
        return 0;
      case WM_CHAR:
        return KeyChar(wParam) ? 0 : 1;
      // A pasted text would get round the character filter of WM_CHAR, so no paste is let through.
      case WM_PASTE:
        return 1;
      case WM_SETFOCUS:
        // Entering the edit is enough to mark the key as changed: the next apply runs the check
        // even if nothing was typed.
        CtxAddChangeFlags(ctx, kChangeNetworkKey);
        return 0;
      default:
        break;
    }
    if (OwnCommand(control, msg, wParam) && IsEditChange(wParam)) {
      CtlDispatchCommand(ctx, page, control, wParam, lParam);
      return 1;
    }
    return 0;
  }
  if ((id == kCheckAuthentication || id == kCheckSecure) && OwnCommand(control, msg, wParam) && control->item) {
    // Dispatched only when the box and its setting disagree. Ticked with a stored 0 is a change to
    // take over; ticked with a stored 1 is old news and is left to the normal handling.
    const bool ticked = page->window && IsDlgButtonChecked(page->window, id) == BST_CHECKED;
    const bool set = ItemReadValue(ctx, control->item) != 0;
    if (ticked == set) return 0;
    CtlDispatchCommand(ctx, page, control, wParam, lParam);
    return 1;
  }
  return 0;
}

// ---- Authentication dialog 4022 ------------------------------------------------------

LRESULT AuthenticationOk(DrvContext* ctx, PageDef* page) {
  // Nothing is written until the alerts have passed and the password is confirmed; each return of
  // 1 before the session opens keeps the dialog up with the stored entries untouched.
  if (OkAlertsRefuse(ctx, page)) return 1;
  SecretText password(kAuthPasswordUnits);
  if (!password.readEdit(page->window, kEditAuthPassword)) return 1;
  // An empty password, or authentication switched off, needs no confirmation.
  if (ItemGetRaw(ctx, kItemAuthMode, nullptr) && !password.empty()) {
    EmptySetting(ctx, kItemChkPassword);
    const int confirmed = Confirm(ctx, page, kPageAtPassword, password.text(), kItemChkPassword);
    if (confirmed != 1) {
      if (confirmed < 0) Warn(ctx, page->window, kMsgAtPasswordDiffers);
      EmptyEdit(ctx, page, kEditAuthPassword);
      EmptySetting(ctx, kItemAuthPassword);
      Focus(page->window, kEditAuthPassword);
      return 1;
    }
  }
  // Bit 1 stands for the user name and bit 2 for the password. A mask of 1 stores the name and
  // empties the password. It is read before the branches below empty either setting.
  const int given = ItemGetAuthEntryMask(ctx, 3);
  // No path returns between here and the closing call, so the session is closed whatever was
  // entered.
  JcOpenSession(ctx);
  if (given & 1) {
    JcWriteItems(ctx, 0x800);
    ItemSetAuthCharsets(ctx, 1);
  } else {
    JcClearStoredItem(ctx, 9);
    EmptySetting(ctx, kItemAuthUser);
  }
  if (given & 2) {
    JcWriteItems(ctx, 0x1000);
    ItemSetAuthCharsets(ctx, 2);
  } else {
    // The setting is emptied before the write, so that the write stores an empty password over the
    // old one. The other order would write the old password again.
    EmptySetting(ctx, kItemAuthPassword);
    JcWriteItems(ctx, 0x1000);
  }
  JcCloseSession(ctx);
  return 0;
}

LRESULT AuthenticationControl(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam) {
  // Typed characters are checked against class 1 for the user name and class 2 for the password.
  // The name may be pasted, up to 128 characters under the name rule; the password may not.
  const WORD id = IdOf(control);
  if (id == kEditAuthPassword && msg == WM_INITDIALOG) MakePasswordEdit(control);
  if (msg == WM_CHAR && id == kEditAuthUser) return ItemIsAllowedTextChar(static_cast<WCHAR>(wParam), 1) ? 0 : 1;
  if (msg == WM_CHAR && id == kEditAuthPassword) return ItemIsAllowedTextChar(static_cast<WCHAR>(wParam), 2) ? 0 : 1;
  if (msg == WM_PASTE && id == kEditAuthPassword) return 1;
  if (msg == WM_PASTE && id == kEditAuthUser)
    return FmPasteCheckClipboard(page->window, 128, kFmPasteNameChars) == 0 ? 1 : 0;
  (void)ctx;
  return 0;
}

// ---- Version dialogs ----------------------------------------------------------------------

void VersionInit(DrvContext* ctx) {
  // Reset first: when there is no dummy text or no version setting, the early return below leaves
  // versionOf NULL and closing the dialog changes nothing.
  t_job.versionOf = nullptr;
  std::memset(t_job.keptVersion, 0, sizeof t_job.keptVersion);
  WCHAR dummy[9] = {};
  const WCHAR* ini = SfileGetDefaultsIniPath(ctx);
  if (ini && ini[0]) ProfGetString(u"common", u"DummyVersion", u"", dummy, 9, ini);
  ContextItem* item = ItemFind(ctx, kItemDriverVersion);
  if (!dummy[0] || !item) return;
  // Copies the smaller of the two sizes in bytes, so a field of another length overruns neither
  // side. This must come before the dummy text is written into the field.
  std::memcpy(t_job.keptVersion, ItemFieldPtr(ctx, item),
              ItemSize(item) < sizeof t_job.keptVersion ? ItemSize(item) : sizeof t_job.keptVersion);
  t_job.keptVersion[8] = 0;
  t_job.versionOf = ctx;
  ItemSetText(ctx, item, dummy);
}

// Whenever the dialog closes, the kept version goes back.
void VersionClose(DrvContext* ctx) {
  // OK, Cancel and WM_DESTROY all lead here. The first one restores the version and clears the
  // owner, so the WM_DESTROY that follows an OK stops at this line.
  if (t_job.versionOf != ctx) return;
  if (ContextItem* item = ItemFind(ctx, kItemDriverVersion)) {
    BYTE* field = ItemFieldPtr(ctx, item);
    // The whole field is zeroed first, so that no end of a longer dummy text stays behind the
    // version.
    std::memset(field, 0, ItemSize(item));
    std::memcpy(field, t_job.keptVersion,
                sizeof t_job.keptVersion < ItemSize(item) ? sizeof t_job.keptVersion : ItemSize(item));
  }
  t_job.versionOf = nullptr;
  std::memset(t_job.keptVersion, 0, sizeof t_job.keptVersion);
}

LRESULT VersionHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam) {
  if (control) {
    // The list's text is built when it is painted. The 0 returned still lets the list paint
    // itself.
    if (IdOf(control) == kVersionList && msg == WM_PAINT) FmSummaryBuildText(ctx, page, control);
    return 0;
  }
  if (msg == WM_INITDIALOG) VersionInit(ctx);
  // WM_DESTROY covers a dialog that closes without either button; the dummy text must not stay in
  // the settings.
  if ((msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) || msg == WM_DESTROY)
    VersionClose(ctx);
  return 0;
}

// ---- Disk limit, hidden functions, user code -----------------------------------------------

// The printer-data values of the disk-limit and hidden-function dialogs.
// Their writes need administer rights, which an application's handle for
// printing lacks even when its user has them: a refused write is tried
// once more on a handle of the driver's own with those rights, which the
// spooler grants only to a user who may administer the printer. A write
// still refused is a failure the user is told of, never shown as stored.
class JobValueWriter {
 public:
  explicit JobValueWriter(DrvContext* ctx) : ctx_(ctx) {}
  JobValueWriter(const JobValueWriter&) = delete;
  JobValueWriter& operator=(const JobValueWriter&) = delete;
  ~JobValueWriter() {
    // Only the handle opened by Own is closed; the context's printer handle belongs to the
    // context.
    if (own_) ClosePrinter(own_);
  }
  // Writes `value` under `name`, or removes `name` when `remove`.
  // Returns true when printer data holds what was asked.
  bool Put(const WCHAR* name, DWORD value, bool remove) {
    if (Try(ctx_->printer, name, value, remove)) return true;
    HANDLE own = Own();
    return own && Try(own, name, value, remove);
  }

 private:
  static bool Try(HANDLE printer, const WCHAR* name, DWORD value, bool remove) {
    if (!remove) return PdataWriteTyped(printer, &value, sizeof value, REG_DWORD, name) == 1;
    const DWORD rc = DeletePrinterDataW(printer, const_cast<WCHAR*>(name));
    // Removing a value that does not exist counts as done, since printer data then holds what was
    // asked.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
  }
  HANDLE Own() {
    // The open is tried at most once for each writer, even when it fails, so a second Put does not
    // repeat a refused open.
    if (!tried_) {
      tried_ = true;
      PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
      const WCHAR* name = PdataGetPrinterName(ctx_);
      if (!name || !name[0] || !OpenPrinterW(const_cast<WCHAR*>(name), &own_, &all)) own_ = nullptr;
    }
    return own_;
  }
  DrvContext* ctx_;
  HANDLE own_ = nullptr;
  bool tried_ = false;
};

// The refusal: the dialog stays open, having stored nothing more.
LRESULT RefusedWrite(DrvContext* ctx, PageDef* page) {
  Warn(ctx, page->window, kMsgSettingNotStored);
  return 1;
}

LRESULT DiskLimitOk(DrvContext* ctx, PageDef* page) {
  // The cast turns a raw 0xFFFFFFFF into -1. That value is not written; the focus goes back to the
  // edit and the dialog stays open.
  const auto limit = static_cast<int32_t>(ItemGetRaw(ctx, kItemDiskSpace, nullptr));
  if (limit == -1) {
    Focus(page->window, kEditDiskLimit);
    return 1;
  }
  JobValueWriter writer(ctx);
  if (!writer.Put(u"DiskLimit", static_cast<DWORD>(limit), false)) return RefusedWrite(ctx, page);
  return 0;
}

LRESULT HiddenOk(DrvContext* ctx, PageDef* page) {
  {
    // The inner block ends the writer, and closes its handle, before the disk-limit dialog opens
    // with a writer of its own.
    JobValueWriter writer(ctx);
    // Both values go through the same handles, so a refusal comes at the
    // first write, before anything is stored.
    for (const auto& [item, name] : {std::pair{kItemHidden3, u"RMFSave"}, std::pair{kItemHidden4, u"RDFSave"}}) {
      // Zero is stored by removing the entry: a setting of 1 writes the number 1 under its name,
      // and a setting of 0 deletes the name.
      const auto value = static_cast<DWORD>(ItemGetRaw(ctx, item, nullptr));
      if (!writer.Put(name, value, value == 0)) return RefusedWrite(ctx, page);
    }
  }
  if (ItemGetRaw(ctx, kItemHidden5, nullptr)) {
    // The disk-limit dialog must end with OK for this one to close. The two values above are
    // already written by then, and cancelling the limit does not take them back.
    if (DlgRunSubDialog(ctx, 4, kPageDiskLimit, page->window) != IDOK && ctx->work->lastModalResult != 1) {
      DlgRefreshPage(ctx, page, 1);
      return 1;
    }
  }
  return 0;
}

// ---- Small page behaviours ------------------------------------------------------------------

LRESULT RefreshAfterChoice(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam) {
  // The choice is stored first, because the refresh below shows the page from the settings.
  // PSM_CHANGED makes the sheet offer Apply, and the 1 keeps the command from being dispatched
  // again.
  CtlDispatchCommand(ctx, page, control, wParam, lParam);
  if (page->window) SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
  DlgRefreshPage(ctx, page, 1);
  return 1;
}

LRESULT FinishDefault(DrvContext* ctx, PageDef* page, ControlDef* control, WPARAM wParam, LPARAM lParam) {
  CtlDispatchCommand(ctx, page, control, wParam, lParam);
  // The button's own handling comes first. Under the default lock, the rules of stapling and
  // punching are then run for whichever of the two is still not zero.
  if (ItemIsDefaultLocked(ctx)) {
    ControlDef* staple = CtxFindControlByDlgId(ctx, page, kChoiceStaple);
    ControlDef* punch = CtxFindControlByDlgId(ctx, page, kChoicePunch);
    if (staple && staple->node && ItemGetRaw(ctx, kItemStapling, nullptr)) RuleRunNodeTransact(staple->node, ctx);
    if (punch && punch->node && ItemGetRaw(ctx, kItemPunching, nullptr)) RuleRunNodeTransact(punch->node, ctx);
  }
  return 1;
}

LRESULT InitPageHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!control) {
    // Only the low byte of the machine code is compared. On that machine one label is laid exactly
    // over the place of another.
    if (msg == WM_INITDIALOG && ctx->model && (MdlNumber(ctx->model, kMdlMachineCode) & 0xFF) == kMachineMovesLabel &&
        page->window) {
      HWND moved = GetDlgItem(page->window, kLabelMoved), target = GetDlgItem(page->window, kLabelTarget);
      RECT r{};
      if (moved && target && GetWindowRect(target, &r)) {
        // Window rectangles are in screen coordinates, while a child is moved in its parent's
        // client coordinates. With the client area at (100, 200), a target at (110, 220)-(210,
        // 240) puts the label at (10, 20), 100 wide and 20 high.
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        ScreenToClient(page->window, &corners[0]);
        ScreenToClient(page->window, &corners[1]);
        MoveWindow(moved, corners[0].x, corners[0].y, corners[1].x - corners[0].x, corners[1].y - corners[0].y, TRUE);
      }
    }
    return 0;
  }
  const WORD id = IdOf(control);
  if (OwnCommand(control, msg, wParam)) {
    if (id == kButtonQuery) {
      // A successful query passes the command on to its normal handling; a failed one ends it here
      // with a warning.
      if (BidiQueryWithDialog(ctx, page->window)) return 0;
      CtxSetBiDirectOn(ctx);
      SetupShowWarning(ctx, page->window, kMsgQueryFailed);
      return 1;
    }
    if (id == kButtonOptions) {
      BidiQueryOptions(ctx, page->window);
      JcReadItemsOnce(ctx, 1);
      return 0;
    }
    if (id == kButtonLanguage) {
      // The language is set inside a session of its own, closed before the command is passed on.
      JcOpenSession(ctx);
      JcSetLanguage(ctx);
      JcCloseSession(ctx);
      return 0;
    }
    if (id == kChoicePrintArea && HIWORD(wParam) == CBN_SELCHANGE && control->window && control->item) {
      const LRESULT at = SendMessageW(control->window, CB_GETCURSEL, 0, 0);
      if (at >= 0) {
        const auto chosen = static_cast<uint64_t>(SendMessageW(control->window, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
        // The setting is compared before the normal handling stores the new choice, so picking the
        // same entry again gives no warning. The warning only informs; the choice is still taken.
        if (chosen != ItemGetControlValue(ctx, control)) Warn(ctx, page->window, kMsgPrintArea);
      }
      return 0;
    }
  }
  if (id == kEditUserId) return msg == WM_PASTE ? PasteInto(ctx, page, id) : 0;
  if (id == kCheckFitPaper) {
    // The text depends on whether letter papers are in use, which can change while the page is
    // open, so it is renewed at painting time. An empty resource text leaves the old label.
    if (msg == WM_PAINT && control->window && IsWindowVisible(control->window)) {
      WCHAR text[128] = {};
      ResLoadString(ctx, ItemUsesLetterPapers(ctx) ? kTextFitLetter : kTextFitA4, text, 128, 0);
      if (text[0]) SetWindowTextW(control->window, text);
    }
    return 0;
  }
  // These buttons take no part in the painting of tray labels; messages of the remaining controls
  // go on to it.
  if (id == kButtonQuery || id == kButtonLanguage) return 0;
  return DlgPaintTrayLabelsByTable(ctx, page, control, msg);
}

LRESULT MailboxHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam) {
  const WORD id = IdOf(control);
  // Takes only the ids at an even distance from the first: 2193 is mailbox 1, 2195 is 2 and 2209
  // is 9, while 2194 is passed over.
  if (id < kMailboxFirst || id > kMailboxLast || (id - kMailboxFirst) % 2) return 0;
  const auto n = static_cast<uint64_t>((id - kMailboxFirst) / 2 + 1);
  if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) {
    // The setting names the mailbox that has the focus, and 0 means none. When the focus moves
    // between two edits, the old one loses it first, so the setting ends with the new number.
    ItemSetRaw(ctx, kItemPrintPostTrayNo, msg == WM_SETFOCUS ? n : 0);
    DlgRefreshPage(ctx, page, 0);
    return 0;
  }
  if (OwnCommand(control, msg, wParam) && HIWORD(wParam) == EN_CHANGE) {
    // The new text is stored before the output choices are rebuilt, so that they are built from
    // the current settings.
    CtlDispatchCommand(ctx, page, control, wParam, lParam);
    DlgReinitOutputChoices(ctx);
    return 1;
  }
  return 0;
}

// ---- What only this library does for the module's hooks -------------------------------------

void CallAlert(DrvContext* ctx) {
  // Works from what the context remembers, the current page and the last command's control, and
  // does nothing when either cannot be found or has no rules.
  PageDef* page = CtxFindPage(ctx, ctx->currentPage);
  ControlDef* control = page ? CtxFindControlByDlgId(ctx, page, ctx->work->lastCommandId) : nullptr;
  if (control && control->node) DlgRunNodeAlert(ctx, page, control->node);
}

void HiddenFunction(DrvContext* ctx, PageDef* page, ControlDef* control) {
  (void)control;
  if (!page) return;
  DlgRunSubDialog(ctx, 4, kPageHidden, page->window);
  // Only an OK marks the sheet as changed; after a cancel there is nothing to apply.
  if (ctx->work->lastModalResult != 1 || !page->window) return;
  HWND sheet = GetParent(page->window);
  // PSM_CHANGED must name a page, so the visible one is used, or this page when the sheet reports
  // none.
  HWND current = sheet ? reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)) : nullptr;
  if (sheet) SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(current ? current : page->window), 0);
}

// The order of the functions must match the order of the members of FmJobDialogSide.
const FmJobDialogSide kDialogSide{CallAlert, HiddenFunction};

}  // namespace

const FmJobDialogSide* FmJobUiDialogCommands(void) { return &kDialogSide; }

int FmJobVersionKept(DrvContext* ctx) { return ctx && t_job.versionOf == ctx ? 1 : 0; }
int FmJobConfirmationHeld(void) { return t_job.confirmation ? 1 : 0; }

ZELT_FM_DIALOG(FmJobDialogHook) {
  (void)state;
  // The handlers use the context's work area without testing it again, so this check has to stay
  // in front of all of them.
  if (!ctx || !ctx->work || !page) return 0;
  const WORD pageId = page->pageId;
  if (msg == kMsgFocusRequest) {
    if (pageId == kPageJobType) return JobTypeFocus(ctx, page, wParam);
    if (pageId == kPageAuthentication) {
      // The id is turned into a string id as in JobTypeFocus, but here an alert that matches
      // neither leaves the focus where it is.
      const MessageDef* m = wParam ? CtxFindMessageById(ctx, static_cast<DWORD>(wParam)) : nullptr;
      const UINT stringId = m ? m->stringId : static_cast<UINT>(wParam);
      if (stringId == kAlertAuthUser) Focus(page->window, kEditAuthUser);
      if (stringId == kAlertAuthPassword) Focus(page->window, kEditAuthPassword);
    }
    // A focus request counts as answered on every page, also where nothing was moved.
    return 1;
  }
  // OK and Cancel are acted on only in the call without a control, so a call for the button's own
  // control does not run the checks a second time.
  const bool ok = !control && msg == WM_COMMAND && LOWORD(wParam) == IDOK;
  const bool cancel = !control && msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL;
  switch (pageId) {
    case kPageJobType:
      if (ok) return JobTypeOk(ctx, page);
      // The abandoned password must not ask for a confirmation at a later OK.
      if (cancel) CtxClearChangeFlags(ctx, kChangeJobPassword);
      return control ? JobTypeControl(ctx, page, control, msg, wParam, lParam) : 0;
    case kPagePasswordInput:
      // Only keeps the text and lets the dialog close as usual; the compare happens in Confirm,
      // after the dialog has returned.
      if (ok) CaptureConfirmation(ctx, page, kEditPasswordConfirm);
      if (control && IdOf(control) == kEditPasswordConfirm) {
        if (msg == WM_INITDIALOG) MakePasswordEdit(control);
        if (msg == WM_PASTE) return 1;
      }
      return 0;
    case kPageAdvanced:
      return AdvancedHook(ctx, page, control, msg, wParam, lParam);
    case kPageAtPassword:
      if (ok) CaptureConfirmation(ctx, page, kEditAtConfirm);
      if (control && IdOf(control) == kEditAtConfirm) {
        if (msg == WM_INITDIALOG) MakePasswordEdit(control);
        if (msg == WM_PASTE) return 1;
        // The same character class as the password edit of dialog 4022, so whatever could be typed
        // there can be repeated here.
        if (msg == WM_CHAR) return ItemIsAllowedTextChar(static_cast<WCHAR>(wParam), 2) ? 0 : 1;
      }
      return 0;
    case kPageNetworkKey:
      if (ok) CaptureConfirmation(ctx, page, kEditKeyConfirm);
      if (control && IdOf(control) == kEditKeyConfirm) {
        if (msg == WM_INITDIALOG) MakePasswordEdit(control);
        if (msg == WM_PASTE) return 1;
        // The same filter as on the network-key edit, so every key that can be typed can also be
        // confirmed.
        if (msg == WM_CHAR) return KeyChar(wParam) ? 0 : 1;
      }
      return 0;
    case kPageAuthentication:
      if (ok) return AuthenticationOk(ctx, page);
      return control ? AuthenticationControl(ctx, page, control, msg, wParam) : 0;
    case kPageVersion:
    case kPageVersion2:
      return VersionHook(ctx, page, control, msg, wParam);
    case kPageDiskLimit:
      if (ok) return DiskLimitOk(ctx, page);
      return control && IdOf(control) == kEditDiskLimit && msg == WM_PASTE ? 1 : 0;
    case kPageHidden:
      return ok ? HiddenOk(ctx, page) : 0;
    case kPageUserCode:
      // Only a No in the confirmation keeps the user-code dialog open; any other answer lets the
      // OK go on.
      if (ok && DlgRunSubDialog(ctx, 4, kPageUserCodeConfirm, page->window) == IDNO) return 1;
      return 0;
    case kPagePresets:
    case kPageBasic: {
      static constexpr WORD kChoices[] = {2007, 2017, 2023, 2053, 2070};
      if (OwnCommand(control, msg, wParam) && HIWORD(wParam) == CBN_SELCHANGE && Among(IdOf(control), kChoices))
        return RefreshAfterChoice(ctx, page, control, wParam, lParam);
      return 0;
    }
    case kPageFinish:
      if (OwnCommand(control, msg, wParam) && IdOf(control) == kButtonFinishDefault)
        return FinishDefault(ctx, page, control, wParam, lParam);
      return 0;
    case kPageInit:
      return InitPageHook(ctx, page, control, msg, wParam, lParam);
    case kPageMailbox:
      return control ? MailboxHook(ctx, page, control, msg, wParam, lParam) : 0;
    case kPagePerfectBind:
      if (!control || (msg == WM_COMMAND && LOWORD(wParam) != IdOf(control))) return 0;
      // Only a result of 1 claims the message; any other result is passed on as not taken.
      return FmWmMarginHook(ctx, page, control, msg, wParam, lParam) == 1 ? 1 : 0;
    default:
      return 0;
  }
}

uint64_t FmJobDialogTakes() {
  // The dialog chain does not offer this hook a message missing from the mask, so a message newly
  // handled above must be added here too. WM_ERASEBKGND is named by no handler above, but it can
  // reach the helpers that are handed the message unchanged.
  return FmTakeBit(WM_INITDIALOG) | FmTakeBit(WM_COMMAND) | FmTakeBit(WM_PAINT) | FmTakeBit(WM_CHAR) |
         FmTakeBit(WM_PASTE) | FmTakeBit(WM_SETFOCUS) | FmTakeBit(WM_KILLFOCUS) | FmTakeBit(WM_NOTIFY) |
         FmTakeBit(WM_DESTROY) | FmTakeBit(WM_ERASEBKGND) | FmTakeBit(kMsgFocusRequest);
}
