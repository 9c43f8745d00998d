// Generates the all-capabilities record's tables from
// tools/tables/caps_record.txt: exclude/api/api_caps_record.inc (the fields
// in offset order and the fill steps in block order) and
// exclude/public/zeltdrv_caps_record.h (the C layout of the record with a
// compile-time check of every offset, of every pointer's alignment and of
// the size).
//
// It refuses, naming the line: an unknown word or kind, a field whose
// offset is not where the kinds before it put it, a capability listed
// twice, a block that fills a field of another status or version, a field
// no block fills, and a record that does not end at 1,236.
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
constexpr long kRecordEnd = 1236;
constexpr long kRecordSize = 1240;

[[noreturn]] void refuse(int line, const std::string& why) { gen::fail(g_file, line, why); }

long number(int line, const std::string& w, long lo, long hi, const char* what) {
  char* end = nullptr;
  long v = std::strtol(w.c_str(), &end, 0);
  if (w.empty() || *end != '\0' || v < lo || v > hi) refuse(line, std::string("bad ") + what + ": " + w);
  return v;
}

struct Kind {
  const char* name;
  const char* layout;   // the ApiCapsRecordKind enumerator
  int entryBytes;       // list entries, 0 for other kinds
  int bytes;            // bytes of a non-list field
};
const Kind kKinds[] = {
    {"bitmap", "kCapsRecordBitmap", 0, 8},      {"single", "kCapsRecordSingle", 0, 4},
    {"values", "kCapsRecordList", 4, 0},        {"cells24", "kCapsRecordList", 24, 0},
    {"cells64", "kCapsRecordList", 64, 0},      {"cells260", "kCapsRecordList", 260, 0},
    {"sizes", "kCapsRecordList", 8, 0},         {"pair16", "kCapsRecordPair16", 0, 4},
    {"pair32", "kCapsRecordPair32", 0, 8},
};

struct Field {
  int line;
  long cap, offset, status, version;
  const Kind* kind;
  long pointerAt = 0;  // lists: the pointer's offset
  bool reserved = false;  // lists: 4 reserved bytes after the count
  bool filled = false;
};

struct Step {
  long status, version, cap;
};

struct Source {
  std::vector<Field> fields;
  std::vector<Step> steps;
};

const Kind* kindOf(int line, const std::string& w) {
  for (const Kind& k : kKinds)
    if (w == k.name) return &k;
  refuse(line, "unknown kind \"" + w + "\"");
}

