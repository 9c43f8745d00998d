// The named mutex: per-thread counted ownership, serialisation across
// threads and processes, abandonment by a dead process or an exited thread.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "test_root.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

extern char** environ;

namespace {

constexpr const char16_t* kName = u"Global\\ZeltMutexTse";

const char* role() {
  const char* r = std::getenv("ZELT_MUTEX_ROLE");
  return r ? r : "";
}

pid_t spawnChild(const std::string& childRole) {
  return zelt::test::spawnSelf("MutexChild.Play", "ZELT_MUTEX_ROLE", childRole);
}

int waitChild(pid_t pid) { return zelt::test::waitChild(pid); }

std::string markerPath() { return zplat::rootDir() + "/inside"; }

// Holds the mutex `rounds` times; inside, a marker file that must not exist
// proves nobody else is inside.
bool contend(HANDLE h, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    DWORD w = WaitForSingleObject(h, INFINITE);
    if (w != WAIT_OBJECT_0) return false;
    int fd = open(markerPath().c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    usleep(200);
    unlink(markerPath().c_str());
    if (!ReleaseMutex(h)) return false;
  }
  return true;
}

// The child side of the cross-process tests.
TEST(MutexChild, Play) {
  std::string r = role();
  if (r.empty()) GTEST_SKIP() << "runs only as a child process";
  HANDLE h = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(h, nullptr);
  if (r == "contend") {
    ASSERT_TRUE(contend(h, 100));
  } else if (r == "exists") {
    ASSERT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  } else if (r == "die-owning") {
    ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    _exit(0);  // dies holding it
  } else if (r == "hold") {
    ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    usleep(300 * 1000);
    ASSERT_TRUE(ReleaseMutex(h));
  }
  CloseHandle(h);
}

TEST(Mutex, NestedOwnershipIsCountedPerThread) {
  HANDLE h = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);  // nested: does not block

  DWORD other = 0;
  BOOL otherRelease = TRUE;
  std::thread([&] {
    other = WaitForSingleObject(h, 20);
    otherRelease = ReleaseMutex(h);
    SetLastError(GetLastError());
  }).join();
  EXPECT_EQ(other, WAIT_TIMEOUT);  // still owned by this thread
  EXPECT_FALSE(otherRelease);      // a non-owner cannot release (doc: ERROR_NOT_OWNER)

  EXPECT_TRUE(ReleaseMutex(h));
  std::thread([&] { other = WaitForSingleObject(h, 20); }).join();
  EXPECT_EQ(other, WAIT_TIMEOUT);  // one release of two: still owned
  EXPECT_TRUE(ReleaseMutex(h));
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(h));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);  // 288 (doc)

  HANDLE again = CreateMutexW(nullptr, FALSE, kName);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);  // doc
  HANDLE otherCase = CreateMutexW(nullptr, FALSE, u"Global\\zeltmutextse");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // names are case-sensitive (doc)
  CloseHandle(otherCase);
  CloseHandle(again);
  CloseHandle(h);
}

TEST(Mutex, ThreadsNeverHoldItTogether) {
  HANDLE h = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(h, nullptr);
  std::atomic<bool> ok{true};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      if (!contend(h, 50)) ok = false;
    });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(ok);
  CloseHandle(h);
}

TEST(Mutex, ProcessesNeverHoldItTogether) {
  HANDLE h = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(h, nullptr);
  pid_t a = spawnChild("contend");
  pid_t b = spawnChild("contend");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_TRUE(contend(h, 100));
  EXPECT_EQ(waitChild(a), 0);
  EXPECT_EQ(waitChild(b), 0);
  CloseHandle(h);
}

TEST(Mutex, OpenInAnotherProcessMeansItExists) {
  HANDLE h = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(waitChild(spawnChild("exists")), 0);
  CloseHandle(h);
}

TEST(Mutex, WaitTimesOutWhileAnotherProcessHoldsIt) {
  pid_t holder = spawnChild("hold");
  HANDLE h = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(h, nullptr);
  // Wait until the child holds it (a loaded machine may take seconds to
  // start it), then time out against it.
  DWORD w = WAIT_OBJECT_0;
  for (int i = 0; i < 15000 && w == WAIT_OBJECT_0; ++i) {
    w = WaitForSingleObject(h, 0);
    if (w == WAIT_OBJECT_0) {
      ReleaseMutex(h);
      usleep(2000);
    }
  }
  EXPECT_EQ(w, WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);  // released by the child
  ReleaseMutex(h);
  EXPECT_EQ(waitChild(holder), 0);
  CloseHandle(h);
}

