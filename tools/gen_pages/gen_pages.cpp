// gen_pages: the page table, the control arrays and the dialog templates of
// the user interface from one readable source.
//
//   gen_pages TABLES_DIR RESOURCES_DIR INC_DIR [RC_DIR]
//   gen_pages TABLES_DIR OUT_DIR        (the hand-written script beside the tables)
//
// Reads TABLES_DIR/pages.txt (the pages and their controls),
// TABLES_DIR/symbol_numbers.txt (the symbol numbering), summary_lists.txt (the
// settings summary's rows and labels), the value lists of
// TABLES_DIR/items.tsv and lists.txt and the string ids of the hand-written
// RESOURCES_DIR/zelt-us.rc; checks every cross-reference and writes
// INC_DIR/page_tables.inc (the static rows), RC_DIR/zelt-pages.rc (one
// DIALOGEX per page) and RC_DIR/zelt-values.rc (the texts of the value ids
// the hand-written strings leave out); RC_DIR defaults to INC_DIR.
// It stops at the first row it dislikes and names it; nothing is written
// then. docs/dialog-tables.md describes the source and the layout rule.
#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../gen_kit/source_lines.h"

namespace {

using gen::fail;

// The control kinds in table order.
const int kKinds[] = {1,  2,  3,  4,  5,  6,  21, 24, 22, 41, 42, 43, 44, 45, 46, 47, 48,
                      49, 50, 61, 62, 63, 23, 64, 65, 81, 82, 83, 84, 85, 101, 102, 104, 105};
const int kPageCount = 80;
const int kControlTotal = 1449;
const int kFirstPageSymbol = 544;

bool isKind(int k) { return std::find(std::begin(kKinds), std::end(kKinds), k) != std::end(kKinds); }

// Kinds that only caption another control.
bool isLabelKind(int k) {
  return k == 1 || k == 5 || k == 6 || k == 44 || k == 45 || k == 46 || k == 64 || k == 65 || k == 83 || k == 101 ||
         k == 102;
}

struct Control {
  int line = 0;
  int id = 0, kind = 0;
  std::string symbol;  // "-" the page's own
  long help = 0, tip = 0, restr = 0, link = 0, cmd = 0, lockString = 0, lockBit = 0;
  bool helpGiven = false;  // help= names it (0: none); else the help-id rule gives it
  unsigned long flags = 0;
  std::string data;  // kind-data record text
  std::string text;  // template text; "#N" a string id
  bool hasText = false;
  int at[4] = {0, 0, 0, 0};
  bool hasAt = false;
  int look = 0;  // the kind whose template the control takes; 0 its own
  std::string view;  // "listview", "ownerdraw", "password" or "" (the kind's own window)
};

// The kind a control's template and place are made for.
int lookOf(const Control& c) { return c.look ? c.look : c.kind; }

struct Page {
  int line = 0;
  int id = 0;
  std::string name;
  unsigned long flags = 0;
  long help = 0;
  int count = 0;
  std::string caption;
  bool handTemplate = false;
  std::vector<Control> controls;
};

std::string g_file;

long number(const std::string& text, int line, const std::string& what) {
  if (text.empty()) fail(g_file, line, what + ": empty number");
  size_t used = 0;
  long v = 0;
  try {
    v = std::stol(text, &used, 0);
  } catch (...) {
    used = 0;
  }
  if (used != text.size()) fail(g_file, line, what + ": not a number: " + text);
  return v;
}

long u16(const std::string& text, int line, const std::string& what) {
  long v = number(text, line, what);
  if (v < 0 || v > 0xFFFF) fail(g_file, line, what + " out of 0-65535: " + text);
  return v;
}

// Splits a line into words; a quoted value (key="a b") stays one word with
// its quotes removed and "" read as one quote.
std::vector<std::string> words(const std::string& text, int line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    std::string w;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
      if (text[i] == '"') {
        ++i;
        while (true) {
          if (i >= text.size()) fail(g_file, line, "unterminated text");
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              w += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          w += text[i++];
        }
      } else {
        w += text[i++];
      }
    }
    out.push_back(w);
  }
  return out;
}

std::map<std::string, int> readSymbols(const std::string& path) {
  std::map<std::string, int> numbers;
  for (const auto& l : gen::readSource(path)) {
    auto t = gen::tokens(l.text);
    if (t.size() != 2) fail(path, l.number, "expected NUMBER NAME");
    numbers[t[1]] = static_cast<int>(number(t[0], l.number, "symbol number"));
  }
  return numbers;
}

std::vector<Page> readPages(const std::string& path, const std::map<std::string, int>& symbols) {
  g_file = path;
  std::vector<Page> pages;
  for (const auto& l : gen::readSource(path)) {
    auto w = words(l.text, l.number);
    if (w[0] == "page") {
      if (w.size() < 3) fail(path, l.number, "expected page ID NAME ...");
      Page p;
      p.line = l.number;
      p.id = static_cast<int>(u16(w[1], l.number, "page id"));
      p.name = w[2];
      for (size_t i = 3; i < w.size(); ++i) {
        size_t eq = w[i].find('=');
        std::string key = w[i].substr(0, eq), value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
        if (key == "flags") p.flags = static_cast<unsigned long>(u16(value, l.number, "page flags"));
        else if (key == "help") p.help = u16(value, l.number, "page help id");
        else if (key == "controls") p.count = static_cast<int>(u16(value, l.number, "control count"));
        else if (key == "caption") p.caption = value;
        else if (key == "template" && value == "hand") p.handTemplate = true;
        else fail(path, l.number, "unknown page field: " + w[i]);
      }
      for (const Page& q : pages)
        if (q.id == p.id) fail(path, l.number, "page " + w[1] + " twice");
      auto s = symbols.find(p.name);
      if (s == symbols.end()) fail(path, l.number, "page name is no symbol: " + p.name);
      if (s->second != kFirstPageSymbol + static_cast<int>(pages.size()))
        fail(path, l.number, "page " + p.name + " out of the symbol order (symbol " + std::to_string(s->second) + ")");
      pages.push_back(p);
      continue;
    }
    if (pages.empty()) fail(path, l.number, "a control before the first page");
    if (w.size() < 3) fail(path, l.number, "expected ID KIND SYMBOL ...");
    Page& p = pages.back();
    Control c;
    c.line = l.number;
    c.id = static_cast<int>(u16(w[0], l.number, "control id"));
    c.kind = static_cast<int>(u16(w[1], l.number, "kind"));
    if (!isKind(c.kind)) fail(path, l.number, "kind " + w[1] + " is not in the kind table");
    c.symbol = w[2];
    if (c.symbol != "-" && !symbols.count(c.symbol)) fail(path, l.number, "unknown symbol " + c.symbol);
    for (const Control& o : p.controls)
      if (o.id == c.id) fail(path, l.number, "control " + w[0] + " twice on page " + std::to_string(p.id));
    for (size_t i = 3; i < w.size(); ++i) {
      size_t eq = w[i].find('=');
      if (eq == std::string::npos) fail(path, l.number, "expected KEY=VALUE: " + w[i]);
      std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
      if (key == "help") {
        c.help = u16(value, l.number, "help id");
        c.helpGiven = true;
      } else if (key == "tip") c.tip = u16(value, l.number, "tooltip");
      else if (key == "restr") c.restr = u16(value, l.number, "restriction");
      else if (key == "link") c.link = u16(value, l.number, "link");
      else if (key == "cmd") c.cmd = u16(value, l.number, "command");
      else if (key == "look") {
        c.look = static_cast<int>(number(value, l.number, "look"));
        if (!isKind(c.look)) fail(path, l.number, "look is not a kind: " + value);
      }
      else if (key == "flags") c.flags = static_cast<unsigned long>(number(value, l.number, "flags"));
      else if (key == "lock") {
        size_t slash = value.find('/');
        if (slash == std::string::npos) fail(path, l.number, "lock is STRING/BIT");
        c.lockString = u16(value.substr(0, slash), l.number, "lock string");
        c.lockBit = u16(value.substr(slash + 1), l.number, "lock bit");
        if (c.lockBit && (c.lockBit < 10419 || c.lockBit > 10425))
          fail(path, l.number, "lock bit outside 10419-10425");
      } else if (key == "data") c.data = value;
      else if (key == "view") {
        if (value != "listview" && value != "ownerdraw" && value != "password")
          fail(path, l.number, "view is listview, ownerdraw or password");
        if (value == "password" && (c.kind < 61 || c.kind > 63)) fail(path, l.number, "view=password needs an edit");
        c.view = value;
      }
      else if (key == "text") {
        c.text = value;
        c.hasText = true;
      } else if (key == "at") {
        int n = 0;
        size_t from = 0;
        while (n < 4) {
          size_t comma = value.find(',', from);
          c.at[n++] = static_cast<int>(number(value.substr(from, comma - from), l.number, "at"));
          if (comma == std::string::npos) break;
          from = comma + 1;
        }
        if (n != 4) fail(path, l.number, "at is X,Y,CX,CY");
        c.hasAt = true;
      } else fail(path, l.number, "unknown control field: " + key);
    }
    p.controls.push_back(c);
  }
  // Whole-table checks.
  if (static_cast<int>(pages.size()) != kPageCount) fail(path, 0, "expected 80 pages");
  int total = 0;
  for (const Page& p : pages) {
    if (static_cast<int>(p.controls.size()) != p.count)
      fail(path, p.line, "page " + std::to_string(p.id) + " has " + std::to_string(p.controls.size()) +
                             " controls, its row says " + std::to_string(p.count));
    total += p.count;
    for (const Control& c : p.controls) {
      if (!c.link) continue;
      bool found = false;
      for (const Control& o : p.controls) found = found || o.id == c.link;
      if (!found) fail(path, c.line, "link " + std::to_string(c.link) + " is not on the page");
    }
  }
  if (total != kControlTotal) fail(path, 0, "expected 1449 controls, found " + std::to_string(total));
  return pages;
}

