// The load side of the storage classes: one item from printer data, the
// packed groups with their migration from per-item keys, the class load
// pass and the loads at context build and refresh.
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "device/bidi_access.h"
#include "device/bidi_install_state.h"
#include "device/bidi_shared_ini.h"
#include "settings/ctx_services.h"
#include "settings/devmode_fonts.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/step_trace.h"
#include "settings/public_model.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/font_tables.h"
#include "storage/locks.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"
#include "storage/store_views.h"

namespace {

constexpr WORD kItemLogging = 10275;
constexpr WORD kItemLockDefaultBit = 10418;  // rdmLock000InfoBitDefault
constexpr size_t kIniPathUnits = 260;

// How one read from a store ended. Only kAbsent lets a packed group migrate.
enum class ReadStatus { kLoaded, kAbsent, kFailed };

bool HasKey(const ContextItem* item) { return item->key && item->key[0]; }

// Installation contexts, the graphics library's, device-capability queries
// and document properties without a sheet never read the ini.
bool IniGateOpen(const DrvContext* ctx) {
  const WorkRecord* w = ctx->work;
  return w->buildMode != 1 && !(w->kind & (0x10000u | kKindCaps | kKindDocument));
}

// The per-printer ini path, copied once per pass: the work record's buffer
// is formed again by every caller of the path.
void CopyIniPath(DrvContext* ctx, WCHAR* out) {
  SfileCopyText(out, SfileGetPrinterIniPath(ctx), kIniPathUnits);
}

// A text read from printer data ends inside its item, whatever was stored.
void TerminateText(BYTE* bytes, DWORD size, unsigned type) {
  if (ItemIsAnsiTextType(type)) {
    if (!std::memchr(bytes, 0, size)) bytes[size - 1] = 0;
  } else if (type == 8 || type == 11) {
    const DWORD units = size / 2;
    if (units == 0) return;
    for (DWORD i = 0; i < units; ++i)
      if (bytes[2 * i] == 0 && bytes[2 * i + 1] == 0) return;
    bytes[2 * (units - 1)] = bytes[2 * (units - 1) + 1] = 0;
  }
}

// Reads exactly `size` bytes of the item's value into `buffer` (zeroed by
// the caller) from the print server or local printer data.
ReadStatus ReadValue(HANDLE printer, const ContextItem* item, BYTE* buffer, DWORD size, DWORD mode,
                     ServerSyncState* session) {
  DWORD type = 0, got = 0;
  if (mode & kPdataFromServer) {
    const DWORD regType = item->id == kItemLogging ? REG_DWORD : REG_BINARY;
    if (!SrvCopyServerValue(printer, item->key, &type, buffer, size, &got, regType, session)) return ReadStatus::kFailed;
  } else {
    DWORD rc = ERROR_SUCCESS;
    if (!StoreViewsReadPrinterData(printer, item->key, buffer, size, &got, &rc))
      rc = GetPrinterDataW(printer, const_cast<LPWSTR>(item->key), &type, buffer, size, &got);
    if (rc == ERROR_FILE_NOT_FOUND) return ReadStatus::kAbsent;
    if (rc != ERROR_SUCCESS) return ReadStatus::kFailed;  // longer than the item, or no access
  }
  // An empty value holds nothing to take.
  if (got == 0 || got > size) return ReadStatus::kFailed;
  return ReadStatus::kLoaded;
}

ReadStatus LoadFromPrinterData(HANDLE printer, DrvContext* ctx, ContextItem* item, DWORD mode,
                               ServerSyncState* session) {
  if (!HasKey(item)) return ReadStatus::kLoaded;
  // A variable-table item's bytes are a pointer the context owns.
  if (DmVarTableIndex(static_cast<unsigned>(item->id)) >= 0) return ReadStatus::kFailed;
  const unsigned type = ItemType(item);
  if (ItemIsBitType(type)) {
    BYTE bytes[4] = {};
    ReadStatus status = ReadValue(printer, item, bytes, sizeof bytes, mode, session);
    if (status != ReadStatus::kLoaded) return status;
    const uint32_t value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                           uint32_t(bytes[3]) << 24;
    return ItemWriteValue(ctx, item, value), ReadStatus::kLoaded;
  }
  const DWORD size = ItemSize(item);
  BYTE* field = ItemFieldPtr(ctx, item);
  if (size == 0 || !field) return ReadStatus::kFailed;
  BYTE* buffer = nullptr;
  BYTE* heap = nullptr;
  if (size <= kPdataScratchBytes) {
    buffer = reinterpret_cast<BYTE*>(ctx->work->scratch);
    std::memset(buffer, 0, size);  // a shorter value leaves zeros, never the last read's bytes
  } else if (!(buffer = heap = static_cast<BYTE*>(SysAllocZero(size)))) {
    return ReadStatus::kFailed;
  }
  ReadStatus status = ReadValue(printer, item, buffer, size, mode, session);
  if (status == ReadStatus::kLoaded) {
    TerminateText(buffer, size, type);
    std::memcpy(field, buffer, size);
  }
  SysFreeBlock(heap);
  return status;
}

// Whether ini key `key` exists in the item's section: a default no file line
// can produce tells a missing key from an empty value.
bool IniKeyExists(DrvContext* ctx, const ContextItem* item, const WCHAR* ini) {
  static const WCHAR kMissing[] = u"\x01\x02missing";
  const WCHAR* section = item->iniSection && item->iniSection[0] ? item->iniSection : ctx->work->printerSection;
  WCHAR value[16] = {};
  ProfGetString(section, item->key, kMissing, value, 16, ini);
  return std::memcmp(value, kMissing, sizeof(WCHAR) * 9) != 0;
}

ReadStatus LoadFromIni(DrvContext* ctx, ContextItem* item, const WCHAR* ini) {
  if (ProfLoadItem(ctx, item, ini, nullptr, nullptr)) return ReadStatus::kLoaded;
  return IniKeyExists(ctx, item, ini) ? ReadStatus::kFailed : ReadStatus::kAbsent;
}

int LoadPacked(HANDLE printer, DrvContext* ctx, ContextItem* first, int store, unsigned packedType,
               const WCHAR* packedName, WORD firstId, WORD lastId, const WCHAR* ini) {
  if (!ctx || !ctx->work || !first) return 0;
  const bool fromIni = store == 1 || store == 3;
  const WCHAR* key = first->key;
  const uint64_t descriptor = first->descriptor;
  auto packed = [&] {
    first->key = packedName;
    first->descriptor = ItemDescriptor(ItemSize(first), packedType, ItemSection(first));
  };
  auto restore = [&] {
    first->key = key;
    first->descriptor = descriptor;
  };
  packed();
  ReadStatus status = fromIni ? LoadFromIni(ctx, first, ini) : LoadFromPrinterData(printer, ctx, first, 0, nullptr);
  restore();
  // Only a store that has never held the packed value still keeps the old
  // per-item keys; rebuilding from them over a packed value of another
  // size would lose the administrator's locks.
  if (status == ReadStatus::kAbsent) {
    bool found = false;
    for (unsigned id = firstId; id <= lastId; ++id) {
      ContextItem* item = ItemFind(ctx, static_cast<WORD>(id));
      if (!item || !HasKey(item)) continue;
      if (fromIni)
        found |= ProfLoadItem(ctx, item, ini, nullptr, nullptr) == 1;
      else
        found |= LoadFromPrinterData(printer, ctx, item, 0, nullptr) == ReadStatus::kLoaded;
    }
    // A store that holds none of the old keys either has nothing to move:
    // the items keep their defaults, and the store is left as it is. A
    // write here would be tried again by every build of a queue the user
    // may not change.
    if (found) {
      packed();
      PdataSaveItem(printer, ctx, first, ini);
      restore();
    }
  }
  return 1;
}

}  // namespace

