// The sub-commands of the application interface: profile count and names,
// and the chapter table's add, delete, clear, read and compare. The add runs
// the chapter module's own merge and tray checks, silently.
#include "api/api_subcommands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "api/api_state.h"
#include "features/fm_chapters.h"
#include "features/fm_cmm.h"
#include "settings/item.h"
#include "settings/page_lookup.h"

namespace {

// Maps a sub-command number to an operation on the colour profiles or the chapter table. Arguments
// and results share the io slots of one record, so an input slot may be overwritten. For the
// chapter commands the return value only says that the command was handled; a refusal is reported
// in an io slot. The two profile functions at the end wrap sub-commands 0 and 1 with a zeroed
// record of their own.
constexpr WORD kPageChapterDialog = 1044;
constexpr WORD kControlChapterList = 2800;
// Room for a range text with its terminator; the longest accepted one, 30000-30000, takes 11
// units.
constexpr uint32_t kRangeUnits = 16;

// "%d" or "%d-%d" into a page-range text.
void FormatRange(WCHAR* out, int32_t first, int32_t last) {
  char text[24];
  if (last == 0 || last == first) std::snprintf(text, sizeof text, "%d", first);
  else std::snprintf(text, sizeof text, "%d-%d", first, last);
  uint32_t i = 0;
  for (; text[i] && i + 1 < kRangeUnits; ++i) out[i] = static_cast<WCHAR>(text[i]);
  out[i] = 0;
}

// The leading digits of [from, to) as a number, saturated; 0 without any.
uint32_t LeadingNumber(const WCHAR* from, const WCHAR* to) {
  // The cap applies at each digit, so v * 10 + 9 stays near ten million and cannot overflow 32
  // bits however long the text is.
  uint32_t v = 0;
  for (const WCHAR* p = from; p != to && *p >= u'0' && *p <= u'9'; ++p) v = std::min<uint32_t>(v * 10 + (*p - u'0'), 1000000);
  return v;
}

int AddChapterStart(DrvContext* ctx, ApiSubcommandRecord* r) {
  if (!CtxFindPage(ctx, kPageChapterDialog)) return 1;
  const uint32_t first = r->io[0], last = r->io[2];
  // The dialog's parser is not on this path: its bounds are checked here.
  if (first < uint32_t(kChapterFirstPage) || first > uint32_t(kChapterLastPage) ||
      (last != 0 && (last < first || last > uint32_t(kChapterLastPage)))) {
    r->io[3] = 1;
    return 1;
  }
  const int32_t page = static_cast<int32_t>(first);
  WCHAR texts[1][16] = {};
  FormatRange(texts[0], page, static_cast<int32_t>(last));
  r->io[3] = FmChapAddPages(ctx, &page, texts, 1, nullptr) ? 1 : 0;
  return 1;
}

int DeleteEntry(DrvContext* ctx, ApiSubcommandRecord* r) {
  const uint32_t k = r->io[0];
  // The index is remembered even if the deletion is then refused.
  if (ApiState* state = ApiStateOf(ctx)) state->chapterIndex = k;
  PageDef* page = CtxFindPage(ctx, kPageChapterDialog);
  const bool listFound = CtxFindControlByDlgId(ctx, page, kControlChapterList) != nullptr;
  // An index naming no used entry (a limit of 0 included) deletes nothing.
  const ChapterEntry* entry = k < uint32_t(FmChapUsedCount(ctx)) ? FmChapEntryAt(ctx, int32_t(k)) : nullptr;
  // The removal stands last in the condition, so it runs only when the list control and a used
  // entry with a page were found.
  if (!listFound || !entry || entry->page == 0 || FmChapRemoveEntry(ctx, int32_t(k)) < 0) {
    r->io[1] = 1;
    return 1;
  }
  r->io[1] = 0;
  return 1;
}

int ReadEntry(DrvContext* ctx, ApiSubcommandRecord* r) {
  const uint32_t k = r->io[0];
  if (k >= uint32_t(FmChapLimit(ctx))) {
    for (int f = 1; f <= 4; ++f) r->io[f] = 0;
    return 1;
  }
  const auto i = static_cast<int32_t>(k);
  r->io[1] = static_cast<uint32_t>(FmChapReadValue(ctx, i, kChapFieldPage, nullptr, 0));
  r->io[2] = static_cast<uint32_t>(FmChapReadValue(ctx, i, kChapFieldKind, nullptr, 0));
  r->io[3] = static_cast<uint32_t>(FmChapReadValue(ctx, i, kChapFieldTray, nullptr, 0));
  r->io[4] = static_cast<uint32_t>(FmChapReadValue(ctx, i, kChapFieldPrint, nullptr, 0));
  // Kind 3 is a page range, and its last page is taken from the text: 12-20 gives 20, 12 alone
  // gives 12, and an empty text gives the first page.
  if (r->io[2] == 3) {
    WCHAR range[kRangeUnits] = {};
    FmChapReadRangeText(ctx, i, kChapFieldRange, nullptr, range, 0);
    range[kRangeUnits - 1] = 0;
    const WCHAR* end = range;
    while (*end) ++end;
    const WCHAR* dash = std::find(static_cast<const WCHAR*>(range), end, u'-');
    if (range[0] == 0) r->io[5] = r->io[1];
    else if (dash != end) r->io[5] = LeadingNumber(dash + 1, end);
    else r->io[5] = LeadingNumber(range, end);
  }
  return 1;
}

int Compare(DrvContext* ctx, ApiSubcommandRecord* r) {
  const ChapterEntry* a = r->tables[0];
  const ChapterEntry* b = r->tables[1];
  uint32_t differ = (!a || !b) ? 1 : 0;
  // The number of entries compared comes from the context, not from the two tables, so both must
  // be at least that long. With no used entry they count as equal.
  const int32_t n = differ ? 0 : FmChapUsedCount(ctx);
  for (int32_t i = 0; i < n && !differ; ++i)
    differ = a[i].page != b[i].page || a[i].kind != b[i].kind || a[i].tray != b[i].tray || a[i].side != b[i].side;
  r->io[2] = differ;
  return 1;
}

int ProfileName(DrvContext* ctx, ApiSubcommandRecord* r) {
  const int32_t count = FmCmmGetProfileCount(ctx);
  if (r->io[0] >= uint32_t(count) || !r->text || r->textUnits == 0) return 0;
  // The name control's text is the exchange text the profile load fills.
  if (!FmCmmNameControl(ctx)) return 0;
  // The load fills the exchange text that is read next, so this order must stay; it also replaces
  // whatever that text held before.
  FmCmmLoadProfileEntry(ctx, static_cast<int>(r->io[0]));
  const WCHAR* name = FmCmmExchangeText(ctx, kFmCmmName);
  if (!name) return 0;
  uint32_t n = 0;
  // Stops one unit short to leave room for the terminator: with room for 4, Glossy becomes Glo.
  for (; name[n] && n + 1 < r->textUnits; ++n) r->text[n] = name[n];
  r->text[n] = 0;
  return 1;
}

}  // namespace

