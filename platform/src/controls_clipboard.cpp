// The clipboard: one per process, held open by one window at a time, with
// text in CF_UNICODETEXT and CF_TEXT. Either text format set is offered in
// the other too, converted through the ANSI code page when it is asked for
// (doc: synthesized formats).
#include <atomic>
#include <cstring>
#include <map>
#include <string>

#include "ui_internal.h"
#include "zplat/codepage.h"
#include "zplat/beep.h"
#include "zplat/winbase.h"

namespace {

using Lock = zplat::uisys::UiGuard;

void freeAll(std::map<UINT, HGLOBAL>& data) {
  for (auto& [format, mem] : data) GlobalFree(mem);
  data.clear();
}

struct Clipboard {
  bool open = false;
  HWND opener = nullptr;
  std::map<UINT, HGLOBAL> data;
  // What is left on the clipboard goes with the process.
  ~Clipboard() { freeAll(data); }
};

Clipboard& board() {
  static Clipboard c;
  return c;
}


// A global block holding `bytes`; NULL when memory is short.
HGLOBAL blockOf(const void* bytes, size_t size) {
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!mem) return nullptr;
  void* p = GlobalLock(mem);
  std::memcpy(p, bytes, size);
  GlobalUnlock(mem);
  return mem;
}

// The text of a block up to its terminator or its end, whichever is first.
template <typename Char>
std::basic_string<Char> textOf(HGLOBAL mem) {
  auto* p = static_cast<const Char*>(GlobalLock(mem));
  size_t n = GlobalSize(mem) / sizeof(Char), len = 0;
  while (p && len < n && p[len]) ++len;
  std::basic_string<Char> s(p ? p : nullptr, p ? len : 0);
  GlobalUnlock(mem);
  return s;
}

HGLOBAL synthesize(Clipboard& c, UINT format) {
  if (format == CF_UNICODETEXT && c.data.count(CF_TEXT)) {
    std::string a = textOf<char>(c.data[CF_TEXT]);
    int n = MultiByteToWideChar(CP_ACP, 0, a.data(), static_cast<int>(a.size()), nullptr, 0);
    std::u16string w(static_cast<size_t>(n), u'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, a.data(), static_cast<int>(a.size()), w.data(), n);
    return blockOf(w.c_str(), (w.size() + 1) * sizeof(char16_t));
  }
  if (format == CF_TEXT && c.data.count(CF_UNICODETEXT)) {
    std::u16string w = textOf<char16_t>(c.data[CF_UNICODETEXT]);
    int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string a(static_cast<size_t>(n), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), a.data(), n, nullptr, nullptr);
    return blockOf(a.c_str(), a.size() + 1);
  }
  return nullptr;
}

}  // namespace

BOOL WINAPI OpenClipboard(HWND hWndNewOwner) {
  Lock lk(zplat::uisys::lock());
  Clipboard& c = board();
  if (c.open && c.opener != hWndNewOwner) return FALSE;
  c.open = true;
  c.opener = hWndNewOwner;
  return TRUE;
}

BOOL WINAPI CloseClipboard(void) {
  Lock lk(zplat::uisys::lock());
  Clipboard& c = board();
  if (!c.open) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  c.open = false;
  c.opener = nullptr;
  return TRUE;
}

BOOL WINAPI EmptyClipboard(void) {
  Lock lk(zplat::uisys::lock());
  Clipboard& c = board();
  if (!c.open) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  freeAll(c.data);
  return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem) {
  Lock lk(zplat::uisys::lock());
  Clipboard& c = board();
  if (!c.open || !hMem) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  // Setting one text format drops what was made of the other.
  const bool text = uFormat == CF_TEXT || uFormat == CF_UNICODETEXT;
  for (UINT f : {UINT{CF_TEXT}, UINT{CF_UNICODETEXT}, uFormat}) {
    if ((f != uFormat && !text) || !c.data.count(f) || c.data[f] == hMem) continue;
    GlobalFree(c.data[f]);
    c.data.erase(f);
  }
  c.data[uFormat] = hMem;
  return hMem;
}

HANDLE WINAPI GetClipboardData(UINT uFormat) {
  Lock lk(zplat::uisys::lock());
  Clipboard& c = board();
  if (!c.open) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  auto it = c.data.find(uFormat);
  if (it != c.data.end()) return it->second;
  HGLOBAL made = synthesize(c, uFormat);
  if (made) c.data[uFormat] = made;
  return made;
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
  Lock lk(zplat::uisys::lock());
  Clipboard& c = board();
  if (c.data.count(format)) return TRUE;
  return (format == CF_TEXT && c.data.count(CF_UNICODETEXT)) || (format == CF_UNICODETEXT && c.data.count(CF_TEXT));
}

// A headless system has nothing to sound; the beep is counted so that a
// test can see it was asked for.
namespace {
std::atomic<int> g_beeps{0};
}

BOOL WINAPI MessageBeep(UINT /*uType*/) {
  ++g_beeps;
  return TRUE;
}

namespace zplat::ui {
int beepCount() { return g_beeps.load(); }
}  // namespace zplat::ui
