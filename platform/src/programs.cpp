// CreateProcessW through a recording program runner: nothing is executed,
// the request is kept for the host side, and the process handle is already
// signalled (the program ran and ended with 0).
#include <mutex>
#include <string>
#include <vector>

#include "handles.h"
#include "zplat/fileapi.h"
#include "zplat/processthreadsapi.h"
#include "zplat/programs_host.h"
#include "zplat/winbase.h"

namespace {

// Checks that the program and working folder of a launch request exist, then records the request.
// CreateProcessW fills a Run, registers two handle objects that count as finished and appends the
// Run to a shared log, which runs() copies out and clearRuns() empties. g_mu guards both the log
// and g_nextId, so any new access to either must hold it.
std::mutex g_mu;
std::vector<zplat::programs::Run>& log() {
  static std::vector<zplat::programs::Run> l;
  return l;
}
DWORD g_nextId = 1000;

// A process or thread that has ended.
class Ended : public zplat::handles::Object {
 public:
  DWORD wait(DWORD) override { return WAIT_OBJECT_0; }
};
// Adds nothing to Ended but a type of its own, by which GetExitCodeProcess tells a process handle
// from a thread handle.
class EndedProcess : public Ended {};

BOOL fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}

// The first token of a command line: quoted, or up to the first blank.
std::u16string firstToken(const WCHAR* line) {
  std::u16string s(line);
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  if (i < s.size() && s[i] == u'"') {
    size_t end = s.find(u'"', i + 1);
    // Without a closing quote the token runs to the end of the line. For "a b.exe" /x the quotes
    // lie at 0 and 8, so substr(1, 7) yields a b.exe.
    return s.substr(i + 1, end == std::u16string::npos ? std::u16string::npos : end - i - 1);
  }
  size_t end = s.find_first_of(u" \t", i);
  return s.substr(i, end == std::u16string::npos ? std::u16string::npos : end - i);
}

}  // namespace

namespace zplat::programs {
std::vector<Run> runs() {
  std::lock_guard<std::mutex> lk(g_mu);
  return log();
}
void clearRuns() {
  std::lock_guard<std::mutex> lk(g_mu);
  log().clear();
}
}  // namespace zplat::programs

BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID,
                           LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation) {
  if (!lpProcessInformation || !lpStartupInfo || (!lpApplicationName && !lpCommandLine))
    return fail(ERROR_INVALID_PARAMETER);
  zplat::programs::Run run;
  run.path = lpApplicationName ? std::u16string(lpApplicationName) : firstToken(lpCommandLine);
  if (run.path.empty()) return fail(ERROR_FILE_NOT_FOUND);
  DWORD attrs = GetFileAttributesW(run.path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return fail(ERROR_FILE_NOT_FOUND);
  if (lpCurrentDirectory) {
    DWORD d = GetFileAttributesW(lpCurrentDirectory);
    if (d == INVALID_FILE_ATTRIBUTES || !(d & FILE_ATTRIBUTE_DIRECTORY)) return fail(ERROR_DIRECTORY);
    run.workingFolder = lpCurrentDirectory;
  }
  if (lpCommandLine) run.commandLine = lpCommandLine;
  // wShowWindow counts only when the flag is set; otherwise the Run keeps its default.
  if (lpStartupInfo->dwFlags & STARTF_USESHOWWINDOW) run.showState = lpStartupInfo->wShowWindow;
  run.inheritHandles = bInheritHandles != FALSE;
  run.creationFlags = dwCreationFlags;
  HANDLE process = zplat::handles::add(std::make_shared<EndedProcess>());
  HANDLE thread = process ? zplat::handles::add(std::make_shared<Ended>()) : nullptr;
  // Covers a failure of either add: a process handle already registered is taken back, and nothing
  // is recorded.
  if (!thread) {
    if (process) zplat::handles::remove(process);
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  // Locked only now, so the file checks above run without g_mu. Ids go up in pairs: 1000 and 1001
  // for the first run, then 1002 and 1003.
  std::lock_guard<std::mutex> lk(g_mu);
  log().push_back(std::move(run));
  *lpProcessInformation = PROCESS_INFORMATION{process, thread, g_nextId, g_nextId + 1};
  g_nextId += 2;
  return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  if (!zplat::handles::getAs<EndedProcess>(hProcess)) return fail(ERROR_INVALID_HANDLE);
  if (!lpExitCode) return fail(ERROR_INVALID_PARAMETER);
  *lpExitCode = 0;
  return TRUE;
}
