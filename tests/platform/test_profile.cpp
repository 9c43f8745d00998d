// Private-profile calls: the Windows rules for reads and writes, UTF-16 and
// DBCS files, concurrent writers, a writer killed mid-write, broken files.
#include <dlfcn.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "test_root.h"
#include "zplat/host.h"
#include "zplat/zplat.h"
#include "read_stream.h"

namespace {

using namespace std::string_literals;

const char16_t* kFile = u"C:\\prof\\test.ini";
const char* kFileA = "C:\\prof\\test.ini";

std::string hostPath() { return zplat::rootDir() + "/fs/C/prof/test.ini"; }

void writeRaw(const std::string& bytes) {
  std::ofstream out(hostPath(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readRaw() {
  std::ifstream in(hostPath(), std::ios::binary);
  return zelt::test::ReadStream(in);
}

std::u16string getStr(const char16_t* sec, const char16_t* key, const char16_t* def = u"<none>") {
  char16_t buf[512];
  DWORD n = GetPrivateProfileStringW(sec, key, def, buf, 512, kFile);
  return std::u16string(buf, n);
}

// A double-NUL list as its names.
template <class C>
std::vector<std::basic_string<C>> splitList(const C* buf, size_t n) {
  std::vector<std::basic_string<C>> r;
  std::basic_string<C> cur;
  for (size_t i = 0; i < n; ++i) {
    if (buf[i] == 0) {
      r.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(buf[i]);
    }
  }
  return r;
}

// Whether the real double-byte tables are in the library yet.
bool haveDbcsTables() {
  using Fn = BOOL (*)(UINT, BYTE);
  auto fn = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "IsDBCSLeadByteEx"));
  return fn && fn(932, 0x82);
}

// Runs `body` in a forked child; returns its exit status (or -1).
template <class F>
int inChild(F body) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int st = 0;
  if (pid < 0 || waitpid(pid, &st, 0) != pid || !WIFEXITED(st)) return -1;
  return WEXITSTATUS(st);
}

class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A machine of its own: every test starts without the file, whatever an
    // earlier test of the process wrote there, and with the parse cache of
    // the old root dropped.
    zelt::test::useTestRoot();
    std::filesystem::create_directories(zplat::rootDir() + "/fs/C/prof");
    zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 1252; });
  }
};

const char* kSample =
    "; comment at the top\r\n"
    "[Sec]\r\n"
    "plain=hello\r\n"
    "  spaced  =   padded value \t \r\n"
    "dq=\"quoted value\"\r\n"
    "sq='single'\r\n"
    "mixed=\"mismatch'\r\n"
    "inner=a \"b\" c\r\n"
    "empty=\r\n"
    "quotedEmpty=\"\"\r\n"
    "num=257\r\n"
    "neg=-42\r\n"
    "lead=  17\r\n"
    "trail=12abc\r\n"
    "junk=abc\r\n"
    "lf=unix\n"
    "\r\n"
    "[Other]\r\n"
    "plain=other\r\n";

struct ValueCase {
  const char16_t* sec;
  const char16_t* key;
  const char16_t* def;
  DWORD size;
  std::u16string want;
  DWORD ret;
};

