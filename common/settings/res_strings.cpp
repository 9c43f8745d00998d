// The string loader and the value-substitution table.
#include "settings/res_strings.h"

#include "settings/res_string_lists.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "features/fm_services.h"
#include "features/res_libraries.h"
#include "settings/ansi_text.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/res_ansi_cut.h"
#include "settings/units.h"
#include "storage/user_lists.h"
#include "zplat/fmt.h"
#include "zplat/module_serial.h"
#include "zplat/wstr.h"

namespace {

enum : int32_t {
  kAppendSetting = 1,
  kCustomSize = 2,
  kUnitName = 3,
  kModuleText = 4,
  kRangeFormat = 5,
  kCustomMedia = 6,
};

constexpr ValueSubstRow Row(int32_t id, int32_t setting, int32_t kind) { return {id, setting, kind}; }

struct SubstTable {
  ValueSubstRow rows[80];
  int32_t count;
};

constexpr SubstTable MakeTable() {
  SubstTable t{};
  int32_t n = 0;
  // Output-tray names: three groups of nine strings, each over
  // wdmPrintPostTray1Name-9Name.
  for (int32_t first : {29, 813, 50017})
    for (int32_t i = 0; i < 9; ++i) t.rows[n++] = Row(first + i, 1495 + i, kAppendSetting);
  for (int32_t i = 0; i < 10; ++i) t.rows[n++] = Row(109 + i, i, kCustomSize);
  t.rows[n++] = Row(752, 11, kCustomSize);
  t.rows[n++] = Row(13379, 11, kCustomSize);
  t.rows[n++] = Row(753, 12, kCustomSize);
  t.rows[n++] = Row(13383, 12, kCustomSize);
  t.rows[n++] = Row(153, 0, kUnitName);
  t.rows[n++] = Row(154, 0, kUnitName);
  for (int32_t i = 0; i < 16; ++i) t.rows[n++] = Row(565 + i, 0, kModuleText);
  for (int32_t i = 0; i < 4; ++i) t.rows[n++] = Row(13273 + i, 0, kRangeFormat);
  for (int32_t i = 0; i < 16; ++i) t.rows[n++] = Row(13708 + i, 1554 + i, kCustomMedia);
  t.rows[n] = Row(0, 0, 0);
  t.count = n;
  return t;
}

constexpr SubstTable kTable = MakeTable();
static_assert(kTable.count == 79);

// The rows' positions by ascending string id: every string loaded with
// substitution looks itself up here, and most are in no row.
struct SubstIndex {
  int32_t ids[80];
  int32_t rows[80];
};

constexpr SubstIndex MakeIndex() {
  SubstIndex x{};
  for (int32_t i = 0; i < kTable.count; ++i) {
    int32_t at = i;
    for (; at > 0 && x.ids[at - 1] > kTable.rows[i].stringId; --at) {
      x.ids[at] = x.ids[at - 1];
      x.rows[at] = x.rows[at - 1];
    }
    x.ids[at] = kTable.rows[i].stringId;
    x.rows[at] = i;
  }
  return x;
}

constexpr SubstIndex kIndex = MakeIndex();

constexpr bool IdsDistinct() {
  for (int32_t i = 1; i < kTable.count; ++i)
    if (kIndex.ids[i - 1] >= kIndex.ids[i]) return false;
  return true;
}
static_assert(IdsDistinct(), "one row per string id");

// One bit per string id below 65536 that some row names: nearly every
// string loaded with substitution is in no row, and this answers it at once.
struct SubstBits {
  uint64_t words[1024];
};

constexpr SubstBits MakeBits() {
  SubstBits b{};
  for (int32_t i = 0; i < kTable.count; ++i) {
    const auto id = static_cast<uint32_t>(kTable.rows[i].stringId);
    b.words[id >> 6] |= uint64_t{1} << (id & 63);
  }
  return b;
}

constexpr SubstBits kBits = MakeBits();

constexpr bool IdsFitBits() {
  for (int32_t i = 0; i < kTable.count; ++i)
    if (kTable.rows[i].stringId < 0 || kTable.rows[i].stringId > 0xFFFF) return false;
  return true;
}
static_assert(IdsFitBits(), "every row's string id has its bit");

const ValueSubstRow* FindRow(UINT id) {
  if (id > 0xFFFF || !(kBits.words[id >> 6] >> (id & 63) & 1)) return nullptr;
  const auto wanted = static_cast<int32_t>(id);
  int32_t low = 0, high = kTable.count;
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    if (kIndex.ids[mid] < wanted)
      low = mid + 1;
    else
      high = mid;
  }
  return low < kTable.count && kIndex.ids[low] == wanted ? &kTable.rows[kIndex.rows[low]] : nullptr;
}

