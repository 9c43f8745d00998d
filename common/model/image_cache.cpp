// The per-process image list and the BCS cache file beside the data file.
//
// Decisions kept here:
// - Images are listed by the whole data-file path, compared without regard
//   to case, so two models in different folders never share an image and
//   every path is listed (no image is left without an owner).
// - The list and the compile are guarded by an in-process lock as well as
//   the named settings mutex (which a context built with flag 0x100 does not
//   take). The lock is taken after the named mutex and never held while
//   waiting for it.
// - A BCS file is relocated only when its time, size and version tests pass
//   and the structural validator accepts it; otherwise it is deleted and the
//   model compiled again (the BCS rewritten when the versions allow).
// - Staleness is decided by the last-write times alone: a data file replaced
//   by an older-dated copy keeps its stale BCS file until that is deleted.
// - The BCS file is replaced whole (a new file in its folder, flushed and
//   renamed over it), never truncated and rewritten in place. Its name takes
//   the extension from the file name alone, never from a folder name.
#include "model/model_image.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "model/image_layout.h"
#include "model/model_queries.h"
#include "model/model_compile.h"
#include "model/statement_tokens.h"
#include "settings/key_index.h"
#include "settings/sys_env.h"
#include "storage/file_ops.h"
#include "zplat/fmt.h"
#include "zplat/wstr.h"

