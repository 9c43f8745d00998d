// The chapters and covers module (row 4 of the feature-module table): the
// chapter table and its storage, the trays the chapters use, the default
// chapter trays the printer reports and the cover media copies.
//
// The table has one fixed capacity (kChapterCapacity entries and one always
// empty), whatever "ChapterMax" says: the limit is read after the table is
// made and may change while the context lives, so every walk stops at both.
#include "features/fm_chapters.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "device/bidi_query.h"
#include "features/fm_codes.h"
#include "features/fm_events.h"
#include "features/fm_hooks.h"
#include "features/fm_services.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/page_def.h"
#include "settings/tray_ordinals.h"
#include "settings/validation.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"
#include "storage/store_views.h"
#include "storage/user_lists.h"

const WORD kChapterUseTrays[8] = {1017, 1018, 1019, 1025, 1026, 1027, 1028, 1029};
const WORD kDesignUseTrays[8] = {1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037};

namespace {

constexpr WORD kItemFuncSelectChapter = 69;
// The cover and insert media settings, in command order 303-307.
constexpr WORD kMediaSettings[5] = {404, 405, 406, 407, 409};
constexpr WORD kFirstChapterItem = 1016, kLastChapterItem = 1029;
constexpr WORD kFirstDesignItem = 1030, kLastDesignItem = 1038;
constexpr WORD kPageChapterDialog = 1044;
constexpr WORD kControlChapterList = 2800;
constexpr WORD kControlDeleteButton = 2802;
constexpr int32_t kDefaultTrayCode = 3;
// Units of a page-range text with its terminator.
constexpr DWORD kRangeUnits = 16;

int32_t Raw16(DrvContext* ctx, WORD id) { return static_cast<int16_t>(ItemGetRaw(ctx, id, nullptr)); }

// The saved copies of the table, one per snapshot level: a nested dialog's
// push must not overwrite the copy an outer cancel restores.
struct ChapterCopies {
  ChapterEntry* levels[kSnapshotLevels];
};

ChapterCopies* CopiesOf(void* state) {
  return state ? *static_cast<ChapterCopies**>(state) : nullptr;
}

void FreeCopies(void* state) {
  ChapterCopies* copies = CopiesOf(state);
  if (!copies) return;
  for (ChapterEntry* level : copies->levels) SysFreeBlock(level);
  SysFreeBlock(copies);
  *static_cast<ChapterCopies**>(state) = nullptr;
}

const WCHAR* SectionFor(DrvContext* ctx, DWORD flags) {
  return (flags & 8) ? CtxGetLangSection(ctx) : UlistGetPrinterSection(ctx);
}

const WCHAR* IniOrOwn(DrvContext* ctx, const WCHAR* ini) {
  if (ini && ini[0]) return ini;
  const WCHAR* own = ctx ? SfileGetPrinterIniPath(ctx) : nullptr;
  return own && own[0] ? own : nullptr;
}

// A decimal integer as the profile reader gives it: optional sign, digits,
// anything after them ignored; saturated rather than wrapped.
int32_t ParseInt(const WCHAR* text) {
  const WCHAR* p = text;
  while (*p == u' ' || *p == u'\t') ++p;
  bool negative = false;
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  int64_t v = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) v = std::min<int64_t>(v * 10 + (*p - u'0'), int64_t{1} << 32);
  if (negative) v = -v;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// `value` in decimal, as "%d" prints it, at out (no terminator); returns
// the units written. A table's load and store name and format five keys per
// entry: the digits are put down here rather than through the formatted
// print, which cost more than the key's lookup.
int PutDecimal(WCHAR* out, int64_t value) {
  uint64_t magnitude = value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  int i = 0;
  if (value < 0) out[i++] = u'-';
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  while (n) out[i++] = static_cast<WCHAR>(digits[--n]);
  return i;
}

void FormatInt(WCHAR* out, int32_t value) { out[PutDecimal(out, value)] = 0; }

bool ValidPage(int32_t page) { return page >= kChapterFirstPage && page <= kChapterLastPage; }

// The leading entries that make a table: first pages 1-30000, ascending and
// without repeats (a repeated page keeps its first entry). Returns how many.
int32_t MakeConsistent(ChapterEntry* table, int32_t count) {
  int32_t n = 0;
  while (n < count && ValidPage(table[n].page)) ++n;
  // Stable insertion sort: a stored table is nearly always in order already.
  for (int32_t i = 1; i < n; ++i) {
    if (table[i - 1].page <= table[i].page) continue;
    ChapterEntry moving = table[i];
    int32_t j = i;
    while (j > 0 && table[j - 1].page > moving.page) {
      table[j] = table[j - 1];
      --j;
    }
    table[j] = moving;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i)
    if (kept == 0 || table[kept - 1].page != table[i].page) table[kept++] = table[i];
  return kept;
}

// The chapter keys of one section, from one walk of its lines: for entries
// 0 to `entries` - 1 and each of the five fields, the value of the key's
// first line, read as the profile read gives it.
class ChapterLines {
 public:
  explicit ChapterLines(int32_t entries)
      : entries_(entries), values_(entries > 0 ? new (std::nothrow) Value[size_t(entries) * 5]() : nullptr) {}
  bool ready() const { return values_ != nullptr; }

