// Writes the large model description the compile benchmarks read: about
// 1,500 features, 3,000 judges and 800 exclusive groups, every name a row of
// the generated name tables, so that the compile does all of its work and
// drops nothing.
//
//   gen_large_model <items.tsv> <name_tables.inc> <output file> [scale]
//
// A scale above 1 multiplies the judges and the exclusive groups (with
// their items, actions and transacts), not the features: the benchmarks
// check that the compile stays linear as the rules grow.
//
// The output depends on the two inputs alone (a fixed-seed generator, no
// clock, no map ordered by address): the same tables give the same bytes, so
// benchmark runs compare like with like.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kFeatureTarget = 1500;
constexpr int kJudgeBase = 3000;
constexpr int kExclusiveBase = 800;
constexpr int kMaxScale = 64;
constexpr int kGroupsPerExclusive = 100;
constexpr size_t kMaxValuesPerFeature = 12;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "gen_large_model: %s\n", why.c_str());
  std::exit(1);
}

// xorshift64*: small, fixed and the same on every platform.
struct Random {
  uint64_t state = 0x5A454C545A454C54ull;  // "ZELTZELT"
  uint32_t Next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
  }
  uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};

enum class Kind { kPickOne, kBoolean, kNumeric, kString };

struct Feature {
  unsigned item = 0;
  std::string symbol;
  Kind kind = Kind::kNumeric;
  std::vector<std::string> values;  // value names (PickOne only)
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '\t')) out.push_back(cell);
  return out;
}

// The value names of each item, in table order, from the generated name
// table: rows {item, symbol, value id, usable, 0, "NAME", stored, 0}.
std::map<unsigned, std::vector<std::string>> ReadValueNames(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path);
  std::map<unsigned, std::vector<std::string>> names;
  std::string line;
  bool inValues = false;
  while (std::getline(in, line)) {
    if (line.find("kValueNameRows[]") != std::string::npos) {
      inValues = true;
      continue;
    }
    if (!inValues) continue;
    if (line.rfind("};", 0) == 0) break;
    size_t open = line.find('{'), q1 = line.find('"'), q2 = line.rfind('"');
    if (open == std::string::npos || q1 == std::string::npos || q2 <= q1) Fail(path + ": unexpected row: " + line);
    unsigned item = static_cast<unsigned>(std::strtoul(line.c_str() + open + 1, nullptr, 10));
    names[item].push_back(line.substr(q1 + 1, q2 - q1 - 1));
  }
  if (names.empty()) Fail(path + ": no value names found");
  return names;
}

// Features: every item with a "ZLD_" symbol except the judge items (a rule
// reads those, no feature sets them), in item order until the target.
std::vector<Feature> ReadFeatures(const std::string& path, const std::map<unsigned, std::vector<std::string>>& values) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path);
  std::vector<Feature> features;
  std::string line;
  while (std::getline(in, line) && features.size() < kFeatureTarget) {
    if (line.empty() || line[0] == '#') continue;
    auto cells = SplitTabs(line);
    if (cells.size() != 13) Fail(path + ": expected 13 columns: " + line);
    unsigned id = static_cast<unsigned>(std::strtoul(cells[0].c_str(), nullptr, 10));
    const std::string& type = cells[2];
    const std::string& symbol = cells[12];
    if (symbol.rfind("ZLD_", 0) != 0 || (id >= 743 && id <= 934)) continue;
    Feature f;
    f.item = id;
    f.symbol = symbol;
    auto v = values.find(id);
    if (v != values.end()) {
      f.kind = Kind::kPickOne;
      for (size_t i = 0; i < v->second.size() && i < kMaxValuesPerFeature; ++i) f.values.push_back(v->second[i]);
    } else if (type.rfind("bit", 0) == 0) {
      f.kind = Kind::kBoolean;
    } else if (type == "ansi" || type == "utf16") {
      f.kind = Kind::kString;
    }
    features.push_back(f);
  }
  if (features.size() < kFeatureTarget) Fail("only " + std::to_string(features.size()) + " features available");
  return features;
}

// Judge items the rules may read, by symbol (the computed items 743-934).
std::vector<std::string> ReadJudgeItems(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto cells = SplitTabs(line);
    if (cells.size() != 13) continue;
    unsigned id = static_cast<unsigned>(std::strtoul(cells[0].c_str(), nullptr, 10));
    if (id >= 743 && id <= 934 && cells[12].rfind("ZLD_", 0) == 0) out.push_back(cells[12]);
  }
  if (out.empty()) Fail(path + ": no judge items found");
  return out;
}

