// Resource libraries: a compiled script reads back the same strings; loads
// of damaged libraries fail cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.h"
#include "ui_library.h"
#include "zplat/host.h"
#include "zplat/module_serial.h"
#include "zplat/paint_host.h"
#include "zplat/zplat.h"
#include "zrc_compile.h"

namespace {

namespace fs = std::filesystem;

const char* kResourcesScript = R"(// language library
STRINGTABLE
BEGIN
  1, "One"
  15 "Fifteen"
  16, "Sixteen ""quoted"""
  0x1234, "Tab\there \x00e9t\x00e9"
  300, "日本語"
END
)";


void writeLibrary(const std::string& name, const std::string& bytes) {
  fs::path dir = fs::path(zplat::rootDir()) / "fs" / "C" / "res";
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string compiled(const char* script) {
  std::string out, error;
  EXPECT_TRUE(zrc::compile(script, out, error)) << error;
  return out;
}

std::u16string load(HMODULE h, UINT id, int capacity = 256) {
  std::u16string buf(static_cast<size_t>(capacity), u'#');
  int n = LoadStringW(h, id, buf.data(), capacity);
  return buf.substr(0, static_cast<size_t>(n));
}

TEST(Resources, CompiledStringsReadBack) {
  writeLibrary("lang.dll", compiled(kResourcesScript));
  HMODULE h = LoadLibraryW(u"C:\\res\\lang.dll");
  ASSERT_NE(h, nullptr) << GetLastError();
  EXPECT_EQ(load(h, 1), u"One");
  EXPECT_EQ(load(h, 15), u"Fifteen");
  EXPECT_EQ(load(h, 16), u"Sixteen \"quoted\"");
  EXPECT_EQ(load(h, 0x1234), u"Tab\there \u00e9t\u00e9");
  EXPECT_EQ(load(h, 300), u"日本語");

  struct {
    UINT id;
    int capacity;
    const char16_t* text;
    int result;
  } cases[] = {
      {1, 4, u"One", 3},   // exactly fits with its NUL
      {1, 3, u"On", 2},    // cut to capacity-1 (doc)
      {1, 1, u"", 0},      // room for the NUL only
      {2, 64, u"", 0},     // missing id in a present block (doc: 0)
      {999, 64, u"", 0},   // missing block
  };
  for (const auto& c : cases) {
    WCHAR buf[64];
    buf[0] = u'#';
    int n = LoadStringW(h, c.id, buf, c.capacity);
    EXPECT_EQ(n, c.result) << c.id << "/" << c.capacity;
    EXPECT_EQ(std::u16string(buf), c.text) << c.id << "/" << c.capacity;
  }
  WCHAR one[4];
  EXPECT_EQ(LoadStringW(h, 1, one, 0), 0);  // a pointer answer is not offered
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(1), RT_STRING);  // block 1 holds ids 0-15
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SizeofResource(h, r), 16u * 2 + 3 * 2 + 7 * 2);
  auto* data = static_cast<const BYTE*>(LockResource(LoadResource(h, r)));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[2], 3);  // string 1 has 3 units
  EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(77), RT_STRING), nullptr);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(load(nullptr, 1), u"");
}

TEST(Resources, DamagedLibrariesAreRefused) {
  std::string good = compiled(kResourcesScript);
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated.dll", good.substr(0, good.size() - 5)},
      {"header.dll", good.substr(0, 10)},
      {"count.dll", [&] {
         std::string b = good;
         b[8] = '\x7f';  // entry count past the file
         return b;
       }()},
      {"offset.dll", [&] {
         std::string b = good;
         b[16 + 12 + 3] = '\x40';  // data offset past the file
         return b;
       }()},
  };
  for (const auto& c : cases) {
    writeLibrary(c.name, c.bytes);
    std::u16string path = u"C:\\res\\";
    for (const char* p = c.name; *p; ++p) path.push_back(static_cast<char16_t>(*p));
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(path.c_str()), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT) << c.name;  // 193 (doc: not a valid module)
  }
}

