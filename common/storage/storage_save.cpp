// The save side of the storage classes: the class save pass with its
// unchanged-value skip, the save entry points, one item by class and kind,
// the packed groups, and the note of the writes that failed.
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "settings/ctx_services.h"
#include "settings/devmode_fonts.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/data_folders_text.h"
#include "storage/font_tables.h"
#include "storage/settings_file.h"
#include "storage/profile.h"
#include "storage/storage_classes.h"

namespace {

constexpr WORD kItemServerLogCode = 10001;  // rdmServerLogCode
constexpr size_t kIniPathUnits = 260;
constexpr size_t kNoteRows = sizeof(WorkRecord::failedWrites) * 8;


void CopyIniPath(DrvContext* ctx, WCHAR* out) {
  SfileCopyText(out, SfileGetPrinterIniPath(ctx), kIniPathUnits);
}

// The row index of item `id` in the context's table; -1 when absent or
// beyond the note's bits.
long RowOf(DrvContext* ctx, WORD id) {
  ContextItem* item = ItemFind(ctx, id);
  ContextItem* rows = ctx->items ? TableRows<ContextItem>(ctx->items) : nullptr;
  if (!item || !rows) return -1;
  long row = static_cast<long>(item - rows);
  return row >= 0 && static_cast<size_t>(row) < kNoteRows ? row : -1;
}

// Whether the failed-write note holds no bit (read a word at a time).
static_assert(sizeof(WorkRecord::failedWrites) % sizeof(uint64_t) == 0);
bool NoteEmpty(const BYTE* note) {
  uint64_t any = 0;
  for (size_t at = 0; at < sizeof(WorkRecord::failedWrites); at += sizeof any) {
    uint64_t word;
    std::memcpy(&word, note + at, sizeof word);
    any |= word;
  }
  return any == 0;
}

void NoteRow(DrvContext* ctx, size_t row, int ok) {
  if (row >= kNoteRows) return;
  BYTE& byte = ctx->work->failedWrites[row / 8];
  const BYTE bit = static_cast<BYTE>(1u << (row % 8));
  byte = ok ? static_cast<BYTE>(byte & ~bit) : static_cast<BYTE>(byte | bit);
}

// Records the outcome of one item's write: a failure is noted, a success
// forgets an earlier failure.
void NoteWrite(DrvContext* ctx, WORD firstId, WORD lastId, int ok) {
  for (unsigned id = firstId; id <= lastId; ++id) {
    long row = RowOf(ctx, static_cast<WORD>(id));
    if (row >= 0) NoteRow(ctx, static_cast<size_t>(row), ok);
  }
}

// Equal to the baseline: bit items by their bit, the rest over their size.
bool Unchanged(DrvContext* ctx, const ContextItem* item) {
  if (ItemIsBitType(ItemType(item))) return ItemReadValue(ctx, item) == ItemReadSavedValue(ctx, item);
  const BYTE* now = ItemFieldPtr(ctx, item);
  const BYTE* saved = ItemSavedFieldPtr(ctx, item);
  return now && saved && std::memcmp(now, saved, ItemSize(item)) == 0;
}

// A packed group is unchanged when its whole word is.
bool GroupUnchanged(DrvContext* ctx, const ContextItem* first) {
  const BYTE* now = ItemFieldPtr(ctx, first);
  const BYTE* saved = ItemSavedFieldPtr(ctx, first);
  return now && saved && std::memcmp(now, saved, ItemSize(first)) == 0;
}

int SavePacked(HANDLE printer, DrvContext* ctx, ContextItem* first, unsigned packedType, const WCHAR* packedName,
               const WCHAR* ini) {
  const WCHAR* key = first->key;
  const uint64_t descriptor = first->descriptor;
  first->key = packedName;
  first->descriptor = ItemDescriptor(ItemSize(first), packedType, ItemSection(first));
  int result = PdataSaveItem(printer, ctx, first, ini);
  first->key = key;
  first->descriptor = descriptor;
  return result;
}

}  // namespace

