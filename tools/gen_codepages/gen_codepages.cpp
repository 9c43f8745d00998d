// Generates the code-page and upper-case tables the platform library carries
// as source (platform/src/codepage_tables.inc, platform/src/wupper_tables.inc).
//
// Run once when a table changes; a test runs it again into a temporary folder
// and compares the result with the checked-in files byte for byte. The tables
// come from glibc's iconv(3) and towupper(3) in the C.UTF-8 locale; the bytes
// iconv rejects but Windows maps are pinned below. The product itself never
// calls iconv.
//
//   gen_codepages <output folder>
#include <iconv.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kUndefined = 0xFFFF;

struct Pin {
  uint8_t byte;
  uint16_t unicode;
};

struct PageSpec {
  unsigned id;
  const char* iconvName;
  // Lead-byte and trail-byte ranges (inclusive pairs) of a double-byte page,
  // as GetCPInfo reports them; empty for a single-byte page.
  std::vector<std::pair<int, int>> leads;
  std::vector<std::pair<int, int>> trails;
  uint16_t unicodeDefault;  // what undefined input turns into
  std::vector<Pin> pins;    // single bytes iconv rejects but Windows maps
};

// Single-byte pins, all observed on Windows.
const std::vector<PageSpec>& pages() {
  static const std::vector<PageSpec> p = {
      {1252, "CP1252", {}, {}, 0x003F,
       {{0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D}}},
      {1250, "CP1250", {}, {}, 0x003F, {}},
      {1251, "CP1251", {}, {}, 0x003F, {}},
      {1253, "CP1253", {}, {}, 0x003F, {}},
      {1254, "CP1254", {}, {}, 0x003F, {}},
      {1255, "CP1255", {}, {}, 0x003F, {}},
      {1256, "CP1256", {}, {}, 0x003F, {}},
      {1257, "CP1257", {}, {}, 0x003F, {}},
      {437, "IBM437", {}, {}, 0x003F, {}},
      {932, "CP932", {{0x81, 0x9F}, {0xE0, 0xFC}}, {{0x40, 0x7E}, {0x80, 0xFC}}, 0x30FB,
       {{0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}}},
      {936, "CP936", {{0x81, 0xFE}}, {{0x40, 0x7E}, {0x80, 0xFE}}, 0x003F, {}},
      {949, "CP949", {{0x81, 0xFE}}, {{0x41, 0x5A}, {0x61, 0x7A}, {0x81, 0xFE}}, 0x003F, {}},
      {950, "CP950", {{0x81, 0xFE}}, {{0x40, 0x7E}, {0xA1, 0xFE}}, 0x003F, {}},
  };
  return p;
}

bool inRanges(const std::vector<std::pair<int, int>>& r, int b) {
  for (auto& [lo, hi] : r)
    if (b >= lo && b <= hi) return true;
  return false;
}

// One conversion through iconv; returns the UTF-32 code points, or false when
// iconv rejects or leaves input unconsumed.
bool decode(iconv_t cd, const std::string& in, std::vector<uint32_t>* out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char inBuf[8];
  std::memcpy(inBuf, in.data(), in.size());
  char* ip = inBuf;
  size_t il = in.size();
  uint32_t outBuf[8];
  char* op = reinterpret_cast<char*>(outBuf);
  size_t ol = sizeof outBuf;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return false;
  if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return false;
  out->assign(outBuf, outBuf + (sizeof outBuf - ol) / 4);
  return true;
}

// A single BMP character (no surrogate) or kUndefined.
uint16_t decodeChar(iconv_t cd, const std::string& in) {
  std::vector<uint32_t> u;
  if (!decode(cd, in, &u) || u.size() != 1) return kUndefined;
  if (u[0] > 0xFFFF || (u[0] >= 0xD800 && u[0] <= 0xDFFF) || u[0] == kUndefined) return kUndefined;
  return static_cast<uint16_t>(u[0]);
}

// The bytes iconv gives for one code point, or "" when it refuses.
std::string encodeChar(iconv_t cd, uint32_t c) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  uint32_t inBuf[1] = {c};
  char* ip = reinterpret_cast<char*>(inBuf);
  size_t il = 4;
  char outBuf[16];
  char* op = outBuf;
  size_t ol = sizeof outBuf;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return {};
  if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return {};
  return std::string(outBuf, sizeof outBuf - ol);
}

void hex4(std::ostream& o, unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%04X", v);
  o << b;
}
void hex2(std::ostream& o, unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", v);
  o << b;
}

