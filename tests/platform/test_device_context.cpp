// Printer device contexts: the driver calls each application call makes, in
// GDI's order, against a recording driver; the spooler job a document
// holds; refusals of the driver and of bad calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_root.h"
#include "zplat/gdi_host.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"
#include "zplat/zplat.h"

namespace {

namespace fs = std::filesystem;

const std::u16string kQueue = u"Rec";
const std::u16string kDriverDll = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RECGR.DLL";

using TakeFn = void (*)(std::string*);
using SetFn = void (*)(int, const char*);

// Installs a printer whose driver writes down each Drv call it receives, so a test can compare the
// exact sequence behind one GDI call. Tests drive the recorder through two functions it exports:
// one hands over the log, the other picks the surface kind and the call to refuse.
class DeviceContext : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first, because the driver file and the printer set up below belong to this root.
    zelt::test::useFreshRoot();
    const fs::path dir = fs::path(zplat::rootDir()) / "fs" / "C" / "Windows/System32/spool/drivers/x64/3";
    fs::create_directories(dir);
    fs::copy_file(GDI_RECORDER_PATH, dir / "RECGR.DLL", fs::copy_options::overwrite_existing);
    zplat::spooler::DriverSpec d;
    d.name = u"Recorder";
    d.driverPath = kDriverDll;
    std::string why;
    // The driver goes in before the printer, which refers to it by name.
    ASSERT_TRUE(zplat::spooler::addDriver(d, &why)) << why;
    zplat::spooler::PrinterSpec p;
    p.name = kQueue;
    p.driverName = u"Recorder";
    ASSERT_TRUE(zplat::spooler::addPrinter(p, &why)) << why;
    // The test holds the recorder loaded, so its log outlives each context.
    module_ = LoadLibraryW(kDriverDll.c_str());
    ASSERT_NE(module_, nullptr) << GetLastError();
    // Both pointers lead into the loaded module and are good only until TearDown frees it.
    take_ = reinterpret_cast<TakeFn>(GetProcAddress(module_, "RecorderTake"));
    set_ = reinterpret_cast<SetFn>(GetProcAddress(module_, "RecorderSet"));
    ASSERT_TRUE(take_ && set_);
    // Starts each test with a device surface and with no call refused.
    set_(0, "");
  }
  void TearDown() override {
    // The module is null when SetUp stopped early, and TearDown runs even then.
    if (module_) FreeLibrary(module_);
  }

  // Hands over what was recorded since the last call, so a bare log() discards the setup calls
  // before a check. The std::string is filled inside the DLL, so test and recorder must be built
  // with the same C++ runtime.
  std::string log() {
    std::string s;
    take_(&s);
    return s;
  }

  // The job's record as GetJobW level 2 gives it to any handle of the
  // printer; false with the error when there is none.
  static bool jobInfo(DWORD id, std::u16string* doc, std::u16string* type, std::u16string* user, DWORD* error) {
    HANDLE h = nullptr;
    // OpenPrinterW takes a pointer to non-const characters, so it gets a copy of the constant
    // name.
    std::u16string name = kQueue;
    if (!OpenPrinterW(name.data(), &h, nullptr)) return false;
    DWORD needed = 0;
    // The first call has no buffer and asks only for the size. For an unknown job the size stays
    // 0, the second call is skipped, and the error reported is the one from here.
    GetJobW(h, id, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed ? needed : 1);
    const bool ok = needed && GetJobW(h, id, 2, buf.data(), needed, &needed);
    *error = ok ? 0 : GetLastError();
    if (ok) {
      // The strings of the record lie inside buf, so they are copied out before it goes away.
      const auto* j = reinterpret_cast<const JOB_INFO_2W*>(buf.data());
      *doc = j->pDocument ? j->pDocument : u"(null)";
      *type = j->pDatatype ? j->pDatatype : u"(null)";
      *user = j->pUserName ? j->pUserName : u"(null)";
    }
    // Closed after the error has been read, so that closing cannot overwrite it.
    ClosePrinter(h);
    return ok;
  }

  // The copy count marks the structure: when the log shows copies=7, the driver was given the one
  // made with 7.
  static DEVMODEW devmode(short copies) {
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmCopies = copies;
    return dm;
  }

  // A null type leaves the choice of data type to the spooler. The result is the job id, above
  // zero, or SP_ERROR.
  static int startDoc(HDC dc, const char16_t* name, const char16_t* type = nullptr) {
    DOCINFOW di{};
    di.cbSize = sizeof di;
    di.lpszDocName = name;
    di.lpszDatatype = type;
    return StartDocW(dc, &di);
  }

  HMODULE module_ = nullptr;
  TakeFn take_ = nullptr;
  SetFn set_ = nullptr;
};