// A library freed and loaded again (every document sheet does so) is read
// and parsed once while its file stays the same; a rewrite in place, of the
// same size and at once, is read again.
TEST(Resources, AnUnchangedLibraryIsReadOnceAndARewriteIsSeen) {
  writeLibrary("kept.dll", compiled("STRINGTABLE\nBEGIN\n  1, \"Aaaa\"\nEND\n"));
  zplat::faults::arm("library.read", 1 << 30);  // counts, never fails
  for (int i = 0; i < 3; ++i) {
    HMODULE h = LoadLibraryW(u"C:\\res\\kept.dll");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(load(h, 1), u"Aaaa");
    FreeLibrary(h);
  }
  EXPECT_EQ(zplat::faults::calls("library.read"), 1);
  writeLibrary("kept.dll", compiled("STRINGTABLE\nBEGIN\n  1, \"Bbbb\"\nEND\n"));
  HMODULE h = LoadLibraryW(u"C:\\res\\kept.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(load(h, 1), u"Bbbb");
  FreeLibrary(h);
  EXPECT_EQ(zplat::faults::calls("library.read"), 2);
  zplat::faults::disarm("library.read");
}

// What a caller keeps under a library's resource serial holds while the
// loads bring the file as it was read: the serial stays over a free and a
// load, and a rewrite by another process gives one never seen before.
TEST(Resources, TheResourceSerialFollowsTheLibrarysContents) {
  writeLibrary("serial.dll", compiled("STRINGTABLE\nBEGIN\n  1, \"Aaaa\"\nEND\n"));
  auto serialOfLoad = [](std::u16string* text) {
    HMODULE h = LoadLibraryW(u"C:\\res\\serial.dll");
    EXPECT_NE(h, nullptr);
    const ULONGLONG serial = zplat_ModuleResourceSerial(h);
    if (text) *text = load(h, 1);
    FreeLibrary(h);
    return serial;
  };
  const ULONGLONG first = serialOfLoad(nullptr);
  EXPECT_NE(first, 0u);
  EXPECT_EQ(serialOfLoad(nullptr), first);
  const int child = zelt::test::forkAfterWord([] {
    writeLibrary("serial.dll", compiled("STRINGTABLE\nBEGIN\n  1, \"Bbbb\"\nEND\n"));
    return 0;
  });
  ASSERT_EQ(child, 0);
  std::u16string text;
  const ULONGLONG second = serialOfLoad(&text);
  EXPECT_EQ(text, u"Bbbb");
  EXPECT_NE(second, 0u);
  EXPECT_NE(second, first);
  EXPECT_EQ(serialOfLoad(nullptr), second);
  // No resources, no serial.
  HMODULE ole = LoadLibraryW(u"ole32.dll");
  EXPECT_EQ(zplat_ModuleResourceSerial(ole), 0u);
  FreeLibrary(ole);
  EXPECT_EQ(zplat_ModuleResourceSerial(nullptr), 0u);
}

TEST(Resources, ScriptErrorsNameTheLine) {
  struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"STRINGTABLE\nBEGIN\n 1, \"a\n", "line 3: unterminated text"},
      {"STRINGTABLE\nBEGIN\n 1, \"a\"\n 1, \"b\"\nEND\n", "line 4: string id 1 twice"},
      {"STRINGTABLE\nBEGIN\n 70000, \"a\"\nEND\n", "line 3: expected a string id (0 to 65535)"},
      {"DIALOGX\n", "line 1: unknown statement DIALOGX"},
      {"STRINGTABLE\nBEGIN\n 1, \"a\"\n", "line 4: STRINGTABLE without END"},
      {"1 DIALOGEX 0, 0, 10\nBEGIN\nEND\n", "line 2: expected a coordinate in dialog units"},
      {"1 DIALOGEX 0, 0, 10, 10\nSTYLE WS_NOPE\n", "line 2: unknown style WS_NOPE"},
      {"1 DIALOGEX 0, 0, 10, 10\nBEGIN\n LTEXT \"a\", 5, 1, 2, 3, 4, 0, 0, 0, 9\nEND\n",
       "line 3: too many values for LTEXT"},
      {"1 DIALOGEX 0, 0, 10, 10\nBEGIN\n SLIDER 1\nEND\n", "line 3: unknown control statement SLIDER"},
      {"5 BITMAP \"missing.bmp\"\n", "line 1: cannot read missing.bmp"},
      {"5 PICTURE \"a\"\n", "line 1: unknown resource kind PICTURE"},
      {"5 BITMAP SAMPLE 40, 40, 8, 5, 38, 20\n", "line 1: a SAMPLE page is 3 pixels or more each way and 4 fewer than the bitmap"},
  };
  for (const auto& c : cases) {
    std::string out, error;
    EXPECT_FALSE(zrc::compile(c.script, out, error));
    EXPECT_EQ(error, c.error);
  }
}


