// The batch installation of a default set named by "ZELT.ini" and the
// import of the driver's own default set, as the printer installation, the
// rename handling and the per-user first use run them.
#include "device/job_control.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "setup/setup_batch.h"
#include "setup/setup_batch_run.h"
#include "setup/setup_files.h"
#include "setup/setup_install.h"
#include "storage/data_folders.h"
#include "storage/data_folders_text.h"
#include "storage/file_ops.h"
#include "storage/profile.h"
#include "storage/settings_file.h"

using namespace setup_detail;

namespace {

// Installs a default settings set for a printer, either the one "ZELT.ini" names or the driver's
// own for the display language, and leaves markers for later runs. The batch path reads the set's
// name, judges it, imports the set under a settings snapshot and only then writes to the job store
// and printer data. It reads batchMask and batchUserCode in ctx->work to learn which values the
// set may not replace, so the batch-key step that fills them has to run first. The import of the
// driver's own set removes the batch markers from "ZELT.ini".
constexpr WORD kItemLogCodeUse = 10002;
constexpr WORD kItemLogCode = 10003;
constexpr WORD kItemUserId = 202;
constexpr WORD kItemOwnerName = 204;
constexpr WORD kItemNetworkKey = 1143;
constexpr WORD kItemAuthUserName = 1141;
constexpr WORD kItemAuthMode = 10354;
constexpr WORD kItemAuthSecureMode = 10355;
// 0x389E in hex: it holds the identity bits 0x2000, 0x800, 8 and 2 but not bit 0, the user code's,
// which SetupApplyBatchInstall adds when it takes a code from the set.
constexpr DWORD kJobBatchMask = 14494;
constexpr DWORD kBatchInstallFlags = 0x40;  // register the presets that qualify
constexpr DWORD kDefaultSetFlags = 0x40;

// An item's text kept across a load that may overwrite it; wiped when it
// goes, as the identity texts are secrets.
struct KeptText {
  // Room for 129 characters and the terminator, enough for the 128-character user name the batch
  // keys allow. Stays empty when the item does not exist.
  WCHAR text[130] = {};
  ~KeptText() { SysWipeMemory(text, sizeof text); }
  void Keep(DrvContext* ctx, WORD id) {
    if (ContextItem* item = ItemFind(ctx, id)) ItemGetTextN(ctx, item, text, 130);
  }
  void Put(DrvContext* ctx, WORD id) const {
    if (ContextItem* item = ItemFind(ctx, id)) ItemSetText(ctx, item, text);
  }
};

const WCHAR* Language(DrvContext* ctx, WCHAR* out) {
  SfileCopyText(out, SfileGetLanguageCode(ctx), 8);
  return out[0] ? out : nullptr;
}

// Empty text is refused, so a set without "rdmUserCode" leaves the user code alone.
bool AllDigits(const WCHAR* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < u'0' || *s > u'9') return false;
  return true;
}

// The installation kinds that do not write printer data "BatchInstallDone"
// as their own last step (connections, refreshes, a rename) write it here.
int PrinterMarkerFor(int kind) { return kind == 6 || kind == 7 || kind < 0 ? 1 : 0; }

}  // namespace

BatchValueVerdict SetupJudgeBatchDefaultSet(const WCHAR* value, const WCHAR* driverDir, WCHAR* set) {
  // Read as the run reads the key: at most kPathUnits - 1 characters.
  WCHAR path[kPathUnits] = {};
  // The copy lets `value` and `set` be the same buffer, as SetupApplyBatchInstall passes them.
  if (value) lstrcpynW(path, value, kPathUnits);
  const bool empty = !path[0];
  if (!empty) SetupQualifyDriverPathIn(path, kPathUnits, driverDir);
  if (set) lstrcpynW(set, path, kPathUnits);
  if (empty) return kBatchValueEmptySet;
  // The value had text and qualifying emptied it. `empty` is taken beforehand so that this differs
  // from a key without a value.
  if (!path[0]) return kBatchValueSetOutside;
  if (!SfileHasShortExtension(path)) return kBatchValueNotSetName;
  return SetupIsUsableFile(path) ? kBatchValueApplied : kBatchValueNoSet;
}

int SetupReadBatchDefaultRst(WCHAR* out, DrvContext* ctx) {
  if (!out) return 0;
  // Emptied first, so a failed read leaves no stale name behind.
  out[0] = 0;
  WCHAR ini[kPathUnits];
  SetupMakeSystemPathSafe(ini, u"ZELT.ini");
  const WCHAR* section = PdataGetPrinterName(ctx);
  if (!sfile_text::IsAbsolute(ini) || !section) return 0;
  return ProfGetString(section, u"DefaultRst", u"", out, kPathUnits, ini) > 0 ? 1 : 0;
}

