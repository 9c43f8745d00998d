// The generated name tables and their lookups, and the page and control
// lookups over a context's page table.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "item_context_kit.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/name_tables.h"
#include "settings/page_lookup.h"

using zelt::test::ItemContext;

namespace {

template <class Row>
std::vector<Row> rowsOf(const TableRef* t) {
  const Row* r = TableRows<const Row>(t);
  return std::vector<Row>(r, r + (t ? t->count : 0));
}

const ItemDef* staticItem(WORD id) {
  WORD count = 0;
  const ItemDef* rows = ItemStaticTable(&count);
  for (WORD i = 0; i < count; ++i)
    if (rows[i].id == id) return &rows[i];
  return nullptr;
}

}  // namespace

TEST(SymbolTable, NumbersRunOnceFrom1To2012WithTheGivenOnesInPlace) {
  auto rows = rowsOf<SymbolDef>(NameSymbolTable());
  ASSERT_EQ(rows.size(), 2012u);
  std::set<unsigned> numbers;
  std::set<std::string> names;
  unsigned zld = 0;
  for (const SymbolDef& s : rows) {
    EXPECT_TRUE(numbers.insert(s.symbol).second) << s.symbol;
    EXPECT_TRUE(names.insert(s.name).second) << s.name;
    if (std::string(s.name).rfind("ZLD_", 0) == 0) ++zld;
  }
  EXPECT_EQ(*numbers.begin(), 1u);
  EXPECT_EQ(*numbers.rbegin(), 2012u);
  EXPECT_EQ(zld, 2003u);
  const char* buttons[] = {"IDOKBUTTON",     "IDCANCELBUTTON", "IDABORTBUTTON", "IDRETRYBUTTON", "IDIGNOREBUTTON",
                           "IDYESBUTTON",    "IDNOBUTTON",     "IDCLOSEBUTTON", "IDHELPBUTTON"};
  for (unsigned i = 0; i < 9; ++i) {
    const SymbolDef& s = rows[rows.size() - 9 + i];  // the last nine rows
    EXPECT_EQ(s.symbol, i + 1);
    EXPECT_STREQ(s.name, buttons[i]);
    EXPECT_EQ(s.itemId, 0);
  }
  EXPECT_STREQ(TblFindSymbolById(544)->name, "ZLD_IDD_PRESET");
  EXPECT_STREQ(TblFindSymbolById(545)->name, "ZLD_IDD_BASIC");
  EXPECT_STREQ(TblFindSymbolById(623)->name, "ZLD_IDD_DIALOG_ORIENTATION");
  for (unsigned n = 544; n <= 623; ++n) EXPECT_EQ(TblFindSymbolById(n)->itemId, 0) << n;
}

// The committed numbering is the authority: every row carries the number the
// file gives its name, and nothing else.
TEST(SymbolTable, EqualsTheCommittedNumbering) {
  std::ifstream in(std::string(ZELT_TABLES_DIR) + "/symbol_numbers.txt");
  ASSERT_TRUE(in) << "symbol_numbers.txt";
  std::map<std::string, unsigned> file;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    unsigned n;
    std::string name;
    f >> n >> name;
    file[name] = n;
  }
  auto rows = rowsOf<SymbolDef>(NameSymbolTable());
  ASSERT_EQ(file.size(), rows.size());
  for (const SymbolDef& s : rows) EXPECT_EQ(file[s.name], s.symbol) << s.name;
}

