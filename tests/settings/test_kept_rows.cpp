// The kept form of a context's rows: a context whose rows and value
// information hold the same bytes compares equal wherever its value
// information sits, one that differs in any byte does not, and the rows'
// addresses are as they were after every compare.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "settings/item.h"
#include "settings/kept_rows.h"

namespace {

constexpr size_t kKeptRowsRows = 5;

struct Table {
  std::array<ContextItem, kKeptRowsRows> rows{};
  std::array<ItemValueInfo, kKeptRowsRows> infos{};
  ItemValueInfo loose{};  // a value information outside the block
  TableRef ref{};
  DrvContext ctx{};

  Table() {
    for (size_t i = 0; i < kKeptRowsRows; ++i) {
      std::memset(&rows[i], int(0x11 * (i + 1)), sizeof rows[i]);
      rows[i].valueInfo = &infos[i];
      infos[i].name = reinterpret_cast<const WCHAR*>(uintptr_t(0x1000 + i));
    }
    ref.count = kKeptRowsRows;
    ref.rows = rows.data();
    ctx.items = &ref;
  }
  Table(const Table&) = delete;

  std::array<ItemValueInfo*, kKeptRowsRows> addresses() const {
    std::array<ItemValueInfo*, kKeptRowsRows> a{};
    for (size_t i = 0; i < kKeptRowsRows; ++i) a[i] = rows[i].valueInfo;
    return a;
  }
};

enum class Change { None, RowByte, InfoContent, LooseInfo, LooseInfoOther, FewerRows };

TEST(KeptRows, SameBytesWhereverTheValueInformationSits) {
  struct Case {
    const char* name;
    bool sameTable;  // compared on the table it was kept from
    bool keptLoose;  // kept while row 2's information sat outside the block
    bool rejoin;     // row 2's information back in the block after the keep
    Change change;
    bool same;
  } cases[] = {
      {"kept block, unchanged", true, false, false, Change::None, true},
      {"kept block, a row byte", true, false, false, Change::RowByte, false},
      {"kept block, an information", true, false, false, Change::InfoContent, false},
      {"kept block, a loose information", true, false, false, Change::LooseInfo, true},
      {"kept block, a loose other information", true, false, false, Change::LooseInfoOther, false},
      {"kept block, fewer rows", true, false, false, Change::FewerRows, false},
      {"other block, unchanged", false, false, false, Change::None, true},
      {"other block, a row byte", false, false, false, Change::RowByte, false},
      {"other block, an information", false, false, false, Change::InfoContent, false},
      {"other block, a loose information", false, false, false, Change::LooseInfo, true},
      {"kept loose, unchanged", true, true, false, Change::None, true},
      {"kept loose, back in the block", true, true, true, Change::None, true},
      {"kept loose, a row byte", false, true, false, Change::RowByte, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table kept;
    if (c.keptLoose) {
      kept.loose = kept.infos[2];
      kept.rows[2].valueInfo = &kept.loose;
    }
    const std::vector<BYTE> form = CtxKeptRows(&kept.ctx);
    if (c.rejoin) kept.rows[2].valueInfo = &kept.infos[2];

    Table other;
    Table& t = c.sameTable ? kept : other;
    switch (c.change) {
      case Change::None: break;
      case Change::RowByte: reinterpret_cast<BYTE*>(&t.rows[3])[1] ^= 1; break;
      case Change::InfoContent: t.infos[1].valueList = reinterpret_cast<const ItemValueEntry*>(uintptr_t(8)); break;
      case Change::LooseInfo:
        t.loose = t.infos[2];
        t.rows[2].valueInfo = &t.loose;
        break;
      case Change::LooseInfoOther:
        t.loose = t.infos[2];
        t.loose.name = nullptr;
        t.rows[2].valueInfo = &t.loose;
        break;
      case Change::FewerRows: t.ref.count = kKeptRowsRows - 1; break;
    }
    const auto before = t.addresses();
    EXPECT_EQ(CtxSameKeptRows(form, &t.ctx), c.same);
    EXPECT_EQ(t.addresses(), before);
  }
}

}  // namespace
