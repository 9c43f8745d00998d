// The administrator's locks and function enables on a real queue: locked
// values in the platform's printer data, the resolution lock on models with
// and without a resolution node, the lock-default block, and the
// user-information file in the emulated driver folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model_context.h"
#include "platform_files.h"
#include "settings/item.h"
#include "storage/locks.h"
#include "test_library.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"

namespace {

namespace sp = zplat::spooler;
using zelt::test::ModelContextTest;

// RecordCommand is called through a plain function pointer in the module table and can carry no
// state, so the codes it sees go into a global. SetUp() and build() clear it.
std::vector<WORD> g_commands;
int RecordCommand(DrvContext*, WORD code, void*) {
  g_commands.push_back(code);
  return 0;
}
const FeatureModule kRecorder[1] = {{0, nullptr, RecordCommand, nullptr, nullptr}};

std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// Pads the text with zeros or cuts it to exactly the given byte count, like the 260-byte text
// values the locks store. 130 characters at 260 bytes fill it without a terminator, which one case
// below uses on purpose.
std::string Wide(const std::u16string& text, size_t bytes) {
  std::string b(reinterpret_cast<const char*>(text.c_str()), text.size() * 2);
  b.resize(bytes, '\0');
  return b;
}

void SetData(const std::u16string& name, const std::string& bytes, DWORD type = REG_BINARY) {
  ASSERT_TRUE(sp::setData(u"Q1", u"PrinterDriverData", name, type, bytes));
}

// The value as stored, or "<missing>".
std::string GetData(HANDLE printer, const std::u16string& name) {
  std::string out(20000, '\0');
  DWORD type = 0, needed = 0;
  std::u16string n = name;
  if (GetPrinterDataW(printer, n.data(), &type, reinterpret_cast<LPBYTE>(out.data()), DWORD(out.size()), &needed) !=
      ERROR_SUCCESS)
    return "<missing>";
  out.resize(needed);
  return out;
}

std::string ItemAnsi(DrvContext* ctx, WORD id) {
  ContextItem* item = nullptr;
  // For a text item the raw value is the address of its ANSI bytes. The field may be full with no
  // terminator, so the length is bounded by the size of the item that the same call looked up.
  const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(ItemGetRaw(ctx, id, &item)));
  return text ? std::string(text, strnlen(text, ItemSize(item))) : "<none>";
}

const char kSmall[] = "*FileVersion: 9.00\n";
// kSmall has no resolution node, this model lists two values, and kNumeric below has a node
// without values; the resolution lock treats each of them differently.
const char kPickOne[] =
    "*FileVersion: 9.00\n"
    "*OpenUI *ZLD_rdmDstResolutionW: PickOne\n"
    "*DefaultZLD_rdmDstResolutionW: RDMDSTRESOLUTIONW_600\n"
    "*ZLD_rdmDstResolutionW RDMDSTRESOLUTIONW_600: \"<1B>600\"\n"
    "*ZLD_rdmDstResolutionW RDMDSTRESOLUTIONW_1200: \"<1B>1200\"\n"
    "*CloseUI: *ZLD_rdmDstResolutionW\n";
const char kNumeric[] =
    "*FileVersion: 9.00\n"
    "*OpenUI *ZLD_rdmDstResolutionW: Numeric\n"
    "*CloseUI: *ZLD_rdmDstResolutionW\n";

// Contexts built here send their commands to the recorder. The table is set after the base SetUp()
// and removed only after the base TearDown(), so it is still in place while the base class takes
// its state down.
class LockTest : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    zelt::test::setModuleTable(kRecorder, 1);
    g_commands.clear();
  }
  void TearDown() override {
    ModelContextTest::TearDown();
    zelt::test::setModuleTable(nullptr, 0);
  }
  DrvContext* build(const char* model = kSmall) {
    DrvContext* c = buildOn(model);
    // Drops whatever commands the build sent, so that sent312() speaks only of the calls a test
    // makes afterwards.
    g_commands.clear();
    return c;
  }
  // A handle that may write printer data.
  HANDLE adminHandle() {
    // The context's own handle may not write, so saves that should succeed use this one. The
    // administrator flag is set before the open and stays set; the caller closes the handle.
    EXPECT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
    PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    std::u16string n = u"Q1";
    EXPECT_TRUE(OpenPrinterW(n.data(), &h, &d));
    return h;
  }
  bool sent312() const { return std::find(g_commands.begin(), g_commands.end(), 312) != g_commands.end(); }
};

