// The font-family enumeration over the machine's installed families: the
// machine's order, one font per family, "@" faces as families of their own,
// cut names, the callback's stop, and the machine file's "fonts" key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

struct Seen {
  std::u16string face;
  std::u16string full;
  DWORD type;
  LONG sizeEm;
};

struct Walk {
  std::vector<Seen> seen;
  size_t stopAfter = 0;  // 0: never stop
};

int CALLBACK collect(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM lParam) {
  auto* w = reinterpret_cast<Walk*>(lParam);
  const auto* elf = reinterpret_cast<const ENUMLOGFONTW*>(lf);
  const auto* ntm = reinterpret_cast<const NEWTEXTMETRICW*>(tm);
  w->seen.push_back({lf->lfFaceName, elf->elfFullName, type,
                     (type & TRUETYPE_FONTTYPE) ? static_cast<LONG>(ntm->ntmSizeEM) : 0});
  return w->stopAfter && w->seen.size() == w->stopAfter ? 0 : 7;
}

class FontFamilies : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(zplat::resetMachine()); }
  void setFonts(std::vector<zplat::InstalledFont> fonts) {
    ASSERT_TRUE(zplat::updateMachine([&](zplat::MachineState& m) { m.fonts = fonts; }));
  }
};

TEST_F(FontFamilies, EveryFamilyOnceInTheMachinesOrderWithItsType) {
  const std::u16string longFace(40, u'L');
  setFonts({{u"Arial", 4}, {u"@ZELT Mincho", 6}, {u"ZELT Mincho", 6}, {u"Courier", 1}, {longFace, 4}});
  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  Walk w;
  EXPECT_EQ(EnumFontFamiliesW(dc, nullptr, collect, reinterpret_cast<LPARAM>(&w)), 7);
  ReleaseDC(nullptr, dc);
  ASSERT_EQ(w.seen.size(), 5u);
  EXPECT_EQ(w.seen[0].face, u"Arial");
  EXPECT_EQ(w.seen[0].type, 4u);
  EXPECT_EQ(w.seen[0].sizeEm, 2048);
  EXPECT_EQ(w.seen[1].face, u"@ZELT Mincho");
  EXPECT_EQ(w.seen[1].type, 6u);
  EXPECT_EQ(w.seen[3].face, u"Courier");
  EXPECT_EQ(w.seen[3].type, 1u);
  EXPECT_EQ(w.seen[3].sizeEm, 0);
  // A face longer than the logical font's field is cut to 31 units and
  // terminated; the full name keeps it.
  EXPECT_EQ(w.seen[4].face, longFace.substr(0, 31));
  EXPECT_EQ(w.seen[4].full, longFace);
}

TEST_F(FontFamilies, ANamedFamilyAndAStoppingCallback) {
  setFonts({{u"Arial", 4}, {u"Courier New", 4}, {u"System", 1}});
  HDC dc = GetDC(nullptr);
  Walk named;
  EXPECT_EQ(EnumFontFamiliesW(dc, u"courier new", collect, reinterpret_cast<LPARAM>(&named)), 7);
  ASSERT_EQ(named.seen.size(), 1u);
  EXPECT_EQ(named.seen[0].face, u"Courier New");
  Walk stopped;
  stopped.stopAfter = 2;
  EXPECT_EQ(EnumFontFamiliesW(dc, nullptr, collect, reinterpret_cast<LPARAM>(&stopped)), 0);
  EXPECT_EQ(stopped.seen.size(), 2u);
  Walk none;
  EXPECT_EQ(EnumFontFamiliesW(dc, u"Nothing", collect, reinterpret_cast<LPARAM>(&none)), 1);
  EXPECT_TRUE(none.seen.empty());
  ReleaseDC(nullptr, dc);
  SetLastError(0);
  EXPECT_EQ(EnumFontFamiliesW(reinterpret_cast<HDC>(0x1234), nullptr, collect, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The machine file's key takes exactly what the list may hold.
TEST_F(FontFamilies, TheFontsKeyOfTheMachineFile) {
  struct Case {
    const char* value;
    bool taken;
    size_t count;
  };
  const std::string face63(63, 'x'), face64(64, 'x');
  const Case cases[] = {
      {"4:Arial|1:System", true, 2},
      {"", true, 0},
      {"2:@ZELT Gothic|6:ZELT Gothic", true, 2},
      {"4:Arial|4:ARIAL", false, 0},
      {"8:Arial", false, 0},
      {"Arial", false, 0},
      {"4:", false, 0},
      {"4:a\tb", false, 0},
  };
  for (const Case& c : cases) {
    zplat::MachineState m;
    std::string why;
    EXPECT_EQ(zplat::setMachineKey(m, "fonts", c.value, &why), c.taken) << c.value;
    if (c.taken) { EXPECT_EQ(m.fonts.size(), c.count) << c.value; }
  }
  zplat::MachineState m;
  EXPECT_TRUE(zplat::setMachineKey(m, "fonts", "4:" + face63));
  EXPECT_FALSE(zplat::setMachineKey(m, "fonts", "4:" + face64));
  // What is stored reads back the same.
  setFonts({{u"Zoë Sans", 4}, {u"@Zoë Sans", 4}, {u"Courier", 1}});
  std::string value;
  for (const auto& [key, v] : zplat::machineKeys(zplat::machine()))
    if (key == "fonts") value = v;
  EXPECT_EQ(value, "4:Zo\xc3\xab Sans|4:@Zo\xc3\xab Sans|1:Courier");
}

}  // namespace