// ---- help ids: every one names a topic of help_topics.txt ----

const int kHelpIdRows = 921;
// Page help ids (a topic file's top); the control ids of a topic lie below.
const long kFirstPageHelpId = 20000, kFirstControlHelpId = 10101;

// Gives each control the help-id rule leaves open its id (docs/dialog-tables.md):
// a page's rows take, in order, the control help ids of the page's topic
// file that the page does not name already, then the page's own id (its
// topic's top); rows that take input first, then group boxes and captions,
// page by page in table order, until the table's 921. A page or given id
// that names no topic is refused.
void assignHelpIds(std::vector<Page>& pages, const std::string& path) {
  std::map<long, size_t> lineOf;              // help id -> topic file (line order)
  std::vector<std::vector<long>> controlIds;  // per topic file, ascending
  const std::string pagesFile = g_file;
  g_file = path;
  for (const auto& l : gen::readSource(path)) {
    size_t colon = l.text.find(':');
    if (colon == std::string::npos) fail(path, l.number, "want: folder/topic.htm: ids");
    std::vector<long> ids;
    for (std::string t : gen::tokens(l.text.substr(colon + 1))) {
      if (!t.empty() && t.back() == '!') continue;  // a kept repeat of an earlier row
      size_t dash = t.find('-');
      long first = number(t.substr(0, dash), l.number, "help id");
      long last = dash == std::string::npos ? first : number(t.substr(dash + 1), l.number, "help id");
      for (long id = first; id <= last; ++id) {
        lineOf.emplace(id, controlIds.size());
        if (id >= kFirstControlHelpId && id < kFirstPageHelpId) ids.push_back(id);
      }
    }
    std::sort(ids.begin(), ids.end());
    controlIds.push_back(ids);
  }
  g_file = pagesFile;
  int total = 0;
  for (const Page& p : pages) {
    if (p.help && !lineOf.count(p.help))
      fail(g_file, p.line, "page help id " + std::to_string(p.help) + " names no topic of help_topics.txt");
    for (const Control& c : p.controls) {
      if (c.helpGiven && c.help && !lineOf.count(c.help))
        fail(g_file, c.line, "help id " + std::to_string(c.help) + " names no topic of help_topics.txt");
      total += c.helpGiven && c.help;
    }
  }
  std::map<int, size_t> next;  // per page, the next of its topic's control ids
  auto take = [&](const Page& p) -> long {
    const std::vector<long>& ids = controlIds[lineOf.at(p.help)];
    size_t& at = next[p.id];
    for (; at < ids.size(); ++at) {
      bool named = false;
      for (const Control& c : p.controls) named = named || (c.helpGiven && c.help == ids[at]);
      if (!named) return ids[at++];
    }
    return p.help;
  };
  for (int pass = 0; pass < 2; ++pass)
    for (Page& p : pages) {
      if (!p.help) continue;
      for (Control& c : p.controls) {
        if (c.helpGiven || total == kHelpIdRows) continue;
        const bool caption = isLabelKind(c.kind) || c.kind == 4;
        if (caption != (pass == 1)) continue;
        c.help = take(p);
        ++total;
      }
    }
  if (total != kHelpIdRows)
    fail(g_file, 0, "the help-id rule gives " + std::to_string(total) + " help ids, the table holds " +
                        std::to_string(kHelpIdRows));
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t from = 0;
  while (true) {
    size_t at = s.find(sep, from);
    out.push_back(s.substr(from, at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return out;
}

// The setting items' names, symbols and value lists (items.tsv).
struct ItemRow {
  std::string name;  // "-" for a working value without one
  std::string list;  // "-" for none
  std::string symbol;
};

// ---- summary_lists.txt: the settings summary's rows and label texts ----

struct SummaryRowSource {
  long label = 0;
  int switchSymbol = 0, valueSymbol = 0;
};

struct SummaryListSource {
  std::string name;
  int line = 0, page = 0, control = 0;
  std::vector<SummaryRowSource> rows;
  bool used = false;  // a status record took it
};

struct SummarySource {
  std::string file;
  std::vector<SummaryListSource> lists;
  std::map<long, std::string> labels;
};

SummarySource g_summary;

// The symbol number of a setting named by item name (its control symbol)
// or by a symbol that names an item.
int summarySymbol(const std::string& name, int line, const std::map<std::string, int>& symbols,
                  const std::vector<ItemRow>& items);

void readSummary(const std::string& path, const std::vector<Page>& pages, const std::map<std::string, int>& symbols,
                 const std::vector<ItemRow>& items) {
  const std::string kept = g_file;
  g_file = path;
  g_summary.file = path;
  for (const auto& l : gen::readSource(path)) {
    auto w = words(l.text, l.number);
    // A trailing "# ..." comments the line.
    for (size_t i = 1; i < w.size(); ++i)
      if (!w[i].empty() && w[i][0] == '#') {
        w.resize(i);
        break;
      }
    const std::string& what = w[0];
    if (what == "list") {
      if (w.size() != 4) fail(path, l.number, "expected list NAME PAGE CONTROL");
      SummaryListSource list;
      list.name = w[1];
      list.line = l.number;
      list.page = static_cast<int>(u16(w[2], l.number, "page id"));
      list.control = static_cast<int>(u16(w[3], l.number, "control id"));
      const Page* page = nullptr;
      for (const Page& p : pages)
        if (p.id == list.page) page = &p;
      if (!page) fail(path, l.number, "no page " + w[2]);
      bool found = false;
      for (const Control& c : page->controls) found = found || c.id == list.control;
      if (!found) fail(path, l.number, "no control " + w[3] + " on page " + w[2]);
      for (const SummaryListSource& o : g_summary.lists)
        if (o.name == list.name || (o.page == list.page && o.control == list.control))
          fail(path, l.number, "list " + list.name + " twice");
      g_summary.lists.push_back(list);
    } else if (what == "row" || what == "from") {
      if (g_summary.lists.empty()) fail(path, l.number, what + " before any list");
      SummaryListSource& list = g_summary.lists.back();
      if (what == "row") {
        // row LABEL [SWITCH /] [VALUE]
        if (w.size() < 2 || w.size() > 5) fail(path, l.number, "expected row LABEL [SWITCH /] [VALUE]");
        SummaryRowSource r;
        r.label = u16(w[1], l.number, "label");
        if (r.label == 0) fail(path, l.number, "label 0");
        if (w.size() >= 4 && w[3] == "/") {
          r.switchSymbol = summarySymbol(w[2], l.number, symbols, items);
          if (w.size() == 5) r.valueSymbol = summarySymbol(w[4], l.number, symbols, items);
        } else if (w.size() == 3) {
          r.valueSymbol = summarySymbol(w[2], l.number, symbols, items);
        } else if (w.size() != 2) {
          fail(path, l.number, "expected row LABEL [SWITCH /] [VALUE]");
        }
        list.rows.push_back(r);
      } else {
        // from LIST A[-B] ...
        if (w.size() < 3) fail(path, l.number, "expected from LIST A[-B] ...");
        const SummaryListSource* from = nullptr;
        for (const SummaryListSource& o : g_summary.lists)
          if (o.name == w[1] && &o != &list) from = &o;
        if (!from) fail(path, l.number, "no earlier list " + w[1]);
        for (size_t i = 2; i < w.size(); ++i) {
          auto ab = split(w[i], '-');
          if (ab.size() > 2) fail(path, l.number, "not a row range: " + w[i]);
          long a = number(ab[0], l.number, "row"), b = ab.size() > 1 ? number(ab[1], l.number, "row") : a;
          if (a < 1 || b < a || b > static_cast<long>(from->rows.size()))
            fail(path, l.number, "rows " + w[i] + " are not in list " + w[1] + " (" +
                                     std::to_string(from->rows.size()) + " rows)");
          for (long k = a; k <= b; ++k) list.rows.push_back(from->rows[static_cast<size_t>(k - 1)]);
        }
      }
    } else if (what == "label" || what == "string") {
      if (w.size() != 3) fail(path, l.number, "expected " + what + " ID \"TEXT\"");
      long id = u16(w[1], l.number, what + " id");
      if (!g_summary.labels.emplace(id, w[2]).second) fail(path, l.number, what + " " + w[1] + " twice");
    } else {
      fail(path, l.number, "unknown line: " + what);
    }
  }
  for (const SummaryListSource& list : g_summary.lists)
    if (list.rows.empty()) fail(path, list.line, "list " + list.name + " has no rows");
  g_file = kept;
}

// ---- page_tables.inc ----

struct Emitted {
  std::string records;  // the kind-data records
  std::string name;     // the record's C++ name, empty for none
};

Emitted kindData(const Page& p, const Control& c, const std::map<std::string, int>& symbols) {
  Emitted e;
  if (c.data.empty()) return e;
  auto parts = split(c.data, ':');
  const std::string base = "kData" + std::to_string(p.id) + "_" + std::to_string(c.id);
  e.name = base;
  auto bad = [&](const std::string& why) { fail(g_file, c.line, "data " + c.data + ": " + why); };
  char buf[512];
  if (parts[0] == "status") {
    if (parts.size() != 4) bad("status:REFUSE:BITMAP:ROWS");
    const long count = u16(parts[3], c.line, "rows");
    // A summary list hangs from its text control's record; a record
    // without one has no rows.
    std::string rows = "nullptr";
    for (SummaryListSource& list : g_summary.lists) {
      if (list.page != p.id || list.control != c.id) continue;
      if (static_cast<long>(list.rows.size()) != count)
        fail(g_summary.file, list.line, "list " + list.name + " has " + std::to_string(list.rows.size()) +
                                            " rows, its status record says " + std::to_string(count));
      rows = base + "_rows";
      e.records += "const SummaryRow " + rows + "[" + std::to_string(count) + "] = {\n";
      for (size_t i = 0; i < list.rows.size(); ++i) {
        const SummaryRowSource& r = list.rows[i];
        e.records += std::string(i % 4 ? " " : "    ") + "{" + std::to_string(r.label) + ", " +
                     std::to_string(r.switchSymbol) + ", " + std::to_string(r.valueSymbol) + "}," +
                     (i % 4 == 3 || i + 1 == list.rows.size() ? "\n" : "");
      }
      e.records += "};\n";
      list.used = true;
    }
    std::snprintf(buf, sizeof buf, "const KindDataStatus %s = {4, 0, %ld, %ld, {}, %ld, 10, {}, %s};\n",
                  base.c_str(), number(parts[1], c.line, "refuse"), u16(parts[2], c.line, "bitmap"), count,
                  rows.c_str());
    e.records += buf;
  } else if (parts[0] == "bar") {
    if (parts.size() != 4) bad("bar:LINE:PAGE:BITMAP");
    std::snprintf(buf, sizeof buf, "const KindDataBar %s = {3, %ld, %ld, %ld};\n", base.c_str(),
                  u16(parts[1], c.line, "line step"), u16(parts[2], c.line, "page step"),
                  u16(parts[3], c.line, "bitmap"));
    e.records = buf;
  } else if (parts[0] == "step") {
    if (parts.size() != 3) bad("step:ID,...:STEP");
    auto ids = split(parts[1], ',');
    long step = number(parts[2], c.line, "step");
    e.records = "const KindDataStepEntry " + base + "_entries[] = {\n";
    for (const auto& id : ids) {
      long v = u16(id, c.line, "step control");
      bool found = false;
      for (const Control& o : p.controls) found = found || o.id == v;
      if (!found) bad("control " + id + " is not on the page");
      e.records += "    {" + std::to_string(v) + ", {}, " + std::to_string(step) + ", {}},\n";
    }
    e.records += "};\nconst KindDataStep " + base + " = {5, " + std::to_string(ids.size()) + ", " + base +
                 "_entries};\n";
  } else if (parts[0] == "sample") {
    if (parts.size() != 2) bad("sample:ID,... (six)");
    auto ids = split(parts[1], ',');
    if (ids.size() != 6) bad("six entries");
    e.records = "const KindDataSample " + base + " = {1, {0, 0}, {";
    for (size_t i = 0; i < ids.size(); ++i)
      e.records += (i ? ", " : "") + std::to_string(u16(ids[i], c.line, "sample entry"));
    e.records += "}};\n";
  } else if (parts[0] == "preview") {
    if (parts.size() != 2) bad("preview:SYMBOL,... (fourteen)");
    auto names = split(parts[1], ',');
    if (names.size() != 14) bad("fourteen entries");
    e.records = "const KindDataPreview " + base + " = {8, {";
    for (size_t i = 0; i < names.size(); ++i) {
      int v = 0;
      if (names[i] != "0") {
        auto s = symbols.find(names[i]);
        if (s == symbols.end()) bad("unknown symbol " + names[i]);
        v = s->second;
      }
      e.records += (i ? ", " : "") + std::to_string(v);
    }
    e.records += "}};\n";
  } else if (parts[0] == "settings") {
    if (parts.size() != 2) bad("settings:A-B,...");
    std::vector<long> ids;
    for (const auto& range : split(parts[1], ',')) {
      auto ab = split(range, '-');
      long a = u16(ab[0], c.line, "setting"), b = ab.size() > 1 ? u16(ab[1], c.line, "setting") : a;
      if (b < a) bad("range " + range + " runs backwards");
      for (long v = a; v <= b; ++v) ids.push_back(v);
    }
    if (ids.size() != 96) bad("96 setting ids, found " + std::to_string(ids.size()));
    e.records = "const KindDataSettingList " + base + " = {{";
    for (size_t i = 0; i < ids.size(); ++i) e.records += (i ? (i % 16 ? ", " : ",\n    ") : "") + std::to_string(ids[i]);
    e.records += "}};\n";
  } else {
    bad("unknown record type");
  }
  return e;
}

std::string hex(unsigned long v) {
  if (!v) return "0";
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%lX", v);
  return buf;
}

std::string tablesInc(const std::vector<Page>& pages, const std::map<std::string, int>& symbols) {
  std::string out =
      "// Generated by tools/gen_pages from tools/tables/pages.txt. Do not edit.\n"
      "// clang-format off\n\n";
  std::string records, arrays, table;
  for (const Page& p : pages) {
    int pageSymbol = symbols.at(p.name);
    arrays += "ControlDef kControls" + std::to_string(p.id) + "[" + std::to_string(p.controls.size()) + "] = {\n";
    for (const Control& c : p.controls) {
      Emitted e = kindData(p, c, symbols);
      records += e.records;
      int symbol = c.symbol == "-" ? pageSymbol : symbols.at(c.symbol);
      arrays += "    {" + std::to_string(symbol) + ", " + std::to_string(c.id) + ", " + std::to_string(c.kind) + ", 0, " +
                std::to_string(c.help) + ", " + std::to_string(c.tip) + ", " + std::to_string(c.restr) + ", " +
                std::to_string(c.link) + ", 0, " + std::to_string(c.cmd) + ", nullptr, nullptr, nullptr, " +
                (e.name.empty() ? "nullptr" : "&" + e.name) + ", " + hex(c.flags) + ", 0, nullptr, 0, " +
                std::to_string(c.lockString) + ", " + std::to_string(c.lockBit) + "},\n";
    }
    arrays += "};\n";
    table += "    {" + std::to_string(p.id) + ", " + std::to_string(pageSymbol) + ", " + hex(p.flags) + ", \"" + p.name +
             "\", " + std::to_string(p.help) + ", kControls" + std::to_string(p.id) + ", 0, " +
             std::to_string(p.controls.size()) + ", nullptr, 0},\n";
  }
  out += records + "\n" + arrays + "\nconst PageDef kPageRows[" + std::to_string(pages.size()) + "] = {\n" + table +
         "};\n";
  return out;
}

// "ZLD_rdmFuncSelectDuplex" -> "Func Select Duplex"; "ZLD_IDC_EDIT_CHOICE_DUPLEX" -> "Edit Choice Duplex".
std::string captionOf(const std::string& symbol) {
  std::string s = symbol.rfind("ZLD_", 0) == 0 ? symbol.substr(4) : symbol;
  for (const char* pre : {"IDD_DIALOG_", "IDD_", "IDC_", "RADIOLIST_", "ITEM_", "rdm", "wdm", "dm"})
    if (s.rfind(pre, 0) == 0) {
      s = s.substr(std::string(pre).size());
      break;
    }
  std::string out;
  bool upperRun = s.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    char ch = s[i];
    if (ch == '_') {
      out += ' ';
      continue;
    }
    if (upperRun) {
      bool first = out.empty() || out.back() == ' ';
      out += first ? ch : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      continue;
    }
    if (i && std::isupper(static_cast<unsigned char>(ch)) && std::islower(static_cast<unsigned char>(s[i - 1])))
      out += ' ';
    out += ch;
  }
  return out;
}

std::string quote(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return out + "\"";
}

// ---- texts.txt: the English texts the tables do not give ----

struct Texts {
  std::string file;
  std::map<int, std::string> page;                           // page id -> caption (tab title)
  std::map<std::string, std::string> setting;                // item name or symbol -> display name
  std::map<std::pair<int, int>, std::string> control;        // {page, control} -> text or label
  std::map<std::pair<std::string, long>, std::string> value;  // {list, stored value} -> value name
  std::set<int> named;                                        // pages whose every text comes from here
  std::map<long, std::string> string;                         // string id -> text (hints, tooltips)
};


std::vector<ItemRow> readItems(const std::string& path) {
  std::vector<ItemRow> rows;
  for (const auto& l : gen::readSource(path)) {
    std::vector<std::string> cols;
    size_t from = 0;
    while (true) {
      size_t at = l.text.find('\t', from);
      cols.push_back(l.text.substr(from, at - from));
      if (at == std::string::npos) break;
      from = at + 1;
    }
    if (cols.size() < 12) continue;
    rows.push_back({cols[1], cols[11], cols.size() > 12 ? cols[12] : "-"});
  }
  return rows;
}

int summarySymbol(const std::string& name, int line, const std::map<std::string, int>& symbols,
                  const std::vector<ItemRow>& items) {
  std::string symbol;
  if (name.rfind("ZLD_", 0) == 0) {
    for (const ItemRow& r : items)
      if (r.symbol == name) symbol = name;
    if (symbol.empty()) fail(g_file, line, "symbol " + name + " names no setting");
  } else {
    for (const ItemRow& r : items)
      if (r.name == name) symbol = r.symbol;
    if (symbol.empty()) fail(g_file, line, "no setting " + name);
    if (symbol == "-") fail(g_file, line, "setting " + name + " has no symbol (give it a ZLD_ITEM_ one)");
  }
  auto s = symbols.find(symbol);
  if (s == symbols.end()) fail(g_file, line, "unknown symbol " + symbol);
  return s->second;
}

Texts readTexts(const std::string& path, const std::vector<Page>& pages, const std::vector<ItemRow>& items) {
  Texts t;
  t.file = path;
  auto findPage = [&](int id) -> const Page* {
    for (const Page& p : pages)
      if (p.id == id) return &p;
    return nullptr;
  };
  for (const auto& l : gen::readSource(path)) {
    auto w = words(l.text, l.number);
    const std::string& what = w[0];
    auto need = [&](size_t n, const char* form) {
      if (w.size() != n) fail(path, l.number, std::string("expected ") + form);
    };
    auto pageOf = [&](const std::string& s) {
      int id = static_cast<int>(number(s, l.number, "page id"));
      const Page* p = findPage(id);
      if (!p) fail(path, l.number, "no page " + s);
      return p;
    };
    if (what == "page") {
      need(3, "page ID \"CAPTION\"");
      const Page* p = pageOf(w[1]);
      if (!t.page.emplace(p->id, w[2]).second) fail(path, l.number, "page " + w[1] + " twice");
    } else if (what == "named") {
      for (size_t i = 1; i < w.size(); ++i) t.named.insert(pageOf(w[i])->id);
    } else if (what == "setting") {
      need(3, "setting NAME \"TEXT\"");
      bool known = false;
      for (const ItemRow& r : items) known = known || r.name == w[1] || r.symbol == w[1];
      if (!known) fail(path, l.number, "no setting " + w[1]);
      if (!t.setting.emplace(w[1], w[2]).second) fail(path, l.number, "setting " + w[1] + " twice");
    } else if (what == "control") {
      need(4, "control PAGE ID \"TEXT\"");
      const Page* p = pageOf(w[1]);
      int id = static_cast<int>(number(w[2], l.number, "control id"));
      bool found = false;
      for (const Control& c : p->controls) found = found || c.id == id;
      if (!found) fail(path, l.number, "no control " + w[2] + " on page " + w[1]);
      if (!t.control.emplace(std::make_pair(p->id, id), w[3]).second)
        fail(path, l.number, "control " + w[2] + " of page " + w[1] + " twice");
    } else if (what == "string") {
      need(3, "string ID \"TEXT\"");
      long id = u16(w[1], l.number, "string id");
      if (!t.string.emplace(id, w[2]).second) fail(path, l.number, "string " + w[1] + " twice");
    } else if (what == "value") {
      need(4, "value LIST STORED \"TEXT\"");
      long stored = number(w[2], l.number, "stored value");
      if (!t.value.emplace(std::make_pair(w[1], stored), w[3]).second)
        fail(path, l.number, "value " + w[1] + " " + w[2] + " twice");
    } else {
      fail(path, l.number, "unknown line: " + what);
    }
  }
  return t;
}

// Kinds whose window shows no text of its own: a label beside them names
// them.
bool isTextlessKind(int k) {
  switch (k) {
    case 2: case 3: case 23: case 42: case 43: case 47: case 48: case 49: case 50: case 61: case 62: case 63:
    case 81: case 82: case 84: case 85: case 104: case 105: return true;
    default: return false;
  }
}
bool isSpinKind(int k) { return k == 23 || k == 81; }
bool isEditKind(int k) { return k == 61 || k == 62 || k == 63; }
bool isPictureKind(int k) { return k == 2 || k == 3; }

// The item a control shows, by its symbol (the setting's own "ZLD_" name or
// a named control symbol), or nullptr.
const ItemRow* itemOf(const Control& c, const std::vector<ItemRow>& items) {
  if (c.symbol == "-") return nullptr;
  for (const ItemRow& r : items)
    if (r.symbol == c.symbol || (r.name != "-" && "ZLD_" + r.name == c.symbol)) return &r;
  return nullptr;
}

// A control's English text: its own text, or for a textless kind its label
// ("" none). `fallback` says the text was made from a symbol or an id.
std::string controlText(const Page& p, const Control& c, const Texts& texts, const std::vector<ItemRow>& items,
                        bool* fallback) {
  *fallback = false;
  if (c.hasText) return c.text;
  auto given = texts.control.find({p.id, c.id});
  if (given != texts.control.end()) return given->second;
  if (c.kind == 21 && c.id == 1) return "OK";
  if (c.kind == 21 && c.id == 2) return "Cancel";
  if (c.kind == 21 && c.id == 9) return "Help";
  if (c.symbol != "-") {
    const ItemRow* item = itemOf(c, items);
    for (const std::string& key : {item ? item->name : std::string(), c.symbol}) {
      auto s = texts.setting.find(key);
      if (!key.empty() && s != texts.setting.end()) return s->second;
    }
    *fallback = true;
    return captionOf(c.symbol);
  }
  *fallback = true;
  return captionOf(p.name) + " " + std::to_string(c.id);
}

// ---- zelt-pages.rc: the layout ----

struct Template {
  const char* cls;
  const char* style;
  int height;
};

Template templateOf(int kind) {
  switch (kind) {
    case 2:
    case 3: return {"Static", "SS_OWNERDRAW | SS_NOTIFY", 30};
    case 4: return {"Button", "BS_GROUPBOX", 12};
    case 21:
    case 24: return {"Button", "BS_PUSHBUTTON | WS_TABSTOP", 14};
    case 22: return {"Button", "BS_AUTOCHECKBOX | WS_TABSTOP", 10};
    case 41: return {"Button", "BS_AUTORADIOBUTTON | WS_TABSTOP", 10};
    case 42: return {"ListBox", "LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP", 36};
    case 43: return {"ComboBox", "CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP", 12};
    case 48: return {"ComboBox", "CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP", 12};
    case 47:
    case 49:
    case 50:
      return {"ListBox", "LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_BORDER | WS_VSCROLL | WS_TABSTOP", 36};
    case 61:
    case 62:
    case 63: return {"Edit", "ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP", 12};
    case 23:
    case 81: return {"msctls_updown32", "UDS_ARROWKEYS | UDS_ALIGNRIGHT", 12};
    case 82:
    case 84: return {"ScrollBar", "SBS_HORZ | WS_TABSTOP", 10};
    case 85: return {"msctls_trackbar32", "TBS_HORZ | WS_TABSTOP", 14};
    case 104: return {"SysTabControl32", "TCS_TABS | WS_TABSTOP", 40};
    case 105: return {"SysTreeView32", "WS_BORDER | WS_TABSTOP", 40};
    default: return {"Static", "SS_LEFT", 8};
  }
}

// A control's window: its kind's, unless the row asks for a list view (an
// owner-drawn report of columns) or for the kind's list drawn by its owner.
Template templateOf(const Control& c) {
  if (c.view == "listview")
    return {"SysListView32", "LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED | WS_BORDER | WS_TABSTOP",
            48};
  // A password or key edit shows its characters as circles from the start.
  if (c.view == "password") return {"Edit", "ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER | WS_TABSTOP", 12};
  if (c.view == "ownerdraw" && c.kind == 42)
    return {"ListBox", "LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_BORDER | WS_VSCROLL | WS_TABSTOP", 36};
  return templateOf(lookOf(c));
}

// The grid, in dialog units. A property page is 252 x 218 (the large
// standard page of the common property sheet); its columns are 116 wide,
// 6 apart, inside a 7-unit margin, so two fill the page (a dialog's single
// column is the page's whole width). A page whose rows do not fit takes the
// taller page (327, half as tall again), then more 116-unit columns on it:
// narrower columns would cut off the English texts.
const int kMargin = 7, kGap = 6, kWideColumn = 116, kStandardWidth = 252, kStandardHeight = 218, kTallHeight = 327;
const int kRowGap = 3, kLabelHeight = 8, kLabelGap = 1, kGroupTop = 11, kGroupInset = 6, kGroupBottom = 5;
const int kSpinWidth = 10, kButtonWidth = 50, kPictureWidth = 40;
// The page preview and the printer pictures are as large as their bitmaps
// (108 x 107 pixels): the previews find the page about the control's
// centre, where the picture's page must lie.
const int kPagePreviewId = 2039, kBitmapWidth = 72, kBitmapHeight = 66;

// Text width in dialog units, as the tools draw the dialog font: DejaVu
// Sans at 8 points (10.67 pixels to the em at 96 dpi), a dialog unit 1.5
// pixels across. The advance widths of its characters 32-126, in its units
// (2048 to the em); other characters count as an "m". A mnemonic's "&" is
// not drawn.
const int kAdvance[95] = {
    651,  821,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,  651,  690,  1303, 1303, 1303,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,  1716, 1716, 1716, 1087, 2048, 1401, 1405, 1430, 1577, 1294,
    1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612, 1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403,
    1251, 1403, 799,  690,  799,  1716, 1024, 1024, 1255, 1300, 1126, 1300, 1260, 721,  1300, 1298, 569,  569,  1186,
    569,  1995, 1298, 1253, 1300, 1300, 842,  1067, 803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716};
int textWidth(const std::string& s) {
  long units = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(s[i]);
    if (ch == '&' && (i + 1 == s.size() || s[i + 1] != '&')) continue;
    units += ch >= 32 && ch < 127 ? kAdvance[ch - 32] : 1995;
  }
  // units / 2048 em x 10.67 pixels / 1.5 pixels per dialog unit, rounded up.
  return static_cast<int>((units * 64 + 2048 * 9 - 1) / (2048 * 9));
}

// One placed template entry: a row of the control array, or a label of our
// own (id -1) before the control it names.
struct Placed {
  int row = -1;  // index into the page's controls, -1 for a label
  std::string text;
  int x = 0, y = 0, cx = 0, cy = 0;
};

// A unit of the flow: what sits together in a column.
struct Unit {
  int label = -1;           // a caption row above the control, or -1
  std::string ownLabel;     // our own label above the control ("" none)
  int control = -1;         // the row
  int spin = -1;            // a spin row beside an edit, or -1
  bool group = false;       // a group box: opens a group
  int height = 0, width = 0;  // width 0: the whole column
};

struct PageLayout {
  int cx = 0, cy = 0, columns = 0;
  std::vector<Placed> placed;
  bool fits = false;
};

PageLayout layoutPage(const Page& p, const std::vector<Unit>& units, const std::vector<std::string>& texts,
                      int pageWidth, int pageHeight, int columns) {
  PageLayout out;
  out.cx = pageWidth;
  out.cy = pageHeight;
  out.columns = columns;
  const int colWidth = (pageWidth - 2 * kMargin - (columns - 1) * kGap) / columns;
  const int bottom = pageHeight - kMargin;
  int col = 0, y = kMargin;
  int groupPlaced = -1, groupTop = 0, groupBottom = 0;  // the open group's entry
  auto closeGroup = [&]() {
    if (groupPlaced < 0) return;
    out.placed[groupPlaced].cy = groupBottom + kGroupBottom - groupTop;
    y = groupBottom + kGroupBottom + kRowGap;
    groupPlaced = -1;
  };
  for (const Unit& u : units) {
    if (u.group) {
      closeGroup();
      // A group needs room for its caption and one row.
      if (y + kGroupTop + 12 + kGroupBottom > bottom) {
        ++col;
        y = kMargin;
      }
      Placed g;
      g.row = u.control;
      g.text = texts[u.control];
      g.x = kMargin + col * (colWidth + kGap);
      g.y = y;
      g.cx = colWidth;
      groupPlaced = static_cast<int>(out.placed.size());
      groupTop = y;
      groupBottom = y + kGroupTop;
      out.placed.push_back(g);
      y += kGroupTop;
      continue;
    }
    const int inset = groupPlaced >= 0 ? kGroupInset : 0;
    int need = u.height + (groupPlaced >= 0 ? kGroupBottom : 0);
    if (y + need > bottom) {
      // The column is full: an open group ends with it.
      if (groupPlaced >= 0) {
        out.placed[groupPlaced].cy = groupBottom + kGroupBottom - groupTop;
        groupPlaced = -1;
      }
      ++col;
      y = kMargin;
    }
    const int x = kMargin + col * (colWidth + kGap) + (groupPlaced >= 0 ? inset : 0);
    const int width = colWidth - 2 * (groupPlaced >= 0 ? inset : 0);
    int top = y;
    if (u.label >= 0 || !u.ownLabel.empty()) {
      Placed l;
      l.row = u.label;
      l.text = u.label >= 0 ? texts[u.label] : u.ownLabel;
      l.x = x;
      l.y = top;
      l.cx = width;
      l.cy = kLabelHeight;
      out.placed.push_back(l);
      top += kLabelHeight + kLabelGap;
    }
    if (u.control >= 0) {
      const Control& c = p.controls[u.control];
      Placed e;
      e.row = u.control;
      e.text = texts[u.control];
      e.x = x;
      e.y = top;
      e.cx = u.width ? std::min(u.width, width) : width;
      e.cy = templateOf(c).height;
      if (c.id == kPagePreviewId || isPictureKind(lookOf(c))) e.cy = u.height - (top - y);
      if (u.spin >= 0) e.cx = width - kSpinWidth;
      out.placed.push_back(e);
      if (u.spin >= 0) {
        Placed s;
        s.row = u.spin;
        s.x = x + e.cx;
        s.y = top;
        s.cx = kSpinWidth;
        s.cy = e.cy;
        out.placed.push_back(s);
      }
      top += e.cy;
    }
    if (groupPlaced >= 0) groupBottom = top;
    y = top + kRowGap;
  }
  if (groupPlaced >= 0) {
    out.placed[groupPlaced].cy = groupBottom + kGroupBottom - groupTop;
    y = groupBottom + kGroupBottom + kRowGap;
  }
  out.fits = col < columns;
  return out;
}

// The units of a page in row order: a caption row and the row after it
// share a unit (the caption above); a textless row gets our own label above
// it; a spin sits beside the edit it steps when it comes right after it.
std::vector<Unit> unitsOf(const Page& p, const std::vector<std::string>& texts) {
  std::vector<Unit> units;
  const auto& cs = p.controls;
  for (size_t i = 0; i < cs.size(); ++i) {
    const Control& c = cs[i];
    Unit u;
    if (c.kind == 4) {
      u.group = true;
      u.control = static_cast<int>(i);
      units.push_back(u);
      continue;
    }
    if (isSpinKind(c.kind) && !units.empty()) {
      Unit& last = units.back();
      if (last.control >= 0 && isEditKind(cs[last.control].kind) && last.spin < 0 &&
          (!c.link || c.link == cs[last.control].id)) {
        last.spin = static_cast<int>(i);
        continue;
      }
    }
    if (isLabelKind(c.kind) && i + 1 < cs.size() && !isLabelKind(cs[i + 1].kind) && cs[i + 1].kind != 4) {
      u.label = static_cast<int>(i);
      u.control = static_cast<int>(++i);
    } else {
      u.control = static_cast<int>(i);
      if (isTextlessKind(c.kind) && !texts[i].empty()) {
        u.ownLabel = texts[i];
        if (u.ownLabel.back() != ':') u.ownLabel += ':';
      }
    }
    const Control& shown = cs[u.control];
    int h = templateOf(shown).height;
    if (shown.id == kPagePreviewId || (isPictureKind(lookOf(shown)) && shown.symbol != "-")) {
      h = kBitmapHeight;
      u.width = kBitmapWidth;
    } else if (isPictureKind(lookOf(shown))) {
      u.width = kPictureWidth;
    } else if (isSpinKind(shown.kind)) {
      u.width = kSpinWidth;
    } else if (shown.kind == 21 || shown.kind == 24) {
      u.width = std::max(kButtonWidth, textWidth(texts[u.control]) + 12);
    }
    u.height = h + (u.label >= 0 || !u.ownLabel.empty() ? kLabelHeight + kLabelGap : 0);
    units.push_back(u);
  }
  return units;
}

PageLayout layout(const Page& p, const std::vector<std::string>& texts) {
  const std::vector<Unit> units = unitsOf(p, texts);
  struct Shape {
    int width, height, columns;
  };
  std::vector<Shape> shapes = {{kStandardWidth, kStandardHeight, 1}, {kStandardWidth, kStandardHeight, 2},
                               {kStandardWidth, kTallHeight, 2}};
  for (int n = 3; n <= 12; ++n) shapes.push_back({2 * kMargin + n * kWideColumn + (n - 1) * kGap, kTallHeight, n});
  for (const Shape& s : shapes) {
    PageLayout l = layoutPage(p, units, texts, s.width, s.height, s.columns);
    if (l.fits) return l;
  }
  fail(g_file, p.line, "page " + std::to_string(p.id) + " does not fit twelve columns");
}

// Notes a text the generator refuses; all of them are named before it stops.
std::vector<std::string> g_refusals;
// The tooltips of the rows, by string id: the text of the first button that
// names the id ("&Add..." gives "Opens the Add dialog.", "&Delete" gives
// "Delete: carried out at once.").
std::map<long, std::string> g_tooltips;

std::string tooltipOf(const std::string& text) {
  std::string bare;
  for (char ch : text)
    if (ch != '&') bare += ch;
  const bool opens = bare.size() > 3 && bare.compare(bare.size() - 3, 3, "...") == 0;
  if (opens) bare.resize(bare.size() - 3);
  return opens ? "Opens the " + bare + " dialog." : bare + ": carried out at once.";
}
void refuse(const std::string& file, const std::string& why) { g_refusals.push_back(file + ": " + why); }

std::string pagesRc(const std::vector<Page>& pages, const Texts& texts, const std::vector<ItemRow>& items) {
  std::string out =
      "// Generated by tools/gen_pages from tools/tables/pages.txt and texts.txt. Do not edit.\n"
      "// The dialog templates of the pages and dialogs; one control statement per\n"
      "// row of the page's control array, in the array's order, each textless\n"
      "// control after the label (id -1) that names it.\n";
  for (const Page& p : pages) {
    if (p.handTemplate) continue;
    std::vector<std::string> text(p.controls.size());
    for (size_t i = 0; i < p.controls.size(); ++i) {
      const Control& c = p.controls[i];
      bool fallback = false;
      text[i] = controlText(p, c, texts, items, &fallback);
      // A picture or spin needs no label; a row its caption names needs none
      // of its own.
      const bool captioned = i > 0 && isLabelKind(p.controls[i - 1].kind) && !isLabelKind(c.kind);
      const bool needsText = !isPictureKind(c.kind) && !isSpinKind(c.kind) && !(isTextlessKind(c.kind) && captioned);
      if (texts.named.count(p.id) && needsText && (fallback || text[i].empty()))
        refuse(texts.file,
             "page " + std::to_string(p.id) + " control " + std::to_string(c.id) + " (kind " + std::to_string(c.kind) +
                 ", pages.txt:" + std::to_string(c.line) + ") has no text: add control " + std::to_string(p.id) + " " +
                 std::to_string(c.id) + " \"...\"");
      if (!needsText && isTextlessKind(c.kind) && !texts.control.count({p.id, c.id})) text[i].clear();
    }
    for (size_t i = 0; i < p.controls.size(); ++i)
      if (p.controls[i].tip && !text[i].empty()) g_tooltips.emplace(p.controls[i].tip, tooltipOf(text[i]));
    PageLayout l = layout(p, text);
    // A row's own rectangle wins over the grid.
    for (Placed& e : l.placed)
      if (e.row >= 0 && p.controls[e.row].hasAt) {
        const int* at = p.controls[e.row].at;
        e.x = at[0], e.y = at[1], e.cx = at[2], e.cy = at[3];
      }
    // A text that needs more room than its control has would be cut off.
    for (const Placed& e : l.placed) {
      if (!texts.named.count(p.id) || (e.row >= 0 && isTextlessKind(p.controls[e.row].kind))) continue;
      const int k = e.row >= 0 ? p.controls[e.row].kind : 1;
      // Room beside the text: the box of a check or radio, a button's edges, a
      // group's caption gap, and 4 units of slack for the font's hinting.
      const int box = 4 + (k == 22 || k == 41 ? 14 : k == 21 || k == 24 ? 8 : k == 4 ? 10 : 0);
      if (textWidth(e.text) + box > e.cx)
        refuse(texts.file, "page " + std::to_string(p.id) + ": \"" + e.text + "\" needs " +
                                std::to_string(textWidth(e.text) + box) + " units, its control is " +
                                std::to_string(e.cx) + " wide");
    }
    std::string body;
    for (const Placed& e : l.placed) {
      char rect[64];
      std::snprintf(rect, sizeof rect, "%d, %d, %d, %d", e.x, e.y, e.cx, e.cy);
      if (e.row < 0) {
        body += "  CONTROL " + quote(e.text) + ", -1, \"Static\", SS_LEFT, " + std::string(rect) + "\n";
        continue;
      }
      const Control& c = p.controls[e.row];
      Template t = templateOf(c);
      const std::string shown = isTextlessKind(c.kind) ? "" : e.text;
      body += "  CONTROL " + (c.hasText && c.text[0] == '#' ? c.text.substr(1) : quote(shown)) + ", " +
              std::to_string(c.id) + ", " + quote(t.cls) + ", " + t.style + ", " + rect + "\n";
    }
    bool sheetPage = (p.flags & 0x23) && !(p.flags & 0x4);
    bool fileDialog = p.flags & 0xFF00;
    // A page of a sheet keeps the sheet's page size, also where it is a
    // dialog as well (flags 0x4 with 0x1 or 0x2); a dialog is as large as
    // what it holds.
    if (!(p.flags & 0x23)) {
      int right = 0, lowest = 0;
      for (const Placed& e : l.placed) {
        right = std::max(right, e.x + e.cx);
        lowest = std::max(lowest, e.y + e.cy);
      }
      l.cx = std::max(right + kMargin, 120);
      l.cy = std::max(lowest + kMargin, 40);
    }
    const char* style = sheetPage || fileDialog ? "WS_CHILD | WS_CAPTION | DS_CONTROL | DS_SETFONT"
                                                : "WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT";
    auto caption = texts.page.find(p.id);
    out += "\n" + std::to_string(p.id) + " DIALOGEX 0, 0, " + std::to_string(l.cx) + ", " + std::to_string(l.cy) +
           ", " + std::to_string(p.help) + "\nSTYLE " + style + "\nCAPTION " +
           quote(caption != texts.page.end() ? caption->second : p.caption) + "\nFONT 8, \"MS Shell Dlg\"\nBEGIN\n" +
           body + "END\n";
  }
  return out;
}

// ---- zelt-values.rc ----

// The string ids the hand-written script already has (lines "ID, "...""
// inside its string tables).
std::set<long> handStrings(const std::string& path) {
  std::set<long> ids;
  std::ifstream in(path);
  if (!in) fail(path, 0, "cannot open");
  std::string line;
  while (std::getline(in, line)) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[i]))) continue;
    size_t comma = line.find(',', i);
    size_t quote = line.find('"', i);
    if (comma == std::string::npos || quote == std::string::npos || comma > quote) continue;
    ids.insert(std::stol(line.substr(i, comma - i), nullptr, 0));
  }
  return ids;
}

