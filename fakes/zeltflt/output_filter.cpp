// Stand-in for an output-filter plug-in. It logs the name list it is opened
// with and every call, keeps the bytes it receives in its own stream file
// of the job, and passes every call and byte on to the spool-side module
// that ends the name list (loaded at Open, freed at Close). Its control
// file makes the getter or Open fail, or the k-th EndPage of a job; the
// ZELT_FAKE_NO_DISPOSE build has no IZELTDisposeInterface.
// Log lines: "<call> handle=<h> job=<id> bytes=<n>" ("handle=<h> unknown"
// for a handle it never gave out), and at Open one "name[<i>]=<path>" line
// per list entry.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fake_record.h"
#include "output_consumers.h"

namespace {

using namespace zelt::fakes;

struct Job {
  DWORD id = 0;
  HMODULE module = nullptr;  // the module that ends the list
  HANDLE moduleJob = nullptr;
  HANDLE stream = INVALID_HANDLE_VALUE;
  UINT failEndPage = 0;
  UINT endPages = 0;
};

std::mutex g_mu;
std::map<uintptr_t, Job>& jobs() {
  static std::map<uintptr_t, Job> j;
  return j;
}
uintptr_t g_nextHandle = 1;

std::string line(const char* call, uintptr_t handle, DWORD job, DWORD bytes) {
  return std::string(call) + " handle=" + std::to_string(handle) + " job=" + std::to_string(job) +
         " bytes=" + std::to_string(bytes);
}

// The job of a handle, copied out; false (logged) for an unknown handle.
bool find(const char* call, HANDLE handle, Job& out) {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = jobs().find(reinterpret_cast<uintptr_t>(handle));
    if (it != jobs().end()) {
      out = it->second;
      return true;
    }
  }
  appendLog(kFilter, std::string(call) + " handle=" + std::to_string(reinterpret_cast<uintptr_t>(handle)) +
                         " unknown");
  return false;
}

template <class F>
F moduleEntry(const Job& job, const char* name) {
  return job.module ? reinterpret_cast<F>(GetProcAddress(job.module, name)) : nullptr;
}

// Passes a job call on to the module when it exports it.
void passOn(const Job& job, const char* name) {
  if (auto f = moduleEntry<PFN_DrvSplJobCall>(job, name)) f(job.moduleJob);
}

BOOL WINAPI Open(HANDLE* out, LPSTR* names) {
  std::string head = "Open";
  const bool fail = control(kFilter, u"FailOpen") != 0;
  appendLog(kFilter, head + (fail ? " refused" : ""));
  const char* last = nullptr;
  for (size_t i = 0; names && names[i]; ++i) {
    appendLog(kFilter, "name[" + std::to_string(i) + "]=" + text(names[i]));
    last = names[i];
  }
  if (fail || !out) return FALSE;
  *out = nullptr;
  Job job;
  job.failEndPage = control(kFilter, u"FailEndPage");
  if (last) job.module = LoadLibraryA(last);
  if (!job.module) {
    appendLog(kFilter, "Open: no module at the end of the list");
    return FALSE;
  }
  std::lock_guard<std::mutex> lk(g_mu);
  uintptr_t handle = g_nextHandle++;
  jobs()[handle] = job;
  *out = reinterpret_cast<HANDLE>(handle);
  return TRUE;
}

void WINAPI StartDoc(HANDLE handle, HANDLE printer, DWORD jobId) {
  Job job;
  if (!find("StartDoc", handle, job)) return;
  job.id = jobId;
  job.stream = createStream(kFilter, jobId);
  if (auto ex = moduleEntry<PFN_DrvSplStartDoc>(job, "DrvSplStartDocEx"))
    job.moduleJob = ex(printer, jobId);
  else if (auto plain = moduleEntry<PFN_DrvSplStartDoc>(job, "DrvSplStartDoc"))
    job.moduleJob = plain(printer, jobId);
  {
    std::lock_guard<std::mutex> lk(g_mu);
    jobs()[reinterpret_cast<uintptr_t>(handle)] = job;
  }
  appendLog(kFilter, line("StartDoc", reinterpret_cast<uintptr_t>(handle), jobId, 0) + " printer=" +
                         printerName(printer));
}

