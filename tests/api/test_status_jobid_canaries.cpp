// The job's passwords and the network key leave no copy behind when they
// go through the status items: successful and failed sets of the job type,
// user ID, authentication user and mode items and their gets run with
// canaries; afterwards no file under the platform root but the fake store
// holds one, and no writable mapping of the process (heap, stack,
// anonymous) holds any 8-byte piece of one, as ANSI or UTF-16LE. Freed
// blocks keep their bytes here unless wiped.
#include "status_kit.h"

#include <filesystem>
#include <fstream>
#include <unordered_set>

#include "model/model_image.h"
#include "public/zeltdrv_api.h"
#include "zplat/identity_host.h"

namespace fs = std::filesystem;

namespace {

using zelt::test::FixtureRows;
using zelt::test::StatusTest;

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
constexpr Masked kJobPassword("48215937");
constexpr Masked kStoredPassword("90628417");
constexpr Masked kSavePassword("17394628");
constexpr Masked kAuthPassword("AuthPwCanaryQ7v");
constexpr Masked kNetworkKey("NetKeyCanaryZ3pR8sTy");
const char* const kAll[] = {kJobPassword.bytes, kStoredPassword.bytes, kSavePassword.bytes, kAuthPassword.bytes,
                            kNetworkKey.bytes};

// The 8-character pieces of every canary: 8 bytes in ANSI, 16 in UTF-16LE,
// kept masked. A piece is looked for by its first 8 bytes, then whole.
struct Pieces {
  std::unordered_set<uint64_t> heads;
  std::unordered_set<std::string> whole;
};
Pieces maskedPieces() {
  Pieces pieces;
  for (const char* masked : kAll) {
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
        pieces.whole.insert(std::string(reinterpret_cast<const char*>(form->data() + i * width), 8 * width));
      }
    }
  }
  return pieces;
}

// The offset of the first piece in `p`, or -1.
ptrdiff_t findPiece(const uint8_t* p, size_t size, const Pieces& pieces) {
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
      const bool found = pieces.whole.count(masked) != 0;
      SysWipeMemory(masked.data(), masked.size());
      if (found) return ptrdiff_t(i);
    }
  }
  return -1;
}

bool holdsPiece(const uint8_t* p, size_t size, const Pieces& pieces) { return findPiece(p, size, pieces) >= 0; }

// The writable private mappings holding a piece.
std::vector<std::string> scanMemory(const Pieces& pieces) {
  std::vector<std::string> hits;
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
      const ptrdiff_t found = findPiece(p + at, size - at, pieces);
      if (found < 0) break;
      char where[32];
      std::snprintf(where, sizeof where, "0x%lx", static_cast<unsigned long>(regions[r].first + at + found));
      hits.push_back(std::string(where) + " in " + names[r]);
      at += size_t(found) + 16;
    }
  }
  return hits;
}