TEST_F(Profile, ValueReadsFollowWindowsRules) {
  writeRaw(kSample);
  const ValueCase cases[] = {
      {u"Sec", u"plain", u"d", 100, u"hello", 5},
      {u"Sec", u"plain", u"d", 6, u"hello", 5},        // exactly full
      {u"Sec", u"plain", u"d", 5, u"hell", 4},         // one short: size-1
      {u"Sec", u"plain", u"d", 1, u"", 0},
      {u"sEC", u"PLAIN", u"d", 100, u"hello", 5},      // names without case
      {u"Other", u"plain", u"d", 100, u"other", 5},
      {u"Sec", u"spaced", u"d", 100, u"padded value", 12},
      {u"Sec", u"dq", u"d", 100, u"quoted value", 12},
      {u"Sec", u"sq", u"d", 100, u"single", 6},
      {u"Sec", u"mixed", u"d", 100, u"\"mismatch'", 10},
      {u"Sec", u"inner", u"d", 100, u"a \"b\" c", 7},
      {u"Sec", u"empty", u"d", 100, u"", 0},
      {u"Sec", u"quotedEmpty", u"d", 100, u"", 0},
      {u"Sec", u"lf", u"d", 100, u"unix", 4},
      {u"Sec", u"missing", u"def  \t", 100, u"def", 3},  // trailing blanks dropped
      {u"Sec", u"missing", u"  def", 100, u"  def", 5},
      {u"Sec", u"missing", nullptr, 100, u"", 0},
      {u"Sec", u"missing", u"abcdefgh", 4, u"abc", 3},   // a long default is cut
      {u"Nope", u"plain", u"dflt", 100, u"dflt", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
    char16_t buf[128];
    std::fill(std::begin(buf), std::end(buf), u'#');
    DWORD n = GetPrivateProfileStringW(c.sec, c.key, c.def, buf, c.size, kFile);
    EXPECT_EQ(n, c.ret);
    EXPECT_EQ(std::u16string(buf), c.want);
  }
  char16_t buf[8];
  EXPECT_EQ(GetPrivateProfileStringW(u"Sec", u"plain", u"d", buf, 0, kFile), 0u);
  // A missing file gives the default.
  EXPECT_EQ(GetPrivateProfileStringW(u"Sec", u"plain", u"dflt", buf, 8, u"C:\\prof\\none.ini"), 4u);
  EXPECT_EQ(std::u16string(buf), u"dflt");
}

TEST_F(Profile, IntReads) {
  writeRaw(kSample);
  struct {
    const char16_t* key;
    UINT want;
  } cases[] = {
      {u"num", 257},   {u"neg", static_cast<UINT>(-42)}, {u"lead", 17},   {u"trail", 12}, {u"junk", 0},
      {u"empty", 99},  // an empty value gives the default (observed)
      {u"quotedEmpty", 99}, {u"missing", 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
    EXPECT_EQ(GetPrivateProfileIntW(u"Sec", c.key, 99, kFile), c.want);
  }
  // "257" read with default -1: the caller's byte cut gives 1.
  EXPECT_EQ(static_cast<BYTE>(GetPrivateProfileIntW(u"Sec", u"num", -1, kFile)), 1);
  EXPECT_EQ(GetPrivateProfileIntW(u"Sec", u"x", -5, u"C:\\prof\\none.ini"), static_cast<UINT>(-5));
  EXPECT_EQ(GetPrivateProfileIntA("SEC", "NUM", 0, kFileA), 257u);
}

TEST_F(Profile, EnumerationsFitOrAreCut) {
  writeRaw("[a]\r\nk1=1\r\nk22=2\r\n[bb]\r\n[ccc]\r\nx=1\r\n[A]\r\nk1=dup\r\n");
  char16_t buf[32];
  // Sections: "a\0bb\0ccc\0\0" holds 9 units before the final NUL.
  std::fill(std::begin(buf), std::end(buf), u'#');
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"d", buf, 10, kFile), 9u);
  EXPECT_EQ(std::u16string(buf, 10), std::u16string(u"a\0bb\0ccc\0\0", 10));
  std::fill(std::begin(buf), std::end(buf), u'#');
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"d", buf, 9, kFile), 7u);
  EXPECT_EQ(std::u16string(buf, 9), std::u16string(u"a\0bb\0cc\0\0", 9));
  // Keys of a section.
  std::fill(std::begin(buf), std::end(buf), u'#');
  EXPECT_EQ(GetPrivateProfileStringW(u"A", nullptr, u"d", buf, 32, kFile), 7u);
  EXPECT_EQ(std::u16string(buf, 8), std::u16string(u"k1\0k22\0\0", 8));
  std::fill(std::begin(buf), std::end(buf), u'#');
  EXPECT_EQ(GetPrivateProfileStringW(u"a", nullptr, u"d", buf, 6, kFile), 4u);
  EXPECT_EQ(std::u16string(buf, 6), std::u16string(u"k1\0k\0\0", 6));
  // A section without keys and a missing section list nothing.
  EXPECT_EQ(GetPrivateProfileStringW(u"bb", nullptr, u"d", buf, 32, kFile), 0u);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 0);
  EXPECT_EQ(GetPrivateProfileStringW(u"zz", nullptr, u"d", buf, 32, kFile), 0u);
  // The whole section as key=value entries.
  std::fill(std::begin(buf), std::end(buf), u'#');
  EXPECT_EQ(GetPrivateProfileSectionW(u"a", buf, 32, kFile), 11u);
  EXPECT_EQ(std::u16string(buf, 12), std::u16string(u"k1=1\0k22=2\0\0", 12));
  EXPECT_EQ(GetPrivateProfileSectionW(u"a", buf, 9, kFile), 7u);
  EXPECT_EQ(std::u16string(buf, 9), std::u16string(u"k1=1\0k2\0\0", 9));
  // The A form lists the same names.
  char abuf[32];
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", abuf, 32, kFileA);
  EXPECT_EQ(splitList(abuf, n), (std::vector<std::string>{"a", "bb", "ccc"}));
}

TEST_F(Profile, WritesKeepTheRestOfTheFile) {
  writeRaw("; top\r\n[one]\r\na=1\r\n; inner\r\nb=2\r\n\r\n[two]\r\nc=3\n");
  ASSERT_TRUE(WritePrivateProfileStringW(u"ONE", u"A", u"changed", kFile));  // existing key, its own spelling
  ASSERT_TRUE(WritePrivateProfileStringW(u"one", u"new", u"v", kFile));      // after the section's last line
  ASSERT_TRUE(WritePrivateProfileStringW(u"two", u"e", u"", kFile));         // "" writes "key="
  ASSERT_TRUE(WritePrivateProfileStringW(u"three", u"f", u"6", kFile));      // new section at the end
  EXPECT_EQ(readRaw(),
            "; top\r\n[one]\r\na=changed\r\n; inner\r\nb=2\r\nnew=v\r\n\r\n[two]\r\nc=3\ne=\r\n[three]\r\nf=6\r\n");
  EXPECT_EQ(getStr(u"two", u"e"), u"");

  ASSERT_TRUE(WritePrivateProfileStringW(u"one", u"b", nullptr, kFile));  // delete a key
  ASSERT_TRUE(WritePrivateProfileStringW(u"two", nullptr, nullptr, kFile));  // delete a section
  EXPECT_EQ(readRaw(), "; top\r\n[one]\r\na=changed\r\n; inner\r\nnew=v\r\n\r\n[three]\r\nf=6\r\n");
  EXPECT_EQ(getStr(u"two", u"c"), u"<none>");
  ASSERT_TRUE(WritePrivateProfileStringW(u"one", u"gone", nullptr, kFile));  // deleting nothing is fine

  // The flush call does nothing and answers FALSE.
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, kFile));
  // Deleting in a missing file does not create it.
  EXPECT_TRUE(WritePrivateProfileStringW(u"s", u"k", nullptr, u"C:\\prof\\absent.ini"));
  EXPECT_FALSE(std::filesystem::exists(zplat::rootDir() + "/fs/C/prof/absent.ini"));
  // A new file gets CRLF lines in ANSI.
  ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v\xE9", "C:\\prof\\new.ini"));
  std::ifstream in(zplat::rootDir() + "/fs/C/prof/new.ini", std::ios::binary);
  EXPECT_EQ(zelt::test::ReadStream(in),
            "[s]\r\nk=v\xE9\r\n");
}

