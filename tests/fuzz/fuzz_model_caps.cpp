// An application's DEVMODE on arbitrary bytes, merged into a device-capability
// context of the full sample model, then every capability list and a what-if
// of every job command. The record is held in exactly dmSize + dmDriverExtra
// bytes, and each list is filled into a buffer of exactly the count its
// count-only call gave, so a read or write past either is caught by the
// sanitizer.
// Invariants: no crash or leak; a fill writes as many entries as its count
// said; the what-if calls leave the working buffer, the item state words,
// the dirty flag and the change flags byte-identical.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/caps_lists.h"
#include "model/model_image.h"
#include "model/pjl_table.h"
#include "model/what_if.h"
#include "settings/context.h"
#include "settings/devmode_records.h"
#include "fixture_queue.h"
#include "zplat/zplat.h"

namespace {

constexpr WORD kPaperSize = 8;
constexpr WORD kDefaultSource = 13;
constexpr WORD kOutPaperSize = 46;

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

// Counts, then fills a heap block of exactly the count; the two must agree.
template <typename T, typename Call>
void countThenFill(Call call, size_t perEntry = 1) {
  const int n = call(static_cast<T*>(nullptr));
  if (n < -1) std::abort();
  if (n <= 0) return;
  std::unique_ptr<T[]> out(new T[size_t(n) * perEntry]);
  if (call(out.get()) != n) std::abort();
}

// What a what-if must leave alone.
struct SettingsState {
  std::vector<BYTE> buffer;
  std::vector<uint64_t> states;
  int32_t dirty = 0;
  DWORD changeFlags = 0;
  bool operator==(const SettingsState&) const = default;
};
SettingsState stateOf(DrvContext* ctx) {
  SettingsState s;
  s.buffer.assign(ctx->devmode->bytes, ctx->devmode->bytes + kDmBufferSize);
  const auto* rows = static_cast<const ContextItem*>(ctx->items->rows);
  for (WORD i = 0; i < ctx->items->count; ++i) s.states.push_back(rows[i].state);
  s.dirty = ctx->work->dirty;
  s.changeFlags = ctx->work->changeFlags;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HANDLE printer = fixturePrinter();
  if (size < 72) return 0;
  const size_t declared = size_t(get16(data + 68)) + get16(data + 70);
  if (declared < 72 || declared > size) return 0;
  std::unique_ptr<uint8_t[]> record(new uint8_t[declared]);
  std::memcpy(record.get(), data, declared);

  DrvContext* ctx = CtxBuild(printer, printer, nullptr, 0x0300, kKindCaps, 0, nullptr, nullptr);
  if (!ctx) std::abort();
  if (DmMergeIncoming(ctx, reinterpret_cast<const DEVMODEW*>(record.get()), 0x1000008) != 1) std::abort();

  for (WORD setting : {kPaperSize, kOutPaperSize}) {
    countThenFill<WORD>([&](WORD* o) { return CapsListPapers(ctx, o, setting); });
    countThenFill<WCHAR>([&](WCHAR* o) { return CapsListPaperNames(ctx, o, 64, setting); }, 64);
  }
  countThenFill<POINT>([&](POINT* o) { return CapsGetPaperSizes(ctx, o, kPaperSize); });
  countThenFill<WORD>([&](WORD* o) { return CapsListBins(ctx, o, kDefaultSource); });
  countThenFill<WCHAR>([&](WCHAR* o) { return CapsListBinNames(ctx, o, 24, kDefaultSource); }, 24);
  countThenFill<LONG>([&](LONG* o) { return CapsGetResolutions(ctx, o); }, 2);
  countThenFill<int32_t>([&](int32_t* o) { return CapsListResolutions(ctx, o, 1); });

  const SettingsState before = stateOf(ctx);
  const PjlTableHeader* table = TblValueListTable(ctx);
  const uint32_t rows = TblValueListCount(ctx);
  for (uint32_t i = 0; i < rows; ++i) {
    const PjlCommandDef& row = table->rows[i];
    if (!(row.kind & kPjlKindJob)) continue;
    int32_t count = 0;
    int r = RuleListCommandValues(ctx, static_cast<WORD>(row.position), 0, nullptr, &count);
    if (r == 1) {
      std::unique_ptr<int32_t[]> values(new int32_t[size_t(count)]);
      int32_t again = 0;
      if (RuleListCommandValues(ctx, static_cast<WORD>(row.position), count, values.get(), &again) != 0 ||
          again != count)
        std::abort();
    }
    RuleCommandHasChoices(ctx, static_cast<WORD>(row.position));
  }
  if (!(stateOf(ctx) == before)) std::abort();
  CtxFree(ctx, 5);
  return 0;
}
