// The read sets of the bidirectional query: what the driver asks an open
// query for, and how each answer becomes a setting. Every answer comes from
// outside the system: sizes, counts and texts are bounded by the bytes the
// library actually returned before any of them is used.
#include <cstring>

#include "device/bidi_query.h"
#include "device/report_codes.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "device/bidi_install_state.h"
#include "storage/font_tables.h"
#include "storage/storage_classes.h"

namespace {

// Items the read sets set.
enum : WORD {
  kItemMediaType = 54,
  kItemCustomMediaNum = 1537,  // wdmCustomMediaDataNum
  kItemCustomQuot1 = 1538,     // wdmCustomMedia1Quot ...
  kItemCustomName1 = 1554,     // wdmCustomMedia1Name ...
  kItemCustomCharSet1 = 1570,  // wdmMedia1NameCharSet ...
  kItemPrinterMemory = 10012,
  kItemMemoryType = 10013,
  kItemSourceOptions = 10014,   // 32 items to 10045
  kItemOutputOptions = 10046,   // 64 items to 10109
  kItemTrayField0 = 10111,      // 32 items, then rdmTrayOrient0 .. 31
  kItemTrayLock0 = 10239,
  kItemSystemVersion = 10271,
  kItemEmulationVersion = 10272,
  kItemOther = 10274,
  kItemCoverDefTray = 10276,
  kItemMpDefTray = 10277,
  kItemChapterSep1 = 10285,
  kItemReverseCoverDefTray = 10288,
  kItemOutputOptions3 = 10290,  // 64 items to 10353
};

constexpr int kCustomMediaSlots = 16;
constexpr DWORD kCustomNameBytes = 257;  // a name and its terminator
constexpr int kCoverTrayCode = 3;        // the tray when no candidate is reported

// One item of slot 6, read whole: the size call, then the read into a
// buffer of at least `minimum` bytes.
struct Answer {
  BYTE* data = nullptr;
  DWORD bytes = 0;     // what the library says it returned, within the buffer
  DWORD capacity = 0;  // the buffer's size
  INT result = 0;      // the read's answer
  Answer() = default;
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  ~Answer() { SysFreeBlock(data); }
  // The i32 entries the answer holds, at most `count` (mend: never past the
  // returned bytes).
  DWORD entries(DWORD count) const { return count < bytes / 4 ? count : bytes / 4; }
  int32_t at(DWORD i) const {
    int32_t v;
    std::memcpy(&v, data + 4 * size_t(i), 4);
    return v;
  }
};

enum class Read { Done, Nothing, Failed };

// Reads item `item` of the query into `a`. Nothing: the printer reports no
// bytes (needed size 0). Failed: the needed size is beyond the bound, grew
// before the read, memory ran out, or the read answered -1.
// The read after a size call that answered `needed`.
Read readSized(const BidiOps* ops, HANDLE query, DWORD item, DWORD needed, DWORD minimum, Answer& a) {
  if (needed == 0) return Read::Nothing;
  if (needed > kBidiMaxAnswerBytes) return Read::Failed;
  a.capacity = needed > minimum ? needed : minimum;
  a.data = static_cast<BYTE*>(SysAllocZero(a.capacity));
  if (!a.data) return Read::Failed;
  DWORD returned = 0;
  a.result = ops->getItem(query, item, a.data, a.capacity, &returned);
  if (a.result == -1 || returned > a.capacity) return Read::Failed;
  a.bytes = returned;
  return Read::Done;
}

Read readItem(const BidiOps* ops, HANDLE query, DWORD item, DWORD minimum, Answer& a) {
  DWORD needed = 0;
  ops->getItem(query, item, nullptr, 0, &needed);
  return readSized(ops, query, item, needed, minimum, a);
}

DWORD entryCount(const Answer& a) { return a.result > 0 ? a.entries(static_cast<DWORD>(a.result)) : 0; }

// Stores a byte string answer into an ANSI item cut to the item's size, its
// terminator inside.
void storeBytes(DrvContext* ctx, WORD id, const BYTE* bytes, DWORD length) {
  ContextItem* item = ItemFind(ctx, id);
  if (!item) return;
  char text[300] = {};
  const DWORD size = ItemSize(item) < sizeof text ? ItemSize(item) : sizeof text;
  DWORD n = 0;
  while (n < length && n + 1 < size && bytes[n]) ++n;
  std::memcpy(text, bytes, n);
  ItemWriteValue(ctx, item, reinterpret_cast<uintptr_t>(text));
}

int raise(DrvContext* ctx, DWORD code, void* param) { return CtxBroadcastEvent(ctx, code, param); }

// ---- Trays ---------------------------------------------------------------------

int readTrays(const BidiOps* ops, HANDLE query, DrvContext* ctx) {
  FmRecord<kFmEventOptionQueryStart> detailsParam{};
  raise(ctx, kFmEventOptionQueryStart, &detailsParam);
  const bool details = static_cast<DWORD>(detailsParam.answer) != 0;
  const bool batch = SetupHasBatchInstRst(ctx) != 0;

  Answer trays, papers, media, attributes;
  Read r = readItem(ops, query, 1, 0, trays);
  if (r != Read::Done) return r == Read::Nothing ? 1 : 0;
  const DWORD count = entryCount(trays);
  DWORD nPapers = 0, nMedia = 0, nAttributes = 0;
  int32_t* cover = nullptr;
  if (details) {
    for (auto [item, answer] : {std::pair<DWORD, Answer*>{20, &papers}, {21, &media}, {23, &attributes}}) {
      r = readItem(ops, query, item, 0, *answer);
      if (r != Read::Done) return r == Read::Nothing ? 1 : 0;
    }
    // Parallel arrays shorter than the tray list give code 0 to the trays
    // past their end.
    nPapers = papers.entries(count);
    nMedia = media.entries(count);
    nAttributes = attributes.entries(count);
  }
  // Three candidate lists (cover, MP, reverse cover), one entry per tray.
  cover = static_cast<int32_t*>(SysAllocZero(sizeof(int32_t) * 3 * (count ? count : 1)));
  if (!cover) return 0;
  int32_t* mp = cover + count;
  int32_t* reverse = mp + count;
  if (details && !batch) raise(ctx, kFmEventTrayPassStart, nullptr);

  DWORD masks[3] = {};
  BYTE flags = 0;
  ContextItem* mediaType = ItemFind(ctx, kItemMediaType);
  for (DWORD i = 0; i < count; ++i) {
    const int32_t code = trays.at(i);
    if (WORD present = BidiTrayCodeToPresentItem(code)) ItemSetRaw(ctx, present, 1);
    if (!details) continue;
    const int32_t paperCode = i < nPapers ? papers.at(i) : 0;
    const int32_t mediaCode = i < nMedia ? media.at(i) : 0;
    const DWORD attr = i < nAttributes ? static_cast<DWORD>(attributes.at(i)) : 0;

    WORD orientation = 0;
    WORD paper = BidiPaperCodeToValue(paperCode, &orientation);
    if (WORD id = BidiTrayCodeToPaperItem(code)) {
      if (paper && !ItemIsListedValue(ctx, ItemFind(ctx, id), paper)) paper = 0;
      ItemSetRaw(ctx, id, paper);
    }
    if (WORD id = BidiTrayCodeToOrientItem(code)) ItemSetRaw(ctx, id, orientation);
    WORD mediaValue = BidiMediaCodeToValue(mediaCode);
    if (mediaValue && !ItemIsListedValue(ctx, mediaType, mediaValue)) mediaValue = 0;
    if (mediaValue == 0 && !TblIsFeatureBit(13)) mediaValue = 1;
    if (WORD id = BidiTrayCodeToMediaItem(code)) ItemSetRaw(ctx, id, mediaValue);
    const WORD lock = BidiTrayCodeToLockItem(code);
    if (lock) ItemSetRaw(ctx, lock, attr & 1);
    if (batch) continue;
    for (DWORD kind = 1; kind <= 3; ++kind) {
      FmRecord<kFmEventTrayChapterKinds> e{attr, kind, 0};
      raise(ctx, kFmEventTrayChapterKinds, &e);
      if (static_cast<WORD>(e.answer) && lock) masks[kind - 1] |= DWORD(1) << (lock - kItemTrayLock0);
    }
    cover[i] = attr & 0x4 ? code : 0;
    mp[i] = attr & 0x8 ? code : 0;
    reverse[i] = attr & 0x200 ? code : 0;
    FmRecord<kFmEventTrayChapterKinds> e{attr, 0, 0};
    raise(ctx, kFmEventTrayChapterKinds, &e);
    if (static_cast<WORD>(e.answer)) {
      FmRecord<kFmEventTrayReported> f{attr, BidiTrayCodeToValue(code), &flags};
      raise(ctx, kFmEventTrayReported, &f);
    }
  }
  if (details) {
    if (!batch) {
      auto pick = [&](const int32_t* list) {
        WORD best = BidiPickPreferredTray(list, count);
        return BidiTrayCodeToValue(best ? best : kCoverTrayCode);
      };
      ItemSetRaw(ctx, kItemCoverDefTray, pick(cover));
      ItemSetRaw(ctx, kItemMpDefTray, pick(mp));
      ItemSetRaw(ctx, kItemReverseCoverDefTray, pick(reverse));
      auto any = [&](const int32_t* list) {
        for (DWORD i = 0; i < count; ++i)
          if (list[i]) return true;
        return false;
      };
      if (any(cover)) flags |= 0x1;
      if (any(mp)) flags |= 0x2;
      if (any(reverse)) flags |= 0x40;
      if (masks[0]) flags |= 0x4;
      if (masks[1]) flags |= 0x8;
      if (masks[2]) flags |= 0x10;
      for (int k = 0; k < 3; ++k) ItemSetRaw(ctx, WORD(kItemChapterSep1 + k), masks[k]);
    }
    CtxSetBidiFunc(ctx, batch ? 0 : flags);
  }
  SysFreeBlock(cover);
  return 1;
}

// ---- Options, memory, system version ------------------------------------------------

int readOptions(const BidiOps* ops, HANDLE query, DrvContext* ctx) {
  Answer a;
  Read r = readItem(ops, query, 2, 0, a);
  if (r != Read::Done) return r == Read::Nothing ? 1 : 0;
  DWORD finisher = 0;
  const DWORD n = entryCount(a);
  for (DWORD i = 0; i < n; ++i) {
    const int32_t code = a.at(i);
    if (WORD item = BidiOptionCodeToItem(code)) ItemSetRaw(ctx, item, 1);
    for (const DWORD* f = BidiFinisherCodes(); *f; ++f)
      if (static_cast<int32_t>(*f) == code) finisher = *f;
  }
  ItemApplyFinisherPunch(finisher, ctx);
  return 1;
}

int readMemory(const BidiOps* ops, HANDLE query, DrvContext* ctx) {
  DWORD needed = 0;
  ops->getItem(query, 11, nullptr, 0, &needed);
  // An answer of fewer than 4 bytes holds no size.
  if (needed <= 3) return 1;
  Answer a;
  Read r = readSized(ops, query, 11, needed, 4, a);
  if (r != Read::Done) return r == Read::Nothing ? 1 : 0;
  if (a.bytes < 4) return 1;
  ItemSetRaw(ctx, kItemPrinterMemory, static_cast<DWORD>(a.at(0)) >> 10);
  return 1;
}

int readSystemVersion(const BidiOps* ops, HANDLE query, DrvContext* ctx) {
  Answer a;
  Read r = readItem(ops, query, 8, 16, a);
  if (r != Read::Done) return r == Read::Nothing ? 1 : 0;
  if (a.result != 0) storeBytes(ctx, kItemSystemVersion, a.data, a.bytes);
  return 1;
}

// ---- Custom media ------------------------------------------------------------------

int readCustomMedia(const BidiOps* ops, HANDLE query, DrvContext* ctx) {
  PdataResetCustomMedia(ctx);
  Answer head;
  Read r = readItem(ops, query, 80, 0, head);
  if (r != Read::Done) return r == Read::Nothing ? 1 : 0;
  if (head.result <= 0) return 1;
  const DWORD count = static_cast<DWORD>(head.result);
  Answer codes, names, charsets;
  r = readItem(ops, query, 81, 0, codes);
  if (r != Read::Done) return r == Read::Nothing ? 1 : 0;
  // Room for every name at its longest; the count is the printer's, so the
  // bound of the answer applies to it too.
  const uint64_t nameRoom = uint64_t(count) * kCustomNameBytes;
  r = readItem(ops, query, 82, nameRoom > kBidiMaxAnswerBytes ? kBidiMaxAnswerBytes : DWORD(nameRoom), names);
  if (r != Read::Done) return r == Read::Nothing ? 1 : 0;
  r = readItem(ops, query, 83, 0, charsets);
  if (r != Read::Done) return r == Read::Nothing ? 1 : 0;
  ItemSet(ctx, kItemCustomMediaNum, count);
  ContextItem* mediaType = ItemFind(ctx, kItemMediaType);
  const DWORD nCodes = codes.entries(count), nCharsets = charsets.entries(count);
  DWORD at = 0;  // the next name's first byte; never past the returned bytes
  for (DWORD n = 0; n < count && n < DWORD(kCustomMediaSlots); ++n) {
    WORD value = BidiMediaCodeToValue(n < nCodes ? codes.at(n) : 0);
    if (value && !ItemIsListedValue(ctx, mediaType, value)) value = 0;
    ItemSetRaw(ctx, WORD(kItemCustomQuot1 + n), value ? value : 1);
    DWORD length = 0;
    while (at + length < names.bytes && names.data[at + length]) ++length;
    storeBytes(ctx, WORD(kItemCustomName1 + n), names.data + at, length);
    at += length + 1;
    if (at > names.bytes) at = names.bytes;
    ItemSetRaw(ctx, WORD(kItemCustomCharSet1 + n), n < nCharsets ? static_cast<DWORD>(charsets.at(n)) : 0);
  }
  return 1;
}

bool customMediaMode(DrvContext* ctx) {
  return TblIsSwitchOn(ctx, 5, nullptr) && TblIsFeatureBit(12) && TblIsFeatureBit(11) && CtxHasModelFlag(ctx, 1);
}

// ---- Category items ----------------------------------------------------------------

// The category item's size call: answered when it succeeds or says "access
// denied"; the needed size, 0 when not answered.
DWORD categorySize(const BidiOps* ops, HANDLE category, DWORD item) {
  DWORD needed = 0;
  BOOL ok = ops->getCategoryItem(category, kBidiCategory, item, nullptr, 0, &needed);
  if (!ok && BidiLastError(ops) != kBidiErrorSizeAnswered) return 0;
  return needed;
}

// Reads a byte-string category item into `id` (buffer of at least `minimum`).
// Returns false when the size call was not answered with a size (the
// category step ends there).
bool readCategoryText(const BidiOps* ops, HANDLE category, DWORD item, DWORD minimum, WORD id, DrvContext* ctx) {
  const DWORD needed = categorySize(ops, category, item);
  if (needed == 0) return false;
  if (needed > kBidiMaxAnswerBytes) return true;
  const DWORD capacity = needed > minimum ? needed : minimum;
  BYTE* buffer = static_cast<BYTE*>(SysAllocZero(capacity));
  if (!buffer) return true;
  DWORD returned = 0;
  if (ops->getCategoryItem(category, kBidiCategory, item, buffer, capacity, &returned))
    storeBytes(ctx, id, buffer, capacity);
  SysFreeBlock(buffer);
  return true;
}

BidiFailedSlotHook g_failedSlotHook = nullptr;

// Opens category 15; a failure reaches the failed-slot hook, and one whose
// last error is 102 still counts as open.
bool openCategory(const BidiOps* ops, HANDLE device, HANDLE* category, DrvContext* ctx) {
  *category = nullptr;
  if (ops->openCategory(device, category, kBidiCategory, 1)) return true;
  if (g_failedSlotHook) g_failedSlotHook(ctx, ops);
  return BidiLastError(ops) == kBidiErrorAlreadyOpen;
}
}  // namespace

