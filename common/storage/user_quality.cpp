// The quality-set list of the per-printer ini: loading and saving an entry,
// its data-folder default (.rsq) and display name, and the refresh.
#include <cstring>

#include "settings/ctx_services.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/file_ops.h"
#include "storage/library_storage.h"
#include "storage/profile.h"
#include "storage/quality_set_load.h"
#include "storage/user_lists.h"
#include "storage/user_section_swap.h"
#include "zplat/fmt.h"

namespace {

constexpr WORD kUserSetName = 947;  // wdmUserSetName
constexpr DWORD kNameUnits = 1025;

// <key>Name into out[64]; empty for an empty key too.
void NameKey(WCHAR* out, const WCHAR* key) {
  if (key[0])
    ulist::KeyWith(out, key, u"Name");
  else
    out[0] = 0;
}

// <data folder>\<base>.rsq of the entry's path into out[kSfilePathUnits].
bool DefaultPath(DrvContext* ctx, const WCHAR* key, WCHAR* out) {
  // Set first, so every failing return leaves the caller an empty string rather than stale text.
  out[0] = 0;
  WCHAR path[kUlistPathUnits];
  if (!UlistReadEntryPath(ctx, key, path)) return false;
  // A name without an extension gets one, so the rsr step has a dot to
  // replace.
  size_t extUnits = 0;
  SfileFindExtension(path, &extUnits);
  // Four units more than the path buffer: a path that fills it, terminator included, still has
  // room for the appended ".rsq".
  WCHAR named[kUlistPathUnits + 4];
  size_t n = std::char_traits<char16_t>::length(path);
  std::memcpy(named, path, (n + 1) * sizeof(WCHAR));
  // Five units, because the terminator is copied too; the append overwrites the one at named[n].
  if (extUnits == 0) std::memcpy(named + n, u".rsq", 5 * sizeof(WCHAR));
  WCHAR rsr[kSfilePathUnits];
  if (!SfileMakeRsrPath(rsr, named, kSfilePathUnits, ctx)) return false;
  SfileMakeRsqPath(out, rsr, kSfilePathUnits);
  return out[0] != 0;
}

}  // namespace

// Returns the buffer so that callers can nest the call as an argument; n = 3 gives "QualityList3".
// The last parameter is ignored.
WCHAR* UlistFormatQualityKey(WCHAR* buffer, int n, int) {
  wsprintfW(buffer, u"QualityList%d", n);
  return buffer;
}

void UlistLoadQualityName(DrvContext* ctx, const WCHAR* key) {
  const WCHAR* ini = ctx && key ? SfileGetPrinterIniPath(ctx) : nullptr;
  if (!ini || !ini[0]) return;
  WCHAR name[64];
  NameKey(name, key);
  // Empty for an empty key, and also for one longer than 40 units, which KeyWith refuses.
  if (!name[0]) return;
  WCHAR text[kNameUnits];
  // The default is empty text, so an entry without a stored name clears the item instead of
  // leaving the previous entry's name in it.
  ProfGetString(UlistGetSection(ctx), name, u"", text, kNameUnits, ini);
  ItemSetText(ctx, ItemFind(ctx, kUserSetName), text);
}

int UlistLoadQuality(DrvContext* ctx, const WCHAR* key) {
  if (!ctx || !ctx->work || !key) return 0;
  WCHAR path[kUlistPathUnits];
  int loaded = 0;
  // The result comes from the settings file alone. The name is loaded even when the path or the
  // file fails, so 0 does not mean that the context is unchanged.
  if (UlistReadEntryPath(ctx, key, path)) loaded = SfileLoad(ctx->printer, path, kSfileQuality, ctx);
  UlistLoadQualityName(ctx, key);
  return loaded;
}

int UlistLoadQualityByIndex(DrvContext* ctx, int n) {
  if (n < 0 || n >= kUlistQualityEntries) return 0;
  // Room to spare: "QualityList" takes 11 units, an int index at most 10 digits, and the
  // terminator one.
  WCHAR key[32];
  return UlistLoadQuality(ctx, UlistFormatQualityKey(key, n, 0));
}

