// Spooler jobs: start, the job record with the two-call protocol, end and
// abort, and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plain_queue.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace {

// Drives print jobs through the Win32 spooler calls, on queues each test adds first, and checks
// what the job record and the last error say. A job can be read through any handle of its printer,
// but it is ended or aborted through the handle that started it, so the tests start on one handle
// and read on another. The reading helper asks for the size, tries one byte short, then fetches
// the block. The tests follow a job from start to removal, close a handle with its job still open,
// and run a table of refused calls.
void spoolerJobsAddQueue(const std::u16string& name, const std::string& devmode = std::string()) {
  std::string why;
  // A fatal assertion returns from this helper only; the test that called it still runs on.
  ASSERT_TRUE(zelt::test::addQueueOn(
      {.name = u"ZELT Jobs", .driverPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zeltgr.dll"},
      {.name = name, .devmode = devmode}, &why))
      << why;
}

// Takes the name by value because OpenPrinterW wants a writable string. A failed open gives null,
// whatever the call left in h.
HANDLE open(std::u16string name) {
  HANDLE h = nullptr;
  return OpenPrinterW(name.data(), &h, nullptr) ? h : nullptr;
}

// Starts a job from a level 1 record with no output file and returns its id, or 0 when refused. A
// null type makes a RAW job, a null document an empty name.
DWORD start(HANDLE h, const char16_t* doc, const char16_t* type) {
  DOC_INFO_1W info{const_cast<LPWSTR>(doc), nullptr, const_cast<LPWSTR>(type)};
  return StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
}

// GetJobW at `level` (2 by default) by the two-call protocol; empty when
// the first call fails other than for the size.
std::vector<BYTE> job(HANDLE h, DWORD id, DWORD* firstError = nullptr, DWORD level = 2) {
  DWORD needed = 0;
  // Cleared so that a code left by an earlier call cannot pass for this one's.
  SetLastError(0);
  EXPECT_FALSE(GetJobW(h, id, level, nullptr, 0, &needed));
  if (firstError) *firstError = GetLastError();
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
  std::vector<BYTE> buf(needed);
  // One byte short still asks for the same size.
  DWORD again = 0;
  EXPECT_FALSE(GetJobW(h, id, level, buf.data(), needed - 1, &again));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(again, needed);
  EXPECT_TRUE(GetJobW(h, id, level, buf.data(), needed, &again));
  // Returning the vector keeps its heap storage in place, so the pointers inside the record still
  // hold in the caller.
  return buf;
}

// True when p lies behind the fixed level 2 record and before the end of the buffer, where the
// record's texts and DEVMODE belong.
bool inside(const std::vector<BYTE>& buf, const void* p) {
  auto* b = static_cast<const BYTE*>(p);
  return b >= buf.data() + sizeof(JOB_INFO_2W) && b < buf.data() + buf.size();
}

TEST(SpoolerJobs, AJobCarriesItsDocumentTypeAndOwnerInOneBlock) {
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  // The DEVMODE is its public part plus 8 driver bytes, appended below as 0x5A; the memcmp further
  // down covers both parts.
  dm.dmDriverExtra = 8;
  std::string devmode(reinterpret_cast<const char*>(&dm), sizeof dm);
  devmode.append(8, '\x5A');
  spoolerJobsAddQueue(u"Jobs Queue", devmode);
  ASSERT_TRUE(zplat::updateMachine([](zplat::MachineState& m) {
    m.userName = u"alice";
    m.computerName = u"PC7";
    // The bias is in minutes and is added to local time to get UTC: 10:20 local with -60 is
    // submitted at 09:20.
    m.tzBias = -60;
  }));
  SYSTEMTIME local{2030, 6, 0, 15, 10, 20, 30, 0};
  ASSERT_TRUE(zplat::clock::setLocalTime(local));

  HANDLE h = open(u"jobs queue");  // names compare without case
  ASSERT_NE(h, nullptr);
  const DWORD id = start(h, u"Quarterly \"report\"", u"NT EMF 1.008");
  ASSERT_NE(id, 0u);

  HANDLE other = open(u"Jobs Queue");  // any handle of the printer reads it
  std::vector<BYTE> buf = job(other, id);
  ASSERT_FALSE(buf.empty());
  const auto* info = reinterpret_cast<const JOB_INFO_2W*>(buf.data());
  EXPECT_EQ(info->JobId, id);
  EXPECT_EQ(std::u16string(info->pPrinterName), u"Jobs Queue");
  EXPECT_EQ(std::u16string(info->pDocument), u"Quarterly \"report\"");
  EXPECT_EQ(std::u16string(info->pDatatype), u"NT EMF 1.008");
  EXPECT_EQ(std::u16string(info->pUserName), u"alice");
  EXPECT_EQ(std::u16string(info->pMachineName), u"\\\\PC7");
  EXPECT_EQ(std::u16string(info->pDriverName), u"ZELT Jobs");
  EXPECT_EQ(info->Status, static_cast<DWORD>(JOB_STATUS_SPOOLING));
  EXPECT_EQ(info->Submitted.wHour, 9);  // UTC: local + bias
  EXPECT_EQ(info->Submitted.wMinute, 20);
  for (const void* p : {static_cast<const void*>(info->pPrinterName), static_cast<const void*>(info->pDocument),
                        static_cast<const void*>(info->pDatatype), static_cast<const void*>(info->pDevMode)})
    EXPECT_TRUE(inside(buf, p));
  // Level 1: the same job without its DEVMODE, its owner among its texts.
  std::vector<BYTE> small = job(other, id, nullptr, 1);
  ASSERT_FALSE(small.empty());
  const auto* one = reinterpret_cast<const JOB_INFO_1W*>(small.data());
  EXPECT_EQ(one->JobId, id);
  EXPECT_EQ(std::u16string(one->pUserName), u"alice");
  EXPECT_EQ(std::u16string(one->pDocument), u"Quarterly \"report\"");
  EXPECT_EQ(std::u16string(one->pPrinterName), u"Jobs Queue");
  EXPECT_EQ(one->Submitted.wHour, 9);
  for (const BYTE* p : {reinterpret_cast<const BYTE*>(one->pUserName), reinterpret_cast<const BYTE*>(one->pDatatype)})
    EXPECT_TRUE(p >= small.data() + sizeof(JOB_INFO_1W) && p < small.data() + small.size());
  ASSERT_NE(info->pDevMode, nullptr);
  EXPECT_EQ(std::memcmp(info->pDevMode, devmode.data(), devmode.size()), 0);

  // The next job has a new id; ending removes the job.
  const DWORD second = start(other, nullptr, nullptr);
  // The first job is still open on h here, so one printer holds two open jobs, one for each
  // handle.
  EXPECT_GT(second, id);
  std::vector<BYTE> plain = job(h, second);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(std::u16string(reinterpret_cast<const JOB_INFO_2W*>(plain.data())->pDatatype), u"RAW");
  EXPECT_EQ(std::u16string(reinterpret_cast<const JOB_INFO_2W*>(plain.data())->pDocument), u"");
  // Ends the first job, since h started it; the second, started on other, stays until the abort
  // below.
  EXPECT_TRUE(EndDocPrinter(h));
  DWORD err = 0;
  // With the job gone the size query fails on the id, not on the buffer, so the helper returns an
  // empty block and hands back the code.
  EXPECT_TRUE(job(other, id, &err).empty());
  EXPECT_EQ(err, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(AbortPrinter(other));
  EXPECT_TRUE(job(h, second, &err).empty());
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_TRUE(ClosePrinter(other));
}

TEST(SpoolerJobs, ClosingAHandleTakesItsOpenJobAway) {
  spoolerJobsAddQueue(u"Closing");
  // The reader stays open after h closes, so the job can still be asked for.
  HANDLE h = open(u"Closing"), reader = open(u"Closing");
  // The lower-case type is accepted too: data type names compare without case.
  const DWORD id = start(h, u"left open", u"raw");
  ASSERT_NE(id, 0u);
  EXPECT_FALSE(job(reader, id).empty());
  ASSERT_TRUE(ClosePrinter(h));
  DWORD err = 0;
  EXPECT_TRUE(job(reader, id, &err).empty());
  EXPECT_EQ(err, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ClosePrinter(reader);
}

TEST(SpoolerJobs, RefusalsNameTheirCause) {
  spoolerJobsAddQueue(u"Refusals");
  spoolerJobsAddQueue(u"Elsewhere");
  // Three roles: h has no job of its own, busy holds the open one, and far belongs to another
  // printer.
  HANDLE h = open(u"Refusals"), busy = open(u"Refusals"), far = open(u"Elsewhere");
  const DWORD id = start(busy, u"doc", nullptr);
  ASSERT_NE(id, 0u);
  // Null members are accepted at level 1, so the first row is refused for its level alone.
  DOC_INFO_1W info{nullptr, nullptr, nullptr};
  DWORD needed = 0;
  BYTE buf[512];
  struct Case {
    const char* what;
    std::function<bool()> call;
    DWORD error;
  };
  // The lambdas capture by reference, so the handles, id and buffers must outlive the loop that
  // runs them.
  const Case cases[] = {
      {"level 2 start", [&] { return StartDocPrinterW(h, 2, reinterpret_cast<LPBYTE>(&info)) != 0; },
       ERROR_INVALID_LEVEL},
      {"no document info", [&] { return StartDocPrinterW(h, 1, nullptr) != 0; }, ERROR_INVALID_PARAMETER},
      {"unknown data type", [&] { return start(h, u"doc", u"PSCRIPT1") != 0; }, ERROR_INVALID_DATATYPE},
      {"EMF type out of range", [&] { return start(h, u"doc", u"NT EMF 1.009") != 0; }, ERROR_INVALID_DATATYPE},
      {"second job on a handle", [&] { return start(busy, u"again", nullptr) != 0; }, ERROR_INVALID_PRINTER_STATE},
      {"end without a job", [&] { return EndDocPrinter(h) != 0; }, ERROR_SPL_NO_STARTDOC},
      {"abort without a job", [&] { return AbortPrinter(h) != 0; }, ERROR_SPL_NO_STARTDOC},
      {"job level 3", [&] { return GetJobW(h, id, 3, buf, sizeof buf, &needed) != 0; }, ERROR_INVALID_LEVEL},
      {"job id 0", [&] { return GetJobW(h, 0, 2, buf, sizeof buf, &needed) != 0; }, ERROR_INVALID_PARAMETER},
      {"another printer's job", [&] { return GetJobW(far, id, 2, buf, sizeof buf, &needed) != 0; },
       ERROR_INVALID_PARAMETER},
      {"no size out", [&] { return GetJobW(h, id, 2, buf, sizeof buf, nullptr) != 0; }, ERROR_INVALID_PARAMETER},
      {"no handle", [&] { return start(nullptr, u"doc", nullptr) != 0; }, ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    // Cleared for each row, because neighbouring rows can expect the same code and a stale one
    // would hide a call that sets none.
    SetLastError(0);
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  // The refused calls left the open job alone.
  EXPECT_EQ(GetJobW(h, id, 2, nullptr, 0, &needed), FALSE);
  // Asking for a bigger buffer shows the job is still found; a lost job would give
  // ERROR_INVALID_PARAMETER.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_TRUE(EndDocPrinter(busy));
  for (HANDLE x : {h, busy, far}) ClosePrinter(x);
}

}  // namespace
