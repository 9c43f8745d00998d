// Documents and pages through the built graphics library on a queue with
// the stand-in spool-side module (and filter): the frames each page
// carries, the consumer's calls in order, device resets, failed writes,
// and each module build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "document_kit.h"
#include "page/job_settings.h"
#include "pdev/gr_pdev.h"

namespace zelt::test {
namespace {

using zelt::fakes::kFilter;
using zelt::fakes::kModule;

constexpr WORD kItemJobBinder = 724, kItemFrontFunc = 348, kItemPreviewPrint = 601, kItemPlInstalled = 725;

class DocumentControl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    useFreshRoot();
    // A child started for one module build works on its parent's queue.
    if (std::getenv(kBuildRole))
      queue().name = u"DocQ";
    else
      queue().add(u"DocQ", u"ZELT Document", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
  }
  static constexpr const char* kBuildRole = "ZELT_DOC_MODULE_BUILD";
  static Queue& queue() {
    static Queue q;
    return q;
  }
  void SetUp() override {
    zplat::faults::clear();
    ClearFakes();
    Queue::noFilters();
    Queue::installModule(FAKE_MODULE);
  }
  void TearDown() override { zplat::faults::clear(); }

  // Two blank pages of a document named `name`.
  void twoPages(Device& d, const char16_t* name) {
    ASSERT_TRUE(d.startDoc(name, d.job));
    for (int page = 0; page < 2; ++page) {
      ASSERT_TRUE(d.startPage()) << page;
      ASSERT_TRUE(d.sendPage()) << page;
    }
    ASSERT_TRUE(d.endDoc());
  }
};

// Page payloads: each 0xF5 frame of a blank page holds the page start and
// the page end, and nothing else.
void ExpectBlankPage(const std::string& drawing, const GrPdev* pdev) {
  ASSERT_EQ(drawing.size(), 20u);
  const auto* b = reinterpret_cast<const uint8_t*>(drawing.data());
  EXPECT_EQ(b[0], 0x60);
  uint32_t w = 0, h = 0;
  std::memcpy(&w, b + 4, 4);
  std::memcpy(&h, b + 8, 4);
  EXPECT_EQ(w, static_cast<uint32_t>(pdev->printableSize.cx));
  EXPECT_EQ(h, static_cast<uint32_t>(pdev->printableSize.cy));
  EXPECT_EQ(b[16], 0x61);
}

TEST_F(DocumentControl, TwoPagesFramesAndModuleCalls) {
  Device d;
  ASSERT_TRUE(d.open(queue())) << d.why;
  d.startJob(queue(), u"Report");
  twoPages(d, u"Report");
  std::vector<std::string> payloads;
  const std::string stream = d.moduleStream();
  EXPECT_EQ(FrameTypes(stream, &payloads), "F3 F3 F4 F0 F5 F1 F4 F0 F5 F1");
  ASSERT_EQ(payloads.size(), 10u);
  EXPECT_EQ(payloads[1], "@PJL SET JOBNAME = \"Report\"\r\n");
  ExpectBlankPage(payloads[4], d.pdev());
  ExpectBlankPage(payloads[8], d.pdev());
  EXPECT_EQ(payloads[2], payloads[6]);
  const std::vector<std::string> calls = {"DrvSplStartDocEx", "DrvSplStartPage", "write", "DrvSplEndPage", "write",
                                          "DrvSplStartPage", "write", "DrvSplEndPage", "write", "DrvSplEndDoc",
                                          "DrvSplClose"};
  EXPECT_EQ(Calls(kModule), calls);
  const zelt::stream::Decoded decoded =
      zelt::stream::decodeStream(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
  EXPECT_TRUE(decoded.ok) << decoded.reason;
  EXPECT_EQ(d.pdev()->stateFlags & (kGrInDocument | kGrPageOpen), 0u);
  EXPECT_EQ(d.pdev()->stream.module, nullptr);
}

// An allocation fault at each allocation of a document's first page in
// turn: no crash, and what reached the module is whole frames.
TEST_F(DocumentControl, AllocationFaultAtEachStepOfTheFirstPage) {
  bool finished = false;
  for (int k = 0; k < 400 && !finished; ++k) {
    SCOPED_TRACE(k);
    ClearFakes();
    Device d;
    ASSERT_TRUE(d.open(queue())) << d.why;
    d.startJob(queue(), u"Faults");
    zplat::faults::arm("alloc", k, 1);
    const bool ok = d.startDoc(u"Faults", d.job) && d.startPage() && d.sendPage();
    const bool hit = zplat::faults::calls("alloc") > k;
    zplat::faults::disarm("alloc");
    d.endDoc();
    const std::string stream = d.moduleStream();
    if (stream != "<missing>") {
      const std::string types = FrameTypes(stream);
      EXPECT_EQ(types.find("cut"), std::string::npos) << types;
      EXPECT_EQ(types.find("raw"), std::string::npos) << types;
    }
    if (!hit) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(FrameTypes(stream), "F3 F3 F4 F0 F5 F1");
      finished = true;
    }
  }
  EXPECT_TRUE(finished);
}

// Not a document hook writes a byte after its document ends, and a hook on
// a device that never bound a consumer calls none.
TEST_F(DocumentControl, EndDocWritesNothingAndUnboundDeviceCallsNoConsumer) {
  Device d;
  ASSERT_TRUE(d.open(queue())) << d.why;
  ASSERT_TRUE(d.startPage());
  ASSERT_TRUE(d.sendPage());
  ASSERT_TRUE(d.endDoc());
  EXPECT_TRUE(Calls(kModule).empty());
}

TEST_F(DocumentControl, DevmodeCopyFrameWhenTheJudgeAsks) {
  Device d;
  queue().setIni(u"FrontFunc", u"256");
  const std::string dm = queue().devmodeWith({{kItemPreviewPrint, 1}, {kItemPlInstalled, 1}});
  const bool opened = d.open(queue(), dm);
  queue().setIni(u"FrontFunc", nullptr);
  ASSERT_TRUE(opened) << d.why;
  d.startJob(queue(), u"Copy");
  ASSERT_TRUE(d.startDoc(u"Copy", d.job));
  ASSERT_EQ(d.pdev()->devmodeCopyJudge, 1u);
  ASSERT_TRUE(d.startPage());
  std::string context(reinterpret_cast<const char*>(d.pdev()->context->devmode->bytes), 1236);
  ASSERT_TRUE(d.sendPage());
  ASSERT_TRUE(d.endDoc());
  std::vector<std::string> payloads;
  EXPECT_EQ(FrameTypes(d.moduleStream(), &payloads), "F3 F3 F7 F4 F0 F5 F1");
  ASSERT_GE(payloads.size(), 3u);
  EXPECT_EQ(payloads[2].size(), 1236u);
  EXPECT_TRUE(payloads[2] == context);
}

// The StartDoc reload keeps a user code an escape set before the document
// (the job header carries it), takes the document's collate choice and
// marks the preview flag; the first page's DEVMODE copy shows the output
// paper a fit rule replaced, put back around the copy.
TEST_F(DocumentControl, StartDocKeepsEscapeTextsAndTheCopyShowsTheUsersPaper) {
  constexpr WORD kItemSort = 61, kItemOutPaper = 46, kItemScale = 55, kItemScaleType = 87;
  Device d;
  queue().setIni(u"FrontFunc", u"264");  // the copy's judge (bit 8) and fit rule A (bit 3)
  std::string dm = queue().devmodeWith(
      {{kItemPreviewPrint, 1}, {kItemPlInstalled, 1}, {kItemSort, 1}, {kItemOutPaper, 8}});
  dm[73] = static_cast<char>(dm[73] & ~0x80);  // dmFields without DM_COLLATE
  const bool opened = d.open(queue(), dm);
  ASSERT_TRUE(opened) << d.why;
  d.startJob(queue(), u"Kept");
  EXPECT_EQ(d.escape(111, 4, "2468", 0, nullptr), 1u);
  ASSERT_TRUE(d.startDoc(u"Kept", d.job));
  queue().setIni(u"FrontFunc", nullptr);
  DrvContext* ctx = d.pdev()->context;
  EXPECT_EQ(GrGetFitSlotAFlag(ctx), 0u);  // no automatic fit in this build
  // A fit as rule A makes it: the user's values in slot A, the fit paper in
  // the settings.
  GrSaveFitSlotA(ctx, 1);
  ItemSetRaw(ctx, kItemOutPaper, 9);
  ItemSetRaw(ctx, kItemScale, 1);
  ItemSetRaw(ctx, kItemScaleType, 2);
  ASSERT_TRUE(d.startPage());
  ASSERT_TRUE(d.sendPage());
  ASSERT_TRUE(d.endDoc());
  EXPECT_EQ(GrGetFitSlotAFlag(ctx), 0u);
  std::vector<std::string> payloads;
  ASSERT_EQ(FrameTypes(d.moduleStream(), &payloads), "F3 F3 F7 F4 F0 F5 F1");
  EXPECT_NE(payloads[0].find("@PJL SET USERCODE=\"2468\"\r\n"), std::string::npos) << payloads[0];
  const std::string& copy = payloads[2];
  ASSERT_EQ(copy.size(), 1236u);
  EXPECT_EQ(copy[436] & 0x40, 0);                          // rdmFuncSelectSort cleared
  EXPECT_EQ(copy[1019] & 0x80, 0x80);                      // rdmFunc2SelectPreviewFlag
  EXPECT_EQ(copy.substr(400, 2), std::string("\x08\x00", 2));  // rdmOutPaperSize 8 (A3), the user's
}

// Passthrough: the first page sends only the job frames and the raw bytes
// of escape 19; the second page is framed as usual.
TEST_F(DocumentControl, PassthroughFirstPageRawLaterPagesFramed) {
  Device d;
  ASSERT_TRUE(d.open(queue(), queue().devmodeWith({{kItemJobBinder, 1}}))) << d.why;
  d.startJob(queue(), u"Raw");
  ASSERT_TRUE(d.startDoc(u"Raw", d.job));
  ASSERT_TRUE(d.startPage());
  const char raw[] = "\x05\x00" "ABCDE";
  EXPECT_EQ(d.escape(19, 7, raw, 0, nullptr), 5u);
  ASSERT_TRUE(d.sendPage());
  ASSERT_TRUE(d.startPage());
  EXPECT_EQ(d.escape(19, 7, raw, 0, nullptr), 5u);
  ASSERT_TRUE(d.sendPage());
  ASSERT_TRUE(d.endDoc());
  const std::string stream = d.moduleStream();
  std::vector<std::string> payloads;
  ASSERT_EQ(FrameTypes(stream, &payloads), "F3 F3 raw");
  const size_t jobFrames = 16 + payloads[0].size() + payloads[1].size();
  ASSERT_GT(stream.size(), jobFrames + 5);
  EXPECT_EQ(stream.substr(jobFrames, 5), "ABCDE");
  // Page 2: the page start, the drawing with the raw bytes flushed before,
  // then the page's records and end.
  payloads.clear();
  EXPECT_EQ(FrameTypes(stream.substr(jobFrames + 5), &payloads), "F4 F0 F5 raw");
}

// A reset between pages: the new device sends JobStart again without the
// job-name line; the consumer is opened and closed once.
TEST_F(DocumentControl, ResetBetweenPagesCarriesTheJob) {
  Device a;
  ASSERT_TRUE(a.open(queue())) << a.why;
  a.startJob(queue(), u"Reset");
  ASSERT_TRUE(a.startDoc(u"Reset", a.job));
  ASSERT_TRUE(a.startPage());
  ASSERT_TRUE(a.sendPage());

  gdi::Simulator b;
  ASSERT_TRUE(b.loadDriver(queue().name, &a.why)) << a.why;
  ASSERT_TRUE(b.enablePdev({}, &a.why)) << a.why;
  ASSERT_TRUE(b.enableSurface(&a.why)) << a.why;
  auto reset = b.hookAs<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV);
  ASSERT_TRUE(reset(a.sim.pdev(), b.pdev()));
  const auto* nb = reinterpret_cast<const GrPdev*>(b.pdev());
  EXPECT_EQ(nb->pageCount, 1u);
  EXPECT_EQ(a.pdev()->stream.module, nullptr);
  EXPECT_NE(nb->stream.module, nullptr);
  a.sim.disableSurface();
  a.sim.disablePdev();

