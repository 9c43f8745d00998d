// Lines built from the user's tables: the device fonts (DEVFONTID), the
// font substitution (SUBFONTTABLE) and the chapters. Counts read from the
// settings are used only up to the rows the tables hold: a cut printer-data
// value or settings file can make them disagree.
#include <cstdio>
#include <cstring>

#include "features/fm_chapters.h"
#include "model/image_layout.h"
#include "model/model_queries.h"
#include "pjl/pjl_builder.h"
#include "settings/devmode_fonts.h"

namespace {

constexpr WORD kItemFontTableNum = 10004, kItemDeviceFontNum = 10006;
constexpr WORD kItemFuncSelectDuplex = 58, kItemChapterTrayMax = 1015, kItemChapterNum = 1016;
constexpr WORD kItemChapterTray = 1023;
constexpr int32_t kChapterRows = 512;  // the chapter table's entries

// Gives the smaller of the stored count and the table's rows: a count of 12 over 8 rows gives 8. A
// count of zero or less gives 0, yet `table` is still set, so a caller can tell a missing table
// from one without usable entries.
int32_t Count(DrvContext* ctx, WORD countId, unsigned tableId, const BYTE** table) {
  int32_t rows = 0;
  *table = static_cast<const BYTE*>(CtxGetVarTable(ctx, tableId, &rows));
  const auto count = static_cast<int32_t>(ItemGetRaw(ctx, countId, nullptr));
  if (!*table || count <= 0 || rows <= 0) return 0;
  return count < rows ? count : rows;
}

// A 32-unit font name (maybe unterminated) as at most 32 ANSI bytes.
void EmitFontName(GrPjlCursor* out, const BYTE* name) {
  WCHAR wide[kFontNameUnits];
  // Copied out because the table is a plain byte pointer, which promises no WCHAR alignment.
  std::memcpy(wide, name, sizeof wide);
  char ansi[kFontNameUnits];
  GrPjlEmit(out, ansi, GrPjlWideValue(wide, kFontNameUnits, ansi, sizeof ansi));
}

// Entries joined by "/" in quotes and closed by a blank, CR and LF; with no
// entry the line ends in the opening quote alone.
void CloseLine(GrPjlCursor* out, int written) { GrPjlEmitText(out, written ? "\" \r\n" : " \r\n"); }

// Writes into the caller's buffer and returns it, so the call can stand as an argument; stem
// "CHAPTERPAGE" with index 3 gives "CHAPTERPAGE3".
char* IndexedName(char* name, size_t size, const char* stem, int32_t index) {
  std::snprintf(name, size, "%s%d", stem, index);
  return name;
}

}  // namespace

void GrPjlEmitDeviceFonts(DrvContext* ctx, GrPjlCursor* out) {
  const BYTE* table = nullptr;
  // The uncut count decides whether there is a line at all, the cut one how many entries it gets.
  // A positive count over a table with no rows therefore still writes the line, without entries.
  const auto raw = static_cast<int32_t>(ItemGetRaw(ctx, kItemDeviceFontNum, nullptr));
  const int32_t count = Count(ctx, kItemDeviceFontNum, kItemDeviceFont, &table);
  if (raw <= 0 || !table) return;
  GrPjlEmitText(out, "@PJL SET DEVFONTID = \"");
  int written = 0;
  for (int32_t i = 0; i < count; ++i) {
    const BYTE* entry = table + sizeof(DeviceFontEntry) * i;
    const WORD id = static_cast<WORD>(entry[0] | entry[1] << 8);
    // Skipped before `written` grows, so an unused row leaves no stray "/": ids 5, 0xFFFF, 7 give
    // two entries with one separator.
    if (id == 0xFFFF) continue;
    if (written++) GrPjlEmit(out, "/", 1);
    GrPjlEmitNumber(out, id);
    GrPjlEmit(out, "+", 1);
    EmitFontName(out, entry + offsetof(DeviceFontEntry, name));
  }
  CloseLine(out, written);
}

// Writes nothing unless the 32-bit field at offset 24 of the value is non-zero. Each counted row
// then becomes one "face+device font" pair; unlike the device fonts, no row is passed over.
void GrPjlEmitFontSubst(DrvContext* ctx, const BYTE* value, GrPjlCursor* out) {
  if (!value || ImgI32(value, 24) == 0) return;
  const BYTE* table = nullptr;
  const auto raw = static_cast<int32_t>(ItemGetRaw(ctx, kItemFontTableNum, nullptr));
  const int32_t count = Count(ctx, kItemFontTableNum, kItemFontTable, &table);
  if (raw <= 0 || !table) return;
  GrPjlEmitText(out, "@PJL SET SUBFONTTABLE = \"");
  int written = 0;
  for (int32_t i = 0; i < count; ++i) {
    const BYTE* entry = table + sizeof(FontSubstEntry) * i;
    if (written++) GrPjlEmit(out, "/", 1);
    EmitFontName(out, entry + offsetof(FontSubstEntry, trueTypeFace));
    GrPjlEmit(out, "+", 1);
    EmitFontName(out, entry + offsetof(FontSubstEntry, deviceFont));
  }
  CloseLine(out, written);
}