TEST_F(Profile, SectionWrites) {
  writeRaw("[keep]\r\nx=1\r\n[s]\r\na=1\r\n;note\r\nb=2\r\n[tail]\r\ny=2\r\n");
  ASSERT_TRUE(WritePrivateProfileSectionW(u"S", u"c=3\0d=4\0", kFile));
  EXPECT_EQ(readRaw(), "[keep]\r\nx=1\r\n[s]\r\n;note\r\nc=3\r\nd=4\r\n[tail]\r\ny=2\r\n");
  // An empty list leaves the header with no keys.
  ASSERT_TRUE(WritePrivateProfileSectionW(u"s", u"\0", kFile));
  EXPECT_EQ(readRaw(), "[keep]\r\nx=1\r\n[s]\r\n;note\r\n[tail]\r\ny=2\r\n");
  // NULL data removes the section with its header.
  ASSERT_TRUE(WritePrivateProfileSectionW(u"s", nullptr, kFile));
  EXPECT_EQ(readRaw(), "[keep]\r\nx=1\r\n[tail]\r\ny=2\r\n");
  // A new section goes at the end.
  ASSERT_TRUE(WritePrivateProfileSectionW(u"n", u"k=v\0", kFile));
  EXPECT_EQ(getStr(u"n", u"k"), u"v");
  EXPECT_EQ(readRaw(), "[keep]\r\nx=1\r\n[tail]\r\ny=2\r\n[n]\r\nk=v\r\n");
}

// A section written over one that holds some of the same lines leaves the
// bytes a full replacement of its keys leaves.
TEST_F(Profile, SectionRewriteLeavesTheBytesOfAFullReplacement) {
  auto wide = [](const std::string& ascii) {
    std::string out("\xFF\xFE", 2);
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
  };
  const std::string file = "[s]\r\na=1\r\nb=2\r\n[t]\r\nz=9\r\n";
  const struct {
    const char* name;
    std::string before;
    std::u16string data;  // entries, each with its NUL
    std::string after;
  } cases[] = {
      {"the same keys", file, std::u16string(u"a=1\0b=2\0", 8), file},
      {"the first kept", file, std::u16string(u"a=1\0c=3\0", 8), "[s]\r\na=1\r\nc=3\r\n[t]\r\nz=9\r\n"},
      {"one more", file, std::u16string(u"a=1\0b=2\0c=3\0", 12), "[s]\r\na=1\r\nb=2\r\nc=3\r\n[t]\r\nz=9\r\n"},
      {"one fewer", file, std::u16string(u"a=1\0", 4), "[s]\r\na=1\r\n[t]\r\nz=9\r\n"},
      {"the first differs", file, std::u16string(u"x=0\0b=2\0", 8), "[s]\r\nx=0\r\nb=2\r\n[t]\r\nz=9\r\n"},
      {"blank lines end it", "[s]\r\na=1\r\n\r\n[t]\r\nz=9\r\n", std::u16string(u"a=1\0b=2\0", 8),
       "[s]\r\na=1\r\nb=2\r\n\r\n[t]\r\nz=9\r\n"},
      {"spaced as written", "[s]\r\na = 1\r\n", std::u16string(u"a=1\0", 4), "[s]\r\na=1\r\n"},
      {"bare line feeds", "[s]\na=1\n[t]\nz=9\n", std::u16string(u"a=1\0", 4), "[s]\na=1\r\n[t]\nz=9\n"},
      {"no last line end", "[s]\r\na=1", std::u16string(u"a=1\0b=2\0", 8), "[s]\r\na=1\r\nb=2\r\n"},
      {"a comment between", "[s]\r\na=1\r\n;c\r\nb=2\r\n", std::u16string(u"a=1\0b=2\0", 8),
       "[s]\r\n;c\r\na=1\r\nb=2\r\n"},
      {"accented text", "[s]\r\na=\xE9\r\nb=2\r\n", std::u16string(u"a=\u00E9\0b=3\0", 8),
       "[s]\r\na=\xE9\r\nb=3\r\n"},
      {"UTF-16", wide("[s]\r\na=1\r\nb=2\r\n"), std::u16string(u"a=1\0c=3\0", 8), wide("[s]\r\na=1\r\nc=3\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeRaw(c.before);
    std::u16string data = c.data;
    data.push_back(u'\0');
    ASSERT_TRUE(WritePrivateProfileSectionW(u"s", data.c_str(), kFile));
    EXPECT_EQ(readRaw(), c.after);
  }
}

TEST_F(Profile, WriteRefusals) {
  // The folder must exist.
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(u"s", u"k", u"v", u"C:\\nofolder\\x.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // A READONLY file (attribute kept by the layer) is not written.
  writeRaw("[s]\r\nk=old\r\n");
  const unsigned char ro[4] = {FILE_ATTRIBUTE_READONLY, 0, 0, 0};
  if (setxattr(hostPath().c_str(), "user.zplat.attrs", ro, 4, 0) != 0) GTEST_SKIP() << "no user xattrs here";
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(u"s", u"k", u"new", kFile));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(WritePrivateProfileStringW(u"s", nullptr, nullptr, kFile));
  EXPECT_EQ(readRaw(), "[s]\r\nk=old\r\n");
  // Other attributes survive a write (the rename makes a new file).
  const unsigned char hidden[4] = {FILE_ATTRIBUTE_HIDDEN, 0, 0, 0};
  ASSERT_EQ(setxattr(hostPath().c_str(), "user.zplat.attrs", hidden, 4, 0), 0);
  ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"k", u"new", kFile));
  unsigned char got[4] = {};
  EXPECT_EQ(getxattr(hostPath().c_str(), "user.zplat.attrs", got, 4), 4);
  EXPECT_EQ(got[0], FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(Profile, BareFileNameLivesInTheWindowsFolder) {
  std::filesystem::create_directories(zplat::rootDir() + "/fs/C/Windows");
  ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"k", u"v", u"bare.ini"));
  EXPECT_TRUE(std::filesystem::exists(zplat::rootDir() + "/fs/C/Windows/bare.ini"));
  char16_t buf[8];
  EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k", u"", buf, 8, u"C:\\Windows\\bare.ini"), 1u);
}

