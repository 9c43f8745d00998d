// Every status item through the two status exports, driven by arbitrary
// bytes on a fixture queue of the full sample whose per-printer ini the
// input may make hostile. Each input: which hostile keys to write (before
// the handle is enabled, and chapter limits also after), the caller's
// interface version, then steps of a get or a set of any status id (1-81,
// 257-269 and a few outside) with the structure version, the mode and the
// record bytes it chooses. Every record lies at the end of a guarded block
// of exactly the size the item's get answers for that version (the size of
// its layout when the get refuses), so a handler that reads or writes past
// it faults; the changed bitmap is exactly the version's length, guarded
// too.
// Invariants:
// - no sanitizer report and no fault at a guard page;
// - a set answers -1, 0 or a structure version (1-3); on -1 the handle's
//   first 1,236 DEVMODE bytes, its work settings and its whole chapter table
//   are byte-identical to before and the changed bitmap is zero;
// - a get into a record answers -1 or the size its NULL-record call answered.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "api/api_exports.h"
#include "api/api_services.h"
#include "api/api_state.h"
#include "api/api_status.h"
#include "api/api_tables.h"
#include "api/status_records.h"
#include "features/fm_chapters.h"
#include "fixture_queue.h"
#include "model/model_image.h"
#include "model/what_if.h"
#include "layout_model.h"
#include "model_context.h"
#include "settings/context.h"
#include "storage/data_folders.h"
#include "storage/library_storage.h"
#include "storage/profile.h"
#include "storage/user_lists.h"
#include "test_library.h"
#include "test_root.h"
#include "zplat/host.h"
#include "zplat/profile.h"

extern "C" {
int32_t ZELTDrvSetStatus(uint32_t handle, uint32_t id, void* record, uint8_t* changed, int32_t mode);
int32_t ZELTDrvGetStatus(uint32_t handle, uint32_t id, void* record, uint32_t version);
}

namespace {

// The ids a step picks from: every row of both ranges, and ids outside them.
std::vector<uint32_t> idList() {
  std::vector<uint32_t> ids;
  for (uint32_t id = 1; id <= 81; ++id) ids.push_back(id);
  for (uint32_t id = 257; id <= 269; ++id) ids.push_back(id);
  for (uint32_t id : {0u, 82u, 256u, 270u, 600u, 0x80000000u, 0xFFFFFFFFu}) ids.push_back(id);
  return ids;
}

struct Setup {
  std::u16string printerIni, section, modelIni;
  std::string iniBaseline;   // the per-printer ini as the queue's first handle left it
  BYTE* lowBuffer = nullptr;  // a block below 4 GB for addresses a record carries
};

std::string readWhole(const std::u16string& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::string bytes(GetFileSize(f, nullptr), '\0');
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(f, bytes.data(), DWORD(bytes.size()), &got, nullptr);
  CloseHandle(f);
  return bytes;
}

void writeWhole(const std::u16string& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) std::abort();
  DWORD put = 0;
  if (!bytes.empty()) WriteFile(f, bytes.data(), DWORD(bytes.size()), &put, nullptr);
  CloseHandle(f);
}

