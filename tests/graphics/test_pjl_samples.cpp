// The PJL texts of the sample models: the small sample's worked out by
// hand, every group of both samples filled to exactly its measure, and the
// full sample's JobStart frame under an allocation fault at each
// allocation in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "features/fm_chapters.h"
#include "live_bytes.h"
#include "model_context.h"
#include "pjl/pjl_text.h"
#include "pjl/start_doc_texts.h"
#include "settings/devmode_fonts.h"
#include "settings/item.h"
#include "stream/le_bytes.h"
#include "stream_kit.h"
#include "zplat/host.h"
#include "zplat/spooler_host.h"
#include "read_stream.h"

namespace zelt::test {
namespace {

// Measured, then filled into exactly the measured size; the lengths equal.
std::string filled(DrvContext* ctx, GrPjlTextBuilder builder) {
  int32_t measured = -1;
  if (builder(ctx, 0, nullptr, &measured) < 0) return "<failed>";
  std::vector<char> buffer(static_cast<size_t>(measured) + 1, '#');
  int32_t length = -1;
  EXPECT_GE(builder(ctx, measured, measured ? buffer.data() : nullptr, &length), 0);
  EXPECT_EQ(length, measured);
  EXPECT_EQ(buffer.back(), '#');
  return std::string(buffer.data(), static_cast<size_t>(length < 0 ? 0 : length));
}

class PjlSamplesTest : public ModelContextTest {};

// A driver block holding `rows` rows of `bytes` each.
BYTE* table(size_t rows, size_t bytes) { return static_cast<BYTE*>(SysAllocZero(rows * bytes)); }
void putName(BYTE* at, const char16_t* name) { std::memcpy(at, name, std::char_traits<char16_t>::length(name) * 2); }

// The small sample's three texts, worked out by hand: fixed clock, queue
// "Q1" of driver "ZELT Printer" in the test root, a log file in printer
// data, user font tables whose counts pass their rows, three chapters.
TEST_F(PjlSamplesTest, SmallSampleTexts) {
  DrvContext* ctx = buildOnSample("zelt-small.zmd");
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(zplat::clock::setLocalTime(SYSTEMTIME{2026, 3, 6, 7, 9, 5, 1, 0}));
  const std::u16string log = u"C:\\Logs\\zelt.log";
  ASSERT_TRUE(zplat::spooler::setData(u"Q1", u"PrinterDriverData", u"LogFileName", REG_SZ,
                                      std::string(reinterpret_cast<const char*>(log.c_str()), 2 * (log.size() + 1))));

  // Defaults: simplex portrait takes the Else of the ElseIf chain; no
  // chapter, no user font table, no user code.
  const std::string head = "\x1b%-12345X\x1b" "E";
  const std::string names =
      "@PJL SET ZELTDRIVERNAME = \"ZELT Printer\" \r\n"
      "@PJL SET ZELTPRINTERNAME = \"Q1\" \r\n"
      "@PJL SET DATE = \"2026/03/07\" \r\n"
      "@PJL SET TIME = \"09:05:01\" \r\n";
  // The form name is a UTF-16 field of the public DEVMODE.
  const std::string formName = "@PJL SET FORMNAME = \"A4\" \r\n";
  const std::string paths =
      "@PJL SET LOGFILE = \"C:\\Logs\\zelt.log\" \r\n"
      "@PJL SET LOGDLL = \"C:\\Logs\\zelt.DLL\" \r\n"
      "@PJL SET DRIVERDIR = \"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\\" \r\n";
  // The page form's default (id 731) has a start-of-document row without a
  // text; the fixture queue has no language library to give its string.
  const std::string pageForm = "@PJL SET PAGEFORM = \"\" \r\n";
  EXPECT_EQ(filled(ctx, GrPjlJobStartText), head + "\x1b&l1X" "@PJL SET ROTATE = OFF\r\n" + names + formName +
                                                 "@PJL SET TTFONT = SUBST\r\n" + paths + pageForm +
                                                 "@PJL SET CHAPTER = OFF\r\n");
  // The ElseIf branch.
  ItemSetRaw(ctx, 7, 2);  // dmOrientation landscape
  EXPECT_EQ(filled(ctx, GrPjlJobStartText), head + "\x1b&l1X" "@PJL SET ROTATE = ON\r\n" + names + formName +
                                                 "@PJL SET TTFONT = SUBST\r\n" + paths + pageForm +
                                                 "@PJL SET CHAPTER = OFF\r\n");
  ItemSetRaw(ctx, 7, 1);

  ItemSetRaw(ctx, 12, 2);   // dmCopies
  ItemSetRaw(ctx, 58, 1);   // rdmFuncSelectDuplex
  ItemSetRaw(ctx, 13, 4);   // dmDefaultSource: the manual feed
  std::memcpy(ItemFieldPtr(ctx, ItemFind(ctx, 203)), "12\"34", 6);  // rdmUserCode
  // A form name out of the ANSI code page, with a quote and a line break.
  std::memcpy(ItemFieldPtr(ctx, ItemFind(ctx, 20)), u"Brief \"\u00dc\"\r\n", 22);  // dmFormName
  BYTE* subst = table(2, sizeof(FontSubstEntry));
  putName(subst, u"Arial");
  putName(subst + 64, u"Helvetica");
  putName(subst + 128, u"Times New Roman");
  putName(subst + 192, u"Times");
  ASSERT_EQ(CtxSetVarTable(ctx, kItemFontTable, subst, 2), 1);
  ItemSetRaw(ctx, 10004, 3);  // rdmFontTableNum: one more than the table holds
  BYTE* fonts = table(3, sizeof(DeviceFontEntry));
  fonts[0] = 3;
  putName(fonts + 4, u"Courier");
  fonts[68] = fonts[69] = 0xFF;  // id 0xFFFF: left out
  putName(fonts + 72, u"Skipped");
  fonts[136] = 4;
  putName(fonts + 140, u"Helvetica");
  ASSERT_EQ(CtxSetVarTable(ctx, kItemDeviceFont, fonts, 3), 1);
  ItemSetRaw(ctx, 10006, 3);  // rdmDeviceFontNum
  // Chapters: a copy page from tray 1, a range of kind 3 from tray 2 (past
  // the one tray wdmChapterTrayMax allows), a break.
  const ChapterEntry chapters[3] = {{1, 1, 0, 1, {}}, {5, 2, 3, 0, {u'5', u'-', u'9'}}, {12, 1, 1, 0, {}}};
  ItemSetRaw(ctx, 1014, 10);  // wdmChapterMax
  for (int i = 0; i < 3; ++i) {
    ChapterEntry* e = FmChapEntryAt(ctx, i);
    ASSERT_NE(e, nullptr);
    *e = chapters[i];
  }
  ItemSetRaw(ctx, 69, 1);    // rdmFuncSelectChapter
  ItemSetRaw(ctx, 1016, 3);  // wdmChapterNum
  ItemSetRaw(ctx, 1015, 1);  // wdmChapterTrayMax
  // The page form's row gets a text by escape 122, sanitised as it goes out.
  std::vector<StartDocTextRow> rows(kStartDocTextRows);
  std::memcpy(rows[0].text, u"Top \"A\"\r\n", 20);
  ASSERT_EQ(GrCopyEscapeTexts(GrStartDocTextTable(), rows.data(), kStartDocTextInputBytes), 1);
  EXPECT_EQ(filled(ctx, GrPjlJobStartText),
            head + "\x1b&l2X" "\x1b&l1S" "@PJL SET MANUALDUPLEX = ON\r\n" + names + "12'34" +
                "@PJL SET FORMNAME = \"Brief '\xdc'  \" \r\n"
                "@PJL SET TTFONT = SUBST\r\n"
                "@PJL SET SUBFONTTABLE = \"Arial+Helvetica/Times New Roman+Times\" \r\n" +
                paths +
                "@PJL SET PAGEFORM = \"Top 'A'  \" \r\n"
                "@PJL SET CHAPTER = ON\r\n"
                "@PJL SET CHAPTERPRINTTRAY1 = TRAY1 \r\n"
                "@PJL SET CHAPTERPRINTDUPLEX1 = ON \r\n"
                "@PJL SET CHAPTERPAGENUMBER1 = 1 \r\n"
                "@PJL SET CHAPTERPAGE1 = COPY \r\n"
                "@PJL SET CHAPTERPAGETRAY1 = CHAPTERPRINTTRAY1 \r\n"
                "@PJL SET CHAPTERPAGESTART2 = 5 \r\n"
                "@PJL SET CHAPTERPAGEEND2 = 9 \r\n"
                "@PJL SET CHAPTERPAGETRAY2 = CHAPTERPRINTTRAY2 \r\n"
                "@PJL SET CHAPTERPAGENUMBER3 = 12 \r\n"
                "@PJL SET CHAPTERPAGE3 = BREAK \r\n"
                "@PJL SET DEVFONTID = \"3+Courier/4+Helvetica\" \r\n");
  ItemSetRaw(ctx, 1016, 0);
  // A page form without a row (id 732) writes its own command text.
  ItemSetRaw(ctx, 111, 1);
  EXPECT_NE(filled(ctx, GrPjlJobStartText).find("@PJL SET PAGEFORM = \"FORM1\" \r\n"), std::string::npos);
  ItemSetRaw(ctx, 111, 0);
  rows[0].text[0] = 0;
  GrCopyEscapeTexts(GrStartDocTextTable(), rows.data(), kStartDocTextInputBytes);

  // Page start: paper, tray, orientation, then the scaled margin
  // (100 x 3 x 600 / (2 x 1200)), the shifts (40 and 30 at 600 dpi, the Y
  // shift's divisor 0 scales by the resolution alone; direction 2 negates X).
  ItemSetRaw(ctx, 38, 600);  // rdmDstResolutionW
  ItemSetRaw(ctx, 98, 100);  // rdmMarginOdd
  ItemSetRaw(ctx, 96, 40);   // rdmShiftMarginX
  ItemSetRaw(ctx, 97, 30);   // rdmShiftMarginY
  ItemSetRaw(ctx, 95, 2);    // rdmShiftDir
  EXPECT_EQ(filled(ctx, GrPjlPageStartText),
            "\x1b&l26A" "\x1b&l2H" "\x1b&l0O"
            "@PJL SET MARGINODD = 75 \r\n"
            "@PJL SET SHIFTX = -20 \r\n"
            "@PJL SET SHIFTY = 15 \r\n");
  EXPECT_EQ(filled(ctx, GrPjlPageEndText), "\x1b*rB");
  zplat::clock::useRealClock();
}

// The full sample's texts on its defaults, against a reviewed golden
// (tests/graphics/data/zelt-full.pjl: the three texts, each after a line
// naming its group).
TEST_F(PjlSamplesTest, FullSampleTexts) {
  DrvContext* ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(zplat::clock::setLocalTime(SYSTEMTIME{2026, 3, 6, 7, 9, 5, 1, 0}));
  const std::string got = "== JobStart\n" + filled(ctx, GrPjlJobStartText) + "== PageStart\n" +
                          filled(ctx, GrPjlPageStartText) + "== PageEnd\n" + filled(ctx, GrPjlPageEndText);
  zplat::clock::useRealClock();
  const std::string path = std::string(ZELT_GRAPHICS_DATA) + "/zelt-full.pjl";
  if (std::getenv("ZELT_WRITE_GOLDEN")) std::ofstream(path, std::ios::binary) << got;
  std::ifstream in(path, std::ios::binary);
  const std::string golden = zelt::test::ReadStream(in);
  EXPECT_EQ(got, golden);
}

TEST_F(PjlSamplesTest, EveryGroupFillsExactlyItsMeasure) {
  for (const char* file : {"zelt-small.zmd", "zelt-full.zmd"}) {
    SCOPED_TRACE(file);
    DrvContext* ctx = buildOnSample(file);
    ASSERT_NE(ctx, nullptr);
    for (uint64_t duplex : {0, 1}) {
      ItemSetRaw(ctx, 58, duplex);
      for (GrPjlTextBuilder b : {GrPjlJobStartText, GrPjlPageStartText, GrPjlPageEndText})
        EXPECT_NE(filled(ctx, b), "<failed>");
    }
  }
}

TEST_F(PjlSamplesTest, JobStartFrameUnderAnAllocationFault) {
  DrvContext* ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  std::string whole;
  {
    StreamKit kit;  // also builds the model's node index once
    ASSERT_EQ(GrWriteJobStartFrame(kit.stream, ctx), 1);
    whole.assign(kit.recorder.bytes.begin() + 8, kit.recorder.bytes.end());
  }
  ASSERT_FALSE(whole.empty());
  for (int k = 0;; ++k) {
    SCOPED_TRACE(k);
    // What went out is kept in room reserved before the count: the device,
    // its pool and the recorder come and go inside it.
    std::string out;
    out.reserve(whole.size() + 64);
    int ok = 0;
    bool hit = false;
    const size_t before = LiveBytes();
    {
      StreamKit kit;
      zplat::faults::arm("alloc", k, 1);
      ok = GrWriteJobStartFrame(kit.stream, ctx);
      hit = zplat::faults::calls("alloc") > k;
      zplat::faults::disarm("alloc");
      out.assign(kit.recorder.bytes.begin(), kit.recorder.bytes.end());
    }
    EXPECT_EQ(LiveBytes(), before);
    if (ok) {
      // One frame whose length field is its payload, every byte written by
      // the builder: a conversion refused in one pass only shortens it.
      ASSERT_GE(out.size(), 8u);
      EXPECT_EQ(static_cast<uint8_t>(out[0]), 0xF3);
      EXPECT_EQ(GrGet32(reinterpret_cast<const uint8_t*>(out.data()) + 4), out.size() - 8);
      EXPECT_LE(out.size() - 8, whole.size());
    } else {
      EXPECT_TRUE(out.empty());
    }
    if (!hit) {
      EXPECT_EQ(out.substr(8), whole);
      break;
    }
  }
}

}  // namespace
}  // namespace zelt::test
