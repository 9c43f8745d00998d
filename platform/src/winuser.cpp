#include "zplat/winuser.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zplat/host.h"
#include "zplat/winbase.h"

namespace {

// Class and window names compare without case; they are ASCII in practice.
std::u16string folded(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return r;
}

struct WindowClass {
  std::u16string name;
  HINSTANCE instance;
  WNDCLASSEXW info;
};

struct Window {
  HWND handle;
  std::u16string className;
  std::u16string title;
  HWND parent;
  WNDPROC proc;
  HINSTANCE instance;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  DWORD style;
  DWORD exStyle;
  std::vector<HWND> children;  // in z-order, top child first
};

std::recursive_mutex g_mu;
std::vector<WindowClass>& classes() {
  static std::vector<WindowClass> c = [] {
    std::vector<WindowClass> sys;
    for (const char16_t* name : {u"Button", u"Edit", u"Static", u"ComboBox", u"ListBox", u"ScrollBar", u"#32770"}) {
      WNDCLASSEXW info{};
      info.cbSize = sizeof info;
      info.lpfnWndProc = &DefWindowProcW;
      sys.push_back({name, nullptr, info});
    }
    return sys;
  }();
  return c;
}
std::map<HWND, std::unique_ptr<Window>>& windows() {
  static std::map<HWND, std::unique_ptr<Window>> w;
  return w;
}
std::vector<HWND>& topLevel() {
  static std::vector<HWND> t;
  return t;
}
uintptr_t g_nextHandle = 0x10010;
HWND g_active = nullptr;
HWND g_focus = nullptr;

WindowClass* findClass(HINSTANCE instance, std::u16string_view name, bool anyInstance) {
  std::u16string key = folded(name);
  for (auto& c : classes()) {
    if (folded(c.name) != key) continue;
    if (anyInstance || c.instance == instance || c.instance == nullptr) return &c;
  }
  return nullptr;
}

Window* findWindow(HWND h) {
  auto it = windows().find(h);
  return it == windows().end() ? nullptr : it->second.get();
}

std::vector<HWND>& siblingsOf(const Window& w) {
  if (Window* p = findWindow(w.parent)) return p->children;
  return topLevel();
}

void destroyTree(HWND h) {
  Window* w = findWindow(h);
  if (!w) return;
  for (HWND child : std::vector<HWND>(w->children)) destroyTree(child);
  auto& sib = siblingsOf(*w);
  sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
  if (g_active == h) g_active = nullptr;
  if (g_focus == h) g_focus = nullptr;
  windows().erase(h);
}

// The built-in responder: the default button, as a box nobody answers would
// be taken by a user pressing Enter.
int defaultResponder(const zplat::MessageBoxRequest& box, void*) { return box.defaultButton; }
zplat::MessageBoxResponder g_responder = &defaultResponder;
void* g_responderContext = nullptr;

int defaultButtonOf(UINT type) {
  static const int kButtons[][3] = {
      {IDOK, IDOK, IDOK},                  // MB_OK
      {IDOK, IDCANCEL, IDCANCEL},          // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},        // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},             // MB_YESNOCANCEL
      {IDYES, IDNO, IDNO},                 // MB_YESNO
      {IDRETRY, IDCANCEL, IDCANCEL},       // MB_RETRYCANCEL
      {IDCANCEL, IDTRYAGAIN, IDCONTINUE},  // MB_CANCELTRYCONTINUE
  };
  UINT kind = type & MB_TYPEMASK;
  UINT which = (type & MB_DEFMASK) >> 8;
  if (kind > 6) kind = 0;
  return kButtons[kind][which > 2 ? 0 : which];
}

}  // namespace