// Puts a masked canary into a record field (the plain text only there).
__attribute__((noinline)) void putCanary(std::vector<BYTE>& record, size_t at, const char* masked) {
  for (size_t i = 0; masked[i]; ++i) record[at + i] = static_cast<BYTE>(static_cast<uint8_t>(masked[i]) ^ kMask);
}
void putText(std::vector<BYTE>& record, size_t at, const char* text) { std::memcpy(&record[at], text, std::strlen(text)); }
void putU32(std::vector<BYTE>& record, size_t at, uint32_t v) { std::memcpy(&record[at], &v, 4); }
__attribute__((noinline)) void wipe(std::vector<BYTE>& record) { SysWipeMemory(record.data(), record.size()); }
__attribute__((noinline)) void wipeStackBelow() {
  volatile uint8_t area[64 * 1024];
  for (size_t i = 0; i < sizeof area; ++i) area[i] = 0;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELT_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZELT_UNDER_ASAN 1
#endif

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
    MdlSetMissingModelText(model.data(), static_cast<uint32_t>(model.size()));
    MdlFreeAllImages();
    zplat::identity::User admin = zplat::identity::current();
    admin.admin = true;
    zplat::identity::setThreadUser(admin);
  }
  void TearDown() override {
    zplat::faults::clear();
    zplat::identity::setThreadUser(std::nullopt);
    StatusTest::TearDown();
    MdlSetMissingModelText(nullptr, 0);
    MdlFreeAllImages();
  }
  std::string model;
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

  auto run = [&](uint32_t id, std::vector<BYTE> record, int32_t expected, const char* fault = nullptr) {
    wipeStackBelow();
    if (fault) zplat::faults::arm(fault, 0, 1);
    BYTE bitmap[64] = {};
    const int32_t result = ZELTDrvSetStatus(h, id, record.data(), bitmap, 0);
    zplat::faults::clear();
    EXPECT_EQ(result, expected) << id;
    wipe(record);
  };
  // Item 10: security with both passwords, applied; the same refused for
  // its user ID and for a failed ini save; stored and save passwords.
  {
    // The refusals come first: the failed save needs a method the ini does
    // not hold yet.
    auto security = [](const char* id) {
      std::vector<BYTE> r(484, 0);
      putU32(r, 0, 3), putU32(r, 4, 1), putU32(r, 8, 0x83);
      putText(r, 12, id);
      putText(r, 21, "4821");
      putCanary(r, 390, kJobPassword.bytes);
      return r;
    };
    run(10, security("bob"), -1, "file.write");
    run(10, security("b-b"), -1);
    run(10, security("bob"), 0);
  }
  {
    std::vector<BYTE> r(484, 0);
    putU32(r, 0, 3), putU32(r, 4, 3), putU32(r, 8, 0x100);
    putCanary(r, 399, kStoredPassword.bytes);
    run(10, r, 0);
    std::vector<BYTE> s(484, 0);
    putU32(s, 0, 3), putU32(s, 4, 9), putU32(s, 8, 0x801);
    putText(s, 12, "bob");
    putCanary(s, 399, kSavePassword.bytes);
    run(10, s, 0);
  }
  // Item 26 around them.
  {
    std::vector<BYTE> r(392, 0);
    putU32(r, 0, 1);
    putText(r, 12, "carol");
    run(26, r, 0);
  }
  // Item 59: applied, and refused for a colon in the name.
  {
    std::vector<BYTE> r(524, 0);
    putU32(r, 0, 1);
    putText(r, 8, "user1");
    putCanary(r, 265, kAuthPassword.bytes);
    run(59, r, 0);
    std::vector<BYTE> bad(524, 0);
    putU32(bad, 0, 1);
    putText(bad, 8, "us:er");
    putCanary(bad, 265, kAuthPassword.bytes);
    run(59, bad, -1);
  }
  // Item 60: applied, and refused for a failed printer-data write.
  {
    std::vector<BYTE> r(44, 0);
    putU32(r, 0, 1), putU32(r, 4, 2);
    putCanary(r, 8, kNetworkKey.bytes);
    run(60, r, 0);
    putU32(r, 0, 1), putU32(r, 4, 2);
    putCanary(r, 8, kNetworkKey.bytes);
    run(60, r, -1, "spooler.setdata");
  }
  // The gets hand the passwords to the caller's record, which wipes it.
  for (uint32_t id : {10u, 26u, 59u, 60u}) {
    std::vector<BYTE> r(id == 10 ? 484 : id == 26 ? 392 : id == 59 ? 524 : 44, 0);
    EXPECT_GT(ZELTDrvGetStatus(h, id, r.data(), 0), 0) << id;
    wipe(r);
  }
  // The handle's settings hold them now: the scan sees what it looks for.
  EXPECT_FALSE(scanMemory(pieces).empty());
  disable(h);
  CtxCacheFlush(1);
  wipeStackBelow();

  // Files: only the fake store may hold them.
  const fs::path store = fs::path(zplat::rootDir()) / "fakes" / "jobctl" / "store";
  for (const auto& entry : fs::recursive_directory_iterator(zplat::rootDir())) {
    if (!entry.is_regular_file()) continue;
    if (entry.path().string().rfind(store.string(), 0) == 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(holdsPiece(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), pieces))
        << entry.path().string();
  }
  for (const std::string& hit : scanMemory(pieces)) ADD_FAILURE() << "a canary piece at " << hit;
}

}  // namespace
