// The administrator's locks in settings files: the authentication and lock
// items a whole export carries and a whole import takes into printer data,
// and the check that refuses a whole import which would change a locked
// setting.
#include "device/bidi_access.h"
#include "model/model_queries.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "storage/data_folders_text.h"
#include "storage/profile.h"
#include "storage/settings_file.h"

namespace {

constexpr size_t kNameUnits = 261;
constexpr DWORD kValueUnits = 260;

enum : WORD {
  kItemAuthMode = 10354,        // rdmPrnFuncAuthenticationMode
  kItemAuthSecureMode = 10355,  // rdmPrnFuncAuthenticationSecureMode
  kItemLockInfo = 10386,        // rdmLockInfoLockInfo
  kItemFirstLockBit = 10418,    // rdmLock000InfoBitDefault .. rdmLockDstResolutionBoth
  kItemLastLockBit = 10434,
  kItemNupPostKind = 91,
  kItemResolutionBoth = 152,
  kItemResolutionW = 38,
  kItemHFString = 114,
  kItemHFFontName = 115,
};

// One locked setting and the lock that guards it.
struct LockedRow {
  WORD id;
  int (*locked)(DrvContext*);
};
// The order of the check is the order of this table.
constexpr LockedRow kLockedRows[] = {
    {13, ItemIsTrayLocked},            // dmDefaultSource
    {54, ItemIsMediaLocked},           // rdmMediaType
    {56, ItemIsNupKindLocked},         // rdmFuncSelectNup
    {91, ItemIsNupKindLocked},         // rdmNUPPOSTKind
    {209, ItemIsPrintTypeLocked},      // rdmPrnMethod
    {58, ItemIsDuplexLocked},          // rdmFuncSelectDuplex
    {15, ItemIsColorLocked},           // dmColor
    {152, ItemIsResolutionLocked},     // rdmDstResolutionBoth (and the node test)
    {38, ItemIsResolutionLocked},      // rdmDstResolutionW
    {39, ItemIsResolutionLocked},      // rdmDstResolutionH
    {67, ItemIsHeaderFooterLocked},    // rdmFuncSelectMargin
    {100, ItemIsHeaderFooterLocked},   // rdmHFFuncSelectDate
    {108, ItemIsHeaderFooterLocked},   // rdmHFDatePosi
    {109, ItemIsHeaderFooterLocked},   // rdmHFDateForm
    {101, ItemIsHeaderFooterLocked},   // rdmHFFuncSelectPage
    {111, ItemIsHeaderFooterLocked},   // rdmHFPageForm
    {102, ItemIsHeaderFooterLocked},   // rdmHFFuncSelectString
    {112, ItemIsHeaderFooterLocked},   // rdmHFStrPosi
    {113, ItemIsHeaderFooterLocked},   // rdmHFStrForm
    {114, ItemIsHeaderFooterLocked},   // rdmHFString
    {1008, ItemIsHeaderFooterLocked},  // wdmHFFont
    {115, ItemIsHeaderFooterLocked},   // rdmHFFontName
    {116, ItemIsHeaderFooterLocked},   // rdmHFFontPoint
};
static_assert(sizeof(kLockedRows) / sizeof(kLockedRows[0]) == 23);

const LockedRow* FindRow(WORD id) {
  for (const LockedRow& row : kLockedRows)
    if (row.id == id) return &row;
  return nullptr;
}

bool IsLockCandidate(WORD id, DWORD flags) {
  if (id == kItemAuthMode || id == kItemAuthSecureMode) return true;
  if (!(flags & kSfileDefaults) && flags != kSfileWrite) return false;
  return id == kItemLockInfo || (id >= kItemFirstLockBit && id <= kItemLastLockBit);
}

int CheckLocked(DrvContext* ctx, const WCHAR* file, const WCHAR* section, const SfileVariant* variant) {
  for (const LockedRow& row : kLockedRows) {
    const WCHAR* key = ItemGetName(ctx, row.id);
    if (SfileCheckLockedValue(ctx, file, section, key, row.id)) continue;
    if (variant && variant->showMessages) SfileRaiseWarning(ctx, kSfileWarnLocked, file);
    return 0;
  }
  return 1;
}

}  // namespace

