// Text items: bounded writes and reads, double-byte and surrogate cuts, and
// the ANSI conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "item_context_kit.h"
#include "settings/ansi_text.h"
#include "settings/item.h"
#include "zplat/host.h"

namespace {

using zelt::test::ItemContext;

enum : WORD { kDeviceName = 1, kFormName = 20, kHFString = 114, kUserId = 202, kOrientation = 7 };

void useCodePage(UINT cp) {
  ASSERT_TRUE(zplat::updateMachine([cp](zplat::MachineState& m) { m.ansiCodePage = cp; }));
}

std::u16string getText(ItemContext& c, WORD id, size_t capacity = 0) {
  ContextItem* item = ItemFind(c.get(), id);
  std::u16string buf(capacity ? capacity : ItemSize(item), u'#');
  if (capacity)
    ItemGetTextN(c.get(), item, buf.data(), capacity);
  else
    ItemGetText(c.get(), item, buf.data());
  return buf.substr(0, buf.find(u'\0'));
}

TEST(ItemText, WriteCopiesToTheTerminatorAndZeroFills) {
  ItemContext c;
  BYTE* field = ItemFieldPtr(c.get(), ItemFind(c.get(), kUserId));  // 9 bytes
  std::memset(field, 'x', 9);
  const char source[] = "ab\0garbage";  // bytes after the terminator must not land
  ItemSetRaw(c.get(), kUserId, reinterpret_cast<uintptr_t>(source));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 9), std::string("ab\0\0\0\0\0\0\0", 9));
  // A longer text stops at the field's end; the next field is untouched.
  BYTE next = field[9];
  ItemSetRaw(c.get(), kUserId, reinterpret_cast<uintptr_t>("0123456789ABCDEF"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 9), "012345678");
  EXPECT_EQ(field[9], next);
  // UTF-16: whole units up to the terminator.
  const char16_t wide[] = u"Form\0zz";
  BYTE* form = ItemFieldPtr(c.get(), ItemFind(c.get(), kFormName));
  std::memset(form, 0x55, 64);
  ItemSetRaw(c.get(), kFormName, reinterpret_cast<uintptr_t>(wide));
  EXPECT_EQ(getText(c, kFormName), u"Form");
  for (int i = 8; i < 64; ++i) EXPECT_EQ(form[i], 0) << i;
  ItemSetRaw(c.get(), kFormName, 0);  // address 0 empties the field
  EXPECT_EQ(getText(c, kFormName), u"");
}

TEST(ItemText, ReadIsAlwaysTerminatedInsideItsCapacity) {
  ItemContext c;
  BYTE* field = ItemFieldPtr(c.get(), ItemFind(c.get(), kUserId));
  std::memcpy(field, "ABCDEFGHI", 9);           // full, no terminator
  EXPECT_EQ(getText(c, kUserId), u"ABCDEFGH");  // size units: the last character gives way
  EXPECT_EQ(getText(c, kUserId, 4), u"ABC");
  EXPECT_EQ(getText(c, kUserId, 1), u"");
  EXPECT_EQ(getText(c, kUserId, 100), u"ABCDEFGHI");
  // Anything but a text reads as "wrong", cut like any other text.
  EXPECT_EQ(getText(c, kOrientation), u"w");  // dmOrientation has size 2
  EXPECT_EQ(getText(c, kOrientation, 16), u"wrong");
  EXPECT_EQ(ItemGetTextN(c.get(), nullptr, nullptr, 4), nullptr);
}

TEST(ItemText, SetTextCutsInsideTheFieldWithATerminator) {
  ItemContext c;
  ContextItem* item = ItemFind(c.get(), kUserId);
  c.work()->changeFlags = 0;
  EXPECT_EQ(ItemSetText(c.get(), item, u"0123456789"), ItemFieldPtr(c.get(), item));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ItemFieldPtr(c.get(), item)), 9), std::string("01234567\0", 9));
  EXPECT_EQ(item->state & kItemStateChangeMask, kItemStateChanged);
  EXPECT_EQ(ItemSetText(c.get(), item, nullptr), nullptr);
  EXPECT_EQ(getText(c, kUserId), u"01234567");
  ItemSetText(c.get(), ItemFind(c.get(), kDeviceName), u"ZELT Printer");
  EXPECT_EQ(getText(c, kDeviceName), u"ZELT Printer");
}