// ---- Locked values --------------------------------------------------------------

struct Value {
  const char16_t* name;
  WORD item;
  DWORD number;           // 4-byte values
  const char* text;       // the two texts (REG_SZ)
};
struct LockCase {
  const char* lock;
  WORD bit;
  WORD enables;
  std::vector<Value> values;
};

// Header/footer has to stay last, because other tests reach it with back(); a new lock belongs
// before it. Within it, item 114 is read before 1008 and item 115 after it, which the failed-read
// test relies on.
const std::vector<LockCase> kLockCases = {
    {"tray", 10419, 0, {{u"LockTrayData", 13, 4, nullptr}}},
    {"media", 10420, 0, {{u"LockMediaData", 54, 7, nullptr}}},
    {"print type", 10424, 0, {{u"LockPrnMethodData", 689, 2, nullptr}}},
    {"colour", 10426, 0, {{u"LockColorData", 15, 2, nullptr}}},
    {"n-up kind", 10421, 56, {{u"LockNUPPOSTKindData", 91, 3, nullptr}, {u"LockNUPTypeData", 92, 4, nullptr}}},
    {"duplex", 10423, 58, {{u"LockDuplexTypeData", 94, 2, nullptr}}},
    {"header/footer",
     10427,
     67,
     {{u"LockHFChoiceDateData", 100, 1, nullptr},
      {u"LockHFChoiceDatePosData", 108, 2, nullptr},
      {u"LockHFChoiceDateFormData", 109, 3, nullptr},
      {u"LockHFChoicePageData", 101, 1, nullptr},
      {u"LockHFChoicePageFormData", 111, 4, nullptr},
      {u"LockHFChoiceStrData", 102, 1, nullptr},
      {u"LockHFChoiceStrPosData", 112, 5, nullptr},
      {u"LockHFChoiceStrFormData", 113, 6, nullptr},
      {u"LockHFChoiceStrStringData", 114, 0, "Confidential"},
      {u"LockHFChoiceFontData", 1008, 7, nullptr},
      {u"LockHFChoiceFontDataName", 115, 0, "Arial"},
      {u"LockHFChoiceSizeData", 116, 12, nullptr}}},
};

// Another value the item can hold (bit items hold 0 and 1).
DWORD Changed(DWORD v) { return v == 1 ? 0 : v + 1; }

// Goes from stored value to item and back again, one lock at a time. A new context per case keeps
// the other locks off, so a value can only come from the lock under test.
TEST_F(LockTest, EachLockLoadsAndSavesItsValues) {
  for (const LockCase& c : kLockCases) {
    SCOPED_TRACE(c.lock);
    for (const Value& v : c.values)
      SetData(v.name, v.text ? Wide(std::u16string(v.text, v.text + strlen(v.text)), 260) : Dword(v.number),
              v.text ? REG_SZ : REG_BINARY);
    DrvContext* ctx = build();
    ASSERT_NE(ctx, nullptr);
    ItemSetRaw(ctx, c.bit, 1);
    EXPECT_EQ(LockLoadValues(ctx->printer, ctx), 1);
    EXPECT_TRUE(sent312());
    if (c.enables) {
      EXPECT_EQ(ItemGetRaw(ctx, c.enables, nullptr), 1u);
    }
    for (const Value& v : c.values) {
      if (v.text) {
        EXPECT_EQ(ItemAnsi(ctx, v.item), v.text) << v.item;
      } else {
        EXPECT_EQ(ItemGetRaw(ctx, v.item, nullptr), v.number) << v.item;
      }
    }
    if (c.bit == 10424) {
      EXPECT_EQ(ItemGetRaw(ctx, 209, nullptr), 2u);  // rdmPrnMethod too
    }

    // The save writes the same values back, each in its own form.
    for (const Value& v : c.values) {
      // The items are changed first, or a save that wrote nothing would pass on the seeded bytes.
      // A tray value of 4 becomes 5, and the text Z must come back as 2 bytes and 258 zeros.
      if (v.text) {
        ItemSetText(ctx, ItemFind(ctx, v.item), u"Z");
      } else {
        ItemSetRaw(ctx, v.item, Changed(v.number));
      }
    }
    HANDLE admin = adminHandle();
    EXPECT_EQ(LockSaveValues(admin, ctx), 1);
    for (const Value& v : c.values)
      EXPECT_EQ(GetData(admin, v.name), v.text ? Wide(u"Z", 260) : Dword(Changed(v.number))) << v.item;
    ClosePrinter(admin);
  }
}

