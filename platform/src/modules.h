// Internal: what other parts of the layer need of the module table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zplat/wintypes.h"
#include "zres.h"

namespace zplat::modules {

// A resource library's bytes and its checked entry table.
struct ResourceImage {
  std::string bytes;
  std::vector<zres::Entry> entries;
};

// The resources of a loaded module (null for a module without any, or an
// unknown handle). The image lives as long as the returned pointer.
std::shared_ptr<const ResourceImage> resourcesOf(HMODULE module);

}  // namespace zplat::modules
