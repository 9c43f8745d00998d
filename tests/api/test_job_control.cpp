// The job-control store as the interface reads it (against the fake store
// library beside the driver), and the file-name checks under code pages
// 1252 and 932.
#include <filesystem>
#include <fstream>

#include "api_kit.h"
#include "device/job_control.h"

namespace {

using zelt::test::ApiTest;

// Tests reading job-control items through a fake library, then the file-name checks. The fixture
// copies the library into the driver folder and clears its home folder; store() writes items
// through the library's own function table, script() makes chosen steps fail, and ApiJcReadItem is
// then judged by its answer and by what it did to a buffer filled with '#'. The name checks need
// no library but depend on the machine's code page, which a second fixture switches to 932 and
// puts back.
class ApiJobControl : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    const std::string dir = zplat::rootDir() + "/fs/C/Windows/System32/spool/drivers/x64/3";
    // copy_file makes no folders, so the path has to exist before the library is copied.
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(ZELT_FAKE_JOBCTL, dir + "/TORJC64.DLL",
                               std::filesystem::copy_options::overwrite_existing);
    // script.ini lies in this folder, so removing it drops any failure an earlier test scripted. A
    // folder that does not exist is no error.
    std::filesystem::remove_all(home());
  }
  static std::string home() { return zplat::rootDir() + "/fakes/jobctl"; }
  void script(const std::string& text) {
    std::filesystem::create_directories(home());
    // Opening the stream truncates the file, so each script replaces the one before, and an empty
    // text lifts every scripted failure.
    std::ofstream(home() + "/script.ini") << text;
  }
  // Writes item `item` of the queue's store through the library.
  void store(uint32_t item, const std::u16string& text) {
    WCHAR path[MAX_PATH] = {};
    SfileBuildDriverFilePath(printer, path, u"TORJC64.DLL");
    HMODULE lib = LoadLibraryW(path);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(lib, nullptr);
    auto get = reinterpret_cast<JcGetInterfaceFn>(GetProcAddress(lib, "JCGetInterface"));
    auto dispose = reinterpret_cast<JcDisposeInterfaceFn>(GetProcAddress(lib, "JCDisposeInterface"));
    void* table = nullptr;
    ASSERT_EQ(get(kJcVersion, &table), 0u);
    auto* t = static_cast<JobControlInterface*>(table);
    void* s = nullptr;
    ASSERT_EQ(t->open(u"Q1", &s), 0u);
    // The size is in bytes and counts the NUL: "1234" is stored as (4 + 1) * 2 = 10 bytes.
    t->setItem(s, item, kJcTypeText, text.c_str(), DWORD((text.size() + 1) * 2));
    // The order matters: the session closes through the table, the table goes back to the library,
    // and only then may the library's code be unloaded.
    t->close(s);
    dispose(table);
    FreeLibrary(lib);
  }
};

TEST_F(ApiJobControl, ReadsAnItemWithinItsExpectedSize) {
  struct Case {
    uint32_t item;
    std::u16string stored;
    std::u16string read;  // what the buffer holds afterwards
  };
  const Case cases[] = {
      {1, u"1234", u"1234"},
      {1, u"ABCDEFGHIJKLMNOPQRST", u"ABCDEFGH"},  // 40 bytes: 8 characters and a NUL
      {2, u"Ann", u"Ann"},
      {6, std::u16string(70, u'9'), std::u16string(64, u'9')},
      {12, u"xy", u""},  // an unknown item's 2 bytes hold only the NUL
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    store(c.item, c.stored);
    std::vector<WCHAR> buffer(100, u'#');
    EXPECT_EQ(ApiJcReadItem(printer, c.item, 1, buffer.data()), 1);
    EXPECT_EQ(std::u16string(buffer.data()), c.read);
    // Nothing is written past the expected size.
    EXPECT_EQ(buffer[ApiJcExpectedBytes(c.item) / 2], u'#');
  }
}