TEST_F(Profile, Utf16FileIsReadAndWrittenAsUtf16) {
  std::u16string text = u"[s\u00E9c]\r\nkey=\u4E2D\u6587\r\n";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) bytes += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  writeRaw(bytes);
  EXPECT_EQ(getStr(u"S\u00C9C", u"KEY"), u"\u4E2D\u6587");
  ASSERT_TRUE(WritePrivateProfileStringW(u"s\u00E9c", u"new", u"\u0416", kFile));
  std::u16string added = u"new=\u0416\r\n";
  std::string want = bytes;
  for (char16_t c : added) want += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  EXPECT_EQ(readRaw(), want);
  EXPECT_EQ(getStr(u"s\u00E9c", u"new"), u"\u0416");
}

TEST_F(Profile, BadInputIsReadAndSurvivesAWrite) {
  std::string nul = "[s]\r\na=1\r\nb=x\0y\r\n\0\0\0\r\n[t\r\nc=3\r\n[u]\r\nlone=\x83\r\nlast=9"s;
  std::string longLine = "[big]\r\nlong=" + std::string(100000, 'x') + "\r\nz=9\r\n";
  std::string all = nul + "\r\n" + longLine;
  writeRaw(all);
  EXPECT_EQ(getStr(u"s", u"a"), u"1");
  EXPECT_EQ(getStr(u"s", u"b"), u"x");           // a NUL ends the line's text
  EXPECT_EQ(getStr(u"s", u"c"), u"3");           // "[t" is no header
  EXPECT_EQ(getStr(u"u", u"last"), u"9");
  std::vector<char16_t> big(100010);
  EXPECT_EQ(GetPrivateProfileStringW(u"big", u"long", u"", big.data(), 100010, kFile), 100000u);
  ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"new", u"n", kFile));
  ASSERT_TRUE(WritePrivateProfileStringW(u"big", u"z", u"10", kFile));
  std::string now = readRaw();
  EXPECT_NE(now.find("b=x\0y\r\n\0\0\0\r\n[t\r\n"s), std::string::npos);
  EXPECT_NE(now.find("long=" + std::string(100000, 'x') + "\r\n"), std::string::npos);
  EXPECT_EQ(getStr(u"s", u"a"), u"1");
  EXPECT_EQ(getStr(u"s", u"new"), u"n");
  EXPECT_EQ(getStr(u"u", u"last"), u"9");
  EXPECT_EQ(getStr(u"big", u"z"), u"10");

  // A file without a final newline gets one before the appended line.
  writeRaw("[s]\r\na=1");
  ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"b", u"2", kFile));
  EXPECT_EQ(readRaw(), "[s]\r\na=1\r\nb=2\r\n");
  // A folder where the file should be: reads give the default, writes fail.
  std::filesystem::create_directories(zplat::rootDir() + "/fs/C/prof/dir.ini");
  char16_t buf[8];
  EXPECT_EQ(GetPrivateProfileStringW(u"s", u"a", u"d", buf, 8, u"C:\\prof\\dir.ini"), 1u);
  EXPECT_FALSE(WritePrivateProfileStringW(u"s", u"a", u"1", u"C:\\prof\\dir.ini"));
}

TEST_F(Profile, ReadsSeeEveryWrite) {
  // Same size, same second: the parse cache must still see the new file.
  ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"k", u"1", kFile));
  EXPECT_EQ(getStr(u"s", u"k"), u"1");
  for (int i = 2; i < 10; ++i) {
    char16_t v[2] = {static_cast<char16_t>(u'0' + i), 0};
    ASSERT_EQ(inChild([&] { _exit(WritePrivateProfileStringW(u"s", u"k", v, kFile) ? 0 : 1); }), 0);
    EXPECT_EQ(getStr(u"s", u"k"), std::u16string(v));
  }
  // An outside writer rewriting the file in place (same inode, same size,
  // likely the same clock tick).
  for (char c = 'a'; c < 'f'; ++c) {
    writeRaw(std::string("[s]\r\nk=") + c + "\r\n");
    EXPECT_EQ(getStr(u"s", u"k"), std::u16string(1, c));
  }
}

