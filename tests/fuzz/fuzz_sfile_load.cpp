// Arbitrary bytes as a settings file, loaded into a fresh context of a
// fixture printer (whose model has no version-conversion rule) under one of
// the flag sets callers use. Input: the first byte picks the flag set (from
// 0xC0 on: the exclusion library's load, ExcLoadSettingsFile, under one of
// the flag sets it loads with), the rest is the file.
// Invariants: no crash or leak; the printer's section name and the private
// part's section bases are intact; items 1-5 never change; a whole import
// never changes the stored passwords or the job-notification selections; a
// custom-size load changes nothing outside its slot's items; a printer-side
// load never takes the font or option tables from a file; the exclusion
// library's load shows no message box, opens no job-control session and
// leaves a load status of 0 to 3.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "settings/context.h"
#include "settings/devmode_buffer.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "step_log.h"
#include "settings/sys_env.h"
#include "storage/settings_file.h"
#include "fixture_queue.h"
#include "test_root.h"
#include "zplat/zplat.h"

namespace {

constexpr DWORD kFlagSets[] = {0,    0x4, 0x8004, 0x20004, 0x10, 0x2010, 0x1010, 0x20,
                               0x80, 0x200, 0x8,   0x100,   0x8000};
// The exclusion library's preset, quality and quiet whole loads.
constexpr DWORD kExcFlagSets[] = {0x8004, 0x1010, 0x8001};
constexpr uint8_t kExcFirstByte = 0xC0;
constexpr WORD kPasswords[] = {207, 208, 608, 609, 610, 682, 683, 1142, 1143, 1144, 1145, 1146, 1147};

HANDLE fixturePrinter() { return zelt::test::fixturePrinterOnce(); }

WORD get16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

// The bytes of item `id` in the working buffer (empty when not an item).
std::vector<BYTE> bytesOf(DrvContext* ctx, WORD id) {
  ContextItem* item = ItemFind(ctx, id);
  const BYTE* p = item ? ItemFieldPtr(ctx, item) : nullptr;
  if (!p) return {};
  return std::vector<BYTE>(p, p + ItemSize(item));
}

bool inSlotItems(WORD id) { return id >= 935 && id <= 944; }

int abortOnMessageBox(const zplat::MessageBoxRequest&, void*) { std::abort(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HANDLE printer = fixturePrinter();
  if (size < 1) return 0;
  const bool exc = data[0] >= kExcFirstByte;
  const DWORD flags = exc ? kExcFlagSets[data[0] % (sizeof kExcFlagSets / sizeof kExcFlagSets[0])]
                          : kFlagSets[data[0] % (sizeof kFlagSets / sizeof kFlagSets[0])];
  const WCHAR* path = u"C:\\fuzz.rst";
  if (!zelt::test::putFile(path, data + 1, size - 1)) std::abort();

  DrvContext* ctx = CtxBuild(printer, printer, nullptr, 0x0200, kKindGeneral, 0, nullptr, nullptr);
  if (!ctx) std::abort();
  std::u16string section = ctx->work->printerSection;
  const WORD count = ctx->items->count;
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  std::vector<std::vector<BYTE>> before(count);
  for (WORD i = 0; i < count; ++i) before[i] = bytesOf(ctx, static_cast<WORD>(rows[i].id));
  void* tables[4];
  for (int t = 0; t < 4; ++t) tables[t] = ctx->work->varTables[t].table;

  if (exc) {
    zelt::test::StepLogClear();
    zplat::setMessageBoxResponder(&abortOnMessageBox, nullptr);
    ExcLoadSettingsFile(printer, path, flags, ctx);
    zplat::setMessageBoxResponder(nullptr, nullptr);
    if (CtxGetLoadStatus(ctx) > 3) std::abort();
    if (std::strstr(zelt::test::StepLogText(), "Jc")) std::abort();
  } else {
    SfileLoad(printer, path, flags, ctx);
  }

  if (section != ctx->work->printerSection) std::abort();
  const BYTE* w = ctx->devmode->bytes;
  if (get16(w + 361) != 0 || get16(w + 363) != 1236 || get16(w + 365) != 6500) std::abort();
  const bool whole = (flags & ~DWORD{0x8001}) == 0;
  for (WORD i = 0; i < count; ++i) {
    const WORD id = static_cast<WORD>(rows[i].id);
    const bool same = bytesOf(ctx, id) == before[i];
    if (same) continue;
    if (id >= 1 && id <= 5) std::abort();
    if (whole)
      for (WORD p : kPasswords)
        if (id == p) std::abort();
    if ((flags == 0x80 || flags == 0x200) && !inSlotItems(id)) std::abort();
  }
  if (flags == 0x100)
    for (int t = 0; t < 4; ++t)
      if (tables[t] != ctx->work->varTables[t].table) std::abort();
  CtxFree(ctx, 5);
  return 0;
}