// ---- bitmaps, icons, cursors and dialog templates ----

void put16(std::string& b, uint16_t v) { b.push_back(static_cast<char>(v & 0xFF)), b.push_back(static_cast<char>(v >> 8)); }
void put32(std::string& b, uint32_t v) { put16(b, static_cast<uint16_t>(v)), put16(b, static_cast<uint16_t>(v >> 16)); }
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A BITMAPINFOHEADER of a w x h image of `bits` per pixel.
std::string infoHeader(int32_t w, int32_t h, uint16_t bits) {
  std::string b;
  put32(b, 40);
  put32(b, static_cast<uint32_t>(w));
  put32(b, static_cast<uint32_t>(h));
  put16(b, 1);
  put16(b, bits);
  for (int i = 0; i < 6; ++i) put32(b, 0);
  return b;
}

std::string bmpFile(int32_t w, int32_t h) {
  std::string dib = infoHeader(w, h, 24) + std::string(static_cast<size_t>(((w * 24 + 31) / 32) * 4 * 2), '\x11');
  std::string f = "BM";
  put32(f, static_cast<uint32_t>(14 + dib.size()));
  put32(f, 0);
  put32(f, 54);
  return f + dib;
}

// A 16 x 16, 32-bit icon image: header (height doubled), XOR, AND mask.
std::string iconImage(int32_t height = 32) {
  return infoHeader(16, height, 32) + std::string(16 * 16 * 4, '\x22') + std::string(4 * 16, '\0');
}

std::string iconFile(uint16_t type, const std::string& image) {
  std::string f;
  put16(f, 0);
  put16(f, type);
  put16(f, 1);
  f += std::string{16, 16, 0, 0};
  put16(f, type == 1 ? 1 : 3);   // planes, or the hot spot's x
  put16(f, type == 1 ? 32 : 4);  // bit count, or the hot spot's y
  put32(f, static_cast<uint32_t>(image.size()));
  put32(f, 22);
  return f + image;
}

std::string resourceOf(HMODULE h, LPCWSTR name, LPCWSTR type) {
  HRSRC r = FindResourceW(h, name, type);
  if (!r) return "(missing)";
  return std::string(static_cast<const char*>(LockResource(LoadResource(h, r))), SizeofResource(h, r));
}