  static void Visit(void* arg, const WCHAR* key, size_t keyUnits, const WCHAR* value, size_t valueUnits) {
    auto* self = static_cast<ChapterLines*>(arg);
    int field = 0;
    int32_t index = 0;
    if (!Parse(key, keyUnits, self->entries_, &field, &index)) return;
    Value& v = self->values_[size_t(index) * 5 + size_t(field - 1)];
    if (v.text) return;  // the first line of a key answers
    v.text = value;
    v.units = valueUnits;
  }

  // The field's value as a number; a missing key reads as "0".
  int32_t Number(int32_t index, int field) const {
    WCHAR text[24];
    Text(index, field, text, 24);
    return ParseInt(text);
  }

  // The field's text in out[size], cut to size - 1 units; a missing key
  // reads as "".
  void Text(int32_t index, int field, WCHAR* out, size_t size) const {
    const Value& v = values_[size_t(index) * 5 + size_t(field - 1)];
    const size_t units = std::min(v.units, size - 1);
    if (units) std::memcpy(out, v.text, units * sizeof(WCHAR));
    out[units] = 0;
  }

 private:
  struct Value {
    const WCHAR* text;
    size_t units;
  };

  static WCHAR Upper(WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - 32) : c; }

  // Whether key[units] is "wdmChapter" + a field name + index + 1 in
  // decimal, without regard to the case of its letters (as the profile
  // compares names: no other letter folds into these), as FmChapKeyName
  // names it for an index below `entries`.
  static bool Parse(const WCHAR* key, size_t units, int32_t entries, int* field, int32_t* index) {
    static_assert(kChapterCapacity < 1000, "an entry's number has at most three digits");
    static constexpr char kPrefix[] = "WDMCHAPTER";
    static constexpr struct {
      const char* name;
      int field;
    } kFields[] = {{"PAGERANGE", kChapFieldRange}, {"PAGE", kChapFieldPage}, {"TRAY", kChapFieldTray},
                   {"KIND", kChapFieldKind},       {"PRINT", kChapFieldPrint}};
    size_t at = 0;
    for (; kPrefix[at]; ++at)
      if (at >= units || Upper(key[at]) != static_cast<WCHAR>(kPrefix[at])) return false;
    for (const auto& f : kFields) {
      size_t j = at, k = 0;
      while (f.name[k] && j < units && Upper(key[j]) == static_cast<WCHAR>(f.name[k])) ++j, ++k;
      if (f.name[k]) continue;
      // Digits of a number 1 to `entries`, no leading zero, and nothing after.
      if (j >= units || key[j] < u'1' || key[j] > u'9' || units - j > 3) continue;
      int32_t number = 0;
      for (; j < units && key[j] >= u'0' && key[j] <= u'9'; ++j) number = number * 10 + (key[j] - u'0');
      if (j != units || number > entries) continue;
      *field = f.field;
      *index = number - 1;
      return true;
    }
    return false;
  }

  int32_t entries_;
  std::unique_ptr<Value[]> values_;
};

}  // namespace

// ---- The table ------------------------------------------------------------------

void* FmChapAllocTable(DWORD entries) {
  const size_t bytes = (size_t(entries) + 1) * sizeof(ChapterEntry);
  void* table = SysAllocUnfilled(bytes);
  // Cleared by the wipe's fill, a kilobyte at a time: that runs as vector
  // stores, while a zeroed block of 19.5 KB is cleared by the byte-counted
  // string store.
  if (table) SysWipeMemory(table, bytes);
  return table;
}

ChapterEntry* FmChapTable(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  WorkRecord* w = ctx->work;
  if (!w->chapterTable) {
    w->chapterTable = FmChapAllocTable(kChapterCapacity);
    w->chapterCapacity = w->chapterTable ? kChapterCapacity : 0;
  }
  return w->chapterCapacity ? static_cast<ChapterEntry*>(w->chapterTable) : nullptr;
}

int32_t FmChapLimit(DrvContext* ctx) {
  if (!ctx || !ctx->work || !ctx->work->chapterTable) return 0;
  const auto max = static_cast<int32_t>(ItemGetRaw(ctx, kChapItemMax, nullptr) & 0xFFFF);
  return std::min({max, static_cast<int32_t>(ctx->work->chapterCapacity), kChapterCapacity - 1});
}

int32_t FmChapUsedCount(DrvContext* ctx) { return std::clamp(Raw16(ctx, kChapItemNum), 0, FmChapLimit(ctx)); }

int32_t FmChapGetCount(DrvContext* ctx) { return Raw16(ctx, kChapItemNum); }

ChapterEntry* FmChapEntryAt(DrvContext* ctx, int32_t index) {
  if (index < 0) return nullptr;
  ChapterEntry* table = FmChapTable(ctx);
  return table && index < FmChapLimit(ctx) ? &table[index] : nullptr;
}

const ChapterEntry* FmChapGetEntry(DrvContext* ctx, int32_t index) {
  if (index < 0 || index >= FmChapGetCount(ctx)) return nullptr;
  return FmChapEntryAt(ctx, index);
}

// ---- Ini keys ---------------------------------------------------------------------

