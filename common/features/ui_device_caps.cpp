// DrvDeviceCapabilities: what an application learns through
// DeviceCapabilities. Fixed answers come from the template's model record,
// queue answers from the queue's printer data and from the caller's DEVMODE
// (the queue's own when the caller gives none of this driver), and the
// lists from a capability context with the caller's DEVMODE merged.
#include <cstring>

#include "features/ui_device_caps.h"
#include "features/ui_queue_scope.h"
#include "features/ui_spooler.h"
#include "model/caps_lists.h"
#include "model/what_if.h"
#include "settings/context.h"
#include "settings/devmode_buffer.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/item_states.h"
#include "settings/res_strings.h"
#include "settings/sys_env.h"
#include "setup/setup_user.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/locks.h"
#include "storage/profile.h"
#include "storage/user_lists.h"

namespace {

constexpr DWORD kCapsMergeFlags = kMergeCapabilities | kMergeInBuffer;  // 0x1000008
constexpr WORD kCapsReleaseMode = 4;                                    // offered to the capability cache
constexpr int32_t kPublicSize = 220, kPrivateSize = 1016;
constexpr int kPaperNameUnits = 64, kBinNameUnits = 24, kPersonalityUnits = 32;
constexpr WORD kItemFrontFunc = 348;
constexpr WORD kItemTrayField0 = 10111;
constexpr WORD kItemTray1Paper = 10175;
constexpr WORD kLockBits0 = 10418;
constexpr size_t kNupKindOffset = 446;  // rdmNUPPOSTKind in the whole DEVMODE
constexpr int32_t kNupPages[5] = {1, 2, 4, 9, 16};

// The queue's own DEVMODE, copied within its own sizes. False when the
// queue has none, or it is short of the whole 1,236 bytes or its private
// part fails the check.
bool QueueDevmode(HANDLE printer, BYTE* copy, bool checkPrivate) {
  auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(printer, 2));
  if (!info) return false;
  bool ok = false;
  if (const DEVMODEW* dm = info->pDevMode) {
    const size_t own = size_t(dm->dmSize) + dm->dmDriverExtra;
    std::memset(copy, 0, kDmDevmodeSize);
    std::memcpy(copy, dm, own < kDmDevmodeSize ? own : kDmDevmodeSize);
    ok = !checkPrivate ||
         (dm->dmSize == kPublicSize && dm->dmDriverExtra == kPrivateSize &&
          DmCheckPrivateFull(reinterpret_cast<const DEVMODEW*>(copy)) != 0);
  }
  SysFreeBlock(info);
  return ok;
}

// The record a queue answer is drawn from: the caller's, when it is a whole
// DEVMODE of this driver (an application asks about the settings it holds),
// else the queue's own.
bool AnswerDevmode(HANDLE printer, const DEVMODEW* devmode, BYTE* copy, bool checkPrivate) {
  if (devmode && UiIsDriverDevmode(devmode)) {
    std::memcpy(copy, devmode, kDmDevmodeSize);
    return true;
  }
  return QueueDevmode(printer, copy, checkPrivate);
}

int32_t ColorDevice(HANDLE printer, const DEVMODEW* devmode) {
  alignas(8) BYTE copy[kDmDevmodeSize];
  if (!AnswerDevmode(printer, devmode, copy, false)) return -1;
  DWORD lock = 0;
  PdataRead(printer, &lock, sizeof lock, u"LockColor");
  return CapsIsColorDevice(lock ? 1 : 0, reinterpret_cast<const DEVMODEW*>(copy));
}

int32_t Duplex(HANDLE printer) {
  DWORD value = 0;
  if (!PdataRead(printer, &value, sizeof value, u"Duplex")) return -1;
  if (value) return 1;
  BYTE bits = 0;
  return LockReadInfoBits(printer, &bits, kLockBits0) && (bits & 0x20) ? 1 : 0;
}

int32_t Nup(HANDLE printer, const DEVMODEW* devmode, int32_t* out) {
  BYTE bits = 0;
  const bool locked = LockReadInfoBits(printer, &bits, kLockBits0) && (bits & 0x08) && !(bits & 0x10);
  if (!locked) {
    if (out) std::memcpy(out, kNupPages, sizeof kNupPages);
    return 5;
  }
  alignas(8) BYTE copy[kDmDevmodeSize];
  if (!AnswerDevmode(printer, devmode, copy, true)) return 0;
  const BYTE code = copy[kNupKindOffset];
  // The count is what the fill writes: the value of code 0, and the
  // queue's own when it is another row of the table.
  const int32_t count = (code == 0 || code >= 5) ? 1 : 2;
  if (out) {
    out[0] = kNupPages[0];
    if (count == 2) out[1] = kNupPages[code];
  }
  return count;
}

