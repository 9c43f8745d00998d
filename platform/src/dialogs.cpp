// Dialogs from extended templates (DLGTEMPLATEEX, docs/resources.md), the
// dialog manager's default procedure, modal loops and the dialog helpers.
#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "ui_internal.h"
#include "zplat/resources.h"
#include "zplat/winbase.h"
#include "zplat/wingdi.h"
#include "zplat/wstr.h"

namespace zplat::uisys {
namespace {

using Lock = zplat::uisys::UiGuard;

// Dialog units to pixels: the base of an 8-point "MS Shell Dlg" at 96 DPI.
constexpr int kBaseX = 6;
constexpr int kBaseY = 13;
int duX(int v) { return MulDiv(v, kBaseX, 4); }
int duY(int v) { return MulDiv(v, kBaseY, 8); }

struct Item {
  DWORD helpId = 0, exStyle = 0, style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  std::u16string cls;
  std::u16string title;
  int titleOrdinal = -1;
  // Worked out once a template is read to make windows from.
  RECT pixels{};            // x, y, cx, cy in pixels (left, top, width, height)
  bool staticIcon = false;  // a static icon, named by its text or ordinal
};

struct Template {
  DWORD helpId = 0, exStyle = 0, style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::u16string cls;
  std::u16string title;
  WORD pointSize = 0;
  WORD weight = 0;
  BYTE italic = 0, charSet = 0;
  std::u16string face;
  std::vector<Item> items;
};

// Reads little-endian fields and never past `size`; a read past the end
// makes the reader fail for good.
struct Reader {
  const uint8_t* p;
  size_t size;
  size_t at = 0;
  bool ok = true;

