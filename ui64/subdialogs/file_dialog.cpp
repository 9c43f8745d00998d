// The file dialogs of the page table: kinds, filters, the record the
// platform gets, the initial and remembered folders, and what a chosen file
// leaves behind.
#include <string_view>

#include "dialogs/dialog_later.h"
#include "dialogs/dialog_proc.h"
#include "features/fm_services.h"
#include "fm_dialog_hooks.h"
#include "features/res_libraries.h"
#include "settings/item.h"
#include "settings/res_strings.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/profile.h"
#include "storage/user_lists.h"
#include "subdialogs/subdialog.h"

namespace {

constexpr WORD kItemOvlPath = 973;           // wdmOvlPath
constexpr WORD kItemSpoolDirectoryAll = 1135;  // wdmSpoolDirectoryAll
constexpr WORD kStampFileControl = 2341;     // ZLD_IDC_STAMP_IMAGE_EDIT_FILE
constexpr WORD kOverlayFileControl = 2586;   // ZLD_IDC_OVERLAY_EDIT_FILE

// A null string counts as empty, which lets DlgExtensionMatches and DlgFileExists take a null name
// without a test of their own.
size_t Length(const WCHAR* s) {
  size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

// Appends `text` and its terminator to the filter buffer at `at`; false
// when it would not fit.
bool AppendFilterPart(WCHAR* filter, size_t& at, const WCHAR* text) {
  size_t n = Length(text);
  // The 2 covers the part's terminator and the extra one that closes the list. At position 0,
  // "*.rst" needs 7 units: five characters, the terminator at 5 and the closing zero at 6.
  if (at + n + 2 > kFileBufferUnits) return false;
  for (size_t i = 0; i < n; ++i) filter[at++] = text[i];
  filter[at++] = 0;
  // Not counted in `at`, so the next part overwrites this zero, while the list is properly ended
  // after each part.
  filter[at] = 0;
  return true;
}

// Adds one pair of display name and pattern, the form OPENFILENAMEW expects. `at` moves on through
// the reference, so repeated calls line up further pairs, as the *.rcm and *.* filters do.
void AddFilter(DrvContext* ctx, WCHAR* filter, size_t& at, UINT nameId, const WCHAR* pattern) {
  WCHAR name[kFileBufferUnits] = {};
  ResLoadString(ctx, nameId, name, kFileBufferUnits, 1);
  if (AppendFilterPart(filter, at, name)) AppendFilterPart(filter, at, pattern);
}

// The user's documents folder (Windows Vista and later), else the system
// folder.
void DefaultFolder(WCHAR* out) {
  out[0] = 0;
  if (SysIsVistaOrLater()) {
    DWORD n = MAX_PATH;
    // "\Documents" is 10 characters and the terminator one more, so a profile path of up to 248
    // characters is accepted. A longer path or a failed call falls through to the system folder,
    // which overwrites whatever is in `out`.
    if (GetUserProfileDirectoryW(nullptr, out, &n) && Length(out) + 11 < MAX_PATH) {
      zplat::wstr::cat(out, MAX_PATH, u"\\Documents");
      return;
    }
  }
  GetSystemDirectoryW(out, MAX_PATH);
}

// The folder part of `path`: up to its last backslash, a backslash right
// after a drive letter kept (the drive root).
void FolderPart(const WCHAR* path, WCHAR* out, size_t capacity) {
  out[0] = 0;
  size_t n = Length(path);
  while (n > 0 && path[n - 1] != u'\\') --n;
  // A bare file name has no folder part and leaves `out` empty; so does a folder too long for
  // `capacity`, which is never cut short.
  if (n == 0) return;
  n -= 1;
  // For "C:\a.rst" n is 2 here, and "C:" alone would mean the drive's current folder, so the
  // backslash is kept. "C:\x\a.rst" gives "C:\x".
  if (n == 2 && path[1] == u':') n = 3;
  if (n + 1 > capacity) return;
  for (size_t i = 0; i < n; ++i) out[i] = path[i];
  out[n] = 0;
}

bool FolderExists(const WCHAR* path) {
  DWORD a = path && path[0] ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Picks the start folder for the spool page: the driver-wide value first, then the printer's own,
// then "temp" under the Windows folder, and the Windows folder itself when the choice does not
// exist. A value that cannot be read is written back as a new entry at its level.
void PrepareSpoolFolder(DrvContext* ctx, FileDialogBlock* b) {
  OPENFILENAMEW& o = b->ofn;
  WCHAR* folder = b->folder;
  // Cleared first and raised only when the driver-wide value supplies the folder, so the item
  // tells which level the folder came from.
  ItemSetRaw(ctx, kItemSpoolDirectoryAll, 0);
  if (!PdataReadDriverKey(u"SpoolDirectory", folder, kFileBufferUnits * sizeof(WCHAR))) {
    folder[0] = 0;
    PdataWriteDriverKey(u"SpoolDirectory", u"", sizeof(WCHAR));
  }
  if (folder[0]) {
    ItemSetRaw(ctx, kItemSpoolDirectoryAll, 1);
  } else if (!PdataRead(ctx->printer, folder, kFileBufferUnits * sizeof(WCHAR), u"SpoolDirectory")) {
    folder[0] = 0;
    PdataWriteTyped(ctx->printer, u"", sizeof(WCHAR), REG_SZ, u"SpoolDirectory");
  }
  // A registry string need not be stored with a terminator, so one is forced before the text is
  // used as a path.
  folder[kFileBufferUnits - 1] = 0;
  WCHAR windows[MAX_PATH] = {};
  GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (!folder[0]) {
    zplat::wstr::copy(folder, kFileBufferUnits, windows);
    zplat::wstr::cat(folder, kFileBufferUnits, u"\\temp");
  }
  if (!FolderExists(folder)) zplat::wstr::copy(folder, kFileBufferUnits, windows);
  b->file[0] = 0;
  o.lpstrDefExt = nullptr;
  o.lpstrCustomFilter = nullptr;
  o.nFilterIndex = 0;
}

}  // namespace

int DlgIsFileDialogPage(const PageDef* page) { return page && (page->flags & kPageFileDialogs) ? 1 : 0; }

// Each answer starts with "*.", and DlgExtensionMatches and DlgPrepareFileDialog rely on that by
// reading the extension from index 2.
const WCHAR* DlgFileDialogFilter(const PageDef* page) {
  if (!page) return u"*.rst";
  if (page->flags & kPageRcmFilter) {
    // Without a window, with the first entry selected or with no selection (CB_ERR is negative),
    // the pattern stays *.rcm; a later entry widens it to *.*.
    LRESULT sel = page->window ? SendDlgItemMessageW(page->window, 1136, CB_GETCURSEL, 0, 0) : 0;
    return sel > 0 ? u"*.*" : u"*.rcm";
  }
  if (page->pageId == 1037 || (page->flags & (kPageRpoSave | kPageRpoReference))) return u"*.rpo";
  if (page->flags & kPageFileReference) return u"*.bmp";
  return u"*.rst";
}

int DlgExtensionMatches(const PageDef* page, const WCHAR* name) {
  const WCHAR* pattern = DlgFileDialogFilter(page);
  // Under *.* even a null or empty name matches, since the length is only tested below.
  if (pattern[2] == u'*') return 1;
  // A name under four characters has no '.' and three letters to compare.
  const size_t n = Length(name);
  if (n < 4) return 0;
  const WCHAR* tail = name + n - 4;
  if (tail[0] != u'.') return 0;
  for (int i = 0; i < 3; ++i) {
    WCHAR want = pattern[2 + i], got = tail[1 + i];
    // Only the pattern's letter is raised, so "A.RST" and "a.Rst" both match *.rst. Subtracting 32
    // turns an ASCII lower-case letter into its capital.
    WCHAR upper = (want >= u'a' && want <= u'z') ? static_cast<WCHAR>(want - 32) : want;
    if (got != want && got != upper) return 0;
  }
  return 1;
}

// Really tests whether the file can be opened for reading: under Win32 rules a folder answers 0,
// and so does a file another process holds open for writing, because only readers are shared.
int DlgFileExists(const WCHAR* path) {
  // Opened as UTF-16 (an ANSI round trip loses names outside the code
  // page); a path the system could not name is refused before the open.
  const size_t n = Length(path);
  if (!n || n > MAX_PATH) return 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}

// The first matching flag wins, so the order decides for a page that carries several.
// DlgRememberFolder and DlgRecallFolder both ask here, which keeps them on the same key; a null
// answer means the page's folder is neither stored nor recalled.
const WCHAR* DlgFolderKeyName(const PageDef* page) {
  const WORD f = page ? page->flags : 0;
  if (f & kPageFileOpen) return u"OpenFilePath";
  if (f & kPageSettingsFile) return u"SaveFilePath";
  if (f & kPageRcmFilter) return u"RefFile2Path";
  if (f & kPageFileReference) return u"RefFilePath";
  if (f & kPageRpoSave) return nullptr;
  if (f & kPageRpoReference) return u"RporefPath";
  if (f & kPageFileSave) return u"RstSavePath";
  return nullptr;
}

void DlgRememberFolder(DrvContext* ctx, const PageDef* page, const WCHAR* path) {
  const WCHAR* key = DlgFolderKeyName(page);
  if (!key || !path) return;
  WCHAR folder[kFileBufferUnits];
  FolderPart(path, folder, kFileBufferUnits);
  ProfWriteString(UlistGetPrinterSection(ctx), key, folder, SfileGetPrinterIniPath(ctx));
}

// `out` must hold MAX_PATH units. It is emptied first, so a page without a key returns 0 with a
// valid empty string.
DWORD DlgRecallFolder(DrvContext* ctx, const PageDef* page, WCHAR* out) {
  out[0] = 0;
  const WCHAR* key = DlgFolderKeyName(page);
  if (!key) return 0;
  return ProfGetString(UlistGetPrinterSection(ctx), key, u"", out, MAX_PATH, SfileGetPrinterIniPath(ctx));
}

// Fills the block that DlgShowFileDialog then shows. The caller must hand it over cleared: only
// some OPENFILENAMEW fields are set, and b->file is tested below even where nothing was written to
// it. The record points into the block's own buffers, so the block must stay in place until the
// dialog has returned.
void DlgPrepareFileDialog(DrvContext* ctx, const PageDef* page, FileDialogBlock* b) {
  OPENFILENAMEW& o = b->ofn;
  const WORD f = page->flags;
  o.lStructSize = sizeof(OPENFILENAMEW);
  o.hInstance = ResLoadLanguageDll(ctx);
  o.lpTemplateName = MAKEINTRESOURCEW(page->pageId);
  o.lpstrFilter = b->filter;
  o.lpstrFile = b->file;
  o.nMaxFile = kFileBufferUnits;
  o.lpstrInitialDir = b->folder;
  o.lpstrTitle = b->title;
  o.nFilterIndex = 1;
  o.lCustData = reinterpret_cast<LPARAM>(ctx);
  o.lpfnHook = &DlgFileDialogHook;
  // All three values contain 0x64; kPageFileOpen adds 0x40200 and kPageSettingsFile adds 0x800,
  // with the open flag tested first.
  o.Flags = (f & kPageFileOpen) ? 0x40264 : (f & kPageSettingsFile) ? 0x864 : 0x64;
  const WCHAR* pattern = DlgFileDialogFilter(page);
  static const WCHAR* const kExtensions[] = {u"rst", u"rpo", u"bmp", u"rcm"};
  o.lpstrDefExt = kExtensions[0];
  // "*.bmp" selects bmp. "*.*" fails at its first letter and keeps rst, and because && stops
  // there, the shorter pattern is not read past its terminator.
  for (const WCHAR* e : kExtensions)
    if (pattern[2] == e[0] && pattern[3] == e[1] && pattern[4] == e[2]) o.lpstrDefExt = e;
  b->title[0] = 0;
  size_t at = 0;
  bool overlayMark = false;
  if (f & (kPageFileOpen | kPageSettingsFile | kPageFileSave)) {
    zplat::wstr::copy(b->file, kFileBufferUnits, u"*.rst");
    AddFilter(ctx, b->filter, at, 376, u"*.rst");
    ResLoadString(ctx, (f & kPageFileOpen) ? 5002 : (f & kPageSettingsFile) ? 5003 : 5010, b->title, kFileBufferUnits, 1);
  } else if (f & kPageRcmFilter) {
    // The profile file is the colour module's exchange text, which every
    // context holds whether or not edit 2825 is bound.
    if (const WCHAR* file = FmCmmExchangeText(ctx, kFmCmmFile)) zplat::wstr::copy(b->file, kFileBufferUnits, file);
    if (!b->file[0]) zplat::wstr::copy(b->file, kFileBufferUnits, u"*.rcm");
    AddFilter(ctx, b->filter, at, 918, u"*.rcm");
    AddFilter(ctx, b->filter, at, 920, u"*.*");
    ResLoadString(ctx, 917, b->title, kFileBufferUnits, 1);
    // The colour module's own hook takes the dialog: it checks the chosen
    // profile's header before the dialog may close.
    o.lpfnHook = &FmCmmBrowseHookProc;
  } else if (f & kPageFileReference) {
    ItemGetControlText(ctx, kStampFileControl, b->file);
    if (!b->file[0]) zplat::wstr::copy(b->file, kFileBufferUnits, u"*.bmp");
    AddFilter(ctx, b->filter, at, 377, u"*.bmp");
    ResLoadString(ctx, 5004, b->title, kFileBufferUnits, 1);
  } else if (f & (kPageRpoSave | kPageRpoReference)) {
    if (f & kPageRpoSave) {
      ItemGetTextN(ctx, ItemFind(ctx, kItemOvlPath), b->file, kFileBufferUnits);
      // A stored overlay path may name a file that is yet to be saved, so this mark lets its
      // folder be used below without the existence test.
      overlayMark = b->file[0] != 0;
    } else {
      ItemGetControlText(ctx, kOverlayFileControl, b->file);
    }
    if (!b->file[0]) zplat::wstr::copy(b->file, kFileBufferUnits, u"*.rpo");
    AddFilter(ctx, b->filter, at, 433, u"*.rpo");
    ResLoadString(ctx, (f & kPageRpoSave) ? 5008 : 5009, b->title, kFileBufferUnits, 1);
  } else if (f & kPageFileOther) {
    PrepareSpoolFolder(ctx, b);
    // The spool page has its folder already and needs neither title nor filter, so the choice of
    // folder below must not run for it.
    return;
  }
  // ItemGetControlText is given no buffer size, so the last unit is closed here before the text is
  // compared as a string.
  b->file[kFileBufferUnits - 1] = 0;
  // Initial folder: the remembered one for a bare pattern, else the stored
  // file's own folder when it exists (or the overlay is named at all).
  if (std::u16string_view(b->file) == pattern && !overlayMark) {
    WCHAR recalled[MAX_PATH];
    if (DlgRecallFolder(ctx, page, recalled))
      zplat::wstr::copy(b->folder, kFileBufferUnits, recalled);
    else
      DefaultFolder(b->folder);
  } else if (overlayMark || DlgFileExists(b->file)) {
    // An overlay stored as "D:\forms\a.rpo" opens the dialog in "D:\forms", whether or not the
    // file is there.
    FolderPart(b->file, b->folder, kFileBufferUnits);
  } else {
    DefaultFolder(b->folder);
  }
}

int DlgShowFileDialog(DrvContext* ctx, const PageDef* page, FileDialogBlock* b) {
  OPENFILENAMEW& o = b->ofn;
  const WORD f = page->flags;
  const bool save = (f & (kPageSettingsFile | kPageFileSave)) && !(f & kPageFileOpen);
  const int result = save ? GetSaveFileNameW(&o) : GetOpenFileNameW(&o);
  // Read straight after the dialog, before another common dialog call can replace it. It is 0 when
  // the user merely cancelled, so only a real failure clears the follow-up guard.
  const DWORD error = CommDlgExtendedError();
  // The spool page leaves before anything is stored: its result alone goes back, and the caller
  // finds the choice in the block.
  if (f & kPageFileOther) return result;
  if (!result) {
    if (error) DlgClearFollowUpGuard(ctx, 0, 0, 0, 1);
    return result;
  }
  // Puts the path back where DlgPrepareFileDialog fetched it for the same flag. Pages that open or
  // save settings match no branch and leave only the folder and last file name noted below.
  if (f & kPageRcmFilter)
    FmCmmSetExchangeText(ctx, kFmCmmFile, b->file);
  else if (f & kPageFileReference)
    ItemSetControlText(ctx, kStampFileControl, b->file);
  else if (f & kPageRpoSave)
    ItemSetText(ctx, ItemFind(ctx, kItemOvlPath), b->file);
  else if (f & kPageRpoReference)
    ItemSetControlText(ctx, kOverlayFileControl, b->file);
  DlgRememberFolder(ctx, page, b->file);
  if (WCHAR* last = FmPresetLastFileName(ctx)) zplat::wstr::copy(last, kFileBufferUnits, b->file);
  // The offset indexes the path just copied as the last file name, so the two must be updated
  // together.
  FmPresetSetLastFileOffset(ctx, o.nFileOffset);
  return result;
}
