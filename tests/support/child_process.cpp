/*
 * Starts this program again with posix_spawn, or forks a child held on a pipe, and turns the
 * child's end into one number in waitChild. A spawned child finds its role in one environment
 * variable, which enterParentRoot reads back as the root directory.
 */
#include "child_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "test_root.h"
#include "zplat/host.h"

extern char** environ;

namespace zelt::test {

pid_t spawnSelf(const std::string& filter, const std::string& roleVar, const std::string& role) {
  std::string exe = selfExe();
  std::string filterArg = "--gtest_filter=" + filter;
  std::string prefix = roleVar + "=";
  std::vector<std::string> env;
  // The prefix includes the equals sign: for ROLE, an inherited ROLE=/a is dropped but ROLE2=/b
  // stays.
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind(prefix, 0) != 0) env.emplace_back(*e);
  env.push_back(prefix + role);
  std::vector<char*> envp;
  // These pointers lead into env's strings, so env must not change until posix_spawn returns.
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  char* argv[] = {exe.data(), filterArg.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

int waitChild(pid_t pid) {
  // Stops a failed spawn's -1 here, since waitpid would take it as any child.
  if (pid <= 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int runSelf(const std::string& filter, const std::string& roleVar, const std::string& role) {
  return waitChild(spawnSelf(filter, roleVar, role));
}

bool enterParentRoot(const char* roleVar) {
  const char* root = std::getenv(roleVar);
  if (!root) return false;
  zplat::setRootDir(root);
  return true;
}

int forkAfterWord(const std::function<int()>& child, const std::function<void()>& meanwhile) {
  int word[2];
  if (::pipe(word) != 0) return -1;
  const pid_t pid = ::fork();
  // The child closes its own write end first, or its read could never meet end of file.
  if (pid == 0) {
    ::close(word[1]);
    char byte;
    if (::read(word[0], &byte, 1) != 1) ::_exit(3);
    ::_exit(child());
  }
  if (pid > 0) {
    if (meanwhile) meanwhile();
    // A word not written leaves the child an end of file: it exits 3.
    const ssize_t told = ::write(word[1], "g", 1);
    (void)told;
  }
  ::close(word[0]);
  ::close(word[1]);
  return waitChild(pid);
}

}  // namespace zelt::test