// The value names of the PJL command table by setting: item name -> stored
// value -> name ("PORTRAIT"), the first entry of a value winning.
std::map<std::string, std::map<long, std::string>> pjlNames(const std::string& path) {
  std::map<std::string, std::map<long, std::string>> lists, out;
  std::string current;
  for (const auto& l : gen::readSource(path)) {
    auto w = words(l.text, l.number);
    if (w[0] == "list" && w.size() >= 2) {
      current = w[1];
      continue;
    }
    if (w[0] == "row") {
      current.clear();
      // row INDEX NAME POSITION KIND TYPE FORM [values LIST] ...
      for (size_t i = 4; i + 1 < w.size(); ++i)
        if (w[i] == "values") out[w[3]] = lists[w[i + 1]];
      continue;
    }
    if (w[0] == "table" || w[0] == "chain") {
      current.clear();
      continue;
    }
    // An entry line: its text comes quoted, so words() gives it bare; a
    // chain's node lines ("SETTING = VALUE") have no number second.
    if (current.empty() || w.size() < 2) continue;
    size_t used = 0;
    long v = 0;
    try {
      v = std::stol(w[1], &used, 0);
    } catch (...) {
      continue;
    }
    if (used == w[1].size()) lists[current].emplace(v, w[0]);
  }
  return out;
}

