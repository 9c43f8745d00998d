// The file dialogs' hook: name checks, trial loads of settings files, the
// New, Read and Delete buttons and the spool-folder dialog.
//
// Names are assembled in the work record's scratch text (1,025 units); a
// name that would not fit there is refused with warning 10024 rather than
// cut, since a cut path names another file. A file action belongs to the
// one close its button or OK started: every OK or button press of the user
// starts with no action, so an action whose close was refused (a question
// answered Cancel, a failed trial load, a platform refusal) never reaches a
// later OK.
#include "features/res_bitmap_file.h"
#include <string>

#include "dialogs/dialog_later.h"
#include "dialogs/dialog_proc.h"
#include "settings/ctx_services.h"
#include "settings/host_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"
#include "subdialogs/subdialog.h"

namespace {

using Text = std::u16string;

constexpr int kNameField = 1152;
constexpr int kFolderList = 1121;
constexpr int kTypeCombo = 1136;
constexpr int kAllPrintersCheck = 2897;  // ZLD_IDC_CREATE_MIDFILES_CHOICE_ALL_PRINTERS
constexpr int kDefaultFolderButton = 2887;  // ZLD_IDC_CREATE_MIDFILES_BUTTON_DEFAULT
constexpr WORD kItemSpoolDirectoryAll = 1135;
constexpr WORD kItemPresetName = 945, kItemPresetComment = 946;  // wdmPresetName, wdmPresetComment
constexpr size_t kScratch = kScratchUnits;
// Ok's answer "handled" that leaves the action New set for the close it
// started.
constexpr int kHandledKeepAction = 2;

// Depth of the hook's own sends: an OK or button it sends itself belongs
// to the close already under way.
thread_local int t_ownSends = 0;

struct Hook {
  DrvContext* ctx;
  HWND dlg;
  PageDef* page;
  WorkRecord* w;
};

Text FieldText(HWND dlg, int id) {
  WCHAR buffer[kScratch] = {};
  GetDlgItemTextW(dlg, id, buffer, kScratch);
  return buffer;
}

bool HasWildcard(const Text& s) { return s.find_first_of(u"*?") != Text::npos; }

// The pattern's extension letters ("rst").
Text Extension(const PageDef* page) { return Text(DlgFileDialogFilter(page) + 2); }

int Box(const Hook& h, UINT id, UINT type) {
  WCHAR text[kScratch] = {};
  ResLoadString(h.ctx, id, text, kScratch, 1);
  return MessageBoxW(h.dlg, text, h.w->printerName, type);
}
void Warn(const Hook& h, UINT id) { Box(h, id, MB_ICONWARNING | MB_OK); }
bool Ask(const Hook& h, UINT id) { return Box(h, id, MB_ICONWARNING | MB_OKCANCEL) == IDOK; }

void Send(const Hook& h, WORD command) {
  ++t_ownSends;
  SendMessageW(h.dlg, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
  --t_ownSends;
}

// Into the scratch text; false (and warning 10024) when it does not fit.
bool Assemble(const Hook& h, const Text& name) {
  if (name.size() >= kScratch) {
    Warn(h, 10024);
    return false;
  }
  zplat::wstr::copy(h.w->scratch, kScratch, name.c_str());
  return true;
}

// "." and the extension when no '.' follows the last '\' (with the
// first-character rule, a name without any '\' counts too).
Text WithDefaultExtension(const Hook& h, const Text& name, bool firstCharRule) {
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == u'.') return name;
    if (name[i] == u'\\') return name + u"." + Extension(h.page);
  }
  return firstCharRule ? name + u"." + Extension(h.page) : name;
}

Text ListEntry(const Hook& h, LRESULT index) {
  HWND list = GetDlgItem(h.dlg, kFolderList);
  LRESULT len = list ? SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0) : LB_ERR;
  if (len < 0 || len >= static_cast<LRESULT>(kScratch)) return {};
  Text t(static_cast<size_t>(len) + 1, u'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(t.data()));
  t.resize(static_cast<size_t>(len));
  return t;
}

// The drive root entry, then entries 1 to the selected one, each with "\".
Text FolderOfList(const Hook& h) {
  Text folder = ListEntry(h, 0);
  LRESULT sel = SendDlgItemMessageW(h.dlg, kFolderList, LB_GETCURSEL, 0, 0);
  for (LRESULT i = 1; i <= sel; ++i) folder += ListEntry(h, i) + u"\\";
  return folder;
}