// A missing file is answered from its folder's stamps while the folder is
// unchanged; a file made there behind the layer, in any case and at any
// depth, is read at once.
TEST_F(Profile, MissingFilesAppearWhenMadeBehindTheLayer) {
  const std::string prof = zplat::rootDir() + "/fs/C/prof";
  std::filesystem::remove_all(prof);
  std::filesystem::create_directories(prof);
  // Answers are kept only from folders that stayed unchanged for a while.
  const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  settle();
  const struct {
    const char16_t* file;
    const char* made;    // the host file made behind the layer, under prof
    const char* folder;  // a folder made with it, or nullptr
  } cases[] = {
      {u"C:\\prof\\gone.ini", "GONE.INI", nullptr},
      {u"C:\\prof\\sub\\deep.ini", "Sub/deep.ini", "Sub"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.made));
    char16_t buf[16];
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k", u"none", buf, 16, k.file), 4u);
    if (k.folder) std::filesystem::create_directories(prof + "/" + k.folder);
    std::ofstream(prof + "/" + k.made, std::ios::binary) << "[s]\r\nk=here\r\n";
    EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k", u"none", buf, 16, k.file), 4u);
    EXPECT_EQ(std::u16string(buf), u"here");
    settle();
  }
}

// Reads in read passes take what earlier passes found while nothing on the
// way to the file changed: whatever another process does between two passes
// (a write of the layer, a rewrite in place of the same size, a delete, a
// file made again behind the layer) is read by the next pass.
TEST_F(Profile, ReadsInPassesSeeWhatAnotherProcessChangedBetweenThem) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"k", u"0", kFile));
  const auto inPass = [] {
    zplat_BeginReadPass();
    const std::u16string v = getStr(u"s", u"k");
    zplat_EndReadPass();
    return v;
  };
  const struct {
    const char* what;
    std::function<void()> change;
    const char16_t* seen;
  } steps[] = {
      {"layer write", [] { _exit(WritePrivateProfileStringW(u"s", u"k", u"1", kFile) ? 0 : 1); }, u"1"},
      {"rewrite in place", [] { writeRaw("[s]\r\nk=2\r\n"); }, u"2"},
      {"delete", [] { std::filesystem::remove(hostPath()); }, u"<none>"},
      {"made behind the layer", [] { writeRaw("[s]\r\nk=3\r\n"); }, u"3"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    for (int round = 0; round < 2; ++round) (void)inPass();
    ASSERT_EQ(inChild(step.change), 0);
    for (int round = 0; round < 2; ++round) EXPECT_EQ(inPass(), step.seen);
  }
}

TEST_F(Profile, ConcurrentWritersLoseNoKey) {
  constexpr int kProcs = 2, kKeys = 200;
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = fork();
    if (pid == 0) {
      for (int k = 0; k < kKeys; ++k) {
        std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
        if (!WritePrivateProfileStringA("shared", key.c_str(), std::to_string(k).c_str(), kFileA)) _exit(1);
      }
      _exit(0);
    }
    ASSERT_GT(pid, 0);
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  for (int p = 0; p < kProcs; ++p)
    for (int k = 0; k < kKeys; ++k) {
      std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
      ASSERT_EQ(GetPrivateProfileIntA("shared", key.c_str(), -1, kFileA), static_cast<UINT>(k)) << key;
    }
}

TEST_F(Profile, WriterKilledBeforeTheRenameLeavesTheOldFile) {
  writeRaw("[s]\r\nk=old\r\n");
  int status = inChild([] {
    zplat::faults::arm("file.rename.kill");
    WritePrivateProfileStringW(u"s", u"k", u"new", kFile);
  });
  EXPECT_EQ(status, 86);
  EXPECT_EQ(readRaw(), "[s]\r\nk=old\r\n");
  EXPECT_EQ(getStr(u"s", u"k"), u"old");
  // The dead writer's lock is gone.
  ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"k", u"new", kFile));
  EXPECT_EQ(getStr(u"s", u"k"), u"new");
}

// ---- Code page 932 ----------------------------------------------------------

class ProfileDbcs : public Profile {
 protected:
  void SetUp() override {
    Profile::SetUp();
    if (!haveDbcsTables()) GTEST_SKIP() << "code page 932 tables not in the library yet";
    zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; });
  }
};

TEST_F(ProfileDbcs, TrailBytesAreNotBracketsOrBackslashes) {
  // U+30BE = 83 5D, U+30BC = 83 5B, U+30BD = 83 5C, U+8868 = 95 5C.
  writeRaw("[\x83\x5D\x83\x5B]\r\nk\x83\x5C=v\x95\x5C\r\n[\x83\x5B\x83\x5D x]\r\na=1\r\n");
  EXPECT_EQ(getStr(u"\u30BE\u30BC", u"k\u30BD"), u"v\u8868");
  EXPECT_EQ(getStr(u"\u30BC\u30BE x", u"a"), u"1");
  char buf[32];
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, 32, kFileA);
  EXPECT_EQ(splitList(buf, n), (std::vector<std::string>{"\x83\x5D\x83\x5B", "\x83\x5B\x83\x5D x"}));
  n = GetPrivateProfileStringA("\x83\x5D\x83\x5B", "k\x83\x5C", "", buf, 32, kFileA);
  EXPECT_EQ(std::string(buf, n), "v\x95\x5C");
}

TEST_F(ProfileDbcs, TrailBytesDoNotFoldLikeLetters) {
  // 82 61 is a full-width letter; folding its trail byte 0x61 to 0x41 would
  // wrongly match the different character 82 41 (observed: no match).
  writeRaw("[s]\r\n\x82\x61=1\r\n");
  EXPECT_EQ(GetPrivateProfileIntA("s", "\x82\x61", 7, kFileA), 1u);
  EXPECT_EQ(GetPrivateProfileIntA("s", "\x82\x41", 7, kFileA), 7u);
}

