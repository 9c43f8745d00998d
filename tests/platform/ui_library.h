// A resource library compiled for a window-system test and loaded by name.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "zplat/host.h"
#include "zplat/zplat.h"
#include "zrc_compile.h"

namespace zelt::test {

// Compiles `script` (files from `files`, by name) into C:\res\<name> and
// loads it.
inline HMODULE loadUiLibrary(const std::string& name, const std::string& script,
                             const std::map<std::string, std::string>& files = {}) {
  std::string out, error;
  bool ok = zrc::compile(script, out, error, [&](const std::string& f, std::string& bytes) {
    auto it = files.find(f);
    if (it == files.end()) return false;
    bytes = it->second;
    return true;
  });
  EXPECT_TRUE(ok) << error;
  if (!ok) return nullptr;
  auto dir = std::filesystem::path(zplat::rootDir()) / "fs" / "C" / "res";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
  std::u16string path = u"C:\\res\\";
  for (char c : name) path.push_back(static_cast<char16_t>(c));
  HMODULE h = LoadLibraryW(path.c_str());
  EXPECT_NE(h, nullptr) << name;
  return h;
}

// Runs the calling thread's loop until nothing is left to do (posted
// messages, script actions, paints, due timers).
inline void pumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Records the messages a dialog procedure gets; `answer` decides the result.
struct MessageLog {
  std::vector<std::pair<UINT, WPARAM>> messages;
  std::vector<std::pair<int, int>> commands;  // (id, notification)
};

}  // namespace zelt::test
