// Generates the static setting-item table and the name tables from their
// readable sources in tools/tables:
//
//   items.tsv           one row per setting item (place, type, storage, list, symbol)
//   lists.txt           the value lists {stored value -> value identifier}
//   symbols.txt         buttons, pages, messages, controls and named rules
//   symbol_numbers.txt  the append-only symbol numbering
//
// into common/settings/item_table.inc and common/settings/name_tables.inc.
// Every cross-reference is checked first (counts, places, overlaps, names,
// numbering); the first row the generator dislikes is named on stderr and
// nothing is written. A test runs it again into a temporary folder and
// compares the result with the checked-in files byte for byte.
//
//   gen_tables <tables folder> <output folder>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Shape of the buffer the items live in; the C++ side asserts the same
// figures against devmode_buffer.h.
constexpr unsigned kSection1Size = 1236;
constexpr unsigned kSection2Size = 5264;
constexpr unsigned kSection3Size = 4184;
constexpr unsigned kSymbolCount = 2012;

[[noreturn]] void Fail(const std::string& where, const std::string& why) {
  std::fprintf(stderr, "gen_tables: %s: %s\n", where.c_str(), why.c_str());
  std::exit(1);
}

std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Reads a file as lines without comments ('#' in the first column) and blank
// lines, each with its line number.
std::vector<std::pair<int, std::string>> ReadLines(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail(path, "cannot open");
  std::vector<std::pair<int, std::string>> out;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    out.emplace_back(n, line);
  }
  return out;
}

long ParseNumber(const std::string& where, const std::string& s, long lo, long hi) {
  if (s.empty()) Fail(where, "empty number");
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 0);
  if (*end != '\0') Fail(where, "not a number: \"" + s + "\"");
  if (v < lo || v > hi) Fail(where, "number " + s + " outside " + std::to_string(lo) + ".." + std::to_string(hi));
  return v;
}

// ---- Items ------------------------------------------------------------------

enum TypeCode : unsigned { kI8 = 1, kI16 = 2, kU32s = 3, kU8 = 4, kU16 = 5, kU32 = 6, kAnsi = 7, kUtf16 = 8 };

struct Item {
  int line = 0;
  unsigned id = 0;
  std::string name;
  unsigned type = 0;  // type code; 16-47 bits
  unsigned size = 0;
  unsigned section = 0;
  unsigned offset = 0;
  unsigned state = 0;
  unsigned special = 0;
  unsigned store = 0;
  std::string iniSection, key, list, symbol;
  unsigned symbolNumber = 0;

  bool IsBit() const { return type >= 16 && type <= 47; }
  unsigned Bit() const { return type - 16; }
  std::string Where() const {
    return "items.tsv:" + std::to_string(line) + ": item " + std::to_string(id) + (name.empty() ? "" : " (" + name + ")");
  }
};

unsigned ParseType(const std::string& where, const std::string& s, unsigned size) {
  static const std::map<std::string, unsigned> kNames = {{"i8", kI8},   {"i16", kI16},    {"u32s", kU32s},
                                                         {"u8", kU8},   {"u16", kU16},    {"u32", kU32},
                                                         {"ansi", kAnsi}, {"utf16", kUtf16}};
  auto it = kNames.find(s);
  if (it != kNames.end()) {
    static const std::map<unsigned, unsigned> kWidth = {{kI8, 1}, {kI16, 2}, {kU32s, 4}, {kU8, 1}, {kU16, 2}, {kU32, 4}};
    auto w = kWidth.find(it->second);
    if (w != kWidth.end() && w->second != size) Fail(where, "type " + s + " needs size " + std::to_string(w->second));
    return it->second;
  }
  if (s.rfind("bit", 0) == 0) {
    long bit = ParseNumber(where, s.substr(3), 0, 31);
    if (size != 1 && size != 2 && size != 4) Fail(where, "a bit cell is 1, 2 or 4 bytes");
    if (static_cast<unsigned>(bit) >= size * 8) Fail(where, "bit " + std::to_string(bit) + " outside its cell");
    return 16 + static_cast<unsigned>(bit);
  }
  Fail(where, "unknown type \"" + s + "\"");
}

