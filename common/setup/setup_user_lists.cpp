// The upkeep of a printer's user lists after an upgrade, and the default
// files' sections refreshed from the driver's default set.
#include "settings/ctx_services.h"
#include "setup/setup_batch.h"
#include "setup/setup_batch_run.h"
#include "setup/setup_files.h"
#include "setup/setup_install.h"
#include "storage/data_folders.h"
#include "storage/font_tables.h"
#include "storage/profile.h"
#include "storage/storage_classes.h"
#include "storage/user_lists.h"

using namespace setup_detail;

namespace {

// Size passed to each section read. SetupRefreshPresetSections allocates one buffer slightly
// larger than this, and every read of both lists reuses it.
constexpr DWORD kSectionUnits = 30720;

// Writes section `name` + the listed file's name of the master file, when
// non-empty, into the listed file as section `name`. A read that fills the
// buffer is cut, and a cut section is never written.
void RefreshSectionFromMaster(WCHAR* buffer, const WCHAR* master, const WCHAR* listed, const WCHAR* name) {
  WCHAR from[kNameUnits];
  const WCHAR* file = listed;
  for (const WCHAR* p = listed; *p; ++p)
    if (*p == u'\\') file = p + 1;
  // wsprintfW takes no buffer size, so the joined name must be known to fit with its terminator
  // first. A longer one leaves the listed file as it is.
  if (lstrlenW(name) + lstrlenW(file) >= int(kNameUnits)) return;
  // The master keeps one section per listed file: for section condition and a listed file ending
  // in \a.rsd, the name looked up is conditiona.rsd.
  wsprintfW(from, u"%s%s", name, file);
  const DWORD got = GetPrivateProfileSectionW(from, buffer, kSectionUnits, master);
  // The profile API reports a cut section by returning the buffer size less two, 30718 here, so
  // the bound is not kSectionUnits itself.
  if (got == 0 || got >= kSectionUnits - 2) return;
  // This replaces the whole section, so keys the listed file had there and the master lacks are
  // gone afterwards.
  WritePrivateProfileSectionW(name, buffer, listed);
  // With three nulls the call writes no key; it asks the system to flush its cached copy of the
  // file.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, listed);
}

// Entry 0 of a list names the master and entries 1 to n the files refreshed from it: for
// Deficonfiles, Deficonfiles0 is read once and Deficonfiles1 onwards receive its sections. Without
// an entry 0 the list is left alone.
void RefreshList(WCHAR* buffer, const WCHAR* set, const WCHAR* lang, const WCHAR* countKey, const WCHAR* entryKey,
                 bool presets, DrvContext* ctx) {
  // The longer prefix, Defqualityfiles, has 15 characters and %u prints at most ten digits, so 40
  // units are enough.
  WCHAR key[40];
  wsprintfW(key, u"%s0", entryKey);
  WCHAR master[kPathUnits + 1] = {};
  if (!ReadText(lang, key, master, kPathUnits + 1, set)) return;
  SetupQualifyDriverPath(master, kPathUnits, ctx);
  if (!master[0]) return;
  const int n = SetupReadSetCount(lang, countKey, 0xFFFE, 0, set);
  for (int i = 1; i <= n; ++i) {
    wsprintfW(key, u"%s%u", entryKey, i);
    WCHAR listed[kPathUnits + 1] = {};
    // An entry that is absent or cannot be resolved is passed over; the numbers need not be
    // without gaps, and the later entries are still refreshed.
    if (!ReadText(lang, key, listed, kPathUnits + 1, set) || !SetupResolveInstallPath(listed, kPathUnits, ctx))
      continue;
    if (presets) {
      RefreshSectionFromMaster(buffer, master, listed, u"condition");
      RefreshSectionFromMaster(buffer, master, listed, u"disable");
    }
    RefreshSectionFromMaster(buffer, master, listed, lang);
  }
}

}  // namespace