void BidiSetFailedSlotHook(BidiFailedSlotHook hook) { g_failedSlotHook = hook; }
void BidiNoteFailedSlot(DrvContext* ctx, const BidiOps* ops) {
  if (g_failedSlotHook) g_failedSlotHook(ctx, ops);
}

DWORD BidiLastError(const BidiOps*) { return GetLastError(); }

int BidiReadSystemItems(const BidiOps* ops, HANDLE device, DrvContext* ctx) {
  HANDLE category = nullptr;
  if (!openCategory(ops, device, &category, ctx)) return 0;
  DWORD value = 0, needed = 0;
  if (ops->getCategoryItem(category, kBidiCategory, 258, &value, sizeof value, &needed)) {
    if (needed == 0) {
      ItemSetRaw(ctx, kItemMemoryType, 1);
      return 1;
    }
    ItemSetRaw(ctx, kItemMemoryType, value == 2 ? 0 : 1);
  }
  if (!readCategoryText(ops, category, 2, 16, kItemEmulationVersion, ctx)) return 1;
  readCategoryText(ops, category, 259, 33, kItemOther, ctx);
  return 1;
}

int BidiReadEmulationVersion(const BidiOps* ops, HANDLE device, DrvContext* ctx) {
  HANDLE category = nullptr;
  if (!openCategory(ops, device, &category, ctx)) return 0;
  readCategoryText(ops, category, 2, 16, kItemEmulationVersion, ctx);
  return 1;
}