// "PORTRAIT" -> "Portrait", "A4" -> "A4", "TRAY1" -> "Tray 1".
std::string readable(const std::string& name) {
  bool letters = false;
  for (char ch : name) letters = letters || std::isalpha(static_cast<unsigned char>(ch));
  if (name.size() <= 2 || !letters) return name;
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(name[i]);
    if (i && std::isdigit(ch) && std::isalpha(static_cast<unsigned char>(name[i - 1]))) out += ' ';
    out += i == 0 ? static_cast<char>(ch) : static_cast<char>(std::tolower(ch));
  }
  return out;
}

using ValueLists = std::map<std::string, std::vector<std::pair<long, long>>>;

// The value lists of lists.txt: list name -> {stored value, value id} of the
// first run.
ValueLists readLists(const std::string& listsPath) {
  ValueLists lists;
  std::string current;
  bool landscape = false;
  for (const auto& l : gen::readSource(listsPath)) {
    auto t = gen::tokens(l.text);
    if (t[0] == "list" && t.size() == 2) {
      current = t[1];
      landscape = false;
      lists[current];
      continue;
    }
    if (t[0] == "end") {
      current.clear();
      continue;
    }
    if (t[0] == "landscape") {
      landscape = true;
      continue;
    }
    if (current.empty() || landscape || t.size() != 2 || t[1] == "ffff") continue;
    size_t dash = t[0].find('-', 1);
    long a = std::stol(t[0].substr(0, dash)), b = dash == std::string::npos ? a : std::stol(t[0].substr(dash + 1));
    long id = t[1][0] == '@' ? std::stol(t[1].substr(1)) : std::stol(t[1]);
    for (long v = a; v <= b; ++v) lists[current].push_back({v, t[1][0] == '@' ? id + (v - a) : id});
  }
  return lists;
}