TEST(Resources, BitmapsIconsAndCursorsKeepTheirWindowsLayout) {
  std::string bmp = bmpFile(2, 2), ico = iconFile(1, iconImage()), cur = iconFile(2, iconImage());
  HMODULE h = zelt::test::loadUiLibrary("images.dll",
                                        "500 BITMAP \"a.bmp\"\n300 ICON \"a.ico\"\n400 CURSOR \"a.cur\"\n"
                                        "301 ICON \"a.ico\"\n",
                                        {{"a.bmp", bmp}, {"a.ico", ico}, {"a.cur", cur}});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(resourceOf(h, MAKEINTRESOURCEW(500), RT_BITMAP), bmp.substr(14));  // a packed DIB
  std::string group;
  put16(group, 0), put16(group, 1), put16(group, 1);
  group += std::string{16, 16, 0, 0};
  put16(group, 1), put16(group, 32), put32(group, static_cast<uint32_t>(iconImage().size())), put16(group, 1);
  EXPECT_EQ(resourceOf(h, MAKEINTRESOURCEW(300), RT_GROUP_ICON), group);
  EXPECT_EQ(resourceOf(h, MAKEINTRESOURCEW(1), RT_ICON), iconImage());
  EXPECT_NE(resourceOf(h, MAKEINTRESOURCEW(2), RT_ICON), "(missing)");  // the second group's own entry
  std::string cgroup;
  put16(cgroup, 0), put16(cgroup, 2), put16(cgroup, 1);
  put16(cgroup, 16), put16(cgroup, 32), put16(cgroup, 1), put16(cgroup, 32);
  put32(cgroup, static_cast<uint32_t>(iconImage().size() + 4)), put16(cgroup, 1);
  EXPECT_EQ(resourceOf(h, MAKEINTRESOURCEW(400), RT_GROUP_CURSOR), cgroup);
  std::string centry;
  put16(centry, 3), put16(centry, 4);
  EXPECT_EQ(resourceOf(h, MAKEINTRESOURCEW(1), RT_CURSOR), centry + iconImage());

  HICON icon = LoadIconW(h, MAKEINTRESOURCEW(300));
  EXPECT_NE(icon, nullptr);
  EXPECT_EQ(LoadIconW(h, MAKEINTRESOURCEW(300)), icon);  // shared
  EXPECT_NE(LoadCursorW(h, MAKEINTRESOURCEW(400)), nullptr);
  EXPECT_NE(LoadBitmapW(h, MAKEINTRESOURCEW(500)), nullptr);
  EXPECT_NE(LoadCursorW(nullptr, IDC_WAIT), nullptr);
  EXPECT_EQ(LoadIconW(h, MAKEINTRESOURCEW(400)), nullptr);  // a cursor is no icon
  EXPECT_EQ(LoadBitmapW(h, MAKEINTRESOURCEW(501)), nullptr);
  FreeLibrary(h);
}

// A sample page picture is a white sheet on the transparent key, lying
// over the whole of the page the previews draw into a picture of its size
// (portrait: 48 x 67 from (29, 18); landscape: 66 x 48 from (20, 26) for
// the watermark, (19, 28) for the copy-protect preview), the key beyond it.
TEST(Resources, ASamplePageLiesWhereThePreviewsDrawTheirPage) {
  HMODULE h = zelt::test::loadUiLibrary("pages.dll", "7 BITMAP SAMPLE 108, 107, 8, 7, 50, 69\n"
                                                     "8 BITMAP SAMPLE 108, 107, 8, 8, 68, 50\n");
  ASSERT_NE(h, nullptr);
  struct Case {
    int id;
    RECT page;  // what the previews cover
  } cases[] = {{7, RECT{28, 18, 77, 85}}, {8, RECT{19, 26, 86, 76}}};
  for (const Case& c : cases) {
    HBITMAP bmp = LoadBitmapW(h, MAKEINTRESOURCEW(c.id));
    ASSERT_NE(bmp, nullptr);
    zplat::paint::Image image;
    ASSERT_TRUE(zplat::paint::bitmapImage(bmp, &image));
    const uint32_t key = image.at(0, image.height - 1);
    EXPECT_EQ(key, 0xCC0033u) << "the key, bottom left";
    for (LONG y = c.page.top; y < c.page.bottom; ++y)
      for (LONG x = c.page.left; x < c.page.right; ++x) ASSERT_NE(image.at(x, y), key) << c.id << " at " << x << "," << y;
    EXPECT_EQ(image.at((c.page.left + c.page.right) / 2, c.page.top + 1), 0xFFFFFFu) << "the sheet is white";
    EXPECT_EQ(image.at(c.page.left - 3, c.page.top), key) << "the key left of the sheet";
    EXPECT_EQ(image.at(c.page.right + 3, c.page.top), key) << "the key right of the sheet";
    DeleteObject(bmp);
  }
  FreeLibrary(h);
}