// The full read set goes on whether or not the category answered.
int BidiReadCategoryItems(const BidiOps* ops, HANDLE device, HANDLE, DrvContext* ctx) {
  BidiReadSystemItems(ops, device, ctx);
  return 1;
}

int BidiReadVersionSet(const BidiOps* ops, HANDLE device, HANDLE query, DrvContext* ctx) {
  Answer a;
  Read r = readItem(ops, query, 8, 16, a);
  if (r == Read::Failed) return 0;
  if (r == Read::Done && a.result != 0) storeBytes(ctx, kItemSystemVersion, a.data, a.bytes);
  BidiReadEmulationVersion(ops, device, ctx);
  return 1;
}

int BidiReadFullSet(const BidiOps* ops, HANDLE device, HANDLE query, DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return 0;
  const size_t base = DmSectionBase(ctx->devmode, 2);
  if (base == 0 || base + kDmSection2Size > kDmBufferSize) return 0;
  BYTE* section = ctx->devmode->bytes + base;
  BYTE* scratch = static_cast<BYTE*>(SysAllocUnfilled(kDmSection2Size));
  if (!scratch) return 0;
  std::memcpy(scratch, section, kDmSection2Size);

  // Value sets 6, 7 and 8: what the printer does not report is not there.
  for (WORD id = kItemSourceOptions; id < kItemSourceOptions + 32; ++id) ItemSetRaw(ctx, id, 0);
  for (WORD id = kItemOutputOptions; id < kItemOutputOptions + 64; ++id) ItemSetRaw(ctx, id, 0);
  for (WORD id = kItemOutputOptions3; id < kItemOutputOptions3 + 64; ++id) ItemSetRaw(ctx, id, 0);
  for (WORD id = kItemTrayField0; id < kItemTrayField0 + 64; ++id) ItemSetRaw(ctx, id, 0);

  int ok = readTrays(ops, query, ctx) && readOptions(ops, query, ctx) && readMemory(ops, query, ctx) &&
           readSystemVersion(ops, query, ctx);
  if (ok && customMediaMode(ctx)) ok = readCustomMedia(ops, query, ctx);
  if (ok) {
    raise(ctx, kFmEventOptionQueryDone, nullptr);
    BidiReadCategoryItems(ops, device, query, ctx);
    PdataSaveClass(ctx->printer, ctx, 2, kPdataPrinterSide);
  } else {
    // No partial answer stays: the clearing above is undone with the rest.
    std::memcpy(section, scratch, kDmSection2Size);
  }
  SysFreeBlock(scratch);
  return ok;
}
