// The print-server fake (fakes/server) as tests place and read it: its home
// folder, its script and files, the exports it logged.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>

#include "storage/locks.h"
#include "zplat/fileapi.h"
#include "zplat/handleapi.h"
#include "zplat/host.h"
#include "read_stream.h"

namespace zelt::test {

inline std::filesystem::path ServerHome() {
  return std::filesystem::path(zplat::rootDir()) / "fakes" / "server";
}

// Writes `bytes` as file `name` of the fake's home.
inline void PlaceServerFile(const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(ServerHome());
  std::ofstream(ServerHome() / name, std::ios::binary) << bytes;
}

inline void ClearServerLog() {
  std::error_code ec;
  std::filesystem::remove(ServerHome() / "calls.log", ec);
}

inline std::string ServerLog() {
  std::ifstream in(ServerHome() / "calls.log", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The exports called, one name a line.
inline std::string ServerCalls() {
  std::stringstream in(ServerLog());
  std::string line, out;
  while (std::getline(in, line)) out += line.substr(0, line.find(' ')) + "\n";
  return out;
}

// The fake's library (built at `built`) in the system folder under each of
// `names`, switched on by the machine value `flag`.
inline bool PlaceServerFake(const char* built, std::initializer_list<const char16_t*> names, const char16_t* flag) {
  std::ifstream in(built, std::ios::binary);
  const std::string bytes = zelt::test::ReadStream(in);
  if (bytes.empty()) return false;
  for (const char16_t* name : names) {
    HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool ok = h != INVALID_HANDLE_VALUE && WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!ok) return false;
  }
  const DWORD one = 1;
  return PdataWriteMachineValue(u"Software\\TORVA\\Vantro Printer Driver", flag, &one, 4, REG_DWORD);
}

}  // namespace zelt::test