TEST(SymbolTable, ModelLinksOfTheItems) {
  // No link on the items the fallback table checks, nor on 647.
  for (WORD id : {35,  57,  59,  104, 105, 106, 107, 130, 131, 132, 133, 134, 136, 140, 141, 142, 143, 144, 145, 146,
                  147, 199, 214, 228, 233, 398, 399, 400, 401, 402, 411, 445, 446, 600, 603, 611, 612, 647})
    EXPECT_EQ(staticItem(id)->symbol, 0u) << id;
  for (WORD id = 616; id <= 646; ++id) EXPECT_NE(staticItem(id)->symbol, 0u) << id;
  // Each item's symbol names that item, and the flag items are found by their names.
  WORD count = 0;
  const ItemDef* items = ItemStaticTable(&count);
  for (WORD i = 0; i < count; ++i) {
    if (!items[i].symbol) continue;
    const SymbolDef* s = TblFindSymbolById(static_cast<DWORD>(items[i].symbol));
    ASSERT_NE(s, nullptr) << items[i].id;
    EXPECT_EQ(s->itemId, items[i].id) << s->name;
  }
  EXPECT_EQ(TblFindSymbolByName("ZLD_rdmJobBinder")->itemId, 724);
  EXPECT_EQ(TblFindSymbolByName("ZLD_SameSizeTray1")->itemId, 841);
  EXPECT_EQ(TblFindSymbolByName("ZLD_IDC_HIDDEN_FUNC")->itemId, 1600);
  EXPECT_EQ(TblFindSymbolByName("ZLD_IDC_EDIT_CHOICE_DUPLEX")->itemId, 58);
}

TEST(SymbolLookup, ByIdAndByName) {
  EXPECT_STREQ(TblFindSymbolById(1)->name, "IDOKBUTTON");
  EXPECT_EQ(TblFindSymbolById(0), nullptr);
  EXPECT_EQ(TblFindSymbolById(2013), nullptr);
  EXPECT_STREQ(TblFindSymbolById(0x10001)->name, "IDOKBUTTON");  // 16-bit comparison
  EXPECT_EQ(TblFindSymbolByName("IDHELPBUTTON")->symbol, 9);
  const char* misses[] = {nullptr, "", "zld_rdmJobBinder", "ZLD_rdmJobBinde", "ZLD_rdmJobBinderX", "ZLD_rdmJobBinder "};
  for (const char* name : misses) EXPECT_EQ(TblFindSymbolByName(name), nullptr) << (name ? name : "NULL");
}

// The lookups by name answer what a scan of the table in order answers:
// for every name of the tables, and for names one byte longer or shorter.
TEST(SymbolLookup, ByNameAgreesWithTableOrder) {
  std::vector<std::string> names;
  for (const SymbolDef& row : rowsOf<SymbolDef>(NameSymbolTable())) names.push_back(row.name);
  for (const TableRef* t : {NameValueNameTable(), NameBitFieldTable()})
    for (const ValueNameDef& row : rowsOf<ValueNameDef>(t)) names.push_back(row.name);
  const SymbolDef* symbols = TableRows<const SymbolDef>(NameSymbolTable());
  const ValueNameDef* values = TableRows<const ValueNameDef>(NameValueNameTable());
  const ValueNameDef* bits = TableRows<const ValueNameDef>(NameBitFieldTable());
  auto firstSymbol = [&](const std::string& name) -> const SymbolDef* {
    for (WORD i = 0; i < NameSymbolTable()->count; ++i)
      if (TblNameEquals(symbols[i].name, name.c_str())) return &symbols[i];
    return nullptr;
  };
  auto firstValue = [&](const std::string& name) -> const ValueNameDef* {
    for (WORD i = 0; i < NameValueNameTable()->count; ++i)
      if (TblNameEquals(values[i].name, name.c_str())) return &values[i];
    for (WORD i = 0; i < NameBitFieldTable()->count; ++i)
      if (TblNameEquals(bits[i].name, name.c_str())) return &bits[i];
    return nullptr;
  };
  size_t checked = 0;
  for (const std::string& name : names) {
    for (const std::string& probe : {name, name + "X", name.substr(0, name.size() - 1)}) {
      ASSERT_EQ(TblFindSymbolByName(probe.c_str()), firstSymbol(probe)) << probe;
      ASSERT_EQ(TblFindValueNameByName(probe.c_str()), firstValue(probe)) << probe;
      ++checked;
    }
  }
  EXPECT_GT(checked, 3u * 2000);
}