// An 8-bit bitmap file of w x h pixels whose pixel (x, y) (rows top
// first) has palette index (x * 7 + y * 3 + seed) % 256; entry i is the
// colour 0x00RRGGBB = i * 0x010203 + seed.
std::string indexedBmp(int32_t w, int32_t h, int seed) {
  std::string dib = infoHeader(w, h, 8);
  for (uint32_t i = 0; i < 256; ++i) put32(dib, (i * 0x010203u + static_cast<uint32_t>(seed)) & 0xFFFFFF);
  const size_t stride = static_cast<size_t>((w + 3) / 4 * 4);
  for (int32_t row = 0; row < h; ++row) {
    std::string line(stride, '\0');
    for (int32_t x = 0; x < w; ++x) line[static_cast<size_t>(x)] = static_cast<char>((x * 7 + (h - 1 - row) * 3 + seed) % 256);
    dib += line;
  }
  std::string f = "BM";
  put32(f, static_cast<uint32_t>(14 + dib.size()));
  put32(f, 0);
  put32(f, 14 + 40 + 1024);
  return f + dib;
}

std::string indexedLibrary(int seed) {
  std::string out, error;
  EXPECT_TRUE(zrc::compile("7 BITMAP \"p.bmp\"\n", out, error, [&](const std::string&, std::string& bytes) {
    bytes = indexedBmp(37, 5, seed);
    return true;
  })) << error;
  return out;
}

// Whether `bitmap` holds the 37 x 5 pixels indexedBmp(37, 5, seed) draws.
bool holdsIndexed(HBITMAP bitmap, int seed) {
  zplat::paint::Image img;
  if (!zplat::paint::bitmapImage(bitmap, &img) || img.width != 37 || img.height != 5) return false;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 37; ++x) {
      const uint32_t i = static_cast<uint32_t>((x * 7 + y * 3 + seed) % 256);
      if (img.at(x, y) != ((i * 0x010203u + static_cast<uint32_t>(seed)) & 0xFFFFFF)) return false;
    }
  return true;
}

// A bitmap loaded again, from the same library image, is decoded pixels of
// its own: drawing on one leaves the next load as the resource is, and bytes
// changed in place or a library file rewritten by another process show at
// the next load.
TEST(Resources, ABitmapLoadedAgainShowsTheResourceAsItIsNow) {
  writeLibrary("pict.dll", indexedLibrary(1));
  HMODULE h = LoadLibraryW(u"C:\\res\\pict.dll");
  ASSERT_NE(h, nullptr);
  HBITMAP first = LoadBitmapW(h, MAKEINTRESOURCEW(7));
  ASSERT_TRUE(holdsIndexed(first, 1));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ was = SelectObject(dc, first);
  PatBlt(dc, 0, 0, 37, 5, BLACKNESS);
  SelectObject(dc, was);
  DeleteDC(dc);
  EXPECT_FALSE(holdsIndexed(first, 1));
  HBITMAP second = LoadBitmapW(h, MAKEINTRESOURCEW(7));
  EXPECT_NE(second, first);
  EXPECT_TRUE(holdsIndexed(second, 1));
  DeleteObject(first);
  DeleteObject(second);
  FreeLibrary(h);

  // Loaded again: the library image the loader kept.
  h = LoadLibraryW(u"C:\\res\\pict.dll");
  ASSERT_NE(h, nullptr);
  HBITMAP again = LoadBitmapW(h, MAKEINTRESOURCEW(7));
  EXPECT_TRUE(holdsIndexed(again, 1));
  DeleteObject(again);
  // The colour table rewritten in place, as seed 2 has it, and the pixel
  // indices too.
  HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(7), RT_BITMAP);
  auto* bytes = static_cast<uint8_t*>(LockResource(LoadResource(h, r)));
  const std::string seed2 = indexedBmp(37, 5, 2).substr(14);
  ASSERT_EQ(SizeofResource(h, r), seed2.size());
  std::memcpy(bytes, seed2.data(), seed2.size());
  HBITMAP changed = LoadBitmapW(h, MAKEINTRESOURCEW(7));
  EXPECT_TRUE(holdsIndexed(changed, 2));
  DeleteObject(changed);
  FreeLibrary(h);

  ASSERT_EQ(zelt::test::forkAfterWord([] {
              writeLibrary("pict.dll", indexedLibrary(3));
              return 0;
            }),
            0);
  h = LoadLibraryW(u"C:\\res\\pict.dll");
  ASSERT_NE(h, nullptr);
  HBITMAP rewritten = LoadBitmapW(h, MAKEINTRESOURCEW(7));
  EXPECT_TRUE(holdsIndexed(rewritten, 3));
  DeleteObject(rewritten);
  FreeLibrary(h);
}