namespace {

struct ImageCacheEntry {
  ImageCacheEntry* next;
  ModelImage* image;
  WCHAR* path;  // the whole data-file path (the key)
  // Stamped when the entry is made, never reused in this process: what is
  // built from an image is keyed by it, since a freed image's address may
  // come back for another one.
  uint64_t generation;
  uint64_t* transactIds;  // MdlTransactIds, built at the first ask
  uint64_t* describedIds;  // MdlDescribedIds, built at the first ask
  MdlNodeIndex* nodeIndex;  // MdlNodeIndexOf, built at the first ask
};

ImageCacheEntry* g_head = nullptr;
ImageCacheEntry* g_tail = nullptr;
// A C++ mutex needs no creation step, so it exists before the first build
// on any thread and cannot fail to be created.
std::mutex g_listLock;
long g_compiles = 0;
long g_cacheLoads = 0;
uint64_t g_lastGeneration = 0;
// Moves whenever an image joins the list or the list is emptied (under
// g_listLock): a thread's remembered node index holds only while it stays.
std::atomic<uint64_t> g_listStamp{1};
const char* g_missingText = nullptr;
uint32_t g_missingSize = 0;

size_t WideLength(const WCHAR* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

WCHAR* CopyWide(const WCHAR* text) {
  const size_t n = WideLength(text);
  auto* copy = static_cast<WCHAR*>(SysAllocZero(2 * (n + 1)));
  if (copy) std::memcpy(copy, text, 2 * n);
  return copy;
}

// The FileVersion of an image header, NUL-ended.
void HeaderVersion(const BYTE* image, WCHAR* version) {
  std::memcpy(version, image + kHdrFileVersion, 2 * (kHdrFileVersionUnits - 1));
  version[kHdrFileVersionUnits - 1] = 0;
}

const WCHAR* ExpectedVersion(const DrvContext* ctx) {
  const WCHAR* expected = ctx && ctx->model ? MdlText(ctx->model, kMdlFileVersion) : nullptr;
  return expected ? expected : u"";
}

int64_t FileTimeValue(const FILETIME& t) {
  return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

HANDLE OpenForRead(const WCHAR* path) {
  return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The mutex a process holds while it writes a temporary cache file; the
// name carries the process id, as the file's name does.
constexpr const WCHAR* kGuard = u"zelt-bcs-write-";
constexpr const WCHAR* kTempPrefix = u"~zb";

// A new name in the folder of `cachePath` that no other process or thread
// uses now: "~zb<process id><count>.tmp". NULL when memory is short.
WCHAR* MakeTempPath(const WCHAR* cachePath) {
  static std::atomic<unsigned long> counter{0};
  const size_t n = WideLength(cachePath);
  size_t folder = 0;
  for (size_t i = 0; i < n; ++i)
    if (cachePath[i] == u'\\' || cachePath[i] == u'/') folder = i + 1;
  WCHAR name[32];
  const int length = wsprintfW(name, u"%s%08lx%08lx.tmp", kTempPrefix, static_cast<unsigned long>(GetCurrentProcessId()),
                               ++counter);
  if (length <= 0) return nullptr;
  auto* temp = static_cast<WCHAR*>(SysAllocZero(2 * (folder + static_cast<size_t>(length) + 1)));
  if (!temp) return nullptr;
  std::memcpy(temp, cachePath, 2 * folder);
  std::memcpy(temp + folder, name, 2 * static_cast<size_t>(length));
  return temp;
}

// The BCS file of the data file `path` when it is not older than
// `dataTime`, longer than the header and as long as its total-size field
// says, read whole into a block of its own; NULL otherwise. `size` (out,
// optional) gets its length.
BYTE* ReadFreshCache(const WCHAR* path, const FILETIME& dataTime, uint32_t* size) {
  WCHAR* cachePath = MdlMakeCachePath(path);
  if (!cachePath) return nullptr;
  BYTE* copy = nullptr;
  HANDLE cache = OpenForRead(cachePath);
  if (cache != INVALID_HANDLE_VALUE) {
    FILETIME cacheTime{};
    LARGE_INTEGER length{};
    // Equal times are fresh; a time that cannot be read counts as stale.
    const bool fresh = GetFileTime(cache, nullptr, nullptr, &cacheTime) &&
                       FileTimeValue(cacheTime) >= FileTimeValue(dataTime);
    // The file whose time was tested is the one read, with one read into
    // a block that is not filled first: no mapping to set up and tear down.
    // BCS files are replaced by renaming, never rewritten in place, so the
    // open file keeps its length.
    if (fresh && GetFileSizeEx(cache, &length) && length.QuadPart > kModelHeaderSize &&
        length.QuadPart <= static_cast<LONGLONG>(kImgMaxSize) &&
        (copy = static_cast<BYTE*>(SysAllocUnfilled(static_cast<size_t>(length.QuadPart)))) != nullptr) {
      const auto bytes = static_cast<DWORD>(length.QuadPart);
      DWORD got = 0;
      if (ReadFile(cache, copy, bytes, &got, nullptr) && got == bytes && ImgU32(copy, kHdrTotalSize) == bytes) {
        if (size) *size = bytes;
      } else {
        SysFreeBlock(copy);
        copy = nullptr;
      }
    }
    CloseHandle(cache);
  }
  SysFreeBlock(cachePath);
  return copy;
}

// The FileVersion of the open data file `data` (left empty when the file
// cannot be mapped or names none), read as MdlReadFileVersion reads it.
void ReadDataVersion(HANDLE data, WCHAR* version) {
  LARGE_INTEGER length{};
  // The reader counts bytes in 32 bits; a larger file is no description.
  if (!GetFileSizeEx(data, &length) || length.QuadPart <= 0 || length.QuadPart > 0xFFFFFFFFLL) return;
  HANDLE mapping = CreateFileMappingW(data, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) return;
  void* bytes = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  CloseHandle(mapping);  // the view outlives the mapping's handle
  if (!bytes) return;
  MdlReadFileVersionBuffer(bytes, static_cast<uint32_t>(length.QuadPart), version);
  UnmapViewOfFile(bytes);
}

// Compiles, serialises, writes and relocates under the caller's locks.
ModelImage* Build(DrvContext* ctx, const WCHAR* path, int mayWrite) {
  CompileState* state = nullptr;
  if (g_missingText && GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
    state = MdlCompileBuffer(g_missingText, g_missingSize);
    mayWrite = 0;
  } else {
    state = MdlCompileFile(path);
  }
  if (!state) return nullptr;
  ++g_compiles;
  uint32_t size = 0;
  BYTE* image = MdlBuildUnrelocated(state, &size);
  if (!image) return nullptr;
  WCHAR version[kHdrFileVersionUnits];
  HeaderVersion(image, version);
  if (mayWrite && (!ctx || !_wcsicmp(ExpectedVersion(ctx), version))) MdlWriteCacheFile(image, size, path);
  return MdlRelocateImage(reinterpret_cast<ModelImage*>(image));
}

// A BCS image that passes every test, relocated; NULL otherwise, with
// `mayWrite` set as the rebuild must use it. The data file is opened once:
// its handle gives the time the BCS file is tested against and the bytes
// its FileVersion is read from.
ModelImage* LoadCacheFile(DrvContext* ctx, const WCHAR* path, int* mayWrite) {
  *mayWrite = 1;
  HANDLE data = OpenForRead(path);
  if (data == INVALID_HANDLE_VALUE) return nullptr;
  FILETIME dataTime{};
  uint32_t size = 0;
  BYTE* image = GetFileTime(data, nullptr, nullptr, &dataTime) ? ReadFreshCache(path, dataTime, &size) : nullptr;
  if (!image) {
    CloseHandle(data);
    return nullptr;
  }
  WCHAR dataVersion[16] = {};
  ReadDataVersion(data, dataVersion);
  CloseHandle(data);
  *mayWrite = _wcsicmp(dataVersion, ExpectedVersion(ctx)) == 0;
  WCHAR imageVersion[kHdrFileVersionUnits];
  HeaderVersion(image, imageVersion);
  if (*mayWrite && !_wcsicmp(imageVersion, dataVersion)) {
    // Checked and relocated in one walk; a refused image is partly
    // relocated and goes.
    if (ModelImage* loaded = MdlValidateAndRelocate(image, size, nullptr)) {
      ++g_cacheLoads;
      return loaded;
    }
  }
  SysFreeBlock(image);
  MdlDeleteCacheFile(path);
  return nullptr;
}

// Appends an entry owning `image` and a copy of `path`; 0 when memory is short.
int AddCachedImage(ModelImage* image, const WCHAR* path) {
  auto* entry = static_cast<ImageCacheEntry*>(SysAllocZero(sizeof(ImageCacheEntry)));
  WCHAR* key = entry ? CopyWide(path) : nullptr;
  if (!key) {
    SysFreeBlock(entry);
    return 0;
  }
  entry->image = image;
  entry->path = key;
  entry->generation = ++g_lastGeneration;
  g_listStamp.fetch_add(1, std::memory_order_release);
  if (g_tail)
    g_tail->next = entry;
  else
    g_head = entry;
  g_tail = entry;
  return 1;
}

ImageCacheEntry* FindEntryLocked(const ModelImage* image) {
  for (ImageCacheEntry* e = g_head; e; e = e->next)
    if (e->image == image) return e;
  return nullptr;
}

ModelImage* FindLocked(const WCHAR* path) {
  for (ImageCacheEntry* e = g_head; e; e = e->next)
    if (!_wcsicmp(e->path, path)) return e->image;
  return nullptr;
}

}  // namespace

WCHAR* MdlMakeCachePath(const WCHAR* path) {
  if (!path) return nullptr;
  const size_t n = WideLength(path);
  // The '.' is looked for in the file name alone: one in a folder name would
  // put the BCS file outside the data file's folder, under a name that
  // models of sibling folders would share.
  size_t dot = n;
  for (size_t i = n; i-- > 0 && path[i] != u'\\' && path[i] != u'/';)
    if (path[i] == u'.') {
      dot = i;
      break;
    }
  // The name is built to its own length: no path is too long for it.
  auto* name = static_cast<WCHAR*>(SysAllocZero(2 * (dot + 5)));
  if (!name) return nullptr;
  std::memcpy(name, path, 2 * dot);
  std::memcpy(name + dot, u".BCS", 8);
  return name;
}

BYTE* MdlReadCacheFile(const WCHAR* path, uint32_t* size) {
  // The data file is asked for its time alone: a look at its attributes
  // costs one path lookup and no handle. A time that cannot be read counts
  // as stale.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!path || !GetFileAttributesExW(path, GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return nullptr;
  return ReadFreshCache(path, data.ftLastWriteTime, size);
}

void MdlWriteCacheFile(const BYTE* image, uint32_t size, const WCHAR* path) {
  WCHAR* cachePath = MdlMakeCachePath(path);
  WCHAR* temp = cachePath ? MakeTempPath(cachePath) : nullptr;
  if (!temp || !image) {
    SysFreeBlock(temp);
    SysFreeBlock(cachePath);
    return;
  }
  // The image goes to a file of its own first and is renamed over the BCS
  // file only when all of it is written: a process reading the BCS file
  // meanwhile sees the old file or the new one, and a writer that dies or
  // finds the disk full leaves the old file whole, never an empty or short
  // one. The new file's write time is the time of this write, which the
  // freshness test compares with the data file's.
  // The guard is held from before the file is made until after it is
  // renamed or deleted: a later writer that finds the file and no guard
  // knows its writer died, and removes the file, which would otherwise stay
  // for good, a whole image's size apiece.
  HANDLE guard = SfileHoldWriterGuard(kGuard);
  SfileRemoveDeadTempFiles(cachePath, kTempPrefix, kGuard);
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; guard && attempt < 4 && file == INVALID_HANDLE_VALUE; ++attempt) {
    file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A name left by a dead process of the same id: take the next one.
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
      SysFreeBlock(temp);
      temp = MakeTempPath(cachePath);
      if (!temp) break;
    } else {
      break;
    }
  }
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    bool whole = WriteFile(file, image, size, &written, nullptr) && written == size;
    whole = FlushFileBuffers(file) && whole;
    whole = CloseHandle(file) && whole;
    if (!whole || !MoveFileExW(temp, cachePath, MOVEFILE_REPLACE_EXISTING)) DeleteFileW(temp);
  }
  if (guard) CloseHandle(guard);
  SysFreeBlock(temp);
  SysFreeBlock(cachePath);
}

