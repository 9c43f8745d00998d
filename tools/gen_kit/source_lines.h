// What the table generators share: reading a table source (numbered lines,
// blanks and "#" comments dropped), splitting a line into words, the
// one-line refusal that names the file and line, and writing an output.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace gen {

// The generator's name in its refusals; each generator sets it first.
inline const char* g_tool = "gen";

[[noreturn]] inline void fail(const std::string& file, int line, const std::string& why) {
  std::fprintf(stderr, "%s: %s:%d: %s\n", g_tool, file.c_str(), line, why.c_str());
  std::exit(1);
}

struct SourceLine {
  int number;
  std::string text;
};

// The non-empty, non-comment lines of a source file.
inline std::vector<SourceLine> readSource(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail(path, 0, "cannot open");
  std::vector<SourceLine> lines;
  std::string text;
  int n = 0;
  while (std::getline(in, text)) {
    ++n;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos || text[first] == '#') continue;
    lines.push_back({n, text});
  }
  return lines;
}

inline std::vector<std::string> tokens(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  std::string t;
  while (in >> t) out.push_back(t);
  return out;
}

// Writes `text` as the whole of file `path` (bytes as they are); refuses
// when the file cannot be written.
inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) fail(path, 0, "cannot write");
}

}  // namespace gen