// What creating a context with two copies must log. The number after a call is the device's: 1
// here, and one higher after each reset.
const std::string kCreate =
    "DrvEnableDriver\n"
    "DrvEnablePDEV 1 dmSize=220 extra=0 copies=2 device=Rec printer\n"
    "DrvCompletePDEV 1\n"
    "DrvEnableSurface 1\n";

// Each call's driver calls, in order, for both kinds of surface.
TEST_F(DeviceContext, DriverCallsInGdiOrder) {
  // The rows are steps of one running story and not separate cases. Each depends on the state the
  // rows before it left, so they cannot be reordered or run alone.
  struct Case {
    int banding;
    const char* call;
    std::string expected;  // {job} stands for the job id
  };
  const std::vector<Case> cases = {
      {0, "StartDocW", "DrvStartDoc 1 doc=Report job={job}\n"},
      {0, "StartPage", "DrvStartPage 1\n"},
      {0, "EndPage", "DrvSendPage 1\n"},
      {0, "StartPage", "DrvStartPage 1\n"},
      {0, "EndPage", "DrvSendPage 1\n"},
      {0, "ResetDCW",
       "DrvEnablePDEV 2 dmSize=220 extra=0 copies=7 device=Rec printer\nDrvCompletePDEV 2\nDrvResetPDEV 1 2\n"
       "DrvDisableSurface 1\nDrvDisablePDEV 1\nDrvEnableSurface 2\nDrvStartDoc 2 doc=Report job={job}\n"},
      {0, "StartPage", "DrvStartPage 2\n"},
      {0, "EndPage", "DrvSendPage 2\n"},
      {0, "EndDoc", "DrvEndDoc 2 fl=0\n"},
      {0, "ResetDCW",  // between documents: no document to carry over
       "DrvEnablePDEV 3 dmSize=220 extra=0 copies=7 device=Rec printer\nDrvCompletePDEV 3\nDrvResetPDEV 2 3\n"
       "DrvDisableSurface 2\nDrvDisablePDEV 2\nDrvEnableSurface 3\n"},
      {0, "DeleteDC", "DrvDisableSurface 3\nDrvDisablePDEV 3\nDrvDisableDriver\n"},
      {1, "StartDocW", "DrvStartDoc 1 doc=Report job={job}\n"},
      {1, "StartPage", "DrvStartPage 1\n"},
      {1, "EndPage", "DrvStartBanding 1\nDrvNextBand 1\nDrvNextBand 1\nDrvSendPage 1\n"},
      {1, "AbortDoc", "DrvEndDoc 1 fl=1\n"},
      {1, "StartDocW", "DrvStartDoc 1 doc=Report job={job}\n"},
      {1, "DeleteDC",  // an open document is aborted first
       "DrvEndDoc 1 fl=1\nDrvDisableSurface 1\nDrvDisablePDEV 1\nDrvDisableDriver\n"},
  };
  HDC dc = nullptr;
  // Matches neither surface kind, so the first row opens a context. A change of kind opens the
  // next one, which is why each group of rows has to end with DeleteDC.
  int banding = -1;
  int job = 0;
  const DEVMODEW first = devmode(2), second = devmode(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + (c.banding ? " banding" : " device surface"));
    if (c.banding != banding) {
      banding = c.banding;
      // Chosen before the context is created, so that its surface is of the wanted kind.
      set_(banding, "");
      dc = CreateDCW(u"WINSPOOL", kQueue.c_str(), nullptr, &first);
      ASSERT_NE(dc, nullptr) << GetLastError();
      ASSERT_EQ(log(), kCreate);
    }
    const std::string call = c.call;
    int r = 1;
    if (call == "StartDocW") {
      // Kept for the rows that follow. After a reset in mid-document the new device must be
      // started with this same job id.
      r = job = startDoc(dc, u"Report");
    } else if (call == "StartPage") {
      r = StartPage(dc);
    } else if (call == "EndPage") {
      r = EndPage(dc);
    } else if (call == "EndDoc") {
      r = EndDoc(dc);
    } else if (call == "AbortDoc") {
      r = AbortDoc(dc);
    } else if (call == "ResetDCW") {
      // The handle must stay the same although the device behind it is replaced. A null or
      // different handle gives 0 and fails the check below.
      r = ResetDCW(dc, &second) == dc;
    } else if (call == "DeleteDC") {
      r = DeleteDC(dc);
    }
    EXPECT_GT(r, 0) << GetLastError();
    std::string expected = c.expected;
    // The job id is known only at run time, so it replaces the five characters of the mark here.
    // Rows without the mark are compared as they stand.
    if (auto at = expected.find("{job}"); at != std::string::npos) expected.replace(at, 5, std::to_string(job));
    EXPECT_EQ(log(), expected);
  }
  // Both contexts are deleted by now, so no surface of the replaced or the deleted devices may
  // remain.
  EXPECT_EQ(zplat::gdi::liveSurfaces(), 0u);
}