  SURFOBJ* so = b.surfaceObject();
  ASSERT_TRUE(b.hookAs<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(so, nullptr, 0));
  ASSERT_TRUE(b.hookAs<PFN_DrvStartPage>(INDEX_DrvStartPage)(so));
  ASSERT_TRUE(b.hookAs<PFN_DrvSendPage>(INDEX_DrvSendPage)(so));
  ASSERT_TRUE(b.hookAs<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(so, 0));
  std::vector<std::string> payloads;
  EXPECT_EQ(FrameTypes(a.moduleStream(), &payloads), "F3 F3 F4 F0 F5 F1 F3 F4 F0 F5 F1");
  const std::vector<std::string> calls = {"DrvSplStartDocEx", "DrvSplStartPage", "write", "DrvSplEndPage", "write",
                                          "DrvSplStartPage", "write", "DrvSplEndPage", "write", "DrvSplEndDoc",
                                          "DrvSplClose"};
  EXPECT_EQ(Calls(kModule), calls);
}

// A reset needs two devices; one outside a document carries nothing.
TEST_F(DocumentControl, ResetChecksItsDevicesAndCarriesOnlyAnOpenDocument) {
  Device a, b;
  ASSERT_TRUE(a.open(queue())) << a.why;
  ASSERT_TRUE(b.open(queue())) << b.why;
  auto reset = a.sim.hookAs<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV);
  SetLastError(0);
  EXPECT_FALSE(reset(nullptr, b.sim.pdev()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(reset(a.sim.pdev(), nullptr));
  EXPECT_TRUE(reset(a.sim.pdev(), b.sim.pdev()));
  EXPECT_EQ(b.pdev()->stateFlags & (kGrCarriedOver | kGrInDocument), 0u);
}

// The k-th write fails: the call that made it fails, and so does every
// later page start.
TEST_F(DocumentControl, FailedWriteFailsTheCallAndLaterPages) {
  // Write 2 is the job-name frame: a frame is checked whole.
  for (const char16_t* k : {u"1", u"2", u"3", u"5"}) {
    SCOPED_TRACE(std::string(k, k + 1));
    ClearFakes();
    SetFakeControl(kModule, u"FailWrite", k);
    Device d;
    ASSERT_TRUE(d.open(queue())) << d.why;
    d.startJob(queue(), u"Fail");
    ASSERT_TRUE(d.startDoc(u"Fail", d.job));
    bool failed = false;
    for (int page = 0; page < 3 && !failed; ++page) failed = !d.startPage() || !d.sendPage();
    EXPECT_TRUE(failed);
    EXPECT_NE(d.pdev()->stateFlags & kGrOutputFailed, 0u);
    EXPECT_FALSE(d.startPage());
    EXPECT_TRUE(d.endDoc());
  }
}

// Each module build: without DrvSplStartDocEx the plain start is used;
// without a writer the stream is dropped; without page calls none is made.
// A build replaces the module file under the same name, which a process
// that loaded the other build cannot load again: each runs in a child.
struct ModuleBuildCase {
  const char* build;
  const char* start;
  bool stream;
  bool pages;
};
const ModuleBuildCase kModuleBuilds[] = {
    {FAKE_MODULE, "DrvSplStartDocEx", true, true},
    {FAKE_MODULE_NO_STARTDOCEX, "DrvSplStartDoc", true, true},
    {FAKE_MODULE_NO_WRITE, "DrvSplStartDocEx", false, true},
    {FAKE_MODULE_NO_PAGES, "DrvSplStartDocEx", true, false},
};

TEST_F(DocumentControl, EachModuleBuild) {
  for (size_t i = 0; i < std::size(kModuleBuilds); ++i) {
    SCOPED_TRACE(kModuleBuilds[i].build);
    const pid_t child = spawnSelf("DocumentControl.OneModuleBuild", kBuildRole, std::to_string(i));
    ASSERT_GT(child, 0);
    EXPECT_EQ(waitChild(child), 0);
  }
}

TEST_F(DocumentControl, OneModuleBuild) {
  const char* role = std::getenv(kBuildRole);
  if (!role) GTEST_SKIP() << "runs as a child of EachModuleBuild";
  const ModuleBuildCase& c = kModuleBuilds[std::atoi(role)];
  Queue::installModule(c.build);
  Device d;
  ASSERT_TRUE(d.open(queue())) << d.why;
  d.startJob(queue(), u"Build");
  twoPages(d, u"Build");
  const std::vector<std::string> calls = Calls(kModule);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), c.start);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrvSplStartPage"), c.pages ? 2 : 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "write") > 0, c.stream);
  EXPECT_EQ(FrameTypes(d.moduleStream()).empty(), !c.stream);
  EXPECT_EQ(calls.back(), "DrvSplClose");
}

