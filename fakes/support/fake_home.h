// The folder, script and call log of a stand-in that keeps its files under
// <root>/fakes/<name>/: "script.ini" holds its answers (KEY=VALUE lines),
// "calls.log" one line per call. Header-only, so a stand-in needs nothing
// beyond the platform library.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

inline void appendCallLog(const char* name, const std::string& line) {
  std::error_code ec;
  std::filesystem::create_directories(fakeHome(name), ec);
  std::ofstream(fakeHome(name) / "calls.log", std::ios::app) << line << '\n';
}

}  // namespace zelt::fakes