WCHAR* FmChapKeyName(WCHAR* buffer, int32_t index, int field) {
  static const char* const kNames[] = {"", "wdmChapterPage", "wdmChapterTray", "wdmChapterKind",
                                       "wdmChapterPrint", "wdmChapterPageRange"};
  if (!buffer) return nullptr;
  const char* name = field >= 1 && field <= 5 ? kNames[field] : "";
  int i = 0;
  for (; name[i]; ++i) buffer[i] = static_cast<WCHAR>(name[i]);
  i += PutDecimal(buffer + i, int64_t{index} + 1);
  buffer[i] = 0;
  return buffer;
}

int32_t FmChapReadValue(DrvContext* ctx, int32_t index, int field, const WCHAR* ini, DWORD flags) {
  const WCHAR* file = IniOrOwn(ctx, ini);
  if (!file) return 0;
  WCHAR key[32], text[24];
  FmChapKeyName(key, index, field);
  ProfGetString(SectionFor(ctx, flags), key, u"0", text, 24, file);
  return ParseInt(text);
}

void FmChapReadRangeText(DrvContext* ctx, int32_t index, int field, const WCHAR* ini, WCHAR* out, DWORD flags) {
  if (!out) return;
  out[0] = 0;
  const WCHAR* file = IniOrOwn(ctx, ini);
  if (!file) return;
  WCHAR key[32];
  FmChapKeyName(key, index, field);
  ProfGetString(SectionFor(ctx, flags), key, u"", out, kRangeUnits, file);
}

int FmChapWriteValue(DrvContext* ctx, int32_t index, int field, int32_t value, const WCHAR* ini) {
  const WCHAR* file = IniOrOwn(ctx, ini);
  if (!file) return 0;
  WCHAR key[32], text[16];
  FmChapKeyName(key, index, field);
  FormatInt(text, value);
  return ProfWriteString(UlistGetPrinterSection(ctx), key, text, file) ? 1 : 0;
}

int FmChapWriteRangeText(DrvContext* ctx, int32_t index, int field, const WCHAR* text, const WCHAR* ini) {
  const WCHAR* file = IniOrOwn(ctx, ini);
  if (!file) return 0;
  WCHAR key[32];
  FmChapKeyName(key, index, field);
  return ProfWriteString(UlistGetPrinterSection(ctx), key, text ? text : u"", file) ? 1 : 0;
}

int32_t FmChapLoadTable(DrvContext* ctx, const WCHAR* ini, DWORD flags) {
  const int32_t stored = FmChapGetCount(ctx);
  ChapterEntry* table = FmChapTable(ctx);
  const int32_t limit = FmChapLimit(ctx);
  if (!table || stored <= 0 || limit <= 0) return stored;
  const int32_t reading = std::min(stored, limit);
  // The path and section once for the pass (the per-printer ini's path is
  // built on each ask), and one view of the section for every key.
  const WCHAR* found = IniOrOwn(ctx, ini);
  if (!found) return stored;
  const std::u16string path(found);
  ini = path.c_str();
  const WCHAR* section = SectionFor(ctx, flags);
  StoreViews* views = StoreViewsOpen(ctx->printer, ini, section);
  // The section's lines walked once when the view holds them; else a read
  // per key.
  ChapterLines lines(reading);
  WCHAR plain[kProfSectionUnits + 1];
  const bool walked = section && ProfPlainSection(section, plain) && lines.ready() &&
                      StoreViewsWalkIni(plain, ini, ChapterLines::Visit, &lines);
  for (int32_t i = 0; i < limit; ++i) {
    ChapterEntry& e = table[i];
    std::memset(&e, 0, sizeof e);
    if (i >= reading) continue;
    auto number = [&](int field) {
      return walked ? lines.Number(i, field) : FmChapReadValue(ctx, i, field, ini, flags);
    };
    const int32_t page = number(kChapFieldPage);
    e.kind = static_cast<uint8_t>(number(kChapFieldKind));
    e.tray = static_cast<int16_t>(number(kChapFieldTray));
    e.side = static_cast<uint8_t>(number(kChapFieldPrint));
    // A page outside 1-30000 ends the used part here.
    e.page = ValidPage(page) ? static_cast<int16_t>(page) : 0;
    WCHAR range[kRangeUnits] = {};
    if (walked)
      lines.Text(i, kChapFieldRange, range, kRangeUnits);
    else
      FmChapReadRangeText(ctx, i, kChapFieldRange, ini, range, flags);
    std::memcpy(e.range, range, sizeof e.range);
  }
  StoreViewsClose(views);
  const int32_t kept = MakeConsistent(table, reading);
  for (int32_t i = kept; i < reading; ++i) std::memset(&table[i], 0, sizeof table[i]);
  if (kept != stored) ItemSetRaw(ctx, kChapItemNum, static_cast<uint64_t>(kept));
  return kept;
}