// A name beginning with '\' or with ':' second is taken as it is, else the
// folder of the list goes in front.
Text Absolute(const Hook& h, const Text& name) {
  if ((!name.empty() && name[0] == u'\\') || (name.size() > 1 && name[1] == u':')) return name;
  return FolderOfList(h) + name;
}

// Replaces the name field's extension (a dot counts only after the last
// '\' and not at index 0) by the pattern's letters.
void ReplaceExtension(const Hook& h) {
  Text name = FieldText(h.dlg, kNameField);
  size_t slash = name.rfind(u'\\');
  size_t dot = name.rfind(u'.');
  bool hasDot = dot != Text::npos && dot != 0 && (slash == Text::npos || dot > slash);
  name = hasDot ? name.substr(0, dot + 1) + Extension(h.page) : name + u"." + Extension(h.page);
  SetDlgItemTextW(h.dlg, kNameField, name.c_str());
}

bool Exists(const Text& path) { return DlgFileExists(path.c_str()) == 1; }
bool ExtensionMatches(const Hook& h, const Text& name) { return DlgExtensionMatches(h.page, name.c_str()) == 1; }

int Accept(const Hook& h) {
  h.w->lastModalResult = 1;
  return 0;
}

// A trial load of a settings file under a snapshot; its status tells.
DWORD TrialLoad(const Hook& h, const Text& path, DWORD flags, bool saveBack) {
  CtxPushSnapshot(h.ctx);
  // The file is saved back with its own preset name and comment, or none:
  // a file without them must not take the ones of the preset shown now
  // (the maintenance dialog then names an added file after it).
  if (saveBack) {
    ItemSetText(h.ctx, ItemFind(h.ctx, kItemPresetName), u"");
    ItemSetText(h.ctx, ItemFind(h.ctx, kItemPresetComment), u"");
  }
  CtxSetLoadStatus(h.ctx, 0);
  SfileLoad(h.ctx->printer, path.c_str(), flags, h.ctx);
  DWORD status = CtxGetLoadStatus(h.ctx);
  if (saveBack && status == 0) SfileSave(h.ctx->printer, path.c_str(), flags, h.ctx);
  CtxPopSnapshot(h.ctx, 1);
  return status;
}

int OkSeveralFiles(const Hook& h, const Text& field) {
  size_t blanks = 0;
  for (char16_t c : field) blanks += c == u' ';
  if (static_cast<size_t>(UlistGetPresetCount(h.ctx)) + blanks >= 16) {
    Warn(h, 10049);
    return 1;
  }
  size_t start = 0;
  while (start <= field.size()) {
    size_t end = field.find(u' ', start);
    if (end == Text::npos) end = field.size();
    Text name = field.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    if (HasWildcard(name)) return 0;
    name = WithDefaultExtension(h, name, true);
    Text path = WithDefaultExtension(h, Absolute(h, name), true);
    if (!Assemble(h, path)) return 1;
    if (TrialLoad(h, path, 4, false)) return 1;
  }
  // The platform returns every name of the selection, as the user gave it.
  return Accept(h);
}

int OkSpoolFolder(const Hook& h, Text name) {
  if (name == u"*.*") {
    SetDlgItemTextW(h.dlg, kNameField, u"");
    name.clear();
  }
  if (!name.empty()) return 0;
  Text folder = FolderOfList(h);
  if (SendDlgItemMessageW(h.dlg, kFolderList, LB_GETCURSEL, 0, 0) > 0 && !folder.empty() && folder.back() == u'\\')
    folder.pop_back();
  WCHAR windows[MAX_PATH] = {};
  GetSystemWindowsDirectoryW(windows, MAX_PATH);
  Text temp = Text(windows) + u"\\temp";
  if (lstrcmpiW(folder.c_str(), temp.c_str()) == 0) folder.clear();
  const DWORD bytes = static_cast<DWORD>((folder.size() + 1) * sizeof(WCHAR));
  if (ItemGetRaw(h.ctx, kItemSpoolDirectoryAll, nullptr) == 1)
    PdataWriteDriverKey(u"SpoolDirectory", folder.c_str(), bytes);
  else
    PdataWriteTyped(h.ctx->printer, folder.c_str(), bytes, REG_SZ, u"SpoolDirectory");
  // The dialog always ends as cancelled; the folder value stays written.
  Send(h, IDCANCEL);
  return 1;
}

