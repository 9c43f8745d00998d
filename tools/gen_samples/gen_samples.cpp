// gen_samples: the sample resources of the resource libraries from one
// description.
//
//   gen_samples TABLES_DIR OUT_DIR
//
// Reads TABLES_DIR/samples.txt; takes the picture table (the generated rows
// of common/settings/picture_bitmaps.inc) and the bitmap-id range table
// (ui64/pictures/bitmap_ranges.h) as compiled in. Writes
// OUT_DIR/zelt-samples-us.rc and OUT_DIR/zelt-samples-neutral.rc. It stops
// at the first line it dislikes and names it; nothing is written then.
//
// The file dialogs share one old-style layout with the standard ids (name
// field 1152, file list 1120, folder list 1121, type combo box 1136, OK and
// Cancel); a dialog line adds a caption, a multiple-selection file list, a
// check box below the type combo box and up to three buttons stacked below
// Cancel.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../gen_kit/source_lines.h"
#include "pictures/bitmap_ranges.h"
#include "settings/lookup_tables.h"

namespace {

const PictureBitmapRow kPictures[] = {
#include "settings/picture_bitmaps.inc"
};

int number(const std::string& file, int line, const std::string& word) {
  try {
    size_t used = 0;
    long v = std::stol(word, &used, 0);
    if (used == word.size() && v >= 0 && v <= 0xFFFF) return static_cast<int>(v);
  } catch (...) {
  }
  gen::fail(file, line, "not a number from 0 to 65535: " + word);
}

// FIRST or FIRST-LAST.
void range(const std::string& file, int line, const std::string& word, int& first, int& last) {
  size_t dash = word.find('-');
  first = number(file, line, word.substr(0, dash));
  last = dash == std::string::npos ? first : number(file, line, word.substr(dash + 1));
  if (last < first) gen::fail(file, line, "a range that ends before it starts: " + word);
}

// The quoted rest of a line, as a script string (quotes doubled).
std::string quotedRest(const std::string& file, int line, const std::string& text, size_t from) {
  size_t open = text.find('"', from);
  size_t close = text.rfind('"');
  if (open == std::string::npos || close == open) gen::fail(file, line, "expected a quoted text");
  if (text.find_first_not_of(" \t", close + 1) != std::string::npos) gen::fail(file, line, "text after the closing quote");
  return text.substr(open, close - open + 1);
}

// The words of a line, a quoted text being one word with its quotes.
std::vector<std::string> quotedTokens(const std::string& file, int line, const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    size_t end;
    if (text[i] == '"') {
      end = text.find('"', i + 1);
      if (end == std::string::npos) gen::fail(file, line, "a quoted text without its closing quote");
      ++end;
      if (end < text.size() && text[end] != ' ' && text[end] != '\t') gen::fail(file, line, "text right after a quote");
    } else {
      end = text.find_first_of(" \t", i);
      if (end == std::string::npos) end = text.size();
    }
    out.push_back(text.substr(i, end - i));
    i = end;
  }
  return out;
}

bool quoted(const std::string& word) { return word.size() >= 3 && word.front() == '"' && word.back() == '"'; }

// One file-dialog template.
struct FileDialog {
  int id = 0;
  std::string caption;  // quoted
  bool multi = false;
  int checkId = 0;
  std::string checkText;
  std::vector<std::pair<int, std::string>> buttons;
};

