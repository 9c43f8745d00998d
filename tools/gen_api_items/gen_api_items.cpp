// Generates the application interface's status and capability rows
// (exclude/api/api_items.inc) from tools/tables/api_items.txt, resolving
// setting names through tools/tables/items.tsv.
//
// It refuses, naming the line: an unknown word or setting, a handler name
// that is not an identifier, more than 8 related settings, an id out of
// order or outside the ranges, a missing id, and a version outside 1-3.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../gen_kit/source_lines.h"

namespace {

using gen::SourceLine;

std::string g_file;

[[noreturn]] void refuse(int line, const std::string& why) { gen::fail(g_file, line, why); }

std::map<std::string, long> readItems(const std::string& dir) {
  const std::string file = dir + "/items.tsv";
  std::map<std::string, long> ids;
  for (const SourceLine& l : gen::readSource(file)) {
    size_t tab1 = l.text.find('\t');
    size_t tab2 = tab1 == std::string::npos ? tab1 : l.text.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) gen::fail(file, l.number, "want: id name ...");
    char* end = nullptr;
    const std::string idText = l.text.substr(0, tab1);
    long id = std::strtol(idText.c_str(), &end, 10);
    if (idText.empty() || *end != '\0' || id <= 0 || id > 0xFFFF) gen::fail(file, l.number, "bad item id");
    ids[l.text.substr(tab1 + 1, tab2 - tab1 - 1)] = id;
  }
  if (ids.empty()) gen::fail(file, 0, "no items");
  return ids;
}

long number(int line, const std::string& w, long lo, long hi, const char* what) {
  char* end = nullptr;
  long v = std::strtol(w.c_str(), &end, 0);
  if (w.empty() || *end != '\0' || v < lo || v > hi) refuse(line, std::string("bad ") + what + ": " + w);
  return v;
}

// A setting by item name; "0" for none.
long setting(int line, const std::string& w, const std::map<std::string, long>& items) {
  if (w == "0") return 0;
  auto it = items.find(w);
  if (it == items.end()) refuse(line, "unknown setting \"" + w + "\"");
  return it->second;
}

// A handler: "-" for none, else a C identifier.
std::string handler(int line, const std::string& w) {
  if (w == "-") return "";
  if (!std::isalpha(static_cast<unsigned char>(w[0])) && w[0] != '_') refuse(line, "bad handler name: " + w);
  for (char c : w)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') refuse(line, "bad handler name: " + w);
  return w;
}

struct StatusRow {
  long id, enabled, version, main;
  std::string set, verify, get;
  std::vector<long> related;
  std::vector<std::string> relatedNames;
  std::string mainName;
};

struct CapsRow {
  long id, enabled, lock;
  std::string lockName, query;
};

struct Source {
  std::vector<StatusRow> status;
  std::vector<CapsRow> caps;
};

// The ids a range must hold, each once, ascending.
bool inStatusRanges(long id) { return (id >= 1 && id <= 81) || (id >= 257 && id <= 269); }
bool inCapsRanges(long id) {
  return (id >= 1 && id <= 145) || (id >= 257 && id <= 282) || id == 0x30000 || id == 0x40000 || id == 0x50000;
}

