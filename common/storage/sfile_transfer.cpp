// The item transfer between a context and one section of a settings file:
// section choice, header, locked-value check, the filter chain and the one
// whole-section replacement of a write.
#include <cstdio>
#include <cstring>

#include "features/fm_presets.h"
#include "settings/context.h"
#include "settings/devmode_records.h"
#include "settings/exclusion_builds.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/value_sets.h"
#include "storage/data_folders_text.h"
#include "storage/library_storage.h"
#include "storage/store_views.h"
#include "storage/profile.h"
#include "storage/settings_file.h"

const SfileVariant kSfileDriverVariant = {1, 0, 1, 0, &DmMergeIncoming};
const SfileVariant kSfileExcVariant = {0, 1, 0, 1, &ExcMergeIncoming};

namespace {

constexpr size_t kNameUnits = 261;
constexpr WORD kTransferPositions = 1291;  // the settings proper; 0x100 walks the whole table
constexpr WORD kFirstNeverMoved = 716, kLastNeverMoved = 933;  // positions of items 717-934
constexpr WORD kItemPresetNo = 37;         // rdmPresetNo
constexpr size_t kWideBytes = 65536;

bool InRange(WORD id, WORD first, WORD last) { return id >= first && id <= last; }

bool IsOneOf(WORD id, std::initializer_list<WORD> ids) {
  for (WORD v : ids)
    if (v == id) return true;
  return false;
}

bool IsWatermarkTile(WORD id) { return InRange(id, 1051, 1061); }

// The watermark-membership field of the state word (bits 6-7).
constexpr uint64_t kWatermarkField = 0xC0;

// The variant marks the watermark tile items as watermark items for a
// watermark transfer. The mark goes into the context's own copy of the item
// and stays there; the template's rows are never written.
bool IsWatermarkMember(ContextItem* item, const SfileVariant* variant) {
  if (variant->markWatermarkTiles && IsWatermarkTile(static_cast<WORD>(item->id)))
    item->state = (item->state & ~kWatermarkField) | kItemStateWatermark;
  return (item->state & kItemStateWatermark) != 0;
}

bool IsPresetMember(const ContextItem* item) { return (item->state & kItemStatePreset) != 0; }

// The filter chain: the item at `position` is moved only when every test in
// order passes. Returns the item to move (the slot transfers substitute
// their items) or NULL to skip; *stop ends the loop.
ContextItem* FilterItem(DrvContext* ctx, ContextItem* item, WORD position, DWORD flags,
                        const SfileVariant* variant, bool* stop) {
  const bool read = (flags & kSfileRead) != 0;
  const bool write = (flags & kSfileWrite) != 0;
  if (InRange(position, kFirstNeverMoved, kLastNeverMoved)) return nullptr;
  if ((flags & kSfilePreset) && (read || (write && (flags & kSfilePresetOnly))) && !IsPresetMember(item))
    return nullptr;
  if ((flags & kSfilePreset) && (flags & kSfileCopy) && !IsPresetMember(item)) return nullptr;
  if ((flags & kSfileQuality) && !(item->state & kItemStateQuality)) return nullptr;
  if (flags & kSfileWatermark) {
    if (!IsWatermarkMember(item, variant)) return nullptr;
  } else if (write && IsWatermarkTile(static_cast<WORD>(item->id))) {
    return nullptr;
  }
  if ((flags & kSfileDefaults) && !SfileFilterDefaults(static_cast<WORD>(item->id))) return nullptr;
  // The slot transfers move five fixed items, one per position.
  if (flags & kSfileCustomSource) {
    if (position >= 5) {
      *stop = true;
      return nullptr;
    }
    item = ItemFind(ctx, static_cast<WORD>(940 + position));
  }
  if (flags & kSfileCustomTarget) {
    if (position >= 5) {
      *stop = true;
      return nullptr;
    }
    item = ItemFind(ctx, static_cast<WORD>(935 + position));
  }
  if (!item) return nullptr;
  const WORD id = static_cast<WORD>(item->id);
  SfileItemEvent ask = {item, 0};
  CtxBroadcastEvent(ctx, kFmEventSfileItem, &ask);
  if (ask.veto == 1) return nullptr;
  if ((flags & kSfileWorkClass) && ItemSection(item) != 3) return nullptr;
  if ((flags & kSfilePrinterSide) && !SfileFilterPrinterSide(id) && !SfileFilterCustomMedia(ctx, id)) return nullptr;
  if (SfileIsWholeImport(flags) && (!SfileFilterImport(id) || !SfileFilterJobNotify(id))) return nullptr;
  if ((flags & kSfileRsdSection) && !IsPresetMember(item)) return nullptr;
  if (!SfileFilterSecrets(id)) return nullptr;
  if ((flags & kSfileDefaults) && !SfileFilterJobNotifyAll(id)) return nullptr;
  if (!SfileFilterLockInfo(id)) return nullptr;
  if (SfileIsWholeExport(flags) && !SfileFilterExport(id)) return nullptr;
  return item;
}

// Everything one transfer holds; released on every exit.
struct TransferBuffers {
  WCHAR* key = nullptr;
  WCHAR* section = nullptr;
  char* memText = nullptr;  // the whole file (read)
  char* text = nullptr;     // the section being built (write)
  WCHAR* wide = nullptr;
  ~TransferBuffers() {
    SysFreeBlock(key);
    SysFreeBlock(section);
    if (memText) ProfMemFree(memText);
    SysFreeBlock(text);
    SysFreeBlock(wide);
  }
};

// Replaces the section by the built text and the lines of `tail` behind it
// (NULL: none): the profile cache is flushed first, so the replacement sees
// the file as it is on disk.
//   wide in: room for kWideBytes, enough for the text alone
BOOL ReplaceSection(const WCHAR* file, const WCHAR* section, const char* text, DWORD bytes, WCHAR* wide,
                    const char* tail, DWORD tailBytes) {
  ProfBeginUnicodeFile(section, file);
  StoreViewsWritten(0, file);
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, file);
  WCHAR* out = wide;
  size_t room = kWideBytes / sizeof(WCHAR);
  if (tail && tailBytes) {
    // An ANSI byte is never more than one UTF-16 unit.
    room = size_t(bytes) + tailBytes + 2;
    out = static_cast<WCHAR*>(SysAllocZero(room * sizeof(WCHAR)));
    if (!out) return FALSE;
  }
  const int maxUnits = static_cast<int>(room) - 1;  // room for the second NUL
  int units = bytes ? MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(bytes), out, maxUnits) : 0;
  if (units < 0) units = 0;
  if (tail && tailBytes) {
    int more = MultiByteToWideChar(CP_ACP, 0, tail, static_cast<int>(tailBytes), out + units, maxUnits - units);
    if (more > 0) units += more;
  }
  size_t length = SfileSplitLines(out, static_cast<size_t>(units));
  out[length] = 0;
  out[length + 1] = 0;
  const BOOL ok = WritePrivateProfileSectionW(section, out, file);
  if (out != wide) SysFreeBlock(out);
  return ok;
}