// Finds the default set of the context's language and runs its two lists through RefreshList. It
// returns nothing, so a caller cannot tell a refresh from an early exit.
void SetupRefreshPresetSections(DrvContext* ctx) {
  if (!ctx || !ctx->work) return;
  WCHAR set[kPathUnits] = {};
  if (!SetupReadDefaultRstOfLanguage(set, ctx)) return;
  SetupQualifyDriverPath(set, kPathUnits, ctx);
  WCHAR lang[8];
  SfileCopyText(lang, SfileGetLanguageCode(ctx), 8);
  if (!set[0] || !lang[0]) return;
  // At two bytes a unit this is over 60 KB, hence a heap block and not a local array; it must be
  // freed after the second list, not between them.
  WCHAR* buffer = static_cast<WCHAR*>(SysAllocZero((kSectionUnits + 2) * sizeof(WCHAR)));
  if (!buffer) return;
  RefreshList(buffer, set, lang, u"NumDeficonfiles", u"Deficonfiles", true, ctx);
  RefreshList(buffer, set, lang, u"NumDefqualityfiles", u"Defqualityfiles", false, ctx);
  SysFreeBlock(buffer);
}

void SetupRefreshUserLists(HANDLE printer, DrvContext* ctx) {
  if (!ctx || !ctx->work) return;
  // For a connection the two saves are skipped, while the seeding and the four list refreshes
  // below run for both kinds of queue.
  if (!SysIsPrinterConnection(ctx)) {
    PdataSaveClass(printer, ctx, 2, 0);
    FtblSaveChanged(printer, ctx);
  }
  SetupSeedPrinterIni(ctx, 2, nullptr);
  UlistRefreshPresets(ctx);
  UlistRefreshQualities(ctx);
  UlistRefreshWatermarks(ctx);
  UlistRefreshCustomSizes(ctx);
}

void SetupRefreshUserListsUpgrade(DrvContext* ctx) {
  // The test is needed here because ctx->printer is read before SetupRefreshUserLists can make its
  // own null check.
  if (ctx) SetupRefreshUserLists(ctx->printer, ctx);
}

// Three files take part: defaults gives the slot count and the path of the set, the set gives the
// values, and target receives them. The completion marker in defaults is written even when the
// count is 0, but not after one of the early returns.
void SetupCompleteCustomSizes(DrvContext* ctx, const WCHAR* defaults, const WCHAR* target) {
  if (!ctx || !ctx->work || !defaults || !target) return;
  WCHAR lang[8];
  SfileCopyText(lang, SfileGetLanguageCode(ctx), 8);
  WCHAR set[kPathUnits + 1] = {};
  if (!lang[0] || !ReadText(lang, u"DefaultRst", set, kPathUnits + 1, defaults)) return;
  SetupQualifyDriverPath(set, kPathUnits, ctx);
  if (!set[0]) return;
  static const WCHAR* const kKeys[] = {u"wdmFreeSizeName", u"wdmFreeSizeWidth", u"wdmFreeSizeLength",
                                       u"wdmFreeSizeTray", u"wdmFreeSizeOrient"};
  const int n = SetupReadSetCount(lang, u"FreeSizeCount", 10, 0, defaults);
  for (int slot = 0; slot < n; ++slot) {
    WCHAR section[40];
    // Slot 0 with language us gives FreeSize0us.
    wsprintfW(section, u"FreeSize%d%s", slot, lang);
    for (const WCHAR* key : kKeys) {
      WCHAR value[kPathUnits + 1];
      // A key the set does not have is not written, so the target keeps its own value for it.
      if (HasKey(section, key, set)) {
        ReadText(section, key, value, kPathUnits + 1, set);
        ProfWriteString(section, key, value, target);
      }
    }
  }
  // The defaults file keeps its time: a changed time would count as a new
  // driver version at the next comparison.
  ProfWriteStringKeepTime(u"BatchInstallDone", u"BatchInstallDone", u"1", defaults, 0);
}

namespace {

// Event 15: a module copies its own list from `source` to `target`; `keep`
// is 1 when the target already has the source's list.

void CopyListSection(const WCHAR* source, const WCHAR* target, const WCHAR* section, const WCHAR* const* keys,
                     size_t count) {
  CopyKey(source, target, section, u"RstVersion");
  for (size_t k = 0; k < count; ++k) {
    WCHAR value[kPathUnits + 1] = {};
    ReadText(section, keys[k], value, kPathUnits + 1, source);
    // There is no HasKey test here, unlike in SetupCompleteCustomSizes: each listed key is
    // written, so the target does not keep its own value where the source has none.
    ProfWriteString(section, keys[k], value, target);
  }
}

}  // namespace

