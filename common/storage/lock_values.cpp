// The administrator's locks: the locked values in printer data, the
// locked-default DEVMODE and the packed lock bits.
#include <cstring>

#include "settings/ansi_text.h"
#include "settings/ctx_services.h"
#include "settings/devmode_fonts.h"
#include "settings/devmode_public.h"
#include "settings/item_predicates.h"
#include "settings/item.h"
#include "settings/lookup_tables.h"
#include "settings/step_trace.h"
#include "storage/locks.h"
#include "storage/settings_file.h"

namespace {

constexpr WORD kCmdLockValuesLoaded = 312;
constexpr WORD kItemLockResolutionBoth = 10434;  // rdmLockDstResolutionBoth
constexpr WORD kItemResolutionBoth = 152;        // rdmDstResolutionBoth
constexpr WORD kItemResolutionW = 38;            // rdmDstResolutionW
constexpr WORD kItemResolutionH = 39;            // rdmDstResolutionH

// A locked text travels as REG_SZ of 260 bytes; it is read into room for
// one unit more so it always ends inside the buffer.
constexpr DWORD kTextBytes = 260;
constexpr size_t kTextUnits = kTextBytes / sizeof(WCHAR) + 1;

// One locked value: the printer-data name, the item it is saved from and
// loaded into, and a second item the load also sets.
struct LockValue {
  const WCHAR* name;
  WORD item;
  WORD alsoLoaded;
  bool text;
};

// clang-format off
const LockValue kValues[] = {
    {u"LockTrayData", 13, 0, false},                 // 0 tray
    {u"LockMediaData", 54, 0, false},                // 1 media
    {u"LockPrnMethodData", 689, 209, false},         // 2 print type: rdmLockPrnMethod (+ rdmPrnMethod)
    {u"LockColorData", 15, 0, false},                // 3 colour
    {u"LockNUPPOSTKindData", 91, 0, false},          // 4 N-up kind
    {u"LockNUPTypeData", 92, 0, false},              // 5
    {u"LockDuplexTypeData", 94, 0, false},           // 6 duplex
    {u"LockHFChoiceDateData", 100, 0, false},        // 7 header/footer
    {u"LockHFChoiceDatePosData", 108, 0, false},
    {u"LockHFChoiceDateFormData", 109, 0, false},
    {u"LockHFChoicePageData", 101, 0, false},
    {u"LockHFChoicePageFormData", 111, 0, false},
    {u"LockHFChoiceStrData", 102, 0, false},
    {u"LockHFChoiceStrPosData", 112, 0, false},
    {u"LockHFChoiceStrFormData", 113, 0, false},
    {u"LockHFChoiceStrStringData", 114, 0, true},
    {u"LockHFChoiceFontData", 1008, 0, false},
    {u"LockHFChoiceFontDataName", 115, 0, true},
    {u"LockHFChoiceSizeData", 116, 0, false},
};
static_assert(sizeof(kValues) / sizeof(kValues[0]) == 19);

// The locks in their order: the lock bit, the item set to 1 before the
// values, and the run of values (none for the resolution lock).
struct Lock {
  WORD bit;
  WORD enables;
  BYTE first;
  BYTE count;
};
const Lock kLocks[] = {
    {10419, 0, 0, 1},    // rdmLock000InfoBitTray
    {10420, 0, 1, 1},    // rdmLock000InfoBitMedia
    {10424, 0, 2, 1},    // rdmLock000InfoBitPrintType
    {10426, 0, 3, 1},    // rdmLock001InfoBitColor
    {10421, 56, 4, 2},   // rdmLock000InfoBitNupKind: rdmFuncSelectNup
    {10423, 58, 6, 1},   // rdmLock000InfoBitDuplex: rdmFuncSelectDuplex
    {10425, 0, 0, 0},    // rdmLock000InfoBitResolution: from rdmLockDstResolutionBoth
    {10427, 67, 7, 12},  // rdmLock001InfoBitHeaderFooter: rdmFuncSelectMargin
};
// clang-format on
constexpr WORD kResolutionLock = 10425;
constexpr WORD kLockMedia = 10420;
constexpr WORD kLockDuplex = 10423;

bool lockIsOn(DrvContext* ctx, WORD bit) { return ItemGetRaw(ctx, bit, nullptr) != 0; }

// Reads one locked value into its item(s). False when the read fails.
bool loadValue(HANDLE printer, DrvContext* ctx, const LockValue& v) {
  if (!v.text) {
    BYTE bytes[4];
    if (!PdataReadZeroed(printer, bytes, sizeof(bytes), v.name, nullptr)) return false;
    DWORD value = DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
    ItemSetRaw(ctx, v.item, value);
    if (v.alsoLoaded) ItemSetRaw(ctx, v.alsoLoaded, value);
    return true;
  }
  WCHAR wide[kTextUnits];
  if (!PdataReadZeroed(printer, wide, kTextBytes, v.name, nullptr)) return false;
  wide[kTextUnits - 1] = 0;
  ContextItem* item = ItemFind(ctx, v.item);
  if (!item) return false;
  // Cut to the item with its terminator, never inside a double-byte
  // character (the ANSI item holds 33 or 32 bytes).
  char ansi[kTextUnits * 2];
  size_t size = ItemSize(item);
  if (size == 0 || size > sizeof(ansi)) return false;
  SysWideToAnsi(ansi, wide, static_cast<int>(size));
  ItemWriteValue(ctx, item, reinterpret_cast<uintptr_t>(ansi));
  return true;
}

// Writes one locked value from its item. False when the write fails.
bool saveValue(HANDLE printer, DrvContext* ctx, const LockValue& v) {
  if (!v.text) {
    DWORD value = static_cast<DWORD>(ItemGetRaw(ctx, v.item, nullptr));
    BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
    return PdataWriteBinary(printer, bytes, sizeof(bytes), v.name) != 0;
  }
  ContextItem* item = nullptr;
  const BYTE* field = reinterpret_cast<const BYTE*>(static_cast<uintptr_t>(ItemGetRaw(ctx, v.item, &item)));
  size_t size = item ? ItemSize(item) : 0;
  char ansi[kTextUnits * 2] = {};
  // The item's text, terminated within its own size.
  if (field && size > 0 && size < sizeof(ansi)) std::memcpy(ansi, field, size);
  WCHAR wide[kTextBytes / sizeof(WCHAR)] = {};
  SysAnsiToWide(wide, ansi, static_cast<int>(kTextBytes / sizeof(WCHAR)));
  return PdataWriteText(printer, wide, kTextBytes, v.name) != 0;
}

// The resolution lock: the locked code and its dpi. False when the model's
// resolution node refuses it or the code has no table row.
bool loadResolution(DrvContext* ctx) {
  WORD code = static_cast<WORD>(ItemGetRaw(ctx, kItemLockResolutionBoth, nullptr));
  int verdict = LockCheckResolutionNode(ctx);
  if (verdict == -1) return false;
  if (verdict == 1) ItemSetRaw(ctx, kItemResolutionBoth, code);
  const ResolutionEntry* row = TblFindResolution(code);
  if (!row) return false;
  ItemSetRaw(ctx, kItemResolutionW, row->xdpi);
  ItemSetRaw(ctx, kItemResolutionH, row->ydpi);
  return true;
}

// Zeroes the variable-table slots of a DevmodeBuffer copy: their pointers
// mean nothing outside the process that wrote them.
void clearVarSlots(DevmodeBuffer* dm) {
  for (unsigned id : {kItemFontTable, kItemDeviceFont, kItemOptionFont, kItemInstOptionFont}) {
    BYTE* slot = DmGetVarSlot(dm, id);
    if (slot) std::memset(slot, 0, sizeof(void*));
  }
}

}  // namespace

