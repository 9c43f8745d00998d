// The rebuild of a printer's preset list from its default set, and the
// refresh that runs it once per printer.
//
// One writer changes the list: the rebuild holds the settings mutex from
// its read of "Count" to its last write, and never across a question to
// the user. Kept entries are written over the old positions before "Count"
// shrinks, so a process that dies midway leaves every kept entry listed.
#include <string>
#include <vector>

#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/step_trace.h"
#include "setup/setup_batch_run.h"
#include "setup/setup_presets.h"
#include "setup/setup_warning.h"
#include "storage/data_folders.h"
#include "storage/data_folders_text.h"
#include "storage/file_ops.h"
#include "storage/locks.h"
#include "storage/profile.h"
#include "storage/storage_classes.h"
#include "storage/user_lists.h"

using namespace setup_detail;

namespace {

constexpr int kPresetSlots = 16;
constexpr DWORD kRebuildFlags = 0xC1;
constexpr UINT kAskDropPresets = 10017;
constexpr UINT kRefreshNotice = 7004;

SetupPresetDialogRunner g_presetDialog = nullptr;

// The current list into entries[16]. Returns the count.
int ReadEntries(DrvContext* ctx, const WCHAR* ini, const WCHAR* section, PresetImportEntry* entries) {
  const int count = UlistGetPresetCount(ctx);
  for (int i = 0; i < count; ++i) {
    PresetImportEntry& e = entries[i];
    e = PresetImportEntry{};
    WCHAR key[40];
    ProfGetString(section, UlistFormatPresetKey(key, i, 0), u"", e.path, 260, ini);
    ProfGetString(section, UlistFormatPresetKey(key, i, 1), u"", e.name, 513, ini);
    ProfGetString(section, UlistFormatPresetKey(key, i, 2), u"", e.comment, 513, ini);
    if (!SfileReplaceExtension(e.rsdPath, e.path, u"rsd") || lstrlenW(e.rsdPath) >= 260) e.rsdPath[0] = 0;
  }
  return count;
}

bool ExtensionIsRsr(const WCHAR* path) {
  size_t n = 0;
  const WCHAR* ext = SfileFindExtension(path, &n);
  return n == 3 && ext[0] == u'r' && ext[1] == u's' && ext[2] == u'r';
}

class SettingsLock {
 public:
  explicit SettingsLock(DrvContext* ctx) : ctx_(ctx) { Take(); }
  ~SettingsLock() { Give(); }
  void Take() {
    if (!held_) SysAcquireSettingsMutex(ctx_);
    held_ = true;
  }
  void Give() {
    if (held_) SysReleaseSettingsMutex(ctx_);
    held_ = false;
  }

 private:
  DrvContext* ctx_;
  bool held_ = false;
};

struct EntryBlock {
  PresetImportEntry* rows = static_cast<PresetImportEntry*>(SysAllocZero(kPresetSlots * sizeof(PresetImportEntry)));
  ~EntryBlock() { SysFreeBlock(rows); }
};

}  // namespace

void SetupSetPresetDialogRunner(SetupPresetDialogRunner runner) { g_presetDialog = runner; }

int SetupRebuildPresetListWith(DrvContext* ctx, int (*confirm)(DrvContext* ctx)) {
  if (!ctx || !ctx->work) return 0;
  WCHAR ini[kPathUnits];
  SfileCopyText(ini, SfileGetPrinterIniPath(ctx), kPathUnits);
  WCHAR section[kNameUnits];
  SfileCopyText(section, UlistGetSection(ctx), kNameUnits);
  WCHAR lang[8];
  SfileCopyText(lang, SfileGetLanguageCode(ctx), 8);
  if (!sfile_text::IsAbsolute(ini) || !section[0] || !lang[0]) return 0;
  EntryBlock block, now;
  if (!block.rows || !now.rows) return 0;
  SettingsLock lock(ctx);
  int count = ReadEntries(ctx, ini, section, block.rows);

  WCHAR set[kPathUnits] = {};
  if (!SetupReadDefaultRstOfPrinter(set, ctx) || !sfile_text::IsAbsolute(set)) return 0;
  const int d = SetupReadSetCount(lang, u"NumDeficonfiles", 0xFFFE, -1, set);
  if (d < 0) return 0;
  std::vector<std::u16string> defaults;
  for (int i = 1; i <= d; ++i) {
    WCHAR key[32];
    wsprintfW(key, u"Deficonfiles%u", i);
    WCHAR listed[kPathUnits + 1] = {};
    if (!ReadText(lang, key, listed, kPathUnits + 1, set) || !SetupResolveInstallPath(listed, kPathUnits, ctx)) return 0;
    defaults.emplace_back(SfileFindFileName(listed));
  }

  bool marked = false;
  for (int i = 0; i < count; ++i) {
    PresetImportEntry& e = block.rows[i];
    bool keep = true;
    if (ExtensionIsRsr(e.path)) {
      bool isDefault = false;
      const WCHAR* own = SfileFindFileName(e.rsdPath);
      for (const std::u16string& name : defaults) isDefault = isDefault || (own[0] && SameText(own, name.c_str()));
      if (isDefault) keep = SetupCheckPresetConditions(e.path, ctx) && SetupCheckPresetTintBlock(e.path, ctx);
    } else {
      keep = SetupTestSettingsFileAlert(e.path, ctx) != 0;
    }
    e.drop = keep ? 0 : 1;
    marked = marked || !keep;
  }

  if (marked && confirm) {
    lock.Give();
    if (confirm(ctx) != IDOK) return 0;
    lock.Take();
    // The list may have changed while the question was open: only the
    // entries asked about leave it.
    const int again = ReadEntries(ctx, ini, section, now.rows);
    for (int i = 0; i < again; ++i) {
      now.rows[i].drop = 0;
      for (int j = 0; j < count; ++j)
        if (block.rows[j].drop && SameText(now.rows[i].path, block.rows[j].path)) now.rows[i].drop = 1;
    }
    for (int i = 0; i < again; ++i) block.rows[i] = now.rows[i];
    count = again;
  }

  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (block.rows[i].drop) continue;
    if (kept != i) {
      block.rows[kept] = block.rows[i];
      WCHAR key[40];
      const PresetImportEntry& e = block.rows[kept];
      ProfWriteString(section, UlistFormatPresetKey(key, kept, 0), e.path, ini);
      ProfWriteString(section, UlistFormatPresetKey(key, kept, 1), e.name, ini);
      ProfWriteString(section, UlistFormatPresetKey(key, kept, 2), e.comment, ini);
    }
    ++kept;
  }
  if (kept != count) {
    WCHAR text[12];
    wsprintfW(text, u"%d", kept);
    ProfWriteString(section, u"Count", text, ini);
    for (int i = kept; i < count; ++i) {
      WCHAR key[40];
      for (int part = 0; part < 3; ++part) ProfWriteString(section, UlistFormatPresetKey(key, i, part), nullptr, ini);
    }
  }
  return SetupImportDefaultPresets(set, lang, kRebuildFlags, ctx, kept, block.rows);
}

