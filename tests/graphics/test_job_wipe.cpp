// Identity texts leave no copy behind: the job-control write, the StartDoc
// read with its password conversions, the reload, the carry-over at a
// device reset, the DEVMODE merge and the contexts' release run in this
// process with canaries, then every writable mapping (heap, stack,
// anonymous) is scanned for any 8-byte piece of a canary, as ANSI or as
// UTF-16LE. Freed blocks keep their bytes here unless wiped, so a buffer
// freed without a wipe is found.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "device/job_control.h"
#include "fixture_queue.h"
#include "jobctl/gr_job_control.h"
#include "page/job_settings.h"
#include "settings/ctx_services.h"
#include "settings/devmode_buffer.h"
#include "settings/item.h"
#include "zplat/host.h"

namespace fs = std::filesystem;

namespace {

// The canaries are kept masked, so that the test's own data never holds
// them: each byte XOR kMask.
constexpr uint8_t kMask = 0x5A;
struct Canary {
  WORD setting;
  const char* masked;  // built at start from the plain text below, then the plain text is gone
};

// Masked at compile time: the plain texts never reach the binary.
template <size_t N>
struct Masked {
  char bytes[N];
  constexpr Masked(const char (&plain)[N]) : bytes{} {
    for (size_t i = 0; i < N; ++i) bytes[i] = plain[i] ? static_cast<char>(plain[i] ^ kMask) : 0;
  }
};
constexpr Masked kUserCode("73519264");
constexpr Masked kJobPassword("48215937");
constexpr Masked kStoredPassword("90628417");
constexpr Masked kAuthPassword("AuthPwdCanaryQ7vX2mLw");
constexpr Masked kNetworkKey("NetKeyCanaryZ3pR8sTy");

struct Secret {
  WORD setting;
  const char* masked;
};
const Secret kSecrets[] = {{203, kUserCode.bytes},
                           {207, kJobPassword.bytes},
                           {208, kStoredPassword.bytes},
                           {1142, kAuthPassword.bytes},
                           {1143, kNetworkKey.bytes}};

// The masked 8-byte pieces of every canary, ANSI and UTF-16LE, as numbers.
std::unordered_set<uint64_t> MaskedPieces() {
  std::unordered_set<uint64_t> pieces;
  for (const Secret& s : kSecrets) {
    const size_t n = std::strlen(s.masked);
    std::vector<uint8_t> ansi(s.masked, s.masked + n), wide;
    for (uint8_t c : ansi) {
      wide.push_back(c);
      wide.push_back(kMask);  // a zero high byte, masked
    }
    for (const std::vector<uint8_t>* form : {&ansi, &wide})
      for (size_t i = 0; i + 8 <= form->size(); ++i) {
        uint64_t v;
        std::memcpy(&v, form->data() + i, 8);
        pieces.insert(v);
      }
  }
  return pieces;
}

// Sets the canaries into `ctx` and wipes every plain copy this test made.
__attribute__((noinline)) void SetCanaries(DrvContext* ctx) {
  for (const Secret& s : kSecrets) {
    WCHAR text[64] = {};
    for (size_t i = 0; s.masked[i] && i < 63; ++i) text[i] = static_cast<WCHAR>(static_cast<uint8_t>(s.masked[i]) ^ kMask);
    ItemSetText(ctx, ItemFind(ctx, s.setting), text);
    SysWipeMemory(text, sizeof text);
  }
}
// Clears the stack below the caller, where the test's own plain copies
// (spilled registers) may lie; the driver's calls come after.
__attribute__((noinline)) void WipeStackBelow() {
  volatile uint8_t area[64 * 1024];
  for (size_t i = 0; i < sizeof area; ++i) area[i] = 0;
}

struct Hit {
  uintptr_t address;
  std::string where;
  uint8_t around[96];  // from 16 bytes before the piece, masked
};

// Every writable private mapping of the process, searched for the pieces.
std::vector<Hit> ScanWritableMemory(const std::unordered_set<uint64_t>& pieces) {
  uint64_t mask64 = 0;
  std::memset(&mask64, kMask, sizeof mask64);
  bool first[256] = {};
  for (uint64_t v : pieces) first[(v ^ mask64) & 0xFF] = true;
  std::vector<Hit> hits;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  std::vector<std::pair<std::pair<uintptr_t, uintptr_t>, std::string>> regions;
  while (std::getline(maps, line)) {
    unsigned long lo = 0, hi = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &lo, &hi, perms) != 3) continue;
    if (perms[0] != 'r' || perms[1] != 'w') continue;
    const size_t path = line.find('/');
    const std::string name = path == std::string::npos ? line.substr(line.rfind(' ') + 1) : line.substr(path);
    // Heap, stack and anonymous mappings (a library's data pages hold no
    // run-time text).
    if (path != std::string::npos) continue;
    if (name.find("[v") == 0) continue;  // [vvar], [vsyscall]
    regions.push_back({{lo, hi}, line});
  }
  for (const auto& [range, name] : regions) {
    const auto* p = reinterpret_cast<const uint8_t*>(range.first);
    const size_t size = range.second - range.first;
    for (size_t i = 0; i + 8 <= size; ++i) {
      if (!first[p[i]]) continue;
      uint64_t v;
      std::memcpy(&v, p + i, 8);
      if (!pieces.count(v ^ mask64)) continue;
      if (!hits.empty() && hits.back().address + 8 >= range.first + i) {
        hits.back().address = range.first + i;  // the same run
        continue;
      }
      Hit h{range.first + i, name, {}};
      for (size_t k = 0; k < sizeof h.around; ++k) {
        const size_t at = i + k;
        h.around[k] = at >= 16 && at - 16 < size ? static_cast<uint8_t>(p[at - 16] ^ kMask) : 0;
      }
      hits.push_back(h);
    }
  }
  return hits;
}

