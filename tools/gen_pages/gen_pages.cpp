// gen_pages: the page table, the control arrays and the dialog templates of
// the user interface from one readable source.
//
//   gen_pages TABLES_DIR RESOURCES_DIR INC_DIR [RC_DIR]
//   gen_pages TABLES_DIR OUT_DIR        (the hand-written script beside the tables)
//
// Reads TABLES_DIR/pages.txt (the pages and their controls),
// TABLES_DIR/symbol_numbers.txt (the symbol numbering), the value lists of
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
  unsigned long flags = 0;
  std::string data;  // kind-data record text
  std::string text;  // template text; "#N" a string id
  bool hasText = false;
  int at[4] = {0, 0, 0, 0};
  bool hasAt = false;
};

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
      if (key == "help") c.help = u16(value, l.number, "help id");
      else if (key == "tip") c.tip = u16(value, l.number, "tooltip");
      else if (key == "restr") c.restr = u16(value, l.number, "restriction");
      else if (key == "link") c.link = u16(value, l.number, "link");
      else if (key == "cmd") c.cmd = u16(value, l.number, "command");
      else if (key == "flags") c.flags = static_cast<unsigned long>(number(value, l.number, "flags"));
      else if (key == "lock") {
        size_t slash = value.find('/');
        if (slash == std::string::npos) fail(path, l.number, "lock is STRING/BIT");
        c.lockString = u16(value.substr(0, slash), l.number, "lock string");
        c.lockBit = u16(value.substr(slash + 1), l.number, "lock bit");
        if (c.lockBit && (c.lockBit < 10419 || c.lockBit > 10425))
          fail(path, l.number, "lock bit outside 10419-10425");
      } else if (key == "data") c.data = value;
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
    std::snprintf(buf, sizeof buf, "const KindDataStatus %s = {4, 0, %ld, %ld, {}, %ld, 10, {}, nullptr};\n",
                  base.c_str(), number(parts[1], c.line, "refuse"), u16(parts[2], c.line, "bitmap"),
                  u16(parts[3], c.line, "rows"));
    e.records = buf;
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

// ---- zelt-pages.rc ----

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
    case 42: return {"ListBox", "LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP", 40};
    case 43: return {"ComboBox", "CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP", 12};
    case 48: return {"ComboBox", "CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP", 12};
    case 47:
    case 49:
    case 50:
      return {"ListBox", "LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_BORDER | WS_VSCROLL | WS_TABSTOP", 40};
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

std::string textOf(const Page& p, const Control& c) {
  if (c.hasText) return c.text[0] == '#' ? c.text.substr(1) : quote(c.text);
  if (c.kind == 21 && c.id == 1) return quote("OK");
  if (c.kind == 21 && c.id == 2) return quote("Cancel");
  if (c.kind == 21 && c.id == 9) return quote("Help");
  switch (c.kind) {
    case 2:
    case 3:
    case 47:
    case 48:
    case 49:
    case 50:
    case 42:
    case 43:
    case 61:
    case 62:
    case 63:
    case 23:
    case 81:
    case 82:
    case 84:
    case 85:
    case 104:
    case 105: return quote("");
    default: break;
  }
  if (c.symbol == "-") return quote(captionOf(p.name) + " " + std::to_string(c.id));
  return quote(captionOf(c.symbol));
}

const int kColumnWidth = 200, kColumnGap = 6, kMargin = 7, kColumnHeight = 190, kLabelWidth = 70;
// The page preview is as large as its page pictures (108 x 107 pixels): the
// previews find the page from the control's centre, where the picture's
// page must lie.
const int kPagePreviewId = 2039, kPagePreviewWidth = 72, kPagePreviewHeight = 66;