int SetupReadDefaultRstOfPrinter(WCHAR* out, DrvContext* ctx) {
  if (!out) return 0;
  out[0] = 0;
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  const WCHAR* section = PdataGetPrinterName(ctx);
  if (!sfile_text::IsAbsolute(ini) || !section) return 0;
  return ProfGetString(section, u"DefaultRst", u"", out, kPathUnits, ini) > 0 ? 1 : 0;
}

int SetupApplyBatchInstall(DWORD flags, DrvContext* ctx, int mode) {
  if (!ctx || !ctx->work) return 0;
  WCHAR ini[kPathUnits];
  SetupMakeSystemPathSafe(ini, u"ZELT.ini");
  WCHAR section[kNameUnits];
  SfileCopyText(section, PdataGetPrinterName(ctx), kNameUnits);
  if (!ini[0] || !section[0] || !FileExists(ini)) return 0;
  const bool keys = !SetupBatchSectionEmpty(ini, section);
  const bool terminal = SysIsTerminalServer(ctx->printer) != 0;
  // Without keys, only a refresh on a terminal server goes on, and only if "ZELT.ini" records an
  // earlier batch installation.
  if (!keys && !(mode == 1 && terminal && ProfGetInt(section, u"BatchInstallDone", 0, ini) != 0)) return 0;

  WCHAR set[kPathUnits] = {};
  const int found = (!keys && terminal) ? SetupReadDefaultRstOfPrinter(set, ctx) : SetupReadBatchDefaultRst(set, ctx);
  if (!found) {
    SetupSeedPrinterIni(ctx, 4, nullptr);
    return 0;
  }
  const int depth = CtxSnapshotDepth(ctx);
  CtxPushSnapshot(ctx);
  // A failed push leaves the depth unchanged. Stopping here keeps "DefaultRst" in the file and
  // avoids an import that could not be undone.
  if (CtxSnapshotDepth(ctx) != depth + 1) return 0;
  bool held = true;

  int result = 0;
  const BatchValueVerdict verdict = SetupJudgeBatchDefaultSet(set, SfileGetDriverDir(ctx), set);
  WCHAR lang[8] = {};
  if (Language(ctx, lang) && verdict == kBatchValueApplied) {
    KeptText userId, owner, networkKey, userName;
    userId.Keep(ctx, kItemUserId);
    owner.Keep(ctx, kItemOwnerName);
    networkKey.Keep(ctx, kItemNetworkKey);
    userName.Keep(ctx, kItemAuthUserName);
    const uint64_t authMode = ItemGet(ctx, kItemAuthMode, nullptr);
    const uint64_t secureMode = ItemGet(ctx, kItemAuthSecureMode, nullptr);
    SetupLoadBatchPrinterSide(set, lang, ctx);
    // What "ZELT.ini" set for this printer wins over the set's copy.
    if (userId.text[0]) userId.Put(ctx, kItemUserId);
    if (owner.text[0]) owner.Put(ctx, kItemOwnerName);
    // The mask decides here, not the text: 4 is the network key, 0x10 the user name, 1 the mode, 2
    // the secure mode. A key that "ZELT.ini" emptied has to stay empty instead of taking the set's
    // value.
    const BYTE mask = ctx->work->batchMask;
    if (mask & 4) networkKey.Put(ctx, kItemNetworkKey);
    if (mask & 0x10) userName.Put(ctx, kItemAuthUserName);
    result = SetupImportDefaultSet(set, lang, flags | 0x100, ctx);
    if (!result) {
      // No half-imported settings stay behind.
      CtxPopSnapshot(ctx, 1);
      held = false;
    }
    // Comes after the pop of a failed import, so the modes are set on the restored settings too.
    if (mask & 1) ItemSet(ctx, kItemAuthMode, authMode);
    if (mask & 2) ItemSet(ctx, kItemAuthSecureMode, secureMode);
    SetupSeedPrinterIni(ctx, 3, set);
  } else {
    SetupSeedPrinterIni(ctx, 4, nullptr);
  }
  // Skipped when the failed import already popped its snapshot; a second pop would take one this
  // call did not push.
  if (held) CtxPopSnapshot(ctx, 0);

  if (result == 1) {
    SetupLoadBatchCustomSizes(set, lang, ctx);
    SetupLoadBatchWatermarks(set, lang, ctx);
    DWORD mask = kJobBatchMask;
    WCHAR named[kPathUnits] = {};
    // A code applied or cleared by "ZELT.ini" set batchUserCode and wins. Otherwise the set's code
    // counts only if "ZELT.ini" itself still names a set.
    if (!ctx->work->batchUserCode && SetupReadBatchDefaultRst(named, ctx)) {
      WCHAR code[9] = {};
      ProfGetString(lang, u"rdmUserCode", u"", code, 9, set);
      if (AllDigits(code)) {
        CtxSetPrintLog(ctx, 0);
        mask |= 1;
      }
      SysWipeMemory(code, sizeof code);
    }
    JcWriteItemsOnce(ctx, mask);
    // The hand-over marker comes before the copies it stands for.
    SfileClearReadOnly(ini);
    SetupWriteDrvInstSet(ini, section, 1);
    JcSaveItemsToPrinter(ctx, mask);
    // Only a code taken from the set is written here; one from "ZELT.ini" was already stored by
    // the batch-key step.
    if (mask & 1) {
      if (ContextItem* item = ItemFind(ctx, kItemLogCodeUse)) PdataWriteItem(ctx->printer, ctx, item);
      if (ContextItem* item = ItemFind(ctx, kItemLogCode)) PdataWriteItem(ctx->printer, ctx, item);
    }
  }
  SfileClearReadOnly(ini);
  // Reached after a failed import as well: the run is marked done and "DefaultRst" deleted below,
  // so the same set is not tried again.
  SetupMarkBatchInstallDone(ini, section, 1);
  SetupMarkBatchInstallDoneEx(SfileGetPrinterIniPath(ctx), section, 1, mode == 1 ? 1 : 0, ctx);
  ProfWriteString(section, u"DefaultRstName", set, ini);
  ProfWriteString(section, u"DefaultRst", nullptr, ini);
  return result;
}

