// Popup menus and help: nothing is shown; the host's responders answer and
// every answer is recorded.
#include <map>

#include "ui_internal.h"
#include "zplat/host.h"
#include "zplat/winbase.h"

namespace {

using Lock = zplat::uisys::UiGuard;
using zplat::uisys::lock;

struct MenuItem {
  // MF_* bits as passed to AppendMenuW; they decide how `id` is read.
  UINT flags;
  // The command id, or with MF_POPUP the submenu's HMENU cast to an integer.
  UINT_PTR id;
  std::u16string text;
};
struct Menu {
  bool popup;
  std::vector<MenuItem> items;
};

// Guarded by lock(). Map nodes stay put, so a Menu pointer outlives the adding of other menus but
// not the erasing of its own.
std::map<HMENU, Menu>& menus() {
  static std::map<HMENU, Menu> m;
  return m;
}
// The next handle, raised by 4 per menu and never handed out twice: a destroyed menu's handle is
// not found again, rather than naming a newer menu.
uintptr_t g_nextMenu = 0x7E010;

UINT noChoice(const zplat::ui::MenuRequest&, void*) { return 0; }
BOOL helpShown(const zplat::ui::HelpRequest&, void*) { return TRUE; }
zplat::ui::MenuResponder g_menuResponder = &noChoice;
void* g_menuContext = nullptr;
zplat::ui::HelpResponder g_helpResponder = &helpShown;
void* g_helpContext = nullptr;

HMENU newMenu(bool popup) {
  Lock lk(lock());
  auto h = reinterpret_cast<HMENU>(g_nextMenu);
  g_nextMenu += 4;
  menus()[h] = Menu{popup, {}};
  return h;
}

// Call with the lock held, and drop the pointer before releasing it. Null for an unknown or
// destroyed handle.
Menu* findMenu(HMENU h) {
  auto it = menus().find(h);
  return it == menus().end() ? nullptr : &it->second;
}

}  // namespace

namespace zplat::ui {
// Null brings back the default, which chooses nothing, and drops the context with it.
void setMenuResponder(MenuResponder responder, void* context) {
  Lock lk(lock());
  g_menuResponder = responder ? responder : &noChoice;
  g_menuContext = responder ? context : nullptr;
}
void setHelpResponder(HelpResponder responder, void* context) {
  Lock lk(lock());
  g_helpResponder = responder ? responder : &helpShown;
  g_helpContext = responder ? context : nullptr;
}
void resetResponders() {
  setMenuResponder(nullptr, nullptr);
  setHelpResponder(nullptr, nullptr);
}
}  // namespace zplat::ui

HMENU WINAPI CreatePopupMenu(void) { return newMenu(true); }
HMENU WINAPI CreateMenu(void) { return newMenu(false); }

BOOL WINAPI DestroyMenu(HMENU hMenu) {
  Lock lk(lock());
  Menu* m = findMenu(hMenu);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Submenus go with their menu (doc).
  std::vector<HMENU> subs;
  // The submenu handles are copied out first, because the erase below frees the items.
  for (auto& it : m->items)
    if (it.flags & MF_POPUP) subs.push_back(reinterpret_cast<HMENU>(it.id));
  // Erased before the recursion, so a menu that contains itself ends there: the second visit finds
  // nothing. The nested calls take the recursive lock again.
  menus().erase(hMenu);
  for (HMENU s : subs) DestroyMenu(s);
  return TRUE;
}

BOOL WINAPI AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
  Lock lk(lock());
  Menu* m = findMenu(hMenu);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::u16string text = (uFlags & MF_SEPARATOR) || !lpNewItem ? u"" : lpNewItem;
  m->items.push_back({uFlags, uIDNewItem, text});
  return TRUE;
}

int WINAPI GetMenuItemCount(HMENU hMenu) {
  Lock lk(lock());
  Menu* m = findMenu(hMenu);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  return static_cast<int>(m->items.size());
}

UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos) {
  Lock lk(lock());
  Menu* m = findMenu(hMenu);
  // An unknown handle, a position out of range and a submenu all answer 0xFFFFFFFF, and no last
  // error is set here.
  if (!m || nPos < 0 || nPos >= static_cast<int>(m->items.size())) return static_cast<UINT>(-1);
  const MenuItem& it = m->items[nPos];
  return (it.flags & MF_POPUP) ? static_cast<UINT>(-1) : static_cast<UINT>(it.id);
}

BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int, HWND hWnd, const RECT*) {
  zplat::ui::MenuRequest request{hWnd, {}, x, y, uFlags};
  zplat::ui::MenuResponder responder;
  void* context;
  std::u16string shown;
  {
    Lock lk(lock());
    Menu* m = findMenu(hMenu);
    if (!m || !IsWindow(hWnd)) {
      SetLastError(m ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // Greyed items are offered too, though choosing one counts as no choice. Open (1), a separator
    // and greyed Save (2) are recorded as "Open|Save"; an answer of 2 becomes 0.
    for (auto& it : m->items) {
      if (it.flags & (MF_SEPARATOR | MF_POPUP)) continue;
      request.items.push_back({static_cast<UINT>(it.id), it.text});
      if (!shown.empty()) shown += u'|';
      shown += it.text;
    }
    // Responder and context are copied as a pair under the lock, then called without it, so the
    // responder may block or change menus.
    responder = g_menuResponder;
    context = g_menuContext;
  }
  UINT chosen = responder(request, context);
  // Only an enabled item of the menu can be chosen.
  bool valid = false;
  {
    Lock lk(lock());
    // Looked up again, as the responder may have destroyed the menu; then no answer is valid.
    if (Menu* m = findMenu(hMenu))
      for (auto& it : m->items)
        if (!(it.flags & (MF_SEPARATOR | MF_POPUP | MF_GRAYED | MF_DISABLED)) && it.id == chosen) valid = true;
  }
  if (!valid) chosen = 0;
  zplat::uisys::recordAnswer("menu", shown, chosen);
  // The caller gets the id itself, 0 for no choice, and no message is posted.
  if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen && !(uFlags & TPM_NONOTIFY)) PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return TRUE;
}

BOOL WINAPI WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
  zplat::ui::HelpRequest request{hWndMain, lpszHelp ? lpszHelp : u"", uCommand, dwData};
  zplat::ui::HelpResponder responder;
  void* context;
  {
    Lock lk(lock());
    responder = g_helpResponder;
    context = g_helpContext;
  }
  // Recorded before the responder runs, with a null file name kept as null; the request carries an
  // empty string instead.
  zplat::uisys::recordHelpCall("WinHelpW", hWndMain, lpszHelp, uCommand, dwData);
  BOOL answer = responder(request, context);
  zplat::uisys::recordAnswer("help", request.file, answer);
  return answer;
}
