// Profile access: the primitives' section rule and flush, the time-keeping
// write, and the in-memory reader against the profile engine.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "storage/profile.h"
#include "zplat/host.h"
#include "platform_files.h"
#include "zplat/readpass.h"
#include "zplat/zplat.h"

namespace {

using zelt::test::ReadBytes;
using zelt::test::WriteBytes;

uint64_t ProfileWriteTime(const WCHAR* path) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  GetFileAttributesExW(path, GetFileExInfoStandard, &d);
  return (uint64_t(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime;
}

void SetOldTime(const WCHAR* path) {
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  uint64_t v = (1000000000ull + 11644473600ull) * 10000000ull;
  FILETIME t{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &t));
  CloseHandle(h);
}

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A loaded text that frees itself.
struct Mem {
  explicit Mem(const WCHAR* path) : text(ProfMemLoad(path, 0)) {}
  ~Mem() {
    if (text) ProfMemFree(text);
  }
  char* text;
};

constexpr const WCHAR* kIni = u"C:\\prof.ini";

// A plain ASCII file both readers read alike.
const char kPlain[] =
    "[Printer A]\r\n"
    "Copies=3\r\n"
    "Name=Office Laser\r\n"
    "Tray1=7\r\n"
    "Tray10=12\r\n"
    "Neg=-42\r\n"
    "Empty=\r\n"
    "Mixed=12abc\r\n"
    "[Other]\n"
    "Only=1\n"
    "Copies=9\n";

TEST(ProfMem, AgreesWithTheProfileEngineOnPlainFiles) {
  WriteBytes(kIni, kPlain);
  Mem mem(kIni);
  ASSERT_NE(mem.text, nullptr);
  const std::vector<std::string> keys = {"Copies", "Name",  "Tray1", "Tray10", "Neg", "Empty",
                                         "Mixed",  "Only",  "tray1", "COPIES", "Missing"};
  for (const char* section : {"Printer A", "printer a", "Other"}) {
    const std::u16string sec = U16(section);
    const char* start = ProfMemFindSection(sec.c_str(), mem.text);
    ASSERT_NE(start, nullptr) << section;
    DWORD offset = 0;
    // Forward, then backward: the offset must never change an answer.
    std::vector<std::string> order = keys;
    order.insert(order.end(), keys.rbegin(), keys.rend());
    for (const std::string& k : order) {
      SCOPED_TRACE(std::string(section) + "/" + k);
      const std::u16string key = U16(k);
      WCHAR a[64], b[64];
      DWORD na = ProfMemGetString(key.c_str(), u"dflt", a, 64, start, &offset);
      DWORD nb = GetPrivateProfileStringW(sec.c_str(), key.c_str(), u"dflt", b, 64, kIni);
      EXPECT_EQ(std::u16string(a), std::u16string(b));
      EXPECT_EQ(na, nb);
      if (k != "Empty") {
        EXPECT_EQ(ProfMemGetInt(key.c_str(), -7, start, &offset),
                  static_cast<int>(GetPrivateProfileIntW(sec.c_str(), key.c_str(), -7, kIni)));
      }
    }
  }
}

TEST(ProfMem, DiffersFromTheProfileEngineByDesign) {
  WriteBytes(kIni,
             "[S]\r\n"
             " Blank = padded \r\n"
             "Quoted=\"q\"\r\n"
             "Dup=first\r\n"
             "Other=x\r\n"
             "Dup=second\r\n"
             "Big=12345678901\r\n");
  Mem mem(kIni);
  const char* start = ProfMemFindSection(u"S", mem.text);
  ASSERT_NE(start, nullptr);
  WCHAR buf[32];
  DWORD offset = 0;
  struct Case {
    const WCHAR* key;
    const WCHAR* mem;     // the in-memory reader: raw bytes
    const WCHAR* engine;  // the profile engine: trimmed, unquoted, first line
  } cases[] = {
      {u"Blank", u"-", u"padded"},
      {u"Quoted", u"\"q\"", u"q"},
      {u"Other", u"x", u"x"},
      {u"Dup", u"second", u"first"},  // met after the reader's offset
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(reinterpret_cast<const char*>(c.key));
    ProfMemGetString(c.key, u"-", buf, 32, start, &offset);
    EXPECT_EQ(std::u16string(buf), std::u16string(c.mem));
    GetPrivateProfileStringW(u"S", c.key, u"-", buf, 32, kIni);
    EXPECT_EQ(std::u16string(buf), std::u16string(c.engine));
  }
  // Only ten value bytes reach the number.
  EXPECT_EQ(ProfMemGetInt(u"Big", 0, start, &offset), 1234567890);
}

TEST(ProfMem, SearchWrapsOnceWithinItsSection) {
  WriteBytes(kIni, kPlain);
  Mem mem(kIni);
  const char* start = ProfMemFindSection(u"Printer A", mem.text);
  ASSERT_NE(start, nullptr);
  DWORD offset = 0;
  WCHAR buf[32];
  EXPECT_EQ(ProfMemGetInt(u"Neg", 0, start, &offset), -42);
  const DWORD behindNeg = offset;
  EXPECT_EQ(std::string(start + behindNeg, 6), "Empty=");
  // An earlier key is still found (wrap), and the offset follows it.
  EXPECT_EQ(ProfMemGetString(u"Name", u"", buf, 32, start, &offset), 12u);
  EXPECT_EQ(std::u16string(buf), u"Office Laser");
  EXPECT_EQ(std::string(start + offset, 6), "Tray1=");
  // A key of the next section is not found; the offset resets.
  EXPECT_EQ(ProfMemGetString(u"Only", u"dflt", buf, 32, start, &offset), 4u);
  EXPECT_EQ(std::u16string(buf), u"dflt");
  EXPECT_EQ(offset, 0u);
  // A prefix does not match a longer key, wherever the search starts.
  offset = static_cast<DWORD>(std::string(start).find("Tray10"));
  EXPECT_EQ(ProfMemGetInt(u"Tray1", 0, start, &offset), 7);
  // An empty value: zero bytes, and the number's default.
  EXPECT_EQ(ProfMemGetString(u"Empty", u"dflt", buf, 32, start, &offset), 0u);
  EXPECT_EQ(std::u16string(buf), u"");
  EXPECT_EQ(ProfMemGetInt(u"Empty", 99, start, &offset), 99);
  // No section: the default, offset 0.
  offset = 5;
  EXPECT_EQ(ProfMemGetInt(u"Copies", 5, nullptr, &offset), 5);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(ProfMemFindSection(u"Printer", mem.text), nullptr);  // a prefix of a section
}

// An indexed section answers every search exactly as the walk does: the
// first match from the offset, wrapping once, duplicates, prefixes, names
// holding '=', lines without one, keys of the next section and offsets in
// the middle of a line.
TEST(ProfMem, AnIndexedSectionAnswersAsTheWalk) {
  WriteBytes(kIni,
             "[S]\r\n"
             "Dup=first\r\n"
             "Tray1=1\r\n"
             "Tray10=10\r\n"
             "no equals here\r\n"
             "a=b=c\r\n"
             "=nameless\r\n"
             "dup=second\r\n"
             "Empty=\r\n"
             "Last=end\r\n"
             "[T]\r\n"
             "Only=t\r\n");
  Mem mem(kIni);
  const char* start = ProfMemFindSection(u"S", mem.text);
  ASSERT_NE(start, nullptr);
  const WCHAR* keys[] = {u"Dup",  u"DUP",   u"Tray1", u"Tray10", u"a",    u"a=b",   u"",    u"Empty",
                         u"Last", u"Only",  u"no equals here", u"Tray", u"Dup", u"Last", u"Dup", u"Tray1"};
  const size_t n = sizeof keys / sizeof keys[0];
  struct Answer {
    std::u16string value;
    DWORD count;
    DWORD offset;
  };
  // Forward, backward and from offsets that are no line start.
  auto run = [&](bool backward, DWORD skew) {
    std::vector<Answer> out;
    DWORD offset = 0;
    for (size_t i = 0; i < n; ++i) {
      WCHAR buf[32] = {};
      if (skew && i % 3 == 0) offset += skew;
      const DWORD count = ProfMemGetString(keys[backward ? n - 1 - i : i], u"-", buf, 32, start, &offset);
      out.push_back({buf, count, offset});
    }
    return out;
  };
  for (bool backward : {false, true}) {
    for (DWORD skew : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << backward << " " << skew);
      const std::vector<Answer> walked = run(backward, skew);
      ProfMemSectionScope index(start);
      const std::vector<Answer> indexed = run(backward, skew);
      for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(indexed[i].value, walked[i].value) << i;
        EXPECT_EQ(indexed[i].count, walked[i].count) << i;
        EXPECT_EQ(indexed[i].offset, walked[i].offset) << i;
      }
    }
  }
}