void emitU16Array(std::ostream& o, const uint16_t* v, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    o << (i % 12 == 0 ? "\n    " : " ");
    hex4(o, v[i]);
    o << ',';
  }
  o << "\n";
}

constexpr int kTrailFirst = 0x40;
constexpr int kTrailCount = 0xFF - kTrailFirst;  // trail bytes 0x40..0xFE

bool generatePage(const PageSpec& spec, std::ostream& o) {
  iconv_t dec = iconv_open("UTF-32LE", spec.iconvName);
  iconv_t enc = iconv_open(spec.iconvName, "UTF-32LE");
  if (dec == reinterpret_cast<iconv_t>(-1) || enc == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "gen_codepages: iconv has no %s\n", spec.iconvName);
    return false;
  }
  const bool dbcs = !spec.leads.empty();
  uint16_t single[256];
  for (int b = 0; b < 256; ++b) {
    single[b] = (dbcs && inRanges(spec.leads, b)) ? kUndefined : decodeChar(dec, std::string(1, static_cast<char>(b)));
  }
  for (const Pin& p : spec.pins) single[p.byte] = p.unicode;

  // Forward map code -> unicode, to find where iconv's encoder disagrees with
  // "the lowest code that decodes to the character".
  std::map<uint32_t, uint16_t> lowest;  // unicode -> lowest code
  for (int b = 0; b < 256; ++b)
    if (single[b] != kUndefined && !lowest.count(single[b])) lowest[single[b]] = static_cast<uint16_t>(b);

  std::vector<std::vector<uint16_t>> rows;
  int16_t rowOf[256];
  for (int i = 0; i < 256; ++i) rowOf[i] = -1;
  std::map<uint16_t, uint16_t> decodesTo;  // code -> unicode, double-byte only
  if (dbcs) {
    for (int lead = 0; lead < 256; ++lead) {
      if (!inRanges(spec.leads, lead)) continue;
      std::vector<uint16_t> row(kTrailCount, kUndefined);
      bool any = false;
      for (int t = kTrailFirst; t < 0xFF; ++t) {
        if (!inRanges(spec.trails, t)) continue;
        std::string in{static_cast<char>(lead), static_cast<char>(t)};
        uint16_t u = decodeChar(dec, in);
        row[t - kTrailFirst] = u;
        if (u != kUndefined) {
          any = true;
          uint16_t code = static_cast<uint16_t>(lead << 8 | t);
          decodesTo[code] = u;
          if (!lowest.count(u)) lowest[u] = code;
        }
      }
      if (any) {
        rowOf[lead] = static_cast<int16_t>(rows.size());
        rows.push_back(std::move(row));
      }
    }
  }

  // Reverse exceptions: the character iconv encodes to another code that
  // decodes back to it (the preferred one of duplicates).
  std::vector<std::pair<uint16_t, uint16_t>> rev;
  for (auto& [u, code] : lowest) {
    std::string e = encodeChar(enc, u);
    uint16_t preferred = code;
    if (e.size() == 1) {
      uint8_t b = static_cast<uint8_t>(e[0]);
      if (single[b] == u) preferred = b;
    } else if (e.size() == 2) {
      uint16_t c = static_cast<uint16_t>(static_cast<uint8_t>(e[0]) << 8 | static_cast<uint8_t>(e[1]));
      auto it = decodesTo.find(c);
      if (it != decodesTo.end() && it->second == u) preferred = c;
    }
    if (preferred != code) rev.emplace_back(static_cast<uint16_t>(u), preferred);
  }
  iconv_close(dec);
  iconv_close(enc);

  const std::string n = std::to_string(spec.id);
  o << "\n// ---- code page " << n << " (" << spec.iconvName << ") ----\n";
  o << "static const uint16_t kSingle" << n << "[256] = {";
  emitU16Array(o, single, 256);
  o << "};\n";
  if (dbcs) {
    o << "static const uint8_t kLeads" << n << "[] = {";
    for (auto& [lo, hi] : spec.leads) {
      hex2(o, lo), o << ", ", hex2(o, hi), o << ", ";
    }
    o << "0, 0};\n";
    o << "static const uint8_t kTrails" << n << "[] = {";
    for (auto& [lo, hi] : spec.trails) {
      hex2(o, lo), o << ", ", hex2(o, hi), o << ", ";
    }
    o << "0, 0};\n";
    o << "static const int16_t kRowOf" << n << "[256] = {";
    for (int i = 0; i < 256; ++i) o << (i % 16 == 0 ? "\n    " : " ") << rowOf[i] << ',';
    o << "\n};\n";
    o << "static const uint16_t kRows" << n << "[][" << kTrailCount << "] = {\n";
    for (size_t r = 0; r < rows.size(); ++r) {
      o << "  { // lead ";
      for (int i = 0; i < 256; ++i)
        if (rowOf[i] == static_cast<int>(r)) hex2(o, i);
      emitU16Array(o, rows[r].data(), rows[r].size());
      o << "  },\n";
    }
    o << "};\n";
  }
  o << "static const uint16_t kReverse" << n << "[][2] = {";
  for (size_t i = 0; i < rev.size(); ++i) {
    o << (i % 6 == 0 ? "\n    " : " ") << '{';
    hex4(o, rev[i].first), o << ", ", hex4(o, rev[i].second), o << "},";
  }
  o << "\n    {0xFFFF, 0xFFFF}};\n";
  return true;
}

