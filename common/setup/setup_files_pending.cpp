// Stand-ins for setup's settings-file services until setup lands: they do
// what the settings procedures rely on and no more (no default paper or
// unit in the work record, no wait dialog).
#include "setup/setup_files.h"

#include "settings/ctx_services.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/data_folders_text.h"
#include "storage/file_ops.h"
#include "storage/profile.h"
#include "storage/settings_file.h"

namespace {

constexpr DWORD kSectionUnits = 32767;

// Replaces section `name` of `dest` by the same section of `source` (an
// absent section empties it).
void CopySection(const WCHAR* dest, const WCHAR* source, const WCHAR* name) {
  WCHAR* text = static_cast<WCHAR*>(SysAllocZero((kSectionUnits + 2) * sizeof(WCHAR)));
  if (!text) return;
  GetPrivateProfileSectionW(name, text, kSectionUnits, source);
  WritePrivateProfileSectionW(name, text, dest);
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, dest);
  SysFreeBlock(text);
}

}  // namespace

int SetupMakeQualityFilePath(WCHAR* dest, const WCHAR* source, size_t size, DrvContext* ctx) {
  if (!dest || !source || size == 0) return 0;
  dest[0] = 0;
  WCHAR folder[kSfilePathUnits] = {};
  if (!SfileResolveSharedDataDir(folder, kSfilePathUnits, ctx)) return 0;
  WCHAR part[kSfilePathUnits] = {};
  if (!SfileMakeRsqPath(part, SfileFindFileName(source), kSfilePathUnits) || part[0] == 0) return 0;
  return sfile_text::Join(dest, size, folder, u"\\", part) ? 1 : 0;
}

int SetupCopySettingsFile(const WCHAR* dest, const WCHAR* source, DWORD flags, DrvContext* ctx) {
  if (!dest || !source || !ctx || !ctx->work || !SfileExists(source)) return 0;
  CopySection(dest, source, u"condition");
  CopySection(dest, source, u"disable");
  // The context's settings travel through the working buffer; the snapshot
  // puts them back whatever the load and save did.
  int depth = CtxSnapshotDepth(ctx);
  CtxPushSnapshot(ctx);
  if (CtxSnapshotDepth(ctx) != depth + 1) return 0;
  SfileLoad(ctx->printer, source, flags | kSfileCopy, ctx);
  int saved = SfileSave(ctx->printer, dest, flags | kSfileCopy, ctx);
  const WCHAR* section = SfileGetLanguageCode(ctx);
  WCHAR readonly[32] = {};
  if (section && ProfGetString(section, u"Readonly", u"", readonly, 32, source) > 0)
    ProfWriteString(section, u"Readonly", readonly, dest);
  CtxPopSnapshot(ctx, 1);
  return saved;
}

int SetupReadDefaultRstOfLanguage(WCHAR* out, DrvContext* ctx) {
  if (!out) return 0;
  out[0] = 0;
  const WCHAR* ini = SfileGetDefaultsIniPath(ctx);
  if (!sfile_text::IsAbsolute(ini)) return 0;
  const WCHAR* section = SfileGetLanguageCode(ctx);
  if (!section) return 0;
  return ProfGetString(section, u"DefaultRst", u"", out, kSfilePathUnits, ini) > 0 ? 1 : 0;
}

WCHAR* SetupQualifyDriverPath(WCHAR* path, size_t size, DrvContext* ctx) {
  if (!path || size == 0 || sfile_text::IsAbsolute(path)) return path;
  WCHAR name[kSfilePathUnits] = {};
  if (!sfile_text::Join(name, kSfilePathUnits, path)) return path;
  const WCHAR* full = SfileGetDriverFilePath(ctx, name);
  if (full && full[0] && sfile_text::Len(full, size) < size) sfile_text::Join(path, size, full);
  return path;
}