// Every value texts.txt names is a stored value of its list.
void checkValueTexts(const Texts& given, const ValueLists& lists) {
  for (const auto& [key, text] : given.value) {
    bool found = false;
    auto list = lists.find(key.first);
    if (list != lists.end())
      for (auto [stored, id] : list->second) found = found || stored == key.second;
    if (!found)
      fail(given.file, 0, "value " + key.first + " " + std::to_string(key.second) + " is in no list of lists.txt");
  }
}

// One text per value id of the value lists, unless the hand-written strings
// have the id: the name texts.txt gives the list's stored value, else the
// name the PJL command table gives the value of the first item (in id
// order) whose list gives the id, else that item's caption and the stored
// value.
std::string valuesRc(const std::string& tables, const std::set<long>& hand, const Texts& given,
                     const std::vector<ItemRow>& items) {
  const auto lists = readLists(tables + "/lists.txt");
  const auto pjl = pjlNames(tables + "/pjl_commands.txt");
  // Per value id: the name texts.txt gives, else the first name the PJL
  // table gives any item whose list holds the id, else the first item's
  // caption and the stored value.
  std::map<long, std::string> texts, pjlText, fallback;
  for (const ItemRow& item : items) {
    if (item.list == "-") continue;
    auto list = lists.find(item.list);
    if (list == lists.end()) fail(tables + "/items.tsv", 0, "unknown list " + item.list);
    auto names = pjl.find(item.name);
    for (auto [stored, id] : list->second) {
      if (id <= 0 || id >= 0xFFFF || hand.count(id)) continue;
      auto own = given.value.find({item.list, stored});
      if (own != given.value.end() && !texts.count(id)) texts[id] = own->second;
      if (names != pjl.end()) {
        auto n = names->second.find(stored);
        if (n != names->second.end() && !pjlText.count(id)) pjlText[id] = readable(n->second);
      }
      // An item without a name (a dialog control's working value) is
      // captioned by its symbol.
      if (!fallback.count(id))
        fallback[id] = (item.name == "-" ? captionOf(item.symbol) : captionOf("ZLD_" + item.name)) + " " +
                       std::to_string(stored);
    }
  }
  // The strings texts.txt names (the buttons' hints, the tray list's column
  // titles), then the tooltips the rows name, where the hand-written script
  // has none. A string the driver loads by its id wins over a value's name:
  // the picture values 6001-6006 are bitmaps, whose names nothing shows,
  // while strings 6001-6004 title the installed-options tray list.
  for (const auto& [id, text] : given.string) {
    if (hand.count(id)) fail(given.file, 0, "string " + std::to_string(id) + " is in zelt-us.rc already");
    texts[id] = text;
  }
  for (const auto& [id, text] : g_tooltips)
    if (!hand.count(id)) texts.emplace(id, text);
  for (const auto& [id, text] : pjlText) texts.emplace(id, text);
  for (const auto& [id, text] : fallback) texts.emplace(id, text);
  std::string out =
      "// Generated by tools/gen_pages from tools/tables/items.tsv, lists.txt, texts.txt\n"
      "// and pjl_commands.txt. Do not edit. The texts of the value ids, the\n"
      "// buttons' hints and the rows' tooltips that zelt-us.rc does not name.\nSTRINGTABLE\nBEGIN\n";
  for (const auto& [id, text] : texts) out += "  " + std::to_string(id) + ", " + quote(text) + "\n";
  return out + "END\n";
}

}  // namespace

