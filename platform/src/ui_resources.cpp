// Icons, cursors and bitmaps from resource libraries. Each resource is
// checked against the bytes the module really has before anything is taken
// from it (docs/resources.md has the layouts); a bad one is "the library
// lacks it": NULL.
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

#include "paint_record.h"
#include "gdi_paint_internal.h"
#include "ui_internal.h"
#include "zplat/resources.h"
#include "zplat/winbase.h"

namespace {

using Lock = zplat::uisys::UiGuard;
using zplat::uisys::lock;

uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t rd32(const uint8_t* p) { return rd16(p) | (static_cast<uint32_t>(rd16(p + 2)) << 16); }

struct Image {
  int width = 0;
  int height = 0;
  int bitCount = 0;
  POINT hotspot{};
};

// Checks a DIB (BITMAPCOREHEADER or BITMAPINFOHEADER and its successors,
// colour table, bits) of `size` bytes. `icon`: the height counts the XOR
// and AND images, and the AND mask's 1-bit rows follow the XOR bits.
bool checkDib(const uint8_t* p, size_t size, bool icon, Image& img) {
  if (size < 12) return false;
  uint32_t headerSize = rd32(p);
  int64_t width, height;
  uint32_t planes, bits, compression = 0, colorsUsed = 0;
  size_t quad = 4;
  if (headerSize == 12) {
    width = rd16(p + 4);
    height = static_cast<int16_t>(rd16(p + 6));
    planes = rd16(p + 8);
    bits = rd16(p + 10);
    quad = 3;
  } else {
    if (headerSize < 40 || headerSize > size) return false;
    width = static_cast<int32_t>(rd32(p + 4));
    height = static_cast<int32_t>(rd32(p + 8));
    planes = rd16(p + 12);
    bits = rd16(p + 14);
    compression = rd32(p + 16);
    colorsUsed = rd32(p + 32);
  }
  if (planes != 1 || width <= 0 || width > 32768 || height == 0 || height > 65536 || height < -32768) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  uint64_t at = headerSize;
  if (compression == 3) {  // BI_BITFIELDS: three masks after a 40-byte header
    if (bits != 16 && bits != 32) return false;
    if (headerSize == 40) at += 12;
  } else if (compression != 0) {
    return false;  // compressed bitmaps are not read here
  }
  uint64_t colors = bits <= 8 ? (colorsUsed ? colorsUsed : (1u << bits)) : colorsUsed;
  if (bits <= 8 && colors > (1u << bits)) return false;
  if (colors > 65536) return false;
  at += colors * quad;
  int64_t rows = height < 0 ? -height : height;
  if (icon) {
    if (height < 0 || rows % 2) return false;
    rows /= 2;
  }
  uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
  at += stride * static_cast<uint64_t>(rows);
  if (icon) at += ((static_cast<uint64_t>(width) + 31) / 32) * 4 * static_cast<uint64_t>(rows);
  if (at > size) return false;
  img.width = static_cast<int>(width);
  img.height = static_cast<int>(rows);
  img.bitCount = static_cast<int>(bits);
  return true;
}

bool checkIconImage(const uint8_t* p, size_t size, Image& img) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(p, kPng, 8) == 0) {
    // A PNG image: its IHDR chunk must be there (width and height).
    if (size < 33 || std::memcmp(p + 12, "IHDR", 4) != 0) return false;
    img.width = static_cast<int>((rd16(p + 16) << 16 | rd16(p + 18)) & 0x7FFFFFFF);
    img.bitCount = 32;
    return img.width > 0;
  }
  return checkDib(p, size, true, img);
}

bool resourceBytes(HINSTANCE module, LPCWSTR name, LPCWSTR type, const uint8_t*& p, size_t& size) {
  HRSRC r = FindResourceW(module, name, type);
  if (!r) return false;
  p = static_cast<const uint8_t*>(LockResource(LoadResource(module, r)));
  size = SizeofResource(module, r);
  return p != nullptr;
}

struct Loaded {
  Image image;
  bool cursor;
};
std::map<HICON, Loaded>& icons() {
  static std::map<HICON, Loaded> m;
  return m;
}
// Shared handles: (module, cursor?, id or name) -> handle.
std::map<std::tuple<HINSTANCE, bool, std::u16string>, HICON>& shared() {
  static std::map<std::tuple<HINSTANCE, bool, std::u16string>, HICON> m;
  return m;
}
std::map<HBITMAP, Image>& bitmaps() {
  static std::map<HBITMAP, Image> m;
  return m;
}
uintptr_t g_nextImage = 0x7D010;
HCURSOR g_cursor = nullptr;

