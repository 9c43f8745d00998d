// Stand-in: plug-in discovery from the driver folder's plug-in ini alone
// (the registry is not read yet): [<category>] Count and PluginID0..n-1,
// then per id [<id>] Name, InstallPath (relative to the folder) and
// ForceRAW. Lists are made of zero-filled global allocations.
#include <cstdio>
#include <cstring>

#include "pdev/plugin_discovery.h"

namespace {

// Longest text taken. Read buffers are two bytes larger (252), so the profile call, which returns
// at most size - 1, can report 251: 250 characters pass, while a longer text shows as 251 and is
// told apart from one that just fits.
constexpr size_t kIdMax = 250;

void* Zeroed(size_t bytes) { return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes); }

char* Copy(const char* text) {
  // The zero fill supplies the terminator, so only the n text bytes are copied.
  const size_t n = std::strlen(text);
  auto* out = static_cast<char*>(Zeroed(n + 1));
  if (out) std::memcpy(out, text, n);
  return out;
}

// Accepts a half-built record: fields not yet set are still zero from the allocation and are
// skipped.
void FreeRecord(PluginRecord* r) {
  if (!r) return;
  if (r->id) GlobalFree(r->id);
  if (r->name) GlobalFree(r->name);
  if (r->installPath) GlobalFree(r->installPath);
  GlobalFree(r);
}

}  // namespace

PluginList* PlugDiscover(const char* driverDirectory, const char* category) {
  if (!driverDirectory || !category) return nullptr;
  char ini[600];
  // snprintf returns the length it wanted, so a folder too long for the buffer is refused instead
  // of reading a cut path.
  if (std::snprintf(ini, sizeof ini, "%s\\ZELTPLUG.ini", driverDirectory) >= static_cast<int>(sizeof ini))
    return nullptr;
  const UINT count = GetPrivateProfileIntA(category, "Count", 0, ini);
  if (count == 0 || count > 256) return nullptr;
  auto* list = static_cast<PluginList*>(Zeroed(sizeof(PluginList)));
  if (!list) return nullptr;
  // Sized for the declared count; list->count starts at 0 and grows only as records are stored, so
  // skipped ids leave no gaps.
  list->records = static_cast<PluginRecord**>(Zeroed(count * sizeof(PluginRecord*)));
  if (!list->records) {
    GlobalFree(list);
    return nullptr;
  }
  for (UINT i = 0; i < count; ++i) {
    char key[32], id[kIdMax + 2] = {};
    std::snprintf(key, sizeof key, "PluginID%u", i);
    const DWORD n = GetPrivateProfileStringA(category, key, "", id, sizeof id, ini);
    // A missing or overlong id skips this entry only; later numbers are still read.
    if (n == 0 || n > kIdMax) continue;
    auto* r = static_cast<PluginRecord*>(Zeroed(sizeof(PluginRecord)));
    char name[kIdMax + 2] = {}, path[kIdMax + 2] = {};
    const DWORD nameBytes = GetPrivateProfileStringA(id, "Name", "", name, sizeof name, ini);
    const DWORD pathBytes = GetPrivateProfileStringA(id, "InstallPath", "", path, sizeof path, ini);
    // Cannot overflow: the folder already fitted in ini together with the file name, and path
    // holds at most 251 characters.
    char full[600 + kIdMax];
    std::snprintf(full, sizeof full, "%s\\%s", driverDirectory, path);
    // Short memory drops the whole discovery, not one record. An overlong name or path is no
    // failure: that field stays NULL and the record is kept. r is not in the list yet, so it is
    // freed separately.
    if (!r || !(r->id = Copy(id)) || (nameBytes <= kIdMax && !(r->name = Copy(name))) ||
        (pathBytes <= kIdMax && !(r->installPath = Copy(full)))) {
      FreeRecord(r);
      PlugFreeList(list);
      return nullptr;
    }
    r->forceRaw = GetPrivateProfileIntA(id, "ForceRAW", 0, ini);
    r->perPrinter = GetPrivateProfileIntA(id, "PerPrinter", 0, ini);
    list->records[list->count++] = r;
  }
  if (list->count == 0) {
    PlugFreeList(list);
    return nullptr;
  }
  return list;
}

int PlugListForcesRaw(const PluginList* list) {
  if (!list) return 0;
  for (uint32_t i = 0; i < list->count; ++i)
    if (list->records[i] && list->records[i]->forceRaw) return 1;
  return 0;
}

void PlugFreeList(PluginList* list) {
  if (!list) return;
  // Records go before the array that points to them, and the list last. A list whose array is NULL
  // is accepted.
  for (uint32_t i = 0; list->records && i < list->count; ++i) FreeRecord(list->records[i]);
  if (list->records) GlobalFree(list->records);
  GlobalFree(list);
}

void PlugFreeIdList(GrFilterNameList* list) {
  // Entries may be NULL, as the counted last one of a filter name list is, so each is tested
  // before it is freed.
  if (!list) return;
  for (uint32_t i = 0; list->paths && i < list->count; ++i)
    if (list->paths[i]) GlobalFree(list->paths[i]);
  if (list->paths) GlobalFree(list->paths);
  GlobalFree(list);
}
