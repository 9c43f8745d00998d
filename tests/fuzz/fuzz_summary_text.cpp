// An application's DEVMODE on arbitrary bytes, merged into a context of the
// full sample model, then the four settings summaries (status, maintenance,
// lock, version) built from it: into a buffer of the builder's capacity and
// into a small one whose size the input picks, and onto a multi-line edit.
// Input: the record (dmSize + dmDriverExtra bytes), then optionally one byte
// for the small buffer's size.
// Invariants: no crash or leak; every text ends inside its buffer, within
// the capacity, terminated, and nothing is written past it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "features/fm_summary.h"
#include "model/model_image.h"
#include "settings/context.h"
#include "settings/devmode_records.h"
#include "settings/page_lookup.h"
#include "fixture_queue.h"
#include "zplat/zplat.h"

namespace {

HANDLE fixturePrinter() {
  static const std::string text = [] {
    std::ifstream in(std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (s.str().empty()) std::abort();
    return s.str();
  }();
  static HANDLE printer = [] {
    MdlSetMissingModelText(text.data(), static_cast<uint32_t>(text.size()));
    return zelt::test::fixturePrinterOnce();
  }();
  return printer;
}

WORD get16(const uint8_t* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

constexpr WCHAR kGuard = 0xBEEF;

// Builds into `capacity` units followed by guard units; the text must end
// inside the capacity and leave the guards alone.
void checkCompose(DrvContext* ctx, const ControlDef* control, size_t capacity) {
  std::vector<WCHAR> buffer(capacity + 16, kGuard);
  const long n = FmSummaryComposeText(ctx, control, buffer.data(), capacity);
  if (n < 0 || static_cast<size_t>(n) >= capacity) std::abort();
  if (buffer[static_cast<size_t>(n)] != 0) std::abort();
  for (size_t i = 0; i < static_cast<size_t>(n); ++i)
    if (buffer[i] == 0) std::abort();
  for (size_t i = capacity; i < buffer.size(); ++i)
    if (buffer[i] != kGuard) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HANDLE printer = fixturePrinter();
  if (size < 72) return 0;
  const size_t declared = size_t(get16(data + 68)) + get16(data + 70);
  if (declared < 72 || declared > size) return 0;
  const size_t small = size > declared ? 1 + data[declared] % 64 : 16;
  std::vector<uint8_t> record(data, data + declared);
  DrvContext* ctx = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  if (!ctx) std::abort();
  DmMergeIncomingN(ctx, reinterpret_cast<const DEVMODEW*>(record.data()), declared, 0x2000008);
  static const WORD kLists[4][2] = {{1020, 2248}, {1007, 2148}, {4032, 3164}, {4027, 3086}};
  HWND edit = CreateWindowExW(0, u"EDIT", u"", ES_MULTILINE, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  for (const auto& list : kLists) {
    PageDef* page = CtxFindPage(ctx, list[0]);
    ControlDef* control = page ? CtxFindControlByDlgId(ctx, page, list[1]) : nullptr;
    if (!control || !FmSummaryRows(control, nullptr)) std::abort();
    checkCompose(ctx, control, kSummaryListCapacity);
    checkCompose(ctx, control, small);
    // The window takes the text within the capacity too.
    control->window = edit;
    FmSummaryBuildText(ctx, page, control);
    if (GetWindowTextLengthW(edit) >= static_cast<int>(kSummaryListCapacity)) std::abort();
    control->window = nullptr;
  }
  DestroyWindow(edit);
  CtxFree(ctx, 5);
  return 0;
}
