// Generates the status items' record layouts from every *.txt of
// tools/tables/status_records (read in name order):
//   exclude/api/status_records.h             C++ structs (packed, a
//       static_assert on every offset and size), a field table per record
//       (name, offset, type, array length, first version, secret) and the
//       table of status ids and their records;
//   exclude/public/zeltdrv_status_records.h  the C layouts (ZELTDRV_ names,
//       the size of each structure version, offset checks in C11).
//
// It refuses, naming the file and line: an unknown word or type, a field out
// of offset order or overlapping the one before, a gap not written as
// pad[N], a record whose fields do not end at its largest size, sizes that
// shrink from one version to the next, a field past the size of the version
// it first appears in, a record or field name used twice, a status id given
// two records, and a record that does not begin with the u32 version.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../gen_kit/source_lines.h"

namespace {

constexpr int kMaxVersions = 3;
constexpr long kMaxRecordSize = 65536;

struct Type {
  const char* word;
  const char* cpp;     // C++ element type
  const char* c;       // C element type
  const char* kind;    // StatusFieldType enumerator
  int bytes;           // bytes of one element
  bool needsLength;    // only as TYPE[N]
};
const Type kTypes[] = {
    {"u8", "uint8_t", "uint8_t", "kU8", 1, false},       {"u16", "uint16_t", "uint16_t", "kU16", 2, false},
    {"u32", "uint32_t", "uint32_t", "kU32", 4, false},   {"i16", "int16_t", "int16_t", "kI16", 2, false},
    {"i32", "int32_t", "int32_t", "kI32", 4, false},     {"char", "char", "char", "kChar", 1, true},
    {"wchar", "char16_t", "uint16_t", "kWchar", 2, true}, {"pad", "uint8_t", "uint8_t", "kPad", 1, true},
};

struct Field {
  int line;
  long offset;
  const Type* type;
  long length;  // array length, 0 for a single value
  std::string name;
  int firstVersion = 1;
  bool secret = false;
  long bytes() const { return type->bytes * (length ? length : 1); }
};

struct Record {
  std::string file;
  int line;
  std::string name;
  std::vector<long> sizes;
  std::vector<Field> fields;
};

struct IdUse {
  std::string file;
  int line;
  size_t record;
};

std::vector<Record> g_records;
std::map<long, IdUse> g_ids;
std::string g_file;

[[noreturn]] void refuse(int line, const std::string& why) { gen::fail(g_file, line, why); }

long number(int line, const std::string& w, long lo, long hi, const char* what) {
  char* end = nullptr;
  long v = std::strtol(w.c_str(), &end, 10);
  if (w.empty() || *end != '\0' || v < lo || v > hi) refuse(line, std::string("bad ") + what + ": " + w);
  return v;
}

bool identifier(const std::string& w, bool upperFirst) {
  if (w.empty() || (upperFirst ? !std::isupper(static_cast<unsigned char>(w[0]))
                               : !std::islower(static_cast<unsigned char>(w[0]))))
    return false;
  return std::all_of(w.begin(), w.end(), [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)); });
}

// vN
bool versionWord(const std::string& w) {
  return w.size() > 1 && w[0] == 'v' &&
         std::all_of(w.begin() + 1, w.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); });
}

// TYPE or TYPE[N]
void parseType(int line, const std::string& w, Field& f) {
  const size_t open = w.find('[');
  const std::string base = w.substr(0, open);
  f.type = nullptr;
  for (const Type& t : kTypes)
    if (base == t.word) f.type = &t;
  if (!f.type) refuse(line, "unknown type \"" + w + "\"");
  f.length = 0;
  if (open != std::string::npos) {
    if (w.back() != ']') refuse(line, "bad type \"" + w + "\"");
    f.length = number(line, w.substr(open + 1, w.size() - open - 2), 1, kMaxRecordSize, "array length");
  } else if (f.type->needsLength) {
    refuse(line, std::string("type ") + f.type->word + " needs a length: " + f.type->word + "[N]");
  }
}

