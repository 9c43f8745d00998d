// The settings mutex: counted per thread, skipped for contexts built without
// it, robust against a failed creation or wait, and serialising processes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "settings/sys_env.h"
#include "child_process.h"
#include "test_root.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

extern char** environ;

namespace {

constexpr const char16_t* kName = u"Global\\ZeltMutexTse";

// Whether another thread could take the mutex right now (it gives it back
// at once).
bool FreeForOthers() {
  bool free = false;
  std::thread other([&] {
    HANDLE h = CreateMutexW(nullptr, FALSE, kName);
    if (!h) return;
    DWORD w = WaitForSingleObject(h, 0);
    free = w == WAIT_OBJECT_0 || w == WAIT_ABANDONED;
    if (free) ReleaseMutex(h);
    CloseHandle(h);
  });
  other.join();
  return free;
}

struct SysMutexTestContext {
  DrvContext ctx{};
  std::unique_ptr<WorkRecord> work = std::make_unique<WorkRecord>();
  explicit SysMutexTestContext(DWORD useMutex) {
    std::memset(work.get(), 0, sizeof(WorkRecord));
    work->useMutex = useMutex;
    ctx.work = work.get();
  }
};

const char* Role() {
  const char* r = std::getenv("ZELT_SYS_MUTEX_ROLE");
  return r ? r : "";
}

pid_t SpawnChild(const std::string& role) {
  return zelt::test::spawnSelf("SysMutexChild.Play", "ZELT_SYS_MUTEX_ROLE", role);
}

int WaitChild(pid_t pid) { return zelt::test::waitChild(pid); }

std::string MarkerPath() { return zplat::rootDir() + "/inside"; }

// Takes the mutex through the driver `rounds` times; inside, a marker file
// that must not exist proves nobody else is inside.
bool Contend(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    SysAcquireSettingsMutex(nullptr);
    int fd = open(MarkerPath().c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    usleep(200);
    unlink(MarkerPath().c_str());
    SysReleaseSettingsMutex(nullptr);
  }
  return true;
}

// The child side of the cross-process tests.
TEST(SysMutexChild, Play) {
  std::string r = Role();
  if (r.empty()) GTEST_SKIP() << "runs only as a child process";
  if (r == "contend") {
    ASSERT_TRUE(Contend(100));
  } else if (r == "die-owning") {
    SysAcquireSettingsMutex(nullptr);
    std::_Exit(0);  // dies holding it
  }
}

TEST(SysMutex, NestedTakesOnOneThreadAreCounted) {
  EXPECT_TRUE(FreeForOthers());
  SysAcquireSettingsMutex(nullptr);
  SysAcquireSettingsMutex(nullptr);  // does not block its own owner
  EXPECT_FALSE(FreeForOthers());
  SysReleaseSettingsMutex(nullptr);
  EXPECT_FALSE(FreeForOthers());
  SysReleaseSettingsMutex(nullptr);
  EXPECT_TRUE(FreeForOthers());
  SysReleaseSettingsMutex(nullptr);  // an unpaired release does nothing
  EXPECT_TRUE(FreeForOthers());
  EXPECT_NE(SysSettingsMutexHandle(), nullptr);
  SysCloseSettingsMutex();
  EXPECT_EQ(SysSettingsMutexHandle(), nullptr);
}

TEST(SysMutex, ContextsBuiltWithoutTheMutexLeaveItAlone) {
  SysMutexTestContext without(0);
  SysMutexTestContext with(1);
  SysAcquireSettingsMutex(&without.ctx);
  EXPECT_TRUE(FreeForOthers());
  SysAcquireSettingsMutex(&with.ctx);
  EXPECT_FALSE(FreeForOthers());
  SysReleaseSettingsMutex(&without.ctx);  // gives nothing back
  EXPECT_FALSE(FreeForOthers());
  SysReleaseSettingsMutex(&with.ctx);
  EXPECT_TRUE(FreeForOthers());
  // A context without a work record cannot say it opted out: it takes it.
  DrvContext bare{};
  SysAcquireSettingsMutex(&bare);
  EXPECT_FALSE(FreeForOthers());
  SysReleaseSettingsMutex(&bare);
  EXPECT_TRUE(FreeForOthers());
}

TEST(SysMutex, FailedCreationWorksUnlockedAndIsRetried) {
  SysCloseSettingsMutex();  // as at library attach
  zplat::faults::arm("mutex");
  SysAcquireSettingsMutex(nullptr);
  EXPECT_EQ(SysSettingsMutexHandle(), nullptr);
  SysReleaseSettingsMutex(nullptr);
  zplat::faults::clear();
  SysAcquireSettingsMutex(nullptr);
  EXPECT_NE(SysSettingsMutexHandle(), nullptr);
  EXPECT_FALSE(FreeForOthers());
  SysReleaseSettingsMutex(nullptr);
  EXPECT_TRUE(FreeForOthers());
  // The creation itself: a failing security step gives no handle.
  zplat::faults::arm("security.InitializeSecurityDescriptor");
  EXPECT_EQ(SysCreateSettingsMutex(), nullptr);
  zplat::faults::arm("security.SetSecurityDescriptorDacl");
  EXPECT_EQ(SysCreateSettingsMutex(), nullptr);
  zplat::faults::clear();
  HANDLE h = SysCreateSettingsMutex();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));  // opened, not made anew
  CloseHandle(h);
  SysCloseSettingsMutex();
}

TEST(SysMutex, AFailedWaitOwnsNothingAndItsReleaseGivesNothingBack) {
  SysAcquireSettingsMutex(nullptr);
  SysReleaseSettingsMutex(nullptr);
  // Someone closes the process's handle behind the driver's back: the next
  // wait fails.
  ASSERT_TRUE(CloseHandle(SysSettingsMutexHandle()));
  SysAcquireSettingsMutex(nullptr);
  EXPECT_TRUE(FreeForOthers());
  SetLastError(ERROR_SUCCESS);
  SysReleaseSettingsMutex(nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));  // ReleaseMutex was not called
  // Detach clears the dead handle; the next acquire creates a new one.
  SysCloseSettingsMutex();
  SysAcquireSettingsMutex(nullptr);
  EXPECT_FALSE(FreeForOthers());
  SysReleaseSettingsMutex(nullptr);
  EXPECT_TRUE(FreeForOthers());
  SysCloseSettingsMutex();
}

TEST(SysMutex, ThreadsRacingForTheFirstTakeShareOneHandle) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        SysAcquireSettingsMutex(nullptr);
        if (inside.fetch_add(1) != 0) overlap = true;
        std::this_thread::yield();
        inside.fetch_sub(1);
        SysReleaseSettingsMutex(nullptr);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(overlap.load());
  EXPECT_TRUE(FreeForOthers());
  SysCloseSettingsMutex();
}

TEST(SysMutex, AnAbandonedMutexIsTakenOver) {
  EXPECT_EQ(WaitChild(SpawnChild("die-owning")), 0);
  SysAcquireSettingsMutex(nullptr);
  EXPECT_FALSE(FreeForOthers());
  SysReleaseSettingsMutex(nullptr);
  EXPECT_TRUE(FreeForOthers());
  SysCloseSettingsMutex();
}

TEST(SysMutex, TwoProcessesAreSerialised) {
  pid_t a = SpawnChild("contend");
  pid_t b = SpawnChild("contend");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(WaitChild(a), 0);
  EXPECT_EQ(WaitChild(b), 0);
}

}  // namespace