TEST(ProfMem, LoadPathRules) {
  // Relative: NULL without touching the disk.
  EXPECT_EQ(ProfMemLoad(u"rel.ini", 0), nullptr);
  EXPECT_EQ(GetFileAttributesW(u"C:\\rel.ini"), INVALID_FILE_ATTRIBUTES);
  // Missing: created empty, empty text.
  {
    Mem mem(u"C:\\new.ini");
    ASSERT_NE(mem.text, nullptr);
    EXPECT_EQ(mem.text[0], 0);
    EXPECT_NE(GetFileAttributesW(u"C:\\new.ini"), INVALID_FILE_ATTRIBUTES);
  }
  // The minimum-size option refuses small files.
  WriteBytes(kIni, kPlain);
  EXPECT_EQ(ProfMemLoad(kIni, 1), nullptr);
  // Over 16 MiB: refused (a settings file is never that large).
  HANDLE h = CreateFileW(u"C:\\big.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_NE(SetFilePointer(h, kProfMemMaxFileBytes + 1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  ASSERT_TRUE(SetEndOfFile(h));
  CloseHandle(h);
  EXPECT_EQ(ProfMemLoad(u"C:\\big.ini", 0), nullptr);
  // A failed allocation: NULL, nothing leaks.
  zplat::faults::arm("alloc");
  EXPECT_EQ(ProfMemLoad(kIni, 0), nullptr);
  zplat::faults::clear();
}

// A run of loads of one file inside a read pass reads it once: a change
// made by another process shows in the next stretch; a write of this
// process ends the reuse at once; without a pass nothing is kept.
TEST(ProfMem, AKeptFileIsReadOncePerStretchWithoutWrites) {
  const std::string host = zplat::rootDir() + "/fs/C/prof.ini";
  auto fromOutside = [&](const char* text) { std::ofstream(host, std::ios::binary) << text; };
  auto loaded = [] {
    Mem mem(kIni);
    return std::string(mem.text ? mem.text : "<null>");
  };
  WriteBytes(kIni, "[S]\r\nK=1\r\n");
  zplat_BeginReadPass();
  {
    ProfMemKeptFile kept(kIni);
    EXPECT_EQ(loaded(), "[S]\r\nK=1\r\n");
    fromOutside("[S]\r\nK=2\r\n");
    EXPECT_EQ(loaded(), "[S]\r\nK=1\r\n");
    WriteBytes(kIni, "[S]\r\nK=3\r\n");
    EXPECT_EQ(loaded(), "[S]\r\nK=3\r\n");
    fromOutside("[S]\r\nK=4\r\n");
    EXPECT_EQ(loaded(), "[S]\r\nK=3\r\n");
    EXPECT_EQ(ProfMemLoad(kIni, 1), nullptr);  // the size rule holds for a kept text
  }
  EXPECT_EQ(loaded(), "[S]\r\nK=4\r\n");
  zplat_EndReadPass();
  ProfMemKeptFile kept(kIni);
  fromOutside("[S]\r\nK=5\r\n");
  EXPECT_EQ(loaded(), "[S]\r\nK=5\r\n");
  fromOutside("[S]\r\nK=6\r\n");
  EXPECT_EQ(loaded(), "[S]\r\nK=6\r\n");
}

TEST(ProfMem, NamesThatDoNotFitAreNotFound) {
  const std::string longName(600, 'k');
  WriteBytes(kIni, "[S]\r\n" + longName + "=1\r\n[" + longName + "]\r\nx=2\r\n");
  Mem mem(kIni);
  const char* start = ProfMemFindSection(u"S", mem.text);
  ASSERT_NE(start, nullptr);
  DWORD offset = 0;
  EXPECT_EQ(ProfMemGetInt(U16(longName).c_str(), -1, start, &offset), -1);
  EXPECT_EQ(ProfMemFindSection(U16(longName).c_str(), mem.text), nullptr);
  const std::string fits(521, 'k');
  EXPECT_EQ(ProfMemFindSection(U16(fits).c_str(), mem.text), nullptr);  // absent, but compared
}

TEST(ProfMem, CopyValueNeverCutsADoubleByteCharacter) {
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; }));
  const char src[] = "ab\x82\xa0\x82\xa2\r\n";
  struct Case {
    DWORD size;
    DWORD copied;
  } cases[] = {{1, 0}, {3, 2}, {4, 2}, {5, 4}, {6, 4}, {7, 6}, {40, 6}};
  for (const Case& c : cases) {
    char dest[40];
    EXPECT_EQ(ProfMemCopyValue(dest, src, c.size), c.copied) << c.size;
    EXPECT_EQ(dest[c.copied], 0);
  }
  // Through the reader: the buffer gets whole characters only.
  WriteBytes(kIni, std::string("[S]\r\nK=") + src);
  Mem mem(kIni);
  WCHAR buf[4];
  DWORD offset = 0;
  EXPECT_EQ(ProfMemGetString(u"K", u"", buf, 4, ProfMemFindSection(u"S", mem.text), &offset), 2u);
  EXPECT_EQ(std::u16string(buf), u"ab");
  WCHAR wide[8];
  EXPECT_EQ(ProfMemGetString(u"K", u"", wide, 8, ProfMemFindSection(u"S", mem.text), &offset), 6u);
  EXPECT_EQ(std::u16string(wide), u"ab\u3042\u3044");
}