// The name of a "key=value" line (the bytes before '=', blanks around them
// dropped) compared without regard to ASCII case; a name with other than
// ASCII bytes never compares equal, so such a name is always taken as
// possibly present.
bool SameAsciiName(const char* a, size_t an, const char* b, size_t bn) {
  if (an != bn) return false;
  for (size_t i = 0; i < an; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Splits `text` into lines and calls `take(name, length)` with each
// line's trimmed name; stops early when `take` answers true.
template <typename Take>
bool AnyLineName(const char* text, DWORD bytes, Take take) {
  DWORD at = 0;
  while (at < bytes) {
    DWORD end = at;
    while (end < bytes && text[end] != '\r' && text[end] != '\n') ++end;
    DWORD eq = at;
    while (eq < end && text[eq] != '=') ++eq;
    DWORD a = at, b = eq;
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    if (eq < end && take(text + a, b - a)) return true;
    at = end;
    while (at < bytes && (text[at] == '\r' || text[at] == '\n')) ++at;
  }
  return false;
}

// True when the lock lines can simply follow the section's lines: a key
// written after the section lands behind its last line unless its name is
// already there (then it would replace that line), and a name of other
// than ASCII bytes may be there under the profile functions' wider case
// rules. The section's lines are read once; the lock lines are few.
bool LinesCanFollow(const char* text, DWORD bytes, const char* tail, DWORD tailBytes) {
  struct Name {
    const char* at;
    size_t length;
  };
  constexpr size_t kMaxNames = 64;
  Name names[kMaxNames];
  size_t count = 0;
  bool clash = AnyLineName(tail, tailBytes, [&](const char* name, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (static_cast<unsigned char>(name[i]) >= 0x80) return true;
    // Two lock lines of one name: the second would replace the first.
    for (size_t i = 0; i < count; ++i)
      if (SameAsciiName(name, n, names[i].at, names[i].length)) return true;
    if (count == kMaxNames) return true;
    names[count++] = Name{name, n};
    return false;
  });
  return !clash && !AnyLineName(text, bytes, [&](const char* name, size_t n) {
    for (size_t i = 0; i < count; ++i)
      if (SameAsciiName(name, n, names[i].at, names[i].length)) return true;
    return false;
  });
}

// The lock keys a whole export adds to its section.
struct LockTail {
  WORD first;
  WORD last;
  int done;    // out: the keys went with the section
  int result;  // out: when done, 1 every lock value was made
};

}  // namespace

int SfileIsWholeImport(DWORD flags) { return (flags & kSfileRead) && !(flags & ~DWORD(kSfileRead | kSfileQuiet)); }
int SfileIsWholeExport(DWORD flags) {
  return (flags & kSfileWrite) && !(flags & ~DWORD(kSfileWrite | kSfileQuiet));
}

int SfileChooseSection(DrvContext* ctx, DWORD flags, WCHAR* out) {
  if (!out) return 0;
  out[0] = 0;
  if (!ctx || !ctx->work) return 0;
  const bool read = (flags & kSfileRead) != 0;
  const WCHAR* name = ctx->work->printerSection;
  if ((flags & kSfileCopy) && read) {
    name = UlistGetLanguageSection(ctx);
  } else if (flags & kSfileCopy) {
    name = ctx->work->printerSection;
  } else if ((flags & kSfileDefaults) && read) {
    name = UlistGetLanguageSection(ctx);
  } else if (flags & kSfileRsdSection) {
    name = u"ZELTRsdSection";
  }
  if (!name) return 0;
  SfileCopyText(out, name, kNameUnits);
  ProfSanitizeSection(out);
  return 1;
}

namespace {

int Transfer(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx, const SfileVariant* variant,
             LockTail* tail) {
  // 1. A fresh status; an absolute path; the name buffers.
  CtxSetLoadStatus(ctx, kSfileAccepted);
  if (!ctx || !ctx->work || !ctx->items || !sfile_text::IsAbsolute(file)) return 0;
  if (!variant) variant = &kSfileDriverVariant;
  // Every line of the section is converted in one code page.
  ProfCodePageScope codePage;
  TransferBuffers b;
  b.key = static_cast<WCHAR*>(SysAllocZero(kNameUnits * sizeof(WCHAR)));
  b.section = static_cast<WCHAR*>(SysAllocZero(kNameUnits * sizeof(WCHAR)));
  if (!b.key || !b.section) return 0;
  const bool read = (flags & kSfileRead) != 0;
  const bool write = !read && (flags & kSfileWrite) != 0;

  // 2. The section.
  if (!SfileChooseSection(ctx, flags, b.section)) return 0;

  // 3. Read: the whole file at once; the byte search falls back to the
  // profile functions when it misses the section (UTF-16 files, say).
  const char* sectionStart = nullptr;
  if (read) {
    b.memText = ProfMemLoad(file, 0);
    if (!b.memText) {
      CtxSetLoadStatus(ctx, kSfileUnreadable);
      return 0;
    }
    sectionStart = ProfMemFindSection(b.section, b.memText);
  }
  // A thousand keys are looked up in the section: index it once.
  ProfMemSectionScope sectionIndex(sectionStart);
  // 4. Write: the section text and its UTF-16 form.
  DWORD writeOffset = 0;
  if (write) {
    b.text = static_cast<char*>(SysAllocZero(kSfileSectionBytes + 1));
    b.wide = static_cast<WCHAR*>(SysAllocZero(kWideBytes));
    if (!b.text || !b.wide) return 0;
  }

  // 5. Header: a refused file moves nothing and raises no event.
  const int showMessage = !(flags & kSfileQuiet);
  const int headerOk =
      variant->showMessages
          ? SfileCheckHeader(file, b.section, flags, showMessage, ctx, sectionStart, b.text, &writeOffset, 1)
          : ExcCheckSettingsHeader(file, b.section, flags, 0, ctx, sectionStart, b.text, &writeOffset, 1);
  if (!headerOk) {
    if (write) return 0;  // only a section too full for the header gets here
    CtxSetLoadStatus(ctx, kSfileHeaderMismatch);
    return 1;
  }

  // 6. A whole import never passes an administrator's lock, quiet or not;
  // a quiet one says nothing about it.
  if (read && SfileIsWholeImport(flags) && ItemAnyLockSet(ctx)) {
    SfileVariant quiet = *variant;
    if (flags & kSfileQuiet) quiet.showMessages = 0;
    if (!SfileCheckLockedValuesEx(ctx, file, b.section, flags, &quiet)) {
      CtxSetLoadStatus(ctx, kSfileLockedValue);
      return 0;
    }
  }

  // 7-10. The item loop.
  int result = 1;
  DWORD readOffset = 0;
  const WORD tableCount = ctx->items->count;
  WORD count = (flags & kSfilePrinterSide) ? tableCount : (tableCount < kTransferPositions ? tableCount
                                                                                           : kTransferPositions);
  auto* rows = static_cast<ContextItem*>(ctx->items->rows);
  for (WORD position = 0; position < count; ++position) {
    bool stop = false;
    ContextItem* item = FilterItem(ctx, &rows[position], position, flags, variant, &stop);
    if (stop) break;
    if (!item) continue;
    const WCHAR* name = ItemGetName(ctx, static_cast<WORD>(item->id));
    if (name && name[0]) {
      SfileCopyText(b.key, name, kNameUnits);
    } else if (position <= 33) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(item->id & 0xFFFF));
      size_t n = 0;
      for (; digits[n]; ++n) b.key[n] = static_cast<WCHAR>(digits[n]);
      b.key[n] = 0;
    } else {
      continue;
    }
    // The item's section and key are borrowed for this one item.
    const WCHAR* ownSection = item->iniSection;
    const WCHAR* ownKey = item->key;
    item->iniSection = b.section;
    item->key = b.key;
    bool overflow = false;
    if (read) {
      if (ProfLoadItem(ctx, item, file, sectionStart, sectionStart ? &readOffset : nullptr)) {
        item->state = (item->state & ~kItemStateChangeMask) | kItemStateChanged;
        ctx->work->dirty = 1;
      } else {
        result = 0;
      }
      if (item->id == kItemPresetNo && flags == kSfileRead) FmPresetSetNumber(ctx, -1);
    } else if (write) {
      int full = 0;
      if (!ProfSaveItemBounded(printer, ctx, item, file, b.text, &writeOffset, kSfileSectionBytes, &full))
        result = 0;
      overflow = full != 0;
    }
    item->iniSection = ownSection;
    item->key = ownKey;
    // A section that cannot hold every line is never written at all: the
    // old file stays as it was, and nothing after this point runs.
    if (overflow) return 0;
  }

  // 11. A whole export also refreshes the printer-side dump.
  if (flags == kSfileWrite) SfileDumpPrinterItems(file, kSfileDefaults, ctx);
  // 12. One replacement of the whole section; a whole export's lock keys
  // join it, so that the file is written once and never holds a new
  // section with old lock keys.
  if (write) {
    char* lockText = nullptr;
    DWORD lockBytes = 0;
    if (tail) {
      lockText = static_cast<char*>(SysAllocZero(kSfileSectionBytes + 1));
      if (!lockText) return 0;
      const int built = SfileAppendLockKeys(file, flags, ctx, tail->first, tail->last, lockText, &lockBytes,
                                            kSfileSectionBytes);
      if (built < 0 || !LinesCanFollow(b.text, writeOffset, lockText, lockBytes)) {
        lockBytes = 0;  // the caller writes them key by key
      } else {
        tail->done = 1;
        tail->result = built;
      }
    }
    result = ReplaceSection(file, b.section, b.text, writeOffset, b.wide, lockText, lockBytes) ? 1 : 0;
    SysFreeBlock(lockText);
  }
  // 13. The chapter module moves its keys.
  SfileTransferEvent done = {flags, file};
  CtxBroadcastEvent(ctx, kFmEventSfileTransfer, &done);
  return result;
}

}  // namespace