PdataByNameAnswers PdataAskByNameOnce(DrvContext* ctx, DWORD event, uint64_t mode, int storageClass) {
  PdataByNameAnswers answers{false, 0, 0xFFFF};
  ModuleList* list = ctx && ctx->work ? ctx->work->modules : nullptr;
  if (!list || !list->modules || list->count <= 0) return answers;
  for (int32_t i = 0; i < list->count; ++i) {
    const FeatureModule& m = list->modules[i];
    // A hook whose take mask lacks the event never answers it.
    if (!m.event || !(FmEventTakes(m.event) & FmTakeBit(event))) continue;
    PdataByNameQuery query{event, mode, storageClass, kPdataByNameAsk, 0, 0};
    m.event(ctx, kPdataEventByNameQuery, &query, m.state);
    if (query.reply == kPdataByNameSilent) continue;
    if (query.reply != kPdataByNameRange) return PdataByNameAnswers{true, 0, 0};
    // An item one module leaves alone ends the ask there: only the items
    // every range lets through go by name.
    if (query.first > answers.first) answers.first = query.first;
    if (query.last < answers.last) answers.last = query.last;
  }
  return answers;
}

bool PdataMayGoByName(DrvContext* ctx, const PdataByNameAnswers& answers, DWORD event, uint64_t mode,
                      ContextItem* item) {
  if (!answers.perItem) return item->id >= answers.first && item->id <= answers.last;
  PdataItemEvent asked{mode, item, 0};
  CtxBroadcastEvent(ctx, event, &asked);
  return asked.answer != 1;
}

int PdataSaveItem(HANDLE printer, DrvContext* ctx, ContextItem* item, const WCHAR* ini) {
  if (!ctx || !item) return 0;
  const unsigned section = ItemSection(item);
  if ((section == 0 || section == 2) && item->storageKind == kStorePrinterData) {
    if (DmVarTableIndex(static_cast<unsigned>(item->id)) >= 0) return 1;  // the font-table routines store these
    return PdataWriteItem(printer, ctx, item);
  }
  if (item->storageKind == kStoreIni) {
    WCHAR own[kIniPathUnits];
    if (!ini) {
      CopyIniPath(ctx, own);
      ini = own;
    }
    return ProfSaveItem(printer, ctx, item, ini, nullptr, nullptr);
  }
  return 1;
}

int PdataSavePacked(HANDLE printer, DrvContext* ctx, ContextItem* first, int store, unsigned packedType,
                    const WCHAR* packedName) {
  (void)store;
  if (!ctx || !first) return 0;
  SavePacked(printer, ctx, first, packedType, packedName, nullptr);
  return 1;
}

namespace {

// The rows of one class, gathered by one walk of the table for passes that
// run back to back (the document commit runs three). Built per commit, so it
// never outlives the table it indexes.
struct ClassRows {
  const WORD* rows = nullptr;  // ascending row indexes
  size_t count = 0;
  // Rows left out of `rows` because the pass would only note them as
  // written (their storage is neither the ini nor a packed word); those
  // noted as failed when gathered have the note cleared by the pass.
  std::vector<WORD> quiet;
  const WCHAR* ini = nullptr;  // the per-printer ini, when the caller has it
  // The class's whole list, for the chapter's by-name pass: it may move any
  // of the class's items to the ini.
  const ClassRows* byName = nullptr;
};

int SaveClassPass(HANDLE printer, DrvContext* ctx, int storageClass, DWORD flags, const ClassRows* own);

// Whether a plain pass does more for the row than note it as written: an
// ini item, a packed word, the action word, or an item the pass skips.
// Inlined into both walks of the commit's gather: a call per row costs more
// than the test.
[[gnu::always_inline]] inline bool ActsInPlainPass(const ContextItem* item) {
  if (item->storageKind == kStoreIni) return true;
  // The walk asks this of every row of two classes: the action range is one
  // unsigned comparison, and the other ranges all lie at 10002 and above,
  // where few rows are.
  const uint64_t id = item->id;
  if (id - 211 <= 226 - 211) return true;
  return id >= 10002 && (id <= 10009 || PdataLockGroupOf(id));
}
static_assert(kPdataLockGroups[0].first > 10009);

// ItemSection is 1 or 3, the two classes of the document commit: both have
// the low bit of the descriptor's section field set.
constexpr uint64_t kSectionLowBit = uint64_t{1} << 30;
constexpr uint64_t kSectionHighBit = uint64_t{1} << 31;
static_assert(ItemDescriptor(0, 0, 1) == kSectionLowBit && ItemDescriptor(0, 0, 3) == (kSectionLowBit | kSectionHighBit));

}  // namespace