// Loads of the same bytes share one decode until each is first used: the
// first drawing into one, whichever way it reaches the pixels (a part, a
// fill or a copy over the whole), changes that bitmap alone, and a copy
// out of one not yet used carries the decoded pixels.
TEST(Resources, LoadsOfTheSameBitmapDrawApart) {
  writeLibrary("pict.dll", indexedLibrary(4));
  HMODULE h = LoadLibraryW(u"C:\\res\\pict.dll");
  ASSERT_NE(h, nullptr);
  HBITMAP decoded = LoadBitmapW(h, MAKEINTRESOURCEW(7));
  ASSERT_TRUE(holdsIndexed(decoded, 4));
  HDC like = CreateCompatibleDC(nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  const RECT all{0, 0, 37, 5};
  struct Case {
    const char* name;
    void (*draw)(HDC dc, HDC like, const RECT& all);
    uint32_t top_left;  // what pixel (0, 0) holds after it
  };
  const Case cases[] = {
      {"a part in black", [](HDC dc, HDC, const RECT&) { PatBlt(dc, 0, 0, 3, 2, BLACKNESS); }, 0x000000},
      {"a fill over the whole",
       [](HDC dc, HDC, const RECT& r) { FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))); },
       0xFFFFFF},
      {"a copy over the whole of a bitmap not made",
       [](HDC dc, HDC like, const RECT&) {
         HBITMAP black = CreateCompatibleBitmap(like, 37, 5);
         HGDIOBJ was = SelectObject(like, black);
         BitBlt(dc, 0, 0, 37, 5, like, 0, 0, SRCCOPY);
         SelectObject(like, was);
         DeleteObject(black);
       },
       0x000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HBITMAP drawn = LoadBitmapW(h, MAKEINTRESOURCEW(7));
    HBITMAP kept = LoadBitmapW(h, MAKEINTRESOURCEW(7));
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(kept, nullptr);
    HGDIOBJ was = SelectObject(dc, drawn);
    c.draw(dc, like, all);
    SelectObject(dc, was);
    zplat::paint::Image img;
    ASSERT_TRUE(zplat::paint::bitmapImage(drawn, &img));
    EXPECT_EQ(img.at(0, 0), c.top_left);
    EXPECT_FALSE(holdsIndexed(drawn, 4));
    EXPECT_TRUE(holdsIndexed(kept, 4));
    HBITMAP next = LoadBitmapW(h, MAKEINTRESOURCEW(7));
    EXPECT_TRUE(holdsIndexed(next, 4));
    DeleteObject(drawn);
    DeleteObject(kept);
    DeleteObject(next);
  }
  // A copy of a load not yet used onto all of a bitmap not made yet.
  HBITMAP source = LoadBitmapW(h, MAKEINTRESOURCEW(7));
  HBITMAP target = CreateCompatibleBitmap(like, 37, 5);
  HGDIOBJ wasSource = SelectObject(like, source), wasTarget = SelectObject(dc, target);
  EXPECT_TRUE(BitBlt(dc, 0, 0, 37, 5, like, 0, 0, SRCCOPY));
  SelectObject(like, wasSource);
  SelectObject(dc, wasTarget);
  EXPECT_TRUE(holdsIndexed(target, 4));
  EXPECT_TRUE(holdsIndexed(source, 4));
  DeleteObject(source);
  DeleteObject(target);
  DeleteObject(decoded);
  DeleteDC(dc);
  DeleteDC(like);
  FreeLibrary(h);
}