int SfileTransferItemsEx(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx,
                         const SfileVariant* variant) {
  return Transfer(printer, file, flags, ctx, variant, nullptr);
}

int SfileTransferItemsWithLockKeys(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx, WORD first,
                                   WORD last, int* locksDone) {
  LockTail tail{first, last, 0, 0};
  const bool write = !(flags & kSfileRead) && (flags & kSfileWrite);
  const SfileVariant* variant =
      SettingsBuilds() == kSettingsBuildExclude ? &kSfileExcVariant : &kSfileDriverVariant;
  const int result = Transfer(printer, file, flags, ctx, variant, write ? &tail : nullptr);
  if (locksDone) *locksDone = tail.done;
  return tail.done && !tail.result ? 0 : result;
}

int SfileTransferItems(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx) {
  if (SettingsBuilds() == kSettingsBuildExclude) return ExcTransferSettingsItems(printer, file, flags, ctx);
  return SfileTransferItemsEx(printer, file, flags, ctx, &kSfileDriverVariant);
}

int ExcTransferSettingsItems(HANDLE printer, const WCHAR* file, DWORD flags, DrvContext* ctx) {
  return SfileTransferItemsEx(printer, file, flags, ctx, &kSfileExcVariant);
}

size_t SfileSplitLines(WCHAR* text, size_t length) {
  if (!text) return 0;
  size_t out = 0;
  for (size_t in = 0; in < length; ++in) {
    const WCHAR c = text[in];
    if (c == u'\r' || c == u'\n') {
      // CR LF, LF CR, CR CR and LF LF each make one line end.
      if (in + 1 < length && (text[in + 1] == u'\r' || text[in + 1] == u'\n')) ++in;
      text[out++] = 0;
    } else {
      text[out++] = c;
    }
  }
  return out;
}