TEST(ProfMem, AppendedKeysReadBackInOnePass) {
  char buffer[256] = {};
  DWORD offset = 0;
  const char* header = "[S]\r\n";
  for (; header[offset]; ++offset) buffer[offset] = header[offset];
  const DWORD before = offset;
  EXPECT_EQ(ProfMemAppendKey(&offset, u"", u"ignored", buffer), 1);
  EXPECT_EQ(offset, before);
  EXPECT_EQ(buffer[offset], 0);
  EXPECT_EQ(ProfMemAppendKey(nullptr, u"A", u"1", buffer), 0);
  EXPECT_EQ(ProfMemAppendKey(&offset, u"A", u"1", buffer), 1);
  EXPECT_EQ(ProfMemAppendKey(&offset, u"B", u"", buffer), 1);
  EXPECT_EQ(ProfMemAppendKey(&offset, u"C", u"text", buffer), 1);
  EXPECT_EQ(std::string(buffer), "[S]\r\nA=1\r\nB=\r\nC=text\r\n");
  const char* start = ProfMemFindSection(u"S", buffer);
  DWORD read = 0;
  WCHAR buf[16];
  EXPECT_EQ(ProfMemGetInt(u"A", 0, start, &read), 1);
  EXPECT_EQ(read, 5u);  // each key is met on the line at the offset
  EXPECT_EQ(ProfMemGetString(u"B", u"x", buf, 16, start, &read), 0u);
  EXPECT_EQ(read, 9u);
  EXPECT_EQ(ProfMemGetString(u"C", u"x", buf, 16, start, &read), 4u);
  EXPECT_EQ(start[read], 0);
}