BOOL WINAPI Write(HANDLE handle, LPVOID bytes, DWORD count, LPDWORD written) {
  if (written) *written = 0;
  Job job;
  if (!find("Write", handle, job)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  BOOL ok = FALSE;
  DWORD passed = 0;
  DWORD error = ERROR_INVALID_PARAMETER;
  if (!written || (!bytes && count)) {
    // refused below
  } else if (auto w = moduleEntry<PFN_DrvSplWritePrinter>(job, "DrvSplWritePrinter")) {
    ok = w(job.moduleJob, bytes, count, &passed);
    error = GetLastError();
  } else {
    ok = TRUE;  // a module without a writer drops the stream, as the driver would
    passed = count;
  }
  if (ok) {
    // What the module took is what this filter passed on and keeps.
    writeAll(job.stream, bytes, passed);
    *written = passed;
  }
  appendLog(kFilter, line("Write", reinterpret_cast<uintptr_t>(handle), job.id, count) + " written=" +
                         std::to_string(passed) + " result=" + std::to_string(ok));
  if (!ok) SetLastError(error);  // the module's cause, kept past the log's file calls
  return ok;
}

void WINAPI StartPage(HANDLE handle) {
  Job job;
  if (!find("StartPage", handle, job)) return;
  appendLog(kFilter, line("StartPage", reinterpret_cast<uintptr_t>(handle), job.id, 0));
  passOn(job, "DrvSplStartPage");
}

BOOL WINAPI EndPage(HANDLE handle) {
  Job job;
  if (!find("EndPage", handle, job)) return FALSE;
  UINT call;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    call = ++jobs()[reinterpret_cast<uintptr_t>(handle)].endPages;
  }
  const bool fail = call == job.failEndPage;
  appendLog(kFilter, line("EndPage", reinterpret_cast<uintptr_t>(handle), job.id, 0) + (fail ? " refused" : ""));
  if (fail) return FALSE;
  passOn(job, "DrvSplEndPage");
  return TRUE;
}

void WINAPI EndDoc(HANDLE handle) {
  Job job;
  if (!find("EndDoc", handle, job)) return;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    Job& kept = jobs()[reinterpret_cast<uintptr_t>(handle)];
    if (kept.stream != INVALID_HANDLE_VALUE) CloseHandle(kept.stream);
    kept.stream = INVALID_HANDLE_VALUE;
  }
  appendLog(kFilter, line("EndDoc", reinterpret_cast<uintptr_t>(handle), job.id, 0));
  passOn(job, "DrvSplEndDoc");
}

void WINAPI Close(HANDLE handle) {
  Job job;
  if (!find("Close", handle, job)) return;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    jobs().erase(reinterpret_cast<uintptr_t>(handle));
  }
  if (job.stream != INVALID_HANDLE_VALUE) CloseHandle(job.stream);
  appendLog(kFilter, line("Close", reinterpret_cast<uintptr_t>(handle), job.id, 0));
  passOn(job, "DrvSplClose");
  if (job.module) FreeLibrary(job.module);
}

// One table per getter call, so a disposer frees what its getter gave.
struct Instance {
  OutputFilterInterface table;
};

}  // namespace

ZELT_FAKE_EXPORT BOOL WINAPI IZELTGetInterface(DWORD version, OutputFilterInterface** out) {
  const bool fail = control(kFilter, u"FailGetter") != 0;
  appendLog(kFilter, "IZELTGetInterface version=" + std::to_string(version) + (fail ? " refused" : ""));
  if (fail || !out) return FALSE;
#ifdef ZELT_FAKE_NO_DISPOSE
  // Nothing would ever free a table handed out here: one table serves every
  // caller.
  static Instance shared{{version, &Open, &Close, &StartDoc, &EndDoc, &StartPage, &EndPage, &Write}};
  *out = &shared.table;
#else
  auto* inst = new Instance{{version, &Open, &Close, &StartDoc, &EndDoc, &StartPage, &EndPage, &Write}};
  *out = &inst->table;
#endif
  return TRUE;
}

#ifndef ZELT_FAKE_NO_DISPOSE
ZELT_FAKE_EXPORT void WINAPI IZELTDisposeInterface(OutputFilterInterface* filter) {
  appendLog(kFilter, "IZELTDisposeInterface");
  delete reinterpret_cast<Instance*>(filter);
}
#endif
