// Stand-in for the maker's spool-side writer module. It keeps every byte a
// job receives, unchanged, in the job's stream file and logs one line per
// call, so a test sees exactly what the graphics library handed over and
// in which order:
//   <entry> handle=<job handle> printer=<name> job=<id> bytes=<count>
// and for writes also " written=<n> result=<0|1>"; a handle it never gave
// out (or already closed) logs "<entry> handle=<h> unknown".
// Builds leave out exports: ZELT_FAKE_NO_STARTDOCEX (DrvSplStartDoc
// instead), ZELT_FAKE_NO_WRITE, ZELT_FAKE_NO_PAGES. Its control file can
// fail the k-th write of a job or make it report a short count.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "fake_record.h"
#include "output_consumers.h"

namespace {

using namespace zelt::fakes;

struct Job {
  DWORD id = 0;
  std::string printer;
  HANDLE stream = INVALID_HANDLE_VALUE;
  // The log, open from the start of the job to its close: a job's thousands
  // of write lines then cost no open and close each.
  HANDLE log = INVALID_HANDLE_VALUE;
  UINT failWrite = 0;
  UINT shortWrite = 0;
  UINT writes = 0;
};

std::mutex g_mu;
std::map<uintptr_t, Job>& jobs() {
  static std::map<uintptr_t, Job> j;
  return j;
}
// Handles count from 1 in each process, so logs compare between runs.
uintptr_t g_nextHandle = 1;

std::string line(const char* entry, uintptr_t handle, const Job& job, DWORD bytes) {
  return std::string(entry) + " handle=" + std::to_string(handle) + " printer=" + job.printer +
         " job=" + std::to_string(job.id) + " bytes=" + std::to_string(bytes);
}

void logUnknown(const char* entry, HANDLE handle) {
  appendLog(kModule, std::string(entry) + " handle=" + std::to_string(reinterpret_cast<uintptr_t>(handle)) +
                         " unknown");
}

HANDLE startDoc(const char* entry, HANDLE printer, DWORD jobId) {
  Job job;
  job.id = jobId;
  job.printer = printerName(printer);
  job.failWrite = control(kModule, u"FailWrite");
  job.shortWrite = control(kModule, u"ShortWrite");
  job.stream = createStream(kModule, jobId);
  if (job.stream == INVALID_HANDLE_VALUE) {
    appendLog(kModule, line(entry, 0, job, 0) + " refused");
    return nullptr;
  }
  job.log = openLog(kModule);
  uintptr_t handle;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    handle = g_nextHandle++;
    jobs()[handle] = job;
  }
  appendLog(kModule, line(entry, handle, job, 0));
  return reinterpret_cast<HANDLE>(handle);
}

// Logs a call on a job; false for an unknown handle.
bool jobCall(const char* entry, HANDLE handle, bool closeStream, bool forget) {
  Job job;
  bool found = false;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = jobs().find(reinterpret_cast<uintptr_t>(handle));
    if (it != jobs().end()) {
      found = true;
      if (closeStream && it->second.stream != INVALID_HANDLE_VALUE) {
        CloseHandle(it->second.stream);
        it->second.stream = INVALID_HANDLE_VALUE;
      }
      job = it->second;
      if (forget) {
        if (it->second.log != INVALID_HANDLE_VALUE) CloseHandle(it->second.log);
        job.log = INVALID_HANDLE_VALUE;
        jobs().erase(it);
      }
    }
  }
  if (!found) {
    logUnknown(entry, handle);
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  appendLogTo(job.log, kModule, line(entry, reinterpret_cast<uintptr_t>(handle), job, 0));
  return true;
}

}  // namespace

#ifdef ZELT_FAKE_NO_STARTDOCEX
ZELT_FAKE_EXPORT HANDLE WINAPI DrvSplStartDoc(HANDLE printer, DWORD jobId) {
  return startDoc("DrvSplStartDoc", printer, jobId);
}
#else
ZELT_FAKE_EXPORT HANDLE WINAPI DrvSplStartDocEx(HANDLE printer, DWORD jobId) {
  return startDoc("DrvSplStartDocEx", printer, jobId);
}
#endif

#ifndef ZELT_FAKE_NO_WRITE
ZELT_FAKE_EXPORT BOOL WINAPI DrvSplWritePrinter(HANDLE handle, LPVOID bytes, DWORD count, LPDWORD written) {
  if (written) *written = 0;
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = jobs().find(reinterpret_cast<uintptr_t>(handle));
  if (it == jobs().end()) {
    logUnknown("DrvSplWritePrinter", handle);
    SetLastError(ERROR_INVALID_HANDLE);  // after the log
    return FALSE;
  }
  Job& job = it->second;
  const UINT call = ++job.writes;
  DWORD took = 0;
  BOOL ok = FALSE;
  DWORD error = ERROR_WRITE_FAULT;
  if (!written || (!bytes && count)) {
    error = ERROR_INVALID_PARAMETER;
  } else if (call != job.failWrite) {
    took = call == job.shortWrite ? count / 2 : count;
    ok = writeAll(job.stream, bytes, took) ? TRUE : FALSE;
    if (!ok) took = 0;
    *written = took;
  }
  appendLogTo(job.log, kModule, line("DrvSplWritePrinter", it->first, job, count) + " written=" + std::to_string(took) +
                         " result=" + std::to_string(ok));
  // Set after the log, whose file calls would overwrite it.
  if (!ok) SetLastError(error);
  return ok;
}
#endif

#ifndef ZELT_FAKE_NO_PAGES
ZELT_FAKE_EXPORT BOOL WINAPI DrvSplStartPage(HANDLE handle) { return jobCall("DrvSplStartPage", handle, false, false); }
ZELT_FAKE_EXPORT BOOL WINAPI DrvSplEndPage(HANDLE handle) { return jobCall("DrvSplEndPage", handle, false, false); }
#endif

// The stream file is whole once the document ends; the job goes at Close.
ZELT_FAKE_EXPORT BOOL WINAPI DrvSplEndDoc(HANDLE handle) { return jobCall("DrvSplEndDoc", handle, true, false); }
ZELT_FAKE_EXPORT BOOL WINAPI DrvSplClose(HANDLE handle) { return jobCall("DrvSplClose", handle, true, true); }