void LoadUnitName(DrvContext* ctx, WCHAR* unit) {
  unit[0] = 0;
  ResLoadString(ctx, ItemIsMetricUnit(ctx) ? 153 : 154, unit, 16, 0);
}

// Clamps `value` into the tray's range for the orientation, when the
// modules know one.
int32_t ClampToTray(DrvContext* ctx, int32_t value, int32_t tray, int32_t orientation, int32_t length) {
  int32_t maximum = 0, minimum = 0;
  if (!FmSizeGetTrayRange(ctx, tray, orientation, &maximum, &minimum, length)) return value;
  if (value > maximum) value = maximum;
  if (value < minimum) value = minimum;
  return value;
}

int32_t Fraction(int32_t value, int32_t scale) {
  const int32_t f = value % scale;
  return f < 0 ? -f : f;
}

void CustomSize(DrvContext* ctx, const ValueSubstRow& row, WCHAR* buffer, size_t capacity) {
  int32_t width = 0, length = 0;
  const int32_t slot = row.setting & 0xFFFF;
  if (slot <= 9) {
    const CustomSizeSlot* cached = UlistGetCacheSlot(ctx, slot);
    if (!cached) return;
    char name[65];
    std::memcpy(name, cached->userName, 64);  // 64 bytes, maybe without terminator
    name[64] = 0;
    WCHAR wide[65];
    SysAnsiToWide(wide, name, 65);
    zplat::wstr::copy(buffer, capacity, wide);
    width = ItemGetInDisplayUnits(ctx, 0, ClampToTray(ctx, cached->width, cached->tray, cached->orientation, 0));
    length = ItemGetInDisplayUnits(ctx, 0, ClampToTray(ctx, cached->length, cached->tray, cached->orientation, 1));
  } else {
    const WORD first = slot == 11 ? 340 : 344;  // rdmPaperFreeSizeWidth, rdmPrintFreeSizeWidth
    width = ItemGetInDisplayUnits(ctx, first, 0);
    length = ItemGetInDisplayUnits(ctx, WORD(first + 1), 0);
  }
  const bool metric = ItemIsMetricUnit(ctx) != 0;
  const int32_t scale = metric ? 10 : 100;
  WCHAR part[96];
  swprintf(part, 96, metric ? u"(%ld.%01d x %ld.%01d" : u"(%ld.%02d x %ld.%02d", long(width / scale),
           int(Fraction(width, scale)), long(length / scale), int(Fraction(length, scale)));
  WCHAR unit[16];
  LoadUnitName(ctx, unit);
  zplat::wstr::cat(part, 96, unit);
  zplat::wstr::cat(part, 96, u")");
  if (ItemUsesDecimalComma(ctx)) ItemToDecimalComma(part);
  zplat::wstr::cat(buffer, capacity, part);
}

// One limit of a custom-size range as the range hints write it.
void RangeLimit(DrvContext* ctx, int32_t dots, WCHAR* out, size_t capacity) {
  const bool metric = ItemIsMetricUnit(ctx) != 0;
  const size_t n = ItemFormatDecimal(out, capacity, metric ? 10 : 100, ItemGetInDisplayUnits(ctx, 0, dots), ctx);
  // Whole millimetres lose their ".0"; the cut never reaches before the start.
  if (metric && n >= 2 && out[n - 1] == u'0') out[n - 2] = 0;
}

void RangeFormat(DrvContext* ctx, UINT id, WCHAR* buffer, size_t capacity) {
  WCHAR minimum[32], maximum[32];
  const bool metric = ItemIsMetricUnit(ctx) != 0;
  zplat::wstr::copy(minimum, 32, metric ? u"0" : u"0.00");
  zplat::wstr::copy(maximum, 32, minimum);
  const WORD page = ctx ? ctx->currentPage : 0;
  if (page == 1017 || page == 1041) {
    WORD traySetting = 938, orientSetting = 939;  // wdmFreeSizeTray, wdmFreeSizeOrient
    if (page == 1041) {
      const bool paper = ItemGetRaw(ctx, 1048, nullptr) == 1;  // wdmInputFreeSizeType
      traySetting = paper ? 342 : 346;
      orientSetting = paper ? 343 : 347;
    }
    const int32_t tray = static_cast<int32_t>(ItemGetRaw(ctx, traySetting, nullptr));
    const int32_t orientation = static_cast<int32_t>(ItemGetRaw(ctx, orientSetting, nullptr));
    int32_t high = 0, low = 0;
    if (FmSizeGetTrayRange(ctx, tray, orientation, &high, &low, id <= 13274 ? 1 : 0)) {
      RangeLimit(ctx, low, minimum, 32);
      RangeLimit(ctx, high, maximum, 32);
    }
  }
  // The loaded text is the format; it is untrusted, and the typed printf
  // renders conversions without a matching argument empty.
  const size_t length = zplat::wstr::u16len(buffer);
  WCHAR* format = static_cast<WCHAR*>(SysAllocUnfilled((length + 1) * sizeof(WCHAR)));
  if (!format) return;
  std::memcpy(format, buffer, (length + 1) * sizeof(WCHAR));
  swprintf(buffer, capacity, format, static_cast<const WCHAR*>(minimum), static_cast<const WCHAR*>(maximum));
  SysFreeBlock(format);
}