int FmChapStoreTable(DrvContext* ctx, const WCHAR* ini) {
  const WCHAR* file = IniOrOwn(ctx, ini);
  if (!file || !FmChapTable(ctx)) return 0;
  // A key still holding the value this process last wrote to it is not
  // written again: a get that reloads the table and stores it back writes
  // no line while nobody changed the file.
  ProfKeptLines kept(file);
  // Every key of the table in one write of the file: a process stopped on
  // the way leaves the previous table whole.
  ProfHeldWrites held(file);
  int ok = 1;
  for (int32_t i = 0; i < FmChapLimit(ctx); ++i) {
    const ChapterEntry* e = FmChapGetEntry(ctx, i);
    if (!e) break;
    WCHAR range[kRangeUnits + 1];
    std::memcpy(range, e->range, sizeof e->range);
    range[kRangeUnits] = 0;
    ok &= FmChapWriteValue(ctx, i, kChapFieldPage, e->page, file);
    ok &= FmChapWriteValue(ctx, i, kChapFieldKind, e->kind, file);
    ok &= FmChapWriteValue(ctx, i, kChapFieldTray, e->tray, file);
    ok &= FmChapWriteValue(ctx, i, kChapFieldPrint, e->side, file);
    ok &= FmChapWriteRangeText(ctx, i, kChapFieldRange, range, file);
    if (e->page == 0) {
      ItemSetRaw(ctx, kChapItemNum, static_cast<uint64_t>(i));
      break;
    }
  }
  const int written = held.Finish();
  kept.Finish(written);
  return written && ok ? 1 : 0;
}

// ---- Trays ---------------------------------------------------------------------------

const TrayOrdinalRow* FmTrayOrdinalRow(WORD valueId) {
  const TrayOrdinalRow* row = TblTrayOrdinals();
  while (row->valueId != 0 && row->valueId != valueId) ++row;
  return row;
}

int32_t FmTrayOrdinal(WORD valueId) {
  const TrayOrdinalRow* row = FmTrayOrdinalRow(valueId);
  return row->valueId != 0 ? row->ordinal : TblTrayOrdinals()[0].ordinal;
}

int32_t FmChapTrayIndex(DrvContext* ctx, int32_t rawTray) {
  ContextItem* tray = ItemFind(ctx, kChapItemTray);
  const uint64_t value = tray ? ItemMapStoredValue(ctx, tray, static_cast<uint64_t>(rawTray)) : 0;
  return FmTrayOrdinal(static_cast<WORD>(value));
}

void FmChapDeriveTrays(DrvContext* ctx) {
  DWORD chapterMask = 0, designMask = 0;
  int32_t chapters = 0, designs = 0;
  for (int32_t i = 0;; ++i) {
    const ChapterEntry* e = FmChapGetEntry(ctx, i);
    if (!e) break;
    const DWORD bit = DWORD{1} << (FmChapTrayIndex(ctx, e->tray) & 31);
    // More than eight distinct trays: the first eight are kept.
    if (e->kind == 0 && !(chapterMask & bit) && chapters < 8) {
      ItemSetRaw(ctx, kChapterUseTrays[chapters++], static_cast<uint64_t>(static_cast<int64_t>(e->tray)));
      chapterMask |= bit;
    } else if (e->kind == 3 && !(designMask & bit) && designs < 8) {
      ItemSetRaw(ctx, kDesignUseTrays[designs++], static_cast<uint64_t>(static_cast<int64_t>(e->tray)));
      designMask |= bit;
    }
  }
  ItemSetRaw(ctx, kChapItemTrayNum, static_cast<uint64_t>(chapters));
  ItemSetRaw(ctx, kChapItemDesignTrayNum, static_cast<uint64_t>(designs));
}

namespace {

// Step 2 of the validation: the first use-tray setting that held the old
// tray takes the new one.
void ReplaceUseTray(DrvContext* ctx, int32_t from, int32_t to) {
  for (WORD id : kChapterUseTrays)
    if (Raw16(ctx, id) == from) {
      ItemSetRaw(ctx, id, static_cast<uint64_t>(static_cast<int64_t>(to)));
      return;
    }
}

// Puts one value through a setting's rules: the setting takes the value, its
// transacts run, and the value the rules left is the answer.
int32_t ThroughRules(DrvContext* ctx, WORD id, int32_t value, bool sixteen) {
  ItemSetRaw(ctx, id, static_cast<uint64_t>(static_cast<int64_t>(value)));
  ItemRunTransact(ctx, id);
  return sixteen ? Raw16(ctx, id) : static_cast<int32_t>(ItemGetRaw(ctx, id, nullptr) & 0xFF);
}

void Validate(DrvContext* ctx, bool withKind) {
  const uint64_t kind = ItemGetRaw(ctx, kChapItemKind, nullptr);
  const uint64_t tray = ItemGetRaw(ctx, kChapItemTray, nullptr);
  const uint64_t side = ItemGetRaw(ctx, kChapItemPrint, nullptr);
  const int32_t count = std::min<int32_t>(FmChapUsedCount(ctx), FmChapLimit(ctx));
  for (int32_t i = 0; i < count; ++i) {
    ChapterEntry* e = FmChapEntryAt(ctx, i);
    if (!e) break;
    if (withKind) {
      ItemSetRaw(ctx, kChapItemTray, static_cast<uint64_t>(static_cast<int64_t>(e->tray)));
      ItemSetRaw(ctx, kChapItemPrint, e->side);
      e->kind = static_cast<uint8_t>(ThroughRules(ctx, kChapItemKind, e->kind, false));
    }
    const int32_t before = e->tray;
    e->tray = static_cast<int16_t>(ThroughRules(ctx, kChapItemTray, before, true));
    if (e->tray != before) ReplaceUseTray(ctx, before, e->tray);
    e->side = static_cast<uint8_t>(ThroughRules(ctx, kChapItemPrint, e->side, false));
  }
  ItemSetRaw(ctx, kChapItemTray, tray);
  ItemSetRaw(ctx, kChapItemPrint, side);
  if (withKind) ItemSetRaw(ctx, kChapItemKind, kind);
}

}  // namespace

