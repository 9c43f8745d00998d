// Two queries at once on two threads, for two queues whose drivers live in
// two folders, each with its own bidi library (the fake built twice: one
// reads <root>/fakes/bidi/, the other <root>/fakes/bidi2/). Each run must
// call only its own library's slots and keep it loaded until it ends, so
// each queue gets its own printer's answer, every time. Under ASan this is
// also the check that no run calls into a library another run unloaded and
// that nothing leaks.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bidi_fixture.h"
#include "device/bidi_query.h"
#include "model_context.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"
#include "read_stream.h"

namespace {

enum : WORD {
  kBidiTwoLibrariesTrayField0 = 10111,
  kBidiTwoLibrariesMemory = 10012,
  kBidiTwoLibrariesSystemVersion = 10271,
};

constexpr int kRuns = 6;  // queries per thread

// The second driver: the fixture driver's files under another name, in a
// folder of its own, so that its queue looks for "tv4man64.dll" there.
const std::u16string kOtherFolder = zelt::install::kDriverFolder + u"other\\";

bool addOtherQueue(const std::u16string& name) {
  namespace sp = zplat::spooler;
  zelt::test::makeFolders(kOtherFolder);
  sp::DriverSpec d;
  d.name = u"ZELT Printer B";
  d.driverPath = kOtherFolder + u"zeltgr.dll";
  d.dataFile = kOtherFolder + u"ZELT1.ZMD";
  d.configFile = kOtherFolder + u"zeltui.dll";
  d.helpFile = kOtherFolder + u"ZELTus.chm";
  if (!sp::addDriver(d)) return false;
  for (const char* lib : {"TV76C1us.DLL", "TV76C1cz.DLL", "TV76C1XX.DLL"}) {
    const std::string file = lib;
    if (!zelt::install::copyIn(std::string(ZELT_RESOURCE_DIR) + "/" + file,
                               kOtherFolder + std::u16string(file.begin(), file.end()), nullptr))
      return false;
  }
  sp::PrinterSpec p;
  p.name = name;
  p.driverName = d.name;
  return sp::addPrinter(p, nullptr);
}

std::filesystem::path home(const char* name) { return std::filesystem::path(zplat::rootDir()) / "fakes" / name; }

std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string ansi(DrvContext* ctx, WORD id) {
  ContextItem* item = ItemFind(ctx, id);
  const BYTE* p = ItemFieldPtr(ctx, item);
  return p ? std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), ItemSize(item)))
           : std::string();
}

class BidiTwoLibraries : public zelt::test::ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    first = buildOnSample("zelt-full.zmd");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(zelt::test::placeBidiFake(first));
    ASSERT_TRUE(addOtherQueue(u"Q2"));
    std::u16string name = u"Q2";
    ASSERT_TRUE(OpenPrinterW(name.data(), &otherPrinter, nullptr));
    second = CtxBuild(otherPrinter, otherPrinter, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(std::u16string(SfileGetDriverDir(second)), kOtherFolder);
    // The second build of the fake, as this driver's "tv4man64.dll".
    std::ifstream in(ZELT_FAKE_BIDI2, std::ios::binary);
    const std::string bytes = zelt::test::ReadStream(in);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(zelt::test::putFile((kOtherFolder + u"tv4man64.dll").c_str(), bytes.data(), bytes.size()));
    ASSERT_TRUE(zelt::test::placeBidiFake(second));
    // placeBidiFake put the first build there; the second goes back over it.
    ASSERT_TRUE(zelt::test::putFile((kOtherFolder + u"tv4man64.dll").c_str(), bytes.data(), bytes.size()));
    // The second library's printer: one tray (code 6, tray 3's items), 64
    // MiB, its own firmware.
    std::filesystem::create_directories(home("bidi2"));
    std::ofstream(home("bidi2") / "script.ini", std::ios::binary)
        << "trays=6\npapers=23\nmedia=1\nattributes=0\nmemory=67108864\nsystem-version=ZB2.00\n";
    std::filesystem::remove(home("bidi2") / "calls.log");
  }
  void TearDown() override {
    if (second) CtxFree(second, 5);
    if (otherPrinter) ClosePrinter(otherPrinter);
    ModelContextTest::TearDown();
  }
  DrvContext* first = nullptr;
  DrvContext* second = nullptr;
  HANDLE otherPrinter = nullptr;
};

TEST_F(BidiTwoLibraries, EachQueueGetsItsOwnLibrarysAnswerEveryTime) {
  // What each queue's items hold after a query, compared after every run.
  struct Outcome {
    int succeeded = 0;
    int ownAnswers = 0;
  } outcomes[2];
  auto run = [](DrvContext* ctx, Outcome* out, bool isFirst) {
    for (int i = 0; i < kRuns; ++i) {
      if (BidiQueryQuiet(ctx) != 1) continue;
      ++out->succeeded;
      // The first printer has tray code 3 (tray 0) and 512 MiB; the second
      // only tray code 6 (tray 3) and 64 MiB.
      const bool own = isFirst ? ItemGetRaw(ctx, kBidiTwoLibrariesTrayField0, nullptr) == 1 &&
                                     ItemGetRaw(ctx, kBidiTwoLibrariesTrayField0 + 3, nullptr) == 0 &&
                                     ItemGetRaw(ctx, kBidiTwoLibrariesMemory, nullptr) == 512 * 1024 && ansi(ctx, kBidiTwoLibrariesSystemVersion) == "ZF1.20"
                               : ItemGetRaw(ctx, kBidiTwoLibrariesTrayField0, nullptr) == 0 &&
                                     ItemGetRaw(ctx, kBidiTwoLibrariesTrayField0 + 3, nullptr) == 1 &&
                                     ItemGetRaw(ctx, kBidiTwoLibrariesMemory, nullptr) == 64 * 1024 && ansi(ctx, kBidiTwoLibrariesSystemVersion) == "ZB2.00";
      if (own) ++out->ownAnswers;
    }
  };
  std::thread a(run, first, &outcomes[0], true);
  std::thread b(run, second, &outcomes[1], false);
  a.join();
  b.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(outcomes[i].succeeded, kRuns) << i;
    EXPECT_EQ(outcomes[i].ownAnswers, kRuns) << i;
  }
  // Each library was asked only about its own queue: a probe and a session
  // per run, every device it opened closed.
  const std::string logs[2] = {readAll(home("bidi") / "calls.log"), readAll(home("bidi2") / "calls.log")};
  const char* own[2] = {"open printer=Q1 ", "open printer=Q2 "};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(count(logs[i], "open printer="), size_t(2 * kRuns));
    EXPECT_EQ(count(logs[i], own[i]), size_t(2 * kRuns));
    EXPECT_EQ(count(logs[i], "entry\n"), size_t(2 * kRuns));
    EXPECT_EQ(count(logs[i], "close\n"), size_t(2 * kRuns));
    EXPECT_EQ(count(logs[i], "close unknown"), 0u);
    EXPECT_EQ(count(logs[i], "result=0"), 0u);
  }
}

}  // namespace
