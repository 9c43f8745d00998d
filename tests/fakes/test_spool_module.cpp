// The stand-in spool-side writer module, loaded as the graphics library
// loads it: every byte kept unchanged per job, a log line per call, each
// build's exports, and the write faults its control file asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_kit.h"
#include "fake_kit.h"
#include "output_consumers.h"

namespace zelt::test {
namespace {

using zelt::fakes::kModule;

// The entry points of one loaded build, null where it has no such export. Either start function
// fits startDoc, so callers need not know which one was found.
struct Module {
  HMODULE lib = nullptr;
  PFN_DrvSplStartDoc startDoc = nullptr;
  PFN_DrvSplWritePrinter write = nullptr;
  PFN_DrvSplJobCall startPage = nullptr, endPage = nullptr, endDoc = nullptr, close = nullptr;
};

// Prefers DrvSplStartDocEx and falls back to DrvSplStartDoc. Nothing is asserted about the
// exports, so a test checks the pointers it is going to call.
Module SpoolModuleLoad(const char* build) {
  Module m;
  m.lib = InstallAndLoad(build, ModulePath());
  m.startDoc = Entry<PFN_DrvSplStartDoc>(m.lib, "DrvSplStartDocEx");
  if (!m.startDoc) m.startDoc = Entry<PFN_DrvSplStartDoc>(m.lib, "DrvSplStartDoc");
  m.write = Entry<PFN_DrvSplWritePrinter>(m.lib, "DrvSplWritePrinter");
  m.startPage = Entry<PFN_DrvSplJobCall>(m.lib, "DrvSplStartPage");
  m.endPage = Entry<PFN_DrvSplJobCall>(m.lib, "DrvSplEndPage");
  m.endDoc = Entry<PFN_DrvSplJobCall>(m.lib, "DrvSplEndDoc");
  m.close = Entry<PFN_DrvSplJobCall>(m.lib, "DrvSplClose");
  return m;
}

// Byte i is i * 7 + 3, cut to 8 bits: 3, 10, 17 and so on, with index 36 giving 255 and index 37
// wrapping to 6. As 7 is odd, each run of 256 bytes holds every value once, so a module that
// changed or dropped some value would be caught.
std::string AllBytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
  return s;
}

// The size goes along as a count, so zero bytes inside the data do not end it. The cast is needed
// only because the entry takes a pointer to non-const data.
BOOL Write(const Module& m, HANDLE job, const std::string& bytes, DWORD* written) {
  return m.write(job, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), written);
}