namespace {

// Working copies of the chapter table, in parallel arrays: index i of each N-sized list is the
// same chapter, index i of each T-sized list the same tray. All are separate blocks, released
// together by FreeLists.
struct ChapterLists {
  int16_t* trays;       // distinct trays (T)
  uint8_t* traySides;   // their print sides (T)
  int16_t* pages;       // per chapter (N)
  int16_t* chapterTrays;
  uint8_t* sides;
  uint8_t* kinds;
  WCHAR (*ranges)[17];
};

void FreeLists(ChapterLists* l) {
  SysFreeBlock(l->trays);
  SysFreeBlock(l->traySides);
  SysFreeBlock(l->pages);
  SysFreeBlock(l->chapterTrays);
  SysFreeBlock(l->sides);
  SysFreeBlock(l->kinds);
  SysFreeBlock(l->ranges);
}

// The tray's text from the wdmChapterTray option: a list option's command
// text of the value whose stored value is the tray, a Boolean option's on
// text for a non-zero tray and its off text otherwise. NULL when none.
const char* TrayText(DrvContext* ctx, int16_t tray) {
  const BYTE* values = MdlGetValueList(kItemChapterTray, ctx, nullptr);
  if (!values) return nullptr;
  switch (GrMdlGetOptionType(kItemChapterTray, ctx)) {
    case kUiPickOne: {
      ContextItem* item = ItemFind(ctx, kItemChapterTray);
      // The model lists value ids while a chapter keeps the stored form, so each id is unmapped
      // before it is compared; the first match wins.
      for (const BYTE* v = values; v; v = MdlValueNext(v))
        if (static_cast<int32_t>(ItemUnmapValue(ctx, item, MdlValueId(v))) == tray)
          return reinterpret_cast<const char*>(ImgPtr(v, 16));
      return nullptr;
    }
    case kUiBoolean:
      return reinterpret_cast<const char*>(ImgPtr(values, tray ? 8 : 16));
    default:
      return nullptr;
  }
}

// The leading decimal number of `text` (0 when none).
int32_t LeadingNumber(const WCHAR* text) {
  int32_t n = 0;
  // The bound stops the loop before `n` can overflow: the largest `n` that takes another digit is
  // 99,999,999, which gives at most 999,999,999. "12-20" stops at the dash and gives 12.
  for (; *text >= u'0' && *text <= u'9' && n < 100000000; ++text) n = n * 10 + (*text - u'0');
  return n;
}

void SetNumberLine(GrPjlCursor* out, const char* stem, int32_t index, int64_t number) {
  char name[40], value[24];
  // The longest 64-bit number takes 20 characters with its sign, so `value` holds it uncut and `n`
  // is its true length.
  const int n = std::snprintf(value, sizeof value, "%lld", static_cast<long long>(number));
  GrPjlSetLine(out, IndexedName(name, sizeof name, stem, index), value, static_cast<size_t>(n));
}

void SetTextLine(GrPjlCursor* out, const char* stem, int32_t index, const char* text) {
  char name[40];
  GrPjlSetLine(out, IndexedName(name, sizeof name, stem, index), text, text ? std::strlen(text) : 0);
}

}  // namespace