int OkSettingsSave(const Hook& h, const Text& name) {
  Text path;
  if (name.size() > 1 && name[1] == u':')
    path = name;
  else if (!name.empty() && name[0] == u'\\')
    path = ListEntry(h, 0).substr(0, 2) + name;
  else
    path = FolderOfList(h) + name;
  path = WithDefaultExtension(h, path, true);
  if (!Assemble(h, path)) return 1;
  if (path.size() >= 259) {
    Warn(h, 10024);
    return 1;
  }
  if (Exists(path)) {
    if (!Ask(h, 10026)) return 1;
  } else if (!ExtensionMatches(h, path)) {
    if (!Ask(h, 10025)) return 1;
    ReplaceExtension(h);
  }
  h.w->fileAction = kFileActionSave;
  return 0;
}

int Ok(const Hook& h) {
  DlgClearFollowUpGuard(h.ctx, 0, 0, 0, 1);
  Text name = FieldText(h.dlg, kNameField);
  const WORD kind = h.page->flags & 0xFF00;
  if (h.page->pageId == 4001 && name.find(u' ') != Text::npos) return OkSeveralFiles(h, name);
  if (h.page->pageId == 4015) return OkSpoolFolder(h, name);
  if (HasWildcard(name)) return 0;
  name = WithDefaultExtension(h, name, true);
  if (!Assemble(h, name)) return 1;
  const Text path = Absolute(h, name);
  if (kind & kPageFileReference) {
    HANDLE file = INVALID_HANDLE_VALUE;
    if (path.size() <= MAX_PATH && ResCheckBitmapFile(path.c_str(), &file) == 1) {
      CloseHandle(file);
      return Accept(h);
    }
    Warn(h, 10043);
    return 1;
  }
  if (kind & kPageRpoSave) {
    if (name.empty()) {
      Warn(h, 10024);
      return 1;
    }
    if (!ExtensionMatches(h, name)) {
      if (!Ask(h, 10060)) return 1;
      ReplaceExtension(h);
    }
    if (Exists(Absolute(h, WithDefaultExtension(h, FieldText(h.dlg, kNameField), true))) && !Ask(h, 10026)) return 1;
    return Accept(h);
  }
  if (kind & kPageRpoReference) {
    if (!Exists(path)) {
      Warn(h, 10043);
      return 1;
    }
    if (!ExtensionMatches(h, name)) {
      Warn(h, 10024);
      return 1;
    }
    return Accept(h);
  }
  if (kind & kPageFileSave) return OkSettingsSave(h, name);
  if ((kind & kPageSettingsFile) && h.w->fileAction == kFileActionNone) {
    // OK without a button is New, and ends with its save only when New's
    // checks pass (its action then stands).
    Send(h, static_cast<WORD>(kFileActionSave));
    return kHandledKeepAction;
  }
  if (h.w->fileAction == kFileActionSave) return Accept(h);
  const Text full = WithDefaultExtension(h, path, true);
  if (!Assemble(h, full)) return 1;
  const bool saveBack = (kind & kPageFileOpen) && std::u16string(h.w->printerName) != h.w->driverName;
  if (TrialLoad(h, full, 0x20004, saveBack)) return 1;
  return Accept(h);
}