  bool need(size_t n) {
    if (!ok || n > size || at > size - n) ok = false;
    return ok;
  }
  WORD u16() {
    if (!need(2)) return 0;
    WORD v = static_cast<WORD>(p[at] | (p[at + 1] << 8));
    at += 2;
    return v;
  }
  DWORD u32() {
    DWORD lo = u16();
    return lo | (static_cast<DWORD>(u16()) << 16);
  }
  short s16() { return static_cast<short>(u16()); }
  // A zero-terminated text into `out`, or only stepped over when `out` is
  // null; the count of its characters either way.
  size_t text(std::u16string* out) {
    if (out) out->clear();
    if (!ok) return 0;
    // The terminator is found first, so that the text is sized once.
    size_t end = at;
    while (size >= 2 && end <= size - 2 && (p[end] | p[end + 1])) end += 2;
    if (size < 2 || end > size - 2) {
      ok = false;
      return 0;
    }
    const size_t n = (end - at) / 2;
    if (out) {
      out->resize(n);
      for (size_t k = 0; k < n; ++k)
        (*out)[k] = static_cast<char16_t>(p[at + 2 * k] | (p[at + 2 * k + 1] << 8));
    }
    at = end + 2;
    return n;
  }
  // sz_Or_Ord: 0 none, 0xFFFF then an ordinal, else a text.
  size_t textOrOrdinal(std::u16string* out, int& ordinal) {
    if (out) out->clear();
    ordinal = -1;
    if (!need(2)) return 0;
    WORD first = static_cast<WORD>(p[at] | (p[at + 1] << 8));
    if (first == 0) {
      at += 2;
    } else if (first == 0xFFFF) {
      at += 2;
      ordinal = u16();
    } else {
      return text(out);
    }
    return 0;
  }
  void align4() { at = (at + 3) & ~static_cast<size_t>(3); }
};

const char16_t* classOfAtom(int atom) {
  switch (atom) {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
    default: return nullptr;
  }
}

// Reads a template into `t`; with `keep` false it only checks it, by the
// same rules, and keeps no text or item (a sheet checks every page's
// template before it makes any).
bool parse(const uint8_t* bytes, size_t size, Template& t, bool keep = true) {
  Reader r{bytes, size};
  if (r.u16() != 1 || r.u16() != 0xFFFF) return false;  // dlgVer 1, signature 0xFFFF: extended only
  t.helpId = r.u32();
  t.exStyle = r.u32();
  t.style = r.u32();
  WORD count = r.u16();
  t.x = r.s16();
  t.y = r.s16();
  t.cx = r.s16();
  t.cy = r.s16();
  int ord;
  r.textOrOrdinal(nullptr, ord);  // the menu
  r.textOrOrdinal(keep ? &t.cls : nullptr, ord);
  if (ord >= 0) return false;  // a class atom for the dialog itself is not kept here
  r.text(keep ? &t.title : nullptr);
  if (t.style & (DS_SETFONT | DS_SHELLFONT)) {
    t.pointSize = r.u16();
    t.weight = r.u16();
    const WORD italicAndCharSet = r.u16();
    t.italic = static_cast<BYTE>(italicAndCharSet & 0xFF);
    t.charSet = static_cast<BYTE>(italicAndCharSet >> 8);
    r.text(keep ? &t.face : nullptr);
  }
  if (!r.ok) return false;
  if (keep) t.items.reserve(std::min<size_t>(count, size / 24));
  for (WORD i = 0; i < count; ++i) {
    r.align4();
    Item it;
    it.helpId = r.u32();
    it.exStyle = r.u32();
    it.style = r.u32();
    it.x = r.s16();
    it.y = r.s16();
    it.cx = r.s16();
    it.cy = r.s16();
    it.id = r.u32();
    int atom;
    const size_t classLength = r.textOrOrdinal(keep ? &it.cls : nullptr, atom);
    if (atom >= 0) {
      const char16_t* name = classOfAtom(atom);
      if (!name) return false;
      if (keep) it.cls = name;
    } else if (classLength == 0) {
      return false;
    }
    if (!r.ok) return false;
    r.textOrOrdinal(keep ? &it.title : nullptr, it.titleOrdinal);
    WORD extra = r.u16();
    if (!r.need(extra)) return false;
    r.at += extra;
    if (keep) {
      it.pixels = RECT{duX(it.x), duY(it.y), duX(it.cx), duY(it.cy)};
      it.staticIcon = it.cls == u"Static" && (it.style & SS_TYPEMASK) == SS_ICON;
      t.items.push_back(std::move(it));
    }
  }
  return r.ok;
}

// A template given by memory alone ("the caller vouches") has no size to
// keep it by: it is read afresh each time.
constexpr size_t kVouchedSize = std::numeric_limits<size_t>::max() / 2;

// Templates as read, by where their bytes lie: a sheet checks each page's
// template and then makes pages from them, over and over. An entry keeps a
// copy of the bytes it was read from and answers only while the bytes there
// are still the same, so a library unloaded, replaced or loaded again at the
// same place is read afresh. A check alone keeps no text: a page checked
// but never shown costs no more than before.
struct KeptTemplate {
  std::vector<uint8_t> bytes;
  bool valid = false;
  std::shared_ptr<const Template> parsed;  // once a dialog was made from it
};
std::mutex g_keptLock;
std::map<const uint8_t*, KeptTemplate>& keptTemplates() {
  static auto* k = new std::map<const uint8_t*, KeptTemplate>;  // never destroyed: dialogs may be made at exit
  return *k;
}
constexpr size_t kMaxKeptTemplates = 64;

// Whether the template at `bytes` is valid; with `read`, also the template
// as read (null when not valid).
bool keptTemplate(const uint8_t* bytes, size_t size, std::shared_ptr<const Template>* read) {
  {
    std::lock_guard<std::mutex> lk(g_keptLock);
    auto it = keptTemplates().find(bytes);
    if (it != keptTemplates().end() && it->second.bytes.size() == size &&
        std::memcmp(it->second.bytes.data(), bytes, size) == 0 && (!it->second.valid || !read || it->second.parsed)) {
      if (read) *read = it->second.parsed;
      return it->second.valid;
    }
  }
  bool valid;
  std::shared_ptr<Template> t;
  if (read) {
    t = std::make_shared<Template>();
    valid = parse(bytes, size, *t);
    if (!valid) t.reset();
    *read = t;
  } else {
    Template checked;
    valid = parse(bytes, size, checked, false);
  }
  std::lock_guard<std::mutex> lk(g_keptLock);
  auto& kept = keptTemplates();
  if (kept.size() >= kMaxKeptTemplates && !kept.count(bytes)) kept.clear();
  KeptTemplate& e = kept[bytes];
  if (e.bytes.size() != size || std::memcmp(e.bytes.data(), bytes, size) != 0) {
    e.bytes.assign(bytes, bytes + size);
    e.parsed.reset();
  }
  e.valid = valid;
  if (t) e.parsed = std::move(t);
  return valid;
}

bool dialogEnded(void* h) {
  Lock lk(lock());
  Window* w = find(static_cast<HWND>(h));
  return !w || w->ended;
}

HWND topLevelOf(HWND h) {
  Lock lk(lock());
  Window* w = find(h);
  while (w && w->parent) w = find(w->parent);
  return w ? w->handle : nullptr;
}

INT_PTR runModal(HINSTANCE instance, const uint8_t* bytes, size_t size, HWND parent, DLGPROC proc, LPARAM init) {
  HWND owner = parent ? topLevelOf(parent) : nullptr;
  bool disabledOwner = owner && IsWindowEnabled(owner);
  if (disabledOwner) EnableWindow(owner, FALSE);
  HWND previous = GetActiveWindow();
  HWND dlg = createDialog(instance, bytes, size, owner, proc, init);
  if (!dlg) {
    if (disabledOwner) EnableWindow(owner, TRUE);
    return -1;
  }
  if (!dialogEnded(dlg)) {
    ShowWindow(dlg, SW_SHOW);
    SetActiveWindow(dlg);
  }
  {
    Lock lk(lock());
    ++threadState().modalDepth;
  }
  bool ok = runModalLoop(dlg, &dialogEnded, dlg);
  INT_PTR result = -1;
  {
    Lock lk(lock());
    --threadState().modalDepth;
    if (Window* w = find(dlg); ok && w) result = w->endResult;
  }
  // The owner is enabled before the dialog goes, so that it can take the
  // activation back (doc).
  if (disabledOwner) EnableWindow(owner, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  SetActiveWindow(IsWindow(previous) ? previous : owner);
  return result;
}

}  // namespace

bool templateIsValid(const uint8_t* bytes, size_t size) {
  if (!bytes) return false;
  if (size != kVouchedSize) return keptTemplate(bytes, size, nullptr);
  Template t;
  return parse(bytes, size, t, false);
}

bool findTemplate(HINSTANCE instance, LPCWSTR name, const uint8_t*& bytes, size_t& size) {
  HRSRC r = FindResourceW(instance, name, RT_DIALOG);
  if (!r) return false;
  bytes = static_cast<const uint8_t*>(LockResource(LoadResource(instance, r)));
  size = SizeofResource(instance, r);
  return bytes != nullptr;
}

HWND createDialog(HINSTANCE instance, const uint8_t* bytes, size_t size, HWND parent, DLGPROC proc, LPARAM init) {
  std::shared_ptr<const Template> kept;  // held while the windows are made: another thread may drop the entry
  Template own;
  const Template* read = nullptr;
  if (bytes && size != kVouchedSize) {
    keptTemplate(bytes, size, &kept);
    read = kept.get();
  } else if (bytes && parse(bytes, size, own)) {
    read = &own;
  }
  if (!read) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const Template& t = *read;
  const char16_t* cls = t.cls.empty() ? u"#32770" : t.cls.c_str();
  HWND dlg = CreateWindowExW(t.exStyle, cls, t.title.c_str(), t.style & ~static_cast<DWORD>(WS_VISIBLE), duX(t.x),
                             duY(t.y), duX(t.cx), duY(t.cy), parent, nullptr, instance, nullptr);
  if (!dlg) return nullptr;
  {
    Lock lk(lock());
    Window* w = find(dlg);
    w->isDialog = true;
    if (w->extra.size() >= DLGWINDOWEXTRA) {
      std::memcpy(w->extra.data() + DWLP_DLGPROC, &proc, sizeof proc);
      windowsChanged(kLongsChange);
    }
    // Its controls join its child list one by one: room for all at once.
    w->children.reserve(w->children.size() + t.items.size());
  }
  // The template's font, made as the dialog manager makes it (its point
  // size at 96 pixels to the inch) and deleted with the dialog; a font that
  // cannot be made leaves the dialog on the system font.
  HFONT font = nullptr;
  if (t.style & (DS_SETFONT | DS_SHELLFONT)) {
    LOGFONTW lf{};
    lf.lfHeight = -MulDiv(t.pointSize ? t.pointSize : 8, 96, 72);
    lf.lfWeight = t.weight ? t.weight : FW_NORMAL;
    lf.lfItalic = t.italic ? 1 : 0;
    lf.lfCharSet = t.charSet;
    const size_t n = std::min<size_t>(t.face.size(), LF_FACESIZE - 1);
    std::copy_n(t.face.data(), n, lf.lfFaceName);
    font = CreateFontIndirectW(&lf);
    if (font) {
      Lock lk(lock());
      if (Window* w = find(dlg)) w->ownedFont = font;
    }
  }
  std::vector<HWND> controls;
  controls.reserve(t.items.size());
  for (const Item& it : t.items) {
    HWND c = CreateWindowExW(it.exStyle, it.cls.c_str(), it.title.c_str(), it.style | WS_CHILD, it.pixels.left,
                             it.pixels.top, it.pixels.right, it.pixels.bottom, dlg,
                             reinterpret_cast<HMENU>(static_cast<uintptr_t>(it.id)), instance, nullptr);
    if (!c) {
      if (t.style & DS_NOFAILCREATE) continue;
      DestroyWindow(dlg);
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    controls.push_back(c);
    // A static icon names its icon by the item's text or ordinal (doc).
    if (it.staticIcon) {
      LPCWSTR name = it.titleOrdinal >= 0 ? MAKEINTRESOURCEW(it.titleOrdinal) : it.title.c_str();
      if (HICON icon = LoadIconW(instance, name)) SendMessageW(c, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    }
  }
  if (font) {
    SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (HWND c : controls) sendIfWindow(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  HWND firstTab = nullptr;
  {
    Lock lk(lock());
    for (HWND c : controls) {
      Window* w = find(c);
      if (w && (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED)) {
        firstTab = c;
        break;
      }
    }
  }
  LRESULT focus = SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), init);
  if (!IsWindow(dlg)) return nullptr;
  if (focus && firstTab && IsWindow(firstTab) && !dialogEnded(dlg)) SetFocus(firstTab);
  if ((t.style & WS_VISIBLE) && !dialogEnded(dlg)) ShowWindow(dlg, SW_SHOWNORMAL);
  return dlg;
}

DLGPROC dialogProcOf(HWND dialog) {
  // Asked for every message a dialog hears: what this thread keeps answers
  // while the window's words stand as they were read.
  LONG_PTR kept;
  if (keptLong(dialog, kDialogProcOf, kept)) return reinterpret_cast<DLGPROC>(kept);
  Lock lk(lock());
  Window* w = find(dialog);
  if (!w) return nullptr;
  DLGPROC p = nullptr;
  if (w->extra.size() >= DLGWINDOWEXTRA) std::memcpy(&p, w->extra.data() + DWLP_DLGPROC, sizeof p);
  keepLong(dialog, kDialogProcOf, reinterpret_cast<LONG_PTR>(p));
  return p;
}

bool runModalLoop(HWND dialog, bool (*done)(void*), void* arg) {
  while (!done(arg)) {
    MSG msg;
    if (!nextMessage(msg, nullptr, 0, 0, true, false)) {
      // One action at a time, then the end is checked again: an action of
      // the host may have ended the dialog without queueing anything (ours).
      if (runNextAction()) continue;
      if (waitForTimer()) continue;
      reportStall("a modal loop waits for input and the script has no action left");
      return false;
    }
    if (msg.message == WM_QUIT) {
      // A modal loop ends on WM_QUIT and leaves it for the outer loop (doc).
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    // Whether the dialog still stands and the message is for it or one of
    // its windows, as IsDialogMessageW would ask, in the same look.
    bool ours;
    {
      Lock lk(lock());
      threadState().last = msg;
      ours = msg.hwnd && isDialogWindow(dialog, msg.hwnd);
    }
    if (ours)
      dialogMessage(dialog, &msg);
    else
      DispatchMessageW(&msg);
  }
  return true;
}

}  // namespace zplat::uisys

using namespace zplat::uisys;

HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  const uint8_t* bytes;
  size_t size;
  if (!findTemplate(hInstance, lpTemplateName, bytes, size)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return createDialog(hInstance, bytes, size, hWndParent, lpDialogFunc, dwInitParam);
}

HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  // The caller vouches for its template's memory, as on Windows.
  return createDialog(hInstance, reinterpret_cast<const uint8_t*>(lpTemplate), std::numeric_limits<size_t>::max() / 2,
                      hWndParent, lpDialogFunc, dwInitParam);
}

INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  const uint8_t* bytes;
  size_t size;
  if (!findTemplate(hInstance, lpTemplateName, bytes, size)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  return runModal(hInstance, bytes, size, hWndParent, lpDialogFunc, dwInitParam);
}

INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  return runModal(hInstance, reinterpret_cast<const uint8_t*>(hDialogTemplate),
                  std::numeric_limits<size_t>::max() / 2, hWndParent, lpDialogFunc, dwInitParam);
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  Lock lk(lock());
  Window* w = find(hDlg);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Only a flag: the modal loop ends the dialog once the handler that called
  // this has returned (doc).
  w->ended = true;
  w->endResult = nResult;
  return TRUE;
}

LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  DLGPROC proc = dialogProcOf(hDlg);
  INT_PTR handled = proc ? proc(hDlg, Msg, wParam, lParam) : 0;
  switch (Msg) {
    // These answer the procedure's own result (doc).
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_INITDIALOG:
      return handled;
    default: break;
  }
  if (handled) return GetWindowLongPtrW(hDlg, DWLP_MSGRESULT);
  switch (Msg) {
    case WM_CLOSE:
      PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
      return 0;
    case DM_GETDEFID: {
      Lock lk(lock());
      Window* w = find(hDlg);
      if (w)
        for (HWND c : w->children) {
          Window* cw = find(c);
          if (cw->kind == Kind::Button && (cw->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return MAKELPARAM(cw->id, DC_HASDEFID);
        }
      return MAKELPARAM(IDOK, DC_HASDEFID);
    }
    case WM_NCCREATE: return TRUE;
    default: return DefWindowProcW(hDlg, Msg, wParam, lParam);
  }
}

BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg) {
  if (!lpMsg || !lpMsg->hwnd) return FALSE;
  {
    // The dialog and the message's window are checked in one look.
    Lock lk(lock());
    if (!isDialogWindow(hDlg, lpMsg->hwnd)) return FALSE;
  }
  dialogMessage(hDlg, lpMsg);
  return TRUE;
}

namespace zplat::uisys {

bool isDialogWindow(HWND hDlg, HWND hwnd) {
  if (!find(hDlg)) return false;
  if (hwnd == hDlg) return true;
  Window* w = find(hwnd);
  while (w && w->parent && w->parent != hDlg) w = find(w->parent);
  return w && w->parent == hDlg;
}

void dialogMessage(HWND hDlg, LPMSG lpMsg) {
  if (lpMsg->message == WM_KEYDOWN) {
    DWORD style = static_cast<DWORD>(GetWindowLongPtrW(lpMsg->hwnd, GWL_STYLE));
    bool wantsReturn = (style & ES_MULTILINE) && (style & 0x1000 /* ES_WANTRETURN */);
    if (lpMsg->wParam == VK_RETURN && !wantsReturn) {
      int id = LOWORD(SendMessageW(hDlg, DM_GETDEFID, 0, 0));
      SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hDlg, id)));
      return;
    }
    if (lpMsg->wParam == VK_ESCAPE) {
      SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
      return;
    }
    if (lpMsg->wParam == VK_F1) {
      // F1 asks for help on the window with the focus (doc: WM_HELP goes
      // to it, and a child's default procedure passes it to its parent).
      HWND focus = lpMsg->hwnd;
      HELPINFO info{};
      info.cbSize = sizeof info;
      info.iContextType = HELPINFO_WINDOW;
      info.iCtrlId = GetDlgCtrlID(focus);
      info.hItemHandle = focus;
      GetCursorPos(&info.MousePos);
      SendMessageW(focus, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      return;
    }
  }
  DispatchMessageW(lpMsg);
}

}  // namespace zplat::uisys

LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? SendMessageW(item, Msg, wParam, lParam) : 0;
}

BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? SetWindowTextW(item, lpString) : FALSE;
}

UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
  if (lpString && cchMax > 0) lpString[0] = 0;
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? static_cast<UINT>(GetWindowTextW(item, lpString, cchMax)) : 0;
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  HWND item = GetDlgItem(hDlg, nIDButton);
  if (!item) return FALSE;
  SendMessageW(item, BM_SETCHECK, uCheck, 0);
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  return static_cast<UINT>(SendDlgItemMessageW(hDlg, nIDButton, BM_GETCHECK, 0, 0));
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
  if (!IsWindow(hDlg) || !lpRect) return FALSE;
  lpRect->left = MulDiv(lpRect->left, 6, 4);
  lpRect->right = MulDiv(lpRect->right, 6, 4);
  lpRect->top = MulDiv(lpRect->top, 13, 8);
  lpRect->bottom = MulDiv(lpRect->bottom, 13, 8);
  return TRUE;
}

LONG WINAPI GetDialogBaseUnits(void) { return static_cast<LONG>(MAKELPARAM(6, 13)); }
