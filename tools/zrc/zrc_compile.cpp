#include "zrc_compile.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "zres.h"

namespace zrc {
namespace {

namespace zres = zplat::zres;

struct Lexer {
  std::string_view s;
  size_t pos = 0;
  int line = 1;

  void skipSpace() {
    while (pos < s.size()) {
      char c = s[pos];
      if (c == '\n') {
        ++line;
        ++pos;
      } else if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
        ++pos;
      } else if (c == '/' && pos + 1 < s.size() && s[pos + 1] == '/') {
        while (pos < s.size() && s[pos] != '\n') ++pos;
      } else {
        break;
      }
    }
  }
  bool atEnd() {
    skipSpace();
    return pos >= s.size();
  }
  std::string word() {
    skipSpace();
    size_t start = pos;
    while (pos < s.size() && (std::isalnum(static_cast<unsigned char>(s[pos])) || s[pos] == '_' || s[pos] == '{' ||
                              s[pos] == '}')) {
      ++pos;
      if (s[pos - 1] == '{' || s[pos - 1] == '}') break;
    }
    return std::string(s.substr(start, pos - start));
  }
  char peek() {
    skipSpace();
    return pos < s.size() ? s[pos] : '\0';
  }
};

bool parseNumber(const std::string& w, uint32_t& v) {
  if (w.empty()) return false;
  try {
    size_t used = 0;
    unsigned long n = std::stoul(w, &used, 0);
    if (used != w.size() || n > 0xFFFF) return false;
    v = static_cast<uint32_t>(n);
    return true;
  } catch (...) {
    return false;
  }
}

// Decodes one UTF-8 character; false on a malformed sequence.
bool utf8(std::string_view s, size_t& i, char32_t& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) return false;
  cp = extra == 0 ? c : c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (d & 0x3F);
  }
  i += extra + 1;
  return cp <= 0x10FFFF;
}

bool quoted(Lexer& lx, std::u16string& out, std::string& error) {
  if (lx.peek() != '"') return error = "expected a quoted text", false;
  ++lx.pos;
  while (true) {
    if (lx.pos >= lx.s.size() || lx.s[lx.pos] == '\n') return error = "unterminated text", false;
    char c = lx.s[lx.pos];
    if (c == '"') {
      if (lx.pos + 1 < lx.s.size() && lx.s[lx.pos + 1] == '"') {
        out.push_back(u'"');
        lx.pos += 2;
        continue;
      }
      ++lx.pos;
      return true;
    }
    if (c == '\\' && lx.pos + 1 < lx.s.size()) {
      char e = lx.s[lx.pos + 1];
      lx.pos += 2;
      switch (e) {
        case 'n': out.push_back(u'\n'); break;
        case 'r': out.push_back(u'\r'); break;
        case 't': out.push_back(u'\t'); break;
        case '0': out.push_back(u'\0'); break;
        case '\\': out.push_back(u'\\'); break;
        case '"': out.push_back(u'"'); break;
        case 'x': {
          uint32_t v = 0;
          int digits = 0;
          while (digits < 4 && lx.pos < lx.s.size() && std::isxdigit(static_cast<unsigned char>(lx.s[lx.pos]))) {
            v = v * 16 + static_cast<uint32_t>(std::stoi(std::string(1, lx.s[lx.pos]), nullptr, 16));
            ++lx.pos;
            ++digits;
          }
          if (digits == 0) return error = "\\x needs hexadecimal digits", false;
          out.push_back(static_cast<char16_t>(v));
          break;
        }
        default: return error = std::string("unknown escape \\") + e, false;
      }
      continue;
    }
    char32_t cp;
    if (!utf8(lx.s, lx.pos, cp)) return error = "text is not valid UTF-8", false;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
}

bool fail(const Lexer& lx, const std::string& why, std::string& error) {
  error = "line " + std::to_string(lx.line) + ": " + why;
  return false;
}

}  // namespace

bool compile(std::string_view script, std::string& out, std::string& error) {
  Lexer lx{script};
  std::map<uint32_t, std::u16string> strings;
  while (!lx.atEnd()) {
    std::string w = lx.word();
    if (w != "STRINGTABLE") return fail(lx, w.empty() ? "unexpected character" : "unknown statement " + w, error);
    std::string open = lx.word();
    if (open != "BEGIN" && open != "{") return fail(lx, "expected BEGIN after STRINGTABLE", error);
    while (true) {
      if (lx.atEnd()) return fail(lx, "STRINGTABLE without END", error);
      size_t save = lx.pos;
      std::string tok = lx.word();
      if (tok == "END" || tok == "}") break;
      uint32_t id;
      if (!parseNumber(tok, id)) {
        lx.pos = save;
        return fail(lx, "expected a string id (0 to 65535)", error);
      }
      std::u16string text;
      std::string why;
      if (!quoted(lx, text, why)) return fail(lx, why, error);
      if (text.size() > 0xFFFF) return fail(lx, "text longer than 65,535 units", error);
      if (!strings.emplace(id, text).second) return fail(lx, "string id " + std::to_string(id) + " twice", error);
    }
  }

  // Blocks of 16 strings, as Windows keeps them.
  std::map<uint32_t, std::string> blocks;
  for (const auto& [id, text] : strings) blocks[(id >> 4) + 1];
  for (auto& [block, data] : blocks) {
    for (uint32_t i = 0; i < 16; ++i) {
      auto it = strings.find(((block - 1) << 4) + i);
      const std::u16string empty;
      const std::u16string& t = it == strings.end() ? empty : it->second;
      zres::put16(data, static_cast<uint16_t>(t.size()));
      for (char16_t c : t) zres::put16(data, c);
    }
  }

  uint32_t count = static_cast<uint32_t>(blocks.size());
  std::string table, body;
  uint32_t dataStart = static_cast<uint32_t>(zres::kHeaderSize + count * zres::kEntrySize);
  for (auto& [block, data] : blocks) {
    zres::put16(table, 6);  // RT_STRING
    zres::put16(table, 0);
    zres::put32(table, block);
    zres::put16(table, 0);
    zres::put16(table, 0);
    zres::put32(table, dataStart + static_cast<uint32_t>(body.size()));
    zres::put32(table, static_cast<uint32_t>(data.size()));
    body += data;
    while (body.size() % 4) body.push_back('\0');
  }
  out.assign(zres::kMagic, 4);
  zres::put16(out, zres::kVersion);
  zres::put16(out, 0);
  zres::put32(out, count);
  zres::put32(out, static_cast<uint32_t>(zres::kHeaderSize + table.size() + body.size()));
  out += table;
  out += body;
  return true;
}

}  // namespace zrc
