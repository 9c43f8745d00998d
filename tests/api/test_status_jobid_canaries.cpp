// The job's passwords, the network key and the user code leave no copy
// behind when they go through the status items: successful and failed sets
// of the job type, user ID, authentication user and mode items and of the
// driver information's user code, and their gets, run with canaries;
// afterwards no file under the platform root holds one but where the
// driver stores it (the fake store; the printer-data value "JCUserCode"),
// and no writable mapping of the process (heap, stack, anonymous) holds any
// 8-byte piece of one, as ANSI or UTF-16LE, but the spooler's cache of that
// value; nor was any block freed while holding one. Freed blocks keep their
// bytes here unless wiped.
#include "job_control_button.h"
#include "printer_values_file.h"
#include "status_kit.h"

#include <malloc.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

#include "model/model_image.h"
#include "public/zeltdrv_api.h"
#include "zplat/identity_host.h"
#include "zplat/spooler_cache_host.h"
#include "zplat/spooler_host.h"

namespace fs = std::filesystem;

namespace {

using zelt::test::FixtureRows;
using zelt::test::StatusTest;
using zelt::test::valueData;

// The canaries are kept masked (each byte XOR kMask) so that the test's own
// data never holds them.
constexpr uint8_t kMask = 0x5A;
template <size_t N>
struct Masked {
  char bytes[N];
  constexpr Masked(const char (&plain)[N]) : bytes{} {
    for (size_t i = 0; i < N; ++i) bytes[i] = plain[i] ? static_cast<char>(plain[i] ^ kMask) : 0;
  }
};
constexpr Masked kStatusJobidCanariesJobPassword("48215937");
constexpr Masked kStatusJobidCanariesStoredPassword("90628417");
constexpr Masked kSavePassword("17394628");
constexpr Masked kStatusJobidCanariesAuthPassword("AuthPwCanaryQ7v");
constexpr Masked kStatusJobidCanariesNetworkKey("NetKeyCanaryZ3pR8sTy");
// The user code while the store holds none (the store takes it), then while
// it holds one (the printer-data value "JCUserCode" takes it).
constexpr Masked kStoreUserCode("73950286");
constexpr Masked kDataUserCode("26048173");
const char* const kAll[] = {kStatusJobidCanariesJobPassword.bytes, kStatusJobidCanariesStoredPassword.bytes, kSavePassword.bytes, kStatusJobidCanariesAuthPassword.bytes,
                            kStatusJobidCanariesNetworkKey.bytes,  kStoreUserCode.bytes,  kDataUserCode.bytes};
constexpr size_t kStoreUserCodeAt = 5, kDataUserCodeAt = 6;

// The 8-character pieces of every canary: 8 bytes in ANSI, 16 in UTF-16LE,
// kept masked. A piece is looked for by its first 8 bytes, then whole.
// `whole` gives the canary's index in kAll.
struct Pieces {
  std::unordered_set<uint64_t> heads;
  std::unordered_map<std::string, size_t> whole;
};
Pieces maskedPieces() {
  Pieces pieces;
  for (size_t canary = 0; canary < std::size(kAll); ++canary) {
    const char* masked = kAll[canary];
    const size_t n = std::strlen(masked);
    std::vector<uint8_t> ansi(masked, masked + n), wide;
    for (uint8_t c : ansi) {
      wide.push_back(c);
      wide.push_back(kMask);
    }
    for (size_t i = 0; i + 8 <= n; ++i) {
      for (const auto& [form, width] : {std::pair(&ansi, 1), std::pair(&wide, 2)}) {
        uint64_t head;
        std::memcpy(&head, form->data() + i * width, 8);
        pieces.heads.insert(head);
        pieces.whole.emplace(std::string(reinterpret_cast<const char*>(form->data() + i * width), 8 * width), canary);
      }
    }
  }
  return pieces;
}

// The first piece in `p`: its offset (-1 when none), its canary and its
// length in bytes.
struct Found {
  ptrdiff_t at = -1;
  size_t canary = 0;
  size_t bytes = 0;
};
Found findPiece(const uint8_t* p, size_t size, const Pieces& pieces) {
  uint64_t mask64 = 0;
  std::memset(&mask64, kMask, sizeof mask64);
  for (size_t i = 0; i + 8 <= size; ++i) {
    uint64_t v;
    std::memcpy(&v, p + i, 8);
    if (!pieces.heads.count(v ^ mask64)) continue;
    for (size_t width : {size_t(8), size_t(16)}) {
      if (i + width > size) continue;
      std::string masked(reinterpret_cast<const char*>(p + i), width);
      for (char& c : masked) c = static_cast<char>(c ^ kMask);
      const auto found = pieces.whole.find(masked);
      SysWipeMemory(masked.data(), masked.size());
      if (found != pieces.whole.end()) return Found{ptrdiff_t(i), found->second, width};
    }
  }
  return {};
}

// Every piece in `p`, each by its offset.
std::vector<Found> findPieces(const uint8_t* p, size_t size, const Pieces& pieces) {
  std::vector<Found> all;
  for (size_t at = 0; at < size;) {
    Found found = findPiece(p + at, size - at, pieces);
    if (found.at < 0) break;
    found.at += ptrdiff_t(at);
    all.push_back(found);
    at = size_t(found.at) + 1;
  }
  return all;
}

// A piece found in memory: where, whose and how long.
struct MemoryHit {
  uintptr_t address;
  size_t canary, bytes;
  std::string mapping;
};
// The pieces in the writable private mappings.
std::vector<MemoryHit> scanMemory(const Pieces& pieces) {
  std::vector<MemoryHit> hits;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  std::vector<std::pair<uintptr_t, uintptr_t>> regions;
  std::vector<std::string> names;
  while (std::getline(maps, line)) {
    unsigned long lo = 0, hi = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &lo, &hi, perms) != 3) continue;
    if (perms[0] != 'r' || perms[1] != 'w') continue;
    if (line.find('/') != std::string::npos || line.find("[v") != std::string::npos) continue;
    regions.push_back({lo, hi});
    names.push_back(line);
  }
  for (size_t r = 0; r < regions.size(); ++r) {
    const auto* p = reinterpret_cast<const uint8_t*>(regions[r].first);
    size_t size = regions[r].second - regions[r].first, at = 0;
    while (at < size) {
      const Found found = findPiece(p + at, size - at, pieces);
      if (found.at < 0) break;
      hits.push_back({regions[r].first + at + size_t(found.at), found.canary, found.bytes, names[r]});
      at += size_t(found.at) + 16;
    }
  }
  return hits;
}