std::u16string keyOf(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return u"#" + std::u16string(1, static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(name)));
  std::u16string k(name);
  for (auto& c : k)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return k;
}

HICON loadGroup(HINSTANCE module, LPCWSTR name, bool cursor) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto key = std::make_tuple(module, cursor, keyOf(name));
  Image img;
  if (!module) {
    // The system's own: IDI_ and IDC_ ids.
    ULONG_PTR id = reinterpret_cast<ULONG_PTR>(name);
    if (!IS_INTRESOURCE(name) || id < 32512 || id > 32651) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    img.width = img.height = 32;
    img.bitCount = 32;
  } else {
    const uint8_t* dir;
    size_t dirSize;
    if (!resourceBytes(module, name, cursor ? RT_GROUP_CURSOR : RT_GROUP_ICON, dir, dirSize)) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    // NEWHEADER {reserved 0, type 1 icon / 2 cursor, count}, then 14-byte
    // RESDIR entries ending in the entry's resource id.
    if (dirSize < 6 || rd16(dir) != 0 || rd16(dir + 2) != (cursor ? 2 : 1) || rd16(dir + 4) == 0 ||
        6 + static_cast<size_t>(rd16(dir + 4)) * 14 > dirSize) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    // The entry nearest 32 x 32, the deepest of those (ours: one size).
    int best = -1, bestScore = 0;
    for (int i = 0; i < rd16(dir + 4); ++i) {
      const uint8_t* e = dir + 6 + i * 14;
      int w = cursor ? rd16(e) : (e[0] ? e[0] : 256);
      int bits = rd16(e + 6);
      int score = -std::abs(w - 32) * 64 + bits;
      if (best < 0 || score > bestScore) best = i, bestScore = score;
    }
    const uint8_t* e = dir + 6 + best * 14;
    WORD id = rd16(e + 12);
    const uint8_t* bytes;
    size_t size;
    if (!resourceBytes(module, MAKEINTRESOURCEW(id), cursor ? RT_CURSOR : RT_ICON, bytes, size)) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);  // the group names an entry the library lacks
      return nullptr;
    }
    bool ok;
    if (cursor) {
      // A cursor entry starts with its hot spot (two WORDs), then the DIB.
      ok = size >= 4 && checkDib(bytes + 4, size - 4, true, img);
      if (ok) img.hotspot = POINT{rd16(bytes), rd16(bytes + 2)};
    } else {
      ok = checkIconImage(bytes, size, img);
    }
    if (!ok) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
  }
  // Checked every time (a module freed and another loaded at its handle
  // must not answer with the old one's icon); the same resource then gives
  // the same handle.
  Lock lk(lock());
  auto it = shared().find(key);
  if (it != shared().end()) {
    icons()[it->second] = Loaded{img, cursor};
    return it->second;
  }
  auto h = reinterpret_cast<HICON>(g_nextImage);
  g_nextImage += 4;
  icons()[h] = Loaded{img, cursor};
  shared()[key] = h;
  return h;
}

}  // namespace

HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) { return loadGroup(hInstance, lpIconName, false); }

HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
  return loadGroup(hInstance, lpCursorName, true);
}

HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
  const uint8_t* bytes;
  size_t size;
  if (!hInstance || !lpBitmapName || !resourceBytes(hInstance, lpBitmapName, RT_BITMAP, bytes, size)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  Image img;
  if (!checkDib(bytes, size, false, img)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // A device bitmap of the drawing objects, deleted with DeleteObject.
  HBITMAP h = zplat::paint::bitmapFromPackedDib(bytes, size);
  if (!h) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // A bitmap by number says which it is when drawn (the paint record).
  if (IS_INTRESOURCE(lpBitmapName))
    zplat::paint::noteBitmapId(h, static_cast<int>(reinterpret_cast<uintptr_t>(lpBitmapName)));
  Lock lk(lock());
  bitmaps()[h] = img;
  return h;
}

// Shared icons and cursors stay (doc: destroying a shared icon is not
// needed); the call answers TRUE for a handle this system made.
BOOL WINAPI DestroyIcon(HICON hIcon) {
  Lock lk(lock());
  if (icons().count(hIcon)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL WINAPI DestroyCursor(HCURSOR hCursor) { return DestroyIcon(hCursor); }

HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
  Lock lk(lock());
  HCURSOR old = g_cursor;
  g_cursor = hCursor;
  return old;
}

HCURSOR WINAPI GetCursor(void) {
  Lock lk(lock());
  return g_cursor;
}

namespace zplat::uisys {
bool isIconHandle(HICON h) {
  Lock lk(lock());
  return icons().count(h) != 0;
}
}  // namespace zplat::uisys
