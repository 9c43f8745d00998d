// Font tables shared by processes: a process saving the printer class and
// the substitution table in a loop beside one building contexts on the same
// queue, where every load sees one save's whole table; and a writer killed
// after each printer-data write, after which the next load finds every value
// its counts name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "child_process.h"
#include "fixture_queue.h"
#include "model_context.h"
#include "queue_side.h"
#include "model/model_image.h"
#include "settings/context.h"
#include "settings/devmode_fonts.h"
#include "storage/font_tables.h"
#include "storage/storage_classes.h"
#include "test_library.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

constexpr const char* kRoleVar = "ZELT_FONT_ROLE";
constexpr int kRounds = 30;
// Two tables of different lengths; rows of A read "A<i>" -> "DA<i>".
constexpr int kRowsA = 3;
constexpr int kRowsB = 7;

std::string Role() {
  const char* r = std::getenv(kRoleVar);
  return r ? r : "";
}


std::u16string Num(const std::u16string& prefix, int i) {
  std::u16string s = prefix;
  for (char c : std::to_string(i)) s += char16_t(c);
  return s;
}

// Installs table A or B as the context's working substitution table.
bool SetTable(DrvContext* ctx, bool a) {
  const int rows = a ? kRowsA : kRowsB;
  const std::u16string tag = a ? u"A" : u"B";
  auto* t = static_cast<FontSubstEntry*>(SysAllocZero(sizeof(FontSubstEntry) * size_t(rows)));
  if (!t) return false;
  for (int i = 0; i < rows; ++i) {
    const std::u16string face = Num(tag, i + 1), dev = u"D" + face;
    std::memcpy(t[i].trueTypeFace, face.data(), face.size() * 2);
    std::memcpy(t[i].deviceFont, dev.data(), dev.size() * 2);
  }
  if (!CtxSetVarTable(ctx, kItemFontTable, t, rows)) return false;
  DmSetVarTableCount(ctx->devmode, kItemFontTable, int16_t(rows));
  return true;
}

// 0 when the context's table is A or B whole, else a code naming the fault.
int CheckWhole(DrvContext* ctx) {
  const int rows = CtxVarTableRows(ctx, kItemFontTable);
  if (rows != kRowsA && rows != kRowsB) return 20;
  auto* t = static_cast<FontSubstEntry*>(CtxGetVarTable(ctx, kItemFontTable, nullptr));
  if (!t) return 21;
  const std::u16string tag = rows == kRowsA ? u"A" : u"B";
  for (int i = 0; i < rows; ++i) {
    if (std::u16string(t[i].trueTypeFace) != Num(tag, i + 1)) return 22;
    if (std::u16string(t[i].deviceFont) != u"D" + Num(tag, i + 1)) return 23;
  }
  return 0;
}

// The queue in this process, opened by an administrator with the right to
// change it, and contexts of mode 0 on the full sample model, whose build
// loads every stored class and the tables.
struct Side : zelt::test::QueueSide {
  bool open(bool create) {
    if (!zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; })) return false;
    return QueueSide::open(create, 0, PRINTER_ALL_ACCESS);
  }
};

int ReadCount(HANDLE printer, const char16_t* name) {
  std::u16string n = name;
  BYTE b[8] = {};
  DWORD type = 0, needed = 0;
  if (GetPrinterDataW(printer, n.data(), &type, b, sizeof b, &needed) != ERROR_SUCCESS || needed != 2) return -1;
  return b[0] | b[1] << 8;
}
bool Present(HANDLE printer, const std::u16string& name) {
  std::u16string n = name;
  DWORD type = 0, needed = 0;
  return GetPrinterDataW(printer, n.data(), &type, nullptr, 0, &needed) != ERROR_FILE_NOT_FOUND;
}

}  // namespace

// The child side: "save" alternates tables A and B, each round saving the
// printer class and the table; "load" builds kRounds contexts and checks
// each table; "kill" saves table A or B (ZELT_FONT_TO) dying right after
// printer-data write number ZELT_FONT_AT. Exit 0 on success.
TEST(FontProcessChild, Play) {
  const std::string role = Role();
  if (role.empty()) GTEST_SKIP() << "runs only as a child process";
  Side side;
  if (!side.open(false)) std::_Exit(2);
  if (role == "save") {
    for (int i = 0; i < kRounds; ++i) {
      if (!SetTable(side.ctx, i % 2 == 0)) std::_Exit(3);
      if (!PdataSaveClass(side.printer, side.ctx, 2, kPdataForce)) std::_Exit(4);
      if (!FtblSaveSubstTable(side.printer, side.ctx, 0)) std::_Exit(5);
    }
  } else if (role == "load") {
    for (int i = 0; i < kRounds; ++i) {
      DrvContext* ctx = side.build();
      if (!ctx) std::_Exit(6);
      const int fault = CheckWhole(ctx);
      CtxFree(ctx, 5);
      if (fault) std::_Exit(fault);
    }
  } else if (role == "kill") {
    const char* to = std::getenv("ZELT_FONT_TO");
    const char* at = std::getenv("ZELT_FONT_AT");
    if (!to || !at || !SetTable(side.ctx, std::string(to) == "A")) std::_Exit(7);
    zplat::faults::arm("spooler.setdata.kill", std::atoi(at), 1);
    if (!FtblSaveSubstTable(side.printer, side.ctx, 0)) std::_Exit(8);
  }
  std::_Exit(0);
}