int main(int argc, char** argv) {
  gen::g_tool = "gen_pages";
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: gen_pages TABLES_DIR [RESOURCES_DIR] INC_DIR [RC_DIR]\n");
    return 2;
  }
  // With two folders the hand-written script is looked for beside the
  // tables, and everything is written to the second.
  if (argc == 3) {
    static char* args[] = {argv[0], argv[1], argv[1], argv[2], argv[2]};
    argv = args;
    argc = 5;
  }
  std::string tables = argv[1];
  auto symbols = readSymbols(tables + "/symbol_numbers.txt");
  auto pages = readPages(tables + "/pages.txt", symbols);
  assignHelpIds(pages, tables + "/help_topics.txt");
  auto items = readItems(tables + "/items.tsv");
  readSummary(tables + "/summary_lists.txt", pages, symbols, items);
  std::string inc = tablesInc(pages, symbols);
  for (const SummaryListSource& list : g_summary.lists)
    if (!list.used) fail(g_summary.file, list.line, "list " + list.name + ": its control has no status record");
  Texts texts = readTexts(tables + "/texts.txt", pages, items);
  for (const auto& [id, text] : g_summary.labels)
    if (!texts.string.emplace(id, text).second)
      fail(g_summary.file, 0, "label " + std::to_string(id) + " is a string of texts.txt already");
  checkValueTexts(texts, readLists(tables + "/lists.txt"));
  g_file = tables + "/pages.txt";
  std::string rc = pagesRc(pages, texts, items);
  if (!g_refusals.empty()) {
    for (const std::string& r : g_refusals) std::fprintf(stderr, "gen_pages: %s\n", r.c_str());
    return 1;
  }
  std::set<long> hand = handStrings(std::string(argv[2]) + "/zelt-us.rc");
  std::string values = valuesRc(tables, hand, texts, items);
  const std::string rcDir = argc == 5 ? argv[4] : argv[3];
  gen::writeFile(std::string(argv[3]) + "/page_tables.inc", inc);
  gen::writeFile(rcDir + "/zelt-pages.rc", rc);
  gen::writeFile(rcDir + "/zelt-values.rc", values);
  return 0;
}