// Shared body of the quality saves. The values go to the entry's own file, the display name to the
// per-printer ini, and the two are independent: the name is written even if the file save fails,
// and only the file's result is returned.
int ExcSaveQualityFile(DrvContext* ctx, const WCHAR* key, int withName) {
  if (!ctx || !ctx->work || !key) return 0;
  WCHAR path[kUlistPathUnits];
  int written = 0;
  if (UlistReadEntryPath(ctx, key, path)) written = SfileSave(ctx->printer, path, kSfileQuality, ctx);
  if (withName) {
    const WCHAR* ini = SfileGetPrinterIniPath(ctx);
    WCHAR name[64];
    NameKey(name, key);
    WCHAR text[40] = {};
    ItemGetTextN(ctx, ItemFind(ctx, kUserSetName), text, 40);
    if (name[0] && ini && ini[0]) ProfWriteString(UlistGetSection(ctx), name, text, ini);
  }
  return written;
}

int UlistSaveQuality(DrvContext* ctx, const WCHAR* key) { return ExcSaveQualityFile(ctx, key, 1); }
int UlistSaveQualityValuesByKey(DrvContext* ctx, const WCHAR* key) { return ExcSaveQualityFile(ctx, key, 0); }

int UlistSaveQualityByIndex(DrvContext* ctx, int n) {
  if (n < 0 || n >= kUlistQualityEntries) return 0;
  WCHAR key[32];
  // The exclusion library saves the set without its display name.
  const int withName = StorageWriters() == kStorageWritersExclude ? 0 : 1;
  return ExcSaveQualityFile(ctx, UlistFormatQualityKey(key, n, 0), withName);
}
// Leaves the stored display name alone whatever StorageWriters answers, unlike
// UlistSaveQualityByIndex.
int UlistSaveQualityValues(DrvContext* ctx, int n) {
  if (n < 0 || n >= kUlistQualityEntries) return 0;
  WCHAR key[32];
  return ExcSaveQualityFile(ctx, UlistFormatQualityKey(key, n, 0), 0);
}

// Takes the values from the data-folder .rsq but the name from the per-printer ini, so the entry
// keeps its own name. A missing .rsq gives 0, with the name still loaded.
int UlistLoadQualityDefaultByKey(DrvContext* ctx, const WCHAR* key) {
  if (!ctx || !ctx->work || !key) return 0;
  WCHAR rsq[kSfilePathUnits];
  int loaded = 0;
  if (DefaultPath(ctx, key, rsq) && SfileExists(rsq))
    loaded = SfileLoad(ctx->printer, rsq, kSfileCopy | kSfileQuality, ctx);
  UlistLoadQualityName(ctx, key);
  return loaded;
}
int UlistLoadQualityDefault(DrvContext* ctx, int n) {
  if (n < 0 || n >= kUlistQualityEntries) return 0;
  WCHAR key[32];
  return UlistLoadQualityDefaultByKey(ctx, UlistFormatQualityKey(key, n, 0));
}

int UlistLoadQualityDisplayNameByKey(DrvContext* ctx, const WCHAR* key) {
  if (!ctx || !ctx->work || !key) return 0;
  WCHAR rsq[kSfilePathUnits];
  if (!DefaultPath(ctx, key, rsq)) return 0;
  WCHAR text[kNameUnits];
  // An absent or empty name returns before the item is touched, so its current text stays.
  if (ProfGetString(UlistGetLanguageSection(ctx), u"qualityname", u"", text, kNameUnits, rsq) == 0) return 0;
  ItemSetText(ctx, ItemFind(ctx, kUserSetName), text);
  return 1;
}
int UlistLoadQualityDisplayName(DrvContext* ctx, int n) {
  if (n < 0 || n >= kUlistQualityEntries) return 0;
  WCHAR key[32];
  return UlistLoadQualityDisplayNameByKey(ctx, UlistFormatQualityKey(key, n, 0));
}

int UlistRefreshQualities(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  const int depth = CtxSnapshotDepth(ctx);
  CtxPushSnapshot(ctx);
  // Confirms the push by depth, for example 2 must have become 3. Without a snapshot the loop
  // below would overwrite the caller's settings with no way back.
  if (CtxSnapshotDepth(ctx) != depth + 1) return 0;
  const int count = UlistGetQualityCount(ctx);
  for (int n = 0; n < count; ++n) {
    // The order matters: the default comes first, the entry's own file is loaded over it, and the
    // merged result is saved. Individual results are ignored, so the final 1 means that the loop
    // ran, not that each entry was saved.
    UlistLoadQualityDefault(ctx, n);
    UlistLoadQualityByIndex(ctx, n);
    UlistSaveQualityByIndex(ctx, n);
  }
  // Balances the push above; any return added inside the loop must pop as well.
  CtxPopSnapshot(ctx, 1);
  return 1;
}
