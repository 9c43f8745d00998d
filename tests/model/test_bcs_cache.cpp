// The per-process image list and the BCS file beside the data file.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "image_kit.h"
#include "model/image_layout.h"
#include "model/model_image.h"
#include "model/statement_tokens.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

using zelt::test::imageOf;
using zelt::test::readHostFile;
using zelt::test::relocatedDump;

const char16_t* const kData = u"C:\\Models\\ZELT1.ZMD";
const char16_t* const kBcs = u"C:\\Models\\ZELT1.BCS";

std::string sample(const char* name) { return readHostFile(std::string(ZELT_MODELS_DIR) + "/" + name); }

bool writeFile(const char16_t* path, const std::string& bytes) {
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
  CloseHandle(h);
  return ok;
}

std::string readFile(const char16_t* path) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string out;
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(h, buffer, sizeof(buffer), &n, nullptr) && n) out.append(buffer, n);
  CloseHandle(h);
  return out;
}

bool exists(const char16_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

uint64_t writeTime(const char16_t* path) {
  HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME w{};
  GetFileTime(h, nullptr, nullptr, &w);
  CloseHandle(h);
  return (static_cast<uint64_t>(w.dwHighDateTime) << 32) | w.dwLowDateTime;
}

void setWriteTime(const char16_t* path, uint64_t t) {
  HANDLE h = CreateFileW(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME w{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
  SetFileTime(h, nullptr, nullptr, &w);
  CloseHandle(h);
}

class BcsCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MdlFreeAllImages();
    MdlSetMissingModelText(nullptr, 0);
    CreateDirectoryW(u"C:\\Models", nullptr);
    text = sample("zelt-small.zmd");
    // A child process finds the data file its parent wrote.
    const char* childRole = std::getenv("ZELT_BCS_ROLE");
    if (!childRole || !*childRole) {
      ASSERT_TRUE(writeFile(kData, text));
    }
    MdlSetDataFilePathOverride(kData);
    ctx.model = const_cast<ModelRecord*>(MdlStaticRecord());
  }
  void TearDown() override {
    MdlSetDataFilePathOverride(nullptr);
    MdlFreeAllImages();
    MdlSetMissingModelText("", 0);
  }
  // A fresh process's view: an empty list, then the image of the printer.
  ModelImage* load() {
    MdlFreeAllImages();
    return MdlGetModelImage(&ctx);
  }

 public:
  std::string text;
  DrvContext ctx{};
};

TEST_F(BcsCacheTest, NoBcsCompilesAndWritesTheUnrelocatedImage) {
  const MdlImageStats before = MdlGetImageStats();
  ModelImage* image = MdlGetModelImage(&ctx);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(MdlGetImageStats().compiles, before.compiles + 1);
  const std::vector<BYTE> expected = imageOf(text);
  const std::string bcs = readFile(kBcs);
  ASSERT_EQ(bcs.size(), expected.size());
  EXPECT_EQ(std::memcmp(bcs.data(), expected.data(), bcs.size()), 0);
  // A second context of the process gets the listed image without any file
  // work.
  EXPECT_TRUE(DeleteFileW(kBcs));
  EXPECT_EQ(MdlGetModelImage(&ctx), image);
  MdlSetDataFilePathOverride(u"c:\\models\\zelt1.zmd");  // the same file, another case
  EXPECT_EQ(MdlGetModelImage(&ctx), image);
  EXPECT_EQ(MdlGetImageStats().compiles, before.compiles + 1);
  EXPECT_FALSE(exists(kBcs));
  // What the library says of the model.
  ctx.image = image;
  ASSERT_NE(MdlGetUiResDllName(&ctx), nullptr);
  EXPECT_EQ(std::u16string(MdlGetUiResDllName(&ctx)), u"zeltres.dll");
}

TEST_F(BcsCacheTest, AcceptanceTable) {
  struct Case {
    const char* what;
    std::function<void(BcsCacheTest*)> prepare;  // after a first process wrote the BCS
    bool fromBcs;                                // the next process loads the BCS
    bool bcsAfter;                               // a BCS file exists afterwards
  };
  auto patchBcs = [](std::function<void(std::string&)> change) {
    return [change](BcsCacheTest*) {
      const uint64_t t = writeTime(kBcs);
      std::string bytes = readFile(kBcs);
      change(bytes);
      writeFile(kBcs, bytes);
      setWriteTime(kBcs, t);
    };
  };
  const Case cases[] = {
      {"fresh", [](BcsCacheTest*) {}, true, true},
      {"equal times", [](BcsCacheTest*) { setWriteTime(kBcs, writeTime(kData)); }, true, true},
      {"stale by one tick", [](BcsCacheTest*) { setWriteTime(kData, writeTime(kBcs) + 1); }, false, true},
      {"missing", [](BcsCacheTest*) { DeleteFileW(kBcs); }, false, true},
      {"header only", patchBcs([](std::string& b) {
         b.resize(kModelHeaderSize);
         ImgPutU32(b.data(), kHdrTotalSize, kModelHeaderSize);
       }),
       false, true},
      {"total size wrong", patchBcs([](std::string& b) { ImgPutU32(b.data(), kHdrTotalSize, 99999); }), false, true},
      {"wrong version", patchBcs([](std::string& b) { b[0] = '8'; }), false, true},
      {"node list out of bounds", patchBcs([](std::string& b) { ImgPutU64(b.data(), kHdrNodeList, b.size()); }), false,
       true},
      {"data file without FileVersion",
       [](BcsCacheTest* t) {
         const uint64_t bcsTime = writeTime(kBcs);
         std::string text = t->text;
         text.replace(text.find("*FileVersion: 9.00"), 18, "*% no version here");
         writeFile(kData, text);
         setWriteTime(kData, bcsTime);
       },
       false, false},
      {"unwritable folder",
       [](BcsCacheTest*) {
         DeleteFileW(kBcs);
         CreateDirectoryW(kBcs, nullptr);  // nothing can be written by that name
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveDirectoryW(kBcs);
    DeleteFileW(kBcs);
    ASSERT_TRUE(writeFile(kData, text));
    ASSERT_NE(load(), nullptr);
    ASSERT_TRUE(exists(kBcs));
    const std::string reference = relocatedDump(imageOf(text));
    c.prepare(this);
    const MdlImageStats before = MdlGetImageStats();
    ModelImage* image = load();
    ASSERT_NE(image, nullptr);
    const MdlImageStats after = MdlGetImageStats();
    EXPECT_EQ(after.cacheLoads - before.cacheLoads, c.fromBcs ? 1 : 0);
    EXPECT_EQ(after.compiles - before.compiles, c.fromBcs ? 0 : 1);
    const DWORD attributes = GetFileAttributesW(kBcs);
    const bool bcsFile = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(bcsFile, c.bcsAfter);
    if (bcsFile) {
      const std::string bytes = readFile(kBcs);
      EXPECT_TRUE(MdlValidateImage(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), nullptr));
      EXPECT_GE(writeTime(kBcs), writeTime(kData));
    }
    if (c.fromBcs) {
      std::string dump;
      MdlDumpWriter writer{[](void* s, const char* t, size_t n) { static_cast<std::string*>(s)->append(t, n); }, &dump};
      MdlDumpImage(image, &writer);
      EXPECT_EQ(dump, reference);
    }
  }
  RemoveDirectoryW(kBcs);
}

TEST_F(BcsCacheTest, TwoFileVersionsWriteOnceThenDeleteTheBcs) {
  // The probe reads the first statement (8.50), the image keeps the last
  // (9.00).
  ASSERT_TRUE(writeFile(kData, "*FileVersion: 8.50\n*FileVersion: 9.00\n*UIResDLLName: \"r.dll\"\n"));
  ASSERT_NE(load(), nullptr);
  EXPECT_TRUE(exists(kBcs));  // no BCS yet: the image's own version decides the write
  const MdlImageStats before = MdlGetImageStats();
  ASSERT_NE(load(), nullptr);  // the next process: probe 8.50 refuses the BCS
  EXPECT_EQ(MdlGetImageStats().compiles, before.compiles + 1);
  EXPECT_FALSE(exists(kBcs));
}

TEST_F(BcsCacheTest, PathsAreKeyedWholeAndNamedBesideTheDataFile) {
  // Two folders with the same file name hold two models.
  CreateDirectoryW(u"C:\\Other", nullptr);
  ASSERT_TRUE(writeFile(u"C:\\Other\\ZELT1.ZMD", "*FileVersion: 9.00\n"));
  ModelImage* first = MdlGetModelImage(&ctx);
  MdlSetDataFilePathOverride(u"C:\\Other\\ZELT1.ZMD");
  ModelImage* second = MdlGetModelImage(&ctx);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  ctx.image = second;
  EXPECT_EQ(MdlGetUiResDllName(&ctx), nullptr);  // no UIResDLLName statement
  // A short path is listed like any other.
  ASSERT_TRUE(writeFile(u"C:\\A.ZMD", "*FileVersion: 9.00\n"));
  MdlSetDataFilePathOverride(u"C:\\A.ZMD");
  ModelImage* shortOne = MdlGetModelImage(&ctx);
  EXPECT_EQ(MdlGetModelImage(&ctx), shortOne);
  // No data file: no image.
  MdlSetDataFilePathOverride(u"C:\\Models\\NONE.ZMD");
  EXPECT_EQ(MdlGetModelImage(&ctx), nullptr);

  struct Name {
    const char16_t* path;
    const char16_t* bcs;
  } names[] = {
      {u"C:\\Models\\ZELT1.ZMD", u"C:\\Models\\ZELT1.BCS"},
      {u"C:\\Models\\ZELT1", u"C:\\Models\\ZELT1.BCS"},
      // A '.' in a folder name never moves the file out of its folder.
      {u"C:\\Mod.els\\ZELT1", u"C:\\Mod.els\\ZELT1.BCS"},
      {u"C:\\v1.2/m/small", u"C:\\v1.2/m/small.BCS"},
      {u"C:\\a.b.c", u"C:\\a.b.BCS"},
  };
  for (const Name& n : names) {
    WCHAR* bcs = MdlMakeCachePath(n.path);
    ASSERT_NE(bcs, nullptr);
    EXPECT_EQ(std::u16string(bcs), std::u16string(n.bcs));
    SysFreeBlock(bcs);
  }
  std::u16string longPath = u"C:\\" + std::u16string(400, u'x') + u".ZMD";
  WCHAR* bcs = MdlMakeCachePath(longPath.c_str());
  ASSERT_NE(bcs, nullptr);
  EXPECT_EQ(std::u16string(bcs).size(), longPath.size());
  SysFreeBlock(bcs);
}

TEST_F(BcsCacheTest, ThreadsOfOneProcessShareOneCompile) {
  // With and without the named mutex (build flag 0x100 leaves it out).
  for (int useMutex : {1, 0}) {
    SCOPED_TRACE(useMutex);
    MdlFreeAllImages();
    DeleteFileW(kBcs);
    auto work = std::make_unique<WorkRecord>();
    work->useMutex = useMutex;
    DrvContext own = ctx;
    own.work = work.get();
    const MdlImageStats before = MdlGetImageStats();
    std::vector<ModelImage*> got(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { got[i] = MdlGetModelImage(&own); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(MdlGetImageStats().compiles, before.compiles + 1);
    for (ModelImage* g : got) EXPECT_EQ(g, got[0]);
    EXPECT_NE(got[0], nullptr);
  }
}

// Temporary files the BCS writer left in the model folder.
int leftovers() {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(u"C:\\Models\\~zb*.tmp", &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do ++n;
  while (FindNextFileW(find, &found));
  FindClose(find);
  return n;
}

TEST_F(BcsCacheTest, AFailedWriteKeepsTheOldBcsWhole) {
  ASSERT_NE(load(), nullptr);
  const std::string before = readFile(kBcs);
  ASSERT_GT(before.size(), kModelHeaderSize);
  const std::vector<BYTE> other = imageOf(sample("zelt-full.zmd"));
  ASSERT_FALSE(other.empty());
  zplat::faults::arm("file.write");
  MdlWriteCacheFile(other.data(), static_cast<uint32_t>(other.size()), kData);
  zplat::faults::clear();
  EXPECT_EQ(readFile(kBcs), before);
  EXPECT_EQ(leftovers(), 0);
  // Written whole, it replaces the file, and no temporary file stays.
  MdlWriteCacheFile(other.data(), static_cast<uint32_t>(other.size()), kData);
  EXPECT_EQ(readFile(kBcs), std::string(other.begin(), other.end()));
  EXPECT_EQ(leftovers(), 0);
}

const char* role() {
  const char* r = std::getenv("ZELT_BCS_ROLE");
  return r ? r : "";
}

// The child side: one process of two compiling the same model at once.
TEST_F(BcsCacheTest, ChildPlay) {
  if (std::string(role()).empty()) GTEST_SKIP() << "runs only as a child process";
  ASSERT_NE(MdlGetModelImage(&ctx), nullptr);
}

// The child side: rewrites the BCS file of the sample until it is killed.
TEST_F(BcsCacheTest, ChildRewritesUntilKilled) {
  if (std::string(role()) != "rewrite") GTEST_SKIP() << "runs only as a child process";
  const std::vector<BYTE> image = imageOf(text);
  ASSERT_FALSE(image.empty());
  for (;;) MdlWriteCacheFile(image.data(), static_cast<uint32_t>(image.size()), kData);
}

// The child side: one BCS write, the process ended at its durable write
// ZELT_BCS_KILL_AT.
TEST_F(BcsCacheTest, ChildWritesOnceUntilKilled) {
  if (std::string(role()) != "kill") GTEST_SKIP() << "runs only as a child process";
  const std::vector<BYTE> image = imageOf(text);
  ASSERT_FALSE(image.empty());
  zplat::faults::arm("durable.write.kill", std::atoi(std::getenv("ZELT_BCS_KILL_AT")) - 1);
  MdlWriteCacheFile(image.data(), static_cast<uint32_t>(image.size()), kData);
  std::_Exit(1);
}

// A writer killed at any one of its writes leaves the BCS file whole, and
// the next process's write removes whatever temporary file it left.
TEST_F(BcsCacheTest, AWriterKilledAtAnyWriteLeavesNothingAfterTheNextWrite) {
  if (!std::string(role()).empty()) GTEST_SKIP();
  ASSERT_NE(load(), nullptr);
  const std::vector<BYTE> image = imageOf(text);
  zplat::faults::arm("durable.write.kill", 1 << 30);
  MdlWriteCacheFile(image.data(), static_cast<uint32_t>(image.size()), kData);
  const int n = zplat::faults::calls("durable.write.kill");
  zplat::faults::disarm("durable.write.kill");
  ASSERT_GT(n, 0);
  int left = 0;
  for (int k = 1; k <= n; ++k) {
    SCOPED_TRACE("killed at write " + std::to_string(k) + " of " + std::to_string(n));
    setenv("ZELT_BCS_KILL_AT", std::to_string(k).c_str(), 1);
    EXPECT_EQ(zelt::test::runSelf("BcsCacheTest.ChildWritesOnceUntilKilled", "ZELT_BCS_ROLE", "kill"), 86);
    const std::string bcs = readFile(kBcs);
    EXPECT_TRUE(MdlValidateImage(reinterpret_cast<const BYTE*>(bcs.data()), bcs.size(), nullptr)) << bcs.size();
    left += leftovers();
    MdlWriteCacheFile(image.data(), static_cast<uint32_t>(image.size()), kData);
    EXPECT_EQ(leftovers(), 0);
  }
  unsetenv("ZELT_BCS_KILL_AT");
  // A kill that left nothing to remove would not show the removal.
  EXPECT_GT(left, 0);
}

// While another process rewrites the BCS file, every read finds it whole;
// killed at any moment, the writer leaves a whole file behind.
TEST_F(BcsCacheTest, ReadersAndKillsNeverSeeAShortBcs) {
  if (!std::string(role()).empty()) GTEST_SKIP();
  ASSERT_NE(load(), nullptr);
  std::srand(21);
  int reads = 0, shortReads = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    pid_t writer = zelt::test::spawnSelf("BcsCacheTest.ChildRewritesUntilKilled", "ZELT_BCS_ROLE", "rewrite");
    ASSERT_GT(writer, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(40 + std::rand() % 80);
    while (std::chrono::steady_clock::now() < until) {
      uint32_t size = 0;
      BYTE* image = MdlReadCacheFile(kData, &size);
      ++reads;
      if (!image) ++shortReads;
      SysFreeBlock(image);
    }
    kill(writer, SIGKILL);
    EXPECT_EQ(zelt::test::waitChild(writer), 128 + SIGKILL);
    const std::string bcs = readFile(kBcs);
    EXPECT_TRUE(MdlValidateImage(reinterpret_cast<const BYTE*>(bcs.data()), bcs.size(), nullptr)) << bcs.size();
  }
  EXPECT_EQ(shortReads, 0) << "of " << reads << " reads";
}

TEST_F(BcsCacheTest, TwoProcessesCompilingAtOnceLeaveOneValidBcs) {
  if (!std::string(role()).empty()) GTEST_SKIP();
  text = sample("zelt-full.zmd");
  ASSERT_TRUE(writeFile(kData, text));
  pid_t a = zelt::test::spawnSelf("BcsCacheTest.ChildPlay", "ZELT_BCS_ROLE", "full");
  pid_t b = zelt::test::spawnSelf("BcsCacheTest.ChildPlay", "ZELT_BCS_ROLE", "full");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(zelt::test::waitChild(a), 0);
  EXPECT_EQ(zelt::test::waitChild(b), 0);
  const std::string bcs = readFile(kBcs);
  const std::vector<BYTE> expected = imageOf(text);
  ASSERT_EQ(bcs.size(), expected.size());
  EXPECT_EQ(std::memcmp(bcs.data(), expected.data(), bcs.size()), 0);
  // This process loads it without compiling, and it reads as the image built
  // here.
  const MdlImageStats before = MdlGetImageStats();
  ModelImage* image = load();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(MdlGetImageStats().cacheLoads, before.cacheLoads + 1);
  std::string dump;
  MdlDumpWriter writer{[](void* s, const char* t, size_t n) { static_cast<std::string*>(s)->append(t, n); }, &dump};
  MdlDumpImage(image, &writer);
  EXPECT_EQ(dump, relocatedDump(expected));
}

}  // namespace