int PdataLoadItem(HANDLE printer, DrvContext* ctx, ContextItem* item, DWORD mode, ServerSyncState* session) {
  if (!item) return 0;
  if (!HasKey(item)) return 1;
  if (!ctx || !ctx->work) return 0;
  return LoadFromPrinterData(printer, ctx, item, mode, session) == ReadStatus::kLoaded;
}

int PdataLoadPacked(HANDLE printer, DrvContext* ctx, ContextItem* first, int store, unsigned packedType,
                    const WCHAR* packedName, WORD firstId, WORD lastId) {
  if (!ctx || !ctx->work || !first) return 0;
  WCHAR ini[kIniPathUnits];
  CopyIniPath(ctx, ini);
  return LoadPacked(printer, ctx, first, store, packedType, packedName, firstId, lastId, ini);
}

int PdataReadItemByName(HANDLE printer, DrvContext* ctx, ContextItem* item) {
  if (!ctx || !item) return 0;
  const WCHAR* name = ItemGetName(ctx, static_cast<WORD>(item->id));
  if (!name || !name[0]) return 0;
  const WCHAR* key = item->key;
  item->key = name;  // borrowed for this one read
  int result = PdataLoadItem(printer, ctx, item, 0, nullptr);
  item->key = key;
  return result;
}