TEST_F(ProfileDbcs, WriteRoundTripAndBrokenSequences) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"\u30BE", u"\u8868", u"\u30BD", kFile));
  EXPECT_EQ(readRaw(), "[\x83\x5D]\r\n\x95\x5C=\x83\x5C\r\n");
  EXPECT_EQ(getStr(u"\u30BE", u"\u8868"), u"\u30BD");
  // A lone lead byte at a line end, or before a line break, breaks nothing else.
  writeRaw("[s]\r\na=\x83\r\nb\x83=2\r\n\x83\n[t]\r\nc=3\r\n");
  EXPECT_EQ(getStr(u"t", u"c"), u"3");
  ASSERT_TRUE(WritePrivateProfileStringW(u"t", u"d", u"4", kFile));
  EXPECT_EQ(readRaw(), "[s]\r\na=\x83\r\nb\x83=2\r\n\x83\n[t]\r\nc=3\r\nd=4\r\n");
  // Cutting an A value never leaves half a character.
  writeRaw("[s]\r\nk=a\x83\x5D\r\n");
  char buf[3];
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buf, 3, kFileA), 1u);
  EXPECT_EQ(std::string(buf), "a");
}

// A held run over a code-page-932 file replaces its ASCII and its
// double-byte keys as writes one at a time do, including a value that ends
// where it was.
TEST_F(ProfileDbcs, HeldRunLeavesTheBytesOfOneWriteAtATime) {
  const std::string start = "[s]\r\n\x95\x5C=1\r\nplain=1\r\nsame=\x83\x5D\r\n";
  struct KeyWrite {
    const char16_t* key;
    const char16_t* value;
  };
  const KeyWrite run[] = {{u"\u8868", u"2"}, {u"plain", u"\u30BD"}, {u"same", u"\u30BE"}, {u"new", u"3"}};
  std::string bytes[2];
  for (int held = 0; held < 2; ++held) {
    writeRaw(start);
    if (held) {
      ASSERT_TRUE(zplat_BeginProfileWrites(kFile));
    }
    for (const KeyWrite& w : run) EXPECT_TRUE(WritePrivateProfileStringW(u"s", w.key, w.value, kFile));
    if (held) {
      EXPECT_TRUE(zplat_EndProfileWrites(kFile));
    }
    bytes[held] = readRaw();
  }
  EXPECT_EQ(bytes[1], bytes[0]);
  EXPECT_EQ(bytes[1], "[s]\r\n\x95\x5C=2\r\nplain=\x83\x5C\r\nsame=\x83\x5D\r\nnew=3\r\n");
}

}  // namespace

// ---- Held runs of key writes -------------------------------------------------

struct HeldCase {
  const char* name;
  std::string start;  // "" with `missing`: no file
  bool missing;
};

struct KeySet {
  const char16_t* sec;
  const char16_t* key;
  const char16_t* value;
};

// The writes of a run: existing keys changed and kept, new keys of existing
// sections, a new section written to twice, a key written twice, a key whose
// case differs from the file's, a second section of one name, values with
// blanks, quotes and '='.
const KeySet kRun[] = {
    {u"Sec", u"plain", u"changed"},  {u"Sec", u"new1", u"one"},     {u"Fresh", u"a", u"1"},
    {u"Sec", u"PLAIN", u" again "},  {u"Other", u"plain", u"other"}, {u"Fresh", u"b", u"x=y"},
    {u"Sec", u"new2", u"\"two\""},   {u"Fresh", u"A", u"3"},         {u"Second", u"k", u"v"},
    {u"Sec", u"new1", u"uno"},       {u"fresh", u"c", u""},          {u"Last", u"z", u"\xE9t\xE9"},
};

std::string playRun(bool held) {
  if (held) {
    EXPECT_TRUE(zplat_BeginProfileWrites(kFile));
  }
  for (const KeySet& k : kRun) EXPECT_TRUE(WritePrivateProfileStringW(k.sec, k.key, k.value, kFile));
  if (held) {
    EXPECT_TRUE(zplat_EndProfileWrites(kFile));
  }
  return readRaw();
}

TEST_F(Profile, HeldRunLeavesTheBytesOfOneWriteAtATime) {
  const HeldCase cases[] = {
      {"missing", "", true},
      {"empty", "", false},
      {"sample", kSample, false},
      {"comments and blanks", "[Sec]\r\n; note\r\nplain=1\r\n\r\n; tail\r\n\r\n[Last]\r\nz=1", false},
      {"no final line end", "[Other]\r\nplain=x\r\n[Sec]\r\nplain=1", false},
      {"lone CR at the end", "[Sec]\r\nplain=1\r", false},
      {"twice one name", "[Sec]\r\na=1\r\n[sec]\r\nplain=2\r\n[Second]\r\n", false},
      {"before any section", "plain=0\r\n[Sec]\r\n", false},
      {"utf-16", "\xFF\xFE[\0S\0e\0c\0]\0\r\0\n\0p\0l\0a\0i\0n\0=\0\xE9\0\r\0\n\0"s, false},
      {"odd utf-16 byte", "\xFF\xFE[\0S\0e\0c\0]\0\r\0\n\0x"s, false},
      {"broken key bytes", "[Sec]\r\n\xE9lan=1\r\nplain=1\r\n", false},
  };
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(hostPath());
    if (!c.missing) writeRaw(c.start);
    const std::string oneByOne = playRun(false);
    std::filesystem::remove(hostPath());
    if (!c.missing) writeRaw(c.start);
    EXPECT_EQ(playRun(true), oneByOne);
  }
  std::filesystem::remove(hostPath());
}

