// Fuzzes plug-in discovery. The input is split at the first "\n====\n":
// the bytes before are "ZELTPLUG.ini" of the driver folder; each line after
// is one registry plug-in of the category, "id\tName\tInstallPath\tForceRAW
// bytes" (any part may be missing or long; the ForceRAW bytes are stored as
// they are, so odd sizes come too).
// Invariants: no crash, count = records, every id 1-250 characters and
// names at most 250, install paths at most 500, and no ini record repeats a
// registry id (case-folded).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "device/plugin_discovery.h"
#include "plugin_fixture.h"
#include "zplat/host.h"

namespace {

constexpr char kFolder[] = "C:\\Drivers\\Zelt";
constexpr char kCategory[] = "iZELTFilter";

std::vector<std::string> split(const std::string& s, char at) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == at) {
      out.push_back(s.substr(from, i - from));
      from = i + 1;
    }
  return out;
}

bool inRegistry(const char* id) {
  HKEY key = nullptr;
  const std::string path = std::string(kPlugRegistryRoot) + "\\" + kCategory + "\\" + id;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != 0) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    zelt::test::setAdmin(true);
    return zelt::test::writePluginIni(kFolder, "");
  }();
  if (!ready) std::abort();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find("\n====\n");
  const std::string ini = input.substr(0, cut);
  const std::string registry = cut == std::string::npos ? std::string() : input.substr(cut + 6);

  std::filesystem::remove_all(std::filesystem::path(zplat::rootDir()) / "registry");
  if (!zelt::test::writePluginIni(kFolder, ini)) std::abort();
  int lines = 0;
  for (const std::string& line : split(registry, '\n')) {
    if (line.empty() || ++lines > 16) continue;
    std::vector<std::string> parts = split(line, '\t');
    parts.resize(4);
    if (parts[0].empty() || parts[0].find('\0') != std::string::npos) continue;
    zelt::test::RegisteredPlugin p{kCategory, parts[0]};
    if (!parts[1].empty()) p.name = parts[1].c_str();
    if (!parts[2].empty()) p.installPath = parts[2].c_str();
    p.forceRawBytes = static_cast<DWORD>(std::min<size_t>(parts[3].size(), 8));
    std::memcpy(&p.forceRaw, parts[3].data(), std::min<size_t>(parts[3].size(), 4));
    zelt::test::registerPlugin(p);  // a name the registry refuses is simply not there
  }

  PluginList* list = PlugDiscover(kCategory, kFolder);
  if (list) {
    if (list->count == 0 || !list->records) std::abort();
    for (DWORD i = 0; i < list->count; ++i) {
      const PluginRecord* r = list->records[i];
      if (!r || !r->id) std::abort();
      const size_t idLength = std::strlen(r->id);
      if (idLength == 0 || idLength > kPlugMaxText) std::abort();
      if (r->name && std::strlen(r->name) > kPlugMaxText) std::abort();
      if (r->installPath && std::strlen(r->installPath) > kPlugMaxInstallPath) std::abort();
      // Registry records come first; an ini record never repeats one.
      const bool registered = inRegistry(r->id);
      for (DWORD j = 0; j < i; ++j)
        if (PlugIdEquals(list->records[j]->id, r->id) && (registered || inRegistry(list->records[j]->id)))
          std::abort();
    }
  }
  PlugFreeList(list);
  return 0;
}
