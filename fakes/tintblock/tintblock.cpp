// Stand-in for the maker's tint-block UI plug-in (category "ZavuzUI"). It
// records the 40-byte page request it is given and answers from
// <root>/fakes/tintblock/script.ini; every call goes to
// <root>/fakes/tintblock/calls.log. docs/fakes.md holds the contract.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/fake_home.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace fs = std::filesystem;

namespace {

fs::path home() { return zelt::fakes::fakeHome("tintblock"); }

DWORD answer(const std::string& key, DWORD fallback) { return zelt::fakes::scriptAnswer("tintblock", key, fallback); }

void logLine(const std::string& line) { zelt::fakes::appendCallLog("tintblock", line); }

std::string utf8(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
  return out;
}

// The plug-in's own table, as its contract lays it out.
struct Table {
  void* unused;
  int(WINAPI* openSession)(void** session);
  void(WINAPI* closeSession)(void* session);
  int(WINAPI* createPage)(const void* request, HANDLE* page, void* session);
};

int g_session;  // the address serves as the session handle
int g_page;

int WINAPI openSession(void** session) {
  const bool none = answer("session-null", 0) != 0;
  if (session) *session = none ? nullptr : &g_session;
  logLine(std::string("open-session") + (none ? " none" : ""));
  return 0;
}

void WINAPI closeSession(void* session) { logLine(std::string("close-session") + (session == &g_session ? "" : " unknown")); }

int WINAPI createPage(const void* request, HANDLE* page, void* session) {
  const DWORD status = answer("page-status", 0);
  const bool none = answer("page-null", 0) != 0;
  if (page) *page = status || none ? nullptr : reinterpret_cast<HANDLE>(&g_page);
  // The request: every field but the name's address, which says nothing
  // to a reader of the file.
  BYTE bytes[40] = {};
  if (request) std::memcpy(bytes, request, sizeof bytes);
  const char16_t* name = nullptr;
  std::memcpy(&name, bytes + 8, sizeof name);
  std::memset(bytes + 8, 0, 8);
  {
    std::error_code ec;
    fs::create_directories(home(), ec);
    std::ofstream(home() / "request.bin", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  logLine("create-page printer=" + utf8(name) + (session == &g_session ? "" : " session=unknown") +
          " status=" + std::to_string(status));
  return static_cast<int>(status);
}

Table g_table{nullptr, openSession, closeSession, createPage};
Table g_holes;  // the table with the slots the script leaves out

}  // namespace

FAKE_EXPORT int WINAPI TBUIGetInterface(DWORD version, void** table) {
  const DWORD status = answer("interface-status", 0);
  const bool none = answer("interface-null", 0) != 0;
  const DWORD nullSlot = answer("null-slot", 0);
  Table* t = &g_table;
  if (nullSlot >= 1 && nullSlot <= 3) {
    g_holes = g_table;
    if (nullSlot == 1) g_holes.openSession = nullptr;
    if (nullSlot == 2) g_holes.closeSession = nullptr;
    if (nullSlot == 3) g_holes.createPage = nullptr;
    t = &g_holes;
  }
  if (table) *table = status || none ? nullptr : t;
  logLine("get-interface version=" + std::to_string(version) + " status=" + std::to_string(status));
  return static_cast<int>(status);
}

FAKE_EXPORT void WINAPI TBUIDisposeInterface(void* table) {
  logLine(std::string("dispose-interface") + (table == &g_table || table == &g_holes ? "" : " unknown"));
}
