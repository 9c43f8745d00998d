// The bidi fake of fakes/bidi for tests that run the device query: placed
// where a context's driver looks, its model named in the driver's defaults
// ini, bidirectional support switched on in the context's printer cache, and
// its script and call log under <root>/fakes/bidi/. Needs ZELT_FAKE_BIDI (the
// built library's path).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_paths.h"
#include "fixture_queue.h"
#include "settings/context.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "zplat/host.h"
#include "read_stream.h"

namespace zelt::test {

inline std::filesystem::path bidiHome() { return std::filesystem::path(zplat::rootDir()) / "fakes" / "bidi"; }

// Replaces the fake's script (an empty text removes it: the fake then
// answers as the full sample's printer).
inline void bidiScript(const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(bidiHome(), ec);
  if (text.empty())
    std::filesystem::remove(bidiHome() / "script.ini", ec);
  else
    std::ofstream(bidiHome() / "script.ini", std::ios::binary) << text;
}

inline std::string bidiLog() {
  std::ifstream in(bidiHome() / "calls.log", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void clearBidiLog() {
  std::error_code ec;
  std::filesystem::remove(bidiHome() / "calls.log", ec);
}

// Creates every folder of Windows path `folder` (ending in a backslash).
inline void makeFolders(const std::u16string& folder) {
  for (size_t at = 3; at < folder.size(); ++at)
    if (folder[at] == u'\\') CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
}

// Puts the fake beside `ctx`'s driver. False when any step fails.
inline bool placeBidiFake(DrvContext* ctx, const std::u16string& model = u"ZELT Full") {
  std::ifstream in(ZELT_FAKE_BIDI, std::ios::binary);
  std::string bytes = zelt::test::ReadStream(in);
  const WCHAR* dir = SfileGetDriverDir(ctx);
  if (bytes.empty() || !dir || !dir[0]) return false;
  const std::u16string folder = dir;
  makeFolders(folder);
  if (!putFile((folder + u"tv4man64.dll").c_str(), bytes.data(), bytes.size())) return false;
  if (!ctx->work->driverName[0]) {
    if (auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(ctx->printer, 2))) {
      SysCachePrinterInfo(info, ctx);
      SysFreeBlock(info);
    }
  }
  const std::u16string defaults = SfileGetDefaultsIniPath(ctx);
  if (defaults.empty() || !ProfWriteString(u"Models", ctx->work->driverName, model.c_str(), defaults.c_str()))
    return false;
  ctx->work->attributesKnown = 1;
  ctx->work->attributes |= PRINTER_ATTRIBUTE_ENABLE_BIDI;
  bidiScript("");
  clearBidiLog();
  return true;
}

}  // namespace zelt::test
