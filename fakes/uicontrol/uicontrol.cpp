// Stand-in for a UI-control plug-in (category "UIControl"): it tells the
// driver whether it takes over copy guard (kind 1) or watermark (kind 2),
// as <root>/fakes/<name>/script.ini says; every call goes to
// <root>/fakes/<name>/calls.log. docs/fakes.md holds the contract.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/fake_home.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace fs = std::filesystem;

namespace {

DWORD answer(const std::string& key, DWORD fallback) { return zelt::fakes::scriptAnswer(ZELT_FAKE_NAME, key, fallback); }

void logLine(const std::string& line) { zelt::fakes::appendCallLog(ZELT_FAKE_NAME, line); }

struct Table {
  void* unused[2];
  BOOL(WINAPI* open)(HANDLE printer, HANDLE* control);
  void(WINAPI* close)(HANDLE control);
  BOOL(WINAPI* query)(HANDLE control, DWORD kind, DWORD* flag);
};

int g_control;

BOOL WINAPI openControl(HANDLE printer, HANDLE* control) {
  const BOOL ok = answer("open", 1) ? TRUE : FALSE;
  if (control) *control = ok ? reinterpret_cast<HANDLE>(&g_control) : nullptr;
  logLine(std::string("open printer=") + (printer ? "set" : "none") + " result=" + std::to_string(ok));
  return ok;
}

void WINAPI closeControl(HANDLE control) {
  logLine(std::string("close") + (control == reinterpret_cast<HANDLE>(&g_control) ? "" : " unknown"));
}

BOOL WINAPI query(HANDLE, DWORD kind, DWORD* flag) {
  const BOOL ok = answer("query", 1) ? TRUE : FALSE;
  const DWORD value = kind == 1 ? answer("copy-guard", 0) : kind == 2 ? answer("watermark", 0) : 0;
  if (flag) *flag = ok ? value : 0;
  logLine("query kind=" + std::to_string(kind) + " result=" + std::to_string(ok) + " flag=" + std::to_string(ok ? value : 0));
  return ok;
}

Table g_table{{nullptr, nullptr}, openControl, closeControl, query};
Table g_holes;

}  // namespace

FAKE_EXPORT BOOL WINAPI UICTRLGetInterface(DWORD version, void** table) {
  const BOOL ok = answer("get", 1) ? TRUE : FALSE;
  const DWORD nullSlot = answer("null-slot", 0);
  Table* t = &g_table;
  if (nullSlot >= 2 && nullSlot <= 4) {
    g_holes = g_table;
    if (nullSlot == 2) g_holes.open = nullptr;
    if (nullSlot == 3) g_holes.close = nullptr;
    if (nullSlot == 4) g_holes.query = nullptr;
    t = &g_holes;
  }
  if (table) *table = ok && !answer("interface-null", 0) ? t : nullptr;
  logLine("get-interface version=" + std::to_string(version) + " result=" + std::to_string(ok));
  return ok;
}

FAKE_EXPORT void WINAPI UICTRLDisposeInterface(void* table) {
  logLine(std::string("dispose-interface") + (table == &g_table || table == &g_holes ? "" : " unknown"));
}