TEST_F(LockTest, NoLockOnSends312AndWritesNothing) {
  DrvContext* ctx = build();
  // Having no lock on still counts as success, and the command goes out all the same.
  EXPECT_EQ(LockLoadValues(ctx->printer, ctx), 1);
  EXPECT_TRUE(sent312());
  // The context's handle may not write: a save that wrote would fail.
  EXPECT_EQ(LockSaveValues(ctx->printer, ctx), 1);
  EXPECT_EQ(GetData(ctx->printer, u"LockTrayData"), "<missing>");
}

// A partial load keeps what it read and sends no command.
TEST_F(LockTest, FailedReadStopsAndKeepsEarlierValues) {
  // Item 1008 gets no stored value, so the load breaks off inside the header/footer lock. What was
  // done before stays: the tray lock's 4, the enabling item 67 and the text in 114.
  for (const Value& v : kLockCases.back().values)
    if (v.item != 1008) SetData(v.name, v.text ? Wide(u"Top", 260) : Dword(v.number), v.text ? REG_SZ : REG_BINARY);
  SetData(u"LockTrayData", Dword(4));
  DrvContext* ctx = build();
  ItemSetRaw(ctx, 10419, 1);
  ItemSetRaw(ctx, 10427, 1);
  ItemSetText(ctx, ItemFind(ctx, 115), u"Keep");
  EXPECT_EQ(LockLoadValues(ctx->printer, ctx), 0);
  EXPECT_FALSE(sent312());
  EXPECT_EQ(ItemGetRaw(ctx, 13, nullptr), 4u);
  EXPECT_EQ(ItemGetRaw(ctx, 67, nullptr), 1u);
  for (WORD id : {100, 101, 102}) EXPECT_EQ(ItemGetRaw(ctx, id, nullptr), 1u) << id;
  EXPECT_EQ(ItemGetRaw(ctx, 113, nullptr), 6u);
  EXPECT_EQ(ItemAnsi(ctx, 114), "Top");
  EXPECT_EQ(ItemAnsi(ctx, 115), "Keep");  // after the missing value: not read
}

TEST_F(LockTest, SaveStopsAtTheFirstFailedWrite) {
  DrvContext* ctx = build();
  // The same handle gave 1 with no lock on, so the 0 comes from a write that was tried and
  // refused.
  ItemSetRaw(ctx, 10419, 1);
  EXPECT_EQ(LockSaveValues(ctx->printer, ctx), 0);  // a handle without administer rights
}

// ---- The resolution lock -------------------------------------------------------

struct ResolutionCase {
  const char* what;
  const char* model;
  DWORD width;      // raw rdmDstResolutionW before the load
  WORD lockedCode;  // rdmLockDstResolutionBoth
  int result;
  bool takesCode;   // rdmDstResolutionBoth := the locked code
  WORD dpi;         // rdmDstResolutionW and H afterwards (0: unchanged)
};

// A value-list node takes width and height from the code (4 gives 1200) and leaves item 152 alone;
// a numeric node also stores the code there (2 gives 400). Without a node, with a numeric width of
// 0, or with a code of 0 or 99, the load returns 0, changes none of the three items and sends no
// command.
TEST_F(LockTest, ResolutionLockFollowsTheModelsNode) {
  const ResolutionCase cases[] = {
      {"no node (-1)", kSmall, 600, 4, 0, false, 0},
      {"value list (0)", kPickOne, 600, 4, 1, false, 1200},
      {"numeric without values (1)", kNumeric, 600, 2, 1, true, 400},
      {"numeric with width 0 (-1)", kNumeric, 0, 2, 0, false, 0},
      {"code without a table row", kPickOne, 600, 99, 0, false, 0},
      {"code 0", kPickOne, 600, 0, 0, false, 0},
  };
  for (const ResolutionCase& c : cases) {
    SCOPED_TRACE(c.what);
    DrvContext* ctx = build(c.model);
    ASSERT_NE(ctx, nullptr);
    ItemSetRaw(ctx, 10425, 1);
    ItemSetRaw(ctx, 10434, c.lockedCode);
    ItemSetRaw(ctx, 38, c.width);
    ItemSetRaw(ctx, 39, c.width);
    ItemSetRaw(ctx, 152, 3);
    EXPECT_EQ(LockLoadValues(ctx->printer, ctx), c.result);
    EXPECT_EQ(sent312(), c.result == 1);
    EXPECT_EQ(ItemGetRaw(ctx, 152, nullptr), c.takesCode ? c.lockedCode : 3u);
    DWORD dpi = c.dpi ? c.dpi : c.width;
    EXPECT_EQ(ItemGetRaw(ctx, 38, nullptr), dpi);
    EXPECT_EQ(ItemGetRaw(ctx, 39, nullptr), dpi);
    // The resolution lock reads and writes no printer data.
    HANDLE admin = adminHandle();
    // The save succeeds even where the load was refused, as it has nothing to write for this lock.
    EXPECT_EQ(LockSaveValues(admin, ctx), 1);
    ClosePrinter(admin);
  }
}

