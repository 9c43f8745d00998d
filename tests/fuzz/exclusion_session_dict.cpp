// Writes the exclusion session fuzzer's dictionary from the command table
// the libraries are built with: every command name and value text, and the
// pieces of the line grammar, in libFuzzer's dictionary format.
//
// Usage: exclusion_session_dict OUTPUT
#include <cstdio>
#include <set>
#include <string>

#include "model/pjl_table.h"

namespace {

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: exclusion_session_dict OUTPUT\n");
    return 2;
  }
  std::set<std::string> words = {"@PJL SET ", " = ", "\r\n", "@PJL SET TRAY = ", "\r\n@PJL SET "};
  // The query prefixes of the fuzzer's input format.
  std::set<std::string> queries = {"V", "A", "O", "P", "W0", "W1", "W2"};
  const PjlTableHeader* table = PjlSharedTable();
  // The shared table holds one row more than its header counts.
  for (uint32_t i = 0; i < table->count + 1; ++i) {
    const PjlCommandDef& row = table->rows[i];
    if (!row.name) continue;
    words.insert(row.name);
    words.insert(std::string("@PJL SET ") + row.name + " = ");
    for (const char* q : {"V", "A", "O", "P"}) queries.insert(std::string(1, '\0') + q + row.name);
    const uint32_t n = row.values ? TblValueListLength(row.values->entries) : 0;
    for (uint32_t k = 0; k < n; ++k)
      if (row.values->entries[k].text) words.insert(row.values->entries[k].text);
  }
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 1;
  for (const std::string& w : words) std::fprintf(f, "%s\n", quoted(w).c_str());
  for (const std::string& q : queries) std::fprintf(f, "%s\n", quoted(q).c_str());
  return std::fclose(f) == 0 ? 0 : 1;
}
