// Loads arbitrary bytes as a resource library and reads strings and
// resources from it: creates a dialog from every template and loads every
// bitmap, icon and cursor. A bad library lacks things; it never crashes.
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

INT_PTR CALLBACK quietProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Every resource of `type` the library has, by walking its ids.
template <class F>
void eachId(HMODULE h, LPCWSTR type, F f) {
  for (WORD id = 0; id < 64; ++id)
    if (FindResourceW(h, MAKEINTRESOURCEW(id), type)) f(MAKEINTRESOURCEW(id));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::path(zplat::rootDir()) / "fs" / "C" / "fuzz";
    std::filesystem::create_directories(d);
    zplat::ui::setStallHandler([](const std::string&, void*) {}, nullptr);
    return d;
  }();
  {
    std::ofstream out(dir / "res.dll", std::ios::binary | std::ios::trunc);
    out.write("ZRES", 4);  // every input is a resource library candidate
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  HMODULE h = LoadLibraryW(u"C:\\fuzz\\res.dll");
  if (!h) return 0;
  WCHAR buf[64];
  for (UINT id = 0; id < 48; ++id) LoadStringW(h, id, buf, 64);
  for (WORD block = 1; block < 4; ++block) {
    if (HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(block), RT_STRING)) {
      auto* p = static_cast<const volatile uint8_t*>(LockResource(LoadResource(h, r)));
      DWORD n = SizeofResource(h, r);
      for (DWORD i = 0; i < n; ++i) (void)p[i];
    }
  }
  FindResourceW(h, u"NAME", RT_BITMAP);
  eachId(h, RT_DIALOG, [&](LPCWSTR id) {
    if (HWND dlg = CreateDialogParamW(h, id, nullptr, quietProc, 0)) DestroyWindow(dlg);
  });
  eachId(h, RT_BITMAP, [&](LPCWSTR id) { LoadBitmapW(h, id); });
  eachId(h, RT_GROUP_ICON, [&](LPCWSTR id) { LoadIconW(h, id); });
  eachId(h, RT_GROUP_CURSOR, [&](LPCWSTR id) { LoadCursorW(h, id); });
  zplat::ui::reset();
  FreeLibrary(h);
  return 0;
}
