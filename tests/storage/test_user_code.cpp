// The user code of a real queue: from printer data when the print server
// keeps it, else from "TV00C170.ini" as a real file in the shared data
// folder of the platform root.
#include <gtest/gtest.h>

#include <string>

#include "model_context.h"
#include "platform_files.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "setup/setup_files.h"
#include "storage/locks.h"
#include "storage/profile.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"

namespace {

namespace sp = zplat::spooler;
using zelt::test::ModelContextTest;

// The bytes go in as REG_BINARY with the string's own length, so NULs inside or at the end of a
// code are stored too. A failed assertion ends this helper only; the calling test runs on with the
// failure recorded.
void UserCodeSetData(const std::u16string& name, const std::string& bytes) {
  ASSERT_TRUE(sp::setData(u"Q1", u"PrinterDriverData", name, REG_BINARY, bytes));
}

// Each test starts with a built context, an ini path whose folder exists but whose file the
// fixture does not write, and known values in the three items a load fills.
class UserCodeTest : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOn("*FileVersion: 9.00\n");
    ASSERT_NE(ctx, nullptr);
    WCHAR path[261] = {};
    SetupMakeSharedDataPath(path, 261, u"TV00C170.ini", ctx);
    ini = path;
    ASSERT_FALSE(ini.empty());
    const size_t folder = ini.rfind(u'\\');
    // CreateDirectoryW makes one level per call, so parents come first: for C:\a\b\x.ini it makes
    // C:\a, then C:\a\b. Starting at 3 skips the drive root, and folders that exist already are no
    // error here.
    for (size_t at = 3; at <= folder; ++at)
      if (at == folder || ini[at] == u'\\') CreateDirectoryW(ini.substr(0, at).c_str(), nullptr);
    // Canaries: a load that does not reach an item leaves these.
    ItemSetRaw(ctx, 10002, 9);
    ItemSetText(ctx, ItemFind(ctx, 10003), u"canary");
    ItemSetText(ctx, ItemFind(ctx, 10273), u"canary");
  }
  // The raw value of a text item is the address of its text. The length is bounded by the item
  // size because a code of eight bytes fills the item and leaves no room for a terminator.
  std::string Code(WORD id) {
    ContextItem* item = nullptr;
    const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(ItemGetRaw(ctx, id, &item)));
    return std::string(text, strnlen(text, ItemSize(item)));
  }
  std::u16string Key(const WCHAR* section, const WCHAR* key) {
    WCHAR out[300] = {};
    ProfGetString(section, key, u"<none>", out, 300, ini.c_str());
    return out;
  }
  DrvContext* ctx = nullptr;
  std::u16string ini;
};

