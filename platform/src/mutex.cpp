#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handles.h"
#include "hostfs.h"
#include "root.h"
#include "sysio.h"
#include "zplat/host.h"
#include "zplat/synchapi.h"
#include "zplat/winbase.h"

namespace {

using Clock = std::chrono::steady_clock;

// One mutex as this process knows it. Ownership inside the process is kept
// here (flock belongs to an open file, not to a thread, so it cannot tell
// two threads of one process apart); ownership across processes is an
// exclusive flock on the mutex's lock file, held from the first acquisition
// to the last release. The lock file is one record of kRecord bytes: while
// owned it holds "pid tid" of the owner, zero-padded, and all zeros once
// released; finding a byte set on acquiring means the owner died holding
// it. The record is mapped shared, so marking and clearing it cost no
// system call and a dead owner's mark stays in the file for the next one.
constexpr size_t kRecord = 64;

struct MutexState {
  std::u16string name;  // empty: unnamed, this process only
  std::mutex mu;
  std::condition_variable cv;
  pid_t owner = 0;  // thread id
  unsigned count = 0;
  bool abandoned = false;  // an owner thread of this process exited holding it
  int lockFd = -1;
  int openFd = -1;  // shared flock: this process has the mutex open
  // The owner record, mapped at the first acquisition (under the lock, which
  // every writer of the record holds); nullptr until then, or when it cannot
  // be mapped (then it is read and written with pread and pwrite).
  char* record = nullptr;
  bool mapTried = false;