namespace {

// Where an export's lock keys go: into the file one key at a time, or into
// a text of lines that joins the settings section in its one write.
struct LockLines {
  char* buffer = nullptr;  // NULL: write into the file
  DWORD* offset = nullptr;
  DWORD capacity = 0;
  int overflow = 0;  // a line did not fit
};

int MoveLockItems(const WCHAR* file, DWORD flags, DrvContext* ctx, WORD first, WORD last, LockLines* lines) {
  if (!ctx || !ctx->work || !sfile_text::IsAbsolute(file)) return 0;
  auto* key = static_cast<WCHAR*>(SysAllocZero(kNameUnits * sizeof(WCHAR)));
  auto* section = static_cast<WCHAR*>(SysAllocZero(kNameUnits * sizeof(WCHAR)));
  if (!key || !section || !SfileChooseSection(ctx, flags, section)) {
    SysFreeBlock(key);
    SysFreeBlock(section);
    return 0;
  }
  const bool exporting = flags == kSfileWrite;
  const bool importing = flags == kSfileRead;
  int result = 1;
  int writable = -1;  // asked once, on the first authentication item of an import
  bool allRead = true;
  for (DWORD id = first; id <= last; ++id) {
    const WORD itemId = static_cast<WORD>(id);
    if (!IsLockCandidate(itemId, flags)) continue;
    ContextItem* item = ItemFind(ctx, itemId);
    if (!item) continue;
    if (importing && (itemId == kItemAuthMode || itemId == kItemAuthSecureMode)) {
      if (writable < 0) writable = BidiProbeWriteAccess(ctx);
      if (!writable) continue;
    }
    const WCHAR* name = ItemGetName(ctx, itemId);
    if (!name || !name[0]) continue;
    SfileCopyText(key, name, kNameUnits);
    // The file says whether any lock is on, not the word itself.
    const bool lockInfo = exporting && itemId == kItemLockInfo;
    const uint64_t own = lockInfo ? ItemReadValue(ctx, item) : 0;
    if (lockInfo) ItemWriteValueQuiet(ctx, item, ItemAnyLockSet(ctx) ? 1 : 0);
    const WCHAR* ownSection = item->iniSection;
    const WCHAR* ownKey = item->key;
    item->iniSection = section;
    item->key = key;
    int ok = 1;
    if (exporting && lines) {
      int full = 0;
      ok = ProfSaveItemBounded(ctx->printer, ctx, item, file, lines->buffer, lines->offset, lines->capacity, &full);
      if (full) lines->overflow = 1;
    } else if (exporting) {
      ok = ProfSaveItem(ctx->printer, ctx, item, file, nullptr, nullptr);
    } else if (importing) {
      ok = ProfLoadItem(ctx, item, file, nullptr, nullptr);
    }
    item->iniSection = ownSection;
    item->key = ownKey;
    if (lockInfo) ItemWriteValueQuiet(ctx, item, own);
    if (importing) {
      allRead = allRead && ok;
      // Stored under its printer-data key, where the class load finds it.
      if (allRead && !PdataWriteItem(ctx->printer, ctx, item)) ok = 0;
    }
    if (!ok) result = 0;
    if (lines && lines->overflow) break;
  }
  SysFreeBlock(key);
  SysFreeBlock(section);
  return result;
}

}  // namespace

int SfileTransferLockItems(const WCHAR* file, DWORD flags, DrvContext* ctx, WORD first, WORD last) {
  return MoveLockItems(file, flags, ctx, first, last, nullptr);
}

int SfileAppendLockKeys(const WCHAR* file, DWORD flags, DrvContext* ctx, WORD first, WORD last, char* buffer,
                        DWORD* offset, DWORD capacity) {
  if (!buffer || !offset) return -1;
  LockLines lines{buffer, offset, capacity, 0};
  const int result = MoveLockItems(file, flags, ctx, first, last, &lines);
  return lines.overflow ? -1 : result;
}

int SfileCheckLockedValue(DrvContext* ctx, const WCHAR* file, const WCHAR* section, const WCHAR* key, WORD id) {
  if (!ctx || !file || !section || !key || !key[0]) return 0;
  const LockedRow* row = FindRow(id);
  if (!row || !row->locked(ctx)) return 1;
  if (id == kItemResolutionBoth) {
    const int verdict = LockCheckResolutionNode(ctx);
    if (verdict == 0) return 1;
    if (verdict < 0) return 0;
  }
  // A text's key may hold the empty text, which an empty locked text
  // equals: only a missing key fails a text. A number needs its digits.
  const bool text = id == kItemHFString || id == kItemHFFontName;
  static const WCHAR kMissing[] = u"\x01";
  WCHAR value[kValueUnits] = {};
  ProfGetString(section, key, text ? kMissing : u"", value, kValueUnits, file);
  if (text ? value[0] == kMissing[0] && !value[1] : !value[0]) return 0;
  ContextItem* item = ItemFind(ctx, id);
  if (!item) return 0;
  if (id == kItemNupPostKind && ItemIsNupKindAllLocked(ctx)) {
    const int32_t kind = _wtoi(value);
    return kind >= 1 && kind <= 4 ? 1 : 0;
  }
  if (text) {
    WCHAR current[kValueUnits] = {};
    ItemGetTextN(ctx, item, current, kValueUnits);
    size_t i = 0;
    while (current[i] && current[i] == value[i]) ++i;
    return current[i] == value[i] ? 1 : 0;
  }
  return _wtoi(value) == static_cast<int32_t>(ItemReadValue(ctx, item)) ? 1 : 0;
}

int SfileCheckLockedValuesEx(DrvContext* ctx, const WCHAR* file, const WCHAR* section, DWORD flags,
                             const SfileVariant* variant) {
  (void)flags;
  return CheckLocked(ctx, file, section, variant ? variant : &kSfileDriverVariant);
}

int SfileCheckLockedValues(DrvContext* ctx, const WCHAR* file, const WCHAR* section, DWORD flags) {
  return SfileCheckLockedValuesEx(ctx, file, section, flags, &kSfileDriverVariant);
}

int ExcCheckLockedValues(DrvContext* ctx, const WCHAR* file, const WCHAR* section, DWORD flags) {
  return SfileCheckLockedValuesEx(ctx, file, section, flags, &kSfileExcVariant);
}

int LockCheckResolutionNode(DrvContext* ctx) {
  const OptionNode* node = MdlFindOptionNode(kItemResolutionW, ctx);
  if (!node) return -1;
  const WORD kind = MdlNodeKind(node);
  const bool hasValues = MdlNodeValues(node) != nullptr;
  if (kind == kUiPickOne) return hasValues && MdlCountValues(kItemResolutionW, ctx) > 0 ? 0 : -1;
  if (kind == kUiNumeric && ItemGetRaw(ctx, kItemResolutionW, nullptr) != 0) return hasValues ? 0 : 1;
  return -1;
}