// ---- Adding chapter starts -------------------------------------------------------

int32_t FmChapPageNumber(const WCHAR* from, const WCHAR* to) {
  if (from == to) return 0;
  int64_t v = 0;
  for (const WCHAR* p = from; p != to; ++p) {
    if (*p < u'0' || *p > u'9') return 0;
    v = std::min<int64_t>(v * 10 + (*p - u'0'), 1000000);
  }
  return static_cast<int32_t>(v);
}

namespace {

constexpr WORD kItemFuncSelectCover = 65;
constexpr WORD kItemCoverType = 124;
// The settings the tray checks change, kept to be put back on a refusal.
const WORD kTrayCheckItems[18] = {kChapItemTrayNum, kChapItemDesignTrayNum, 1017, 1018, 1019, 1025, 1026, 1027, 1028,
                                  1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037};


bool Intersect(int32_t a0, int32_t a1, int32_t b0, int32_t b1) { return a0 <= b1 && b0 <= a1; }

// Step 9: the trays of the new table's first `count` entries. 0 or the
// refusal.
UINT CheckTrays(DrvContext* ctx, const ChapterEntry* table, int32_t count) {
  const int32_t trayMax = static_cast<int32_t>(ItemGetRaw(ctx, kChapItemTrayMax, nullptr) & 0xFF);
  DWORD chapterMask = 0, designMask = 0;
  int32_t chapters = 0, designs = 0, distinct = 0;
  for (int32_t i = 0; i < count; ++i) {
    const ChapterEntry& e = table[i];
    if (e.kind != 0 && e.kind != 3) continue;
    const DWORD bit = DWORD{1} << (FmChapTrayIndex(ctx, e.tray) & 31);
    if (!((chapterMask | designMask) & bit)) ++distinct;
    const auto tray = static_cast<uint64_t>(static_cast<int64_t>(e.tray));
    if (e.kind == 0 && !(chapterMask & bit)) {
      chapterMask |= bit;
      // A ninth tray of one kind has no use-tray setting: refused.
      if (++chapters > 8 || trayMax < distinct) return kChapRefuseTrays;
      ItemSetRaw(ctx, kChapItemTrayNum, static_cast<uint64_t>(chapters));
      ItemSetRaw(ctx, kChapterUseTrays[chapters - 1], tray);
    } else if (e.kind == 3 && !(designMask & bit)) {
      designMask |= bit;
      if (++designs > 8 || trayMax < distinct) return kChapRefuseTrays;
      ItemSetRaw(ctx, kChapItemDesignTrayNum, static_cast<uint64_t>(designs));
      ItemSetRaw(ctx, kDesignUseTrays[designs - 1], tray);
    }
    if (e.side == 2)
      for (int32_t j = 0; j < count; ++j)
        if (table[j].side == 1 && table[j].tray == e.tray) return kChapRefuseSide;
  }
  return 0;
}

// Step 8: the merge by first page into `table` from its copy. 0 or the
// refusal; `*written` the entries written.
UINT Merge(DrvContext* ctx, ChapterEntry* table, const ChapterEntry* copy, const int32_t* pages,
           const WCHAR (*texts)[16], int32_t count, int32_t* written) {
  const int32_t limit = FmChapLimit(ctx);
  const int32_t oldCount = FmChapUsedCount(ctx);
  const auto kind = static_cast<uint8_t>(ItemGetRaw(ctx, kChapItemKind, nullptr) & 0xFF);
  const auto side = static_cast<uint8_t>(ItemGetRaw(ctx, kChapItemPrint, nullptr) & 0xFF);
  const auto tray = static_cast<int16_t>(Raw16(ctx, kChapItemTray));
  const bool coverPrinted =
      ItemGetRaw(ctx, kItemFuncSelectCover, nullptr) != 0 && ItemGetRaw(ctx, kItemCoverType, nullptr) != 1;
  int32_t i = 0, p = 0, o = 0, tested = -1;
  while (true) {
    const bool pending = i < count;
    const bool old = p < oldCount && copy[p].page != 0;
    if (!old && !pending) break;
    if (o >= limit) return kChapRefuseFull;
    const int32_t newPage = pending ? pages[i] : 0;
    if (pending && tested != i) {
      tested = i;
      const int32_t last = kind == 3 ? FmChapRangeEnd(texts[i], 16, newPage) : newPage;
      // Every range entry of the table, and for a new range every entry
      // starting inside it: a page added inside an existing range is
      // caught wherever it would land.
      for (int32_t k = 0; k < oldCount; ++k) {
        const ChapterEntry& e = copy[k];
        if (e.page == 0) break;
        if (e.kind == 3 && Intersect(newPage, last, e.page, FmChapRangeEnd(e.range, 16, e.page)))
          return kChapRefuseOverlap;
        if (kind == 3 && e.page >= newPage && e.page <= last) return kChapRefuseOverlap;
      }
      if (kind == 3 && coverPrinted && newPage == 1) return kChapRefuseCoverPage;
    }
    if (pending && o > 0 && table[o - 1].page == newPage) {
      ++i;
      continue;
    }
    if (old && (!pending || copy[p].page < newPage)) {
      table[o++] = copy[p++];
      continue;
    }
    if (old && copy[p].page == newPage) ++p;
    ChapterEntry& e = table[o++];
    std::memset(&e, 0, sizeof e);
    e.page = static_cast<int16_t>(newPage);
    e.kind = kind;
    if (kind == 0 || kind == 3) {
      e.tray = tray;
      e.side = side;
      if (kind == 3) std::memcpy(e.range, texts[i], sizeof e.range);
    }
    ++i;
  }
  *written = o;
  return 0;
}

// Entries the table holds beyond its always empty last one.
int32_t Capacity(DrvContext* ctx) {
  return ctx && ctx->work ? std::min<int32_t>(static_cast<int32_t>(ctx->work->chapterCapacity), kChapterCapacity)
                          : 0;
}

}  // namespace