void WriteFeature(std::ostream& o, const Feature& f, unsigned n) {
  o << "*OpenUI *" << f.symbol << ": ";
  switch (f.kind) {
    case Kind::kPickOne:
      o << "PickOne\n*Default" << f.symbol << ": " << f.values[0] << "\n";
      for (size_t i = 0; i < f.values.size(); ++i)
        o << "*" << f.symbol << " " << f.values[i] << ": \"@PJL SET F" << n << "=" << i << "<0D0A>\"\n";
      break;
    case Kind::kBoolean:
      o << "Boolean\n*Default" << f.symbol << ": False\n";
      o << "*" << f.symbol << " True: \"@PJL SET F" << n << "=ON<0D0A>\"\n";
      o << "*" << f.symbol << " False: \"@PJL SET F" << n << "=OFF<0D0A>\"\n";
      break;
    case Kind::kNumeric:
      o << "Numeric\n*NumericValue: 1 \"0 0 0 " << (100 + n % 900) << " 0 0 1 1\"\n";
      o << "*OptionCommand: { \"@PJL SET N" << n << "=\" \"<0D0A>\" }\n";
      break;
    case Kind::kString:
      o << "String\n*StringValue: " << (8 + n % 24) << " ASCII\n";
      break;
  }
  o << "*CloseUI: *" << f.symbol << "\n";
}

