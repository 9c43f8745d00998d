// Generates the PJL command table (common/model/pjl_commands.inc) from its
// readable source tools/tables/pjl_commands.txt, resolving every setting name
// through tools/tables/items.tsv.
//
// The source is validated whole before anything is written: declared counts
// (table rows, value lists, the nodes of each chain, the entries of each
// list), names that resolve to items, references to chains and lists that
// exist, no definition left unused, row flags that agree with the row's
// form, no two rows with one name or one setting. A failure names the file,
// the line and what is wrong, and the tool exits non-zero without output.
//
//   gen_pjl <tables folder> <output folder>
//
// Run it after editing the source and check the .inc file in; a test runs it
// again into a temporary folder and compares byte for byte.
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../gen_kit/source_lines.h"

namespace {

using gen::fail;
using gen::readSource;
using gen::SourceLine;

std::string g_file;  // the command source, for refusals

[[noreturn]] void refuse(int line, const std::string& why) { fail(g_file, line, why); }

// ---- Words -------------------------------------------------------------------

// Splits a line on blanks; a double-quoted text stays one word, quotes kept,
// so texts and names cannot be mistaken for each other.
std::vector<std::string> words(int line, const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    if (text[i] == '#') break;  // a comment after the data
    size_t start = i;
    if (text[i] == '"') {
      size_t close = text.find('"', i + 1);
      if (close == std::string::npos) refuse(line, "unterminated text");
      i = close + 1;
    } else {
      while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    }
    out.push_back(text.substr(start, i - start));
  }
  return out;
}

bool isQuoted(const std::string& w) { return w.size() >= 2 && w.front() == '"' && w.back() == '"'; }

// The text inside quotes: printable ASCII without quote or backslash, so it
// can be written into a C string as it is.
std::string unquote(int line, const std::string& w) {
  if (!isQuoted(w)) refuse(line, "want a quoted text, have " + w);
  std::string t = w.substr(1, w.size() - 2);
  if (t.empty()) refuse(line, "empty text");
  for (char c : t)
    if (c < 0x20 || c > 0x7E || c == '\\') refuse(line, "text " + w + " has a character a C string cannot carry");
  return t;
}

long number(int line, const std::string& w, long lo, long hi) {
  if (w.empty()) refuse(line, "missing number");
  char* end = nullptr;
  long v = std::strtol(w.c_str(), &end, 0);
  if (*end != '\0') refuse(line, "not a number: " + w);
  if (v < lo || v > hi) refuse(line, "out of range: " + w);
  return v;
}

// Chain and list names become parts of C identifiers.
std::string ident(int line, const std::string& w) {
  if (w.empty() || !std::isalpha(static_cast<unsigned char>(w[0]))) refuse(line, "bad name: " + w);
  for (char c : w)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') refuse(line, "bad name: " + w);
  return w;
}

// ---- Items -------------------------------------------------------------------

std::map<std::string, long> readItems(const std::string& dir) {
  const std::string file = dir + "/items.tsv";
  std::map<std::string, long> ids;
  for (const SourceLine& l : readSource(file)) {
    size_t tab1 = l.text.find('\t');
    size_t tab2 = tab1 == std::string::npos ? tab1 : l.text.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) fail(file, l.number, "want: id name ...");
    const std::string idText = l.text.substr(0, tab1);
    char* end = nullptr;
    long id = std::strtol(idText.c_str(), &end, 10);
    if (idText.empty() || *end != '\0' || id <= 0 || id > 0xFFFF) fail(file, l.number, "bad item id");
    ids[l.text.substr(tab1 + 1, tab2 - tab1 - 1)] = id;
  }
  if (ids.empty()) fail(file, 0, "no items");
  return ids;
}

// ---- The source --------------------------------------------------------------