int32_t FmChapRangeEnd(const WCHAR* text, size_t units, int32_t first) {
  size_t n = 0;
  while (n < units && text[n]) ++n;
  const WCHAR* dash = std::find(text, text + n, u'-');
  if (dash == text + n) return first;
  const int32_t last = FmChapPageNumber(dash + 1, text + n);
  return last >= first ? last : first;
}

void FmChapClearFrom(DrvContext* ctx, int32_t from) {
  auto* table = ctx && ctx->work ? static_cast<ChapterEntry*>(ctx->work->chapterTable) : nullptr;
  const int32_t end = Capacity(ctx);
  if (!table || from < 0 || from >= end) return;
  std::memset(&table[from], 0, sizeof(ChapterEntry) * static_cast<size_t>(end - from));
}

int32_t FmChapRemoveEntry(DrvContext* ctx, int32_t skip) {
  ChapterEntry* table = FmChapTable(ctx);
  if (!table) return -1;
  const int32_t used = FmChapUsedCount(ctx);
  int32_t j = 0;
  // j never passes k, so the entries move up in place.
  for (int32_t k = 0; k < used; ++k) {
    if (k == skip) continue;
    if (table[k].page == 0) break;
    if (j != k) table[j] = table[k];
    ++j;
  }
  FmChapClearFrom(ctx, j);
  ctx->work->chapterSavedCount = FmChapGetCount(ctx);
  ItemSetRaw(ctx, kChapItemNum, static_cast<uint64_t>(j));
  return j;
}

void FmChapRemoveAll(DrvContext* ctx) {
  if (FmChapTable(ctx)) FmChapClearFrom(ctx, 0);
  if (!ctx || !ctx->work) return;
  ctx->work->chapterSavedCount = FmChapGetCount(ctx);
  ItemSetRaw(ctx, kChapItemNum, 0);
}

int FmChapAddPages(DrvContext* ctx, const int32_t* pages, const WCHAR (*texts)[16], int32_t count, UINT* refusal) {
  if (refusal) *refusal = 0;
  ChapterEntry* table = FmChapTable(ctx);
  const int32_t capacity = Capacity(ctx);
  if (!table || !pages || !texts || count < 0) return 1;
  // No copy, no add: a refusal must leave the table as it was.
  auto* copy = static_cast<ChapterEntry*>(SysAllocUnfilled(sizeof(ChapterEntry) * static_cast<size_t>(capacity)));
  if (!copy) return 1;
  std::memcpy(copy, table, sizeof(ChapterEntry) * static_cast<size_t>(capacity));
  int32_t saved[18];
  for (int k = 0; k < 18; ++k) saved[k] = Raw16(ctx, kTrayCheckItems[k]);
  int32_t written = 0;
  UINT fault = Merge(ctx, table, copy, pages, texts, count, &written);
  if (!fault) {
    FmChapClearFrom(ctx, written);
    fault = CheckTrays(ctx, table, written);
  }
  if (fault) {
    std::memcpy(table, copy, sizeof(ChapterEntry) * static_cast<size_t>(capacity));
    for (int k = 0; k < 18; ++k)
      if (Raw16(ctx, kTrayCheckItems[k]) != saved[k])
        ItemSetRaw(ctx, kTrayCheckItems[k], static_cast<uint64_t>(static_cast<int64_t>(saved[k])));
    SysFreeBlock(copy);
    if (refusal) *refusal = fault;
    return 1;
  }
  SysFreeBlock(copy);
  ItemSetRaw(ctx, kChapItemNum, static_cast<uint64_t>(written));
  return 0;
}

void FmChapValidateTrays(DrvContext* ctx) { Validate(ctx, false); }
void ExcChapValidateTrays(DrvContext* ctx) { Validate(ctx, true); }