int PdataLoadItems(HANDLE printer, DrvContext* ctx, int storageClass, DWORD mode, ServerSyncState* session) {
  if (!ctx || !ctx->work || !ctx->items) return 0;
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  if (!rows) return 0;
  SysAcquireSettingsMutex(ctx);
  WCHAR ini[kIniPathUnits];
  CopyIniPath(ctx, ini);
  const bool gate = IniGateOpen(ctx);
  const bool customMedia = SfileCustomMediaMode(ctx) != 0;
  // Printer data and the printer's ini section are read once for the pass;
  // an item of another section, or a store the view could not read, is
  // read on its own.
  // A pass of class 1 or 3 reads the ini alone: those classes never live in
  // printer data.
  const bool iniOnly = storageClass == 1 || storageClass == 3;
  StoreViews* views = StoreViewsOpen((mode & kPdataFromServer) || iniOnly ? nullptr : printer,
                                     gate ? ini : nullptr, ctx->work->printerSection);
  ContextItem* action = nullptr;
  int enablesCounted = 0;
  unsigned enableIndex = 0;
  const PdataByNameAnswers byName = (mode & kPdataByName)
                                        ? PdataAskByNameOnce(ctx, kFmEventLoadItemByName, mode, storageClass)
                                        : PdataByNameAnswers{};
  const WORD count = ctx->items->count;
  // Inlined in both loops below: a call per row would cost the whole-table
  // pass of every context build more than the sifting saves the merge.
  auto loadRow = [&](ContextItem* item) __attribute__((always_inline)) {
    const unsigned section = ItemSection(item);
    const uint64_t id = item->id;
    // The private header fields and flag bytes are the DEVMODE's own.
    if (id < 35 || (id >= 717 && id <= 742)) return;
    if (mode & kPdataByName) {
      if (!PdataMayGoByName(ctx, byName, kFmEventLoadItemByName, mode, item)) return;
      item->key = ItemGetName(ctx, static_cast<WORD>(id));
      item->storageKind = kStoreIni;
    }
    if (id >= 1200 && id <= 1247) {
      if (id <= 1215) {
        // The function enables come from the administrator's file below.
        if (section == 3 && TblIsFeatureBit(enableIndex)) ++enablesCounted;
        ++enableIndex;
      } else if (id >= 1232) {
        if (id == 1232) CtxDispatchCommand(ctx, kPdataCommandLocksLoaded);
      } else {
        ItemWriteValue(ctx, item, TblIsFeatureBit(static_cast<unsigned>(id - 1216)) ? 1 : 0);
      }
      return;
    }
    const uint64_t kind = item->storageKind;
    if (section == 1 || section == 3) {
      if (kind != kStoreIni || !gate) return;
      if (id >= 211 && id <= 226) {
        if (id == 211) action = item;
        return;
      }
      ProfLoadItem(ctx, item, ini, nullptr, nullptr);
      return;
    }
    if (kind == kStorePrinterData) {
      if (const PdataPackedGroup* g = PdataLockGroupOf(id)) {
        if (id == g->first) LoadPacked(printer, ctx, item, 2, g->type, g->name, g->first, g->last, ini);
        return;
      }
      if (customMedia && id >= 1537 && id <= 1585) {
        if (id == 1537) PdataLoadCustomMedia(printer, ctx);
        return;
      }
      PdataLoadItem(printer, ctx, item, mode, session);
    } else if (kind == kStoreIni && gate) {
      ProfLoadItem(ctx, item, ini, nullptr, nullptr);
    }
  };
  // A pass of one class looks at that class's items only. In the by-name
  // pass that means only they are asked about and given their names: an
  // item of another class keeps the store its own pass reads it from. A
  // by-name pass of every class names every item no module keeps.
  if (storageClass == -1) {
    for (WORD i = 0; i < count; ++i) loadRow(&rows[i]);
  } else if (storageClass >= 0 && storageClass <= 3) {
    // A one-class pass (the merge's) passes over most of the table: the rows
    // are sifted in a loop of their own, by the descriptor's section bits as
    // they are now (page setup gives a shared item another item's
    // descriptor, section included, so no list of a class's rows is kept).
    // Outside a by-name pass a row of class 1 or 3 that is neither in the ini
    // nor one of the function or lock rows (1200-1247) does nothing.
    constexpr uint64_t kSectionBits = uint64_t(0x3) << 30;
    const uint64_t wanted = uint64_t(storageClass) << 30;
    const bool iniRowsOnly = iniOnly && !(mode & kPdataByName);
    ContextItem* const end = rows + count;
    if (iniRowsOnly) {
      // The ini and function/lock rows are few: asking that first turns
      // most rows away on two loads, and those are passed over eight at a
      // time. Each row is still asked just before it would be loaded, so a
      // row an earlier load changed is taken as it is then.
      auto passes = [wanted](const ContextItem* r) {
        return (r->storageKind == kStoreIni || r->id - 1200 < 48) && (r->descriptor & kSectionBits) == wanted;
      };
      // Eight rows none of which is in the ini or a function/lock row: the
      // kinds are OR'ed (a kind equal to kStoreIni leaves its bit in the OR;
      // another kind that shares the bit only sends the rows to the test
      // one by one), and the ids are asked without a branch each.
      static_assert(kStoreIni == 2);
      auto quiet8 = [](const ContextItem* r) {
        const uint64_t kinds = r[0].storageKind | r[1].storageKind | r[2].storageKind | r[3].storageKind |
                               r[4].storageKind | r[5].storageKind | r[6].storageKind | r[7].storageKind;
        if (kinds & kStoreIni) return false;
        // The ids' low 16 bits side by side: a function/lock id keeps its
        // value there (another id that lands in the range only sends the
        // rows to the test one by one).
#if defined(__SSE2__)
        __m128i ids = _mm_setzero_si128();
        ids = _mm_insert_epi16(ids, static_cast<uint16_t>(r[0].id), 0);
        ids = _mm_insert_epi16(ids, static_cast<uint16_t>(r[1].id), 1);
        ids = _mm_insert_epi16(ids, static_cast<uint16_t>(r[2].id), 2);
        ids = _mm_insert_epi16(ids, static_cast<uint16_t>(r[3].id), 3);
        ids = _mm_insert_epi16(ids, static_cast<uint16_t>(r[4].id), 4);
        ids = _mm_insert_epi16(ids, static_cast<uint16_t>(r[5].id), 5);
        ids = _mm_insert_epi16(ids, static_cast<uint16_t>(r[6].id), 6);
        ids = _mm_insert_epi16(ids, static_cast<uint16_t>(r[7].id), 7);
        // id - 1200 (mod 2^16) less than 48: what is left above 47 is 0.
        const __m128i above = _mm_subs_epu16(_mm_sub_epi16(ids, _mm_set1_epi16(1200)), _mm_set1_epi16(47));
        return _mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())) == 0;
#else
        typedef uint16_t Ids __attribute__((vector_size(16)));
        typedef uint64_t Halves __attribute__((vector_size(16)));
        Ids ids = {};
        for (int i = 0; i < 8; ++i) ids[i] = static_cast<uint16_t>(r[i].id);
        const Halves near = reinterpret_cast<Halves>((ids - uint16_t(1200)) < uint16_t(48));
        return (near[0] | near[1]) == 0;
#endif
      };
      ContextItem* item = rows;
      while (item != end) {
        while (end - item >= 8 && quiet8(item)) item += 8;
        for (ContextItem* const stop = end - item >= 8 ? item + 8 : end; item != stop; ++item)
          if (passes(item)) loadRow(item);
      }
    } else {
      for (ContextItem* item = rows; item != end; ++item)
        if ((item->descriptor & kSectionBits) == wanted) loadRow(item);
    }
  }
  if (action) LoadPacked(printer, ctx, action, 1, 5, u"rdmAction", 211, 226, ini);
  StoreViewsClose(views);
  PdataPassEvent end{static_cast<uint64_t>(static_cast<int64_t>(storageClass)), mode};
  CtxBroadcastEvent(ctx, kFmEventLoadEnd, &end);
  if (ItemGetRaw(ctx, kItemLockDefaultBit, nullptr)) LockReadDefaultBlock(printer, ctx);
  if (enablesCounted) {
    LockLoadFunctionEnables(ctx);
    LockLoadUserSettingsSwitch(ctx);
  }
  SysReleaseSettingsMutex(ctx);
  return 1;
}