// The content number stays while the bytes do, through writes that change
// nothing, and moves with any change: a write of this process, a rewrite in
// place of the same size by another process, a removal. Held writes and a
// missing file give none.
TEST_F(Profile, ContentIdMovesWithEveryChangeOfTheBytes) {
  writeRaw(kSample);
  const ULONGLONG first = zplat_ProfileContentId(kFile);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(zplat_ProfileContentId(kFile), first);
  EXPECT_TRUE(WritePrivateProfileStringW(u"Sec", u"plain", u"hello", kFile));  // as it was
  EXPECT_EQ(zplat_ProfileContentId(kFile), first);
  EXPECT_TRUE(WritePrivateProfileStringW(u"Sec", u"plain", u"howdy", kFile));
  const ULONGLONG written = zplat_ProfileContentId(kFile);
  EXPECT_NE(written, 0u);
  EXPECT_NE(written, first);
  // Another process rewrites one character in place: same inode, same size.
  const std::string before = readRaw();
  EXPECT_EQ(inChild([] {
              std::string bytes = readRaw();
              const size_t at = bytes.find("howdy");
              if (at == std::string::npos) _exit(2);
              bytes[at] = 'j';
              std::fstream out(hostPath(), std::ios::binary | std::ios::in | std::ios::out);
              out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            }),
            0);
  ASSERT_EQ(readRaw().size(), before.size());
  const ULONGLONG edited = zplat_ProfileContentId(kFile);
  EXPECT_NE(edited, 0u);
  EXPECT_NE(edited, written);
  EXPECT_EQ(getStr(u"Sec", u"plain"), u"jowdy");
  // Held writes not yet in the file: no number.
  ASSERT_TRUE(zplat_BeginProfileWrites(kFile));
  EXPECT_TRUE(WritePrivateProfileStringW(u"Sec", u"plain", u"held", kFile));
  EXPECT_EQ(zplat_ProfileContentId(kFile), 0u);
  EXPECT_TRUE(zplat_EndProfileWrites(kFile));
  EXPECT_NE(zplat_ProfileContentId(kFile), 0u);
  EXPECT_NE(zplat_ProfileContentId(kFile), edited);
  std::filesystem::remove(hostPath());
  EXPECT_EQ(zplat_ProfileContentId(kFile), 0u);
}

TEST_F(Profile, HeldRunIsReadBackByItsThreadAndWrittenOnce) {
  writeRaw(kSample);
  const std::string before = readRaw();
  ASSERT_TRUE(zplat_BeginProfileWrites(kFile));
  EXPECT_TRUE(WritePrivateProfileStringW(u"Sec", u"plain", u"  'held'  ", kFile));
  EXPECT_TRUE(WritePrivateProfileStringW(u"Sec", u"num", u"12", kFile));
  EXPECT_TRUE(WritePrivateProfileStringW(u"New", u"k", u"v", kFile));
  EXPECT_EQ(readRaw(), before);  // nothing on disk yet
  EXPECT_EQ(getStr(u"sec", u"PLAIN"), u"held");
  EXPECT_EQ(GetPrivateProfileIntW(u"Sec", u"num", 0, kFile), 12u);
  char narrow[16] = {};
  EXPECT_EQ(GetPrivateProfileStringA("New", "k", "", narrow, sizeof narrow, kFileA), 1u);
  EXPECT_STREQ(narrow, "v");
  // A nested run writes nothing at its end; a list read writes what is held.
  ASSERT_TRUE(zplat_BeginProfileWrites(kFile));
  EXPECT_TRUE(zplat_EndProfileWrites(kFile));
  EXPECT_EQ(readRaw(), before);
  char16_t list[256];
  DWORD n = GetPrivateProfileStringW(u"New", nullptr, u"", list, 256, kFile);
  EXPECT_EQ(splitList(list, n), std::vector<std::u16string>{u"k"});
  EXPECT_NE(readRaw(), before);
  const std::string flushed = readRaw();
  // A delete is never held; it follows what was held before it.
  EXPECT_TRUE(WritePrivateProfileStringW(u"Sec", u"neg", u"1", kFile));
  EXPECT_TRUE(WritePrivateProfileStringW(u"Sec", u"neg", nullptr, kFile));
  EXPECT_EQ(getStr(u"Sec", u"neg"), u"<none>");
  EXPECT_TRUE(zplat_EndProfileWrites(kFile));
  EXPECT_FALSE(zplat_EndProfileWrites(kFile));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_NE(readRaw(), flushed);
  EXPECT_EQ(getStr(u"Sec", u"plain"), u"held");
  std::filesystem::remove(hostPath());
}