int FmChapTrayHasCapability(DWORD attributes, DWORD kind) {
  switch (kind) {
    case 0: return (attributes & 0xE0) ? 1 : 0;
    case 1: return (attributes & 0x20) ? 1 : 0;
    case 2: return (attributes & 0x40) ? 1 : 0;
    case 3: return (attributes & 0x80) ? 1 : 0;
    default: return 0;
  }
}

void FmChapSetDefaultTray(DWORD attributes, WORD tray, BYTE* mask, DrvContext* ctx) {
  int k = (attributes & 0x20) ? 0 : (attributes & 0x40) ? 1 : (attributes & 0x80) ? 2 : -1;
  if (k < 0) return;
  ItemSetRaw(ctx, static_cast<WORD>(kChapItemDefTray1 + k), tray);
  if (mask) *mask |= static_cast<BYTE>(4 << k);
}

void FmChapResetDefaultTrays(DrvContext* ctx) {
  const WORD tray = BidiTrayCodeToValue(kDefaultTrayCode);
  for (int k = 0; k < 3; ++k) ItemSetRaw(ctx, static_cast<WORD>(kChapItemDefTray1 + k), tray);
}

// ---- Loading and the settings ----------------------------------------------------------

int FmChapLoadSettingsOnce(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  if (ctx->work->chapterLoaded) return 1;
  // The limits first: the class load's end (event 18) reads the table under
  // them, and a table read under a stale limit of 0 would be stored empty
  // by the next OK.
  UlistLoadChapterLimits(ctx);
  const int result = PdataLoadClass(ctx->printer, ctx, 3, kPdataByName);
  CtxBroadcastRecheck(ctx);
  ctx->work->chapterLoaded = 1;
  return result;
}

void FmChapLoadIfEnabled(DrvContext* ctx) {
  if (ItemGetRaw(ctx, kItemFuncSelectChapter, nullptr)) UlistLoadModuleIniSettings(ctx);
}

int FmChapIsChapterItem(DrvContext*, const ContextItem* item) {
  return item && item->id >= kFirstChapterItem && item->id <= kLastChapterItem ? 1 : 0;
}

int FmChapIsNotDesignTrayItem(DrvContext*, const ContextItem* item) {
  return item && item->id >= kFirstDesignItem && item->id <= kLastDesignItem ? 0 : 1;
}

void FmChapCopyCoverMedia(DrvContext* ctx, WORD id) {
  const auto value = static_cast<uint16_t>(ItemGetRaw(ctx, id, nullptr));
  for (WORD other : kMediaSettings)
    if (other != id) ItemSetRaw(ctx, other, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(value))));
}

// ---- Hooks ------------------------------------------------------------------------------

ZELT_FM_COMMAND(FmChapCommand) {
  (void)state;
  if (code >= 303 && code <= 307) {
    FmChapCopyCoverMedia(ctx, kMediaSettings[code - 303]);
    return 1;
  }
  if (code < 300 || code > 302) return 0;
  if (const ChapterDialogCommands* dialog = FmChapDialogCommands()) {
    if (code == 300) return dialog->add(ctx);
    if (code == 301) return dialog->deleteSelected(ctx);
    return dialog->deleteAll(ctx);
  }
  return 1;
}

namespace {

// Event 3 for the delete button: disabled while the list shows no entry.
int ControlState(DrvContext* ctx, ControlStateQuery* q) {
  if (!q->control || q->control->controlId != kControlDeleteButton) return 0;
  int32_t selection = -1;
  if (q->page && q->page->controls)
    for (int i = 0; i < q->page->controlCount; ++i) {
      const ControlDef& c = q->page->controls[i];
      if (c.controlId == kControlChapterList && c.window)
        selection = static_cast<int32_t>(SendMessageW(c.window, LB_GETCURSEL, 0, 0));
    }
  const ChapterEntry* e = FmChapGetEntry(ctx, selection);
  if (!e || e->page == 0) {
    q->control->state = static_cast<WORD>((q->control->state & ~0xC) | 4);
    q->handled = 1;
  }
  return 1;
}

bool ChapterNumIsPresetSetting(DrvContext* ctx) {
  ContextItem* num = ItemFind(ctx, kChapItemNum);
  return num && (num->state & 0xC);
}

void SettingsFileDone(DrvContext* ctx, const SfileTransferEvent* e) {
  if (!ItemFind(ctx, kChapItemNum)) return;
  const uint64_t f = e->flags;
  const bool preset = ChapterNumIsPresetSetting(ctx);
  if (f == 1 || ((f & 5) == 5 && preset) || (f & 9) == 9) {
    FmChapLoadTable(ctx, e->file, static_cast<DWORD>(f));
  } else if (f == 2 || ((f & 6) == 6 && preset)) {
    FmChapStoreTable(ctx, e->file);
  }
}

// Keeps the table for the level just pushed. False when its copy cannot be
// had: the level must then be refused, or its cancel would keep the chapter
// edits while it undoes every other setting.
bool SnapshotPushed(DrvContext* ctx, void* state) {
  const ChapterEntry* table = ctx && ctx->work ? static_cast<const ChapterEntry*>(ctx->work->chapterTable) : nullptr;
  const int depth = CtxSnapshotDepth(ctx);
  if (!state || !table || !ctx->work->chapterCapacity || depth < 1 || depth > kSnapshotLevels) return true;
  auto** slot = static_cast<ChapterCopies**>(state);
  if (!*slot) *slot = static_cast<ChapterCopies*>(SysAllocZero(sizeof(ChapterCopies)));
  if (!*slot) return false;
  ChapterEntry*& level = (*slot)->levels[depth - 1];
  if (!level) level = static_cast<ChapterEntry*>(SysAllocUnfilled(sizeof(ChapterEntry) * kChapterCapacity));
  if (!level) return false;
  std::memcpy(level, table, sizeof(ChapterEntry) * std::min<DWORD>(ctx->work->chapterCapacity, kChapterCapacity));
  return true;
}

void SnapshotRestored(DrvContext* ctx, void* state) {
  ChapterCopies* copies = CopiesOf(state);
  auto* table = ctx && ctx->work ? static_cast<ChapterEntry*>(ctx->work->chapterTable) : nullptr;
  // The level just popped sits at the depth that remains.
  const int depth = CtxSnapshotDepth(ctx);
  if (!copies || !table || depth < 0 || depth >= kSnapshotLevels || !copies->levels[depth]) return;
  std::memcpy(table, copies->levels[depth],
              sizeof(ChapterEntry) * std::min<DWORD>(ctx->work->chapterCapacity, kChapterCapacity));
}

}  // namespace