std::vector<Item> ReadItems(const std::string& path) {
  std::vector<Item> items;
  for (auto& [n, line] : ReadLines(path)) {
    std::string where = "items.tsv:" + std::to_string(n);
    auto f = Split(line, '\t');
    if (f.size() != 13) Fail(where, "expected 13 tab-separated columns, found " + std::to_string(f.size()));
    auto none = [](const std::string& s) { return s == "-" ? std::string() : s; };
    Item it;
    it.line = n;
    it.id = static_cast<unsigned>(ParseNumber(where, f[0], 1, 65535));
    it.name = none(f[1]);
    it.size = static_cast<unsigned>(ParseNumber(where, f[3], 1, 65535));
    it.type = ParseType(where, f[2], it.size);
    it.section = static_cast<unsigned>(ParseNumber(where, f[4], 1, 3));
    it.offset = static_cast<unsigned>(ParseNumber(where, f[5], 0, 65535));
    it.state = static_cast<unsigned>(ParseNumber(where, f[6], 0, 0x3FF));
    it.special = static_cast<unsigned>(ParseNumber(where, f[7], 0, 13));
    it.store = static_cast<unsigned>(ParseNumber(where, f[8], 0, 2));
    it.iniSection = none(f[9]);
    it.key = none(f[10]);
    it.list = none(f[11]);
    it.symbol = none(f[12]);
    items.push_back(it);
  }
  return items;
}

// ---- Value lists ------------------------------------------------------------

struct Entry {
  long stored;
  unsigned valueId;
};

struct ValueList {
  int line = 0;
  std::string name;
  std::vector<Entry> portrait, landscape;
  bool hasLandscape = false;
};

std::map<std::string, ValueList> ReadLists(const std::string& path, std::vector<std::string>* order) {
  std::map<std::string, ValueList> lists;
  ValueList* cur = nullptr;
  bool inLandscape = false;
  for (auto& [n, line] : ReadLines(path)) {
    std::string where = "lists.txt:" + std::to_string(n);
    auto w = Words(line);
    if (w[0] == "list") {
      if (cur) Fail(where, "list " + cur->name + " has no end");
      if (w.size() != 2) Fail(where, "expected: list NAME");
      if (lists.count(w[1])) Fail(where, "list " + w[1] + " defined twice");
      cur = &lists[w[1]];
      cur->line = n;
      cur->name = w[1];
      order->push_back(w[1]);
      inLandscape = false;
      continue;
    }
    if (!cur) Fail(where, "entry outside a list");
    if (w[0] == "end") {
      if (cur->portrait.empty()) Fail(where, "list " + cur->name + " is empty");
      if (cur->hasLandscape && cur->landscape.empty()) Fail(where, "empty landscape run");
      cur = nullptr;
      continue;
    }
    if (w[0] == "landscape") {
      if (inLandscape) Fail(where, "second landscape run");
      inLandscape = cur->hasLandscape = true;
      continue;
    }
    if (w.size() != 2) Fail(where, "expected: STORED ID, A-B ffff or A-B @N");
    auto& run = inLandscape ? cur->landscape : cur->portrait;
    long a, b;
    size_t dash = w[0].find('-', 1);
    if (dash != std::string::npos) {
      a = ParseNumber(where, w[0].substr(0, dash), -2147483647L, 4294967295L);
      b = ParseNumber(where, w[0].substr(dash + 1), a, 4294967295L);
    } else {
      a = b = ParseNumber(where, w[0], -2147483647L, 4294967295L);
    }
    if (w[1] == "ffff") {
      for (long v = a; v <= b; ++v) run.push_back({v, 0xFFFF});
    } else if (w[1][0] == '@') {
      long first = ParseNumber(where, w[1].substr(1), 1, 0xFFFE);
      // Value identifiers are compared as 16 bits: an id past 0xFFFE would
      // alias another one or the "not offered" mark.
      if (first + (b - a) > 0xFFFE) Fail(where, "value ids run past 0xFFFE");
      for (long v = a; v <= b; ++v) run.push_back({v, static_cast<unsigned>(first + (v - a))});
    } else {
      if (a != b) Fail(where, "a range needs ffff or @N");
      run.push_back({a, static_cast<unsigned>(ParseNumber(where, w[1], 1, 0xFFFE))});
    }
  }
  if (cur) Fail("lists.txt", "list " + cur->name + " has no end");
  for (auto& [name, list] : lists) {
    for (const auto* run : {&list.portrait, &list.landscape}) {
      std::set<long> seen;
      for (auto& e : *run)
        if (!seen.insert(e.stored).second)
          Fail("lists.txt:" + std::to_string(list.line), "list " + name + " holds stored value " + std::to_string(e.stored) + " twice in one run");
    }
  }
  return lists;
}

// ---- Symbols ----------------------------------------------------------------

