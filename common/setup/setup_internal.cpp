// Helpers shared by the setup files.
#include "setup/setup_internal.h"

#include "storage/data_folders.h"
#include "storage/profile.h"

namespace setup_detail {

const WCHAR* DriverVersionText(void) {
  const WCHAR* text = MdlText(MdlStaticRecord(), kMdlFileVersion);
  return text ? text : u"";
}

DWORD SettingsVersion(void) { return static_cast<DWORD>(MdlNumber(MdlStaticRecord(), kMdlSettingsFileVersion)); }

bool QueueFilesOf(HANDLE printer, const PRINTER_INFO_2W* info, QueueFiles& files) {
  void* own = info ? nullptr : SysGetPrinterInfo(printer, 2);
  if (!info) info = static_cast<const PRINTER_INFO_2W*>(own);
  PdataQueryPrinterNameEx(printer, files.section, kNameUnits, info);
  if (!SfileBuildPrinterIniPathEx(files.sharedIni, nullptr, 0, printer, info)) files.sharedIni[0] = 0;
  if (!SfileBuildPrinterIniPathEx(files.userIni, nullptr, 1, printer, info)) files.userIni[0] = 0;
  SysFreeBlock(own);
  return files.section[0] != 0 && files.sharedIni[0] != 0;
}

void DecimalText(DWORD value, WCHAR* out) {
  WCHAR digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<WCHAR>(u'0' + value % 10);
    value /= 10;
  } while (value);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = 0;
}

BOOL WriteNumber(const WCHAR* section, const WCHAR* key, DWORD value, const WCHAR* file) {
  WCHAR text[12];
  DecimalText(value, text);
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
