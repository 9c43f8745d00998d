// Generates the keyed allowed-value table of the settings core from
// tools/tables/value_sets.txt (row order and how each row gets its values),
// the item table sources (items.tsv, lists.txt, lock_runs.txt) and the full
// sample model description:
//
//   gen_value_sets <tables folder> <model file> <output folder>
//
// writes <output folder>/value_sets.inc. Everything is validated before the
// file is written: every row names a known item, no item has two rows, the
// table has its 272 rows, and the fixed figures hold (rdmOutPaperSize 190
// values, rdmBodyPrint, rdmPfectBindFinSize and the 32 tray-paper rows 186,
// each ending with 1024; wdmBuiltInFunc 2,062). A failure names the file,
// the line and what is wrong, and the tool exits non-zero without output.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../gen_kit/source_lines.h"

namespace {

using gen::fail;
using gen::readSource;
using gen::SourceLine;
using gen::tokens;

long parseNumber(const std::string& file, int line, const std::string& token) {
  if (token.empty()) fail(file, line, "missing number");
  char* end = nullptr;
  long v = std::strtol(token.c_str(), &end, 10);
  if (*end != '\0') fail(file, line, "not a number: " + token);
  if (v < INT32_MIN || v > INT32_MAX) fail(file, line, "out of range: " + token);
  return v;
}

// "a", "a-b", "-a", "-a-b", "-a--b": an inclusive range of signed values.
std::pair<long, long> parseRange(const std::string& file, int line, const std::string& token) {
  size_t dash = token.find('-', 1);
  long a = parseNumber(file, line, token.substr(0, dash));
  long b = dash == std::string::npos ? a : parseNumber(file, line, token.substr(dash + 1));
  if (b < a) fail(file, line, "range runs backwards: " + token);
  return {a, b};
}

struct Item {
  long id;
  std::string list;
};

// items.tsv: name -> {id, list name or "-"}.
std::map<std::string, Item> readItems(const std::string& dir) {
  const std::string file = dir + "/items.tsv";
  std::map<std::string, Item> items;
  for (const SourceLine& l : readSource(file)) {
    std::vector<std::string> f;
    std::stringstream in(l.text);
    std::string cell;
    while (std::getline(in, cell, '\t')) f.push_back(cell);
    if (f.size() < 12) fail(file, l.number, "too few columns");
    items[f[1]] = {parseNumber(file, l.number, f[0]), f[11]};
  }
  return items;
}

// lists.txt: list name -> every stored value of its entries (both runs).
std::map<std::string, std::set<long>> readLists(const std::string& dir) {
  const std::string file = dir + "/lists.txt";
  std::map<std::string, std::set<long>> lists;
  std::string open;
  for (const SourceLine& l : readSource(file)) {
    std::vector<std::string> t = tokens(l.text);
    if (t[0] == "list") {
      if (t.size() != 2 || !open.empty()) fail(file, l.number, "bad list start");
      open = t[1];
      lists[open];
    } else if (t[0] == "end") {
      open.clear();
    } else if (t[0] == "landscape") {
      continue;
    } else {
      if (open.empty()) fail(file, l.number, "entry outside a list");
      auto r = parseRange(file, l.number, t[0]);
      for (long v = r.first; v <= r.second; ++v) lists[open].insert(v);
    }
  }
  return lists;
}

// lock_runs.txt: every command code, ascending.
std::vector<long> readLockCodes(const std::string& dir) {
  const std::string file = dir + "/lock_runs.txt";
  std::vector<long> codes;
  for (const SourceLine& l : readSource(file)) {
    std::vector<std::string> t = tokens(l.text);
    if (t.size() != 2) fail(file, l.number, "want: codes items");
    auto r = parseRange(file, l.number, t[0]);
    for (long c = r.first; c <= r.second; ++c) codes.push_back(c);
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

// Every value name of the model text: UPPER(item)_<n> or _M<n>, by prefix.
std::map<std::string, std::set<long>> readModelValueNames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path, 0, "cannot open");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::string, std::set<long>> names;
  auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  size_t i = 0;
  while (i < text.size()) {
    if (!isWord(text[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && isWord(text[j])) ++j;
    std::string word = text.substr(i, j - i);
    i = j;
    size_t us = word.rfind('_');
    if (us == std::string::npos || us == 0 || us + 1 >= word.size()) continue;
    std::string prefix = word.substr(0, us), number = word.substr(us + 1);
    bool negative = number[0] == 'M';
    if (negative) number = number.substr(1);
    if (number.empty() || number.size() > 9 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    if (!std::all_of(prefix.begin(), prefix.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }))
      continue;
    long v = std::strtol(number.c_str(), nullptr, 10);
    names[prefix].insert(negative ? -v : v);
  }
  return names;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct Row {
  std::string name;
  long id;
  std::vector<long> values;
  int line;
};

constexpr size_t kRows = 272;
constexpr size_t kBuiltInFuncValues = 2062;

void checkPaperRow(const std::string& file, const Row& r, size_t count) {
  if (r.values.size() != count || r.values.back() != 1024)
    fail(file, r.line, r.name + ": expected " + std::to_string(count) + " values ending with 1024, have " +
                           std::to_string(r.values.size()));
}

}  // namespace

int main(int argc, char** argv) {
  gen::g_tool = "gen_value_sets";
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen_value_sets <tables folder> <model file> <output folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string file = dir + "/value_sets.txt";
  const auto items = readItems(dir);
  const auto lists = readLists(dir);
  const auto lockCodes = readLockCodes(dir);
  const auto model = readModelValueNames(argv[2]);

  std::vector<Row> rows;
  std::set<long> seen;
  for (const SourceLine& l : readSource(file)) {
    std::vector<std::string> t = tokens(l.text);
    auto it = items.find(t[0]);
    if (it == items.end()) fail(file, l.number, "no item named " + t[0]);
    if (!seen.insert(it->second.id).second) fail(file, l.number, t[0] + " has a row already");
    Row row{t[0], it->second.id, {}, l.number};
    if (t.size() == 1) {
      std::set<long> values;
      auto list = lists.find(it->second.list);
      if (it->second.list != "-" && list == lists.end()) fail(file, l.number, "unknown list " + it->second.list);
      if (list != lists.end()) values = list->second;
      auto named = model.find(upper(t[0]));
      if (named != model.end()) values.insert(named->second.begin(), named->second.end());
      row.values.assign(values.begin(), values.end());
    } else if (t[1] == "values") {
      std::set<long> dup;
      for (size_t k = 2; k < t.size(); ++k) {
        if (t[k] == "lockcodes") {
          row.values.insert(row.values.end(), lockCodes.begin(), lockCodes.end());
          continue;
        }
        auto r = parseRange(file, l.number, t[k]);
        for (long v = r.first; v <= r.second; ++v) row.values.push_back(v);
      }
      for (long v : row.values)
        if (!dup.insert(v).second) fail(file, l.number, "value " + std::to_string(v) + " listed twice");
    } else if (t[1] == "list" && t.size() == 3) {
      auto list = lists.find(t[2]);
      if (list == lists.end()) fail(file, l.number, "unknown list " + t[2]);
      row.values.assign(list->second.begin(), list->second.end());
    } else {
      fail(file, l.number, "want: NAME, NAME values ..., or NAME list LIST");
    }
    rows.push_back(row);
  }
  if (rows.size() != kRows)
    fail(file, 0, "expected " + std::to_string(kRows) + " rows, have " + std::to_string(rows.size()));

  size_t total = 0, trayPapers = 0;
  for (const Row& r : rows) {
    total += r.values.size();
    if (r.name == "rdmOutPaperSize") checkPaperRow(file, r, 190);
    if (r.name == "rdmBodyPrint" || r.name == "rdmPfectBindFinSize") checkPaperRow(file, r, 186);
    if (r.id >= 10175 && r.id <= 10206) {
      checkPaperRow(file, r, 186);
      ++trayPapers;
    }
    if (r.name == "wdmBuiltInFunc" && r.values.size() != kBuiltInFuncValues)
      fail(file, r.line, "wdmBuiltInFunc: expected 2062 values, have " + std::to_string(r.values.size()));
  }
  if (trayPapers != 32) fail(file, 0, "expected 32 tray-paper rows");

  std::string out =
      "// clang-format off\n"
      "// Generated by tools/gen_value_sets from tools/tables/value_sets.txt; do not edit.\n";
  out += "// " + std::to_string(rows.size()) + " rows, " + std::to_string(total) + " values.\n";
  char buf[128];
  for (const Row& r : rows) {
    if (r.values.empty()) continue;
    std::snprintf(buf, sizeof buf, "static const int32_t kValues%ld[] = {  // %s\n", r.id, r.name.c_str());
    out += buf;
    for (size_t k = 0; k < r.values.size(); ++k) {
      std::snprintf(buf, sizeof buf, "%s%ld,", k % 12 == 0 ? "  " : " ", r.values[k]);
      out += buf;
      if (k % 12 == 11 || k + 1 == r.values.size()) out += "\n";
    }
    out += "};\n";
  }
  out += "static const ItemValueSetRow kItemValueSetRows[] = {\n";
  for (const Row& r : rows) {
    if (r.values.empty())
      std::snprintf(buf, sizeof buf, "  {%ld, 0, nullptr},  // %s\n", r.id, r.name.c_str());
    else
      std::snprintf(buf, sizeof buf, "  {%ld, %zu, kValues%ld},  // %s\n", r.id, r.values.size(), r.id,
                    r.name.c_str());
    out += buf;
  }
  out += "  {0, 0, nullptr},\n};\n";
  out += "constexpr size_t kItemValueSetTotal = " + std::to_string(total) + ";\n// clang-format on\n";

  gen::writeFile(std::string(argv[3]) + "/value_sets.inc", out);
  return 0;
}