bool generateCodePages(const std::string& path) {
  std::ostringstream o;
  o << "// Generated by tools/gen_codepages from glibc's iconv; do not edit.\n"
       "// Regenerate with: gen_codepages platform/src\n"
       "// 0xFFFF marks an undefined entry. Double-byte rows cover trail bytes\n"
       "// 0x40..0xFE. kReverse lists the characters whose preferred code is not\n"
       "// the lowest code that decodes to them.\n"
       "// clang-format off\n";
  o << "#define ZPLAT_CP_TRAIL_FIRST " << kTrailFirst << "\n";
  o << "#define ZPLAT_CP_TRAIL_COUNT " << kTrailCount << "\n";
  for (const PageSpec& p : pages())
    if (!generatePage(p, o)) return false;
  o << "\nstatic const CodePageTable kCodePages[] = {\n";
  for (const PageSpec& p : pages()) {
    const std::string n = std::to_string(p.id);
    o << "    {" << n << ", kSingle" << n << ", ";
    if (p.leads.empty())
      o << "nullptr, nullptr, nullptr, nullptr, ";
    else
      o << "kLeads" << n << ", kTrails" << n << ", kRowOf" << n << ", kRows" << n << ", ";
    hex4(o, p.unicodeDefault);
    o << ", kReverse" << n << "},\n";
  }
  o << "};\n// clang-format on\n";
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << o.str();
  return static_cast<bool>(f.flush());
}

// Upper-case ranges: runs of code points that share one delta, either every
// code point of the run (step 1) or every other one (step 2).
bool generateUpper(const std::string& path) {
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) {
    std::fprintf(stderr, "gen_codepages: no C.UTF-8 locale\n");
    return false;
  }
  auto upper = [](uint32_t c) -> uint32_t {
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    uint32_t u = static_cast<uint32_t>(std::towupper(static_cast<wint_t>(c)));
    if (u > 0xFFFF) return c;
    // A non-ASCII letter never folds into ASCII (dotless i, long s), so an
    // ASCII name matches only ASCII names.
    if (c >= 0x80 && u < 0x80) return c;
    return u;
  };
  struct Run {
    uint32_t first, last;
    int32_t delta;
    int step;
  };
  std::vector<Run> runs;
  for (uint32_t c = 0; c <= 0xFFFF; ++c) {
    int32_t d = static_cast<int32_t>(upper(c)) - static_cast<int32_t>(c);
    if (d == 0) continue;
    if (!runs.empty()) {
      Run& r = runs.back();
      if (r.delta == d && c == r.last + 1 && (r.step == 1 || r.first == r.last)) {
        r.last = c, r.step = 1;
        continue;
      }
      if (r.delta == d && c == r.last + 2 && (r.step == 2 || r.first == r.last)) {
        r.last = c, r.step = 2;
        continue;
      }
    }
    runs.push_back({c, c, d, 1});
  }
  std::ostringstream o;
  o << "// Generated by tools/gen_codepages from glibc's towupper (C.UTF-8); do not edit.\n"
       "// Simple upper-case mapping of the BMP: {first, last, delta, step}; a code\n"
       "// point c in [first, last] with (c - first) % step == 0 maps to c + delta.\n"
       "// clang-format off\n"
       "static const UpperRun kUpperRuns[] = {\n";
  for (const Run& r : runs) {
    o << "    {";
    hex4(o, r.first), o << ", ", hex4(o, r.last), o << ", " << r.delta << ", " << r.step << "},\n";
  }
  o << "};\n// clang-format on\n";
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << o.str();
  return static_cast<bool>(f.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_codepages <output folder>\n");
    return 2;
  }
  std::string dir = argv[1];
  if (!generateCodePages(dir + "/codepage_tables.inc") || !generateUpper(dir + "/wupper_tables.inc")) {
    std::fprintf(stderr, "gen_codepages: could not write the tables into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
