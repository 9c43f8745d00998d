// Reads the hand-written byte files of tests/graphics/data: hex bytes,
// u16:N u32:N i16:N i32:N little-endian numbers, "text" with \r \n \"
// escapes, zero:N and fill:N:HH; '#' starts a comment.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelt::test {

// Turns a line-based text notation into one flat byte vector for comparison with produced output.
// The reader scans each line left to right and appends to the same vector, so line breaks add no
// bytes, and numeric tokens go through putLe, which emits the low byte first. Malformed tokens are
// reported by exception with the path and line.
inline void putLe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline std::vector<uint8_t> readGoldenText(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<uint8_t> out;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    size_t i = 0;
    auto bad = [&](const std::string& what) {
      throw std::runtime_error(path + ":" + std::to_string(lineNo) + ": " + what);
    };
    while (i < line.size()) {
      char c = line[i];
      if (c == ' ' || c == '\t') {
        ++i;
      } else if (c == '#') {
        // Reached only where a token could start; inside quotes '#' is an ordinary byte.
        break;
      } else if (c == '"') {
        for (++i; i < line.size() && line[i] != '"'; ++i) {
          if (line[i] != '\\') {
            out.push_back(static_cast<uint8_t>(line[i]));
            continue;
          }
          // Stepping onto the escaped character here keeps \" from ending the loop; bad() throws,
          // so the next line never indexes past the end.
          if (++i >= line.size()) bad("escape at the end of the line");
          out.push_back(line[i] == 'r' ? '\r' : line[i] == 'n' ? '\n' : static_cast<uint8_t>(line[i]));
        }
        if (i >= line.size()) bad("unterminated text");
        ++i;
      } else {
        size_t end = line.find_first_of(" \t", i);
        std::string tok = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
        // Advancing before the token is parsed lets the plain-byte branch continue without looping
        // forever.
        i += tok.size();
        size_t colon = tok.find(':');
        if (colon == std::string::npos) {
          if (tok.size() != 2) bad("not a byte: " + tok);
          out.push_back(static_cast<uint8_t>(std::stoul(tok, nullptr, 16)));
          continue;
        }
        std::string kind = tok.substr(0, colon), arg = tok.substr(colon + 1);
        if (kind == "u16" || kind == "i16") {
          // Base 0 also accepts 0x prefixes. The cast keeps two's complement, so i16:-2 gives FE
          // FF.
          putLe(out, static_cast<uint64_t>(std::stoll(arg, nullptr, 0)), 2);
        } else if (kind == "u32" || kind == "i32") {
          putLe(out, static_cast<uint64_t>(std::stoll(arg, nullptr, 0)), 4);
        } else if (kind == "zero") {
          out.insert(out.end(), std::stoul(arg), 0);
        } else if (kind == "fill") {
          size_t second = arg.find(':');
          if (second == std::string::npos) bad("fill needs N:HH");
          // The count is decimal but the value hex: fill:3:10 appends three bytes of 16.
          out.insert(out.end(), std::stoul(arg.substr(0, second)),
                     static_cast<uint8_t>(std::stoul(arg.substr(second + 1), nullptr, 16)));
        } else {
          bad("unknown token " + tok);
        }
      }
    }
  }
  return out;
}

}  // namespace zelt::test