TEST(Mutex, AbandonedByADeadProcess) {
  EXPECT_EQ(waitChild(spawnChild("die-owning")), 0);
  HANDLE h = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_ABANDONED);  // doc: ownership with it
  EXPECT_TRUE(ReleaseMutex(h));
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);  // a normal release clears it
  EXPECT_TRUE(ReleaseMutex(h));
  CloseHandle(h);
}

// Lock files as an earlier build left them: empty once released, or the
// dead owner's "pid tid" alone (shorter than the record written now).
TEST(Mutex, LockFilesOfAnEarlierBuildKeepTheirMeaning) {
  const struct {
    const char* left;
    DWORD first;
  } cases[] = {{"", WAIT_OBJECT_0}, {"4242 4243", WAIT_ABANDONED}};
  for (const auto& c : cases) {
    zelt::test::useTestRoot();
    const std::string dir = zplat::rootDir() + "/.locks";
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    std::string hex;
    for (const char16_t* p = u"ZeltMutexOld"; *p; ++p) {
      char buf[8];
      snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(*p));
      hex += buf;
    }
    const int fd = open((dir + "/mutex-" + hex).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, c.left, strlen(c.left)), static_cast<ssize_t>(strlen(c.left)));
    close(fd);
    HANDLE h = CreateMutexW(nullptr, FALSE, u"ZeltMutexOld");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), c.first) << '"' << c.left << '"';
    EXPECT_TRUE(ReleaseMutex(h));
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);  // a normal release clears it
    EXPECT_TRUE(ReleaseMutex(h));
    // An earlier build's process empties the file at its release while this
    // one keeps the record mapped: the next acquisition neither faults nor
    // reports an owner.
    ASSERT_EQ(truncate((dir + "/mutex-" + hex).c_str(), 0), 0);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(h));
    CloseHandle(h);
  }
}

// The owner record names the process and thread that hold the mutex; a
// forked child, whose one thread has ids of its own, writes its own even
// after its parent's thread acquired (and so knew its ids) before the fork.
TEST(Mutex, ForkedChildMarksItsOwnIds) {
  HANDLE parent = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(parent, nullptr);
  ASSERT_EQ(WaitForSingleObject(parent, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(ReleaseMutex(parent));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE h = CreateMutexW(nullptr, FALSE, u"ZeltMutexForked");
    if (!h || WaitForSingleObject(h, INFINITE) != WAIT_OBJECT_0) _exit(2);
    std::string hex;
    for (const char16_t* p = u"ZeltMutexForked"; *p; ++p) {
      char buf[8];
      snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(*p));
      hex += buf;
    }
    char was[64] = {};
    const int fd = open((zplat::rootDir() + "/.locks/mutex-" + hex).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || read(fd, was, sizeof was - 1) <= 0) _exit(3);
    close(fd);
    char want[64];
    snprintf(want, sizeof want, "%d %d", static_cast<int>(getpid()), static_cast<int>(gettid()));
    _exit(strcmp(was, want) == 0 && ReleaseMutex(h) ? 0 : 1);
  }
  EXPECT_EQ(waitChild(child), 0);
  // The parent's own ids still serve it.
  EXPECT_EQ(WaitForSingleObject(parent, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(parent));
  CloseHandle(parent);
}

TEST(Mutex, AbandonedByAnExitedThread) {
  HANDLE h = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(h, nullptr);
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0); }).join();
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_ABANDONED);  // doc
  EXPECT_TRUE(ReleaseMutex(h));
  CloseHandle(h);
}

TEST(Mutex, CreationFailureAndBadNames) {
  zplat::faults::arm("mutex");
  SetLastError(0);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, kName), nullptr);
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);
  zplat::faults::clear();
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"Global\\a\\b"), nullptr);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"NeverCreated"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE owned = CreateMutexW(nullptr, TRUE, nullptr);  // unnamed, initially owned
  ASSERT_NE(owned, nullptr);
  EXPECT_TRUE(ReleaseMutex(owned));
  CloseHandle(owned);
}

}  // namespace