class FontProcesses : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(side.open(true)); }
  void TearDown() override { zplat::faults::clear(); }
  // Stores table A or B from this process.
  void store(bool a) {
    ASSERT_TRUE(SetTable(side.ctx, a));
    ASSERT_EQ(FtblSaveSubstTable(side.printer, side.ctx, 0), 1);
  }
  Side side;
};

TEST_F(FontProcesses, EveryLoadBesideASaverSeesOneWholeTable) {
  store(true);
  const pid_t saver = zelt::test::spawnSelf("FontProcessChild.Play", kRoleVar, "save");
  const pid_t loader = zelt::test::spawnSelf("FontProcessChild.Play", kRoleVar, "load");
  EXPECT_EQ(zelt::test::waitChild(saver), 0);
  EXPECT_EQ(zelt::test::waitChild(loader), 0);
  // The saver's last round stored table B.
  ASSERT_EQ(FtblLoadSubstTable(side.printer, side.ctx), 1);
  EXPECT_EQ(CheckWhole(side.ctx), 0);
  EXPECT_EQ(CtxVarTableRows(side.ctx, kItemFontTable), kRowsB);
}

// After a writer killed at each write, growing A to B and shrinking B to A:
// the counts name only present values, "LastFontTableNum" covers the
// highest value present, and the load gives count rows, each name the old
// or the new one of its row.
TEST_F(FontProcesses, AWriterKilledAtEachWriteLeavesALoadableTable) {
  for (bool grow : {true, false}) {
    int killed = 0;
    for (int at = 0; at < 40; ++at) {
      SCOPED_TRACE(std::string(grow ? "grow" : "shrink") + " killed after write " + std::to_string(at));
      store(grow);
      setenv("ZELT_FONT_TO", grow ? "B" : "A", 1);
      setenv("ZELT_FONT_AT", std::to_string(at).c_str(), 1);
      const int rc = zelt::test::waitChild(zelt::test::spawnSelf("FontProcessChild.Play", kRoleVar, "kill"));
      ASSERT_TRUE(rc == 86 || rc == 0) << rc;
      const int count = ReadCount(side.printer, u"FontTableNum");
      const int last = ReadCount(side.printer, u"LastFontTableNum");
      ASSERT_TRUE(count == kRowsA || count == kRowsB) << count;
      for (int i = 1; i <= count; ++i) {
        EXPECT_TRUE(Present(side.printer, Num(u"TTFontTable", i))) << i;
        EXPECT_TRUE(Present(side.printer, Num(u"DevFontTable", i))) << i;
      }
      int high = 0;
      for (int i = 1; i <= 20; ++i)
        if (Present(side.printer, Num(u"TTFontTable", i)) || Present(side.printer, Num(u"DevFontTable", i))) high = i;
      EXPECT_GE(last, high);
      ASSERT_EQ(FtblLoadSubstTable(side.printer, side.ctx), 1);
      ASSERT_EQ(CtxVarTableRows(side.ctx, kItemFontTable), count);
      auto* t = static_cast<FontSubstEntry*>(CtxGetVarTable(side.ctx, kItemFontTable, nullptr));
      ASSERT_NE(t, nullptr);
      for (int i = 0; i < count; ++i) {
        const std::u16string face = t[i].trueTypeFace, dev = t[i].deviceFont;
        EXPECT_TRUE(face == Num(u"A", i + 1) || face == Num(u"B", i + 1)) << i;
        EXPECT_TRUE(dev == u"D" + Num(u"A", i + 1) || dev == u"D" + Num(u"B", i + 1)) << i;
      }
      if (rc == 0) break;  // the whole save ran: every write was a kill point
      ++killed;
    }
    // Growing: the raised last mark, 7 pairs, the count and the last mark
    // set; shrinking (the mark already covers): 3 pairs, the count and the
    // last mark.
    EXPECT_EQ(killed, grow ? 1 + 2 * kRowsB + 2 : 2 * kRowsA + 2);
  }
}
