// The sample language resource library (models/zelt-us.rc) compiled for a
// test and loaded from C:\res\lang.dll of the test's root. Targets that
// include this link zrc_lib and define ZELT_MODELS_DIR.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "zplat/host.h"
#include "zplat/zplat.h"
#include "zrc_compile.h"

namespace zelt::test {

inline HMODULE loadSampleLanguageLibrary() {
  std::ifstream in(std::string(ZELT_MODELS_DIR) + "/zelt-us.rc", std::ios::binary);
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string bytes, error;
  EXPECT_TRUE(zrc::compile(script, bytes, error)) << error;
  std::filesystem::path dir = std::filesystem::path(zplat::rootDir()) / "fs" / "C" / "res";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "lang.dll", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return LoadLibraryW(u"C:\\res\\lang.dll");
}

}  // namespace zelt::test