ZELT_FM_EVENT(FmChapEvent) {
  if (code == kPdataEventByNameQuery) return PdataReplyByNameRange(code, param, kFirstChapterItem, kLastChapterItem);
  switch (code) {
    case kFmEventCreated:
      if (state) *static_cast<ChapterCopies**>(state) = nullptr;
      return 0;
    case kFmEventDestroyed:
      FreeCopies(state);
      return 0;
    case kFmEventControlState:
      return param ? ControlState(ctx, static_cast<ControlStateQuery*>(param)) : 0;
    case kFmEventSaveItemByName:
    case kFmEventLoadItemByName: {
      auto* e = static_cast<PdataItemEvent*>(param);
      if (!e || FmChapIsChapterItem(ctx, e->item)) return 0;
      e->answer = 1;
      return 1;
    }
    case kFmEventSfileItem: {
      auto* e = static_cast<SfileItemEvent*>(param);
      if (!e || FmChapIsNotDesignTrayItem(ctx, e->item)) return 0;
      e->veto = 1;
      return 1;
    }
    case kFmEventTrayChapterKinds: {
      auto* e = static_cast<FmTrayKindsEvent*>(param);
      if (e) e->answer = static_cast<uint16_t>(FmChapTrayHasCapability(static_cast<DWORD>(e->attributes),
                                                                        static_cast<DWORD>(e->kind)));
      return 1;
    }
    case kFmEventTrayReported: {
      auto* e = static_cast<FmTrayReportEvent*>(param);
      if (e) FmChapSetDefaultTray(static_cast<DWORD>(e->attributes), static_cast<WORD>(e->trayValue), e->flags, ctx);
      return 1;
    }
    case kFmEventTrayPassStart:
      FmChapResetDefaultTrays(ctx);
      return 1;
    case kFmEventRecheck:
      FmChapValidateTrays(ctx);
      return 1;
    case kFmEventModuleIniLoad: {
      const int result = FmChapLoadSettingsOnce(ctx);
      if (auto* e = static_cast<FmModuleIniEvent*>(param)) e->value = static_cast<uint64_t>(result);
      return 1;
    }
    case kFmEventPublicApplied:
      FmChapLoadIfEnabled(ctx);
      return 1;
    case kFmEventLoadEnd: {
      auto* e = static_cast<PdataPassEvent*>(param);
      if (e && e->storageClass == 3 && e->mode == kPdataByName) FmChapLoadTable(ctx, nullptr, 0);
      return 0;
    }
    case kFmEventSaveEnd: {
      auto* e = static_cast<PdataPassEvent*>(param);
      if (e && e->storageClass == 3 && e->mode == kPdataByName) FmChapStoreTable(ctx, nullptr);
      return 0;
    }
    case kFmEventSfileTransfer:
      if (param) SettingsFileDone(ctx, static_cast<SfileTransferEvent*>(param));
      return 0;
    case kFmEventDialogClosed: {
      auto* e = static_cast<FmDialogClosedEvent*>(param);
      if (!e || !e->page || e->page->pageId != kPageChapterDialog) return 0;
      if (e->buttonId == IDOK) FmChapDeriveTrays(ctx);
      if (e->buttonId == IDCANCEL && ctx && ctx->work)
        ItemSetRaw(ctx, kChapItemNum, static_cast<uint64_t>(static_cast<int64_t>(ctx->work->chapterSavedCount)));
      return 0;
    }
    case kFmEventSnapshotPushed:
      if (SnapshotPushed(ctx, state)) return 0;
      if (param) static_cast<FmAnswerEvent*>(param)->answer = 1;
      return 1;
    case kFmEventSnapshotRestored:
      SnapshotRestored(ctx, state);
      return 0;
    default:
      return 0;
  }
}
