// Resource libraries: a compiled script reads back the same strings; loads
// of damaged libraries fail cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "zplat/host.h"
#include "zplat/zplat.h"
#include "zrc_compile.h"

namespace {

namespace fs = std::filesystem;

const char* kScript = R"(// language library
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
  writeLibrary("lang.dll", compiled(kScript));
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
  std::string good = compiled(kScript);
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
  };
  for (const auto& c : cases) {
    std::string out, error;
    EXPECT_FALSE(zrc::compile(c.script, out, error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