int LockLoadValues(HANDLE printer, DrvContext* ctx) {
  // The DEVMODE lifecycle's tests follow its steps (settings/step_trace.h).
  DmNoteStep("LockLoadValues");
  if (!ctx) return 0;
  for (const Lock& lock : kLocks) {
    if (!lockIsOn(ctx, lock.bit)) continue;
    if (lock.enables) ItemSetRaw(ctx, lock.enables, 1);
    if (lock.bit == kResolutionLock) {
      if (!loadResolution(ctx)) return 0;
      continue;
    }
    // The values read so far stay when a later one fails.
    for (BYTE i = 0; i < lock.count; ++i)
      if (!loadValue(printer, ctx, kValues[lock.first + i])) return 0;
  }
  CtxDispatchCommand(ctx, kCmdLockValuesLoaded);
  return 1;
}

namespace {

// Sets a number item only when it differs, so a value already held leaves
// no change mark behind.
void holdNumber(DrvContext* ctx, WORD id, uint64_t value) {
  ContextItem* item = nullptr;
  if (ItemGetRaw(ctx, id, &item) != value && item) ItemSetRaw(ctx, id, value);
}

// Puts held value i back into its item; the print type sets rdmPrnMethod
// only (rdmLockPrnMethod stays the call's).
void applyValue(DrvContext* ctx, const LockValue& v, const LockHeld& held, size_t i) {
  if (!v.text) {
    holdNumber(ctx, v.alsoLoaded ? v.alsoLoaded : v.item, held.number[i]);
    return;
  }
  ContextItem* item = ItemFind(ctx, v.item);
  const size_t size = item ? ItemSize(item) : 0;
  if (size == 0 || size > sizeof(held.text[i])) return;
  const BYTE* field = ItemFieldPtr(ctx, item);
  if (!field || std::memcmp(field, held.text[i], size) != 0)
    ItemWriteValue(ctx, item, reinterpret_cast<uintptr_t>(held.text[i]));
}

bool holdResolution(DrvContext* ctx) {
  const WORD code = static_cast<WORD>(ItemGetRaw(ctx, kItemLockResolutionBoth, nullptr));
  const int verdict = LockCheckResolutionNode(ctx);
  if (verdict == -1) return false;
  if (verdict == 1) holdNumber(ctx, kItemResolutionBoth, code);
  const ResolutionEntry* row = TblFindResolution(code);
  if (!row) return false;
  holdNumber(ctx, kItemResolutionW, row->xdpi);
  holdNumber(ctx, kItemResolutionH, row->ydpi);
  return true;
}

}  // namespace