int PdataSaveClass(HANDLE printer, DrvContext* ctx, int storageClass, DWORD flags) {
  return SaveClassPass(printer, ctx, storageClass, flags, nullptr);
}

namespace {

int SaveClassPass(HANDLE printer, DrvContext* ctx, int storageClass, DWORD flags, const ClassRows* own) {
  if (!ctx || !ctx->work || !ctx->items) return 0;
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  if (!rows) return 0;
  SysAcquireSettingsMutex(ctx);
  const bool force = (flags & kPdataForce) != 0;
  const DWORD f = flags & ~kPdataForce;
  WCHAR ownIni[kIniPathUnits];
  const WCHAR* ini = own && own->ini ? own->ini : ownIni;
  if (ini == ownIni) CopyIniPath(ctx, ownIni);
  const bool skipUnchanged = storageClass == 2 && ctx->work->buildMode == 0 && ctx->work->baseline && !force;
  const bool customMedia = SfileCustomMediaMode(ctx) != 0;
  const bool keepLogCodes = SysIsPrinterConnection(ctx) && ItemGetRaw(ctx, kItemServerLogCode, nullptr) == 0;
  ContextItem* action = nullptr;
  const PdataByNameAnswers byName =
      f == kPdataByName ? PdataAskByNameOnce(ctx, kFmEventSaveItemByName, f, storageClass) : PdataByNameAnswers{};
  // The pass touches its own class's items only, so the others are skipped
  // first. In the by-name pass that means only they are asked about and
  // given their names: an item of another class keeps the store it is saved
  // to by its own pass.
  if (own)
    for (WORD i : own->quiet) NoteRow(ctx, i, 1);
  const WORD* order = own ? own->rows : nullptr;
  size_t count = own ? own->count : ctx->items->count;
  // A range answer lets most of the class pass by on its id alone: a tight
  // walk of the list keeps the rows in range (the usual answer names a few
  // dozen), and the pass visits only those. More than fit here, and the
  // pass walks the whole list, testing the range per row below.
  const bool byRange = f == kPdataByName && !byName.perItem;
  WORD inRange[256];
  if (byRange && order) {
    size_t kept = 0;
    bool fits = true;
    if (byName.first <= byName.last) {
      const uint64_t width = byName.last - byName.first;
      for (size_t n = 0; n < count && fits; ++n) {
        const WORD i = order[n];
        if (rows[i].id - byName.first > width) continue;
        if (kept < sizeof inRange / sizeof inRange[0])
          inRange[kept++] = i;
        else
          fits = false;
      }
    }
    if (fits) {
      order = inRange;
      count = kept;
    }
  }
  for (size_t n = 0; n < count; ++n) {
    const WORD i = order ? order[n] : static_cast<WORD>(n);
    ContextItem* item = &rows[i];
    const uint64_t id = item->id;
    if (byRange && (id < byName.first || id > byName.last)) continue;
    if (storageClass < 0 || ItemSection(item) != static_cast<unsigned>(storageClass)) continue;
    if ((f & kPdataCustomFuncs) && (id < 1504 || id > 1535)) continue;
    if ((f & kPdataPrinterSide) && !SfileFilterPrinterSide(static_cast<WORD>(id))) continue;
    if (f == kPdataByName) {
      if (!PdataMayGoByName(ctx, byName, kFmEventSaveItemByName, f, item)) continue;
      item->key = ItemGetName(ctx, static_cast<WORD>(id));
      item->storageKind = kStoreIni;
    }
    if (id >= 10004 && id <= 10009) continue;
    // A secret is never stored by a class, whatever key a module gave it.
    if (SfileIsSecretItem(static_cast<WORD>(id))) continue;
    if (const PdataPackedGroup* g = PdataLockGroupOf(id)) {
      // The whole word is compared, so an unchanged sheet writes nothing.
      if (id == g->first && !(skipUnchanged && GroupUnchanged(ctx, item)))
        NoteWrite(ctx, g->first, g->last, SavePacked(printer, ctx, item, g->type, g->name, ini));
      continue;
    }
    if ((id == 10002 || id == 10003) && keepLogCodes) continue;
    if (skipUnchanged && Unchanged(ctx, item)) continue;
    if (id >= 211 && id <= 226) {
      if (id == 211) action = item;
      continue;
    }
    NoteRow(ctx, i, PdataSaveItem(printer, ctx, item, ini));
  }
  if (action) NoteWrite(ctx, 211, 226, SavePacked(printer, ctx, action, 5, u"rdmAction", ini));
  if ((f & kPdataPrinterSide) && customMedia) NoteWrite(ctx, 1537, 1585, PdataSaveCustomMedia(printer, ctx));
  PdataPassEvent end{static_cast<uint64_t>(static_cast<int64_t>(storageClass)), f};
  CtxBroadcastEvent(ctx, kFmEventSaveEnd, &end);
  SysReleaseSettingsMutex(ctx);
  // The chapter settings are kept under their item names as well.
  if (storageClass == 3 && f == 0) SaveClassPass(printer, ctx, 3, kPdataByName, own ? own->byName : nullptr);
  return 1;
}

}  // namespace

