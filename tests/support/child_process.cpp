#include "child_process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "test_root.h"

extern char** environ;

namespace zelt::test {

pid_t spawnSelf(const std::string& filter, const std::string& roleVar, const std::string& role) {
  std::string exe = selfExe();
  std::string filterArg = "--gtest_filter=" + filter;
  std::string prefix = roleVar + "=";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind(prefix, 0) != 0) env.emplace_back(*e);
  env.push_back(prefix + role);
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  char* argv[] = {exe.data(), filterArg.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

int waitChild(pid_t pid) {
  if (pid <= 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace zelt::test