// New (5001), Read (5002) and Delete (5003).
int Button(const Hook& h, WORD button) {
  Text name = FieldText(h.dlg, kNameField);
  if (HasWildcard(name)) {
    Send(h, IDOK);
    return 0;
  }
  size_t last = name.find_last_of(u".\\");
  if (name.empty() || last == 0 || (last != Text::npos && (name[last] == u'\\' || name[last - 1] == u'\\'))) {
    if (button == kFileActionSave) Warn(h, 10024);
    return 0;
  }
  auto current = [&]() { return WithDefaultExtension(h, Absolute(h, FieldText(h.dlg, kNameField)), false); };
  Text path = current();
  if (!Assemble(h, path)) return 1;
  if (path.size() >= 259) {
    Warn(h, 10024);
    return 1;
  }
  if (!Exists(path)) {
    if (button == kFileActionDelete) {
      Warn(h, 10027);
      return 0;
    }
    if (button == kFileActionLoad) {
      Warn(h, 10023);
      return 0;
    }
    if (!ExtensionMatches(h, path)) {
      if (!Ask(h, 10025)) return 1;
      ReplaceExtension(h);
      path = current();
      if (!Assemble(h, path)) return 1;
    }
  }
  if (Exists(path)) {
    if (!ExtensionMatches(h, path)) {
      if (!Ask(h, 10025)) return 1;
      ReplaceExtension(h);
      path = current();
      if (!Assemble(h, path)) return 1;
    }
    if (!(h.page->flags & kPageRpoSave)) {
      if (!CtxIsFileWritable(h.ctx, path.c_str())) {
        Warn(h, 374);
        return 0;
      }
      if (button == kFileActionSave && !Ask(h, 10026)) return 1;
      if (button == kFileActionDelete && DlgIsSettingsFileInUse(h.ctx, path.c_str())) {
        Warn(h, 375);
        return 0;
      }
    }
  }
  if (button == kFileActionDelete) {
    if (!Ask(h, 10028)) return 1;
    if (h.page->flags & kPageRpoSave) {
      DeleteFileW(path.c_str());
      SetDlgItemTextW(h.dlg, kNameField, DlgFileDialogFilter(h.page));
      Send(h, IDOK);
      return 0;
    }
  }
  h.w->fileAction = button;
  Send(h, IDOK);
  return 0;
}

UINT_PTR InitDialog(DrvContext* ctx, HWND dlg) {
  SetWindowLongPtrW(dlg, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(ctx));
  if (SysIsVistaOrLater())
    SetWindowLongPtrW(dlg, GWL_EXSTYLE, GetWindowLongPtrW(dlg, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_CONTEXTHELP));
  UlistRestoreClassWndProcs(GetParent(dlg), dlg);
  if (ctx->currentPage == 4015)
    CheckDlgButton(dlg, kAllPrintersCheck, ItemGetRaw(ctx, kItemSpoolDirectoryAll, nullptr) == 1 ? BST_CHECKED : BST_UNCHECKED);
  return 1;
}

}  // namespace

UINT_PTR CALLBACK DlgFileDialogHook(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
    auto* ctx = ofn ? reinterpret_cast<DrvContext*>(ofn->lCustData) : nullptr;
    return ctx && ctx->work ? InitDialog(ctx, dialog) : 0;
  }
  if (msg == WM_HELP || msg == WM_CONTEXTMENU) return 1;
  auto* ctx = reinterpret_cast<DrvContext*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  if (msg != WM_COMMAND || !ctx || !ctx->work) return 0;
  Hook h{ctx, dialog, CtxFindPage(ctx, ctx->currentPage), ctx->work};
  if (!h.page) return 0;
  const WORD id = LOWORD(wParam);
  const WORD code = HIWORD(wParam);
  switch (id) {
    case IDCANCEL:
      DlgClearFollowUpGuard(ctx, 0, 0, 0, 1);
      h.w->lastModalResult = 0;
      h.w->fileAction = kFileActionNone;
      return 0;
    case kTypeCombo:
      if (code != CBN_SELCHANGE) return 0;
      SetDlgItemTextW(dialog, kNameField, DlgFileDialogFilter(h.page));
      Send(h, IDOK);
      return 1;
    case kAllPrintersCheck:
      ItemSetRaw(ctx, kItemSpoolDirectoryAll, IsDlgButtonChecked(dialog, kAllPrintersCheck) == BST_CHECKED ? 1 : 0);
      return 0;
    case kDefaultFolderButton: {
      WCHAR windows[MAX_PATH] = {};
      GetSystemWindowsDirectoryW(windows, MAX_PATH);
      Text folder = Text(windows) + u"\\temp";
      DWORD a = GetFileAttributesW(folder.c_str());
      if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) folder = windows;
      SetDlgItemTextW(dialog, kNameField, folder.c_str());
      h.w->lastModalResult = 0;
      Send(h, IDOK);
      return 0;
    }
    case IDOK: {
      if (!t_ownSends) h.w->fileAction = kFileActionNone;
      const int answer = Ok(h);
      if (answer == 1) h.w->fileAction = kFileActionNone;
      return answer ? 1 : 0;
    }
    case kFileActionSave:
    case kFileActionLoad:
    case kFileActionDelete: {
      if (!t_ownSends) h.w->fileAction = kFileActionNone;
      const int answer = Button(h, id);
      if (answer) h.w->fileAction = kFileActionNone;
      return static_cast<UINT_PTR>(answer);
    }
    default: return 0;
  }
}