size_t recordNamed(const std::string& name) {
  for (size_t i = 0; i < g_records.size(); ++i)
    if (g_records[i].name == name) return i;
  return g_records.size();
}

void addIds(int line, const std::vector<std::string>& w, size_t from, size_t record) {
  for (size_t i = from; i < w.size(); ++i) {
    const long id = number(line, w[i], 1, 0xFFFF, "status id");
    auto it = g_ids.find(id);
    if (it != g_ids.end())
      refuse(line, "status id " + w[i] + " already has record " + g_records[it->second.record].name + " (" +
                       it->second.file + ":" + std::to_string(it->second.line) + ")");
    g_ids[id] = {g_file, line, record};
  }
}

// Checks a finished record: every byte of its largest size covered once.
void closeRecord(Record& r) {
  if (r.fields.empty() || r.fields[0].offset != 0 || r.fields[0].name != "version" ||
      std::string(r.fields[0].type->word) != "u32" || r.fields[0].length)
    gen::fail(r.file, r.line, "record " + r.name + " must begin with: field 0 u32 version");
  const Field& last = r.fields.back();
  const long end = last.offset + last.bytes();
  if (end != r.sizes.back())
    gen::fail(r.file, last.line,
              "record " + r.name + " ends at " + std::to_string(end) + ", want its largest size " +
                  std::to_string(r.sizes.back()) + " (a gap at the end is pad[N] too)");
}

void parseFile(const std::string& path) {
  g_file = path;
  Record* open = nullptr;
  for (const gen::SourceLine& l : gen::readSource(path)) {
    const std::vector<std::string> w = gen::tokens(l.text);
    if (w[0] == "record") {
      if (open) closeRecord(*open);
      if (w.size() < 3) refuse(l.number, "want: record NAME SIZES... [items ID...]");
      if (!identifier(w[1], true)) refuse(l.number, "bad record name \"" + w[1] + "\" (UpperCamel)");
      if (recordNamed(w[1]) != g_records.size()) refuse(l.number, "record " + w[1] + " is defined twice");
      Record r{path, l.number, w[1], {}, {}};
      size_t i = 2;
      for (; i < w.size() && w[i] != "items"; ++i) {
        const long size = number(l.number, w[i], 0, kMaxRecordSize, "record size");
        if (!r.sizes.empty() && size < r.sizes.back())
          refuse(l.number, "the size of version " + std::to_string(r.sizes.size() + 1) + " is below version " +
                               std::to_string(r.sizes.size()) + "'s");
        r.sizes.push_back(size);
      }
      if (r.sizes.empty() || r.sizes.size() > kMaxVersions) refuse(l.number, "want 1 to 3 sizes (versions 1, 2, 3)");
      if (r.sizes.back() < 4) refuse(l.number, "record " + w[1] + " is smaller than its version field");
      g_records.push_back(r);
      open = &g_records.back();
      if (i < w.size()) {
        if (i + 1 == w.size()) refuse(l.number, "items without ids");
        addIds(l.number, w, i + 1, g_records.size() - 1);
      }
    } else if (w[0] == "items") {
      if (w.size() < 3) refuse(l.number, "want: items NAME ID...");
      const size_t r = recordNamed(w[1]);
      if (r == g_records.size()) refuse(l.number, "no record " + w[1] + " before this line");
      addIds(l.number, w, 2, r);
    } else if (w[0] == "field") {
      if (!open) refuse(l.number, "a field before any record");
      if (w.size() < 3) refuse(l.number, "want: field OFFSET TYPE NAME [vN] [secret]");
      Field f;
      f.line = l.number;
      f.offset = number(l.number, w[1], 0, kMaxRecordSize, "offset");
      parseType(l.number, w[2], f);
      size_t i = 3;
      if (i < w.size() && !versionWord(w[i]) && w[i] != "secret") f.name = w[i++];
      if (f.name.empty()) {
        if (std::string(f.type->word) != "pad") refuse(l.number, "the field has no name");
        f.name = "pad" + std::to_string(f.offset);
      }
      if (!identifier(f.name, false)) refuse(l.number, "bad field name \"" + f.name + "\" (lowerCamel)");
      for (; i < w.size(); ++i) {
        if (w[i] == "secret") {
          if (f.secret) refuse(l.number, "secret given twice");
          f.secret = true;
        } else if (versionWord(w[i])) {
          f.firstVersion = static_cast<int>(number(l.number, w[i].substr(1), 1, kMaxVersions, "version"));
        } else {
          refuse(l.number, "unknown word \"" + w[i] + "\"");
        }
      }
      if (f.secret && std::string(f.type->word) == "pad") refuse(l.number, "padding holds no secret");
      Record& r = *open;
      if (f.firstVersion > static_cast<int>(r.sizes.size()))
        refuse(l.number, "field " + f.name + " is from version " + std::to_string(f.firstVersion) + ", but " +
                             r.name + " has " + std::to_string(r.sizes.size()) + " version(s)");
      for (const Field& g : r.fields)
        if (g.name == f.name) refuse(l.number, "field " + f.name + " is named twice in " + r.name);
      const long end = r.fields.empty() ? 0 : r.fields.back().offset + r.fields.back().bytes();
      if (f.offset < end)
        refuse(l.number, "field " + f.name + " at " + w[1] + " overlaps " + r.fields.back().name + ", which ends at " +
                             std::to_string(end));
      if (f.offset > end)
        refuse(l.number, "a gap of " + std::to_string(f.offset - end) + " byte(s) at " + std::to_string(end) +
                             " before field " + f.name + ": write it as pad[" + std::to_string(f.offset - end) + "]");
      const long size = r.sizes[f.firstVersion - 1];
      if (f.offset + f.bytes() > size)
        refuse(l.number, "field " + f.name + " ends at " + std::to_string(f.offset + f.bytes()) + ", past version " +
                             std::to_string(f.firstVersion) + "'s size " + std::to_string(size) +
                             " (mark the version it appears in: vN)");
      r.fields.push_back(f);
    } else {
      refuse(l.number, "unknown word \"" + w[0] + "\"");
    }
  }
  if (open) closeRecord(*open);
}

