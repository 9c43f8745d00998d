// The folder, script and call log of a stand-in that keeps its files under
// <root>/fakes/<name>/: "script.ini" holds its answers (KEY=VALUE lines),
// "calls.log" one line per call. Header-only, so a stand-in needs nothing
// beyond the platform library.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "zplat/host.h"
#include "zplat/zplat.h"

namespace zelt::fakes {

inline std::filesystem::path fakeHome(const char* name) {
  return std::filesystem::path(zplat::rootDir()) / "fakes" / name;
}

// A key of the script; `fallback` when the file or key is absent.
inline DWORD scriptAnswer(const char* name, const std::string& key, DWORD fallback) {
  std::ifstream in(fakeHome(name) / "script.ini");
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    size_t eq = line.find('=');
    if (eq != std::string::npos && line.substr(0, eq) == key)
      return DWORD(std::strtoul(line.c_str() + eq + 1, nullptr, 0));
  }
  return fallback;
}

// The whole script as KEY=VALUE pairs over `into` (blank, comment and
// section lines skipped; blanks around key and value trimmed).
using Script = std::map<std::string, std::string>;
inline void readScriptInto(const char* name, Script& into) {
  std::ifstream in(fakeHome(name) / "script.ini");
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    size_t b = line.find_first_not_of(' ');
    if (b == std::string::npos || line[b] == ';' || line[b] == '#' || line[b] == '[') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(b, eq - b);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    std::string value = line.substr(eq + 1);
    size_t vb = value.find_first_not_of(' ');
    into[key] = vb == std::string::npos ? "" : value.substr(vb);
  }
}

inline bool scriptHas(const Script& s, const std::string& key) { return s.count(key) != 0; }

// A key read as a number (any base strtol takes); `fallback` when absent or empty.
inline long scriptNumber(const Script& s, const std::string& key, long fallback) {
  auto it = s.find(key);
  return it == s.end() || it->second.empty() ? fallback : std::strtol(it->second.c_str(), nullptr, 0);
}

inline void appendCallLog(const char* name, const std::string& line) {
  std::error_code ec;
  std::filesystem::create_directories(fakeHome(name), ec);
  std::ofstream(fakeHome(name) / "calls.log", std::ios::app) << line << '\n';
}

}  // namespace zelt::fakes
