// The PJL command table: its rows, the value lists they share, the setting
// chains, and the accessors that count rows and list lengths.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/pjl_table.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "test_library.h"

namespace {

// ---- Items by name -------------------------------------------------------------

std::u16string wide(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// Linear scan that returns the first row whose id matches, or null when none does.
// EverySettingIsAnItem uses the null result to tell that a setting number has no item behind it.
const ItemDef* itemById(uint32_t id) {
  WORD count = 0;
  const ItemDef* rows = ItemStaticTable(&count);
  for (WORD i = 0; i < count; ++i)
    if (rows[i].id == id) return &rows[i];
  return nullptr;
}

// Reverse lookup, used so that expectations can name items instead of fixing their numbers. Rows
// without a name are skipped. An unknown name records a non-fatal failure and yields 0, so the
// calling test goes on but is already marked as failed, even where 0 happens to equal the value
// under test.
uint32_t itemId(const char* name) {
  WORD count = 0;
  const ItemDef* rows = ItemStaticTable(&count);
  const std::u16string w = wide(name);
  for (WORD i = 0; i < count; ++i)
    if (rows[i].name && w == rows[i].name) return static_cast<uint32_t>(rows[i].id);
  ADD_FAILURE() << "no item named " << name;
  return 0;
}

// The item name of a setting id, or "?id" when no item has it.
std::string itemName(uint32_t id) {
  // The lookup uses the low 16 bits of the id, while the "?" fallback prints the id in full. A
  // setting with higher bits set would therefore show a plain name here; sameChain still catches
  // it, because it compares whole ids.
  const ItemDef* d = itemById(id & 0xFFFF);
  if (!d || !d->name) return "?" + std::to_string(id);
  // The name is copied unit by unit into chars, which keeps it intact as long as it is ASCII.
  std::u16string w(d->name);
  return std::string(w.begin(), w.end());
}

// ---- Rows --------------------------------------------------------------------

const PjlCommandDef* rows() { return PjlSharedTable()->rows; }

// Finds a row of the shared table by its command name, whatever table a test has put in its place.
// On a miss it records a failure and returns row 0, so the reference stays valid and the caller's
// later checks then describe the wrong row.
const PjlCommandDef& row(const char* name) {
  // The bound is 49, one more than the header's count of 48, because BOOKLET sits at index 48.
  // Looping to the header count would make row("BOOKLET") fail.
  for (uint32_t i = 0; i < 49; ++i)
    if (std::strcmp(rows()[i].name, name) == 0) return rows()[i];
  ADD_FAILURE() << "no row " << name;
  return rows()[0];
}

// ---- Chains ------------------------------------------------------------------

struct Node {
  // The item's name; sameChain turns it into an id when it compares, so a misspelt name shows up
  // as a "no item named" failure.
  const char* setting;
  int32_t value;
  uint32_t link;
};
using Chain = std::vector<Node>;

// Ten nodes, all with value 1 and link 0. They form chain C4 by themselves and the tail of C2, so
// an edit here changes both expectations.
const Chain kFinishers = {{"rdmOutputOption2TypeFin50", 1, 0},     {"rdmOutputOptionType15", 1, 0},
                          {"rdmOutputOption2TypeFIN2NE", 1, 0},    {"rdmOutputOption2TypeFIN2EU", 1, 0},
                          {"rdmOutputOption2TypeFIN2NA", 1, 0},    {"rdmOutputOption2TypeFIN2NoPunch", 1, 0},
                          {"rdmOutputOption2TypeFIN4NE", 1, 0},    {"rdmOutputOption2TypeFIN4EU", 1, 0},
                          {"rdmOutputOption2TypeFIN4NA2", 1, 0},   {"rdmOutputOption2TypeFIN4NoPunch", 1, 0}};

// Builds C2 as 13 nodes: two memory sizes, the HDD node, then the ten finishers. The HDD node has
// link 1 here but link 0 in C1, where it also comes first, so the two chains differ in more than
// their length.
Chain c2() {
  Chain c = {{"rdmPrinterMemory", 384, 0}, {"rdmPrinterMemory", 512, 0}, {"rdmOutputOptionTypeHDD", 1, 1}};
  c.insert(c.end(), kFinishers.begin(), kFinishers.end());
  return c;
}

// The condition chains as the table must hold them, node by node.
const std::map<std::string, Chain>& expectedChains() {
  // Built on the first call and shared afterwards. No two chains may be equal, since conditionName
  // returns the first match and could then report the wrong name. C13 and C15 show how close they
  // get: same setting, same link, value 1 against 0.
  static const std::map<std::string, Chain> chains = {
      {"C1", {{"rdmOutputOptionTypeHDD", 1, 0}, {"rdmPrinterMemory", 384, 0}, {"rdmPrinterMemory", 512, 0}}},
      {"C2", c2()},
      {"C3", {{"rdmOutputOptionTypeUpperBin", 1, 0}}},
      {"C4", kFinishers},
      {"C5", {{"rdmSourceOptionTypeLCT2", 1, 0}}},
      {"C6", {{"rdmSourceOptionTypeBank", 1, 0}}},
      {"C7", {{"rdmSourceOptionTypeLCT1", 1, 0}}},
      {"C8", {{"rdmSourceOptionTypeManual", 1, 0}}},
      {"C9", {{"rdmSourceOptionTypeDuplex", 1, 0}}},
      {"C10", {{"rdmOutputOption2TypeFin50", 1, 1}, {"rdmOutputOptionTypePunch2", 1, 0}}},
      {"C11", {{"rdmOutputOptionTypePunch", 1, 1}, {"rdmOutputOption2TypeFin50", 1, 0}}},
      {"C12",
       {{"rdmSourceOptionTypeOption2", 1, 0},
        {"rdmSourceOptionTypeOption3", 1, 0},
        {"rdmSourceOptionType13", 1, 0},
        {"rdmSourceOptionType14", 1, 0}}},
      {"C13", {{"rdmFuncSelectDuplex", 1, 0}}},
      {"C14", {{"rdmFuncSelectNup", 1, 0}}},
      {"C15", {{"rdmFuncSelectDuplex", 0, 0}}},
  };
  return chains;
}

// Compares a chain with its expectation node by node; the failure names
// the node.
::testing::AssertionResult sameChain(const PjlChainNode* node, const Chain& want) {
  // Both sequences advance together. The null check comes first in the body, so the step to
  // node->next is reached only with a real node.
  for (size_t i = 0; i < want.size(); ++i, node = node->next) {
    if (!node) return ::testing::AssertionFailure() << "ends after " << i << " nodes, want " << want.size();
    // Setting, value and link must all agree, and order counts: the same nodes in another order
    // are a mismatch.
    if (node->setting != itemId(want[i].setting) || node->value != want[i].value || node->link != want[i].link)
      return ::testing::AssertionFailure()
             << "node " << i << " is {" << itemName(node->setting) << " = " << node->value << ", link " << node->link
             << "}, want {" << want[i].setting << " = " << want[i].value << ", link " << want[i].link << "}";
  }
  // Without this check a table chain that starts with the wanted nodes and then continues would
  // pass. An empty expectation thus matches a null chain and nothing else.
  if (node) return ::testing::AssertionFailure() << "runs on past " << want.size() << " nodes";
  return ::testing::AssertionSuccess();
}

// The name of the expected condition chain `node` is, or "?" when none.
std::string conditionName(const PjlChainNode* node) {
  // Tries the chains in string order, so C10 comes before C2. The order does not affect the result
  // while the chains differ. A "?" ends up in render's text and makes the list comparison fail
  // there.
  for (const auto& [name, chain] : expectedChains())
    if (sameChain(node, chain)) return name;
  return "?";
}

// An extra-settings chain as "[name=value,...]"; links must be 0.
std::string extras(const PjlChainNode* node) {
  // Walks the chain in table order, so two extras in swapped order give different text. A null
  // chain gives "[]".
  std::string out = "[";
  for (; node; node = node->next) {
    // The marker is put into the text instead of raising a failure here; no expected string
    // contains it, so the comparison fails and shows which node had the link.
    if (node->link != 0) out += "link!";
    out += itemName(node->setting) + "=" + std::to_string(node->value) + (node->next ? "," : "");
  }
  return out + "]";
}

// One list as text: entries "TEXT VALUE[ off][ alt][ [extras]][ {C}]" joined
// by "; ", so a list can be compared with its transcription in one line.
std::string render(const PjlValueList* list) {
  // Example: a COLLATE entry with text SHIFT, value 4, one extra and chain C2 becomes "SHIFT 4
  // [rdmFuncSelectSort=1] {C2}". The transcriptions in listCases depend on this exact order and
  // spacing.
  std::string out;
  for (uint32_t i = 0; i < list->count; ++i) {
    const PjlValueDef& e = list->entries[i];
    if (i) out += "; ";
    out += std::string(e.text) + " " + std::to_string(e.value);
    if (e.flags & kPjlValueOff) out += " off";
    if (e.flags & kPjlValueAlternative) out += " alt";
    // Reports flag bits other than the two known ones. The cast comes before the complement so
    // that the mask is 64 bits wide and bits in the upper half are caught too.
    if (e.flags & ~uint64_t(kPjlValueOff | kPjlValueAlternative)) out += " flags!";
    // No expected list has these two fields set, so a non-null one shows up as a text mismatch
    // instead of passing unnoticed.
    if (e.altName || e.lines) out += " extra-fields!";
    if (e.extra) out += " " + extras(e.extra);
    if (e.condition) out += " {" + conditionName(e.condition) + "}";
  }
  return out;
}

// 18 entries, ending in "; " so that more can be appended directly. With the eight CUSTOM entries
// this makes the 26 of the tray media lists; the manual list puts TRANSPARENCY and ENVELOPE
// between the two parts and reaches 28.
const std::string kMediaHead =
    "PLAINORRECYCLED 300; AUTO 301; PLAIN 1; RECYCLED 260; COLOR 264; SPECIAL 258; SPECIAL2 291; SPECIAL3 298; "
    "LETTERHEAD 265; THICK 257; MIDDLETHICK 299; THIN 271; THICK2 293; THICK3 297; LABELS 262; "
    "THICKDUPLEXBACKSIDE 515; THICKDUPLEXBACKSIDE2 519; THICKDUPLEXBACKSIDE3 520; ";
const std::string kMediaCustom =
    "CUSTOM1 1025; CUSTOM2 1026; CUSTOM3 1027; CUSTOM4 1028; CUSTOM5 1029; CUSTOM6 1030; CUSTOM7 1031; CUSTOM8 1032";

// Adds the same pair of extras to each entry in a "; "-separated string. With "2IN1P1 1; 2IN1P2 2"
// and kind 1, both entries get " [rdmNUPPOSTKind=1,rdmFuncSelectNup=1]". Every entry, the last
// included, is followed by "; ", so results can be joined and the OFF entry added at the end.
std::string nup(const char* texts, int kind) {
  std::string out;
  const std::string ex = " [rdmNUPPOSTKind=" + std::to_string(kind) + ",rdmFuncSelectNup=1]";
  std::string all(texts);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    out += all.substr(start, end - start) + ex + "; ";
    // Steps over the semicolon and the blank after it. After the last entry, end is the string's
    // size, so start lands beyond it and the loop stops.
    start = end + 2;
  }
  return out;
}

// The length is stated apart from the text so that a wrong count is reported as a number, besides
// showing up in the long string comparison.
struct ListCase {
  const char* rows;  // the rows that share the list, comma-separated
  uint32_t length;
  std::string entries;
};

// The 24 lists, each reached through every row that uses it.
std::vector<ListCase> listCases() {
  const std::string staple = " [rdmFuncSelectStaple=1] {C2}";
  const std::string punch = " [rdmFuncSelectPunch=1]";
  // Entry order is part of the expectation, and texts may repeat inside a list. TRAY has "TRAY3 2"
  // twice, at index 3 under C5 and index 4 under C6, and BINDING has LEFT as 3, 19 and 22, the
  // last two marked alt. Row names must be joined by bare commas, since split does not trim
  // blanks.
  return {
      {"COLLATE", 3,
       "SORT 1 [rdmFuncSelectSort=1] {C1}; SHIFT 4 [rdmFuncSelectSort=1] {C2}; OFF 0 off [rdmFuncSelectSort=0]"},
      {"OUTBIN", 5, "UPPER 2; INNER 13 {C3}; FINISHERPROOF 33 {C4}; FINISHERSHIFT 34 {C4}; MANUAL 0 alt"},
      {"TRAY", 8,
       "ALL 7; TRAY1 1; TRAY2 3; TRAY3 2 {C5}; TRAY3 2 {C6}; TRAY4 256 {C6}; LCT 11 {C7}; MANUAL 4 {C8}"},
      {"DUPLEX", 2, "ON 1 {C9}; OFF 0"},
      {"STAPLE", 8,
       "LEFTTOPSLANT 34" + staple + "; RIGHTTOPSLANT 33" + staple + "; TOP2 65" + staple + "; LEFT2 67" + staple +
           "; RIGHT2 66" + staple + "; LEFTTOP 50" + staple + "; RIGHTTOP 49" + staple +
           "; OFF 0 off [rdmFuncSelectStaple=0]"},
      {"PUNCH", 5,
       "TOP 1" + punch + " {C10}; RIGHT 2" + punch + " {C10}; LEFT 3" + punch + " {C10}; LEFTTOP 66" + punch +
           " {C11}; OFF 0 off [rdmFuncSelectPunch=0]"},
      {"TRAYPAPER1,TRAYPAPER2,TRAYPAPER3,TRAYPAPER4", 15,
       "NONE 0; A3 8; A4 9; A5 11; A6 70 {C12}; JPOST 43 {C12}; JPOSTD 82 {C12}; JISB4 12; JISB5 13; "
       "JISB6 88 {C12}; LETTER 1; LEGAL 5; LEDGER 3; HALFLETTER 6 {C12}; CUSTOM 256"},
      {"LCTPAPER1,LCTPAPER2", 3, "NONE 0; A4 9; CUSTOM 256"},
      {"MANUALPAPER", 16,
       "NONE 0; A3 8; A4 9; A5 11; A6 70; JPOST 43; JPOSTD 82; JISB4 12; JISB5 13; JISB6 88; LETTER 1; LEGAL 5; "
       "HALFLETTER 6; LEDGER 3; A3WIDE 512; CUSTOM 256"},
      {"TRAYPAPERORIENT1,TRAYPAPERORIENT2,TRAYPAPERORIENT3,TRAYPAPERORIENT4,LCTPAPERORIENT1,MANUALPAPERORIENT", 2,
       "PORTRAIT 0; LANDSCAPE 1"},
      {"TRAYPAPERMEDIA1,TRAYPAPERMEDIA2,TRAYPAPERMEDIA3,TRAYPAPERMEDIA4,LCTPAPERMEDIA1", 26, kMediaHead + kMediaCustom},
      {"MANUALPAPERMEDIA,MEDIATYPE", 28, kMediaHead + "TRANSPARENCY 2; ENVELOPE 276; " + kMediaCustom},
      {"APLPAGESIZE", 21,
       "A0 267; A1 268; A2 66; A3 8; A4 9; A5 11; A6 70; JPOST 43; JPOSTD 82; JISB1 270; JISB2 271; JISB3 269; "
       "JISB4 12; JISB5 13; JISB6 88; LETTER 1; LEGAL 5; HALFLETTER 6; LEDGER 3; A3WIDE 512; CUSTOM 256"},
      {"APLPAGELAYOUT", 2, "PORTRAIT 1; LANDSCAPE 2"},
      {"PAPER", 26,
       "SAME 1024; A3 8; A4 9; A5 11; A6 70; JPOST 43; JPOSTD 82; JISB4 12; JISB5 13; JISB6 88; LETTER 1; "
       "LEGAL 5; HALFLETTER 6; LEDGER 3; A3WIDE 512; CUSTOM 448; CUSTOM 384 alt; CUSTOM 385 alt; CUSTOM 386 alt; "
       "CUSTOM 387 alt; CUSTOM 388 alt; CUSTOM 389 alt; CUSTOM 390 alt; CUSTOM 391 alt; CUSTOM 392 alt; "
       "CUSTOM 393 alt"},
      {"SCALETYPE", 3,
       "PAPERDEFSCALE 2 [rdmFuncSelectScale=1]; PAPERSCALE 1 [rdmFuncSelectScale=1]; "
       "OFF 0 off [rdmFuncSelectScale=0]"},
      {"BINDING", 9,
       "LEFT 3 {C13}; RIGHT 2 {C13}; TOP 1 {C13}; LEFT 19 alt {C13}; RIGHT 18 alt {C13}; TOP 17 alt {C13}; "
       "LEFT 22 alt {C13}; RIGHT 21 alt {C13}; TOP 20 alt {C13}"},
      {"NUP", 16,
       nup("2IN1P1 1; 2IN1P2 2; 2IN1P1 3 alt", 1) + nup("4IN1P1 33; 4IN1P2 37; 4IN1P3 34; 4IN1P4 38", 2) +
           nup("9IN1P1 65; 9IN1P2 69; 9IN1P3 66; 9IN1P4 70", 3) +
           nup("16IN1P1 97; 16IN1P2 101; 16IN1P3 98; 16IN1P4 102", 4) + "OFF 0 off [rdmFuncSelectNup=0]"},
      {"NUPENCLOSURE", 2, "CHAINSTITCH 1 {C14}; OFF 0 {C14}"},
      {"DSTRESOLUTIONH,DSTRESOLUTIONW,SRCRESOLUTIONH,SRCRESOLUTIONW", 1,
       "600 600 [rdmBalanceMacro=17,rdmUseUserMacro=0]"},
      {"COLORSELECT", 1, "MONO 1"},
      {"SIMPLEXBINDING", 4, "LEFT 3 {C15}; RIGHT 2 {C15}; TOP 1 {C15}; BOTTOM 4 {C15}"},
      {"PUNCHHOLE", 2, "JP2 1 {C10}; JP1 6 {C11}"},
      {"BOOKLET", 3, "BOOKLETF 2 {C13}; BOOKLETC 1 {C13}; OFF 0"},
  };
}

// Cuts at each comma and keeps empty parts: "A,B" gives A and B, and an empty string gives one
// empty name.
std::vector<std::string> split(const char* names) {
  std::vector<std::string> out;
  std::string all(names);
  size_t start = 0;
  // The equality lets a trailing comma yield a last empty name; the normal way out is the break
  // once no comma is left.
  while (start <= all.size()) {
    size_t comma = all.find(',', start);
    out.push_back(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

TEST(PjlTable, HeaderAndRowCounts) {
  const PjlTableHeader* table = PjlSharedTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->count, 48u);
  EXPECT_EQ(TblValueListTable(nullptr), table);
  // The count of 49 expected next is the one with this feature bit on, that is the header's 48
  // plus one row. An assert ends the test here if the bit is off.
  ASSERT_TRUE(TblIsFeatureBit(23));
  EXPECT_EQ(TblValueListCount(nullptr), 49u);
  // The row beyond the header count is the booklet command.
  EXPECT_STREQ(table->rows[48].name, "BOOKLET");
}

TEST(PjlTable, EveryRowByPositionKindTypeAndForm) {
  constexpr uint64_t J = kPjlKindJob, O = kPjlKindOption, V = kPjlKindPrinterValue;
  constexpr uint64_t L = kPjlTypeList, N = kPjlTypeNumber, S = kPjlTypeString;
  constexpr uint64_t List = kPjlRowList, Node = kPjlRowNode, Pseudo = kPjlRowPseudo;
  struct Case {
    const char* name;
    const char* setting;  // NULL: the pseudo position below
    uint64_t position, kind, type, flags;
  };
  // Order matters, because entry i is compared with table row i; a row inserted in the middle
  // shifts all that follow. Item names need not resemble the command: PAPERSCALEH sits on
  // rdmScaleV and PAPERSCALEW on rdmScaleH.
  const Case cases[49] = {
      {"COLLATE", "rdmSortType", 0, J | O, L, List},
      {"OUTBIN", "rdmOutputTrayID", 0, J | O, L, List},
      {"TRAY", "dmDefaultSource", 0, J | O, L, List},
      {"DUPLEX", "rdmFuncSelectDuplex", 0, J | O, L, List},
      {"STAPLE", "rdmStapleType", 0, J | O, L, List},
      {"PUNCH", "rdmPunchType", 0, J | O, L, List | Pseudo | kPjlRowPunchEdge},
      {"MEMORYSIZE", "rdmPrinterMemory", 0, V, L, Node},
      {"USERCODE", "rdmLogCode", 0, V, S, Node},
      {"TRAYPAPER1", "rdmTray1Paper", 0, V, L, List},
      {"TRAYPAPER2", "rdmTray2Paper", 0, V, L, List},
      {"TRAYPAPER3", "rdmTray3Paper", 0, V, L, List},
      {"TRAYPAPER4", "rdmTray4Paper", 0, V, L, List},
      {"LCTPAPER1", "rdmTray26PaperLCT1", 0, V, L, List},
      {"LCTPAPER2", "rdmTray27PaperLCT2", 0, V, L, List},
      {"MANUALPAPER", "rdmTray28PaperManual", 0, V, L, List},
      {"TRAYPAPERORIENT1", "rdmTrayOrient0", 0, V, L, List},
      {"TRAYPAPERORIENT2", "rdmTrayOrient1", 0, V, L, List},
      {"TRAYPAPERORIENT3", "rdmTrayOrient2", 0, V, L, List},
      {"TRAYPAPERORIENT4", "rdmTrayOrient3", 0, V, L, List},
      {"LCTPAPERORIENT1", "rdmTrayOrient25", 0, V, L, List},
      {"MANUALPAPERORIENT", "rdmTrayOrient27", 0, V, L, List},
      {"TRAYPAPERMEDIA1", "rdmTray1Media", 0, V, L, List},
      {"TRAYPAPERMEDIA2", "rdmTray2Media", 0, V, L, List},
      {"TRAYPAPERMEDIA3", "rdmTray3Media", 0, V, L, List},
      {"TRAYPAPERMEDIA4", "rdmTray4Media", 0, V, L, List},
      {"LCTPAPERMEDIA1", "rdmTray26MediaLCT1", 0, V, L, List},
      {"MANUALPAPERMEDIA", "rdmTray28MediaManual", 0, V, L, List},
      {"APLPAGESIZE", "dmPaperSize", 0, J, L, List},
      {"APLPAGELAYOUT", "dmOrientation", 0, J, L, List},
      {"PAPER", "rdmOutPaperSize", 0, J | O, L, List},
      {"COPIES", "dmCopies", 0, J, N, Node},
      {"SCALETYPE", "rdmScaleType", 0, J, L, List},
      {"PAPERSCALEH", "rdmScaleV", 0, J, N, Node},
      {"PAPERSCALEW", "rdmScaleH", 0, J, N, Node},
      {"BINDING", "rdmDuplexType", 0, J, L, List | Pseudo | kPjlRowBindingEdge},
      {"MARGINODD", "rdmMarginOdd", 0, J, N, Node},
      {"MARGINEVEN", "rdmMarginEven", 0, J, N, Node},
      {"NUP", "rdmNUPType", 0, J, L, List},
      {"NUPENCLOSURE", "rdmNUPLine", 0, J, L, List},
      {"MEDIATYPE", "rdmMediaType", 0, J, L, List},
      {"DSTRESOLUTIONH", "rdmDstResolutionH", 0, J, L, List},
      {"DSTRESOLUTIONW", "rdmDstResolutionW", 0, J, L, List},
      {"SRCRESOLUTIONH", "dmYResolution", 0, J, L, List},
      {"SRCRESOLUTIONW", "dmPrintQuality", 0, J, L, List},
      {"COLORSELECT", "dmColor", 0, J, L, List},
      {"SIMPLEXBINDING", "rdmShiftDir", 0, J, L, List},
      {"FORCEFEED", nullptr, 0, J, L, Pseudo | kPjlRowForceFeed},
      {"PUNCHHOLE", nullptr, 743, J | O, L, List | Pseudo | kPjlRowPunchHole},
      {"BOOKLET", nullptr, 744, J, L, List | Pseudo | kPjlRowBooklet},
  };
  for (int i = 0; i < 49; ++i) {
    const Case& c = cases[i];
    const PjlCommandDef& r = rows()[i];
    SCOPED_TRACE(std::string("row ") + std::to_string(i) + " " + c.name);
    EXPECT_STREQ(r.name, c.name);
    // For a row on a setting, the position is that item's id, looked up by name. Three rows have
    // no item and state the number directly: FORCEFEED 0, PUNCHHOLE 743 and BOOKLET 744.
    EXPECT_EQ(r.position, c.setting ? itemId(c.setting) : c.position);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.valueType, c.type);
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.variantKey, 0u);
    // No row is checked by trial, and no printer option has a condition of
    // its own.
    EXPECT_EQ(r.flags & kPjlRowTrial, 0u);
    EXPECT_EQ(r.condition, nullptr);
    // A list row has its list; node rows and the force-feed row have none
    // (the scale factors excepted, below).
    if (r.flags & kPjlRowList) {
      // An assert, since the next line reads through the pointer. It leaves the whole test, so the
      // rows after a failing one are not checked in that run.
      ASSERT_NE(r.values, nullptr);
      EXPECT_GT(r.values->count, 0u);
    } else if (std::strcmp(c.name, "PAPERSCALEH") != 0 && std::strcmp(c.name, "PAPERSCALEW") != 0) {
      EXPECT_EQ(r.values, nullptr);
    }
    if (std::strcmp(c.name, "USERCODE") == 0)
      EXPECT_EQ(extras(r.extra), "[rdmLogCodeUse=1]");
    else
      EXPECT_EQ(r.extra, nullptr);
  }
}

TEST(PjlTable, TheScaleFactorsPointAtANumericRecord) {
  for (const char* name : {"PAPERSCALEH", "PAPERSCALEW"}) {
    SCOPED_TRACE(name);
    const PjlCommandDef& r = row(name);
    // These two rows are node rows, yet their values pointer is set, which is why the row test
    // above exempts them from its null check.
    ASSERT_NE(r.values, nullptr);
    EXPECT_EQ(r.values->count, 0u);
    EXPECT_EQ(r.values->entries, nullptr);
    // The pointer typed as a value list really leads to a numeric record. Read as a list it shows
    // count 0 and null entries, so a loop over entries does nothing. Code must look at kPjlRowList
    // before choosing the type; the condition is reachable only through the numeric one.
    const PjlNumericRecord* numeric = reinterpret_cast<const PjlNumericRecord*>(r.values);
    EXPECT_TRUE(sameChain(numeric->condition, {{"rdmScaleType", 1, 0}}));
  }
}

TEST(PjlTable, TwentyFourListsWithTheirEntriesSharedAsStated) {
  // Counts entry arrays over all rows, whereas the set further down counts list records over the
  // transcribed cases. Both must come to 24, so a list missing from listCases is noticed even if
  // every transcribed one matches.
  std::set<const PjlValueDef*> distinct;
  for (uint32_t i = 0; i < 49; ++i)
    if (rows()[i].flags & kPjlRowList) distinct.insert(rows()[i].values->entries);
  EXPECT_EQ(distinct.size(), 24u);

  std::set<const PjlValueList*> seen;
  for (const ListCase& c : listCases()) {
    SCOPED_TRACE(c.rows);
    std::vector<std::string> names = split(c.rows);
    // The first row named stands for the whole group; its list is compared in full, the others by
    // address.
    const PjlValueList* list = row(names[0].c_str()).values;
    ASSERT_NE(list, nullptr);
    // insert reports false when an earlier case already led to this record, which would mean two
    // groups that should be separate share one list.
    EXPECT_TRUE(seen.insert(list).second) << "list counted twice";
    EXPECT_EQ(list->count, c.length);
    EXPECT_EQ(render(list), c.entries);
    // Compares pointers, not contents: a second list with identical entries would fail, because
    // the table is expected to share the record.
    for (const std::string& name : names) EXPECT_EQ(row(name.c_str()).values, list) << name << " has its own list";
  }
  EXPECT_EQ(seen.size(), 24u);
}

TEST(PjlTable, ConditionChainsNodeByNode) {
  // Where each chain is first reached: row and entry index.
  struct Use {
    const char* chain;
    const char* row;
    uint32_t entry;
  };
  // The index counts entries from 0. TRAY 3 and TRAY 4 are the two TRAY3 values, one per chain,
  // and PUNCH 3 is LEFTTOP, the one punch edge under C11. Reordering a list means adjusting these
  // indexes.
  const Use uses[] = {{"C1", "COLLATE", 0},   {"C2", "COLLATE", 1},  {"C3", "OUTBIN", 1},     {"C4", "OUTBIN", 2},
                      {"C5", "TRAY", 3},      {"C6", "TRAY", 4},     {"C7", "TRAY", 6},       {"C8", "TRAY", 7},
                      {"C9", "DUPLEX", 0},    {"C10", "PUNCH", 0},   {"C11", "PUNCH", 3},     {"C12", "TRAYPAPER1", 4},
                      {"C13", "BINDING", 0},  {"C14", "NUPENCLOSURE", 0}, {"C15", "SIMPLEXBINDING", 0}};
  for (const Use& u : uses) {
    SCOPED_TRACE(u.chain);
    const PjlValueList* list = row(u.row).values;
    // Guards the index used on the next line; a list shorter than expected ends the test instead
    // of being read past its end.
    ASSERT_LT(u.entry, list->count);
    EXPECT_TRUE(sameChain(list->entries[u.entry].condition, expectedChains().at(u.chain)));
  }
  // One chain serves every value that names it.
  EXPECT_EQ(row("STAPLE").values->entries[0].condition, row("COLLATE").values->entries[1].condition);
  // PUNCHHOLE and PUNCH are separate lists, yet their first values must point at the same C10
  // nodes. Equal copies would not do.
  EXPECT_EQ(row("PUNCHHOLE").values->entries[0].condition, row("PUNCH").values->entries[0].condition);
  EXPECT_EQ(row("BOOKLET").values->entries[0].condition, row("BINDING").values->entries[0].condition);
}

TEST(PjlTable, EverySettingIsAnItem) {
  // An id must both exist as an item and lie in one of two ranges, 1 to 742 or 10001 upwards. So
  // 0, 743 and 744 are refused as settings even if an item had such an id.
  auto check = [](uint32_t id, const std::string& where) {
    EXPECT_NE(itemById(id), nullptr) << where << ": setting " << id << " is not an item";
    EXPECT_TRUE((id >= 1 && id <= 742) || id >= 10001) << where << ": setting " << id;
  };
  auto checkChain = [&](const PjlChainNode* node, const std::string& where) {
    for (; node; node = node->next) check(node->setting, where);
  };
  // A row skips the setting check only if it has the pseudo flag and one of these positions. PUNCH
  // and BINDING carry the flag as well, but sit on real items, so they are still checked.
  std::set<uint64_t> pseudo = {0, 743, 744};
  for (uint32_t i = 0; i < 49; ++i) {
    const PjlCommandDef& r = rows()[i];
    const std::string where = r.name;
    // "FORCEFEED", "PUNCHHOLE" and "BOOKLET" have positions of their own,
    // not settings.
    if (!((r.flags & kPjlRowPseudo) && pseudo.count(r.position))) check(static_cast<uint32_t>(r.position), where);
    checkChain(r.extra, where);
    checkChain(r.condition, where);
    if (!r.values) continue;
    // Has to come before the entry loop: a row without the list flag holds a numeric record here,
    // and its condition would otherwise go unchecked because the count reads as 0.
    if (!(r.flags & kPjlRowList)) {
      checkChain(reinterpret_cast<const PjlNumericRecord*>(r.values)->condition, where + " numeric");
      continue;
    }
    for (uint32_t k = 0; k < r.values->count; ++k) {
      checkChain(r.values->entries[k].extra, where + " " + r.values->entries[k].text);
      checkChain(r.values->entries[k].condition, where + " " + r.values->entries[k].text);
    }
  }
}

TEST(PjlTable, ListLengthByAddress) {
  for (uint32_t i = 0; i < 49; ++i) {
    const PjlCommandDef& r = rows()[i];
    if (!(r.flags & kPjlRowList)) continue;
    // The lookup takes the address of the first entry and must find the length stored in the list
    // record. Rows that share a list ask the same question again and must get the same answer.
    EXPECT_EQ(TblValueListLength(r.values->entries), r.values->count) << r.name;
  }
  EXPECT_EQ(TblValueListLength(nullptr), 0u);
  // A zeroed array outside the table: an unknown address is answered with 0, the same as null.
  const PjlValueDef foreign[2] = {};
  EXPECT_EQ(TblValueListLength(foreign), 0u);
  // The second entry of a list is not a list.
  EXPECT_EQ(TblValueListLength(row("TRAY").values->entries + 1), 0u);
  for (const char* name : {"PAPERSCALEH", "PAPERSCALEW"}) {
    const PjlValueList* numeric = row(name).values;
    EXPECT_EQ(TblValueListLength(numeric->entries), 0u) << name;
    // Here the address of the numeric record itself is passed off as an entry address. It must not
    // be taken for a list either.
    EXPECT_EQ(TblValueListLength(reinterpret_cast<const PjlValueDef*>(numeric)), 0u) << name;
  }
}

// Swaps in a small table, checks that count and length follow it, then restores the shared one.
// The accessors hand back the fixture's own address, so the local arrays must stay alive until the
// reset.
TEST(PjlTable, AFixtureTableTakesTheSharedOnesPlace) {
  const PjlValueDef entries[3] = {{0, 1, "A", nullptr, nullptr, nullptr, nullptr},
                                  {0, 2, "B", nullptr, nullptr, nullptr, nullptr},
                                  {kPjlValueOff, 0, "OFF", nullptr, nullptr, nullptr, nullptr}};
  const PjlValueList list = {3, entries};
  const PjlCommandDef fixtureRows[2] = {
      {119, 0, kPjlRowList, kPjlKindJob, kPjlTypeList, "ONE", nullptr, &list, nullptr},
      {0, 0, kPjlRowPseudo | kPjlRowForceFeed, kPjlKindJob, kPjlTypeList, "TWO", nullptr, nullptr, nullptr}};
  const PjlTableHeader fixture = {2, fixtureRows};
  // Kept for both halves: this address must be unknown while the fixture is in place and give 8
  // again afterwards.
  const PjlValueDef* sharedTray = row("TRAY").values->entries;

  zelt::test::setPjlTable(&fixture);
  EXPECT_EQ(TblValueListTable(nullptr), &fixture);
  // Feature bit 23 reads no further than the rows a fixture holds.
  EXPECT_EQ(TblValueListCount(nullptr), 2u);
  // Found by the address of the local array, which is reachable through row ONE; row TWO has no
  // list and must not disturb the search.
  EXPECT_EQ(TblValueListLength(entries), 3u);
  EXPECT_EQ(TblValueListLength(sharedTray), 0u);

  // Must run before the fixture goes out of scope, or later tests would use a dangling table. The
  // checks above are EXPECTs, which do not leave the test, so a mismatch there still gets here.
  zelt::test::setPjlTable(nullptr);
  EXPECT_EQ(TblValueListTable(nullptr), PjlSharedTable());
  EXPECT_EQ(TblValueListCount(nullptr), 49u);
  // The fixture's array is still alive but no longer part of the current table, so its length
  // drops from 3 to 0. This shows that no result from the fixture is kept after the switch.
  EXPECT_EQ(TblValueListLength(entries), 0u);
  EXPECT_EQ(TblValueListLength(sharedTray), 8u);
}
