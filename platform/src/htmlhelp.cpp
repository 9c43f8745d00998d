// The built-in HTML Help control's entry and the record of help calls
// (WinHelpW records through here too).
#include "zplat/htmlhelp.h"

#include "ui_internal.h"
#include "zplat/host.h"

namespace {

using Lock = zplat::uisys::UiGuard;

std::vector<zplat::ui::HelpCall>& calls() {
  static std::vector<zplat::ui::HelpCall> c;
  return c;
}

}  // namespace

namespace zplat::uisys {

void recordHelpCall(const char* api, HWND window, LPCWSTR file, UINT command, ULONG_PTR data) {
  zplat::ui::HelpCall c{api, window, file ? file : u"", command, data, {}, {}};
  const bool html = c.api == "HtmlHelpW";
  if (html && command == HH_DISPLAY_TOPIC) {
    c.topic = data ? reinterpret_cast<LPCWSTR>(data) : u"(null)";
  } else if (!html && (command == HELP_WM_HELP || command == HELP_CONTEXTMENU) && data) {
    // {control id, help id} pairs ended by a zero control id (doc); at most
    // a screenful is read so a list without its end cannot run away.
    const DWORD* ids = reinterpret_cast<const DWORD*>(data);
    for (int i = 0; i < 256 && ids[2 * i]; ++i) c.ids.push_back({ids[2 * i], ids[2 * i + 1]});
  }
  Lock lk(lock());
  calls().push_back(std::move(c));
}

void resetHelpCalls() {
  Lock lk(lock());
  calls().clear();
}

}  // namespace zplat::uisys

namespace zplat::ui {
std::vector<HelpCall> helpCalls() {
  Lock lk(zplat::uisys::lock());
  return calls();
}
}  // namespace zplat::ui

HWND WINAPI HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  zplat::uisys::recordHelpCall("HtmlHelpW", hwndCaller, pszFile, uCommand, dwData);
  if (uCommand != HH_DISPLAY_TOPIC || !pszFile || !pszFile[0]) return nullptr;
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7E0A0));
}