std::string pad(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// StatusCommonRecord -> ZELTDRV_STATUS_COMMON_RECORD
std::string cName(const std::string& name) {
  std::string out = "ZELTDRV_";
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(name[i]);
    if (i && std::isupper(ch) && !std::isupper(static_cast<unsigned char>(name[i - 1]))) out += '_';
    out += static_cast<char>(std::toupper(ch));
  }
  return out;
}

std::string declaration(const Field& f, bool c) {
  std::string d = std::string(c ? f.type->c : f.type->cpp) + " " + f.name;
  if (f.length) d += "[" + std::to_string(f.length) + "]";
  return d + ";";
}

std::string note(const Field& f) {
  char at[16];
  std::snprintf(at, sizeof at, "%5ld %5ld", f.offset, f.bytes());
  std::string n = at;
  if (f.firstVersion > 1) n += "  from version " + std::to_string(f.firstVersion);
  if (f.secret) n += "  secret";
  return n;
}

std::string sizesText(const Record& r) {
  std::string s;
  for (size_t v = 0; v < r.sizes.size(); ++v) s += (v ? "/" : "") + std::to_string(r.sizes[v]);
  return s;
}

std::string idsOf(size_t record) {
  std::string s;
  for (const auto& [id, use] : g_ids)
    if (use.record == record) s += (s.empty() ? "" : " ") + std::to_string(id);
  return s.empty() ? "none yet" : s;
}

