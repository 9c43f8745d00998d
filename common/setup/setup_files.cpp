// Setup's services around settings files: the quality copy's path, the
// settings-file copy behind every registered preset and quality file, the
// language's default set and paths qualified into the driver folder.
#include "setup/setup_files.h"

#include "settings/ctx_services.h"
#include "settings/item.h"
#include "setup/setup_install.h"
#include "storage/data_folders.h"
#include "storage/data_folders_text.h"
#include "storage/file_ops.h"
#include "storage/profile.h"
#include "storage/settings_file.h"

namespace {

constexpr DWORD kSectionUnits = 30720;
constexpr WORD kItemBodyPrint = 697;
constexpr WORD kItemBindFinSize = 707;

// Replaces section `name` of `dest` by the source's when the source has a
// non-empty one. A read that fills the buffer is cut, and a cut section is
// never written: the destination keeps its own.
void CopySectionIfAny(const WCHAR* dest, const WCHAR* source, const WCHAR* name) {
  WCHAR* text = static_cast<WCHAR*>(SysAllocZero((kSectionUnits + 2) * sizeof(WCHAR)));
  if (!text) return;
  const DWORD got = GetPrivateProfileSectionW(name, text, kSectionUnits, source);
  if (got > 0 && got < kSectionUnits - 2) {
    WritePrivateProfileStringW(name, nullptr, nullptr, dest);
    WritePrivateProfileSectionW(name, text, dest);
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, dest);
  }
  SysFreeBlock(text);
}

// A preset's paper of the body and of the perfect binding follows the
// locale: a stored paper that is not the locale's default becomes it.
void FixLocalePapers(const WCHAR* dest, DrvContext* ctx) {
  const DWORD paper = SetupGetLocaleCountryDigit(ctx) ? 1 : 9;
  const WCHAR* section = PdataGetPrinterName(ctx);
  if (!section) return;
  WCHAR text[12];
  wsprintfW(text, u"%u", paper);
  for (WORD id : {kItemBodyPrint, kItemBindFinSize}) {
    const WCHAR* key = ItemGetName(ctx, id);
    if (!key) continue;
    const UINT value = ProfGetInt(section, key, 0, dest);
    if (value != 0 && value != paper) ProfWriteString(section, key, text, dest);
  }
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
  CopySectionIfAny(dest, source, u"condition");
  CopySectionIfAny(dest, source, u"disable");
  // The context's settings travel through the working buffer; the snapshot
  // puts them back whatever the load and save did.
  int depth = CtxSnapshotDepth(ctx);
  CtxPushSnapshot(ctx);
  if (CtxSnapshotDepth(ctx) != depth + 1) return 0;
  SfileLoad(ctx->printer, source, flags | kSfileCopy, ctx);
  int saved = SfileSave(ctx->printer, dest, flags | kSfileCopy, ctx);
  const WCHAR* language = SfileGetLanguageCode(ctx);
  const WCHAR* printer = PdataGetPrinterName(ctx);
  WCHAR readonly[32] = {};
  if (language && printer && ProfGetString(language, u"Readonly", u"", readonly, 32, source) > 0)
    ProfWriteString(printer, u"Readonly", readonly, dest);
  if (MdlNumber(ctx->model, kMdlDriverType) == 1 && (flags & kSfilePreset)) FixLocalePapers(dest, ctx);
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
  if (!path || size == 0 || !path[0] || sfile_text::IsAbsolute(path) || path[1] == u':') return path;
  return SetupQualifyDriverPathIn(path, size, SfileGetDriverDir(ctx));
}

WCHAR* SetupQualifyDriverPathIn(WCHAR* path, size_t size, const WCHAR* driverDir) {
  if (!path || size == 0 || !path[0] || sfile_text::IsAbsolute(path) || path[1] == u':') return path;
  // A relative name stays inside the driver folder: one that climbs out of
  // it or names a drive is no file of the driver's.
  for (size_t i = 0, start = 0;; ++i) {
    const WCHAR c = path[i];
    if (c == u':') return path[0] = 0, path;
    if (c == 0 || c == u'\\' || c == u'/') {
      if (i - start == 2 && path[start] == u'.' && path[start + 1] == u'.') return path[0] = 0, path;
      if (c == 0) break;
      start = i + 1;
    }
  }
  WCHAR name[kSfilePathUnits] = {};
  if (!sfile_text::Join(name, kSfilePathUnits, path)) return path;
  // The folder and the name as one path of the driver folder's size, or none.
  WCHAR full[kSfilePathUnits] = {};
  if (!driverDir || !driverDir[0] || !sfile_text::Join(full, kSfilePathUnits, driverDir, name)) full[0] = 0;
  if (full[0] && sfile_text::Len(full, size) < size) sfile_text::Join(path, size, full);
  return path;
}