// Returns 1 whatever happens. The import's outcome shows only in "BatchInstallDone" and the
// context's batch-install flag, and neither is touched when no usable set is found.
int SetupImportBatchRsb(DWORD flags, int kind, DrvContext* ctx) {
  if (!ctx || !ctx->work) return 1;
  WCHAR set[kPathUnits] = {};
  WCHAR lang[8];
  WCHAR section[kNameUnits];
  SfileCopyText(section, PdataGetPrinterName(ctx), kNameUnits);
  if (SetupReadDefaultRstOfLanguage(set, ctx)) {
    SetupQualifyDriverPath(set, kPathUnits, ctx);
    if (Language(ctx, lang) && set[0] && SetupIsRsbFile(set)) {
      const int ok = SetupImportDefaultSet(set, lang, flags, ctx);
      SetupMarkBatchInstallDoneEx(SfileGetPrinterIniPath(ctx), section, ok ? 1 : 0, PrinterMarkerFor(kind), ctx);
      CtxSetBatchInst(ctx, ok ? 1 : 0);
      SetupSeedPrinterIni(ctx, 1, set);
    }
  }
  SetupSeedPrinterIni(ctx, 4, nullptr);
  WCHAR ini[kPathUnits];
  SetupMakeSystemPathSafe(ini, u"ZELT.ini");
  if (ini[0] && section[0] && FileExists(ini)) {
    SfileClearReadOnly(ini);
    ProfWriteString(section, u"DefaultRstName", nullptr, ini);
    // With this value gone, a terminal server's refresh without batch keys stops early in
    // SetupApplyBatchInstall, so an older batch set does not come back over this one.
    ProfWriteString(section, u"BatchInstallDone", nullptr, ini);
  }
  return 1;
}

// ---- The names the installation calls them by ------------------------------------

int SetupRunBatchInstall(DrvContext* ctx, int refreshMark) {
  return SetupApplyBatchInstall(kBatchInstallFlags, ctx, refreshMark);
}

int SetupImportDefaultRst(DrvContext* ctx, int kind) { return SetupImportBatchRsb(kDefaultSetFlags, kind, ctx); }

int SetupReimportDefaultSet(DrvContext* ctx, DWORD flags, int kind) { return SetupImportBatchRsb(flags, kind, ctx); }

int SetupImportDefaultSetFiles(DrvContext* ctx, const WCHAR* setFile, DWORD flags) {
  // No set name means nothing to do and counts as success, as does a name that qualifying empties
  // below.
  if (!ctx || !ctx->work || !setFile || !setFile[0]) return 1;
  WCHAR set[kPathUnits];
  SfileCopyText(set, setFile, kPathUnits);
  SetupQualifyDriverPath(set, kPathUnits, ctx);
  WCHAR lang[8];
  if (!set[0] || !Language(ctx, lang)) return 1;
  if (flags == 0) {
    // A batch set's lists for a user of its own: printer-side items,
    // custom sizes and watermarks.
    SetupLoadPrinterSection(set, ctx);
    SetupLoadBatchCustomSizes(set, lang, ctx);
    SetupLoadBatchWatermarks(set, lang, ctx);
    return 1;
  }
  const int presets = SetupImportDefaultPresets(set, lang, flags, ctx, 0, nullptr);
  // Runs even if the presets failed; either failure makes the result 0.
  const int quality = SetupImportDefaultQuality(set, lang, flags, ctx);
  return presets && quality ? 1 : 0;
}
