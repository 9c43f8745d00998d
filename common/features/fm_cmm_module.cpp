// The colour module's command and event hooks, one source for the three
// libraries: the printer-interface library answers every code of the row;
// the others reach the profile codes 111-124 through ExcCmmCommand's filter
// and, having no dialogs, show no message, refresh no page and select no
// new profile (SettingsBuilds tells which library this is).
#include "features/fm_cmm.h"
#include "features/fm_cmm_quality.h"
#include "features/fm_codes.h"
#include "features/fm_hooks.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/value_sets.h"
#include "setup/setup_warning.h"
#include "storage/library_storage.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"

namespace {

enum : WORD {
  kItemAdjustMode = 128,
  kItemAdjustObject = 129,
  kItemColorMatchingMode = 133,
};
constexpr WORD kMatchingItems[4] = {kItemColorMatchingMode, 981, 982, 983};
constexpr UINT kMessageListFull = 10079;

bool SharedBuild() { return SettingsBuilds() == kSettingsBuildShared; }

// The matching setting commands 114-121 name: whole page, text, line, image.
WORD MatchingOf(WORD code, WORD first) { return kMatchingItems[(code - first) & 3]; }

void Add(DrvContext* ctx) {
  if (FmCmmAppendProfile(ctx) >= 0) return;
  // A full list: the printer-interface library says so; the others have no
  // one to tell.
  if (SharedBuild() && FmCmmGetProfileCount(ctx) >= FmCmmGetMaxProfiles(ctx))
    SetupShowWarning(ctx, GetActiveWindow(), kMessageListFull);
}

void Delete(DrvContext* ctx) {
  const int index = FmCmmSelectedProfileIndex(ctx);
  FmCmmDeleteProfile(ctx, index);
  if (index >= FmCmmGetProfileCount(ctx)) FmCmmSelectProfile(ctx, -1);
  FmCmmSaveMatchingSlot(ctx, index);
  CtxBroadcastEvent(ctx, kFmEventCmmChanged, nullptr);
  if (SharedBuild()) FmCmmRefreshPage(ctx, 0);
}

// Command 124: the profile of the current matching setting, after an
// incoming DEVMODE was applied.
void LoadCurrent(DrvContext* ctx) {
  const int32_t mode = static_cast<int32_t>(ItemGetRaw(ctx, kItemAdjustMode, nullptr));
  if (!TblIsValueAllowed(kItemAdjustMode, mode)) return;
  WORD setting = kItemColorMatchingMode;
  if (mode != 0) {
    const uint64_t object = ItemGetRaw(ctx, kItemAdjustObject, nullptr);
    setting = kMatchingItems[object == 0 ? 1 : object == 1 ? 2 : 3];
  }
  const int index = FmCmmItemProfileIndex(ctx, setting);
  if (index >= 0) FmCmmLoadProfileEntry(ctx, index);
}

int ProfileCommand(DrvContext* ctx, WORD code) {
  switch (code) {
    case BUILT_IN_FUNC_CMM_ADD:
      Add(ctx);
      return 1;
    case BUILT_IN_FUNC_CMM_DEL:
      Delete(ctx);
      return 1;
    case BUILT_IN_FUNC_CMM_EDIT:
      FmCmmStoreProfileEntry(ctx, FmCmmSelectedProfileIndex(ctx));
      return 1;
    case BUILT_IN_FUNC_CMM_GET_ALL:
    case BUILT_IN_FUNC_CMM_GET_TEXT:
    case BUILT_IN_FUNC_CMM_GET_FIG:
    case BUILT_IN_FUNC_CMM_GET_PICT:
      FmCmmGetProfileCount(ctx);
      FmCmmLoadProfileEntry(ctx, FmCmmItemProfileIndex(ctx, MatchingOf(code, BUILT_IN_FUNC_CMM_GET_ALL)));
      return 1;
    case BUILT_IN_FUNC_CMM_SET_ALL:
    case BUILT_IN_FUNC_CMM_SET_TEXT:
    case BUILT_IN_FUNC_CMM_SET_FIG:
    case BUILT_IN_FUNC_CMM_SET_PICT:
      FmCmmGetProfileCount(ctx);
      FmCmmStoreProfileEntry(ctx, FmCmmItemProfileIndex(ctx, MatchingOf(code, BUILT_IN_FUNC_CMM_SET_ALL)));
      return 1;
    case BUILT_IN_FUNC_CMM_EDIT_OK:
      CtxDispatchCommand(ctx, BUILT_IN_FUNC_CMM_EDIT);
      if (SharedBuild()) FmCmmRefreshPage(ctx, 0);
      return 1;
    case BUILT_IN_FUNC_CMM_ADD_OK:
      CtxDispatchCommand(ctx, BUILT_IN_FUNC_CMM_ADD);
      if (SharedBuild()) {
        FmCmmSelectProfile(ctx, FmCmmGetProfileCount(ctx) - 1);
        FmCmmRefreshPage(ctx, 0);
      }
      return 1;
    case BUILT_IN_FUNC_CMM_GET_DATA:
      FmCmmGetProfileCount(ctx);
      LoadCurrent(ctx);
      return 1;
    default:
      return 0;
  }
}

int Bounded(int64_t value, int high) {
  if (value < 0) return 0;
  return value > high ? high : static_cast<int>(value);
}

// Event 15: the per-printer ini seeded from the defaults file takes the
// list's room and shipped count, bounded, and starts with the shipped
// profiles unless it keeps a count of its own.
int SeedList(DrvContext* ctx, FmIniSeedEvent* e) {
  const WCHAR* language = UlistGetLanguageSection(ctx);
  if (!language || !language[0]) return 0;
  if (!e->source || !e->target) return 1;
  WCHAR section[32];
  SfileCopyText(section, language, 32);
  const auto read = [&](const WCHAR* key) {
    return static_cast<int64_t>(static_cast<int32_t>(ProfGetInt(section, key, 0, e->source)));
  };
  const int max = Bounded(read(u"CmmMax"), kFmCmmMaxProfiles);
  const int defaults = Bounded(read(u"CmmDefault"), max);
  WCHAR text[16];
  wsprintfW(text, u"%d", max);
  ProfWriteString(section, u"CmmMax", text, e->target);
  wsprintfW(text, u"%d", defaults);
  ProfWriteString(section, u"CmmDefault", text, e->target);
  WCHAR existing[16] = {};
  const bool hasCount = ProfGetString(section, u"CmmCount", u"", existing, 16, e->target) > 0;
  if (!(e->keep == 1 && hasCount)) ProfWriteString(section, u"CmmCount", text, e->target);
  if (ctx && ctx->work) ctx->work->cmm.kept = 0;
  return 1;
}

// Event 16: a profile value's text is the profile's name, cut to the
// raiser's buffer.
int ValueText(DrvContext* ctx, ResStringEvent* e) {
  if (e->stringId < kFmCmmValueFirst || e->stringId >= kFmCmmValueFirst + kFmCmmMaxProfiles) return 0;
  if (!e->buffer || e->capacity <= 0 || !FmCmmLoadProfileEntry(ctx, e->stringId - kFmCmmValueFirst)) return 0;
  const WCHAR* name = FmCmmExchangeText(ctx, kFmCmmName);
  int32_t n = 0;
  while (name && name[n] && n + 1 < e->capacity) {
    e->buffer[n] = name[n];
    ++n;
  }
  if (n && e->buffer[n - 1] >= 0xD800 && e->buffer[n - 1] <= 0xDBFF && name[n]) --n;
  e->buffer[n] = 0;
  return 1;
}

}  // namespace

ZELT_FM_COMMAND(FmCmmCommand) {
  (void)state;
  if (!ctx) return 0;
  if (code >= BUILT_IN_FUNC_CMM_ADD && code <= BUILT_IN_FUNC_CMM_GET_DATA) return ProfileCommand(ctx, code);
  return FmCmmQualityCommand(ctx, code);
}

ZELT_FM_EVENT(FmCmmEvent) {
  (void)state;
  if (code == kPdataEventByNameQuery) return PdataReplyByNameSilent(code, param);
  if (!ctx) return 0;
  switch (code) {
    case kFmEventIniSeeded:
      return param ? SeedList(ctx, static_cast<FmIniSeedEvent*>(param)) : 0;
    case kFmEventStringText:
      return param ? ValueText(ctx, static_cast<ResStringEvent*>(param)) : 0;
    case kFmEventCmmChanged:
      FmCmmRevalidateMatching(ctx);
      return 1;
    case kFmEventSampleIndex:
    case kFmEventBarReversed:
      return FmCmmQualityEvent(ctx, code, param);
    default:
      return 0;
  }
}