// The lookup by item and value answers what a scan of the value names, then
// the bit-field names, in table order answers: for every pair of the
// tables, and for the values one above and below.
TEST(ValueNames, ByIdAgreesWithTableOrder) {
  const ValueNameDef* values = TableRows<const ValueNameDef>(NameValueNameTable());
  const ValueNameDef* bits = TableRows<const ValueNameDef>(NameBitFieldTable());
  auto first = [&](WORD item, WORD value) -> const ValueNameDef* {
    for (WORD i = 0; i < NameValueNameTable()->count; ++i)
      if (values[i].itemId == item && static_cast<WORD>(values[i].valueId) == value) return &values[i];
    for (WORD i = 0; i < NameBitFieldTable()->count; ++i)
      if (bits[i].itemId == item && static_cast<WORD>(bits[i].valueId) == value) return &bits[i];
    return nullptr;
  };
  size_t checked = 0, misses = 0;
  for (const TableRef* t : {NameValueNameTable(), NameBitFieldTable()})
    for (const ValueNameDef& row : rowsOf<ValueNameDef>(t))
      for (int delta : {0, 1, -1}) {
        const WORD value = static_cast<WORD>(row.valueId + delta);
        const ValueNameDef* want = first(row.itemId, value);
        ASSERT_EQ(TblFindValueName(row.itemId, value), want) << row.name << " " << delta;
        ++checked;
        misses += want == nullptr;
      }
  EXPECT_GT(checked, 3u * 2000);
  EXPECT_GT(misses, 0u);
}

// A page is named by its symbol, which lies in the page range: the model
// compile looks a name up among the pages only when its symbol does.
TEST(SymbolLookup, EveryPageNameIsASymbolOfThePageRange) {
  const TableRef* pages = CtxGetTemplate()->pages;
  ASSERT_TRUE(pages && pages->count == kPageSymbolLast - kPageSymbolFirst + 1);
  for (const PageDef& page : rowsOf<PageDef>(pages)) {
    const SymbolDef* symbol = TblFindSymbolByName(page.name);
    ASSERT_NE(symbol, nullptr) << page.name;
    EXPECT_GE(symbol->symbol, kPageSymbolFirst) << page.name;
    EXPECT_LE(symbol->symbol, kPageSymbolLast) << page.name;
  }
}

// Names come from model-description files: an over-long argument matches
// nothing, even when a table name is its prefix.
TEST(SymbolLookup, OverLongNamesNeverMatch) {
  std::string name = "ZLD_rdmJobBinder";
  name.resize(kMaxTableNameLength + 40, 'X');
  EXPECT_EQ(TblFindSymbolByName(name.c_str()), nullptr);
  std::string bound(kMaxTableNameLength, 'A');
  EXPECT_EQ(TblNameEquals(bound.c_str(), bound.c_str()), 1);
  std::string longer = bound + "A";
  EXPECT_EQ(TblNameEquals(longer.c_str(), longer.c_str()), 0);
  EXPECT_EQ(TblNameEquals("ABC", nullptr), 0);
  EXPECT_EQ(TblFindValueNameByName(name.c_str()), nullptr);
  EXPECT_EQ(CtxFindMessageByName(nullptr, name.c_str()), nullptr);
}

TEST(ValueNames, LookupsByIdAndByName) {
  const ValueNameDef* off = TblFindValueName(724, 0);
  ASSERT_NE(off, nullptr);
  EXPECT_STREQ(off->name, "RDMJOBBINDER_OFF");
  EXPECT_EQ(off->stored, 0);
  EXPECT_STREQ(TblFindValueName(724, 1)->name, "RDMJOBBINDER_ON");
  // Value names of a list: the stored value in the name, the list's id.
  const ValueNameDef* land = TblFindValueName(7, 2027);
  ASSERT_NE(land, nullptr);
  EXPECT_STREQ(land->name, "DMORIENTATION_2");
  EXPECT_EQ(land->stored, 2);
  EXPECT_EQ(land->symbol, staticItem(7)->symbol);
  EXPECT_EQ(TblFindValueName(7 + 0x10000, 2027 + 0x10000), land);  // 16-bit comparisons
  EXPECT_EQ(TblFindValueNameByName("DMORIENTATION_2"), land);
  EXPECT_EQ(TblFindValueName(7, 3), nullptr);
  EXPECT_EQ(TblFindValueNameByName("dmorientation_2"), nullptr);
  EXPECT_EQ(TblFindValueNameByName(nullptr), nullptr);
}