// The job lives from StartDocW to EndDoc (or AbortDoc, or DeleteDC), under
// the document's name, data type and the machine's user.
TEST_F(DeviceContext, JobFromStartDocToEnd) {
  struct Case {
    const char16_t* type;  // DOCINFOW's data type
    const char* end;
    // A missing type becomes RAW, while a given one keeps its spelling: "raw" is not turned into
    // capitals.
    std::u16string kept;  // the job's data type
  };
  const Case cases[] = {
      {nullptr, "EndDoc", u"RAW"},
      {u"NT EMF 1.008", "AbortDoc", u"NT EMF 1.008"},
      {u"raw", "DeleteDC", u"raw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    HDC dc = CreateDCW(nullptr, kQueue.c_str(), nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    const int job = startDoc(dc, u"Quarterly report", c.type);
    ASSERT_GT(job, 0) << GetLastError();
    std::u16string doc, type, user;
    DWORD error = 0;
    ASSERT_TRUE(jobInfo(static_cast<DWORD>(job), &doc, &type, &user, &error)) << error;
    EXPECT_EQ(doc, u"Quarterly report");
    EXPECT_EQ(type, c.kept);
    EXPECT_EQ(user, zplat::machine().userName);
    const std::string end = c.end;
    if (end == "EndDoc") {
      EXPECT_EQ(EndDoc(dc), 1);
    } else if (end == "AbortDoc") {
      EXPECT_EQ(AbortDoc(dc), 1);
    }
    // Runs for each row. In the DeleteDC row the document is still open, so this call has to end
    // the job as well.
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(jobInfo(static_cast<DWORD>(job), &doc, &type, &user, &error));
    // An id that no longer names a job is reported as a bad parameter.
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST_F(DeviceContext, EscapeGetsSizesAndBuffersUnchanged) {
  HDC dc = CreateDCW(nullptr, kQueue.c_str(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  // Drops the calls made while creating the context.
  log();
  // Five bytes without a terminator, so a driver call that relied on one instead of the size would
  // read too far.
  char in[5] = {'a', 'b', 'c', 'd', 'e'};
  char out[3] = {};
  // The recorder answers 1000 plus the input size, here 1005, and fills the output with as many
  // input bytes as fit, here three.
  EXPECT_EQ(ExtEscape(dc, 4099, 5, in, 3, out), 1005);
  EXPECT_EQ(std::string(out, 3), "abc");
  char line[160];
  // Printing the addresses shows that the driver gets the caller's own buffers and not copies of
  // them.
  std::snprintf(line, sizeof line, "DrvEscape 1 esc=4099 in=5@%p out=3@%p\n", static_cast<void*>(in),
                static_cast<void*>(out));
  EXPECT_EQ(log(), line);
  // Negative sizes reach the driver as the same bits.
  EXPECT_EQ(ExtEscape(dc, 17, -1, nullptr, 0, nullptr), static_cast<int>(1000u + 0xFFFFFFFFu));
  EXPECT_TRUE(DeleteDC(dc));
}

// A refusal of the driver fails the call with the driver's error and leaves
// what was there: no job, the old device, no context.
TEST_F(DeviceContext, DriverRefusals) {
  struct Case {
    const char* hook;
    const char* call;
    std::string log;  // from the failing call on
  };
  const Case cases[] = {
      {"DrvEnablePDEV", "CreateDCW", "DrvEnableDriver\nDrvEnablePDEV 1 no devmode device=Rec printer\nDrvDisableDriver\n"},
      {"DrvEnableSurface", "CreateDCW",
       "DrvEnableDriver\nDrvEnablePDEV 1 no devmode device=Rec printer\nDrvCompletePDEV 1\nDrvEnableSurface 1\n"
       "DrvDisablePDEV 1\nDrvDisableDriver\n"},
      {"DrvStartDoc", "StartDocW", "DrvStartDoc 1 doc=Report job={job}\n"},
      {"DrvStartPage", "StartPage", "DrvStartPage 1\n"},
      {"DrvSendPage", "EndPage", "DrvSendPage 1\n"},
      {"DrvEndDoc", "EndDoc", "DrvEndDoc 1 fl=0\n"},
      {"DrvResetPDEV", "ResetDCW",
       "DrvEnablePDEV 2 no devmode device=Rec printer\nDrvCompletePDEV 2\nDrvResetPDEV 1 2\nDrvDisablePDEV 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hook);
    // Set before the context exists, since the first two rows are refused during creation. The
    // later rows name calls that creation does not make, so there it succeeds.
    set_(0, c.hook);
    const std::string call = c.call;
    // Cleared so that an error left by an earlier row cannot pass for this one's.
    SetLastError(0);
    HDC dc = CreateDCW(nullptr, kQueue.c_str(), nullptr, nullptr);
    if (call == "CreateDCW") {
      EXPECT_EQ(dc, nullptr);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
      // Only what had succeeded is undone: when the surface is refused, the log shows the device
      // disabled but no DrvDisableSurface.
      EXPECT_EQ(log(), c.log);
      continue;
    }
    ASSERT_NE(dc, nullptr);
    log();
    int job = 0;
    // Brings the context to the point just before the refused call: EndPage needs an open page,
    // EndDoc a page already closed. StartDocW and ResetDCW start from a context without a
    // document.
    if (call != "StartDocW" && call != "ResetDCW") {
      job = startDoc(dc, u"Report");
      ASSERT_GT(job, 0);
      if (call != "StartPage") {
        ASSERT_EQ(StartPage(dc), 1);
      }
      if (call == "EndDoc") {
        ASSERT_EQ(EndPage(dc), 1);
      }
      log();
    }
    SetLastError(0);
    int r = 0;
    if (call == "StartDocW") {
      r = startDoc(dc, u"Report");
    } else if (call == "StartPage") {
      r = StartPage(dc);
    } else if (call == "EndPage") {
      r = EndPage(dc);
    } else if (call == "EndDoc") {
      r = EndDoc(dc);
    } else if (call == "ResetDCW") {
      // ResetDCW reports failure with null. Mapping that to SP_ERROR lets all the rows share one
      // check.
      r = ResetDCW(dc, nullptr) ? 1 : SP_ERROR;
    }
    EXPECT_EQ(r, SP_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    std::string got = log();
    std::string expected = c.log;
    if (call == "StartDocW") {
      // The refused document's job is gone again.
      const auto at = got.find("job=");
      ASSERT_NE(at, std::string::npos);
      // StartDocW returned an error and no id, so the id is taken from what the driver was told.
      // stoi stops at the line end.
      job = std::stoi(got.substr(at + 4));
      std::u16string doc, type, user;
      DWORD error = 0;
      EXPECT_FALSE(jobInfo(static_cast<DWORD>(job), &doc, &type, &user, &error));
    }
    if (auto at = expected.find("{job}"); at != std::string::npos) expected.replace(at, 5, std::to_string(job));
    EXPECT_EQ(got, expected);
    if (call == "EndDoc") {
      // The job went all the same.
      std::u16string doc, type, user;
      DWORD error = 0;
      EXPECT_FALSE(jobInfo(static_cast<DWORD>(job), &doc, &type, &user, &error));
    }
    if (call == "ResetDCW") {
      // The old device goes on.
      set_(0, "");
      // Proves that the failed reset left a usable device: a whole document goes through it.
      EXPECT_GT(startDoc(dc, u"Report"), 0);
      EXPECT_EQ(StartPage(dc), 1);
      // The 14 characters include the device number, so this shows device 1 at work and not the
      // rejected 2.
      EXPECT_EQ(log().substr(0, 14), "DrvStartDoc 1 ");
      EXPECT_EQ(EndPage(dc), 1);
      EXPECT_EQ(EndDoc(dc), 1);
    }
    // Lifts the refusal before the context is deleted, because deleting one with an open document
    // calls the driver again.
    set_(0, "");
    EXPECT_TRUE(DeleteDC(dc));
    log();
  }
  EXPECT_EQ(zplat::gdi::liveSurfaces(), 0u);
}

// Calls out of turn and bad arguments change nothing and reach no driver.
TEST_F(DeviceContext, BadCalls) {
  SetLastError(0);
  EXPECT_EQ(CreateDCW(nullptr, u"No such printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  // "DISPLAY" is the screen's drawing DC, never a printer's.
  HDC display = CreateDCW(u"DISPLAY", kQueue.c_str(), nullptr, nullptr);
  // A context does come back, although the second argument names the recorder's printer: the
  // driver name decides.
  EXPECT_NE(display, nullptr);
  EXPECT_TRUE(DeleteDC(display));
  SetLastError(0);
  EXPECT_EQ(CreateDCW(nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  log();

  HDC dc = CreateDCW(nullptr, kQueue.c_str(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  log();
  DOCINFOW tooShort{};
  // Far below the size of DOCINFOW, so the structure must be refused on its size alone.
  tooShort.cbSize = 8;
  struct Case {
    const char* what;
    // The calls capture by reference and share one context. That works because each refused call
    // leaves it outside a document, as the next row expects.
    std::function<int()> call;
    DWORD error;
  };
  const Case cases[] = {
      {"StartPage outside a document", [&] { return StartPage(dc); }, ERROR_INVALID_PARAMETER},
      {"EndPage outside a document", [&] { return EndPage(dc); }, ERROR_INVALID_PARAMETER},
      {"EndDoc outside a document", [&] { return EndDoc(dc); }, ERROR_INVALID_PARAMETER},
      {"AbortDoc outside a document", [&] { return AbortDoc(dc); }, ERROR_INVALID_PARAMETER},
      {"StartDocW without DOCINFOW", [&] { return StartDocW(dc, nullptr); }, ERROR_INVALID_PARAMETER},
      {"StartDocW with a short cbSize", [&] { return StartDocW(dc, &tooShort); }, ERROR_INVALID_PARAMETER},
      {"StartDocW with an unknown data type", [&] { return startDoc(dc, u"Report", u"XPS_PASS"); },
       ERROR_INVALID_DATATYPE},
      {"a handle that is no context", [&] { return StartPage(reinterpret_cast<HDC>(&tooShort)); },
       ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_EQ(c.call(), SP_ERROR);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(log(), "");  // no call reached the driver

  // From here a page is open, and that makes the three calls below wrong although their arguments
  // are good.
  ASSERT_GT(startDoc(dc, u"Report"), 0);
  ASSERT_EQ(StartPage(dc), 1);
  log();
  SetLastError(0);
  EXPECT_EQ(startDoc(dc, u"Again"), SP_ERROR);  // one document at a time
  EXPECT_EQ(StartPage(dc), SP_ERROR);           // a page is open
  EXPECT_EQ(ResetDCW(dc, nullptr), nullptr);    // not inside a page
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The refusals come from GDI's own state checks, so the driver hears of none of them.
  EXPECT_EQ(log(), "");
  EXPECT_TRUE(DeleteDC(dc));
  SetLastError(0);
  // The handle was good a moment ago. It must now be refused as invalid, and ExtEscape on it gives
  // 0.
  EXPECT_FALSE(DeleteDC(dc));  // gone
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(ExtEscape(dc, 8, 0, nullptr, 0, nullptr), 0);
}

}  // namespace