#include "under_asan.h"

TEST(JobWipe, NoCanaryPieceInWritableMemory) {
#if defined(ZELT_UNDER_ASAN)
  GTEST_SKIP() << "the address sanitizer keeps freed blocks in its own quarantine";
#endif
  const std::unordered_set<uint64_t> pieces = MaskedPieces();
  SysInitLocks();
  HANDLE printer = zelt::test::openFixtureQueue(u"W1");
  ASSERT_NE(printer, nullptr);
  fs::path folder = fs::path(zplat::rootDir()) / "fs" / "C";
  for (const char* part : {"Windows", "System32", "spool", "drivers", "x64", "3"}) folder /= part;
  fs::create_directories(folder);
  fs::copy_file(ZELT_FAKE_JOBCTL, folder / "TORJC64.DLL", fs::copy_options::overwrite_existing);
  fs::remove_all(fs::path(zplat::rootDir()) / "fakes" / "jobctl");

  // The write: the canaries into a context, then into the store.
  DrvContext* writer = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  ASSERT_NE(writer, nullptr);
  SetCanaries(writer);
  WipeStackBelow();
  ASSERT_EQ(JcWriteItemsOnce(writer, 0x3FFF), 0u);
  CtxFree(writer, 5);

  // The read with the conversions, the reload, the merge and the carry-over.
  DrvContext* reader = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  DrvContext* next = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  ASSERT_TRUE(reader && next);
  ASSERT_EQ(GrJcLoadJobFields(reader, printer, 0, 0x3FFF), 1);
  auto* document = static_cast<DEVMODEW*>(SysAllocZero(kDmDevmodeSize));
  ASSERT_NE(document, nullptr);
  std::memcpy(document, reader->devmode->bytes, kDmDevmodeSize);
  ASSERT_EQ(GrReloadJobSettings(reader, document, 0x20008, printer, 0), 1);
  auto* other = static_cast<DEVMODEW*>(SysAllocZero(kDmDevmodeSize));
  ASSERT_NE(other, nullptr);
  std::memcpy(other, reader->devmode->bytes, kDmDevmodeSize);
  other->dmPaperSize = 8;
  EXPECT_EQ(GrMergeResetDevmode(document, other), 1);
  GrCarryJobFields(next, reader);
  // The network key stays a plain text in the settings: it is there now.
  EXPECT_FALSE(ScanWritableMemory(pieces).empty());
  SysWipeMemory(document, kDmDevmodeSize);
  SysWipeMemory(other, kDmDevmodeSize);
  SysFreeBlock(document);
  SysFreeBlock(other);
  CtxFree(reader, 5);
  CtxFree(next, 5);
  CtxCacheFlush(1);
  ClosePrinter(printer);
  SysDeleteLocks();

  const std::vector<Hit> hits = ScanWritableMemory(pieces);
  // One report per run of adjacent pieces, with the bytes around it shown
  // masked (the log holds no canary either).
  for (size_t i = 0; i < hits.size(); ++i) {
    std::string around;
    for (uint8_t b : hits[i].around) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", b);
      around += hex;
    }
    ADD_FAILURE() << "a canary piece at 0x" << std::hex << hits[i].address << " in " << hits[i].where
                  << " (run end); bytes around its start, masked: " << around;
  }
}

}  // namespace
