// The old-style open and save dialogs over the mapped file system, driven
// by the host's file-dialog scripts (zplat/commdlg.h).
#include "zplat/commdlg.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "ui_internal.h"
#include "zplat/fileapi.h"
#include "zplat/host.h"
#include "zplat/winbase.h"

namespace {

using Lock = zplat::uisys::UiGuard;
using zplat::uisys::lock;

thread_local DWORD t_error = 0;

struct Filter {
  std::u16string name;
  std::u16string pattern;  // one or more patterns separated by ';'
};

// One running dialog. Scripted steps reach it through its token, never
// through a pointer, so a step dropped or run late finds nothing.
struct FileDialog {
  int token = 0;
  OPENFILENAMEW* ofn = nullptr;
  bool save = false;
  HWND dlg = nullptr;
  std::u16string folder;  // always ends with '\'
  std::u16string pattern;
  std::vector<Filter> filters;
  int filterIndex = -1;  // into filters
  std::vector<std::u16string> picks;
  std::u16string openedIn;
};

std::map<int, FileDialog*>& live() {
  static std::map<int, FileDialog*> m;
  return m;
}
int g_nextToken = 1;
std::map<std::thread::id, std::deque<std::vector<zplat::ui::FileStep>>>& queued() {
  static std::map<std::thread::id, std::deque<std::vector<zplat::ui::FileStep>>> q;
  return q;
}
std::vector<zplat::ui::FileDialogRecord>& records() {
  static std::vector<zplat::ui::FileDialogRecord> r;
  return r;
}

FileDialog* byToken(int token) {
  Lock lk(lock());
  auto it = live().find(token);
  return it == live().end() ? nullptr : it->second;
}

FileDialog* byWindow(HWND h) {
  Lock lk(lock());
  for (auto& [t, d] : live())
    if (d->dlg == h) return d;
  return nullptr;
}

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
bool sameText(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

DWORD attributesOf(const std::u16string& path) {
  if (path.empty() || path.size() >= MAX_PATH) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(path.c_str());
}
bool isFolder(const std::u16string& path) {
  DWORD a = attributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool isFile(const std::u16string& path) {
  DWORD a = attributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// "C:\a\..\b" -> "C:\b"; false for a path that is not drive-rooted.
bool normalize(const std::u16string& in, std::u16string& out) {
  if (in.size() < 3 || in[1] != u':' || in[2] != u'\\') return false;
  std::vector<std::u16string> parts;
  size_t i = 3;
  while (i <= in.size()) {
    size_t j = in.find(u'\\', i);
    if (j == std::u16string::npos) j = in.size();
    std::u16string part = in.substr(i, j - i);
    if (part == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  out = in.substr(0, 3);
  for (size_t k = 0; k < parts.size(); ++k) out += (k ? u"\\" : u"") + parts[k];
  return true;
}

// The text of a window, whatever its length.
std::u16string textOf(HWND h) {
  if (!h) return {};
  int n = GetWindowTextLengthW(h);
  std::u16string s(static_cast<size_t>(n) + 1, u'\0');
  GetWindowTextW(h, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

std::vector<std::u16string> splitOn(const std::u16string& s, char16_t sep) {
  std::vector<std::u16string> r;
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find(sep, i);
    if (j == std::u16string::npos) j = s.size();
    if (j > i) r.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return r;
}

// Names of `folder` matching one of `patterns`: files, or subfolders.
std::vector<std::u16string> listFolder(const std::u16string& folder, const std::u16string& patterns, bool folders) {
  std::vector<std::u16string> names;
  for (const std::u16string& p : splitOn(folders ? u"*" : patterns, u';')) {
    std::u16string query = folder + p;
    if (query.size() >= MAX_PATH) continue;
    WIN32_FIND_DATAW fd{};
    HANDLE find = FindFirstFileW(query.c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      std::u16string name = fd.cFileName;
      bool dir = fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
      if (name == u"." || name == u".." || dir != folders) continue;
      names.push_back(name);
    } while (FindNextFileW(find, &fd));
    FindClose(find);
  }
  std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return lower(x) < lower(y); });
  });
  names.erase(std::unique(names.begin(), names.end(), sameText), names.end());
  return names;
}

// The folder entries: the drive root, each folder down to the current one
// (the selected entry), then the current folder's subfolders.
std::vector<std::u16string> folderEntries(const std::u16string& folder, int& current) {
  std::vector<std::u16string> e{folder.substr(0, 3)};
  for (const std::u16string& part : splitOn(folder.substr(3), u'\\')) e.push_back(part);
  current = static_cast<int>(e.size()) - 1;
  for (const std::u16string& sub : listFolder(folder, u"", true)) e.push_back(sub);
  return e;
}

void refresh(FileDialog& d) {
  HWND h = d.dlg;
  if (HWND folders = GetDlgItem(h, lst2)) {
    SendMessageW(folders, LB_RESETCONTENT, 0, 0);
    int current = 0;
    for (const std::u16string& e : folderEntries(d.folder, current))
      SendMessageW(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
    SendMessageW(folders, LB_SETCURSEL, static_cast<WPARAM>(current), 0);
  }
  if (HWND files = GetDlgItem(h, lst1)) {
    SendMessageW(files, LB_RESETCONTENT, 0, 0);
    for (const std::u16string& f : listFolder(d.folder, d.pattern, false))
      SendMessageW(files, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
  }
}

void moveTo(FileDialog& d, const std::u16string& folder) {
  d.folder = folder;
  if (d.folder.back() != u'\\') d.folder += u'\\';
  refresh(d);
}

void warn(FileDialog& d, const char16_t* text) {
  std::u16string title = textOf(d.dlg);
  MessageBoxW(d.dlg, text, title.c_str(), MB_ICONWARNING | MB_OK);
}

// Ends the dialog with a failure the caller reads from CommDlgExtendedError.
void failWith(FileDialog& d, DWORD error) {
  t_error = error;
  EndDialog(d.dlg, 0);
}

bool validName(const std::u16string& name) {
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    if (c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'/') return false;
    if (c == u':' && i != 1) return false;
  }
  return true;
}

// The name made absolute against the dialog's folder.
bool absolute(const FileDialog& d, const std::u16string& name, std::u16string& out) {
  std::u16string full;
  if (name.size() >= 2 && name[1] == u':')
    full = name.size() == 2 ? name + u"\\" : name;
  else if (name[0] == u'\\')
    full = d.folder.substr(0, 2) + name;
  else
    full = d.folder + name;
  return normalize(full, out);
}

bool copyResult(FileDialog& d, const std::u16string& result) {
  OPENFILENAMEW* o = d.ofn;
  if (result.size() + 1 > o->nMaxFile) {
    // The size needed, in characters, in the buffer's first two bytes (doc).
    if (o->nMaxFile >= 1) o->lpstrFile[0] = static_cast<WCHAR>(std::min<size_t>(result.size() + 1, 0xFFFF));
    failWith(d, FNERR_BUFFERTOOSMALL);
    return false;
  }
  std::copy(result.begin(), result.end(), o->lpstrFile);
  o->lpstrFile[result.size()] = 0;
  o->nFilterIndex = d.filters.empty() ? o->nFilterIndex : static_cast<DWORD>(d.filterIndex + 1);
  return true;
}

void ok(FileDialog& d) {
  OPENFILENAMEW* o = d.ofn;
  std::u16string name = textOf(GetDlgItem(d.dlg, edt1));
  size_t a = name.find_first_not_of(u' '), b = name.find_last_not_of(u' ');
  name = a == std::u16string::npos ? u"" : name.substr(a, b - a + 1);
  if (name.empty()) return;
  if (!validName(name)) {
    warn(d, u"The file name is not valid.");
    return;
  }
  if (name.find_first_of(u"*?") != std::u16string::npos) {
    // A pattern: the list follows it, in its folder when it names one.
    size_t slash = name.rfind(u'\\');
    if (slash != std::u16string::npos) {
      std::u16string folder;
      if (!absolute(d, name.substr(0, slash + 1), folder) || !isFolder(folder)) {
        warn(d, u"The path does not exist.");
        return;
      }
      d.folder = folder;
      if (d.folder.back() != u'\\') d.folder += u'\\';
      name = name.substr(slash + 1);
    }
    d.pattern = name;
    SetDlgItemTextW(d.dlg, edt1, name.c_str());
    refresh(d);
    return;
  }
  const bool multi = (o->Flags & OFN_ALLOWMULTISELECT) && name.find(u' ') != std::u16string::npos;
  if (multi) {
    std::vector<std::u16string> names = splitOn(name, u' ');
    std::u16string dir = d.folder.size() > 3 ? d.folder.substr(0, d.folder.size() - 1) : d.folder;
    std::u16string result = dir;
    for (const std::u16string& n : names) {
      if (n.find_first_of(u"\\:") != std::u16string::npos || (d.folder + n).size() >= MAX_PATH) {
        failWith(d, FNERR_INVALIDFILENAME);
        return;
      }
      if ((o->Flags & OFN_FILEMUSTEXIST) && !isFile(d.folder + n)) {
        warn(d, u"The file does not exist.");
        return;
      }
      result += u' ' + n;
    }
    if (!copyResult(d, result)) return;
    o->nFileOffset = static_cast<WORD>(dir.size() + 1);
    o->nFileExtension = 0;
    EndDialog(d.dlg, 1);
    return;
  }
  std::u16string full;
  if (!absolute(d, name, full)) {
    warn(d, u"The file name is not valid.");
    return;
  }
  if (name.back() == u'\\' || isFolder(full)) {
    if (!isFolder(full)) {
      warn(d, u"The path does not exist.");
      return;
    }
    moveTo(d, full);
    SetDlgItemTextW(d.dlg, edt1, d.pattern.c_str());
    return;
  }
  size_t slash = full.rfind(u'\\');
  size_t dot = full.rfind(u'.');
  bool hasExt = dot != std::u16string::npos && dot > slash;
  if (!hasExt && o->lpstrDefExt && o->lpstrDefExt[0]) {
    full += u'.';
    full += o->lpstrDefExt;
    dot = full.rfind(u'.');
    hasExt = true;
  }
  if (full.size() >= MAX_PATH) {
    failWith(d, FNERR_INVALIDFILENAME);
    return;
  }
  if ((o->Flags & OFN_PATHMUSTEXIST) && !isFolder(slash == 2 ? full.substr(0, 3) : full.substr(0, slash))) {
    warn(d, u"The path does not exist.");
    return;
  }
  if ((o->Flags & OFN_FILEMUSTEXIST) && !isFile(full)) {
    warn(d, u"The file does not exist.");
    return;
  }
  if (d.save && (o->Flags & OFN_OVERWRITEPROMPT) && isFile(full)) {
    std::u16string title = textOf(d.dlg);
    std::u16string text = full + u" already exists. Do you want to replace it?";
    if (MessageBoxW(d.dlg, text.c_str(), title.c_str(), MB_ICONWARNING | MB_YESNO) != IDYES) return;
  }
  if (!copyResult(d, full)) return;
  o->nFileOffset = static_cast<WORD>(slash + 1);
  o->nFileExtension = static_cast<WORD>(hasExt ? dot + 1 : full.size());
  std::u16string ext = hasExt ? full.substr(dot + 1) : u"";
  if (o->lpstrDefExt && !sameText(ext, o->lpstrDefExt))
    o->Flags |= OFN_EXTENSIONDIFFERENT;
  else
    o->Flags &= ~static_cast<DWORD>(OFN_EXTENSIONDIFFERENT);
  if (o->lpstrFileTitle && o->nMaxFileTitle) {
    std::u16string title = full.substr(slash + 1);
    if (title.size() < o->nMaxFileTitle) {
      std::copy(title.begin(), title.end(), o->lpstrFileTitle);
      o->lpstrFileTitle[title.size()] = 0;
    }
  }
  EndDialog(d.dlg, 1);
}

// The selected file-list entries into the name field (blanks between).
void namesFromList(FileDialog& d) {
  HWND files = GetDlgItem(d.dlg, lst1);
  if (!files) return;
  std::u16string joined;
  LRESULT n = SendMessageW(files, LB_GETCOUNT, 0, 0);
  bool multi = GetWindowLongPtrW(files, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
  LRESULT cur = SendMessageW(files, LB_GETCURSEL, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    bool selected = multi ? SendMessageW(files, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0 : i == cur;
    if (!selected) continue;
    LRESULT len = SendMessageW(files, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    std::u16string t(static_cast<size_t>(std::max<LRESULT>(len, 0)) + 1, u'\0');
    SendMessageW(files, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()));
    t.resize(static_cast<size_t>(std::max<LRESULT>(len, 0)));
    if (!joined.empty()) joined += u' ';
    joined += t;
  }
  if (!joined.empty()) SetDlgItemTextW(d.dlg, edt1, joined.c_str());
}

void folderChosen(FileDialog& d) {
  HWND folders = GetDlgItem(d.dlg, lst2);
  LRESULT sel = SendMessageW(folders, LB_GETCURSEL, 0, 0);
  int current = 0;
  std::vector<std::u16string> e = folderEntries(d.folder, current);
  if (sel < 0 || sel >= static_cast<LRESULT>(e.size()) || sel == current) return;
  std::u16string target = e[0];
  if (sel < current) {
    for (LRESULT i = 1; i <= sel; ++i) target += e[static_cast<size_t>(i)] + u"\\";
  } else {
    target = d.folder + e[static_cast<size_t>(sel)] + u"\\";
  }
  moveTo(d, target);
}

void filterChosen(FileDialog& d) {
  LRESULT sel = SendDlgItemMessageW(d.dlg, cmb1, CB_GETCURSEL, 0, 0);
  if (sel < 0 || sel >= static_cast<LRESULT>(d.filters.size())) return;
  d.filterIndex = static_cast<int>(sel);
  d.pattern = d.filters[static_cast<size_t>(sel)].pattern;
  SetDlgItemTextW(d.dlg, edt1, d.pattern.c_str());
  refresh(d);
}

void init(FileDialog& d) {
  OPENFILENAMEW* o = d.ofn;
  HWND h = d.dlg;
  std::u16string title = o->lpstrTitle && o->lpstrTitle[0] ? o->lpstrTitle : (d.save ? u"Save As" : u"Open");
  SetWindowTextW(h, title.c_str());
  if (const WCHAR* f = o->lpstrFilter) {
    // Pairs of strings, ended by an empty one.
    while (*f) {
      Filter entry;
      entry.name = f;
      f += entry.name.size() + 1;
      if (!*f) break;
      entry.pattern = f;
      f += entry.pattern.size() + 1;
      d.filters.push_back(entry);
    }
  }
  HWND types = GetDlgItem(h, cmb1);
  for (const Filter& f : d.filters)
    if (types) SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
  if (!d.filters.empty()) {
    d.filterIndex = o->nFilterIndex >= 1 && o->nFilterIndex <= d.filters.size() ? static_cast<int>(o->nFilterIndex) - 1 : 0;
    d.pattern = d.filters[static_cast<size_t>(d.filterIndex)].pattern;
    if (types) SendMessageW(types, CB_SETCURSEL, static_cast<WPARAM>(d.filterIndex), 0);
  } else {
    d.pattern = u"*.*";
  }
  std::u16string file(o->lpstrFile, std::find(o->lpstrFile, o->lpstrFile + o->nMaxFile, u'\0'));
  std::u16string name = file;
  std::u16string folder;
  size_t slash = file.rfind(u'\\');
  if (slash != std::u16string::npos) {
    std::u16string part;
    if (normalize(file.substr(0, slash + 1), part) && isFolder(part)) folder = part;
    name = file.substr(slash + 1);
  }
  if (name.find_first_of(u"*?") != std::u16string::npos) d.pattern = name;
  std::u16string initial;
  if (o->lpstrInitialDir && o->lpstrInitialDir[0] && normalize(o->lpstrInitialDir, initial) && isFolder(initial))
    folder = initial;
  if (folder.empty()) folder = u"C:\\";
  d.folder = folder;
  if (d.folder.back() != u'\\') d.folder += u'\\';
  d.openedIn = d.folder;
  SetDlgItemTextW(h, edt1, name.empty() ? d.pattern.c_str() : name.c_str());
  refresh(d);
}

INT_PTR CALLBACK fileDialogProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto* d = reinterpret_cast<FileDialog*>(lParam);
    d->dlg = h;
    init(*d);
    if (d->ofn->Flags & OFN_ENABLEHOOK)
      return static_cast<INT_PTR>(d->ofn->lpfnHook(h, WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(d->ofn)));
    return TRUE;
  }
  FileDialog* d = byWindow(h);
  if (!d) return FALSE;
  if ((d->ofn->Flags & OFN_ENABLEHOOK) && d->ofn->lpfnHook(h, msg, wParam, lParam)) return TRUE;
  // The hook may have ended the dialog or destroyed the record's owner.
  d = byWindow(h);
  if (!d || msg != WM_COMMAND) return FALSE;
  const WORD code = HIWORD(wParam);
  switch (LOWORD(wParam)) {
    case IDOK: ok(*d); return TRUE;
    case IDCANCEL: EndDialog(h, 0); return TRUE;
    case lst1:
      if (code == LBN_SELCHANGE || code == LBN_DBLCLK) namesFromList(*d);
      if (code == LBN_DBLCLK) ok(*d);
      return TRUE;
    case lst2:
      if (code == LBN_SELCHANGE || code == LBN_DBLCLK) folderChosen(*d);
      return TRUE;
    case cmb1:
      if (code == CBN_SELCHANGE) filterChosen(*d);
      return TRUE;
    default: return FALSE;
  }
}

// A step that picks file-list entries: arg = token << 16 | index of the
// dialog's pick texts.
void pickStep(void* arg) {
  auto v = reinterpret_cast<uintptr_t>(arg);
  FileDialog* d = byToken(static_cast<int>(v >> 16));
  if (!d || !d->dlg) return;
  HWND files = GetDlgItem(d->dlg, lst1);
  if (!files) return zplat::uisys::reportStall("the file dialog has no file list");
  std::vector<std::u16string> names = splitOn(d->picks[v & 0xFFFF], u'|');
  bool multi = GetWindowLongPtrW(files, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
  if (multi) SendMessageW(files, LB_SETSEL, FALSE, -1);
  for (const std::u16string& n : names) {
    LRESULT i = SendMessageW(files, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(n.c_str()));
    if (i < 0) {
      zplat::uisys::reportStall("the file list has no entry for the picked name");
      continue;
    }
    if (multi)
      SendMessageW(files, LB_SETSEL, TRUE, i);
    else
      SendMessageW(files, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
  }
  SendMessageW(d->dlg, WM_COMMAND, MAKEWPARAM(lst1, LBN_SELCHANGE), reinterpret_cast<LPARAM>(files));
}

void folderStep(void* arg) {
  auto v = reinterpret_cast<uintptr_t>(arg);
  FileDialog* d = byToken(static_cast<int>(v >> 16));
  if (!d || !d->dlg) return;
  HWND folders = GetDlgItem(d->dlg, lst2);
  LRESULT i = folders ? SendMessageW(folders, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(d->picks[v & 0xFFFF].c_str()))
                      : -1;
  if (i < 0) return zplat::uisys::reportStall("the folder list has no entry for the picked folder");
  SendMessageW(folders, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
  SendMessageW(d->dlg, WM_COMMAND, MAKEWPARAM(lst2, LBN_DBLCLK), reinterpret_cast<LPARAM>(folders));
}

// Runs after the dialog's last step: a dialog still open is a stall.
void barrierStep(void* arg) {
  FileDialog* d = byToken(static_cast<int>(reinterpret_cast<uintptr_t>(arg)));
  if (!d || !d->dlg || !IsWindow(d->dlg)) return;
  zplat::uisys::reportStall("the file dialog is still open after its script");
  EndDialog(d->dlg, 0);
}

BOOL run(LPOPENFILENAMEW o, bool save) {
  t_error = 0;
  if (!o) {
    t_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  if (o->lStructSize != sizeof(OPENFILENAMEW)) {
    t_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!o->lpstrFile || !o->nMaxFile) {
    t_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  if ((o->Flags & OFN_ENABLEHOOK) && !o->lpfnHook) {
    t_error = CDERR_NOHOOK;
    return FALSE;
  }
  if (!(o->Flags & OFN_ENABLETEMPLATE) || (o->Flags & (OFN_EXPLORER | OFN_ENABLETEMPLATEHANDLE))) {
    // Ours: only the caller's old-style template is offered.
    t_error = CDERR_NOTEMPLATE;
    return FALSE;
  }
  if (!o->hInstance) {
    t_error = CDERR_NOHINSTANCE;
    return FALSE;
  }
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  if (!o->lpTemplateName || !zplat::uisys::findTemplate(o->hInstance, o->lpTemplateName, bytes, size)) {
    t_error = CDERR_FINDRESFAILURE;
    return FALSE;
  }
  FileDialog d;
  d.ofn = o;
  d.save = save;
  std::vector<zplat::ui::FileStep> steps;
  bool scripted = false;
  {
    Lock lk(lock());
    auto& q = queued()[std::this_thread::get_id()];
    if (!q.empty()) {
      steps = std::move(q.front());
      q.pop_front();
      scripted = true;
    }
    d.token = g_nextToken++ & 0x7FFF;
    if (!d.token) d.token = g_nextToken++;
    live()[d.token] = &d;
  }
  std::u16string title = o->lpstrTitle ? o->lpstrTitle : u"";
  BOOL result = FALSE;
  if (!scripted) {
    zplat::uisys::reportStall("a file dialog opened that the script did not expect");
  } else {
    std::vector<zplat::ui::Action> actions;
    const uintptr_t base = static_cast<uintptr_t>(d.token) << 16;
    for (const zplat::ui::FileStep& s : steps) {
      switch (s.kind) {
        case zplat::ui::FileStep::Name: actions.push_back(zplat::ui::type(edt1, s.text)); break;
        case zplat::ui::FileStep::Pick:
        case zplat::ui::FileStep::Folder:
          d.picks.push_back(s.text);
          actions.push_back(zplat::ui::call(s.kind == zplat::ui::FileStep::Pick ? &pickStep : &folderStep,
                                            reinterpret_cast<void*>(base | (d.picks.size() - 1))));
          break;
        case zplat::ui::FileStep::Type: actions.push_back(zplat::ui::choose(cmb1, s.text)); break;
        case zplat::ui::FileStep::Press: actions.push_back(zplat::ui::click(s.id)); break;
      }
    }
    actions.push_back(zplat::ui::call(&barrierStep, reinterpret_cast<void*>(static_cast<uintptr_t>(d.token))));
    const size_t before = zplat::ui::actionsLeft();
    zplat::uisys::prependScript(actions);
    INT_PTR r = DialogBoxParamW(o->hInstance, o->lpTemplateName, o->hwndOwner, &fileDialogProc,
                                reinterpret_cast<LPARAM>(&d));
    const size_t after = zplat::ui::actionsLeft();
    if (after > before) zplat::uisys::dropScriptFront(after - before);
    if (r == -1 && !t_error) t_error = CDERR_DIALOGFAILURE;
    result = r == 1 ? TRUE : FALSE;
    if (!d.dlg && !t_error) t_error = CDERR_DIALOGFAILURE;
  }
  {
    Lock lk(lock());
    live().erase(d.token);
    std::u16string file = result ? std::u16string(o->lpstrFile, std::find(o->lpstrFile, o->lpstrFile + o->nMaxFile, u'\0'))
                                 : std::u16string();
    records().push_back({save, title, d.openedIn, result, t_error, file});
  }
  return result;
}

}  // namespace

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW lpofn) { return run(lpofn, false); }
BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW lpofn) { return run(lpofn, true); }
DWORD WINAPI CommDlgExtendedError(void) { return t_error; }

namespace zplat::uisys {
void resetCommonDialogs() {
  Lock lk(lock());
  queued().erase(std::this_thread::get_id());
  records().clear();
  resetHelpCalls();
}
}  // namespace zplat::uisys

namespace zplat::ui {
FileStep fileName(std::u16string text) { return FileStep{FileStep::Name, std::move(text), 0}; }
FileStep filePick(std::u16string names) { return FileStep{FileStep::Pick, std::move(names), 0}; }
FileStep fileFolder(std::u16string entry) { return FileStep{FileStep::Folder, std::move(entry), 0}; }
FileStep fileType(std::u16string filterName) { return FileStep{FileStep::Type, std::move(filterName), 0}; }
FileStep filePress(int id) { return FileStep{FileStep::Press, {}, id}; }

void queueFileDialog(std::vector<FileStep> steps) {
  Lock lk(lock());
  queued()[std::this_thread::get_id()].push_back(std::move(steps));
}

size_t fileDialogsLeft() {
  Lock lk(lock());
  auto it = queued().find(std::this_thread::get_id());
  return it == queued().end() ? 0 : it->second.size();
}

std::vector<FileDialogRecord> fileDialogs() {
  Lock lk(lock());
  return records();
}
}  // namespace zplat::ui