#include "under_asan.h"
#include "read_stream.h"

// Freed blocks: the heap may reuse a block before the scan, and a small
// free block loses its first bytes to the heap's own links, so the scan
// alone misses copies. While the watch is on, every block given back to
// the heap (free, or realloc moving it) is searched first; one holding a
// piece is a copy nobody wiped. Not under the address sanitizer, which
// owns the allocator.
extern "C" void __libc_free(void*);
extern "C" void* __libc_realloc(void*, size_t);
namespace freed {
struct Hit {
  size_t blockBytes, canary, pieceBytes;
};
std::atomic<const Pieces*> watched{nullptr};
std::atomic<size_t> count{0};
Hit hits[64];
thread_local bool inside = false;

// The first piece a live block holds (at < 0: none, or no watch).
[[maybe_unused]] Found holding(void* p) {
  const Pieces* pieces = watched.load(std::memory_order_acquire);
  if (!p || !pieces || inside) return {};
  inside = true;
  const Found found = findPiece(static_cast<const uint8_t*>(p), malloc_usable_size(p), *pieces);
  inside = false;
  return found;
}
[[maybe_unused]] void record(size_t blockBytes, const Found& found) {
  if (found.at < 0) return;
  const size_t at = count.fetch_add(1);
  if (at < std::size(hits)) hits[at] = {blockBytes, found.canary, found.bytes};
}
// Watches while it lives.
struct Watch {
  explicit Watch(const Pieces* pieces) {
    count = 0;
    watched.store(pieces, std::memory_order_release);
  }
  ~Watch() { stop(); }
  void stop() { watched.store(nullptr, std::memory_order_release); }
};
}  // namespace freed