// One comparison of a feature with a value it can hold.
std::string Comparison(const Feature& f, Random& rnd) {
  static const char* kOps[] = {"==", "!=", ">", "<", ">=", "<="};
  switch (f.kind) {
    case Kind::kPickOne:
      return f.symbol + (rnd.Below(2) ? " == " : " != ") + f.values[rnd.Below(static_cast<uint32_t>(f.values.size()))];
    case Kind::kBoolean:
      return f.symbol + " == " + std::to_string(rnd.Below(2));
    default:
      return f.symbol + " " + kOps[rnd.Below(6)] + " " + std::to_string(rnd.Below(1000));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: gen_large_model <items.tsv> <name_tables.inc> <output file> [scale]\n");
    return 2;
  }
  char* scaleEnd = nullptr;
  const long scale = argc == 5 ? std::strtol(argv[4], &scaleEnd, 10) : 1;
  if (argc == 5 && (scaleEnd == argv[4] || *scaleEnd || scale < 1 || scale > kMaxScale)) {
    std::fprintf(stderr, "gen_large_model: the scale must be a whole number from 1 to %d\n", kMaxScale);
    return 2;
  }
  const int judgeTarget = kJudgeBase * static_cast<int>(scale);
  const int exclusiveTarget = kExclusiveBase * static_cast<int>(scale);
  auto values = ReadValueNames(argv[2]);
  auto features = ReadFeatures(argv[1], values);
  auto judgeItems = ReadJudgeItems(argv[1]);
  Random rnd;
  std::ostringstream o;

  o << "*% ZELT large: generated by tools/gen_large_model for the compile benchmarks.\n"
       "*% " << features.size() << " features, " << judgeTarget << " judges, " << exclusiveTarget
    << " exclusive groups. Do not edit: run the generator.\n"
       "*FileVersion: 9.00\n*UIResDLLName: \"zeltres.dll\"\n*ExcDepDLLName: \"zeltdep.dll\"\n";

  for (size_t i = 0; i < features.size(); ++i) WriteFeature(o, features[i], static_cast<unsigned>(i + 1));

  o << "*CommandString 1: \"<1B>%%-12345X@PJL<0D0A>\"\n*CommandString 2: \"<1B>E\"\n"
       "*CommandString 3: \"<1B>%%-12345X@PJL EOJ<0D0A>\"\n";
  o << "*DeviceFonts: IDList { { \"Courier\" 3 } { \"Helvetica\" 4 } { \"Times\" 5 } }\n";

  // Judges: a third combine two earlier named judges, a tenth read a judge
  // item, the rest compare one feature with a value. Every combination is
  // written so that left-to-right evaluation gives the meaning intended.
  for (int j = 1; j <= judgeTarget; ++j) {
    std::string expr;
    uint32_t pick = rnd.Below(30);
    if (j > 10 && pick < 10) {
      int a = 1 + static_cast<int>(rnd.Below(static_cast<uint32_t>(j - 1)));
      int b = 1 + static_cast<int>(rnd.Below(static_cast<uint32_t>(j - 1)));
      expr = "(" + Comparison(features[rnd.Below(static_cast<uint32_t>(features.size()))], rnd) + ") " +
             (pick % 2 ? "&& " : "|| ") + "J" + std::to_string(a) + " " + (pick % 3 ? "|| " : "&& ") + "J" +
             std::to_string(b);
    } else if (pick < 13) {
      expr = judgeItems[rnd.Below(static_cast<uint32_t>(judgeItems.size()))] + " == 1";
    } else {
      expr = Comparison(features[rnd.Below(static_cast<uint32_t>(features.size()))], rnd);
    }
    o << "*Judge " << j << "=J" << j << ": " << expr << "\n";
  }

  o << "*CommandGroup: JobStart {\nType: StringType 1\n";
  for (size_t i = 0; i < 200; ++i) {
    if (i % 20 == 0) o << "Command: J" << (i + 1) << " {\n";
    o << "Type: GroupType " << features[i].symbol << "\n";
    if (i % 20 == 19) o << "} Else {\nType: StringType 2\n}\n";
  }
  o << "}\n*CommandGroup: PageStart {\n";
  for (size_t i = 200; i < 260; ++i) o << "Type: GroupType " << features[i].symbol << "\n";
  o << "}\n*CommandGroup: JobEnd {\nType: StringType 3\n}\n";

  // Per-value judges, actions and transacts for the exclusive groups: one
  // Item statement per list feature, one Action and Transact per group.
  std::vector<size_t> groupFeature;
  for (size_t i = 0; groupFeature.size() < static_cast<size_t>(exclusiveTarget); i = (i + 7) % features.size())
    groupFeature.push_back(i);
  std::map<size_t, int> itemOf;
  int items = 0;
  for (size_t g = 0; g < groupFeature.size(); ++g) {
    const Feature& f = features[groupFeature[g]];
    if (f.kind != Kind::kPickOne || itemOf.count(groupFeature[g])) continue;
    itemOf[groupFeature[g]] = ++items;
    o << "*Item " << items << "=I" << items << ": {";
    for (const std::string& v : f.values)
      o << " { " << v << " J" << (1 + rnd.Below(judgeTarget)) << " NULL " << (rnd.Below(4) ? "NULL" : "J" + std::to_string(1 + rnd.Below(judgeTarget))) << " }";
    o << " }\n";
  }
  for (size_t g = 0; g < groupFeature.size(); ++g) {
    const Feature& f = features[groupFeature[g]];
    std::string value = f.kind == Kind::kPickOne ? f.values[0] : f.kind == Kind::kBoolean ? "0" : "Default";
    o << "*Action " << (g + 1) << "=A" << (g + 1) << ": { { " << f.symbol << " " << value << " } }\n";
    o << "*Transact " << (g + 1) << "=T" << (g + 1) << ": { { J" << (1 + rnd.Below(judgeTarget)) << " A" << (g + 1)
      << " } }\n";
  }
  o << "*AlertAction 1=AA1: { { " << features[0].symbol << " T1 ZLD_IDD_BASIC NULL } }\n";
  o << "*Alert 1=W1: { { J1 ZLD_ScaleIllegalMessage MB_ICONEXCLAMATION MB_OK AlertAtOnce AA1 } }\n";

  for (int s = 0; s < exclusiveTarget / kGroupsPerExclusive; ++s) {
    o << "*Exclusive: {\n";
    for (int k = 0; k < kGroupsPerExclusive; ++k) {
      size_t g = static_cast<size_t>(s * kGroupsPerExclusive + k);
      const Feature& f = features[groupFeature[g]];
      auto it = itemOf.find(groupFeature[g]);
      o << " { " << f.symbol << " J" << (1 + rnd.Below(judgeTarget)) << " NULL "
        << (it != itemOf.end() ? "I" + std::to_string(it->second) : std::string("NULL")) << " " << (g == 0 ? "W1" : "NULL")
        << " T" << (g + 1) << " NULL " << (rnd.Below(5) ? "NULL" : "J" + std::to_string(1 + rnd.Below(judgeTarget)))
        << " }\n";
    }
    o << "}\n";
  }

  // Replace the file whole, so that a reader never sees half a description.
  std::string out = argv[3], tmp = out + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary);
    if (!f || !(f << o.str()) || !f.flush()) Fail("cannot write " + tmp);
  }
  if (std::rename(tmp.c_str(), out.c_str()) != 0) Fail("cannot rename " + tmp + " to " + out);
  std::printf("gen_large_model: %s: %zu bytes, %zu features, %d judges, %d exclusive groups\n", out.c_str(), o.str().size(),
              features.size(), judgeTarget, exclusiveTarget);
  return 0;
}