// The filter chain: the name list in discovery order (a filter without
// install path left out), the first filter opened with [f1, f2, module] and
// the second with [f2, module]; every byte reaches the module through both.
TEST_F(DocumentControl, FilterChainNameListAndBytes) {
  const std::u16string second = u"ZELTFLT2";
  DeleteFileW(zelt::fakes::logFile(second).c_str());
  Queue::installFilter(FAKE_FILTER, "Filters\\ZELTFLT.DLL");
  Queue::installFilter(FAKE_FILTER2, "Other\\SECOND.DLL");
  Queue::listFilters({"Filters\\ZELTFLT.DLL", "-", "Other\\SECOND.DLL"});
  Device d;
  ASSERT_TRUE(d.open(queue())) << d.why;
  ASSERT_EQ(d.pdev()->filterMode, 1u);
  d.startJob(queue(), u"Chain");
  twoPages(d, u"Chain");
  auto namesOf = [](const std::u16string& who) {
    std::vector<std::string> names;
    for (const std::string& line : Lines(ReadWhole(zelt::fakes::logFile(who))))
      if (line.rfind("name[", 0) == 0) names.push_back(line);
    return names;
  };
  std::vector<std::string> names = namesOf(kFilter);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_NE(names[0].find("Filters\\ZELTFLT.DLL"), std::string::npos);
  EXPECT_NE(names[1].find("Other\\SECOND.DLL"), std::string::npos);
  EXPECT_NE(names[2].find("TV76C124.DLL"), std::string::npos);
  names = namesOf(second);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0].find("Other\\SECOND.DLL"), std::string::npos);
  EXPECT_NE(names[1].find("TV76C124.DLL"), std::string::npos);
  EXPECT_EQ(d.moduleStream(), d.filterStream());
  EXPECT_EQ(ReadWhole(zelt::fakes::streamFile(second, d.job)), d.filterStream());
  EXPECT_EQ(FrameTypes(d.filterStream()), "F3 F3 F4 F0 F5 F1 F4 F0 F5 F1");
  const std::vector<std::string> filterCalls = {"IZELTGetInterface", "Open", "name[0]=", "name[1]=", "name[2]=",
                                                "StartDoc", "StartPage", "write", "EndPage", "write", "StartPage",
                                                "write", "EndPage", "write", "EndDoc", "Close",
                                                "IZELTDisposeInterface"};
  std::vector<std::string> got = Calls(kFilter);
  for (std::string& c : got)
    if (c.rfind("name[", 0) == 0) c = c.substr(0, 8);
  EXPECT_EQ(got, filterCalls);
  // The second filter hears the same calls in the same order from the first.
  std::vector<std::string> secondCalls = filterCalls;
  secondCalls.erase(secondCalls.begin() + 4);  // one name fewer
  got = Calls(second);
  for (std::string& c : got)
    if (c.rfind("name[", 0) == 0) c = c.substr(0, 8);
  EXPECT_EQ(got, secondCalls);
}

