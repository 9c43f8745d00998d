// Arbitrary bytes as a preset's condition line, judged by the driver's
// left-to-right rule and by a small reference evaluator written from the
// rule's statement. Input: the first byte gives the values of the names
// A-H (bit n for the n-th letter); the rest is the line.
// Invariants: the two agree; no read past the line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "setup/setup_preset_lines.h"

namespace {

struct Names {
  uint8_t bits;
};

int Judge(void* arg, const char* name, int negate) {
  const Names* n = static_cast<const Names*>(arg);
  if (name[0] < 'A' || name[0] > 'H' || name[1]) return 0;  // unknown: false, also under '!'
  const int v = (n->bits >> (name[0] - 'A')) & 1;
  return negate ? !v : v;
}

// The rule as stated: tokens are (negate, name, operator after it); the
// first name is judged; a false name before '&' ends the line false; a true
// name before '|' skips names until one before '&' has been passed; else
// the next judged name's value is the line's.
int Reference(const std::string& line, const Names& names) {
  struct Token {
    bool negate;
    std::string name;
    char op;
  };
  std::vector<Token> tokens;
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    Token t{false, "", 0};
    if (i < line.size() && line[i] == '!') {
      t.negate = true;
      ++i;
    }
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '|' && line[i] != '&')
      t.name += line[i++];
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && (line[i] == '|' || line[i] == '&')) t.op = line[i++];
    if (t.name.empty()) break;
    if (t.name.size() > 259) t.name.resize(259);
    tokens.push_back(t);
  }
  int value = 0;
  bool skipping = false;
  for (const Token& t : tokens) {
    if (skipping) {
      if (t.op == '&') skipping = false;
      continue;
    }
    Names copy = names;
    value = Judge(&copy, t.name.c_str(), t.negate);
    if (!value && t.op == '&') return 0;
    if (value && t.op == '|') skipping = true;
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  Names names{data[0]};
  std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  line = line.substr(0, line.find('\0'));
  Names copy = names;
  if (SetupEvalConditionLine(line.c_str(), Judge, &copy) != Reference(line, names)) std::abort();
  return 0;
}