std::string pagesRc(const std::vector<Page>& pages) {
  std::string out =
      "// Generated by tools/gen_pages from tools/tables/pages.txt. Do not edit.\n"
      "// The dialog templates of the pages and dialogs; one control statement per\n"
      "// row of the page's control array, in the array's order.\n";
  for (const Page& p : pages) {
    if (p.handTemplate) continue;
    std::string body;
    int col = 0, y = kMargin, maxY = 0;
    auto place = [&](const Control& c, int x, int top, int w, int h) {
      int r[4] = {x, top, w, h};
      if (c.hasAt) std::copy(c.at, c.at + 4, r);
      maxY = std::max(maxY, r[1] + r[3]);
      char rect[64];
      std::snprintf(rect, sizeof rect, "%d, %d, %d, %d", r[0], r[1], r[2], r[3]);
      Template t = templateOf(c.kind);
      body += "  CONTROL " + textOf(p, c) + ", " + std::to_string(c.id) + ", " + quote(t.cls) + ", " + t.style + ", " +
              rect + "\n";
    };
    // Top to bottom in columns; a caption and the control after it share a line.
    for (size_t i = 0; i < p.controls.size(); ++i) {
      const Control& c = p.controls[i];
      bool pair = isLabelKind(c.kind) && i + 1 < p.controls.size() && !isLabelKind(p.controls[i + 1].kind);
      const bool preview = c.id == kPagePreviewId;
      int h = preview ? kPagePreviewHeight : templateOf(c.kind).height;
      int lineH = pair ? std::max(h, templateOf(p.controls[i + 1].kind).height) : h;
      if (y + lineH > kColumnHeight && y > kMargin) {
        ++col;
        y = kMargin;
      }
      int x = kMargin + col * (kColumnWidth + kColumnGap);
      if (pair) {
        place(c, x, y, kLabelWidth, h);
        const Control& next = p.controls[++i];
        place(next, x + kLabelWidth + 4, y, kColumnWidth - kLabelWidth - 4, templateOf(next.kind).height);
      } else {
        place(c, x, y, preview ? kPagePreviewWidth : kColumnWidth, h);
      }
      y += lineH + 3;
    }
    int cx = kMargin * 2 + (col + 1) * kColumnWidth + col * kColumnGap;
    int cy = std::max(maxY + kMargin, 40);
    bool sheetPage = (p.flags & 0x23) && !(p.flags & 0x4);
    bool fileDialog = p.flags & 0xFF00;
    const char* style = sheetPage || fileDialog ? "WS_CHILD | WS_CAPTION | DS_CONTROL | DS_SETFONT"
                                                : "WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT";
    out += "\n" + std::to_string(p.id) + " DIALOGEX 0, 0, " + std::to_string(cx) + ", " + std::to_string(cy) + ", " +
           std::to_string(p.help) + "\nSTYLE " + style + "\nCAPTION " + quote(p.caption) +
           "\nFONT 8, \"MS Shell Dlg\"\nBEGIN\n" + body + "END\n";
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

// One text per value id of the value lists: the caption of the first item
// (in id order) whose list gives the id, and the stored value, unless the
// hand-written strings have the id.
std::string valuesRc(const std::string& tables, const std::set<long>& hand) {
  // List name -> {stored value, value id} of the first run.
  std::map<std::string, std::vector<std::pair<long, long>>> lists;
  std::string current;
  bool landscape = false;
  const std::string listsPath = tables + "/lists.txt";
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
  std::map<long, std::string> texts;
  const std::string itemsPath = tables + "/items.tsv";
  for (const auto& l : gen::readSource(itemsPath)) {
    std::vector<std::string> cols = split(l.text, '\t');
    if (cols.size() < 12 || cols[11] == "-") continue;
    auto list = lists.find(cols[11]);
    if (list == lists.end()) fail(itemsPath, l.number, "unknown list " + cols[11]);
    for (auto [stored, id] : list->second)
      if (id > 0 && id < 0xFFFF && !hand.count(id) && !texts.count(id))
        // An item without a name (a dialog control's working value) is
        // captioned by its symbol.
        texts[id] = (cols[1] == "-" && cols.size() > 12 ? captionOf(cols[12]) : captionOf("ZLD_" + cols[1])) + " " +
                    std::to_string(stored);
  }
  std::string out =
      "// Generated by tools/gen_pages from tools/tables/items.tsv and lists.txt. Do not edit.\n"
      "// The texts of the value ids that zelt-us.rc does not name: the setting's\n"
      "// caption and the stored value.\nSTRINGTABLE\nBEGIN\n";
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
  std::string inc = tablesInc(pages, symbols);
  std::string rc = pagesRc(pages);
  std::set<long> hand = handStrings(std::string(argv[2]) + "/zelt-us.rc");
  std::string values = valuesRc(tables, hand);
  const std::string rcDir = argc == 5 ? argv[4] : argv[3];
  gen::writeFile(std::string(argv[3]) + "/page_tables.inc", inc);
  gen::writeFile(rcDir + "/zelt-pages.rc", rc);
  gen::writeFile(rcDir + "/zelt-values.rc", values);
  return 0;
}