struct OtherSymbol {
  int line;
  std::string kind, name;
  unsigned itemId = 0, pageId = 0, messageId = 0, stringId = 0;
};

std::vector<OtherSymbol> ReadSymbols(const std::string& path) {
  std::vector<OtherSymbol> out;
  for (auto& [n, line] : ReadLines(path)) {
    std::string where = "symbols.txt:" + std::to_string(n);
    auto f = Split(line, '\t');
    OtherSymbol s{n, f[0], ""};
    if (s.kind == "button" && f.size() == 2) {
      s.name = f[1];
    } else if (s.kind == "page" && f.size() == 3) {
      s.pageId = static_cast<unsigned>(ParseNumber(where, f[1], 1, 65535));
      s.name = f[2];
    } else if (s.kind == "message" && f.size() == 4) {
      s.messageId = static_cast<unsigned>(ParseNumber(where, f[1], 482, 543));
      s.stringId = static_cast<unsigned>(ParseNumber(where, f[2], 0, 65535));
      s.name = f[3];
    } else if (s.kind == "control" && f.size() == 3) {
      s.name = f[1];
      s.itemId = static_cast<unsigned>(ParseNumber(where, f[2], 0, 65535));
    } else if (s.kind == "rule" && f.size() == 2) {
      s.name = f[1];
    } else {
      Fail(where, "unknown kind or wrong column count");
    }
    out.push_back(s);
  }
  return out;
}

std::map<std::string, unsigned> ReadNumbers(const std::string& path) {
  std::map<std::string, unsigned> byName;
  std::set<unsigned> used;
  unsigned last = 0;
  for (auto& [n, line] : ReadLines(path)) {
    std::string where = "symbol_numbers.txt:" + std::to_string(n);
    auto f = Split(line, '\t');
    if (f.size() != 2) Fail(where, "expected: NUMBER<tab>NAME");
    unsigned num = static_cast<unsigned>(ParseNumber(where, f[0], 1, 65535));
    if (num <= last) Fail(where, "numbers must ascend (the file only grows at its end)");
    last = num;
    if (!used.insert(num).second) Fail(where, "number " + f[0] + " given twice");
    if (!byName.emplace(f[1], num).second) Fail(where, "name " + f[1] + " numbered twice");
  }
  return byName;
}

// ---- Checks -----------------------------------------------------------------

