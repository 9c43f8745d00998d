// An application's DEVMODE on arbitrary bytes, merged into a context built
// on a fixture printer. The record is held in exactly dmSize + dmDriverExtra
// bytes, so a read past what it declares is caught by the sanitizer. After
// the merge the context's private part is still this driver's, with the
// driver's section bases. Input: the record, then optionally four bytes of
// merge flags, then optionally one byte whose low bit picks the exclusion
// library's builds: there a private part the merge keeps keeps its
// quick-settings block byte for byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "settings/context.h"
#include "settings/devmode_records.h"
#include "settings/devmode_convert.h"
#include "settings/sys_env.h"
#include "storage/library_storage.h"
#include "fixture_queue.h"
#include "test_library.h"
#include "test_root.h"
#include "zplat/zplat.h"

namespace {

HANDLE fixturePrinter() { return zelt::test::fixturePrinterOnce(); }

WORD get16(const uint8_t* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HANDLE printer = fixturePrinter();
  if (size < 72) return 0;
  size_t declared = size_t(get16(data + 68)) + get16(data + 70);
  if (declared < 72 || declared > size) return 0;
  DWORD flags = 0x2000008;
  if (size >= declared + 4) std::memcpy(&flags, data + declared, 4);
  flags |= 0x8;  // always a requested merge
  const bool exclusion = size >= declared + 5 && (data[declared + 4] & 1);
  zelt::test::setSettingsBuilds(exclusion ? kSettingsBuildExclude : kSettingsBuildShared);

  std::vector<uint8_t> record(data, data + declared);
  DrvContext* ctx = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
  if (!ctx) std::abort();
  // The scratch record the merge judges: the context's own with the
  // caller's taken in. A part that passes whole is kept as it came.
  std::vector<uint8_t> judged(ctx->devmode->bytes, ctx->devmode->bytes + kDmDevmodeSize);
  judged[68] = 220, judged[69] = 0, judged[70] = 1016 & 0xFF, judged[71] = 1016 >> 8;
  auto* judgedRecord = reinterpret_cast<DEVMODEW*>(judged.data());
  const bool kept = DmCopyIncomingN(reinterpret_cast<const DEVMODEW*>(record.data()), declared, judgedRecord) >= 0 &&
                    (DmRewriteSectionBases(judgedRecord), DmCheckPrivateFull(judgedRecord) != 0);
  if (DmMergeIncoming(ctx, reinterpret_cast<const DEVMODEW*>(record.data()), flags) != 1) std::abort();
  const BYTE* w = ctx->devmode->bytes;
  if (exclusion && kept && std::memcmp(w + kDmQuickSettingsAt, judged.data() + kDmQuickSettingsAt, kDmQuickBlockBytes) != 0)
    std::abort();
  if (!DmCheckPrivateModel(reinterpret_cast<const DEVMODEW*>(w), nullptr)) std::abort();
  if (get16(w + 361) != 0 || get16(w + 363) != 1236 || get16(w + 365) != 6500) std::abort();
  if (get16(w + 68) != 220 || get16(w + 70) != 1016) std::abort();
  CtxFree(ctx, 5);
  return 0;
}