TEST(ValueNames, BitFieldNamesAnswerWhenNoValueNameDoes) {
  // rdmOutputOption3TypeFoldingUnit is bit 0 of the rdmOutputOption3Type family.
  const ValueNameDef* bf = TblFindValueNameByName("BF_rdmOutputOption3Type_0");
  ASSERT_NE(bf, nullptr);
  EXPECT_EQ(bf->itemId, 10290);
  EXPECT_EQ(TblFindValueName(10290, 0), bf);
  EXPECT_STREQ(TblFindValueName(56, 1)->name, "BF_rdmFuncSelect_1");
  // A bit without a model link still has its row; its users refuse it.
  const ValueNameDef* poster = TblFindValueName(57, 2);
  ASSERT_NE(poster, nullptr);
  EXPECT_EQ(poster->usable, 0);
  EXPECT_EQ(TblFindValueNameByName(poster->name), poster);
}

TEST(ValueNames, NamesAreUniqueAndIdsFitSixteenBits) {
  for (const TableRef* t : {NameValueNameTable(), NameBitFieldTable()}) {
    std::set<std::string> names;
    for (const ValueNameDef& v : rowsOf<ValueNameDef>(t)) {
      EXPECT_TRUE(names.insert(v.name).second) << v.name;
      EXPECT_GE(v.valueId, 0) << v.name;
      EXPECT_LT(v.valueId, 0xFFFF) << v.name;
      EXPECT_EQ(v.zero1, 0);
      EXPECT_EQ(v.zero2, 0);
    }
  }
}

TEST(Messages, LookupsAndBounds) {
  EXPECT_EQ(CtxGetMessageCount(nullptr), 62);
  EXPECT_EQ(CtxMessageAt(nullptr, 0)->id, 482);
  EXPECT_EQ(CtxMessageAt(nullptr, 61)->id, 543);
  EXPECT_EQ(CtxMessageAt(nullptr, 62), nullptr);
  EXPECT_EQ(CtxMessageAt(nullptr, -1), nullptr);
  const MessageDef* lock = CtxFindMessageByName(nullptr, "ZLD_LockPaperSizeFreeMessage");
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->stringId, 10205);
  EXPECT_EQ(CtxFindMessageById(nullptr, lock->id), lock);
  EXPECT_EQ(CtxFindMessageByName(nullptr, "ZLD_StoredFreeSizeMessage")->stringId, 10075);
  EXPECT_EQ(CtxFindMessageById(nullptr, 481), nullptr);
  EXPECT_EQ(CtxFindMessageById(nullptr, 544), nullptr);
  // A message's id is its symbol number.
  for (int i = 0; i < 62; ++i) {
    const MessageDef* m = CtxMessageAt(nullptr, i);
    EXPECT_STREQ(TblFindSymbolById(m->id)->name, m->name);
  }
  // A context without a message table has none.
  ItemContext c;
  EXPECT_EQ(CtxGetMessageCount(c.get()), 0);
  EXPECT_EQ(CtxMessageAt(c.get(), 0), nullptr);
  EXPECT_EQ(CtxFindMessageById(c.get(), 482), nullptr);
}

namespace {

// Two pages that share control id 2007; controls carry symbols of the real
// symbol table.
struct Pages {
  HWND w1 = reinterpret_cast<HWND>(0x1001), w2 = reinterpret_cast<HWND>(0x1002);
  HWND c1 = reinterpret_cast<HWND>(0x2001), c2 = reinterpret_cast<HWND>(0x2002);
  ControlDef first[2] = {};
  ControlDef second[2] = {};
  PageDef pages[2] = {};
  Pages() {
    WORD iconList = TblFindSymbolByName("ZLD_IDC_PRESET_ICONLIST")->symbol;
    WORD sourceTray = TblFindSymbolByName("ZLD_IDC_PRESET_CHOICE_SOURCETRAY")->symbol;
    first[0] = ControlDef{iconList, 2001};
    first[1] = ControlDef{sourceTray, 2007};
    first[1].window = c1;
    second[0] = ControlDef{sourceTray, 2007};
    second[0].window = c2;
    second[1] = ControlDef{555, 2099};
    pages[0] = PageDef{1001, 544, 0x1, "ZLD_IDD_PRESET", 0, first, 0, 2, w1, 0};
    pages[1] = PageDef{1002, 545, 0x11, "ZLD_IDD_BASIC", 0, second, 0, 2, w2, 0};
  }
};

}  // namespace