void MdlDeleteCacheFile(const WCHAR* path) {
  WCHAR* cachePath = MdlMakeCachePath(path);
  if (cachePath) DeleteFileW(cachePath);
  SysFreeBlock(cachePath);
}

ModelImage* MdlBuildImage(DrvContext* ctx, const WCHAR* path, int mayWrite) {
  if (!path) return nullptr;
  std::lock_guard<std::mutex> guard(g_listLock);
  return Build(ctx, path, mayWrite);
}

ModelImage* MdlFindCachedImage(const WCHAR* path) {
  if (!path) return nullptr;
  std::lock_guard<std::mutex> guard(g_listLock);
  return FindLocked(path);
}

ModelImage* MdlGetModelImage(DrvContext* ctx) {
  if (!ctx) return nullptr;
  SysAcquireSettingsMutex(ctx);
  ModelImage* image = nullptr;
  WCHAR* path = MdlGetDataFilePath(ctx->owner);
  if (path) {
    std::lock_guard<std::mutex> guard(g_listLock);
    image = FindLocked(path);
    if (!image) {
      int mayWrite = 1;
      image = LoadCacheFile(ctx, path, &mayWrite);
      if (!image) image = Build(ctx, path, mayWrite);
      // An image the list cannot hold would belong to nobody: the build fails
      // instead.
      if (image && !AddCachedImage(image, path)) {
        SysFreeBlock(image);
        image = nullptr;
      }
    }
  }
  SysFreeBlock(path);
  SysReleaseSettingsMutex(ctx);
  return image;
}