// Drives one job from start to close and then writes once more on the closed handle, comparing the
// stream and the full log.
TEST(SpoolModule, KeepsEveryByteOfAJobAndLogsEachCall) {
  HANDLE printer = OpenQueue(u"Module Queue");
  Module m = SpoolModuleLoad(FAKE_MODULE);
  ASSERT_TRUE(m.startDoc && m.write && m.startPage && m.endPage && m.endDoc && m.close);

  HANDLE job = m.startDoc(printer, 42);
  ASSERT_NE(job, nullptr);
  // The 17 keeps the zero and 0xff at the end, which a length taken from the literal would cut
  // off. The 4096 bytes of the second piece are 16 rounds of all byte values.
  const std::string first("\x1b%-12345X@PJL\r\n\0\xff", 17), second = AllBytes(4096);
  DWORD written = 0;
  m.startPage(job);
  EXPECT_TRUE(Write(m, job, first, &written));
  EXPECT_EQ(written, first.size());
  EXPECT_TRUE(Write(m, job, second, &written));
  EXPECT_EQ(written, second.size());
  EXPECT_TRUE(Write(m, job, std::string(), &written));  // an empty write is kept as nothing
  m.endPage(job);
  m.endDoc(job);
  // Read before close, so the module must have put the bytes in the file by the end of the
  // document.
  EXPECT_EQ(FakeFile(zelt::fakes::streamFile(kModule, 42)), first + second);
  m.close(job);
  // A closed handle is refused and named.
  EXPECT_FALSE(Write(m, job, first, &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // The last line comes from the write after close: the handle number is still named, but without
  // a printer or job, as it no longer stands for one.
  const std::vector<std::string> want = {
      "DrvSplStartDocEx handle=1 printer=Module Queue job=42 bytes=0",
      "DrvSplStartPage handle=1 printer=Module Queue job=42 bytes=0",
      "DrvSplWritePrinter handle=1 printer=Module Queue job=42 bytes=17 written=17 result=1",
      "DrvSplWritePrinter handle=1 printer=Module Queue job=42 bytes=4096 written=4096 result=1",
      "DrvSplWritePrinter handle=1 printer=Module Queue job=42 bytes=0 written=0 result=1",
      "DrvSplEndPage handle=1 printer=Module Queue job=42 bytes=0",
      "DrvSplEndDoc handle=1 printer=Module Queue job=42 bytes=0",
      "DrvSplClose handle=1 printer=Module Queue job=42 bytes=0",
      "DrvSplWritePrinter handle=1 unknown",
  };
  EXPECT_EQ(LogLines(kModule), want);
  FreeLibrary(m.lib);
  ClosePrinter(printer);
}

// Checks each build's exports against a row of flags, then opens and ends a job with whichever
// start function it has.
TEST(SpoolModule, EachBuildLeavesOutItsExports) {
  struct Build {
    const char* file;
    bool startDocEx, startDoc, write, pages;
  };
  // The flags follow the order of the struct: startDocEx, startDoc, write, pages. No row has both
  // start functions; the second is the one with plain DrvSplStartDoc.
  const Build builds[] = {
      {FAKE_MODULE, true, false, true, true},
      {FAKE_MODULE_NO_STARTDOCEX, false, true, true, true},
      {FAKE_MODULE_NO_WRITE, true, false, false, true},
      {FAKE_MODULE_NO_PAGES, true, false, true, false},
  };
  HANDLE printer = OpenQueue(u"Builds");
  for (const Build& b : builds) {
    SCOPED_TRACE(b.file);
    HMODULE lib = InstallAndLoad(b.file, ModulePath());
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(GetProcAddress(lib, "DrvSplStartDocEx") != nullptr, b.startDocEx);
    EXPECT_EQ(GetProcAddress(lib, "DrvSplStartDoc") != nullptr, b.startDoc);
    EXPECT_EQ(GetProcAddress(lib, "DrvSplWritePrinter") != nullptr, b.write);
    EXPECT_EQ(GetProcAddress(lib, "DrvSplStartPage") != nullptr, b.pages);
    EXPECT_EQ(GetProcAddress(lib, "DrvSplEndPage") != nullptr, b.pages);
    // The end calls have no flag because every build must export them.
    EXPECT_NE(GetProcAddress(lib, "DrvSplEndDoc"), nullptr);
    EXPECT_NE(GetProcAddress(lib, "DrvSplClose"), nullptr);
    // Whichever start it offers opens a job the end calls know.
    auto start = Entry<PFN_DrvSplStartDoc>(lib, b.startDocEx ? "DrvSplStartDocEx" : "DrvSplStartDoc");
    HANDLE job = start(printer, 5);
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(Entry<PFN_DrvSplJobCall>(lib, "DrvSplEndDoc")(job));
    EXPECT_TRUE(Entry<PFN_DrvSplJobCall>(lib, "DrvSplClose")(job));
    // The space after the name matters: "DrvSplStartDoc" alone would also match a line that begins
    // with "DrvSplStartDocEx".
    EXPECT_EQ(LogLines(kModule).front().rfind(b.startDocEx ? "DrvSplStartDocEx " : "DrvSplStartDoc ", 0), 0u);
    // All builds share one path, so this one must be unloaded before the next is copied there, or
    // the next round would test the old library again.
    ASSERT_TRUE(FreeLibrary(lib));
    // Empties the log, so that front() in the next round is that build's own start line.
    ClearFakeFiles(kModule);
  }
  ClosePrinter(printer);
}

// Each case sets one switch, writes three pieces of 10 bytes as a job of its own, and compares
// each result and count and then the stream that was kept.
TEST(SpoolModule, ControlFileFailsOrShortensTheKthWriteOfAJob) {
  struct Case {
    const char16_t* key;
    const char16_t* k;
    // per write of 10 bytes: result and count taken
    std::vector<std::pair<BOOL, DWORD>> writes;
    const char* kept;
  };
  // A failed write loses its whole piece, and the next one follows on directly. A short write
  // still returns TRUE but takes 5 of the 10 bytes, so only the count tells the caller. Writes are
  // counted from 1, so a k of 0 matches none and all 30 bytes are kept.
  const Case cases[] = {
      {u"FailWrite", u"2", {{TRUE, 10}, {FALSE, 0}, {TRUE, 10}}, "0123456789ABCDEFGHIJ"},
      {u"ShortWrite", u"3", {{TRUE, 10}, {TRUE, 10}, {TRUE, 5}}, "0123456789abcdefghijABCDE"},
      {u"FailWrite", u"0", {{TRUE, 10}, {TRUE, 10}, {TRUE, 10}}, "0123456789abcdefghijABCDEFGHIJ"},
  };
  const std::string pieces[] = {"0123456789", "abcdefghij", "ABCDEFGHIJ"};
  HANDLE printer = OpenQueue(u"Faults");
  Module m = SpoolModuleLoad(FAKE_MODULE);
  // Raised before each job, so the first is 101. ClearFakeFiles leaves stream files alone, and a
  // number of its own keeps a case from reading another's bytes.
  DWORD jobId = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
    ClearFakeFiles(kModule);
    SetControl(kModule, c.key, c.k);
    HANDLE job = m.startDoc(printer, ++jobId);
    for (size_t i = 0; i < c.writes.size(); ++i) {
      // 99 is a count no case expects, so a write that left it unset would show.
      DWORD written = 99;
      SetLastError(0);
      EXPECT_EQ(Write(m, job, pieces[i], &written), c.writes[i].first) << i;
      EXPECT_EQ(written, c.writes[i].second) << i;
      if (!c.writes[i].first) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
      }
    }
    m.endDoc(job);
    m.close(job);
    EXPECT_EQ(FakeFile(zelt::fakes::streamFile(kModule, jobId)), c.kept);
  }
  // The count restarts with each job: a second job fails its own k-th write.
  ClearFakeFiles(kModule);
  SetControl(kModule, u"FailWrite", u"1");
  // Both jobs run in the same loaded module. A count kept for the whole module would fail only the
  // first job's write and let the second's through.
  for (int n = 0; n < 2; ++n) {
    HANDLE job = m.startDoc(printer, ++jobId);
    DWORD written = 0;
    EXPECT_FALSE(Write(m, job, pieces[0], &written));
    m.close(job);
  }
  FreeLibrary(m.lib);
  ClosePrinter(printer);
}

// Loads the module without InstallAndLoad, so the file can be found only if installDriver put it
// at ModulePath().
TEST(SpoolModule, TheDriverKitInstallsItUnderTheModelRecordsName) {
  std::string why;
  ASSERT_TRUE(installDriver(u"ZELT Kit", "", u"none.zmd", &why)) << why;
  HMODULE lib = LoadLibraryW(ModulePath().c_str());
  ASSERT_NE(lib, nullptr) << GetLastError();
  EXPECT_NE(GetProcAddress(lib, "DrvSplStartDocEx"), nullptr);
  FreeLibrary(lib);
}

}  // namespace
}  // namespace zelt::test