// Copies the custom sizes and stamps of the context's language into target, unless target is
// already up to date. Modules get the event in both cases and tell them apart by its keep field.
void SetupSeedUserListsFromDefaults(DrvContext* ctx, const WCHAR* source, const WCHAR* target) {
  if (!ctx || !ctx->work || !source || !target) return;
  WCHAR lang[8];
  SfileCopyText(lang, SfileGetLanguageCode(ctx), 8);
  const WCHAR* printer = PdataGetPrinterName(ctx);
  if (!lang[0] || !printer || !printer[0]) return;
  int missing = 0;
  const bool differs = SetupListVersionDiffers(target, nullptr, &missing, ctx) != 0;
  FmRecord<kFmEventIniSeeded> event{source, target, 0};
  // Both tests must hold to keep the lists: a target that does not exist is seeded even if the
  // version comparison found no difference.
  if (GetFileAttributesW(target) != INVALID_FILE_ATTRIBUTES && !differs) {
    event.keep = 1;
    CtxBroadcastEvent(ctx, kFmEventIniSeeded, &event);
    return;
  }
  static const WCHAR* const kSizeKeys[] = {u"wdmFreeSizeName", u"wdmFreeSizeWidth", u"wdmFreeSizeLength",
                                           u"wdmFreeSizeTray", u"wdmFreeSizeOrient"};
  static const WCHAR* const kStampKeys[] = {
      u"rdmWmKind",      u"wdmWmOpaque",    u"wdmWmUnit",      u"wdmWmDensity",   u"wdmWmEffect",
      u"wdmWmPosi",      u"wdmWmPosiTile",  u"wdmWmPage",      u"wdmWmStartPage", u"wdmWmEndPage",
      u"wdmWmAngle",     u"rdmWmID",        u"wdmWmFontName",  u"wdmWmFontPoint", u"wdmWmColor",
      u"wdmWmColorR",    u"wdmWmColorG",    u"wdmWmColorB",    u"wdmWmFontStyle", u"wdmWmFontScale",
      u"wdmWmChar",      u"wdmWmImage",     u"wdmWmCharName",  u"wdmWmImageName", u"wdmWmFont",
      u"wdmWMPrinterStamp2PlanePrint", u"wdmWMFuncSelectOrder"};
  // The copy loop below passes the number 27 to CopyListSection, so a key added to the table must
  // change both; this stops the build if the table alone grows.
  static_assert(sizeof kStampKeys / sizeof kStampKeys[0] == 27);
  // Counts a writable file gives are bounded by the slots they index.
  const int sizes = SetupReadSetCount(lang, u"FreeSizeCount", 10, 0, source);
  WCHAR number[12];
  wsprintfW(number, u"%d", sizes);
  // The bounded number is written, not the source's own text, so the target's count matches the
  // sections the loop visits.
  ProfWriteString(lang, u"FreeSizeCount", number, target);
  for (int slot = 0; slot < sizes; ++slot) {
    WCHAR section[40];
    wsprintfW(section, u"FreeSize%d%s", slot, lang);
    CopyListSection(source, target, section, kSizeKeys, 5);
  }
  const int stamps = SetupReadSetCount(lang, u"StampCount", 256, 0, source);
  wsprintfW(number, u"%d", stamps);
  ProfWriteString(lang, u"StampCount", number, target);
  for (int n = 0; n < stamps; ++n) {
    WCHAR section[40];
    wsprintfW(section, u"Stamp%d%s", n, lang);
    CopyListSection(source, target, section, kStampKeys, 27);
  }
  // Sent with keep still 0, and only after the sizes and stamps are in the target.
  CtxBroadcastEvent(ctx, kFmEventIniSeeded, &event);
  // The language's version goes in after the lists, so a run that stops earlier has not yet
  // recorded the source's version in that section.
  for (const WCHAR* key : {u"RstVersion", u"bIsBIDISupportForZELTModel", u"bIsBIDISupportForZELTFont",
                           u"bIsBIDISupportForZELT"})
    CopyKey(source, target, lang, key);
}
