// The page hooks. The first page of a document (or the first after a
// device reset) carries the job's frames: the JobStart group, the job-name
// and notification lines and, when asked, the DEVMODE copy. Every page is
// [0xF4, 0xF0, 0xF5 frames with 0x60 ... 0x61, 0xF1], except the first page
// in passthrough mode, whose bytes come raw through escape 19.
#include <cstdio>
#include <cstring>

#include "model/model_queries.h"
#include "model/rules.h"
#include "page/device_caches.h"
#include "page/job_settings.h"
#include "page/page_control.h"
#include "pdev/gr_pdev.h"
#include "settings/context.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/pjl_value_text.h"
#include "stream/le_bytes.h"
#include "stream/record_layout.h"

namespace {

constexpr WORD kItemJobComplete = 530, kItemJobErr = 531, kItemSupportJobComplete = 562,
               kItemSupportJobErr = 563;
constexpr char kJobNamePrefix[] = "@PJL SET JOBNAME = \"";
static_assert(sizeof kJobNamePrefix - 1 == 20);

// One text frame, head and text in one piece so that the frame is checked
// whole.
int WriteTextFrame(GrPdev* pdev, BYTE type, const char* text, size_t bytes) {
  BYTE frame[grf::kHeadBytes + kGrJobNameLineMax];
  if (bytes > kGrJobNameLineMax) return 0;
  frame[grf::kType] = type;
  frame[1] = frame[2] = frame[3] = 0;
  GrPut32(frame + grf::kLength, static_cast<uint32_t>(bytes));
  std::memcpy(frame + grf::kHeadBytes, text, bytes);
  return GrWriteOutput(&pdev->stream, frame, grf::kHeadBytes + bytes);
}

// The 0xF7 frame: the larger of the context DEVMODE's own size and the
// public-plus-private size, never past the end of the buffer that holds it.
int WriteDevmodeFrame(GrPdev* pdev) {
  const BYTE* dm = pdev->context->devmode->bytes;
  WORD size = 0, extra = 0;
  std::memcpy(&size, dm + offsetof(DEVMODEW, dmSize), 2);
  std::memcpy(&extra, dm + offsetof(DEVMODEW, dmDriverExtra), 2);
  uint32_t length = uint32_t{size} + extra;
  if (length < DmDevmodeSize()) length = DmDevmodeSize();
  if (length > sizeof(DevmodeBuffer)) length = sizeof(DevmodeBuffer);
  BYTE head[grf::kHeadBytes] = {grf::kDevmode, 0, 0, 0};
  GrPut32(head + grf::kLength, length);
  return GrWriteOutput(&pdev->stream, head, sizeof head) && GrWriteOutput(&pdev->stream, dm, length);
}

// The DEVMODE copy shows the user's own output paper: the values a fit rule
// replaced are put back around it and fitted again afterwards.
int WriteDevmodeCopy(GrPdev* pdev) {
  DrvContext* ctx = pdev->context;
  const auto front = static_cast<uint32_t>(ItemGetRaw(ctx, kItemFrontFunc, nullptr));
  if (front & kFrontFuncFitRuleA) GrRestoreFitSlotA(ctx);
  if (front & kFrontFuncFitRuleB) GrRestoreFitSlotB(ctx);
  const int ok = WriteDevmodeFrame(pdev);
  if ((front & kFrontFuncFitRuleA) && GrGetFitSlotAFlag(ctx)) {
    GrFitRuleA(ctx);
    GrSetFitSlotAFlag(ctx, 0);
  }
  if ((front & kFrontFuncFitRuleB) && GrGetFitSlotBFlag(ctx)) {
    GrFitRuleB(ctx);
    GrSetFitSlotBFlag(ctx, 0);
  }
  return ok;
}

// The job's frames of the first page (or the first after a reset).
int WriteJobFrames(GrPdev* pdev, bool firstPage) {
  DrvContext* ctx = pdev->context;
  GrFreeExtraBlocks(&pdev->stream);
  GrResetCommandBuffer(&pdev->stream);
  if (!GrWriteJobStartFrame(&pdev->stream, ctx)) return 0;
  if (firstPage && pdev->jobName && pdev->jobNameLength > 0) {
    char line[kGrJobNameLineMax];
    const size_t n = GrBuildJobNameLine(pdev->jobName, static_cast<size_t>(pdev->jobNameLength),
                                        GrGetAnsiCodePage(), line);
    if (!WriteTextFrame(pdev, grf::kJobStart, line, n)) return 0;
  }
  if (firstPage && (GrSettingSelectable(ctx, kItemJobComplete, 0) || GrSettingSelectable(ctx, kItemJobErr, 0))) {
    auto u16 = [&](WORD id) { return static_cast<WORD>(ItemGetRaw(ctx, id, nullptr)); };
    const WORD support = static_cast<WORD>(u16(kItemSupportJobComplete) + 2 * u16(kItemSupportJobErr));
    const WORD chosen = static_cast<WORD>(u16(kItemJobComplete) + 2 * u16(kItemJobErr));
    char line[kGrNotificationLineBytes + 1];
    const size_t n = GrBuildNotificationLine(static_cast<WORD>(support & chosen), line);
    if (!WriteTextFrame(pdev, grf::kJobStart, line, n)) return 0;
  }
  if (pdev->devmodeCopyJudge && !WriteDevmodeCopy(pdev)) return 0;
  return 1;
}

bool FirstPassthroughPage(const GrPdev* pdev) { return pdev->passthrough && pdev->pageCount <= 1; }

}  // namespace