int PdataSaveDocumentClasses(HANDLE printer, DrvContext* ctx) {
  if (!ctx) return 0;
  // The document classes live in the per-printer ini: their keys are
  // written as one replacement of it, not one each.
  // One take of the settings mutex covers both classes and the file's
  // replacement: the classes' own takes nest inside it.
  SysAcquireSettingsMutex(ctx);
  WCHAR ini[kIniPathUnits];
  CopyIniPath(ctx, ini);
  // A key still holding the value this process last wrote to it is not
  // written again: a sheet closed with OK and no change writes no line.
  ProfKeptLines kept(sfile_text::IsAbsolute(ini) ? ini : nullptr);
  ProfHeldWrites held(sfile_text::IsAbsolute(ini) ? ini : nullptr);
  ClassRows chapter, chapterByName, document;
  chapter.ini = chapterByName.ini = document.ini = ini;
  chapter.byName = &chapterByName;
  // The three lists share one block with room for every row in each, left
  // unfilled: each list's entries are written before they are read.
  std::unique_ptr<WORD[]> room;
  const ContextItem* rows = ctx->items ? TableRows<ContextItem>(ctx->items) : nullptr;
  if (rows) {
    const WORD total = ctx->items->count;
    const BYTE* failed = ctx->work ? ctx->work->failedWrites : nullptr;
    // Most commits follow one that failed nothing: then no row is quiet, and
    // one look at the note spares a look per row.
    if (failed && NoteEmpty(failed)) failed = nullptr;
    room.reset(new WORD[size_t(total) * 3]);
    WORD* chapterRows = room.get();
    WORD* byNameRows = chapterRows + total;
    WORD* documentRows = byNameRows + total;
    size_t chapterCount = 0, byNameCount = 0, documentCount = 0;
    // One walk for a commit with failed notes, one without a look at them.
    auto walk = [&](auto withNotes) {
      for (WORD i = 0; i < total; ++i) {
        const ContextItem* row = &rows[i];
        const uint64_t descriptor = row->descriptor;
        if (!(descriptor & kSectionLowBit)) continue;
        const bool inChapter = (descriptor & kSectionHighBit) != 0;
        // Written always, kept only for a chapter row: no branch per row.
        byNameRows[byNameCount] = i;
        byNameCount += inChapter;
        if (ActsInPlainPass(row)) {
          if (inChapter)
            chapterRows[chapterCount++] = i;
          else
            documentRows[documentCount++] = i;
        } else if constexpr (decltype(withNotes)::value) {
          if (i < kNoteRows && (failed[i / 8] & (1u << (i % 8)))) (inChapter ? chapter : document).quiet.push_back(i);
        }
      }
    };
    if (failed)
      walk(std::true_type{});
    else
      walk(std::false_type{});
    chapter.rows = chapterRows;
    chapter.count = chapterCount;
    chapterByName.rows = byNameRows;
    chapterByName.count = byNameCount;
    document.rows = documentRows;
    document.count = documentCount;
  }
  SaveClassPass(printer, ctx, 3, 0, &chapter);
  SaveClassPass(printer, ctx, 1, 0, &document);
  const bool written = held.Finish();
  kept.Finish(written ? 1 : 0);
  SysReleaseSettingsMutex(ctx);
  if (!written && ctx->items) {
    // None of the held keys reached the file: each is noted as a failed
    // write, as its own write would have been.
    ContextItem* rows = TableRows<ContextItem>(ctx->items);
    for (WORD i = 0; rows && i < ctx->items->count; ++i) {
      const unsigned section = ItemSection(&rows[i]);
      if ((section == 1 || section == 3) && rows[i].storageKind == kStoreIni && rows[i].key && rows[i].key[0])
        NoteRow(ctx, i, 0);
    }
  }
  return 1;
}