Source parse() {
  Source s;
  std::map<long, size_t> byCap;
  long next = 0;
  for (const SourceLine& l : gen::readSource(g_file)) {
    std::vector<std::string> w = gen::tokens(l.text);
    if (w[0] == "field") {
      if (w.size() != 6) refuse(l.number, "want: field CAP OFFSET KIND STATUS VERSION");
      Field f;
      f.line = l.number;
      f.cap = number(l.number, w[1], 0, 282, "capability");
      f.offset = number(l.number, w[2], 0, kRecordEnd, "offset");
      f.kind = kindOf(l.number, w[3]);
      f.status = number(l.number, w[4], 0, 269, "status id");
      f.version = number(l.number, w[5], 0, 20, "version");
      if (!s.steps.empty()) refuse(l.number, "fields come before the blocks");
      if (byCap.count(f.cap)) refuse(l.number, "capability " + w[1] + " has two fields");
      if ((f.cap == 0) != (f.kind->bytes == 8 && f.kind->entryBytes == 0 && w[3] == "bitmap"))
        refuse(l.number, "only capability 0 is the bitmap, at offset 0");
      // The layout the kinds give: a list's count is an i32, its pointer at
      // the next multiple of 8 (4 reserved bytes when the count sits on one).
      long at = next;
      if (f.kind->entryBytes) {
        f.reserved = at % 8 == 0;
        f.pointerAt = at + (f.reserved ? 8 : 4);
        next = f.pointerAt + 8;
      } else {
        if (f.kind->bytes == 8 && w[3] == "bitmap" && at % 8) refuse(l.number, "the bitmap pointer must be 8-aligned");
        next = at + f.kind->bytes;
      }
      if (f.offset != at)
        refuse(l.number, "capability " + w[1] + " at offset " + w[2] + ", but the fields before end at " +
                             std::to_string(at));
      byCap[f.cap] = s.fields.size();
      s.fields.push_back(f);
    } else if (w[0] == "order") {
      if (w.size() < 3) refuse(l.number, "want: order STATUS [vN] CAP...");
      const long status = number(l.number, w[1], 1, 269, "status id");
      long version = 0;
      for (size_t i = 2; i < w.size(); ++i) {
        if (w[i][0] == 'v') {
          version = number(l.number, w[i].substr(1), 1, 20, "version");
          continue;
        }
        const long cap = number(l.number, w[i], 1, 282, "capability");
        auto it = byCap.find(cap);
        if (it == byCap.end()) refuse(l.number, "capability " + w[i] + " has no field");
        Field& f = s.fields[it->second];
        if (f.filled) refuse(l.number, "capability " + w[i] + " is filled twice");
        if (f.status != status || f.version != version)
          refuse(l.number, "capability " + w[i] + " is filled in block " + w[1] + " at version " +
                               std::to_string(version) + ", but its field says status " + std::to_string(f.status) +
                               " version " + std::to_string(f.version));
        f.filled = true;
        s.steps.push_back({status, version, cap});
      }
    } else {
      refuse(l.number, "unknown word \"" + w[0] + "\"");
    }
  }
  if (s.fields.empty() || s.fields[0].cap != 0) refuse(0, "the first field must be the bitmap (capability 0)");
  for (const Field& f : s.fields)
    if (f.cap != 0 && !f.filled) refuse(f.line, "no block fills capability " + std::to_string(f.cap));
  const Field& last = s.fields.back();
  const long end = last.kind->entryBytes ? last.pointerAt + 8 : last.offset + last.kind->bytes;
  if (end != kRecordEnd) refuse(last.line, "the fields end at " + std::to_string(end) + ", want 1236");
  return s;
}