size_t GrBuildJobNameLine(const char* name, size_t bytes, UINT codePage, char* out) {
  std::memcpy(out, kJobNamePrefix, 20);
  char* part = out + 20;
  size_t n = 0;
  for (size_t i = 0; i < bytes && n < kGrJobNameBytes;) {
    const auto c = static_cast<BYTE>(name[i]);
    if (IsDBCSLeadByteEx(codePage, c)) {
      // A double-byte character goes whole or not at all.
      if (i + 1 >= bytes || n + 2 > kGrJobNameBytes) break;
      part[n++] = name[i++];
      part[n++] = name[i++];
      continue;
    }
    part[n++] = name[i++];
  }
  n = PjlSanitizeValueText(part, n, codePage);
  std::memcpy(part + n, "\"\r\n", 3);
  return 20 + n + 3;
}

size_t GrBuildNotificationLine(WORD n, char* out) {
  const int written = std::snprintf(out, kGrNotificationLineBytes + 1, "@PJL COMMENT NOTIFICATION = \"0x%02x\" \r\n",
                                    static_cast<unsigned>(n & 0xFF));
  return static_cast<size_t>(written);
}

int GrSettingSelectable(DrvContext* ctx, WORD setting, WORD value) {
  if (!ExcSettingHasNode(ctx, nullptr, setting)) return 0;
  return RuleIsExcluded(MdlFindOptionNode(setting, ctx), value, ctx) ? 0 : 1;
}

BOOL WINAPI DrvStartPage(SURFOBJ* pso) {
  GrPdev* pdev = GrCheckPdev(GrPdevOfSurface(pso));
  if (!pdev) return FALSE;
  pdev->pageStarted = 1;
  GrConsumerStartPage(pdev);
  if (pdev->stateFlags & kGrOutputFailed) return FALSE;
  if (pdev->stateFlags & kGrPageOpen) return TRUE;
  pdev->stateFlags |= kGrPageOpen;
  ++pdev->pageCount;
  const bool firstPage = pdev->pageCount == 1;
  if (firstPage || (pdev->stateFlags & kGrCarriedOver)) {
    pdev->stateFlags &= ~kGrCarriedOver;
    if (!WriteJobFrames(pdev, firstPage)) return FALSE;
  }
  const bool framed = !FirstPassthroughPage(pdev);
  if (framed && !GrWritePageStartFrame(&pdev->stream, pdev->context)) return FALSE;
  GrInvalidateStateCaches(pdev);
  // A document aborted mid-page never reached its page end: glyphs it sent
  // are not on this page.
  GrClearGlyphCache(pdev);
  if (framed && !GrEmitPageStart(&pdev->stream, static_cast<uint32_t>(pdev->printableSize.cx),
                                 static_cast<uint32_t>(pdev->printableSize.cy), pdev->resolution,
                                 pdev->resolution))
    return FALSE;
  return TRUE;
}

BOOL WINAPI DrvSendPage(SURFOBJ* pso) {
  GrPdev* pdev = GrCheckPdev(GrPdevOfSurface(pso));
  if (!pdev) return FALSE;
  GrClearGlyphCache(pdev);
  // The consumer hears of the page end before the page's records go out.
  if (!GrConsumerEndPage(pdev)) return FALSE;
  const bool framed = !FirstPassthroughPage(pdev);
  if (framed && !GrEmitPageEnd(&pdev->stream)) return FALSE;
  if (!GrFlushCommandBuffer(&pdev->stream)) return FALSE;
  if (framed && !GrWritePageEndFrame(&pdev->stream, pdev->context)) return FALSE;
  if (!(pdev->stateFlags & kGrPageOpen)) ++pdev->pageCount;
  pdev->stateFlags &= ~kGrPageOpen;
  return TRUE;
}