// Outside input: a lying header or a group naming a missing entry is a
// resource the library lacks.
TEST(Resources, DamagedImagesAreMissing) {
  std::string tall = bmpFile(2, 2);
  tall[22] = '\x10';  // height 16: its rows run past the bits
  std::string badIcon = iconFile(1, iconImage(33));  // an odd height cannot hold the mask
  HMODULE h = zelt::test::loadUiLibrary("badimages.dll", "1 BITMAP \"t.bmp\"\n2 ICON \"b.ico\"\n3 ICON \"g.ico\"\n",
                                        {{"t.bmp", tall}, {"b.ico", badIcon}, {"g.ico", iconFile(1, iconImage())}});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(LoadBitmapW(h, MAKEINTRESOURCEW(1)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_EQ(LoadIconW(h, MAKEINTRESOURCEW(2)), nullptr);
  // Point group 3 at an entry that is not there.
  HRSRC r = FindResourceW(h, MAKEINTRESOURCEW(3), RT_GROUP_ICON);
  auto* g = static_cast<uint8_t*>(LockResource(LoadResource(h, r)));
  g[6 + 12] = 99;
  EXPECT_EQ(LoadIconW(h, MAKEINTRESOURCEW(3)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  FreeLibrary(h);
}

TEST(Resources, DialogTemplatesAreExtendedTemplates) {
  HMODULE h = zelt::test::loadUiLibrary("dlgres.dll", R"(4006 DIALOGEX 1, 2, 120, 60, 77
STYLE DS_SETFONT | WS_CHILD | DS_CONTROL
CAPTION "Wait"
FONT 8, "MS Shell Dlg", 400, 0, 1
BEGIN
  LTEXT "Please wait", 5005, 4, 4, 100, 8
  ICON 8000, 5006, 4, 20
END
)");
  ASSERT_NE(h, nullptr);
  std::string t = resourceOf(h, MAKEINTRESOURCEW(4006), RT_DIALOG);
  auto* b = reinterpret_cast<const uint8_t*>(t.data());
  ASSERT_GT(t.size(), 26u);
  EXPECT_EQ(get16(b), 1);          // dlgVer
  EXPECT_EQ(get16(b + 2), 0xFFFF);  // signature
  EXPECT_EQ(get16(b + 4), 77);      // help id
  EXPECT_EQ(get16(b + 12) | (get16(b + 14) << 16), static_cast<int>(0x40000000 | 0x400 | 0x40 | 0x00C00000));
  EXPECT_EQ(get16(b + 16), 2);  // items
  EXPECT_EQ(get16(b + 18), 1);
  EXPECT_EQ(get16(b + 24), 60);
  // menu 0, class 0, "Wait", 8, 400, italic 0, charset 1, face
  size_t at = 26;
  EXPECT_EQ(get16(b + at), 0);
  EXPECT_EQ(get16(b + at + 2), 0);
  EXPECT_EQ(get16(b + at + 4), u'W');
  at += 4 + 5 * 2;
  EXPECT_EQ(get16(b + at), 8);
  EXPECT_EQ(get16(b + at + 2), 400);
  EXPECT_EQ(b[at + 5], 1);
  at += 6 + 13 * 2;  // "MS Shell Dlg" and its terminator
  at = (at + 3) & ~size_t{3};
  // The first item: help, exStyle, style, x y cx cy, id, class atom 0x82.
  EXPECT_EQ(get16(b + at + 8) | (get16(b + at + 10) << 16), static_cast<int>(0x50020000));  // WS_CHILD|WS_VISIBLE|WS_GROUP
  EXPECT_EQ(get16(b + at + 20), 5005);
  EXPECT_EQ(get16(b + at + 24), 0xFFFF);
  EXPECT_EQ(get16(b + at + 26), 0x82);
  FreeLibrary(h);
}
}  // namespace
