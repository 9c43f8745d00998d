// Internal: what other parts of the layer need of the module table.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zplat/wintypes.h"
#include "zres.h"

namespace zplat::modules {

// A resource library's bytes and its checked entry table. The bytes are
// read straight into storage that is never zero-filled first: a language
// library is megabytes, and every byte is overwritten by the read.
struct ResourceImage {
  std::unique_ptr<char[]> storage;
  size_t size = 0;
  const char* data() const { return storage.get(); }
  std::string_view bytes() const { return {storage.get(), size}; }
  std::vector<zres::Entry> entries;
  // Entries of integer id by (type, id): the first in file order with
  // language 0 and the first of any language (-1: none). A string lookup
  // of a library of thousands of blocks stays one hash probe.
  std::unordered_map<uint64_t, std::pair<int32_t, int32_t>> byId;
  void index() {
    byId.clear();
    byId.reserve(entries.size());  // one table for all: no rehash while it fills
    for (size_t i = 0; i < entries.size(); ++i) {
      const zres::Entry& e = entries[i];
      if (e.flags & zres::kNamed) continue;
      auto [it, fresh] = byId.try_emplace(uint64_t(e.type) << 32 | e.id, -1, static_cast<int32_t>(i));
      if (e.language == 0 && it->second.first < 0) it->second.first = static_cast<int32_t>(i);
    }
  }
};

// The resources of a loaded module (null for a module without any, or an
// unknown handle). The image lives as long as the returned pointer.
std::shared_ptr<const ResourceImage> resourcesOf(HMODULE module);

}  // namespace zplat::modules
