// The application interface's chapter sub-commands (add, delete, clear, read
// from the ini, compare) on one handle of a fixture queue of the full
// sample, driven by arbitrary bytes: each step is a sub-command with any io
// fields, or a hostile change of wdmChapterMax, wdmChapterNum or the
// chapter kind, tray, print side and tray limit between them.
// Invariants:
// - no sanitizer report;
// - the table is an ascending run of first pages 1-30000 followed by empty
//   entries, within its capacity, its always-empty last entry empty;
// - an add whose first page is outside 1-30000 is refused; an accepted add
//   leaves wdmChapterNum at the run's length.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/api_exports.h"
#include "api/api_state.h"
#include "api/api_subcommands.h"
#include "features/fm_chapters.h"
#include "fixture_queue.h"
#include "model/model_image.h"
#include "model_context.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/library_storage.h"
#include "storage/profile.h"
#include "storage/user_lists.h"
#include "test_library.h"
#include "test_root.h"

namespace {

ApiHandle g_handle = 0;

enum : WORD { kMax = 1014, kTrayMax = 1015, kNum = 1016, kKind = 1022, kTray = 1023, kPrint = 1024 };

ApiHandle handleOnce() {
  static const ApiHandle handle = [] {
    zelt::test::useFreshRoot();
    zelt::test::setSettingsBuilds(kSettingsBuildExclude);
    zelt::test::setStorageWriters(kStorageWritersExclude);
    static std::string model = zelt::test::sampleText("zelt-full.zmd");
    MdlSetMissingModelText(model.data(), static_cast<uint32_t>(model.size()));
    if (!zelt::test::addFixtureQueue(u"C1", std::string(), nullptr)) std::abort();
    HANDLE printer = zelt::test::openFixtureQueue(u"C1");
    DrvContext* c = printer ? CtxCreate(printer, printer, nullptr, kKindApplication) : nullptr;
    if (!c) std::abort();
    const std::u16string ini = SfileGetPrinterIniPath(c), section = UlistGetSection(c);
    CtxRelease(c);
    CtxCacheFlush(1);
    ClosePrinter(printer);
    const std::u16string folder = ini.substr(0, ini.rfind(u'\\'));
    CreateDirectoryW(folder.c_str(), nullptr);
    // Entries for sub-command 5 to read, some of them hostile.
    const char16_t* keys[][2] = {
        {u"ChapterMax", u"255"},          {u"ChapterTrayMax", u"8"},
        {u"wdmChapterPage1", u"5"},       {u"wdmChapterKind1", u"3"},
        {u"wdmChapterPageRange1", u"5-99999999999999"},
        {u"wdmChapterPage2", u"-70000"},  {u"wdmChapterKind2", u"3"},
        {u"wdmChapterPageRange2", u"----"}, {u"wdmChapterTray2", u"4294967295"},
    };
    for (const auto& k : keys) ProfWriteString(section.c_str(), k[0], k[1], ini.c_str());
    g_handle = ApiEnable("C1");
    if (!g_handle) std::abort();
    // The handle lives for the process; disabled before the leak check.
    std::atexit([] { ApiDisable(g_handle); });
    return g_handle;
  }();
  return handle;
}

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  bool more() const { return at < size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(byte()) << (8 * i);
    return v;
  }
  // Mostly small numbers, now and then any 32 bits.
  uint32_t field() {
    const uint8_t b = byte();
    return (b & 0xC0) == 0xC0 ? u32() : b & 0x3F;
  }
};

void check(DrvContext* ctx) {
  const auto* table = static_cast<const ChapterEntry*>(ctx->work->chapterTable);
  const DWORD capacity = ctx->work->chapterCapacity;
  if (!table || capacity != DWORD(kChapterCapacity)) std::abort();
  DWORD run = 0;
  while (run < capacity && table[run].page != 0) {
    if (table[run].page < kChapterFirstPage || table[run].page > kChapterLastPage) std::abort();
    if (run > 0 && table[run - 1].page >= table[run].page) std::abort();
    ++run;
  }
  for (DWORD i = run; i <= capacity; ++i)
    if (table[i].page != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ApiHandle h = handleOnce();
  DrvContext* ctx = ApiHandleFind(h);
  if (!ctx) std::abort();
  ApiPrinterOpen open;
  if (!ApiOpenPrinter(ctx, &open, nullptr)) std::abort();
  // Each input starts from an empty table under the stored limits.
  FmChapRemoveAll(ctx);
  ItemSetRaw(ctx, kMax, 255);
  ItemSetRaw(ctx, kTrayMax, 8);
  ItemSetRaw(ctx, kKind, 0);
  Reader in{data, size};
  for (int steps = 0; in.more() && steps < 64; ++steps) {
    const uint8_t op = in.byte() % 8;
    ApiSubcommandRecord r{};
    std::vector<ChapterEntry> copy;
    switch (op) {
      case 0: {
        r.io[0] = in.field();
        r.io[1] = in.field();
        r.io[2] = in.field();
        r.io[3] = 7;
        ApiSubcommand(ctx, 2, &r);
        const bool pageOk = r.io[0] >= 1 && r.io[0] <= 30000;
        if (!pageOk && r.io[3] != 1) std::abort();
        if (r.io[3] == 0) {
          int32_t run = 0;
          while (FmChapGetEntry(ctx, run) && FmChapGetEntry(ctx, run)->page) ++run;
          if (run != FmChapGetCount(ctx)) std::abort();
        }
        break;
      }
      case 1:
      case 2:
      case 3:
        r.io[0] = in.field();
        ApiSubcommand(ctx, op + 2, &r);
        break;
      case 4: {
        // The handle's table against a copy, changed or not, or none.
        copy.assign(static_cast<const ChapterEntry*>(ctx->work->chapterTable),
                    static_cast<const ChapterEntry*>(ctx->work->chapterTable) + kChapterCapacity + 1);
        const uint8_t how = in.byte();
        if (how & 1) copy[how % (kChapterCapacity + 1)].tray ^= 1;
        r.tables[0] = static_cast<const ChapterEntry*>(ctx->work->chapterTable);
        r.tables[1] = (how & 2) ? nullptr : copy.data();
        ApiSubcommand(ctx, 6, &r);
        if (!(how & 3) && r.io[2] != 0) std::abort();
        break;
      }
      case 5:
        ItemSetRaw(ctx, kMax, static_cast<uint16_t>(in.u32()));
        break;
      case 6:
        ItemSetRaw(ctx, kNum, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(in.u32()))));
        break;
      default:
        ItemSetRaw(ctx, kKind, in.byte() % 5);
        ItemSetRaw(ctx, kTray, static_cast<uint64_t>(in.byte() % 12));
        ItemSetRaw(ctx, kPrint, in.byte() % 4);
        ItemSetRaw(ctx, kTrayMax, in.byte() % 10);
        break;
    }
    check(ctx);
  }
  ApiClosePrinter(ctx, &open);
  return 0;
}