// dialog ID "CAPTION" [multi] [check ID "TEXT"] [button ID "TEXT"]...
FileDialog parseDialog(const std::string& file, int line, const std::vector<std::string>& w, int lastId) {
  FileDialog d;
  if (w.size() < 3 || !quoted(w[2])) gen::fail(file, line, "dialog takes an id and a quoted caption");
  d.id = number(file, line, w[1]);
  if (d.id < 4001 || d.id > 4015) gen::fail(file, line, "a file dialog's id lies in 4001-4015: " + w[1]);
  if (d.id <= lastId) gen::fail(file, line, "dialog ids must ascend: " + w[1]);
  d.caption = w[2];
  // The ids of the shared layout, which an added control may not take.
  std::set<int> used = {1, 2, 1089, 1090, 1120, 1121, 1136, 1152, 65535};
  for (size_t i = 3; i < w.size(); ++i) {
    if (w[i] == "multi" && !d.multi) {
      d.multi = true;
      continue;
    }
    if ((w[i] != "check" && w[i] != "button") || i + 2 >= w.size() || !quoted(w[i + 2]))
      gen::fail(file, line, "expected multi, check ID \"TEXT\" or button ID \"TEXT\": " + w[i]);
    const int id = number(file, line, w[i + 1]);
    if (!used.insert(id).second) gen::fail(file, line, "control id " + w[i + 1] + " is taken");
    if (w[i] == "check") {
      if (d.checkId) gen::fail(file, line, "one check box per dialog");
      d.checkId = id;
      d.checkText = w[i + 2];
    } else {
      if (d.buttons.size() == 3) gen::fail(file, line, "at most three buttons below Cancel");
      d.buttons.emplace_back(id, w[i + 2]);
    }
    i += 2;
  }
  return d;
}

std::string dialogScript(const FileDialog& d) {
  const std::string list = "LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP";
  std::string s = std::to_string(d.id) + " DIALOGEX 0, 0, 230, 190\n" +
                  "STYLE WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT\n" + "CAPTION " + d.caption +
                  "\nFONT 8, \"MS Shell Dlg\"\nBEGIN\n" + "  LTEXT \"File &name:\", 1090, 6, 6, 76, 9\n" +
                  "  EDITTEXT 1152, 6, 16, 90, 12, ES_AUTOHSCROLL\n" + "  LISTBOX 1120, 6, 32, 90, 68, " + list +
                  (d.multi ? " | LBS_EXTENDEDSEL" : "") + "\n" + "  LTEXT \"&Folders:\", 65535, 110, 6, 92, 9\n" +
                  "  LISTBOX 1121, 110, 32, 92, 68, " + list + "\n" +
                  "  LTEXT \"Files of &type:\", 1089, 6, 104, 90, 9\n" +
                  "  COMBOBOX 1136, 6, 114, 90, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP\n";
  if (d.checkId) s += "  AUTOCHECKBOX " + d.checkText + ", " + std::to_string(d.checkId) + ", 6, 134, 150, 10\n";
  s += "  DEFPUSHBUTTON \"OK\", 1, 172, 6, 50, 14\n  PUSHBUTTON \"Cancel\", 2, 172, 24, 50, 14\n";
  int y = 120;
  for (const auto& [id, text] : d.buttons) {
    s += "  PUSHBUTTON " + text + ", " + std::to_string(id) + ", 172, " + std::to_string(y) + ", 50, 14\n";
    y += 18;
  }
  return s + "END\n";
}

}  // namespace