TEST(ItemText, DoubleByteCharactersAreNeverSplit) {
  useCodePage(932);
  ItemContext c;
  ContextItem* item = ItemFind(c.get(), kUserId);  // 9 bytes: 8 of text
  BYTE* field = ItemFieldPtr(c.get(), item);
  ItemSetText(c.get(), item, u"a日本語日本");  // 1 + 5 x 2 bytes: the fourth kanji would need bytes 7-8
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 9), std::string("a\x93\xfa\x96\x7b\x8c\xea\0\0", 9));
  EXPECT_EQ(getText(c, kUserId), u"a日本語");
  ItemSetText(c.get(), item, u"日本語日本語");
  EXPECT_EQ(getText(c, kUserId), u"日本語日");
  // A field ending in a lone lead byte reads without it.
  std::memcpy(field, "abcdefg\x93\0", 9);
  EXPECT_EQ(getText(c, kUserId), u"abcdefg");
}

TEST(ItemText, SurrogatePairsAreNeverSplit) {
  ItemContext c;
  ContextItem* item = ItemFind(c.get(), kFormName);  // 32 units: 31 of text
  std::u16string text(30, u'x');
  text += u"\U0001F5A8";  // a pair at units 30-31: the second half does not fit
  ItemSetText(c.get(), item, text.c_str());
  EXPECT_EQ(getText(c, kFormName), std::u16string(30, u'x'));
  std::u16string fits(29, u'y');
  fits += u"\U0001F5A8";
  ItemSetText(c.get(), item, fits.c_str());
  EXPECT_EQ(getText(c, kFormName, 64), fits);
  EXPECT_EQ(getText(c, kFormName, 31), std::u16string(29, u'y'));  // the pair does not fit the reader
}

TEST(ItemText, SetFromStringIdWithoutALanguageLibrary) {
  ItemContext c;
  BYTE* field = ItemFieldPtr(c.get(), ItemFind(c.get(), kHFString));
  std::memcpy(field, "old", 4);
  EXPECT_EQ(ItemSetFromStringId(c.get(), kHFString, 13480), reinterpret_cast<uintptr_t>(field));
  EXPECT_EQ(field[0], 0);                            // no string: an empty text
  ItemSetFromStringId(c.get(), kOrientation, 2027);  // not a text: mapped setter
  EXPECT_EQ(ItemGetRaw(c.get(), kOrientation, nullptr), 2u);
  EXPECT_EQ(ItemSetFromStringId(c.get(), 39, 1), 0u);
}

TEST(AnsiText, Conversions) {
  char16_t wide[8];
  std::memset(wide, 0x55, sizeof wide);
  SysAnsiToWide(wide, "abcdef", 4);
  EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"abc\0", 4));
  SysAnsiToWide(wide, "abcdef", 0);
  EXPECT_EQ(std::u16string(wide), u"abcdef");
  char narrow[10];
  std::memset(narrow, 'z', sizeof narrow);
  SysWideToAnsi(narrow, u"abcdef", 10);
  EXPECT_EQ(std::string(narrow, 10), std::string("abcdef\0\0\0\0", 10));
  SysWideToAnsi(narrow, u"abcdef", 0);
  EXPECT_EQ(std::string(narrow), "abcdef");
  SysWideToAnsi(narrow, u"abcdef", 4);  // the terminator keeps its byte
  EXPECT_EQ(std::string(narrow, 4), std::string("abc\0", 4));
  EXPECT_EQ(SysWideToAnsi(nullptr, u"a", 2), nullptr);
  EXPECT_EQ(SysAnsiToWide(wide, nullptr, 2), nullptr);
}

}  // namespace