std::string renderCpp() {
  std::string out =
      "// Generated by tools/gen_status_records from the sources in tools/tables/status_records; do not edit.\n"
      "//\n"
      "// The records that the status items read and write, as the application\n"
      "// passes them: little-endian, packed, at any alignment. Handlers copy a\n"
      "// record in and out with memcpy, never through a cast pointer:\n"
      "//   StatusCommonRecord r; std::memcpy(&r, record, sizeof r);\n"
      "// and read or write only the bytes of the structure version in use (the\n"
      "// sizes below). The field tables describe every byte for zeltctl; the id\n"
      "// table says which record a status id takes.\n"
      "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\n// clang-format off\n"
      "enum class StatusFieldType : uint8_t { kU8, kU16, kU32, kI16, kI32, kChar, kWchar, kPad };\n\n"
      "// One field: its name, offset, element type, array length (0: a single\n"
      "// value), the first structure version that has it, and whether it holds a\n"
      "// secret (never printed).\n"
      "struct StatusRecordField {\n  const char* name;\n  uint32_t offset;\n  StatusFieldType type;\n"
      "  uint32_t length;\n  uint32_t firstVersion;\n  bool secret;\n};\n\n"
      "// One record: its name, its size at structure versions 1 to versionCount,\n"
      "// and its fields in offset order.\n"
      "struct StatusRecordLayout {\n  const char* name;\n  uint32_t versionCount;\n  uint32_t sizes[3];\n"
      "  const StatusRecordField* fields;\n  uint32_t fieldCount;\n};\n\n"
      "struct StatusRecordOfId {\n  uint32_t id;\n  uint32_t layout;  // index into kStatusRecordLayouts\n};\n\n"
      "#pragma pack(push, 1)\n";
  for (size_t i = 0; i < g_records.size(); ++i) {
    const Record& r = g_records[i];
    out += "\n// " + r.name + ": " + sizesText(r) + " bytes (structure version" + (r.sizes.size() > 1 ? "s 1-" : " ") +
           std::to_string(r.sizes.size()) + "); items " + idsOf(i) + ". " +
           std::filesystem::path(r.file).filename().string() + "\n";
    out += "//                                  offset  size\n";
    out += "struct " + r.name + " {\n";
    for (const Field& f : r.fields) out += "  " + pad(declaration(f, false), 32) + "// " + note(f) + "\n";
    out += "};\n";
  }
  out += "#pragma pack(pop)\n\n";
  for (const Record& r : g_records) {
    out += "static_assert(sizeof(" + r.name + ") == " + std::to_string(r.sizes.back()) + ");\n";
    for (const Field& f : r.fields)
      out += "static_assert(offsetof(" + r.name + ", " + f.name + ") == " + std::to_string(f.offset) + ");\n";
  }
  for (const Record& r : g_records) {
    out += "\ninline constexpr StatusRecordField k" + r.name + "Fields[] = {\n";
    for (const Field& f : r.fields)
      out += "  {\"" + f.name + "\", " + std::to_string(f.offset) + ", StatusFieldType::" + f.type->kind + ", " +
             std::to_string(f.length) + ", " + std::to_string(f.firstVersion) + ", " + (f.secret ? "true" : "false") +
             "},\n";
    out += "};\n";
  }
  out += "\ninline constexpr StatusRecordLayout kStatusRecordLayouts[] = {\n";
  for (const Record& r : g_records) {
    std::string sizes;
    for (int v = 0; v < kMaxVersions; ++v)
      sizes += (v ? ", " : "") + std::to_string(v < static_cast<int>(r.sizes.size()) ? r.sizes[v] : 0);
    out += "  {\"" + r.name + "\", " + std::to_string(r.sizes.size()) + ", {" + sizes + "}, k" + r.name + "Fields, " +
           std::to_string(r.fields.size()) + "},\n";
  }
  out += "};\ninline constexpr uint32_t kStatusRecordLayoutCount = " + std::to_string(g_records.size()) + ";\n";
  out += "\n// Ascending by id.\ninline constexpr StatusRecordOfId kStatusRecordOfIds[] = {\n";
  for (const auto& [id, use] : g_ids)
    out += "  {" + std::to_string(id) + ", " + std::to_string(use.record) + "},  // " + g_records[use.record].name + "\n";
  out += "};\ninline constexpr uint32_t kStatusRecordOfIdCount = " + std::to_string(g_ids.size()) + ";\n";
  out +=
      "\n// The record of status id `id`, or nullptr when the id has none listed.\n"
      "constexpr const StatusRecordLayout* StatusRecordLayoutOf(uint32_t id) {\n"
      "  uint32_t lo = 0, hi = kStatusRecordOfIdCount;\n"
      "  while (lo < hi) {\n"
      "    const uint32_t mid = lo + (hi - lo) / 2;\n"
      "    if (kStatusRecordOfIds[mid].id == id) return &kStatusRecordLayouts[kStatusRecordOfIds[mid].layout];\n"
      "    if (kStatusRecordOfIds[mid].id < id) lo = mid + 1; else hi = mid;\n"
      "  }\n"
      "  return nullptr;\n"
      "}\n// clang-format on\n";
  return out;
}