struct Node {
  int line;
  std::string setting;
  long id;
  long value;
  unsigned link;
};
struct Chain {
  std::string name;
  int line;
  size_t declared;
  std::vector<Node> nodes;
  bool used = false;
};
struct Entry {
  int line;
  std::string text;
  long value;
  unsigned flags;
  std::string set, cond;
};
struct List {
  std::string name;
  int line;
  size_t declared;
  std::vector<Entry> entries;
  bool used = false;
};
struct Row {
  int line;
  std::string name;
  std::string positionName;  // empty for a literal position
  long position;
  unsigned kind;
  unsigned type;
  unsigned flags;
  std::string values, numeric, set, cond;
};

enum : unsigned {
  kList = 0x1,
  kNode = 0x2,
  kTrial = 0x8,
  kForceFeed = 0x100,
  kPunchEdge = 0x200,
  kPunchHole = 0x400,
  kBindingEdge = 0x800,
  kBooklet = 0x1000,
  kPseudo = 0x10000,
  kPseudoParts = kForceFeed | kPunchEdge | kPunchHole | kBindingEdge | kBooklet,
};

struct Source {
  int tableLine = 0;
  long header = 0, rows = 0, lists = 0;
  std::vector<Chain> chains;  // in source order
  std::vector<List> valueLists;
  std::vector<Row> rowList;
  std::map<std::string, size_t> chainAt, listAt;
};

long settingId(const std::map<std::string, long>& items, int line, const std::string& name) {
  auto it = items.find(name);
  if (it == items.end()) refuse(line, "unknown setting \"" + name + "\"");
  return it->second;
}

