// The first page's own frames on a device over a context built from model
// text: the notification line when the model offers the job-end settings,
// and the DEVMODE copy's length held inside the context's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model_context.h"
#include "page/page_control.h"
#include "pdev/gr_pdev.h"
#include "settings/item.h"
#include "stream/stream_bare_device.h"
#include "stream_kit.h"
#include "text/glyph_cache.h"

namespace zelt::test {
namespace {

constexpr WORD kJobComplete = 530, kJobErr = 531, kSupportComplete = 562, kSupportErr = 563;

const char kJobEndFeatures[] = R"(
*OpenUI *ZLD_rdmFunc2SelectJobComplete: Boolean
*DefaultZLD_rdmFunc2SelectJobComplete: False
*CloseUI: *ZLD_rdmFunc2SelectJobComplete
*OpenUI *ZLD_rdmFunc2SelectJobErr: Boolean
*DefaultZLD_rdmFunc2SelectJobErr: False
*CloseUI: *ZLD_rdmFunc2SelectJobErr
)";

class PageFrames : public ModelContextTest {
 protected:
  // The first page of a document on a device over `ctx`: its frames'
  // types and payloads.
  // A device in a document over `ctx`, writing into `rec`.
  static GrPdev* device(GrPool* pool, DrvContext* ctx, WriteRecorder* rec, uint32_t judge) {
    GrPdev* pdev = GrPendingDeviceCreate(pool);
    pdev->context = ctx;
    pdev->stateFlags = kGrInDocument;
    pdev->printableSize = SIZE{4760, 6815};
    pdev->resolution = 600;
    pdev->devmodeCopyJudge = judge;
    pdev->stream.module = reinterpret_cast<HMODULE>(rec);
    pdev->stream.job = rec;
    pdev->stream.write = RecordWrite;
    return pdev;
  }

  std::string firstPage(DrvContext* ctx, std::vector<std::string>* payloads, uint32_t judge = 0) {
    GrPool* pool = GrPoolCreate();
    WriteRecorder rec;
    GrPdev* pdev = device(pool, ctx, &rec, judge);
    SURFOBJ so{};
    so.dhpdev = reinterpret_cast<DHPDEV>(pdev);
    EXPECT_TRUE(DrvStartPage(&so));
    EXPECT_TRUE(DrvSendPage(&so));
    GrPoolDestroy(pool);
    std::string types;
    size_t at = 0;
    const std::string bytes(rec.bytes.begin(), rec.bytes.end());
    while (at + 8 <= bytes.size()) {
      uint32_t len = 0;
      std::memcpy(&len, bytes.data() + at + 4, 4);
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", static_cast<uint8_t>(bytes[at]));
      types += (types.empty() ? "" : " ") + std::string(hex);
      payloads->push_back(bytes.substr(at + 8, len));
      at += 8 + len;
    }
    return types;
  }
};

TEST_F(PageFrames, NotificationLineWhenTheModelOffersJobEndSettings) {
  struct Case {
    bool features;
    uint64_t complete, err, supportComplete, supportErr;
    const char* line;  // nullptr: no line
  } cases[] = {
      {true, 1, 0, 1, 1, "@PJL COMMENT NOTIFICATION = \"0x01\" \r\n"},
      {true, 1, 1, 1, 1, "@PJL COMMENT NOTIFICATION = \"0x03\" \r\n"},
      {true, 1, 1, 0, 1, "@PJL COMMENT NOTIFICATION = \"0x02\" \r\n"},
      {true, 0, 0, 1, 1, "@PJL COMMENT NOTIFICATION = \"0x00\" \r\n"},
      {false, 1, 1, 1, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line ? c.line : "none");
    DrvContext* ctx = buildOn(sampleText("zelt-small.zmd") + (c.features ? kJobEndFeatures : ""));
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(GrSettingSelectable(ctx, kJobComplete, 0), c.features ? 1 : 0);
    ItemSetRaw(ctx, kJobComplete, c.complete);
    ItemSetRaw(ctx, kJobErr, c.err);
    ItemSetRaw(ctx, kSupportComplete, c.supportComplete);
    ItemSetRaw(ctx, kSupportErr, c.supportErr);
    std::vector<std::string> payloads;
    const std::string types = firstPage(ctx, &payloads);
    if (c.line) {
      EXPECT_EQ(types, "F3 F3 F4 F0 F5 F1");
      ASSERT_GE(payloads.size(), 2u);
      EXPECT_EQ(payloads[1], c.line);
      EXPECT_EQ(payloads[1].size(), kGrNotificationLineBytes);
    } else {
      EXPECT_EQ(types, "F3 F4 F0 F5 F1");
    }
  }
}

// The copy's length is the larger of the DEVMODE's own sizes and 1,236,
// and never runs past the end of the context's buffer.
TEST_F(PageFrames, DevmodeCopyLengthStaysInsideTheBuffer) {
  struct Case {
    WORD size, extra;
    size_t length;
  } cases[] = {{220, 1016, 1236}, {0, 0, 1236}, {220, 2000, 2220}, {0xFFFF, 0xFFFF, sizeof(DevmodeBuffer)}};
  DrvContext* ctx = buildOnSample("zelt-small.zmd");
  ASSERT_NE(ctx, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::memcpy(ctx->devmode->bytes + offsetof(DEVMODEW, dmSize), &c.size, 2);
    std::memcpy(ctx->devmode->bytes + offsetof(DEVMODEW, dmDriverExtra), &c.extra, 2);
    std::vector<std::string> payloads;
    EXPECT_EQ(firstPage(ctx, &payloads, 1), "F3 F7 F4 F0 F5 F1");
    ASSERT_GE(payloads.size(), 2u);
    EXPECT_EQ(payloads[1].size(), c.length);
    EXPECT_EQ(0, std::memcmp(payloads[1].data(), ctx->devmode->bytes, c.length));
  }
  const WORD size = 220, extra = 1016;
  std::memcpy(ctx->devmode->bytes + offsetof(DEVMODEW, dmSize), &size, 2);
  std::memcpy(ctx->devmode->bytes + offsetof(DEVMODEW, dmDriverExtra), &extra, 2);
}

// Glyphs sent on one page are never referred to on the next: the page end
// empties the glyph cache, and so does the page start, since a document
// aborted mid-page never reached its page end.
TEST_F(PageFrames, PageStartAndEndEmptyTheGlyphCache) {
  DrvContext* ctx = buildOnSample("zelt-small.zmd");
  ASSERT_NE(ctx, nullptr);
  GrPool* pool = GrPoolCreate();
  WriteRecorder rec;
  GrPdev* pdev = device(pool, ctx, &rec, 0);
  SURFOBJ so{};
  so.dhpdev = reinterpret_cast<DHPDEV>(pdev);
  for (bool start : {true, false}) {
    SCOPED_TRACE(start ? "page start" : "page end");
    const uint16_t generation = pdev->glyphGeneration;
    ASSERT_NE(GrGlyphCacheAdd(pdev, 72, 1, generation, u'H', 0), nullptr);
    EXPECT_TRUE(start ? DrvStartPage(&so) : DrvSendPage(&so));
    EXPECT_EQ(pdev->glyphNewest, nullptr);
    EXPECT_EQ(pdev->glyphGeneration, uint16_t(generation + 1));
  }
  GrPoolDestroy(pool);
}

}  // namespace
}  // namespace zelt::test