namespace zplat {
void setMessageBoxResponder(MessageBoxResponder responder, void* context) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  g_responder = responder ? responder : &defaultResponder;
  g_responderContext = responder ? context : nullptr;
}
}  // namespace zplat

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpwcx) {
  if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXW) || !lpwcx->lpszClassName || IS_INTRESOURCE(lpwcx->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  for (auto& c : classes()) {
    if (folded(c.name) == folded(lpwcx->lpszClassName) && c.instance == lpwcx->hInstance) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  WNDCLASSEXW info = *lpwcx;
  classes().push_back({lpwcx->lpszClassName, lpwcx->hInstance, info});
  return static_cast<ATOM>(0xC000 + classes().size());
}

BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  auto& cs = classes();
  for (auto it = cs.begin(); it != cs.end(); ++it) {
    if (it->instance && it->instance == hInstance && lpClassName && folded(it->name) == folded(lpClassName)) {
      cs.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
  return FALSE;
}

BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx) {
  if (!lpszClass || !lpwcx || IS_INTRESOURCE(lpszClass)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  WindowClass* c = findClass(hInstance, lpszClass, false);
  if (!c) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  UINT size = lpwcx->cbSize;
  *lpwcx = c->info;
  lpwcx->cbSize = size;  // the caller's size is kept (doc)
  lpwcx->lpszClassName = lpszClass;
  return TRUE;
}

HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int, int, int,
                            int, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
  WNDPROC proc = nullptr;
  HWND h = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lk(g_mu);
    WindowClass* c = lpClassName && !IS_INTRESOURCE(lpClassName) ? findClass(hInstance, lpClassName, true) : nullptr;
    if (!c) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (hWndParent && !findWindow(hWndParent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    h = reinterpret_cast<HWND>(g_nextHandle);
    g_nextHandle += 4;
    auto w = std::make_unique<Window>();
    w->handle = h;
    w->className = c->name;
    w->title = lpWindowName ? lpWindowName : u"";
    w->parent = hWndParent;
    w->proc = c->info.lpfnWndProc;
    w->instance = hInstance;
    w->id = reinterpret_cast<LONG_PTR>(hMenu);
    w->style = dwStyle;
    w->exStyle = dwExStyle;
    proc = w->proc;
    Window* raw = w.get();
    windows()[h] = std::move(w);
    siblingsOf(*raw).push_back(h);
  }
  if (proc && proc(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(lpParam)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  return h;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  if (!findWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  destroyTree(hWnd);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  return findWindow(hWnd) != nullptr;
}

HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  for (HWND h : topLevel()) {
    Window* w = findWindow(h);
    if (lpClassName && folded(w->className) != folded(lpClassName)) continue;
    if (lpWindowName && w->title != lpWindowName) continue;
    return h;
  }
  SetLastError(ERROR_SUCCESS);  // not found is not an error to report (doc: NULL)
  return nullptr;
}

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  Window* w = findWindow(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (uCmd == GW_OWNER) return nullptr;
  auto& sib = siblingsOf(*w);
  auto it = std::find(sib.begin(), sib.end(), hWnd);
  switch (uCmd) {
    case GW_HWNDFIRST: return sib.front();
    case GW_HWNDLAST: return sib.back();
    case GW_HWNDNEXT: return it + 1 == sib.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == sib.begin() ? nullptr : *(it - 1);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

HWND WINAPI GetParent(HWND hWnd) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  Window* w = findWindow(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return w->parent;
}

int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  Window* w = findWindow(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!lpClassName || nMaxCount <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Cut to the buffer (doc: the name is truncated).
  size_t n = std::min(w->className.size(), static_cast<size_t>(nMaxCount - 1));
  std::copy_n(w->className.data(), n, lpClassName);
  lpClassName[n] = 0;
  return static_cast<int>(n);
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  Window* w = findWindow(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (nIndex) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return w->id;
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
    case GWL_STYLE: return w->style;
    case GWL_EXSTYLE: return w->exStyle;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  Window* w = findWindow(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old;
  switch (nIndex) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(dwNewLong);
      break;
    case GWLP_USERDATA: old = w->userData; w->userData = dwNewLong; break;
    case GWLP_ID: old = w->id; w->id = dwNewLong; break;
    case GWL_STYLE: old = w->style; w->style = static_cast<DWORD>(dwNewLong); break;
    case GWL_EXSTYLE: old = w->exStyle; w->exStyle = static_cast<DWORD>(dwNewLong); break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
  // A previous value of 0 is told apart from failure by the last error (doc).
  SetLastError(ERROR_SUCCESS);
  return old;
}

namespace {
// Makes `slot` (the active or the focus window) `hWnd`, NULL included, and
// gives the one it held; a handle that names no window changes nothing.
HWND replaceTracked(HWND& slot, HWND hWnd) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  if (hWnd && !findWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old = slot;
  slot = hWnd;
  return old;
}
}  // namespace

HWND WINAPI GetActiveWindow(void) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  return g_active;
}

HWND WINAPI SetActiveWindow(HWND hWnd) { return replaceTracked(g_active, hWnd); }

HWND WINAPI GetFocus(void) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  return g_focus;
}

// One focus for the process: the emulation has one thread queue.
HWND WINAPI SetFocus(HWND hWnd) { return replaceTracked(g_focus, hWnd); }

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  Window* dialog = findWindow(hDlg);
  if (!dialog) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  for (HWND child : dialog->children) {
    Window* c = findWindow(child);
    if (c && c->id == nIDDlgItem) return child;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

LRESULT WINAPI DefWindowProcW(HWND, UINT, WPARAM, LPARAM) { return 0; }

LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    std::lock_guard<std::recursive_mutex> lk(g_mu);
    Window* w = findWindow(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    proc = w->proc;
  }
  return proc ? proc(hWnd, Msg, wParam, lParam) : 0;
}

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  zplat::MessageBoxRequest box{hWnd, lpText ? lpText : u"", lpCaption ? lpCaption : u"Error", uType,
                               defaultButtonOf(uType)};
  zplat::MessageBoxResponder responder;
  void* context;
  {
    std::lock_guard<std::recursive_mutex> lk(g_mu);
    responder = g_responder;
    context = g_responderContext;
  }
  return responder(box, context);
}