std::string pad(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string renderInc(const Source& s) {
  std::string out =
      "// Generated by tools/gen_caps_record from tools/tables/caps_record.txt; do not edit.\n"
      "// clang-format off\n"
      "const CapsRecordField kCapsRecordFields[] = {\n";
  char buf[200];
  for (const Field& f : s.fields) {
    std::snprintf(buf, sizeof buf, "  {%ld, %ld, %ld, %s, %d, %ld, %ld},\n", f.cap, f.offset,
                  f.kind->entryBytes ? f.pointerAt : 0, f.kind->layout, f.kind->entryBytes, f.status, f.version);
    out += buf;
  }
  out += "};\nconst CapsRecordStep kCapsRecordSteps[] = {\n";
  for (const Step& st : s.steps) {
    std::snprintf(buf, sizeof buf, "  {%ld, %ld, %ld},\n", st.status, st.version, st.cap);
    out += buf;
  }
  out += "};\n";
  std::snprintf(buf, sizeof buf, "constexpr uint32_t kCapsRecordFieldCount = %zu;\nconstexpr uint32_t kCapsRecordStepCount = %zu;\n",
                s.fields.size(), s.steps.size());
  out += buf;
  out += "static_assert(sizeof(ZELTDRV_ALL_CAPS) == " + std::to_string(kRecordSize) + ");\n";
  for (const Field& f : s.fields) {
    const std::string c = std::to_string(f.cap);
    if (f.cap == 0) {
      out += "static_assert(offsetof(ZELTDRV_ALL_CAPS, statusBitmap) == 0);\n";
    } else if (f.kind->entryBytes) {
      out += "static_assert(offsetof(ZELTDRV_ALL_CAPS, cap" + c + "Count) == " + std::to_string(f.offset) +
             " && offsetof(ZELTDRV_ALL_CAPS, cap" + c + "Entries) == " + std::to_string(f.pointerAt) + ");\n";
    } else {
      out += "static_assert(offsetof(ZELTDRV_ALL_CAPS, cap" + c + ") == " + std::to_string(f.offset) + ");\n";
    }
  }
  out += "// clang-format on\n";
  return out;
}

std::string renderHeader(const Source& s) {
  std::string out =
      "/* Generated by tools/gen_caps_record from tools/tables/caps_record.txt; do not edit.\n"
      " *\n"
      " * ZELTDRV_ALL_CAPS: the record ZELTDrvGetCaps (handle, 0x80000001, NULL) answers\n"
      " * with, at the address the 32-bit answer gives (below 2 GB). 1,240 bytes,\n"
      " * little-endian. A single answer is the capability's i32 answer; a list is\n"
      " * its entry count and a 64-bit pointer to the entries (count 0 and a NULL\n"
      " * pointer when empty or not asked); a pair is the two numbers the query\n"
      " * writes. A field whose status id the bitmap does not mark, or whose\n"
      " * version is above the version in effect, is 0. Pass the same address back\n"
      " * with 0x80000002, once; do not change or free any of it. */\n"
      "#ifndef ZELTDRV_CAPS_RECORD_H\n#define ZELTDRV_CAPS_RECORD_H\n\n#include <stddef.h>\n#include <stdint.h>\n\n"
      "#ifdef __cplusplus\n#define ZELTDRV_RECORD_CHECK(e) static_assert(e, #e)\n#else\n"
      "#define ZELTDRV_RECORD_CHECK(e) _Static_assert(e, #e)\n#endif\n\n"
      "/* offset, then what the field holds and the status id (version) that fills it */\n"
      "typedef struct {\n";
  auto line = [&](const std::string& decl, long offset, const std::string& what) {
    char at[16];
    std::snprintf(at, sizeof at, "%5ld", offset);
    out += "  " + pad(decl, 32) + "/* " + at + (what.empty() ? "" : "  " + what) + " */\n";
  };
  for (const Field& f : s.fields) {
    const std::string c = std::to_string(f.cap);
    std::string when = "status " + std::to_string(f.status);
    if (f.version) when += " (" + std::to_string(f.version) + "+)";
    if (f.cap == 0) {
      line("uint64_t statusBitmap;", 0, "the status-id bitmap, 32 bytes below version 6, else 64");
    } else if (f.kind->entryBytes) {
      std::string entries = std::string(f.kind->name) == "values"  ? "u32 values"
                            : std::string(f.kind->name) == "sizes" ? "sizes {i32 width, i32 length} in 0.1 mm"
                                                                   : std::to_string(f.kind->entryBytes) +
                                                                         "-byte ANSI name cells";
      line("uint32_t cap" + c + "Count;", f.offset, when);
      if (f.reserved) line("uint32_t reserved" + std::to_string(f.offset + 4) + ";", f.offset + 4, "0");
      line("uint64_t cap" + c + "Entries;", f.pointerAt, entries);
    } else if (std::string(f.kind->name) == "pair16") {
      line("int16_t cap" + c + "[2];", f.offset, when + ", two i16");
    } else if (std::string(f.kind->name) == "pair32") {
      line("int32_t cap" + c + "[2];", f.offset, when + ", two i32");
    } else {
      line("int32_t cap" + c + ";", f.offset, when);
    }
  }
  line("uint32_t reserved1236;", kRecordEnd, "0");
  out += "} ZELTDRV_ALL_CAPS;\n\n";
  out += "ZELTDRV_RECORD_CHECK(sizeof(ZELTDRV_ALL_CAPS) == " + std::to_string(kRecordSize) + ");\n";
  for (const Field& f : s.fields) {
    if (!f.kind->entryBytes) continue;
    const std::string c = std::to_string(f.cap);
    out += "ZELTDRV_RECORD_CHECK(offsetof(ZELTDRV_ALL_CAPS, cap" + c + "Entries) == " + std::to_string(f.pointerAt) +
           " && " + std::to_string(f.pointerAt) + " % 8 == 0);\n";
  }
  out += "\n#undef ZELTDRV_RECORD_CHECK\n\n#endif /* ZELTDRV_CAPS_RECORD_H */\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  gen::g_tool = "gen_caps_record";
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_caps_record <tables folder> <output folder>\n");
    return 2;
  }
  g_file = std::string(argv[1]) + "/caps_record.txt";
  const Source s = parse();
  const std::string outDir = argv[2];
  gen::writeFile(outDir + "/api_caps_record.inc", renderInc(s));
  gen::writeFile(outDir + "/zeltdrv_caps_record.h", renderHeader(s));
  return 0;
}