// ---- Hostile values ------------------------------------------------------------

TEST_F(LockTest, HostileValuesStayWithinTheirItems) {
  struct Case {
    const char* what;
    std::string strBytes;   // "LockHFChoiceStrStringData"
    std::string sizeBytes;  // "LockHFChoiceSizeData"
    int result;
    std::string text;
    DWORD size;
  };
  // 130 characters fill all 260 bytes, leaving no terminator. The item holds 33 bytes, so 32
  // letters arrive and the last byte ends the text.
  const std::string unterminated = Wide(std::u16string(130, u'A'), 260);
  // A number may be shorter than 4 bytes: the single byte 0C becomes 12. No bytes at all, or 8 of
  // them, are refused. The text is read before the number, so a refused text leaves the number
  // unread, while a refused number leaves the text x already loaded.
  const Case cases[] = {
      {"text without terminator", unterminated, Dword(9), 1, std::string(32, 'A'), 9},
      {"text longer than 260 bytes", Wide(std::u16string(200, u'B'), 400), Dword(9), 0, "", 0},
      {"short number is zero-extended", Wide(u"x", 260), std::string("\x0C", 1), 1, "x", 12},
      {"empty number is missing", Wide(u"x", 260), std::string(), 0, "x", 0},
      {"longer number is refused", Wide(u"x", 260), Dword(1) + Dword(1), 0, "x", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every value of the lock is stored first, so a failed load can only be due to one of the two
    // under test.
    for (const Value& v : kLockCases.back().values)
      SetData(v.name, v.text ? Wide(u"", 260) : Dword(0), v.text ? REG_SZ : REG_BINARY);
    SetData(u"LockHFChoiceStrStringData", c.strBytes, REG_SZ);
    SetData(u"LockHFChoiceSizeData", c.sizeBytes);
    DrvContext* ctx = build();
    ItemSetRaw(ctx, 10427, 1);
    ItemSetRaw(ctx, 116, 0x7777);
    EXPECT_EQ(LockLoadValues(ctx->printer, ctx), c.result);
    EXPECT_EQ(ItemAnsi(ctx, 114), c.text);
    EXPECT_EQ(ItemGetRaw(ctx, 116, nullptr), c.result ? c.size : 0x7777u);
  }
}

// In a double-byte code page the cut never leaves half a character.
TEST_F(LockTest, DoubleByteTextIsCutBetweenCharacters) {
  // The code page decides how many bytes a character takes. U+3042 takes two here, so the 20
  // characters need 40 bytes, more than either item holds, and both texts are cut.
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.ansiCodePage = 932; }));
  for (const Value& v : kLockCases.back().values)
    SetData(v.name, v.text ? Wide(std::u16string(20, u'\u3042'), 260) : Dword(0), v.text ? REG_SZ : REG_BINARY);
  DrvContext* ctx = build();
  ItemSetRaw(ctx, 10427, 1);
  EXPECT_EQ(LockLoadValues(ctx->printer, ctx), 1);
  const std::string a = "\x82\xA0";  // U+3042 in code page 932
  std::string string16, font15;
  for (int i = 0; i < 16; ++i) string16 += a;
  for (int i = 0; i < 15; ++i) font15 += a;
  EXPECT_EQ(ItemAnsi(ctx, 114), string16);  // 33-byte item: 32 bytes and the terminator
  EXPECT_EQ(ItemAnsi(ctx, 115), font15);    // 32-byte item: 30 bytes, no half character
}