void CustomMedia(DrvContext* ctx, const ValueSubstRow& row, WCHAR* buffer, size_t capacity, int media) {
  if (!TblIsSwitchOn(ctx, 5, nullptr) || !TblIsFeatureBit(12) || !CtxHasModelFlag(ctx, 1)) return;
  const ContextItem* item = ItemFind(ctx, static_cast<WORD>(row.setting));
  if (!item) return;
  WCHAR name[256] = {};  // the 512-byte block
  ItemGetTextN(ctx, item, name, 256);
  if (!name[0]) return;
  // The name as the caller's ANSI buffer holds it, or whole.
  if (media == kResMediaNameAnsiCut)
    ResCutAnsiName(name, buffer, capacity);
  else
    zplat::wstr::copy(buffer, capacity, name);
}

}  // namespace

const ValueSubstRow* ResValueSubstTable(int32_t* count) {
  if (count) *count = kTable.count;
  return kTable.rows;
}

void ResSubstituteValues(DrvContext* ctx, UINT id, WCHAR* buffer, size_t capacity, int media) {
  if (!buffer || capacity == 0) return;
  const ValueSubstRow* row = FindRow(id);
  if (!row) return;
  switch (row->kind) {
    case kAppendSetting: {
      const ContextItem* item = ItemFind(ctx, static_cast<WORD>(row->setting));
      WCHAR text[260] = {};
      if (item) ItemGetTextN(ctx, item, text, 260);
      zplat::wstr::cat(buffer, capacity, u":");
      zplat::wstr::cat(buffer, capacity, text);
      break;
    }
    case kCustomSize:
      CustomSize(ctx, *row, buffer, capacity);
      break;
    case kUnitName: {
      WCHAR unit[16];
      LoadUnitName(ctx, unit);
      zplat::wstr::copy(buffer, capacity, unit);
      break;
    }
    case kModuleText: {
      ResStringEvent event{static_cast<int32_t>(id), buffer,
                           capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(capacity)};
      CtxBroadcastEvent(ctx, kFmEventStringText, &event);
      buffer[capacity - 1] = 0;  // a module's text stays inside the buffer
      break;
    }
    case kRangeFormat:
      RangeFormat(ctx, id, buffer, capacity);
      break;
    case kCustomMedia:
      CustomMedia(ctx, *row, buffer, capacity, media);
      break;
  }
}