int ApiSubcommand(DrvContext* ctx, int32_t subcommand, ApiSubcommandRecord* record) {
  if (!record || !ctx) return 0;
  switch (subcommand) {
    case 0:
      record->io[0] = static_cast<uint32_t>(std::max(FmCmmGetProfileCount(ctx), 0));
      return 1;
    case 1:
      return ProfileName(ctx, record);
    case 2:
      return AddChapterStart(ctx, record);
    case 3:
      return DeleteEntry(ctx, record);
    case 4:
      FmChapRemoveAll(ctx);
      record->io[0] = 0;
      return 1;
    case 5:
      return ReadEntry(ctx, record);
    case 6:
      return Compare(ctx, record);
    default:
      return 0;
  }
}

int32_t ApiGetProfileCount(DrvContext* ctx) {
  ApiSubcommandRecord r{};
  return ApiSubcommand(ctx, 0, &r) ? static_cast<int32_t>(r.io[0]) : 0;
}

int ApiGetProfileName(DrvContext* ctx, int32_t index, WCHAR* dest, uint32_t units) {
  ApiSubcommandRecord r{};
  // A negative index turns into a very large number and fails the check against the count.
  r.io[0] = static_cast<uint32_t>(index);
  r.text = dest;
  r.textUnits = units;
  return ApiSubcommand(ctx, 1, &r);
}