const Setup& setUpOnce() {
  static const Setup setup = [] {
    Setup s;
    // A set writes the per-printer ini whole several times: on a folder in
    // memory the target runs several times faster, so the fuzzer's time
    // goes to inputs.
    if (!std::getenv("TMPDIR") && access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
    zelt::test::useFreshRoot();
    zelt::test::setSettingsBuilds(kSettingsBuildExclude);
    zelt::test::setStorageWriters(kStorageWritersExclude);
    static std::string model = zelt::test::sampleText("zelt-full.zmd") + zelt::test::layoutModelFeatures();
    MdlSetMissingModelText(model.data(), static_cast<uint32_t>(model.size()));
    if (!zelt::test::addFixtureQueue(u"S1", std::string(), nullptr)) std::abort();
    HANDLE printer = zelt::test::openFixtureQueue(u"S1");
    DrvContext* c = printer ? CtxCreate(printer, printer, nullptr, kKindApplication) : nullptr;
    if (!c) std::abort();
    s.printerIni = SfileGetPrinterIniPath(c);
    s.section = UlistGetSection(c);
    CtxRelease(c);
    CtxCacheFlush(1);
    ClosePrinter(printer);
    CreateDirectoryW(s.printerIni.substr(0, s.printerIni.rfind(u'\\')).c_str(), nullptr);
    // Every interface version is offered.
    s.modelIni = zelt::install::kDriverFolder + u"TV76D172.ini";
    WritePrivateProfileStringW(u"ZELTAPI", u"ZELTAPIVer", u"20", s.modelIni.c_str());
    // What the hostile preset entries name: a folder, a FIFO.
    CreateDirectoryW(u"C:\\fuzz", nullptr);
    CreateDirectoryW(u"C:\\fuzz\\folder.rst", nullptr);
    ::mkfifo((zplat::rootDir() + "/fs/C/fuzz/pipe.rst").c_str(), 0600);
    const ApiHandle h = ApiEnable("S1");
    if (!h) std::abort();
    ApiDisable(h);
    s.iniBaseline = readWhole(s.printerIni);
    // A block below 4 GB: the one address (and its end) a record may name
    // that is the caller's own memory.
    s.lowBuffer = static_cast<BYTE*>(
        VirtualAlloc(reinterpret_cast<void*>(uintptr_t(0x38000000)), 0x10000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    return s;
  }();
  return setup;
}

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  bool more() const { return at < size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(byte()) << (8 * i);
    return v;
  }
};

// `size` bytes ending where an inaccessible page begins.
struct Guarded {
  uint8_t* base = nullptr;
  size_t total = 0;
  uint8_t* at = nullptr;
  explicit Guarded(size_t size) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    total = ((size + page - 1) / page + 1) * page;
    void* p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    base = static_cast<uint8_t*>(p);
    if (mprotect(base + total - page, page, PROT_NONE) != 0) std::abort();
    at = base + total - page - size;
  }
  ~Guarded() { munmap(base, total); }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;
};

void setKey(const Setup& s, const char16_t* key, const std::u16string& value) {
  ProfWriteString(s.section.c_str(), key, value.c_str(), s.printerIni.c_str());
}

// The hostile keys `flags` picks.
void hostileKeys(const Setup& s, uint8_t flags, bool chapters) {
  if (!chapters) {
    if (flags & 1) setKey(s, u"Count", (flags & 2) ? u"1000" : u"-1");
    if (flags & 4) {
      setKey(s, u"Count", u"5");
      setKey(s, u"PresetList0", u"C:\\fuzz\\folder.rst");
      setKey(s, u"PresetList1", u"C:\\fuzz\\pipe.rst");
      setKey(s, u"PresetList2", u"relative\\preset.rst");
      setKey(s, u"PresetList3", s.printerIni);
      setKey(s, u"PresetList4", u"\\\\.\\C:\\fuzz\\x.rst");
    }
    if (flags & 8) {
      WCHAR language[300] = {};
      // "StampCount" lives in the language section; its name is slot 0's
      // section without the number.
      DrvContext* c = nullptr;
      HANDLE printer = zelt::test::openFixtureQueue(u"S1");
      if (printer && (c = CtxCreate(printer, printer, nullptr, kKindApplication))) {
        UlistFormatWatermarkSection(language, 256, nullptr, c);
        const std::u16string slot = language;
        const std::u16string big(600, u'W');
        for (const char16_t* key : {u"rdmWmKind", u"wdmWmCharName", u"wdmWmFontName", u"wdmWmImageName", u"rdmWmID"})
          ProfWriteString(slot.c_str(), key, big.c_str(), s.printerIni.c_str());
        const std::u16string lang = slot.substr(8);  // after "Stamp256"
        ProfWriteString(lang.c_str(), u"StampCount", u"1000", s.printerIni.c_str());
        CtxRelease(c);
        CtxCacheFlush(1);
      }
      if (printer) ClosePrinter(printer);
    }
  }
  if (flags & 0x10) {
    setKey(s, u"ChapterMax", (flags & 0x20) ? u"600" : u"511");
    setKey(s, u"wdmChapterNum", u"30000");
  }
  if (flags & 0x40) {
    setKey(s, u"wdmChapterPage1", u"5");
    setKey(s, u"wdmChapterPageRange1", u"99999999999-");
    setKey(s, u"wdmChapterPage2", u"7");
    setKey(s, u"wdmChapterPageRange2", u"-");
  }
}

std::string regions(DrvContext* ctx) {
  std::string r(reinterpret_cast<const char*>(ctx->devmode->bytes), 1236);
  if (const BYTE* w = ExcWorkBlock(ctx)) r.append(reinterpret_cast<const char*>(w), kExcWorkBlockSize);
  if (ctx->work->chapterTable)
    r.append(static_cast<const char*>(ctx->work->chapterTable), size_t(ctx->work->chapterCapacity) * sizeof(ChapterEntry));
  return r;
}

// The size the record of `id` has at structure version `version`: what
// the item's get answers, or its layout's when the get refuses (0: unknown).
uint32_t recordSize(ApiHandle h, uint32_t id, uint32_t version) {
  const int32_t answer = ZELTDrvGetStatus(h, id, nullptr, version);
  if (answer >= 4) return uint32_t(answer);
  if (const StatusRecordLayout* l = StatusRecordLayoutOf(id))
    return l->sizes[std::clamp<uint32_t>(version, 1, l->versionCount) - 1];
  return 0;
}

// An address a record of the driver information item carries for the
// driver to fill (the u32 at 28) is 0, unmapped, or the caller's low block
// or its end: never other memory of this process below 4 GB (a sanitizer's
// shadow lies there and is writable).
void safeAddress(const Setup& s, Reader& in, uint32_t id, uint8_t* record, uint32_t size) {
  if (id != 50 || size < 32) return;
  const uint32_t low = uint32_t(uintptr_t(s.lowBuffer));
  const uint32_t picks[] = {0u, 0x10000u, low, low + 0x10000u - 16u};
  const uint32_t address = s.lowBuffer ? picks[in.byte() % 4] : 0u;
  std::memcpy(record + 28, &address, 4);
}

void step(const Setup& s, Reader& in, ApiHandle h, const std::vector<uint32_t>& ids) {
  const uint8_t what = in.byte();
  const uint32_t id = (what & 0x80) ? in.u32() : ids[in.byte() % ids.size()];
  // Versions mostly 0-5, now and then any 32 bits.
  const uint8_t v = in.byte();
  const uint32_t version = (v & 0xF0) == 0xF0 ? in.u32() : v % 6;
  const StatusItemDef* row = ApiFindStatusItem(id);
  const uint32_t itemVersion = row ? row->structVersion : 1;
  if (what & 1) {
    const int32_t size = ZELTDrvGetStatus(h, id, nullptr, version);
    if (size < 4) return;
    Guarded block{size_t(size)};
    for (int32_t i = 0; i < size; ++i) block.at[i] = in.byte();
    safeAddress(s, in, id, block.at, uint32_t(size));
    const int32_t answer = ZELTDrvGetStatus(h, id, block.at, version);
    if (answer != -1 && answer != size) std::abort();
    return;
  }
  // A set reads the record at its version, the item's newest when newer
  // and version 1 for version 0.
  uint32_t size = recordSize(h, id, std::clamp<uint32_t>(version, 1, itemVersion));
  if (size < 4) size = 32;
  Guarded block{size};
  for (uint32_t i = 0; i < size; ++i) block.at[i] = in.byte();
  std::memcpy(block.at, &version, 4);
  safeAddress(s, in, id, block.at, size);
  const uint8_t m = in.byte();
  const int32_t mode = (m & 0xF0) == 0xF0 ? int32_t(in.u32()) : m % 3;
  const uint32_t bytes = ApiChangedBitmapBytes();
  Guarded bitmap{bytes};
  std::memset(bitmap.at, 0, bytes);
  DrvContext* ctx = ApiHandleFind(h);
  const std::string before = ctx ? regions(ctx) : std::string();
  const int32_t r = ZELTDrvSetStatus(h, id, (what & 2) && !(what & 4) ? nullptr : block.at, (what & 4) ? nullptr : bitmap.at, mode);
  if (r < -1 || r > 3) std::abort();
  if (r == -1) {
    if (ctx && regions(ctx) != before) std::abort();
    for (uint32_t i = 0; i < bytes; ++i)
      if (bitmap.at[i]) std::abort();
  }
}

// The queue's handle kept between inputs (an enable is the costliest step)
// with the state it had when enabled, put back before each input: the
// working DevmodeBuffer, the item states and the chapter table.
struct Kept {
  ApiHandle h = 0;
  RuleWhatIfSaveArea* save = nullptr;
  std::string chapters;
};

bool keep(Kept& k, ApiHandle h) {
  DrvContext* ctx = ApiHandleFind(h);
  if (!ctx || !ctx->work->chapterTable) return false;
  k.h = h;
  k.save = RuleWhatIfSave(ctx);
  k.chapters.assign(static_cast<const char*>(ctx->work->chapterTable),
                    size_t(ctx->work->chapterCapacity) * sizeof(ChapterEntry));
  return k.save != nullptr;
}

void putBack(const Kept& k) {
  DrvContext* ctx = ApiHandleFind(k.h);
  if (!ctx) std::abort();
  RuleWhatIfPutBack(ctx, k.save);
  std::memcpy(ctx->work->chapterTable, k.chapters.data(), k.chapters.size());
  ApiSetLastError(k.h, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Setup& s = setUpOnce();
  static const std::vector<uint32_t> ids = idList();
  static Kept kept;
  Reader in{data, size};
  // Each input starts from the queue's own per-printer ini with the hostile
  // keys it picks (each pick's file made once, then written whole).
  static std::map<uint8_t, std::string> inis;
  const uint8_t hostile = in.byte();
  const uint8_t keys = hostile & 0x7F;
  if (auto it = inis.find(keys); it != inis.end()) {
    writeWhole(s.printerIni, it->second);
  } else {
    writeWhole(s.printerIni, s.iniBaseline);
    hostileKeys(s, keys, false);
    hostileKeys(s, keys, true);
    inis[keys] = readWhole(s.printerIni);
  }
  // Keys that an enable reads take, now and then, a handle of their own,
  // enabled after they are written and disabled at the end; otherwise the
  // kept handle's sets reload them.
  const bool ownHandle = (hostile & 0x80) && (hostile & 0x0F) != 0;
  ApiHandle h = 0;
  if (ownHandle) {
    if (!(h = ApiEnable("S1"))) return 0;
  } else {
    if (!kept.h) {
      const ApiHandle fresh = ApiEnable("S1");
      if (!fresh || !keep(kept, fresh)) std::abort();
      std::atexit([] { ApiDisable(kept.h); });
    }
    putBack(kept);
    h = kept.h;
  }
  // The caller's version: mostly 0-20, now and then any.
  const uint8_t v = in.byte();
  const ApiInitInfo info{0, (v & 0xE0) == 0xE0 ? int32_t(in.u32()) : int32_t(v % 21)};
  ApiInit(h, &info);
  for (int steps = 0; in.more() && steps < 8; ++steps) step(s, in, h, ids);
  if (ownHandle) ApiDisable(h);
  return 0;
}
