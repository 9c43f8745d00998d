// An application's DEVMODE on arbitrary bytes, merged into a context built
// on a fixture printer. The record is held in exactly dmSize + dmDriverExtra
// bytes, so a read past what it declares is caught by the sanitizer. After
// the merge the context's private part is still this driver's, with the
// driver's section bases. Input: the record, then optionally four bytes of
// merge flags, then optionally one byte whose low bit picks the exclusion
// library's builds: there a private part the merge keeps keeps its
// quick-settings block byte for byte. The byte's bit 1 picks a second
// queue, on the full sample model, whose rules bind the custom paper to
// inch input when the display unit is inches: a merged custom paper in that
// mode is written out as its inch values say, when they can stand for it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "features/fm_size_range.h"
#include "settings/context.h"
#include "settings/devmode_records.h"
#include "settings/devmode_convert.h"
#include "settings/sys_env.h"
#include "settings/devmode_public.h"
#include "settings/item.h"
#include "storage/library_storage.h"
#include "storage/user_lists.h"
#include "fixture_queue.h"
#include "test_library.h"
#include "test_root.h"
#include "zplat/zplat.h"

namespace {

HANDLE fixturePrinter() { return zelt::test::fixturePrinterOnce(); }

// Queue "F2" of its own driver, whose data file is the full sample.
HANDLE fullSamplePrinter() {
  static HANDLE printer = [] {
    fixturePrinter();  // the root, the locks and the resource libraries
    namespace sp = zplat::spooler;
    const std::u16string& folder = zelt::install::kDriverFolder;
    if (!zelt::install::copyIn(std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd", folder + u"ZELTFULL.ZMD"))
      std::abort();
    sp::DriverSpec d;
    d.name = u"ZELT Full Sample";
    d.driverPath = folder + u"zeltgr.dll";
    d.dataFile = folder + u"ZELTFULL.ZMD";
    d.configFile = folder + u"zeltui.dll";
    d.helpFile = folder + u"ZELTus.chm";
    sp::PrinterSpec p;
    p.name = u"F2";
    p.driverName = d.name;
    if (!sp::addDriver(d) || !sp::addPrinter(p)) std::abort();
    HANDLE h = nullptr;
    std::u16string name = p.name;
    if (!OpenPrinterW(name.data(), &h, nullptr)) std::abort();
    return h;
  }();
  return printer;
}

constexpr WORD kItemInchLengthId = 594;  // rdmPaperINCHLength
constexpr WORD kItemInchWidthId = 595;   // rdmPaperINCHWidth

int32_t raw32(DrvContext* ctx, WORD id) { return static_cast<int32_t>(ItemGetRaw(ctx, id, nullptr)); }

// An inch value the public fields can carry: 1 up to what fits in 16 bits
// of tenths of a millimetre.
bool usableInch(int32_t v) { return v > 0 && UlistInchToMm(static_cast<DWORD>(v)) <= 32767; }

WORD get16(const uint8_t* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 72) return 0;
  size_t declared = size_t(get16(data + 68)) + get16(data + 70);
  if (declared < 72 || declared > size) return 0;
  DWORD flags = 0x2000008;
  if (size >= declared + 4) std::memcpy(&flags, data + declared, 4);
  flags |= 0x8;  // always a requested merge
  const bool exclusion = size >= declared + 5 && (data[declared + 4] & 1);
  const bool fullSample = size >= declared + 5 && (data[declared + 4] & 2);
  HANDLE printer = fullSample ? fullSamplePrinter() : fixturePrinter();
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
  if (fullSample && FmSizeInchInputMode(ctx)) {
    // The writer's custom size comes from the inch values when both can
    // stand for it, so a size typed in inches comes back as typed.
    const int32_t length = raw32(ctx, kItemInchLengthId), width = raw32(ctx, kItemInchWidthId);
    std::vector<uint8_t> written(w, w + kDmDevmodeSize);
    auto* out = reinterpret_cast<DEVMODEW*>(written.data());
    DmApplyItemsToPublic(out, ctx, 3);
    if ((out->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) && usableInch(length) && usableInch(width) &&
        (out->dmPaperLength != static_cast<short>(UlistInchToMm(static_cast<DWORD>(length))) ||
         out->dmPaperWidth != static_cast<short>(UlistInchToMm(static_cast<DWORD>(width)))))
      std::abort();
  }
  CtxFree(ctx, 5);
  return 0;
}