TEST_F(UserCodeTest, IniCases) {
  struct Case {
    const char* what;
    std::string file;  // "" no file
    int use;
    std::string code;  // rdmLogCode and rdmDllLogCode (8 bytes at most)
    DWORD fix;
    std::u16string useKey, stringKey, mru;  // the file afterwards
  };
  // In the third case the ini has no [Q1] section: 1234 goes from the shared section into both
  // items, and the load writes UserCode=0 and UserCodeString=1234 under [Q1]. The last case cuts
  // only the items to eight bytes; the string in the file stays long.
  const Case cases[] = {
      {"no file", "", 0, "", 0, u"0", u"", u""},
      {"printer section set", "[Q1]\r\nUserCode=1\r\nUserCodeString=4711\r\nUserCodeFIX=1\r\n", 1, "4711", 1, u"1",
       u"4711", u"<none>"},
      {"first use takes the shared code", "[TORVA UserCode]\r\nMRUUserCode=1234\r\n", 0, "1234", 0, u"0", u"1234",
       u"1234"},
      {"nothing anywhere", "[Q1]\r\nUserCodeFIX=1\r\n", 0, "", 1, u"0", u"", u"<none>"},
      {"over-long code is cut to the item",
       "[Q1]\r\nUserCode=2\r\nUserCodeString=" + std::string(400, '7') + "\r\n", 2, "77777777", 0, u"2",
       std::u16string(299, u'7'), u"<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A load can write keys to the ini, so each case starts without the file. The items are not
    // reset: "nothing anywhere" must clear the 1234 left by the case before it.
    DeleteFileW(ini.c_str());
    if (!c.file.empty()) zelt::test::WriteBytes(ini.c_str(), c.file);
    EXPECT_EQ(PdataLoadUserCode(ctx), 1);
    EXPECT_EQ(ItemGetRaw(ctx, 10002, nullptr), DWORD(c.use));
    EXPECT_EQ(Code(10003), c.code);
    EXPECT_EQ(Code(10273), c.code);
    EXPECT_EQ(ctx->devmode->bytes[1228], c.fix);  // rdmUserCodeFIX
    EXPECT_EQ(Key(u"Q1", u"UserCode"), c.useKey);
    EXPECT_EQ(Key(u"Q1", u"UserCodeString"), c.stringKey);
    EXPECT_EQ(Key(u"TORVA UserCode", u"MRUUserCode"), c.mru);
  }
}

TEST_F(UserCodeTest, ServerKeptCodeFromPrinterData) {
  struct Case {
    const char* what;
    std::string use;   // "UserCodeUse"; "-" none
    std::string code;  // "UserCode"
    int expectedUse;
    std::string expectedCode;
  };
  // Explicit lengths keep the NULs that a plain literal would end at. Nine bytes are accepted and
  // the first eight kept, while twenty are refused and leave the code empty, unlike the ini path,
  // which cuts.
  const Case cases[] = {
      {"both", "\x01", std::string("12345\0\0\0\0", 9), 1, "12345"},
      {"no UserCodeUse", "-", std::string("42\0", 3), 0, "42"},
      {"nine bytes without terminator", "\x01", "123456789", 1, "12345678"},
      {"longer code is refused", "\x01", std::string(20, '5'), 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserCodeSetData(u"ServerUse", "\x01");
    if (c.use == "-") {
      std::u16string n = u"UserCodeUse";
      // Printer data outlives a case, so the empty value replaces the byte the first case stored.
      ASSERT_TRUE(sp::setData(u"Q1", u"PrinterDriverData", n, REG_BINARY, std::string()));
    } else {
      UserCodeSetData(u"UserCodeUse", c.use);
    }
    UserCodeSetData(u"UserCode", c.code);
    EXPECT_EQ(PdataLoadUserCode(ctx), 1);
    EXPECT_EQ(ItemGetRaw(ctx, 10002, nullptr), DWORD(c.expectedUse));
    EXPECT_EQ(Code(10003), c.expectedCode);
  }
  // The ini is neither read nor created on this path.
  EXPECT_EQ(zelt::test::ReadBytes(ini.c_str()), "<missing>");
}

TEST_F(UserCodeTest, ConnectionLoadsNothing) {
  // Set after the build, so the load is what meets the remote state; it must return before it
  // touches an item or creates the ini.
  ctx->work->connectionState = kConnRemote;
  EXPECT_EQ(PdataLoadUserCode(ctx), 0);
  EXPECT_EQ(Code(10003), "canary");
  EXPECT_EQ(zelt::test::ReadBytes(ini.c_str()), "<missing>");
  EXPECT_EQ(PdataProbeUserCodeProvider(ctx), 0);
  EXPECT_EQ(PdataLoadUserCode(nullptr), 0);
}

TEST_F(UserCodeTest, OutOfMemoryChangesNoItem) {
  // The file holds a loadable code, so items left unchanged can only come from the failed
  // allocation.
  zelt::test::WriteBytes(ini.c_str(), "[Q1]\r\nUserCode=1\r\nUserCodeString=4711\r\n");
  zplat::faults::arm("alloc", 0, -1);
  EXPECT_EQ(PdataLoadUserCodeIni(ctx), 0);
  // Cleared before the checks, which build strings and need working allocations.
  zplat::faults::clear();
  EXPECT_EQ(ItemGetRaw(ctx, 10002, nullptr), 9u);
  EXPECT_EQ(Code(10003), "canary");
  EXPECT_EQ(Code(10273), "canary");
}

}  // namespace