int32_t PrintRate(HANDLE printer) {
  WCHAR driver[64] = {};
  WCHAR ini[260] = {};
  PdataQueryDriverName(printer, driver, 64);
  SfileBuildDefaultsIniPath(printer, ini);
  if (!driver[0] || !ini[0]) return 0;
  return int32_t(ProfGetInt(driver, u"PPM", 0, ini));
}

int32_t Personality(void* output) {
  if (output) {
    WCHAR* cell = static_cast<WCHAR*>(output);
    std::memset(cell, 0, kPersonalityUnits * sizeof(WCHAR));
    MultiByteToWideChar(CP_ACP, 0, "ZELT", 4, cell, kPersonalityUnits - 1);
  }
  return 1;
}

int32_t MediaReady(DrvContext* ctx, WCHAR* output) {
  struct Paper {
    WORD form;
    WORD valueId;
  };
  Paper papers[32];
  int count = 0;
  for (WORD j = 0; j < 32; ++j) {
    ContextItem* paperItem = nullptr;
    const uint64_t field = ItemGetRaw(ctx, WORD(kItemTrayField0 + j), nullptr) & 0xFFFF;
    const uint64_t paper = ItemGetRaw(ctx, WORD(kItemTray1Paper + j), &paperItem) & 0xFFFF;
    if (!field || !paper || !paperItem) continue;
    bool seen = false;
    for (int i = 0; i < count; ++i) seen = seen || papers[i].form == paper;
    if (seen) continue;
    papers[count].form = WORD(paper);
    papers[count].valueId = WORD(ItemGetMappedValue(ctx, paperItem));
    ++count;
  }
  if (!output) return count;
  bool sizesLoaded = false;
  for (int i = 0; i < count; ++i) {
    WCHAR* cell = output + size_t(i) * kPaperNameUnits;
    std::memset(cell, 0, kPaperNameUnits * sizeof(WCHAR));
    if (papers[i].form >= 384 && papers[i].form <= 393) {
      if (!sizesLoaded) UlistLoadCustomSizes(ctx);
      sizesLoaded = true;
      const CustomSizeSlot* slot = UlistGetCacheSlot(ctx, UlistFormToSlot(papers[i].form, ctx));
      if (slot) {
        size_t n = 0;
        while (n < sizeof slot->userName && slot->userName[n]) ++n;
        MultiByteToWideChar(CP_ACP, 0, slot->userName, int(n), cell, kPaperNameUnits - 1);
      }
    } else {
      ResLoadString(ctx, papers[i].valueId, cell, kPaperNameUnits, 1);
    }
  }
  return count;
}