// Appends the option's on or off command text, then, when on, works in two passes: the chapters
// are copied and their distinct trays collected, then the tray lines are written, followed by the
// chapter lines that name them. The trays must be collected first because a chapter refers to its
// tray by place in that list.
void GrPjlValueChapters(DrvContext* ctx, uint64_t value, const OptionNode* node, GrPjlCursor* out) {
  if (MdlNodeKind(node) != kUiBoolean || !MdlNodeValues(node)) return;
  const BYTE* block = MdlNodeValues(node);
  if (const char* text = reinterpret_cast<const char*>(ImgPtr(block, value ? 8 : 16)))
    GrPjlAppendCommand(out, ImgPtr(node, 8), text, std::strlen(text));
  if (!value) return;
  int32_t chapters = static_cast<int32_t>(ItemGetRaw(ctx, kItemChapterNum, nullptr));
  int32_t trayMax = static_cast<int32_t>(ItemGetRaw(ctx, kItemChapterTrayMax, nullptr));
  if (chapters < 1 || trayMax < 1) return;
  // Both numbers come from settings and size the allocations below, so they are held to the
  // table's 512 entries.
  if (chapters > kChapterRows) chapters = kChapterRows;
  if (trayMax > kChapterRows) trayMax = kChapterRows;
  ChapterLists l{};
  l.trays = static_cast<int16_t*>(SysAllocZero(sizeof(int16_t) * trayMax));
  l.traySides = static_cast<uint8_t*>(SysAllocZero(trayMax));
  l.pages = static_cast<int16_t*>(SysAllocZero(sizeof(int16_t) * chapters));
  l.chapterTrays = static_cast<int16_t*>(SysAllocZero(sizeof(int16_t) * chapters));
  l.sides = static_cast<uint8_t*>(SysAllocZero(chapters));
  l.kinds = static_cast<uint8_t*>(SysAllocZero(chapters));
  l.ranges = static_cast<WCHAR(*)[17]>(SysAllocZero(sizeof(WCHAR[17]) * chapters));
  // The struct starts zeroed, so a list that could not be allocated is null when FreeLists runs.
  // The command text is already out by then; only the numbered lines are left off.
  if (!l.trays || !l.traySides || !l.pages || !l.chapterTrays || !l.sides || !l.kinds || !l.ranges) {
    FreeLists(&l);
    return;
  }
  int32_t recorded = 0, distinct = 0;
  for (; recorded < chapters; ++recorded) {
    const ChapterEntry* e = FmChapGetEntry(ctx, recorded);
    // A missing entry ends the copy early; the chapter lines below run to `recorded`, not to the
    // configured number.
    if (!e) break;
    l.pages[recorded] = e->page;
    l.chapterTrays[recorded] = e->tray;
    l.sides[recorded] = e->side;
    l.kinds[recorded] = e->kind;
    std::memcpy(l.ranges[recorded], e->range, sizeof e->range);
    // Other kinds are written as a break without a tray, so their tray must not take a place in
    // the list.
    if (e->kind != 0 && e->kind != 3) continue;
    int32_t at = 0;
    while (at < distinct && l.trays[at] != e->tray) ++at;
    if (at < distinct) {
      // A later chapter on the same tray replaces the side only when its own is non-zero: tray 2
      // side 1, tray 5 side 2, tray 2 side 0 leave trays 2, 5 with sides 1, 2.
      if (e->side) l.traySides[at] = e->side;
    } else if (distinct < trayMax) {
      l.trays[distinct] = e->tray;
      l.traySides[distinct++] = e->side;
    }
  }
  // From here `trayMax` is the number of trays in use, the bound for both the tray lines and the
  // search by chapter.
  if (distinct < trayMax) trayMax = distinct;
  const bool duplex = ItemGetRaw(ctx, kItemFuncSelectDuplex, nullptr) != 0;
  for (int32_t k = 1; k <= trayMax; ++k) {
    // A tray without text loses only this line; it keeps its number k, so the places chapters
    // refer to do not shift.
    if (const char* text = TrayText(ctx, l.trays[k - 1])) SetTextLine(out, "CHAPTERPRINTTRAY", k, text);
    SetTextLine(out, "CHAPTERPRINTDUPLEX", k, duplex && l.traySides[k - 1] == 1 ? "ON" : "OFF");
  }
  for (int32_t n = 1; n <= recorded; ++n) {
    const uint8_t kind = l.kinds[n - 1];
    // Places count from 1 to match the tray lines: with trays 2, 5 a chapter on tray 5 gets place
    // 2 and names "CHAPTERPRINTTRAY2", not the tray's own text.
    int32_t place = 1;
    while (place <= trayMax && l.trays[place - 1] != l.chapterTrays[n - 1]) ++place;
    char trayName[40];
    IndexedName(trayName, sizeof trayName, "CHAPTERPRINTTRAY", place);
    if (kind != 3) SetNumberLine(out, "CHAPTERPAGENUMBER", n, l.pages[n - 1]);
    if (kind == 3) {
      const WCHAR* range = l.ranges[n - 1];
      const int32_t start = LeadingNumber(range);
      const WCHAR* dash = range;
      while (*dash && *dash != u'-') ++dash;
      // A range without a dash is a single page: "12-20" gives 12 and 20, "7" gives 7 and 7.
      const int32_t end = *dash ? LeadingNumber(dash + 1) : start;
      SetNumberLine(out, "CHAPTERPAGESTART", n, start);
      SetNumberLine(out, "CHAPTERPAGEEND", n, end);
      SetTextLine(out, "CHAPTERPAGETRAY", n, trayName);
    } else if (kind == 0) {
      const uint8_t side = l.sides[n - 1];
      SetTextLine(out, "CHAPTERPAGE", n, side == 1 || side == 2 ? "COPY" : "BLANK");
      SetTextLine(out, "CHAPTERPAGETRAY", n, trayName);
    } else {
      SetTextLine(out, "CHAPTERPAGE", n, "BREAK");
    }
  }
  FreeLists(&l);
}