int LockReadHeld(DrvContext* ctx, LockHeld* held) {
  if (!ctx || !held) return 0;
  std::memset(held, 0, sizeof(*held));
  held->taken = 1;
  int all = 1;
  for (const Lock& lock : kLocks) {
    if (!lockIsOn(ctx, lock.bit)) continue;
    for (BYTE k = 0; k < lock.count; ++k) {
      const size_t i = lock.first + k;
      const LockValue& v = kValues[i];
      if (!v.text) {
        BYTE bytes[4];
        if (!PdataReadZeroed(ctx->printer, bytes, sizeof(bytes), v.name, nullptr)) {
          all = 0;
          continue;
        }
        held->number[i] = DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
        held->have[i] = 1;
        continue;
      }
      WCHAR wide[kTextUnits];
      ContextItem* item = ItemFind(ctx, v.item);
      const size_t size = item ? ItemSize(item) : 0;
      if (size == 0 || size > sizeof(held->text[i]) ||
          !PdataReadZeroed(ctx->printer, wide, kTextBytes, v.name, nullptr)) {
        all = 0;
        continue;
      }
      wide[kTextUnits - 1] = 0;
      // Cut to the item with its terminator, never inside a character.
      SysWideToAnsi(held->text[i], wide, static_cast<int>(size));
      held->have[i] = 1;
    }
  }
  return all;
}

void LockTakeHeld(DrvContext* ctx, LockHeld* held) {
  if (!ctx || !held) return;
  std::memset(held, 0, sizeof(*held));
  held->taken = 1;
  for (const Lock& lock : kLocks) {
    if (!lockIsOn(ctx, lock.bit)) continue;
    for (BYTE k = 0; k < lock.count; ++k) {
      const size_t i = lock.first + k;
      const LockValue& v = kValues[i];
      ContextItem* item = nullptr;
      const uint64_t raw = ItemGetRaw(ctx, v.alsoLoaded ? v.alsoLoaded : v.item, &item);
      if (!item) continue;
      if (!v.text) {
        held->number[i] = static_cast<DWORD>(raw);
      } else {
        const BYTE* field = ItemFieldPtr(ctx, item);
        const size_t size = ItemSize(item);
        if (!field || size == 0 || size > sizeof(held->text[i])) continue;
        std::memcpy(held->text[i], field, size);
        held->text[i][size - 1] = 0;
      }
      held->have[i] = 1;
    }
  }
}