TEST(PageLookup, PagesByIdWindowAndName) {
  ItemContext c;
  Pages p;
  c.setPages(p.pages, 2);
  EXPECT_EQ(CtxFindPage(c.get(), 1002), &p.pages[1]);
  EXPECT_EQ(CtxFindPage(c.get(), 0x10000 + 1002), &p.pages[1]);
  EXPECT_EQ(CtxFindPage(c.get(), 1003), nullptr);
  EXPECT_EQ(CtxFindPage(nullptr, 1001), nullptr);
  EXPECT_EQ(CtxFindPageByWindow(c.get(), p.w2), &p.pages[1]);
  EXPECT_EQ(CtxFindPageByWindow(c.get(), nullptr), nullptr);
  EXPECT_EQ(CtxFindPageByName(c.get(), "ZLD_IDD_BASIC"), &p.pages[1]);
  EXPECT_EQ(CtxFindPageByName(c.get(), "ZLD_IDD_BASI"), nullptr);
  EXPECT_EQ(CtxFindPageByName(c.get(), "ZLD_IDD_BASICS"), nullptr);
  EXPECT_EQ(CtxFindPageByName(c.get(), "zld_idd_basic"), nullptr);
  EXPECT_EQ(CtxFindPageByName(c.get(), nullptr), nullptr);
  std::string longName = "ZLD_IDD_BASIC";
  longName.resize(kMaxTableNameLength + 10, 'Z');
  EXPECT_EQ(CtxFindPageByName(c.get(), longName.c_str()), nullptr);
}

TEST(PageLookup, ControlsByIndexIdWindowSymbolAndName) {
  ItemContext c;
  Pages p;
  c.setPages(p.pages, 2);
  EXPECT_EQ(CtxGetPageControl(&p.pages[0], 1), &p.first[1]);
  EXPECT_EQ(CtxGetPageControl(&p.pages[0], 2), nullptr);  // index = count
  EXPECT_EQ(CtxGetPageControl(&p.pages[0], -1), nullptr);
  EXPECT_EQ(CtxGetPageControl(nullptr, 0), nullptr);
  // Without a page the first page holding the id answers.
  EXPECT_EQ(CtxFindControlByDlgId(c.get(), nullptr, 2007), &p.first[1]);
  EXPECT_EQ(CtxFindControlByDlgId(c.get(), &p.pages[1], 2007), &p.second[0]);
  EXPECT_EQ(CtxFindControlByDlgId(c.get(), nullptr, 2099), &p.second[1]);
  EXPECT_EQ(CtxFindControlByDlgId(c.get(), nullptr, 3000), nullptr);
  EXPECT_EQ(CtxFindControlByHwnd(c.get(), nullptr, p.c2), &p.second[0]);
  EXPECT_EQ(CtxFindControlByHwnd(c.get(), nullptr, nullptr), nullptr);
  EXPECT_EQ(CtxFindControlBySymbol(c.get(), &p.pages[1], p.first[1].symbol), &p.second[0]);
  EXPECT_EQ(CtxFindControlByName(c.get(), nullptr, "ZLD_IDC_PRESET_CHOICE_SOURCETRAY"), &p.first[1]);
  EXPECT_EQ(CtxFindControlByName(c.get(), nullptr, "ZLD_IDC_NO_SUCH_CONTROL"), nullptr);
  // A symbol that no control of the context carries.
  EXPECT_EQ(CtxFindControlByName(c.get(), nullptr, "ZLD_IDC_HIDDEN_FUNC"), nullptr);
  EXPECT_EQ(CtxFindControlByDlgId(nullptr, nullptr, 2007), nullptr);
}