void CheckItems(std::vector<Item>& items, const std::map<std::string, ValueList>& lists) {
  if (items.size() != 2034) Fail("items.tsv", "expected 2034 items, found " + std::to_string(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    if (i > 0 && it.id <= items[i - 1].id) Fail(it.Where(), "identifiers must ascend strictly");
    unsigned expect = i < 1600 ? static_cast<unsigned>(i + 1) : static_cast<unsigned>(10001 + (i - 1600));
    if (it.id != expect) Fail(it.Where(), "position " + std::to_string(i) + " must hold item " + std::to_string(expect));
  }
  auto sectionOf = [](unsigned id) {
    if (id <= 742) return 1u;
    if ((id >= 1495 && id <= 1585) || id >= 10001) return 2u;
    return 3u;
  };
  unsigned perSection[4] = {};
  std::map<std::string, unsigned> perType;
  unsigned code3 = 0;
  for (const Item& it : items) {
    if (it.section != sectionOf(it.id)) Fail(it.Where(), "belongs in section " + std::to_string(sectionOf(it.id)));
    ++perSection[it.section];
    std::string t = it.IsBit() ? "bit" : it.type == kI8 ? "i8" : it.type == kI16 ? "i16" : it.type == kU8 ? "u8"
                  : it.type == kU16 ? "u16" : it.type == kAnsi ? "ansi" : it.type == kUtf16 ? "utf16" : "u32";
    ++perType[t];
    if (it.type == kU32s) ++code3;
  }
  if (perSection[1] != 742 || perSection[2] != 525 || perSection[3] != 767)
    Fail("items.tsv", "sections hold " + std::to_string(perSection[1]) + "/" + std::to_string(perSection[2]) + "/" +
                          std::to_string(perSection[3]) + " items, expected 742/525/767");
  const std::map<std::string, unsigned> kTypeCounts = {{"i8", 35},    {"i16", 87},  {"u32", 141},  {"u8", 152},
                                                       {"u16", 156},  {"ansi", 80}, {"utf16", 2},  {"bit", 1381}};
  for (auto& [t, want] : kTypeCounts)
    if (perType[t] != want)
      Fail("items.tsv", "type " + t + ": " + std::to_string(perType[t]) + " items, expected " + std::to_string(want));
  if (code3 != 1) Fail("items.tsv", "exactly one u32 item is written signed (u32s), found " + std::to_string(code3));

  // Places: no two fields share a byte, except the bits of one cell, which
  // share exactly one cell.
  const unsigned kSize[4] = {0, kSection1Size, kSection2Size, kSection3Size};
  for (unsigned s = 1; s <= 3; ++s) {
    std::vector<const Item*> owner(kSize[s], nullptr);
    std::map<unsigned, std::set<unsigned>> cellBits;  // cell offset -> bits
    std::map<unsigned, const Item*> wholeCell;         // cell offset -> its whole-word item
    for (const Item& it : items) {
      if (it.section != s) continue;
      if (it.offset + it.size > kSize[s])
        Fail(it.Where(), "ends at byte " + std::to_string(it.offset + it.size) + ", past the section's " + std::to_string(kSize[s]));
      // The lock-information word is read whole by one item and bit by bit
      // by the items after it: a whole-cell number item right before bit 1
      // of its cell shares the cell with them.
      if (it.IsBit() && it.Bit() == 1 && !cellBits.count(it.offset) && owner[it.offset] && !owner[it.offset]->IsBit() &&
          owner[it.offset]->offset == it.offset && owner[it.offset]->size == it.size && owner[it.offset]->id + 1 == it.id) {
        cellBits[it.offset] = {0, 1};
        wholeCell[it.offset] = owner[it.offset];
        continue;
      }
      if (it.IsBit() && wholeCell.count(it.offset) && owner[it.offset] == wholeCell[it.offset]) {
        const Item* word = wholeCell[it.offset];
        if (word->size != it.size) Fail(it.Where(), "bit cell size differs from its family's");
        if (it.id != word->id + cellBits[it.offset].size()) Fail(it.Where(), "bits of one cell must be consecutive items");
        if (!cellBits[it.offset].insert(it.Bit()).second) Fail(it.Where(), "bit used twice in its cell");
        continue;
      }
      if (it.IsBit() && owner[it.offset] && owner[it.offset]->IsBit() && owner[it.offset]->offset == it.offset) {
        const Item* first = owner[it.offset];
        if (first->size != it.size) Fail(it.Where(), "bit cell size differs from its family's");
        if (it.id != first->id + cellBits[it.offset].size()) Fail(it.Where(), "bits of one cell must be consecutive items");
        if (!cellBits[it.offset].insert(it.Bit()).second) Fail(it.Where(), "bit used twice in its cell");
        continue;
      }
      for (unsigned b = it.offset; b < it.offset + it.size; ++b)
        if (owner[b]) Fail(it.Where(), "overlaps item " + std::to_string(owner[b]->id) + " at section byte " + std::to_string(b));
      for (unsigned b = it.offset; b < it.offset + it.size; ++b) owner[b] = &it;
      if (it.IsBit()) cellBits[it.offset].insert(it.Bit());
    }
  }

  std::map<unsigned, const Item*> byId;
  for (const Item& it : items) byId[it.id] = &it;
  auto at = [&](unsigned id) { return byId.at(id); };

  // Section 1: public fields 1-34 (their offsets are checked against the
  // platform's DEVMODEW by the item-table test), header 717-724, private
  // items 35-716, flag bytes 725-742.
  for (const Item& it : items) {
    if (it.section != 1) continue;
    unsigned lo = 0, hi = 1236;
    if (it.id <= 34) hi = 220;
    else if (it.id <= 716) lo = 368, hi = 1211;
    else if (it.id <= 724) lo = 224, hi = 349;
    else lo = 1218;
    if (it.offset < lo || it.offset + it.size > hi)
      Fail(it.Where(), "must lie within DEVMODE bytes " + std::to_string(lo) + "-" + std::to_string(hi - 1));
    if (it.id >= 725 && (it.offset != 1218 + (it.id - 725) || it.type != kU8)) Fail(it.Where(), "flag byte misplaced");
  }
  // Section 2: the device items at 0-343, the names and custom media at
  // 860-5263; the pointer slots of the variable tables use the gap.
  for (const Item& it : items) {
    if (it.section != 2) continue;
    bool low = it.id >= 10001;
    if (low ? it.offset + it.size > 344 : it.offset < 860)
      Fail(it.Where(), low ? "must lie within section bytes 0-343" : "must lie within section bytes 860-5263");
  }
  const unsigned kFixed[][3] = {{10004, 12, kI16}, {10005, 16, kU32}, {10006, 20, kI16}, {10007, 24, kU32},
                                {10008, 28, kI16}, {10009, 32, kU32}, {10010, 36, kI16}, {10011, 40, kU32}};
  for (auto& f : kFixed)
    if (at(f[0])->offset != f[1] || at(f[0])->type != f[2])
      Fail(at(f[0])->Where(), "fixed at section byte " + std::to_string(f[1]) + " (buffer byte " + std::to_string(1236 + f[1]) + ")");

  // Default states and special kinds.
  unsigned preset = 0, quality = 0, watermark = 0, both = 0, special = 0;
  for (const Item& it : items) {
    switch (it.state) {
      case 0: break;
      case 0x4: ++preset; break;
      case 0x10: ++quality; break;
      case 0x40: ++watermark; break;
      case 0x44:
        if (it.id != 118) Fail(it.Where(), "only rdmWmID is both a preset and a watermark member");
        ++both;
        break;
      default: Fail(it.Where(), "default state must be 0, 0x4, 0x10, 0x40 or 0x44");
    }
    if (it.special) ++special;
  }
  if (preset != 96 || quality != 31 || watermark != 26 || both != 1)
    Fail("items.tsv", "default states 0x4/0x10/0x40/0x44 on " + std::to_string(preset) + "/" + std::to_string(quality) + "/" +
                          std::to_string(watermark) + "/" + std::to_string(both) + " items, expected 96/31/26/1");
  if (special != 13) Fail("items.tsv", "special kinds on " + std::to_string(special) + " items, expected 13");

  // Names: nameless exactly where the table has no name; the others unique.
  std::map<std::string, const Item*> names;
  for (const Item& it : items) {
    bool nameless = it.id == 719 || (it.id >= 724 && it.id <= 934) || (it.id >= 1586 && it.id <= 1600);
    if (nameless != it.name.empty()) Fail(it.Where(), nameless ? "must have no name" : "needs a name");
    if (!it.name.empty() && !names.emplace(it.name, &it).second)
      Fail(it.Where(), "name also used by item " + std::to_string(names[it.name]->id));
  }

  // Storage: printer data only for the device section; keys unique per store.
  std::set<std::string> keys;
  for (const Item& it : items) {
    if (it.store == 1 && it.section != 2) Fail(it.Where(), "only device-section items go to printer data");
    if (it.store == 0 && (!it.key.empty() || !it.iniSection.empty())) Fail(it.Where(), "a key without a store");
    if (!it.key.empty() && !keys.insert(std::to_string(it.store) + "/" + it.iniSection + "/" + it.key).second)
      Fail(it.Where(), "key " + it.key + " used twice in one store and section");
  }

  // Value lists: every list named exists, and holds only values its items can store.
  std::set<std::string> usedLists;
  for (const Item& it : items) {
    if (it.list.empty()) continue;
    auto l = lists.find(it.list);
    if (l == lists.end()) Fail(it.Where(), "unknown value list " + it.list);
    usedLists.insert(it.list);
    long lo = 0, hi = 0;
    switch (it.type) {
      case kI8: lo = -128, hi = 127; break;
      case kI16: lo = -32768, hi = 32767; break;
      case kU8: lo = 0, hi = 255; break;
      case kU16: lo = 0, hi = 65535; break;
      case kU32: case kU32s: lo = -2147483647L - 1, hi = 4294967295L; break;
      default: Fail(it.Where(), "only number items carry a value list");
    }
    for (const auto* run : {&l->second.portrait, &l->second.landscape})
      for (auto& e : *run)
        if (e.stored < lo || e.stored > hi)
          Fail(it.Where(), "list " + it.list + " holds " + std::to_string(e.stored) + ", which the item cannot store");
  }
  for (auto& [name, l] : lists)
    if (!usedLists.count(name)) Fail("lists.txt:" + std::to_string(l.line), "list " + name + " is used by no item");
  const unsigned kLandscape[] = {92, 94, 120, 121};
  for (const Item& it : items) {
    if (it.list.empty()) continue;
    bool wants = std::find(std::begin(kLandscape), std::end(kLandscape), it.id) != std::end(kLandscape);
    if (wants && !lists.at(it.list).hasLandscape) Fail(it.Where(), "needs a list with a landscape run");
  }
}

struct SymbolRow {
  unsigned item;
  unsigned number;
  std::string name;
};

std::vector<SymbolRow> CheckSymbols(std::vector<Item>& items, const std::vector<OtherSymbol>& others,
                                    const std::map<std::string, unsigned>& numbers) {
  std::map<std::string, std::string> seen;  // name -> where
  auto claim = [&](const std::string& name, const std::string& where) {
    if (name.empty()) Fail(where, "empty symbol name");
    // Lookups by name compare at most this many characters.
    if (name.size() > 255) Fail(where, "symbol name longer than 255 characters");
    auto [it, fresh] = seen.emplace(name, where);
    if (!fresh) Fail(where, "symbol " + name + " also named at " + it->second);
    auto n = numbers.find(name);
    if (n == numbers.end()) Fail(where, "symbol " + name + " has no number: append it to symbol_numbers.txt");
    return n->second;
  };
  std::vector<SymbolRow> rows;
  const std::set<unsigned> kUnlinked = {35,  57,  59,  104, 105, 106, 107, 130, 131, 132, 133, 134, 136,
                                        140, 141, 142, 143, 144, 145, 146, 147, 199, 214, 228, 233, 398,
                                        399, 400, 401, 402, 411, 445, 446, 600, 603, 611, 612, 647};
  for (Item& it : items) {
    if (kUnlinked.count(it.id) && !it.symbol.empty()) Fail(it.Where(), "must have no symbol: the fallback table checks it");
    if (it.id >= 616 && it.id <= 646 && it.symbol.empty()) Fail(it.Where(), "needs a symbol");
    if (it.symbol.empty()) continue;
    if (it.symbol.rfind("ZLD_", 0) != 0) Fail(it.Where(), "item symbols begin with ZLD_");
    it.symbolNumber = claim(it.symbol, it.Where());
    rows.push_back({it.id, it.symbolNumber, it.symbol});
  }
  unsigned button = 0, page = 0;
  std::set<unsigned> messageIds;
  for (const OtherSymbol& s : others) {
    std::string where = "symbols.txt:" + std::to_string(s.line);
    unsigned num = claim(s.name, where);
    if (s.kind == "button") {
      if (num != ++button) Fail(where, "buttons are numbered 1-9 in order");
    } else if (s.kind == "page") {
      if (num != 544 + page++) Fail(where, "pages are numbered 544-623 in order");
      if (s.name.rfind("ZLD_", 0) != 0) Fail(where, "page names begin with ZLD_");
    } else if (s.kind == "message") {
      if (num != s.messageId) Fail(where, "a message symbol's number is its message id");
      messageIds.insert(s.messageId);
    } else if (s.name.rfind("ZLD_", 0) != 0) {
      Fail(where, "names begin with ZLD_");
    }
    if (s.kind == "control" && s.itemId) {
      bool found = std::any_of(items.begin(), items.end(), [&](const Item& it) { return it.id == s.itemId; });
      if (!found) Fail(where, "control names unknown item " + std::to_string(s.itemId));
    }
  }
  if (button != 9) Fail("symbols.txt", "expected 9 buttons");
  if (page != 80) Fail("symbols.txt", "expected 80 pages");
  if (messageIds.size() != 62) Fail("symbols.txt", "expected 62 messages with ids 482-543");
  for (auto& [name, num] : numbers) {
    if (!seen.count(name)) Fail("symbol_numbers.txt", "number " + std::to_string(num) + " (" + name + ") names no symbol of the sources");
    if (num > kSymbolCount) Fail("symbol_numbers.txt", "number " + std::to_string(num) + " past " + std::to_string(kSymbolCount));
  }
  if (numbers.size() != kSymbolCount)
    Fail("symbol_numbers.txt", std::to_string(numbers.size()) + " symbols, expected " + std::to_string(kSymbolCount));
  return rows;
}

// ---- Output -----------------------------------------------------------------

std::string Upper(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A stored value as the i32 the rows hold: values above 0x7FFFFFFF are
// written as their two's-complement i32 (a u32 item reads them back unchanged).
std::string I32(long v) {
  if (v > 2147483647L) v -= 4294967296L;
  if (v == -2147483647L - 1) return "-2147483647 - 1";
  return std::to_string(v);
}

std::string Wide(const std::string& s) { return s.empty() ? "nullptr" : "u\"" + s + "\""; }
std::string Narrow(const std::string& s) { return "\"" + s + "\""; }

std::string ListSymbol(const std::string& name) { return "kList" + name; }

struct ValueNameRow {
  unsigned item, symbol;
  unsigned valueId;
  int usable;
  std::string name;
  long stored;
};

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  if (!out) Fail(path, "cannot write");
  out << text;
  if (!out.flush()) Fail(path, "write failed");
}

std::string Descriptor(const Item& it) {
  return "ItemDescriptor(" + std::to_string(it.size) + ", " + std::to_string(it.type) + ", " + std::to_string(it.section) + ")";
}

std::string Hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}

