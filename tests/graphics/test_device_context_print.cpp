// The graphics library driven as an application prints, through the
// platform's device-context calls: a reset between pages hands the open job
// to the new device (a new JobStart frame, no second job-name line, the
// module opened and closed once), an EMF-spool document keeps its type and
// name, and an aborted document closes the module's job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_kit.h"

namespace zelt::test {
namespace {

using zelt::fakes::kModule;

class DeviceContextPrint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    useFreshRoot();
    queue().add(u"DcQ", u"ZELT Contexts", std::string(ZELT_MODELS_DIR) + "/zelt-small.zmd");
  }
  static Queue& queue() {
    static Queue q;
    return q;
  }
  void SetUp() override {
    ClearFakes();
    Queue::noFilters();
    Queue::installModule(FAKE_MODULE);
  }

  static int startDoc(HDC dc, const char16_t* name, const char16_t* type = nullptr) {
    DOCINFOW di{};
    di.cbSize = sizeof di;
    di.lpszDocName = name;
    di.lpszDatatype = type;
    return StartDocW(dc, &di);
  }
  static std::string stream(int job) { return ReadWhole(zelt::fakes::streamFile(kModule, static_cast<DWORD>(job))); }
};

TEST_F(DeviceContextPrint, ResetBetweenPagesCarriesTheJob) {
  HDC dc = CreateDCW(nullptr, queue().name.c_str(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr) << GetLastError();
  const int job = startDoc(dc, u"Reset");
  ASSERT_GT(job, 0) << GetLastError();
  ASSERT_EQ(StartPage(dc), 1);
  ASSERT_EQ(EndPage(dc), 1);
  ASSERT_EQ(ResetDCW(dc, nullptr), dc) << GetLastError();
  ASSERT_EQ(StartPage(dc), 1);
  ASSERT_EQ(EndPage(dc), 1);
  ASSERT_EQ(EndDoc(dc), 1);
  EXPECT_TRUE(DeleteDC(dc));
  std::vector<std::string> payloads;
  EXPECT_EQ(FrameTypes(stream(job), &payloads), "F3 F3 F4 F0 F5 F1 F3 F4 F0 F5 F1");
  ASSERT_EQ(payloads.size(), 11u);
  EXPECT_EQ(payloads[1], "@PJL SET JOBNAME = \"Reset\"\r\n");
  // The JobStart group again, alone; the clock may have moved on between the two.
  auto withoutTime = [](std::string pjl) {
    const size_t at = pjl.find("@PJL SET TIME = ");
    if (at != std::string::npos) pjl.erase(at, pjl.find("\r\n", at) + 2 - at);
    return pjl;
  };
  EXPECT_NE(payloads[0].find("@PJL SET TIME = "), std::string::npos);
  EXPECT_EQ(withoutTime(payloads[0]), withoutTime(payloads[6]));
  const std::vector<std::string> calls = {"DrvSplStartDocEx", "DrvSplStartPage", "write", "DrvSplEndPage", "write",
                                          "DrvSplStartPage", "write", "DrvSplEndPage", "write", "DrvSplEndDoc",
                                          "DrvSplClose"};
  EXPECT_EQ(Calls(kModule), calls);
}

TEST_F(DeviceContextPrint, EmfDocumentAndAbort) {
  HDC dc = CreateDCW(nullptr, queue().name.c_str(), nullptr, nullptr);
  ASSERT_NE(dc, nullptr) << GetLastError();
  const int job = startDoc(dc, u"Spooled \"EMF\"", u"NT EMF 1.008");
  ASSERT_GT(job, 0) << GetLastError();
  ASSERT_EQ(StartPage(dc), 1);
  ASSERT_EQ(EndPage(dc), 1);
  ASSERT_EQ(AbortDoc(dc), 1);
  std::vector<std::string> payloads;
  EXPECT_EQ(FrameTypes(stream(job), &payloads), "F3 F3 F4 F0 F5 F1");
  ASSERT_EQ(payloads.size(), 6u);
  EXPECT_EQ(payloads[1], "@PJL SET JOBNAME = \"Spooled 'EMF'\"\r\n");
  const std::vector<std::string> calls = {"DrvSplStartDocEx", "DrvSplStartPage", "write", "DrvSplEndPage",
                                          "write", "DrvSplEndDoc", "DrvSplClose"};
  EXPECT_EQ(Calls(kModule), calls);
  // The context goes on with a new document after the aborted one.
  ClearFakes();
  const int next = startDoc(dc, u"Next");
  EXPECT_GT(next, job);
  EXPECT_EQ(EndDoc(dc), 1);
  EXPECT_TRUE(DeleteDC(dc));
}

// A GDI caller's text through the context: on a vector device it reaches
// DrvTextOut (font record and glyph run in the page's drawing frame); on a
// banding device it is drawn into the bands (image records, no text
// records). Outside a page it is refused.
TEST_F(DeviceContextPrint, TextThroughTheContext) {
  // The page's drawing frames, with or without the text.
  auto page = [](int raster, bool withText) {
    const std::string dm = queue().devmodeWith({{174, uint64_t(raster)}});
    HDC dc = CreateDCW(nullptr, queue().name.c_str(), nullptr, reinterpret_cast<const DEVMODEW*>(dm.data()));
    EXPECT_NE(dc, nullptr) << GetLastError();
    zplat::gdi::TextCall text;
    text.emPixels = 50;
    text.string.text = u"ZELT";
    text.string.origin = {200, 300};
    EXPECT_FALSE(zplat::gdi::dcDrawText(dc, text));
    const int job = startDoc(dc, u"Text");
    EXPECT_GT(job, 0) << GetLastError();
    EXPECT_EQ(StartPage(dc), 1);
    std::string why;
    if (withText) {
      EXPECT_TRUE(zplat::gdi::dcDrawText(dc, text, 0, 0xFFFFFF, &why)) << why;
    }
    EXPECT_EQ(EndPage(dc), 1);
    EXPECT_EQ(EndDoc(dc), 1);
    EXPECT_TRUE(DeleteDC(dc));
    std::vector<std::string> payloads;
    const std::string types = FrameTypes(stream(job), &payloads);
    std::string drawing;
    size_t at = 0;
    for (size_t i = 0; i + 2 <= types.size(); i += 3, ++at)
      if (types.compare(i, 2, "F5") == 0) drawing += payloads[at];
    return drawing;
  };
  const std::string vector = page(0, true);
  EXPECT_NE(vector.find(std::string("\x52\x00\x80\x00", 4)), std::string::npos);
  EXPECT_NE(vector.find(std::string("\x50\x00", 2)), std::string::npos);
  const std::string raster = page(1, true);
  EXPECT_EQ(raster.find(std::string("\x52\x00\x80\x00", 4)), std::string::npos);
  EXPECT_NE(raster, page(1, false));  // the bands carry the glyphs
}

}  // namespace
}  // namespace zelt::test