int LockApplyHeld(DrvContext* ctx, const LockHeld* held) {
  if (!ctx || !ctx->devmode || !held) return 0;
  if (!ItemAnyLockSet(ctx)) return 1;
  int all = 1;
  for (const Lock& lock : kLocks) {
    if (!lockIsOn(ctx, lock.bit)) continue;
    if (lock.enables) holdNumber(ctx, lock.enables, 1);
    if (lock.bit == kResolutionLock) {
      if (!holdResolution(ctx)) all = 0;
      continue;
    }
    for (BYTE k = 0; k < lock.count; ++k) {
      const size_t i = lock.first + k;
      if (held->have[i])
        applyValue(ctx, kValues[i], *held, i);
      else
        all = 0;
    }
  }
  // The public fields that stand for locked items follow them; the tray and
  // the colour are public fields themselves.
  auto* record = reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes);
  if (lockIsOn(ctx, kLockDuplex)) DmSetDuplexFromItems(record, ctx);
  if (lockIsOn(ctx, kLockMedia)) DmSetMediaTypeFromItem(record, ctx);
  if (lockIsOn(ctx, kResolutionLock)) {
    const auto dpi = static_cast<int16_t>(ItemGetRaw(ctx, kItemResolutionW, nullptr));
    if (dpi > 0) {
      record->dmPrintQuality = dpi;
      record->dmYResolution = dpi;
    }
  }
  return all;
}

int LockHoldValues(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return 0;
  if (!ItemAnyLockSet(ctx)) return 1;
  LockHeld held;
  const int read = LockReadHeld(ctx, &held);
  return LockApplyHeld(ctx, &held) && read ? 1 : 0;
}

int LockDescribeValue(size_t i, const WCHAR** name, WORD* lockBit, int* text) {
  for (const Lock& lock : kLocks) {
    if (i < lock.first || i >= size_t(lock.first) + lock.count || lock.count == 0) continue;
    if (name) *name = kValues[i].name;
    if (lockBit) *lockBit = lock.bit;
    if (text) *text = kValues[i].text ? 1 : 0;
    return 1;
  }
  return 0;
}

int LockSaveValues(HANDLE printer, DrvContext* ctx) {
  if (!ctx) return 0;
  for (const Lock& lock : kLocks) {
    if (lock.bit == kResolutionLock || !lockIsOn(ctx, lock.bit)) continue;
    for (BYTE i = 0; i < lock.count; ++i)
      if (!saveValue(printer, ctx, kValues[lock.first + i])) return 0;
  }
  return 1;
}

int LockReadAuthenticationMode(HANDLE printer, DWORD* mode) {
  if (!mode) return 0;
  BYTE bytes[4];
  if (!PdataReadZeroed(printer, bytes, sizeof(bytes), u"AuthenticationMode", nullptr)) return 0;
  *mode = DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
  return 1;
}

int LockReadInfoBits(HANDLE printer, BYTE* bits, WORD id) {
  const WCHAR* name = id == 10418 ? u"rdmLock000InfoBit" : id == 10426 ? u"rdmLock001InfoBit" : nullptr;
  if (!name || !bits) return 0;
  BYTE byte = 0;
  if (!PdataReadZeroed(printer, &byte, 1, name, nullptr)) return 0;
  *bits = byte;
  return 1;
}

int LockReadDefaultBlock(HANDLE printer, DrvContext* ctx) {
  if (!ctx || !ctx->work || !ctx->work->lockDefault) return 0;
  // Read one unit more than a buffer, so a longer value is told from an
  // exact one.
  constexpr DWORD kRoom = sizeof(DevmodeBuffer) + 1;
  BYTE* block = static_cast<BYTE*>(SysAllocZero(kRoom));
  if (!block) return 0;
  DWORD got = 0;
  int taken = 0;
  if (PdataReadZeroed(printer, block, kRoom, u"LockDefaultData", &got) && got == sizeof(DevmodeBuffer)) {
    DevmodeBuffer* target = ctx->work->lockDefault;
    BYTE slots[4 * sizeof(void*)];
    std::memcpy(slots, target->bytes + kDmVarSlotAt, sizeof(slots));
    std::memcpy(target->bytes, block, sizeof(DevmodeBuffer));
    // The stored slots are ignored; the buffer's own stay.
    std::memcpy(target->bytes + kDmVarSlotAt, slots, sizeof(slots));
    taken = 1;
  }
  SysFreeBlock(block);
  return taken;
}

int LockWriteDefaultBlock(HANDLE printer, DrvContext* ctx) {
  if (!ctx || !ctx->work || !ctx->work->lockDefault) return 0;
  auto* copy = static_cast<DevmodeBuffer*>(SysAllocZero(sizeof(DevmodeBuffer)));
  if (!copy) return 0;
  std::memcpy(copy, ctx->work->lockDefault, sizeof(DevmodeBuffer));
  clearVarSlots(copy);
  int written = PdataWriteBinary(printer, copy, sizeof(DevmodeBuffer), u"LockDefaultData");
  SysFreeBlock(copy);
  return written;
}
