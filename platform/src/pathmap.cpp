// First version: no case folding yet.
#include "pathmap.h"

#include <cctype>
#include <vector>

#include "zplat/host.h"
#include "zplat/wincodes.h"

namespace zplat::fs {

DWORD mapPath(std::u16string_view p, std::string& out) {
  std::vector<std::string> parts;
  std::string base;
  size_t i = 0;
  if (p.size() >= 2 && p[1] == u':' && p[0] < 128 && std::isalpha(static_cast<int>(p[0]))) {
    base = rootDir() + "/fs/" + static_cast<char>(std::toupper(static_cast<int>(p[0])));
    i = 2;
  } else if (p.size() >= 2 && (p[0] == u'\\' || p[0] == u'/') && (p[1] == u'\\' || p[1] == u'/')) {
    base = rootDir() + "/unc";
    i = 2;
  } else {
    return ERROR_PATH_NOT_FOUND;
  }
  std::string cur;
  auto flush = [&]() {
    if (cur.empty() || cur == ".") {
    } else if (cur == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(cur);
    }
    cur.clear();
  };
  for (; i < p.size(); ++i) {
    char16_t c = p[i];
    if (c == u'\\' || c == u'/') {
      flush();
    } else if (c < 0x80) {
      cur.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      cur.push_back(static_cast<char>(0xC0 | (c >> 6)));
      cur.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      cur.push_back(static_cast<char>(0xE0 | (c >> 12)));
      cur.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      cur.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  flush();
  out = base;
  for (auto& s : parts) out += "/" + s;
  return ERROR_SUCCESS;
}

DWORD mapPath(const WCHAR* winPath, std::string& out) {
  if (!winPath) return ERROR_INVALID_PARAMETER;
  return mapPath(std::u16string_view(winPath), out);
}

}  // namespace zplat::fs