void EmitItemTable(const std::string& path, const std::vector<Item>& items, const std::map<std::string, ValueList>& lists,
                   const std::vector<std::string>& listOrder, std::string* summary) {
  std::ostringstream o;
  o << "// Generated by tools/gen_tables from tools/tables/items.tsv and lists.txt.\n"
       "// Do not edit: change the sources and run gen_tables (a test compares).\n"
       "// clang-format off\n\n";
  unsigned entries = 0, firstRuns = 0;
  for (const std::string& name : listOrder) {
    const ValueList& l = lists.at(name);
    o << "const ItemValueEntry " << ListSymbol(name) << "[] = {\n";
    auto run = [&](const std::vector<Entry>& r) {
      for (auto& e : r) o << "    {" << I32(e.stored) << ", " << (e.valueId == 0xFFFF ? std::string("0xFFFF") : std::to_string(e.valueId)) << ", 0},\n";
      o << "    {0, 0, 0},\n";
      entries += static_cast<unsigned>(r.size());
    };
    run(l.portrait);
    firstRuns += static_cast<unsigned>(l.portrait.size());
    if (l.hasLandscape) run(l.landscape);
    o << "};\n";
  }
  unsigned withList = 0, firstRunEntries = 0;
  for (const Item& it : items)
    if (!it.list.empty()) ++withList, firstRunEntries += static_cast<unsigned>(lists.at(it.list).portrait.size());
  *summary += std::to_string(items.size()) + " items; " + std::to_string(withList) + " items with value lists (" +
              std::to_string(firstRunEntries) + " first-run entries) over " + std::to_string(listOrder.size()) + " lists of " +
              std::to_string(firstRuns) + " first-run and " + std::to_string(entries) + " entries in all; ";
  o << "\nconst ItemDef kItemRows[] = {\n";
  unsigned end3 = 0;
  for (const Item& it : items) {
    if (it.section == 3) end3 = std::max(end3, it.offset + it.size);
    o << "    {" << it.id << ", " << it.symbolNumber << ", " << Descriptor(it) << ", " << it.offset << ", " << it.store << ", "
      << Wide(it.iniSection) << ", " << Wide(it.key) << ", " << (it.list.empty() ? "nullptr" : ListSymbol(it.list)) << ", "
      << it.special << ", " << Hex(it.state) << ", " << Wide(it.name) << "},\n";
  }
  o << "};\n\n";
  o << "constexpr unsigned kItemRowCount = " << items.size() << ";\n";
  o << "constexpr unsigned kItemSection3End = " << end3 << ";\n";
  o << "// clang-format on\n";
  WriteFile(path, o.str());
}