TEST(Profile, BracketedSectionsReadAndWriteWithCommas) {
  WCHAR name[] = u"A[1]";
  EXPECT_TRUE(ProfWriteString(name, u"Key", u"v", kIni));
  EXPECT_EQ(std::u16string(name), u"A[1]");
  // On disk before the call returned, under the comma name.
  EXPECT_EQ(ReadBytes(kIni), "[A,1,]\r\nKey=v\r\n");
  WCHAR buf[8];
  EXPECT_EQ(ProfGetString(u"A,1,", u"Key", u"", buf, 8, kIni), 1u);
  EXPECT_EQ(std::u16string(buf), u"v");
  // "A]1[" is the same section as "A[1]" (a known sharing of the rule).
  EXPECT_TRUE(ProfWriteString(u"A]1[", u"Num", u"12", kIni));
  EXPECT_EQ(ProfGetInt(u"A[1]", u"Num", 4, kIni), 12u);
  EXPECT_EQ(ProfSanitizeSection(name), name);
  EXPECT_EQ(std::u16string(name), u"A,1,");
  EXPECT_EQ(ProfSanitizeSection(nullptr), nullptr);
}

// A section name the ANSI code page cannot hold makes the file UTF-16: a new
// file begins so, an ANSI file is converted with every line kept; names the
// page holds leave a file as it is.
TEST(Profile, NamesTheCodePageCannotHoldKeepTheFileUnicode) {
  WriteBytes(kIni, "[Plain]\r\nKey=caf\xe9\r\n");
  EXPECT_TRUE(ProfWriteString(u"B\u00fcro", u"Key", u"1", kIni));
  EXPECT_EQ(ReadBytes(kIni).substr(0, 7), "[Plain]") << "ANSI while the page holds every name";
  const std::u16string printer = u"B\u00fcro \u2713 \u65e5\u672c";
  EXPECT_TRUE(ProfWriteString(printer.c_str(), u"Key", u"2", kIni));
  EXPECT_EQ(ReadBytes(kIni).substr(0, 2), "\xff\xfe");
  WCHAR buf[8];
  ProfGetString(u"Plain", u"Key", u"", buf, 8, kIni);
  EXPECT_EQ(std::u16string(buf), u"caf\u00e9");
  EXPECT_EQ(ProfGetInt(u"B\u00fcro", u"Key", 0, kIni), 1u);
  EXPECT_EQ(ProfGetInt(printer.c_str(), u"Key", 0, kIni), 2u);
  EXPECT_EQ(ProfGetInt(u"B\u00fcro ? ??", u"Key", 0, kIni), 0u) << "no '?' twin of the name";
  DeleteFileW(kIni);
  EXPECT_TRUE(ProfWriteString(printer.c_str(), u"Key", u"3", kIni));
  EXPECT_EQ(ReadBytes(kIni).substr(0, 2), "\xff\xfe");
  EXPECT_EQ(ProfGetInt(printer.c_str(), u"Key", 0, kIni), 3u);
}