uint64_t MdlImageGeneration(const ModelImage* image) {
  if (!image) return 0;
  std::lock_guard<std::mutex> guard(g_listLock);
  for (ImageCacheEntry* e = g_head; e; e = e->next)
    if (e->image == image) return e->generation;
  return 0;
}

const uint64_t* MdlTransactIds(const ModelImage* image) {
  if (!image) return nullptr;
  std::lock_guard<std::mutex> guard(g_listLock);
  for (ImageCacheEntry* e = g_head; e; e = e->next) {
    if (e->image != image) continue;
    if (!e->transactIds) e->transactIds = MdlBuildTransactIds(image);
    return e->transactIds;
  }
  return nullptr;
}

const uint64_t* MdlDescribedIds(const ModelImage* image) {
  if (!image) return nullptr;
  std::lock_guard<std::mutex> guard(g_listLock);
  for (ImageCacheEntry* e = g_head; e; e = e->next) {
    if (e->image != image) continue;
    if (!e->describedIds) e->describedIds = MdlBuildDescribedIds(image);
    return e->describedIds;
  }
  return nullptr;
}

namespace {
// The first node of each feature key and option id, in list order; NULL
// when memory is short or the list runs longer than the image could hold.
MdlNodeIndex* BuildNodeIndex(const ModelImage* image) {
  const uint64_t limit = ImgU32(image, kHdrTotalSize) / kImgOptionNodeSize + 1;
  uint64_t count = 0;
  for (const BYTE* n = ImgPtr(image, kHdrNodeList); n && count <= limit; n = ImgPtr(n, 0)) ++count;
  if (count > limit) return nullptr;
  try {
    auto* index = new MdlNodeIndex(static_cast<size_t>(count));
    for (const BYTE* n = ImgPtr(image, kHdrNodeList); n; n = ImgPtr(n, 0)) {
      const auto* node = reinterpret_cast<const OptionNode*>(n);
      index->byKey.addFirst(MdlNodeFeatureKey(node), node);
      index->byOption.addFirst(MdlNodeOptionId(node), node);
    }
    return index;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
}  // namespace

const MdlNodeIndex* MdlNodeIndexOf(const void* image) {
  if (!image) return nullptr;
  // The thread's last answer, while no image joined or left the list since.
  struct Remembered {
    const void* image = nullptr;
    uint64_t stamp = 0;
    const MdlNodeIndex* index = nullptr;
  };
  thread_local Remembered last;
  const uint64_t stamp = g_listStamp.load(std::memory_order_acquire);
  if (last.image == image && last.stamp == stamp) return last.index;
  std::lock_guard<std::mutex> guard(g_listLock);
  ImageCacheEntry* entry = FindEntryLocked(static_cast<const ModelImage*>(image));
  if (entry && !entry->nodeIndex) entry->nodeIndex = BuildNodeIndex(entry->image);
  const MdlNodeIndex* index = entry ? entry->nodeIndex : nullptr;
  // A failed build is tried again at the next ask, not remembered.
  if (index || !entry) last = Remembered{image, g_listStamp.load(std::memory_order_relaxed), index};
  return index;
}

void MdlFreeAllImages(void) {
  std::lock_guard<std::mutex> guard(g_listLock);
  g_listStamp.fetch_add(1, std::memory_order_release);
  for (ImageCacheEntry* e = g_head; e;) {
    ImageCacheEntry* next = e->next;
    delete e->nodeIndex;
    SysFreeBlock(e->transactIds);
    SysFreeBlock(e->describedIds);
    SysFreeBlock(e->image);
    SysFreeBlock(e->path);
    SysFreeBlock(e);
    e = next;
  }
  g_head = g_tail = nullptr;
}

const WCHAR* MdlGetUiResDllName(const DrvContext* ctx) {
  if (!ctx || !ctx->image) return nullptr;
  return reinterpret_cast<const WCHAR*>(ImgPtr(ctx->image->bytes, kHdrUiResDllName));
}

MdlImageStats MdlGetImageStats(void) {
  std::lock_guard<std::mutex> guard(g_listLock);
  return MdlImageStats{g_compiles, g_cacheLoads};
}

void MdlSetMissingModelText(const char* text, uint32_t size) {
  std::lock_guard<std::mutex> guard(g_listLock);
  g_missingText = text;
  g_missingSize = size;
}