std::string renderC() {
  std::string out =
      "/* Generated by tools/gen_status_records from the sources in tools/tables/status_records; do not edit.\n"
      " *\n"
      " * The records of ZELTDrvSetStatus and ZELTDrvGetStatus: little-endian and\n"
      " * packed (no padding but the pad fields). A record's size depends on its\n"
      " * structure version (ZELTDRV_..._SIZE_Vn); the driver reads and writes only\n"
      " * that many bytes, so a record of an older version may be allocated at its\n"
      " * own size. Offset 0 always holds the structure version. */\n"
      "#ifndef ZELTDRV_STATUS_RECORDS_H\n#define ZELTDRV_STATUS_RECORDS_H\n\n#include <stddef.h>\n#include <stdint.h>\n\n"
      "#ifdef __cplusplus\n#define ZELTDRV_STATUS_RECORD_CHECK(e) static_assert(e, #e)\n#else\n"
      "#define ZELTDRV_STATUS_RECORD_CHECK(e) _Static_assert(e, #e)\n#endif\n\n"
      "/* Fields: offset, size, the structure version that adds them (when above\n"
      " * 1) and \"secret\" for fields that hold one. */\n"
      "#pragma pack(push, 1)\n";
  for (size_t i = 0; i < g_records.size(); ++i) {
    const Record& r = g_records[i];
    const std::string c = cName(r.name);
    out += "\n/* " + sizesText(r) + " bytes; status items " + idsOf(i) + " */\n";
    out += "typedef struct {\n";
    for (const Field& f : r.fields) out += "  " + pad(declaration(f, true), 32) + "/* " + note(f) + " */\n";
    out += "} " + c + ";\n";
  }
  out += "#pragma pack(pop)\n\n";
  for (const Record& r : g_records) {
    const std::string c = cName(r.name);
    for (size_t v = 0; v < r.sizes.size(); ++v)
      out += "#define " + c + "_SIZE_V" + std::to_string(v + 1) + " " + std::to_string(r.sizes[v]) + "\n";
  }
  out += "\n";
  for (const Record& r : g_records) {
    const std::string c = cName(r.name);
    out += "ZELTDRV_STATUS_RECORD_CHECK(sizeof(" + c + ") == " + std::to_string(r.sizes.back()) + ");\n";
    for (const Field& f : r.fields)
      out += "ZELTDRV_STATUS_RECORD_CHECK(offsetof(" + c + ", " + f.name + ") == " + std::to_string(f.offset) + ");\n";
  }
  out += "\n#undef ZELTDRV_STATUS_RECORD_CHECK\n\n#endif /* ZELTDRV_STATUS_RECORDS_H */\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  gen::g_tool = "gen_status_records";
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_status_records <status_records folder> <output folder>\n");
    return 2;
  }
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1], ec))
    if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path().string());
  if (ec) gen::fail(argv[1], 0, "cannot read the folder");
  std::sort(files.begin(), files.end());
  if (files.empty()) gen::fail(argv[1], 0, "no *.txt record sources");
  for (const std::string& f : files) parseFile(f);
  // Status ids without a record may exist (HEX only in zeltctl); a record
  // without ids is allowed too, for a view an item's owner attaches later.
  const std::string outDir = argv[2];
  gen::writeFile(outDir + "/status_records.h", renderCpp());
  gen::writeFile(outDir + "/zeltdrv_status_records.h", renderC());
  return 0;
}