// A scope finds a write unchanged only for the file it kept, spelled alike,
// the key it kept (without regard to ASCII case, at any length) and the
// very value; a key it cannot name leaves nothing kept for the rest of it.
TEST(Profile, KeptLinesLeaveOutOnlyTheSameKeyAndValue) {
  const std::u16string k96 = std::u16string(95, u'k') + u'Z';
  const std::u16string k120 = std::u16string(119, u'l') + u'Q';
  const std::u16string k96Case = std::u16string(95, u'K') + u'z';
  const std::u16string k120Case = std::u16string(119, u'L') + u'q';
  std::u16string k120Late = k120;
  k120Late[110] = u'm';
  struct Case {
    const char* why;
    std::u16string key, value;
    const WCHAR* file;
    int unchanged;
    bool voids;  // a later same write is then written too
  } cases[] = {
      {"same", u"rdmCopies", u"3", kIni, 1, false},
      {"other case", u"RDMcOPIES", u"3", kIni, 1, false},
      {"shorter key", u"rdmCopie", u"3", kIni, 0, false},
      {"longer key", u"rdmCopiesX", u"3", kIni, 0, false},
      {"longer value", u"rdmCopies", u"33", kIni, 0, false},
      {"empty value", u"rdmCopies", u"", kIni, 0, false},
      {"96 units", k96, u"7", kIni, 1, false},
      {"96 units, other case", k96Case, u"7", kIni, 1, false},
      {"96 units, last unit", k96.substr(0, 95) + u'Y', u"7", kIni, 0, false},
      {"120 units", k120, u"8", kIni, 1, false},
      {"120 units, other case", k120Case, u"8", kIni, 1, false},
      {"120 units, unit 110", k120Late, u"8", kIni, 0, false},
      {"121 units", k120 + u'x', u"8", kIni, 0, false},
      {"file in other case", u"rdmCopies", u"3", u"C:\\PROF.INI", 0, false},
      {"longer file name", u"rdmCopies", u"3", u"C:\\prof.ini2", 0, false},
      {"'=' in the key", u"rdm=Copies", u"3", kIni, 0, true},
      {"not ASCII", u"rdmCopi\u00e9s", u"3", kIni, 0, true},
      {"blank at the end", u"rdmCopies ", u"3", kIni, 0, true},
      {"value of two lines", u"rdmCopies", u"3\r\n4", kIni, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DeleteFileW(kIni);
    {
      ProfKeptLines kept(kIni);
      ASSERT_TRUE(ProfWriteString(u"S", u"rdmCopies", u"3", kIni));
      ASSERT_TRUE(ProfWriteString(u"S", k96.c_str(), u"7", kIni));
      ASSERT_TRUE(ProfWriteString(u"S", k120.c_str(), u"8", kIni));
      kept.Finish(1);
    }
    ProfKeptLines kept(kIni);
    ProfKeptNote note{};
    EXPECT_EQ(ProfKeptLines::Unchanged(u"S", c.key.c_str(), c.value.c_str(), c.file, &note), c.unchanged);
    EXPECT_EQ(ProfKeptLines::Unchanged(u"S", u"rdmCopies", u"3", kIni, &note), c.voids ? 0 : 1);
    kept.Finish(0);
  }
}

TEST(Profile, RefusedSectionsReadTheDefaultAndWriteNothing) {
  WriteBytes(kIni, "[S]\r\nK=1\r\n");
  const std::u16string tooLong(261, u'S');
  const std::u16string longest(260, u'S');
  WCHAR buf[4];
  struct Case {
    const char* why;
    std::u16string section;
    bool arm;
  } cases[] = {{"261 units", tooLong, false}, {"no memory", u"S", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.arm) zplat::faults::arm("alloc", 0, -1);
    EXPECT_EQ(ProfGetInt(c.section.c_str(), u"K", 5, kIni), 5u);
    EXPECT_EQ(ProfGetString(c.section.c_str(), u"K", u"dflt", buf, 4, kIni), 3u);
    EXPECT_EQ(std::u16string(buf), u"dfl");
    EXPECT_FALSE(ProfWriteString(c.section.c_str(), u"K", u"2", kIni));
    zplat::faults::clear();
    EXPECT_EQ(ReadBytes(kIni), "[S]\r\nK=1\r\n");
  }
  EXPECT_TRUE(ProfWriteString(longest.c_str(), u"K", u"3", kIni));
  EXPECT_EQ(ProfGetInt(longest.c_str(), u"K", 0, kIni), 3u);
}

TEST(Profile, KeepTimeWritesAndKeepsTheLastWriteTime) {
  struct Case {
    int mode;
    bool readOnly;
    BOOL result;
    const char* after;
  } cases[] = {
      {0, false, TRUE, "[S]\r\nK=new\r\n"},
      {1, false, TRUE, "[S]\r\nK=new\r\n"},
      {2, false, FALSE, "[S]\r\nK=old\r\n"},
      {1, true, FALSE, "[S]\r\nK=old\r\n"},  // cannot be opened: mode 1 writes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SetFileAttributesW(kIni, FILE_ATTRIBUTE_NORMAL);
    WriteBytes(kIni, "[S]\r\nK=old\r\n");
    SetOldTime(kIni);
    if (c.readOnly) SetFileAttributesW(kIni, FILE_ATTRIBUTE_READONLY);
    const uint64_t before = ProfileWriteTime(kIni);
    EXPECT_EQ(ProfWriteStringKeepTime(u"S", u"K", u"new", kIni, c.mode), c.result);
    EXPECT_EQ(ReadBytes(kIni), c.after);
    EXPECT_EQ(ProfileWriteTime(kIni), before);
  }
  // A missing file is created and written in either mode.
  EXPECT_TRUE(ProfWriteStringKeepTime(u"S", u"K", u"v", u"C:\\fresh.ini", 1));
  EXPECT_EQ(ReadBytes(u"C:\\fresh.ini"), "[S]\r\nK=v\r\n");
  // Reading the time of a missing file never makes it: a delete from it
  // answers 1 and leaves no file, whatever the mode, whatever the section
  // (one outside the code page would begin a Unicode file).
  for (int mode : {0, 1})
    for (const char16_t* section : {u"S", u"B\u00fcro \u2713"}) {
      SCOPED_TRACE(mode);
      EXPECT_TRUE(ProfWriteStringKeepTime(section, u"K", nullptr, u"C:\\absent.ini", mode));
      EXPECT_EQ(GetFileAttributesW(u"C:\\absent.ini"), INVALID_FILE_ATTRIBUTES);
    }
}

}  // namespace