TEST_F(LockTest, SavedTextIsTerminatedAndZeroFilled) {
  DrvContext* ctx = build();
  ItemSetRaw(ctx, 10427, 1);
  // A field without its terminator (written around the item store).
  ContextItem* item = ItemFind(ctx, 114);
  // Fills the whole field, terminator included, so the save must stop at the item's size. The 33
  // letters become 66 bytes and the rest of the 260 is zero.
  std::memset(ItemFieldPtr(ctx, item), 'Q', ItemSize(item));
  HANDLE admin = adminHandle();
  EXPECT_EQ(LockSaveValues(admin, ctx), 1);
  std::string stored = GetData(admin, u"LockHFChoiceStrStringData");
  ASSERT_EQ(stored.size(), 260u);
  EXPECT_EQ(stored, Wide(std::u16string(ItemSize(item), u'Q'), 260).substr(0, 260));
  EXPECT_EQ(stored.substr(258), std::string(2, '\0'));
  ClosePrinter(admin);
}

// ---- Lock-default block and info bits ---------------------------------------------

TEST_F(LockTest, LockDefaultDataOnlyOfExactSize) {
  DrvContext* ctx = build();
  DevmodeBuffer* own = ctx->work->lockDefault;
  ASSERT_NE(own, nullptr);
  std::string exact(sizeof(DevmodeBuffer), '\x5A');
  // One byte less or more than the block is already refused, and so are no bytes and twice the
  // size.
  const size_t sizes[] = {0, 1, sizeof(DevmodeBuffer) - 1, sizeof(DevmodeBuffer) + 1, sizeof(DevmodeBuffer) * 2};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    // 0x11 in the buffer against 0x5A in the store makes even a partial copy visible at either
    // end.
    std::memset(own->bytes, 0x11, sizeof(DevmodeBuffer));
    std::memset(own->bytes + kDmVarSlotAt, 0, 32);
    SetData(u"LockDefaultData", std::string(size, '\x5A'));
    EXPECT_EQ(LockReadDefaultBlock(ctx->printer, ctx), 0);
    EXPECT_EQ(own->bytes[0], 0x11);
    EXPECT_EQ(own->bytes[sizeof(DevmodeBuffer) - 1], 0x11);
  }
  std::memset(own->bytes, 0, sizeof(DevmodeBuffer));
  SetData(u"LockDefaultData", exact);
  EXPECT_EQ(LockReadDefaultBlock(ctx->printer, ctx), 1);
  EXPECT_EQ(own->bytes[0], 0x5A);
  EXPECT_EQ(own->bytes[sizeof(DevmodeBuffer) - 1], 0x5A);
  // The stored slots held 0x5A like the rest, so the read itself cleared these 32 bytes: slot
  // contents from the store are not taken over.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(own->bytes + kDmVarSlotAt), 32), std::string(32, '\0'));

  // Written back with zero slots, whatever the buffer's slots hold.
  std::memset(own->bytes + kDmVarSlotAt, 0x66, 32);
  HANDLE admin = adminHandle();
  EXPECT_EQ(LockWriteDefaultBlock(admin, ctx), 1);
  std::string stored = GetData(admin, u"LockDefaultData");
  ASSERT_EQ(stored.size(), sizeof(DevmodeBuffer));
  EXPECT_EQ(stored.substr(kDmVarSlotAt, 32), std::string(32, '\0'));
  EXPECT_EQ(stored[0], '\x5A');
  std::memset(own->bytes + kDmVarSlotAt, 0, 32);
  ClosePrinter(admin);

  ctx->work->lockDefault = nullptr;
  EXPECT_EQ(LockReadDefaultBlock(ctx->printer, ctx), 0);
  EXPECT_EQ(LockWriteDefaultBlock(ctx->printer, ctx), 0);
  // The context gets its own buffer back before it is taken down.
  ctx->work->lockDefault = own;
}

TEST_F(LockTest, InfoBitsAndAuthenticationMode) {
  SetData(u"rdmLock000InfoBit", "\x05");
  SetData(u"rdmLock001InfoBit", "\x03");
  SetData(u"AuthenticationMode", Dword(2));
  BYTE bits = 0xEE;
  // Item 10418 reads the first byte and 10426, eight higher, the second. 10419 lies between them
  // and returns 0 without touching the caller's byte, which is why that starts as 0xEE.
  EXPECT_EQ(LockReadInfoBits(printer, &bits, 10419), 0);
  EXPECT_EQ(bits, 0xEE);
  EXPECT_EQ(LockReadInfoBits(printer, &bits, 10418), 1);
  EXPECT_EQ(bits, 5);
  EXPECT_EQ(LockReadInfoBits(printer, &bits, 10426), 1);
  EXPECT_EQ(bits, 3);
  DWORD mode = 0;
  EXPECT_EQ(LockReadAuthenticationMode(printer, &mode), 1);
  EXPECT_EQ(mode, 2u);
}