// A filter that refuses EndPage fails DrvSendPage before any byte of the
// page's records.
TEST_F(DocumentControl, FilterEndPageFalseFailsBeforeTheRecords) {
  Queue::installFilter(FAKE_FILTER, "ZELTFLT.DLL");
  Queue::listFilters({"ZELTFLT.DLL"});
  SetFakeControl(kFilter, u"FailEndPage", u"1");
  Device d;
  ASSERT_TRUE(d.open(queue())) << d.why;
  d.startJob(queue(), u"Refused");
  ASSERT_TRUE(d.startDoc(u"Refused", d.job));
  ASSERT_TRUE(d.startPage());
  const std::string before = d.filterStream();
  EXPECT_FALSE(d.sendPage());
  EXPECT_EQ(d.filterStream(), before);
  EXPECT_EQ(FrameTypes(before), "F3 F3 F4 F0");
  EXPECT_TRUE(d.endDoc());
}

// Binding failures: a getter that refuses, an Open that refuses, a list
// without any filter path (the module is loaded as the filter and has no
// getter). Each fails DrvStartDoc and leaves nothing loaded.
TEST_F(DocumentControl, FilterBindingFailuresFailTheDocument) {
  struct Case {
    const char16_t* key;
    std::vector<std::string> list;
  } cases[] = {{u"FailGetter", {"ZELTFLT.DLL"}}, {u"FailOpen", {"ZELTFLT.DLL"}}, {nullptr, {"-"}}};
  Queue::installFilter(FAKE_FILTER, "ZELTFLT.DLL");
  for (const Case& c : cases) {
    ClearFakes();
    if (c.key) SetFakeControl(kFilter, c.key, u"1");
    Queue::listFilters(c.list);
    Device d;
    ASSERT_TRUE(d.open(queue())) << d.why;
    d.startJob(queue(), u"Bind");
    EXPECT_FALSE(d.startDoc(u"Bind", d.job));
    EXPECT_EQ(d.pdev()->stream.module, nullptr);
    EXPECT_EQ(d.pdev()->filter, nullptr);
    // Nothing bound, nothing called.
    d.startPage();
    d.sendPage();
    EXPECT_TRUE(d.endDoc());
    const std::vector<std::string> calls = Calls(kFilter);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "StartPage"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Close"), 0);
    EXPECT_TRUE(Calls(kModule).empty());
  }
}