// Reads between the writes of a run answer the last write before each.
TEST_F(Profile, HeldRunAnswersEachReadWithTheLastWriteBeforeIt) {
  writeRaw("[Sec]\r\nplain=old\r\n");
  ASSERT_TRUE(zplat_BeginProfileWrites(kFile));
  EXPECT_TRUE(WritePrivateProfileStringW(u"Sec", u"plain", u"1", kFile));
  EXPECT_EQ(getStr(u"Sec", u"plain"), u"1");
  EXPECT_TRUE(WritePrivateProfileStringW(u"SEC", u"PLAIN", u"2", kFile));
  EXPECT_TRUE(WritePrivateProfileStringW(u"Sec", u"other", u"3", kFile));
  EXPECT_EQ(getStr(u"sec", u"plain"), u"2");
  EXPECT_EQ(getStr(u"Sec", u"other"), u"3");
  EXPECT_EQ(readRaw(), "[Sec]\r\nplain=old\r\n");
  EXPECT_TRUE(zplat_EndProfileWrites(kFile));
  EXPECT_EQ(readRaw(), "[Sec]\r\nplain=2\r\nother=3\r\n");
  std::filesystem::remove(hostPath());
}

// A key written twice and left as it was changes nothing: the file is not
// rewritten, as two writes one at a time would not rewrite it.
TEST_F(Profile, HeldRunThatEndsWhereItStartedWritesNothing) {
  writeRaw("[Sec]\r\nplain=old\r\n");
  zplat::faults::arm("file.write", 0, -1);  // a write would fail the run
  ASSERT_TRUE(zplat_BeginProfileWrites(kFile));
  EXPECT_TRUE(WritePrivateProfileStringW(u"Sec", u"plain", u"new", kFile));
  EXPECT_TRUE(WritePrivateProfileStringW(u"Sec", u"PLAIN", u"old", kFile));
  EXPECT_TRUE(zplat_EndProfileWrites(kFile));
  zplat::faults::disarm("file.write");
  EXPECT_EQ(readRaw(), "[Sec]\r\nplain=old\r\n");
  std::filesystem::remove(hostPath());
}

// A write that leaves the file's bytes as they are replaces nothing (a
// failing write would fail the call), whatever edit led there.
TEST_F(Profile, AWriteThatLeavesTheBytesReplacesNothing) {
  const std::string file = "[s]\r\na=1\r\nb=2\r\n[t]\r\nz=9\r\n";
  const struct {
    const char* name;
    std::function<BOOL()> write;
  } cases[] = {
      {"the same value", [] { return WritePrivateProfileStringW(u"s", u"a", u"1", kFile); }},
      {"the key in another case", [] { return WritePrivateProfileStringW(u"S", u"B", u"2", kFile); }},
      {"a missing key deleted", [] { return WritePrivateProfileStringW(u"s", u"q", nullptr, kFile); }},
      {"a missing section deleted", [] { return WritePrivateProfileStringW(u"x", nullptr, nullptr, kFile); }},
      {"the same section", [] { return WritePrivateProfileSectionW(u"s", u"a=1\0b=2\0", kFile); }},
      {"the last section again", [] { return WritePrivateProfileSectionW(u"t", u"z=9\0", kFile); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeRaw(file);
    zplat::faults::arm("file.write", 0, -1);
    EXPECT_TRUE(c.write());
    zplat::faults::disarm("file.write");
    EXPECT_EQ(readRaw(), file);
  }
}

TEST_F(Profile, HeldRunIsSeenByOthersOnlyAtItsEnd) {
  writeRaw("[Sec]\r\nplain=old\r\n");
  ASSERT_TRUE(zplat_BeginProfileWrites(kFile));
  EXPECT_TRUE(WritePrivateProfileStringW(u"Sec", u"plain", u"new", kFile));
  // Other processes read the file as it is on disk.
  EXPECT_EQ(readRaw(), "[Sec]\r\nplain=old\r\n");
  // A write through another spelling of the path goes after what is held.
  EXPECT_TRUE(WritePrivateProfileStringW(u"Sec", u"plain", u"other", u"c:\\PROF\\test.ini"));
  EXPECT_TRUE(zplat_EndProfileWrites(kFile));
  EXPECT_EQ(readRaw(), "[Sec]\r\nplain=other\r\n");
  std::filesystem::remove(hostPath());
}

TEST_F(Profile, HeldRunIsRefusedWhereWritesWouldFail) {
  EXPECT_FALSE(zplat_BeginProfileWrites(u"C:\\no-such-folder\\x.ini"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  writeRaw("[Sec]\r\n");
  ASSERT_TRUE(SetFileAttributesW(kFile, FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(zplat_BeginProfileWrites(kFile));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(SetFileAttributesW(kFile, FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(zplat_BeginProfileWrites(kFile));
  EXPECT_FALSE(zplat_BeginProfileWrites(u"c:\\prof\\TEST.ini"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(zplat_EndProfileWrites(kFile));
  std::filesystem::remove(hostPath());
}

// Inside a read pass (as the commit runs it): a missing file in a missing
// folder is still refused, and when the folder goes away behind the layer
// after the pass found the file there, the run does not end as a success
// and nothing is left behind.
TEST_F(Profile, HeldRunInAPassEndsInFailureWhenItsFolderWentAway) {
  zplat_BeginReadPass();
  EXPECT_FALSE(zplat_BeginProfileWrites(u"C:\\no-such-folder\\x.ini"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  writeRaw("[Sec]\r\nplain=old\r\n");
  EXPECT_EQ(getStr(u"Sec", u"plain"), u"old");
  std::filesystem::remove_all(zplat::rootDir() + "/fs/C/prof");
  if (zplat_BeginProfileWrites(kFile)) {
    WritePrivateProfileStringW(u"Sec", u"plain", u"new", kFile);
    EXPECT_FALSE(zplat_EndProfileWrites(kFile));
  } else {
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  }
  zplat_EndReadPass();
  EXPECT_FALSE(std::filesystem::exists(zplat::rootDir() + "/fs/C/prof"));
}