// Puts a masked canary into a record field (the plain text only there).
__attribute__((noinline)) void putCanary(std::vector<BYTE>& record, size_t at, const char* masked) {
  for (size_t i = 0; masked[i]; ++i) record[at + i] = static_cast<BYTE>(static_cast<uint8_t>(masked[i]) ^ kMask);
}
void putText(std::vector<BYTE>& record, size_t at, const char* text) { std::memcpy(&record[at], text, std::strlen(text)); }
void statusJobidCanariesPutU32(std::vector<BYTE>& record, size_t at, uint32_t v) { std::memcpy(&record[at], &v, 4); }
__attribute__((noinline)) void wipe(std::vector<BYTE>& record) { SysWipeMemory(record.data(), record.size()); }
__attribute__((noinline)) void wipeStackBelow() {
  volatile uint8_t area[64 * 1024];
  for (size_t i = 0; i < sizeof area; ++i) area[i] = 0;
}

class JobIdCanaries : public StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    fs::path folder = fs::path(zplat::rootDir()) / "fs" / "C";
    for (const char* part : {"Windows", "System32", "spool", "drivers", "x64", "3"}) folder /= part;
    fs::create_directories(folder);
    fs::copy_file(ZELT_FAKE_JOBCTL, folder / "TORJC64.DLL", fs::copy_options::overwrite_existing);
    fs::remove_all(fs::path(zplat::rootDir()) / "fakes" / "jobctl");
    // Authentication with the secure mode, the job types the sample lacks.
    model = zelt::test::sampleText("zelt-full.zmd");
    const std::string close = "*CloseUI: *ZLD_rdmPrnMethod\n";
    model.replace(model.find(close), close.size(),
                  "*ZLD_rdmPrnMethod RDMPRNMETHOD_9: \"\"\n" + close);
    model +=
        "\n*OpenUI *ZLD_rdmPrnFuncAuthenticationMode: Boolean\n*DefaultZLD_rdmPrnFuncAuthenticationMode: True\n"
        "*CloseUI: *ZLD_rdmPrnFuncAuthenticationMode\n"
        "*OpenUI *ZLD_rdmPrnFuncAuthenticationSecureMode: Boolean\n"
        "*DefaultZLD_rdmPrnFuncAuthenticationSecureMode: False\n*CloseUI: *ZLD_rdmPrnFuncAuthenticationSecureMode\n"
        "*OpenUI *ZLD_wdmAuthenticationUserName: String\n*StringValue: 32 ASCII\n"
        "*CloseUI: *ZLD_wdmAuthenticationUserName\n"
        "*OpenUI *ZLD_wdmAuthenticationPassword: String\n*StringValue: 32 ASCII|Password\n"
        "*CloseUI: *ZLD_wdmAuthenticationPassword\n";
    // The job-control button the user code needs.
    model = zelt::test::withJobControlRules(model);
    ASSERT_FALSE(model.empty());
    MdlSetMissingModelText(model.data(), static_cast<uint32_t>(model.size()));
    MdlFreeAllImages();
    zplat::identity::User admin = zplat::identity::current();
    admin.admin = true;
    zplat::identity::setThreadUser(admin);
  }
  void TearDown() override {
    button.remove();
    zplat::faults::clear();
    zplat::identity::setThreadUser(std::nullopt);
    StatusTest::TearDown();
    MdlSetMissingModelText(nullptr, 0);
    MdlFreeAllImages();
  }
  void admin(bool on) {
    zplat::identity::User user = zplat::identity::current();
    user.admin = on;
    zplat::identity::setThreadUser(user);
  }
  std::string model;
  zelt::test::JobControlButton button;
};