// A filter without a disposer: the document ends all the same.
TEST_F(DocumentControl, FilterWithoutDisposer) {
  Queue::installFilter(FAKE_FILTER_NO_DISPOSE, "NoDispose\\ZELTFLT.DLL");
  Queue::listFilters({"NoDispose\\ZELTFLT.DLL"});
  Device d;
  ASSERT_TRUE(d.open(queue())) << d.why;
  d.startJob(queue(), u"Kept");
  twoPages(d, u"Kept");
  const std::vector<std::string> calls = Calls(kFilter);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "Close");
  EXPECT_EQ(FrameTypes(d.moduleStream()), "F3 F3 F4 F0 F5 F1 F4 F0 F5 F1");
}

// In EMF-spool mode the job's document name (as the spooler holds it) wins
// over the name GDI passes; otherwise the given name is used.
TEST_F(DocumentControl, EmfSpoolTakesTheJobsDocumentName) {
  for (uint32_t emf : {1, 0}) {
    SCOPED_TRACE(emf);
    ClearFakes();
    Device d;
    ASSERT_TRUE(d.open(queue())) << d.why;
    d.pdev()->emfSpool = emf;  // the device's snapshot of the EMF-spool setting
    d.startJob(queue(), u"Spooled Name", u"NT EMF 1.008");
    ASSERT_TRUE(d.startDoc(u"Given", d.job));
    ASSERT_TRUE(d.startPage());
    ASSERT_TRUE(d.sendPage());
    ASSERT_TRUE(d.endDoc());
    std::vector<std::string> payloads;
    FrameTypes(d.moduleStream(), &payloads);
    ASSERT_GE(payloads.size(), 2u);
    EXPECT_EQ(payloads[1], emf ? "@PJL SET JOBNAME = \"Spooled Name\"\r\n" : "@PJL SET JOBNAME = \"Given\"\r\n");
  }
}

}  // namespace
}  // namespace zelt::test
