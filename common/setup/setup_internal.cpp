// Helpers shared by the setup files.
#include "setup/setup_internal.h"

#include "storage/data_folders.h"
#include "storage/profile.h"
#include "zplat/readpass_stamp.h"
#include "zplat/wstr.h"

namespace setup_detail {

const WCHAR* DriverVersionText(void) {
  const WCHAR* text = MdlText(MdlStaticRecord(), kMdlFileVersion);
  return text ? text : u"";
}

DWORD SettingsVersion(void) { return static_cast<DWORD>(MdlNumber(MdlStaticRecord(), kMdlSettingsFileVersion)); }

namespace {

// The places of one queue as this thread's read pass last built them. An
// entry point asks for them in its check and again in its clean-up: they
// come from the spooler's record, printer data, the registry and the user's
// profile, all of which the pass answers from its first reads anyway. They
// are kept while the pass's stamp holds (no write of this process, no wait
// since), for the same queue record and the same user: a thread may take
// the spooler's identity, whose per-user folder is another.
struct KeptFiles {
  ULONGLONG stamp = 0;
  HANDLE printer = nullptr;
  DWORD attributes = 0;
  WCHAR printerName[kNameUnits] = {};
  WCHAR serverName[kNameUnits] = {};
  WCHAR driverName[kNameUnits] = {};
  WCHAR user[kNameUnits] = {};
  QueueFiles files;
};
thread_local KeptFiles t_kept;

// `text` into out[kNameUnits]; false when it does not fit (then nothing is
// kept).
bool KeyText(WCHAR* out, const WCHAR* text) {
  size_t n = 0;
  for (; text && text[n]; ++n) {
    if (n + 1 >= kNameUnits) return false;
    out[n] = text[n];
  }
  out[n] = 0;
  return true;
}

// The key of `printer` with `info` for the open pass into `key`; false
// when there is no pass or a part does not fit.
bool KeyOf(HANDLE printer, const PRINTER_INFO_2W* info, KeptFiles& key) {
  key.stamp = zplat_ReadPassStamp();
  if (key.stamp == 0 || !info) return false;
  DWORD units = kNameUnits;
  if (!GetUserNameW(key.user, &units)) return false;
  key.printer = printer;
  key.attributes = info->Attributes;
  return KeyText(key.printerName, info->pPrinterName) && KeyText(key.serverName, info->pServerName) &&
         KeyText(key.driverName, info->pDriverName);
}

bool SameUnits(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

bool SameKey(const KeptFiles& a, const KeptFiles& b) {
  return a.stamp == b.stamp && a.printer == b.printer && a.attributes == b.attributes &&
         SameUnits(a.printerName, b.printerName) && SameUnits(a.serverName, b.serverName) &&
         SameUnits(a.driverName, b.driverName) && SameUnits(a.user, b.user);
}

void BuildFiles(HANDLE printer, const PRINTER_INFO_2W* info, QueueFiles& files) {
  PdataQueryPrinterNameEx(printer, files.section, kNameUnits, info);
  if (!SfileBuildPrinterIniPathEx(files.sharedIni, nullptr, 0, printer, info)) files.sharedIni[0] = 0;
  if (!SfileBuildPrinterIniPathEx(files.userIni, nullptr, 1, printer, info)) files.userIni[0] = 0;
}

}  // namespace

bool QueueFilesOf(HANDLE printer, const PRINTER_INFO_2W* info, QueueFiles& files) {
  void* own = info ? nullptr : SysGetPrinterInfo(printer, 2);
  if (!info) info = static_cast<const PRINTER_INFO_2W*>(own);
  KeptFiles key;
  const bool keyed = KeyOf(printer, info, key);
  if (keyed && SameKey(key, t_kept)) {
    files = t_kept.files;
  } else {
    BuildFiles(printer, info, files);
    // Kept only when nothing moved while they were built.
    if (keyed && key.stamp == zplat_ReadPassStamp()) {
      key.files = files;
      t_kept = key;
    }
  }
  SysFreeBlock(own);
  return files.section[0] != 0 && files.sharedIni[0] != 0;
}

BOOL WriteNumber(const WCHAR* section, const WCHAR* key, DWORD value, const WCHAR* file) {
  WCHAR text[21];
  zplat::wstr::decimal(value, text);
  return ProfWriteString(section, key, text, file);
}

DWORD ReadText(const WCHAR* section, const WCHAR* key, WCHAR* out, DWORD units, const WCHAR* file) {
  return ProfGetString(section, key, u"", out, units, file);
}

int HasKey(const WCHAR* section, const WCHAR* key, const WCHAR* file) {
  // Two defaults that no stored value can equal both: a key that answers
  // either default as itself is present.
  WCHAR a[4] = {};
  WCHAR b[4] = {};
  ProfGetString(section, key, u"\x01", a, 4, file);
  ProfGetString(section, key, u"\x02", b, 4, file);
  return (a[0] == 1 && a[1] == 0 && b[0] == 2 && b[1] == 0) ? 0 : 1;
}

bool FileExists(const WCHAR* path) {
  if (!path || !path[0]) return false;
  DWORD attrs = GetFileAttributesW(path);
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool JoinPath(WCHAR* out, size_t units, const WCHAR* folder, const WCHAR* name) {
  size_t f = folder ? static_cast<size_t>(lstrlenW(folder)) : 0;
  size_t n = name ? static_cast<size_t>(lstrlenW(name)) : 0;
  const bool slash = f > 0 && folder[f - 1] != u'\\';
  if (f == 0 || f + (slash ? 1 : 0) + n + 1 > units) {
    if (units) out[0] = 0;
    return false;
  }
  size_t at = 0;
  for (size_t i = 0; i < f; ++i) out[at++] = folder[i];
  if (slash) out[at++] = u'\\';
  for (size_t i = 0; i < n; ++i) out[at++] = name[i];
  out[at] = 0;
  return true;
}

bool FolderOf(const WCHAR* path, WCHAR* out, size_t units) {
  if (!path || units == 0) return false;
  size_t len = static_cast<size_t>(lstrlenW(path));
  size_t cut = len;
  while (cut > 0 && path[cut - 1] != u'\\') --cut;
  if (cut == 0 || cut > units) {
    out[0] = 0;
    return false;
  }
  for (size_t i = 0; i + 1 < cut; ++i) out[i] = path[i];
  out[cut - 1] = 0;
  return true;
}

bool MakeFolders(const WCHAR* folder) {
  if (!folder || !folder[0]) return false;
  const size_t len = static_cast<size_t>(lstrlenW(folder));
  if (len >= kPathUnits) return false;
  WCHAR part[kPathUnits];
  for (size_t i = 0; i <= len; ++i) {
    part[i] = folder[i];
    if ((folder[i] == u'\\' || folder[i] == 0) && i > 2) {
      part[i] = 0;
      const DWORD a = GetFileAttributesW(part);
      if (a == INVALID_FILE_ATTRIBUTES && !CreateDirectoryW(part, nullptr)) return false;
      part[i] = folder[i];
    }
  }
  const DWORD a = GetFileAttributesW(folder);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool SameText(const WCHAR* a, const WCHAR* b) { return a && b && lstrcmpiW(a, b) == 0; }

int CopySection(const WCHAR* source, const WCHAR* sourceSection, const WCHAR* target, const WCHAR* targetSection,
                DWORD units) {
  WCHAR* text = static_cast<WCHAR*>(SysAllocZero(size_t(units) * sizeof(WCHAR)));
  if (!text) return 0;
  WCHAR from[kNameUnits];
  WCHAR to[kNameUnits];
  SfileCopyText(from, sourceSection, kNameUnits);
  SfileCopyText(to, targetSection, kNameUnits);
  ProfSanitizeSection(from);
  ProfSanitizeSection(to);
  DWORD got = GetPrivateProfileSectionW(from, text, units, source);
  int done = 0;
  // A read that filled the buffer (units - 2) was cut: writing it would
  // lose the keys behind the cut, so the target keeps what it had.
  if (got > 0 && got + 2 < units) done = WritePrivateProfileSectionW(to, text, target) ? 1 : 0;
  SysFreeBlock(text);
  return done;
}

int CopyKey(const WCHAR* source, const WCHAR* target, const WCHAR* section, const WCHAR* key) {
  WCHAR value[kPathUnits + 1];
  if (ReadText(section, key, value, kPathUnits + 1, source) == 0) return 0;
  return ProfWriteString(section, key, value, target) ? 1 : 0;
}

}  // namespace setup_detail