TEST_F(ApiJobControl, AFailedReadLeavesTheBufferAsItWas) {
  // Stored before any script is written, because store() goes through the same library and would
  // meet the scripted failures itself.
  store(1, u"1234");
  struct Case {
    const char* script;
  };
  // Each script breaks a different step: opening the store, asking the size, reading the item, and
  // obtaining the interface.
  const Case cases[] = {{"[fail]\nopen=5\n"}, {"[fail]\ngetsize=13\n"}, {"[fail]\nget=31\n"},
                        {"[interface]\nrefuse=0x205\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    script(c.script);
    std::vector<WCHAR> buffer(20, u'#');
    EXPECT_EQ(ApiJcReadItem(printer, 1, 1, buffer.data()), 0);
    // The whole buffer is compared, so not even a terminating NUL may be written on failure; a
    // caller's earlier content stays usable.
    EXPECT_EQ(buffer, std::vector<WCHAR>(20, u'#'));
  }
  // Lifts the last scripted failure, so the zeros below come from the item not held and from the
  // NULL buffer.
  script("");
  std::vector<WCHAR> buffer(20, u'#');
  EXPECT_EQ(ApiJcReadItem(printer, 3, 1, buffer.data()), 0);  // not held
  EXPECT_EQ(ApiJcReadItem(printer, 1, 1, nullptr), 0);
}

TEST_F(ApiJobControl, NoLibraryNoRead) {
  std::filesystem::remove(zplat::rootDir() + "/fs/C/Windows/System32/spool/drivers/x64/3/TORJC64.DLL");
  std::vector<WCHAR> buffer(20, u'#');
  EXPECT_EQ(ApiJcReadItem(printer, 1, 1, buffer.data()), 0);
  EXPECT_EQ(buffer[0], u'#');
}

struct NameCase {
  const char* text;
  int rpo;
};

TEST(ApiFileNames, OverlayNamesUnderCodePage1252) {
  // The name must carry a folder, end in .rpo in either case, and have no ';' or misplaced ':'
  // anywhere, folders included.
  const NameCase cases[] = {
      {"C:\\dir\\form.rpo", 1}, {"C:\\dir\\form.RPO", 1}, {"form.rpo", 0},         {"C:\\dir\\form", 0},
      {"C:\\dir\\form.rpo.txt", 0}, {"C:\\dir\\fo;rm.rpo", 0}, {"C:\\dir\\form.rp", 0}, {"C:\\dir\\form.rpox", 0},
      {"", 0}, {"C:\\d:ir\\form.rpo", 0},
  };
  for (const NameCase& c : cases) EXPECT_EQ(ApiIsRpoFileName(c.text), c.rpo) << c.text;
  EXPECT_EQ(ApiIsRpoFileName(nullptr), 0);
  // The second argument decides whether a backslash is allowed. The empty text passes because it
  // holds no forbidden character.
  EXPECT_EQ(ApiCheckFileNameChars("a\\b", 0), 0);
  EXPECT_EQ(ApiCheckFileNameChars("a\\b", 1), 1);
  EXPECT_EQ(ApiCheckFileNameChars("", 0), 1);
  EXPECT_EQ(ApiDuplexTypeHasMargins(2), 1);
  EXPECT_EQ(ApiDuplexTypeHasMargins(4), 0);
}

class ApiFileNames932 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; }));
  }
  // The code page is machine state, not the fixture's own, so it is put back for the tests that
  // follow.
  void TearDown() override {
    ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 1252; }));
  }
};

// 0x95 0x5C is one character: its trail 0x5C is no backslash.
TEST_F(ApiFileNames932, TrailBytesAreNoSeparators) {
  const char table[] = "C:\\dir\\\x95\x5C.rpo";
  EXPECT_EQ(ApiCheckFileNameChars("\x95\x5C", 0), 1);
  EXPECT_EQ(ApiCheckFileNameChars("\x95\x7C", 0), 1);
  // "C:\dir\" is 7 bytes, so the name starts at the lead byte, index 7. A bytewise search would
  // take the 0x5C at index 8 for the last separator and answer table + 9.
  EXPECT_EQ(ApiBaseName(table), table + 7);
  EXPECT_EQ(ApiIsRpoFileName(table), 1);
  // With no point found, the result equals the whole text.
  EXPECT_STREQ(ApiFileExtension("C:\\d\\\x95\x2E"), "C:\\d\\\x95\x2E");  // the trail 0x2E is no point
  EXPECT_EQ(ApiTextHasChar("ab\"c", '"'), 1);
  EXPECT_EQ(ApiTextHasChar("\x81\x22", '"'), 0);  // '"' as a trail byte
  EXPECT_EQ(ApiTextHasChar("\x81", '\0'), 0);     // a lead byte before the end stops the walk
}

}  // namespace