namespace {

int AskDropPresets(DrvContext* ctx) { return SetupAskOkCancel(ctx, nullptr, kAskDropPresets); }

bool Refreshed(const WCHAR* section, const WCHAR* ini) { return ProfGetInt(section, u"PresetRefresh", 0, ini) != 0; }

}  // namespace

int SetupRebuildPresetList(DrvContext* ctx, int ask) {
  return SetupRebuildPresetListWith(ctx, ask ? AskDropPresets : nullptr);
}

int SetupRefreshDefaultPresets(DrvContext* ctx, int type) {
  DmNoteStep("SetupRefreshDefaultPresets");
  if (!TblFixedFeatureOn(1) || !ctx || !ctx->work) return 1;
  WCHAR ini[kPathUnits];
  SfileCopyText(ini, SfileGetPrinterIniPath(ctx), kPathUnits);
  WCHAR section[kNameUnits];
  SfileCopyText(section, UlistGetSection(ctx), kNameUnits);
  if (!ini[0] || !section[0]) return 1;
  const UINT pack = ProfGetInt(section, u"PackInstallDone", 0, ini);
  if (type == 2 && pack == 1) return 1;
  if (type == 0 && (CtxGetBiDirect(ctx) == 1 || pack == 1)) type = 1;
  if (Refreshed(section, ini)) return 1;
  const bool terminal = SysIsTerminalServer(ctx->printer) != 0;
  // The notice tells of a rebuild from the printer's default set: without
  // one there is nothing to tell.
  WCHAR set[kPathUnits] = {};
  const bool hasSet = SetupReadDefaultRstOfPrinter(set, ctx) != 0;
  if (type == 2) {
    if (terminal) return 1;
    if (hasSet) SetupShowMessageBox(ctx, nullptr, kRefreshNotice, MB_ICONINFORMATION, MB_OK);
  } else if (type == 0) {
    // Without a preset dialog to follow it the notice would come at every
    // document sheet and lead nowhere.
    if (terminal || !g_presetDialog) return 1;
    SetupShowMessageBox(ctx, nullptr, kRefreshNotice, MB_ICONINFORMATION, MB_OK);
    ctx->work->presetRefreshDialog = 1;
    const int answer = g_presetDialog ? g_presetDialog(ctx) : IDCANCEL;
    ctx->work->presetRefreshDialog = 0;
    if (answer != IDOK) return 1;
    PdataSaveClass(ctx->printer, ctx, 2, 0);
  } else if (type != 1) {
    return 1;
  }
  // Another process may have refreshed the list while a message was open:
  // the marker is read again under the lock that the rebuild holds.
  SettingsLock lock(ctx);
  if (Refreshed(section, ini)) return 1;
  SetupRebuildPresetListWith(ctx, nullptr);
  // The ini's marker is the one read above, so it is the last write: a
  // process killed before it leaves the refresh to run again whole, never
  // the ini marked and printer data without its marker (which a later
  // seeding of the ini from printer data would turn back into a refresh).
  const DWORD one = 1;
  PdataWriteBinary(ctx->printer, &one, sizeof one, u"PresetRefresh");
  ProfWriteString(section, u"PresetRefresh", u"1", ini);
  return 1;
}