int PdataSavePrinterClass(HANDLE printer, DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  int classes = PdataSaveClass(printer, ctx, 2, 0);
  DWORD failed = 0;
  int tables = FtblSaveChanged(printer, ctx, &failed);
  for (WORD id : {kItemFontTable, kItemDeviceFont, kItemOptionFont}) {
    int index = DmVarTableIndex(id);
    NoteWrite(ctx, id, id, index < 0 || !(failed & (1u << index)));
  }
  return classes && tables;
}

int PdataSavePrinterClassFromModel(HANDLE printer, DrvContext* ctx) {
  if (!ctx) return 0;
  int classes = PdataSaveClass(printer, ctx, 2, 0);
  int tables = FtblSaveFromModel(printer, ctx);
  return classes && tables;
}

int PdataGetFailedWrites(DrvContext* ctx, WORD* ids, int capacity) {
  if (!ctx || !ctx->work || !ctx->items) return 0;
  // Most commits note nothing: the whole note is looked at a word at a time
  // before any row is.
  if (NoteEmpty(ctx->work->failedWrites)) return 0;
  ContextItem* rows = TableRows<ContextItem>(ctx->items);
  int n = 0;
  for (size_t row = 0; rows && row < ctx->items->count && row < kNoteRows; ++row) {
    // Most commits note nothing: eight quiet rows cost one look.
    if (row % 8 == 0 && !ctx->work->failedWrites[row / 8]) {
      row += 7;
      continue;
    }
    if (!(ctx->work->failedWrites[row / 8] & (1u << (row % 8)))) continue;
    if (ids && n < capacity) ids[n] = static_cast<WORD>(rows[row].id);
    ++n;
  }
  return n;
}

int PdataIsWriteFailed(DrvContext* ctx, WORD id) {
  if (!ctx || !ctx->work) return 0;
  long row = RowOf(ctx, id);
  return row >= 0 && (ctx->work->failedWrites[row / 8] & (1u << (row % 8))) ? 1 : 0;
}

void PdataClearFailedWrites(DrvContext* ctx) {
  if (ctx && ctx->work) std::memset(ctx->work->failedWrites, 0, sizeof ctx->work->failedWrites);
}
