// Custom-media names cut to a caller's size in ANSI bytes, under the
// double-byte code pages: the lead bytes are the code page's own.
#include <gtest/gtest.h>

#include <string>

#include "settings/ansi_text.h"
#include "settings/res_ansi_cut.h"
#include "zplat/host.h"

namespace {

void useCodePage(UINT cp) {
  ASSERT_TRUE(zplat::updateMachine([cp](zplat::MachineState& m) { m.ansiCodePage = cp; }));
}

// The ANSI bytes of a cut name.
std::string cutBytes(const std::u16string& name, size_t capacity) {
  WCHAR out[300] = {};
  const size_t kept = ResCutAnsiName(reinterpret_cast<const WCHAR*>(name.c_str()), out, capacity);
  char ansi[600] = {};
  SysWideToAnsi(ansi, out, sizeof ansi);
  EXPECT_EQ(std::string(ansi).size(), kept);
  return ansi;
}

struct CutCase {
  UINT codePage;
  std::u16string name;
  size_t capacity;
  size_t kept;
};

TEST(ResAnsiCut, CutsWithoutSplittingACharacter) {
  // "あ" is two bytes under 932 and 936, "가" under 949, "中" under 950.
  const std::u16string ascii30 = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  const CutCase cases[] = {
      {932, ascii30, 24, 23},                                   // 30 bytes into 24: 23 kept
      {932, u"ABCDEFGHIJKLMNOPQRSTUV\u3042XYZ", 24, 22},        // byte 23 would be a lead byte
      {932, u"ABCDEFGHIJKLMNOPQRSTU\u3042XYZ", 24, 23},         // the character fits whole
      {932, u"ABC", 24, 3},                                     // short names are kept
      {936, u"ABCDEFGHIJKLMNOPQRSTUV\u4E2DXYZ", 24, 22},
      {949, u"ABCDEFGHIJKLMNOPQRSTUV\uAC00XYZ", 24, 22},
      {950, u"ABCDEFGHIJKLMNOPQRSTUV\u4E2DXYZ", 24, 22},
      {932, u"\u3042\u3042", 1, 0},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.codePage);
    useCodePage(c.codePage);
    EXPECT_EQ(cutBytes(c.name, c.capacity).size(), c.kept);
  }
}

TEST(ResAnsiCut, NothingWithoutRoom) {
  WCHAR out[4] = {u'x', u'x', 0, 0};
  EXPECT_EQ(ResCutAnsiName(reinterpret_cast<const WCHAR*>(u"AB"), out, 0), 0u);
  EXPECT_EQ(out[0], u'x');
  EXPECT_EQ(ResCutAnsiName(nullptr, out, 4), 0u);
  EXPECT_EQ(out[0], 0);
}

}  // namespace