// The common prefix of a bit family's names: the family name of the
// "BF_<family>_<bit>" rows.
std::string FamilyName(const std::vector<const Item*>& cell) {
  std::string p = cell[0]->name;
  for (const Item* it : cell) {
    size_t n = 0;
    while (n < p.size() && n < it->name.size() && p[n] == it->name[n]) ++n;
    p.resize(n);
  }
  return p;
}

void EmitNameTables(const std::string& path, const std::vector<Item>& items, const std::map<std::string, ValueList>& lists,
                    const std::vector<OtherSymbol>& others, const std::vector<SymbolRow>& itemSymbols,
                    const std::map<std::string, unsigned>& numbers, std::string* summary) {
  // Symbols: items in table order, then pages, controls, messages and rules,
  // and the nine buttons last.
  std::vector<SymbolRow> symbols = itemSymbols;
  for (const char* kind : {"page", "control", "message", "rule", "button"})
    for (const OtherSymbol& s : others)
      if (s.kind == kind) symbols.push_back({s.itemId, numbers.at(s.name), s.name});

  // Value names: one per offered entry of an item's first run, named by the
  // item and the stored value (an item without a name, a dialog control's
  // working value, by its symbol without "ZLD_"); the flag items 724-742 get
  // OFF and ON.
  std::vector<ValueNameRow> values;
  std::vector<ValueNameRow> bitNames;
  for (const Item& it : items) {
    const std::string valueStem = !it.name.empty() ? Upper(it.name) : it.symbol.size() > 4 ? Upper(it.symbol.substr(4)) : "";
    if (!it.list.empty() && !valueStem.empty()) {
      for (auto& e : lists.at(it.list).portrait) {
        if (e.valueId == 0xFFFF) continue;
        std::string v = e.stored < 0 ? "M" + std::to_string(-e.stored) : std::to_string(e.stored);
        values.push_back({it.id, it.symbolNumber, e.valueId, 1, valueStem + "_" + v, e.stored});
      }
    }
    if (it.id >= 724 && it.id <= 742) {
      std::string base = Upper(it.symbol.substr(4));
      values.push_back({it.id, it.symbolNumber, 0, 1, base + "_OFF", 0});
      values.push_back({it.id, it.symbolNumber, 1, 1, base + "_ON", 1});
    }
  }
  // Bit-field names: one per named bit item, "BF_<family>_<bit>"; usable
  // when the bit has a model link.
  for (size_t i = 0; i < items.size();) {
    const Item& it = items[i];
    if (!it.IsBit() || it.name.empty()) {
      ++i;
      continue;
    }
    std::vector<const Item*> cell;
    size_t j = i;
    while (j < items.size() && items[j].IsBit() && items[j].section == it.section && items[j].offset == it.offset) cell.push_back(&items[j++]);
    std::string family = FamilyName(cell);
    for (const Item* b : cell)
      bitNames.push_back({b->id, b->symbolNumber, b->Bit(), b->symbolNumber ? 1 : 0, "BF_" + family + "_" + std::to_string(b->Bit()),
                          1L << b->Bit()});
    i = j;
  }
  for (const auto* table : {&values, &bitNames}) {
    std::set<std::string> names;
    for (auto& v : *table)
      if (!names.insert(v.name).second) Fail("name tables", "value name " + v.name + " generated twice");
  }

  std::ostringstream o;
  o << "// Generated by tools/gen_tables from tools/tables (items.tsv, lists.txt,\n"
       "// symbols.txt, symbol_numbers.txt). Do not edit: change the sources and run\n"
       "// gen_tables (a test compares).\n"
       "// clang-format off\n\n";
  o << "const SymbolDef kSymbolRows[] = {\n";
  for (auto& s : symbols) o << "    {" << s.item << ", " << s.number << ", " << Narrow(s.name) << "},\n";
  o << "};\n\n";
  auto valueRows = [&](const char* name, const std::vector<ValueNameRow>& rows) {
    o << "const ValueNameDef " << name << "[] = {\n";
    for (auto& v : rows)
      o << "    {" << v.item << ", " << v.symbol << ", " << v.valueId << ", " << v.usable << ", 0, " << Narrow(v.name) << ", " << I32(v.stored)
        << ", 0},\n";
    o << "};\n\n";
  };
  valueRows("kValueNameRows", values);
  valueRows("kBitFieldRows", bitNames);
  o << "const MessageDef kMessageRows[] = {\n";
  for (const OtherSymbol& s : others)
    if (s.kind == "message") o << "    {" << s.messageId << ", " << s.stringId << ", " << Narrow(s.name) << ", 0},\n";
  o << "};\n\n";
  o << "constexpr unsigned kSymbolRowCount = " << symbols.size() << ";\n";
  o << "constexpr unsigned kValueNameRowCount = " << values.size() << ";\n";
  o << "constexpr unsigned kBitFieldRowCount = " << bitNames.size() << ";\n";
  o << "// clang-format on\n";
  WriteFile(path, o.str());
  *summary += std::to_string(symbols.size()) + " symbols, " + std::to_string(values.size()) + " value names, " +
              std::to_string(bitNames.size()) + " bit-field names";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_tables <tables folder> <output folder>\n");
    return 2;
  }
  std::string in = argv[1], out = argv[2];
  std::vector<std::string> listOrder;
  auto lists = ReadLists(in + "/lists.txt", &listOrder);
  auto items = ReadItems(in + "/items.tsv");
  auto others = ReadSymbols(in + "/symbols.txt");
  auto numbers = ReadNumbers(in + "/symbol_numbers.txt");
  CheckItems(items, lists);
  auto itemSymbols = CheckSymbols(items, others, numbers);
  std::string summary;
  EmitItemTable(out + "/item_table.inc", items, lists, listOrder, &summary);
  EmitNameTables(out + "/name_tables.inc", items, lists, others, itemSymbols, numbers, &summary);
  std::printf("gen_tables: %s\n", summary.c_str());
  return 0;
}
