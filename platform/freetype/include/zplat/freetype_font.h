// The FreeType font provider: opens system font files (TrueType, OpenType)
// for the platform's font objects. Only tests, benchmarks, fuzzers and
// zeltctl link it; the platform and the product libraries never do.
#pragma once

#include <string>

#include "zplat/font_host.h"

namespace zplat::font {

// The process's FreeType provider (made on first use).
Provider* freeTypeProvider();

// Registers the FreeType provider with the platform (once; later calls do
// nothing). Result: false when FreeType could not be started.
bool registerFreeType();

// The DejaVu files the build found ("sans", "serif", "mono"), or "".
std::string dejaVuFile(const std::string& which);

}  // namespace zplat::font