// ---- Function enables ------------------------------------------------------------

const std::u16string kLocksDriverDir = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";

void MakeDir(const std::u16string& path) {
  for (size_t at = 3; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != u'\\') continue;
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  }
}

// The sixteen enables after a load, as a text of digits ("0" per item).
std::string Enables(DrvContext* ctx) {
  std::string out;
  for (WORD id = 1200; id <= 1215; ++id) out += std::to_string(ItemGetRaw(ctx, id, nullptr)) + " ";
  return out;
}

// Every FunctionN = N in `section`; the build reads only 8, 9 and 11-16.
std::string UserInfo(const std::string& choice, const std::string& section) {
  std::string text = "[Common]\r\nSectionName=" + choice + "\r\n[" + section + "]\r\n";
  // The number as value tells which key an item was filled from: FunctionN belongs to item 1199 +
  // N, so Function8 has to appear in item 1207.
  for (int n = 1; n <= 16; ++n) text += "Function" + std::to_string(n) + "=" + std::to_string(n) + "\r\n";
  return text;
}

TEST_F(LockTest, FunctionEnablesFromTheUserInformationFile) {
  const std::string granted = "0 0 0 0 0 0 0 8 9 0 11 12 13 14 15 16 ";
  // Zeros and not the earlier 77: a load that finds no usable file or section still resets all
  // sixteen items.
  const std::string none = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ";
  struct Case {
    const char* what;
    std::string pathInIni;  // "UserInfomationFile"; empty: no defaults ini
    std::u16string fileAt;  // where the file lies; empty: nowhere
    std::string choice, section;
    std::string expected;
  };
  const Case cases[] = {
      {"user", "C:\\admin\\info.ini", u"C:\\admin\\info.ini", "user", "user", granted},
      {"USER", "C:\\admin\\info.ini", u"C:\\admin\\info.ini", "USER", "user", granted},
      {"Driver", "C:\\admin\\info.ini", u"C:\\admin\\info.ini", "Driver", "ZELT Printer", granted},
      {"printer (another case)", "C:\\admin\\info.ini", u"C:\\admin\\info.ini", "printer", "Q1", granted},
      {"Machine", "C:\\admin\\info.ini", u"C:\\admin\\info.ini", "Machine", "Machine", none},
      {"empty choice", "C:\\admin\\info.ini", u"C:\\admin\\info.ini", "", "user", none},
      {"%SYSTEMROOT%", "%systemroot%\\info.ini", u"C:\\Windows\\\\info.ini", "Printer", "Q1", granted},
      {"%SYSTEMDRIVE%", "%SystemDrive%admin\\info.ini", u"C:\\admin\\info.ini", "Printer", "Q1", granted},
      {"UNC path", "\\\\server\\share\\info.ini", u"C:\\admin\\info.ini", "Printer", "Q1", none},
      {"relative path", "admin\\info.ini", u"C:\\admin\\info.ini", "Printer", "Q1", none},
      {"missing file", "C:\\admin\\absent.ini", u"C:\\admin\\info.ini", "Printer", "Q1", none},
      {"no defaults ini", "", u"C:\\admin\\info.ini", "Printer", "Q1", none},
  };
  MakeDir(kLocksDriverDir);
  MakeDir(u"C:\\admin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string defaults = kLocksDriverDir + u"\\TV76D172.ini";
    // Needed for the last case, which writes no defaults ini and must not find the one before it.
    DeleteFileW(defaults.c_str());
    if (!c.pathInIni.empty()) zelt::test::WriteBytes(defaults.c_str(), "[Q1]\r\nUserInfomationFile=" + c.pathInIni + "\r\n");
    zelt::test::WriteBytes(c.fileAt.c_str(), UserInfo(c.choice, c.section));
    DrvContext* ctx = build();
    for (WORD id = 1200; id <= 1215; ++id) ItemSetRaw(ctx, id, 77);
    LockLoadFunctionEnables(ctx);
    EXPECT_EQ(Enables(ctx), c.expected);
    DeleteFileW(c.fileAt.c_str());
  }
}

}  // namespace