// The context path: the queue prologue, the per-user check, a capability
// context with the caller's DEVMODE merged, the answer, the epilogue.
int32_t FromContext(HANDLE printer, WORD index, void* output, const DEVMODEW* devmode) {
  // One read pass for the query: the prologue, the per-user check, the
  // build and the clean-up ask for the same records many times over.
  SysReadPass pass;
  UiQueue scope;
  UiQueueOpen(&scope, printer, 1);
  int32_t answer = -1;
  DrvContext* ctx = nullptr;
  if (scope.info && (SysPrinterRenamed(printer, scope.info) ||
                     SetupCheckUserInstall(printer, 0, scope.info, scope.driver) == 1))
    ctx = CtxCreateWithDriver(printer, printer, nullptr, kKindCaps, scope.info, scope.driver);
  bool merged = ctx != nullptr;
  if (ctx && devmode && index != DC_TRUETYPE && index != DC_DATATYPE_PRODUCED) {
    // The merge reads a copy of exactly the record's own size, so it can
    // never reach past what the caller declared.
    const size_t own = size_t(devmode->dmSize) + devmode->dmDriverExtra;
    void* copy = SysAllocZero(own ? own : 1);
    merged = copy != nullptr;
    if (copy) {
      std::memcpy(copy, devmode, own);
      merged = DmMergeIncomingN(ctx, static_cast<const DEVMODEW*>(copy), own, kCapsMergeFlags) != 0;
      SysFreeBlock(copy);
    }
  }
  if (merged) {
    switch (index) {
      case DC_FIELDS:
        answer = int32_t(reinterpret_cast<const DEVMODEW*>(ctx->devmode->bytes)->dmFields);
        break;
      case DC_PAPERS:
        answer = CapsGetPapers(ctx, static_cast<WORD*>(output), 8);
        break;
      case DC_PAPERSIZE:
        answer = CapsGetPaperSizes(ctx, static_cast<POINT*>(output), 8);
        break;
      case DC_PAPERNAMES:
        answer = CapsGetPaperNames(ctx, static_cast<WCHAR*>(output), kPaperNameUnits, 8);
        break;
      case DC_BINS:
        answer = CapsGetBins(ctx, static_cast<WORD*>(output), 13);
        break;
      case DC_BINNAMES:
        answer = CapsGetBinNames(ctx, static_cast<WCHAR*>(output), kBinNameUnits, 13);
        break;
      case DC_ENUMRESOLUTIONS:
        answer = CapsGetResolutions(ctx, static_cast<LONG*>(output));
        break;
      case DC_TRUETYPE:
        answer = (ItemGetRaw(ctx, kItemFrontFunc, nullptr) & 1) ? (DCTT_BITMAP | DCTT_SUBDEV) : DCTT_BITMAP;
        break;
      case DC_COLLATE:
        answer = ItemHasSortChoice(ctx) ? 1 : 0;
        break;
      case DC_MEDIAREADY:
        answer = MediaReady(ctx, static_cast<WCHAR*>(output));
        break;
      case DC_STAPLE:
        answer = RuleCommandHasChoices(ctx, 121) == 1 ? 1 : 0;
        break;
      default:  // DC_BINADJUST, DC_EMF_COMPLIANT, DC_DATATYPE_PRODUCED
        break;
    }
  }
  UiQueueClose(&scope);
  if (ctx) CtxReleaseMode(ctx, kCapsReleaseMode);
  return answer;
}

}  // namespace

int32_t UiDeviceCapabilities(HANDLE printer, const WCHAR* /*device*/, WORD index, void* output,
                             const DEVMODEW* devmode) {
  // The template is never written through: its answers only read the
  // model record.
  DrvContext* templ = const_cast<DrvContext*>(CtxGetTemplate());
  switch (index) {
    case DC_MINEXTENT:
    case DC_MAXEXTENT:
      return CapsGetExtent(templ, static_cast<POINTS*>(output), index == DC_MINEXTENT ? 4 : 5);
    case DC_ORIENTATION:
      return CapsGetOrientationAngle(templ);
    case DC_SIZE:
      return kPublicSize;
    case DC_EXTRA:
      return kPrivateSize;
    case DC_VERSION:
      return int32_t(MdlNumber(templ->model, kMdlSpecVersion));
    case DC_DRIVER:
      return int32_t(MdlNumber(templ->model, kMdlDriverVersion));
    case DC_COPIES:
      return int32_t(MdlNumber(templ->model, kMdlCopiesMax));
    case DC_FILEDEPENDENCIES:
      return 0;
    case DC_PERSONALITY:
      return Personality(output);
    case DC_PRINTRATEUNIT:
      return PRINTRATEUNIT_PPM;
    case DC_DUPLEX:
      return printer ? Duplex(printer) : -1;
    case DC_PRINTRATE:
    case DC_PRINTRATEPPM:
      return printer ? PrintRate(printer) : 0;
    case DC_COLORDEVICE:
      return printer ? ColorDevice(printer, devmode) : -1;
    case DC_NUP:
      return printer ? Nup(printer, devmode, static_cast<int32_t*>(output)) : 0;
    case DC_FIELDS:
    case DC_PAPERS:
    case DC_PAPERSIZE:
    case DC_BINS:
    case DC_BINNAMES:
    case DC_ENUMRESOLUTIONS:
    case DC_TRUETYPE:
    case DC_PAPERNAMES:
    case DC_BINADJUST:
    case DC_EMF_COMPLIANT:
    case DC_DATATYPE_PRODUCED:
    case DC_COLLATE:
    case DC_MEDIAREADY:
    case DC_STAPLE:
      return printer ? FromContext(printer, index, output, devmode) : -1;
    default:  // 0, DC_MANUFACTURER, DC_MODEL, DC_PRINTERMEM, above 33
      return -1;
  }
}