int main(int argc, char** argv) {
  gen::g_tool = "gen_samples";
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_samples TABLES_DIR OUT_DIR\n");
    return 2;
  }
  const std::string source = std::string(argv[1]) + "/samples.txt";
  struct DepthRule {
    int first, last, bits;
  };
  std::vector<DepthRule> depths;
  std::map<int, std::string> strings;
  std::vector<FileDialog> dialogs;
  // Page pictures: id -> the page's width and height as the previews lay it.
  std::map<int, std::pair<int, int>> pages;
  for (const auto& [n, text] : gen::readSource(source)) {
    auto words = gen::tokens(text);
    if (words[0] == "page") {
      if (words.size() < 3 || (words[1] != "portrait" && words[1] != "landscape"))
        gen::fail(source, n, "page takes portrait or landscape and picture ids");
      const std::pair<int, int> size = words[1] == "portrait" ? std::pair{50, 69} : std::pair{68, 50};
      for (size_t i = 2; i < words.size(); ++i) {
        int first, last;
        range(source, n, words[i], first, last);
        for (int id = first; id <= last; ++id)
          if (!pages.emplace(id, size).second) gen::fail(source, n, "picture " + std::to_string(id) + " is a page twice");
      }
    } else if (words[0] == "dialog") {
      dialogs.push_back(parseDialog(source, n, quotedTokens(source, n, text), dialogs.empty() ? 0 : dialogs.back().id));
    } else if (words[0] == "depth") {
      if (words.size() != 3) gen::fail(source, n, "depth takes BITS and an id range");
      int bits = number(source, n, words[1]), first, last;
      if (bits != 4 && bits != 8) gen::fail(source, n, "a sample bitmap has 4 or 8 bits");
      range(source, n, words[2], first, last);
      depths.push_back({first, last, bits});
    } else if (words[0] == "string") {
      if (words.size() < 3) gen::fail(source, n, "string takes an id and a quoted text");
      int id = number(source, n, words[1]);
      if (!strings.emplace(id, quotedRest(source, n, text, text.find(words[1]) + words[1].size())).second)
        gen::fail(source, n, "string " + words[1] + " twice");
    } else {
      gen::fail(source, n, "unknown statement " + words[0]);
    }
  }

  const std::string head =
      "// clang-format off\n// Generated by tools/gen_samples from tools/tables/samples.txt; do not edit.\n";
  std::string us = head + "// Sample bitmaps and strings of the language library.\n";
  std::string neutral = head + "// Sample bitmaps of the neutral library.\n";
  int count[2] = {0, 0};
  for (const PictureBitmapRow* row = kPictures; row->id != 0; ++row) {
    const BitmapRangeRow* where = BitmapRangeOf(row->id);
    if (!where) {
      std::fprintf(stderr, "gen_samples: picture %u lies in no library's range\n", row->id);
      return 1;
    }
    if (row->width == 0 || row->height == 0) {
      std::fprintf(stderr, "gen_samples: picture %u has no size\n", row->id);
      return 1;
    }
    int bits = 0;
    for (const DepthRule& d : depths)
      if (row->id >= d.first && row->id <= d.last) bits = d.bits;
    if (bits == 0) {
      std::fprintf(stderr, "gen_samples: no depth line covers picture %u\n", row->id);
      return 1;
    }
    std::string& out = where->neutral ? neutral : us;
    out += std::to_string(row->id) + " BITMAP SAMPLE " + std::to_string(row->width) + ", " +
           std::to_string(row->height) + ", " + std::to_string(bits);
    if (auto page = pages.find(row->id); page != pages.end()) {
      // A page no larger than the picture leaves room for its edge: a small
      // picture's page keeps the shape at a smaller scale.
      int pw = page->second.first, ph = page->second.second;
      const int room = std::min((row->width - 4) * 1000 / pw, (row->height - 4) * 1000 / ph);
      if (room < 1000) pw = std::max(3, pw * room / 1000), ph = std::max(3, ph * room / 1000);
      out += ", " + std::to_string(row->id) + ", " + std::to_string(pw) + ", " + std::to_string(ph);
      pages.erase(page);
    }
    out += "\n";
    ++count[where->neutral];
  }
  if (!pages.empty()) {
    std::fprintf(stderr, "gen_samples: page picture %d is no picture of the table\n", pages.begin()->first);
    return 1;
  }
  if (!strings.empty()) {
    us += "STRINGTABLE\nBEGIN\n";
    for (const auto& [id, text] : strings) us += "  " + std::to_string(id) + ", " + text + "\n";
    us += "END\n";
  }
  if (!dialogs.empty()) {
    us += "\n// The file dialogs: old-style templates with the standard ids (name field\n"
          "// 1152, file list 1120, folder list 1121, type combo box 1136).\n";
    for (const FileDialog& d : dialogs) us += "\n" + dialogScript(d);
  }
  const std::string out(argv[2]);
  gen::writeFile(out + "/zelt-samples-us.rc", us);
  gen::writeFile(out + "/zelt-samples-neutral.rc", neutral);
  std::printf("gen_samples: %d language and %d neutral bitmaps, %zu strings, %zu file dialogs\n", count[0], count[1],
              strings.size(), dialogs.size());
  return 0;
}
