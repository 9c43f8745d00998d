// What read passes keep across passes under the folder watch (the spooler's
// records, the registry's keys): whatever another process does between two
// passes (replace a queue's record, remove the queue and make it again, make
// or delete a key), the next pass reads what is there now.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "plain_queue.h"
#include "zplat/host.h"
#include "zplat/registry.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace {

namespace sp = zplat::spooler;

const std::u16string kFolderWatchQueue = u"Watch Queue";
constexpr char kFolderWatchRoleVar[] = "ZELT_FOLDER_WATCH_CHILD";

struct FolderWatchPass {
  FolderWatchPass() { zplat_BeginReadPass(); }
  ~FolderWatchPass() { zplat_EndReadPass(); }
};

void addQueue(const std::u16string& comment) {
  std::string why;
  EXPECT_TRUE(zelt::test::addQueueOn({.name = u"ZELT Watch"}, {.name = kFolderWatchQueue, .comment = comment}, &why)) << why;
}

// The comment of the queue's record of level 2, by the two-call protocol.
std::u16string commentOf(HANDLE h) {
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> block(needed);
  if (!needed || !GetPrinterW(h, 2, block.data(), needed, &needed)) return u"(none)";
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
  return info->pComment ? info->pComment : u"(null)";
}

int runChild(const char* test) {
  return zelt::test::runSelf(std::string("FolderWatchChild.") + test, kFolderWatchRoleVar, zplat::rootDir());
}

TEST(FolderWatch, AnotherProcessReplacingOrRemakingTheQueueIsSeenByTheNextPass) {
  addQueue(u"first");
  HANDLE h = nullptr;
  std::u16string name = kFolderWatchQueue;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  for (int round = 0; round < 2; ++round) {
    FolderWatchPass pass;
    EXPECT_EQ(commentOf(h), u"first");
  }
  // Each step changes the folder another way; the last one lands in a
  // folder made after the first look, which must be watched in its turn.
  const struct {
    const char* child;
    const char16_t* comment;
  } steps[] = {{"ReplacesTheRecord", u"replaced"}, {"RemakesTheQueue", u"remade"}, {"ReplacesTheRecord", u"replaced"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.child);
    ASSERT_EQ(runChild(step.child), 0);
    for (int round = 0; round < 2; ++round) {
      FolderWatchPass pass;
      EXPECT_EQ(commentOf(h), step.comment);
    }
  }
  ClosePrinter(h);
}

// A key under a missing parent, made and deleted by other processes: the
// deepest existing folder's watch reports the making, the key's own watch
// the deletion.
TEST(FolderWatch, KeysMadeAndDeletedByAnotherProcessAreSeenByTheNextPass) {
  const auto opens = [] {
    FolderWatchPass pass;
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Watch\\Key", 0, KEY_READ, &key);
    if (status == ERROR_SUCCESS) RegCloseKey(key);
    return status == ERROR_SUCCESS;
  };
  // The children write the machine's hive.
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) { m.isAdmin = true; }));
  for (int round = 0; round < 2; ++round) EXPECT_FALSE(opens());
  ASSERT_EQ(runChild("MakesTheKey"), 0);
  for (int round = 0; round < 2; ++round) EXPECT_TRUE(opens());
  ASSERT_EQ(runChild("DeletesTheKey"), 0);
  for (int round = 0; round < 2; ++round) EXPECT_FALSE(opens());
}

// Run only as children of the tests above.
TEST(FolderWatchChild, ReplacesTheRecord) {
  if (!zelt::test::enterParentRoot(kFolderWatchRoleVar)) GTEST_SKIP() << "runs as a child process only";
  addQueue(u"replaced");
}

TEST(FolderWatchChild, MakesTheKey) {
  if (!zelt::test::enterParentRoot(kFolderWatchRoleVar)) GTEST_SKIP() << "runs as a child process only";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Watch\\Key", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(FolderWatchChild, DeletesTheKey) {
  if (!zelt::test::enterParentRoot(kFolderWatchRoleVar)) GTEST_SKIP() << "runs as a child process only";
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Watch\\Key"), ERROR_SUCCESS);
}

TEST(FolderWatchChild, RemakesTheQueue) {
  if (!zelt::test::enterParentRoot(kFolderWatchRoleVar)) GTEST_SKIP() << "runs as a child process only";
  ASSERT_TRUE(sp::removePrinter(kFolderWatchQueue));
  addQueue(u"remade");
}

}  // namespace