unsigned formFlags(int line, const std::string& w) {
  static const std::map<std::string, unsigned> kWords = {
      {"list", kList},           {"node", kNode},           {"trial", kTrial},
      {"forcefeed", kForceFeed}, {"punch-edge", kPunchEdge}, {"punch-hole", kPunchHole},
      {"binding-edge", kBindingEdge}, {"booklet", kBooklet}, {"pseudo", kPseudo}};
  unsigned flags = 0;
  size_t start = 0;
  while (start <= w.size()) {
    size_t plus = w.find('+', start);
    std::string part = w.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    auto it = kWords.find(part);
    if (it == kWords.end()) refuse(line, "unknown form word \"" + part + "\"");
    if (flags & it->second) refuse(line, "form word \"" + part + "\" twice");
    flags |= it->second;
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  return flags;
}

unsigned kindMask(int line, const std::string& w) {
  unsigned kind = 0;
  for (char c : w) {
    unsigned bit = c == 'J' ? 0x1 : c == 'O' ? 0x2 : c == 'V' ? 0x4 : 0;
    if (bit == 0 || (kind & bit)) refuse(line, "bad kind " + w + " (letters J, O, V, each once)");
    kind |= bit;
  }
  if (kind == 0) refuse(line, "missing kind");
  return kind;
}

unsigned valueType(int line, const std::string& w) {
  if (w == "list") return 1;
  if (w == "twostate") return 4;
  if (w == "number") return 8;
  if (w == "string") return 16;
  refuse(line, "unknown value type " + w);
}

// Reads "KEY NAME" pairs after the fixed words of a line into `slots`.
void options(int line, const std::vector<std::string>& w, size_t from,
             const std::map<std::string, std::string*>& slots) {
  for (size_t i = from; i < w.size(); i += 2) {
    auto it = slots.find(w[i]);
    if (it == slots.end()) refuse(line, "unexpected word " + w[i]);
    if (i + 1 >= w.size()) refuse(line, w[i] + " wants a name");
    if (!it->second->empty()) refuse(line, w[i] + " given twice");
    *it->second = ident(line, w[i + 1]);
  }
}

Source parse(const std::string& file, const std::map<std::string, long>& items) {
  Source s;
  // The block whose lines are being read: a chain or a list, with its count.
  Chain* chain = nullptr;
  List* list = nullptr;
  auto closeBlock = [&](int line) {
    if (chain && chain->nodes.size() != chain->declared)
      refuse(line, "chain " + chain->name + " declares " + std::to_string(chain->declared) + " nodes, has " +
                       std::to_string(chain->nodes.size()));
    if (list && list->entries.size() != list->declared)
      refuse(line, "list " + list->name + " declares " + std::to_string(list->declared) + " entries, has " +
                       std::to_string(list->entries.size()));
    chain = nullptr;
    list = nullptr;
  };
  int lastLine = 0;
  for (const SourceLine& l : readSource(file)) {
    const int n = l.number;
    lastLine = n;
    std::vector<std::string> w = words(n, l.text);
    if (w.empty()) continue;
    const std::string& key = w[0];
    if (key == "table" || key == "chain" || key == "list" || key == "row") closeBlock(n);

    if (key == "table") {
      if (s.tableLine) refuse(n, "second table line");
      if (w.size() != 7 || w[1] != "header" || w[3] != "rows" || w[5] != "lists")
        refuse(n, "want: table header H rows R lists L");
      s.tableLine = n;
      s.header = number(n, w[2], 1, 1000);
      s.rows = number(n, w[4], 1, 1000);
      s.lists = number(n, w[6], 0, 1000);
      if (s.header > s.rows) refuse(n, "the header counts more rows than the table holds");
    } else if (key == "chain" || key == "list") {
      if (w.size() != 3) refuse(n, "want: " + key + " NAME COUNT");
      std::string name = ident(n, w[1]);
      size_t count = static_cast<size_t>(number(n, w[2], 1, 1000));
      if (key == "chain") {
        if (s.chainAt.count(name)) refuse(n, "chain " + name + " defined twice");
        s.chainAt[name] = s.chains.size();
        s.chains.push_back({name, n, count, {}});
        chain = &s.chains.back();
      } else {
        if (s.listAt.count(name)) refuse(n, "list " + name + " defined twice");
        s.listAt[name] = s.valueLists.size();
        s.valueLists.push_back({name, n, count, {}});
        list = &s.valueLists.back();
      }
    } else if (key == "row") {
      if (w.size() < 7) refuse(n, "want: row INDEX \"NAME\" POSITION KIND TYPE FORM ...");
      long index = number(n, w[1], 0, 1000);
      if (index != static_cast<long>(s.rowList.size()))
        refuse(n, "row " + w[1] + " out of order (expected " + std::to_string(s.rowList.size()) + ")");
      Row r{};
      r.line = n;
      r.name = unquote(n, w[2]);
      if (std::isdigit(static_cast<unsigned char>(w[3][0]))) {
        r.position = number(n, w[3], 0, 0xFFFF);
      } else {
        r.positionName = w[3];
        r.position = settingId(items, n, w[3]);
      }
      r.kind = kindMask(n, w[4]);
      r.type = valueType(n, w[5]);
      r.flags = formFlags(n, w[6]);
      options(n, w, 7, {{"values", &r.values}, {"numeric", &r.numeric}, {"set", &r.set}, {"if", &r.cond}});
      s.rowList.push_back(r);
    } else if (chain) {
      if (chain->nodes.size() == chain->declared)
        refuse(n, "chain " + chain->name + " has more than the " + std::to_string(chain->declared) +
                      " nodes it declares");
      if ((w.size() != 3 && w.size() != 4) || w[1] != "=") refuse(n, "want: SETTING = VALUE [and|within]");
      Node node{n, w[0], settingId(items, n, w[0]), number(n, w[2], INT32_MIN, INT32_MAX), 0};
      if (w.size() == 4) {
        if (w[3] == "and")
          node.link = 1;
        else if (w[3] == "within")
          node.link = 2;
        else
          refuse(n, "unknown link word " + w[3]);
      }
      chain->nodes.push_back(node);
    } else if (list) {
      if (list->entries.size() == list->declared)
        refuse(n, "list " + list->name + " has more than the " + std::to_string(list->declared) +
                      " entries it declares");
      if (w.size() < 2) refuse(n, "want: \"TEXT\" VALUE [off] [alt] [set CHAIN] [if CHAIN]");
      Entry e{n, unquote(n, w[0]), number(n, w[1], INT32_MIN, INT32_MAX), 0, {}, {}};
      size_t i = 2;
      for (; i < w.size() && (w[i] == "off" || w[i] == "alt"); ++i) {
        unsigned bit = w[i] == "off" ? 0x1 : 0x10;
        if (e.flags & bit) refuse(n, w[i] + " given twice");
        e.flags |= bit;
      }
      options(n, w, i, {{"set", &e.set}, {"if", &e.cond}});
      list->entries.push_back(e);
    } else {
      refuse(n, "line outside a chain or list: " + key);
    }
  }
  closeBlock(lastLine + 1);
  if (!s.tableLine) refuse(0, "no table line");
  return s;
}

// ---- Cross-references --------------------------------------------------------

Chain& useChain(Source& s, int line, const std::string& name) {
  auto it = s.chainAt.find(name);
  if (it == s.chainAt.end()) refuse(line, "chain " + name + " is not defined");
  Chain& c = s.chains[it->second];
  c.used = true;
  return c;
}

// Extra-settings chains carry settings and values only.
void useExtra(Source& s, int line, const std::string& name) {
  if (name.empty()) return;
  Chain& c = useChain(s, line, name);
  for (const Node& node : c.nodes)
    if (node.link != 0)
      refuse(line, "chain " + name + " sets settings and cannot carry links (line " + std::to_string(node.line) + ")");
}

void useCondition(Source& s, int line, const std::string& name) {
  if (!name.empty()) useChain(s, line, name);
}

void validate(Source& s) {
  for (List& l : s.valueLists) {
    int offs = 0;
    for (const Entry& e : l.entries) {
      if (e.flags & 0x1) ++offs;
      useExtra(s, e.line, e.set);
      useCondition(s, e.line, e.cond);
    }
    if (offs > 1) refuse(l.line, "list " + l.name + " has more than one off entry");
  }
  std::set<std::string> names;
  std::set<long> positions;
  for (const Row& r : s.rowList) {
    const int n = r.line;
    if (!names.insert(r.name).second) refuse(n, "command \"" + r.name + "\" used twice");
    if (r.position != 0 && !positions.insert(r.position).second)
      refuse(n, "position " + std::to_string(r.position) + " used by an earlier row");
    if (r.positionName.empty() && !(r.flags & kPseudo))
      refuse(n, "a numeric position belongs to a pseudo row; name the setting");
    if ((r.flags & kList) && (r.flags & kNode)) refuse(n, "a row is either list or node");
    if ((r.flags & kPseudo) && std::popcount(r.flags & kPseudoParts) != 1)
      refuse(n, "a pseudo row names exactly one of forcefeed, punch-edge, punch-hole, binding-edge, booklet");
    if (!(r.flags & kPseudo) && (r.flags & kPseudoParts)) refuse(n, "the command part needs pseudo");
    if ((r.flags & kList) && r.values.empty()) refuse(n, "a list row needs values");
    if (!(r.flags & kList) && !r.values.empty()) refuse(n, "values belong to list rows");
    if ((r.flags & kList) && r.type != 1) refuse(n, "a list row has value type list");
    if (!r.numeric.empty() && !(r.flags & kNode)) refuse(n, "a numeric record belongs to a node row");
    if (!r.values.empty()) {
      auto it = s.listAt.find(r.values);
      if (it == s.listAt.end()) refuse(n, "list " + r.values + " is not defined");
      s.valueLists[it->second].used = true;
    }
    useCondition(s, n, r.numeric);
    useExtra(s, n, r.set);
    useCondition(s, n, r.cond);
  }
  for (const Chain& c : s.chains)
    if (!c.used) refuse(c.line, "chain " + c.name + " is never used");
  for (const List& l : s.valueLists)
    if (!l.used) refuse(l.line, "list " + l.name + " is never used");
  if (static_cast<long>(s.rowList.size()) != s.rows)
    refuse(s.tableLine, "the table declares " + std::to_string(s.rows) + " rows, the source has " +
                            std::to_string(s.rowList.size()));
  if (static_cast<long>(s.valueLists.size()) != s.lists)
    refuse(s.tableLine, "the table declares " + std::to_string(s.lists) + " lists, the source has " +
                            std::to_string(s.valueLists.size()));
}

// ---- Output ------------------------------------------------------------------

std::string chainRef(const std::string& name) { return name.empty() ? "nullptr" : "kChain_" + name; }

std::string hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

std::string render(const Source& s) {
  std::string out =
      "// clang-format off\n"
      "// Generated by tools/gen_pjl from tools/tables/pjl_commands.txt; do not edit.\n"
      "constexpr uint32_t kPjlHeaderCount = " + std::to_string(s.header) + ";\n"
      "constexpr uint32_t kPjlRowCount = " + std::to_string(s.rows) + ";\n"
      "constexpr uint32_t kPjlListCount = " + std::to_string(s.lists) + ";\n"
      "\n// Setting chains {next, link, setting, value}.\n";
  char buf[160];
  for (const Chain& c : s.chains) {
    out += "const PjlChainNode kChain_" + c.name + "[" + std::to_string(c.nodes.size()) + "] = {\n";
    for (size_t i = 0; i < c.nodes.size(); ++i) {
      const Node& node = c.nodes[i];
      std::string next = i + 1 < c.nodes.size() ? "&kChain_" + c.name + "[" + std::to_string(i + 1) + "]" : "nullptr";
      std::snprintf(buf, sizeof buf, "  {%s, %u, %ld, %ld},  // %s\n", next.c_str(), node.link, node.id, node.value,
                    node.setting.c_str());
      out += buf;
    }
    out += "};\n";
  }
  out += "\n// Value lists {flags, value, text, alternative name, extra settings, condition, lines}.\n";
  for (const List& l : s.valueLists) {
    out += "const PjlValueDef kEntries_" + l.name + "[" + std::to_string(l.entries.size()) + "] = {\n";
    for (const Entry& e : l.entries)
      out += "  {" + hex(e.flags) + ", " + std::to_string(e.value) + ", \"" + e.text + "\", nullptr, " +
             chainRef(e.set) + ", " + chainRef(e.cond) + ", nullptr},\n";
    out += "};\n";
    out += "const PjlValueList kList_" + l.name + " = {" + std::to_string(l.entries.size()) + ", kEntries_" + l.name +
           "};\n";
  }
  // One numeric record per condition, shared by the rows that name it.
  std::set<std::string> numeric;
  for (const Row& r : s.rowList)
    if (!r.numeric.empty() && numeric.insert(r.numeric).second) {
      if (numeric.size() == 1) out += "\n// Numeric records {{0, NULL}, condition}.\n";
      out += "const PjlNumericRecord kNumeric_" + r.numeric + " = {{0, nullptr}, kChain_" + r.numeric + "};\n";
    }
  out += "\n// Rows {position, variant key, flags, kind, value type, name, extra settings, values, condition}.\n";
  out += "const PjlCommandDef kPjlRows[" + std::to_string(s.rowList.size()) + "] = {\n";
  for (size_t i = 0; i < s.rowList.size(); ++i) {
    const Row& r = s.rowList[i];
    std::string values = !r.values.empty() ? "&kList_" + r.values
                         : !r.numeric.empty() ? "&kNumeric_" + r.numeric + ".list"
                                              : "nullptr";
    std::snprintf(buf, sizeof buf, "  /* %2zu */ {%ld, 0, %s, %s, %u, \"%s\", ", i, r.position, hex(r.flags).c_str(),
                  hex(r.kind).c_str(), r.type, r.name.c_str());
    out += buf;
    out += chainRef(r.set) + ", " + values + ", " + chainRef(r.cond) + "},";
    if (!r.positionName.empty()) out += "  // " + r.positionName;
    out += "\n";
  }
  out += "};\n// clang-format on\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  gen::g_tool = "gen_pjl";
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_pjl <tables folder> <output folder>\n");
    return 2;
  }
  const std::string in = argv[1], outDir = argv[2];
  std::map<std::string, long> items = readItems(in);
  g_file = in + "/pjl_commands.txt";
  Source s = parse(g_file, items);
  validate(s);
  gen::writeFile(outDir + "/pjl_commands.inc", render(s));
  return 0;
}