TEST_F(JobIdCanaries, NoCopyOutsideTheStoreAfterSetsAndGets) {
#if defined(ZELT_UNDER_ASAN)
  GTEST_SKIP() << "the address sanitizer keeps freed blocks in its own quarantine";
#endif
  const Pieces pieces = maskedPieces();
  FixtureRows rows;
  const ApiHandle h = enableAt(rows, 20);
  ASSERT_NE(h, 0u);
  ItemSetRaw(ctxOf(h), 10354, 1);
  ASSERT_TRUE(button.add(ctxOf(h)));
  freed::Watch watch(&pieces);

  // The record is the caller's own (no copy of it is left): wiped after.
  auto run = [&](uint32_t id, auto&& record, int32_t expected, const char* fault = nullptr) {
    wipeStackBelow();
    if (fault) zplat::faults::arm(fault, 0, 1);
    BYTE bitmap[64] = {};
    const int32_t result = ZELTDrvSetStatus(h, id, record.data(), bitmap, 0);
    zplat::faults::clear();
    EXPECT_EQ(result, expected) << id;
    wipe(record);
  };
  // Item 50's user code: refused (nine digits; no administrator rights),
  // then into the store, which holds none yet; then, the store holding it,
  // into "JCUserCode", refused first for a failed write.
  {
    auto userCode = [](const char* masked, const char* after = "") {
      std::vector<BYTE> r(300, 0);
      statusJobidCanariesPutU32(r, 0, 1), statusJobidCanariesPutU32(r, 4, 246);
      putCanary(r, 40, masked);
      putText(r, 40 + std::strlen(masked), after);
      return r;
    };
    run(50, userCode(kStoreUserCode.bytes, "1"), -1);
    admin(false);
    run(50, userCode(kStoreUserCode.bytes), -1);
    admin(true);
    run(50, userCode(kStoreUserCode.bytes), 0);
    run(50, userCode(kDataUserCode.bytes), -1, "spooler.setdata");
    run(50, userCode(kDataUserCode.bytes), 0);
  }
  // Item 10: security with both passwords, applied; the same refused for
  // its user ID and for a failed ini save; stored and save passwords.
  {
    // The refusals come first: the failed save needs a method the ini does
    // not hold yet.
    auto security = [](const char* id) {
      std::vector<BYTE> r(484, 0);
      statusJobidCanariesPutU32(r, 0, 3), statusJobidCanariesPutU32(r, 4, 1), statusJobidCanariesPutU32(r, 8, 0x83);
      putText(r, 12, id);
      putText(r, 21, "4821");
      putCanary(r, 390, kStatusJobidCanariesJobPassword.bytes);
      return r;
    };
    run(10, security("bob"), -1, "file.write");
    run(10, security("b-b"), -1);
    run(10, security("bob"), 0);
  }
  {
    std::vector<BYTE> r(484, 0);
    statusJobidCanariesPutU32(r, 0, 3), statusJobidCanariesPutU32(r, 4, 3), statusJobidCanariesPutU32(r, 8, 0x100);
    putCanary(r, 399, kStatusJobidCanariesStoredPassword.bytes);
    run(10, r, 0);
    std::vector<BYTE> s(484, 0);
    statusJobidCanariesPutU32(s, 0, 3), statusJobidCanariesPutU32(s, 4, 9), statusJobidCanariesPutU32(s, 8, 0x801);
    putText(s, 12, "bob");
    putCanary(s, 399, kSavePassword.bytes);
    run(10, s, 0);
  }
  // Item 26 around them.
  {
    std::vector<BYTE> r(392, 0);
    statusJobidCanariesPutU32(r, 0, 1);
    putText(r, 12, "carol");
    run(26, r, 0);
  }
  // Item 59: applied, and refused for a colon in the name.
  {
    std::vector<BYTE> r(524, 0);
    statusJobidCanariesPutU32(r, 0, 1);
    putText(r, 8, "user1");
    putCanary(r, 265, kStatusJobidCanariesAuthPassword.bytes);
    run(59, r, 0);
    std::vector<BYTE> bad(524, 0);
    statusJobidCanariesPutU32(bad, 0, 1);
    putText(bad, 8, "us:er");
    putCanary(bad, 265, kStatusJobidCanariesAuthPassword.bytes);
    run(59, bad, -1);
  }
  // Item 60: applied, and refused for a failed printer-data write.
  {
    std::vector<BYTE> r(44, 0);
    statusJobidCanariesPutU32(r, 0, 1), statusJobidCanariesPutU32(r, 4, 2);
    putCanary(r, 8, kStatusJobidCanariesNetworkKey.bytes);
    run(60, r, 0);
    statusJobidCanariesPutU32(r, 0, 1), statusJobidCanariesPutU32(r, 4, 2);
    putCanary(r, 8, kStatusJobidCanariesNetworkKey.bytes);
    run(60, r, -1, "spooler.setdata");
  }
  // The gets hand the passwords to the caller's record, which wipes it.
  for (uint32_t id : {10u, 26u, 59u, 60u, 50u}) {
    std::vector<BYTE> r(id == 10 ? 484 : id == 26 ? 392 : id == 59 ? 524 : id == 50 ? 300 : 44, 0);
    if (id == 50) statusJobidCanariesPutU32(r, 0, 1), statusJobidCanariesPutU32(r, 4, 246);
    EXPECT_GT(ZELTDrvGetStatus(h, id, r.data(), 0), 0) << id;
    wipe(r);
  }
  // The handle's settings hold them now: the scan sees what it looks for.
  EXPECT_FALSE(scanMemory(pieces).empty());
  disable(h);
  CtxCacheFlush(1);
  wipeStackBelow();

  // Memory first (reading the files below makes copies of its own): only
  // the spooler's cache of "JCUserCode" may hold a piece.
  const auto cached = zplat::spooler::cachedDataBytes(u"Q1", u"PrinterDriverData", u"JCUserCode");
  auto inCache = [&](const MemoryHit& hit) {
    if (hit.canary != kDataUserCodeAt || hit.bytes != 16) return false;
    for (const auto& [start, bytes] : cached) {
      const auto from = reinterpret_cast<uintptr_t>(start);
      if (hit.address >= from && hit.address + hit.bytes <= from + bytes) return true;
    }
    return false;
  };
  for (const MemoryHit& hit : scanMemory(pieces))
    if (!inCache(hit))
      ADD_FAILURE() << "a piece of canary " << hit.canary << " (" << hit.bytes << " bytes) at 0x" << std::hex
                  << hit.address << std::dec << " in " << hit.mapping;
  watch.stop();
  const size_t freedHolding = freed::count.load();
  EXPECT_EQ(freedHolding, 0u) << "blocks freed holding a piece";
  for (size_t i = 0; i < std::min(freedHolding, std::size(freed::hits)); ++i)
    ADD_FAILURE() << "a block of " << freed::hits[i].blockBytes << " bytes freed holding a piece of canary "
                  << freed::hits[i].canary << " (" << freed::hits[i].pieceBytes << " bytes)";

  // Files: the fake store holds the passwords, the key and the first user
  // code; a printer's values file holds the second user code, in UTF-16
  // and only as the data of "JCUserCode"; nothing else holds any.
  const fs::path store = fs::path(zplat::rootDir()) / "fakes" / "jobctl" / "store";
  const fs::path printers = fs::path(zplat::rootDir()) / "spool" / "printers";
  bool storeHasCode = false, dataHasCode = false;
  for (const auto& entry : fs::recursive_directory_iterator(zplat::rootDir())) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes = zelt::test::ReadStream(in);
    const bool inStore = path.rfind(store.string(), 0) == 0;
    const auto [dataAt, dataBytes] = path.rfind(printers.string(), 0) == 0 && entry.path().filename() == "values.bin"
                                          ? valueData(bytes, u"JCUserCode")
                                          : std::pair<size_t, size_t>(0, 0);
    for (const Found& f : findPieces(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), pieces)) {
      if (inStore && f.canary != kDataUserCodeAt) {
        storeHasCode = storeHasCode || f.canary == kStoreUserCodeAt;
        continue;
      }
      if (f.canary == kDataUserCodeAt && f.bytes == 16 && size_t(f.at) >= dataAt &&
          size_t(f.at) + f.bytes <= dataAt + dataBytes) {
        dataHasCode = true;
        continue;
      }
      ADD_FAILURE() << path << " holds a piece of canary " << f.canary << " at " << f.at;
    }
  }
  EXPECT_TRUE(storeHasCode);
  EXPECT_TRUE(dataHasCode);
}

}  // namespace

#if !defined(ZELT_UNDER_ASAN)
extern "C" void free(void* p) {
  if (p && freed::watched.load(std::memory_order_relaxed)) freed::record(malloc_usable_size(p), freed::holding(p));
  __libc_free(p);
}
// Only a block that moves goes back to the heap with its bytes.
extern "C" void* realloc(void* p, size_t bytes) {
  if (!p || !freed::watched.load(std::memory_order_relaxed)) return __libc_realloc(p, bytes);
  const size_t blockBytes = malloc_usable_size(p);
  const Found found = freed::holding(p);
  void* moved = __libc_realloc(p, bytes);
  if (moved && moved != p) freed::record(blockBytes, found);
  return moved;
}
#endif