Source parse(const std::map<std::string, long>& items) {
  Source s;
  long lastStatus = 0, lastCaps = 0;
  for (const SourceLine& l : gen::readSource(g_file)) {
    std::vector<std::string> w = gen::tokens(l.text);
    if (w[0] == "status") {
      if (w.size() < 8) refuse(l.number, "want: status ID ENABLED VERSION MAIN SET VERIFY GET [RELATED...]");
      if (w.size() > 16) refuse(l.number, "more than 8 related settings");
      StatusRow r;
      r.id = number(l.number, w[1], 1, 0xFFFF, "status id");
      if (!inStatusRanges(r.id)) refuse(l.number, "status id " + w[1] + " is outside 1-81 and 257-269");
      if (r.id <= lastStatus) refuse(l.number, "status id " + w[1] + " is not above the one before");
      lastStatus = r.id;
      r.enabled = number(l.number, w[2], 0, 1, "enabled word");
      r.version = number(l.number, w[3], 1, 3, "structure version");
      r.main = setting(l.number, w[4], items);
      r.mainName = w[4];
      r.set = handler(l.number, w[5]);
      r.verify = handler(l.number, w[6]);
      r.get = handler(l.number, w[7]);
      for (size_t i = 8; i < w.size(); ++i) {
        const long id = setting(l.number, w[i], items);
        if (id == 0) refuse(l.number, "a related setting cannot be 0");
        r.related.push_back(id);
        r.relatedNames.push_back(w[i]);
      }
      s.status.push_back(r);
    } else if (w[0] == "caps") {
      if (w.size() != 5) refuse(l.number, "want: caps ID ENABLED LOCK QUERY");
      CapsRow r;
      r.id = number(l.number, w[1], 1, 0x7FFFFFFF, "capability id");
      if (!inCapsRanges(r.id)) refuse(l.number, "capability id " + w[1] + " is outside its ranges");
      if (r.id <= lastCaps) refuse(l.number, "capability id " + w[1] + " is not above the one before");
      lastCaps = r.id;
      r.enabled = number(l.number, w[2], 0, 1, "enabled word");
      r.lock = setting(l.number, w[3], items);
      r.lockName = w[3];
      r.query = handler(l.number, w[4]);
      s.caps.push_back(r);
    } else {
      refuse(l.number, "unknown word \"" + w[0] + "\"");
    }
  }
  // Every id of the ranges has its row: the tables are indexed by id.
  if (s.status.size() != 81 + 13) refuse(0, "the status rows hold " + std::to_string(s.status.size()) + " ids, want 94");
  if (s.caps.size() != 145 + 26 + 3)
    refuse(0, "the capability rows hold " + std::to_string(s.caps.size()) + " ids, want 174");
  return s;
}

std::string fn(const std::string& name) { return name.empty() ? "nullptr" : "&" + name; }

std::string render(const Source& s) {
  std::string out =
      "// Generated by tools/gen_api_items from tools/tables/api_items.txt; do not edit.\n"
      "// clang-format off\n";
  std::set<std::string> setFns, getFns, capsFns;
  for (const StatusRow& r : s.status) {
    if (!r.set.empty()) setFns.insert(r.set);
    if (!r.verify.empty()) setFns.insert(r.verify);
    if (!r.get.empty()) getFns.insert(r.get);
  }
  for (const CapsRow& r : s.caps)
    if (!r.query.empty()) capsFns.insert(r.query);
  for (const auto& n : setFns) out += "ApiStatusSetHandler " + n + ";\n";
  for (const auto& n : getFns) out += "ApiStatusGetHandler " + n + ";\n";
  for (const auto& n : capsFns) out += "ApiCapsHandler " + n + ";\n";
  char buf[256];
  auto statusTable = [&](const char* name, long from, long to) {
    out += std::string("const StatusItemDef ") + name + "[] = {\n";
    for (const StatusRow& r : s.status) {
      if (r.id < from || r.id > to) continue;
      std::snprintf(buf, sizeof buf, "  {%ld, %ld, %ld, %ld, ", r.id, r.enabled, r.version, r.main);
      out += buf;
      out += fn(r.set) + ", " + fn(r.verify) + ", " + fn(r.get) + ", {";
      for (size_t i = 0; i < r.related.size(); ++i) out += (i ? ", " : "") + std::to_string(r.related[i]);
      out += "}},";
      if (r.main) out += "  // " + r.mainName;
      out += "\n";
    }
    out += "};\n";
  };
  auto capsTable = [&](const char* name, long from, long to) {
    out += std::string("const CapsItemDef ") + name + "[] = {\n";
    for (const CapsRow& r : s.caps) {
      if (r.id < from || r.id > to) continue;
      std::snprintf(buf, sizeof buf, "  {0x%lx, %ld, %ld, ", r.id, r.enabled, r.lock);
      out += buf;
      out += fn(r.query) + "},";
      if (r.lock) out += "  // " + r.lockName;
      out += "\n";
    }
    out += "};\n";
  };
  statusTable("kStatusLowRows", 1, 81);
  statusTable("kStatusHighRows", 257, 269);
  capsTable("kCapsLowRows", 1, 145);
  capsTable("kCapsHighRows", 257, 282);
  capsTable("kCapsExtRows", 0x30000, 0x50000);
  out += "// clang-format on\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  gen::g_tool = "gen_api_items";
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_api_items <tables folder> <output folder>\n");
    return 2;
  }
  const std::string in = argv[1], outDir = argv[2];
  std::map<std::string, long> items = readItems(in);
  g_file = in + "/api_items.txt";
  Source s = parse(items);
  gen::writeFile(outDir + "/api_items.inc", render(s));
  return 0;
}