// ---- Filters -----------------------------------------------------------------------------
int SfileFilterDefaults(WORD id) { return id != 0 && !TblIsInValueSet(3, id); }

int SfileFilterImport(WORD id) {
  if (id == 0 || TblIsInValueSet(4, id)) return 0;
  if (InRange(id, 717, 934) || InRange(id, 1292, 1585) || InRange(id, 10001, 10434)) return 0;
  return !IsOneOf(id, {207, 208, 608, 609, 610, 682, 683, 1145, 1146});
}

int SfileFilterJobNotify(WORD id) { return !IsOneOf(id, {0, 562, 563}); }
int SfileFilterJobNotifyAll(WORD id) { return !IsOneOf(id, {0, 530, 531, 562, 563}); }
int SfileIsSecretItem(WORD id) { return IsOneOf(id, {207, 208, 610, 682, 1142, 1143, 1144, 1145, 1146, 1147}) ? 1 : 0; }
int SfileFilterSecrets(WORD id) { return id != 0 && !SfileIsSecretItem(id); }

void SfileEmptyRecordSecrets(DrvContext* ctx, DEVMODEW* record) {
  if (!ctx || !record) return;
  const size_t bytes = size_t(record->dmSize) + record->dmDriverExtra;
  for (WORD id : {207, 208, 610, 682, 1142, 1143, 1144, 1145, 1146, 1147}) {
    const ContextItem* item = ItemFind(ctx, id);
    if (!item || ItemSection(item) != 1) continue;  // only the private part travels
    const size_t at = static_cast<size_t>(item->offset), width = ItemSize(item);
    if (at + width <= bytes) SysWipeMemory(reinterpret_cast<BYTE*>(record) + at, width);
  }
}
int SfileFilterLockInfo(WORD id) { return id != 0 && !InRange(id, 1232, 1247); }
int SfileFilterExport(WORD id) { return !IsOneOf(id, {0, 207, 208, 608, 609, 610, 681, 682, 683, 1145, 1146}); }
int SfileFilterPrinterSide(WORD id) { return InRange(id, 10001, 10434) && !TblIsInValueSet(5, id); }
int SfileFilterCustomMedia(DrvContext* ctx, WORD id) { return InRange(id, 1537, 1585) && SfileCustomMediaMode(ctx); }

int SfileCustomMediaMode(DrvContext* ctx) {
  return TblIsSwitchOn(ctx, 5, nullptr) && TblIsFeatureBit(12) && CtxHasModelFlag(ctx, 1) ? 1 : 0;
}