int PdataLoadClass(HANDLE printer, DrvContext* ctx, int storageClass, int mode) {
  // The merge's order tests follow this step.
  DmNoteStep("PdataLoadClass");
  return PdataLoadItems(printer, ctx, storageClass, static_cast<DWORD>(mode), nullptr);
}

int PdataLoadClasses(DrvContext* ctx, int which) {
  if (!ctx) return 0;
  HANDLE printer = ctx->printer;
  switch (which) {
    case -1:
      PdataLoadItems(printer, ctx, -1, 0, nullptr);
      FtblLoadAll(printer, ctx);
      break;
    case 1:
      // One take of the settings mutex for both classes: the second load
      // reads what the first one saw, without a second wait and a second
      // look at whether the files changed.
      SysAcquireSettingsMutex(ctx);
      PdataLoadItems(printer, ctx, 3, 0, nullptr);
      PdataLoadItems(printer, ctx, 1, 0, nullptr);
      SysReleaseSettingsMutex(ctx);
      break;
    case 2:
      PdataLoadItems(printer, ctx, 2, 0, nullptr);
      FtblLoadAll(printer, ctx);
      break;
    default:
      break;
  }
  return 1;
}

namespace {

// The load of every class and the font tables; `handOver` also stores the
// waiting device-query results (the graphics library has no device query).
int loadAll(DrvContext* ctx, bool handOver) {
  if (!ctx || !ctx->work) return 0;
  PdataLoadClasses(ctx, -1);
  // Results of a device query that could not be stored wait in the shared
  // state ini; a caller who may write printer data stores them for everyone.
  // The state moves whole: the settings, then the flag and the flag byte;
  // the section goes only when every write landed, or the results would be
  // lost with it. The settings mutex is held from the merge to the delete
  // (the flag asked again under it): a query of another process saving
  // newer results in between would lose them with the section.
  if (handOver && CtxGetServerClientMode(ctx) != 1 && BidiSharedIniFlagSet(ctx)) {
    SysAcquireSettingsMutex(ctx);
    if (BidiSharedIniFlagSet(ctx)) {
      BidiMergeSharedIni(ctx);
      if (BidiProbeWriteAccess(ctx)) {
        PdataSaveClass(ctx->printer, ctx, 2, kPdataForce | kPdataPrinterSide);
        const bool stored = PdataGetFailedWrites(ctx, nullptr, 0) == 0 && BidiPrinterFlagPut(ctx->printer, 1) &&
                            BidiPrinterFuncPut(ctx->printer, static_cast<BYTE>(CtxGetBidiFunc(ctx)));
        if (stored) BidiClearSharedIni(ctx);
      }
    }
    SysReleaseSettingsMutex(ctx);
  }
  return 1;
}

}  // namespace

int PdataLoadAll(DrvContext* ctx) { return loadAll(ctx, true); }

int GrPdataLoadAll(DrvContext* ctx) { return loadAll(ctx, false); }
