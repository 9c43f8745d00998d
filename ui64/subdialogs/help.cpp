// Context help of table controls and pages, through HTML Help or WinHelp as
// the model says.
#include "dialogs/dialog_later.h"
#include "settings/host_services.h"
#include "settings/lookup_tables.h"
#include "settings/page_lookup.h"
#include "storage/data_folders.h"
#include "subdialogs/subdialog.h"

namespace {

constexpr WORD kKindGroup = 4;

// The binding of the HTML Help control lives for the process; a failure is
// kept so that help costs nothing more once it is known to be missing.
struct HtmlHelpBinding {
  bool tried = false;
  HMODULE module = nullptr;
  PFN_HTMLHELPW entry = nullptr;
};
HtmlHelpBinding g_html;

HMODULE LoadHelpControl() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, ZPLAT_HHCTRL_CLSID_KEY, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    WCHAR path[MAX_PATH] = {};
    DWORD type = 0, bytes = sizeof path - sizeof(WCHAR);
    const bool read = RegQueryValueExW(key, u"", nullptr, &type, reinterpret_cast<BYTE*>(path), &bytes) == ERROR_SUCCESS &&
                      (type == REG_SZ || type == REG_EXPAND_SZ);
    RegCloseKey(key);
    if (read && path[0])
      if (HMODULE m = LoadLibraryW(path)) return m;
  }
  return LoadLibraryW(u"hhctrl.ocx");
}

}  // namespace

HWND DlgHtmlHelp(HWND caller, const WCHAR* file, UINT command, DWORD_PTR data) {
  if (!g_html.tried) {
    g_html.tried = true;
    g_html.module = LoadHelpControl();
    if (g_html.module) {
      g_html.entry = reinterpret_cast<PFN_HTMLHELPW>(GetProcAddress(g_html.module, MAKEINTRESOURCEA(15)));
      if (!g_html.entry) {
        FreeLibrary(g_html.module);
        g_html.module = nullptr;
      }
    }
  }
  return g_html.entry ? g_html.entry(caller, file, command, data) : nullptr;
}

void DlgResetHtmlHelp() {
  if (g_html.module) FreeLibrary(g_html.module);
  g_html = HtmlHelpBinding{};
}

int DlgShowControlHelp(DrvContext* ctx, HWND window, HWND control, UINT msg) {
  PageDef* page = CtxFindPageByWindow(ctx, window);
  if (!page) return 0;
  const WCHAR* file = SfileGetHelpFilePath(ctx);
  const bool html = CtxUsesHtmlHelp(ctx) == 1;
  if (control && control == window) {
    // The page's own help (its Help button and the sheet's help
    // notification).
    if (html) {
      if (page->helpId) DlgHtmlHelp(window, file, HH_DISPLAY_TOPIC, reinterpret_cast<DWORD_PTR>(ResFindHelpTopic(page->helpId)));
    } else {
      WinHelpW(window, file, HELP_CONTEXT, page->helpId);
    }
    return 1;
  }
  ControlDef* c = control ? CtxFindControlByHwnd(ctx, page, control) : nullptr;
  if (!c || (c->state & 3) == 1) return 0;
  const DWORD ids[4] = {c->controlId, c->helpId, 0, 0};
  HWND target = msg == WM_CONTEXTMENU && c->kind == kKindGroup ? window : control;
  if (html) {
    if (c->helpId) DlgHtmlHelp(target, file, HH_DISPLAY_TOPIC, reinterpret_cast<DWORD_PTR>(ResFindHelpTopic(c->helpId)));
  } else {
    WinHelpW(target, file, msg == WM_CONTEXTMENU ? HELP_CONTEXTMENU : HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(ids));
  }
  return 1;
}