  ~MutexState() {
    if (record) ::munmap(record, kRecord);
    if (lockFd >= 0) ::close(lockFd);
    if (openFd >= 0) ::close(openFd);
  }
};

std::mutex g_tableMu;
std::map<std::u16string, std::weak_ptr<MutexState>>& table() {
  static std::map<std::u16string, std::weak_ptr<MutexState>> t;
  return t;
}

// The ids of the calling thread and of its process, kept by the thread:
// each is a system call, and an acquire and its release asked for three.
// Neither changes while the thread lives, except in a forked child, whose
// one thread has new ones: the fork handler forgets them there.
struct Ids {
  pid_t tid = 0;
  pid_t pid = 0;
};
thread_local Ids t_ids;

void forgetIds() { t_ids = Ids{}; }

const Ids& ids() {
  if (t_ids.tid == 0) {
    // Registered before any id is kept, so no kept id outlives a fork.
    static const bool registered = (::pthread_atfork(nullptr, nullptr, forgetIds), true);
    (void)registered;
    t_ids.tid = ::gettid();
    t_ids.pid = ::getpid();
  }
  return t_ids;
}

pid_t threadId() { return ids().tid; }

void abandon(const std::shared_ptr<MutexState>& m);

// The mutexes the current thread owns, abandoned when it exits (doc).
struct OwnedByThread {
  std::vector<std::weak_ptr<MutexState>> owned;
  ~OwnedByThread() {
    for (auto& w : owned)
      if (auto m = w.lock()) abandon(m);
  }
};
thread_local OwnedByThread t_owned;

void abandon(const std::shared_ptr<MutexState>& m) {
  std::lock_guard<std::mutex> lk(m->mu);
  if (m->owner != threadId()) return;
  m->owner = 0;
  m->count = 0;
  m->abandoned = true;
  // The lock file keeps the dead owner's mark, so another process that gets
  // the mutex next sees the abandonment too.
  if (m->lockFd >= 0) ::flock(m->lockFd, LOCK_UN);
  m->cv.notify_one();
}

std::string hexName(std::u16string_view name) {
  std::string out;
  char buf[8];
  for (char16_t c : name) {
    std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

long watchdogMs() {
  const char* v = std::getenv("ZELT_WAIT_WATCHDOG_MS");
  return v ? std::atol(v) : 0;
}

[[noreturn]] void watchdogFired() {
  std::fprintf(stderr, "zplat: an INFINITE wait for a mutex lasted longer than ZELT_WAIT_WATCHDOG_MS\n");
  std::abort();
}

// Takes the cross-process lock, polling so that a timeout (and the test
// watchdog) can end the wait.
bool lockAcrossProcesses(int fd, DWORD ms, Clock::time_point start) {
  long dog = ms == INFINITE ? watchdogMs() : 0;
  auto pause = std::chrono::microseconds(200);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (ms != INFINITE && waited >= static_cast<long>(ms)) return false;
    if (dog > 0 && waited >= dog) watchdogFired();
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
  return true;
}

// Maps the owner record; the caller holds the cross-process lock. The file
// is first filled out to the record's size with written zeros (never cut:
// a shorter file is a mark left by an owner), so no page of the mapping
// lies beyond its end or waits for space to be found when it is written.
void mapRecord(MutexState& m) {
  m.mapTried = true;
  struct stat st;
  if (zplat::sys::fstat(m.lockFd, &st) != 0) return;
  if (st.st_size < static_cast<off_t>(kRecord)) {
    static const char kZeros[kRecord] = {};
    const size_t have = static_cast<size_t>(st.st_size);
    if (::pwrite(m.lockFd, kZeros, kRecord - have, static_cast<off_t>(have)) != static_cast<ssize_t>(kRecord - have))
      return;
  }
  void* p = ::mmap(nullptr, kRecord, PROT_READ | PROT_WRITE, MAP_SHARED, m.lockFd, 0);
  if (p != MAP_FAILED) m.record = static_cast<char*>(p);
}

// Takes the owner record over for this thread; the caller holds the
// cross-process lock. True when the previous owner left its mark.
bool markOwner(MutexState& m, pid_t me) {
  if (m.record) {
    // A process of an earlier build empties the file at its release: a page
    // of the mapping past the file's end would fault, so the size is checked
    // while the lock keeps every other writer out.
    struct stat st;
    if (zplat::sys::fstat(m.lockFd, &st) != 0 || st.st_size < static_cast<off_t>(kRecord)) {
      ::munmap(m.record, kRecord);
      m.record = nullptr;
      m.mapTried = false;
    }
  }
  if (!m.mapTried) mapRecord(m);
  char mark[kRecord] = {};
  std::snprintf(mark, sizeof mark, "%d %d", static_cast<int>(ids().pid), static_cast<int>(me));
  bool left = false;
  if (m.record) {
    for (size_t i = 0; i < kRecord && !left; ++i) left = m.record[i] != 0;
    std::memcpy(m.record, mark, kRecord);
    return left;
  }
  char was[kRecord];
  const ssize_t n = zplat::sys::pread(m.lockFd, was, sizeof was, 0);
  for (ssize_t i = 0; i < n && !left; ++i) left = was[i] != 0;
  if (::pwrite(m.lockFd, mark, kRecord, 0) != static_cast<ssize_t>(kRecord)) {
    // The mark only serves abandonment detection; ownership stands.
  }
  return left;
}

// Clears the record at a release; the caller holds the cross-process lock.
void clearOwner(MutexState& m) {
  if (m.record) {
    std::memset(m.record, 0, kRecord);
    return;
  }
  static const char kZeros[kRecord] = {};
  if (::pwrite(m.lockFd, kZeros, kRecord, 0) != static_cast<ssize_t>(kRecord)) {
    // A stale mark would only make the next owner report abandonment.
  }
}

struct MutexObject : zplat::handles::Object {
  std::shared_ptr<MutexState> m;
  explicit MutexObject(std::shared_ptr<MutexState> state) : m(std::move(state)) {}

  DWORD wait(DWORD ms) override {
    auto start = Clock::now();
    pid_t me = threadId();
    std::unique_lock<std::mutex> lk(m->mu);
    if (m->owner == me) {
      ++m->count;
      return WAIT_OBJECT_0;
    }
    long dog = ms == INFINITE ? watchdogMs() : 0;
    while (m->owner != 0) {
      if (ms == INFINITE && dog <= 0) {
        m->cv.wait(lk);
        continue;
      }
      auto limit = start + std::chrono::milliseconds(ms == INFINITE ? dog : static_cast<long>(ms));
      if (m->cv.wait_until(lk, limit) == std::cv_status::timeout && m->owner != 0) {
        if (ms == INFINITE) watchdogFired();
        return WAIT_TIMEOUT;
      }
    }
    m->owner = me;  // reserved inside the process while the file lock is taken
    bool abandoned = m->abandoned;
    m->abandoned = false;
    if (m->lockFd >= 0) {
      lk.unlock();
      if (!lockAcrossProcesses(m->lockFd, ms, start)) {
        lk.lock();
        m->owner = 0;
        m->abandoned = abandoned;
        m->cv.notify_one();
        return WAIT_TIMEOUT;
      }
      if (markOwner(*m, me)) abandoned = true;
      lk.lock();
    }
    m->count = 1;
    t_owned.owned.push_back(m);
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
  }

  bool release() {
    std::lock_guard<std::mutex> lk(m->mu);
    if (m->owner != threadId() || m->count == 0) {
      SetLastError(ERROR_NOT_OWNER);
      return false;
    }
    if (--m->count > 0) return true;
    if (m->lockFd >= 0) {
      clearOwner(*m);
      ::flock(m->lockFd, LOCK_UN);
    }
    m->owner = 0;
    auto& owned = t_owned.owned;
    owned.erase(std::remove_if(owned.begin(), owned.end(),
                               [this](const std::weak_ptr<MutexState>& w) {
                                 auto s = w.lock();
                                 return !s || s == m;
                               }),
                owned.end());
    m->cv.notify_one();
    return true;
  }
};

// Opens (or, with `create`, creates) a named mutex's state. `existed` tells
// whether any process of the root had it open already.
std::shared_ptr<MutexState> openNamed(std::u16string_view name, bool create, bool& existed, DWORD& err) {
  std::lock_guard<std::mutex> lk(g_tableMu);
  std::u16string key(name);
  if (auto live = table()[key].lock()) {
    existed = true;
    return live;
  }
  std::string dir = zplat::rootDir() + "/.locks";
  zplat::hostfs::makeDirs(dir);
  std::string base = dir + "/mutex-" + hexName(name);
  auto m = std::make_shared<MutexState>();
  m->name = key;
  m->openFd = zplat::sys::open((base + ".open").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  m->lockFd = zplat::sys::open(base.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (m->openFd < 0 || m->lockFd < 0) {
    err = zplat::hostfs::errnoToWin32(errno);
    return nullptr;
  }
  // Another process has it open when it holds its shared lock on ".open".
  existed = ::flock(m->openFd, LOCK_EX | LOCK_NB) != 0;
  if (!existed && !create) {
    err = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  while (::flock(m->openFd, LOCK_SH) != 0 && errno == EINTR) {
  }
  table()[key] = m;
  return m;
}

// "Global\" and "Local\" name the same namespace here: one machine, one session.
bool plainName(LPCWSTR lpName, std::u16string_view& name) {
  name = lpName;
  for (std::u16string_view prefix : {u"Global\\", u"Local\\"}) {
    if (name.substr(0, prefix.size()) == prefix) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  return name.find(u'\\') == std::u16string_view::npos && name.size() <= MAX_PATH;
}

HANDLE addHandle(std::shared_ptr<MutexState> m) {
  HANDLE h = zplat::handles::add(std::make_shared<MutexObject>(std::move(m)));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

}  // namespace

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  if (zplat::faults::hit("mutex")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::shared_ptr<MutexState> m;
  bool existed = false;
  if (!lpName || !*lpName) {
    m = std::make_shared<MutexState>();
  } else {
    std::u16string_view name;
    if (!plainName(lpName, name)) {
      SetLastError(ERROR_BAD_PATHNAME);
      return nullptr;
    }
    DWORD err = ERROR_SUCCESS;
    m = openNamed(name, true, existed, err);
    if (!m) {
      SetLastError(err);
      return nullptr;
    }
  }
  HANDLE h = addHandle(m);
  if (!h) return nullptr;
  // Initial ownership goes only to the creator (doc).
  if (bInitialOwner && !existed) zplat::handles::get(h)->wait(INFINITE);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE WINAPI OpenMutexW(DWORD, BOOL, LPCWSTR lpName) {
  std::u16string_view name;
  if (!lpName || !plainName(lpName, name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool existed = false;
  DWORD err = ERROR_SUCCESS;
  auto m = openNamed(name, false, existed, err);
  if (!m) {
    SetLastError(err);
    return nullptr;
  }
  return addHandle(m);
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
  auto m = zplat::handles::getAs<MutexObject>(hMutex);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return m->release() ? TRUE : FALSE;
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  auto obj = zplat::handles::get(hHandle);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  DWORD r = obj->wait(dwMilliseconds);
  // What another process wrote before giving the object up must be seen
  // by the reads that follow the wait.
  zplat::detail::restartReadPass();
  return r;
}