namespace {

// The texts of string resources as the language library holds them, kept
// across contexts: every sheet loads its library anew, and a load that
// takes the kept read of an unchanged file brings that read's serial, so a
// text found under a serial holds for every module that shows it. A
// rewritten file, another language or another library, even one given the
// handle of a freed one, is another read and so another serial. Texts are
// kept as loaded, before substitution: what is substituted is live.
struct KeptText {
  std::u16string units;  // as LoadStringW copies them, an inner 0 included
  size_t shown = 0;      // units before the first 0
};

struct KeptLibrary {
  ULONGLONG serial = 0;
  std::unordered_map<UINT, KeptText> texts;
};

// A few libraries at once (languages side by side), each bounded: the
// oldest slot is taken for a new serial, and a full one starts afresh.
constexpr size_t kKeptLibraries = 4;
constexpr size_t kKeptTextsPerLibrary = 4096;
std::mutex g_keptLock;
KeptLibrary g_kept[kKeptLibraries];
size_t g_keptNext = 0;

const KeptLibrary* KeptSlot(ULONGLONG serial) {
  for (const KeptLibrary& library : g_kept)
    if (library.serial == serial) return &library;
  return nullptr;
}

// The kept text of `id` in `library` (null: none) as a buffer of `cap` units
// holds it: its units in `*n` (at most cap - 1); null when none is kept or
// none fits (LoadStringW's own answer: no room is no string). The caller
// holds g_keptLock.
const KeptText* KeptFit(const KeptLibrary* library, UINT id, size_t cap, size_t* n) {
  if (!library) return nullptr;
  const auto it = library->texts.find(id);
  if (it == library->texts.end()) return nullptr;
  const KeptText& text = it->second;
  *n = text.units.size() < cap - 1 ? text.units.size() : cap - 1;
  return *n ? &text : nullptr;
}

// Copies the kept text of (serial, id) as LoadStringW would into a buffer of
// `cap` units; false when none is kept.
bool TakeKept(ULONGLONG serial, UINT id, WCHAR* buffer, size_t cap, size_t* shown) {
  std::lock_guard lock(g_keptLock);
  size_t n = 0;
  const KeptText* text = KeptFit(KeptSlot(serial), id, cap, &n);
  if (!text) return false;
  std::memcpy(buffer, text->units.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  *shown = text->shown < n ? text->shown : n;
  return true;
}

void Keep(ULONGLONG serial, UINT id, const WCHAR* units, size_t count) {
  std::lock_guard lock(g_keptLock);
  KeptLibrary* slot = nullptr;
  for (KeptLibrary& library : g_kept)
    if (library.serial == serial) slot = &library;
  if (!slot) {
    slot = &g_kept[g_keptNext];
    g_keptNext = (g_keptNext + 1) % kKeptLibraries;
    slot->serial = serial;
    slot->texts.clear();
  }
  if (slot->texts.size() >= kKeptTextsPerLibrary) slot->texts.clear();
  KeptText& text = slot->texts[id];
  text.units.assign(units, count);
  text.shown = std::char_traits<char16_t>::length(text.units.c_str());
}

// Appends the kept text of (serial, id) as TakeKept gives it into a buffer of
// `cap` units, up to its first 0 and ended by one; false when none is kept
// (or TakeKept would give none). The caller holds g_keptLock; `library` is the
// slot of `serial`, or null.
bool AppendKept(const KeptLibrary* library, UINT id, size_t cap, std::u16string* texts) {
  size_t n = 0;
  const KeptText* text = KeptFit(library, id, cap, &n);
  if (!text) return false;
  texts->append(text->units.data(), text->shown < n ? text->shown : n);
  texts->push_back(0);
  return true;
}

}  // namespace

int ResLoadString(DrvContext* ctx, UINT id, WCHAR* buffer, size_t capacity, int substitute) {
  if (!buffer || capacity == 0) return 0;
  buffer[0] = 0;
  HMODULE library = ResLoadLanguageDll(ctx);
  if (!library) return 0;
  const int cap = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
  const ULONGLONG serial = zplat_ModuleResourceSerial(library);
  size_t shown = 0;
  if (!serial || !TakeKept(serial, id, buffer, static_cast<size_t>(cap), &shown)) {
    const int loaded = LoadStringW(library, id, buffer, cap);
    if (loaded <= 0) {
      buffer[0] = 0;
      return 0;
    }
    // A text that filled the buffer may have been cut: only a whole one is kept.
    if (serial && loaded < cap - 1) Keep(serial, id, buffer, static_cast<size_t>(loaded));
    shown = zplat::wstr::u16len(buffer);
  }
  if (substitute && FindRow(id)) {
    // Every library substitutes as the printer-interface library does for
    // now: the exclusion library's own substitution is still to come.
    ResSubstituteValues(ctx, id, buffer, capacity, kResMediaNameWhole);
    return static_cast<int>(zplat::wstr::u16len(buffer));
  }
  return static_cast<int>(shown);
}

ULONGLONG ResStringListSerial(DrvContext* ctx) {
  HMODULE library = ResLoadLanguageDll(ctx);
  return library ? zplat_ModuleResourceSerial(library) : 0;
}

ResListOrigin ResLoadStringList(DrvContext* ctx, const WORD* ids, size_t count, std::u16string* texts) {
  ResListOrigin origin;
  if (count == 0) return origin;
  HMODULE library = ResLoadLanguageDll(ctx);
  if (!library) {
    // ResLoadString's answer without a library: every text empty, nothing substituted.
    texts->append(count, u'\0');
    return origin;
  }
  origin.serial = zplat_ModuleResourceSerial(library);
  // Kept texts are taken under one hold of the lock; a text that is not kept
  // or is substituted goes through ResLoadString itself, in its turn.
  std::unique_lock lock(g_keptLock, std::defer_lock);
  const KeptLibrary* slot = nullptr;
  for (size_t i = 0; i < count; ++i) {
    const UINT id = ids[i];
    const bool substituted = FindRow(id) != nullptr;
    origin.live = origin.live || substituted;
    if (origin.serial && !substituted) {
      if (!lock.owns_lock()) {
        lock.lock();
        slot = KeptSlot(origin.serial);
      }
      if (AppendKept(slot, id, kResListTextUnits, texts)) continue;
    }
    if (lock.owns_lock()) lock.unlock();
    WCHAR text[kResListTextUnits];
    const int length = ResLoadString(ctx, id, text, kResListTextUnits, 1);
    texts->append(text, static_cast<size_t>(length));
    texts->push_back(0);
  }
  return origin;
}
